// grafiki-db, run as its users run it: create, passwd and check on real files.

#include "OldFormat.h"

#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString OldPassword = QStringLiteral("старый пароль");
// Both passwords hold Cyrillic letters, so they must come through the environment and the key
// setup as the same text. The new one also holds apostrophes, which would end an SQL string
// literal if put into a statement unescaped.
const QString NewPassword = QStringLiteral("новый 'пароль'");

// exitCode stays -1 when the tool did not start, crashed or ran out of time. The tests expect 0, 1
// or 2, so such a run fails the check on the code.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Runs the tool with the current password given as the program takes it,
// and the new one from the environment when newPassword is set.
Run tool(const QStringList &args, const QString &password, const QString &newPassword = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GRAFIKI_DB_PASSWORD"), password);
    // The child inherits the test's whole environment, so a new password set there has to be taken
    // out; otherwise runs meant to have none would get it.
    env.remove(QStringLiteral("GRAFIKI_DB_NEW_PASSWORD"));
    // isNull and not isEmpty: the default argument is null and leaves the variable out, while
    // QString("") is empty but not null and sets it to an empty value, which the refusal test for
    // passwd relies on.
    if (!newPassword.isNull())
        env.insert(QStringLiteral("GRAFIKI_DB_NEW_PASSWORD"), newPassword);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GRAFIKI_DB_TOOL), args);
    Run r;
    // Two minutes at most. On a timeout the early return destroys p, and QProcess kills a child
    // that is still running.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The tool never shows a password, whatever happens.
#define VERIFY_NO_PASSWORD(run)                                                                    \
    for (const QString &secret : {OldPassword, NewPassword}) {                                     \
        QVERIFY(!(run).out.contains(secret));                                                      \
        QVERIFY(!(run).err.contains(secret));                                                      \
    }

} // namespace

class TestGrafikiDbTool : public QObject {
    Q_OBJECT

private slots:
    void init();
    void createMakesAnEmptyDatabase();
    void passwdChangesThePassword();
    void passwdRefusesWrongCurrentPassword();
    void check_data();
    void check();
    void createdFileIsPrivate();
    void defaultPasswordIsNamed_data();
    void defaultPasswordIsNamed();
    void filesOthersCanReadAreNamed();
    void checkShowsTheEncryption_data();
    void checkShowsTheEncryption();
    void upgradeBringsAnOldFileToTheNewFormat();
    void upgradeRefusesADamagedOldFile();
    void killedCopyLeavesNoTarget();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestGrafikiDbTool::init()
{
    // init runs before each test function and each data row. Assigning a new directory destroys
    // the old QTemporaryDir, which removes its files, so no run meets a database of the one
    // before.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("DB_Grafiki.mdb"));
}

void TestGrafikiDbTool::createMakesAnEmptyDatabase()
{
    const Run made = tool({"create", m_file}, OldPassword);
    QCOMPARE(made.exitCode, 0);
    VERIFY_NO_PASSWORD(made);

    auto db = Database::open(m_file, OldPassword);
    GraphStore store(*db);
    for (GraphKind kind : {GraphKind::Free1, GraphKind::Free2, GraphKind::Formula})
        QVERIFY(store.names(kind).empty());
    db.reset();

    const QByteArray before = readAll(m_file);
    const Run again = tool({"create", m_file}, NewPassword);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("файл уже существует")), qPrintable(again.err));
    QCOMPARE(readAll(m_file), before);

    // Exit code 2 stands for a wrong command line, here a missing file name and an unknown
    // command; 1 is for work that was refused or failed.
    QCOMPARE(tool({"create"}, OldPassword).exitCode, 2);
    QCOMPARE(tool({"drop", m_file}, OldPassword).exitCode, 2);
}

