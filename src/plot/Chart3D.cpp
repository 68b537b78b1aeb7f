#include "plot/Chart3D.h"

#include "plot/ChartItems.h"
#include "plot/GraphChart.h"

#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>
#include <cmath>

namespace {

// `colour` moved towards `to` by `share` (0: unchanged, 1: `to`); alpha kept.
QColor mix(const QColor &colour, const QColor &to, qreal share)
{
    const auto blend = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(blend(colour.red(), to.red()), blend(colour.green(), to.green()),
                  blend(colour.blue(), to.blue()), colour.alpha());
}

QPainterPath pathOf(const QPolygonF &polygon)
{
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

} // namespace

QPolygonF Box3D::outline() const
{
    const QRectF b = back();
    return QPolygonF({front.bottomLeft(), front.topLeft(), b.topLeft(), b.topRight(), b.bottomRight(),
                      front.bottomRight()});
}

QPolygonF Box3D::leftWall() const
{
    const QRectF b = back();
    return QPolygonF({front.topLeft(), front.bottomLeft(), b.bottomLeft(), b.topLeft()});
}

QPolygonF Box3D::floor() const
{
    const QRectF b = back();
    return QPolygonF({front.bottomLeft(), front.bottomRight(), b.bottomRight(), b.bottomLeft()});
}

QList<qreal> gridValues(const QValueAxis *axis)
{
    QList<qreal> values;
    const qreal lo = axis->min(), hi = axis->max();
    if (!(hi > lo))
        return values;
    if (axis->tickType() == QValueAxis::TicksDynamic && axis->tickInterval() > 0) {
        const qreal step = axis->tickInterval();
        const qreal first = axis->tickAnchor() + std::ceil((lo - axis->tickAnchor()) / step) * step;
        for (qreal v = first; v <= hi + step * 1e-9 && values.size() < 1000; v += step)
            values << v;
        return values;
    }
    const int count = axis->tickCount();
    for (int i = 0; i < count; ++i)
        values << lo + (hi - lo) * i / (count - 1);
    return values;
}

// ---- the walls ------------------------------------------------------------------

ChartWalls3D::ChartWalls3D(GraphChart *chart) : QGraphicsObject(chart->chart()), m_chart(chart)
{
    // Over the plot area's own background, under Qt's grid, axes and series.
    setZValue(0.5);
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF ChartWalls3D::boundingRect() const
{
    return m_chart->box3D().outline().boundingRect().adjusted(-3, -3, 3, 3);
}

void ChartWalls3D::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_chart->view3D())
        return;
    const Box3D box = m_chart->box3D();
    const QRectF back = box.back();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // The back wall, with the picture tiled from its own corner.
    const QPixmap &picture = m_chart->backWallPixmap();
    if (picture.isNull()) {
        painter->setBrush(Qt::white);
    } else {
        QBrush tiles(picture);
        tiles.setTransform(QTransform::fromTranslate(back.left(), back.top()));
        painter->setBrush(tiles);
    }
    painter->drawRect(back);

    // The left wall and the floor, lit from the front and above.
    QLinearGradient side(box.front.topLeft(), back.topLeft());
    side.setColorAt(0, QColor(0xC4, 0xC9, 0xD1));
    side.setColorAt(1, QColor(0xE6, 0xE9, 0xEE));
    painter->setBrush(side);
    painter->drawPolygon(box.leftWall());
    QLinearGradient floor(box.front.bottomLeft(), back.bottomLeft());
    floor.setColorAt(0, QColor(0xB4, 0xBA, 0xC4));
    floor.setColorAt(1, QColor(0xD8, 0xDC, 0xE2));
    painter->setBrush(floor);
    painter->drawPolygon(box.floor());

    // The grid: on the back wall as in 2D, and along the floor and the left
    // wall back from the ticks of the front edges.
    const ValueToChart map = ValueToChart::of(*m_chart, m_chart->series1());
    const QPointF d = box.depth;
    QPen gridPen = m_chart->axisX()->gridLinePen();
    QPen depthPen = gridPen;
    depthPen.setWidthF(std::max<qreal>(1, gridPen.widthF() / 2));
    for (qreal v : gridValues(m_chart->axisX())) {
        const qreal x = map.map(v, 0).x();
        if (x < box.front.left() - 0.5 || x > box.front.right() + 0.5)
            continue;
        painter->setPen(gridPen);
        painter->drawLine(QPointF(x + d.x(), back.top()), QPointF(x + d.x(), back.bottom()));
        painter->setPen(depthPen);
        painter->drawLine(QPointF(x, box.front.bottom()), QPointF(x + d.x(), back.bottom()));
    }
    gridPen = m_chart->axisY()->gridLinePen();
    depthPen = gridPen;
    depthPen.setWidthF(std::max<qreal>(1, gridPen.widthF() / 2));
    for (qreal v : gridValues(m_chart->axisY())) {
        const qreal y = map.map(0, v).y();
        if (y < box.front.top() - 0.5 || y > box.front.bottom() + 0.5)
            continue;
        painter->setPen(gridPen);
        painter->drawLine(QPointF(back.left(), y + d.y()), QPointF(back.right(), y + d.y()));
        painter->setPen(depthPen);
        painter->drawLine(QPointF(box.front.left(), y), QPointF(back.left(), y + d.y()));
    }

