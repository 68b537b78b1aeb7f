#include "common/Settings.h"

#include <QtGlobal>

namespace Settings {
QString databasePassword()
{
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
} // namespace Settings
