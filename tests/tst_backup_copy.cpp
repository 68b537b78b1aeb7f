// The backup copy: blocks of 8194 bytes with progress, a copy of the open
// database that opens on its own, and failures that keep the last good copy.

#include "TestSupport.h"

#include "storage/sqlcipher/BackupCopy.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"
#include "storage/sqlcipher/SqlCipherStorage.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// All databases created here share this password. A byte copy keeps the encryption of its source,
// so the backups are opened with it as well.
const QString Password = QStringLiteral("резервная копия");

// Byte i is seed + 7i + i/256, cut to eight bits. The last term shifts each run of 256 bytes by
// one: with seed 'a' (97), byte 0 is 97 and byte 256 is 98, not 97 again. Blocks that were
// swapped, repeated or dropped therefore show up when contents are compared.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + (i >> 8));
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that expects
// no bytes has to check separately that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A failed check returns from this helper alone. The calling test is marked as failed but runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. The -1 on
// failure equals no real mode. Since stat follows links, a path under /proc/self/fd gives the mode
// of the open file itself.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Hidden entries are listed too, so a leftover temporary file whose name starts with a dot cannot
// go unnoticed. The names come sorted, which lets the tests compare them with a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What a copy reported through its two callbacks.
struct Progress {
    int startedCalls = 0;
    // Starts at -1 so that a size of 0 reported for an empty file differs from no report.
    qint64 max = -1;
    std::vector<qint64> done;
    // The returned function holds a pointer to this object, which has to stay alive and in place
    // until the copy ends.
    std::function<void(qint64)> started()
    {
        return [this](qint64 m) { ++startedCalls, max = m; };
    }
    std::function<void(qint64)> progress()
    {
        return [this](qint64 d) { done.push_back(d); };
    }
};

} // namespace

// Each test builds its source in a fresh folder, runs a copy into the backup folder and then
// compares three things: the bytes of the backup, the bytes of its previous generation where there
// is one, and the list of names in the folder. The list matters as much as the bytes, because it
// shows temporary files left behind and generations moved when they should have stayed.
class TestBackupCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test ties a _data slot to its test by name, so the two have to be renamed together.
    void copiesInBlocks_data();
    void copiesInBlocks();
    void secondCopyReplacesFirst();
    void copiesArePrivate();
    void damagedDatabaseKeepsTheGoodBackup();
    void copyReliesOnTheFullCheckOfItsFile();
    void replacedDatabaseIsNotCopied_data();
    void replacedDatabaseIsNotCopied();
    void failureKeepsEarlierCopy_data();
    void failureKeepsEarlierCopy();
    void fullDiskKeepsEarlierCopy();
    void copyOfOpenDatabaseOpensWithItsGraphs();
    void noCommitDuringTheCopy();

private:
    // Held by pointer so that init() can swap in a new folder; destroying the old QTemporaryDir
    // deletes what the previous test left.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_backupDir;
    QString m_backup;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files of another.
void TestBackupCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_backupDir = path(QStringLiteral("Backup copies"));
    QVERIFY(QDir().mkpath(m_backupDir));
    m_backup = m_backupDir + QStringLiteral("/DB_Grafiki.mdb");
}

// The sizes sit on both sides of a block boundary. The expected count is the size divided by 8194,
// rounded up: 8195 gives 2, and 3 * 8194 + 5 = 24587 gives 4. An empty file has no block, hence no
// progress report.
void TestBackupCopy::copiesInBlocks_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty file") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 1;
    QTest::newRow("exactly one block") << qint64(8194) << 1;
    QTest::newRow("one byte more") << qint64(8195) << 2;
    QTest::newRow("three blocks and a bit") << qint64(3 * 8194 + 5) << 4;
}

void TestBackupCopy::copiesInBlocks()
{
    QFETCH(qint64, size);
    QFETCH(int, blocks);

    const QString source = path(QStringLiteral("DB_Grafiki.mdb"));
    const QByteArray bytes = pattern(size, 'a');
    writeAll(source, bytes);

    Progress seen;
    copyFileWithProgress(source, m_backup, seen.started(), seen.progress());

    // The start is announced once even for an empty file, which then gets no progress call.
    QCOMPARE(seen.startedCalls, 1);
    QCOMPARE(seen.max, size);
    QCOMPARE(int(seen.done.size()), blocks);
    // Progress carries the total so far, not the size of the block. For 24587 bytes the calls are
    // 8194, 16388, 24582 and 24587; the minimum caps the last, partial block.
    for (std::size_t i = 0; i < seen.done.size(); ++i)
        QCOMPARE(seen.done[i], std::min<qint64>(qint64(i + 1) * BackupCopy::BlockSize, size));
    // Needed for the empty row, where a missing backup would read as the same empty bytes.
    QVERIFY(QFileInfo::exists(m_backup));
    QCOMPARE(readAll(m_backup), bytes);
    QCOMPARE(entries(m_backupDir), QStringList{"DB_Grafiki.mdb"});
}

