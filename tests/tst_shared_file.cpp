// One database file used by two programs at once: the window's own connection
// beside another one (another copy of the program, `grafiki-db`, a second
// process) that saves, deletes or changes the password meanwhile.
#include "TestSupport.h"

#include "app/jobs/JobRunner.h"
#include "common/Settings.h"
#include "storage/sqlcipher/BackgroundCheck.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <thread>

namespace {

// The master table as another program may make it: an ID that is the row id
// without AUTOINCREMENT, so the ID of the last graph deleted is given to the
// next one saved.
void dropAutoincrement(const QString &path)
{
    auto db = Database::open(path, Settings::databasePassword());
    db->exec("PRAGMA foreign_keys = OFF;"
             "CREATE TABLE Master_New (ID INTEGER PRIMARY KEY, Name_Grafika TEXT, Dat TEXT, Opisanie TEXT,"
             " Название_X TEXT, Название_Y TEXT, НомерГрафика INTEGER, Formula TEXT);"
             "DROP TABLE Tab_Glav_Grafiki;"
             "ALTER TABLE Master_New RENAME TO Tab_Glav_Grafiki;");
}

qint64 saveGraph(GraphStore &store, const QString &name, const QString &dat, int points)
{
    GraphHeader h;
    h.name = name;
    h.dat = dat;
    return store.save(GraphKind::Free1, h, std::vector<SavedPoint>(size_t(points), SavedPoint { 1, 2, -1 }));
}

qint64 idOf(GraphStore &store, const QString &name)
{
    for (const SavedGraphName &g : store.names(GraphKind::Free1))
        if (g.name == name)
            return g.id;
    return -1;
}

void choose(QComboBox *list, const QString &name)
{
    const int at = list->findText(name);
    QVERIFY2(at >= 0, qPrintable(name));
    list->setCurrentIndex(at);
}

} // namespace

