// The press that starts a drag: the frame without the dragged point, made
// from the frame with it and the point's neighbourhood.
#include "plot/GraphChart.h"

#include "plot/ChartPainting.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <tuple>

namespace {

// The device pixels of a picture that a rectangle of the chart covers.
QRect devicePixels(const QRect &r, const QImage &image)
{
    const qreal dpr = image.devicePixelRatio();
    const QRectF scaled(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr);
    return scaled.toAlignedRect() & image.rect();
}

// Copies the pixels of `r` (device pixels) from one picture to another of the same size and format.
void copyPixels(QImage &to, const QImage &from, const QRect &r)
{
    const size_t bytes = size_t(r.width()) * size_t(from.depth() / 8);
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(to.scanLine(y) + size_t(r.left()) * size_t(from.depth() / 8),
            from.constScanLine(y) + size_t(r.left()) * size_t(from.depth() / 8), bytes);
}

bool sameSegment(const QLineF &a, const QLineF &b)
{
    return a.x1() == b.x1() && a.y1() == b.y1() && a.x2() == b.x2() && a.y2() == b.y2();
}

} // namespace

void GraphChart::forPointsNear(
    const ChartGraph *graph, const QRect &pixels, const std::function<void(qsizetype, qsizetype)> &scan) const
{
    const LineDetail *detail = detailOf(graph);
    const PixelMap map(currentLayout().map);
    if (!detail || !(map.sx > 0) || !(map.sy > 0)) {
        scan(0, graph->count());
        return;
    }
    // A bucket none of whose points can fall on the pixels: its extremes
    // map outside them, the map being the same monotonic arithmetic as
    // PixelWindow's.
    const double left = pixels.left(), right = double(pixels.right()) + 1;
    const double top = pixels.top(), bottom = double(pixels.bottom()) + 1;
    const auto away = [&](const LineDetail::Bucket &b) {
        return b.finite
            && (map.px(b.xMax) < left || map.px(b.xMin) >= right || map.py(b.yMin) < top || map.py(b.yMax) >= bottom);
    };
    // In list order: whole buckets from the coarsest level down, their
    // points where they may reach the pixels, then the points past the last
    // bucket.
    const auto visit = [&](const auto &self, int level, qsizetype b) -> void {
        if (away(detail->bucket(level, b)))
            return;
        if (level == 0) {
            scan(b << LineDetail::FirstShift, (b + 1) << LineDetail::FirstShift);
            return;
        }
        const qsizetype children = qsizetype(1) << LineDetail::LevelShift;
        for (qsizetype c = b * children; c < (b + 1) * children; ++c)
            self(self, level - 1, c);
    };
    qsizetype from = 0;
    for (int level = LineDetail::Levels - 1; level >= 0; --level) {
        const int shift = LineDetail::shift(level);
        for (qsizetype b = from >> shift; b < detail->buckets(level); ++b)
            visit(visit, level, b);
        from = std::max(from, detail->buckets(level) << shift);
    }
    scan(from, graph->count());
}

qsizetype GraphChart::pointBelow(const ChartGraph *graph, qsizetype index) const
{
    const PlotMap &map = currentLayout().map;
    const PixelWindow pixel(map, QRect(pointPos(graph, index), QSize(1, 1)));
    const double *xs = graph->xs().data(), *ys = graph->ys().data();
    for (qsizetype i = index - 1; i >= 0; --i)
        if (pixel.contains(xs[i], ys[i]))
            return i;
    return -1;
}

void GraphChart::baseByRepaint(const ChartLayout &layout, Drag &drag) const
{
    drag.base = m_background.copy();
    GraphPiece pieces[2];
    {
        QPainter painter(&drag.base);
        framePieces(painter, layout, { drag.graph, drag.index }, pieces);
        paintGraphs(painter, layout, pieces, 2, placeMarks(layout, pieces, 2, painter.device()));
        paintLegend(painter, layout, { drag.graph, drag.index });
    }
    // A neighbour's marker shows when it is the last point of its graph on
    // its pixel, the dragged one aside: when the frame without the point
    // drew it. The frame's markers are in list order.
    const std::vector<qsizetype> &drawn = pieces[drag.graph == m_graph1.get() ? 1 : 0].markers;
    for (qsizetype n : { drag.index - 1, drag.index + 1 })
        if (n >= 0 && std::binary_search(drawn.begin(), drawn.end(), n))
            drag.neighbours.push_back(n);
}

