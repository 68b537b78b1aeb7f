// Long database work in the real window runs as jobs: cancelled half-way it
// changes nothing, a failure is told once, closing the window waits for it,
// and the window's event loop runs meanwhile. On the file, and on the test
// server too (the program runs a second time with GRAFIKI_TEST_BACKEND).
#include "SilentHost.h"
#include "TestServer.h"
#include "TestSupport.h"

#include "app/jobs/JobRunner.h"
#include "app/jobs/JobStatus.h"
#include "common/AppFiles.h"
#include "common/Settings.h"
#include "export/PointsCsv.h"
#include "plot/GraphChart.h"
#include "storage/OpenStorage.h"
#include "storage/sqlcipher/Database.h"

#include <QComboBox>
#include <QDir>
#include <QStatusBar>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cmath>

namespace {

// Large enough that each job is still running when the test cancels it.
constexpr int BigGraph = 400000;

// Everything a cancelled job must leave as it was: the document (its points
// and its history), the lists, and the graphs stored, read through a
// connection of their own.
struct Snapshot {
    QList<double> xs1, xs2;
    int steps = 0, stepAt = 0;
    bool clean = false;
    QList<QStringList> lists;
    QList<int> chosen;
    QStringList stored;
    bool operator==(const Snapshot &) const = default;
};

QString storedAt(WindowFixture &f)
{
    return testOnServer() ? TestServer::instance().conninfo(f.serverDatabase()) : f.databasePath();
}

Snapshot snapshot(WindowFixture &f)
{
    TForm_Glavn &w = f.window();
    Snapshot s;
    s.xs1 = xsOf(w.document().points(GraphKind::Free1));
    s.xs2 = xsOf(w.document().points(GraphKind::Free2));
    s.steps = w.document().undoStack().count();
    s.stepAt = w.document().undoStack().index();
    s.clean = w.document().undoStack().isClean();
    for (GraphKind kind : AllGraphKinds) {
        s.lists << itemsOf(w.savedGraphs().list(kind));
        s.chosen << w.savedGraphs().list(kind)->currentIndex();
    }
    const std::unique_ptr<GraphStorage> other = openStorageAt(storedAt(f));
    for (GraphKind kind : AllGraphKinds)
        for (const SavedGraphName &n : other->names(kind)) {
            const SavedGraph g = other->load(n.id);
            double sum = 0;
            for (const SavedPoint &p : g.points)
                sum += p.x;
            s.stored << QStringLiteral("%1 %2 %3 %4 %5").arg(int(kind)).arg(n.id).arg(n.name).arg(g.points.size()).arg(sum);
        }
    return s;
}

// A graph of `count` points saved straight into the storage, and the lists read again.
void storeGraph(TForm_Glavn &w, const QString &name, int count)
{
    GraphHeader h;
    h.name = name;
    h.dat = QStringLiteral("18.12.2026");
    std::vector<SavedPoint> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        points.push_back({ double(i), double(i % 97), 0 });
    w.storage()->save(GraphKind::Free1, h, points);
    for (GraphKind kind : AllGraphKinds)
        w.FillGraphList(kind);
    w.waitForJobs();
}

// Escape pressed where the keyboard is in the window.
void pressEscape(TForm_Glavn &w)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : static_cast<QWidget *>(&w), Qt::Key_Escape);
}

// Cancels the job that starts next once it has got under way: when it has
// told of progress, or after a moment if it tells none.
class CancelUnderway : public QObject {
public:
    explicit CancelUnderway(TForm_Glavn &w)
        : m_w(w)
    {
        connect(&w.jobs(), &JobRunner::jobStarted, this, [this](int id) {
            m_id = id;
            // Soon enough that a job of a few hundred milliseconds, on a
            // busy machine too, has begun and not ended.
            QTimer::singleShot(20, Qt::PreciseTimer, this, [this] { cancel(); });
        });
        connect(&w.jobs(), &JobRunner::jobProgressed, this, [this](int id) {
            const auto info = m_w.jobs().info(id);
            if (id == m_id && info && info->done > 0)
                cancel();
        });
    }
    bool cancelled() const { return m_cancelled; }

private:
    void cancel()
    {
        if (m_cancelled || !m_id)
            return;
        m_cancelled = true;
        // As the user does: Escape in the window.
        pressEscape(m_w);
    }
    TForm_Glavn &m_w;
    int m_id = 0;
    bool m_cancelled = false;
};

} // namespace

