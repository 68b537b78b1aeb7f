#pragma once

#include <QString>
#include <QVariant>

// The program's settings: from the environment (neither is ever logged,
// shown or written anywhere), and the choices it remembers.
namespace Settings {
// The password of the database file: GRAFIKI_DB_PASSWORD, "kolfetrun" when unset.
QString databasePassword();
// "kolfetrun": written in the program itself, so it protects nothing from
// anyone who has the program. A file that still uses it should be given a
// password of its own (grafiki-db passwd).
QString defaultDatabasePassword();

// GRAFIKI_DB_URL: empty for the file AppDir/DB_Grafiki.mdb, else a libpq
// connection string or postgresql:// URI of the server that keeps the graphs.
// It may hold a password, so it is never shown.
QString databaseUrl();

// Choices the program keeps between runs (the last folder of a dialog, the
// last picture format …), in the user's settings of the program. Never a
// secret.
QVariant remembered(const QString &key, const QVariant &fallback = QVariant());
void remember(const QString &key, const QVariant &value);
} // namespace Settings
