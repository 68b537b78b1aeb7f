// Chart1 of the real main window, offscreen, at the size it has on a
// 1920 x 1080 screen: a refill of graph 1 from its point list with the
// repaint that follows, a pan step and a wheel step of the view (until the
// repaint has arrived), one drag step of a point (mouse events on the
// chart, as a user's drag sends them, until the repaint has arrived), and
// the press that starts a drag (until the press has been handled). Smooth
// points (a sine), noisy ones (the sine with ±10 of noise) and uniform noise
// over the whole plot area, 1e3 to 1e7 of them.
//
// Beside each, in the same run, a bare reference of the same work. For a
// refill and a view step: the bare decimated painter, one min/max pass per
// pixel column over the same arrays of X and Y and one drawPolyline of about
// four vertices a column onto a picture of the chart's size (the floor of a
// chart that draws every point's line). A view step is also put beside that
// painter over 1e5 points (`ratio_1e5`): a step at 1e7 is to cost no more
// than twice that.
//
// The reported time is the program's mean; `bare_ms` is the reference's mean
// and `ratio` program / bare; `median_ms` and `bare_median_ms` are the
// medians, which a step held up by the other work of a shared machine does
// not move; `ratio_median` is the ratio of the medians.
//
// The press and the drag step are measured against two bare painters of the
// same points on a picture of the chart's size (BarePainters): the decimated
// frame, the floor a press is measured against, and the line through every
// point with the chart's pen, a repaint that keeps every point, which a drag
// step is measured against. Targets: a press within 2 bare decimated frames,
// a drag step within 0.05 of the bare polyline.

#include "BenchSupport.h"

#include "app/Form_Glavn.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

// Lets the chart finish what its last step left queued or put on a timer.
void settle(PaintCounter &counter)
{
    for (int rounds = 0; rounds < 100; ++rounds) {
        const int paints = counter.paints;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (counter.paints == paints)
            return;
    }
}

// The points of a kind: 0 a sine, 1 the sine with uniform noise of ±10,
// 2 uniform noise over the whole range of 0 to 100.
std::vector<QPointF> curve(qint64 n, int kind)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> noise(-10, 10), anywhere(0, 100);
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        const double sine = 50 + 40 * std::sin(double(i) * 20 / double(n));
        points.emplace_back(double(i), kind == 2 ? anywhere(random) : kind == 1 ? sine + noise(random) : sine);
    }
    return points;
}

const char *kindName(int kind)
{
    return kind == 2 ? "uniform" : kind == 1 ? "noisy" : "smooth";
}

// The bare decimated painter: per pixel column of a picture of the chart's
// size the first, lowest, highest and last point, in one pass over the
// arrays, drawn as one antialiased polyline.
struct BarePainter {
    QImage image;
    std::vector<QPointF> vertices;
    explicit BarePainter(QSize size)
        : image(size, QImage::Format_ARGB32_Premultiplied)
    {
    }
    void paint(const std::vector<double> &xs, const std::vector<double> &ys, const AxisRange &x, const AxisRange &y)
    {
        image.fill(Qt::white);
        const double h = image.height(), sx = image.width() / x.span(), sy = h / y.span();
        vertices.clear();
        bool inColumn = false;
        double column = 0;
        QPointF first, low, high, last;
        const auto flush = [&] {
            if (inColumn)
                vertices.insert(vertices.end(), { first, low, high, last });
        };
        for (size_t i = 0; i < xs.size(); ++i) {
            const QPointF at((xs[i] - x.lo) * sx, h - (ys[i] - y.lo) * sy);
            const double c = std::floor(at.x());
            if (inColumn && c == column) {
                if (at.y() < low.y())
                    low = at;
                if (at.y() > high.y())
                    high = at;
                last = at;
            } else {
                flush();
                inColumn = true;
                column = c;
                first = low = high = last = at;
            }
        }
        flush();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xDC, 0x14, 0x3C), 1));
        painter.drawPolyline(vertices.data(), int(vertices.size()));
    }
};

// The arrays of X and Y of the points, as the bare painter reads them.
struct Arrays {
    std::vector<double> xs, ys;
    explicit Arrays(const std::vector<QPointF> &points)
    {
        xs.reserve(points.size());
        ys.reserve(points.size());
        for (const QPointF &p : points) {
            xs.push_back(p.x());
            ys.push_back(p.y());
        }
    }
};