class TestJobs : public QObject {
    Q_OBJECT
private slots:
    void cancelMidJobChangesNothing_data();
    void cancelMidJobChangesNothing();
    void failureInAJobIsToldOnce();
    void closingMidJobEndsCleanly();
    void eventLoopRunsDuringTheJob_data();
    void eventLoopRunsDuringTheJob();
    void saveTakesTheGraphAsItIsWhenCopied();
    void firstFrameOfABigGraphIsDrawnAside_data();
    void firstFrameOfABigGraphIsDrawnAside();
    void theRunningJobReadsOnTheStatusBar();
    void silentHostLeavesTheWindowAlive_data();
    void silentHostLeavesTheWindowAlive();
};

void TestJobs::cancelMidJobChangesNothing_data()
{
    QTest::addColumn<QString>("job");
    for (const char *job : { "load", "save", "delete", "backup" })
        QTest::newRow(job) << QString::fromLatin1(job);
}

void TestJobs::cancelMidJobChangesNothing()
{
    QFETCH(QString, job);
    if (job == QLatin1String("backup") && testOnServer())
        QSKIP("a server keeps its own backups");
    WindowFixture f;
    f.show();
    f.connectDatabase();
    TForm_Glavn &w = f.window();
    storeGraph(w, QStringLiteral("большой"), BigGraph);
    addPoint(w, 2, 1, 2);
    if (job == QLatin1String("save")) {
        // The large graph on the chart, to be saved again.
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), BigGraph);
    }
    if (job == QLatin1String("backup")) {
        // A file large enough that the copy is still running when cancelled.
        const std::unique_ptr<Database> db = Database::open(f.databasePath(), Settings::databasePassword());
        db->exec("CREATE TABLE pad (b BLOB)");
        Statement pad(*db, "INSERT INTO pad VALUES (zeroblob(150 * 1024 * 1024))");
        pad.run();
    }
    const QString backups = AppFiles::backupFolder(f.appDir());
    const Snapshot before = snapshot(f);
    f.prompts().informations.clear();

    w.setHandlersWaitForJobs(false);
    CancelUnderway canceller(w);
    f.prompts().confirmAnswers << true;
    if (job == QLatin1String("load"))
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    else if (job == QLatin1String("save"))
        w.MenuItem_save_1_v_bd->trigger();
    else if (job == QLatin1String("delete")) {
        w.savedGraphs().chooseQuietly(GraphKind::Free1, w.savedGraphs().list(GraphKind::Free1)->itemData(0).value<qint64>());
        w.savedGraphs().SpeedButton7->click();
    } else
        w.СохрКопиюБазы->trigger();
    QVERIFY(!w.jobs().isIdle());
    QVERIFY(w.JobStatus1->isVisible());
    w.waitForJobs();

    QVERIFY(canceller.cancelled());
    QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    QVERIFY2(f.prompts().informations.isEmpty(), qPrintable(f.prompts().informations.join('\n')));
    QVERIFY(w.JobStatus1->isHidden());
    QVERIFY(w.ProgressBar1->isHidden());
    if (job == QLatin1String("delete")) // the list keeps the graph chosen for the delete
        w.savedGraphs().chooseQuietly(GraphKind::Free1, -1);
    QCOMPARE(snapshot(f), before);
    // A cancelled backup leaves no copy, nor a part of one.
    if (job == QLatin1String("backup"))
        QVERIFY(QDir(backups).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // And the controls are back: the same job runs to its end afterwards.
    QVERIFY(w.MenuItem_save_1_v_bd->isEnabled() && w.savedGraphs().ComboBoxГр1->isEnabled());
    QVERIFY(w.СохрКопиюБазы->isEnabled() && w.Соединить->isEnabled());
}

