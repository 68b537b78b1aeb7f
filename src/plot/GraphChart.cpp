// The chart's state: the two graphs, captions and looks, the axes and the
// pictures kept for the screen. Drawing is in GraphChart_paint.cpp, the mouse
// and the keys in GraphChart_input.cpp.
#include "plot/GraphChart.h"

#include "plot/ChartPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

GraphChart::GraphChart(QWidget *parent)
    : QWidget(parent)
    ,
    m_graph1(std::make_unique<ChartGraph>(QStringLiteral("График1"), QColor::fromRgba(quint32(ChartLooks().lineColour1))))
    , m_graph2(std::make_unique<ChartGraph>(QStringLiteral("График2"), QColor::fromRgba(quint32(ChartLooks().lineColour2))))
{
    setObjectName(QStringLiteral("Chart1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(200, 150);
    const ChartTexts texts;
    m_titleLines = texts.title;
    m_footLines = texts.foot;
    m_bottomTitle = texts.axisX;
    m_leftTitle = texts.axisY;
    fitAxes();
}

GraphChart::~GraphChart() = default;

std::unique_ptr<GraphChart> GraphChart::snapshot() const
{
    auto copy = std::make_unique<GraphChart>();
    copy->setAttribute(Qt::WA_DontShowOnScreen);
    copy->setFont(font());
    copy->resize(size());
    *copy->m_graph1 = *m_graph1;
    *copy->m_graph2 = *m_graph2;
    copy->m_titleLines = m_titleLines;
    copy->m_footLines = m_footLines;
    copy->m_bottomTitle = m_bottomTitle;
    copy->m_leftTitle = m_leftTitle;
    copy->m_backWallFile = m_backWallFile;
    copy->m_backWallPicture = m_backWallPicture;
    copy->m_backWallTile = m_backWallTile;
    copy->m_view3D = m_view3D;
    copy->m_markersVisible = m_markersVisible;
    copy->m_marksVisible = m_marksVisible;
    copy->m_decimate = m_decimate;
    copy->m_fitX = m_fitX;
    copy->m_fitY = m_fitY;
    copy->m_zoomX = m_zoomX;
    copy->m_zoomY = m_zoomY;
    copy->m_legendFirst = m_legendFirst;
    copy->m_legendValueWidth = m_legendValueWidth;
    return copy;
}

void GraphChart::setDocument(const GraphDocument *document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (!document)
        return;
    connect(document, &GraphDocument::pointsReset, this, &GraphChart::showGraph);
    connect(document, &GraphDocument::pointMoved, this, [this](GraphKind kind, qsizetype index) {
        const TPointG &p = *m_document->points(kind).at(index);
        movePoint(graph(kind), index, { p.Koordin_X, p.Koordin_Y });
    });
    connect(document, &GraphDocument::textsChanged, this, &GraphChart::showTexts);
    connect(document, &GraphDocument::looksChanged, this, &GraphChart::showLooks);
    showGraph(GraphKind::Free1);
    showGraph(GraphKind::Free2);
    showTexts();
    showLooks();
}

void GraphChart::showGraph(GraphKind kind)
{
    if (m_document)
        refill(graph(kind), m_document->points(kind));
}

void GraphChart::showTexts()
{
    const ChartTexts &t = m_document->texts();
    if (t.title == m_titleLines && t.foot == m_footLines && t.axisX == m_bottomTitle && t.axisY == m_leftTitle)
        return;
    m_titleLines = t.title;
    m_footLines = t.foot;
    m_bottomTitle = t.axisX;
    m_leftTitle = t.axisY;
    axesChanged();
}

void GraphChart::showLooks()
{
    const ChartLooks &l = m_document->looks();
    const QColor c1 = QColor::fromRgba(quint32(l.lineColour1)), c2 = QColor::fromRgba(quint32(l.lineColour2));
    if (c1 != m_graph1->color())
        setLineColor(m_graph1.get(), c1);
    if (c2 != m_graph2->color())
        setLineColor(m_graph2.get(), c2);
    if (l.lineWidth1 != m_graph1->lineWidth())
        setLineWidth(m_graph1.get(), l.lineWidth1);
    if (l.lineWidth2 != m_graph2->lineWidth())
        setLineWidth(m_graph2.get(), l.lineWidth2);
    setView3D(l.view3D);
    if (l.markers != m_markersVisible)
        setMarkersVisible(l.markers);
    if (l.marks != m_marksVisible)
        setMarksVisible(l.marks);
    // The document keeps the picture's file; it is decoded here, once per picture.
    if (!(l.backWall == m_backWallFile)) {
        m_backWallFile = l.backWall;
        setBackWallPicture(l.backWall.decode());
    }
}

// ---- the graphs -------------------------------------------------------------------

void GraphChart::refill(ChartGraph *graph, const PointList &list)
{
    const size_t n = size_t(list.count());
    graph->m_x.resize(n);
    graph->m_y.resize(n);
    graph->m_colours.resize(n);
    size_t i = 0;
    for (const PointRef &p : list) {
        graph->m_x[i] = p->Koordin_X;
        graph->m_y[i] = p->Koordin_Y;
        graph->m_colours[i] = p->Cvet;
        ++i;
    }
    m_legendFirst = 0;
    measureLegendValues();
    fitAxes();
}

void GraphChart::clear(ChartGraph *graph)
{
    graph->m_x.clear();
    graph->m_y.clear();
    graph->m_colours.clear();
    m_legendFirst = 0;
    measureLegendValues();
    fitAxes();
}

void GraphChart::movePoint(ChartGraph *graph, qsizetype index, QPointF value)
{
    if (index < 0 || index >= graph->count())
        return;
    graph->m_x[size_t(index)] = value.x();
    graph->m_y[size_t(index)] = value.y();
    if (!m_drag || m_drag->graph != graph || m_drag->index != index || m_drag->base.isNull() || m_frameStale) {
        graphsChanged();
        return;
    }
    // A drag step: put back what the point covered, draw it where it is now.
    const ChartLayout &layout = currentLayout();
    const QList<QRect> now = paintDragged(nullptr, layout, *m_drag);
    const QList<QRect> dirty = m_drag->lastDirty + now;
    const qreal dpr = m_frame.devicePixelRatio();
    QPainter painter(&m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QRegion region;
    for (const QRect &r : dirty) {
        painter.drawImage(QRectF(r), m_drag->base, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
        region += r;
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintDragged(&painter, layout, *m_drag);
    m_drag->lastDirty = now;
    update(region);
}

void GraphChart::fitAxes()
{
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (const ChartGraph *g : { m_graph1.get(), m_graph2.get() }) {
        for (size_t i = 0; i < g->m_x.size(); ++i) {
            const double x = g->m_x[i], y = g->m_y[i];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    m_fitX = paddedRange(minX, maxX);
    m_fitY = paddedRange(minY, maxY);
    m_zoomX.reset();
    m_zoomY.reset();
    axesChanged();
}

void GraphChart::measureLegendValues()
{
    // The legend's value column is as wide as the widest value it may show;
    // a sample of the values (and the extremes) stands for them all.
    const QFontMetricsF fm(ChartFonts::get().legendRows, this);
    qreal widest = 0;
    for (const ChartGraph *g : { m_graph1.get(), m_graph2.get() }) {
        const auto &ys = g->m_y;
        if (ys.empty())
            continue;
        const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
        widest = std::max(
            { widest, fm.horizontalAdvance(compactNumber(*lo, 5)), fm.horizontalAdvance(compactNumber(*hi, 5)) });
        const size_t stride = std::max<size_t>(1, ys.size() / 256);
        for (size_t i = 0; i < ys.size(); i += stride)
            widest = std::max(widest, fm.horizontalAdvance(compactNumber(ys[i], 5)));
    }
    m_legendValueWidth = std::ceil(widest);
}

// ---- captions and looks -------------------------------------------------------------

void GraphChart::setTitleLines(const QStringList &lines)
{
    m_titleLines = lines;
    axesChanged();
}

void GraphChart::addTitleLine(const QString &line)
{
    m_titleLines << line;
    axesChanged();
}

void GraphChart::setFootLines(const QStringList &lines)
{
    m_footLines = lines;
    axesChanged();
}

void GraphChart::addFootLine(const QString &line)
{
    m_footLines << line;
    axesChanged();
}

void GraphChart::setBottomAxisTitle(const QString &text)
{
    m_bottomTitle = text;
    axesChanged();
}

void GraphChart::setLeftAxisTitle(const QString &text)
{
    m_leftTitle = text;
    axesChanged();
}

void GraphChart::setLineColor(ChartGraph *graph, const QColor &colour)
{
    graph->m_colour = colour;
    graphsChanged();
}

void GraphChart::setLineWidth(ChartGraph *graph, qreal width)
{
    graph->m_width = width;
    graphsChanged();
}

void GraphChart::setView3D(bool on)
{
    if (m_view3D == on)
        return;
    m_view3D = on;
    axesChanged();
}

QPointF GraphChart::depthOffset() const
{
    return m_view3D ? depthFor(size()) : QPointF();
}

Box3D GraphChart::box3D() const
{
    return currentLayout().box();
}

void GraphChart::setBackWallPicture(const QImage &picture)
{
    m_backWallPicture = picture;
    if (picture.isNull()) {
        m_backWallTile = QImage();
    } else {
        // The back wall is white: a picture with transparent parts shows it.
        m_backWallTile = QImage(picture.size(), QImage::Format_RGB32);
        m_backWallTile.fill(Qt::white);
        QPainter(&m_backWallTile).drawImage(0, 0, picture);
    }
    lookChanged();
}

void GraphChart::setMarkersVisible(bool visible)
{
    m_markersVisible = visible;
    graphsChanged();
}

void GraphChart::setMarksVisible(bool visible)
{
    m_marksVisible = visible;
    graphsChanged();
}

void GraphChart::setDecimation(bool on)
{
    m_decimate = on;
    graphsChanged();
}

// ---- positions and axes ---------------------------------------------------------------

namespace {
constexpr int HitRadius = 6; // pixels around a point that still press it
}

std::optional<GraphChart::Hit> GraphChart::pointAt(QPoint pos) const
{
    const ChartLayout &layout = currentLayout();
    const QRect area = layout.plot.toAlignedRect().adjusted(-HitRadius, -HitRadius, HitRadius, HitRadius);
    if (!area.contains(pos))
        return std::nullopt;
    for (ChartGraph *graph : { m_graph1.get(), m_graph2.get() }) { // the graph on top first
        qsizetype best = -1;
        qint64 bestDistance = qint64(HitRadius) * HitRadius;
        const double *xs = graph->m_x.data(), *ys = graph->m_y.data();
        for (qsizetype i = 0; i < graph->count(); ++i) {
            const QPointF at = layout.map.toPixel(xs[i], ys[i]);
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
                continue;
            const QPoint p = pixelOf(at);
            const qint64 dx = p.x() - pos.x(), dy = p.y() - pos.y();
            const qint64 d = dx * dx + dy * dy;
            // The nearest pixel; on one pixel the last point, whose marker is on top.
            if (d <= bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        if (best >= 0)
            return Hit { graph, best };
    }
    return std::nullopt;
}

QPointF GraphChart::valueAt(QPoint pos) const
{
    return currentLayout().map.toValue(QPointF(pos) + QPointF(0.5, 0.5));
}

QPoint GraphChart::pointPos(const ChartGraph *graph, qsizetype index) const
{
    const QPointF value = graph->at(index);
    return pixelOf(currentLayout().map.toPixel(value.x(), value.y()));
}

AxisRange GraphChart::xRange() const
{
    return currentLayout().map.x;
}

AxisRange GraphChart::yRange() const
{
    return currentLayout().map.y;
}

void GraphChart::zoomTo(const AxisRange &x, const AxisRange &y)
{
    const auto usable = [](const AxisRange &r) {
        const double magnitude = std::max(std::abs(r.lo), std::abs(r.hi));
        return std::isfinite(r.lo) && std::isfinite(r.hi) && r.span() > magnitude * 1e-12 && std::isfinite(r.span());
    };
    if (!usable(x) || !usable(y))
        return; // as deep as the numbers go
    m_zoomX = x;
    m_zoomY = y;
    axesChanged();
}

void GraphChart::resetZoom()
{
    if (!isZoomed())
        return;
    m_zoomX.reset();
    m_zoomY.reset();
    axesChanged();
}

void GraphChart::scrollLegend(qsizetype lines)
{
    const ChartLayout &layout = currentLayout();
    const qsizetype first = std::clamp<qsizetype>(layout.legend.first + lines, 0, layout.legend.maxFirst());
    if (first == layout.legend.first)
        return;
    m_legendFirst = first;
    m_layout->legend.first = first;
    if (m_frameStale || m_frame.isNull() || m_drag) {
        graphsChanged();
        return;
    }
    // Only the rows change: the legend's part of the background, then the rows.
    const QRect box = layout.legend.box.toAlignedRect();
    const qreal dpr = m_frame.devicePixelRatio();
    QPainter painter(&m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(box), m_background, QRectF(QPointF(box.topLeft()) * dpr, QSizeF(box.size()) * dpr));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintLegend(painter, layout, {});
    update(box);
}

// ---- what a change makes stale ----------------------------------------------------------

void GraphChart::axesChanged()
{
    m_layout.reset();
    lookChanged();
}

void GraphChart::lookChanged()
{
    m_background = QImage();
    graphsChanged();
}

void GraphChart::graphsChanged()
{
    m_frameStale = true;
    if (m_drag)
        m_drag->base = QImage(); // the next drag steps draw everything
    update();
}

LayoutInput GraphChart::layoutInput() const
{
    LayoutInput in;
    in.title = m_titleLines;
    in.foot = m_footLines;
    in.bottomTitle = m_bottomTitle;
    in.leftTitle = m_leftTitle;
    in.view3D = m_view3D;
    in.x = m_zoomX.value_or(m_fitX);
    in.y = m_zoomY.value_or(m_fitY);
    in.fitted = !isZoomed();
    in.counts[0] = m_graph1->count();
    in.counts[1] = m_graph2->count();
    in.legendValueWidth = m_legendValueWidth;
    in.legendFirst = m_legendFirst;
    return in;
}

ChartLayout GraphChart::layoutFor(const QSizeF &size, const QPaintDevice *device, bool picture) const
{
    LayoutInput in = layoutInput();
    in.picture = picture;
    return layoutChart(size, in, device);
}

const ChartLayout &GraphChart::currentLayout() const
{
    if (!m_layout || m_layout->whole.size() != QSizeF(size()))
        m_layout = layoutFor(size(), this);
    return *m_layout;
}

void GraphChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    axesChanged();
}
