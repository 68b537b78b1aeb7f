#include "plot/GraphChart.h"

#include "plot/Chart3D.h"
#include "plot/ChartItems.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

constexpr qreal HitRadius = 6; // pixels around a point that still press it
constexpr qreal BottomMargin = 29;
// The depth of the 3D box: a share of the chart's smaller side, within bounds.
constexpr qreal DepthShare = 0.05;
constexpr qreal MinDepth = 16;
constexpr qreal MaxDepth = 44;
// How far the back wall rises for each pixel it moves right. The chart is
// seen from above (the 3D view's elevation of 375 degrees is 15 degrees over
// the level); the receding edges run up at 45 degrees as in an oblique view,
// which shows the floor and the left wall.
constexpr qreal DepthRise = 1.0;

QFont makeFont(const QString &family, qreal size, bool bold, bool italic = false, bool underline = false)
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

void styleAxis(QValueAxis *axis, const QFont &titleFont)
{
    axis->setTitleFont(titleFont);
    QPen grid(Qt::black);
    grid.setWidthF(2.33);
    axis->setGridLinePen(grid);
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setLabelsColor(Qt::black);
}

// Sets each axis to hold every point of the lists, with a margin, rounded
// out to nice numbers as QValueAxis::applyNiceNumbers rounds them. The nice
// range is worked out on a spare axis, so that the chart's axis changes once
// (each change lays out every line again) or not at all.
void fitAxes(QValueAxis *axisX, QValueAxis *axisY, std::initializer_list<const QList<QPointF> *> lists)
{
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
    double minY = minX, maxY = -minX;
    for (const QList<QPointF> *points : lists) {
        for (const QPointF &p : *points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    auto range = [](QValueAxis *axis, double lo, double hi) {
        if (!std::isfinite(lo) || !std::isfinite(hi)) {
            lo = 0;
            hi = 10;
        } else if (lo == hi) {
            const double pad = lo == 0 ? 1 : std::abs(lo) * 0.1;
            lo -= pad;
            hi += pad;
        } else {
            const double pad = (hi - lo) * 0.05;
            // Values that are none of them negative keep the axis from zero up.
            const bool fromZero = lo >= 0;
            lo -= pad;
            hi += pad;
            if (fromZero)
                lo = std::max(lo, 0.0);
        }
        QValueAxis nice;
        nice.setTickCount(axis->tickCount());
        nice.setRange(lo, hi);
        nice.applyNiceNumbers();
        axis->setRange(nice.min(), nice.max());
        axis->setTickCount(nice.tickCount());
    };
    range(axisX, minX, maxX);
    range(axisY, minY, maxY);
}

void styleSeries(QLineSeries *series)
{
    series->setPointsVisible(false); // markers are drawn by PointMarkers
    series->setPointLabelsFormat(QStringLiteral("@yPoint"));
    series->setPointLabelsVisible(false);
    series->setPointLabelsClipping(false);
}

} // namespace

GraphChart::GraphChart(QWidget *parent)
    : QChartView(parent), m_chart(new QChart), m_axisX(new QValueAxis), m_axisY(new QValueAxis),
      m_series1(new QLineSeries), m_series2(new QLineSeries)
{
    setObjectName(QStringLiteral("Chart1"));
    setChart(m_chart);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("GraphChart { border: 2px solid #BC3838; }"));

    // White panel with a white-to-silver gradient; a white plot area.
    QLinearGradient back(0, 0, 0, 1);
    back.setCoordinateMode(QGradient::ObjectBoundingMode);
    back.setColorAt(0, Qt::white);
    back.setColorAt(0.5, Qt::white);
    back.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    m_chart->setBackgroundBrush(back);
    m_chart->setBackgroundRoundness(0);
    m_chart->setPlotAreaBackgroundBrush(Qt::white);
    m_chart->setPlotAreaBackgroundVisible(true);
    m_chart->setMargins(QMargins(0, 0, 0, int(BottomMargin)));
    m_chart->setTitleFont(makeFont(QString(), 18, true));
    m_chart->setTitleBrush(Qt::black);
    // The chart's legend stays empty: the values are listed by ValueLegend,
    // and the legend only keeps room above the box in 3D (updateMargins).
    m_chart->legend()->setVisible(false);
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->legend()->setBackgroundVisible(false);
    m_chart->layout()->setContentsMargins(12, 14, 0, 0);

    styleAxis(m_axisX, makeFont(QString(), 14.12, true, true, true));
    styleAxis(m_axisY, makeFont(QString(), 15.31, true, false, true));
    setBottomAxisTitle(QStringLiteral("Ось X"));
    setLeftAxisTitle(QStringLiteral("Ось Y"));
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);

    // График2 first, so that График1 is drawn on top of it.
    m_series1->setName(QStringLiteral("График1"));
    m_series1->setObjectName(QStringLiteral("График1"));
    m_series2->setObjectName(QStringLiteral("График2"));
    for (QLineSeries *s : {m_series2, m_series1}) {
        styleSeries(s);
        m_chart->addSeries(s);
        s->attachAxis(m_axisX);
        s->attachAxis(m_axisY);
    }
    for (QLegendMarker *marker : m_chart->legend()->markers())
        marker->setVisible(false);
    m_data1.series = m_series1;
    m_data2.series = m_series2;

    // The zoom rectangle: a silver pen and no fill.
    setStyleSheet(styleSheet() + QStringLiteral(
        " QRubberBand { border: 1px solid silver; background: transparent; }"));

    m_foot = new QGraphicsSimpleTextItem(m_chart);
    QFont footFont = makeFont(QStringLiteral("Segoe UI Semibold"), 14, true, true);
    m_foot->setFont(footFont);
    m_foot->setBrush(Qt::black);
    m_markers = new PointMarkers(this);
    m_legend = new ValueLegend(this);
    m_walls = new ChartWalls3D(this);
    m_ribbons = new SeriesRibbons3D(this);

    setTitleLines({QStringLiteral("График....")});
    setFootLines({QStringLiteral("Пояснения под графиком....")});
    rescaleAxes();

    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        layoutFoot();
        applyPlotAreaBackground();
        m_markers->geometryChanged();
        m_legend->geometryChanged();
        m_walls->geometryChanged();
        m_ribbons->geometryChanged();
    });
    // The depth of the 3D box follows the chart's size.
    connect(m_chart, &QGraphicsWidget::geometryChanged, this, [this] { updateMargins(); });
    for (QValueAxis *axis : {m_axisX, m_axisY})
        connect(axis, &QValueAxis::rangeChanged, this, [this] {
            m_markers->update();
            m_walls->update();
            m_ribbons->update();
        });
}

