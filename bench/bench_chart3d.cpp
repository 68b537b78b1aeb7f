// The chart drawn in 3D beside the same chart in 2D: the walls and the
// ribbons are what the 3D view adds to every repaint. Each iteration renders
// the whole chart into a picture of its size; `extra` is 3D / 2D.

#include "BenchSupport.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

#include "plot/GraphChart.h"

namespace {

// A dense graph along a sine with a little noise, so that neighbouring
// points share pixel columns.
PointList densePoints(qint64 n)
{
    PointList list;
    for (qint64 i = 0; i < n; ++i) {
        TPointG p;
        p.Koordin_X = double(i);
        p.Koordin_Y = std::sin(double(i) * 20 / double(n)) * 100 + double(i % 7);
        p.Cvet = qint32(0xFFDC143C);
        list.append(p);
    }
    return list;
}

double renderSeconds(GraphChart &chart, QImage &target)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter painter(&target);
    chart.render(painter, chart.size());
    painter.end();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Render3D(benchmark::State &state)
{
    GraphDocument document;
    GraphChart chart;
    chart.setDocument(&document);
    chart.resize(1359, 950);
    chart.show();
    const PointList one = densePoints(state.range(0)), two = densePoints(state.range(0) / 2);
    document.addPoints(GraphKind::Free1, QString(), [&one](PointList &list) { list = one; });
    document.addPoints(GraphKind::Free2, QString(), [&two](PointList &list) { list = two; });
    QApplication::processEvents();
    QImage target(chart.size(), QImage::Format_RGB32);
    double flat = 0, deep = 0;
    for (auto _ : state) {
        document.setView3D(false);
        QApplication::processEvents();
        flat += renderSeconds(chart, target);
        document.setView3D(true);
        QApplication::processEvents();
        const double seconds = renderSeconds(chart, target);
        deep += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["extra"] = deep / flat;
}
BENCHMARK(BM_Render3D)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
