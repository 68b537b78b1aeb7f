// The graphs on a PostgreSQL server, on a throw-away server the test starts
// itself: what "Соединить" says when the server, the password or the tables
// are wrong; two programs at once (saves, loads, deletes, lists refreshed by
// notifications); row-level security with two logins; grafiki-db create and
// copy in both directions; a lost connection; a silent host or server and
// the deadlines that end the wait; the backup command.

#include "SilentHost.h"
#include "TestServer.h"
#include "TestSupport.h"

#include "app/QtPrompts.h"
#include "common/Settings.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlcipher/SqlCipherStorage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QScopeGuard>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString AlicePassword = QStringLiteral("alice-пароль-1");
const QString BobPassword = QStringLiteral("bob-пароль-2");

QString withPassword(const QString &conninfo, const QString &password)
{
    QString p = password;
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return conninfo + QStringLiteral(" password='%1'").arg(p);
}

GraphHeader named(const QString &name)
{
    GraphHeader h;
    h.name = name;
    h.dat = QStringLiteral("17.12.2026 10:00:00");
    h.opisanie = QStringLiteral("пояснение к «%1»").arg(name);
    h.nazvanieX = QStringLiteral("Ось X");
    h.nazvanieY = QStringLiteral("Ось Y");
    h.formula = QStringLiteral("y=x²");
    return h;
}

std::vector<SavedPoint> line(int n, double shift = 0)
{
    std::vector<SavedPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({ i + shift, i * 0.5 - shift, qint32(0xFF000000u + quint32(i)) });
    return points;
}

QStringList namesOf(const std::vector<SavedGraphName> &names)
{
    QStringList out;
    for (const auto &n : names)
        out << n.name;
    return out;
}

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(GRAFIKI_DB_TOOL), args);
    p.waitForFinished(120000);
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError()) };
}

void compareGraphs(const SavedGraph &a, const SavedGraph &b)
{
    QCOMPARE(a.header.kind, b.header.kind);
    QCOMPARE(a.header.name, b.header.name);
    QCOMPARE(a.header.dat, b.header.dat);
    QCOMPARE(a.header.opisanie, b.header.opisanie);
    QCOMPARE(a.header.nazvanieX, b.header.nazvanieX);
    QCOMPARE(a.header.nazvanieY, b.header.nazvanieY);
    QCOMPARE(a.header.formula, b.header.formula);
    QCOMPARE(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        QCOMPARE(a.points[i].x, b.points[i].x);
        QCOMPARE(a.points[i].y, b.points[i].y);
        QCOMPARE(a.points[i].cvet, b.points[i].cvet);
    }
}

// Every graph of a storage, in the order saved.
std::vector<SavedGraph> everything(GraphArchive &archive)
{
    std::vector<SavedGraph> graphs;
    archive.forEachGraph([&](const SavedGraph &g) { graphs.push_back(g); });
    return graphs;
}

