#include "plot/ChartPainting.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// `colour` moved towards `to` by `share` (0: unchanged, 1: `to`); alpha kept.
QColor mix(const QColor &colour, const QColor &to, qreal share)
{
    const auto blend = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(blend(colour.red(), to.red()), blend(colour.green(), to.green()), blend(colour.blue(), to.blue()),
        colour.alpha());
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

constexpr qreal MarkerRadius = 3.5;
constexpr int MarkCell = 4; // pixels of a cell of the marks' occupancy grid

} // namespace

QColor readableOnWhite(const QColor &colour)
{
    QColor c = colour.toRgb();
    c.setAlpha(255);
    constexpr double Darkest = 0.18; // luminance that gives 4.5 : 1 on white
    if (luminance(c) <= Darkest)
        return c;
    double lo = 0, hi = 1; // the factor the channels are scaled by
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        const QColor scaled = QColor::fromRgbF(float(c.redF() * mid), float(c.greenF() * mid), float(c.blueF() * mid));
        (luminance(scaled) > Darkest ? hi : lo) = mid;
    }
    return QColor::fromRgbF(float(c.redF() * lo), float(c.greenF() * lo), float(c.blueF() * lo));
}

QImage markerImage(qint32 argb, qreal dpr)
{
    const int side = 2 * MarkerHalf + 1;
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPointF centre(MarkerHalf + 0.5, MarkerHalf + 0.5);
    paintMarkers(p, &centre, 1, argb);
    return image;
}

void paintMarkers(QPainter &painter, const QPointF *centres, qsizetype count, qint32 argb)
{
    // Shadows first, then faces, each with one brush: a drawing then holds
    // one style and one gradient for the whole run, not one per marker.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal r = MarkerRadius;
    painter.setBrush(QColor(0, 0, 0, 153)); // the shadow, transparency 40
    for (qsizetype i = 0; i < count; ++i)
        painter.drawEllipse(centres[i] + QPointF(1.2, 1.2), r, r);
    // Lit from the upper left: the gradient's centre a sixth of the marker
    // up and left of its middle, reaching 1.6 radii (in the marker's box).
    const QColor base = QColor::fromRgba(quint32(argb));
    QRadialGradient gradient(QPointF(1.0 / 3, 1.0 / 3), 0.8);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, base.lighter(170));
    gradient.setColorAt(1, base.darker(130));
    painter.setBrush(gradient);
    for (qsizetype i = 0; i < count; ++i)
        painter.drawEllipse(centres[i], r, r);
    painter.restore();
}

bool paintsPixels(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return !engine || engine->type() == QPaintEngine::Raster;
}

void fillTiled(QPainter &painter, const QRectF &area, const QImage &tile, QPointF origin)
{
    QBrush tiles(tile);
    if (paintsPixels(painter)) {
        tiles.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        painter.fillRect(area, tiles);
        return;
    }
    // Qt's SVG writer drops a texture brush (the area comes out black): the
    // area is made into one picture, at the tile's own pixels.
    const QRect whole = area.toAlignedRect();
    if (whole.isEmpty())
        return;
    QImage picture(whole.size(), QImage::Format_RGB32);
    {
        QPainter p(&picture);
        tiles.setTransform(QTransform::fromTranslate(origin.x() - whole.left(), origin.y() - whole.top()));
        p.fillRect(picture.rect(), tiles);
    }
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawImage(QRectF(whole), picture);
    painter.restore();
}

