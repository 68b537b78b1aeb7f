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

void lineSegments(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &map,
    const QRectF &clip, std::vector<QLineF> &out, bool decimate, int columnsPerPixel)
{
    bool havePrevious = false;
    QPointF previous;
    const auto vertex = [&](QPointF v) {
        if (havePrevious && v != previous) {
            QPointF a = previous, b = v;
            if (clipSegment(a, b, clip))
                out.emplace_back(a, b);
        }
        previous = v;
        havePrevious = true;
    };

    struct Vertex {
        QPointF at;
        qsizetype index;
    };
    bool inRun = false;
    double runColumn = 0;
    Vertex runFirst {}, runLow {}, runHigh {}, runLast {};
    const auto flush = [&] {
        if (!inRun)
            return;
        inRun = false;
        vertex(runFirst.at);
        const Vertex *a = &runLow, *b = &runHigh;
        if (a->index > b->index)
            std::swap(a, b);
        if (a->index != runFirst.index && a->index != runLast.index)
            vertex(a->at);
        if (b->index != runFirst.index && b->index != runLast.index && b->index != a->index)
            vertex(b->at);
        if (runLast.index != runFirst.index)
            vertex(runLast.at);
    };

    for (qsizetype i = first; i < last; ++i) {
        const QPointF at = map.toPixel(xs[i], ys[i]);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y())) {
            flush();
            havePrevious = false;
            continue;
        }
        if (!decimate) {
            vertex(at);
            continue;
        }
        const double column = std::floor(columnsPerPixel == 1 ? at.x() : at.x() * columnsPerPixel);
        if (inRun && column == runColumn) {
            if (at.y() < runLow.at.y())
                runLow = { at, i };
            if (at.y() > runHigh.at.y())
                runHigh = { at, i };
            runLast = { at, i };
        } else {
            flush();
            inRun = true;
            runColumn = column;
            runFirst = runLow = runHigh = runLast = { at, i };
        }
    }
    flush();
}

void markerPoints(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRect &area,
    qsizetype skip, MarkerGrid &grid, std::vector<qsizetype> &out)
{
    if (area.isEmpty())
        return;
    const int w = area.width(), h = area.height();
    if (grid.owner.size() != size_t(w) * size_t(h))
        grid.owner.assign(size_t(w) * size_t(h), -1);
    grid.cells.resize(size_t(count));
    qint32 *owner = grid.owner.data(), *cells = grid.cells.data();
    // The pixel of each point, and the last point on each pixel.
    const double left = area.left(), top = area.top();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF at = map.toPixel(xs[i], ys[i]);
        const double px = std::floor(at.x()) - left, py = std::floor(at.y()) - top;
        if (!(px >= 0 && py >= 0 && px < w && py < h) || i == skip) { // NaN fails too
            cells[i] = -1;
            continue;
        }
        cells[i] = qint32(py) * w + qint32(px);
        owner[cells[i]] = qint32(i);
    }
    for (qsizetype i = 0; i < count; ++i)
        if (cells[i] >= 0 && owner[cells[i]] == qint32(i))
            out.push_back(i);
    for (qsizetype i = 0; i < count; ++i) // ready for the next call
        if (cells[i] >= 0)
            owner[cells[i]] = -1;
}
