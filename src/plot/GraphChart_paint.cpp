// Drawing the chart: one set of functions for the screen and for pictures.
#include "plot/GraphChart.h"

#include "plot/ChartPainting.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor FrameColour(0xBC, 0x38, 0x38);
const QColor BandColour(0xC0, 0xC0, 0xC0); // silver
const QColor BandDashColour(0x20, 0x20, 0x20); // dark dashes over it: seen on any picture

QPen gridPen()
{
    QPen pen(Qt::black);
    pen.setWidthF(2.33);
    return pen;
}

// Markers stand on the plot's pixels and may reach over its edge by their size.
QRect markerClip(const ChartLayout &layout)
{
    return layout.plot.toAlignedRect().adjusted(-MarkerHalf - 1, -MarkerHalf - 1, MarkerHalf + 1, MarkerHalf + 1);
}

// The line from the edge of a point's marker to its mark.
QLineF callout(QPointF at, const QRectF &box)
{
    const QPointF end(box.center().x(), box.top() > at.y() ? box.top() : box.bottom());
    QLineF line(at, end);
    if (line.length() <= MarkerHalf)
        return QLineF(end, end);
    line.setP1(line.pointAt(MarkerHalf / line.length()));
    return line;
}

// A drawing's line of more points than this is thinned, to columns of a
// tenth of a pixel: a PDF of ten million points would be hundreds of
// megabytes and take minutes to open.
constexpr qsizetype LargeDrawing = 200'000;
constexpr int DrawingColumnsPerPixel = 10;

// A graph of this many points is summed up per bucket for its frames: a pan
// or a zoom then reads buckets in place of points where they give the same.
constexpr qsizetype DetailFrom = 1 << 15;

// Of this many markers on pixels, those under later ones are looked for.
constexpr qsizetype CoverFrom = 2000;

} // namespace

QString legendSummary(qsizetype pointsLeftOut)
{
    // Thousands apart by a no-break space, as Russian writes them.
    QString digits = QString::number(pointsLeftOut);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));
    return QStringLiteral("… ещё ") + digits;
}

// ---- the background: everything that stays while the axes stay ----------------------

void GraphChart::paintBackground(QPainter &painter, const ChartLayout &layout) const
{
    const ChartFonts &fonts = ChartFonts::get();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // White panel with a white-to-silver gradient.
    QLinearGradient panel(0, 0, 0, layout.whole.height());
    panel.setColorAt(0, Qt::white);
    panel.setColorAt(0.5, Qt::white);
    panel.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    painter.fillRect(layout.whole, panel);

    // The plot area: the walls of the box in 3D; in 2D white, or the picture
    // tiled from the plot area's corner, with the grid.
    if (view3D()) {
        paintWalls(painter, layout, m_backWallTile, gridPen());
    } else {
        if (m_backWallTile.isNull()) {
            painter.fillRect(layout.plot, Qt::white);
        } else {
            fillTiled(painter, layout.plot, m_backWallTile, layout.plot.topLeft());
        }
        painter.setPen(gridPen());
        painter.save();
        painter.setClipRect(layout.plot);
        for (double v : layout.xTicks.values) {
            const qreal x = layout.map.toPixel(v, 0).x();
            painter.drawLine(QPointF(x, layout.plot.top()), QPointF(x, layout.plot.bottom()));
        }
        for (double v : layout.yTicks.values) {
            const qreal y = layout.map.toPixel(0, v).y();
            painter.drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
        }
        painter.restore();
    }

    // The axes along the front edges, their ticks and labels.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.bottomRight());
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.topLeft());
    painter.setFont(fonts.tickLabels);
    for (qsizetype i = 0; i < layout.xLabels.size(); ++i) {
        const qreal x = layout.xLabelRects[i].center().x();
        painter.drawLine(QPointF(x, layout.plot.bottom()), QPointF(x, layout.plot.bottom() + 5));
        painter.drawText(layout.xLabelRects[i], Qt::AlignCenter, layout.xLabels[i]);
    }
    for (qsizetype i = 0; i < layout.yLabels.size(); ++i) {
        const qreal y = layout.yLabelRects[i].center().y();
        painter.drawLine(QPointF(layout.plot.left() - 5, y), QPointF(layout.plot.left(), y));
        painter.drawText(layout.yLabelRects[i], Qt::AlignRight | Qt::AlignVCenter, layout.yLabels[i]);
    }

    // Captions.
    if (!layout.bottomTitle.isEmpty()) {
        painter.setFont(fonts.bottomTitle);
        painter.drawText(layout.bottomTitleRect, Qt::AlignCenter, layout.bottomTitle);
    }
    if (!layout.leftTitle.isEmpty()) {
        painter.save();
        painter.setFont(fonts.leftTitle);
        const QRectF r = layout.leftTitleRect;
        painter.translate(r.left(), r.bottom());
        painter.rotate(-90);
        painter.drawText(QRectF(0, 0, r.height(), r.width()), Qt::AlignCenter, layout.leftTitle);
        painter.restore();
    }
    painter.setFont(fonts.title);
    for (qsizetype i = 0; i < layout.titleLines.size(); ++i)
        painter.drawText(layout.titleRects[i], Qt::AlignHCenter | Qt::AlignTop, layout.titleLines[i]);
    painter.setFont(fonts.foot);
    for (qsizetype i = 0; i < layout.footLines.size(); ++i)
        painter.drawText(layout.footRects[i], Qt::AlignLeft | Qt::AlignTop, layout.footLines[i]);

    // The legend's frame and title; its rows change with the graphs.
    const LegendLayout &legend = layout.legend;
    if (!legend.box.isEmpty()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(legend.box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setPen(Qt::black);
        painter.setFont(fonts.legendTitle);
        painter.drawText(legend.titleRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, legend.title);
    }

    // The chart's border.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(FrameColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(layout.whole.adjusted(1, 1, -1, -1));
    painter.restore();
}