GraphChart::~GraphChart() = default;

GraphChart::SeriesData &GraphChart::data(QLineSeries *series)
{
    return series == m_series1 ? m_data1 : m_data2;
}

const GraphChart::SeriesData &GraphChart::data(QLineSeries *series) const
{
    return series == m_series1 ? m_data1 : m_data2;
}

const std::vector<qint32> &GraphChart::pointColours(QLineSeries *series) const
{
    return data(series).colours;
}

void GraphChart::refill(QLineSeries *series, const PointList &list)
{
    QList<QPointF> points;
    points.reserve(list.count());
    auto &colours = data(series).colours;
    colours.clear();
    colours.reserve(size_t(list.count()));
    for (const PointRef &p : list) {
        points.append(QPointF(p->Koordin_X, p->Koordin_Y));
        colours.push_back(p->Cvet);
    }
    // Every change of an axis lays out each line anew, which costs as much as
    // the refill itself: the axes take their final ranges first, in one step
    // each, and the new points are laid out once.
    const QList<QPointF> others = (series == m_series1 ? m_series2 : m_series1)->points();
    fitAxes(m_axisX, m_axisY, {&points, &others});
    series->replace(points);
    m_markers->update();
    m_legend->update();
    m_ribbons->update();
}

void GraphChart::clearSeries(QLineSeries *series)
{
    data(series).colours.clear();
    series->clear();
    pointsChanged();
}

void GraphChart::movePoint(QLineSeries *series, qsizetype index, QPointF value)
{
    series->replace(int(index), value);
    m_markers->update();
    m_legend->update();
    m_ribbons->update();
}

void GraphChart::pointsChanged()
{
    rescaleAxes();
    m_markers->update();
    m_legend->update();
    m_ribbons->update();
}