// Sends a signal to a server process and, whatever happens, SIGCONT once
// the scope ends or a time has passed (so that a test of the old code ends
// too, failing, instead of hanging).
class Freeze {
public:
    explicit Freeze(int pid, int unfreezeAfterMs)
        : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
        m_watchdog = std::thread([this, unfreezeAfterMs] {
            QElapsedTimer t;
            t.start();
            while (!m_done && t.elapsed() < unfreezeAfterMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(m_pid, SIGCONT);
        });
    }
    ~Freeze()
    {
        m_done = true;
        m_watchdog.join();
    }

private:
    int m_pid;
    std::atomic<bool> m_done { false };
    std::thread m_watchdog;
};

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The window fixture connects to the test server; no password file
        // of the machine's takes part.
        qputenv("GRAFIKI_TEST_BACKEND", "postgresql");
        qputenv("PGPASSFILE", "/nonexistent/.pgpass");
        qunsetenv("PGPASSWORD");
        TestServer &server = TestServer::instance();
        server.ensureLogin(QStringLiteral("alice"), AlicePassword);
        server.ensureLogin(QStringLiteral("bob"), BobPassword);
    }

    void connectFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("says");
        TestServer &server = TestServer::instance();
        const QString tables = server.newDatabase();
        const QString empty = server.newDatabase(false);
        const QString nowhere = server.socketDir() + QStringLiteral("/no-server-here");
        QTest::newRow("server not running") << QStringLiteral("host=%1 dbname=%2 user=alice").arg(nowhere, tables)
                                            << AlicePassword << tables << "сервер не отвечает";
        QTest::newRow("wrong password") << server.conninfo(tables, QStringLiteral("alice")) << "не тот пароль" << tables
                                        << "не принял пароль пользователя «alice»";
        QTest::newRow("wrong password in the URL")
            << QStringLiteral("postgresql://alice:%1@/%2?host=%3&port=%4")
                   .arg(QStringLiteral("секрет-в-адресе"), tables,
                       QString::fromUtf8(QUrl::toPercentEncoding(server.socketDir())), QString::number(server.port()))
            << QString() << tables << "не принял пароль";
        QTest::newRow("no password") << server.conninfo(tables, QStringLiteral("alice")) << QString() << tables
                                     << "сервер требует пароль";
        QTest::newRow("no such database")
            << server.conninfo(QStringLiteral("nothing"), QStringLiteral("alice")) << AlicePassword << "nothing"
            << "нет такой базы данных";
        QTest::newRow("no tables") << server.conninfo(empty, QStringLiteral("alice")) << AlicePassword << empty
                                   << "нет таблиц графиков";
    }
    void connectFailuresChangeNothing()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, says);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        qputenv("GRAFIKI_DB_URL", url.toUtf8());
        if (password.isEmpty())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", password.toUtf8());
        w.Соединить->trigger();

        QCOMPARE(f.prompts().errors.size(), 1);
        const QString error = f.prompts().errors.first();
        QVERIFY2(error.contains(says), qPrintable(error));
        // The server and the database are named, the password never.
        QVERIFY2(error.contains(QStringLiteral("база данных «%1»").arg(database)), qPrintable(error));
        QVERIFY2(error.contains(TestServer::instance().socketDir()), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("пароль-1")) && !error.contains(QStringLiteral("секрет"))
                && !error.contains(QStringLiteral("не тот")),
            qPrintable(error));
        QVERIFY(f.prompts().informations.isEmpty());
        QVERIFY(!w.storage());
        QVERIFY(w.Закладки->isHidden());
        QVERIFY(!w.MenuItem_Save->isEnabled());
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединить"));

        // Put right, the same window connects.
        const QString good = TestServer::instance().newDatabase();
        qputenv("GRAFIKI_DB_URL", TestServer::instance().conninfo(good, QStringLiteral("alice")).toUtf8());
        qputenv("PGPASSWORD", AlicePassword.toUtf8());
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(f.prompts().informations, QStringList { QStringLiteral("Соединение установлено.") });
        QVERIFY(w.MenuItem_Save->isEnabled());
        qunsetenv("GRAFIKI_DB_URL");
        qunsetenv("PGPASSWORD");
    }

    void malformedStringsAreNeverRepeated_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("keyword without =") << "host=/tmp/x password=tajna1 bad";
        QTest::newRow("value with a blank") << "host=/tmp/x password=taj na1";
        QTest::newRow("URI with a bad port") << "postgresql://anna:tajna1@localhost:port/grafiki";
        QTest::newRow("unknown keyword") << "hots=/tmp/x password=tajna1";
    }
    void malformedStringsAreNeverRepeated()
    {
        // Neither the window nor the tool shows the string back: it may hold
        // a password.
        QFETCH(QString, url);
        WindowFixture f;
        qputenv("GRAFIKI_DB_URL", url.toUtf8());
        f.window().Соединить->trigger();
        qunsetenv("GRAFIKI_DB_URL");
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(!f.prompts().errors[0].contains(QStringLiteral("tajna"))
                && !f.prompts().errors[0].contains(QStringLiteral("na1")),
            qPrintable(f.prompts().errors[0]));
        QVERIFY(!f.window().storage());
        const ToolRun tool = runTool({ QStringLiteral("copy"), url, f.appDir() + QStringLiteral("/copy.mdb") });
        QCOMPARE(tool.exitCode, 1);
        QVERIFY2(!tool.err.contains(QStringLiteral("tajna")) && !tool.err.contains(QStringLiteral("na1")),
            qPrintable(tool.err));
        QVERIFY(!QFile::exists(f.appDir() + QStringLiteral("/copy.mdb")));
    }

    void listsRefreshByThemselves()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        PostgresStorage other(TestServer::instance().conninfo(f.serverDatabase()), false);

        const qint64 a = other.save(GraphKind::Free1, named(QStringLiteral("от соседа")), line(3));
        QTRY_COMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("от соседа") });
        other.save(GraphKind::Formula, named(QStringLiteral("формула соседа")), line(2));
        QTRY_COMPARE(itemsOf(w.savedGraphs().ComboBoxГрафФормул), QStringList { QStringLiteral("формула соседа") });

        // The chosen graph stays chosen, and is not loaded again, when the
        // list refreshes.
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 3);
        addPoint(w, 1, 10, 10);
        other.save(GraphKind::Free1, named(QStringLiteral("второй")), line(1));
        QTRY_COMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), (QStringList { "от соседа", "второй" }));
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentText(), QStringLiteral("от соседа"));
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 4);

        other.remove(a);
        QTRY_COMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("второй") });
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), -1);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    }

    // Every transaction of any login that NOTIFYs the channel, thousands of
    // them: the lists refill at most once per 250 ms, never while the window
    // is busy, and the last change is still shown.
    void noticeFloodRefillsTheListsFourTimesASecondAtMost()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        const QString conninfo = TestServer::instance().conninfo(f.serverDatabase());
        PostgresStorage other(conninfo, false);
        other.save(GraphKind::Free1, named(QStringLiteral("первый")), line(1));
        QTRY_COMPARE(w.savedGraphs().ComboBoxГр1->count(), 1);
        QTest::qWait(300);
        int refills = 0;
        connect(w.savedGraphs().ComboBoxГр1->model(), &QAbstractItemModel::rowsRemoved, this, [&] { ++refills; });

        const auto flood = [&](int notices) {
            std::atomic<bool> done { false };
            QString failure;
            std::thread sending([&] {
                try {
                    PgConnection c(conninfo);
                    for (int i = 0; i < notices; ++i)
                        c.exec("NOTIFY grafiki_graphs");
                } catch (const AppError &e) {
                    failure = e.message();
                }
                done = true;
            });
            while (!done)
                QTest::qWait(10);
            sending.join();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        };

        QElapsedTimer clock;
        clock.start();
        flood(3000);
        QTest::qWait(400);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(refills >= 1);
        QVERIFY2(refills <= elapsed / 250 + 1,
            qPrintable(QStringLiteral("%1 refills in %2 ms").arg(refills).arg(elapsed)));

        // Busy (a handler under the wait cursor): nothing until it is over,
        // then one refill for all of it.
        QTest::qWait(300);
        refills = 0;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            flood(200);
            QTest::qWait(600);
            QCOMPARE(refills, 0);
        }
        QTRY_COMPARE(refills, 1);
        QTest::qWait(600);
        QCOMPARE(refills, 1);

        // The flood's last change is shown.
        other.save(GraphKind::Free1, named(QStringLiteral("последний")), line(1));
        QTRY_COMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), (QStringList { "первый", "последний" }));
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    }

    void graphDeletedElsewhereIsToldOnLoad()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        PostgresStorage other(TestServer::instance().conninfo(f.serverDatabase()), false);
        const qint64 gone = other.save(GraphKind::Free2, named(QStringLiteral("исчезнет")), line(4));
        other.save(GraphKind::Free2, named(QStringLiteral("останется")), line(2));
        QTRY_COMPARE(w.savedGraphs().ComboBoxГр2->count(), 2);

        // Deleted before the window heard of it: picking it says so and
        // refreshes the lists.
        other.remove(gone);
        w.savedGraphs().ComboBoxГр2->setCurrentIndex(0);
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("Графика «исчезнет» больше нет в базе данных")),
            qPrintable(f.prompts().errors[0]));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр2), QStringList { QStringLiteral("останется") });
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());

        // The same for the delete button.
        const qint64 second = other.save(GraphKind::Free2, named(QStringLiteral("ещё один")), line(1));
        QTRY_COMPARE(w.savedGraphs().ComboBoxГр2->count(), 2);
        w.savedGraphs().ComboBoxГр2->setCurrentIndex(1);
        QCOMPARE(w.document().points(GraphKind::Free2).count(), 1);
        other.remove(second);
        f.prompts().confirmAnswers = { true };
        w.savedGraphs().SpeedButton13->click();
        QCOMPARE(f.prompts().errors.size(), 2);
        QVERIFY2(f.prompts().errors[1].contains(QStringLiteral("Графика «ещё один» больше нет")),
            qPrintable(f.prompts().errors[1]));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр2), QStringList { QStringLiteral("останется") });
    }

    // What the server says goes under "Подробности", cleaned of its tabs;
    // the box itself says in Russian what happened, naming the server.
    void serverErrorsAreToldInRussian_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("said"); // the server's own words (a tab in each)
        QTest::addColumn<QString>("told");
        QTest::newRow("disk full") << "53100" << "could not extend file \"base/1/2\":\tNo space left on device"
                                   << "на диске сервера не осталось места";
        QTest::newRow("duplicate key") << "23505" << "duplicate key value violates\tunique constraint"
                                       << "такая запись на сервере уже есть";
        QTest::newRow("no permission") << "42501" << "permission denied for table\tTab_Glav_Grafiki"
                                       << "нет прав на это действие";
        QTest::newRow("deadlock") << "40P01" << "deadlock detected\tProcess 1 waits" << "одновременной работы";
        QTest::newRow("unknown") << "XX001" << "invalid page in block 0\tof relation" << "внутренняя ошибка сервера";
    }
    void serverErrorsAreToldInRussian()
    {
        QFETCH(QString, state);
        QFETCH(QString, said);
        QFETCH(QString, told);
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        QString literal = said;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        TestServer::instance().exec(f.serverDatabase(),
            QStringLiteral(R"(CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN RAISE EXCEPTION USING ERRCODE = '%1', MESSAGE = E'%2'; END $$;
                CREATE TRIGGER refuse BEFORE INSERT ON "Tab_Glav_Grafiki" FOR EACH ROW EXECUTE FUNCTION refuse())")
                .arg(state, literal.replace(QLatin1String("\t"), QLatin1String("\\t"))));
        addPoint(w, 1, 1, 2);
        w.MenuItem_save_1_v_bd->trigger();

        QCOMPARE(f.prompts().errors.size(), 1);
        const QString error = f.prompts().errors[0];
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось сохранить график")), qPrintable(error));
        QVERIFY2(error.contains(told), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("база данных «%1»").arg(f.serverDatabase())), qPrintable(error));
        const QString english = said.section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(!error.contains(english) && !error.contains(QLatin1Char('\t')), qPrintable(error));
        const QString detail = f.prompts().errorDetails[0];
        QVERIFY2(detail.contains(english) && detail.contains(QString(said).replace(QLatin1Char('\t'), QLatin1Char(' '))),
            qPrintable(detail));
        QVERIFY2(detail.contains(state), qPrintable(detail));
        for (const QChar c : detail)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control, qPrintable(detail));
        QVERIFY(w.storage()->names(GraphKind::Free1).empty());
    }

    // The program's real error box: the message as given, the detail under
    // "Подробности" without its tab and escape.
    void errorBoxKeepsTheDetailApart()
    {
        QWidget parent;
        QtPrompts prompts(&parent);
        QString text, detail;
        QTimer::singleShot(0, &parent, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            detail = box->detailedText();
            box->accept();
        });
        prompts.error(QStringLiteral("Не удалось сохранить график: на диске сервера не осталось места"),
            QStringLiteral("could not extend file:\tNo space left on device\x1b[0m\n(SQLSTATE 53100)"));
        QCOMPARE(text, QStringLiteral("Не удалось сохранить график: на диске сервера не осталось места"));
        QCOMPARE(detail, QStringLiteral("could not extend file: No space left on device [0m\n(SQLSTATE 53100)"));
    }

    // A NUL in a caption (a file of an earlier build may hold one): the
    // server stores none, a save says which caption, and a copy to a server
    // names the graph it stopped at.
    void nulInACaptionIsNamed()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
        Database::create(file, Settings::databasePassword());
        {
            auto store = SqlCipherStorage::open(file, Settings::databasePassword());
            store->save(GraphKind::Free1, named(QStringLiteral("чистый")), line(2));
            GraphHeader nul = named(QStringLiteral("K3"));
            nul.nazvanieY = QStringLiteral("Ось") + QChar(0) + QStringLiteral("Y");
            store->save(GraphKind::Free2, nul, line(3));
        }
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        const ToolRun copied = runTool({ QStringLiteral("copy"), file, server.conninfo(db) });
        QCOMPARE(copied.exitCode, 1);
        for (const QString &word : { QStringLiteral("ничего не изменено"), QStringLiteral("«K3»"),
                 QStringLiteral("график 2"), QStringLiteral("название оси Y"), QStringLiteral("NUL") })
            QVERIFY2(copied.err.contains(word), qPrintable(copied.err));
        QVERIFY2(!copied.err.contains(QStringLiteral("invalid byte sequence")), qPrintable(copied.err));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")")), QStringLiteral("0"));

        PostgresStorage storage(server.conninfo(db), false);
        GraphHeader nul = named(QStringLiteral("прямо"));
        nul.opisanie = QString(QChar(0));
        try {
            storage.save(GraphKind::Free1, nul, line(1));
            QFAIL("a NUL was saved");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("пояснения под графиком")), qPrintable(e.message()));
        }
        QVERIFY(storage.names(GraphKind::Free1).empty());
    }

    void backupSaysHowTheServerIsBackedUp()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.СохрКопиюБазы->trigger();
        QVERIFY(f.prompts().errors.isEmpty());
        QCOMPARE(f.prompts().informations.size(), 1);
        const QString told = f.prompts().informations[0];
        for (const QString &word : { QStringLiteral("pg_dump --format=custom"), QStringLiteral("pg_restore"),
                 TestServer::instance().socketDir(), f.serverDatabase() })
            QVERIFY2(told.contains(word), qPrintable(told));
        QVERIFY(!QDir(f.appDir() + QStringLiteral("/Backup copies")).exists());
        QVERIFY(w.ProgressBar1->isHidden());
    }

    void oneSavesWhileTheOtherReads()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        PostgresStorage writer(server.conninfo(db), false);
        PostgresStorage reader(server.conninfo(db), false);
        constexpr int Graphs = 15, Points = 20000;
        std::atomic<bool> done { false };
        QString failure;
        std::thread saving([&] {
            try {
                for (int i = 0; i < Graphs; ++i)
                    writer.save(GraphKind::Free1, named(QStringLiteral("g%1").arg(i)), line(Points, i));
            } catch (const AppError &e) {
                failure = e.message();
            }
            done = true;
        });
        // Every graph the reader lists loads whole: never half a graph.
        int loads = 0;
        while (!done) {
            for (const SavedGraphName &n : reader.names(GraphKind::Free1)) {
                const SavedGraph g = reader.load(n.id);
                if (g.points.size() != std::size_t(Points)) {
                    done = true;
                    saving.join();
                    QFAIL(qPrintable(QStringLiteral("%1 loaded with %2 points").arg(n.name).arg(g.points.size())));
                }
                ++loads;
            }
        }
        saving.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(int(reader.names(GraphKind::Free1).size()), Graphs);
        QVERIFY(loads > 0);

        // One deletes while the other loads: whole, or told it is gone.
        const auto names = reader.names(GraphKind::Free1);
        std::thread deleting([&] {
            for (const SavedGraphName &n : names)
                writer.remove(n.id);
        });
        int whole = 0, missing = 0;
        for (const SavedGraphName &n : names) {
            try {
                QCOMPARE(reader.load(n.id).points.size(), std::size_t(Points));
                ++whole;
            } catch (const GraphMissingError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("больше нет в базе данных")), qPrintable(e.message()));
                ++missing;
            }
        }
        deleting.join();
        QCOMPARE(whole + missing, Graphs);
        QVERIFY(reader.names(GraphKind::Free1).empty());
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")")), QStringLiteral("0"));
    }

    void changesOfOthersAreAnnounced()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        PostgresStorage a(server.conninfo(db));
        PostgresStorage b(server.conninfo(db));
        QSignalSpy heardByA(&a, &GraphStorage::changedElsewhere);
        QSignalSpy heardByB(&b, &GraphStorage::changedElsewhere);

        const qint64 id = b.save(GraphKind::Formula, named(QStringLiteral("синус")), line(5));
        QVERIFY(heardByA.wait(5000));
        a.remove(id);
        QVERIFY(heardByB.wait(5000));
        // Nobody is told of their own changes.
        QTest::qWait(300);
        QCOMPARE(heardByA.count(), 1);
        QCOMPARE(heardByB.count(), 1);
        // A save that fails commits nothing and announces nothing.
        server.exec(db, QStringLiteral(R"(ALTER TABLE "Tab_DB_Grafiki_1" ADD CHECK ("Koordin_X" < 100))"));
        QVERIFY_THROWS_EXCEPTION(DbError, b.save(GraphKind::Free1, named(QStringLiteral("нет")), line(200)));
        QTest::qWait(300);
        QCOMPARE(heardByA.count(), 1);
    }

    void privateRowsKeepEachLoginToItself()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase(false);
        const ToolRun made = runTool({ QStringLiteral("create"), server.conninfo(db), QStringLiteral("--private") });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY2(made.out.contains(QStringLiteral("только свои графики")), qPrintable(made.out));

        PostgresStorage alice(withPassword(server.conninfo(db, QStringLiteral("alice")), AlicePassword), false);
        PostgresStorage bob(withPassword(server.conninfo(db, QStringLiteral("bob")), BobPassword), false);
        const qint64 hers = alice.save(GraphKind::Free1, named(QStringLiteral("Алисин")), line(3));
        const qint64 his = bob.save(GraphKind::Free1, named(QStringLiteral("Бобов")), line(2));

        QCOMPARE(namesOf(alice.names(GraphKind::Free1)), QStringList { QStringLiteral("Алисин") });
        QCOMPARE(namesOf(bob.names(GraphKind::Free1)), QStringList { QStringLiteral("Бобов") });
        QVERIFY_THROWS_EXCEPTION(GraphMissingError, bob.load(hers));
        QVERIFY_THROWS_EXCEPTION(GraphMissingError, bob.remove(hers));
        QCOMPARE(alice.load(hers).points.size(), std::size_t(3));
        QCOMPARE(
            server.scalar(db, QStringLiteral(R"(SELECT "Vladelec" FROM "Tab_Glav_Grafiki" WHERE "ID" = %1)").arg(his)),
            QStringLiteral("bob"));

        // Not even by hand: no forged owner, no look at or change of her points.
        PgConnection bobByHand(withPassword(server.conninfo(db, QStringLiteral("bob")), BobPassword));
        QVERIFY_THROWS_EXCEPTION(PgError, bobByHand.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("Vladelec", "НомерГрафика")
                                                            VALUES ('alice', 1))"));
        const PgResult seen = bobByHand.exec(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")");
        QCOMPARE(QByteArray(PQgetvalue(seen.get(), 0, 0)), QByteArray("2"));
        QVERIFY_THROWS_EXCEPTION(PgError,
            bobByHand.exec(
                qPrintable(QStringLiteral(R"(INSERT INTO "Tab_DB_Grafiki_1" VALUES (%1, 99, 1, 1, 1))").arg(hers))));
        const PgResult deleted = bobByHand.exec(R"(DELETE FROM "Tab_DB_Grafiki_1")");
        QCOMPARE(QByteArray(PQcmdTuples(deleted.get())), QByteArray("2")); // his own only
        QCOMPARE(alice.load(hers).points.size(), std::size_t(3));

        // A shared database: everyone sees every graph, each with its owner.
        const QString shared = server.newDatabase();
        PostgresStorage aliceShared(
            withPassword(server.conninfo(shared, QStringLiteral("alice")), AlicePassword), false);
        PostgresStorage bobShared(withPassword(server.conninfo(shared, QStringLiteral("bob")), BobPassword), false);
        const qint64 common = aliceShared.save(GraphKind::Formula, named(QStringLiteral("общий")), line(4));
        QCOMPARE(namesOf(bobShared.names(GraphKind::Formula)), QStringList { QStringLiteral("общий") });
        QCOMPARE(bobShared.load(common).points.size(), std::size_t(4));
        QCOMPARE(server.scalar(shared, QStringLiteral(R"(SELECT "Vladelec" FROM "Tab_Glav_Grafiki")")),
            QStringLiteral("alice"));
    }

    // No login can take the ID of another's next save, nor forge an owner:
    // the server alone numbers the graphs, and a login inserts only the
    // columns a save writes.
    void noLoginChoosesAnIdOrAnOwner_data()
    {
        QTest::addColumn<bool>("privateRows");
        QTest::newRow("shared") << false;
        QTest::newRow("private") << true;
    }
    void noLoginChoosesAnIdOrAnOwner()
    {
        QFETCH(bool, privateRows);
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase(false);
        QStringList args { QStringLiteral("create"), server.conninfo(db) };
        if (privateRows)
            args << QStringLiteral("--private");
        const ToolRun made = runTool(args);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));

        PgConnection bob(withPassword(server.conninfo(db, QStringLiteral("bob")), BobPassword));
        for (int id = 1; id <= 20; ++id)
            QVERIFY_THROWS_EXCEPTION(PgError,
                bob.exec(qPrintable(QStringLiteral(R"(INSERT INTO "Tab_Glav_Grafiki" ("ID", "НомерГрафика")
                                                       VALUES (%1, 1))")
                                        .arg(id))));
        QVERIFY_THROWS_EXCEPTION(PgError, bob.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("ID", "НомерГрафика")
                                                     OVERRIDING SYSTEM VALUE VALUES (1, 1))"));
        QVERIFY_THROWS_EXCEPTION(PgError, bob.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("Vladelec", "НомерГрафика")
                                                     VALUES ('alice', 1))"));
        // What a save writes, bob may still write.
        bob.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("Name_Grafika", "НомерГрафика") VALUES ('от руки', 1))");

        PostgresStorage alice(withPassword(server.conninfo(db, QStringLiteral("alice")), AlicePassword), false);
        for (int i = 0; i < 20; ++i)
            alice.save(GraphKind::Free1, named(QStringLiteral("g%1").arg(i)), line(2));
        QCOMPARE(int(alice.names(GraphKind::Free1).size()), privateRows ? 20 : 21);
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT string_agg(DISTINCT "Vladelec", ',')
                                                     FROM "Tab_Glav_Grafiki")")),
            QStringLiteral("alice,bob"));
    }

    // Tables made by an earlier build, where a login could choose an ID and
    // had already taken IDs 1 to 20 that their owner cannot see: a second
    // `grafiki-db create` by the owner of the tables (no superuser) brings
    // them up to date, keeps every graph, and saves work again.
    void createBringsEarlierTablesUpToDate()
    {
        TestServer &server = TestServer::instance();
        const QString CarolPassword = QStringLiteral("carol-пароль-3");
        server.ensureLogin(QStringLiteral("carol"), CarolPassword);
        const QString db = server.newDatabase(false);
        server.exec(QStringLiteral("postgres"), QStringLiteral("ALTER DATABASE %1 OWNER TO carol").arg(db));
        const QString asCarol = withPassword(server.conninfo(db, QStringLiteral("carol")), CarolPassword);
        const ToolRun made = runTool({ QStringLiteral("create"), asCarol, QStringLiteral("--private") });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        {
            PgConnection carol(asCarol);
            carol.exec(R"(ALTER TABLE "Tab_Glav_Grafiki" ALTER COLUMN "ID" SET GENERATED BY DEFAULT;
                          GRANT INSERT ON "Tab_Glav_Grafiki", "Tab_DB_Grafiki_1", "Tab_DB_Grafiki_2",
                              "Tab_DB_Grafiki_Formula" TO PUBLIC)");
        }
        PgConnection bob(withPassword(server.conninfo(db, QStringLiteral("bob")), BobPassword));
        bob.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("ID", "НомерГрафика") SELECT g, 1 FROM generate_series(1, 20) g)");
        PostgresStorage alice(withPassword(server.conninfo(db, QStringLiteral("alice")), AlicePassword), false);
        QVERIFY_THROWS_EXCEPTION(DbError, alice.save(GraphKind::Free1, named(QStringLiteral("занято")), line(1)));

        const ToolRun upgraded = runTool({ QStringLiteral("create"), asCarol, QStringLiteral("--private") });
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        QVERIFY2(upgraded.out.contains(QStringLiteral("обновлены")), qPrintable(upgraded.out));
        QVERIFY2(upgraded.out.contains(QStringLiteral("только свои графики")), qPrintable(upgraded.out));
        QVERIFY2(!upgraded.out.contains(CarolPassword) && !upgraded.err.contains(CarolPassword),
            qPrintable(upgraded.out + upgraded.err));

        for (int i = 0; i < 5; ++i)
            alice.save(GraphKind::Free1, named(QStringLiteral("g%1").arg(i)), line(3));
        QCOMPARE(int(alice.names(GraphKind::Free1).size()), 5);
        QVERIFY_THROWS_EXCEPTION(PgError,
            bob.exec(R"(INSERT INTO "Tab_Glav_Grafiki" ("ID", "НомерГрафика") VALUES (100, 1))"));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")")), QStringLiteral("25"));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT relforcerowsecurity FROM pg_class
                                                     WHERE oid = '"Tab_Glav_Grafiki"'::regclass)")),
            QStringLiteral("t"));

        // Up to date now: a third run changes nothing.
        const ToolRun again = runTool({ QStringLiteral("create"), asCarol });
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Ничего не изменено")), qPrintable(again.err));
    }

    void createRefusesADatabaseThatHasTheTables()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        const ToolRun again = runTool({ QStringLiteral("create"), withPassword(server.conninfo(db), "tajna") });
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Таблицы графиков уже есть")), qPrintable(again.err));
        QVERIFY2(again.err.contains(QStringLiteral("Ничего не изменено")), qPrintable(again.err));
        QVERIFY2(!again.err.contains(QStringLiteral("tajna")), qPrintable(again.err));
        const ToolRun fileWithFlag
            = runTool({ QStringLiteral("create"), QStringLiteral("x.mdb"), QStringLiteral("--private") });
        QCOMPARE(fileWithFlag.exitCode, 1);
        QVERIFY(!QFile::exists(QStringLiteral("x.mdb")));
    }

    void copyBothWays()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
        Database::create(file, Settings::databasePassword());
        {
            auto store = SqlCipherStorage::open(file, Settings::databasePassword());
            store->save(GraphKind::Free1, named(QStringLiteral("первый")), line(1000));
            store->save(GraphKind::Formula, named(QStringLiteral("y=sin(x) «кавычки» 📈")), line(7, 0.25));
            store->save(GraphKind::Free2, named(QString()), {});
        }
        const std::vector<SavedGraph> original
            = everything(*SqlCipherStorage::open(file, Settings::databasePassword()));

        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        const QString url = withPassword(server.conninfo(db), QStringLiteral("tajna"));
        const ToolRun up = runTool({ QStringLiteral("copy"), file, url });
        QVERIFY2(up.exitCode == 0, qPrintable(up.err));
        QVERIFY2(up.out.contains(QStringLiteral("Скопировано графиков: 3 (точек: 1007)")), qPrintable(up.out));
        QVERIFY2(!up.out.contains(QStringLiteral("tajna")), qPrintable(up.out));
        PostgresStorage onServer(server.conninfo(db), false);
        const std::vector<SavedGraph> uploaded = everything(onServer);
        QCOMPARE(uploaded.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i)
            compareGraphs(uploaded[i], original[i]);

        // Back into a file that does not exist yet.
        const QString back = dir.filePath(QStringLiteral("back.mdb"));
        const ToolRun down = runTool({ QStringLiteral("copy"), url, back });
        QVERIFY2(down.exitCode == 0, qPrintable(down.err));
        QVERIFY2(down.out.contains(QStringLiteral("Скопировано графиков: 3 (точек: 1007)")), qPrintable(down.out));
        const std::vector<SavedGraph> returned
            = everything(*SqlCipherStorage::open(back, Settings::databasePassword()));
        QCOMPARE(returned.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i)
            compareGraphs(returned[i], original[i]);

        // All or nothing: a server that refuses the third graph keeps none.
        const QString refusing = server.newDatabase();
        server.exec(refusing, QStringLiteral(R"(CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN IF (SELECT count(*) FROM "Tab_Glav_Grafiki") >= 2 THEN RAISE EXCEPTION 'места нет'; END IF;
            RETURN NEW; END $$;
            CREATE TRIGGER refuse BEFORE INSERT ON "Tab_Glav_Grafiki" FOR EACH ROW EXECUTE FUNCTION refuse())"));
        const ToolRun refused = runTool({ QStringLiteral("copy"), file, server.conninfo(refusing) });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("места нет")), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("ничего не изменено")), qPrintable(refused.err));
        QCOMPARE(
            server.scalar(refusing, QStringLiteral(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")")), QStringLiteral("0"));

        // A source that cannot be read leaves no new file behind.
        const QString never = dir.filePath(QStringLiteral("never.mdb"));
        const ToolRun unreadable
            = runTool({ QStringLiteral("copy"), server.conninfo(QStringLiteral("nothing")), never });
        QCOMPARE(unreadable.exitCode, 1);
        QVERIFY(!QFile::exists(never));
    }

    void lostConnectionIsMadeAgain()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        PostgresStorage store(server.conninfo(db));
        QSignalSpy heard(&store, &GraphStorage::changedElsewhere);
        const qint64 id = store.save(GraphKind::Free1, named(QStringLiteral("до")), line(3));
        const auto terminate = [&] {
            server.exec(
                db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(PQbackendPID(store.connection().handle())));
        };

        // Reads go on over a new connection.
        terminate();
        QCOMPARE(namesOf(store.names(GraphKind::Free1)), QStringList { QStringLiteral("до") });
        terminate();
        QCOMPARE(store.load(id).points.size(), std::size_t(3));

        // A save over a lost connection either went through whole or says
        // so and stored nothing; the next one works.
        terminate();
        QTest::qWait(100); // the notifier hears the server hang up
        try {
            store.save(GraphKind::Free1, named(QStringLiteral("во время")), line(5));
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(TestServer::instance().socketDir()), qPrintable(e.message()));
        }
        store.save(GraphKind::Free1, named(QStringLiteral("после")), line(2));
        const QStringList names = namesOf(store.names(GraphKind::Free1));
        QVERIFY2(names.endsWith(QStringLiteral("после")), qPrintable(names.join(',')));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_Glav_Grafiki" g WHERE
            (SELECT count(*) FROM "Tab_DB_Grafiki_1" WHERE "IDD" = g."ID") NOT IN (2, 3, 5))")),
            QStringLiteral("0"));
        // Notifications are heard again on the new connection.
        PostgresStorage other(server.conninfo(db), false);
        QTest::qWait(200); // what the reconnects announced has been heard
        const int before = int(heard.count());
        other.save(GraphKind::Free2, named(QStringLiteral("сосед")), line(1));
        QTRY_VERIFY(heard.count() > before);
    }

    void connectionLostInTheMiddleOfASave()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        PostgresStorage store(server.conninfo(db), false);
        const int pid = PQbackendPID(store.connection().handle());
        constexpr int Points = 300000;
        std::atomic<bool> finished { false };
        QString error;
        std::thread saving([&] {
            try {
                store.save(GraphKind::Free1, named(QStringLiteral("большой")), line(Points));
            } catch (const AppError &e) {
                error = e.message();
            }
            finished = true;
        });
        // The server ends the connection while the points are being copied.
        PgConnection admin(server.conninfo(db));
        bool ended = false;
        const QByteArray activity
            = QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = %1 AND state = 'active'")
                  .arg(pid)
                  .toUtf8();
        for (int i = 0; i < 20000 && !finished && !ended; ++i) {
            const PgResult r = admin.exec(activity.constData());
            if (PQntuples(r.get()) && QByteArray(PQgetvalue(r.get(), 0, 0)).startsWith("COPY")) {
                admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid).toUtf8().constData());
                ended = true;
            }
        }
        saving.join();
        QVERIFY2(ended, "the save ended before its COPY was seen");
        QVERIFY2(error.contains(server.socketDir()), qPrintable(error));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")")), QStringLiteral("0"));
        QCOMPARE(server.scalar(db, QStringLiteral(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")")), QStringLiteral("0"));
        // The next save connects again and goes through.
        store.save(GraphKind::Free1, named(QStringLiteral("потом")), line(5));
        QCOMPARE(namesOf(store.names(GraphKind::Free1)), QStringList { QStringLiteral("потом") });
    }

    // "Соединить" to a host that takes the connection and never answers ends
    // after connect_timeout once, however many host entries the string has
    // (libpq's own timeout would run for each, and a ping afterwards again).
    void silentHostEndsConnectWithinItsDeadline_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("one host") << QStringLiteral("postgresql://alice@127.0.0.1:%1/graphs?connect_timeout=2");
        QTest::newRow("two host entries")
            << QStringLiteral("postgresql://alice@127.0.0.1:%1,127.0.0.1:%1/graphs?connect_timeout=2");
        QTest::newRow("three hosts, keyword form")
            << QStringLiteral("host=127.0.0.1,127.0.0.1,127.0.0.1 port=%1,%1,%1 dbname=graphs user=alice "
                              "connect_timeout=2");
    }
    void silentHostEndsConnectWithinItsDeadline()
    {
        QFETCH(QString, url);
        const SilentHost silent;
        WindowFixture f;
        TForm_Glavn &w = f.window();
        qputenv("GRAFIKI_DB_URL", url.arg(silent.port()).toUtf8());
        qputenv("PGPASSWORD", AlicePassword.toUtf8());
        QElapsedTimer elapsed;
        elapsed.start();
        w.Соединить->trigger();
        const qint64 took = elapsed.elapsed();
        qunsetenv("GRAFIKI_DB_URL");
        qunsetenv("PGPASSWORD");

        // A generous bound: the connect ends about the deadline (2 s), not
        // twice it or once per host.
        QVERIFY2(took < 3 * 2000, qPrintable(QString::number(took)));
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString error = f.prompts().errors.first();
        for (const QString &word : { QStringLiteral("не ответил за 2 с"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("база данных «graphs»") })
            QVERIFY2(error.contains(word), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("пароль-1")), qPrintable(error));
        QVERIFY(!w.storage());
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединить"));
    }

    // The deadlines the program sets where the connection string sets none,
    // and the string's own where it does.
    void deadlinesYieldToTheConnectionString_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QByteArray>("statementTimeout");
        QTest::addColumn<QByteArray>("keepalivesIdle");
        QTest::addColumn<QByteArray>("tcpUserTimeout");
        QTest::newRow("defaults") << QString() << QByteArray("30s") << QByteArray("10") << QByteArray("20000");
        QTest::newRow("the string's own")
            << QStringLiteral(" options='-c statement_timeout=2500' keepalives_idle=42 tcp_user_timeout=7000")
            << QByteArray("2500ms") << QByteArray("42") << QByteArray("7000");
        QTest::newRow("no statement deadline asked for") << QStringLiteral(" options='-c statement_timeout=0'")
                                                         << QByteArray("0") << QByteArray("10") << QByteArray("20000");
    }
    void deadlinesYieldToTheConnectionString()
    {
        QFETCH(QString, extra);
        QFETCH(QByteArray, statementTimeout);
        QFETCH(QByteArray, keepalivesIdle);
        QFETCH(QByteArray, tcpUserTimeout);
        TestServer &server = TestServer::instance();
        PostgresStorage store(server.conninfo(server.newDatabase()) + extra, false);
        const PgResult r = store.connection().exec("SHOW statement_timeout");
        QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), statementTimeout);
        QByteArray idle, user;
        PQconninfoOption *options = PQconninfo(store.connection().handle());
        for (PQconninfoOption *o = options; o && o->keyword; ++o) {
            if (qstrcmp(o->keyword, "keepalives_idle") == 0)
                idle = o->val;
            if (qstrcmp(o->keyword, "tcp_user_timeout") == 0)
                user = o->val;
        }
        PQconninfoFree(options);
        QCOMPARE(idle, keepalivesIdle);
        QCOMPARE(user, tcpUserTimeout);
    }

    // A server that stops answering while the window loads a graph: the
    // load ends about the statement deadline with a message naming the
    // server, graph 1 keeps what it showed, and once the server answers
    // again the next load connects anew and works.
    void silentServerMidLoadChangesNothing()
    {
        TestServer &server = TestServer::instance();
        const QString db = server.newDatabase();
        WindowFixture f;
        TForm_Glavn &w = f.window();
        qputenv("GRAFIKI_DB_URL", (server.conninfo(db) + " options='-c statement_timeout=2000'").toUtf8());
        w.Соединить->trigger();
        qunsetenv("GRAFIKI_DB_URL");
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        auto *store = dynamic_cast<PostgresStorage *>(w.storage());
        QVERIFY(store);

        PostgresStorage other(server.conninfo(db), false);
        other.save(GraphKind::Free1, named(QStringLiteral("первый")), line(5));
        other.save(GraphKind::Free1, named(QStringLiteral("второй")), line(40000, 7));
        QTRY_COMPARE(w.savedGraphs().ComboBoxГр1->count(), 2);
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        const QList<double> before = xsOf(w.document().points(GraphKind::Free1));
        QCOMPARE(before.size(), 5);

        QElapsedTimer elapsed;
        {
            const Freeze frozen(PQbackendPID(store->connection().handle()), 20000);
            elapsed.start();
            w.savedGraphs().ComboBoxГр1->setCurrentIndex(1);
        }
        const qint64 took = elapsed.elapsed();
        QVERIFY2(took < 3 * 2000, qPrintable(QString::number(took)));
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString error = f.prompts().errors.first();
        for (const QString &word : { QStringLiteral("Не удалось загрузить график"), QStringLiteral("не ответил за 3 с"),
                 server.socketDir(), db })
            QVERIFY2(error.contains(word), qPrintable(error));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), before);

        // The server answers again: a new connection, the graph loads.
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(1);
        QVERIFY2(f.prompts().errors.size() == 1, qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 40000);
    }

    // Last: it restarts the server with TLS.
    void tlsOptionsPassThrough()
    {
        TestServer &server = TestServer::instance();
        const TestServer::Tls tls = server.enableTls();
        const QString db = server.newDatabase();
        qputenv("PGPASSWORD", AlicePassword.toUtf8());
        const QString base = QStringLiteral("postgresql://alice@127.0.0.1:%1/%2?sslmode=verify-full&sslrootcert=")
                                 .arg(tls.port)
                                 .arg(db);
        const auto withCa = [&](const QString &ca) { return base + QString::fromUtf8(QUrl::toPercentEncoding(ca)); };
        {
            PostgresStorage store(withCa(tls.ca), false);
            const PgResult r = store.connection().exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
            QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray("t"));
            const qint64 id = store.save(GraphKind::Free1, named(QStringLiteral("по TLS")), line(10));
            QCOMPARE(store.load(id).points.size(), std::size_t(10));
        }
        {
            WindowFixture f;
            qputenv("GRAFIKI_DB_URL", withCa(tls.ca).toUtf8());
            f.window().Соединить->trigger();
            qunsetenv("GRAFIKI_DB_URL");
            QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
            QCOMPARE(itemsOf(f.window().savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("по TLS") });
        }
        // A certificate that the given authority did not sign is refused,
        // and so is a connection without TLS.
        for (const QString &url : { withCa(tls.otherCa),
                 QStringLiteral("postgresql://alice@127.0.0.1:%1/%2?sslmode=disable").arg(tls.port).arg(db) }) {
            try {
                PostgresStorage refused(url, false);
                QFAIL(qPrintable(QStringLiteral("connected: ") + url));
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("«127.0.0.1:%1», база данных «%2»").arg(tls.port).arg(db)),
                    qPrintable(e.message()));
                QVERIFY2(!e.message().contains(AlicePassword), qPrintable(e.message()));
            }
        }
        try {
            PostgresStorage refused(withCa(tls.otherCa), false);
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("TLS")), qPrintable(e.message()));
        }
        qunsetenv("PGPASSWORD");
    }
};

QTEST_MAIN(TestPostgres)
#include "tst_postgres.moc"
