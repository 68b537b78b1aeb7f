#pragma once

#include <QString>

// The program's settings, from the environment. Neither is ever logged,
// shown or written anywhere.
namespace Settings {
// The password of the database file: GRAFIKI_DB_PASSWORD, "kolfetrun" when unset.
QString databasePassword();
// GRAFIKI_DB_URL: empty for the file AppDir/DB_Grafiki.mdb, else a libpq
// connection string or postgresql:// URI of the server that keeps the graphs.
// It may hold a password, so it is never shown.
QString databaseUrl();
} // namespace Settings