void GraphChart::rescaleAxes()
{
    const QList<QPointF> points1 = m_series1->points(), points2 = m_series2->points();
    fitAxes(m_axisX, m_axisY, {&points1, &points2});
}

void GraphChart::updateTitle()
{
    QStringList escaped;
    for (const QString &line : m_titleLines)
        escaped << line.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    m_chart->setTitle(escaped.join(QStringLiteral("<br>")));
}

void GraphChart::setTitleLines(const QStringList &lines)
{
    m_titleLines = lines;
    updateTitle();
}

void GraphChart::addTitleLine(const QString &line)
{
    m_titleLines << line;
    updateTitle();
}

void GraphChart::setFootLines(const QStringList &lines)
{
    m_footLines = lines;
    m_foot->setText(m_footLines.join(QLatin1Char('\n')));
    layoutFoot();
}

void GraphChart::addFootLine(const QString &line)
{
    QStringList lines = m_footLines;
    lines << line;
    setFootLines(lines);
}

void GraphChart::layoutFoot()
{
    // The foot stands under the plot, left-aligned, and the chart keeps room
    // for it below the axis labels.
    const qreal footHeight = m_foot->text().isEmpty() ? 0 : m_foot->boundingRect().height();
    updateMargins();
    const QRectF whole = m_chart->rect();
    m_foot->setPos(whole.left() + 12, whole.bottom() - footHeight - 9);
}

void GraphChart::updateMargins()
{
    // Room for the foot below, and in 3D for the box's depth to the right.
    const qreal footHeight = m_foot->text().isEmpty() ? 0 : m_foot->boundingRect().height();
    const QPointF depth = depthOffset();
    // The value list stands at the right, inside the chart's background.
    const QMargins margins(0, 0, int(std::ceil(depth.x()) + ValueLegend::Width),
                           int(BottomMargin + footHeight));
    if (m_chart->margins() != margins)
        m_chart->setMargins(margins);

    // The room above the box must come between the title and the plot area,
    // and the chart's margins lie outside the title. The chart's own legend,
    // shown empty at the top, is the one thing laid out in that place.
    QLegend *room = m_chart->legend();
    const qreal roomHeight = std::ceil(-depth.y());
    if (room->isVisible() != m_view3D || room->maximumHeight() != roomHeight) {
        room->setMinimumHeight(roomHeight);
        room->setMaximumHeight(roomHeight);
        room->setVisible(m_view3D);
    }
}

void GraphChart::setBottomAxisTitle(const QString &text)
{
    // Axis titles are rich text: the user's text is escaped to show as typed.
    m_bottomTitle = text;
    m_axisX->setTitleText(text.toHtmlEscaped());
}

void GraphChart::setLeftAxisTitle(const QString &text)
{
    m_leftTitle = text;
    m_axisY->setTitleText(text.toHtmlEscaped());
}

void GraphChart::setSeriesColor(QLineSeries *series, const QColor &colour)
{
    series->setColor(colour);
    m_ribbons->update();
    m_legend->update();
}

QColor GraphChart::seriesColor(QLineSeries *series) const
{
    return series->color();
}

void GraphChart::setLineWidth(QLineSeries *series, qreal width)
{
    QPen pen = series->pen();
    pen.setWidthF(width);
    series->setPen(pen);
}

qreal GraphChart::lineWidth(QLineSeries *series) const
{
    return series->pen().widthF();
}

QPointF GraphChart::depthOffset() const
{
    if (!m_view3D)
        return {};
    const QSizeF size = m_chart->size();
    const qreal depth = std::clamp(std::min(size.width(), size.height()) * DepthShare, MinDepth, MaxDepth);
    return QPointF(std::round(depth), -std::round(depth * DepthRise));
}

Box3D GraphChart::box3D() const
{
    return Box3D{m_chart->plotArea(), depthOffset()};
}

void GraphChart::setView3D(bool on)
{
    if (m_view3D == on)
        return;
    m_view3D = on;
    // In 3D the grid stands on the walls of the box, drawn with them.
    m_axisX->setGridLineVisible(!on);
    m_axisY->setGridLineVisible(!on);
    updateMargins();
    applyPlotAreaBackground();
    m_walls->geometryChanged();
    m_ribbons->geometryChanged();
    m_legend->geometryChanged();
}

