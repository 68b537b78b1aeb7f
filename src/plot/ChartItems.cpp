#include "plot/ChartItems.h"

#include "plot/GraphChart.h"

#include <QChart>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <climits>

ValueToChart ValueToChart::of(const GraphChart &chart, QLineSeries *series)
{
    const QPointF p0 = chart.chart()->mapToPosition(QPointF(0, 0), series);
    const QPointF p1 = chart.chart()->mapToPosition(QPointF(1, 1), series);
    ValueToChart t;
    t.ax = p0.x();
    t.ay = p0.y();
    t.bx = p1.x() - p0.x();
    t.by = p1.y() - p0.y();
    return t;
}

PointMarkers::PointMarkers(GraphChart *chart) : QGraphicsObject(chart->chart()), m_chart(chart)
{
    setZValue(100); // above the lines
}

QRectF PointMarkers::boundingRect() const
{
    return m_chart->chart()->plotArea().adjusted(-6, -6, 6, 6);
}

void PointMarkers::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_chart->markersVisible())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(boundingRect());
    paintSeries(painter, m_chart->series2());
    paintSeries(painter, m_chart->series1());
}

namespace {

// One marker drawn once: a circle of 5 x 5 with its embossed rim and its
// shadow, centred on the middle of the picture. Drawing the picture at each
// point costs a small copy instead of two gradient-filled ellipses, which
// keeps a repaint of tens of thousands of points within a frame.
constexpr qreal MarkerRadius = 3.5;
constexpr int MarkerHalf = 6; // pixels from the centre to the picture's edge

QPixmap markerPicture(qint32 argb, qreal dpr)
{
    QImage image(QSize(2 * MarkerHalf, 2 * MarkerHalf) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(MarkerHalf, MarkerHalf);
    const qreal r = MarkerRadius;
    p.setBrush(QColor(0, 0, 0, 153)); // the shadow, transparency 40
    p.drawEllipse(c + QPointF(1.2, 1.2), r, r);
    const QColor base = QColor::fromRgba(quint32(argb));
    QRadialGradient gradient(c + QPointF(-r / 3, -r / 3), r * 1.6);
    gradient.setColorAt(0, base.lighter(170));
    gradient.setColorAt(1, base.darker(130));
    p.setBrush(gradient);
    p.drawEllipse(c, r, r);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

void PointMarkers::paintSeries(QPainter *painter, QLineSeries *series) const
{
    if (!series->isVisible())
        return;
    const auto &colours = m_chart->pointColours(series);
    const QList<QPointF> points = series->points();
    const ValueToChart map = ValueToChart::of(*m_chart, series);
    const QRectF area = boundingRect();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The pictures of the colours met so far in this paint; a graph rarely
    // has more than a few.
    QHash<qint32, QPixmap> pictures;
    qint32 lastColour = 0;
    const QPixmap *picture = nullptr;
    QPoint lastAt(INT_MIN, INT_MIN);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF c = map.map(points[i].x(), points[i].y());
        if (!area.contains(c))
            continue;
        const qint32 argb = i < qsizetype(colours.size()) ? colours[size_t(i)] : qint32(0xFF000000);
        const QPoint at = c.toPoint();
        // A marker on the very pixel of the one just drawn, in its colour,
        // would only darken its shadow: a dense graph skips it.
        if (picture && argb == lastColour && at == lastAt)
            continue;
        if (!picture || argb != lastColour) {
            auto found = pictures.find(argb);
            if (found == pictures.end())
                found = pictures.insert(argb, markerPicture(argb, dpr));
            picture = &found.value();
            lastColour = argb;
        }
        painter->drawPixmap(at - QPoint(MarkerHalf, MarkerHalf), *picture);
        lastAt = at;
    }
}

ValueLegend::ValueLegend(GraphChart *chart) : QGraphicsObject(chart->chart()), m_chart(chart)
{
    setZValue(-1); // behind the series
}

QRectF ValueLegend::boundingRect() const
{
    const QRectF plot = m_chart->chart()->plotArea();
    const QRectF whole = m_chart->chart()->rect();
    // In 3D the box's back wall takes the first part of the gap.
    const qreal gap = 40 + m_chart->depthOffset().x();
    return QRectF(plot.right() + gap, plot.top(), Width - 50, plot.height())
        .intersected(whole.adjusted(0, 0, -4, 0));
}

void ValueLegend::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF box = boundingRect();
    if (box.width() < 40 || box.height() < 40)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen frame(Qt::black, 1, Qt::DotLine);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box, 8, 8);

    QFont titleFont = painter->font();
    titleFont.setPointSizeF(10);
    titleFont.setBold(true);
    painter->setFont(titleFont);
    painter->setPen(Qt::black);
    const QRectF titleRect(box.left() + 8, box.top() + 4, box.width() - 12, 40);
    QRectF used;
    painter->drawText(titleRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      QObject::tr("Список значений точек графика по оси Y:"), &used);

    QFont rowFont(QStringLiteral("Script"));
    rowFont.setStyleHint(QFont::Cursive);
    rowFont.setPointSizeF(10.54);
    painter->setFont(rowFont);
    const qreal rowHeight = QFontMetricsF(rowFont).height();
    qreal y = used.bottom() + 6;
    const qreal bottom = box.bottom() - 4;
    for (QLineSeries *series : {m_chart->series1(), m_chart->series2()}) {
        const QList<QPointF> points = series->points();
        const auto &colours = m_chart->pointColours(series);
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (y + rowHeight > bottom) {
                painter->setPen(Qt::black);
                painter->drawText(QRectF(box.left() + 8, y - rowHeight, box.width() - 16, rowHeight),
                                  Qt::AlignRight, QStringLiteral("…"));
                return;
            }
            const QColor colour = i < qsizetype(colours.size())
                ? QColor::fromRgba(quint32(colours[size_t(i)])) : series->color();
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawEllipse(QPointF(box.left() + 14, y + rowHeight / 2), 3, 3);
            painter->setPen(colour.darker(110));
            painter->drawText(QRectF(box.left() + 24, y, box.width() - 32, rowHeight),
                              Qt::AlignRight | Qt::AlignVCenter,
                              QLocale().toString(points[i].y(), 'g', 6));
            y += rowHeight;
        }
    }
}
