// Graphs from a typed formula.
//
// BM_TypedFormula: the points of y = sin(x)*exp(-x/10) for x from 0 to 100
// (formulas::buildCurve: the formula read by muparser, its bulk evaluation,
// the check for values that are not finite) beside the same loop written in
// C++ (the same values of x, std::sin and std::exp into two arrays). `ratio`
// is formula / C++.
//
// BM_TypedFormulaBuild: the whole build of the formula tab (the points as
// records appended to graph 1 as one command) beside the C++ loop that makes
// the same records and appends them to a bare point list. `ratio` is build /
// bare.

#include "BenchSupport.h"
#include "app/controls/ChangeEdit.h"
#include "app/controls/NumberBox.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "formulas/Expression.h"
#include "formulas/Functions.h"
#include "model/BuiltPoints.h"
#include "model/GraphDocument.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <algorithm>
#include <numeric>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const QString Formula = QStringLiteral("sin(x)*exp(-x/10)");

// Runs the program's way and the bare way by turns, each returning the
// seconds it took; the iteration's time is the program's. `bare_ms` is the
// bare way's mean, `ratio` the means' ratio and `ratio_median` the medians'.
template <typename Program, typename Bare> void besideBare(benchmark::State &state, Program &&program, Bare &&bare)
{
    std::vector<double> ours, reference;
    int round = 0;
    for (auto _ : state) {
        double t = 0, b = 0;
        bench::takeTurns(round, [&] { t = program(); }, [&] { b = bare(); });
        ours.push_back(t);
        reference.push_back(b);
        state.SetIterationTime(t);
    }
    const double sumOurs = std::accumulate(ours.begin(), ours.end(), 0.0);
    const double sumBare = std::accumulate(reference.begin(), reference.end(), 0.0);
    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    state.counters["bare_ms"] = sumBare / double(reference.size()) * 1e3;
    state.counters["ratio"] = sumOurs / sumBare;
    state.counters["ratio_median"] = ours[ours.size() / 2] / reference[reference.size() / 2];
}

// The bare loop: what a program of its own would write for this one formula.
void bareCurve(qsizetype n, std::vector<double> &x, std::vector<double> &y)
{
    x.resize(size_t(n));
    y.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const double v = formulas::parameterAt(0, 100, n, i);
        x[size_t(i)] = v;
        y[size_t(i)] = std::sin(v) * std::exp(-v / 10);
    }
}