class TestSharedFile : public QObject {
    Q_OBJECT
private slots:
    // Window 1's list still shows K3 after another program deleted it and
    // saved K99, which got K3's ID: choosing or deleting K3 must not touch
    // K99, and the lists come back as they now are.
    void staleListNeverActsOnAnotherGraph()
    {
        WindowFixture f;
        f.createDatabase();
        dropAutoincrement(f.databasePath());
        auto other = Database::open(f.databasePath(), Settings::databasePassword());
        GraphStore otherStore(*other);
        saveGraph(otherStore, QStringLiteral("K1"), QStringLiteral("01.01.2026"), 2);
        const qint64 k3 = saveGraph(otherStore, QStringLiteral("K3"), QStringLiteral("03.01.2026"), 3);
        f.window().Соединить->trigger();
        QVERIFY(f.prompts().errors.isEmpty());
        TForm_Glavn &w = f.window();
        QComboBox *list = w.savedGraphs().ComboBoxГр1;
        QCOMPARE(itemsOf(list), (QStringList { QStringLiteral("K1"), QStringLiteral("K3") }));

        // The other program, between two events of the window.
        otherStore.remove(k3);
        QCOMPARE(saveGraph(otherStore, QStringLiteral("K99"), QStringLiteral("09.09.2026"), 500), k3);

        choose(list, QStringLiteral("K3"));
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("«K3» больше нет")), qPrintable(f.prompts().errors[0]));
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty()); // not K99's 500 points
        QCOMPARE(itemsOf(list), (QStringList { QStringLiteral("K1"), QStringLiteral("K99") }));
        QCOMPARE(list->currentIndex(), -1);

        // Again for a delete: K99 goes, K77 takes its ID; the window still lists K99.
        otherStore.remove(k3);
        QCOMPARE(saveGraph(otherStore, QStringLiteral("K77"), QStringLiteral("07.07.2026"), 7), k3);
        w.savedGraphs().chooseQuietly(GraphKind::Free1, k3);
        QCOMPARE(list->currentText(), QStringLiteral("K99"));
        f.prompts().errors.clear();
        f.prompts().confirmAnswers = { true };
        w.savedGraphs().SpeedButton7->click();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("«K99» больше нет")), qPrintable(f.prompts().errors[0]));
        QCOMPARE(idOf(otherStore, QStringLiteral("K77")), k3); // still there, with its points
        QCOMPARE(otherStore.load(k3).points.size(), size_t(7));
        QCOMPARE(itemsOf(list), (QStringList { QStringLiteral("K1"), QStringLiteral("K77") }));
    }

    // The window hears of another program's saves and deletions without
    // being asked: when the file is written and when it is activated again.
    void listsFollowAnotherProgram()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        QComboBox *list = w.savedGraphs().ComboBoxГр1;
        auto other = Database::open(f.databasePath(), Settings::databasePassword());
        GraphStore otherStore(*other);

        const qint64 a = saveGraph(otherStore, QStringLiteral("A"), QStringLiteral("01.02.2026"), 1);
        QTRY_COMPARE(itemsOf(list), QStringList { QStringLiteral("A") }); // the file watcher

        otherStore.remove(a);
        saveGraph(otherStore, QStringLiteral("B"), QStringLiteral("02.02.2026"), 1);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activate);
        // At most a quarter of a second after the last refresh.
        QTRY_COMPARE(itemsOf(list), QStringList { QStringLiteral("B") });

        // The window's own saves are not another program's.
        QCoreApplication::processEvents();
        QSignalSpy changed(w.storage(), &GraphStorage::changedElsewhere);
        GraphHeader own;
        own.name = QStringLiteral("своё");
        w.storage()->save(GraphKind::Free2, own, { SavedPoint { 1, 1, -1 } });
        w.storage()->lookForChanges();
        QTest::qWait(400); // the file watcher's look too
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.prompts().errors.isEmpty());
    }

    // `grafiki-db passwd` while the window is connected: whatever the window
    // does next says that the password changed (not that the file is
    // damaged, which would send the user to an older backup), drops the
    // connection and leaves graph 1 as it was.
    void passwordChangedElsewhere_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *op : { "load", "save", "delete", "backup" })
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void passwordChangedElsewhere()
    {
        QFETCH(QString, operation);
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        QSignalSpy checked(w.storage(), &GraphStorage::checkFinished);
        GraphHeader h;
        h.name = QStringLiteral("A");
        const qint64 a = w.storage()->save(GraphKind::Free1, h, { SavedPoint { 1, 2, -1 }, SavedPoint { 3, 4, -1 } });
        w.savedGraphs().refill(GraphKind::Free1);
        addPoint(w, 1, 5, 6);
        QTRY_VERIFY(checked.count() >= 1);
        QVERIFY(f.prompts().errors.isEmpty());

        Database::open(f.databasePath(), Settings::databasePassword())->rekey(QStringLiteral("новый пароль"));
        const QByteArray rekeyed = fileHash(f.databasePath());

        if (operation == QLatin1String("load")) {
            choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("A"));
        } else if (operation == QLatin1String("save")) {
            w.MenuItem_save_1_v_bd->trigger();
        } else if (operation == QLatin1String("delete")) {
            w.savedGraphs().chooseQuietly(GraphKind::Free1, a);
            f.prompts().confirmAnswers = { true };
            w.savedGraphs().SpeedButton7->click();
        } else {
            w.СохрКопиюБазы->trigger();
        }
        QCoreApplication::processEvents();
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString &message = f.prompts().errors[0];
        QVERIFY2(message.contains(QStringLiteral("пароль сменили")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("«Соединить»")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("GRAFIKI_DB_PASSWORD")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("восстановите")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("новый пароль")), qPrintable(message));
        QVERIFY(!w.storage()); // dropped: "Соединить" again
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединить"));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), QList<double> { 5 });
        QCOMPARE(fileHash(f.databasePath()), rekeyed);
    }

    // `grafiki-db passwd` while the window loads a large graph: the change
    // waits for the load's read, which brings the whole graph as it was
    // stored, and what the window does next says that the password changed.
    void passwordChangedDuringALoad()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        QSignalSpy checked(w.storage(), &GraphStorage::checkFinished);
        constexpr int Count = 400000;
        std::vector<SavedPoint> points;
        for (int i = 0; i < Count; ++i)
            points.push_back({ double(i), double(i % 97), -1 });
        GraphHeader h;
        h.name = QStringLiteral("A");
        w.storage()->save(GraphKind::Free1, h, points);
        w.savedGraphs().refill(GraphKind::Free1);
        QTRY_VERIFY(checked.count() >= 1);
        w.setHandlersWaitForJobs(false);

        // The other program, as soon as the load has read some rows.
        std::thread other;
        std::exception_ptr otherFailed;
        const auto started = connect(&w.jobs(), &JobRunner::jobProgressed, this, [&](int id) {
            const auto info = w.jobs().info(id);
            if (other.joinable() || !info || info->done == 0)
                return;
            other = std::thread([&, path = f.databasePath()] {
                try {
                    Database::open(path, Settings::databasePassword())->rekey(QStringLiteral("новый пароль"));
                } catch (...) {
                    otherFailed = std::current_exception();
                }
            });
        });
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("A"));
        w.jobs().waitForAll();
        disconnect(started);
        QVERIFY(other.joinable());
        other.join();
        QVERIFY(!otherFailed);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(w.document().points(GraphKind::Free1).count(), qsizetype(Count));
        QCOMPARE(w.document().points(GraphKind::Free1).at(Count - 1).Koordin_X, double(Count - 1));

        w.MenuItem_save_1_v_bd->trigger();
        w.jobs().waitForAll();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("пароль сменили")), qPrintable(f.prompts().errors[0]));
        QVERIFY(!w.storage());
        QCOMPARE(w.document().points(GraphKind::Free1).count(), qsizetype(Count));
    }

    // Another program saves while this one's full check reads the file: the
    // check lets it in at once (the save neither waits for the check to end
    // nor fails with "database is locked") and checks the file again as the
    // other program left it.
    void fullCheckLetsAnotherProgramSave()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
        Database::create(file, Settings::databasePassword());
        {
            // Large enough that the check takes a second or more.
            auto db = Database::open(file, Settings::databasePassword());
            GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(5000000, SavedPoint { 1.5, 2.5, -1 }));
        }
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(GRAFIKI_SAVE_BESIDE_READER), { file, QStringLiteral("700") });
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));

        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        BackgroundCheck check(file, Settings::databasePassword(), quint64(st.st_dev), quint64(st.st_ino),
            [](const BackgroundCheck::Verdict &) {});
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        QVERIFY(other.readAll().startsWith("saved "));
        const FileStamp afterSave = FileStamp::of(file);
        // Saved while the check still had the file to read (it started again).
        QCOMPARE(int(check.verdict().state), int(BackgroundCheck::Verdict::State::Running));

        const BackgroundCheck::Verdict verdict = check.waitForVerdict();
        QCOMPARE(int(verdict.state), int(BackgroundCheck::Verdict::State::Sound));
        QVERIFY(verdict.stamp == afterSave); // the file with the other program's graph
    }
};

QTEST_MAIN(TestSharedFile)
#include "tst_shared_file.moc"