void GraphChart::setBackWallPicture(const QImage &picture)
{
    m_backWallPicture = picture;
    if (picture.isNull()) {
        m_backWallPixmap = QPixmap();
    } else {
        // The back wall is white: a picture with transparent parts shows it.
        QImage onWhite(picture.size(), QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        QPainter(&onWhite).drawImage(0, 0, picture);
        m_backWallPixmap = QPixmap::fromImage(onWhite);
    }
    applyPlotAreaBackground();
    m_walls->update();
}

void GraphChart::applyPlotAreaBackground()
{
    // In 3D the walls take the place of the plot area's background.
    m_chart->setPlotAreaBackgroundVisible(!m_view3D);
    if (m_view3D)
        return;
    if (m_backWallPixmap.isNull()) {
        m_chart->setPlotAreaBackgroundBrush(Qt::white);
        return;
    }
    // A pixmap brush tiles from the chart's corner; the tiles start at the
    // plot area's corner instead, and follow it when it moves.
    QBrush tiles(m_backWallPixmap);
    tiles.setTransform(QTransform::fromTranslate(m_chart->plotArea().left(), m_chart->plotArea().top()));
    m_chart->setPlotAreaBackgroundBrush(tiles);
}

void GraphChart::setMarkersVisible(bool visible)
{
    m_markersVisible = visible;
    m_markers->update();
}

void GraphChart::setMarksVisible(bool visible)
{
    m_marksVisible = visible;
    m_series1->setPointLabelsVisible(visible);
    m_series2->setPointLabelsVisible(visible);
}

std::optional<GraphChart::Hit> GraphChart::pointAt(QPoint viewportPos) const
{
    const QPointF at = m_chart->mapFromScene(mapToScene(viewportPos));
    for (QLineSeries *series : {m_series1, m_series2}) { // the series on top first
        if (!series->isVisible())
            continue;
        const ValueToChart map = ValueToChart::of(*this, series);
        const QList<QPointF> points = series->points();
        qsizetype best = -1;
        qreal bestDistance = HitRadius * HitRadius;
        for (qsizetype i = points.size() - 1; i >= 0; --i) { // drawn last first
            const QPointF c = map.map(points[i].x(), points[i].y());
            const qreal dx = c.x() - at.x(), dy = c.y() - at.y();
            const qreal d = dx * dx + dy * dy;
            if (d < bestDistance || (best < 0 && d <= bestDistance)) {
                best = i;
                bestDistance = d;
            }
        }
        if (best >= 0)
            return Hit{series, best};
    }
    return std::nullopt;
}

QPointF GraphChart::valueAt(QPoint viewportPos, QLineSeries *series) const
{
    return m_chart->mapToValue(m_chart->mapFromScene(mapToScene(viewportPos)), series);
}

QPoint GraphChart::viewportPosOf(QLineSeries *series, qsizetype index) const
{
    const QPointF value = series->at(int(index));
    return mapFromScene(m_chart->mapToScene(m_chart->mapToPosition(value, series)));
}

void GraphChart::mousePressEvent(QMouseEvent *event)
{
    if (const auto hit = pointAt(event->position().toPoint())) {
        // A press on a point selects it and starts its drag, never a zoom.
        m_pressOnPoint = true;
        event->accept();
        emit seriesPointPressed(hit->series, hit->index, event->button());
        return;
    }
    m_pressOnPoint = false;
    QChartView::mousePressEvent(event);
}

void GraphChart::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->position().toPoint());
    if (m_pressOnPoint) {
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void GraphChart::mouseReleaseEvent(QMouseEvent *event)
{
    emit mouseReleased(event->button());
    if (m_pressOnPoint) {
        if (event->buttons() == Qt::NoButton)
            m_pressOnPoint = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void GraphChart::wheelEvent(QWheelEvent *event)
{
    // Wheel zoom around the cursor.
    const qreal factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const QPointF at = m_chart->mapFromScene(mapToScene(event->position().toPoint()));
    const QRectF plot = m_chart->plotArea();
    QRectF r(0, 0, plot.width() * factor, plot.height() * factor);
    r.moveCenter(at);
    m_chart->zoomIn(r);
    event->accept();
}
