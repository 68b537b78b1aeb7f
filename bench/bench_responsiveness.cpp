// Whether the window stays alive during long work: the real window,
// offscreen, with a 10 ms timer whose longest gap between two ticks is
// recorded while a job runs (gap_ms), beside the same gap with the window
// idle in the same run (idle_gap_ms). Jobs: save, load and delete of 1e6
// points (file and server), a CSV import of 1e6 lines, a PDF of 1e6 points,
// a report of 1e4 points through LibreOffice, and "Соединить" to a host that
// accepts and never answers. Besides, the report of 1e4 points beside a bare
// insertion of the same text into the same template by the same office
// (`ratio` = report / bare).
//
// The reported time is the job's, from the command to its end.

#include "BenchSupport.h"
#include "TestServer.h"

#include "app/Form_Glavn.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/AppFiles.h"
#include "export/LibreOfficeWriter.h"
#include "export/PointsCsv.h"
#include "export/Report.h"
#include "app/panels/FormulaPanel.h"
#include "app/controls/ChangeEdit.h"
#include "plot/GraphChart.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace bench;

namespace {

constexpr qint64 BigGraph = 1000000;
constexpr qint64 ReportRows = 10000;

// Modal boxes answered from queues, as a user would answer them.
class AnsweringPrompts : public Prompts {
public:
    QStringList informations, errors;
    QStringList openAnswers, saveAnswers;
    std::optional<PictureChoice> picture;
    void information(const QString &text) override { informations << text; }
    void error(const QString &text) override { errors << text; }
    bool confirm(const QString &) override { return true; }
    std::optional<QString> openFile(const FileDialog &) override
    {
        return openAnswers.isEmpty() ? std::nullopt : std::optional(openAnswers.takeFirst());
    }
    std::optional<QString> saveFile(const FileDialog &) override
    {
        return saveAnswers.isEmpty() ? std::nullopt : std::optional(saveAnswers.takeFirst());
    }
    std::optional<PictureChoice> savePicture(const PictureDialog &) override { return std::exchange(picture, {}); }
    qsizetype told() const { return informations.size() + errors.size(); }
};

// The longest time between two ticks of a 10 ms timer, from start() to stop().
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
        // The timer ticks before the work begins.
        spin(30);
        m_longest = 0;
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_longest);
    }
    // Runs the event loop for `ms`.
    static void spin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` or the limit; false at the limit.
template <typename Done> bool waitUntil(Done &&done, int limitMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The longest gap while `command` starts a job that has ended once `done`;
// the time from the command to the end in seconds.
struct Measured {
    double gapMs = 0;
    double seconds = 0;
    bool ended = false;
};
template <typename Command, typename Done> Measured measure(Command &&command, Done &&done)
{
    GapMeter meter;
    meter.start();
    const auto start = Clock::now();
    command();
    Measured m;
    m.ended = waitUntil(done);
    m.seconds = secondsSince(start);
    // What the job leaves to the event loop (the chart's repaint) is its own.
    GapMeter::spin(300);
    m.gapMs = meter.stop();
    return m;
}

double idleGap()
{
    GapMeter::spin(300);
    GapMeter meter;
    meter.start();
    GapMeter::spin(1000);
    return meter.stop();
}

void record(benchmark::State &state, const Measured &m, double &gaps, double &idles)
{
    if (!m.ended)
        state.SkipWithError("the job did not end");
    state.SetIterationTime(m.seconds);
    gaps = std::max(gaps, m.gapMs);
    idles = std::max(idles, idleGap());
}

void counters(benchmark::State &state, double gap, double idle)
{
    state.counters["gap_ms"] = gap;
    state.counters["idle_gap_ms"] = idle;
}

// A CSV file of BigGraph points, made once.
const QString &bigCsv()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        std::vector<PointsCsv::Row> rows;
        for (const SavedPoint &p : samplePoints(BigGraph))
            rows.push_back({ p.x, p.y, p.cvet, true });
        const QString file = dir.filePath(QStringLiteral("points.csv"));
        PointsCsv::writeFile(file, PointsCsv::write(rows, QStringLiteral("X"), QStringLiteral("Y")));
        return file;
    }();
    return path;
}

// A shown window connected to a database: a file in its AppDir, or a fresh
// database on the throw-away server.
struct Session {
    QTemporaryDir dir;
    std::unique_ptr<TForm_Glavn> window;
    AnsweringPrompts *prompts = nullptr;

    explicit Session(bool server)
    {
        if (server) {
            TestServer &pg = TestServer::instance();
            qputenv("GRAFIKI_DB_URL", pg.conninfo(pg.newDatabase()).toUtf8());
        } else {
            qunsetenv("GRAFIKI_DB_URL");
            Database::create(dir.filePath(QStringLiteral("DB_Grafiki.mdb")), Settings::databasePassword());
        }
        window = std::make_unique<TForm_Glavn>(nullptr, dir.path());
        auto owned = std::make_unique<AnsweringPrompts>();
        prompts = owned.get();
        window->setPrompts(std::move(owned));
        window->resize(1600, 1000);
        window->show();
        window->Соединить->trigger();
        waitUntil([this] { return window->storage() && !prompts->informations.isEmpty(); }, 60000);
        qunsetenv("GRAFIKI_DB_URL");
        if (!prompts->errors.isEmpty())
            throw std::runtime_error(prompts->errors.join(QLatin1Char('\n')).toStdString());
    }
    QComboBox *list1() const { return window->savedGraphs().list(GraphKind::Free1); }
    qsizetype graph1() const { return window->document().points(GraphKind::Free1).count(); }
    // The points are in and the chart shows them (its first frame may be
    // drawn on a worker after the job).
    bool shown(qsizetype count) const { return graph1() == count && !window->Chart1->drawingAside(); }

    // Graph 1 with the big graph, as a user imports it.
    Measured importBig()
    {
        window->document().clearGraph(GraphKind::Free1);
        prompts->openAnswers << bigCsv();
        const qsizetype told = prompts->told();
        return measure([&] { window->MenuItem_csv_import_1->trigger(); },
            [&] { return shown(BigGraph) || prompts->told() > told; });
    }
    Measured save()
    {
        const int before = list1()->count();
        const qsizetype told = prompts->told();
        return measure([&] { window->MenuItem_save_1_v_bd->trigger(); },
            [&] { return list1()->count() > before || prompts->errors.size() > 0 || prompts->told() > told + 1; });
    }
    Measured load()
    {
        window->document().clearGraph(GraphKind::Free1);
        {
            // Nothing chosen, so that choosing the graph loads it again.
            const QSignalBlocker quiet(list1());
            list1()->setCurrentIndex(-1);
        }
        const qsizetype told = prompts->told();
        return measure([&] { list1()->setCurrentIndex(list1()->count() - 1); },
            [&] { return shown(BigGraph) || prompts->told() > told; });
    }
    Measured remove()
    {
        const auto names = window->storage()->names(GraphKind::Free1);
        window->savedGraphs().chooseQuietly(GraphKind::Free1, names.back().id);
        const int before = list1()->count();
        const qsizetype told = prompts->told();
        return measure([&] { window->savedGraphs().SpeedButton7->click(); },
            [&] { return list1()->count() < before || prompts->told() > told; });
    }
};

// The windows live until the benchmarks have run, and go before the application.
std::unique_ptr<Session> sessions[2];

Session &session(bool server)
{
    auto &s = sessions[server ? 1 : 0];
    if (!s) {
        s = std::make_unique<Session>(server);
        s->importBig();
    }
    return *s;
}

void BM_CsvImport(benchmark::State &state)
{
    Session &s = session(false);
    double gap = 0, idle = 0;
    for (auto _ : state) {
        const Measured m = s.importBig();
        if (s.graph1() != BigGraph)
            state.SkipWithError("the import did not add the points");
        record(state, m, gap, idle);
    }
    counters(state, gap, idle);
}

void BM_Save(benchmark::State &state)
{
    Session &s = session(state.range(0));
    double gap = 0, idle = 0;
    for (auto _ : state)
        record(state, s.save(), gap, idle);
    counters(state, gap, idle);
}

void BM_Load(benchmark::State &state)
{
    Session &s = session(state.range(0));
    if (s.list1()->count() == 0)
        s.save();
    double gap = 0, idle = 0;
    for (auto _ : state) {
        const Measured m = s.load();
        if (s.graph1() != BigGraph)
            state.SkipWithError("the load did not bring the points");
        record(state, m, gap, idle);
    }
    counters(state, gap, idle);
}

void BM_Delete(benchmark::State &state)
{
    Session &s = session(state.range(0));
    double gap = 0, idle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (s.graph1() != BigGraph)
            s.importBig();
        s.save();
        state.ResumeTiming();
        record(state, s.remove(), gap, idle);
    }
    counters(state, gap, idle);
}

void BM_PdfExport(benchmark::State &state)
{
    Session &s = session(false);
    if (s.graph1() != BigGraph)
        s.importBig();
    double gap = 0, idle = 0;
    for (auto _ : state) {
        const QString file = s.dir.filePath(QStringLiteral("график.pdf"));
        QFile::remove(file);
        s.prompts->picture = Prompts::PictureChoice { file, QStringLiteral("Документ PDF (*.pdf)"), 1 };
        const qsizetype told = s.prompts->told();
        record(state,
            measure([&] { s.window->SaveChartAs->trigger(); }, [&] { return s.prompts->told() > told; }), gap,
            idle);
        if (!QFileInfo(file).isFile() || !s.prompts->errors.isEmpty())
            state.SkipWithError("no PDF written");
    }
    counters(state, gap, idle);
}

// A listening socket on 127.0.0.1 that accepts connections and never says a word.
class SilentHost {
public:
    SilentHost()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            throw std::runtime_error("no silent host");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0 || m_stop)
                    break;
                m_accepted.push_back(fd);
            }
        });
    }
    ~SilentHost()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        for (int fd : m_accepted)
            ::close(fd);
    }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::vector<int> m_accepted;
    std::thread m_thread;
};

void BM_ConnectSilentHost(benchmark::State &state)
{
    SilentHost host;
    double gap = 0, idle = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        qputenv("GRAFIKI_DB_URL",
            QStringLiteral("host=127.0.0.1 port=%1 dbname=grafiki user=grafiki connect_timeout=10")
                .arg(host.port())
                .toUtf8());
        TForm_Glavn window(nullptr, dir.path());
        auto owned = std::make_unique<AnsweringPrompts>();
        AnsweringPrompts *prompts = owned.get();
        window.setPrompts(std::move(owned));
        window.show();
        record(state, measure([&] { window.Соединить->trigger(); }, [&] { return prompts->told() > 0; }), gap, idle);
        qunsetenv("GRAFIKI_DB_URL");
        if (prompts->errors.isEmpty())
            state.SkipWithError("the silent host was not refused");
    }
    counters(state, gap, idle);
}

// ---- the report -----------------------------------------------------------------

// The real word processor with the selection's last insertion noted: the
// report has ended once the paragraph after its title went in.
struct Watch {
    std::atomic<int> titlesSeen { 0 };
    QString title;
};

class WatchedRange : public WordRange {
public:
    WatchedRange(std::unique_ptr<WordRange> inner, std::shared_ptr<Watch> watch, bool *afterTitle)
        : m_inner(std::move(inner)), m_watch(std::move(watch)), m_afterTitle(afterTitle) {}
    void InsertAfter(const QString &text) override { m_inner->InsertAfter(text); }
    void InsertBefore(const QString &text) override
    {
        m_inner->InsertBefore(text);
        *m_afterTitle = text == m_watch->title;
    }
    void InsertParagraph() override
    {
        m_inner->InsertParagraph();
        if (std::exchange(*m_afterTitle, false))
            ++m_watch->titlesSeen;
    }
    void MoveStart() override { m_inner->MoveStart(); }

private:
    std::unique_ptr<WordRange> m_inner;
    std::shared_ptr<Watch> m_watch;
    bool *m_afterTitle;
};

class WatchedApplication : public WordApplication {
public:
    WatchedApplication(std::shared_ptr<WordApplication> inner, std::shared_ptr<Watch> watch)
        : m_inner(std::move(inner)), m_watch(std::move(watch)) {}
    void setVisible(bool visible) override { m_inner->setVisible(visible); }
    std::unique_ptr<WordDocuments> Documents() override { return m_inner->Documents(); }
    std::shared_ptr<WordDocument> ActiveDocument() override { return m_inner->ActiveDocument(); }
    std::unique_ptr<WordSelection> Selection() override
    {
        struct Watched : WordSelection {
            std::unique_ptr<WordSelection> inner;
            WatchedApplication *app;
            std::unique_ptr<WordRange> Range() override
            {
                return std::make_unique<WatchedRange>(inner->Range(), app->m_watch, &app->m_afterTitle);
            }
        };
        auto s = std::make_unique<Watched>();
        s->inner = m_inner->Selection();
        s->app = this;
        return s;
    }
    std::shared_ptr<WordApplication> inner() const { return m_inner; }

private:
    std::shared_ptr<WordApplication> m_inner;
    std::shared_ptr<Watch> m_watch;
    bool m_afterTitle = false;
};

void BM_Report(benchmark::State &state)
{
    if (!libreOfficeAvailable()) {
        state.SkipWithError("built without LibreOffice");
        return;
    }
    Session &s = session(false);
    // A formula graph of ReportRows points, saved and chosen.
    std::vector<SavedPoint> points = samplePoints(ReportRows);
    GraphHeader header;
    header.name = QStringLiteral("Отчёт");
    header.opisanie = QStringLiteral("Пояснение");
    const qint64 id = s.window->storage()->save(GraphKind::Formula, header, points);
    s.window->savedGraphs().refill(GraphKind::Formula);
    s.window->savedGraphs().chooseQuietly(GraphKind::Formula, id);
    const std::optional<QList<ReportRow>> rows = s.window->savedGraphs().chosenRows(GraphKind::Formula);

    QTemporaryDir profile;
    LibreOfficeOptions options;
    options.headless = true;
    options.profileDir = profile.filePath(QStringLiteral("profile"));
    const std::shared_ptr<WordApplication> office = libreOfficeFactory(options)(QStringLiteral("Word.Application"));
    auto watch = std::make_shared<Watch>();
    watch->title = QStringLiteral("Отчёт %1").arg(ReportRows);
    s.window->setWordFactory(
        [&](const QString &) -> std::shared_ptr<WordApplication> { return std::make_shared<WatchedApplication>(office, watch); });
    // The title the report writes last is the formula tab's.
    s.window->formula().EditНазГрафФор->setText(watch->title);
    const QString templatePath = AppFiles::reportTemplate(s.window->AppDir);
    QDir().mkpath(QFileInfo(templatePath).absolutePath());
    if (!QFileInfo::exists(templatePath))
        QFile::copy(QStringLiteral(GRAFIKI_SOURCE_DIR "/data/Data/Source.doc"), templatePath);

    // The same text in one insertion.
    QString text;
    for (const ReportRow &r : *rows)
        text += QStringLiteral("X= ") + r.x + QStringLiteral(" ;  Y= ") + r.y + QLatin1Char('\r');
    text += QStringLiteral("Координаты:\rДата: \rПояснение\r") + watch->title + QLatin1Char('\r');

    double gap = 0, idle = 0, bare = 0, ours = 0;
    for (auto _ : state) {
        const int seen = watch->titlesSeen;
        const qsizetype told = s.prompts->told();
        const Measured m = measure([&] { s.window->СохрВWordФормула->trigger(); },
            [&] { return watch->titlesSeen > seen || s.prompts->told() > told; });
        if (!s.prompts->errors.isEmpty() || s.prompts->told() > told)
            state.SkipWithError("the report failed");
        record(state, m, gap, idle);
        ours += m.seconds;
        bare += timed([&] {
            office->Documents()->Open(templatePath);
            office->Selection()->Range()->InsertAfter(text);
        });
    }
    counters(state, gap, idle);
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["ratio"] = ours / bare;
    shutdownLibreOffice(*office);
}

} // namespace

BENCHMARK(BM_CsvImport)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->ArgName("server")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->ArgName("server")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->ArgName("server")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfExport)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectSilentHost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The windows go before the application.
    return bench::runWithApplication(argc, argv, [] {
        for (auto &s : sessions)
            s.reset();
    });
}