void TestGrafikiDbTool::passwdChangesThePassword()
{
    Database::create(m_file, OldPassword);
    qint64 id = 0;
    {
        auto db = Database::open(m_file, OldPassword);
        GraphHeader h;
        h.name = QStringLiteral("Парабола");
        // The block closes the connection before the tool works on the same file. The id is kept,
        // since the graph must be found under it after the password change.
        id = GraphStore(*db).save(GraphKind::Formula, h, {{1, 1, -1}, {2, 4, -2}});
    }

    const Run changed = tool({"passwd", m_file}, OldPassword, NewPassword);
    QVERIFY2(changed.exitCode == 0, qPrintable(changed.err));
    VERIFY_NO_PASSWORD(changed);

    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(m_file, OldPassword));
    auto db = Database::open(m_file, NewPassword);
    const SavedGraph g = GraphStore(*db).load(id);
    QCOMPARE(g.header.name, QStringLiteral("Парабола"));
    QCOMPARE(g.points.size(), std::size_t(2));
    QCOMPARE(g.points[1].y, 4.0);
    // Re-encrypted with SQLCipher 4's settings.
    QCOMPARE(db->cipherFormat().kdfIterations, 256000);
    QVERIFY(opensWithSettings(m_file, NewPassword, 4));

    // A file of the old format is not re-encrypted with its old settings:
    // the tool says to upgrade it first.
    QVERIFY(QFile::remove(m_file));
    createOldFormatDatabase(m_file, OldPassword);
    const QByteArray before = readAll(m_file);
    const Run old = tool({"passwd", m_file}, OldPassword, NewPassword);
    QCOMPARE(old.exitCode, 1);
    QVERIFY2(old.err.contains(QStringLiteral("grafiki-db upgrade")), qPrintable(old.err));
    QCOMPARE(readAll(m_file), before);
}

void TestGrafikiDbTool::passwdRefusesWrongCurrentPassword()
{
    Database::create(m_file, OldPassword);
    const QByteArray before = readAll(m_file);

    const Run refused = tool({"passwd", m_file}, QStringLiteral("kolfetrun"), NewPassword);
    QCOMPARE(refused.exitCode, 1);
    // With a wrong key the first page decrypts to noise, so SQLite cannot tell a wrong password
    // from a file that is no database and gives this message for both.
    QVERIFY2(refused.err.contains(QStringLiteral("is not a database")),
             qPrintable(refused.err));
    VERIFY_NO_PASSWORD(refused);
    QCOMPARE(readAll(m_file), before);

    const Run empty = tool({"passwd", m_file}, OldPassword, QString(""));
    QCOMPARE(empty.exitCode, 1);
    QCOMPARE(readAll(m_file), before);
    // open throws DbError when it fails, so the bare call is the check.
    Database::open(m_file, OldPassword);
}

void TestGrafikiDbTool::check_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sound file") << "none" << 0 << "ok\n";
    QTest::newRow("point of a missing graph") << "orphan" << 1 << "Tab_DB_Grafiki_1";
    // No text is expected for this row: every string contains the empty one, so the exit code and
    // the absence of a leading ok decide.
    QTest::newRow("overwritten page") << "page" << 1 << "";
    QTest::newRow("wrong password") << "password" << 1 << "is not a database";
    QTest::newRow("missing file") << "missing" << 1 << "Не найден файл базы данных";
}

void TestGrafikiDbTool::check()
{
    QFETCH(QString, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    if (damage != QLatin1String("missing")) {
        Database::create(m_file, OldPassword);
        auto db = Database::open(m_file, OldPassword);
        // 4000 points bring the file past the 40 KB the page row needs, so that its write at 20 KB
        // lands inside the data and does not extend the file.
        GraphStore(*db).save(GraphKind::Free2, {}, std::vector<SavedPoint>(4000, SavedPoint{1, 2, 3}));
        // The new file holds one graph, so IDD 999 has no owner. foreign_keys is a setting of the
        // connection and not of the file, so nothing of it is left when the tool opens the file.
        if (damage == QLatin1String("orphan")) {
            // Written with foreign keys off, as another program might.
            db->exec("PRAGMA foreign_keys = OFF;"
                     "INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (999, 0, 0, 0)");
        }
    }
    if (damage == QLatin1String("page")) {
        // The connection is closed by now, so it cannot write over the damage. With 4096-byte
        // pages, 20 * 1024 = 20480 is the start of the sixth page; changing 1024 bytes of it
        // breaks the page's HMAC.
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 40 * 1024);
        QVERIFY(f.seek(20 * 1024));
        QVERIFY(f.write(QByteArray(1024, '\x55')) == 1024);
    }

    const Run checked = tool({"check", m_file}, damage == QLatin1String("password") ? NewPassword : OldPassword);
    QVERIFY2(checked.exitCode == exitCode, qPrintable(checked.out + checked.err));
    const QString all = checked.out + checked.err;
    QVERIFY2(all.contains(expected), qPrintable(all));
    if (exitCode == 0)
        QVERIFY2(checked.out.endsWith(QLatin1Char('\n') + expected), qPrintable(checked.out));
    else
        QVERIFY(!checked.out.startsWith(QStringLiteral("ok")));
    VERIFY_NO_PASSWORD(checked);
}

