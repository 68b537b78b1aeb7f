#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <functional>

class Database;

// A byte-for-byte copy of a file, its progress told in blocks of BlockSize
// bytes (the bytes themselves move ChunkBlocks blocks at a time), that never
// leaves a half-written destination: the bytes go to a temporary file in the
// destination's folder, which replaces the destination only once it is
// complete, flushed to disk and closed. On failure the temporary file is
// removed, an existing destination stays as it was, and AppError says why.
//
// The source is opened by the constructor and closed by the destructor, not
// by run(). That matters for a database file: closing any descriptor on a
// file drops all of this process's locks on it, SQLite's included, so the
// source must stay open until the read transaction that guards the copy has
// ended. copyDatabaseWithProgress() below does it in that order.
class BackupCopy {
public:
    static constexpr qint64 BlockSize = 8194;
    // Blocks read and written at a time.
    static constexpr qint64 ChunkBlocks = 128;

    BackupCopy(const QString &source, const QString &destination);
    ~BackupCopy();
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;

    // Copies the source as long as it was when run() began. started gets the
    // number of bytes to copy, progress the number copied so far after each
    // block. A source that ends early is an error.
    void run(const std::function<void(qint64 max)> &started,
             const std::function<void(qint64 done)> &progress);

private:
    QFile m_source;
    QString m_destination;
};

// Copies a plain file (see BackupCopy).
void copyFileWithProgress(const QString &source, const QString &destination,
                          const std::function<void(qint64 max)> &started,
                          const std::function<void(qint64 done)> &progress);

// Copies the file of an open database while holding a read transaction on
// it, so that no process can commit into the file half-way through the copy;
// the source is closed only after that transaction has ended. The connection
// must not be inside a transaction of its own. This is the backup command's
// copy.
void copyDatabaseWithProgress(Database &db, const QString &destination,
                              const std::function<void(qint64 max)> &started,
                              const std::function<void(qint64 done)> &progress);
