#include "plot/PlotGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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
    grid.candidates.clear();
}

// The one pass: the line (Line) and the owner of each pixel (Markers),
// reading whole buckets of `detail` where they give what their points give.
template <bool Line, bool Markers>
void onePass(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &plotMap,
    SegmentSink &sink, Thinning thinning, qsizetype skip, const QRect &area, MarkerGrid &grid,
    const LineDetail *detail, std::vector<qsizetype> *markers)
{
    const PixelMap map(plotMap);
    ColumnRun run;
    const int cpp = thinning.columnsPerPixel;
    const bool decimate = thinning.decimate;
    const auto columnOf = [cpp](double x) { return std::floor(cpp == 1 ? x : x * cpp); };

    const double areaLeft = area.left(), areaTop = area.top();
    const int w = area.width(), h = area.height();
    quint32 *owner = Markers ? grid.owner.data() : nullptr;
    std::vector<quint32> &candidates = grid.candidates;
    const quint32 base = grid.base;
    quint32 lastCell = 0;
    qsizetype lastOwner = -1;

    // The last point on a pixel owns it: the points before it on the same
    // pixel, most often the one just before. Each run of points on one
    // pixel leaves its last point as a candidate, and its stamp on the
    // pixel; a candidate whose stamp a later run overwrote owns nothing.
    const auto own = [&](qsizetype i, quint32 cell) {
        if (lastOwner >= 0 && cell == lastCell) {
            candidates.back() = quint32(i);
        } else {
            if (lastOwner >= 0)
                owner[lastCell] = base + 1 + quint32(lastOwner);
            candidates.push_back(quint32(i));
            lastCell = cell;
        }
        lastOwner = i;
    };

    const auto cellOf = [&](qsizetype i) {
        const double cx = std::floor(map.px(xs[i])) - areaLeft, cy = std::floor(map.py(ys[i])) - areaTop;
        return quint32(cy) * quint32(w) + quint32(cx);
    };

    const auto point = [&](qsizetype i) {
        const double x = map.px(xs[i]), y = map.py(ys[i]);
        if constexpr (Markers) {
            const double cx = std::floor(x) - areaLeft, cy = std::floor(y) - areaTop;
            if (cx >= 0 && cy >= 0 && cx < w && cy < h && i != skip) // NaN fails too
                own(i, quint32(cy) * quint32(w) + quint32(cx));
        }
        if constexpr (Line) {
            if (i == skip || !std::isfinite(x) || !std::isfinite(y)) {
                run.flush(sink);
                sink.havePrevious = false;
                return;
            }
            if (!decimate) {
                sink.vertex(x, y);
                return;
            }
            run.add(x, y, i, columnOf(x), sink);
        }
    };

    // A bucket of points [s, e) read whole, when it gives what its points
    // give: for the line, all its points in one column, its lowest and its
    // highest each on a pixel height of their own (so that no other point
    // would stand in for them); for the markers, all of it outside the
    // area, on one pixel (whose owner is then its last point), or in one
    // column with Y going one way (the owners found by halving the bucket).
    const auto wholeBucket = [&](const LineDetail::Bucket &b, qsizetype s, qsizetype e) {
        if (!b.finite)
            return false;
        const double x0 = map.px(b.xMin), x1 = map.px(b.xMax);
        const double top = map.py(b.yMax), bottom = map.py(b.yMin);
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(top) || !std::isfinite(bottom))
            return false;
        const double column = columnOf(x0);
        if constexpr (Line) {
            if (column != columnOf(x1) || map.py(b.yBelowMax) == top || map.py(b.yAboveMin) == bottom)
                return false;
        }
        if constexpr (Markers) {
            const double cx0 = std::floor(x0) - areaLeft, cx1 = std::floor(x1) - areaLeft;
            const double cy0 = std::floor(top) - areaTop, cy1 = std::floor(bottom) - areaTop;
            const bool outside = cx1 < 0 || cy1 < 0 || cx0 >= w || cy0 >= h;
            if (cx0 == cx1 && cy0 == cy1 && !outside) {
                own(e - 1, quint32(cy0) * quint32(w) + quint32(cx0));
            } else if (!outside) {
                if (cx0 != cx1 || !(b.rising || b.falling))
                    return false;
                // One column, Y in one direction: the points on each pixel
                // stand together, and the last of them is found by halving.
                const auto rowOf = [&](double y) { return std::floor(map.py(y)) - areaTop; };
                const double lastRow = rowOf(b.yLast);
                double row = rowOf(ys[s]);
                for (qsizetype k = s;;) {
                    qsizetype lastOnRow = e - 1;
                    double next = lastRow;
                    if (row != lastRow) {
                        // On a smooth line the pixel heights grow about evenly
                        // with the index: a guess from the positions at both
                        // ends takes the first steps, halving the rest (each
                        // step a read from far away in the points).
                        qsizetype lo = k, hi = e - 1; // on `row`, and past it
                        double yLo = map.py(ys[lo]), yHi = map.py(b.yLast);
                        const double edge = areaTop + (lastRow > row ? row + 1 : row);
                        for (int step = 0; hi - lo > 1; ++step) {
                            qsizetype mid = lo + (hi - lo) / 2;
                            if (step < 3 && yHi != yLo) {
                                const double guess = double(lo) + double(hi - lo) * (edge - yLo) / (yHi - yLo);
                                if (guess > double(lo) && guess < double(hi))
                                    mid = std::clamp<qsizetype>(qsizetype(guess), lo + 1, hi - 1);
                            }
                            const double y = map.py(ys[mid]);
                            if (const double r = std::floor(y) - areaTop; r == row) {
                                lo = mid;
                                yLo = y;
                            } else {
                                hi = mid;
                                yHi = y;
                                next = r;
                            }
                        }
                        lastOnRow = lo;
                    }
                    if (row >= 0 && row < h)
                        own(lastOnRow, quint32(row) * quint32(w) + quint32(cx0));
                    if (lastOnRow == e - 1)
                        break;
                    k = lastOnRow + 1;
                    row = next;
                }
            }
        }
        if constexpr (Line) {
            const ColumnRun::Vertex low { map.px(b.xAtMax), top, b.atMax };
            const ColumnRun::Vertex high { map.px(b.xAtMin), bottom, b.atMin };
            const ColumnRun::Vertex end { map.px(b.xLast), map.py(b.yLast), e - 1 };
            if (run.inRun && column == run.column) {
                if (low.y < run.low.y)
                    run.low = low;
                if (high.y > run.high.y)
                    run.high = high;
            } else {
                run.flush(sink);
                run.inRun = true;
                run.column = column;
                run.first = { map.px(xs[s]), map.py(ys[s]), s };
                run.low = low;
                run.high = high;
            }
            run.last = end;
        }
        return true;
    };

    // Buckets serve the thinned line only, and a range from the first point.
    const bool buckets = detail && (!Line || decimate) && last <= detail->count();
    constexpr qsizetype Small = qsizetype(1) << LineDetail::FirstShift;
    qsizetype i = first;
    while (i < last) {
        if (buckets && i + Small <= last) {
            // The largest bucket that starts here and gives what its points give.
            bool whole = false;
            for (int level = LineDetail::Levels - 1; level >= 0 && !whole; --level) {
                const int shift = LineDetail::shift(level);
                const qsizetype size = qsizetype(1) << shift, index = i >> shift;
                if ((i & (size - 1)) != 0 || index >= detail->buckets(level) || i + size > last
                    || (skip >= i && skip < i + size))
                    continue;
                if (wholeBucket(detail->bucket(level, index), i, i + size)) {
                    i += size;
                    whole = true;
                }
            }
            if (whole)
                continue;
            for (const qsizetype end = std::min(last, (i & ~(Small - 1)) + Small); i < end; ++i)
                point(i);
            continue;
        }
        point(i);
        ++i;
    }
    if constexpr (Line)
        run.flush(sink);
    if constexpr (Markers) {
        if (lastOwner >= 0)
            owner[lastCell] = base + 1 + quint32(lastOwner);
        if (markers)
            for (const quint32 c : candidates)
                if (owner[cellOf(c)] == base + 1 + c)
                    markers->push_back(c);
    }
}

} // namespace

