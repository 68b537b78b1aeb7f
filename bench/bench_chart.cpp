// Chart1 of the real main window, offscreen: a refill of graph 1 from its
// point list with the repaint that follows, and one drag step of a point
// (mouse events on the chart's viewport, as a user's drag sends them).
// Beside each, the same work on a bare QChartView with one QLineSeries of
// the same size and the same points: the limit Qt Charts sets. The reported
// time is the program's; `ratio` is program / bare. The target is 16 ms (one
// frame at 60 Hz) for a refill and for a drag step at 1e4 points.

#include "BenchSupport.h"

#include "app/Form_Glavn.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>
#include <memory>

using namespace bench;

namespace {

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
constexpr int PanelWidth = 561; // Закладки

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Lets the event loop run until the widget has been painted: the frame the
// user would see.
void paintNow(QWidget *, PaintCounter &counter)
{
    const int before = counter.paints;
    for (int i = 0; i < 50 && counter.paints == before; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

std::vector<QPointF> curve(qint64 n)
{
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        points.emplace_back(double(i), 50 + 40 * std::sin(double(i) * 20 / double(n)));
    return points;
}

// The main window with the work area shown as "Соединить" shows it.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TForm_Glavn> w;
    PaintCounter counter;
    Window()
    {
        w = std::make_unique<TForm_Glavn>(nullptr, dir.path());
        w->setPrompts(std::make_unique<SilentPrompts>());
        w->resize(ScreenWidth, ScreenHeight);
        w->show();
        w->Закладки->setVisible(true);
        w->Chart1->setVisible(true);
        w->Chart1->setFixedWidth(ScreenWidth - PanelWidth);
        w->Chart1->viewport()->installEventFilter(&counter);
        paintNow(w->Chart1->viewport(), counter);
    }
    void fill(const std::vector<QPointF> &points)
    {
        w->PointList1.clear();
        w->PointList1.reserve(qsizetype(points.size()));
        for (const QPointF &p : points) {
            auto point = std::make_shared<TPointG>();
            point->Koordin_X = p.x();
            point->Koordin_Y = p.y();
            point->Cvet = qint32(0xFFDC143C);
            w->PointList1.append(std::move(point));
        }
    }
};

// The limit: a plain chart view of the same size with one line series.
struct BareChart {
    QChartView view;
    QLineSeries *series = new QLineSeries;
    QValueAxis *ax = new QValueAxis;
    QValueAxis *ay = new QValueAxis;
    PaintCounter counter;
    BareChart(QSize size)
    {
        view.chart()->addSeries(series);
        view.chart()->addAxis(ax, Qt::AlignBottom);
        view.chart()->addAxis(ay, Qt::AlignLeft);
        series->attachAxis(ax);
        series->attachAxis(ay);
        view.setRenderHint(QPainter::Antialiasing);
        view.resize(size);
        view.show();
        view.viewport()->installEventFilter(&counter);
        paintNow(view.viewport(), counter);
    }
    void refill(const QList<QPointF> &points)
    {
        series->replace(points);
        ax->setRange(points.front().x(), points.back().x());
        ay->setRange(10, 90);
    }
};

QMouseEvent mouse(QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(pos), QPointF(pos), Qt::LeftButton, buttons, Qt::NoModifier);
}

void BM_RefillChart(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const std::vector<QPointF> points = curve(n);
    const QList<QPointF> list(points.begin(), points.end());
    Window window;
    window.fill(points);
    BareChart bare(window.w->Chart1->size());
    double program = 0, limit = 0;
    for (auto _ : state) {
        // Empty first, so that every refill really changes the chart.
        window.w->Chart1->clearSeries(window.w->График1);
        bare.series->clear();
        paintNow(window.w->Chart1->viewport(), window.counter);
        paintNow(bare.view.viewport(), bare.counter);

        const double t = timed([&] {
            window.w->RedrawGraph1();
            paintNow(window.w->Chart1->viewport(), window.counter);
        });
        const double b = timed([&] {
            bare.refill(list);
            paintNow(bare.view.viewport(), bare.counter);
        });
        program += t;
        limit += b;
        state.SetIterationTime(t);
    }
    state.counters["bare_ms"] = limit * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / limit;
}

void BM_DragStep(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const std::vector<QPointF> points = curve(n);
    const QList<QPointF> list(points.begin(), points.end());
    Window window;
    window.fill(points);
    window.w->RedrawGraph1();
    paintNow(window.w->Chart1->viewport(), window.counter);
    BareChart bare(window.w->Chart1->size());
    bare.refill(list);
    paintNow(bare.view.viewport(), bare.counter);

    GraphChart *chart = window.w->Chart1;
    QWidget *viewport = chart->viewport();
    const qsizetype index = n / 2;
    const QPoint start = chart->viewportPosOf(window.w->График1, index);
    auto press = mouse(QEvent::MouseButtonPress, start);
    QCoreApplication::sendEvent(viewport, &press);
    if (!window.w->Dragging || window.w->SelectedIndex != index)
        state.SkipWithError("the press did not pick the point");

    double program = 0, limit = 0;
    int step = 0;
    for (auto _ : state) {
        const QPoint to = start + QPoint(0, (step++ % 2 == 0) ? -20 : 20);
        const double t = timed([&] {
            auto move = mouse(QEvent::MouseMove, to);
            QCoreApplication::sendEvent(viewport, &move);
            paintNow(viewport, window.counter);
        });
        const QPointF value = chart->valueAt(to, window.w->График1);
        const double b = timed([&] {
            bare.series->replace(int(index), value);
            paintNow(bare.view.viewport(), bare.counter);
        });
        program += t;
        limit += b;
        state.SetIterationTime(t);
    }
    auto release = mouse(QEvent::MouseButtonRelease, start);
    QCoreApplication::sendEvent(viewport, &release);
    state.counters["bare_ms"] = limit * 1e3 / double(state.iterations());
    state.counters["ratio"] = program / limit;
}

} // namespace

BENCHMARK(BM_RefillChart)->Arg(100)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillChart)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillChart)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillChart)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Arg(100)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
