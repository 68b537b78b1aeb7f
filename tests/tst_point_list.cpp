// Point lists: the ordered-insert position, index errors, shared records.
#include "common/Errors.h"
#include "model/BuiltPoints.h"
#include "model/PointList.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

namespace {
PointList listOf(const QList<double> &xs)
{
    PointList list;
    for (double x : xs) {
        TPointG p;
        p.Koordin_X = x;
        list.append(p);
    }
    return list;
}

PointRecord pointWith(double x, const QString &dat, const QString &name = QStringLiteral("график"))
{
    PointStamp stamp;
    stamp.dat = dat;
    stamp.name = name;
    stamp.color = qint32(0xFF102030);
    return makePoint(x, x * 10, stamp);
}

TextSet textsNamed(const QString &dat, const QString &opisanie = QString())
{
    TextSet t;
    t.dat = dat;
    t.opisanie = opisanie;
    return t;
}

using Change = std::function<void(PointList &)>;
} // namespace

Q_DECLARE_METATYPE(Change)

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

    // A record is one id: taken out of every entry, the one who kept it
    // (the selection) still names it and holds what it held.
    void recordOutlivesItsEntries()
    {
        PointList list;
        TPointG value;
        value.Koordin_X = 7;
        const PointRecord p { newPointIds(1), value };
        list.append(p);
        list.append(p);
        const PointId selected = list.idAt(1);
        list.removeAt(list.indexOf(selected));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.indexOf(selected), 0); // the second entry remains
        QCOMPARE(list.at(0).Koordin_X, 7.0);
        list.clear();
        QCOMPARE(list.indexOf(selected), -1);
        QCOMPARE(p.value.Koordin_X, 7.0);
    }

    // Entries put in one by one are found again with their final positions,
    // and put in or taken out all at once in one pass give the same lists
    // (a record standing twice included).
    void manyEntriesAtOnce()
    {
        const PointList before = listOf({ 1, 2, 3, 4, 5 });
        PointList after = before;
        const PointRecord twice = makePoint(0, 0, {});
        after.insert(0, makePoint(0, 0, {}));
        after.insert(3, twice);
        after.insert(7, makePoint(0, 0, {}));
        after.insert(8, twice);
        after.insert(2, makePoint(0, 0, {}));

        const std::vector<qsizetype> added = after.addedSince(before.ids());
        QCOMPARE(added, (std::vector<qsizetype> { 0, 2, 4, 8, 9 }));
        QCOMPARE(after.idAt(4), twice.id);
        QCOMPARE(after.idAt(9), twice.id);

        PointList taken = after;
        const PointList entries = taken.takeSorted(added);
        QVERIFY(taken == before);
        QCOMPARE(entries.count(), 5);
        QCOMPARE(entries.idAt(2), twice.id);
        PointList rebuilt = before;
        rebuilt.insertSorted(added, entries);
        QVERIFY(rebuilt == after);
        PointList emptied = after;
        std::vector<qsizetype> all(size_t(after.count()));
        std::iota(all.begin(), all.end(), 0);
        QVERIFY(emptied.takeSorted(all) == after);
        QVERIFY(emptied.isEmpty());
        rebuilt = PointList();
        rebuilt.insertSorted({ 0, 1, 2, 3, 4 }, entries); // into an empty list: the entries moved in
        QVERIFY(rebuilt == entries);
    }

    // What the columns must keep of the records: each change below, done to
    // a list of three text sets with a record standing twice, keeps every
    // entry's record and what it holds (texts included) as the same change
    // done entry by entry would; the entries of one record stay equal, and
    // the points of one build share one set.
    void recordsAndTextSetsThroughChanges_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QList<int>>("expectedIds"); // into the records below; -1: a new one
        const auto keep = [](std::initializer_list<int> ids) { return QList<int>(ids); };
        QTest::newRow("take out the first entry of the shared record and put it back")
            << Change([](PointList &l) { l.insertSorted({ 1 }, l.takeSorted({ 1 })); }) << keep({ 0, 1, 2, 1, 3 });
        QTest::newRow("take out entries of every set")
            << Change([](PointList &l) { (void)l.takeSorted({ 0, 2, 4 }); }) << keep({ 1, 1 });
        QTest::newRow("entries of another list with equal texts")
            << Change([](PointList &l) {
                   PointList other;
                   other.append(pointWith(9, QStringLiteral("02.02.2026 10:00")));
                   l.insertSorted({ 5 }, other);
               })
            << keep({ 0, 1, 2, 1, 3, -1 });
        QTest::newRow("appended list moved in")
            << Change([](PointList &l) {
                   l.append(PointList::fromColumns({ 5, 6 }, { 1, 2 }, { 7, 8 }, textsNamed(QStringLiteral("новые"))));
               })
            << keep({ 0, 1, 2, 1, 3, -1, -1 });
        QTest::newRow("remove one entry of the shared record")
            << Change([](PointList &l) { l.removeAt(3); }) << keep({ 0, 1, 2, 3 });
        QTest::newRow("move the shared record")
            << Change([](PointList &l) { l.moveRecord(l.idAt(1), -4, -5); }) << keep({ 0, 1, 2, 1, 3 });
    }
    void recordsAndTextSetsThroughChanges()
    {
        QFETCH(Change, change);
        QFETCH(QList<int>, expectedIds);
        const PointRecord records[] = { pointWith(1, QStringLiteral("01.02.2026 10:00")),
            pointWith(2, QStringLiteral("01.02.2026 10:01")), pointWith(3, QStringLiteral("01.02.2026 10:00")),
            pointWith(4, QStringLiteral("02.02.2026 10:00")) };
        PointList list;
        for (int i : { 0, 1, 2, 1, 3 })
            list.append(records[i]);
        QCOMPARE(list.textSetAt(0), list.textSetAt(2)); // equal texts: one set
        QVERIFY(list.textSetAt(0) != list.textSetAt(1));
        QVERIFY(list.textSetAt(1) != list.textSetAt(4));

        change(list);
        QCOMPARE(list.count(), expectedIds.size());
        for (qsizetype i = 0; i < list.count(); ++i) {
            const int expected = expectedIds[i];
            const PointRecord r = list.record(i);
            if (expected < 0) {
                for (const PointRecord &old : records)
                    QVERIFY(r.id != old.id);
                continue;
            }
            QCOMPARE(r.id, records[expected].id);
            TPointG value = records[expected].value;
            if (QTest::currentDataTag() == QLatin1String("move the shared record") && expected == 1)
                value.Koordin_X = -4, value.Koordin_Y = -5;
            QVERIFY2(r.value == value, qPrintable(QString::number(i)));
            QCOMPARE(list.textsAt(i).dat, value.Dat);
        }
        // The entries of one record hold the same values.
        for (qsizetype i = 0; i < list.count(); ++i)
            for (qsizetype j : list.positionsOf(list.idAt(i)))
                QVERIFY(list.record(j) == list.record(i));
        // Entries whose texts are equal share the set.
        for (qsizetype i = 0; i < list.count(); ++i)
            for (qsizetype j = 0; j < list.count(); ++j)
                QCOMPARE(list.textSetAt(i) == list.textSetAt(j), list.textsAt(i) == list.textsAt(j));
    }

    // Lists are equal when they hold the same records in the same order: a
    // copy of a record with equal values is another record.
    void equalityTellsASharedRecordFromAnEqualCopy()
    {
        const PointRecord p = pointWith(1, QStringLiteral("01.02.2026"));
        PointList shared, copied;
        shared.append(p);
        shared.append(p);
        copied.append(p);
        copied.append(p.value); // a new record holding the same
        QCOMPARE(copied.at(1), shared.at(1));
        QVERIFY(!(shared == copied));
        PointList same = shared;
        QVERIFY(same == shared);
        same.moveRecord(p.id, 1, 10); // the values it holds already
        QVERIFY(same == shared);
        same.setCoordinates(1, 2, 20);
        QVERIFY(!(same == shared));
    }

    // Many points from columns: one text set, one range of new ids, the
    // columns moved in (no copy).
    void fromColumnsMovesTheColumnsIn()
    {
        std::vector<double> xs { 1, 2, 3 }, ys { 4, 5, 6 };
        const double *data = xs.data();
        const PointList list = PointList::fromColumns(std::move(xs), std::move(ys), { 1, 2, 3 },
                                                      textsNamed(QStringLiteral("01.02.2026"), QStringLiteral("о нём")));
        QCOMPARE(list.xs().data(), data);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.idAt(1), list.idAt(0) + 1);
        QCOMPARE(list.textSetAt(0), list.textSetAt(2));
        QCOMPARE(list.at(2).Opisanie, QStringLiteral("о нём"));
        QCOMPARE(list.at(2).Cvet, 3);
        QCOMPARE(list.at(2).Koordin_Y, 6.0);
    }

    // Many entries placed at once land where inserting them one after the
    // other at FindInsertIndex puts them: lists in any order, equal X, NaN,
    // new entries in any order, and entries placed by another value than
    // their own X (the involute's second entries).
    void placingManyAsOneByOne_data()
    {
        QTest::addColumn<int>("oldShape");
        QTest::addColumn<int>("newShape");
        QTest::addColumn<int>("seed");
        const char *oldNames[] = { "empty", "sorted", "any order", "with NaN" };
        const char *newNames[] = { "ascending", "descending", "any order", "with NaN", "placed by another value" };
        for (int o = 0; o < 4; ++o)
            for (int n = 0; n < 5; ++n)
                for (int seed : { 1, 2 })
                    QTest::addRow("%s list, %s entries, %d", oldNames[o], newNames[n], seed) << o << n << seed;
    }
    void placingManyAsOneByOne()
    {
        QFETCH(int, oldShape);
        QFETCH(int, newShape);
        QFETCH(int, seed);
        std::mt19937 random { quint32(seed) };
        // Few distinct values, so that equal X meet often.
        const auto value = [&random] { return double(std::uniform_int_distribution<int>(0, 40)(random)) / 4; };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> old(oldShape == 0 ? 0 : 300);
        for (double &x : old)
            x = oldShape == 3 && random() % 5 == 0 ? nan : value();
        if (oldShape == 1)
            std::sort(old.begin(), old.end());
        std::vector<double> xs(200), place;
        for (double &x : xs)
            x = newShape == 3 && random() % 7 == 0 ? nan : value();
        if (newShape == 0)
            std::sort(xs.begin(), xs.end());
        if (newShape == 1)
            std::sort(xs.rbegin(), xs.rend());
        place = xs;
        if (newShape == 4)
            for (size_t k = 1; k < place.size(); k += 2)
                place[k] = value() - 2;

        // One by one: -1 - i for old entry i, k for new entry k.
        std::vector<std::pair<double, int>> reference;
        for (size_t i = 0; i < old.size(); ++i)
            reference.push_back({ old[i], -1 - int(i) });
        for (size_t k = 0; k < xs.size(); ++k) {
            size_t at = 0;
            for (size_t i = reference.size(); i-- > 0;)
                if (place[k] >= reference[i].first) {
                    at = i + 1;
                    break;
                }
            reference.insert(reference.begin() + qsizetype(at), { xs[k], int(k) });
        }

        const Placement p = placeOneByOne(old, place, xs);
        QCOMPARE(p.positions.size(), xs.size());
        QVERIFY(p.order.empty() || p.order.size() == xs.size());
        std::vector<int> placed(old.size() + xs.size(), 0);
        std::vector<bool> taken(placed.size(), false);
        for (size_t j = 0; j < p.positions.size(); ++j) {
            QVERIFY(j == 0 || p.positions[j] > p.positions[j - 1]);
            placed[size_t(p.positions[j])] = int(p.order.empty() ? j : p.order[j]);
            taken[size_t(p.positions[j])] = true;
        }
        int nextOld = 0;
        for (size_t i = 0; i < placed.size(); ++i)
            if (!taken[i])
                placed[i] = -1 - nextOld++;
        for (size_t i = 0; i < placed.size(); ++i)
            QCOMPARE(placed[i], reference[i].second);
    }
};

QTEST_GUILESS_MAIN(TestPointList)
#include "tst_point_list.moc"
