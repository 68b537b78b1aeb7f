/*
 * Lays out and paints a button caption that can wrap. The layout asks heightForWidth() for the
 * height at a given width, and both that method and paintEvent() take the text area from
 * textRect(), so the text is measured at the width it is drawn in.
 */
#include "app/controls/WrapButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

WrapButton::WrapButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag in the policy a layout would not ask for heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrapButton::textRect(const QRect &bounds) const
{
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + Padding;
    // With a 16-pixel icon the text starts at 10 + 16 + 10 = 36.
    return bounds.adjusted(Padding + iconRoom, 4, -Padding, -4);
}

QSize WrapButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + Padding;
    return QSize(fm.horizontalAdvance(text()) + iconRoom + 2 * Padding,
                 std::max(iconSize().height(), fm.height()) + 16)
        .expandedTo(minimumSize());
}

QSize WrapButton::minimumSizeHint() const
{
    // As narrow as its longest word beside the icon.
    const QFontMetrics fm(font());
    // Wrapping breaks between words only, so the widest word sets the limit.
    int word = 0;
    for (const QString &w : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        word = std::max(word, fm.horizontalAdvance(w));
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + Padding;
    return QSize(word + iconRoom + 2 * Padding, std::max(iconSize().height(), fm.height()) + 16)
        .expandedTo(minimumSize());
}

int WrapButton::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    // The height of 10000 is just ample room for the lines. Text 40 high gives a button of 56, of
    // which textRect() leaves 48.
    const QRect room = textRect(QRect(0, 0, width, 10000));
    const QRect needed = fm.boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, text());
    return std::max({needed.height() + 16, iconSize().height() + 16, minimumHeight()});
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the button's frame and background; with the text and icon left in, they
    // would appear a second time under those painted below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect iconAt(Padding, (height() - size.height()) / 2, size.width(), size.height());
        icon().paint(&painter, iconAt, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textRect(rect()), Qt::TextWordWrap | Qt::AlignCenter, text());
}
