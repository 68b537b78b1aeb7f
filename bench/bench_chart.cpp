// Chart1 of the real main window, offscreen, at the size it has on a
// 1920 x 1080 screen: a refill of graph 1 from its point list with the
// repaint that follows, one drag step of a point (mouse events on the
// chart, as a user's drag sends them, until the repaint has arrived), and
// the press that starts a drag (until the press has been handled). Smooth
// points (a sine) and noisy ones (the sine with ±10 of noise), 1e3 to 1e6 of
// them. Beside each, the same work on a bare QChartView with one QLineSeries
// of the same size and the same points, in the same run: the reference the
// chart is measured against. The reported time is the program's mean;
// `bare_ms` is the reference's mean and `ratio` program / bare; `median_ms`
// and `bare_median_ms` are the medians, which a step held up by the other
// work of a shared machine does not move. Targets: a drag step
// within 1 ms at 1e5 points and 16 ms at 1e6; a refill within 16 ms at 1e5
// and 150 ms at 1e6.

#include "BenchSupport.h"

#include "app/Form_Glavn.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QEventLoop>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string_view>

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
void paintNow(PaintCounter &counter)
{
    const int before = counter.paints;
    for (int i = 0; i < 50 && counter.paints == before; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Lets both charts finish what their last step left queued or put on a
// timer (a QGraphicsView repaints in several rounds), so that a timed step
// does only its own work: the event loop runs until neither chart has been
// painted for 20 ms.
void settle(PaintCounter &a, PaintCounter &b)
{
    for (int rounds = 0; rounds < 100; ++rounds) {
        const int paints = a.paints + b.paints;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (a.paints + b.paints == paints)
            return;
    }
}

// A sine over the points, and the same with uniform noise of ±10.
std::vector<QPointF> curve(qint64 n, bool noisy)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> noise(-10, 10);
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        points.emplace_back(double(i), 50 + 40 * std::sin(double(i) * 20 / double(n)) + (noisy ? noise(random) : 0));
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
        w->Chart1->installEventFilter(&counter);
        paintNow(counter);
    }
    void fill(const std::vector<QPointF> &points)
    {
        w->document().clearGraph(GraphKind::Free1);
        PointStamp stamp;
        stamp.color = qint32(0xFFDC143C);
        w->document().addPoints(GraphKind::Free1, QString(), [&](PointList &list) {
            std::vector<double> xs, ys;
            xs.reserve(points.size());
            ys.reserve(points.size());
            for (const QPointF &p : points) {
                xs.push_back(p.x());
                ys.push_back(p.y());
            }
            list.append(PointList::fromColumns(std::move(xs), std::move(ys),
                                               std::vector<qint32>(points.size(), stamp.color), stamp.texts()));
        });
    }
};

// The reference: a plain chart view of the same size with one line series.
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
        paintNow(counter);
    }
    void refill(const QList<QPointF> &points)
    {
        series->replace(points);
        ax->setRange(points.front().x(), points.back().x());
        ay->setRange(0, 100);
    }
};

// The middle of a set of times, in milliseconds: on a shared machine one step
// that the scheduler held up moves the mean, not the median.
double medianMs(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2] * 1e3;
}

// Mean and median of both sides, and their ratios.
void report(benchmark::State &state, const std::vector<double> &program, const std::vector<double> &bare)
{
    double sumProgram = 0, sumBare = 0;
    for (double t : program)
        sumProgram += t;
    for (double t : bare)
        sumBare += t;
    state.counters["bare_ms"] = sumBare * 1e3 / double(bare.size());
    state.counters["ratio"] = sumProgram / sumBare;
    state.counters["median_ms"] = medianMs(program);
    state.counters["bare_median_ms"] = medianMs(bare);
}

QMouseEvent mouse(QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(pos), QPointF(pos), Qt::LeftButton, buttons, Qt::NoModifier);
}

void BM_RefillChart(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const bool noisy = state.range(1) != 0;
    const std::vector<QPointF> points = curve(n, noisy);
    const QList<QPointF> list(points.begin(), points.end());
    Window window;
    window.fill(points);
    BareChart bare(window.w->Chart1->size());
    std::vector<double> program, limit;
    for (auto _ : state) {
        // The reference empty first, so that every refill really changes
        // it; the chart refills from the document whatever it showed.
        bare.series->clear();
        paintNow(window.counter);
        paintNow(bare.counter);
        settle(window.counter, bare.counter);

        const double t = timed([&] {
            window.w->RedrawGraph1();
            paintNow(window.counter);
        });
        settle(window.counter, bare.counter);
        const double b = timed([&] {
            bare.refill(list);
            paintNow(bare.counter);
        });
        program.push_back(t);
        limit.push_back(b);
        state.SetIterationTime(t);
    }
    state.SetLabel(noisy ? "noisy" : "smooth");
    report(state, program, limit);
}