// ---- the graphs ----------------------------------------------------------------------

const MarkerPicture &GraphChart::markerPicture(qint32 argb, qreal dpr) const
{
    const quint64 key = (quint64(quint32(argb)) << 32) | quint64(std::lround(dpr * 100));
    auto found = m_markerPictures.find(key);
    if (found == m_markerPictures.end())
        found = m_markerPictures.insert(key, trimmedMarker(markerImage(argb, dpr)));
    return found.value();
}

const LineDetail *GraphChart::detailOf(const ChartGraph *graph) const
{
    if (graph->count() < DetailFrom)
        return nullptr;
    const int k = legendIndexOf(graph);
    if (m_detailStale[k] || m_detail[k].count() != graph->count()) {
        m_detail[k].build(graph->xs().data(), graph->ys().data(), graph->count());
        m_detailStale[k] = false;
    }
    return &m_detail[k];
}

void GraphChart::detailPointMoved(const ChartGraph *graph, qsizetype index) const
{
    const int k = legendIndexOf(graph);
    if (!m_detailStale[k])
        m_detail[k].pointMoved(graph->xs().data(), graph->ys().data(), index);
}

void GraphChart::framePieces(const QPainter &painter, const ChartLayout &layout, Skip skip, GraphPiece (&pieces)[2]) const
{
    // The lines as separate segments. On pixels they are thinned to what
    // the pixels show; a drawing (SVG, PDF, the printer) keeps every point,
    // since it is zoomed into later, up to a line of LargeDrawing points,
    // which is thinned to a tenth of a pixel. A dragged point's two segments
    // are left out.
    const QList<ChartGraph *> graphs = graphsInDrawingOrder();
    const bool pixels = paintsPixels(painter);
    for (int g = 0; g < 2; ++g) {
        GraphPiece &piece = pieces[g];
        const ChartGraph *graph = graphs[g];
        piece.graph = graph;
        const qreal reach = graph->lineWidth() + 2;
        const QRectF clip = layout.plot.adjusted(-reach, -reach, reach, reach);
        const double *xs = graph->xs().data(), *ys = graph->ys().data();
        std::vector<QLineF> &segments = piece.segments;
        // The line and the markers (and marks: one per pixel, the last point
        // on a pixel on top) in one pass over the points.
        const bool owners = markersVisible() || marksVisible();
        const auto collect = [&](Thinning thinning, bool withOwners) {
            segments.clear();
            segments.reserve(size_t(std::min<qsizetype>(
                graph->count(), 4 * thinning.columnsPerPixel * qsizetype(layout.plot.width()) + 16)));
            graphGeometry(xs, ys, graph->count(), layout.map, clip, thinning, skip.graph == graph ? skip.index : -1,
                segments, layout.plot.toAlignedRect(), m_markerGrid, withOwners ? &piece.markers : nullptr,
                thinning.decimate ? detailOf(graph) : nullptr);
        };
        if (!pixels) {
            const bool large = graph->count() > LargeDrawing;
            collect({ large, large ? DrawingColumnsPerPixel : 1 }, owners);
        } else {
            collect({ true, 1 }, owners);
            // A line with more segments than twice the pixel columns is a band of
            // noise whose edges antialiasing cannot show; drawn without it, the
            // band costs a quarter of the time.
            piece.smooth = qreal(segments.size()) <= 2 * layout.plot.width();
            m_smoothLine[legendIndexOf(graph)] = piece.smooth;
            if (!m_decimate)
                collect({ false, 1 }, false);
        }
        if (marksVisible())
            piece.marks = piece.markers;
        if (!markersVisible())
            piece.markers.clear();
    }
}

