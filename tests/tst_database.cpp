// Opening the encrypted graph database: the right file opens, every wrong
// one is refused with a clear message and left exactly as it was.

#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString Password = QStringLiteral("пароль 'с' \"кавычками\"");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs SQL on a file through a bare SQLCipher connection, keyed unless the
// key is empty, so a test can build files the program itself would never make.
void rawExec(const QString &path, const QByteArray &key, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    if (!key.isEmpty())
        QCOMPARE(sqlite3_key(db, key.constData(), int(key.size())), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString error = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));
}

QString journalMode(Database &db)
{
    Statement mode(db, "PRAGMA journal_mode");
    return mode.step() ? mode.text(0) : QString();
}

// Database::open(file) in a child process as user nobody: its message, or
// "opened" (defined at the end).
QString openAsNobody(const QString &file);

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void init();
    void opensWithRightPassword();
    void walFileReturnsToRollbackJournal();
    void refusesBadFile_data();
    void refusesBadFile();
    void rightPasswordWorksAfterWrongOne();
    void createRefusesExistingFile();
    void createdFileIsPrivate();
    void manyDamagedPagesAreSummarised();
    void readOnlyFolderIsRefused();
    void refusedThroughALink_data();
    void refusedThroughALink();
    void fullDiskIsNamed();
    void lockedDatabaseSaysWhoHoldsIt();
    void fileReplacedWhileOpenIsNotWritten();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDatabase::opensWithRightPassword()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    // A table may carry columns the program does not use.
    rawExec(file, Password.toUtf8(), "ALTER TABLE Tab_Glav_Grafiki ADD COLUMN Extra TEXT");

    auto db = Database::open(file, Password);
    QCOMPARE(db->path(), file);
    QVERIFY(!db->inTransaction());
    Statement fk(*db, "PRAGMA foreign_keys");
    QVERIFY(fk.step());
    QCOMPARE(fk.int64(0), qint64(1));
    QCOMPARE(journalMode(*db), QStringLiteral("delete"));
    QVERIFY(db->check().isEmpty());

    // The file is encrypted: not even the table names can be read from it.
    QVERIFY(!readAll(file).contains("Tab_Glav_Grafiki"));
    QVERIFY(!readAll(file).startsWith("SQLite format 3"));
}

void TestDatabase::walFileReturnsToRollbackJournal()
{
    // The backup copies the file alone; in WAL mode committed graphs would
    // sit in the -wal file and be missing from the copy.
    const QString file = path(QStringLiteral("wal.db"));
    Database::create(file, Password);
    rawExec(file, Password.toUtf8(), "PRAGMA journal_mode=WAL");
    {
        auto db = Database::open(file, Password);
        QCOMPARE(journalMode(*db), QStringLiteral("delete"));
        GraphStore(*db).save(GraphKind::Free1, {}, {{1, 2, 3}});
    }
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    auto again = Database::open(file, Password);
    QCOMPARE(GraphStore(*again).names(GraphKind::Free1).size(), std::size_t(1));
}

void TestDatabase::refusesBadFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // SQLite's words ("file is not a database"; before SQLite 3.16 "file is
    // encrypted or is not a database").
    const QString notOurs = QStringLiteral("is not a database");
    QTest::newRow("missing file") << "missing" << Password << "Не найден файл базы данных";
    QTest::newRow("0-byte file") << "empty" << Password << "файл пуст (0 байт)";
    QTest::newRow("a folder") << "folder" << Password << "это не файл";
    QTest::newRow("random bytes") << "random" << Password << notOurs;
    QTest::newRow("plain SQLite file") << "plain" << Password << notOurs;
    QTest::newRow("truncated file") << "truncated" << Password << "database disk image is malformed";
    QTest::newRow("wrong password") << "good" << QStringLiteral("kolfetrun") << notOurs + " (неверный пароль";
    // Every other page reads with the password: damage, not a wrong password.
    QTest::newRow("first page damaged") << "page 1" << Password << "повреждена первая страница файла";
    QTest::newRow("empty password") << "good" << QString() << "пароль базы данных не задан";
    QTest::newRow("no detail table") << "no table" << Password << "нет таблицы Tab_DB_Grafiki_2";
    QTest::newRow("no master column") << "no master column" << Password
                                      << "в таблице Tab_Glav_Grafiki нет столбца Название_Y";
    QTest::newRow("no detail column") << "no detail column" << Password
                                      << "в таблице Tab_DB_Grafiki_Formula нет столбца Cvet";
}

