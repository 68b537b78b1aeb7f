#include "plot/AxisScale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double Margin = 0.04; // of the data's span, on each side
constexpr double Slack = 1e-9; // of a step: a tick this close to an end is inside
constexpr int PlainMaxLength = 8; // characters of a plain tick label

// The multiples of `step` within [lo, hi], as indices.
std::pair<double, double> tickIndices(double lo, double hi, double step)
{
    return { std::ceil(lo / step - Slack), std::floor(hi / step + Slack) };
}

QString superscript(int exponent)
{
    static const QChar digits[] = { u'⁰', u'¹', u'²', u'³', u'⁴', u'⁵', u'⁶', u'⁷', u'⁸', u'⁹' };
    QString text;
    for (QChar c : QString::number(exponent))
        text += c == u'-' ? QChar(u'⁻') : digits[c.digitValue()];
    return text;
}

QLocale plainLocale(const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain;
}

// "m×10ⁿ" with `decimals` digits after the point of the mantissa at most
// (trailing zeros dropped).
QString powerOfTen(double value, int decimals, const QLocale &locale)
{
    const QString e = QString::number(value, 'e', std::clamp(decimals, 0, 15)); // "-1.50e+43"
    const qsizetype at = e.indexOf(u'e');
    QString mantissa = e.left(at);
    const int exponent = e.mid(at + 1).toInt();
    if (mantissa.contains(u'.')) {
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
    }
    mantissa.replace(u'.', locale.decimalPoint());
    mantissa.replace(u'-', locale.negativeSign());
    return mantissa + QStringLiteral("×10") + superscript(exponent);
}

int exponentOf(double value)
{
    return int(std::floor(std::log10(std::abs(value))));
}

} // namespace

AxisRange paddedRange(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        return { 0, 10 };
    const double magnitude = std::max(std::abs(lo), std::abs(hi));
    double l, h;
    if (hi - lo <= magnitude * 1e-12) {
        // One value, or values too close to tell apart: a margin of their own.
        const double pad = magnitude == 0 ? 1 : magnitude * 0.1;
        l = lo - pad;
        h = hi + pad;
    } else {
        const double pad = (hi - lo) * Margin;
        l = lo - pad;
        h = hi + pad;
    }
    if (lo >= 0 && l < 0)
        l = 0;
    if (hi <= 0 && h > 0)
        h = 0;
    if (h <= l) // the values are all zero
        h = l + 1;
    if (!std::isfinite(h - l)) { // near the ends of the doubles
        l = std::max(lo, -DBL_MAX / 4);
        h = std::min(hi, DBL_MAX / 4);
        if (!(h > l))
            h = l + std::abs(l) + 1;
    }
    return { l, h };
}

AxisTicks chooseTicks(const AxisRange &range, int maxLabels)
{
    AxisTicks ticks;
    maxLabels = std::max(2, maxLabels);
    const double span = range.span();
    if (!(span > 0) || !std::isfinite(span))
        return ticks;
    const double base = std::pow(10.0, std::floor(std::log10(span / maxLabels)));
    for (double m : { 1.0, 2.0, 5.0, 10.0, 20.0, 50.0 }) {
        const double step = m * base;
        if (!(step > 0) || !std::isfinite(step))
            return ticks;
        const auto [first, last] = tickIndices(range.lo, range.hi, step);
        if (last - first + 1 > maxLabels)
            continue;
        ticks.step = step;
        for (double i = first; i <= last; ++i)
            ticks.values << (i == 0 ? 0.0 : i * step);
        return ticks;
    }
    return ticks;
}

AxisRange widenToLabels(const AxisRange &range, double step, int minLabels)
{
    AxisRange r = range;
    if (!(step > 0) || !std::isfinite(r.span()))
        return r;
    for (int guard = 0; guard < minLabels; ++guard) {
        const auto [first, last] = tickIndices(r.lo, r.hi, step);
        if (last - first + 1 >= minLabels)
            break;
        const double below = (first - 1) * step, above = (last + 1) * step;
        // Keep values that are none of them negative from zero up, and the other way round.
        const bool lowFree = !(r.lo >= 0 && below < 0);
        const bool highFree = !(r.hi <= 0 && above > 0);
        if (lowFree && (!highFree || r.lo - below <= above - r.hi))
            r.lo = below;
        else if (highFree)
            r.hi = above;
        else
            break;
    }
    return r;
}

QString axisLabel(double value, double step, const QLocale &locale)
{
    return axisLabels({ value }, step, locale).value(0);
}

QStringList axisLabels(const QList<double> &values, double step, const QLocale &locale)
{
    const QLocale plain = plainLocale(locale);
    const int stepExponent = step > 0 ? int(std::floor(std::log10(step) + 1e-9)) : 0;
    const int decimals = std::max(0, -stepExponent);
    QStringList labels;
    bool tooLong = false;
    for (double v : values) {
        if (std::abs(v) < step * 1e-6)
            v = 0;
        labels << plain.toString(v, 'f', decimals);
        tooLong = tooLong || labels.last().size() > PlainMaxLength;
    }
    if (!tooLong)
        return labels;
    labels.clear();
    for (double v : values) {
        if (std::abs(v) < step * 1e-6)
            labels << QStringLiteral("0");
        else
            labels << powerOfTen(v, std::min(3, exponentOf(v) - stepExponent), locale);
    }
    return labels;
}

QString compactNumber(double value, int digits, const QLocale &locale)
{
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return locale.toString(value);
    // The plain form while it needs no exponent (down to 1e-4, below 10^digits).
    const QString plain = plainLocale(locale).toString(value, 'g', digits);
    if (!plain.contains(u'e', Qt::CaseInsensitive))
        return plain;
    return powerOfTen(value, digits - 1, locale);
}
