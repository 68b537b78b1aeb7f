#include "plot/PlotGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int toInt(double v)
{
    return int(std::clamp(std::floor(v), double(INT_MIN / 2), double(INT_MAX / 2)));
}

} // namespace

QPoint pixelOf(QPointF at)
{
    return { toInt(at.x()), toInt(at.y()) };
}

bool clipSegment(QPointF &a, QPointF &b, const QRectF &clip)
{
    if (clip.contains(a) && clip.contains(b))
        return true;
    const double x0 = a.x(), y0 = a.y(), dx = b.x() - x0, dy = b.y() - y0;
    double t0 = 0, t1 = 1;
    const auto edge = [&t0, &t1](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, x0 - clip.left()) || !edge(dx, clip.right() - x0) || !edge(-dy, y0 - clip.top())
        || !edge(dy, clip.bottom() - y0))
        return false;
    const QPointF from(x0 + t0 * dx, y0 + t0 * dy), to(x0 + t1 * dx, y0 + t1 * dy);
    a = from;
    b = to;
    return true;
}

namespace {

// The line through the vertices given, as segments clipped to `clip`.
struct SegmentSink {
    SegmentSink(const QRectF &clip, std::vector<QLineF> &out)
        : clip(clip)
        , out(out)
    {
    }
    const QRectF &clip;
    std::vector<QLineF> &out;
    bool havePrevious = false;
    QPointF previous;

    void vertex(double x, double y)
    {
        const QPointF v(x, y);
        if (havePrevious && v != previous) {
            QPointF a = previous, b = v;
            if (clipSegment(a, b, clip))
                out.emplace_back(a, b);
        }
        previous = v;
        havePrevious = true;
    }
};

// A run of consecutive points within one pixel column: its first, lowest,
// highest and last point.
struct ColumnRun {
    struct Vertex {
        double x, y;
        qsizetype index;
    };
    bool inRun = false;
    double column = 0;
    Vertex first {}, low {}, high {}, last {};

    void flush(SegmentSink &sink)
    {
        if (!inRun)
            return;
        inRun = false;
        sink.vertex(first.x, first.y);
        const Vertex *a = &low, *b = &high;
        if (a->index > b->index)
            std::swap(a, b);
        if (a->index != first.index && a->index != last.index)
            sink.vertex(a->x, a->y);
        if (b->index != first.index && b->index != last.index && b->index != a->index)
            sink.vertex(b->x, b->y);
        if (last.index != first.index)
            sink.vertex(last.x, last.y);
    }
    void add(double x, double y, qsizetype i, double col, SegmentSink &sink)
    {
        if (inRun && col == column) {
            if (y < low.y)
                low = { x, y, i };
            if (y > high.y)
                high = { x, y, i };
            last = { x, y, i };
        } else {
            flush(sink);
            inRun = true;
            column = col;
            first = low = high = last = { x, y, i };
        }
    }
};

// The grid made ready for a call over `count` points on an area of w x h:
// stamps above those of every earlier call.
void prepareGrid(MarkerGrid &grid, qsizetype count, int w, int h)
{
    const size_t cells = size_t(w) * size_t(h);
    if (grid.owner.size() != cells || quint64(grid.top) + quint64(count) + 1 >= quint64(UINT32_MAX)) {
        grid.owner.assign(cells, 0);
        grid.top = 0;
    }
    grid.base = grid.top;
    grid.top = grid.base + quint32(count);
    grid.owns.resize(size_t(count));
}

// The one pass: the line (Line) and the owner of each pixel (Markers).
template <bool Line, bool Markers>
void onePass(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &plotMap,
    SegmentSink &sink, Thinning thinning, qsizetype skip, const QRect &area, MarkerGrid &grid)
{
    const PixelMap map(plotMap);
    ColumnRun run;
    const int cpp = thinning.columnsPerPixel;
    const bool decimate = thinning.decimate;

    const double areaLeft = area.left(), areaTop = area.top();
    const int w = area.width(), h = area.height();
    quint32 *owner = Markers ? grid.owner.data() : nullptr;
    quint8 *owns = Markers ? grid.owns.data() : nullptr;
    const quint32 base = grid.base;
    quint32 lastCell = 0;
    qsizetype lastOwner = -1;

    for (qsizetype i = first; i < last; ++i) {
        const double x = map.px(xs[i]), y = map.py(ys[i]);
        if constexpr (Markers) {
            // The last point on a pixel owns it: the points before it on the
            // same pixel give it up, most often the one just before.
            const double cx = std::floor(x) - areaLeft, cy = std::floor(y) - areaTop;
            if (cx >= 0 && cy >= 0 && cx < w && cy < h && i != skip) { // NaN fails too
                const quint32 cell = quint32(cy) * quint32(w) + quint32(cx);
                if (lastOwner >= 0 && cell == lastCell) {
                    owns[lastOwner] = 0;
                } else {
                    if (lastOwner >= 0)
                        owner[lastCell] = base + 1 + quint32(lastOwner);
                    if (const quint32 before = owner[cell]; before > base)
                        owns[before - base - 1] = 0;
                    lastCell = cell;
                }
                owns[i] = 1;
                lastOwner = i;
            } else {
                owns[i] = 0;
            }
        }
        if constexpr (Line) {
            if (i == skip || !std::isfinite(x) || !std::isfinite(y)) {
                run.flush(sink);
                sink.havePrevious = false;
                continue;
            }
            if (!decimate) {
                sink.vertex(x, y);
                continue;
            }
            run.add(x, y, i, std::floor(cpp == 1 ? x : x * cpp), sink);
        }
    }
    if constexpr (Line)
        run.flush(sink);
    if constexpr (Markers) {
        if (lastOwner >= 0)
            owner[lastCell] = base + 1 + quint32(lastOwner);
    }
}

void collectOwners(const MarkerGrid &grid, qsizetype count, std::vector<qsizetype> &out)
{
    const quint8 *owns = grid.owns.data();
    for (qsizetype i = 0; i < count; ++i)
        if (owns[i])
            out.push_back(i);
}

} // namespace

void lineSegments(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &map,
    const QRectF &clip, std::vector<QLineF> &out, bool decimate, int columnsPerPixel)
{
    SegmentSink sink { clip, out };
    MarkerGrid none;
    onePass<true, false>(xs, ys, first, last, map, sink, { decimate, columnsPerPixel }, -1, QRect(), none);
}

void markerPoints(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRect &area,
    qsizetype skip, MarkerGrid &grid, std::vector<qsizetype> &out)
{
    if (area.isEmpty())
        return;
    prepareGrid(grid, count, area.width(), area.height());
    std::vector<QLineF> unused;
    SegmentSink sink { QRectF(), unused };
    onePass<false, true>(xs, ys, 0, count, map, sink, {}, skip, area, grid);
    collectOwners(grid, count, out);
}

void graphGeometry(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRectF &clip,
    Thinning thinning, qsizetype skip, std::vector<QLineF> &segments, const QRect &area, MarkerGrid &grid,
    std::vector<qsizetype> *markers)
{
    SegmentSink sink { clip, segments };
    if (!markers || area.isEmpty()) {
        onePass<true, false>(xs, ys, 0, count, map, sink, thinning, skip, area, grid);
        return;
    }
    prepareGrid(grid, count, area.width(), area.height());
    onePass<true, true>(xs, ys, 0, count, map, sink, thinning, skip, area, grid);
    collectOwners(grid, count, *markers);
}