void TestDatabase::refusesBadFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QByteArray key = Password.toUtf8();
    if (setup == QLatin1String("empty")) {
        writeAll(file, {});
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(file));
    } else if (setup == QLatin1String("random")) {
        QByteArray bytes(8192, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (char &c : bytes)
            c = char(gen.bounded(256));
        writeAll(file, bytes);
    } else if (setup == QLatin1String("plain")) {
        rawExec(file, {}, "CREATE TABLE Tab_Glav_Grafiki (ID INTEGER PRIMARY KEY, Name_Grafika TEXT)");
    } else if (setup != QLatin1String("missing")) {
        Database::create(file, Password);
        if (setup == QLatin1String("truncated")) {
            {
                auto db = Database::open(file, Password);
                std::vector<SavedPoint> points(3000, SavedPoint{1.5, -2.5, -1});
                GraphStore(*db).save(GraphKind::Formula, {}, points);
            }
            const QByteArray whole = readAll(file);
            QVERIFY(whole.size() > 16 * 1024);
            writeAll(file, whole.left(whole.size() / 2));
        } else if (setup == QLatin1String("page 1")) {
            {
                auto db = Database::open(file, Password);
                GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(3000, SavedPoint{1, 2, 3}));
            }
            QByteArray bytes = readAll(file);
            for (int i = 100; i < 200; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
            writeAll(file, bytes);
        } else if (setup == QLatin1String("no table")) {
            rawExec(file, key, "DROP TABLE Tab_DB_Grafiki_2");
        } else if (setup == QLatin1String("no master column")) {
            rawExec(file, key,
                    "ALTER TABLE Tab_Glav_Grafiki RENAME TO Old_Glav;"
                    "CREATE TABLE Tab_Glav_Grafiki (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " Name_Grafika TEXT, Dat TEXT, Opisanie TEXT, Название_X TEXT,"
                    " НомерГрафика INTEGER, Formula TEXT)");
        } else if (setup == QLatin1String("no detail column")) {
            rawExec(file, key,
                    "DROP TABLE Tab_DB_Grafiki_Formula;"
                    "CREATE TABLE Tab_DB_Grafiki_Formula (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " IDD INTEGER, Koordin_X REAL, Koordin_Y REAL)");
        }
    }

    const bool existed = QFile::exists(file);
    const QByteArray before = readAll(file);
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    try {
        Database::open(file, password);
        QFAIL("the file was opened");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("DB_Grafiki.mdb")), qPrintable(e.message()));
        if (!password.isEmpty())
            QVERIFY(!e.message().contains(password));
    }

    QCOMPARE(QFile::exists(file), existed);
    QCOMPARE(readAll(file), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
}

void TestDatabase::rightPasswordWorksAfterWrongOne()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    qint64 id = 0;
    {
        auto db = Database::open(file, Password);
        GraphHeader h;
        h.name = QStringLiteral("Кривая");
        id = GraphStore(*db).save(GraphKind::Free2, h, {{1, 2, 3}});
    }
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, Password + QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, Password.left(Password.size() - 1)));
    auto db = Database::open(file, Password);
    QCOMPARE(GraphStore(*db).load(id).header.name, QStringLiteral("Кривая"));
}

