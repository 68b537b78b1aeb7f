#pragma once

#include <QComboBox>

// A list of named colours; the chosen one is given as 32 ARGB bits.
class ColorComboBox : public QComboBox {
    Q_OBJECT
public:
    ColorComboBox(const QString &name, QRgb start, QWidget *parent = nullptr);
    qint32 color() const;
    void setColor(QRgb argb);

signals:
    void colorChanged();
};
