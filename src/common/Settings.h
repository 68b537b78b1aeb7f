#pragma once

#include <QString>

// The program's one setting: the password of the database file. It comes from
// the environment variable GRAFIKI_DB_PASSWORD and defaults to "kolfetrun".
// It is never logged, shown or written anywhere.
namespace Settings {
QString databasePassword();
}
