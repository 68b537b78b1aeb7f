/*
 * Paints each glyph with QPainter on a transparent 64 by 64 pixmap and keeps the finished icon for
 * later calls. A request goes through glyph(), which looks in the table held by drawn() and calls
 * drawGlyph() just when the kind is absent. The table is shared by all callers and emptied as the
 * application ends.
 */
#include "app/Icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Icons {

namespace {

QIcon drawGlyph(Glyph kind)
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Sets a round-ended outline and also drops the brush, so a shape that needs both an outline
    // and a fill must set its brush after this call, as the picture and the database do.
    auto stroke = [&p](const QColor &c, qreal w) {
        QPen pen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    switch (kind) {
    case Glyph::Plus:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x9E, 0x3F));
        p.drawEllipse(4, 4, 56, 56);
        stroke(Qt::white, 8);
        p.drawLine(32, 16, 32, 48);
        p.drawLine(16, 32, 48, 32);
        break;
    case Glyph::Cross:
    case Glyph::Delete:
        p.setPen(Qt::NoPen);
        p.setBrush(kind == Glyph::Cross ? QColor(0xD0, 0x30, 0x30) : QColor(0x8E, 0x24, 0x24));
        p.drawEllipse(4, 4, 56, 56);
        stroke(Qt::white, 8);
        p.drawLine(20, 20, 44, 44);
        p.drawLine(44, 20, 20, 44);
        break;
    case Glyph::BackArrow:
    case Glyph::ForwardArrow: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xD4, 0x47));
        QPainterPath arrow;
        arrow.moveTo(6, 32);
        arrow.lineTo(30, 8);
        arrow.lineTo(30, 22);
        arrow.lineTo(58, 22);
        arrow.lineTo(58, 42);
        arrow.lineTo(30, 42);
        arrow.lineTo(30, 56);
        arrow.closeSubpath();
        // The arrow is laid out pointing left. The transform maps x to 64 - x, so the tip at 6
        // lands on 58 and the tail at 58 on 6, and one path serves both directions.
        if (kind == Glyph::ForwardArrow)
            p.setTransform(QTransform(-1, 0, 0, 1, 64, 0));
        p.drawPath(arrow);
        break;
    }
    case Glyph::Picture:
        stroke(QColor(0x1E, 0x5A, 0xB4), 4);
        p.setBrush(QColor(0xE3, 0xF0, 0xFF));
        p.drawRoundedRect(6, 10, 52, 44, 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF2, 0xB1, 0x34));
        p.drawEllipse(16, 18, 10, 10);
        p.setBrush(QColor(0x3C, 0x9A, 0x4A));
        p.drawPolygon(QPolygonF({QPointF(10, 50), QPointF(28, 30), QPointF(38, 42), QPointF(46, 34),
                                 QPointF(54, 50)}));
        break;
    case Glyph::Save:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x5A, 0xB4));
        p.drawRoundedRect(6, 6, 52, 52, 6, 6);
        p.setBrush(Qt::white);
        p.drawRect(16, 6, 30, 18);
        p.drawRect(14, 34, 36, 22);
        break;
    case Glyph::Word:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2B, 0x57, 0x9A));
        p.drawRoundedRect(6, 6, 52, 52, 6, 6);
        stroke(Qt::white, 5);
        p.drawPolyline(QPolygonF({QPointF(14, 18), QPointF(22, 46), QPointF(32, 24), QPointF(42, 46),
                                  QPointF(50, 18)}));
        break;
    case Glyph::Database:
    case Glyph::Connect:
        stroke(QColor(0x1E, 0x5A, 0xB4), 4);
        p.setBrush(QColor(0xC8, 0xDD, 0xF8));
        p.drawRect(12, 16, 40, 34);
        p.drawEllipse(12, 8, 40, 16);
        // Angles count in sixteenths of a degree, from three o'clock anticlockwise: starting at
        // 180 and spanning 180 draws the lower half of the ellipse, the visible front edge.
        p.drawArc(12, 42, 40, 16, 180 * 16, 180 * 16);
        p.drawArc(12, 26, 40, 16, 180 * 16, 180 * 16);
        break;
    }
    return QIcon(pm);
}

// One icon per glyph for the whole program (a glyph stands on several
// buttons); the pictures go before the application does.
QHash<int, QIcon> &drawn()
{
    static QHash<int, QIcon> icons;
    static const bool cleared = [] {
        // Registered once, on the first call. Pixmaps need a living application, while a static
        // table would be destroyed after main() returns, too late for them.
        qAddPostRoutine([] { icons.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    return icons;
}

} // namespace

QIcon glyph(Glyph kind)
{
    QHash<int, QIcon> &icons = drawn();
    auto found = icons.constFind(int(kind));
    if (found == icons.cend())
        found = icons.insert(int(kind), drawGlyph(kind));
    // Returned by value: the copy shares its picture data with the entry and stays valid when the
    // table later grows or is cleared.
    return *found;
}

} // namespace Icons
