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
    , m_graph1(std::make_unique<ChartGraph>(QStringLiteral("График1"), *this, 0))
    , m_graph2(std::make_unique<ChartGraph>(QStringLiteral("График2"), *this, 1))
{
    setObjectName(QStringLiteral("Chart1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(200, 150);
    fitAxes();
}

GraphChart::~GraphChart() = default;

std::unique_ptr<GraphChart> GraphChart::snapshot() const
{
    auto copy = snapshot({}, {});
    copy->m_graph1->keepCopyOf(*m_graph1);
    copy->m_graph2->keepCopyOf(*m_graph2);
    return copy;
}

std::unique_ptr<GraphChart> GraphChart::snapshot(ChartColumns graph1, ChartColumns graph2) const
{
    auto copy = std::make_unique<GraphChart>();
    copy->setAttribute(Qt::WA_DontShowOnScreen);
    copy->setFont(font());
    copy->resize(size());
    // The points, a copy of its own (it may be drawn on another thread while
    // the document changes); each copy keeps reading its line's look from
    // its own chart.
    copy->m_graph1->keep(std::move(graph1));
    copy->m_graph2->keep(std::move(graph2));
    copy->m_heldTexts = texts();
    copy->m_heldLooks = looks();
    copy->m_backWallFile = m_backWallFile;
    copy->m_backWallPicture = m_backWallPicture;
    copy->m_backWallTile = m_backWallTile;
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
    if (document) {
        connect(document, &GraphDocument::pointsReset, this, &GraphChart::showGraph);
        connect(document, &GraphDocument::pointMoved, this, [this](GraphKind kind, qsizetype index) {
            const PointList &list = m_document->points(kind);
            if (index >= 0 && index < list.count())
                movePoint(graph(kind), index, { list.xs()[size_t(index)], list.ys()[size_t(index)] });
        });
        connect(document, &GraphDocument::textsChanged, this, &GraphChart::showTexts);
        connect(document, &GraphDocument::looksChanged, this, &GraphChart::showLooks);
    }
    m_drag.reset();
    showGraph(GraphKind::Free1);
    showGraph(GraphKind::Free2);
    showLooks();
}

namespace {
// What a chart without a document shows: a new document's captions and looks.
const ChartTexts NewTexts;
const ChartLooks NewLooks;
const PointList NoPoints;
} // namespace

const ChartTexts &GraphChart::texts() const
{
    return m_document ? m_document->texts() : m_heldTexts ? *m_heldTexts : NewTexts;
}

const ChartLooks &GraphChart::looks() const
{
    return m_document ? m_document->looks() : m_heldLooks ? *m_heldLooks : NewLooks;
}

void GraphChart::showGraph(GraphKind kind)
{
    refill(graph(kind), m_document ? m_document->points(kind) : NoPoints);
}

void GraphChart::showTexts()
{
    axesChanged();
}

void GraphChart::showLooks()
{
    // The document keeps the picture's file; it is decoded here, once per picture.
    const PictureBytes &wall = looks().backWall;
    if (!(wall == m_backWallFile)) {
        m_backWallFile = wall;
        m_backWallPicture = wall.decode();
        if (m_backWallPicture.isNull()) {
            m_backWallTile = QImage();
        } else {
            // The back wall is white: a picture with transparent parts shows it.
            m_backWallTile = QImage(m_backWallPicture.size(), QImage::Format_RGB32);
            m_backWallTile.fill(Qt::white);
            QPainter(&m_backWallTile).drawImage(0, 0, m_backWallPicture);
        }
    }
    // A look changes with a user's click, seldom: everything is drawn again
    // (the 3D view moves the plot area, the picture the background, the
    // lines and markers the frame).
    axesChanged();
}

// ---- the graphs -------------------------------------------------------------------

void GraphChart::refill(ChartGraph *graph, const PointList &list)
{
    graph->show(list.xs(), list.ys(), list.colours());
    m_legendFirst = 0;
    measureLegendValues();
    fitAxes();
}

void GraphChart::movePoint(ChartGraph *graph, qsizetype index, QPointF value)
{
    if (index < 0 || index >= graph->count())
        return;
    Q_UNUSED(value); // the document has moved it already: the graph shows its columns
    detailPointMoved(graph, index);
    if (!m_drag || m_drag->graph != graph || m_drag->index != index || m_drag->base.isNull() || m_frameStale) {
        graphsChanged();
        return;
    }
    // A drag step: put back what the point covered, draw it where it is now.
    m_framePiecesValid = false;
    const ChartLayout &layout = currentLayout();
    const GraphPiece piece = draggedPiece(layout, *m_drag);
    const QList<Mark> marks = placeMarks(layout, &piece, 1, &m_frame);
    const QList<QRect> now = draggedArea(layout, *m_drag, piece, marks);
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
    paintGraphs(painter, layout, &piece, 1, marks);
    // The point's row of the legend.
    const int legendIndex = legendIndexOf(graph);
    if (const QRectF row = layout.legend.rowRect(legendIndex, index); !row.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont &font = ChartFonts::get().legendRows;
        painter.setFont(font);
        paintLegendRow(painter, row, layout.legend, legendIndex, index, QFontMetricsF(font, painter.device()),
            readableOnWhite(graph->color()));
    }
    m_drag->lastDirty = now;
    update(region);
}

void GraphChart::fitAxes()
{
    // Called when the points are filled anew.
    detailStale(m_graph1.get());
    detailStale(m_graph2.get());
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

// ---- looks -------------------------------------------------------------------------

QPointF GraphChart::depthOffset() const
{
    return view3D() ? depthFor(size()) : QPointF();
}

Box3D GraphChart::box3D() const
{
    return currentLayout().box();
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
    return hitAt(pos, nullptr);
}

std::optional<GraphChart::Hit> GraphChart::hitAt(QPoint pos, qsizetype *below) const
{
    const ChartLayout &layout = currentLayout();
    const QRect area = layout.plot.toAlignedRect().adjusted(-HitRadius, -HitRadius, HitRadius, HitRadius);
    if (!area.contains(pos))
        return std::nullopt;
    // The last two points on each pixel within reach: the one pressed and
    // the one under it, whose marker the frame without the pressed one shows.
    constexpr int Side = 2 * HitRadius + 1;
    qsizetype last[Side * Side], under[Side * Side];
    for (ChartGraph *graph : { m_graph1.get(), m_graph2.get() }) { // the graph on top first
        std::fill(std::begin(last), std::end(last), -1);
        std::fill(std::begin(under), std::end(under), -1);
        const double *xs = graph->m_x.data(), *ys = graph->m_y.data();
        const QRect reach(pos - QPoint(HitRadius, HitRadius), QSize(Side, Side));
        const PixelWindow window(layout.map, reach);
        forPointsNear(graph, reach, [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                if (!window.contains(xs[i], ys[i]))
                    continue;
                const QPointF at = layout.map.toPixel(xs[i], ys[i]);
                if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
                    continue;
                const QPoint p = pixelOf(at);
                const qint64 dx = p.x() - pos.x(), dy = p.y() - pos.y();
                if (dx * dx + dy * dy > qint64(HitRadius) * HitRadius)
                    continue;
                const size_t cell = size_t((dy + HitRadius) * Side + dx + HitRadius);
                under[cell] = last[cell];
                last[cell] = i;
            }
        });
        // The nearest pixel; of pixels as near, the one whose last point
        // comes last, as its marker is on top.
        int best = -1;
        qint64 bestDistance = 0;
        for (int cell = 0; cell < Side * Side; ++cell) {
            if (last[cell] < 0)
                continue;
            const qint64 dx = cell % Side - HitRadius, dy = cell / Side - HitRadius;
            const qint64 d = dx * dx + dy * dy;
            if (best < 0 || d < bestDistance || (d == bestDistance && last[cell] > last[best])) {
                best = cell;
                bestDistance = d;
            }
        }
        if (best >= 0) {
            if (below)
                *below = under[best];
            return Hit { graph, last[best] };
        }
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
    m_backgroundStale = true;
    graphsChanged();
}

void GraphChart::graphsChanged()
{
    ++m_frameGeneration;
    m_frameStale = true;
    if (m_drag)
        m_drag->base = QImage(); // the next drag steps draw everything
    update();
}

LayoutInput GraphChart::layoutInput() const
{
    LayoutInput in;
    const ChartTexts &t = texts();
    in.title = t.title;
    in.foot = t.foot;
    in.bottomTitle = t.axisX;
    in.leftTitle = t.axisY;
    in.legendHeadings[0] = m_graph1->name();
    in.legendHeadings[1] = m_graph2->name();
    in.view3D = view3D();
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
