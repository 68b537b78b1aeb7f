// Free-form graphs: adding, deleting and clearing points, and selecting and
// dragging a point with real mouse events on the chart.
#include "TestSupport.h"

#include <QTest>

namespace {
QWidget *viewport(TForm_Glavn &w)
{
    return w.Chart1;
}

} // namespace

// Test functions share no state: each builds its own WindowFixture, and window() gives the form
// under test. Results are read both from the document's point lists and from the chart's series,
// because a change has to reach both.
class TestFreeForm : public QObject {
    Q_OBJECT
private slots:
    void pointsAreKeptInOrderOfX()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Added as 5, 1, 3, so the second point has to go to the front and the third between the
        // two others; appending would leave 5, 1, 3 in the list.
        addPoint(w, 1, 5, 50);
        addPoint(w, 1, 1, 10);
        addPoint(w, 1, 3, 30);
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{1, 3, 5}));
        QCOMPARE(w.Chart1->graph1()->points(), (QList<QPointF>{{1, 10}, {3, 30}, {5, 50}}));
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());
        QCOMPARE(w.Chart1->graph2()->count(), 0);

        // Graph 2 is placed by its own points only.
        addPoint(w, 2, 2, 1);
        addPoint(w, 2, 0, 1);
        QCOMPARE(xsOf(w.document().points(GraphKind::Free2)), (QList<double>{0, 2}));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{1, 3, 5}));
    }

    void equalXGoesAfterTheExistingOnes()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Y numbers the points in the order they are added. Putting a new point before its equals
        // would show as 3, 2, 1, so the expected 1, 2, 3 tells the two rules apart.
        addPoint(w, 1, 3, 1);
        addPoint(w, 1, 3, 2);
        addPoint(w, 1, 3, 3);
        QCOMPARE(w.Chart1->graph1()->points(), (QList<QPointF>{{3, 1}, {3, 2}, {3, 3}}));
    }

    void newPointTakesTheSharedControls()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Title, note, X axis and colour are controls that both graphs take their new points'
        // fields from. They are set before the first point is added, and of these the test changes
        // only the colour before the second, so the second must show the same title with a
        // different colour.
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("Мой график"));
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("строка 1\nстрока 2"));
        w.freeForm().ОсьХ->setEditText(QStringLiteral("t, с"));
        w.freeForm().ColorComboBox1->setColor(0xFF0000FF);
        w.freeForm().NumberBox2->setValue(0.1);
        w.freeForm().SpeedButton3->click();
        w.freeForm().ColorComboBox1->setColor(0xFF008000);
        addPoint(w, 2, 4, 4);
        const TPointG p = w.document().points(GraphKind::Free1).at(0);
        // 0.1 comes back as the nearest float widened to double: the value passes through single
        // precision on its way to the point. The gap is about 1.5e-8 of the value, far more than
        // QCOMPARE's tolerance of about 1e-12 for doubles, so a plain 0.1 would fail here.
        QCOMPARE(p.Koordin_X, 0.100000001490116119384765625);
        QCOMPARE(p.Name_Grafika, QStringLiteral("Мой график"));
        QCOMPARE(p.Opisanie, QStringLiteral("строка 1\nстрока 2"));
        QCOMPARE(p.X, QStringLiteral("t, с"));
        QCOMPARE(p.Y, QStringLiteral("Ось Y"));
        QCOMPARE(p.Cvet, qint32(0xFF0000FF));
        QVERIFY(p.Формула.isEmpty());
        QVERIFY(!p.Dat.isEmpty());
        QCOMPARE(w.document().points(GraphKind::Free2).at(0).Cvet, qint32(0xFF008000));
        QCOMPARE(w.document().points(GraphKind::Free2).at(0).Name_Grafika, QStringLiteral("Мой график"));
    }

    void pressAndDragMovesExactlyThatPoint_data()
    {
        QTest::addColumn<int>("graph");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("button");
        QTest::newRow("graph 1, first point") << 1 << 0 << int(Qt::LeftButton);
        QTest::newRow("graph 1, middle point") << 1 << 1 << int(Qt::LeftButton);
        QTest::newRow("graph 2, last point") << 2 << 2 << int(Qt::LeftButton);
        QTest::newRow("right button drags too") << 1 << 2 << int(Qt::RightButton);
    }
    void pressAndDragMovesExactlyThatPoint()
    {
        QFETCH(int, graph);
        QFETCH(int, index);
        QFETCH(int, button);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        // Graph 1 gets X 10, 50, 90 at Y 80 and graph 2 gets X 15, 55, 95 at Y 20, so no two
        // points coincide. X rises as they are added, which keeps index 0, 1, 2 in the order of
        // this loop.
        for (double x : {10.0, 50.0, 90.0}) {
            addPoint(w, 1, x, 80);
            addPoint(w, 2, x + 5, 20);
        }
        ChartGraph *series = graph == 1 ? w.Chart1->graph1() : w.Chart1->graph2();
        const PointList &list = graph == 1 ? w.document().points(GraphKind::Free1) : w.document().points(GraphKind::Free2);
        // list and other are read after the drag too and have to show the document's current
        // state, while otherBefore is a copy taken before the press to compare with.
        const PointList &other = graph == 1 ? w.document().points(GraphKind::Free2) : w.document().points(GraphKind::Free1);
        const QList<QPointF> otherBefore = (graph == 1 ? w.Chart1->graph2() : w.Chart1->graph1())->points();

        const QPoint start = w.Chart1->pointPos(series, index);
        QTest::mousePress(viewport(w), Qt::MouseButton(button), {}, start);
        QCOMPARE(w.document().selection().point, list.idAt(index));
        QCOMPARE(w.document().selection().index, index);
        QVERIFY(w.document().selection().dragging);

        const QPoint target = start + QPoint(30, 25);
        QTest::mouseMove(viewport(w), target);
        // The dragged point takes the values under the cursor in both X and Y. The series and the
        // document's record are compared with the same value, since the move has to update both.
        const QPointF expected = w.Chart1->valueAt(target);
        QCOMPARE(series->at(index), expected);
        QCOMPARE(list.at(index).Koordin_X, expected.x());
        QCOMPARE(list.at(index).Koordin_Y, expected.y());
        for (int i = 0; i < 3; ++i)
            if (i != index)
                QCOMPARE(series->at(i).y(), graph == 1 ? 80.0 : 20.0);
        QCOMPARE((graph == 1 ? w.Chart1->graph2() : w.Chart1->graph1())->points(), otherBefore);
        QCOMPARE(other.count(), 3);

        QTest::mouseRelease(viewport(w), Qt::MouseButton(button), {}, target);
        QVERIFY(!w.document().selection().dragging);
        QCOMPARE(w.document().selection().point, list.idAt(index)); // the selection stays
        QTest::mouseMove(viewport(w), target + QPoint(40, 40));
        QCOMPARE(list.at(index).Koordin_X, expected.x()); // nothing moves after the release
        QCOMPARE(series->at(index), expected);
    }

    void onlyThePointOnTopIsPressed()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 2, 40, 40); // under
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 40, 40); // on top of graph 2's point
        addPoint(w, 1, 40, 40); // the same spot, drawn last
        // Sorted by X, graph 1 is 10, 40, 40 with the newest point at index 2. Its position is
        // shared by graph 1's index 1 and graph 2's index 0, so the press must choose among three
        // points.
        const QPoint at = w.Chart1->pointPos(w.Chart1->graph1(), 2);
        QTest::mousePress(viewport(w), Qt::LeftButton, {}, at);
        QCOMPARE(w.document().selection().graph, GraphKind::Free1);
        QCOMPARE(w.document().selection().index, 2);
        // Widget Y grows downwards, so -40 pixels raises the point's value above 40. The two
        // points left underneath must still be at 40.
        QTest::mouseMove(viewport(w), at + QPoint(0, -40));
        QTest::mouseRelease(viewport(w), Qt::LeftButton, {}, at + QPoint(0, -40));
        QCOMPARE(w.document().points(GraphKind::Free1).at(1).Koordin_Y, 40.0);
        QCOMPARE(w.document().points(GraphKind::Free2).at(0).Koordin_Y, 40.0);
        QVERIFY(w.document().points(GraphKind::Free1).at(2).Koordin_Y > 40.0);
    }

    void pressAwayFromPointsKeepsTheSelection()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 90, 90);
        selectPoint(w, w.Chart1->graph1(), 0);
        const PointId selected = w.document().selection().point;
        const QPoint empty = (w.Chart1->pointPos(w.Chart1->graph1(), 0) + w.Chart1->pointPos(w.Chart1->graph1(), 1)) / 2
            + QPoint(0, 60);
        QTest::mousePress(viewport(w), Qt::LeftButton, {}, empty);
        QTest::mouseRelease(viewport(w), Qt::LeftButton, {}, empty);
        QCOMPARE(w.document().selection().point, selected);
        QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_X, 10.0);
    }

    void dragPastANeighbourKeepsTheListOrder()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 20, 20);
        addPoint(w, 1, 30, 30);
        const PointId first = w.document().points(GraphKind::Free1).idAt(0);
        const QPoint from = w.Chart1->pointPos(w.Chart1->graph1(), 0);
        const QPoint to = w.Chart1->pointPos(w.Chart1->graph1(), 2) + QPoint(20, 0);
        QTest::mousePress(viewport(w), Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport(w), to);
        QTest::mouseRelease(viewport(w), Qt::LeftButton, {}, to);
        // List position and X order may part after a drag. Keeping the position means that an
        // index held by the selection still names the same point while it moves.
        QCOMPARE(w.document().points(GraphKind::Free1).idAt(0), first); // not reordered
        QVERIFY(w.document().points(GraphKind::Free1).at(0).Koordin_X > 30);
        // A new point is placed by the dragged X: 15 was after the first
        // point before the drag, and now goes in front of it.
        addPoint(w, 1, 15, 0);
        QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_X, 15.0);
        QCOMPARE(w.document().points(GraphKind::Free1).idAt(1), first);
        // The list now reads 15, the dragged point at over 30, 20, 30.
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)).mid(2), (QList<double>{20, 30}));
    }

    void deletingTheSelectedPoint()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        ScriptedPrompts &prompts = f.prompts();

        // Nothing selected: nothing asked, nothing changed.
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 20, 20);
        w.freeForm().SpeedButton6->click();
        QVERIFY(prompts.questions.isEmpty());

        selectPoint(w, w.Chart1->graph1(), 1);
        const PointId selected = w.document().selection().point;

        // The prompts are scripted: confirmAnswers supplies the replies and questions records what
        // was asked. With the answer no, the question appears and both points stay. A single
        // recorded question also shows that the click with no selection asked nothing.
        prompts.confirmAnswers = {false};
        w.freeForm().SpeedButton6->click();
        QCOMPARE(prompts.questions, QStringList{QStringLiteral("Удалить точку?")});
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);

        prompts.confirmAnswers = {true};
        w.formula().SpeedButton9->click(); // the formula tab's button does the same
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
        QCOMPARE(w.Chart1->graph1()->points(), (QList<QPointF>{{10, 10}}));
        QCOMPARE(w.document().selection().point, selected); // kept, though in no list

        // The selection still holds the deleted point's id. The lookup in graph 1 finds no such
        // entry and gives -1, which is reported as an index error after the question is confirmed,
        // and the remaining point stays.
        prompts.confirmAnswers = {true};
        w.freeForm().SpeedButton6->click();
        QCOMPARE(prompts.errors, QStringList{QStringLiteral("List index out of bounds (-1)")});
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
        QCOMPARE(w.Chart1->graph1()->count(), 1);
    }

    void deletingAPointOfTheOtherGraphIsAnIndexError()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 2, 50, 50);
        selectPoint(w, w.Chart1->graph2(), 0);
        // Two answers, one for each click. SpeedButton6 looks for the selected point in graph 1,
        // where a graph 2 point has no index; the error leaves the selection in place, so
        // SpeedButton11 then finds the point in graph 2 and deletes it.
        f.prompts().confirmAnswers = {true, true};
        w.freeForm().SpeedButton6->click();
        QCOMPARE(f.prompts().errors, QStringList{QStringLiteral("List index out of bounds (-1)")});
        w.freeForm().SpeedButton11->click();
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
    }

    void clearingAGraph()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 2, 50, 50);
        // A point is selected first so that the check below can show that clearing drops the
        // selection, unlike deletion, which keeps the id of the deleted point.
        selectPoint(w, w.Chart1->graph1(), 0);
        w.freeForm().SpeedButton4->click();
        QVERIFY(f.prompts().questions.isEmpty()); // no question
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QCOMPARE(w.Chart1->graph1()->count(), 0);
        QVERIFY(w.Chart1->titleLines().isEmpty());
        QVERIFY(w.Chart1->footLines().isEmpty());
        QVERIFY(!w.document().selection().point);
        QCOMPARE(w.document().points(GraphKind::Free2).count(), 1);
        QCOMPARE(w.Chart1->graph2()->count(), 1);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("Название графика:")); // the edits stay

        w.freeForm().SpeedButton12->click();
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());
        w.formula().SpeedButton8->click(); // clearing an empty graph is fine
        QVERIFY(f.prompts().errors.isEmpty());
    }

    // The chart shows every entry of the document's list in its record's colour.
    void chartShowsEveryEntryInItsColour()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        PointStamp stamp;
        stamp.color = qint32(0xFFDC143C);
        const PointRecord a = makePoint(1, 2, stamp);
        stamp.color = qint32(0xFF00FFFF);
        const PointRecord b = makePoint(3, 4, stamp);
        // The callback fills the list by appending, so the order 1, 3, 1 stays as given instead of
        // being sorted by X. The chart is read right after the call: it has to follow the document
        // with no further step.
        w.document().addPoints(GraphKind::Free1, QString(), [&](PointList &list) {
            list.append(a);
            list.append(b);
            list.append(a); // the same record twice is drawn twice
        });
        const QList<QPointF> shown = w.Chart1->graph1()->points();
        QCOMPARE(shown, (QList<QPointF>{{1, 2}, {3, 4}, {1, 2}}));
        QCOMPARE(w.Chart1->pointColours(w.Chart1->graph1()),
                 (std::vector<qint32>{qint32(0xFFDC143C), qint32(0xFF00FFFF), qint32(0xFFDC143C)}));
        QCOMPARE(w.Chart1->graph2()->count(), 0);

        w.document().clearGraph(GraphKind::Free1);
        QCOMPARE(w.Chart1->graph1()->count(), 0);
    }
};

QTEST_MAIN(TestFreeForm)
#include "tst_free_form.moc"
