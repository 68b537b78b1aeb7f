#include "db/BackupCopy.h"

#include "common/Errors.h"
#include "db/Database.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <vector>
#include <optional>

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

AppError writeError(const QString &destination, const QString &reason)
{
    return AppError(QStringLiteral("Не удалось записать копию %1: %2").arg(nativePath(destination), reason));
}

} // namespace

BackupCopy::BackupCopy(const QString &source, const QString &destination)
    : m_source(source), m_destination(destination)
{
    if (!m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(nativePath(source), m_source.errorString()));
}

BackupCopy::~BackupCopy() = default;

void BackupCopy::run(const std::function<void(qint64 max)> &started,
                     const std::function<void(qint64 done)> &progress)
{
    // QSaveFile writes to a temporary file beside the destination and only
    // commit() renames it over the destination, after flushing it to disk.
    // Destroyed uncommitted, it removes the temporary file.
    QSaveFile target(m_destination);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeError(m_destination, target.errorString());

    const qint64 total = m_source.size();
    if (started)
        started(total);

    // The bytes move in chunks of many blocks, for few system calls (block
    // by block the copy ran at a third of cp's speed); the progress still
    // counts them block by block.
    std::vector<char> buffer(size_t(BlockSize * ChunkBlocks));
    const auto shrank = [&](qint64 done) {
        return AppError(QStringLiteral("Не удалось скопировать файл %1: он стал короче во время "
                                       "копирования (прочитано %2 байт из %3)")
                            .arg(nativePath(m_source.fileName()))
                            .arg(done)
                            .arg(total));
    };
    qint64 done = 0;
    while (done < total) {
        const qint64 want = std::min(qint64(buffer.size()), total - done);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = m_source.read(buffer.data() + got, want - got);
            if (n < 0)
                throw AppError(QStringLiteral("Не удалось прочитать файл %1: %2")
                                   .arg(nativePath(m_source.fileName()), m_source.errorString()));
            if (n == 0)
                throw shrank(done + got);
            got += n;
        }
        // A write cut short (the disk filled up) is retried: the retry
        // fails with the system's reason.
        for (qint64 written = 0; written < got;) {
            const qint64 w = target.write(buffer.data() + written, got - written);
            if (w <= 0)
                throw writeError(m_destination, target.errorString());
            written += w;
        }
        if (progress)
            for (qint64 block = done; block < done + got; block += BlockSize)
                progress(std::min(block + BlockSize, done + got));
        done += got;
    }
    // A source cut behind the part already read is as short as one cut ahead of it.
    if (m_source.size() < total)
        throw shrank(done);
    if (!target.commit())
        throw writeError(m_destination, target.errorString());
}

void copyFileWithProgress(const QString &source, const QString &destination,
                          const std::function<void(qint64 max)> &started,
                          const std::function<void(qint64 done)> &progress)
{
    BackupCopy(source, destination).run(started, progress);
}

void copyDatabaseWithProgress(Database &db, const QString &destination,
                              const std::function<void(qint64 max)> &started,
                              const std::function<void(qint64 done)> &progress)
{
    if (db.inTransaction())
        throw AppError(QStringLiteral("Не удалось сделать копию базы данных: идёт запись в базу"));
    // Declared in this order so that the transaction ends before the copy
    // closes its descriptor on the database file.
    BackupCopy copy(db.path(), destination);
    std::optional<ReadTransaction> lock;
    try {
        lock.emplace(db);
    } catch (const DbError &e) {
        throw e.withContext(QStringLiteral("Не удалось сделать копию базы данных"));
    }
    copy.run(started, progress);
}
