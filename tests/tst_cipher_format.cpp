// The encryption of the database file: new files in SQLCipher 4's format,
// files of SQLCipher 3 upgraded with their old copy kept, a damaged or
// foreign old file refused untouched, and no plaintext SQLite file anywhere.

#include "OldFormat.h"
#include "TestSupport.h"

#include "storage/sqlcipher/BackupCopy.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/FormatUpgrade.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
const QString Password = QStringLiteral("пароль 'с' \"кавычками\"");

QStringList entries(const QString &folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder).relativeFilePath(it.next());
    all.sort();
    return all;
}

QFile::Permissions ownerOnly()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

class TestCipherFormat : public QObject {
    Q_OBJECT

private slots:
    void init();
    void newFileHasSqlCipher4Settings();
    void backupOfNewFileOpensWithThePassword();
    void oldFileIsUpgradedWithEveryGraph();
    void oldCopiesNeverOverwriteEachOther();
    void upgradeRefusedLeavesTheFileUntouched_data();
    void upgradeRefusedLeavesTheFileUntouched();
    void currentFileIsOpenedAsItIs();
    void noPlainSqliteFileIsWritten();
    void upgradeThroughALinkUpgradesItsTarget();
    void upgradeWritesNothingOthersCanRead();
    void leftoversOfKilledWorkGo();
    void upgradeOnANearlyFullDiskSaysSo();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestCipherFormat::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCipherFormat::newFileHasSqlCipher4Settings()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    {
        auto db = Database::open(file, Password);
        const CipherFormat format = db->cipherFormat();
        QCOMPARE(format.version, 4);
        QVERIFY2(format.library.startsWith(QLatin1String("4.")), qPrintable(format.library));
        QCOMPARE(format.kdf, QStringLiteral("PBKDF2_HMAC_SHA512"));
        QCOMPARE(format.kdfIterations, 256000);
        QCOMPARE(format.hmac, QStringLiteral("HMAC_SHA512"));
        QCOMPARE(format.pageSize, 4096);
    }
    // What the file itself holds, read without the program's code.
    QVERIFY(opensWithSettings(file, Password, 4));
    QVERIFY(!opensWithSettings(file, Password, 3));

    // A new password keeps the format.
    const QString newPassword = QStringLiteral("новый");
    {
        auto db = Database::open(file, Password);
        db->rekey(newPassword);
    }
    QVERIFY(opensWithSettings(file, newPassword, 4));
    QVERIFY(!opensWithSettings(file, newPassword, 3));
    QVERIFY(!opensWithSettings(file, Password, 4));
    QCOMPARE(Database::open(file, newPassword)->cipherFormat().kdfIterations, 256000);
}

void TestCipherFormat::backupOfNewFileOpensWithThePassword()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString copy = path(QStringLiteral("Backup copies/DB_Grafiki.mdb"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Backup copies"))));
    Database::create(file, Password);
    qint64 id = 0;
    {
        auto db = Database::open(file, Password);
        GraphHeader h;
        h.name = QStringLiteral("в копии");
        id = GraphStore(*db).save(GraphKind::Free1, h, {{1, 2, 3}, {4, 5, 6}});
        copyDatabaseWithProgress(*db, copy, {}, {});
    }
    auto backup = Database::open(copy, Password);
    QCOMPARE(backup->cipherFormat().kdfIterations, 256000);
    const SavedGraph g = GraphStore(*backup).load(id);
    QCOMPARE(g.header.name, QStringLiteral("в копии"));
    QCOMPARE(g.points.size(), std::size_t(2));
    backup.reset();
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(copy, QStringLiteral("kolfetrun")));
}

