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
#include "model/GraphDocument.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const QString Formula = QStringLiteral("sin(x)*exp(-x/10)");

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
    double ours = 0, reference = 0, seen = 0;
    int round = 0;
    for (auto _ : state) {
        double t = 0, b = 0;
        bench::takeTurns(
            round,
            [&] {
                t = bench::timed([&] {
                    const formulas::CurvePoints p = formulas::buildCurve(curve);
                    seen += p.y.back();
                });
            },
            [&] {
                std::vector<double> x, y;
                b = bench::timed([&] { bareCurve(n, x, y); });
                seen += y.back();
            });
        ours += t;
        reference += b;
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(seen);
    state.counters["bare_ms"] = reference / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_TypedFormula)->Arg(1000)->Arg(1000000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TypedFormulaBuild(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    QStandardPaths::setTestModeEnabled(true); // the remembered formulas
    bench::SilentPrompts prompts;
    double ours = 0, reference = 0;
    int round = 0;
    for (auto _ : state) {
        double t = 0, b = 0;
        bench::takeTurns(
            round,
            [&] {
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
            },
            [&] {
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
            });
        ours += t;
        reference += b;
        state.SetIterationTime(t);
    }
    state.counters["bare_ms"] = reference / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_TypedFormulaBuild)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
