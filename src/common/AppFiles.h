#pragma once

#include <QString>

// The names of the files the program keeps beside itself, in one place: the
// window, the report, the backup and grafiki-db all take them from here.
namespace AppFiles {
// "DB_Grafiki.mdb": the encrypted database file.
QString databaseName();
// "Backup copies": the folder of the database's copies, beside the file.
QString backupFolderName();

// The database file in the program's folder.
QString database(const QString &appDir);
// The folder of the database's copies in the program's folder.
QString backupFolder(const QString &appDir);
// The folder of copies beside a database file wherever it is.
QString backupFolderBeside(const QString &databaseFile);
// The report's template document, Data/Source.doc.
QString reportTemplate(const QString &appDir);
// The tune played when the program starts, Data/Krasivaya_melodia.mp3.
QString startTune(const QString &appDir);
} // namespace AppFiles
