#include "storage/sqlcipher/BackupCopy.h"

#include "common/Errors.h"
#include "storage/sqlcipher/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

AppError writeError(const QString &destination, const QString &reason)
{
    return AppError(QStringLiteral("Не удалось записать копию %1: %2").arg(nativePath(destination), reason));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A rename is on disk only once the folder that holds the names is.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

BackupCopy::BackupCopy(const QString &source, const QString &destination)
    : m_source(source), m_destination(destination)
{
    if (!m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("Не удалось открыть файл %1: %2")
                           .arg(nativePath(source), m_source.errorString()));
}

// The temporary file, unless committed, is removed by its own destructor,
// before its lock goes (members are destroyed in reverse order).
BackupCopy::~BackupCopy() = default;

QString BackupCopy::previousGeneration(const QString &destination)
{
    const QFileInfo info(destination);
    const QString suffix = info.suffix();
    const QString name = suffix.isEmpty()
        ? info.fileName() + QStringLiteral(".previous")
        : info.completeBaseName() + QStringLiteral(".previous.") + suffix;
    return QDir(info.path()).filePath(name);
}

bool BackupCopy::sourceIdentity(quint64 &device, quint64 &inode) const
{
    struct stat st {};
    if (::fstat(m_source.handle(), &st) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

QString BackupCopy::temporaryPath() const
{
    return m_target ? m_target->fileName() : QString();
}

void BackupCopy::run(const std::function<void(qint64 max)> &started,
                     const std::function<void(qint64 done)> &progress)
{
    const QFileInfo destination(m_destination);
    if (destination.exists() && !destination.isFile())
        throw writeError(m_destination, QStringLiteral("на месте файла копии находится папка или не файл"));

    // What a backup killed part-way left in the folder goes first.
    removeLeftovers(destination.path(), destination.fileName());
    // A temporary file beside the destination, created private (0600) whatever
    // the umask: the copy is the user's alone to read, as the database is.
    // It stays locked until it is committed or removed, so that no later
    // backup takes it for a leftover.
    m_written = false;
    m_lastFlushed = 0;
    m_target = std::make_unique<QTemporaryFile>(
        QDir(destination.path()).filePath(QStringLiteral(".%1.XXXXXX").arg(destination.fileName())));
    if (!m_target->open())
        throw writeError(m_destination, m_target->errorString());
    m_targetLock = TemporaryFileLock::onDescriptor(m_target->handle());
    ::fchmod(m_target->handle(), S_IRUSR | S_IWUSR);

    const qint64 total = m_source.size();
    if (started)
        started(total);

    // The bytes move in chunks of many blocks, copied inside the kernel as
    // cp does (copy_file_range: they never pass through this process), and
    // each chunk is sent on its way to disk as soon as it is written; the
    // progress still counts them block by block.
    const auto shrank = [&](qint64 done) {
        return AppError(QStringLiteral("Не удалось скопировать файл %1: он стал короче во время "
                                       "копирования (прочитано %2 байт из %3)")
                            .arg(nativePath(m_source.fileName()))
                            .arg(done)
                            .arg(total));
    };
    const auto readError = [&] {
        return AppError(QStringLiteral("Не удалось прочитать файл %1: %2")
                            .arg(nativePath(m_source.fileName()), systemError()));
    };
    const int in = m_source.handle();
    const int out = m_target->handle();
    bool inKernel = true;
    std::vector<char> buffer; // where the kernel cannot copy between the two files
    qint64 done = 0;
    while (done < total) {
        const qint64 want = std::min(BlockSize * ChunkBlocks, total - done);
        for (qint64 got = 0; got < want;) {
            ssize_t n = -1;
            if (inKernel) {
                loff_t from = done + got, to = done + got;
                n = ::copy_file_range(in, &from, out, &to, size_t(want - got), 0);
                if (n < 0 && got == 0 && done == 0
                    && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    inKernel = false;
                    continue;
                }
                if (n < 0)
                    throw writeError(m_destination, systemError());
            } else {
                buffer.resize(size_t(BlockSize * ChunkBlocks));
                n = ::pread(in, buffer.data(), size_t(want - got), done + got);
                if (n < 0)
                    throw readError();
                // A write cut short (the disk filled up) is retried: the
                // retry fails with the system's reason.
                for (ssize_t written = 0; written < n;) {
                    const ssize_t w = ::pwrite(out, buffer.data() + written, size_t(n - written), done + got + written);
                    if (w <= 0)
                        throw writeError(m_destination, systemError());
                    written += w;
                }
            }
            if (n == 0)
                throw shrank(done + got);
            got += n;
        }
        flushBehind(done, want);
        if (progress)
            for (qint64 block = done; block < done + want; block += BlockSize)
                progress(std::min(block + BlockSize, done + want));
        done += want;
    }
    // A source cut behind the part already read is as short as one cut ahead of it.
    if (m_source.size() < total)
        throw shrank(done);
    // On disk before it can replace anything: a crash must not leave a
    // destination whose bytes never arrived.
    if (::fdatasync(m_target->handle()) != 0)
        throw writeError(m_destination, systemError());
    m_target->close();
    m_written = true;
}

void BackupCopy::flushBehind(qint64 offset, qint64 length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // The copy goes to disk while it is written, not all at the end: start
    // writing this chunk back now, and wait for what lies more than
    // FlushWindow behind it, so that the final fdatasync finds little left
    // to do, the disk has enough to write meanwhile, and the page cache holds
    // no more than FlushWindow of the copy's unwritten bytes.
    const int fd = m_target->handle();
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    const qint64 behind = offset + length - FlushWindow;
    if (behind > m_lastFlushed) {
        ::sync_file_range(fd, m_lastFlushed, behind - m_lastFlushed,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_lastFlushed = behind;
    }
#else
    Q_UNUSED(offset)
    Q_UNUSED(length)
#endif
}

void BackupCopy::commit(Generations generations)
{
    if (!m_written || !m_target)
        throw writeError(m_destination, QStringLiteral("копия не была записана"));
    const QByteArray destination = QFile::encodeName(m_destination);
    const QString folder = QFileInfo(m_destination).path();

    // The destination stays the previous generation. Through a second link
    // both names hold a good copy at every moment; where the file system has
    // no hard links the destination is renamed, and for an instant only the
    // previous generation exists.
    struct stat st {};
    if (::lstat(destination.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw writeError(m_destination, QStringLiteral("на месте файла копии находится папка или не файл"));
    }
    if (generations == Generations::KeepPrevious && ::lstat(destination.constData(), &st) == 0) {
        const QString previous = previousGeneration(m_destination);
        const QByteArray previousName = QFile::encodeName(previous);
        const QByteArray link = QFile::encodeName(
            QDir(folder).filePath(QStringLiteral(".%1.link").arg(QFileInfo(previous).fileName())));
        ::unlink(link.constData()); // left over from an interrupted backup
        if (::link(destination.constData(), link.constData()) == 0) {
            if (::rename(link.constData(), previousName.constData()) != 0) {
                const QString reason = systemError();
                ::unlink(link.constData());
                throw writeError(previous, reason);
            }
        } else if (::rename(destination.constData(), previousName.constData()) != 0) {
            throw writeError(previous, systemError());
        }
        // Made private too, should an older backup be readable by others.
        ::chmod(previousName.constData(), S_IRUSR | S_IWUSR);
    }
    if (::rename(QFile::encodeName(m_target->fileName()).constData(), destination.constData()) != 0)
        throw writeError(m_destination, systemError());
    m_target->setAutoRemove(false);
    m_target.reset();
    m_targetLock.release();
    m_written = false;
    syncFolder(folder);
}

void copyFileWithProgress(const QString &source, const QString &destination,
                          const std::function<void(qint64 max)> &started,
                          const std::function<void(qint64 done)> &progress)
{
    BackupCopy copy(source, destination);
    copy.run(started, progress);
    copy.commit(BackupCopy::Generations::KeepPrevious);
}

DamagedSourceError damagedSource(const QString &path, const QStringList &problems)
{
    return DamagedSourceError(
        QStringLiteral("Копия не сохранена: файл базы данных %1 повреждён (%2). Прежние резервные "
                       "копии оставлены без изменений.")
            .arg(nativePath(path), describeDamage(problems)));
}

void copyDatabaseWithProgress(Database &db, const QString &destination,
                              const std::function<void(qint64 max)> &started,
                              const std::function<void(qint64 done)> &progress,
                              const SourceCheck &sourceChecked)
{
    const QString context = QStringLiteral("Не удалось сделать копию базы данных");
    if (db.inTransaction())
        throw AppError(context + QStringLiteral(": идёт запись в базу"));
    db.ensureSameFile();
    // Declared in this order so that the transaction ends before the copy
    // closes its descriptor on the database file.
    BackupCopy copy(db.path(), destination);
    quint64 device = 0, inode = 0;
    if (!copy.sourceIdentity(device, inode) || !db.isOpenFile(device, inode))
        db.ensureSameFile(); // replaced in between: says so
    FileStamp copied;
    {
        std::optional<ReadTransaction> lock;
        try {
            lock.emplace(db);
        } catch (const DbError &e) {
            throw e.withContext(context);
        }
        copied = FileStamp::of(db.path()); // nothing commits into it until the copy is done
        copy.run(started, progress);
    }
    // The copy is the file as it is on disk; a page damaged there is damaged
    // in the copy, whatever the connection keeps in its cache.
    const std::optional<QStringList> source = sourceChecked ? sourceChecked(copied) : std::nullopt;
    if (source && !source->isEmpty())
        throw damagedSource(db.path(), *source);
    QStringList problems;
    try {
        problems = db.checkCopy(copy.temporaryPath(),
                                source ? Database::CopyCheck::Structure : Database::CopyCheck::EveryPage);
    } catch (const DbError &e) {
        problems << e.reason();
    }
    if (!problems.isEmpty()) {
        if (!source) // every page of the copy read: the file itself is damaged
            throw damagedSource(db.path(), problems);
        throw AppError(QStringLiteral("Копия не сохранена: записанная копия %1 не читается с ключом базы данных "
                                      "(%2), хотя файл базы данных проверен и цел; возможно, неисправен диск. "
                                      "Прежние резервные копии оставлены без изменений.")
                           .arg(nativePath(destination), summariseProblems(problems)));
    }
    copy.commit(BackupCopy::Generations::KeepPrevious);
}