void TestBackupCopy::secondCopyReplacesFirst()
{
    // The copy before the last one stays as the previous generation; a third
    // copy moves the second there and lets the first go.
    const QString source = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString previous = m_backupDir + QStringLiteral("/DB_Grafiki.previous.mdb");
    // The generation's name is the backup's own with ".previous" put before the extension, so it
    // keeps its file type and sits in the same folder.
    QCOMPARE(BackupCopy::previousGeneration(m_backup), previous);
    const QByteArray first = pattern(20000, 'x');
    writeAll(source, first);
    // Both callbacks are empty here. Calling an empty std::function throws, so the copy has to
    // test them first.
    copyFileWithProgress(source, m_backup, {}, {});
    // With nothing to move aside, the first copy makes no previous generation.
    QCOMPARE(entries(m_backupDir), QStringList{"DB_Grafiki.mdb"});
    const QByteArray second = pattern(9000, 'y'); // shorter: no tail of the first may stay
    writeAll(source, second);
    copyFileWithProgress(source, m_backup, {}, {});
    QCOMPARE(readAll(m_backup), second);
    QCOMPARE(readAll(previous), first);
    QCOMPARE(entries(m_backupDir), (QStringList{"DB_Grafiki.mdb", "DB_Grafiki.previous.mdb"}));
    const QByteArray third = pattern(15000, 'z');
    writeAll(source, third);
    copyFileWithProgress(source, m_backup, {}, {});
    QCOMPARE(readAll(m_backup), third);
    // The second copy has taken the place of the first, so just two generations exist however many
    // copies are made.
    QCOMPARE(readAll(previous), second);
    QCOMPARE(entries(m_backupDir), (QStringList{"DB_Grafiki.mdb", "DB_Grafiki.previous.mdb"}));
}

void TestBackupCopy::copiesArePrivate()
{
    // Under a umask that lets everybody read new files, the copy, its
    // temporary file and the previous generation are the user's alone.
    const mode_t mask = ::umask(022);
    const QString source = path(QStringLiteral("DB_Grafiki.mdb"));
    writeAll(source, pattern(3 * 8194, 'p'));
    // The source is readable by all, so a copy that took over the source's permissions would fail
    // the checks below.
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // This file becomes the previous generation, so its 0644 has to be narrowed to 0600 when it is
    // moved.
    writeAll(m_backup, pattern(100, 'o')); // an older copy, readable by all
    ::chmod(QFile::encodeName(m_backup).constData(), 0644);
    QStringList temporaryModes;
    // The modes are sampled during the copy because the temporary file is gone afterwards. A file
    // without a name appears in /proc/self/fd as a link to a target that does not exist, which Qt
    // lists only with QDir::System; the link text still starts with the folder's path.
    copyFileWithProgress(source, m_backup, {}, [&](qint64) {
        // The file being written, named or not yet: whatever this process has
        // open in the backup folder.
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System))
            if (fd.symLinkTarget().startsWith(m_backupDir))
                temporaryModes << QString::number(modeOf(fd.filePath()), 8);
    });
    ::umask(mask);
    // Without a sample the mode check would prove nothing, and first() may not be called on an
    // empty list.
    QVERIFY(!temporaryModes.isEmpty());
    QCOMPARE(temporaryModes.first(), QStringLiteral("600"));
    QCOMPARE(modeOf(m_backup), 0600);
    QCOMPARE(modeOf(BackupCopy::previousGeneration(m_backup)), 0600);
}