GraphChart::GraphPiece GraphChart::draggedPiece(const ChartLayout &layout, const Drag &drag) const
{
    GraphPiece piece;
    const ChartGraph *graph = drag.graph;
    piece.graph = graph;
    piece.smooth = m_smoothLine[legendIndexOf(graph)];
    const qsizetype index = drag.index;
    const qreal reach = graph->lineWidth() + 2;
    const QRectF clip = layout.plot.adjusted(-reach, -reach, reach, reach);
    lineSegments(graph->xs().data(), graph->ys().data(), std::max<qsizetype>(0, index - 1),
        std::min(graph->count(), index + 2), layout.map, clip, piece.segments, false);
    // The neighbours' markers go over the segments that end under them, the
    // point's own on top.
    const QPointF value = graph->at(index);
    const bool onPlot = layout.plot.toAlignedRect().contains(pixelOf(layout.map.toPixel(value.x(), value.y())));
    if (markersVisible()) {
        piece.markers = drag.neighbours;
        if (onPlot)
            piece.markers.push_back(index);
    }
    if (marksVisible() && onPlot)
        piece.marks.push_back(index);
    return piece;
}

QList<GraphChart::Mark> GraphChart::placeMarks(
    const ChartLayout &layout, const GraphPiece *pieces, int count, const QPaintDevice *device) const
{
    QList<Mark> marks;
    if (!marksVisible())
        return marks;
    // The graph on top claims its places first.
    const QFontMetricsF fm(ChartFonts::get().marks, device);
    const qreal height = std::ceil(fm.height() + 2);
    const qreal guess = fm.horizontalAdvance(QStringLiteral("0.000")) + 6;
    MarkPlacer placer(layout.plot);
    for (int g = count - 1; g >= 0; --g) {
        const ChartGraph *graph = pieces[g].graph;
        for (qsizetype i : pieces[g].marks) {
            const QPointF v = graph->at(i);
            const QPointF at = QPointF(pixelOf(layout.map.toPixel(v.x(), v.y()))) + QPointF(0.5, 0.5);
            if (!placer.roomNear(at, QSizeF(guess, height)))
                continue;
            const QString text = compactNumber(v.y(), 5);
            const QRectF box = placer.place(at, QSizeF(std::ceil(fm.horizontalAdvance(text)) + 6, height));
            if (!box.isEmpty())
                marks << Mark { box, text, at, graph };
        }
    }
    return marks;
}

void GraphChart::paintGraphs(QPainter &painter, const ChartLayout &layout, Skip skip) const
{
    GraphPiece pieces[2];
    framePieces(painter, layout, skip, pieces);
    paintGraphs(painter, layout, pieces, 2, placeMarks(layout, pieces, 2, painter.device()));
}

