/*
 * Fills a combo box with Qt's named colours, keeping the ARGB value of each as item data. color()
 * reads that data and setColor() searches it, so the captions are for display only.
 */
#include "app/controls/ColorComboBox.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

// A swatch per named colour, shared by every colour box; the pictures go
// before the application does.
const QList<QIcon> &swatches()
{
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        for (const QString &colourName : QColor::colorNames()) {
            QPixmap swatch(16, 16);
            swatch.fill(QColor::fromString(colourName));
            // The one-pixel outline reaches one past the given size, so 15 lands on the last pixel
            // of 16.
            QPainter(&swatch).drawRect(0, 0, 15, 15);
            icons << QIcon(swatch);
        }
        qAddPostRoutine([] { icons.clear(); });
    }
    return icons;
}

} // namespace

ColorComboBox::ColorComboBox(const QString &name, QRgb start, QWidget *parent) : QComboBox(parent)
{
    setObjectName(name);
    const QStringList names = QColor::colorNames();
    const QList<QIcon> &icons = swatches();
    for (qsizetype i = 0; i < names.size(); ++i)
        addItem(icons.at(i), names.at(i), QVariant::fromValue(QColor::fromString(names.at(i)).rgba()));
    // Set before the connection below, so the starting colour emits no colorChanged.
    setColor(start);
    connect(this, &QComboBox::currentIndexChanged, this, &ColorComboBox::colorChanged);
}

qint32 ColorComboBox::color() const
{
    // The bits are kept, so opaque colours come out negative: 0xFF000000 gives -16777216.
    return qint32(currentData().value<QRgb>());
}

void ColorComboBox::setColor(QRgb argb)
{
    const int at = findData(QVariant::fromValue(argb));
    if (at >= 0) {
        setCurrentIndex(at);
        return;
    }
    // A colour without a name gets an item of its own, which findData() finds the next time.
    addItem(QColor::fromRgba(argb).name(QColor::HexArgb), QVariant::fromValue(argb));
    setCurrentIndex(count() - 1);
}
