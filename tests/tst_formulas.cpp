// Graph 1 from a function of x, and the involute of a circle.
#include "TestSupport.h"

#include "formulas/Functions.h"

#include <QHash>
#include <QSet>
#include <QTest>
#include <cmath>
#include <functional>

namespace {
// Fills the function builder's controls without starting it; the caller presses SpeedButton1
// afterwards. K is left alone, so a test of function 6 has to set NE_K itself, or the build is
// refused with a message.
void prepareBuild(TForm_Glavn &w, int function, double x0, double increment, int count)
{
    w.formula().ComboBoxFun->setCurrentIndex(function);
    // The title has to be set from code: with a formula chosen and the title untouched, the button
    // answers with a question and builds nothing, as preconditions() shows.
    w.formula().EditНазГрафФор->setEditText(QStringLiteral("Формульный"));
    w.formula().NE_X->setFloatValue(x0);
    w.formula().NE_Приращение->setFloatValue(increment);
    // The count is N, and a build that meets no error makes N + 1 points.
    w.formula().NE_Колич->setFloatValue(count);
}

// One build: a function of x (its index, start X, increment, N) or the
// involute (index 11, radius, step of the angle, count).
using BuildStep = QList<double>;
using BuildSteps = QList<BuildStep>;

// Sets the controls of a build; the returned call presses its button.
std::function<void()> prepareStep(TForm_Glavn &w, const BuildStep &b)
{
    // A step is a plain list of doubles, so the index and the counts are cast back to int wherever
    // they are used.
    w.formula().ComboBoxFun->setCurrentIndex(int(b[0]));
    // This 2 must stay equal to the 2.0f that builtOneByOne passes, or the reference for k/x
    // differs. It must not be 0 either, which the form refuses.
    w.formula().NE_K->setFloatValue(2);
    w.formula().EditНазГрафФор->setEditText(QStringLiteral("Построенный %1").arg(b[0]));
    if (int(b[0]) == formulas::InvoluteIndex) {
        w.formula().NE_РадОснОкр->setFloatValue(b[1]);
        w.formula().NE_ШагУгла->setFloatValue(b[2]);
        w.formula().NE_количТочЭв->setFloatValue(b[3]);
        // The controls are already filled, so the call holds just a reference to the window, which
        // must outlive it. Deferring the click lets the test read the undo index after the
        // controls are set and before the build.
        return [&w] { w.formula().ПостроитьЭвольвенту->click(); };
    }
    // prepareBuild sets the title again, so function builds carry "Формульный" and the title set
    // above stays for the involute alone.
    prepareBuild(w, int(b[0]), b[1], b[2], int(b[3]));
    return [&w] { w.formula().SpeedButton1->click(); };
}

// The build as it always was done: each point a new record inserted at
// FindInsertIndex in turn (the involute's twice, the second time by its Y).
PointList builtOneByOne(PointList list, const BuildStep &b, const PointStamp &stamp)
{
    // The list came in by value, so the insertions below leave the caller's copy as it was before
    // the build.
    const bool involute = int(b[0]) == formulas::InvoluteIndex;
    const auto add = [&](double px, double py) {
        // One record is made per point and inserted by both calls, so an involute's two entries
        // share one id. Making a second record here would break the sharing that compareEntries
        // checks.
        const PointRecord p = makePoint(px, py, stamp);
        list.insert(FindInsertIndex(list, px), p);
        // Y is used here as if it were an X. With radius 44.401 the first point is (44.401, 0): it
        // goes in at the place for 44.401, then again at the place for 0, in front.
        if (involute)
            list.insert(FindInsertIndex(list, py), p);
    };
    // An error ends the build but keeps the points added so far, so the reference for a stopped
    // build is the part before the error.
    try {
        if (involute) {
            formulas::buildInvolute(float(b[1]), int(b[3]), float(b[2]), add);
        } else {
            // The start value is narrowed to single, as are the radius and the steps, so that 0.3
            // or 0.7 accumulates the same rounding as in the build under test.
            float x = float(b[1]);
            formulas::buildFunction({ int(b[0]), float(b[2]), 2.0f, int(b[3]) }, x, add);
        }
    } catch (const FloatingPointError &) {
    }
    return list;
}

// Entry for entry the same values and texts, and the same records: entries
// share a record in one list exactly where they do in the other, and the
// records that were there before keep their ids.
void compareEntries(const PointList &built, const PointList &expected, const PointList &before)
{
    // The loop indexes both lists with one i, so unequal lengths must stop here. A failed QCOMPARE
    // returns from this helper only; the caller has to ask currentTestFailed().
    QCOMPARE(built.count(), expected.count());
    // New records have different ids in the two lists, so ids are paired rather than compared.
    // Both directions are needed: built 5, 5 against expected 8, 9 fails through the first map,
    // built 5, 6 against 8, 8 through the second.
    QHash<PointId, PointId> toExpected, fromExpected;
    QSet<PointId> old;
    for (PointId id : before.ids())
        old.insert(id);
    for (qsizetype i = 0; i < built.count(); ++i) {
        QCOMPARE(built.at(i), expected.at(i));
        const PointId a = built.idAt(i), b = expected.idAt(i);
        // If either side holds a record from before the build, both must hold that same one. This
        // catches an old point that was replaced by a copy with equal values.
        if (old.contains(a) || old.contains(b)) {
            QCOMPARE(a, b);
            continue;
        }
        // value() falls back to the partner just met, so the first meeting of a pair passes and
        // later ones must repeat it.
        QCOMPARE(toExpected.value(a, b), b);
        QCOMPARE(fromExpected.value(b, a), a);
        toExpected.insert(a, b);
        fromExpected.insert(b, a);
    }
}

} // namespace