void GraphChart::paintGraphs(
    QPainter &painter, const ChartLayout &layout, const GraphPiece *pieces, int count, const QList<Mark> &marks) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (view3D()) {
        painter.save();
        QPainterPath box;
        box.addPolygon(layout.box().outline());
        painter.setClipPath(box);
        for (int g = 0; g < count; ++g)
            paintRibbon(painter, pieces[g].segments, layout.depth, pieces[g].graph->color());
        painter.restore();
    }

    painter.setClipRect(layout.plot);
    for (int g = 0; g < count; ++g) {
        if (pieces[g].segments.empty())
            continue;
        painter.setRenderHint(QPainter::Antialiasing, pieces[g].smooth);
        painter.setPen(pieces[g].graph->pen());
        drawSegments(painter, pieces[g].segments);
    }
    painter.setRenderHint(QPainter::Antialiasing);

    if (markersVisible()) {
        painter.setClipRect(markerClip(layout));
        if (paintsPixels(painter)) {
            // Each marker a picture, one per colour. Of many markers, those
            // that later ones cover completely are left out: drawn, they
            // would change no pixel.
            const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            qsizetype total = 0;
            for (int g = 0; g < count; ++g)
                total += qsizetype(pieces[g].markers.size());
            const bool cull
                = total > CoverFrom && dpr == 1.0 && painter.deviceTransform().type() == QTransform::TxNone;
            // The picture of each marker in turn, looked up again only when
            // the colour changes.
            const auto pictures = [this, dpr] {
                return [this, dpr, last = qint32(0), picture = static_cast<const MarkerPicture *>(nullptr)](
                           qint32 argb) mutable -> const MarkerPicture & {
                    if (!picture || argb != last) {
                        picture = &markerPicture(argb, dpr);
                        last = argb;
                    }
                    return *picture;
                };
            };
            const auto pixelAt = [&layout](const ChartGraph *graph, qsizetype i) {
                const QPointF v = graph->at(i);
                return pixelOf(layout.map.toPixel(v.x(), v.y()));
            };
            std::vector<quint8> hidden[2];
            if (cull && count <= 2) {
                MarkerCover cover(markerClip(layout));
                for (int g = count - 1; g >= 0; --g) {
                    const ChartGraph *graph = pieces[g].graph;
                    const std::vector<qsizetype> &markers = pieces[g].markers;
                    hidden[g].assign(markers.size(), 0);
                    auto pictureOf = pictures();
                    for (size_t m = markers.size(); m-- > 0;) {
                        const qsizetype i = markers[m];
                        hidden[g][m] = !cover.shows(pictureOf(graph->colours()[size_t(i)]), pixelAt(graph, i));
                    }
                }
            }
            for (int g = 0; g < count; ++g) {
                const ChartGraph *graph = pieces[g].graph;
                const std::vector<qsizetype> &markers = pieces[g].markers;
                const quint8 *hides = g < 2 && !hidden[g].empty() ? hidden[g].data() : nullptr;
                auto pictureOf = pictures();
                for (size_t m = 0; m < markers.size(); ++m) {
                    if (hides && hides[m])
                        continue;
                    const qsizetype i = markers[m];
                    const MarkerPicture &picture = pictureOf(graph->colours()[size_t(i)]);
                    painter.drawImage(pixelAt(graph, i) + picture.corner, picture.image);
                }
            }
        } else {
            // A drawing: each marker as shapes, runs of one colour in one go.
            for (int g = 0; g < count; ++g) {
                const ChartGraph *graph = pieces[g].graph;
                qint32 lastColour = 0;
                std::vector<QPointF> centres;
                const auto flush = [&] {
                    paintMarkers(painter, centres.data(), qsizetype(centres.size()), lastColour);
                    centres.clear();
                };
                for (qsizetype i : pieces[g].markers) {
                    const qint32 argb = graph->colours()[size_t(i)];
                    if (!centres.empty() && argb != lastColour)
                        flush();
                    lastColour = argb;
                    const QPointF v = graph->at(i);
                    centres.push_back(QPointF(pixelOf(layout.map.toPixel(v.x(), v.y()))) + QPointF(0.5, 0.5));
                }
                flush();
            }
        }
    }
    painter.setClipping(false);
    if (!marks.isEmpty()) {
        painter.setClipRect(layout.plot);
        painter.setFont(ChartFonts::get().marks);
        for (const Mark &m : marks) {
            const bool second = m.graph == m_graph2.get();
            if (second) { // graph 2's marks hang on a callout line
                painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
                painter.drawLine(callout(m.at, m.box));
            }
            painter.setPen(QPen(second ? QColor(0x20, 0x20, 0x20) : QColor(0x90, 0x90, 0x90), 1));
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawRoundedRect(m.box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            painter.setPen(Qt::black);
            painter.drawText(m.box, Qt::AlignCenter, m.text);
        }
    }
    painter.restore();
}

// ---- the legend's rows ------------------------------------------------------------------

