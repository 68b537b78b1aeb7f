#pragma once

#include <QDoubleSpinBox>

// A number box that holds a single-precision value inside its range. A value
// typed or set outside the range becomes the nearest bound ("150" in 0..100
// gives 100); text that is not a number leaves the previous value.
class NumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    NumberBox(const QString &name, double minimum, double maximum, int decimals,
              QWidget *parent = nullptr);

    // The value as the single-precision number the box holds.
    float floatValue() const { return float(value()); }
    // That number converted exactly to double precision.
    double exactValue() const { return double(floatValue()); }
    // Stores a value as single precision, clamped to the range.
    void setFloatValue(double v);

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &text) const override;
};