void TestJobs::failureInAJobIsToldOnce()
{
    WindowFixture f;
    f.connectDatabase();
    TForm_Glavn &w = f.window();
    storeGraph(w, QStringLiteral("первый"), 10);
    storeGraph(w, QStringLiteral("второй"), 10);
    // Another program deletes the graph the list shows.
    const qint64 gone = w.savedGraphs().list(GraphKind::Free1)->itemData(0).value<qint64>();
    openStorageAt(storedAt(f))->remove(gone);
    const QList<double> before = xsOf(w.document().points(GraphKind::Free1));
    const int steps = w.document().undoStack().count();

    w.setHandlersWaitForJobs(false);
    w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    QVERIFY(!w.jobs().isIdle());
    w.waitForJobs();
    QCOMPARE(f.prompts().errors.size(), 1);
    QVERIFY2(f.prompts().errors.first().contains(QStringLiteral("Графика «первый» больше нет в базе данных")),
        qPrintable(f.prompts().errors.first()));
    QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), before);
    QCOMPARE(w.document().undoStack().count(), steps);
    // The lists were read again on a job of their own.
    QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("второй") });
    QTest::qWait(50);
    QCOMPARE(f.prompts().errors.size(), 1);
}

void TestJobs::closingMidJobEndsCleanly()
{
    auto f = std::make_unique<WindowFixture>();
    f->show();
    f->connectDatabase();
    TForm_Glavn &w = f->window();
    storeGraph(w, QStringLiteral("большой"), BigGraph);
    w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    const QStringList stored = snapshot(*f).stored;

    w.setHandlersWaitForJobs(false);
    bool closed = false;
    connect(&w.jobs(), &JobRunner::jobProgressed, &w, [&] {
        if (!std::exchange(closed, true))
            w.close();
    });
    w.MenuItem_save_1_v_bd->trigger();
    QVERIFY(!w.jobs().isIdle());
    QTRY_VERIFY(closed);
    // close() returned once the save had rolled back and its thread had left.
    QVERIFY(w.jobs().isIdle());
    QVERIFY(!w.isVisible());
    QVERIFY2(f->prompts().errors.isEmpty(), qPrintable(f->prompts().errors.join('\n')));
    QCOMPARE(snapshot(*f).stored, stored);
    f.reset(); // and the window goes without waiting for anything
}

void TestJobs::eventLoopRunsDuringTheJob_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("load") << false;
    QTest::newRow("save") << true;
}

void TestJobs::eventLoopRunsDuringTheJob()
{
    QFETCH(bool, save);
    WindowFixture f;
    f.show();
    f.connectDatabase();
    TForm_Glavn &w = f.window();
    storeGraph(w, QStringLiteral("большой"), BigGraph);
    if (save)
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);

    w.setHandlersWaitForJobs(false);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    if (save)
        w.MenuItem_save_1_v_bd->trigger();
    else
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    // The handler has returned with the job still running.
    QVERIFY(!w.jobs().isIdle());
    ticker.start();
    w.waitForJobs();
    ticker.stop();
    QVERIFY2(ticks > 0, "the event loop did not run during the job");
    QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    QCOMPARE(w.document().points(GraphKind::Free1).count(), BigGraph);
    if (save)
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 2);
}