void GraphChart::paintLegendRow(QPainter &painter, const QRectF &row, const LegendLayout &legend, int graphIndex,
    qsizetype index, const QFontMetricsF &fm, const QColor &valueColour) const
{
    // Text is drawn at its baseline: a layout for each row would cost more
    // than the row itself.
    const ChartGraph *graph = legendGraph(graphIndex);
    const LegendLayout::RowParts parts = legend.rowParts(row);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(quint32(graph->colours()[size_t(index)])));
    painter.drawEllipse(parts.dot, parts.dotRadius, parts.dotRadius);
    const qreal baseline = row.center().y() + (fm.ascent() - fm.descent()) / 2;
    const QString number = QString::number(index + 1);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawText(QPointF(parts.numberRight - fm.horizontalAdvance(number), baseline), number);
    const qreal valueLeft = parts.valueLeft, valueRight = parts.valueRight;
    QString value = compactNumber(graph->ys()[size_t(index)], 5);
    qreal width = fm.horizontalAdvance(value);
    if (width > valueRight - valueLeft) {
        value = fm.elidedText(value, Qt::ElideRight, valueRight - valueLeft);
        width = fm.horizontalAdvance(value);
    }
    painter.setPen(valueColour);
    painter.drawText(QPointF(valueRight - width, baseline), value);
}

void GraphChart::paintLegend(QPainter &painter, const ChartLayout &layout, Skip skip) const
{
    const LegendLayout &legend = layout.legend;
    if (legend.box.isEmpty())
        return;
    const ChartFonts &fonts = ChartFonts::get();
    const auto heading = [&](int graphIndex, const QRectF &row) {
        const ChartGraph *graph = legendGraph(graphIndex);
        const QColor colour = readableOnWhite(graph->color());
        painter.setPen(QPen(graph->color(), 3));
        painter.drawLine(legend.headingStroke(row));
        painter.setPen(colour);
        painter.setFont(fonts.legendHeading);
        painter.drawText(legend.headingText(row), Qt::AlignLeft | Qt::AlignVCenter, legend.headings[graphIndex]);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours each graph's values are written in.
    const QColor valueColours[2] = { readableOnWhite(m_graph1->color()), readableOnWhite(m_graph2->color()) };
    const QFontMetricsF fm(fonts.legendRows, painter.device());
    for (const LegendLayout::Column &column : legend.shownColumns()) {
        QRectF row(column.rect.left(), column.rect.top(), legend.columnWidth, legend.rowHeight);
        heading(column.graph, row);
        for (qsizetype line = column.begin; line < column.end; ++line) {
            row.translate(0, legend.rowHeight);
            const LegendLayout::Line l = legend.lineAt(line);
            if (l.index < 0) {
                heading(l.graph, row);
            } else if (!(skip.graph == legendGraph(l.graph) && skip.index == l.index)) {
                painter.setFont(fonts.legendRows);
                paintLegendRow(painter, row, legend, l.graph, l.index, fm, valueColours[l.graph]);
            }
        }
    }
    if (const QRectF summary = legend.summaryText(); !summary.isEmpty()) {
        painter.setFont(fonts.legendRows);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(summary, Qt::AlignLeft | Qt::AlignVCenter,
            legendSummary(legend.pointsLeftOut()));
    }
    if (!legend.scrollBar.isEmpty()) {
        const QRectF track = legend.scrollBar;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 30));
        painter.drawRoundedRect(track, 2.5, 2.5);
        const qsizetype total = legend.lineCount();
        const qreal shown = std::max<qreal>(1, qreal(legend.columns) * (legend.rowsPerColumn - 1));
        const qreal length = std::max<qreal>(12, track.height() * shown / qreal(total));
        const qreal top = track.top()
            + (track.height() - length) * qreal(legend.first) / qreal(std::max<qsizetype>(1, legend.maxFirst()));
        painter.setBrush(QColor(0x70, 0x70, 0x70));
        painter.drawRoundedRect(QRectF(track.left(), top, track.width(), length), 2.5, 2.5);
    }
    painter.restore();
}

// ---- a dragged point ------------------------------------------------------------------

QList<QRect> GraphChart::draggedArea(
    const ChartLayout &layout, const Drag &drag, const GraphPiece &piece, const QList<Mark> &marks) const
{
    const ChartGraph *graph = drag.graph;
    const qreal reach = graph->lineWidth() + 2;
    QRectF covered;
    for (const QLineF &s : piece.segments)
        covered |= QRectF(s.p1(), s.p2()).normalized();
    covered.adjust(-reach, -reach, reach, reach);
    if (view3D() && !piece.segments.empty())
        covered |= covered.translated(layout.depth);
    for (qsizetype n : piece.markers) {
        const QPoint pixel = pointPos(graph, n);
        covered |= QRectF(
            QPointF(pixel) - QPointF(MarkerHalf + 1, MarkerHalf + 1), QSizeF(2 * MarkerHalf + 3, 2 * MarkerHalf + 3));
    }
    for (const Mark &m : marks) {
        covered |= m.box.adjusted(-1, -1, 1, 1);
        if (m.graph == m_graph2.get())
            covered |= QRectF(m.at, m.box.center()).normalized().adjusted(-2, -2, 2, 2);
    }
    const QRectF limit = view3D()
        ? layout.box().outline().boundingRect().adjusted(
            -MarkerHalf - 2, -MarkerHalf - 2, MarkerHalf + 2, MarkerHalf + 2)
        : layout.plot.adjusted(-MarkerHalf - 2, -MarkerHalf - 2, MarkerHalf + 2, MarkerHalf + 2);
    QList<QRect> rects;
    if (const QRect r = (covered & limit).toAlignedRect(); !r.isEmpty())
        rects << r;
    const QRectF row = layout.legend.rowRect(legendIndexOf(graph), drag.index);
    if (!row.isEmpty())
        rects << row.toAlignedRect();
    return rects;
}

