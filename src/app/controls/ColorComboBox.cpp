#include "app/controls/ColorComboBox.h"

#include <QPainter>
#include <QPixmap>

ColorComboBox::ColorComboBox(const QString &name, QRgb start, QWidget *parent) : QComboBox(parent)
{
    setObjectName(name);
    for (const QString &colourName : QColor::colorNames()) {
        const QColor c = QColor::fromString(colourName);
        QPixmap swatch(16, 16);
        swatch.fill(c);
        QPainter(&swatch).drawRect(0, 0, 15, 15);
        addItem(QIcon(swatch), colourName, QVariant::fromValue(c.rgba()));
    }
    setColor(start);
    connect(this, &QComboBox::currentIndexChanged, this, &ColorComboBox::colorChanged);
}

qint32 ColorComboBox::color() const
{
    return qint32(currentData().value<QRgb>());
}

void ColorComboBox::setColor(QRgb argb)
{
    const int at = findData(QVariant::fromValue(argb));
    if (at >= 0) {
        setCurrentIndex(at);
        return;
    }
    addItem(QColor::fromRgba(argb).name(QColor::HexArgb), QVariant::fromValue(argb));
    setCurrentIndex(count() - 1);
}