void drawSegments(QPainter &painter, const std::vector<QLineF> &segments)
{
    if (segments.empty())
        return;
    if (paintsPixels(painter)) {
        painter.drawLines(segments.data(), int(segments.size()));
        return;
    }
    QPainterPath path;
    path.reserve(int(segments.size()) + 1);
    for (const QLineF &s : segments) {
        if (path.elementCount() == 0 || path.currentPosition() != s.p1())
            path.moveTo(s.p1());
        path.lineTo(s.p2());
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

MarkerPicture trimmedMarker(const QImage &whole)
{
    const QPoint centre(-MarkerHalf, -MarkerHalf);
    if (whole.devicePixelRatio() != 1.0)
        return { whole, centre, false, {}, {} };
    QRect painted;
    const QImage argb = whole.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 0)
                painted |= QRect(x, y, 1, 1);
    }
    if (painted.isEmpty())
        return { QImage(), centre, false, {}, {} };
    MarkerPicture picture { whole.copy(painted), centre + painted.topLeft(), false, {}, {} };
    if (painted.width() <= 16 && painted.height() <= 16) {
        picture.masked = true;
        for (int y = painted.top(); y <= painted.bottom(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            quint16 paints = 0, covers = 0;
            for (int x = painted.left(); x <= painted.right(); ++x) {
                const quint16 bit = quint16(1u << (x - painted.left()));
                if (qAlpha(row[x]) != 0)
                    paints |= bit;
                if (qAlpha(row[x]) == 255)
                    covers |= bit;
            }
            picture.painted.push_back(paints);
            picture.opaque.push_back(covers);
        }
    }
    return picture;
}

void paintWalls(QPainter &painter, const ChartLayout &layout, const QImage &tile, const QPen &gridPen)
{
    const Box3D box = layout.box();
    const QRectF back = box.back();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The back wall, with the picture tiled from its own corner.
    if (tile.isNull()) {
        painter.setBrush(Qt::white);
        painter.drawRect(back);
    } else if (!paintsPixels(painter)) {
        fillTiled(painter, back, tile, back.topLeft());
    } else {
        QBrush tiles(tile);
        tiles.setTransform(QTransform::fromTranslate(back.left(), back.top()));
        painter.setBrush(tiles);
        painter.drawRect(back);
    }

    // The left wall and the floor, lit from the front and above.
    QLinearGradient side(box.front.topLeft(), back.topLeft());
    side.setColorAt(0, QColor(0xC4, 0xC9, 0xD1));
    side.setColorAt(1, QColor(0xE6, 0xE9, 0xEE));
    painter.setBrush(side);
    painter.drawPolygon(box.leftWall());
    QLinearGradient floor(box.front.bottomLeft(), back.bottomLeft());
    floor.setColorAt(0, QColor(0xB4, 0xBA, 0xC4));
    floor.setColorAt(1, QColor(0xD8, 0xDC, 0xE2));
    painter.setBrush(floor);
    painter.drawPolygon(box.floor());

    // The grid: on the back wall as in 2D, and along the floor and the left
    // wall back from the ticks of the front edges.
    const QPointF d = box.depth;
    QPen depthPen = gridPen;
    depthPen.setWidthF(std::max<qreal>(1, gridPen.widthF() / 2));
    for (double v : layout.xTicks.values) {
        const qreal x = layout.map.toPixel(v, layout.map.y.lo).x();
        if (x < box.front.left() - 0.5 || x > box.front.right() + 0.5)
            continue;
        painter.setPen(gridPen);
        painter.drawLine(QPointF(x + d.x(), back.top()), QPointF(x + d.x(), back.bottom()));
        painter.setPen(depthPen);
        painter.drawLine(QPointF(x, box.front.bottom()), QPointF(x + d.x(), back.bottom()));
    }
    for (double v : layout.yTicks.values) {
        const qreal y = layout.map.toPixel(layout.map.x.lo, v).y();
        if (y < box.front.top() - 0.5 || y > box.front.bottom() + 0.5)
            continue;
        painter.setPen(gridPen);
        painter.drawLine(QPointF(back.left(), y + d.y()), QPointF(back.right(), y + d.y()));
        painter.setPen(depthPen);
        painter.drawLine(QPointF(box.front.left(), y), QPointF(back.left(), y + d.y()));
    }

    // The edges of the box.
    painter.setPen(QPen(QColor(0x55, 0x5B, 0x66), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(back);
    painter.drawLine(box.front.topLeft(), back.topLeft());
    painter.drawLine(box.front.bottomLeft(), back.bottomLeft());
    painter.drawLine(box.front.bottomRight(), back.bottomRight());
    painter.restore();
}

void paintRibbon(QPainter &painter, const std::vector<QLineF> &segments, QPointF depth, const QColor &colour)
{
    if (segments.empty())
        return;
    painter.save();
    // One face per segment, from the segment back to its copy on the back
    // plane. The eye, above and to the right, sees the upper side of a face
    // whose segment runs to the right, the lower side of one that runs to the
    // left; upper sides are lit, lower sides in shade, flatter faces more so.
    // Faces are filled without antialiasing: neighbours then meet without a
    // seam, and the line in front and the edge behind smooth the long sides.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (const QLineF &s : segments) {
        const QPointF v = s.p2() - s.p1();
        const qreal length = std::hypot(v.x(), v.y());
        const qreal flat = length > 0 ? std::abs(v.x()) / length : 0;
        const bool upperSide = v.x() * depth.y() - v.y() * depth.x() <= 0;
        painter.setBrush(
            upperSide ? mix(colour, Qt::white, 0.15 + 0.35 * flat) : mix(colour, Qt::black, 0.25 + 0.25 * (1 - flat)));
        const QPointF face[4] = { s.p1(), s.p2(), s.p2() + depth, s.p1() + depth };
        painter.drawConvexPolygon(face, 4);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(mix(colour, Qt::black, 0.35), 1));
    std::vector<QLineF> backEdge;
    backEdge.reserve(segments.size() + 2);
    for (const QLineF &s : segments)
        backEdge.push_back(s.translated(depth));
    backEdge.emplace_back(segments.front().p1(), segments.front().p1() + depth);
    backEdge.emplace_back(segments.back().p2(), segments.back().p2() + depth);
    painter.drawLines(backEdge.data(), int(backEdge.size()));
    painter.restore();
}

// ---- markers under later markers -----------------------------------------------------

MarkerCover::MarkerCover(const QRect &clip)
    : m_clip(clip)
{
    const int width = std::max(0, clip.width()) + 2 * Pad;
    m_words = (width + 63) / 64 + 1;
    // The columns beside the area are never painted: covered.
    std::vector<quint64> row(size_t(m_words), 0);
    for (int x = 0; x < m_words * 64; ++x)
        if (x < Pad || x >= Pad + clip.width())
            row[size_t(x >> 6)] |= quint64(1) << (x & 63);
    m_bits.reserve(size_t(m_words) * size_t(std::max(0, clip.height())));
    for (int y = 0; y < clip.height(); ++y)
        m_bits.insert(m_bits.end(), row.begin(), row.end());
}

bool MarkerCover::shows(const MarkerPicture &picture, QPoint pixel)
{
    if (!picture.masked)
        return true;
    const QPoint corner = pixel + picture.corner;
    const int x = corner.x() - m_clip.left() + Pad;
    if (x < 0 || x + 16 > (m_words - 1) * 64)
        return true; // beyond what the grid holds: drawn, covering nothing
    const int word = x >> 6, shift = x & 63;
    const auto window = [&](const quint64 *bits) {
        quint64 v = bits[word] >> shift;
        if (shift > 48)
            v |= bits[word + 1] << (64 - shift);
        return quint32(v & 0xFFFF);
    };
    const int rows = int(picture.painted.size());
    bool shows = false;
    for (int r = 0; r < rows && !shows; ++r) {
        const int y = corner.y() + r - m_clip.top();
        if (y < 0 || y >= m_clip.height())
            continue; // clipped: never painted
        shows = (picture.painted[size_t(r)] & ~window(m_bits.data() + size_t(y) * size_t(m_words))) != 0;
    }
    if (!shows)
        return false;
    for (int r = 0; r < rows; ++r) {
        const int y = corner.y() + r - m_clip.top();
        if (y < 0 || y >= m_clip.height() || !picture.opaque[size_t(r)])
            continue;
        quint64 *bits = m_bits.data() + size_t(y) * size_t(m_words);
        const quint64 opaque = picture.opaque[size_t(r)];
        bits[word] |= opaque << shift;
        if (shift > 48)
            bits[word + 1] |= opaque >> (64 - shift);
    }
    return true;
}

// ---- value marks ---------------------------------------------------------------

MarkPlacer::MarkPlacer(const QRectF &plot)
    : m_plot(plot)
{
    m_columns = std::max(1, int(std::ceil(plot.width() / MarkCell)));
    m_rows = std::max(1, int(std::ceil(plot.height() / MarkCell)));
    m_taken.assign(size_t(m_columns) * size_t(m_rows), 0);
}

QRectF MarkPlacer::boxFor(QPointF at, QSizeF size) const
{
    QRectF box(QPointF(at.x() - size.width() / 2, at.y() - 7 - size.height()), size);
    if (box.top() < m_plot.top() + 1)
        box.moveTop(at.y() + 8);
    if (box.left() < m_plot.left() + 1)
        box.moveLeft(m_plot.left() + 1);
    if (box.right() > m_plot.right() - 1)
        box.moveRight(m_plot.right() - 1);
    return box;
}

bool MarkPlacer::isFree(const QRectF &box) const
{
    if (!m_plot.adjusted(1, 1, -1, -1).contains(box))
        return false;
    const int c0 = int((box.left() - m_plot.left()) / MarkCell), c1 = int((box.right() - m_plot.left()) / MarkCell);
    const int r0 = int((box.top() - m_plot.top()) / MarkCell), r1 = int((box.bottom() - m_plot.top()) / MarkCell);
    for (int r = std::max(0, r0); r <= std::min(m_rows - 1, r1); ++r)
        for (int c = std::max(0, c0); c <= std::min(m_columns - 1, c1); ++c)
            if (m_taken[size_t(r) * size_t(m_columns) + size_t(c)])
                return false;
    return true;
}

void MarkPlacer::take(const QRectF &box)
{
    const int c0 = int((box.left() - m_plot.left()) / MarkCell), c1 = int((box.right() - m_plot.left()) / MarkCell);
    const int r0 = int((box.top() - m_plot.top()) / MarkCell), r1 = int((box.bottom() - m_plot.top()) / MarkCell);
    for (int r = std::max(0, r0); r <= std::min(m_rows - 1, r1); ++r)
        for (int c = std::max(0, c0); c <= std::min(m_columns - 1, c1); ++c)
            m_taken[size_t(r) * size_t(m_columns) + size_t(c)] = 1;
}

bool MarkPlacer::roomNear(QPointF at, QSizeF size) const
{
    return isFree(boxFor(at, size));
}

QRectF MarkPlacer::place(QPointF at, QSizeF size)
{
    const QRectF box = boxFor(at, size);
    if (!isFree(box))
        return {};
    take(box);
    return box;
}