void BM_TypedFormula(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    formulas::TypedCurve curve;
    curve.first = Formula;
    curve.from = 0;
    curve.to = 100;
    curve.count = n;
    double seen = 0;
    besideBare(
        state,
        [&] {
            return bench::timed([&] {
                const formulas::CurvePoints p = formulas::buildCurve(curve);
                seen += p.y.back();
            });
        },
        [&] {
            std::vector<double> x, y;
            const double b = bench::timed([&] { bareCurve(n, x, y); });
            seen += y.back();
            return b;
        });
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_TypedFormula)->Arg(1000)->Arg(1000000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TypedFormulaBuild(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    QStandardPaths::setTestModeEnabled(true); // the remembered formulas
    bench::SilentPrompts prompts;
    besideBare(
        state,
        [&] {
            double t = 0;
            GraphDocument document;
            SavedGraphsPanel saved(document, {});
            FormulaPanel panel(document, saved, [&]() -> Prompts & { return prompts; });
            panel.EditНазГрафФор->setEditText(QStringLiteral("график"));
            panel.ComboBoxСвояФормула->setEditText(Formula);
            panel.EditОт->setText(QStringLiteral("0"));
            panel.EditДо->setText(QStringLiteral("100"));
            panel.NE_ТочекФормулы->setFloatValue(double(n));
            t = bench::timed([&] { panel.buildTypedFormula(); });
            if (document.points(GraphKind::Formula).count() != n)
                state.SkipWithError("the build made another number of points");
            return t;
        },
        [&] {
            double b = 0;
            PointList list;
            b = bench::timed([&] {
                std::vector<double> x, y;
                bareCurve(n, x, y);
                PointStamp stamp;
                stamp.name = QStringLiteral("график");
                stamp.formula = QStringLiteral("y = ") + Formula;
                stamp.dat = currentPointDate();
                list = PointList::fromColumns(std::move(x), std::move(y), std::vector<qint32>(size_t(n)),
                                              stamp.texts());
            });
            return b;
        });
}
BENCHMARK(BM_TypedFormulaBuild)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// BM_FunctionBuild: a build of graph 1 from y = sin(x) (the function list's
// first item) of 1e6 points as the formula tab makes it: the values into
// two columns, the points put into the graph where one by one they would
// have gone, as one command. Into an empty graph, and into one that already
// holds 1e6 points of another build (then the new points are merged with
// them). Beside it in the same run the bare fill: the same values into X,
// Y and colour arrays of the right size. `ratio` is build / bare.
//
// BM_InvoluteBuild: the involute of 1e5 and 1e6 points (each record twice,
// the second time placed by its Y) beside the bare fill of its four columns.
void bareFunctionFill(qsizetype n, float x, float increment, std::vector<double> &xs, std::vector<double> &ys,
    std::vector<qint32> &colours)
{
    xs.resize(size_t(n));
    ys.resize(size_t(n));
    colours.assign(size_t(n), qint32(0xFF00FFFF));
    for (size_t i = 0; i < size_t(n); ++i) {
        xs[i] = double(x);
        ys[i] = std::sin(double(x));
        x = formulas::nextX(x, increment);
    }
}

void addFunctionBuild(GraphDocument &document, const formulas::FunctionBuild &build, float x)
{
    PointStamp stamp;
    stamp.name = QStringLiteral("график");
    stamp.color = qint32(0xFF00FFFF);
    stamp.dat = currentPointDate();
    document.addPoints(GraphKind::Formula, QString(), [&](PointList &list) {
        BuiltPoints built;
        formulas::buildFunction(build, x, built.x, built.y);
        insertBuilt(list, std::move(built), stamp);
    });
}

void BM_FunctionBuild(benchmark::State &state)
{
    const qsizetype n = state.range(0), already = state.range(1);
    const formulas::FunctionBuild build { 0, 1e-4f, 0, int(n - 1) };
    besideBare(
        state,
        [&] {
            double t = 0;
            GraphDocument document;
            if (already > 0) // another build over the same range, its X between these
                addFunctionBuild(document, { 1, 1e-4f, 0, int(already - 1) }, 0.00005f);
            t = bench::timed([&] { addFunctionBuild(document, build, 0); });
            if (document.points(GraphKind::Formula).count() != n + already)
                state.SkipWithError("the build made another number of points");
            return t;
        },
        [&] {
            double b = 0;
            std::vector<double> xs, ys;
            std::vector<qint32> colours;
            b = bench::timed([&] { bareFunctionFill(n, 0, build.increment, xs, ys, colours); });
            benchmark::DoNotOptimize(ys.back());
            return b;
        });
}
BENCHMARK(BM_FunctionBuild)
    ->Args({ 1000000, 0 })
    ->Args({ 1000000, 1000000 })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_InvoluteBuild(benchmark::State &state)
{
    const int n = int(state.range(0));
    const float radius = 10, step = 360.0f / 1000; // a thousand points a turn
    besideBare(
        state,
        [&] {
            double t = 0;
            GraphDocument document;
            PointStamp stamp;
            stamp.formula = formulas::functionNames().back();
            stamp.dat = currentPointDate();
            t = bench::timed([&] {
                document.addPoints(GraphKind::Formula, QString(), [&](PointList &list) {
                    BuiltPoints built;
                    formulas::buildInvolute(radius, n, step, built.x, built.y);
                    insertBuiltTwice(list, std::move(built), stamp);
                });
            });
            if (document.points(GraphKind::Formula).count() != 2 * qsizetype(n))
                state.SkipWithError("the build made another number of entries");
            return t;
        },
        [&] {
            double b = 0;
            std::vector<double> xs(2 * size_t(n)), ys(2 * size_t(n));
            std::vector<qint32> colours(2 * size_t(n));
            std::vector<PointId> ids(2 * size_t(n));
            b = bench::timed([&] {
                double a = 0;
                for (size_t k = 0; k < size_t(n); ++k) {
                    const QPointF p = formulas::involutePoint(radius, a);
                    xs[2 * k] = xs[2 * k + 1] = p.x();
                    ys[2 * k] = ys[2 * k + 1] = p.y();
                    ids[2 * k] = ids[2 * k + 1] = k;
                    a += double(step);
                }
            });
            benchmark::DoNotOptimize(ys.back());
            return b;
        });
}
BENCHMARK(BM_InvoluteBuild)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