// Lets the row type travel through QVariant, which addColumn and QFETCH rely on. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(BuildSteps)

class TestFormulas : public QObject {
    Q_OBJECT
private slots:
    // The expected values are computed at the precision named in the row, since functions differ
    // in whether they give a full double or a value rounded to single. The cells of a row must
    // follow the order of the columns.
    void functionValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("k");
        QTest::addColumn<double>("expected");
        const float x = 0.3f; // not exact in binary: shows single against double
        const double dx = double(x);
        QTest::newRow("sin, double") << 0 << x << 0.f << std::sin(dx);
        QTest::newRow("cos, double") << 1 << x << 0.f << std::cos(dx);
        QTest::newRow("tan, rounded to single") << 2 << x << 0.f << double(float(std::tan(dx)));
        QTest::newRow("arctan, double") << 3 << x << 0.f << std::atan(dx);
        // x is a float, so this picks the single overload of asin. Passing dx would compute in
        // double and could give another value.
        QTest::newRow("arcsin, single") << 4 << x << 0.f << double(std::asin(x));
        QTest::newRow("arcsin at 1") << 4 << 1.0f << 0.f << double(std::asin(1.0f));
        QTest::newRow("arccos, single") << 5 << x << 0.f << double(std::acos(x));
        // Both operands are widened before the division, so the quotient keeps double precision
        // although k and x are singles.
        QTest::newRow("k/x, double quotient of singles") << 6 << x << 2.7f << double(2.7f) / dx;
        // The product of two singles fits a double exactly, so the value is rounded just once, on
        // the way to single.
        QTest::newRow("x squared, rounded to single") << 7 << x << 0.f << double(float(dx * dx));
        QTest::newRow("exp, double") << 8 << x << 0.f << std::exp(dx);
        // exp(100) is about 2.7e43, beyond the largest single of about 3.4e38, so a result passed
        // through single would be infinite.
        QTest::newRow("exp at 100") << 8 << 100.f << 0.f << std::exp(100.0);
        QTest::newRow("ln, double") << 9 << x << 0.f << std::log(dx);
        QTest::newRow("sqrt, double") << 10 << x << 0.f << std::sqrt(dx);
    }
    void functionValues()
    {
        QFETCH(int, index);
        QFETCH(float, x);
        QFETCH(float, k);
        QFETCH(double, expected);
        const double y = formulas::functionValue(index, x, k);
        // QCOMPARE accepts doubles within about one part in 10^12. Rounding to single can shift a
        // value by several parts in 10^8, so the two precisions are still told apart.
        QCOMPARE(y, expected);
        QVERIFY(qFuzzyCompare(y, expected)); // the exact bits are checked above
        // A value that is already a single survives the trip to float and back; a full double
        // normally loses its low bits, which the sine check below uses the other way round.
        if (index == 2 || index == 4 || index == 5 || index == 7)
            QCOMPARE(double(float(y)), y); // stored exactly as a single
        if (index == 0)
            QVERIFY(double(float(y)) != y); // full double result
    }

    void valuesThatDoNotExist_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("x");
        QTest::addColumn<QString>("message");
        QTest::newRow("k/x at 0") << 6 << 0.f << "Floating point division by zero";
        QTest::newRow("ln at 0") << 9 << 0.f << "Floating point division by zero";
        QTest::newRow("arcsin above 1") << 4 << 1.25f << "Invalid floating point operation";
        QTest::newRow("arccos above 1") << 5 << 1.01f << "Invalid floating point operation";
    }
    void valuesThatDoNotExist()
    {
        QFETCH(int, index);
        QFETCH(float, x);
        QFETCH(QString, message);
        try {
            // The result is dropped because the call has to throw. K is 3, so the k/x row divides
            // a nonzero number by zero.
            formulas::functionValue(index, x, 3.f);
            QFAIL("no error");
        } catch (const FloatingPointError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // xs lists the X values in the order of the graph, and nextX is what the X control must hold
    // afterwards, ready for a following build.
    void buildsRunNPlusOnePointsAndAdvanceX_data()
    {
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("increment");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<double>("nextX");
        QTest::newRow("count 0 gives one point") << 7.0 << 1.0 << 0 << QList<double>{7} << 8.0;
        QTest::newRow("increment 0") << 3.0 << 0.0 << 3 << QList<double>{3, 3, 3, 3} << 3.0;
        // 90 and 95 are followed by 100, and the remaining three points stay at 100 instead of
        // going to 105. The count is still N + 1 = 6, and the control ends at 100 too.
        QTest::newRow("clamped at 100") << 90.0 << 5.0 << 5 << QList<double>{90, 95, 100, 100, 100, 100} << 100.0;
        QTest::newRow("halves") << 0.0 << 0.5 << 4 << QList<double>{0, 0.5, 1, 1.5, 2} << 2.5;
    }
    void buildsRunNPlusOnePointsAndAdvanceX()
    {
        QFETCH(double, x0);
        QFETCH(double, increment);
        QFETCH(int, count);
        QFETCH(QList<double>, xs);
        QFETCH(double, nextX);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        prepareBuild(w, 7, x0, increment, count);
        w.formula().SpeedButton1->click();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), xs);
        QCOMPARE(w.formula().NE_X->exactValue(), nextX);
        QCOMPARE(w.Chart1->graph1()->count(), xs.size());
        const TPointG p = w.document().points(GraphKind::Free1).at(0);
        // Function 7 squares x, so a start of 7 gives 49. The first entry is the start point
        // because no row has a negative increment.
        QCOMPARE(p.Koordin_Y, double(float(x0 * x0)));
        QCOMPARE(p.Name_Grafika, QStringLiteral("Формульный"));
        QCOMPARE(p.Opisanie, QStringLiteral("Пояснения под графиком:"));
        // The literal is larger than the greatest qint32, so the cast gives the negative number
        // with the same 32 bits.
        QCOMPARE(p.Cvet, qint32(0xFF00FFFF));
        QVERIFY(p.Формула.isEmpty() && p.X.isEmpty() && p.Y.isEmpty());
    }

    // A build fills its columns and merges them in one pass; the graph it
    // leaves is the one that inserting each point in turn left, and its one
    // undo step takes exactly the build back.
    void buildsPutPointsWhereOneByOneDid_data()
    {
        QTest::addColumn<BuildSteps>("steps");
        const double inv = formulas::InvoluteIndex;
        QTest::newRow("sine into an empty graph") << BuildSteps { { 0, 0, 0.5, 40 } };
        QTest::newRow("each function after another")
            << BuildSteps { { 1, 0, 0.3, 20 }, { 2, 1, 0.7, 20 }, { 3, 0.5, 1, 30 }, { 6, 0.25, 0.5, 15 },
                   { 7, 2, 0.1, 60 }, { 8, 0, 0.05, 30 }, { 10, 0.1, 0.9, 25 }, { 9, 3, 0.01, 10 } };
        // Four points at X 2, then five more there, then 1, 2, 3, 4 running across them: new
        // points must follow the older ones of equal X.
        QTest::newRow("equal X: increment 0, over points of that X")
            << BuildSteps { { 0, 2, 0, 3 }, { 1, 2, 0, 4 }, { 7, 1, 1, 3 } };
        // The first build gives 97, 98.5 and then nine points at 100; the second adds 99, 99.5 and
        // seven more at 100, behind those nine.
        QTest::newRow("clamped at 100: a run of equal X") << BuildSteps { { 0, 97, 1.5, 10 }, { 1, 99, 0.5, 8 } };
        // Arcsin starts at 0 in steps of 0.25 and fails at 1.25, so five of its eleven points are
        // merged into the parabola.
        QTest::newRow("stopped by an error, into points") << BuildSteps { { 7, 0, 0.2, 10 }, { 4, 0, 0.25, 10 } };
        QTest::newRow("the involute") << BuildSteps { { inv, 44.401, 1, 5 } };
        // Forty points in steps of 25 degrees reach 975 degrees, over two full turns. Y then
        // swings to both signs, which scatters the second entries among the others.
        QTest::newRow("the involute, wide, over functions")
            << BuildSteps { { 0, 0, 1, 60 }, { inv, 10, 25, 40 }, { 7, 0, 0.5, 30 } };
        QTest::newRow("two involutes and a function between")
            << BuildSteps { { inv, 5, 30, 24 }, { 1, 0, 3, 30 }, { inv, 3, 17, 50 } };
        // With radius 0 both coordinates are 0, so the four points give eight entries at X 0,
        // where the exponential already has a point.
        QTest::newRow("the involute at radius 0") << BuildSteps { { 8, 0, 1, 3 }, { inv, 0, 10, 4 } };
    }
    void buildsPutPointsWhereOneByOneDid()
    {
        QFETCH(BuildSteps, steps);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // states[k] is the graph before build k and states[k + 1] the graph after it; the undo and
        // redo loops at the end depend on this offset.
        std::vector<PointList> states { w.document().points(GraphKind::Free1) };
        std::vector<int> stepBefore, stepAfter; // the undo stack's index round each build
        for (const BuildStep &b : steps) {
            const PointList before = states.back();
            const auto press = prepareStep(w, b);
            // Read after the controls are filled, so that the difference below measures the button
            // press alone.
            stepBefore.push_back(w.document().undoStack().index());
            press();
            stepAfter.push_back(w.document().undoStack().index());
            const PointList &built = w.document().points(GraphKind::Free1);
            QVERIFY(built.count() > before.count());
            QCOMPARE(stepAfter.back(), stepBefore.back() + 1); // one step

            // The reference takes the new entries' texts: the moment is the build's.
            const std::vector<qsizetype> added = built.addedSince(before.ids());
            PointStamp stamp;
            // Copies just the text part of the stamp through its base; the colour is not in it and
            // is set on the next line. Without the build's own texts the reference could differ in
            // its moment.
            static_cast<TextSet &>(stamp) = built.textsAt(added.front());
            stamp.color = built.colours()[size_t(added.front())];
            compareEntries(built, builtOneByOne(before, b, stamp), before);
            // A failure inside compareEntries leaves only that helper, so without this check the
            // loop would go on with a graph already known to differ.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(built.textSetAt(added.front()) == built.textSetAt(added.back())); // one set
            states.push_back(built);
        }
        QCOMPARE(w.Chart1->graph1()->count(), states.back().count());
        // The test comes before the decrement, so k runs from the last build down to 0 and the
        // unsigned index does not wrap inside the body.
        for (size_t k = stepBefore.size(); k-- > 0;) {
            w.document().undoStack().setIndex(stepBefore[k]);
            QVERIFY(w.document().points(GraphKind::Free1) == states[k]);
        }
        // Goes forward through the same stack, so redo has to restore each state as exactly as
        // undo did.
        for (size_t k = 0; k < stepAfter.size(); ++k) {
            w.document().undoStack().setIndex(stepAfter[k]);
            QVERIFY(w.document().points(GraphKind::Free1) == states[k + 1]);
        }
    }

    void equalXKeepsTheOrderOfTheBuild()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Increment 0 and N = 2 give three points at X 2, so nothing but the order of making can
        // decide their places.
        prepareBuild(w, 0, 2, 0, 2);
        w.formula().SpeedButton1->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 3);
        // Each new point lands after the ones made before it.
        const PointList &list = w.document().points(GraphKind::Free1);
        QVERIFY(list.idAt(0) < list.idAt(1) && list.idAt(1) < list.idAt(2)); // ids are handed out in order
        QCOMPARE(w.document().points(GraphKind::Free1).at(2).Koordin_Y, std::sin(2.0));
    }

    void aSecondBuildContinuesAndMerges()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // The control gives 1.2 as a single, hence double(1.2f) in the expected list, where the
        // point must fall between 1 and 1.5.
        w.freeForm().NumberBox2->setFloatValue(1.2);
        w.freeForm().SpeedButton3->click(); // a free-form point already in graph 1
        prepareBuild(w, 10, 0, 0.5, 4);
        w.formula().SpeedButton1->click();
        // The first press makes 0 to 2 and leaves X at 2.5; the second continues with 2.5 to 4.5
        // and leaves 5. No X is built twice.
        w.formula().SpeedButton1->click();
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)),
                 (QList<double>{0, 0.5, 1, double(1.2f), 1.5, 2, 2.5, 3, 3.5, 4, 4.5}));
        QCOMPARE(w.formula().NE_X->exactValue(), 5.0);
    }

    void buildStoppedByAnErrorKeepsAndShowsItsPoints()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        prepareBuild(w, 4, 0, 0.25, 10);
        w.formula().SpeedButton1->click();
        QCOMPARE(f.prompts().errors, QStringList{QStringLiteral("Invalid floating point operation")});
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{0, 0.25, 0.5, 0.75, 1}));
        QCOMPARE(w.Chart1->graph1()->count(), 5); // the chart shows what the list holds
        // X stays at the value that failed, neither back at the start nor one step further.
        QCOMPARE(w.formula().NE_X->exactValue(), 1.25);
    }

    void noPointAtZeroForLnAndHyperbola_data()
    {
        QTest::addColumn<int>("function");
        QTest::newRow("ln") << 9;
        QTest::newRow("k/x") << 6;
    }
    void noPointAtZeroForLnAndHyperbola()
    {
        QFETCH(int, function);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        prepareBuild(w, function, 0, 1, 3);
        // K must not be 0 here, or the k/x row would end in the form's message about K before
        // reaching the division.
        w.formula().NE_K->setFloatValue(2);
        w.formula().SpeedButton1->click();
        QCOMPARE(f.prompts().errors, QStringList{QStringLiteral("Floating point division by zero")});
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QCOMPARE(w.formula().NE_X->exactValue(), 0.0);
    }

    void preconditions()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        ScriptedPrompts &prompts = f.prompts();
        // Neither button has a formula yet, so both must give the same message; clearing the list
        // after each stage keeps the next comparison to its own messages.
        w.formula().SpeedButton1->click();
        w.formula().ПостроитьЭвольвенту->click();
        QCOMPARE(prompts.informations, QStringList(2, QStringLiteral("Вы не выбрали формулу!")));
        prompts.informations.clear();

        w.formula().ComboBoxFun->setCurrentIndex(6);
        w.formula().SpeedButton1->click();
        w.formula().ПостроитьЭвольвенту->click();
        QCOMPARE(prompts.informations, QStringList(2, QStringLiteral("Точно название графика такое ?")));
        prompts.informations.clear();

        w.formula().EditНазГрафФор->setEditText(QString()); // an empty title is accepted
        w.formula().NE_X->setFloatValue(1);
        // The check of K comes before any point is made, so the graph stays empty, X does not
        // advance and no error is reported.
        w.formula().SpeedButton1->click(); // K is 0
        QCOMPARE(prompts.informations, QStringList{QStringLiteral("Коэф. К не может быть =0")});
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QCOMPARE(w.formula().NE_X->exactValue(), 1.0);
        QVERIFY(prompts.errors.isEmpty());
    }

    void choosingTheInvoluteBringsItsTabForward()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(formulas::InvoluteIndex);
        QCOMPARE(w.formula().ЗакладкиФормул->currentIndex(), 1);
        w.formula().ComboBoxFun->setCurrentIndex(0); // other items do not switch back
        QCOMPARE(w.formula().ЗакладкиФормул->currentIndex(), 1);

        // The function builder with the involute chosen builds nothing.
        w.formula().ЗакладкиФормул->setCurrentIndex(0);
        // The choice goes from 0 back to the involute, and the tab, just put to 0, is expected at
        // 1 again. X stays at 0 as nothing was built.
        prepareBuild(w, formulas::InvoluteIndex, 0, 1, 3);
        w.formula().SpeedButton1->click();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QCOMPARE(w.formula().ЗакладкиФормул->currentIndex(), 1);
        QCOMPARE(w.formula().NE_X->exactValue(), 0.0);
    }

    void involuteWithStartValues()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(0); // any chosen item is taken as the formula
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("Эвольвента круга"));
        w.formula().ПостроитьЭвольвенту->click();
        // The start values give five points, each entered twice.
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 10);
        const double r = double(44.401f);
        const PointList &list = w.document().points(GraphKind::Free1);
        for (int k = 0; k < 5; ++k) {
            const double t = (double(k) * 3.141592653589793) / 180;
            // X grows with the angle, so the entries by X stand at 5 to 9 in order. The Y values
            // are near 0, below every X, so each second entry goes to the very front and pushes
            // the earlier ones back: point 4 ends at 0 and point 0 at 4.
            const TPointG at = list.at(4 - k);
            QCOMPARE(at.Koordin_X, r * (std::cos(t) + t * std::sin(t)));
            QCOMPARE(at.Koordin_Y, r * (std::sin(t) - t * std::cos(t)));
            QVERIFY(list.record(5 + k) == list.record(4 - k)); // the same record twice
            QCOMPARE(at.Формула, QStringLiteral("y=sin(x)"));
        }
        QCOMPARE(w.document().points(GraphKind::Free1).at(4).Koordin_X, 44.4010009765625);
        QCOMPARE(w.document().points(GraphKind::Free1).at(4).Koordin_Y, 0.0);
        QCOMPARE(w.Chart1->graph1()->count(), 10);
    }

    void involuteCountZeroAddsNothing()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(11);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("Э"));
        // Here the count is the exact number of points, so 0 adds nothing, while a function build
        // with N = 0 still makes one.
        w.formula().NE_количТочЭв->setFloatValue(0);
        w.formula().ПостроитьЭвольвенту->click();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        w.formula().NE_количТочЭв->setFloatValue(1);
        w.formula().NE_РадОснОкр->setFloatValue(0);
        w.formula().ПостроитьЭвольвенту->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_X, 0.0);
    }

    void deletingAnInvolutePointTakesTwoDeletions()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // The chart must be shown and its events handled before pointPos can give a place on
        // screen to click.
        f.show();
        w.Закладки->show();
        w.Chart1->show();
        QCoreApplication::processEvents();
        w.formula().ComboBoxFun->setCurrentIndex(11);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("Э"));
        w.formula().ПостроитьЭвольвенту->click();
        const QPoint at = w.Chart1->pointPos(w.Chart1->graph1(), 0); // P4, outermost
        QTest::mousePress(w.Chart1, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w.Chart1, Qt::LeftButton, {}, at);
        // The selection holds the id of the record, which both entries share, so it still finds
        // the second entry after the first is deleted.
        const PointId selected = w.document().selection().point;
        QVERIFY(selected);
        f.prompts().confirmAnswers = {true, true, true};
        w.formula().SpeedButton16->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 9);
        QVERIFY(w.document().points(GraphKind::Free1).indexOf(selected) >= 0); // still shown once
        w.formula().SpeedButton16->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 8);
        QCOMPARE(w.document().points(GraphKind::Free1).indexOf(selected), -1);
        QCOMPARE(w.Chart1->graph1()->count(), 8);
        // The selection still names the deleted point, so the question is asked and then the
        // lookup fails with -1; the graph must keep its 8 entries.
        w.formula().SpeedButton16->click();
        QCOMPARE(f.prompts().errors, QStringList{QStringLiteral("List index out of bounds (-1)")});
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 8);

        w.formula().SpeedButton17->click(); // clears graph 1, the title and the foot
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QVERIFY(!w.document().selection().point);
        QVERIFY(w.Chart1->titleLines().isEmpty());
        w.formula().SpeedButton16->click(); // nothing selected: nothing asked
        // The three questions are those of the three deletions; a fourth would mean the last press
        // asked without a selection.
        QCOMPARE(f.prompts().questions.size(), 3);
    }
};

// Supplies main() and runs the slots. The moc output is included after it because the Q_OBJECT
// class is defined in a source file, not in a header.
QTEST_MAIN(TestFormulas)
#include "tst_formulas.moc"
