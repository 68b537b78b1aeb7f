// "Соединить": the encrypted database opened, the work area revealed, the
// three lists of saved graphs filled; every kind of bad file refused.
#include "OldFormat.h"
#include "TestSupport.h"

#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"
#include "storage/sqlcipher/SqlCipherStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {
// QVERIFY returns from this helper alone: a failure is recorded, but the calling test runs on. The
// file is flushed and closed when f goes out of scope, so the bytes are on disk before the caller
// hashes them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Saves one graph of a single point under the given name, the one header field that is set. Calls
// run in sequence, so the order of calls is the order in the database that the list test expects.
void saveGraph(Database &db, GraphKind kind, const QString &name)
{
    GraphHeader h;
    h.name = name;
    GraphStore(db).save(kind, h, {{1, 2, -1}});
}

} // namespace

// Each test builds its own WindowFixture, puts a file of some kind at databasePath() or leaves the
// path empty, triggers Соединить, and judges the result by the messages in prompts(), the state of
// the window and, where the file matters, its hash before and after.
class TestConnect : public QObject {
    Q_OBJECT
private slots:
    void connectRevealsTheWorkArea()
    {
        WindowFixture f;
        // isVisible() is true only while all ancestors are shown too, so without this the
        // visibility checks below would fail even after a good connection.
        f.show();
        f.createDatabase();
        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Соединение установлено.")});
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединено"));
        QVERIFY(w.Соединить->isChecked());
        QVERIFY(w.Закладки->isVisible());
        QVERIFY(w.Chart1->isVisible());
        // The rest of the window's width beside the panel; on the small
        // offscreen screen the chart's own minimum (axes and legend) may hold
        // it wider, and then it scrolls.
        QCOMPARE(w.Chart1->maximumWidth(), w.centralWidget()->width() - 561);
        QVERIFY(w.MenuItem_Save->isEnabled());
        for (QComboBox *list :
            { w.savedGraphs().ComboBoxГр1, w.savedGraphs().ComboBoxГр2, w.savedGraphs().ComboBoxГрафФормул })
            QCOMPARE(list->count(), 0);
    }