// A large graph's points are copied for the save a slice at a time between
// events: a point added meanwhile starts the copy over, and the save writes
// the graph with it and marks the document saved. Before, the points of the
// moment of the command were written and the document stayed unsaved.
void TestJobs::saveTakesTheGraphAsItIsWhenCopied()
{
    WindowFixture f;
    f.show();
    f.connectDatabase();
    TForm_Glavn &w = f.window();
    storeGraph(w, QStringLiteral("большой"), BigGraph);
    w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    QCOMPARE(w.document().points(GraphKind::Free1).count(), BigGraph);

    w.setHandlersWaitForJobs(false);
    w.MenuItem_save_1_v_bd->trigger();
    QVERIFY(!w.jobs().isIdle());
    addPoint(w, 1, -5, 7);
    w.waitForJobs();
    QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    QCOMPARE(f.prompts().informations.last(), QStringLiteral("Сохранено!"));
    QVERIFY(w.document().undoStack().isClean());

    const std::unique_ptr<GraphStorage> other = openStorageAt(storedAt(f));
    const auto names = other->names(GraphKind::Free1);
    QCOMPARE(names.size(), std::size_t(2));
    const SavedGraph saved = other->load(names.back().id);
    QCOMPARE(qsizetype(saved.points.size()), qsizetype(BigGraph) + 1);
    const PointList &shown = w.document().points(GraphKind::Free1);
    for (qsizetype i : { qsizetype(0), qsizetype(1), qsizetype(BigGraph / 2), qsizetype(BigGraph) }) {
        QCOMPARE(saved.points[std::size_t(i)].x, shown.at(i).Koordin_X);
        QCOMPARE(saved.points[std::size_t(i)].y, shown.at(i).Koordin_Y);
    }
}

namespace {

// Counts a widget's paints.
struct PaintCount : QObject {
    explicit PaintCount(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

void TestJobs::firstFrameOfABigGraphIsDrawnAside_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<bool>("changeMeanwhile");
    QTest::addColumn<bool>("redo"); // the load undone and redone
    QTest::newRow("load") << false << false << false;
    QTest::newRow("import") << true << false << false;
    QTest::newRow("import, a point added while it is drawn") << true << true << false;
    QTest::newRow("a load redone") << false << false << true;
}

// The first frame of a big graph after a load, an import or a redo is drawn
// on a worker while the window's event loop runs (before, the repaint after the
// job drew it on the window's thread), and shows exactly the picture of a
// frame drawn at once; a change meanwhile throws it away and draws again.
void TestJobs::firstFrameOfABigGraphIsDrawnAside()
{
    QFETCH(bool, import);
    QFETCH(bool, changeMeanwhile);
    QFETCH(bool, redo);
    WindowFixture f;
    showChart(f);
    f.connectDatabase();
    TForm_Glavn &w = f.window();
    GraphChart &chart = *w.Chart1;
    QTemporaryDir dir;
    qsizetype expected = BigGraph;
    if (import) {
        std::vector<PointsCsv::Row> rows;
        for (int i = 0; i < BigGraph; ++i)
            rows.push_back({ i * 0.5, std::sin(i * 0.01) + (i % 7) * 0.1, qint32(0xFF102030 + (i % 3) * 0x300), true });
        const QString path = dir.filePath(QStringLiteral("points.csv"));
        PointsCsv::writeFile(path, PointsCsv::write(rows, QStringLiteral("X"), QStringLiteral("Y")));
        f.prompts().openAnswers << path;
    } else {
        storeGraph(w, QStringLiteral("большой"), BigGraph);
    }
    (void)chart.grab(); // the chart has a frame, which stays shown meanwhile

    w.setHandlersWaitForJobs(false);
    if (import)
        w.MenuItem_csv_import_1->trigger();
    else
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
    w.waitForJobs();
    QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    QCOMPARE(w.document().points(GraphKind::Free1).count(), BigGraph);
    if (redo) {
        (void)chart.grab();
        QTRY_VERIFY_WITH_TIMEOUT(!chart.drawingAside(), 60000);
        w.Отменить->trigger();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        (void)chart.grab();
        QVERIFY(!chart.drawingAside()); // a few points: at once
        w.Повторить->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), BigGraph);
    }

