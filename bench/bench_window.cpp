// The main window, offscreen: the time from its making to its being shown,
// beside a bare QMainWindow; "Соединить" on a database of 1e4 saved graphs,
// beside a bare open, key and select of the three lists' names; and
// FillGraphList of those 1e4 graphs, beside the select of their names alone;
// "Соединить" on files of 10 to 200 MB beside a bare open, key and first statement.
// The reported time is the program's; `ratio` is program / bare.

#include "BenchSupport.h"

#include "app/Form_Glavn.h"
#include "app/panels/SavedGraphsPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QWindow>
#include <map>
#include <memory>

using namespace bench;

namespace {

constexpr int SavedGraphs = 10000;

// Lets the event loop run until the window is on the screen and painted.
void waitShown(QWidget &window)
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents();
        if (window.windowHandle() && window.windowHandle()->isExposed())
            break;
    }
    QCoreApplication::processEvents();
}

void BM_StartToWindowShown(benchmark::State &state)
{
    QTemporaryDir dir;
    double program = 0, bare = 0;
    for (auto _ : state) {
        const double t = timed([&] {
            // As main() makes and shows it.
            TForm_Glavn window(nullptr, dir.path());
            window.setPrompts(std::make_unique<SilentPrompts>());
            window.setGeometry(window.screen()->availableGeometry());
            window.showMaximized();
            waitShown(window);
        });
        const double b = timed([&] {
            QMainWindow window;
            window.setCentralWidget(new QLabel(QStringLiteral("Построение графиков")));
            window.setGeometry(window.screen()->availableGeometry());
            window.showMaximized();
            waitShown(window);
        });
        program += t;
        bare += b;
        state.SetIterationTime(t);
    }
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / bare;
}

// A database of SavedGraphs graphs of 10 points each, most of kind 1, made
// once for the whole run.
const QString &manyGraphsFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
        Database::create(file, Settings::databasePassword());
        auto db = Database::open(file, Settings::databasePassword());
        WriteTransaction transaction(*db);
        Statement master(*db, "INSERT INTO Tab_Glav_Grafiki (Name_Grafika, Dat, Opisanie, Название_X, "
                              "Название_Y, НомерГрафика) VALUES (?, '01.02.2026 10:20', 'пояснение', 'x', 'y', ?)");
        Statement point(*db, "INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, -1)");
        for (int g = 0; g < SavedGraphs; ++g) {
            const qint64 kind = g % 10 == 9 ? 3 : g % 10 == 8 ? 2 : 1;
            master.bind(1, QStringLiteral("График №%1").arg(g)).bind(2, kind);
            master.run();
            master.reset();
            point.bind(1, db->lastInsertId());
            for (int i = 0; i < 10; ++i) {
                point.bind(2, double(i)).bind(3, double(i * i));
                point.run();
                point.reset();
            }
        }
        transaction.commit();
        return dir.path();
    }();
    return path;
}

std::vector<SavedGraphName> bareNames(BareDb &db, qint64 kind)
{
    std::vector<SavedGraphName> names;
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db.handle(), "SELECT ID, Name_Grafika FROM Tab_Glav_Grafiki WHERE НомерГрафика = ?",
                             -1, &stmt, nullptr),
          db.handle(), "prepare");
    sqlite3_bind_int64(stmt, 1, kind);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        names.push_back({sqlite3_column_int64(stmt, 0),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                           sqlite3_column_bytes(stmt, 1)),
                         QString()});
    check(rc, db.handle(), "select");
    sqlite3_finalize(stmt);
    return names;
}