void TestGrafikiDbTool::createdFileIsPrivate()
{
    // Under the common umask 022 the new file is still the user's alone.
    const mode_t mask = ::umask(022);
    const Run made = tool({"create", m_file}, OldPassword);
    ::umask(mask);
    QCOMPARE(made.exitCode, 0);
    // On Unix Qt reports the current user's rights as User bits beside the Owner bits, so these
    // are masked out and the rest must be exactly owner read and write, 0600.
    QCOMPARE(QFile::permissions(m_file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestGrafikiDbTool::defaultPasswordIsNamed_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("named");
    QTest::newRow("the default password") << QStringLiteral("kolfetrun") << true;
    QTest::newRow("a password of its own") << OldPassword << false;
}

void TestGrafikiDbTool::defaultPasswordIsNamed()
{
    // The default password is in the program for all to read: create and
    // check say so, and how to change it; the file is still sound ("ok").
    QFETCH(QString, password);
    QFETCH(bool, named);
    const Run made = tool({"create", m_file}, password);
    QCOMPARE(made.exitCode, 0);
    const Run checked = tool({"check", m_file}, password);
    QCOMPARE(checked.exitCode, 0);
    QVERIFY2(checked.out.endsWith(QStringLiteral("\nok\n")), qPrintable(checked.out));
    // The same two phrases must be absent for another password, so the warning is tied to the
    // default one. It goes to stderr, which keeps ok the last line of stdout.
    for (const Run &run : {made, checked}) {
        QCOMPARE(run.err.contains(QStringLiteral("паролем по умолчанию")), named);
        QCOMPARE(run.err.contains(QStringLiteral("grafiki-db passwd")), named);
    }
}

void TestGrafikiDbTool::filesOthersCanReadAreNamed()
{
    Database::create(m_file, OldPassword);
    // Owner read and write plus read for group and others is 6, 4, 4, the 0644 of the expected
    // message. The exit code stays 0: this is a warning and not damage.
    QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const Run checked = tool({"check", m_file}, OldPassword);
    QCOMPARE(checked.exitCode, 0);
    QVERIFY2(checked.err.contains(QStringLiteral("доступен другим пользователям (права 0644)")), qPrintable(checked.err));
    QVERIFY2(checked.err.contains(QStringLiteral("chmod 600")), qPrintable(checked.err));
}

void TestGrafikiDbTool::checkShowsTheEncryption_data()
{
    QTest::addColumn<bool>("old");
    QTest::addColumn<QStringList>("lines");
    // The strings are beginnings of lines, in output order. The first stops after "4." so that it
    // fits whichever 4.x library is linked; that library also reads the file of version 3, so the
    // format and the library version are shown apart.
    QTest::newRow("new file") << false
                              << QStringList{"шифрование: SQLCipher 4 (библиотека SQLCipher 4.",
                                             "KDF: PBKDF2_HMAC_SHA512, итераций: 256000", "HMAC: HMAC_SHA512",
                                             "размер страницы: 4096 байт", "ok"};
    QTest::newRow("file of SQLCipher 3") << true
                                         << QStringList{"шифрование: SQLCipher 3 (библиотека SQLCipher 4.",
                                                        "KDF: PBKDF2_HMAC_SHA1, итераций: 64000", "HMAC: HMAC_SHA1",
                                                        "размер страницы: 1024 байт",
                                                        "файл в старом формате шифрования; программа обновит его "
                                                        "при соединении, или обновите его сейчас: grafiki-db upgrade",
                                                        "ok"};
}

void TestGrafikiDbTool::checkShowsTheEncryption()
{
    QFETCH(bool, old);
    QFETCH(QStringList, lines);
    if (old)
        createOldFormatDatabase(m_file, OldPassword, OldGraphsSql);
    else
        Database::create(m_file, OldPassword);
    const QByteArray before = readAll(m_file);

    const Run checked = tool({"check", m_file}, OldPassword);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
    const QStringList out = checked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Equal counts come first: the loop then stays inside out, and an extra line, such as a
    // warning, fails the test.
    QCOMPARE(out.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(out[i].startsWith(lines[i]), qPrintable(out[i]));
    // Checking changes nothing, an old file included.
    QCOMPARE(readAll(m_file), before);
}

void TestGrafikiDbTool::upgradeBringsAnOldFileToTheNewFormat()
{
    createOldFormatDatabase(m_file, OldPassword, OldGraphsSql);
    const QByteArray before = readAll(m_file);

    const Run upgraded = tool({"upgrade", m_file}, OldPassword);
    QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
    VERIFY_NO_PASSWORD(upgraded);
    // The old file is kept in a folder beside the database, with the format put before the suffix:
    // DB_Grafiki.mdb becomes DB_Grafiki.sqlcipher3.mdb. Its bytes must equal those read before the
    // upgrade.
    const QString oldCopy = m_dir->filePath(QStringLiteral("Backup copies/DB_Grafiki.sqlcipher3.mdb"));
    QVERIFY2(upgraded.out.contains(QStringLiteral("обновлён до формата SQLCipher 4")), qPrintable(upgraded.out));
    QVERIFY2(upgraded.out.contains(oldCopy), qPrintable(upgraded.out));
    QCOMPARE(readAll(oldCopy), before);

    {
        auto db = Database::open(m_file, OldPassword);
        QCOMPARE(db->cipherFormat().kdfIterations, 256000);
        verifyOldGraphs(*db);
    }

    // Once is enough: a second run finds nothing to do and makes no copy.
    const QByteArray after = readAll(m_file);
    const Run again = tool({"upgrade", m_file}, OldPassword);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains(QStringLiteral("уже в формате SQLCipher 4")), qPrintable(again.out));
    QCOMPARE(readAll(m_file), after);
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Backup copies"))).entryList(QDir::Files),
             QStringList{"DB_Grafiki.sqlcipher3.mdb"});
}

void TestGrafikiDbTool::upgradeRefusesADamagedOldFile()
{
    createOldFormatDatabase(m_file, OldPassword, OldGraphsSql);
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Old pages have 1024 bytes, so the write at 40 * 1024 covers the whole 41st page. The
        // first page stays intact and the password still fits it, so the damage shows when the
        // later pages are read.
        QVERIFY(f.seek(40 * 1024));
        QCOMPARE(f.write(QByteArray(1024, '\x55')), qint64(1024));
    }
    const QByteArray before = readAll(m_file);

    const Run refused = tool({"upgrade", m_file}, OldPassword);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("повреждён")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("оставлен без изменений")), qPrintable(refused.err));
    QCOMPARE(readAll(m_file), before);
    // The damage is found before anything is written anywhere.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"DB_Grafiki.mdb"});
}

