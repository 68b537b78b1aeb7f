#pragma once

// The tables of the saved graphs on a PostgreSQL server. Names are quoted and
// spelt as in the file, so that one SQL text reads both.
namespace pgschema {

// Everything that `grafiki-db create` makes, in one script.
extern const char *const Tables;
// What every login may do with the tables (after Tables, and after Upgrade).
extern const char *const Grants;
// Row-level security: each login sees and changes only its own graphs.
extern const char *const PrivateRows;
// One row, one column: "t" when the tables are an earlier build's (an "ID"
// a login could choose, INSERT on every column).
extern const char *const NeedsUpgrade;
// Brings such tables to today's identity, in place, and takes back every
// INSERT of PUBLIC (Grants gives back what a save needs).
extern const char *const Upgrade;
// Reads no row but fails when a table or a column is missing.
extern const char *const Check;

} // namespace pgschema