void TestBackupCopy::damagedDatabaseKeepsTheGoodBackup()
{
    // A page of the open database damaged on disk behind the connection's
    // back: the copy would carry the damage, so it must not replace the
    // backup, and the message says that the database itself is damaged.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    // That many points make the file large enough for the page damaged below to exist, which the
    // size check on the backup confirms.
    GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(20000, SavedPoint{1.5, 2.5, 3}));
    copyDatabaseWithProgress(*db, m_backup, {}, {});
    const QByteArray good = readAll(m_backup);
    QVERIFY(good.size() > 100 * 1024);
    {
        QFile f(file);
        // ReadWrite keeps the existing contents, while WriteOnly alone would truncate the file.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Pages count from one, so with 1024-byte pages page 71 starts at 70 * 1024 = 71680, and
        // the write covers bytes 71980 to 72043.
        QVERIFY(f.seek(70 * 1024 + 300)); // 64 bytes into page 71
        QCOMPARE(f.write(QByteArray(64, '\x42')), qint64(64));
    }
    try {
        copyDatabaseWithProgress(*db, m_backup, {}, {});
        QFAIL("a copy of a damaged database replaced the backup");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("файл базы данных")) && e.message().contains(QStringLiteral("повреждён")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Прежние резервные копии оставлены")), qPrintable(e.message()));
    }
    QCOMPARE(readAll(m_backup), good);
    QCOMPARE(entries(m_backupDir), QStringList{"DB_Grafiki.mdb"}); // no temporary file, no generation moved
    auto copy = Database::open(m_backup, Password);
    QVERIFY(copy->check().isEmpty());
    // A copy holds a transaction on the connection while it runs, and the refusal has to end it
    // too; otherwise other connections would stay locked out.
    QVERIFY(!db->inTransaction());
}

void TestBackupCopy::copyReliesOnTheFullCheckOfItsFile()
{
    // The storage's backup after the full check has found the file sound:
    // a copy of that very file is taken; after the file has been damaged
    // behind the program's back (its time of last change moves), the copy is
    // read back whole and refused, and both earlier generations stay.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    qputenv("GRAFIKI_DB_PASSWORD", Password.toUtf8());
    SqlCipherStorage storage(Database::open(file, Password));
    storage.save(GraphKind::Free1, {}, std::vector<SavedPoint>(20000, SavedPoint{1.5, 2.5, 3}));
    // The spy has to be connected before the check starts, or a quick result could be missed.
    QSignalSpy checked(&storage, &GraphStorage::checkFinished);
    storage.checkInBackground();
    // Waiting runs the event loop, which delivers the result of the background check; the wait
    // gives up after 60 seconds.
    QVERIFY(checked.wait(60000));
    QCOMPARE(checked.first().first().toString(), QString());
    // Copied twice so that both generations exist before the damage and both can be shown to
    // survive it.
    storage.copyFileTo(m_backup, {}, {});
    storage.copyFileTo(m_backup, {}, {});
    const QByteArray good = readAll(m_backup);
    QCOMPARE(good, readAll(file));
    QCOMPARE(readAll(BackupCopy::previousGeneration(m_backup)), good);
    QVERIFY(damageMiddlePage(file));
    try {
        storage.copyFileTo(m_backup, {}, {});
        QFAIL("a copy of the damaged file replaced the backup");
    } catch (const DamagedSourceError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("повреждён")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Прежние резервные копии оставлены")), qPrintable(e.message()));
    }
    QCOMPARE(readAll(m_backup), good);
    QCOMPARE(readAll(BackupCopy::previousGeneration(m_backup)), good);
    QCOMPARE(entries(m_backupDir), (QStringList{"DB_Grafiki.mdb", "DB_Grafiki.previous.mdb"}));
    qunsetenv("GRAFIKI_DB_PASSWORD");
}

void TestBackupCopy::replacedDatabaseIsNotCopied_data()
{
    QTest::addColumn<bool>("renamed"); // renamed away, or deleted, before another file took its place
    QTest::newRow("renamed and replaced") << true;
    QTest::newRow("deleted and replaced") << false;
}