void BM_DragStep(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const bool noisy = state.range(1) != 0;
    const std::vector<QPointF> points = curve(n, noisy);
    const QList<QPointF> list(points.begin(), points.end());
    Window window;
    window.fill(points);
    window.w->RedrawGraph1();
    paintNow(window.counter);
    BareChart bare(window.w->Chart1->size());
    bare.refill(list);
    paintNow(bare.counter);

    // The point meant: of the points on the pixel of the middle one, the
    // last, whose marker is on top and which a press there picks.
    GraphChart *chart = window.w->Chart1;
    ChartGraph *graph = window.w->Chart1->graph1();
    const QPoint start = chart->pointPos(graph, n / 2);
    qsizetype meant = -1;
    for (qsizetype i = 0; i < graph->count(); ++i)
        if (chart->pointPos(graph, i) == start)
            meant = i;
    auto press = mouse(QEvent::MouseButtonPress, start);
    QCoreApplication::sendEvent(chart, &press);
    if (!window.w->document().selection().dragging || window.w->document().selection().index != meant) {
        state.SkipWithError("the press did not pick the point");
        return;
    }

    std::vector<double> program, limit;
    int step = 0;
    for (auto _ : state) {
        const QPoint to = start + QPoint(0, (step++ % 2 == 0) ? -20 : 20);
        settle(window.counter, bare.counter);
        const double t = timed([&] {
            auto move = mouse(QEvent::MouseMove, to);
            QCoreApplication::sendEvent(chart, &move);
            paintNow(window.counter);
        });
        const QPointF value = chart->valueAt(to);
        settle(window.counter, bare.counter);
        const double b = timed([&] {
            bare.series->replace(int(meant), value);
            paintNow(bare.counter);
        });
        program.push_back(t);
        limit.push_back(b);
        state.SetIterationTime(t);
    }
    auto release = mouse(QEvent::MouseButtonRelease, start);
    QCoreApplication::sendEvent(chart, &release);
    state.SetLabel(noisy ? "noisy" : "smooth");
    report(state, program, limit);
}

// The press that starts a drag: the chart draws the frame without the
// point and finds which neighbours' markers show, until the press has been
// handled (the window selects the point). The release, which draws the
// whole frame again, is not timed. Beside it, the bare chart's repaint
// after one point moved.
void BM_PressPoint(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const bool noisy = state.range(1) != 0;
    const std::vector<QPointF> points = curve(n, noisy);
    const QList<QPointF> list(points.begin(), points.end());
    Window window;
    window.fill(points);
    window.w->RedrawGraph1();
    paintNow(window.counter);
    BareChart bare(window.w->Chart1->size());
    bare.refill(list);
    paintNow(bare.counter);

    GraphChart *chart = window.w->Chart1;
    const QPoint start = chart->pointPos(chart->graph1(), n / 2);
    std::vector<double> program, limit;
    int step = 0;
    for (auto _ : state) {
        settle(window.counter, bare.counter);
        const double t = timed([&] {
            auto press = mouse(QEvent::MouseButtonPress, start);
            QCoreApplication::sendEvent(chart, &press);
            QCoreApplication::processEvents();
        });
        if (!window.w->document().selection().dragging) {
            state.SkipWithError("the press did not pick a point");
            return;
        }
        auto release = mouse(QEvent::MouseButtonRelease, start);
        QCoreApplication::sendEvent(chart, &release);
        paintNow(window.counter);
        settle(window.counter, bare.counter);
        const double b = timed([&] {
            bare.series->replace(int(n / 2), points[size_t(n / 2)] + QPointF(0, (step++ % 2 == 0) ? 1 : 0));
            paintNow(bare.counter);
        });
        program.push_back(t);
        limit.push_back(b);
        state.SetIterationTime(t);
    }
    state.SetLabel(noisy ? "noisy" : "smooth");
    report(state, program, limit);
}

} // namespace

int main(int argc, char **argv)
{
    // Smooth (0) and noisy (1) points at each size; fewer iterations where
    // the reference takes seconds.
    struct Size {
        int points, refills, drags;
    };
    for (const char *name : { "BM_RefillChart", "BM_DragStep", "BM_PressPoint" }) {
        for (const Size &size :
            { Size { 1000, 20, 20 }, Size { 10000, 10, 30 }, Size { 100000, 5, 30 }, Size { 1000000, 2, 3 } }) {
            const std::string_view which = name;
            const bool refill = which == "BM_RefillChart";
            benchmark::RegisterBenchmark(name,
                refill                   ? BM_RefillChart
                    : which == "BM_DragStep" ? BM_DragStep
                                             : BM_PressPoint)
                ->Args({ size.points, 0 })
                ->Args({ size.points, 1 })
                ->Iterations(refill ? size.refills : size.drags)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return bench::runWithApplication(argc, argv);
}
