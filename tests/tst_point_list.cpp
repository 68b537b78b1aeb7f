// Point lists: the ordered-insert position, index errors, shared records, and
// the refill of a series from its list.
#include "TestSupport.h"

#include "common/Errors.h"
#include "plot/GraphChart.h"
#include "model/PointList.h"

#include <QTest>

namespace {
PointList listOf(const QList<double> &xs)
{
    PointList list;
    for (double x : xs) {
        auto p = std::make_shared<TPointG>();
        p->Koordin_X = x;
        list.append(p);
    }
    return list;
}
} // namespace

class TestPointList : public QObject {
    Q_OBJECT
private slots:
    void findInsertIndex_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<double>("x");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("empty list") << QList<double>{} << 3.0 << qsizetype(0);
        QTest::newRow("smaller than all") << QList<double>{1, 3, 5} << 0.5 << qsizetype(0);
        QTest::newRow("larger than all") << QList<double>{1, 3, 5} << 9.0 << qsizetype(3);
        QTest::newRow("equal to the last") << QList<double>{1, 3, 5} << 5.0 << qsizetype(3);
        QTest::newRow("after every equal X") << QList<double>{1, 3, 3, 5} << 3.0 << qsizetype(3);
        QTest::newRow("between") << QList<double>{1, 3, 5} << 4.0 << qsizetype(2);
        QTest::newRow("unordered: last entry <= x anywhere") << QList<double>{1, 5, 3} << 4.0 << qsizetype(3);
        QTest::newRow("negative values") << QList<double>{-5, -1} << -2.0 << qsizetype(1);
    }
    void findInsertIndex()
    {
        QFETCH(QList<double>, xs);
        QFETCH(double, x);
        QFETCH(qsizetype, expected);
        QCOMPARE(FindInsertIndex(listOf(xs), x), expected);
    }

    void indexErrorsCarryThePosition_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<qsizetype>("index");
        QTest::addColumn<QString>("message");
        QTest::newRow("first of empty") << 0 << qsizetype(0) << "List index out of bounds (0)";
        QTest::newRow("remove -1") << 1 << qsizetype(-1) << "List index out of bounds (-1)";
        QTest::newRow("read past end") << 0 << qsizetype(2) << "List index out of bounds (2)";
    }
    void indexErrorsCarryThePosition()
    {
        QFETCH(int, operation);
        QFETCH(qsizetype, index);
        QFETCH(QString, message);
        PointList list = index == 0 ? PointList() : listOf({1, 2});
        try {
            if (operation == 0)
                (void)list.at(index);
            else
                list.removeAt(index);
            QFAIL("no error raised");
        } catch (const ListIndexError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(list.count(), index == 0 ? 0 : 2);
    }

    void recordOutlivesItsEntries()
    {
        PointList list;
        auto p = std::make_shared<TPointG>();
        p->Koordin_X = 7;
        list.append(p);
        list.append(p);
        std::weak_ptr<TPointG> watch = p;
        PointRef selected = p;
        p.reset();
        list.removeAt(list.indexOf(selected.get()));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.indexOf(selected.get()), 0); // the second entry remains
        list.clear();
        QVERIFY(!watch.expired()); // the selection still holds it
        QCOMPARE(selected->Koordin_X, 7.0);
        selected.reset();
        QVERIFY(watch.expired()); // released once, when nothing refers to it
    }

    void redrawShowsEveryEntryInItsColour()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        auto a = std::make_shared<TPointG>();
        a->Koordin_X = 1;
        a->Koordin_Y = 2;
        a->Cvet = qint32(0xFFDC143C);
        auto b = std::make_shared<TPointG>();
        b->Koordin_X = 3;
        b->Koordin_Y = 4;
        b->Cvet = qint32(0xFF00FFFF);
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

QTEST_MAIN(TestPointList)
#include "tst_point_list.moc"
