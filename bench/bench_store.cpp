// The graph store against the bare SQLCipher calls it is built on: saving a
// graph beside a prepared-statement insert of the same rows in one
// transaction, and loading it into a point list beside an indexed select of
// the same rows. Each iteration runs both, on fresh files of the same kind;
// the reported time is the program's, `ratio` is program / bare.

#include "BenchSupport.h"

#include "app/LoadedPoints.h"
#include "plot/PointList.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

using namespace bench;

namespace {

void reportRatio(benchmark::State &state, qint64 rows, double program, double bare)
{
    const double iterations = double(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(double(rows) * iterations / program);
    state.counters["bare_rows/s"] = benchmark::Counter(double(rows) * iterations / bare);
    state.counters["ratio"] = program / bare;
}

void BM_SaveGraph(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const std::vector<SavedPoint> points = samplePoints(n);
    GraphHeader header;
    header.name = QStringLiteral("Синус");
    header.dat = QStringLiteral("01.02.2026 10:20");
    header.opisanie = QStringLiteral("пояснение");
    header.nazvanieX = QStringLiteral("Ось X");
    header.nazvanieY = QStringLiteral("Ось Y");
    double program = 0, bare = 0;
    int round = 0;
    for (auto _ : state) {
        // Fresh files every time, so neither side writes into a grown file.
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.mdb"));
        const QString theirs = dir.filePath(QStringLiteral("bare.mdb"));
        Database::create(ours, Settings::databasePassword());
        Database::create(theirs, Settings::databasePassword());
        auto db = Database::open(ours, Settings::databasePassword());
        GraphStore store(*db);
        BareDb raw(theirs);
        raw.exec("SELECT count(*) FROM sqlite_master"); // the key derivation, outside the timing

        // Take turns at going first, so that neither always meets a warm cache.
        double t = 0, b = 0;
        auto runOurs = [&] { t = timed([&] { store.save(GraphKind::Free1, header, points); }); };
        auto runBare = [&] { b = timed([&] { bareInsert(raw, points); }); };
        if (round++ % 2 == 0) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
        program += t;
        bare += b;
        state.SetIterationTime(t);
    }
    reportRatio(state, n, program, bare);
}

// One file per size holding one graph, made once and reused by every iteration.
struct LoadFixture {
    QTemporaryDir dir;
    QString path;
    qint64 id = 0;
    explicit LoadFixture(qint64 n) : path(dir.filePath(QStringLiteral("load.mdb")))
    {
        Database::create(path, Settings::databasePassword());
        auto db = Database::open(path, Settings::databasePassword());
        GraphHeader header;
        header.name = QStringLiteral("Синус");
        id = GraphStore(*db).save(GraphKind::Free1, header, samplePoints(n));
    }
};

void BM_LoadGraph(benchmark::State &state)
{
    const qint64 n = state.range(0);
    LoadFixture fixture(n);
    auto db = Database::open(fixture.path, Settings::databasePassword());
    GraphStore store(*db);
    BareDb raw(fixture.path);
    raw.exec("SELECT count(*) FROM sqlite_master");
    double program = 0, bare = 0;
    int round = 0;
    for (auto _ : state) {
        PointList list;
        std::vector<SavedPoint> rows;
        double t = 0, b = 0;
        auto runOurs = [&] {
            t = timed([&] {
                const SavedGraph graph = store.load(fixture.id);
                appendLoadedPoints(list, graph);
            });
        };
        auto runBare = [&] { b = timed([&] { rows = bareSelect(raw, fixture.id); }); };
        if (round++ % 2 == 0) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
        if (list.count() != n || qint64(rows.size()) != n)
            state.SkipWithError("a load returned the wrong number of points");
        program += t;
        bare += b;
        state.SetIterationTime(t);
        // Freeing a million point records is not part of the load.
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    reportRatio(state, n, program, bare);
}

} // namespace

BENCHMARK(BM_SaveGraph)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraph)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraph)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraph)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraph)->Arg(1000)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraph)->Arg(10000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraph)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraph)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
