// What the undo history costs the graph document.
//
// BM_DragStep: one drag step through the document (the record moved once,
// the change announced to a view) in a graph of 1e5 points, beside the bare
// step without the document and its undo stack: the record written and the
// same signal sent by a plain object. `ratio` is document / bare.
//
// BM_UndoLoad: undoing the load of a 1e6-point graph beside the load itself
// (the records made from the stored rows and put into the document as one
// command). `ratio` is undo / load.

#include "BenchSupport.h"
#include "model/GraphDocument.h"

#include <QObject>
#include <benchmark/benchmark.h>

namespace {

// The bare step's listener: a view that reads the moved point.
class BareGraph : public QObject {
    Q_OBJECT
public:
    PointList list;
    void move(qsizetype index, QPointF value)
    {
        list.setCoordinates(index, value.x(), value.y());
        emit pointMoved(GraphKind::Free1, index);
    }
signals:
    void pointMoved(GraphKind graph, qsizetype index);
};

PointList records(qint64 n)
{
    PointStamp stamp;
    stamp.name = QStringLiteral("График");
    stamp.dat = QStringLiteral("17.12.2026 10:00");
    stamp.opisanie = QStringLiteral("пояснение");
    stamp.axisX = QStringLiteral("X");
    stamp.axisY = QStringLiteral("Y");
    const auto count = static_cast<size_t>(n);
    std::vector<double> xs(count), ys(count);
    std::vector<qint32> colours(count);
    for (qint64 i = 0; i < n; ++i) {
        xs[size_t(i)] = double(i);
        ys[size_t(i)] = double(i % 100);
        colours[size_t(i)] = qint32(i);
    }
    return PointList::fromColumns(std::move(xs), std::move(ys), std::move(colours), stamp.texts());
}

void BM_DragStep(benchmark::State &state)
{
    const qint64 n = state.range(0);
    constexpr int Steps = 10000;
    GraphDocument doc;
    doc.loadGraph(GraphKind::Free1, QString(), QString(), records(n));
    BareGraph bare;
    bare.list = records(n);
    double seen = 0; // what the views read, so that nothing is optimised away
    QObject::connect(&doc, &GraphDocument::pointMoved, &doc,
        [&](GraphKind g, qsizetype i) { seen += doc.points(g).at(i).Koordin_Y; });
    QObject::connect(&bare, &BareGraph::pointMoved, &bare,
        [&](GraphKind, qsizetype i) { seen += bare.list.at(i).Koordin_Y; });
    const qsizetype index = n / 2;

    double ours = 0, reference = 0;
    int round = 0;
    for (auto _ : state) {
        double t = 0, b = 0;
        auto runOurs = [&] {
            // A press, the steps (timed), the release that pushes the command.
            doc.pressPoint(GraphKind::Free1, index);
            t = bench::timed([&] {
                for (int s = 0; s < Steps; ++s)
                    doc.dragTo({ double(s + round), double(s % 17) });
            });
            doc.release();
        };
        auto runBare = [&] {
            b = bench::timed([&] {
                for (int s = 0; s < Steps; ++s)
                    bare.move(index, { double(s + round), double(s % 17) });
            });
        };
        bench::takeTurns(round, runOurs, runBare);
        ours += t;
        reference += b;
        state.SetIterationTime(t / Steps);
    }
    benchmark::DoNotOptimize(seen);
    state.counters["bare_ns"] = reference / double(state.iterations()) / Steps * 1e9;
    state.counters["ratio"] = ours / reference;
    state.counters["commands"] = doc.undoStack().count();
}
BENCHMARK(BM_DragStep)->Arg(100000)->Iterations(1000)->UseManualTime()->Unit(benchmark::kNanosecond);

void BM_UndoLoad(benchmark::State &state)
{
    const qint64 n = state.range(0);
    double load = 0, undo = 0;
    for (auto _ : state) {
        GraphDocument doc;
        double l = bench::timed([&] {
            doc.loadGraph(GraphKind::Free1, QStringLiteral("График от 17.12.2026"), QString(), records(n));
        });
        const double u = bench::timed([&] { doc.undoStack().undo(); });
        if (doc.points(GraphKind::Free1).count() != 0)
            state.SkipWithError("the undo left points");
        load += l;
        undo += u;
        state.SetIterationTime(u);
    }
    state.counters["load_ms"] = load / double(state.iterations()) * 1e3;
    state.counters["ratio"] = undo / load;
}
BENCHMARK(BM_UndoLoad)->Arg(1000000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}

#include "bench_document.moc"
