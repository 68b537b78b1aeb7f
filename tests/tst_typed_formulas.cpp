// Graphs from a formula the user types: y(x), parametric and polar curves,
// each checked against the same values computed here in C++; the messages
// and marks of a formula that does not parse; the build on the formula tab
// as one command.
#include "TestSupport.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/NumberBox.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Errors.h"
#include "formulas/Expression.h"
#include "formulas/Functions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>
#include <cmath>
#include <functional>

using formulas::CurveField;
using formulas::CurveKind;

namespace {

constexpr double Pi = 3.141592653589793;
// Y value of the break entries in the expected lists, where a run of missing values interrupts the
// curve.
constexpr double Inf = std::numeric_limits<double>::infinity();

// The point of the curve at value v of its variable, written in C++.
using Reference = std::function<QPointF(double v)>;

// Bundles the arguments into the struct that `buildCurve` and `storedFormula` take. Callers whose
// curve has one formula pass an empty `second`, and `k` may be left at 0 where the formula doesn't
// mention it.
formulas::TypedCurve curveOf(
    CurveKind kind, const QString &first, const QString &second, double from, double to, qsizetype count, double k = 0)
{
    formulas::TypedCurve c;
    c.kind = kind;
    c.first = first;
    c.second = second;
    c.from = from;
    c.to = to;
    c.count = count;
    c.k = k;
    return c;
}

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-12 for values around 0.5,
// 1e-9 for values around 1000. Without the floor of 1.0, results that should be 0 but carry
// rounding noise, such as sin(π), would fail. A NaN on either side gives false, because every
// comparison with it is false.
bool near(double a, double b)
{
    // The difference of two equal infinities is NaN, which would fail the comparison below, so
    // equal values are accepted first. The break entries with Y = +∞ depend on this.
    if (a == b) // infinities included
        return true;
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// A formula panel over a document of its own, as the formula tab has it.
struct PanelFixture {
    // The order of these members matters: `saved` and `panel` are constructed over `document`, so
    // it has to exist before them and be destroyed after them.
    GraphDocument document;
    ScriptedPrompts prompts;
    SavedGraphsPanel saved { document, {} };
    // The panel gets a function that returns the prompts. The lambda holds `this`, so it stays
    // bound to this one fixture object.
    FormulaPanel panel { document, saved, [this]() -> Prompts & { return prompts; } };

    // A title other than the placeholder is needed for a build to go through;
    // `theTitlePromptStillStopsTheBuild` puts the placeholder back to show the refusal.
    PanelFixture() { panel.EditНазГрафФор->setEditText(QStringLiteral("своя")); }
    // Only fills in the controls; the test then calls `buildTypedFormula()` itself. `kind` is an
    // index of the kind list, 0 for y(x) and 1 for a parametric pair. The range ends are text
    // because the boxes accept expressions such as `pi`. Leaving out `second` empties the Y box,
    // so nothing remains there from an earlier call.
    void type(int kind, const QString &first, const QString &from, const QString &to, int count,
        const QString &second = QString())
    {
        panel.ComboBoxВидФормулы->setCurrentIndex(kind);
        panel.ComboBoxСвояФормула->setEditText(first);
        panel.ComboBoxФормулаY->setEditText(second);
        panel.EditОт->setText(from);
        panel.EditДо->setText(to);
        panel.NE_ТочекФормулы->setFloatValue(count);
    }
};

} // namespace

// Lets Qt Test carry these types as data columns, which it stores by meta type between `addColumn`
// and `QFETCH`.
Q_DECLARE_METATYPE(CurveKind)
Q_DECLARE_METATYPE(Reference)

class TestTypedFormulas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The remembered formulas go to a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
    }
    // Qt Test runs this before each test function and each data row. Without it, formulas
    // remembered by one test would show up in the next: the syntax error test expects an empty
    // list, and the history test an exact one.
    void init() { QSettings(QStringLiteral("grafiki"), QStringLiteral("grafiki")).remove(QStringLiteral("formulas")); }

    // Every value of the variable gives its point, in the variable's order.
    void curvesMatchTheirValuesInCpp_data()
    {
        // Each row below must stream its values in the order of these columns, with the same
        // types, and the test fetches them by these names.
        QTest::addColumn<CurveKind>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("k");
        QTest::addColumn<Reference>("reference");
        const auto f = CurveKind::Function;
        // A comma between two digits is a decimal point, so this is 2.5x + 0.25; at x = 0.5, the
        // third of the five points, Y is 1.5.
        QTest::newRow("decimal comma") << f << "2,5*x + 0,25"
                                       << "" << 0.0 << 1.0 << 5 << 0.0
                                       << Reference([](double x) { return QPointF(x, 2.5 * x + 0.25); });
        // With k = 1.5 the curve runs from 0 at x = -1 through -1.5 at x = 0 and back to 0, so
        // ignoring k or taking it as 1 would show in the middle points.
        QTest::newRow("k is the coefficient box")
            << f << "k*x^2 - k"
            << "" << -1.0 << 1.0 << 7 << 1.5 << Reference([](double x) { return QPointF(x, 1.5 * x * x - 1.5); });
        QTest::newRow("nested functions")
            << f << "sqrt(abs(sin(x)))*exp(-ln(1 + x^2)) + atan(cos(x)/2)"
            << "" << 0.0 << 3.0 << 11 << 0.0 << Reference([](double x) {
                   return QPointF(x,
                       std::sqrt(std::fabs(std::sin(x))) * std::exp(-std::log(1 + x * x)) + std::atan(std::cos(x) / 2));
               });
        // The comma in `min(x, pi)` is followed by a space, not a digit, so it separates arguments
        // just as the semicolon does. The step is 0.5, so x = 1 is among the points and tests
        // sign(0) = 0. At x = 4 the sum is π + 4 + 2 + 1.
        QTest::newRow("pi, e, min and max with both separators")
            << f << "min(x, pi) + max(x; e) + log10(100) + sign(x - 1)"
            << "" << 0.0 << 4.0 << 9 << 0.0 << Reference([](double x) {
                   return QPointF(x, std::min(x, Pi) + std::max(x, std::exp(1.0)) + 2 + (x > 1 ? 1 : x < 1 ? -1 : 0));
               });
        // The typed `y =` and the spaces around it are dropped before the expression is evaluated.
        QTest::newRow("a typed left side y =")
            << f << " y = 3*x"
            << "" << -2.0 << 2.0 << 3 << 0.0 << Reference([](double x) { return QPointF(x, 3 * x); });
        // The points keep the direction of the range: x takes 2, 1, 0, -1, -2 and is not sorted.
        QTest::newRow("B below A runs backwards")
            << f << "x^3"
            << "" << 2.0 << -2.0 << 5 << 0.0 << Reference([](double x) { return QPointF(x, x * x * x); });
        QTest::newRow("parametric ellipse, the minus sign typed as U+2212")
            << CurveKind::Parametric << "3*cos(t)"
            << "\u22122*sin(t)" << 0.0 << Pi << 6 << 0.0
            << Reference([](double t) { return QPointF(3 * std::cos(t), -2 * std::sin(t)); });
        // Both spellings name the same variable, so the sum is simply r = φ, and each point is
        // (φ·cos φ, φ·sin φ).
        QTest::newRow("polar spiral, φ typed as phi and as φ")
            << CurveKind::Polar << "phi/2 + φ/2"
            << "" << 0.0 << 4 * Pi << 13 << 0.0
            << Reference([](double p) { return QPointF(p * std::cos(p), p * std::sin(p)); });
    }
    void curvesMatchTheirValuesInCpp()
    {
        QFETCH(CurveKind, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, count);
        QFETCH(double, k);
        QFETCH(Reference, reference);
        // Runs once per row. The sizes are compared before the loop because a failed `QCOMPARE`
        // leaves the function, which keeps the indexing below within both arrays.
        const formulas::CurvePoints got = formulas::buildCurve(curveOf(kind, first, second, from, to, count, k));
        QCOMPARE(got.leftOut, qsizetype(0));
        QCOMPARE(got.x.size(), size_t(count));
        QCOMPARE(got.y.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            const double v = formulas::parameterAt(from, to, count, i);
            const QPointF want = reference(v);
            // Seventeen significant digits tell any two different doubles apart, so a mismatch
            // just beyond the tolerance is still visible in the message.
            QVERIFY2(near(got.x[size_t(i)], want.x()) && near(got.y[size_t(i)], want.y()),
                qPrintable(QStringLiteral("point %1 at %2: (%3, %4), expected (%5, %6)")
                               .arg(i)
                               .arg(v)
                               .arg(got.x[size_t(i)], 0, 'g', 17)
                               .arg(got.y[size_t(i)], 0, 'g', 17)
                               .arg(want.x(), 0, 'g', 17)
                               .arg(want.y(), 0, 'g', 17)));
        }
        // For y(x) the first X is the start of the range itself. For the other kinds X is computed
        // from it: the ellipse starts at 3·cos 0 = 3, though its range starts at 0.
        QCOMPARE(got.x.front(), kind == CurveKind::Function ? from : reference(from).x());
    }

    // Values of the variable where the formula has no finite value give no
    // point; a run of them between points leaves one break (Y = +∞) that the
    // chart stops its line at, so that no spike is drawn through the pole.
    void pointsWithoutAValueAreLeftOut_data()
    {
        QTest::addColumn<CurveKind>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("count");
        // Holds all the entries the builder returns, breaks included, while `leftOut` counts the
        // values that gave no point. The two therefore don't add up to `count` when a break is
        // present.
        QTest::addColumn<QList<QPointF>>("expected");
        QTest::addColumn<int>("leftOut");
        const auto f = CurveKind::Function;
        // The variable takes -1, -0.5, 0, 0.5, 1. Only 0 is left out, and its break takes its
        // place at X = 0, so there are still five entries.
        QTest::newRow("division by zero at one point")
            << f << "1/x" << -1.0 << 1.0 << 5
            << QList<QPointF> { { -1, -1 }, { -0.5, -2 }, { 0, Inf }, { 0.5, 2 }, { 1, 1 } } << 1;
        // The values -1 and -0.5 are left out, but no point precedes them, so no break is written
        // and three entries remain.
        QTest::newRow("sqrt of negatives at the start: nothing to break")
            << f << "sqrt(x)" << -1.0 << 1.0 << 5 << QList<QPointF> { { 0, 0 }, { 0.5, std::sqrt(0.5) }, { 1, 1 } }
            << 2;
        // ln is infinite at 0 and undefined at -1 and -2. No point follows this run, so it ends
        // the curve without a break.
        QTest::newRow("ln 0 and below at the end")
            << f << "ln(x)" << 2.0 << -2.0 << 5 << QList<QPointF> { { 2, std::log(2.0) }, { 1, 0 } } << 3;
        // At -1, 0 and 1 the radicand is -0.5, -1.5 and -0.5, so three values are left out. Their
        // single break stands at X = -1, the first of them.
        QTest::newRow("a run of three between points: one break")
            << f << "sqrt(x^2 - 1,5)" << -2.0 << 2.0 << 5
            << QList<QPointF> { { -2, std::sqrt(2.5) }, { -1, Inf }, { 2, std::sqrt(2.5) } } << 3;
        // At φ = 0 the radius is -1, giving (-1, 0), and at φ = 2 it is 1. At φ = 1 there is no
        // finite radius and so no X to compute, which is why the break repeats the X of the
        // previous point.
        QTest::newRow("polar: the break stands at the point before")
            << CurveKind::Polar << "1/(φ - 1)" << 0.0 << 2.0 << 3
            << QList<QPointF> { { -1, 0 }, { -1, Inf }, { std::cos(2.0), std::sin(2.0) } } << 1;
    }
    void pointsWithoutAValueAreLeftOut()
    {
        QFETCH(CurveKind, kind);
        QFETCH(QString, first);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, count);
        QFETCH(QList<QPointF>, expected);
        QFETCH(int, leftOut);
        const formulas::CurvePoints got = formulas::buildCurve(curveOf(kind, first, QString(), from, to, count));
        QCOMPARE(got.leftOut, qsizetype(leftOut));
        QList<QPointF> points;
        for (size_t i = 0; i < got.x.size(); ++i)
            points << QPointF(got.x[i], got.y[i]);
        // Compared first, so that the loop below can index both lists by the same `i`.
        QCOMPARE(points.size(), expected.size());
        for (qsizetype i = 0; i < points.size(); ++i)
            QVERIFY2(near(points[i].x(), expected[i].x()) && near(points[i].y(), expected[i].y()),
                qPrintable(QStringLiteral("entry %1").arg(i)));
    }

    void parametricCircleClosesOnItself()
    {
        // 1001 points make 1000 steps, so index 250 falls exactly on a quarter turn, which the
        // last check of this test uses.
        const auto got = formulas::buildCurve(curveOf(CurveKind::Parametric, "2*cos(t)", "2*sin(t)", 0, 2 * Pi, 1001));
        QCOMPARE(got.x.size(), size_t(1001));
        for (size_t i = 0; i < got.x.size(); ++i)
            QVERIFY(std::fabs(std::hypot(got.x[i], got.y[i]) - 2) < 1e-12);
        QCOMPARE(got.x.front(), 2.0);
        QCOMPARE(got.y.front(), 0.0);
        // The end is compared with a tolerance because sin(2π) in doubles is a tiny nonzero
        // number, while the start, at t = 0, is exact.
        QVERIFY(std::fabs(got.x.back() - got.x.front()) < 1e-12);
        QVERIFY(std::fabs(got.y.back() - got.y.front()) < 1e-12);
        // In the order of t: counterclockwise, through (0, 2) a quarter in.
        QVERIFY(std::fabs(got.x[250]) < 1e-12 && got.y[250] == 2.0);
    }

    // Large counts go through muparser's bulk evaluation, both formulas of a
    // parametric curve: every point still as computed in C++.
    void bulkEvaluationGivesTheSameValues()
    {
        const qsizetype n = 200'001;
        // In the second formula `-0,5` is one number and the semicolon separates the arguments of
        // `max`. `k` shifts X only: halfway, at t = 0, the point is (0.25, 0).
        const auto got = formulas::buildCurve(
            curveOf(CurveKind::Parametric, "t*cos(t) + k", "max(sin(3*t); -0,5)/(1 + t^2)", -10, 10, n, 0.25));
        QCOMPARE(got.x.size(), size_t(n));
        QCOMPARE(got.leftOut, qsizetype(0));
        for (qsizetype i = 0; i < n; ++i) {
            const double t = formulas::parameterAt(-10, 10, n, i);
            if (!near(got.x[size_t(i)], t * std::cos(t) + 0.25)
                || !near(got.y[size_t(i)], std::max(std::sin(3 * t), -0.5) / (1 + t * t)))
                QFAIL(qPrintable(QStringLiteral("point %1").arg(i)));
        }
    }

    void cardioidPassesThroughTheOrigin()
    {
        // Nine points are eight steps of π/4, so index 4 is φ = π, where 1 + cos φ is 0.
        const auto got = formulas::buildCurve(curveOf(CurveKind::Polar, "1 + cos(φ)", "", 0, 2 * Pi, 9));
        QCOMPARE(got.x.size(), size_t(9));
        QCOMPARE(got.x.front(), 2.0); // r = 2 at φ = 0
        QVERIFY(std::hypot(got.x[4], got.y[4]) < 1e-15); // φ = π: r = 0
        for (size_t i = 0; i < 9; ++i) {
            const double p = formulas::parameterAt(0, 2 * Pi, 9, qsizetype(i));
            QVERIFY(near(got.x[i], (1 + std::cos(p)) * std::cos(p)));
            QVERIFY(near(got.y[i], (1 + std::cos(p)) * std::sin(p)));
        }
    }

    // A formula that does not parse: the place (a character of the text as
    // typed) and what was expected there.
    void syntaxErrorsNameThePlace_data()
    {
        QTest::addColumn<CurveKind>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // 0 is the first formula and 1 the second.
        QTest::addColumn<int>("field");
        // Counted from 0, while the message counts characters from 1: position 5 is reported as
        // «символ 6». `length` is the number of characters at fault, and 0 when something is
        // missing at that place.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        const auto f = CurveKind::Function;
        QTest::newRow("operator where an operand was expected")
            << f << "2,5 +* x"
            << "" << 0 << 5 << 1
            << "Формула y(x), символ 6: знак «*» здесь не ожидался; ожидалось число, переменная x, "
               "константа pi, e или k, функция (sin, cos, exp, ln, sqrt …) или «(».";
        QTest::newRow("unknown name")
            << f << "sin(x) + zz"
            << "" << 0 << 9 << 2
            << "Формула y(x), символ 10: неизвестное имя «zz»; ожидалось число, переменная x, "
               "константа pi, e или k, функция (sin, cos, exp, ln, sqrt …) или «(».";
        // Each kind knows only its own variable, so x, valid in y(x), is an unknown name in a
        // polar formula.
        QTest::newRow("the wrong variable for the kind")
            << CurveKind::Polar << "1 + x"
            << "" << 0 << 4 << 1
            << "Формула r(φ), символ 5: неизвестное имя «x»; ожидалось число, переменная φ, "
               "константа pi, e или k, функция (sin, cos, exp, ln, sqrt …) или «(».";
        // The last letter looks like the Latin x but is another character, so it gets a message of
        // its own instead of «неизвестное имя».
        QTest::newRow("a Cyrillic letter") << f << "2*х"
                                           << "" << 0 << 2 << 1
                                           << "Формула y(x), символ 3: недопустимый знак «х» — это русская буква, "
                                              "а имена в формулах пишутся латиницей (x, sin, pi).";
        // Multiplication is not implied between neighbouring values; the whole name `cos`, three
        // characters from position 6, is marked.
        QTest::newRow("function after a value") << f << "sin(x)cos(x)"
                                                << "" << 0 << 6 << 3
                                                << "Формула y(x), символ 7: функция «cos» здесь не ожидалась; "
                                                   "перед ней ожидался знак действия (+ - * / ^).";
        // The text has eight characters, so position 8 is just past its end, where the missing
        // argument would stand.
        QTest::newRow("unfinished") << f << "1 + sin("
                                    << "" << 0 << 8 << 0
                                    << "Формула y(x), символ 9: формула оборвалась; ожидалось число, переменная x, "
                                       "константа pi, e или k, функция (sin, cos, exp, ln, sqrt …) или «(».";
        QTest::newRow("a closing parenthesis missing")
            << f << "(1 + x"
            << "" << 0 << 6 << 0 << "Формула y(x), символ 7: не хватает закрывающей скобки «)».";
        // The spaces count, so the place is after both of them, not at 0.
        QTest::newRow("empty") << f << "  "
                               << "" << 0 << 2 << 0
                               << "Формула y(x), символ 3: формула пуста; введите выражение, например sin(x).";
        // This comma follows a letter, so it is not a decimal comma, and outside parentheses it
        // has no arguments to separate.
        QTest::newRow("two expressions") << f << "x, 2"
                                         << "" << 0 << 1 << 1
                                         << "Формула y(x), символ 2: запятая вне скобок делит формулу на два "
                                            "выражения; десятичная запятая стоит между цифрами (2,5), аргументы "
                                            "функции пишутся в скобках (min(x, 1)).";
        // Only a left side that fits the kind, such as `y =`, is dropped; any other equals sign is
        // an error at its own place.
        QTest::newRow("an assignment") << f << "x = 3"
                                       << "" << 0 << 2 << 1
                                       << "Формула y(x), символ 3: знак «=» здесь не ожидался: введите только "
                                          "правую часть, например sin(x).";
        // The first formula is valid, so the error has to name the second: field 1, and y(t) in
        // the message.
        QTest::newRow("the second formula of a parametric curve")
            << CurveKind::Parametric << "cos(t)"
            << "sin(t) 2" << 1 << 7 << 1
            << "Формула y(t), символ 8: «2» здесь не ожидалось; ожидался знак действия (+ - * / ^) или «)».";
    }
    void syntaxErrorsNameThePlace()
    {
        QFETCH(CurveKind, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, field);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(QString, message);
        try {
            formulas::buildCurve(curveOf(kind, first, second, 0, 1, 10));
            // Reached only when the formula was accepted, which means the expected error never
            // came.
            QFAIL("built");
        } catch (const formulas::ExpressionError &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(int(e.field), field);
            QCOMPARE(e.position, qsizetype(position));
            QCOMPARE(e.length, qsizetype(length));
        }
    }

    void rangeAndCountAreChecked()
    {
        // The range boxes take constant expressions with the same constants and decimal comma as
        // the formulas; the second argument is the value of `k`, so `k/2` with 3 gives 1.5.
        QCOMPARE(formulas::rangeValue("2*pi", 0, CurveField::To), 2 * Pi);
        QCOMPARE(formulas::rangeValue("-1,5", 0, CurveField::From), -1.5);
        QCOMPARE(formulas::rangeValue("k/2", 3, CurveField::From), 1.5);
        // A range end has to be finite, and it may not use the curve's variable, which has no
        // value there.
        QVERIFY_THROWS_EXCEPTION(formulas::ExpressionError, formulas::rangeValue("1/0", 0, CurveField::From));
        QVERIFY_THROWS_EXCEPTION(formulas::ExpressionError, formulas::rangeValue("x", 0, CurveField::From));
        // A curve needs at least two points and at most `MaxCurveCount`.
        for (qsizetype n : { qsizetype(1), qsizetype(0), formulas::MaxCurveCount + 1 })
            QVERIFY_THROWS_EXCEPTION(AppError, formulas::buildCurve(curveOf(CurveKind::Function, "x", "", 0, 1, n)));
        QVERIFY_THROWS_EXCEPTION(AppError, formulas::buildCurve(curveOf(CurveKind::Function, "x", "", 1, 1, 5)));
        // Each end is a valid double, but their distance, 2e308, is beyond the largest one (about
        // 1.8e308), so the range is refused. The next check shows that 2e300 still fits.
        QVERIFY_THROWS_EXCEPTION(
            AppError, formulas::buildCurve(curveOf(CurveKind::Function, "x", "", -1e308, 1e308, 5)));
        QCOMPARE(formulas::buildCurve(curveOf(CurveKind::Function, "x", "", -1e300, 1e300, 2)).x.back(), 1e300);
    }

    void storedFormulaSaysWhatMadeTheGraph()
    {
        // The stored text is rebuilt from the trimmed right side with a uniform left side, so a
        // typed `y =` is not doubled; the decimal comma stays as typed.
        QCOMPARE(formulas::storedFormula(curveOf(CurveKind::Function, " y = 2,5*x ", "", 0, 1, 2)),
            QStringLiteral("y = 2,5*x"));
        QCOMPARE(formulas::storedFormula(curveOf(CurveKind::Parametric, "2*cos(t)", "y=2*sin(t)", 0, 1, 2)),
            QStringLiteral("x = 2*cos(t); y = 2*sin(t)"));
        QCOMPARE(formulas::storedFormula(curveOf(CurveKind::Polar, "1 + cos(φ)", "", 0, 1, 2)),
            QStringLiteral("r = 1 + cos(φ)"));
        QVERIFY(formulas::isTypedFormula(QStringLiteral("r = 1 + cos(φ)")));
        // What the built-in functions and the involute leave there is not.
        QVERIFY(!formulas::isTypedFormula(QString()));
        // Graphs made by the built-in functions store one of these names, so a clash would make
        // them pass for typed formulas.
        for (const QString &item : formulas::functionNames())
            QVERIFY(!formulas::isTypedFormula(item));
    }

    // ---- on the formula tab ------------------------------------------------------

    void aMillionPointsAreOneUndoStep()
    {
        PanelFixture f;
        f.type(0, QStringLiteral("sin(x)*exp(-x/10)"), QStringLiteral("0"), QStringLiteral("100"), 1'000'000);
        const QString status = f.panel.buildTypedFormula();
        const PointList &list = f.document.points(GraphKind::Formula);
        QCOMPARE(list.count(), 1'000'000);
        QCOMPARE(f.document.undoStack().count(), 1);
        QCOMPARE(f.document.undoStack().undoText(), QStringLiteral("построение графика по формуле"));
        QCOMPARE(status, QStringLiteral("По формуле y = sin(x)*exp(-x/10) построено точек: 1000000."));
        // Samples both ends and two points near the start and inside, enough to show a shifted or
        // reordered list without comparing all the points.
        for (qsizetype i : { qsizetype(0), qsizetype(1), qsizetype(123'457), qsizetype(999'999) }) {
            const double x = formulas::parameterAt(0, 100, 1'000'000, i);
            QCOMPARE(list.at(i).Koordin_X, x);
            QVERIFY(near(list.at(i).Koordin_Y, std::sin(x) * std::exp(-x / 10)));
        }
        const TPointG last = list.at(999'999);
        QCOMPARE(last.Формула, QStringLiteral("y = sin(x)*exp(-x/10)"));
        QCOMPARE(last.Name_Grafika, QStringLiteral("своя"));
        QCOMPARE(last.Opisanie, QStringLiteral("Пояснения под графиком:"));
        // The literal is too large for a positive qint32; the cast gives the signed number with
        // the same 32 bits, as the field holds it.
        QCOMPARE(last.Cvet, qint32(0xFF00FFFF));
        QVERIFY(!last.Dat.isEmpty());
        // One undo must remove the whole million points and one redo bring them all back.
        f.document.undoStack().undo();
        QVERIFY(f.document.points(GraphKind::Formula).isEmpty());
        f.document.undoStack().redo();
        QCOMPARE(f.document.points(GraphKind::Formula).count(), 1'000'000);
    }

    // Appended after what graph 1 holds, in the order of the variable.
    void pointsAreAppendedInTheirOrder()
    {
        PanelFixture f;
        f.document.addPoint(GraphKind::Formula, makePoint(5, 5, PointStamp {}));
        // With k = 2 and the range from 1 down to -1, the new points are (1, 2), (0, 0) and (-1,
        // -2), placed after the existing x = 5.
        f.panel.NE_K->setFloatValue(2);
        f.type(0, QStringLiteral("k*x"), QStringLiteral("1"), QStringLiteral("-1"), 3);
        f.panel.buildTypedFormula();
        QCOMPARE(xsOf(f.document.points(GraphKind::Formula)), (QList<double> { 5, 1, 0, -1 }));
        QCOMPARE(f.document.points(GraphKind::Formula).at(1).Koordin_Y, 2.0);
    }

    void statusCountsWhatWasLeftOut()
    {
        PanelFixture f;
        f.type(0, QStringLiteral("1/x"), QStringLiteral("-1"), QStringLiteral("1"), 5);
        // Five values are tried: four give points and x = 0 does not. The break is reported as an
        // interrupted place, not as a point, although the list stores it as an entry.
        QCOMPARE(f.panel.buildTypedFormula(),
            QStringLiteral("По формуле y = 1/x построено точек: 4. Пропущено точек, где значение не конечно: 1; "
                           "линия прервана в местах: 1."));
        QCOMPARE(f.document.points(GraphKind::Formula).count(), 5); // four points and the break
    }

    void aSyntaxErrorIsMarkedAndBuildsNothing()
    {
        PanelFixture f;
        f.type(0, QStringLiteral("2 + sin(x)cos(x)"), QStringLiteral("0"), QStringLiteral("1"), 10);
        QVERIFY_THROWS_EXCEPTION(formulas::ExpressionError, f.panel.buildTypedFormula());
        QLineEdit *edit = f.panel.ComboBoxСвояФормула->lineEdit();
        QCOMPARE(edit->selectedText(), QStringLiteral("cos"));
        // Position 10 is the `c` of `cos` in the text as typed, so the selection shows the user
        // exactly what the message is about.
        QCOMPARE(edit->selectionStart(), 10);
        QVERIFY(edit->property("refused").toBool());
        QCOMPARE(f.document.undoStack().count(), 0);
        QVERIFY(f.document.points(GraphKind::Formula).isEmpty());
        // A formula enters the history only once it has built a graph. The count is 0 because
        // `init()` emptied the stored list.
        QCOMPARE(f.panel.ComboBoxСвояФормула->count(), 0); // not remembered
        // Typing takes the frame away.
        QTest::keyClick(edit, Qt::Key_End);
        // The End key only moves the cursor and drops the selection; this key changes the text.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!edit->property("refused").toBool());

        // A range that is no number is marked in its own box.
        f.type(0, QStringLiteral("x"), QStringLiteral("1 +"), QStringLiteral("2"), 10);
        // `1 +` is unfinished, so the error belongs to the start of the range and the formula box
        // must stay unmarked.
        QVERIFY_THROWS_EXCEPTION(formulas::ExpressionError, f.panel.buildTypedFormula());
        QVERIFY(f.panel.EditОт->property("refused").toBool());
        QVERIFY(!edit->property("refused").toBool());
    }

    void theTitlePromptStillStopsTheBuild()
    {
        PanelFixture f;
        f.panel.EditНазГрафФор->setEditText(QStringLiteral("Название графика:"));
        f.type(0, QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("1"), 10);
        // The question about the title is shown as information, and the build then ends through
        // `SilentAbort` before any point is added.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, f.panel.buildTypedFormula());
        QCOMPARE(f.prompts.informations, QStringList { QStringLiteral("Точно название графика такое ?") });
        QVERIFY(f.document.points(GraphKind::Formula).isEmpty());
    }

    // The last ten formulas built are offered, newest first, also by a panel
    // made later (the next start of the program).
    void theLastTenFormulasAreRemembered()
    {
        {
            // This scope destroys the first panel before `later` is made, so what the second one
            // offers can only come from the settings.
            PanelFixture f;
            for (int i = 1; i <= 12; ++i) {
                f.type(0, QStringLiteral("%1*x").arg(i), QStringLiteral("0"), QStringLiteral("1"), 2);
                f.panel.buildTypedFormula();
            }
            // After the loop the list holds 12*x down to 3*x. Building 5*x again moves it to the
            // top instead of adding a second copy, so the list stays at ten.
            f.type(0, QStringLiteral("5*x"), QStringLiteral("0"), QStringLiteral("1"), 2); // again: to the top
            f.panel.buildTypedFormula();
            // A parametric build remembers both formulas, the x(t) one on top. That pushes out the
            // two oldest, 4*x and 3*x, which leaves the list expected below.
            f.type(1, QStringLiteral("cos(t)"), QStringLiteral("0"), QStringLiteral("1"), 2, QStringLiteral("sin(t)"));
            f.panel.buildTypedFormula();
        }
        PanelFixture later;
        const QStringList expected { "cos(t)", "sin(t)", "5*x", "12*x", "11*x", "10*x", "9*x", "8*x", "7*x", "6*x" };
        QCOMPARE(itemsOf(later.panel.ComboBoxСвояФормула), expected);
        QCOMPARE(itemsOf(later.panel.ComboBoxФормулаY), expected);
        // The history is only offered: a new panel starts with an empty formula box, not with the
        // latest entry.
        QCOMPARE(later.panel.ComboBoxСвояФормула->currentText(), QString());
    }

    void theParametricBoxShowsForParametricCurvesOnly()
    {
        PanelFixture f;
        f.panel.show();
        // `isHidden()` tells whether the box itself was hidden, whatever the state of the widgets
        // around it; `isVisible()` would also be false when its tab isn't the current one.
        QVERIFY(f.panel.ComboBoxФормулаY->isHidden());
        f.panel.ComboBoxВидФормулы->setCurrentIndex(1);
        // Called by hand because this panel stands alone; in the window, choosing the kind is
        // enough, as the next test shows.
        f.panel.typedKindChosen();
        QVERIFY(!f.panel.ComboBoxФормулаY->isHidden());
        QCOMPARE(f.panel.LabelСвояФормула->text(), QStringLiteral("x(t) ="));
        f.panel.ComboBoxВидФормулы->setCurrentIndex(2);
        f.panel.typedKindChosen();
        QVERIFY(f.panel.ComboBoxФормулаY->isHidden());
        // The tabs before it keep their places.
        QCOMPARE(f.panel.ЗакладкиФормул->tabText(0), QStringLiteral("Формулы"));
        QCOMPARE(f.panel.ЗакладкиФормул->tabText(1), QStringLiteral("Эвольвента"));
        QCOMPARE(f.panel.ЗакладкиФормул->tabText(2), QStringLiteral("Своя формула"));
    }

    // In the window: the button builds, a refused formula is the window's
    // error message and clears the status line, the kind list shows its box.
    void theWindowBuildsAndTellsWhatWentWrong()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        FormulaPanel &p = w.formula();
        p.EditНазГрафФор->setEditText(QStringLiteral("окно"));
        p.ComboBoxВидФормулы->setCurrentIndex(1);
        QVERIFY(!p.ComboBoxФормулаY->isHidden());
        p.ComboBoxСвояФормула->setEditText(QStringLiteral("cos(t)"));
        p.ComboBoxФормулаY->setEditText(QStringLiteral("sin(t)"));
        p.EditДо->setText(QStringLiteral("pi"));
        p.NE_ТочекФормулы->setFloatValue(3);
        // Taken after the title was set and before the build, so the final count can show that the
        // build added one step and the refused formula none.
        const int steps = w.document().undoStack().count(); // the title's own step
        p.ПостроитьСвоюФормулу->click();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(w.LabelСостояния->text(), QStringLiteral("По формуле x = cos(t); y = sin(t) построено точек: 3."));
        QCOMPARE(w.document().points(GraphKind::Formula).count(), 3);

        // The extra parenthesis is the seventh character, position 6 counted from 0.
        p.ComboBoxФормулаY->setEditText(QStringLiteral("sin(t))"));
        p.ПостроитьСвоюФормулу->click();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY(f.prompts().errors[0].startsWith(QStringLiteral("Формула y(t), символ 7: ")));
        QVERIFY(p.ComboBoxФормулаY->lineEdit()->property("refused").toBool());
        QCOMPARE(w.LabelСостояния->text(), QString());
        // The three points are those of the first build; a refused formula neither adds to them
        // nor removes them.
        QCOMPARE(w.document().points(GraphKind::Formula).count(), 3);
        QCOMPARE(w.document().undoStack().count(), steps + 1);
    }
};

// Supplies `main` with an application object, which the widgets need. The moc include after it is
// required because the `Q_OBJECT` class is defined in a source file, not a header.
QTEST_MAIN(TestTypedFormulas)
#include "tst_typed_formulas.moc"