// ---- the whole chart ----------------------------------------------------------------------

void GraphChart::render(QPainter &painter, const QSize &size, Drawing drawing) const
{
    const ChartLayout layout = layoutFor(size, painter.device(), drawing == Drawing::Picture);
    paintBackground(painter, layout);
    paintGraphs(painter, layout, {});
    paintLegend(painter, layout, {});
}

QImage GraphChart::newPicture(const QSize &size, qreal dpr) const
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // The picture measures text as the chart's screen does.
    image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    return image;
}

QImage GraphChart::toImage(qreal scale, Drawing drawing) const
{
    QImage image = newPicture(size(), scale);
    {
        QPainter painter(&image);
        render(painter, size(), drawing);
    }
    // A sharper picture of the same size on paper: its pixels are smaller.
    image.setDevicePixelRatio(1.0);
    image.setDotsPerMeterX(qRound(image.dotsPerMeterX() * scale));
    image.setDotsPerMeterY(qRound(image.dotsPerMeterY() * scale));
    return image;
}

void GraphChart::ensureFrame() const
{
    const ChartLayout &layout = currentLayout();
    const qreal dpr = devicePixelRatioF();
    // The pictures keep their memory from frame to frame: a new one of 5 MB
    // costs more in page faults than painting it.
    const auto fits = [&](const QImage &image, const QSize &size) {
        return !image.isNull() && image.size() == size && image.devicePixelRatio() == dpr;
    };
    if (m_backgroundStale || !fits(m_background, size() * dpr)) {
        if (!fits(m_background, size() * dpr) || !m_background.isDetached())
            m_background = newPicture(size(), dpr);
        QPainter painter(&m_background);
        paintBackground(painter, layout); // every pixel
        m_backgroundStale = false;
        m_frameStale = true;
    }
    if (m_frameStale || m_frame.size() != m_background.size()) {
        if (fits(m_frame, m_background.size()) && m_frame.format() == m_background.format()
            && m_frame.bytesPerLine() == m_background.bytesPerLine() && m_frame.isDetached()) {
            std::memcpy(m_frame.bits(), m_background.constBits(), size_t(m_background.sizeInBytes()));
        } else {
            m_frame = m_background.copy();
        }
        QPainter painter(&m_frame);
        for (GraphPiece &piece : m_framePieces) {
            piece.markers.clear();
            piece.marks.clear();
        }
        framePieces(painter, layout, {}, m_framePieces);
        m_frameMarks = placeMarks(layout, m_framePieces, 2, painter.device());
        paintGraphs(painter, layout, m_framePieces, 2, m_frameMarks);
        paintLegend(painter, layout, {});
        m_framePiecesValid = true;
        m_frameStale = false;
    }
}

void GraphChart::paintEvent(QPaintEvent *event)
{
    if (!frameAside())
        ensureFrame();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal dpr = m_frame.devicePixelRatio();
    for (const QRect &r : event->region())
        painter.drawImage(QRectF(r), m_frame, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_gesture == Gesture::Band && !m_band.isEmpty()) {
        // The zoom band: a silver pen and no fill, with dark dashes over the
        // silver so that it shows on a light and on a dark picture alike.
        const QRectF edge = QRectF(m_band).adjusted(0.5, 0.5, -0.5, -0.5); // on the band's own edge pixels
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(BandColour, 1));
        painter.drawRect(edge);
        QPen dashes(BandDashColour, 1, Qt::CustomDashLine);
        dashes.setDashPattern({ 4, 4 });
        painter.setPen(dashes);
        painter.drawRect(edge);
    }
}
