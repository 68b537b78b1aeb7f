#pragma once

#include <QPointF>
#include <QStringList>
#include <functional>
#include <vector>

// The functions of x that graph 1 can be built from, and the involute of a
// circle. Plain computing: no widgets, so a test calls it directly.
namespace formulas {

// The items of the formula list, in order; the last one is the involute.
const QStringList &functionNames();
constexpr int InvoluteIndex = 11;
constexpr int HyperbolaIndex = 6;

// The value of function `index` at x, with the precision users have always
// had from it: tan, arcsin, arccos and x² as single-precision results, k/x
// as the double quotient of two single values, the others in double.
// Raises FloatingPointError where the value does not exist.
double functionValue(int index, float x, float k);

// The next running X of a build: x + increment added in double precision,
// stored as single precision and clamped to the box's range 0..100.
float nextX(float x, float increment);

struct FunctionBuild {
    int index = 0;        // item of the formula list, not the involute
    float increment = 0;
    float k = 0;
    int count = 0;        // N: a build makes N + 1 points, none if N < 0
};
// Runs a build from the running X `x`, calling add(x, y) for every point and
// advancing `x` after each. A point whose value does not exist ends the
// build with FloatingPointError; the points before it have been added and
// `x` stands past them.
void buildFunction(const FunctionBuild &build, float &x,
                   const std::function<void(double x, double y)> &add);
// The same build into two columns, room for every point made first: after
// an error they hold the points before it.
void buildFunction(const FunctionBuild &build, float &x, std::vector<double> &xs, std::vector<double> &ys);

// Point k of an involute: the angle a in degrees, t = (a·π)/180, and
// (r·(cos t + t·sin t), r·(sin t − t·cos t)).
QPointF involutePoint(float radius, double angleDegrees);

// The points of an involute: `count` points from angle 0 by `step` degrees.
void buildInvolute(float radius, int count, float step,
                   const std::function<void(double x, double y)> &add);
void buildInvolute(float radius, int count, float step, std::vector<double> &xs, std::vector<double> &ys);

} // namespace formulas
