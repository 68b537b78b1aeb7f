// Point lists: the ordered-insert position, index errors, shared records.
#include "common/Errors.h"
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

    // Entries put in one by one are found again with their final positions,
    // and put in or taken out all at once in one pass give the same lists
    // (a record standing twice included).
    void manyEntriesAtOnce()
    {
        const PointList before = listOf({ 1, 2, 3, 4, 5 });
        PointList after = before;
        const PointRef twice = std::make_shared<TPointG>();
        after.insert(0, std::make_shared<TPointG>());
        after.insert(3, twice);
        after.insert(7, std::make_shared<TPointG>());
        after.insert(8, twice);
        after.insert(2, std::make_shared<TPointG>());

        const std::vector<PointList::Entry> added = after.addedSince(before.records());
        std::vector<qsizetype> positions;
        for (const PointList::Entry &e : added)
            positions.push_back(e.index);
        QCOMPARE(positions, (std::vector<qsizetype> { 0, 2, 4, 8, 9 }));
        QCOMPARE(added[2].point, twice);
        QCOMPARE(added[4].point, twice);

        PointList rebuilt = before;
        rebuilt.insertSorted(added);
        QVERIFY(rebuilt == after);
        rebuilt.removeSorted(added);
        QVERIFY(rebuilt == before);
        PointList emptied = after;
        emptied.removeSorted(after.entries());
        QVERIFY(emptied.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPointList)
#include "tst_point_list.moc"