void TestCipherFormat::oldFileIsUpgradedWithEveryGraph()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    createOldFormatDatabase(file, Password, OldGraphsSql);
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QByteArray before = fileHash(file);

    // Opening it as it is says what it is and changes nothing.
    try {
        Database::open(file, Password);
        QFAIL("a file of the old format was opened as a current one");
    } catch (const OldFormatError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("SQLCipher 3")), qPrintable(e.message()));
    }
    QCOMPARE(fileHash(file), before);
    // Nor is it given a new password with the old settings.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, Password, FileFormat::SqlCipher3)->rekey(QStringLiteral("x")));
    QCOMPARE(fileHash(file), before);

    const QString backups = path(QStringLiteral("Backup copies"));
    const OpenedDatabase opened = openUpgrading(file, Password, backups);
    QVERIFY(opened.db);
    QCOMPARE(opened.oldCopy, path(QStringLiteral("Backup copies/DB_Grafiki.sqlcipher3.mdb")));

    // Every graph is there, in the new format.
    verifyOldGraphs(*opened.db);
    QCOMPARE(opened.db->cipherFormat().version, 4);
    QCOMPARE(opened.db->cipherFormat().kdfIterations, 256000);
    QVERIFY(opened.db->check().isEmpty());
    QVERIFY(opensWithSettings(file, Password, 4));
    QCOMPARE(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                           | QFile::ReadGroup);

    // The old file is kept byte for byte, for the owner only, and still
    // opens as it did.
    QCOMPARE(fileHash(opened.oldCopy), before);
    QCOMPARE(QFile::permissions(opened.oldCopy), ownerOnly());
    QVERIFY(opensWithSettings(opened.oldCopy, Password, 3));

    // Nothing else is left behind: no working copy, no journal.
    QCOMPARE(entries(m_dir->path()),
             (QStringList{"Backup copies", "Backup copies/DB_Grafiki.sqlcipher3.mdb", "DB_Grafiki.mdb"}));

    // The graphs can be changed and the change stays.
    GraphStore(*opened.db).remove(2);
    GraphStore(*opened.db).save(GraphKind::Free2, {}, {{9, 9, 9}});
    QCOMPARE(GraphStore(*opened.db).names(GraphKind::Free2).size(), std::size_t(1));
}

void TestCipherFormat::oldCopiesNeverOverwriteEachOther()
{
    // An old file put back after an upgrade (say, an old backup) is upgraded
    // again; the first old copy stays.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString backups = path(QStringLiteral("Backup copies"));
    createOldFormatDatabase(file, Password, OldGraphsSql);
    const QByteArray first = fileHash(file);
    const QString firstCopy = upgradeOldFormat(file, Password, backups);

    QVERIFY(QFile::remove(file));
    createOldFormatDatabase(file, Password);
    const QByteArray second = fileHash(file);
    const QString secondCopy = upgradeOldFormat(file, Password, backups);

    QCOMPARE(QFileInfo(firstCopy).fileName(), QStringLiteral("DB_Grafiki.sqlcipher3.mdb"));
    QCOMPARE(QFileInfo(secondCopy).fileName(), QStringLiteral("DB_Grafiki.sqlcipher3-2.mdb"));
    QCOMPARE(fileHash(firstCopy), first);
    QCOMPARE(fileHash(secondCopy), second);
    QCOMPARE(GraphStore(*Database::open(file, Password)).names(GraphKind::Free1).size(), std::size_t(0));
}

void TestCipherFormat::upgradeRefusedLeavesTheFileUntouched_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("overwritten page") << "page" << "повреждён";
    QTest::newRow("truncated") << "truncated" << "повреждён";
    QTest::newRow("wrong password") << "password" << "неверный пароль";
    QTest::newRow("table missing") << "table" << "нет таблицы Tab_DB_Grafiki_2";
    QTest::newRow("backup folder cannot be made") << "folder" << "Backup copies";
    QTest::newRow("disk full while copying") << "room" << "";
}

void TestCipherFormat::upgradeRefusedLeavesTheFileUntouched()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString backups = path(QStringLiteral("Backup copies"));
    QString password = Password;
    if (fault == QLatin1String("table"))
        createOldFormatDatabase(file, Password, QByteArray(OldGraphsSql) + "DROP TABLE Tab_DB_Grafiki_2;");
    else
        createOldFormatDatabase(file, Password, OldGraphsSql);
    QVERIFY(QFile(file).size() > 64 * 1024);

    if (fault == QLatin1String("page")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(40 * 1024));
        QCOMPARE(f.write(QByteArray(1024, '\x55')), qint64(1024));
    } else if (fault == QLatin1String("truncated")) {
        QFile f(file);
        QVERIFY(f.resize(f.size() / 2));
    } else if (fault == QLatin1String("password")) {
        password = QStringLiteral("kolfetrun");
    } else if (fault == QLatin1String("folder")) {
        QFile blocker(backups); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray before = fileHash(file);
    const QStringList filesBefore = entries(m_dir->path());

    // A disk that fills up: the copies cannot be written whole.
    struct rlimit saved {};
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    if (fault == QLatin1String("room")) {
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    QString message;
    try {
        openUpgrading(file, password, backups);
    } catch (const AppError &e) {
        message = e.message();
    }
    if (fault == QLatin1String("room"))
        setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    QVERIFY2(!message.isEmpty(), "the file was upgraded");
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("DB_Grafiki.mdb")), qPrintable(message));
    QVERIFY(!message.contains(password));
    if (fault != QLatin1String("password")) // that one is not known to be an old file
        QVERIFY2(message.contains(QStringLiteral("оставлен без изменений")), qPrintable(message));
    QCOMPARE(fileHash(file), before);
    QCOMPARE(entries(m_dir->path()), filesBefore);
}