bool GraphChart::baseAround(const ChartLayout &layout, Drag &drag, qsizetype below) const
{
    // The frame without the point differs from the frame with it only where
    // the point's line, marker, mark and legend row were, and where marks
    // that its mark kept out now stand. There the frame is drawn again
    // without the point, from the background and every segment, marker and
    // mark that reaches there, each drawn as the whole frame draws it; the
    // rest is the frame as it is.
    //
    // Cases where this cannot tell what the whole frame would draw make the
    // whole frame again: the 3D view (a ribbon's ends depend on the whole
    // line), a line not thinned, round caps (wide segments are blended 16 at
    // a time, so the count before them matters everywhere), and a line that
    // would change between antialiased and not.
    const ChartGraph *graph = drag.graph;
    const qsizetype index = drag.index;
    if (!m_framePiecesValid || view3D() || !m_decimate || graph->pen().capStyle() == Qt::RoundCap)
        return false;
    const int g = graph == m_graph1.get() ? 1 : 0; // in drawing order
    const GraphPiece &framed = m_framePieces[g];
    const PlotMap &map = layout.map;
    const double *xs = graph->xs().data(), *ys = graph->ys().data();
    const qsizetype count = graph->count();
    const qreal reach = graph->lineWidth() + 2;
    const QRectF clip = layout.plot.adjusted(-reach, -reach, reach, reach);

    // The line: a thinned line keeps per pixel column the first, lowest,
    // highest and last of a run of consecutive points, so leaving the point
    // out changes only the segments of its run and the two that join the
    // runs on either side. Those are made again with and without the point;
    // the frame's own are found among its segments.
    const auto column = [&](qsizetype i, double *out) {
        const QPointF at = map.toPixel(xs[i], ys[i]);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
            return false;
        *out = std::floor(at.x());
        return true;
    };
    qsizetype first = index, last = index;
    if (double own = 0; column(index, &own)) {
        double c = 0;
        while (first > 0 && column(first - 1, &c) && c == own)
            --first;
        while (last + 1 < count && column(last + 1, &c) && c == own)
            ++last;
    }
    const qsizetype from = std::max<qsizetype>(0, first - 1), to = std::min(count, last + 2);
    std::vector<QLineF> with, without;
    lineSegments(xs, ys, from, to, map, clip, with);
    lineSegments(xs, ys, from, index, map, clip, without);
    lineSegments(xs, ys, index + 1, to, map, clip, without);
    const std::vector<QLineF> &segments = framed.segments;
    size_t at = 0; // where the frame's segments of the neighbourhood begin
    if (!with.empty()) {
        int found = 0;
        for (size_t p = 0; p + with.size() <= segments.size() && found < 2; ++p) {
            if (!sameSegment(segments[p], with.front()))
                continue;
            if (std::equal(with.begin(), with.end(), segments.begin() + qsizetype(p), sameSegment)) {
                at = p;
                ++found;
            }
        }
        if (found != 1)
            return false; // not there, or there twice
    } else if (!without.empty()) {
        return false;
    }
    const size_t segmentCount = segments.size() - with.size() + without.size();
    if ((qreal(segmentCount) <= 2 * layout.plot.width()) != framed.smooth)
        return false;

    // The markers: the point's own goes, and the point below it on its
    // pixel, if any, gets its marker (in its place in the list).
    const bool pointMarks = markersVisible() || marksVisible();
    const std::vector<qsizetype> &owners = markersVisible() ? framed.markers : framed.marks;
    const bool owned = pointMarks && std::binary_search(owners.begin(), owners.end(), index);
    if (owned && below == -2)
        below = pointBelow(graph, index);
    // The owners of a list without the point, in list order.
    const auto withoutPoint = [&](const std::vector<qsizetype> &list, const auto &use) {
        bool pending = owned && below >= 0;
        for (qsizetype n : list) {
            if (pending && below < n) {
                use(below);
                pending = false;
            }
            if (n != index)
                use(n);
        }
        if (pending)
            use(below);
    };
    const auto ownedWithout = [&](qsizetype n) {
        return (n != index && std::binary_search(owners.begin(), owners.end(), n)) || (owned && n == below && n >= 0);
    };
    if (markersVisible())
        for (qsizetype n : { index - 1, index + 1 })
            if (n >= 0 && n < count && ownedWithout(n))
                drag.neighbours.push_back(n);

    // What changes: the rectangles drawn again.
    QList<QRect> around;
    {
        QRectF lines;
        for (const std::vector<QLineF> *list : { &with, &without })
            for (const QLineF &s : *list)
                lines |= QRectF(s.p1(), s.p2()).normalized().adjusted(-reach, -reach, reach, reach);
        if (!lines.isNull())
            around << lines.toAlignedRect();
    }
    const QPoint pixel = pointPos(graph, index);
    const QSize markerSize(2 * MarkerHalf + 3, 2 * MarkerHalf + 3);
    if (owned)
        around << QRect(pixel - QPoint(MarkerHalf + 1, MarkerHalf + 1), markerSize);
    QList<Mark> marks;
    if (marksVisible()) {
        // Marks are placed in turn, each where no earlier one stands: without
        // the point's mark others may stand elsewhere. The marks that differ
        // are drawn again, with their callouts.
        GraphPiece placed[2];
        for (int k = 0; k < 2; ++k) {
            placed[k].graph = m_framePieces[k].graph;
            if (k != g) {
                placed[k].marks = m_framePieces[k].marks;
                continue;
            }
            placed[k].marks.reserve(owners.size() + 1);
            withoutPoint(owners, [&placed, k](qsizetype n) { placed[k].marks.push_back(n); });
        }
        marks = placeMarks(layout, placed, 2, &m_frame);
        const auto key = [](const Mark &m) {
            return std::make_tuple(m.box.x(), m.box.y(), m.box.width(), m.box.height(), m.at.x(), m.at.y(),
                quintptr(m.graph), m.text);
        };
        const auto byKey = [&key](const Mark &a, const Mark &b) { return key(a) < key(b); };
        QList<Mark> before = m_frameMarks, now = marks;
        std::sort(before.begin(), before.end(), byKey);
        std::sort(now.begin(), now.end(), byKey);
        QList<Mark> changed;
        std::set_symmetric_difference(
            before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(changed), byKey);
        for (const Mark &m : changed) {
            QRectF covered = m.box.adjusted(-1, -1, 1, 1);
            if (m.graph == m_graph2.get())
                covered |= QRectF(m.at, m.box.center()).normalized().adjusted(-2, -2, 2, 2);
            around << covered.toAlignedRect();
        }
    }
    if (const QRectF row = layout.legend.rowRect(legendIndexOf(graph), index); !row.isEmpty())
        around << row.toAlignedRect();
    for (QRect &r : around)
        r &= rect();
    around.removeIf([](const QRect &r) { return r.isEmpty(); });

    // What reaches the rectangles, a pixel more for pictures of a device
    // pixel ratio other than 1.
    QRect reached;
    QList<QRect> touched;
    for (const QRect &r : around) {
        touched << r.adjusted(-2, -2, 2, 2);
        reached |= touched.back();
    }
    const auto touches = [&](const QRectF &box) {
        if (!box.intersects(reached))
            return false;
        return std::any_of(touched.begin(), touched.end(), [&box](const QRect &r) { return box.intersects(r); });
    };
    GraphPiece pieces[2];
    for (int k = 0; k < 2; ++k) {
        const GraphPiece &frame = m_framePieces[k];
        GraphPiece &piece = pieces[k];
        piece.graph = frame.graph;
        piece.smooth = frame.smooth;
        const qreal margin = frame.graph->lineWidth() + 2;
        const auto take = [&](const QLineF &s) {
            if (touches(QRectF(s.p1(), s.p2()).normalized().adjusted(-margin, -margin, margin, margin)))
                piece.segments.push_back(s);
        };
        if (k == g) {
            for (size_t s = 0; s < at; ++s)
                take(segments[s]);
            for (const QLineF &s : without)
                take(s);
            for (size_t s = at + with.size(); s < segments.size(); ++s)
                take(segments[s]);
        } else {
            for (const QLineF &s : frame.segments)
                take(s);
        }
        if (!markersVisible())
            continue;
        const ChartGraph *shown = frame.graph;
        const double *px = shown->xs().data(), *py = shown->ys().data();
        const PixelWindow near(map, reached.adjusted(-MarkerHalf - 1, -MarkerHalf - 1, MarkerHalf + 1, MarkerHalf + 1));
        const auto mark = [&](qsizetype n) {
            if (!near.contains(px[n], py[n]))
                return;
            const QPoint p = pixelOf(map.toPixel(px[n], py[n]));
            if (touches(QRectF(p - QPoint(MarkerHalf + 1, MarkerHalf + 1), markerSize)))
                piece.markers.push_back(n);
        };
        if (k == g) {
            withoutPoint(frame.markers, mark);
        } else {
            for (qsizetype n : frame.markers)
                mark(n);
        }
    }
    QList<Mark> marksThere;
    for (const Mark &m : marks) {
        QRectF covered = m.box.adjusted(-1, -1, 1, 1);
        if (m.graph == m_graph2.get())
            covered |= QRectF(m.at, m.box.center()).normalized().adjusted(-2, -2, 2, 2);
        if (touches(covered))
            marksThere << m;
    }

    // Drawn over the background on a picture of the frame's size, with the
    // frame's clipping, so that each pixel there comes out as in a frame.
    const auto reused = [this](QImage &image) {
        if (image.size() != m_frame.size() || image.devicePixelRatio() != m_frame.devicePixelRatio()
            || image.format() != m_frame.format() || !image.isDetached())
            image = newPicture(size(), m_frame.devicePixelRatio());
    };
    QImage &scratch = m_pressScratch;
    reused(scratch);
    QList<QRect> device;
    for (const QRect &r : around) {
        device << devicePixels(r, scratch);
        copyPixels(scratch, m_background, device.back());
    }
    {
        QPainter painter(&scratch);
        paintGraphs(painter, layout, pieces, 2, marksThere);
        // The legend, where it is drawn again.
        if (touches(layout.legend.box))
            paintLegend(painter, layout, { graph, index });
    }
    QImage base = std::move(m_spareBase);
    reused(base);
    copyPixels(base, m_frame, base.rect());
    for (const QRect &r : device)
        copyPixels(base, scratch, r);
    drag.base = std::move(base);
    return true;
}
