// The graph store against the bare calls it is built on. The file: saving a
// graph beside a prepared-statement insert of the same rows in one
// transaction, and loading it into a point list beside an indexed select of
// the same rows, on fresh files of the same kind. The server (a throw-away
// PostgreSQL cluster on a Unix socket that the benchmark starts itself):
// saving beside a bare libpq COPY of the same rows in one transaction, and
// loading beside a bare SELECT ... ORDER BY. Each iteration runs both; the
// reported time is the program's, `ratio` is program / bare.

#include "BenchSupport.h"
#include "ChartOnDocument.h"
#include "TestServer.h"

#include "app/LoadedPoints.h"
#include "model/PointList.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"

#include <QFile>
#include <QtEndian>
#include <unistd.h>
#include <bit>
#include <cstring>
#include <libpq-fe.h>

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
        bench::takeTurns(round, runOurs, runBare);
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
                list = loadedPoints(graph);
            });
        };
        auto runBare = [&] { b = timed([&] { rows = bareSelect(raw, fixture.id); }); };
        bench::takeTurns(round, runOurs, runBare);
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

// The memory a shown graph costs: the resident set with a chart on its
// document after a load of n points through the load's own steps (the
// store's rows made into the document's point list, moved into the
// document as the load's step), minus the resident set with the chart shown
// empty (the store used once before), per point, beside the 16 bytes of its
// two doubles. It counts the point list, the step that put the points in,
// and what the chart keeps.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_MemoryShown(benchmark::State &state)
{
    const qint64 n = state.range(0);
    LoadFixture fixture(n);
    double perPoint = 0;
    for (auto _ : state) {
        auto db = Database::open(fixture.path, Settings::databasePassword());
        GraphStore store(*db);
        // The store used once before: its page cache is full, as in a
        // program that has loaded a graph before.
        (void)loadedPoints(store.load(fixture.id));
        ChartOnDocument view;
        view.chart.resize(800, 600);
        (void)view.chart.grab(); // drawn once empty: its frame and caches
        const qint64 empty = residentBytes();
        {
            PointList points = loadedPoints(store.load(fixture.id));
            view.document.loadGraph(GraphKind::Free1, QStringLiteral("Синус от 01.02.2026"), QString(),
                                    std::move(points));
        }
        (void)view.chart.grab();
        const qint64 shown = residentBytes();
        if (view.chart.graph1()->count() != n)
            state.SkipWithError("the chart shows another number of points");
        perPoint = double(shown - empty) / double(n);
        state.SetIterationTime(1);
    }
    state.counters["bytes/point"] = perPoint;
    state.counters["raw_bytes/point"] = double(2 * sizeof(double));
}

// ---- the server ----------------------------------------------------------------

// On a loaded machine a few slow rounds of either side swing the ratio of
// the sums; the ratio of the best rounds shows the cost that is the code's.
struct BestOf {
    double program = 1e300, bare = 1e300;
    void add(double t, double b)
    {
        program = std::min(program, t);
        bare = std::min(bare, b);
    }
    void report(benchmark::State &state) const { state.counters["best_ratio"] = program / bare; }
};

void pgCheck(PGconn *c, PGresult *r, const char *what)
{
    const ExecStatusType s = PQresultStatus(r);
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN;
    if (!ok) {
        const std::string message = std::string(what) + ": " + PQerrorMessage(c);
        PQclear(r);
        throw std::runtime_error(message);
    }
}

void pgRun(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    pgCheck(c, r, sql);
    PQclear(r);
}

