#include "storage/sqlcipher/Leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TemporaryFileLock::TemporaryFileLock(const QString &path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TemporaryFileLock TemporaryFileLock::onDescriptor(int fd)
{
    TemporaryFileLock lock;
    lock.m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock.m_fd >= 0 && ::flock(lock.m_fd, LOCK_EX | LOCK_NB) != 0)
        lock.release();
    return lock;
}

TemporaryFileLock::~TemporaryFileLock()
{
    release();
}

void TemporaryFileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {

// True when nobody holds the file locked (or it is gone).
bool unused(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

int removeLeftovers(const QString &folder, const QString &databaseName)
{
    const QFileInfo name(databaseName);
    const QString base = QRegularExpression::escape(name.completeBaseName());
    const QString suffix
        = name.suffix().isEmpty() ? QString() : QRegularExpression::escape(QLatin1Char('.') + name.suffix());
    // ".DB_Grafiki.mdb.XXXXXX", ".DB_Grafiki.sqlcipher3-2.mdb.XXXXXX",
    // ".DB_Grafiki.mdb.upgrade-XXXXXX" and SQLite's files beside it, and the
    // backup's copy of the working copy, "..DB_Grafiki.mdb.upgrade-XXXXXX.XXXXXX".
    const QRegularExpression ours(QStringLiteral("^\\.\\.?%1(\\.sqlcipher3(-\\d+)?)?%2\\.(upgrade-[A-Za-z0-9]{6}"
                                                 "(\\.[A-Za-z0-9]{6})?|[A-Za-z0-9]{6})$")
                                      .arg(base, suffix));
    static const QRegularExpression sqliteFile(QStringLiteral("(-journal|-migrated|-migrated-journal)$"));
    const QDir dir(folder);
    int removed = 0;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        QString owner = entry;
        owner.remove(sqliteFile); // SQLite's files go with the file they belong to
        if (!ours.match(owner).hasMatch())
            continue;
        const QString path = dir.filePath(entry);
        // The owner file locked: in use. The owner file gone: a leftover.
        if (!unused(dir.filePath(owner)))
            continue;
        if (QFileInfo(path).isSymLink() || !QFile::remove(path))
            continue;
        ++removed;
    }
    return removed;
}
