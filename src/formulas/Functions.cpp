/*
 * Computes the points of the listed formulas, one value at a time or as a whole build. Each build
 * comes in two forms, one handing points to a callback and one appending them to two columns, and
 * both run the same template loop, so they make the same points. A function build carries its
 * state in the caller's x, which a later build can continue from; an involute build starts again
 * from angle 0.
 */
#include "formulas/Functions.h"

#include "common/Errors.h"

#include <algorithm>
#include <cmath>

namespace formulas {

const QStringList &functionNames()
{
    // The order is fixed: an item's place here is the index that functionValue switches on. The
    // last item, 11, has no case there and ends in its AppError.
    static const QStringList names = {
        QStringLiteral("y=sin(x)"),
        QStringLiteral("y=cos(x)"),
        QStringLiteral("y=tan(x)"),
        QStringLiteral("y=ArcTan(x)"),
        QStringLiteral("y=ArcSin(x)"),
        QStringLiteral("y=ArcCos(x)"),
        QStringLiteral("Гипербола y=k/x"),
        QStringLiteral("Порабола y=x2"),
        QStringLiteral("Экспонента y=ex"),
        QStringLiteral("Обратная экспонента y=ln(x)"),
        QStringLiteral("Корень квадратный y=Sqrt(x)"),
        QStringLiteral("Эвольвента"),
    };
    return names;
}

double functionValue(int index, float x, float k)
{
    const double dx = double(x);
    switch (index) {
    case 0:
        return std::sin(dx);
    case 1:
        return std::cos(dx);
    case 2:
        return double(float(std::tan(dx)));
    case 3:
        return std::atan(dx);
    case 4:
    case 5:
        // The square root inside arcsin and arccos has no value above 1.
        if (x > 1.0f || x < -1.0f)
            throw FloatingPointError::invalidOperation();
        // x is still a float here, so the single-precision overloads are chosen.
        return double(index == 4 ? std::asin(x) : std::acos(x));
    case 6:
        if (x == 0.0f)
            throw FloatingPointError::divisionByZero();
        return double(k) / dx;
    case 7:
        return double(float(dx * dx));
    case 8:
        return std::exp(dx);
    case 9:
        // Zero is tested before the negative range, so ln 0 reports a division by zero and ln(-1)
        // an invalid operation.
        if (x == 0.0f)
            throw FloatingPointError::divisionByZero();
        if (x < 0.0f)
            throw FloatingPointError::invalidOperation();
        return std::log(dx);
    case 10:
        if (x < 0.0f)
            throw FloatingPointError::invalidOperation();
        return std::sqrt(dx);
    default:
        throw AppError(QStringLiteral("Нет формулы с номером %1").arg(index));
    }
}

float nextX(float x, float increment)
{
    const float sum = float(double(x) + double(increment));
    // Once the sum passes a bound, x stays there: from 99.5 by 1 the next X is 100, and so are
    // those after it.
    return std::clamp(sum, 0.0f, 100.0f);
}

namespace {

template <typename Add> void runFunction(const FunctionBuild &build, float &x, Add &&add)
{
    if (build.count < 0)
        return;
    for (int i = 0; i <= build.count; ++i) {
        // Computed before x moves, so when this throws, x still holds the value that failed.
        const double y = functionValue(build.index, x, build.k);
        add(double(x), y);
        x = nextX(x, build.increment);
    }
}

template <typename Add> void runInvolute(float radius, int count, float step, Add &&add)
{
    // Three points by 90 degrees stand at 0, 90 and 180: count is the number of points here, not
    // one less.
    double a = 0;
    for (int i = 0; i < count; ++i) {
        const QPointF p = involutePoint(radius, a);
        add(p.x(), p.y());
        a += double(step);
    }
}

// Room for `count` more points, unless the count is beyond what a build can
// hold (then the columns grow as it goes and stop it with bad_alloc).
void makeRoom(std::vector<double> &xs, std::vector<double> &ys, qint64 count)
{
    constexpr qint64 Most = qint64(1) << 27;
    if (count > 0 && count <= Most) {
        xs.reserve(xs.size() + size_t(count));
        ys.reserve(ys.size() + size_t(count));
    }
}

} // namespace

void buildFunction(const FunctionBuild &build, float &x, const std::function<void(double x, double y)> &add)
{
    runFunction(build, x, add);
}

void buildFunction(const FunctionBuild &build, float &x, std::vector<double> &xs, std::vector<double> &ys)
{
    // Widened before adding 1, so the largest int does not overflow; a count of -1 gives 0 and
    // reserves nothing.
    makeRoom(xs, ys, qint64(build.count) + 1);
    runFunction(build, x, [&](double px, double py) {
        xs.push_back(px);
        ys.push_back(py);
    });
}

QPointF involutePoint(float radius, double angleDegrees)
{
    const double r = double(radius);
    const double t = (angleDegrees * 3.141592653589793) / 180;
    // With radius 2, angle 0 gives (2, 0) and 180 degrees gives about (-2, 6.283).
    const double px = r * (std::cos(t) + t * std::sin(t));
    const double py = r * (std::sin(t) - t * std::cos(t));
    return {px, py};
}

void buildInvolute(float radius, int count, float step,
                   const std::function<void(double x, double y)> &add)
{
    runInvolute(radius, count, step, add);
}

void buildInvolute(float radius, int count, float step, std::vector<double> &xs, std::vector<double> &ys)
{
    makeRoom(xs, ys, count);
    runInvolute(radius, count, step, [&](double px, double py) {
        xs.push_back(px);
        ys.push_back(py);
    });
}

} // namespace formulas