void TestCipherFormat::currentFileIsOpenedAsItIs()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    const QByteArray before = fileHash(file);
    const OpenedDatabase opened = openUpgrading(file, Password, path(QStringLiteral("Backup copies")));
    QVERIFY(opened.db);
    QVERIFY(opened.oldCopy.isEmpty());
    QCOMPARE(fileHash(file), before);
    QCOMPARE(entries(m_dir->path()), QStringList{"DB_Grafiki.mdb"});
}

void TestCipherFormat::noPlainSqliteFileIsWritten()
{
    // Every kind of file the database code writes: a new file, saved graphs,
    // a new password, a backup copy, an upgraded file and its old copy.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString old = path(QStringLiteral("old/DB_Grafiki.mdb"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("old"))));
    Database::create(file, Password);
    {
        auto db = Database::open(file, Password);
        GraphStore(*db).save(GraphKind::Formula, {}, std::vector<SavedPoint>(5000, SavedPoint{1, 2, 3}));
        db->rekey(QStringLiteral("другой"));
        copyDatabaseWithProgress(*db, path(QStringLiteral("copy.mdb")), {}, {});
    }
    createOldFormatDatabase(old, Password, OldGraphsSql);
    openUpgrading(old, Password, path(QStringLiteral("old/Backup copies")));

    QCOMPARE(entries(m_dir->path()).size(), 6);
    QCOMPARE(filesWithPlainHeader(m_dir->path()), QStringList());

    // The check itself finds a plain file.
    QFile plain(path(QStringLiteral("plain.db")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("SQLite format 3");
    plain.close();
    QCOMPARE(filesWithPlainHeader(m_dir->path()).size(), 1);
}




void TestCipherFormat::upgradeThroughALinkUpgradesItsTarget()
{
    // DB_Grafiki.mdb is a link to the real file elsewhere: the real file is
    // upgraded, and the link stays a link to it (replaced by a regular file,
    // the target would stay old and silently stop receiving saves).
    QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
    const QString real = path(QStringLiteral("data/graphs.mdb"));
    const QString link = path(QStringLiteral("DB_Grafiki.mdb"));
    createOldFormatDatabase(real, Password, OldGraphsSql);
    QVERIFY(QFile::link(real, link));

    const OpenedDatabase opened = openUpgrading(link, Password, path(QStringLiteral("Backup copies")));
    QVERIFY(opened.db);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QVERIFY(opensWithSettings(real, Password, 4));
    verifyOldGraphs(*opened.db);
    // Nothing of the upgrade's work is left beside either.
    QCOMPARE(entries(path(QStringLiteral("data"))), QStringList{"graphs.mdb"});
}

void TestCipherFormat::upgradeWritesNothingOthersCanRead()
{
    // Under the usual umask 022 every file the upgrade writes, SQLCipher's
    // "-migrated" copy and the journals included, is the owner's alone from
    // the moment it exists. A thread looks at the folder while the upgrade runs.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    createOldFormatDatabase(file, Password, OldGraphsSql);
    // The database's own (the working copy takes them just before it becomes the file).
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    const mode_t oldMask = ::umask(022);
    std::atomic<bool> done{false};
    QStringList seen, open;
    std::thread watcher([&] {
        while (!done) {
            const QDir dir(m_dir->path());
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
                if (name == QLatin1String("DB_Grafiki.mdb"))
                    continue;
                struct stat st {};
                if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0)
                    continue;
                if (!seen.contains(name))
                    seen << name;
                if ((st.st_mode & 077) != 0 && !open.contains(name))
                    open << name;
            }
        }
    });
    openUpgrading(file, Password, path(QStringLiteral("Backup copies")));
    done = true;
    watcher.join();
    ::umask(oldMask);
    QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](const QString &n) { return n.endsWith(QLatin1String("-migrated")); }),
             qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char(' '))));
}