    // The edges of the box.
    painter->setPen(QPen(QColor(0x55, 0x5B, 0x66), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(back);
    painter->drawLine(box.front.topLeft(), back.topLeft());
    painter->drawLine(box.front.bottomLeft(), back.bottomLeft());
    painter->drawLine(box.front.bottomRight(), back.bottomRight());
}

// ---- the ribbons ------------------------------------------------------------------

SeriesRibbons3D::SeriesRibbons3D(GraphChart *chart) : QGraphicsObject(chart->chart()), m_chart(chart)
{
    // Over the axes and the grid, under the lines (Qt Charts puts its axes at
    // z 3 and its series at z 4).
    setZValue(3.5);
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF SeriesRibbons3D::boundingRect() const
{
    return m_chart->box3D().outline().boundingRect().adjusted(-3, -3, 3, 3);
}

void SeriesRibbons3D::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_chart->view3D())
        return;
    const Box3D box = m_chart->box3D();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(pathOf(box.outline()));
    paintRibbon(painter, m_chart->series2(), box.depth);
    paintRibbon(painter, m_chart->series1(), box.depth);
}

void SeriesRibbons3D::paintRibbon(QPainter *painter, QLineSeries *series, QPointF depth) const
{
    if (!series->isVisible())
        return;
    const QList<QPointF> values = series->points();
    if (values.isEmpty())
        return;
    const ValueToChart map = ValueToChart::of(*m_chart, series);
    const QColor base = series->color();

    // Of a run of points within one pixel column only the first, the lowest,
    // the highest and the last can be told apart; dense lines keep those.
    QPolygonF line;
    line.reserve(std::min<qsizetype>(values.size(), 8192));
    struct Run {
        QPointF first, low, high, last;
        qsizetype count = 0;
    } run;
    const auto flush = [&line, &run] {
        if (run.count > 0)
            line << run.first;
        if (run.count > 2)
            line << run.low << run.high;
        if (run.count > 1)
            line << run.last;
        run.count = 0;
    };
    for (const QPointF &v : values) {
        const QPointF c = map.map(v.x(), v.y());
        if (run.count > 0 && std::floor(c.x()) != std::floor(run.first.x()))
            flush();
        if (run.count++ == 0) {
            run.first = run.low = run.high = c;
        } else {
            if (c.y() < run.low.y())
                run.low = c;
            if (c.y() > run.high.y())
                run.high = c;
        }
        run.last = c;
    }
    flush();
    if (line.size() == 1) {
        painter->setPen(QPen(mix(base, Qt::black, 0.3), 2));
        painter->drawLine(line[0], line[0] + depth);
        return;
    }

    // One face per segment, from the segment back to its copy on the back
    // plane. The eye, above and to the right, sees the upper side of a face
    // whose segment runs to the right, the lower side of one that runs to the
    // left; upper sides are lit, lower sides in shade, flatter faces more so.
    // Faces are filled without antialiasing: neighbours then meet without a
    // seam, it is several times faster, and the line in front and the edge
    // drawn behind smooth the ribbon's long sides.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF p0 = line[i], p1 = line[i + 1];
        const QPointF v = p1 - p0;
        const qreal length = std::hypot(v.x(), v.y());
        const qreal flat = length > 0 ? std::abs(v.x()) / length : 0;
        const bool upperSide = v.x() * depth.y() - v.y() * depth.x() <= 0;
        const QColor face = upperSide ? mix(base, Qt::white, 0.15 + 0.35 * flat)
                                      : mix(base, Qt::black, 0.25 + 0.25 * (1 - flat));
        painter->setBrush(face);
        painter->drawPolygon(QPolygonF({p0, p1, p1 + depth, p0 + depth}));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(mix(base, Qt::black, 0.35), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(line.translated(depth));
    painter->drawLine(line.first(), line.first() + depth);
    painter->drawLine(line.last(), line.last() + depth);
}
