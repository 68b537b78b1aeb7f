#pragma once

#include "common/Errors.h"
#include "storage/StorageErrors.h"
#include "storage/sqlcipher/BackgroundCheck.h"
#include "storage/sqlcipher/Leftovers.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class Database;
class QTemporaryFile;

// A byte-for-byte copy of a file, its progress told in blocks of BlockSize
// bytes (the bytes themselves move ChunkBlocks blocks at a time, copied
// inside the kernel and sent to disk as they are written), that never
// leaves a half-written or unchecked destination: run() writes the bytes to a
// private (0600) temporary file in the destination's folder and flushes it to
// disk; commit() then puts the new copy in the destination's place, for a
// backup keeping the destination as it was under the name of the previous
// generation (previousGeneration()). Destroyed without a commit, it removes
// the temporary file and leaves the destination and its previous generation
// as they were. Failures raise AppError saying why.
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
    static constexpr qint64 ChunkBlocks = 1024; // 8 MB
    // Bytes of the copy on their way to disk at a time (see flushBehind).
    static constexpr qint64 FlushWindow = 64ll * 1024 * 1024;

    BackupCopy(const QString &source, const QString &destination);
    ~BackupCopy();
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;

    // Copies the source as long as it was when run() began into the
    // temporary file. started gets the number of bytes to copy, progress the
    // number copied so far after each block. A source that ends early is an
    // error.
    void run(const std::function<void(qint64 max)> &started,
             const std::function<void(qint64 done)> &progress);

    // The complete temporary copy, once run() has succeeded.
    QString temporaryPath() const;

    // The device and inode of the open source.
    bool sourceIdentity(quint64 &device, quint64 &inode) const;

    enum class Generations {
        ReplaceOnly,  // an existing destination is replaced
        KeepPrevious, // it becomes the previous generation, replacing the one before it
    };
    // Makes the copy the destination.
    void commit(Generations generations = Generations::ReplaceOnly);

    // Where the generation before the destination is kept:
    // "Backup copies/DB_Grafiki.mdb" → "Backup copies/DB_Grafiki.previous.mdb".
    static QString previousGeneration(const QString &destination);

private:
    void flushBehind(qint64 offset, qint64 length);

    QFile m_source;
    QString m_destination;
    // Declared first, so destroyed last: the temporary file stays locked (in
    // use, Leftovers.h) until it has been removed or committed.
    TemporaryFileLock m_targetLock;
    std::unique_ptr<QTemporaryFile> m_target;
    bool m_written = false;
    qint64 m_lastFlushed = 0;
};

// Copies a plain file as a backup: the destination before it is kept as the
// previous generation (see BackupCopy).
void copyFileWithProgress(const QString &source, const QString &destination,
                          const std::function<void(qint64 max)> &started,
                          const std::function<void(qint64 done)> &progress);

// The backup refused (StorageErrors.h): the database file at path is
// damaged, with the problems its check found.
DamagedSourceError damagedSource(const QString &path, const QStringList &problems);

// Copies the file of an open database while holding a read transaction on
// it, so that no process can commit into the file half-way through the copy;
// the source is closed only after that transaction has ended. Before it
// copies, it makes sure the path still names the file the connection has open
// (FileReplacedError otherwise). The finished copy is checked, read with the
// database's key, before it replaces the earlier backup; a copy that fails
// the check keeps both earlier generations. The connection must not be inside
// a transaction of its own. This is the backup command's copy.
//
// How far the copy is checked depends on what is known of the source.
// sourceChecked gets the stamp of the file as copied and answers with what
// the full check of the source found, once it has ended: problems
// (DamagedSourceError, the copy is dropped), none (the file copied is the
// file found sound: the copy gets the checks of constant cost,
// Database::checkStructure(), read from disk), or nothing known (no check,
// or the file changed since it: every page of the copy is read back with the
// key, which takes about as long as the copy itself).
using SourceCheck = std::function<std::optional<QStringList>(const FileStamp &copied)>;
void copyDatabaseWithProgress(Database &db, const QString &destination,
                              const std::function<void(qint64 max)> &started,
                              const std::function<void(qint64 done)> &progress,
                              const SourceCheck &sourceChecked = {});