void lineSegments(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &map,
    const QRectF &clip, std::vector<QLineF> &out, bool decimate, int columnsPerPixel)
{
    SegmentSink sink { clip, out };
    MarkerGrid none;
    onePass<true, false>(xs, ys, first, last, map, sink, { decimate, columnsPerPixel }, -1, QRect(), none, nullptr, nullptr);
}

void markerPoints(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRect &area,
    qsizetype skip, MarkerGrid &grid, std::vector<qsizetype> &out)
{
    if (area.isEmpty())
        return;
    prepareGrid(grid, count, area.width(), area.height());
    std::vector<QLineF> unused;
    SegmentSink sink { QRectF(), unused };
    onePass<false, true>(xs, ys, 0, count, map, sink, {}, skip, area, grid, nullptr, &out);
}

void graphGeometry(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRectF &clip,
    Thinning thinning, qsizetype skip, std::vector<QLineF> &segments, const QRect &area, MarkerGrid &grid,
    std::vector<qsizetype> *markers, const LineDetail *detail)
{
    SegmentSink sink { clip, segments };
    if (!markers || area.isEmpty()) {
        onePass<true, false>(xs, ys, 0, count, map, sink, thinning, skip, area, grid, detail, nullptr);
        return;
    }
    prepareGrid(grid, count, area.width(), area.height());
    onePass<true, true>(xs, ys, 0, count, map, sink, thinning, skip, area, grid, detail, markers);
}
