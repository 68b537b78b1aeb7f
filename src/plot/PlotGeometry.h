#pragma once

#include "plot/AxisScale.h"
#include "plot/LineDetail.h"

#include <QLineF>
#include <QPoint>
#include <QRectF>
#include <vector>

// Where the points of a graph land in the picture, and what of them needs
// drawing: the line as separate segments, thinned to what a pixel can show,
// and the markers, one per pixel.

// Axis values to the chart's coordinates over the plot area, and back.
struct PlotMap {
    QRectF area;
    AxisRange x, y;

    double scaleX() const { return area.width() / x.span(); }
    double scaleY() const { return area.height() / y.span(); }
    QPointF toPixel(double vx, double vy) const
    {
        return { area.left() + (vx - x.lo) * scaleX(), area.bottom() - (vy - y.lo) * scaleY() };
    }
    QPointF toValue(QPointF at) const
    {
        return { x.lo + (at.x() - area.left()) / scaleX(), y.lo + (area.bottom() - at.y()) / scaleY() };
    }
};

// A map with its scales worked out once: the same arithmetic as
// PlotMap::toPixel, term for term (the same pixel positions to the last
// bit), without a division per point.
struct PixelMap {
    double left, bottom, xlo, ylo, sx, sy;
    explicit PixelMap(const PlotMap &map)
        : left(map.area.left())
        , bottom(map.area.bottom())
        , xlo(map.x.lo)
        , ylo(map.y.lo)
        , sx(map.scaleX())
        , sy(map.scaleY())
    {
    }
    double px(double vx) const { return left + (vx - xlo) * sx; }
    double py(double vy) const { return bottom - (vy - ylo) * sy; }
};

// The whole pixel a position falls on. Far-away positions are held within
// the range of int.
QPoint pixelOf(QPointF at);

// Whether a point falls on a pixel of `pixels`, told without working out
// its pixel (a press tests every point of a graph): the same answer as
// pixels.contains(pixelOf(map.toPixel(x, y))) for a finite point; false for
// one that is not.
class PixelWindow {
public:
    PixelWindow(const PlotMap &map, const QRect &pixels)
        : m_left(map.area.left())
        , m_bottom(map.area.bottom())
        , m_x0(map.x.lo)
        , m_y0(map.y.lo)
        , m_sx(map.scaleX())
        , m_sy(map.scaleY())
        , m_xlo(pixels.left())
        , m_xhi(double(pixels.right()) + 1)
        , m_ylo(pixels.top())
        , m_yhi(double(pixels.bottom()) + 1)
    {
    }
    bool contains(double x, double y) const
    {
        // As PlotMap::toPixel works it out, step for step.
        const double px = m_left + (x - m_x0) * m_sx, py = m_bottom - (y - m_y0) * m_sy;
        return px >= m_xlo && px < m_xhi && py >= m_ylo && py < m_yhi;
    }

private:
    double m_left, m_bottom, m_x0, m_y0, m_sx, m_sy, m_xlo, m_xhi, m_ylo, m_yhi;
};

// The part of the segment from a to b inside `clip`, or false when none of
// it is (Liang-Barsky).
bool clipSegment(QPointF &a, QPointF &b, const QRectF &clip);

// Appends to `out` the segments of the line through points [first, last) in
// list order, clipped to `clip`. A non-finite point breaks the line.
//
// With `decimate`, a run of consecutive points within one pixel column keeps
// only its first, lowest, highest and last point (at most four vertices per
// column); the picture stays the same as with every point, since the
// dropped vertices lie within the column and between the lowest and the
// highest. Runs are made of consecutive points only, so a line that is not
// sorted by X (an involute, a dragged point) keeps its course: consecutive
// points on one pixel merge, the rest stays. `columnsPerPixel` makes the
// columns finer than a pixel (a drawing that is zoomed into later).
void lineSegments(const double *xs, const double *ys, qsizetype first, qsizetype last, const PlotMap &map,
    const QRectF &clip, std::vector<QLineF> &out, bool decimate = true, int columnsPerPixel = 1);

// Scratch space of markerPoints and graphGeometry, kept between calls:
// which point owns each pixel, stamped per call (a stamp of an earlier call
// counts as no owner, so the grid is never cleared), and the points that
// may own one (the last of each run of points on one pixel).
struct MarkerGrid {
    std::vector<quint32> owner;
    quint32 base = 0; // this call's stamps are base + 1 + index
    quint32 top = 0; // the highest stamp given so far
    std::vector<quint32> candidates;
};

// Which points get a marker: of the points that fall on a pixel of `area`,
// the last one on each pixel (the one on top, the one a press picks), in
// list order. `skip` (or -1) is left out.
void markerPoints(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRect &area,
    qsizetype skip, MarkerGrid &grid, std::vector<qsizetype> &out);

// How a graph's line is thinned: see lineSegments.
struct Thinning {
    bool decimate = true;
    int columnsPerPixel = 1;
};

// The line and the markers of a graph in one pass over its points: what
// lineSegments gives over [0, count) with point `skip` (or -1) breaking the
// line, and, when `markers` is given, what markerPoints gives over `area`.
// With `detail` (the same points summed up), whole buckets of points are
// read in place of their points where they give the same.
void graphGeometry(const double *xs, const double *ys, qsizetype count, const PlotMap &map, const QRectF &clip,
    Thinning thinning, qsizetype skip, std::vector<QLineF> &segments, const QRect &area, MarkerGrid &grid,
    std::vector<qsizetype> *markers, const LineDetail *detail = nullptr);