void TestCipherFormat::leftoversOfKilledWorkGo()
{
    // What a killed upgrade and a killed backup leave (full-size temporary
    // copies under the program's own names) goes on the next connect and
    // the next backup, unless a running process holds it locked; files of
    // other names stay.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString backups = path(QStringLiteral("Backup copies"));
    QVERIFY(QDir().mkpath(backups));
    Database::create(file, Password);
    const auto make = [](const QString &p) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    };
    const QStringList leftovers{
        QStringLiteral(".DB_Grafiki.mdb.upgrade-Ab3dEf"),
        QStringLiteral(".DB_Grafiki.mdb.upgrade-Ab3dEf-journal"),
        QStringLiteral(".DB_Grafiki.mdb.upgrade-Ab3dEf-migrated"),
        QStringLiteral(".DB_Grafiki.mdb.upgrade-Ab3dEf-migrated-journal"),
        QStringLiteral("..DB_Grafiki.mdb.upgrade-Ab3dEf.Zq9wXy"),
        QStringLiteral("Backup copies/.DB_Grafiki.mdb.Kq2mNb"),
        QStringLiteral("Backup copies/.DB_Grafiki.sqlcipher3.mdb.Pz7tRs"),
    };
    for (const QString &name : leftovers)
        make(path(name));
    const QStringList kept{
        QStringLiteral("заметки.txt"),
        QStringLiteral(".DB_Grafiki.mdb.keep"),
        QStringLiteral("Backup copies/DB_Grafiki.mdb"),
        QStringLiteral("Backup copies/.DB_Grafiki.mdb.InUse1"), // held below, as a running backup holds it
    };
    for (const QString &name : kept)
        make(path(name));
    const int held = ::open(QFile::encodeName(path(kept.last())).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    openUpgrading(file, Password, backups);
    for (const QString &name : leftovers)
        QVERIFY2(!QFileInfo::exists(path(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(path(name)), qPrintable(name));

    // A backup clears its folder too, once nobody holds the file.
    ::close(held);
    make(path(leftovers[5]));
    auto db = Database::open(file, Password);
    copyDatabaseWithProgress(*db, path(QStringLiteral("Backup copies/DB_Grafiki.mdb")), {}, {});
    QVERIFY(!QFileInfo::exists(path(leftovers[5])));
    QVERIFY(!QFileInfo::exists(path(kept.last())));
    QVERIFY(QFileInfo::exists(path(kept[0])));
}

void TestCipherFormat::upgradeOnANearlyFullDiskSaysSo()
{
    // Room for the file, its old copy and the working copy, not for the
    // upgraded copy SQLCipher writes beside it: the message says that the
    // disk is full (not "cipher_migrate вернул «1»") and the file stays.
    if (::geteuid() != 0)
        QSKIP("a small file system is mounted by root only");
    const QString probe = path(QStringLiteral("probe.mdb"));
    createOldFormatDatabase(probe, Password, OldGraphsSql);
    const qint64 size = QFileInfo(probe).size();
    const QString small = path(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(small));
    const QByteArray options = "size=" + QByteArray::number((3 * size + 64 * 1024) / 4096 * 4096);
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, options.constData()) != 0)
        QSKIP("tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
    const QString file = small + QStringLiteral("/DB_Grafiki.mdb");
    QVERIFY(QFile::copy(probe, file));
    const QByteArray before = fileHash(file);
    QString message;
    try {
        openUpgrading(file, Password, small + QStringLiteral("/Backup copies"));
    } catch (const AppError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("не хватает места")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("cipher_migrate")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("оставлен без изменений")), qPrintable(message));
    QCOMPARE(fileHash(file), before);
    QCOMPARE(entries(small), QStringList{QStringLiteral("DB_Grafiki.mdb")});
}

QTEST_GUILESS_MAIN(TestCipherFormat)
#include "tst_cipher_format.moc"