// The bare painters the press and the drag step are measured against: the
// points as two arrays and a picture of the chart's size, drawn with no
// axes, texts, legend or markers.
struct BarePainters : Arrays {
    QImage image;
    double x0 = 0, sx = 1, y0 = 0, sy = 1;
    BarePainters(const std::vector<QPointF> &points, QSize size)
        : Arrays(points)
        , image(size, QImage::Format_ARGB32_Premultiplied)
    {
        const auto [loX, hiX] = std::minmax_element(xs.begin(), xs.end());
        const auto [loY, hiY] = std::minmax_element(ys.begin(), ys.end());
        x0 = *loX;
        sx = (size.width() - 1) / std::max(1e-300, *hiX - *loX);
        y0 = *hiY;
        sy = (size.height() - 1) / std::max(1e-300, *hiY - *loY);
    }
    // The bare decimated frame: one pass over the points, and per pixel
    // column the first, lowest, highest and last of the points on it, in
    // list order, joined by 2-pixel segments over white (drawn as separate
    // segments, the quickest way Qt draws such a line).
    void decimatedFrame()
    {
        std::vector<QPointF> vertices;
        vertices.reserve(size_t(image.width()) * 4 + 4);
        const size_t n = xs.size();
        size_t first = 0;
        while (first < n) {
            const int column = int((xs[first] - x0) * sx);
            size_t low = first, high = first, last = first;
            for (size_t i = first + 1; i < n && int((xs[i] - x0) * sx) == column; ++i) {
                if (ys[i] < ys[low])
                    low = i;
                if (ys[i] > ys[high])
                    high = i;
                last = i;
            }
            const size_t order[4] = { first, std::min(low, high), std::max(low, high), last };
            for (size_t k = 0; k < 4; ++k)
                if (k == 0 || order[k] != order[k - 1])
                    vertices.emplace_back((xs[order[k]] - x0) * sx, (y0 - ys[order[k]]) * sy);
            first = last + 1;
        }
        std::vector<QLineF> segments;
        segments.reserve(vertices.size());
        for (size_t i = 1; i < vertices.size(); ++i)
            segments.emplace_back(vertices[i - 1], vertices[i]);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Antialiased unless the line is a band of noise (more segments than
        // twice the columns), whose edges antialiasing cannot show.
        painter.setRenderHint(QPainter::Antialiasing, segments.size() <= 2 * size_t(image.width()));
        painter.setPen(QPen(QColor(0xDC, 0x14, 0x3C), 2));
        painter.drawLines(segments.data(), int(segments.size()));
    }
    // The bare repaint of every point: the segment from each point to the
    // next, drawn with the chart's 2-pixel pen as the chart draws a dense
    // line (separate segments, no antialiasing), over white.
    void polyline()
    {
        std::vector<QLineF> segments(xs.size() > 0 ? xs.size() - 1 : 0);
        QPointF previous((xs[0] - x0) * sx, (y0 - ys[0]) * sy);
        for (size_t i = 1; i < xs.size(); ++i) {
            const QPointF at((xs[i] - x0) * sx, (y0 - ys[i]) * sy);
            segments[i - 1] = QLineF(previous, at);
            previous = at;
        }
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0xDC, 0x14, 0x3C), 2));
        painter.drawLines(segments.data(), int(segments.size()));
    }
};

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
    // The points filled in and drawn: the chart as the user sees it.
    void show(const std::vector<QPointF> &points)
    {
        fill(points);
        w->RedrawGraph1();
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
    state.counters["ratio_median"] = medianMs(program) / medianMs(bare);
}

QMouseEvent mouse(QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(pos), QPointF(pos), Qt::LeftButton, buttons, Qt::NoModifier);
}

void BM_RefillChart(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const int kind = int(state.range(1));
    Window window;
    std::optional<Arrays> arrays;
    {
        const std::vector<QPointF> points = curve(n, kind);
        window.fill(points);
        arrays.emplace(points);
    }
    GraphChart *chart = window.w->Chart1;
    BarePainter bare(chart->size());
    std::vector<double> program, limit;
    for (auto _ : state) {
        settle(window.counter);
        const double t = timed([&] {
            window.w->RedrawGraph1();
            paintNow(window.counter);
        });
        const double b = timed([&] { bare.paint(arrays->xs, arrays->ys, chart->xRange(), chart->yRange()); });
        program.push_back(t);
        limit.push_back(b);
        state.SetIterationTime(t);
    }
    state.SetLabel(kindName(kind));
    report(state, program, limit);
}