void TestDatabase::createRefusesExistingFile()
{
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    writeAll(file, "not a database, but somebody's file");
    try {
        Database::create(file, Password);
        QFAIL("an existing file was overwritten");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("файл уже существует")), qPrintable(e.message()));
    }
    QCOMPARE(readAll(file), QByteArray("not a database, but somebody's file"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DB_Grafiki.mdb"});

    // Nor does create make a file in a folder that does not exist.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::create(path(QStringLiteral("no/such.db")), Password));
    QVERIFY(!QFile::exists(path(QStringLiteral("no"))));
}

void TestDatabase::createdFileIsPrivate()
{
    // Encrypted or not, the file is the user's alone, whatever the umask.
    const mode_t mask = ::umask(0);
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    ::umask(mask);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The journal of a save is made with the file's own permissions.
    auto db = Database::open(file, Password);
    bool seen = false;
    WriteTransaction t(*db);
    db->exec("INSERT INTO Tab_Glav_Grafiki (Name_Grafika, НомерГрафика) VALUES ('x', 1)");
    const QString journal = file + QStringLiteral("-journal");
    if (::stat(QFile::encodeName(journal).constData(), &st) == 0) {
        seen = true;
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }
    t.commit();
    QVERIFY(seen);
}

void TestDatabase::manyDamagedPagesAreSummarised()
{
    // Dozens of damaged pages: the message of the full check names the
    // first few problems and how many there are, instead of one line per page.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    {
        auto db = Database::open(file, Password);
        GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(30000, SavedPoint{1, 2, 3}));
    }
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 1024;
        QVERIFY(pages > 300);
        for (qint64 page = 20; page < 20 + 40 * 5; page += 5) {
            QVERIFY(f.seek(page * 1024 + 100));
            QCOMPARE(f.write(QByteArray(64, '\x42')), qint64(64));
        }
    }
    // The full check, as the program runs it after connecting (the connect
    // itself reads only the rightmost pages).
    try {
        Database::openForReading(file, Password)->checkEveryPage();
        QFAIL("a damaged file passed the full check");
    } catch (const DbError &e) {
        const QString m = e.message();
        QVERIFY2(m.contains(QStringLiteral("файл базы данных повреждён")), qPrintable(m));
        QVERIFY2(m.contains(QStringLiteral("найдено ошибок: ")), qPrintable(m));
        const int count = m.section(QStringLiteral("найдено ошибок: "), 1).section(QLatin1Char(';'), 0, 0).toInt();
        QVERIFY2(count > 3, qPrintable(m));
        QVERIFY2(m.count(QStringLiteral("Page ")) <= 3, qPrintable(m));
        QVERIFY2(m.count(QLatin1Char('\n')) == 0, qPrintable(m));
        QVERIFY2(m.size() < 600, qPrintable(m));
    }
}

void TestDatabase::readOnlyFolderIsRefused()
{
    // The file can be written, its folder cannot: SQLite opens it, and every
    // save would then fail to make its journal with "unable to open database
    // file". Refused at once with a message that names the folder. Root may
    // write anywhere, so as root the open runs in a child as user nobody.
    const QString folder = path(QStringLiteral("только чтение"));
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/DB_Grafiki.mdb");
    Database::create(file, Password);
    const QByteArray before = readAll(file);
    const auto tryOpen = [&]() -> QString {
        try {
            Database::open(file, Password);
            return QStringLiteral("opened");
        } catch (const DbError &e) {
            return e.message();
        }
    };
    QString message;
    if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        message = tryOpen();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        const uid_t nobody = 65534;
        for (const QString &p : {m_dir->path(), folder, file})
            QCOMPARE(::chown(QFile::encodeName(p).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        message = openAsNobody(file);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    QVERIFY2(message.contains(QStringLiteral("нельзя записывать")), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));
    QCOMPARE(readAll(file), before);
}

void TestDatabase::lockedDatabaseSaysWhoHoldsIt()
{
    // Another copy of the program in the middle of a save: the message says
    // that another program uses the database and to try again, not just
    // "database is locked".
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Password);
    auto writer = Database::open(file, Password);
    auto db = Database::open(file, Password);
    sqlite3_busy_timeout(db->handle(), 50);
    WriteTransaction other(*writer);
    GraphStore(*writer).names(GraphKind::Free1);
    writer->exec("INSERT INTO Tab_Glav_Grafiki (Name_Grafika, НомерГрафика) VALUES ('чужой', 1)");
    try {
        GraphStore(*db).save(GraphKind::Free1, {}, {{1, 2, 3}});
        QFAIL("saved while another connection was writing");
    } catch (const DbError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сохранить график: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("другая программа")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("повторите попытку")), qPrintable(e.message()));
    }
    other.commit();
    GraphStore(*db).save(GraphKind::Free1, {}, {{1, 2, 3}});
    QCOMPARE(GraphStore(*db).names(GraphKind::Free1).size(), std::size_t(2));
}

