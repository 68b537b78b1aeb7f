#include "storage/FileCopy.h"

#include "storage/sqlcipher/BackupCopy.h"

// The file backend's byte copy, which keeps the generations, serves any file.
void copyFileAsBackup(const QString &source, const QString &destination,
                      const std::function<void(qint64 max)> &started,
                      const std::function<void(qint64 done)> &progress)
{
    copyFileWithProgress(source, destination, started, progress);
}
