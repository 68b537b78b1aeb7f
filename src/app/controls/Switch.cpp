/*
 * Draws a checkable button as a rounded track with a round knob, placed by the checked state
 * alone.
 */
#include "app/controls/Switch.h"

#include <QPainter>

Switch::Switch(const QString &name, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(name);
    setCheckable(true);
    setChecked(false);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(QPen(QColor(0x1B, 0x4F, 0x9C), 1));
    p.setBrush(isChecked() ? QColor(0x2E, 0x7D, 0xD7) : QColor(0xD5, 0xDD, 0xE8));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 54 by 26 the knob is 22 across, with its left edge at 2 when off and at 54 - 22 - 2 = 30
    // when on.
    const qreal d = height() - 4;
    const QRectF knob(isChecked() ? width() - d - 2 : 2, 2, d, d);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}
