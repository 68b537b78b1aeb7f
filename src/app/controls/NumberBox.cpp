#include "app/controls/NumberBox.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

NumberBox::NumberBox(const QString &name, double minimum, double maximum, int decimals,
                     QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setObjectName(name);
    setDecimals(decimals);
    setRange(minimum, maximum);
    setValue(minimum);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCursor(Qt::IBeamCursor);
}

void NumberBox::setFloatValue(double v)
{
    if (std::isnan(v))
        return;
    setValue(double(float(std::clamp(v, minimum(), maximum()))));
}

namespace {
bool parseNumber(const QLocale &locale, QString text, double *out)
{
    text = text.trimmed();
    bool ok = false;
    double v = locale.toDouble(text, &ok);
    if (!ok)
        v = text.toDouble(&ok); // a point typed where the locale has a comma
    if (ok && out)
        *out = v;
    return ok;
}
} // namespace

QValidator::State NumberBox::validate(QString &text, int &pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    if (state != QValidator::Invalid)
        return state;
    // An out-of-range number is let through and clamped when the box is left.
    const QString t = text.trimmed();
    if (t == QLatin1String("-") || parseNumber(locale(), t, nullptr))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void NumberBox::fixup(QString &text) const
{
    double v = 0;
    if (parseNumber(locale(), text, &v)) {
        text = textFromValue(std::clamp(v, minimum(), maximum()));
        return;
    }
    // Not a number: keep the value the box held.
    text = textFromValue(value());
}
