/*
 * Joins the folder passed in and fixed names with a forward slash; no function here checks that
 * the file or folder exists.
 */
#include "common/AppFiles.h"

#include <QDir>
#include <QFileInfo>

namespace AppFiles {
QString databaseName()
{
    return QStringLiteral("DB_Grafiki.mdb");
}

QString backupFolderName()
{
    return QStringLiteral("Backup copies");
}

QString database(const QString &appDir)
{
    return appDir + QLatin1Char('/') + databaseName();
}

QString backupFolder(const QString &appDir)
{
    return appDir + QLatin1Char('/') + backupFolderName();
}

QString backupFolderBeside(const QString &databaseFile)
{
    // A relative path is resolved against the current directory, so the result is absolute:
    // /a/b.mdb gives /a/Backup copies.
    return QFileInfo(databaseFile).absoluteDir().filePath(backupFolderName());
}

QString reportTemplate(const QString &appDir)
{
    return appDir + QStringLiteral("/Data/Source.doc");
}

QString startTune(const QString &appDir)
{
    return appDir + QStringLiteral("/Data/Krasivaya_melodia.mp3");
}
} // namespace AppFiles