// On Unix an open connection keeps its file after the name has been moved or deleted, so reads
// would still work while the path leads to another file. Both the copy and the save have to notice
// this.
void TestBackupCopy::replacedDatabaseIsNotCopied()
{
    QFETCH(bool, renamed);
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    GraphStore(*db).save(GraphKind::Free1, {}, {{1, 2, 3}});
    if (renamed)
        QVERIFY(QFile::rename(file, path(QStringLiteral("moved.mdb"))));
    else
        QVERIFY(QFile::remove(file));
    Database::create(file, Password); // somebody else's file in its place
    // The new file has the same name and password as the old one, so neither can tell them apart.
    // Its bytes are kept to show that the refused save did not touch it.
    const QByteArray other = readAll(file);

    QVERIFY_THROWS_EXCEPTION(FileReplacedError, copyDatabaseWithProgress(*db, m_backup, {}, {}));
    // The refusal comes without leaving even a partial or temporary file.
    QVERIFY(entries(m_backupDir).isEmpty());
    try {
        GraphStore(*db).save(GraphKind::Free2, {}, {{4, 5, 6}});
        QFAIL("saved into a file that is not the connected one");
    } catch (const FileReplacedError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("перемещён, удалён или заменён")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Соединитесь с базой данных заново")), qPrintable(e.message()));
    }
    QCOMPARE(readAll(file), other);
}

// The first column picks a branch in the test by its exact text. A misspelt value would match no
// branch, the copy would succeed and the row would fail.
void TestBackupCopy::failureKeepsEarlierCopy_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("source missing") << "no source" << "Не удалось открыть файл";
    QTest::newRow("backup folder missing") << "no folder" << "Не удалось записать копию";
    QTest::newRow("destination is a folder") << "folder" << "Не удалось записать копию";
    QTest::newRow("source shrinks during the copy") << "shrinks" << "стал короче во время копирования";
}

void TestBackupCopy::failureKeepsEarlierCopy()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);

    QString source = path(QStringLiteral("DB_Grafiki.mdb"));
    writeAll(source, pattern(30000, 's'));
    const QByteArray earlier = pattern(12345, 'e');
    writeAll(m_backup, earlier);

    QString destination = m_backup;
    std::function<void(qint64)> progress;
    if (setup == QLatin1String("no source")) {
        source = path(QStringLiteral("nowhere.mdb"));
    } else if (setup == QLatin1String("no folder")) {
        destination = path(QStringLiteral("missing/DB_Grafiki.mdb"));
    } else if (setup == QLatin1String("folder")) {
        // An existing folder stands where the file should go, so the finished copy cannot take
        // that name.
        destination = m_backupDir;
    } else if (setup == QLatin1String("shrinks")) {
        // After the first block the source is cut from 30000 to 10000 bytes, leaving 1806 where
        // 21806 were still due. The path is captured by value, so the callback does not depend on
        // the local variable.
        progress = [source](qint64 done) {
            if (done == BackupCopy::BlockSize)
                QFile::resize(source, 10000);
        };
    }

    // Taken after the setup and before the copy, so a folder created for the missing destination
    // or a stray file beside the source would show as a difference.
    const QStringList before = entries(m_dir->path());
    try {
        copyFileWithProgress(source, destination, {}, progress);
        QFAIL("the copy succeeded");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    // Checked in every row, including those that aim the copy at another destination.
    QCOMPARE(readAll(m_backup), earlier);
    QCOMPARE(entries(m_backupDir), QStringList{"DB_Grafiki.mdb"});
    QCOMPARE(entries(m_dir->path()), before);
}

void TestBackupCopy::fullDiskKeepsEarlierCopy()
{
    // A child process whose files may not grow past 50000 bytes stands for a
    // full disk: the copy's writes fail with EFBIG part-way.
    const QString source = path(QStringLiteral("DB_Grafiki.mdb"));
    // Both files are written before the fork, so the limit set in the child does not affect them.
    // The source is four times the limit, so the copy cannot fit.
    writeAll(source, pattern(200000, 'd'));
    const QByteArray earlier = pattern(20000, 'e');
    writeAll(m_backup, earlier);

    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child ends with _exit and never returns into Qt Test, which would otherwise run the
    // remaining tests a second time and delete the folder the parent still has to check.
    if (child == 0) {
        ::close(channel[0]);
        // By default SIGXFSZ kills the process. Once it is ignored, the write returns an error
        // that the copy can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{50000, 50000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Only an AppError turns this into 0. A copy that succeeds or throws something else leaves
        // 2, and the message says which it was.
        int code = 2;
        QByteArray message = "the copy succeeded";
        try {
            copyFileWithProgress(source, m_backup, {}, {});
        } catch (const AppError &e) {
            code = 0;
            message = e.message().toUtf8();
        } catch (...) {
            message = "an exception that is not AppError";
        }
        (void)!::write(channel[1], message.constData(), size_t(message.size()));
        ::_exit(code);
    }
    ::close(channel[1]);
    QByteArray message;
    char buffer[512];
    // The loop ends when read returns 0, which happens only after all write ends are closed, so
    // the parent closes its own first. Reading before waitpid also keeps the child from blocking
    // on a full pipe.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    QVERIFY(WIFEXITED(status));
    const QString text = QString::fromUtf8(message);
    QVERIFY2(WEXITSTATUS(status) == 0, qPrintable(text));
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось записать копию ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("File too large")), qPrintable(text));

    QCOMPARE(readAll(m_backup), earlier);
    QCOMPARE(entries(m_backupDir), QStringList{"DB_Grafiki.mdb"});
}