QTEST_GUILESS_MAIN(TestGrafikiDbTool)
void TestGrafikiDbTool::killedCopyLeavesNoTarget()
{
    // A copy into a new file killed half-way: no file under the target's
    // name (an empty or partial database there would pass for the copy).
    // The next copy clears what the killed one left and makes the file.
    Database::create(m_file, OldPassword);
    {
        auto db = Database::open(m_file, OldPassword);
        GraphHeader h;
        h.name = QStringLiteral("большой");
        GraphStore(*db).save(GraphKind::Free1, h, std::vector<SavedPoint>(1000000, SavedPoint{1.5, 2.5, -1}));
    }
    const QString folder = m_dir->filePath(QStringLiteral("куда"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/copy.mdb");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GRAFIKI_DB_PASSWORD"), OldPassword);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GRAFIKI_DB_TOOL), {QStringLiteral("copy"), m_file, target});
    QVERIFY(p.waitForStarted());
    // Killed once the copy's points are being written (a file there past 1 MB).
    const auto writing = [&] {
        for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            if (f.size() > 1024 * 1024)
                return true;
        return false;
    };
    while (p.state() == QProcess::Running && !writing())
        QThread::msleep(1);
    if (p.state() != QProcess::Running)
        QSKIP("the copy ended before it could be killed");
    // On Unix this is SIGKILL, which a process cannot catch, so the tool gets no chance to tidy
    // up. The target can be absent only if the data was being written under another name until the
    // copy was complete.
    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(!QFileInfo::exists(target));

    const Run again = tool({"copy", m_file, target}, OldPassword);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.mdb")});
    auto copy = Database::open(target, OldPassword);
    const auto names = GraphStore(*copy).names(GraphKind::Free1);
    QCOMPARE(names.size(), std::size_t(1));
    // One graph with the full million points: the retry neither kept just a part of the first
    // attempt nor added to it.
    QCOMPARE(GraphStore(*copy).load(names[0].id).points.size(), std::size_t(1000000));
}

#include "tst_grafiki_db_tool.moc"