void TestDatabase::fileReplacedWhileOpenIsNotWritten()
{
    // The file renamed away and another put in its place: a save or a
    // deletion would write into the old file by its descriptor, or fail
    // with "attempt to write a readonly database"; both are refused, and
    // neither file changes.
    const QString file = path(QStringLiteral("DB_Grafiki.mdb"));
    const QString moved = path(QStringLiteral("moved.mdb"));
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    GraphStore store(*db);
    const qint64 id = store.save(GraphKind::Free1, {}, {{1, 2, 3}});
    QVERIFY(QFile::rename(file, moved));
    Database::create(file, Password);
    const QByteArray replacement = readAll(file);
    const QByteArray original = readAll(moved);
    QVERIFY_THROWS_EXCEPTION(FileReplacedError, store.save(GraphKind::Free2, {}, {{4, 5, 6}}));
    QVERIFY_THROWS_EXCEPTION(FileReplacedError, store.remove(id));
    QVERIFY_THROWS_EXCEPTION(FileReplacedError, db->ensureSameFile());
    QCOMPARE(readAll(file), replacement);
    QCOMPARE(readAll(moved), original);
    // Put back, it is the connection's file again.
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::rename(moved, file));
    db->ensureSameFile();
    store.remove(id);
}

QTEST_GUILESS_MAIN(TestDatabase)
namespace {

// Database::open(file) in a child process as user nobody: its message, or
// "opened".
QString openAsNobody(const QString &file)
{
    const uid_t nobody = 65534;
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray answer = "could not become nobody";
        if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
            try {
                Database::open(file, Password);
                answer = "opened";
            } catch (const DbError &e) {
                answer = e.message().toUtf8();
            }
        }
        (void)!::write(channel[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(answer);
}

} // namespace

void TestDatabase::refusedThroughALink_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // SQLite puts the journal beside the link's target: that folder must be writable.
    QTest::newRow("link into a read-only folder") << "folder" << "нельзя записывать";
    // Not "unable to open database file".
    QTest::newRow("link to another user's file") << "owner" << "нет права читать файл";
}

void TestDatabase::refusedThroughALink()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    if (::geteuid() != 0)
        QSKIP("another user is played by nobody, which only root can become");
    const uid_t nobody = 65534;
    const QString folder = path(QStringLiteral("чужая папка"));
    QVERIFY(QDir().mkdir(folder));
    const QString real = folder + QStringLiteral("/graphs.mdb");
    const QString link = path(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(real, Password);
    QVERIFY(QFile::link(real, link));
    QCOMPARE(::chown(QFile::encodeName(m_dir->path()).constData(), nobody, nobody), 0);
    if (setup == QLatin1String("folder")) {
        QCOMPARE(::chown(QFile::encodeName(real).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0); // root's, not nobody's to write
    } else {
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0600), 0); // root's own
    }
    const QByteArray before = readAll(real);
    const QString message = openAsNobody(link);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(setup == QLatin1String("folder") ? folder : real)),
             qPrintable(message));
    QCOMPARE(readAll(real), before);
}

void TestDatabase::fullDiskIsNamed()
{
    // A save that does not fit on the disk says so in the user's words,
    // naming the file, and stores nothing.
    if (::geteuid() != 0)
        QSKIP("a small file system is mounted by root only");
    const QString small = path(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(small));
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
    const QString file = small + QStringLiteral("/DB_Grafiki.mdb");
    Database::create(file, Password);
    auto db = Database::open(file, Password);
    try {
        GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(100000, SavedPoint{1, 2, 3}));
        QFAIL("saved more than the disk holds");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("не хватает места")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(file)), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("disk is full")), qPrintable(e.message()));
    }
    QVERIFY(GraphStore(*db).names(GraphKind::Free1).empty());
    db.reset();
}

#include "tst_database.moc"