// A step of the view at the keys' and the wheel's pace: a pan by a tenth of
// the view (as an arrow key) or a wheel notch in or out about the middle,
// taking turns, until the repaint has arrived.
void BM_ViewStep(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const int kind = int(state.range(1));
    const bool wheel = state.range(2) != 0;
    Window window;
    std::optional<Arrays> arrays;
    {
        const std::vector<QPointF> points = curve(n, kind);
        window.fill(points);
        arrays.emplace(points);
    }
    const Arrays small(curve(100000, kind));
    GraphChart *chart = window.w->Chart1;
    window.w->RedrawGraph1();
    paintNow(window.counter);
    if (!wheel)
        chart->zoomIn(); // a view that can move both ways
    paintNow(window.counter);
    BarePainter bare(chart->size());
    const AxisRange smallX = paddedRange(0, 99999), smallY = paddedRange(0, 100);
    std::vector<double> program, limit, limitSmall;
    int step = 0;
    for (auto _ : state) {
        const bool forth = step++ % 2 == 0;
        settle(window.counter);
        const double t = timed([&] {
            if (wheel)
                forth ? chart->zoomIn() : chart->zoomOut();
            else
                chart->panBy(forth ? 0.1 : -0.1, 0);
            paintNow(window.counter);
        });
        const double b = timed([&] { bare.paint(arrays->xs, arrays->ys, chart->xRange(), chart->yRange()); });
        const double s = timed([&] { bare.paint(small.xs, small.ys, smallX, smallY); });
        program.push_back(t);
        limit.push_back(b);
        limitSmall.push_back(s);
        state.SetIterationTime(t);
    }
    state.SetLabel(std::string(kindName(kind)) + (wheel ? ", wheel" : ", pan"));
    report(state, program, limit);
    state.counters["bare_1e5_median_ms"] = medianMs(limitSmall);
    state.counters["ratio_1e5"] = medianMs(program) / medianMs(limitSmall);
}

void BM_DragStep(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const int kind = int(state.range(1));
    const std::vector<QPointF> points = curve(n, kind);
    Window window;
    window.show(points);
    BarePainters bare(points, window.w->Chart1->size());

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

    std::vector<double> program, limit, frames;
    int step = 0;
    for (auto _ : state) {
        const QPoint to = start + QPoint(0, (step++ % 2 == 0) ? -20 : 20);
        paintNow(window.counter);
        const double t = timed([&] {
            auto move = mouse(QEvent::MouseMove, to);
            QCoreApplication::sendEvent(chart, &move);
            paintNow(window.counter);
        });
        program.push_back(t);
        limit.push_back(timed([&] { bare.polyline(); }));
        frames.push_back(timed([&] { bare.decimatedFrame(); }));
        state.SetIterationTime(t);
    }
    auto release = mouse(QEvent::MouseButtonRelease, start);
    QCoreApplication::sendEvent(chart, &release);
    state.SetLabel(kindName(kind));
    report(state, program, limit);
    state.counters["frame_median_ms"] = medianMs(frames);
}

// The press that starts a drag: the chart finds the point, makes the frame
// without it and finds which neighbours' markers show, until the press has
// been handled (the window selects the point). The release, which draws the
// whole frame again, is not timed. Beside it, the bare decimated frame of
// the same points; `ratio` is press / frame.
void BM_PressPoint(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const int kind = int(state.range(1));
    const std::vector<QPointF> points = curve(n, kind);
    Window window;
    window.show(points);
    BarePainters bare(points, window.w->Chart1->size());

    GraphChart *chart = window.w->Chart1;
    const QPoint start = chart->pointPos(chart->graph1(), n / 2);
    std::vector<double> program, limit;
    for (auto _ : state) {
        paintNow(window.counter);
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
        program.push_back(t);
        limit.push_back(timed([&] { bare.decimatedFrame(); }));
        state.SetIterationTime(t);
    }
    state.SetLabel(kindName(kind));
    report(state, program, limit);
}


} // namespace

int main(int argc, char **argv)
{
    // Fewer iterations where a step takes long.
    struct Size {
        int points, iterations;
    };
    for (const Size &size :
        { Size { 1000, 20 }, Size { 10000, 10 }, Size { 100000, 5 }, Size { 1000000, 3 }, Size { 10000000, 2 } }) {
        for (int kind : { 0, 1, 2 })
            benchmark::RegisterBenchmark("BM_RefillChart", BM_RefillChart)
                ->Args({ size.points, kind })
                ->Iterations(size.iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    for (const Size &size : { Size { 100000, 10 }, Size { 1000000, 6 }, Size { 10000000, 4 } }) {
        for (int wheel : { 0, 1 })
            for (int kind : { 0, 2 })
                benchmark::RegisterBenchmark("BM_ViewStep", BM_ViewStep)
                    ->Args({ size.points, kind, wheel })
                    ->Iterations(size.iterations)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
    }
    // The drag step and the press: smooth points (0) and uniform noise (2).
    for (const char *name : { "BM_DragStep", "BM_PressPoint" }) {
        const bool drag = std::string_view(name) == "BM_DragStep";
        // At 1e7 the bare line of every point takes about a minute on noise.
        for (const Size &size : { Size { 100000, 30 }, Size { 1000000, 10 }, Size { 10000000, 3 } }) {
            benchmark::RegisterBenchmark(name, drag ? BM_DragStep : BM_PressPoint)
                ->Args({ size.points, 0 })
                ->Args({ size.points, 2 })
                ->Iterations(drag && size.points < 10000000 ? size.iterations * 2 : size.iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return bench::runWithApplication(argc, argv);
}
