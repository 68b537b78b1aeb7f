/*
 * Reads the environment afresh on each call and opens the user's QSettings store anew for each
 * access.
 */
#include "common/Settings.h"

#include <QSettings>
#include <QtGlobal>

namespace Settings {
QString databasePassword()
{
    // A variable set to nothing still counts as set, so the default is not used then.
    if (qEnvironmentVariableIsSet("GRAFIKI_DB_PASSWORD"))
        return qEnvironmentVariable("GRAFIKI_DB_PASSWORD");
    return defaultDatabasePassword();
}

QString defaultDatabasePassword()
{
    return QStringLiteral("kolfetrun");
}

QString databaseUrl()
{
    return qEnvironmentVariable("GRAFIKI_DB_URL").trimmed();
}

namespace {
QSettings userSettings()
{
    // Returned as a temporary, never copied; its destructor at the end of the caller's statement
    // writes pending changes.
    return QSettings(QStringLiteral("grafiki"), QStringLiteral("grafiki"));
}
} // namespace

QVariant remembered(const QString &key, const QVariant &fallback)
{
    return userSettings().value(key, fallback);
}

void remember(const QString &key, const QVariant &value)
{
    userSettings().setValue(key, value);
}
} // namespace Settings
