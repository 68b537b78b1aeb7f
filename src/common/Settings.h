#pragma once

#include <QString>

// The program's one setting: the password of the database file. It comes from
// the environment variable GRAFIKI_DB_PASSWORD and defaults to "kolfetrun".
// It is never logged, shown or written anywhere.
namespace Settings {
QString databasePassword();
// "kolfetrun": written in the program itself, so it protects nothing from
// anyone who has the program. A file that still uses it should be given a
// password of its own (grafiki-db passwd).
QString defaultDatabasePassword();
}
