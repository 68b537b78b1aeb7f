#include "app/controls/NumberBox.h"

#include "common/Errors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolTip>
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
    setGroupSeparatorShown(false);
    setCursor(Qt::IBeamCursor);
    setProperty("refused", false);
    // The arrows and the wheel give a valid number: the mark goes. The box
    // reading back the value it shows after a refusal is no new entry.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_committing && parse(text()))
            setRefused(false);
    });
}

std::optional<double> NumberBox::parse(const QString &typed)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    QString text = typed.trimmed();
    if (!number.match(text).hasMatch())
        return std::nullopt;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok); // the C locale: no grouping
    if (!ok || !std::isfinite(v)) {
        // Beyond double's range: still a number, on the side of its sign.
        if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return text.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
        return std::nullopt;
    }
    return v;
}

float NumberBox::floatValue() const
{
    const_cast<NumberBox *>(this)->commitText();
    return float(value());
}

void NumberBox::setFloatValue(double v)
{
    if (std::isnan(v))
        return;
    setValue(double(float(std::clamp(v, minimum(), maximum()))));
    setRefused(false);
}

double NumberBox::acceptedValue()
{
    commitText();
    if (m_refused) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
        throw SilentAbort();
    }
    return double(float(value()));
}

void NumberBox::commitText()
{
    const QString shown = lineEdit()->text();
    // Nothing typed since the value was shown; after a refusal, the old
    // value typed again is an entry of its own.
    if (shown == textFromValue(value()) && !(m_refused && lineEdit()->isModified()))
        return;
    if (const std::optional<double> v = parse(shown)) {
        setValue(double(float(std::clamp(*v, minimum(), maximum()))));
        setRefused(false);
    } else {
        setRefused(true, shown.trimmed());
    }
    // Show the value held: the clamped number, or the old value.
    lineEdit()->setText(textFromValue(value()));
}

QValidator::State NumberBox::validate(QString &text, int &pos) const
{
    Q_UNUSED(pos)
    // Any text may stand while it is typed; leaving or confirming the box
    // decides. Only a number inside the range is a finished entry.
    const std::optional<double> v = parse(text);
    if (v && *v >= minimum() && *v <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

void NumberBox::fixup(QString &text) const
{
    // Text that is no number stays as typed: leaving the box refuses it
    // (commitText), and the box shows it was refused.
    if (const std::optional<double> v = parse(text))
        text = textFromValue(std::clamp(*v, minimum(), maximum()));
}

double NumberBox::valueFromText(const QString &text) const
{
    const std::optional<double> v = parse(text);
    return v ? double(float(std::clamp(*v, minimum(), maximum()))) : value();
}

void NumberBox::focusOutEvent(QFocusEvent *event)
{
    const QScopedValueRollback committing(m_committing, true);
    commitText();
    QDoubleSpinBox::focusOutEvent(event);
}

void NumberBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QScopedValueRollback committing(m_committing, true);
        commitText();
        QDoubleSpinBox::keyPressEvent(event);
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void NumberBox::setRefused(bool refused, const QString &text)
{
    if (refused)
        setToolTip(QStringLiteral("«%1» — не число: значение не изменено, и пока рамка красная, кнопки, "
                                  "которые читают это поле, ничего не делают. Введите число цифрами подряд, "
                                  "без пробелов и разделителей разрядов, дробную часть — через точку или "
                                  "запятую: 1000 или 1000,5.")
                       .arg(text));
    if (m_refused == refused)
        return;
    m_refused = refused;
    setProperty("refused", refused);
    if (!refused)
        setToolTip(QString());
    style()->unpolish(this);
    style()->polish(this);
    update();
}
