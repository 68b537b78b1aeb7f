#pragma once

// The tables of the saved graphs on a PostgreSQL server. Names are quoted and
// spelt as in the file, so that one SQL text reads both.
namespace pgschema {

// Everything that `grafiki-db create` makes, in one script.
extern const char *const Tables;
// Row-level security: each login sees and changes only its own graphs.
extern const char *const PrivateRows;
// Reads no row but fails when a table or a column is missing.
extern const char *const Check;

} // namespace pgschema
