#include "storage/sqlcipher/FormatUpgrade.h"

#include "common/Errors.h"
#include "storage/sqlcipher/BackupCopy.h"
#include "storage/sqlcipher/Leftovers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The program's tables: their rows are counted in the old file and in the
// upgraded one.
const std::array<const char *, 4> CountSql {
    "SELECT count(*) FROM Tab_Glav_Grafiki",
    "SELECT count(*) FROM Tab_DB_Grafiki_1",
    "SELECT count(*) FROM Tab_DB_Grafiki_2",
    "SELECT count(*) FROM Tab_DB_Grafiki_Formula",
};

std::array<qint64, 4> rowCounts(Database &db)
{
    std::array<qint64, 4> counts {};
    for (size_t i = 0; i < CountSql.size(); ++i) {
        Statement count(db, CountSql[i]);
        counts[i] = count.step() ? count.int64(0) : -1;
    }
    return counts;
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw AppError(QStringLiteral("не удалось прочитать %1: %2").arg(nativePath(path), file.errorString()));
    return hash.result();
}

// Flushes a file or a folder to disk; a failure here loses nothing that a
// crash could not lose anyway, so it is not reported.
void syncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Creates an empty file, readable and writable by the owner only, under the
// first free name of "<name>.sqlcipher3.<extension>",
// "<name>.sqlcipher3-2.<extension>", ... in folder, so that no earlier copy
// is ever overwritten and the copy is never taken for the regular backup.
QString reserveOldCopy(const QString &folder, const QFileInfo &database)
{
    const QString extension = database.suffix().isEmpty() ? QString() : QLatin1Char('.') + database.suffix();
    for (int n = 1; n <= 999; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
        const QString candidate
            = QDir(folder).filePath(database.completeBaseName() + QStringLiteral(".sqlcipher3") + number + extension);
        const int fd = ::open(
            QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            throw AppError(QStringLiteral("не удалось создать копию %1: %2").arg(nativePath(candidate), systemError()));
    }
    throw AppError(QStringLiteral("в папке %1 нет свободного имени для копии").arg(nativePath(folder)));
}

// Removes the files it was given, then the folders it was given if they are
// empty, unless told to keep them.
class RemoveOnFailure {
public:
    RemoveOnFailure() = default;
    RemoveOnFailure(const RemoveOnFailure &) = delete;
    RemoveOnFailure &operator=(const RemoveOnFailure &) = delete;
    ~RemoveOnFailure()
    {
        for (const QString &path : std::as_const(m_files))
            QFile::remove(path);
        for (const QString &path : std::as_const(m_folders))
            QDir().rmdir(path);
    }
    void addFile(const QString &path) { m_files << path; }
    void addFolder(const QString &path) { m_folders << path; }
    void keepAll()
    {
        m_files.clear();
        m_folders.clear();
    }

private:
    QStringList m_files;
    QStringList m_folders;
};

// Files SQLite creates get 0644 less the umask; the upgrade's working copies
// are the user's alone. Set only while the upgrade runs on the window's
// thread (or the tool's), when no other thread of the program creates files.
class PrivateFiles {
public:
    PrivateFiles() : m_old(::umask(S_IRWXG | S_IRWXO)) {}
    ~PrivateFiles() { ::umask(m_old); }
    PrivateFiles(const PrivateFiles &) = delete;
    PrivateFiles &operator=(const PrivateFiles &) = delete;

private:
    mode_t m_old;
};

QString upgrade(const QString &path, const QString &password, const QString &backupFolder)
{
    // The password, the tables and every page are checked with the old
    // settings before anything is written anywhere.
    std::unique_ptr<Database> old = Database::open(path, password, FileFormat::SqlCipher3);
    old->checkEveryPage();

    struct stat original { };
    if (::stat(QFile::encodeName(path).constData(), &original) != 0)
        throw AppError(systemError());
    const QFileInfo info(path);
    RemoveOnFailure cleanup;
    if (!QFileInfo(backupFolder).isDir()) {
        if (!QDir().mkpath(backupFolder))
            throw AppError(QStringLiteral("не удалось создать папку %1").arg(nativePath(backupFolder)));
        cleanup.addFolder(backupFolder);
    }
    const QString oldCopy = reserveOldCopy(backupFolder, info);
    cleanup.addFile(oldCopy);
    // The working copy lies beside the file, so that putting it in the
    // file's place is one rename within one file system.
    QString working;
    TemporaryFileLock workingInUse; // Leftovers.h
    {
        QTemporaryFile tmp(
            info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".upgrade-XXXXXX")));
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw AppError(QStringLiteral("не удалось создать рабочую копию рядом с файлом: ") + tmp.errorString());
        workingInUse = TemporaryFileLock::onDescriptor(tmp.handle());
        working = tmp.fileName();
    }
    for (const char *suffix : { "", "-journal", "-migrated", "-migrated-journal" })
        cleanup.addFile(working + QLatin1String(suffix));

    // Both copies read the file through descriptors opened here and closed
    // only after the transaction below has ended: closing any descriptor on
    // the file drops this process's locks on it.
    BackupCopy toOldCopy(path, oldCopy);
    BackupCopy toWorking(path, working);
    {
        // No other connection can commit into the file from here until it
        // has been replaced. Nothing is written in this transaction; it is
        // rolled back at the end.
        WriteTransaction lock(*old);
        const std::array<qint64, 4> counts = rowCounts(*old);
        toOldCopy.run({}, {});
        toOldCopy.commit();
        toWorking.run({}, {});
        toWorking.commit();
        workingInUse = TemporaryFileLock(working); // the name holds the copy now
        if (sha256(oldCopy) != sha256(working))
            throw AppError(QStringLiteral("две копии одного файла вышли разными"));
        ::chmod(QFile::encodeName(oldCopy).constData(), S_IRUSR | S_IWUSR);

        {
            const PrivateFiles privateFiles; // "-migrated" and its journal
            Database::migrateOldFormat(working, password);
        }
        {
            const auto upgraded = Database::open(working, password);
            upgraded->checkEveryPage();
            if (rowCounts(*upgraded) != counts)
                throw AppError(QStringLiteral("в обновлённом файле не столько же строк, сколько в старом"));
        }
        // The file keeps its permissions and, where the system allows it,
        // its owner.
        const QByteArray workingName = QFile::encodeName(working);
        ::chmod(workingName.constData(), original.st_mode & 07777);
        // Only the superuser may give a file away; otherwise it is the user's already.
        [[maybe_unused]] const int owned = ::chown(workingName.constData(), original.st_uid, original.st_gid);
        syncToDisk(working, 0);
        if (::rename(workingName.constData(), QFile::encodeName(path).constData()) != 0)
            throw AppError(QStringLiteral("не удалось заменить файл: ") + systemError());
        // The lock's descriptor is on the database file now: closed before
        // any connection opens it (closing it would drop their locks).
        workingInUse.release();
        cleanup.keepAll();
        syncToDisk(info.absolutePath(), O_DIRECTORY);
    }
    return oldCopy;
}

} // namespace