// The bare limit of a save on the server: one master row and the points with
// one binary COPY in one transaction, written as a hand-made program would.
qint64 bareCopy(PGconn *c, const std::vector<SavedPoint> &points)
{
    pgRun(c, "BEGIN");
    PGresult *r = PQexec(
        c, R"(INSERT INTO "Tab_Glav_Grafiki" ("Name_Grafika", "НомерГрафика") VALUES ('bare', 1) RETURNING "ID")");
    pgCheck(c, r, "insert");
    const qint64 id = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
    PQclear(r);
    r = PQexec(
        c, R"(COPY "Tab_DB_Grafiki_1" ("IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet") FROM STDIN (FORMAT binary))");
    pgCheck(c, r, "copy");
    PQclear(r);
    std::string buffer("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
    const auto put = [&buffer](auto value) {
        char bytes[sizeof value];
        qToBigEndian(value, bytes);
        buffer.append(bytes, sizeof value);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        put(qint16(5));
        put(qint32(8)), put(qint64(id));
        put(qint32(4)), put(qint32(i));
        put(qint32(8)), put(std::bit_cast<quint64>(points[i].x));
        put(qint32(8)), put(std::bit_cast<quint64>(points[i].y));
        put(qint32(4)), put(points[i].cvet);
        if (buffer.size() > 256 * 1024) {
            PQputCopyData(c, buffer.data(), int(buffer.size()));
            buffer.clear();
        }
    }
    put(qint16(-1));
    PQputCopyData(c, buffer.data(), int(buffer.size()));
    PQputCopyEnd(c, nullptr);
    r = PQgetResult(c);
    pgCheck(c, r, "copy end");
    PQclear(r);
    pgRun(c, "COMMIT");
    return id;
}

// The bare limit of a load on the server: the graph's rows in order, binary.
std::vector<SavedPoint> bareOrderedSelect(PGconn *c, qint64 id)
{
    const qint64 big = qToBigEndian(id);
    const char *values[] = { reinterpret_cast<const char *>(&big) };
    const int lengths[] = { 8 }, formats[] = { 1 };
    const Oid types[] = { 20 };
    PGresult *r = PQexecParams(c,
        R"(SELECT "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_1" WHERE "IDD" = $1 ORDER BY "Nomer")", 1,
        types, values, lengths, formats, 1);
    pgCheck(c, r, "select");
    std::vector<SavedPoint> points(std::size_t(PQntuples(r)));
    for (int i = 0; i < PQntuples(r); ++i)
        points[std::size_t(i)] = { std::bit_cast<double>(qFromBigEndian<quint64>(PQgetvalue(r, i, 0))),
            std::bit_cast<double>(qFromBigEndian<quint64>(PQgetvalue(r, i, 1))),
            qFromBigEndian<qint32>(PQgetvalue(r, i, 2)) };
    PQclear(r);
    return points;
}

// One database on the benchmark's own server.
struct ServerFixture {
    QString conninfo;
    std::unique_ptr<PgConnection> bare;
    ServerFixture()
    {
        TestServer &server = TestServer::instance();
        conninfo = server.conninfo(server.newDatabase());
        bare = std::make_unique<PgConnection>(conninfo);
    }
    void empty() { pgRun(bare->handle(), R"(TRUNCATE "Tab_Glav_Grafiki" CASCADE)"); }
};

void BM_SaveGraphServer(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const std::vector<SavedPoint> points = samplePoints(n);
    GraphHeader header;
    header.name = QStringLiteral("Синус");
    header.dat = QStringLiteral("01.02.2026 10:20");
    header.opisanie = QStringLiteral("пояснение");
    ServerFixture fixture;
    PostgresStorage store(fixture.conninfo, false);
    double program = 0, bare = 0;
    BestOf best;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.empty();
        pgRun(fixture.bare->handle(), "CHECKPOINT");
        state.ResumeTiming();
        double t = 0, b = 0;
        auto runOurs = [&] { t = timed([&] { store.save(GraphKind::Free1, header, points); }); };
        auto runBare = [&] { b = timed([&] { bareCopy(fixture.bare->handle(), points); }); };
        bench::takeTurns(round, runOurs, runBare);
        program += t;
        bare += b;
        best.add(t, b);
        state.SetIterationTime(t);
    }
    reportRatio(state, n, program, bare);
    best.report(state);
}

void BM_LoadGraphServer(benchmark::State &state)
{
    const qint64 n = state.range(0);
    ServerFixture fixture;
    PostgresStorage store(fixture.conninfo, false);
    GraphHeader header;
    header.name = QStringLiteral("Синус");
    // Ten million points take the save past its statement timeout (30 s):
    // that graph is written by the bare COPY, as a save would write it, with
    // no timeout.
    if (n >= 10000000)
        pgRun(fixture.bare->handle(), "SET statement_timeout = 0");
    const qint64 id = n < 10000000 ? store.save(GraphKind::Free1, header, samplePoints(n))
                                   : bareCopy(fixture.bare->handle(), samplePoints(n));
    pgRun(fixture.bare->handle(), "VACUUM ANALYZE");
    double program = 0, bare = 0;
    BestOf best;
    int round = 0;
    for (auto _ : state) {
        PointList list;
        std::vector<SavedPoint> rows;
        double t = 0, b = 0;
        auto runOurs = [&] {
            t = timed([&] {
                const SavedGraph graph = store.load(id);
                list = loadedPoints(graph);
            });
        };
        auto runBare = [&] { b = timed([&] { rows = bareOrderedSelect(fixture.bare->handle(), id); }); };
        bench::takeTurns(round, runOurs, runBare);
        if (list.count() != n || qint64(rows.size()) != n)
            state.SkipWithError("a load returned the wrong number of points");
        program += t;
        bare += b;
        best.add(t, b);
        state.SetIterationTime(t);
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    reportRatio(state, n, program, bare);
    best.report(state);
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
BENCHMARK(BM_LoadGraph)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryShown)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryShown)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphServer)->Arg(1000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphServer)->Arg(10000)->Iterations(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphServer)->Arg(100000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphServer)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphServer)->Arg(1000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphServer)->Arg(10000)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphServer)->Arg(100000)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphServer)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraphServer)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
