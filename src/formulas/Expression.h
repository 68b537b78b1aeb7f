#pragma once

#include "common/Errors.h"

#include <QString>
#include <vector>

// Graphs from a formula the user types: y = f(x), a parametric curve
// x = f(t), y = g(t), or a polar curve r = f(φ), over N evenly spaced values
// of the variable from A to B. The expressions are read and computed by
// muparser; this header shows none of it.
namespace formulas {

enum class CurveKind { Function, Parametric, Polar };

constexpr qsizetype MinCurveCount = 2;
constexpr qsizetype MaxCurveCount = 1'000'000;

struct TypedCurve {
    CurveKind kind = CurveKind::Function;
    QString first; // y(x), x(t) or r(φ), as typed
    QString second; // y(t) of a parametric curve
    double from = 0; // A
    double to = 1; // B; A > B runs the variable backwards
    qsizetype count = 2; // N
    double k = 0; // the value of "Коэф. К:", the name k in the formulas
};

// Which text a message or a mark is about.
enum class CurveField { First, Second, From, To };

// A formula that cannot be read: the Russian message names the place (a
// 1-based character of the text as typed) and what was expected there;
// position and length (0-based, characters of that text) mark the token.
class ExpressionError : public AppError {
public:
    ExpressionError(const QString &message, CurveField field, qsizetype position, qsizetype length)
        : AppError(message)
        , field(field)
        , position(position)
        , length(length)
    {
    }
    CurveField field;
    qsizetype position;
    qsizetype length;
};

// The points of a curve in the order of its variable. A value of the
// variable where a coordinate is not finite (1/x at 0, sqrt of a negative,
// ln 0) gives no point; where such a run lies between two points, one break
// stands in its place: a point whose Y is +infinity, at the X of the first
// value left out (y(x)) or of the point before (curves), so that the line
// stops there instead of drawing a chord to infinity. The databases keep
// infinity as it is (they refuse only NaN) and the chart breaks its line at
// a coordinate that is not finite.
struct CurvePoints {
    std::vector<double> x;
    std::vector<double> y;
    qsizetype leftOut = 0; // values of the variable that gave no point
    qsizetype breaks = 0; // breaks put in
};

// The name of the variable of a kind: "x", "t" or "φ".
QString variableName(CurveKind kind);

// Value i of n evenly spaced values from `from` to `to`: from + i·(to − from)/(n − 1),
// the last one exactly `to`.
double parameterAt(double from, double to, qsizetype n, qsizetype i);

// A number typed into "От:" or "До:": any expression without a variable
// ("2*pi", "-1,5"), with k. Raises ExpressionError for the field given, also
// when the value is not finite.
double rangeValue(const QString &text, double k, CurveField field);

// Checks the formula and the range, then computes every point (from 100,000
// points on by muparser's bulk evaluation). Raises ExpressionError for
// a formula that does not parse, AppError for a count outside 2..1,000,000
// or a range that is empty or too wide.
CurvePoints buildCurve(const TypedCurve &curve);

// What a graph built from the curve keeps in its formula field: "y = …",
// "x = …; y = …" or "r = …", the expressions as typed.
QString storedFormula(const TypedCurve &curve);

// True for a formula field written by storedFormula: one that a report
// prints. The built-in functions leave it empty and the involute writes an
// item of the function list, which a report keeps to itself as before.
bool isTypedFormula(const QString &stored);

} // namespace formulas