void TestBackupCopy::copyOfOpenDatabaseOpensWithItsGraphs()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    GraphStore store(*db);
    std::vector<SavedPoint> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({i * 0.5, -i * 0.25, -i});
    GraphHeader h;
    h.name = QStringLiteral("Инволюта");
    h.formula = QStringLiteral("эвольвента");
    // The returned ids are used again on the copy, so a graph has to keep its id there.
    const qint64 formula = store.save(GraphKind::Formula, h, many);
    h.name = QStringLiteral("Точки");
    // -16777216 is 0xFF000000 read as a signed 32-bit number, so this point shows that the sign
    // survives.
    const qint64 free = store.save(GraphKind::Free2, h, {{1, 2, -16777216}});

    Progress seen;
    copyDatabaseWithProgress(*db, m_backup, seen.started(), seen.progress());

    QCOMPARE(seen.max, QFileInfo(file).size());
    QVERIFY(seen.done.size() > 1);
    QCOMPARE(readAll(m_backup), readAll(file));
    QVERIFY(!db->inTransaction());

    {
        auto copy = Database::open(m_backup, Password);
        QVERIFY(copy->check().isEmpty());
        GraphStore copied(*copy);
        const SavedGraph g = copied.load(formula);
        QCOMPARE(g.header.name, QStringLiteral("Инволюта"));
        QCOMPARE(g.header.formula, QStringLiteral("эвольвента"));
        QCOMPARE(g.points.size(), many.size());
        QCOMPARE(g.points.back().y, many.back().y);
        QCOMPARE(g.points.back().cvet, many.back().cvet);
        QCOMPARE(copied.load(free).points.at(0).cvet, -16777216);
        // The backup is as encrypted as its source: a different password does not open it.
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(m_backup, QStringLiteral("kolfetrun")));
    }
    // The program's connection goes on working after the copy.
    store.save(GraphKind::Free1, {}, {{0, 0, 0}});
    QCOMPARE(store.names(GraphKind::Free1).size(), std::size_t(1));
}

void TestBackupCopy::noCommitDuringTheCopy()
{
    // Another connection (another program) that tries to save a graph while
    // the copy runs cannot commit until the copy has ended, so the copy is
    // never a file half-way through someone's transaction.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(2000, SavedPoint{1, 2, 3}));

    auto other = Database::open(file, Password);
    // With no waiting time a locked database is reported at once. Any wait would be spent inside
    // the callback, while the copy holding the lock cannot go on until the callback returns.
    sqlite3_busy_timeout(other->handle(), 0);
    QString refusal;
    bool tried = false;
    copyDatabaseWithProgress(*db, m_backup, {}, [&](qint64) {
        if (tried)
            return;
        // Set before the attempt, so the save is tried at the first block only, however it ends.
        tried = true;
        try {
            GraphStore(*other).save(GraphKind::Free2, {}, {{5, 6, 7}});
        } catch (const DbError &e) {
            // The exception is caught within the callback, so it does not pass through the running
            // copy and the copy can finish.
            refusal = e.message();
        }
    });
    // Tells a copy that never reported progress from one that let the save through.
    QVERIFY(tried);
    QVERIFY2(refusal.contains(QStringLiteral("database is locked")), qPrintable(refusal));
    QVERIFY(!other->inTransaction());

    auto copy = Database::open(m_backup, Password);
    QVERIFY(GraphStore(*copy).names(GraphKind::Free2).empty());
    // Once the copy is done the other connection saves.
    GraphStore(*other).save(GraphKind::Free2, {}, {{5, 6, 7}});
    // Exactly one graph: the refused attempt left nothing behind, and the first connection sees
    // what the other has committed since.
    QCOMPARE(GraphStore(*db).names(GraphKind::Free2).size(), std::size_t(1));
}

// The guiless main creates no GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestBackupCopy)
#include "tst_backup_copy.moc"