    void listsShowTheirKindInDatabaseOrder()
    {
        WindowFixture f;
        f.createDatabase();
        {
            auto db = Database::open(f.databasePath(), Settings::databasePassword());
            // Kinds are mixed on purpose. The four Free1 names are saved as b, empty, a, b and
            // must come back just so: not sorted, the duplicate kept, and the nameless graph still
            // an entry.
            saveGraph(*db, GraphKind::Formula, QStringLiteral("синус"));
            saveGraph(*db, GraphKind::Free1, QStringLiteral("b"));
            saveGraph(*db, GraphKind::Free2, QStringLiteral("второй"));
            saveGraph(*db, GraphKind::Free1, QString());
            saveGraph(*db, GraphKind::Free1, QStringLiteral("a"));
            saveGraph(*db, GraphKind::Free1, QStringLiteral("b"));
        }
        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QVERIFY(f.prompts().errors.isEmpty());
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), (QStringList { "b", "", "a", "b" }));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр2), (QStringList { "второй" }));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГрафФормул), (QStringList { "синус" }));
        for (QComboBox *list :
            { w.savedGraphs().ComboBoxГр1, w.savedGraphs().ComboBoxГр2, w.savedGraphs().ComboBoxГрафФормул })
            QCOMPARE(list->currentIndex(), -1); // nothing chosen, nothing loaded
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty() && w.document().points(GraphKind::Free2).isEmpty());

        // A second "Соединить": an error, and nothing listed twice.
        w.Соединить->trigger();
        // The first connection left no errors, so this single entry belongs to the second trigger.
        // The count of 4 is what the first one listed.
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 4);
    }

    void badFilesAreRefusedUnchanged_data()
    {
        QTest::addColumn<QString>("kind");
        // This kind has no branch in the test body: no file is made, and the connection meets a
        // path where nothing exists.
        QTest::newRow("missing file") << "missing";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("plain SQLite file") << "plain";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("a table missing") << "table";
        QTest::newRow("truncated") << "truncated";
    }
    void badFilesAreRefusedUnchanged()
    {
        QFETCH(QString, kind);
        WindowFixture f;
        const QString path = f.databasePath();
        if (kind == QLatin1String("empty")) {
            // SQLite takes a file of zero bytes for a new, empty database, so opening it is not
            // enough to refuse it; the connection must still report an error and leave the file
            // empty.
            writeFile(path, {});
        } else if (kind == QLatin1String("random")) {
            QByteArray bytes(8192, '\0');
            // A fixed pattern that looks random but is the same in every run: the first bytes are
            // 13, 151 and 38. None of it forms an SQLite header.
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) % 251);
            writeFile(path, bytes);
        } else if (kind == QLatin1String("plain")) {
            sqlite3 *db = nullptr;
            // No key is given, so the library writes an ordinary unencrypted database: a valid
            // file, yet not one the program may accept.
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (kind == QLatin1String("password")) {
            Database::create(path, QStringLiteral("другой пароль"));
        } else if (kind == QLatin1String("table")) {
            f.createDatabase();
            auto db = Database::open(path, Settings::databasePassword());
            // The password is right and the file decrypts, so the refusal has to come from looking
            // at the tables and not from the key.
            db->exec("DROP TABLE Tab_DB_Grafiki_2");
        } else if (kind == QLatin1String("truncated")) {
            f.createDatabase();
            {
                auto db = Database::open(path, Settings::databasePassword());
                GraphStore store(*db);
                // Enough points to make the file many pages long. Cutting it in half then keeps
                // the beginning, with the salt for the key, and loses pages that the database
                // still counts on.
                std::vector<SavedPoint> many(20000, SavedPoint{1, 2, 3});
                store.save(GraphKind::Free1, GraphHeader{}, many);
            }
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        }
        const QByteArray before = fileHash(path);

        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY(!f.prompts().errors.first().isEmpty());
        QVERIFY(f.prompts().informations.isEmpty());
        // isHidden() tells whether the widget itself is hidden. The window is not shown in this
        // test, so !isVisible() would hold whatever the connection did.
        QVERIFY(w.Закладки->isHidden());
        QVERIFY(w.Chart1->isHidden());
        QVERIFY(!w.MenuItem_Save->isEnabled());
        QVERIFY(!w.Соединить->isChecked());
        QCOMPARE(fileHash(path), before);
        // SQLite creates a missing file by default when it opens one, so a refused connection must
        // be seen to leave none behind.
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(path));
    }

    void oldFormatIsUpgradedOnConnect()
    {
        WindowFixture f;
        const QString path = f.databasePath();
        createOldFormatDatabase(path, Settings::databasePassword(), OldGraphsSql);
        const QByteArray before = fileHash(path);

        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        const QString backups = f.appDir() + QStringLiteral("/Backup copies");
        const QString oldCopy = backups + QStringLiteral("/DB_Grafiki.sqlcipher3.mdb");
        // One message: the upgrade, naming the old copy, and the usual words.
        QCOMPARE(f.prompts().informations.size(), 1);
        const QString told = f.prompts().informations.at(0);
        QVERIFY2(told.contains(QStringLiteral("обновлён до формата SQLCipher 4")), qPrintable(told));
        QVERIFY2(told.contains(QDir::toNativeSeparators(oldCopy)), qPrintable(told));
        QVERIFY2(told.endsWith(QStringLiteral("\n\nСоединение установлено.")), qPrintable(told));

        // Connected, with every graph of the old file.
        QVERIFY(w.MenuItem_Save->isEnabled());
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { "Первый" });
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр2), QStringList { "Второй 'в кавычках'" });
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГрафФормул), QStringList { "y=x^2" });
        // The cast to a reference throws std::bad_cast if the window holds another kind of
        // storage, so the checks below are sure to run on the window's own open connection.
        Database &db = dynamic_cast<SqlCipherStorage &>(*w.storage()).database();
        verifyOldGraphs(db);
        QCOMPARE(db.cipherFormat().version, 4);
        QVERIFY(opensWithSettings(path, Settings::databasePassword(), 4));

        // The old file is kept as it was, under a name of its own.
        QCOMPARE(fileHash(oldCopy), before);
        QVERIFY(opensWithSettings(oldCopy, Settings::databasePassword(), 3));

        // The backup command makes its copy beside it, and nothing the
        // program wrote is a plain SQLite file.
        w.СохрКопиюБазы->trigger();
        // QDir sorts names by default, which gives the comparison a fixed order. Two names show
        // that the backup command added its own file and did not take the place of the old copy.
        QCOMPARE(QDir(backups).entryList(QDir::Files), (QStringList{"DB_Grafiki.mdb", "DB_Grafiki.sqlcipher3.mdb"}));
        QCOMPARE(fileHash(oldCopy), before);
        QVERIFY(opensWithSettings(backups + QStringLiteral("/DB_Grafiki.mdb"), Settings::databasePassword(), 4));
        QCOMPARE(filesWithPlainHeader(f.appDir()), QStringList());
    }

    void failedUpgradeLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("damaged page") << "page";
        QTest::newRow("backup folder cannot be made") << "folder";
    }
    void failedUpgradeLeavesTheOldFile()
    {
        QFETCH(QString, fault);
        WindowFixture f;
        const QString path = f.databasePath();
        createOldFormatDatabase(path, Settings::databasePassword(), OldGraphsSql);
        if (fault == QLatin1String("page")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Offset 40960. With the 1024-byte pages SQLCipher 3 uses by default, the write covers
            // page 41 exactly. Page 1 stays intact, so the password is accepted and the damage is
            // met only further into the file.
            QVERIFY(file.seek(40 * 1024));
            QCOMPARE(file.write(QByteArray(1024, '\x55')), qint64(1024));
        } else {
            // A plain file takes the name of the backup folder, so the folder cannot be created.
            QFile blocker(f.appDir() + QStringLiteral("/Backup copies"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QByteArray before = fileHash(path);
        // Taken after the fault is set up, so the blocking file is part of the expected list.
        // Hidden entries and folders count as well: a half-made copy or a journal left behind
        // would show.
        const QStringList files = QDir(f.appDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString error = f.prompts().errors.first();
        QVERIFY2(error.contains(QStringLiteral("SQLCipher 4")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("оставлен без изменений")), qPrintable(error));
        QVERIFY(f.prompts().informations.isEmpty());
        QVERIFY(!w.storage());
        QVERIFY(!w.MenuItem_Save->isEnabled());
        QCOMPARE(fileHash(path), before);
        QCOMPARE(QDir(f.appDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    }

    void rightPasswordWorksAfterAWrongOne()
    {
        WindowFixture f;
        f.createDatabase();
        qputenv("GRAFIKI_DB_PASSWORD", "не тот");
        f.window().Соединить->trigger();
        // Unset before the first check, because a failing QCOMPARE returns at once and would leave
        // the wrong password in the environment of the process.
        qunsetenv("GRAFIKI_DB_PASSWORD");
        QCOMPARE(f.prompts().errors.size(), 1);
        f.window().Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY(f.window().MenuItem_Save->isEnabled());
    }
};

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"