    // Ticks of the event loop after the chart's first paint, while the
    // frame is drawn aside.
    PaintCount painted(chart);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        if (painted.paints == 0 || !chart.drawingAside())
            return;
        ++ticks;
        if (changeMeanwhile && ticks == 1) {
            addPoint(w, 1, -5, 7);
            ++expected;
        }
    });
    ticker.start();
    chart.update();
    QTRY_VERIFY(chart.drawingAside());
    QTRY_VERIFY_WITH_TIMEOUT(!chart.drawingAside(), 60000);
    ticker.stop();
    QVERIFY2(ticks > 0, "the event loop did not run while the frame was drawn");
    QCOMPARE(w.document().points(GraphKind::Free1).count(), expected);

    const QImage aside = chart.grab().toImage();
    QVERIFY(!chart.drawingAside()); // the frame drawn aside was shown
    chart.setDecimation(true); // the frame is stale: drawn at once now
    QVERIFY(!chart.drawingAside());
    const QImage atOnce = chart.grab().toImage();
    QVERIFY(!chart.drawingAside());
    QCOMPARE(aside, atOnce);
}

namespace {

// The contrast of two colours as WCAG reckons it: 1 (none) to 21.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

namespace {

// "Соединить" to a server that accepts and never answers, with a deadline of
// 2 s; the handler returns while the connect runs. The setting is read when
// the user asks, so it is set only for the click.
void startConnectTo(TForm_Glavn &w, const SilentHost &silent)
{
    qputenv("GRAFIKI_DB_URL",
        QStringLiteral("host=127.0.0.1 port=%1 dbname=graphs user=alice connect_timeout=2").arg(silent.port()).toUtf8());
    w.setHandlersWaitForJobs(false);
    w.Соединить->trigger();
    qunsetenv("GRAFIKI_DB_URL");
}

} // namespace

// What runs and "Отмена" can be read on the blue status bar (they were dark
// blue on dark blue), and a list that is off while the job runs looks off.
void TestJobs::theRunningJobReadsOnTheStatusBar()
{
    SilentHost silent;
    WindowFixture f;
    f.show();
    TForm_Glavn &w = f.window();
    startConnectTo(w, silent);
    QVERIFY(w.JobStatus1->isVisible());
    const QImage bar = w.StatusBar1->grab().toImage();
    const QColor background = bar.pixelColor(2, bar.height() / 2);
    const QColor text = w.JobStatus1->JobText->palette().color(w.JobStatus1->JobText->foregroundRole());
    const QColor cancel = w.JobStatus1->JobCancel->palette().color(QPalette::ButtonText);
    QVERIFY2(contrast(text, background) >= 4.5, qPrintable(text.name() + QStringLiteral(" on ") + background.name()));
    QVERIFY2(contrast(cancel, background) >= 4.5, qPrintable(cancel.name() + QStringLiteral(" on ") + background.name()));
    QComboBox *list = w.savedGraphs().ComboBoxГр1;
    QVERIFY(!list->isEnabled());
    QVERIFY(list->palette().color(QPalette::Disabled, QPalette::Text)
        != list->palette().color(QPalette::Active, QPalette::Text));
    pressEscape(w);
    QTRY_VERIFY_WITH_TIMEOUT(w.jobs().isIdle(), 8000);
}

void TestJobs::silentHostLeavesTheWindowAlive_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waits for its deadline") << false;
    QTest::newRow("cancelled with Escape") << true;
}

void TestJobs::silentHostLeavesTheWindowAlive()
{
    QFETCH(bool, cancel);
    const SilentHost silent;
    WindowFixture f;
    f.show();
    TForm_Glavn &w = f.window();
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    startConnectTo(w, silent);
    QVERIFY(!w.jobs().isIdle());
    QVERIFY(!w.Соединить->isEnabled());
    QCOMPARE(w.JobStatus1->JobText->text(), QStringLiteral("Соединение с базой…"));
    if (cancel) {
        QTest::qWait(100);
        pressEscape(w);
    }
    // Within the deadline (2 s) and a margin for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(w.jobs().isIdle(), 8000);
    ticker.stop();
    QVERIFY2(ticks > 0, "the event loop did not run during the connect");
    if (cancel) {
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    } else {
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors.first().contains(QStringLiteral("не ответил за 2 с")),
            qPrintable(f.prompts().errors.first()));
    }
    QVERIFY(!w.storage());
    QVERIFY(w.Соединить->isEnabled());
    QCOMPARE(w.Соединить->text(), QStringLiteral("Соединить"));
    QVERIFY(w.JobStatus1->isHidden());
}

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"
