#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// The scales of the chart's axes: which range an axis shows, where its labels
// stand and how they read. Plain computing, no drawing.

struct AxisRange {
    double lo = 0;
    double hi = 1;
    double span() const { return hi - lo; }
    bool operator==(const AxisRange &) const = default;
};

// The range that shows values from `lo` to `hi` (the smallest and the largest
// of the data) with a small margin on each side. The margin does not cross
// zero when the values do not, so that values that are none of them negative
// are shown from zero up rather than from a little below it. Non-finite
// bounds (no data) give 0 to 10; equal bounds get a margin of their own.
AxisRange paddedRange(double lo, double hi);

// The values of an axis that get a label and a grid line: every multiple of
// `step` within the range, where `step` is 1, 2 or 5 × 10^k.
struct AxisTicks {
    double step = 1;
    QList<double> values;
};

// The finest step of 1, 2 or 5 × 10^k that puts at most `maxLabels` labels
// within the range (at least two labels are always allowed).
AxisTicks chooseTicks(const AxisRange &range, int maxLabels);

// The range widened outwards to the nearest multiples of the step until it
// holds `minLabels` labels, for a range that the program chose itself (a range
// the user zoomed to is kept as it is).
AxisRange widenToLabels(const AxisRange &range, double step, int minLabels);

// A tick label: as few decimals as the step needs, and a power of ten
// ("1.5×10⁴³") where the plain form would be longer than eight characters.
QString axisLabel(double value, double step, const QLocale &locale = QLocale());

// Tick labels of one axis in one form: the power-of-ten form for all of them
// when any plain label would be too long.
QStringList axisLabels(const QList<double> &values, double step, const QLocale &locale = QLocale());

// A value in a short form for the legend, the value marks and the tooltip: up
// to `digits` significant digits, a power of ten for very large and very
// small values.
QString compactNumber(double value, int digits = 6, const QLocale &locale = QLocale());