void BM_Connect(benchmark::State &state)
{
    const QString folder = manyGraphsFolder();
    const QString file = folder + QStringLiteral("/DB_Grafiki.mdb");
    double program = 0, bare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TForm_Glavn>(nullptr, folder);
        auto prompts = std::make_unique<SilentPrompts>();
        SilentPrompts *seen = prompts.get();
        window->setPrompts(std::move(prompts));
        window->setHandlersWaitForJobs(true); // timed to the job's end
        state.ResumeTiming();

        const double t = timed([&] {
            window->Соединить->trigger();
            QCoreApplication::processEvents();
        });
        if (seen->errors || window->savedGraphs().ComboBoxГр1->count() == 0)
            state.SkipWithError("Соединить failed");
        window.reset(); // stops the full check that runs after the connect
        const double b = timed([&] {
            BareDb db(file);
            for (qint64 kind : {1, 2, 3})
                benchmark::DoNotOptimize(bareNames(db, kind));
        });
        program += t;
        bare += b;
        state.SetIterationTime(t);
    }
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / bare;
}

// A database of about `megabytes` MB of points: graphs of 100,000 points
// each, of the three kinds, made once per size for the whole run.
QString pointsFolder(int megabytes)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &dir = folders[megabytes];
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    const QString file = dir->filePath(QStringLiteral("DB_Grafiki.mdb"));
    Database::create(file, Settings::databasePassword());
    auto db = Database::open(file, Settings::databasePassword());
    GraphStore store(*db);
    const std::vector<SavedPoint> points = samplePoints(100000);
    for (int g = 0; QFileInfo(file).size() < qint64(megabytes) * 1000 * 1000; ++g) {
        GraphHeader h;
        h.name = QStringLiteral("График №%1").arg(g);
        store.save(GraphKind(g % 3 + 1), h, points);
    }
    return dir->path();
}

// "Соединить" on files of 10, 100 and 200 MB, to the lists filled and the
// window shown, beside a bare open, key and first statement of the same file:
// both derive the key once, and nothing else of the connect may grow with the
// file (the full check runs afterwards, on a thread of its own, and is
// stopped before the bare open is timed).
void BM_ConnectBySize(benchmark::State &state)
{
    const QString folder = pointsFolder(int(state.range(0)));
    const QString file = folder + QStringLiteral("/DB_Grafiki.mdb");
    double program = 0, bare = 0;
    for (auto _ : state) {
        auto window = std::make_unique<TForm_Glavn>(nullptr, folder);
        auto prompts = std::make_unique<SilentPrompts>();
        SilentPrompts *seen = prompts.get();
        window->setPrompts(std::move(prompts));
        window->setHandlersWaitForJobs(true); // timed to the job's end
        const double t = timed([&] {
            window->Соединить->trigger();
            QCoreApplication::processEvents();
        });
        if (seen->errors || window->savedGraphs().ComboBoxГр1->count() == 0)
            state.SkipWithError("Соединить failed");
        window.reset(); // interrupts the full check
        const double b = timed([&] {
            BareDb db(file);
            db.exec("SELECT count(*) FROM sqlite_master");
        });
        program += t;
        bare += b;
        state.SetIterationTime(t);
    }
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / bare;
}

void BM_FillGraphList(benchmark::State &state)
{
    const QString folder = manyGraphsFolder();
    TForm_Glavn window(nullptr, folder);
    window.setPrompts(std::make_unique<SilentPrompts>());
    window.setHandlersWaitForJobs(true);
    window.Соединить->trigger();
    BareDb db(folder + QStringLiteral("/DB_Grafiki.mdb"));
    bareNames(db, 1); // the key derivation, outside the timing
    double program = 0, bare = 0;
    qint64 items = 0;
    for (auto _ : state) {
        {
            const QSignalBlocker quiet(window.savedGraphs().ComboBoxГр1);
            window.savedGraphs().ComboBoxГр1->clear();
        }
        const double t = timed([&] { window.FillGraphList(GraphKind::Free1); });
        items = window.savedGraphs().ComboBoxГр1->count();
        const double b = timed([&] { benchmark::DoNotOptimize(bareNames(db, 1)); });
        program += t;
        bare += b;
        state.SetIterationTime(t);
    }
    state.counters["items"] = double(items);
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / bare;
}

} // namespace

BENCHMARK(BM_StartToWindowShown)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Connect)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectBySize)->Arg(10)->Arg(100)->Arg(200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGraphList)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