namespace {

// The file a path names, through any symbolic links: the upgrade replaces
// that file, and a link to it stays a link.
QString resolvedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        throw AppError(QStringLiteral("Файл базы данных %1 — символическая ссылка на несуществующий файл %2")
                           .arg(nativePath(path), nativePath(info.symLinkTarget())));
    return target;
}

} // namespace

QString upgradeOldFormat(const QString &path, const QString &password, const QString &backupFolder)
{
    try {
        // Resolved once: every step works on the link's target.
        return upgrade(resolvedFile(path), password, backupFolder);
    } catch (const AppError &e) {
        // Database::open()'s own words about the file are not repeated.
        const QString opening = QStringLiteral("Не удалось открыть базу данных %1: ").arg(nativePath(path));
        const QString reason = e.message().startsWith(opening) ? e.message().mid(opening.size()) : e.message();
        throw AppError(
            QStringLiteral("Не удалось обновить файл базы данных %1 до формата SQLCipher 4: ").arg(nativePath(path))
            + reason + QStringLiteral(". Файл базы данных оставлен без изменений."));
    }
}

OpenedDatabase openUpgrading(const QString &path, const QString &password, const QString &backupFolder)
{
    // What a killed upgrade or backup left behind goes first (Leftovers.h).
    const QFileInfo target(QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
    removeLeftovers(target.absolutePath(), target.fileName());
    removeLeftovers(backupFolder, QFileInfo(path).fileName());
    OpenedDatabase opened;
    try {
        opened.db = Database::open(path, password);
        return opened;
    } catch (const OldFormatError &) {
    }
    opened.oldCopy = upgradeOldFormat(path, password, backupFolder);
    try {
        opened.db = Database::open(path, password);
    } catch (const DbError &e) {
        throw DbError(e.message() + QLatin1Char('\n') + upgradedMessage(path, opened.oldCopy), e.code(), e.reason());
    }
    return opened;
}

QString upgradedMessage(const QString &path, const QString &oldCopy)
{
    return QStringLiteral("Файл базы данных %1 был записан в старом формате шифрования (SQLCipher 3) "
                          "и обновлён до формата SQLCipher 4.\nКопия файла в старом формате сохранена: %2")
        .arg(nativePath(path), nativePath(oldCopy));
}
