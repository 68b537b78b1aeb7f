// The storage of saved graphs, one contract for both backends: lists of one
// kind, save and load round trips (unicode and long texts included), NaN
// refused, all-or-nothing saves, deletes with their points. It runs on a real
// encrypted file, and with GRAFIKI_TEST_BACKEND=postgresql on a throw-away
// PostgreSQL server (a CTest entry of its own).

#include "StoreBackend.h"
#include "TestServer.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"
#include <QtTest>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

// Tests a graph store through its own methods and checks the outcome with plain SQL, so that what
// save, load, names and remove report is held against the rows in the master and detail tables.
// Four of the tests work on m_store, which init takes from a new backend and cleanup lets go; the
// last one builds its own encrypted file and opens a Database on it. Two tests are fed by _data
// functions, whose columns carry a GraphHeader and vectors of SavedPoint; Qt Test keeps such
// values in QVariant, so both types are declared as metatypes.
Q_DECLARE_METATYPE(GraphHeader)
Q_DECLARE_METATYPE(std::vector<SavedPoint>)

namespace {

// Rows of the master table and of each detail table.
struct RowCounts {
    // rowCounts and the braces in the tests fill these by position, so a change of order here must
    // be made there too.
    qint64 master, free1, free2, formula;
    bool operator==(const RowCounts &) const = default;
};

// The table names are quoted because PostgreSQL folds unquoted names to lower case and would not
// find them; SQLite takes the quotes as well.
RowCounts rowCounts(StoreBackend &db)
{
    return { db.scalar(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")"),
        db.scalar(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")"),
        db.scalar(R"(SELECT count(*) FROM "Tab_DB_Grafiki_2")"),
        db.scalar(R"(SELECT count(*) FROM "Tab_DB_Grafiki_Formula")") };
}

// A text of `length` UTF-16 units from every plane the program meets:
// Cyrillic, CJK, combining marks, emoji (surrogate pairs), quotes, tabs and
// line breaks.
QString longText(int length)
{
    // The length must be at least 1, because back() below needs a character to look at.
    const QString pieces = QStringLiteral(
        "Эвольвента круга 渐开线 é̃ 📈🧪 'кавычки' \"двойные\" \\ \t\n");
    QString text;
    while (text.size() < length)
        text += pieces;
    text.truncate(length);
    // The cut can fall between the two halves of a surrogate pair. A lone half has no UTF-8 form
    // and could not come back as it was saved; replacing it, not dropping it, keeps the length
    // exact.
    if (text.back().isHighSurrogate()) // never half an emoji
        text.back() = QLatin1Char('x');
    return text;
}

// Keeps order, duplicates and empty names, so that comparing the result checks all three.
QStringList namesOf(const std::vector<SavedGraphName> &names)
{
    QStringList out;
    for (const auto &n : names)
        out << n.name;
    return out;
}

GraphHeader named(const QString &name)
{
    GraphHeader h;
    h.name = name;
    return h;
}

// The points of one graph in the table of graph 1.
qint64 countOf(Database &db, qint64 graph)
{
    // Unquoted names will do here, as a Database is the file backend only. count(*) gives one row
    // even for a graph without points, so the result of step() needs no check.
    Statement count(db, "SELECT count(*) FROM Tab_DB_Grafiki_1 WHERE IDD = ?");
    count.bind(1, graph);
    count.step();
    return count.int64(0);
}

} // namespace

class TestGraphStore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and, where there is data, around
    // each row of it, so no row sees the graphs of another.
    void init();
    void cleanup();
    void namesListOneKindInDatabaseOrder();
    void roundTrip_data();
    void roundTrip();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void removeTakesThePointsWithIt();
    void fileWithExactlyTheKeptColumns();

private:
    std::unique_ptr<StoreBackend> m_db;
    // Borrowed from m_db, which owns the store; valid only between init and cleanup.
    GraphStorage *m_store = nullptr;
};

void TestGraphStore::init()
{
    m_db = StoreBackend::make();
    m_store = &m_db->store();
}

void TestGraphStore::cleanup()
{
    // Cleared before its owner goes, so that it does not dangle.
    m_store = nullptr;
    m_db.reset();
}

void TestGraphStore::namesListOneKindInDatabaseOrder()
{
    // The kinds are saved interleaved and the names out of alphabetical order, so a list that
    // forgets to filter by kind or that sorts by name fails below.
    const qint64 b = m_store->save(GraphKind::Free1, named(QStringLiteral("Бета")), {{1, 1, 0}});
    const qint64 s = m_store->save(GraphKind::Formula, named(QStringLiteral("Sinus")), {});
    const qint64 e = m_store->save(GraphKind::Free1, named(QString()), {});
    const qint64 x = m_store->save(GraphKind::Free2, named(QStringLiteral("Бета")), {});
    const qint64 a = m_store->save(GraphKind::Free1, named(QStringLiteral("Альфа")), {});
    // Names need not be unique: a second graph of the same name gets its own row and ID.
    const qint64 twice = m_store->save(GraphKind::Free1, named(QStringLiteral("Бета")), {});
    // A row written by another program may have no name at all.
    const qint64 nullName
        = m_db->scalar(R"(INSERT INTO "Tab_Glav_Grafiki" ("НомерГрафика") VALUES (1) RETURNING "ID")");

    const auto free1 = m_store->names(GraphKind::Free1);
    // The NULL name is listed as an empty text, next to the graph saved with an empty name, and is
    // not left out.
    QCOMPARE(namesOf(free1), (QStringList{"Бета", "", "Альфа", "Бета", ""}));
    std::vector<qint64> ids;
    for (const auto &n : free1)
        ids.push_back(n.id);
    // The names alone cannot tell the two equal ones apart, nor the two empty ones; the IDs show
    // that each stands in its own place.
    QCOMPARE(ids, (std::vector<qint64>{b, e, a, twice, nullName}));

    const auto free2 = m_store->names(GraphKind::Free2);
    QCOMPARE(free2.size(), std::size_t(1));
    QCOMPARE(free2[0].id, x);
    const auto formula = m_store->names(GraphKind::Formula);
    QCOMPARE(formula.size(), std::size_t(1));
    QCOMPARE(formula[0].id, s);
    QCOMPARE(formula[0].name, QStringLiteral("Sinus"));
}

void TestGraphStore::roundTrip_data()
{
    // The kinds travel as plain numbers, cast to GraphKind in the test: 1 is Free1, 2 is Free2, 3
    // is Formula.
    QTest::addColumn<int>("kind");
    QTest::addColumn<GraphHeader>("header");
    QTest::addColumn<std::vector<SavedPoint>>("points");

    GraphHeader texts;
    // The name holds both kinds of quotes and a whole SQL statement. It comes back unchanged only
    // if it reaches the database as a value and not as part of the command.
    texts.name = QStringLiteral("График \"y = x'\"; DROP TABLE Tab_Glav_Grafiki; --");
    texts.dat = QStringLiteral("16.12.2026 15:04:05");
    texts.opisanie = QStringLiteral("Первая строка\nвторая 'строка' с «кавычками» и \\ обратной чертой");
    texts.nazvanieX = QStringLiteral("Ось Х, мм");
    texts.nazvanieY = QStringLiteral("Ось \"Y\"");
    texts.formula = QStringLiteral("y=sin(x)");

    // Descending X: the points must come back in the order stored, not sorted.
    const std::vector<SavedPoint> awkward{
        {std::numeric_limits<double>::max(), -0.0, qint32(0xFF0000FF)},
        {0.1, 1.0 / 3.0, std::numeric_limits<qint32>::min()},
        {std::numeric_limits<double>::denorm_min(), -1e-300, -1},
        {-0.0, std::numeric_limits<double>::infinity(), 0},
        {-7.25, -std::numeric_limits<double>::infinity(), std::numeric_limits<qint32>::max()},
    };

    // The same points go to all three kinds, since each has a detail table of its own. The colours
    // cover the sign: 0xFF0000FF as a qint32 is -16776961, and the smallest and largest qint32 are
    // there too.
    QTest::newRow("free-form graph 1") << 1 << texts << awkward;
    QTest::newRow("free-form graph 2") << 2 << texts << awkward;
    QTest::newRow("formula graph") << 3 << texts << awkward;
    // A graph without points is a valid one: the master row alone must load, with an empty list of
    // points.
    QTest::newRow("empty texts, no points") << 1 << GraphHeader{} << std::vector<SavedPoint>{};
    QTest::newRow("formula, empty texts") << 3 << GraphHeader{} << std::vector<SavedPoint>{{2, 3, 4}};

    GraphHeader longTexts;
    longTexts.name = longText(10000);
    longTexts.dat = QStringLiteral("17.12.2026 ٣:٠٤"); // digits of another script
    // One unit shorter than the name, so this text is cut at another place in the repeated
    // pattern.
    longTexts.opisanie = longText(9999);
    longTexts.nazvanieX = QStringLiteral("Ось 🅧");
    longTexts.nazvanieY = longText(10000).right(5000);
    longTexts.formula = QStringLiteral("y=√(x²+1) · ∑");
    QTest::newRow("free-form, 10,000-character unicode texts") << 2 << longTexts << awkward;
    QTest::newRow("formula, 10,000-character unicode texts")
        << 3 << longTexts << std::vector<SavedPoint> { { 1, 2, 3 } };
}

void TestGraphStore::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(GraphHeader, header);
    QFETCH(std::vector<SavedPoint>, points);

    const qint64 id = m_store->save(GraphKind(kind), header, points);
    const SavedGraph loaded = m_store->load(id);

    // The ID and the kind come from the save call; the header handed in was given neither.
    QCOMPARE(loaded.header.id, id);
    QCOMPARE(loaded.header.kind, kind);
    QCOMPARE(loaded.header.name, header.name);
    QCOMPARE(loaded.header.dat, header.dat);
    QCOMPARE(loaded.header.opisanie, header.opisanie);
    // Kinds 1 and 2 keep the axis titles and drop the formula, kind 3 the other way round. The
    // first row passes "y=sin(x)" with kind 1 and must load an empty formula.
    const bool freeForm = kind != 3;
    QCOMPARE(loaded.header.nazvanieX, freeForm ? header.nazvanieX : QString());
    QCOMPARE(loaded.header.nazvanieY, freeForm ? header.nazvanieY : QString());
    QCOMPARE(loaded.header.formula, freeForm ? QString() : header.formula);

    // What a kind does not keep is NULL in the database; texts it keeps are
    // texts even when empty.
    const QList<qint64> row = m_db->row(R"(SELECT CASE WHEN "Formula" IS NULL THEN 1 ELSE 0 END,
        CASE WHEN "Название_X" IS NULL THEN 1 ELSE 0 END, CASE WHEN "Название_Y" IS NULL THEN 1 ELSE 0 END,
        CASE WHEN "Name_Grafika" IS NULL THEN 1 ELSE 0 END, "НомерГрафика" FROM "Tab_Glav_Grafiki" WHERE "ID" = ?)",
        id);
    // For kind 1 this is {1, 0, 0, 0, 1}, for kind 3 {0, 1, 1, 0, 3}. The SQL is needed because
    // QString compares a null text equal to an empty one, so the checks above cannot see the
    // difference.
    QCOMPARE(row, (QList<qint64> { qint64(freeForm), qint64(!freeForm), qint64(!freeForm), 0, qint64(kind) }));

    // Must stand before the loop: a failed QCOMPARE leaves the function, so the loop never reads
    // past the end of a shorter list.
    QCOMPARE(loaded.points.size(), points.size());
    // Bit for bit (the smallest subnormal and the infinities survive), except
    // the sign of a zero in the file: SQLite keeps an integral REAL as an
    // integer. The server keeps even that.
    const bool exactZeros = m_db->onServer();
    const auto same = [exactZeros](double a, double b) {
        // Comparing bits tells -0.0 from 0.0, which == does not. In the file a loaded zero matches
        // a zero of either sign, but a subnormal that was flushed to zero still fails, because its
        // expected value is not 0.
        return a == 0 && !exactZeros ? b == 0 : std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        QVERIFY2(same(loaded.points[i].x, points[i].x), qPrintable(QString::number(i)));
        QVERIFY2(same(loaded.points[i].y, points[i].y), qPrintable(QString::number(i)));
        QCOMPARE(loaded.points[i].cvet, points[i].cvet);
    }

    // Only the table of the graph's kind holds its points.
    for (int k = 1; k <= 3; ++k) {
        // A table name cannot be bound as a parameter, hence three full queries. With kind 2 and
        // five points the counts must be 0, 5, 0.
        const qint64 count = m_db->scalar(k == 1 ? R"(SELECT count(*) FROM "Tab_DB_Grafiki_1" WHERE "IDD" = ?)"
                : k == 2                         ? R"(SELECT count(*) FROM "Tab_DB_Grafiki_2" WHERE "IDD" = ?)"
                                                 : R"(SELECT count(*) FROM "Tab_DB_Grafiki_Formula" WHERE "IDD" = ?)",
            id);
        QCOMPARE(count, k == kind ? qint64(points.size()) : qint64(0));
    }
}

void TestGraphStore::failedSaveLeavesNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<std::vector<SavedPoint>>("points");
    QTest::addColumn<QString>("reason");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<SavedPoint> five{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    // Asked of a free function, because Qt Test calls _data functions before init, when m_db is
    // still empty.
    const bool server = testOnServer();
    // The failure comes in the middle of the points. The file's trigger counts the rows already
    // stored for the graph and refuses when there are two; the server's goes by Nomer, where 2 is
    // the third point if counting starts at 0. In SQLite, ABORT undoes only the failing statement
    // and leaves the transaction open, so the store has to roll back the master row and the first
    // points itself.
    QTest::newRow("database refuses the third point")
        << 2
        << (server ? R"(CREATE FUNCTION refuse_third() RETURNS trigger LANGUAGE plpgsql AS $$
                        BEGIN IF NEW."Nomer" >= 2 THEN RAISE EXCEPTION 'третья точка отклонена'; END IF;
                        RETURN NEW; END $$;
                        CREATE TRIGGER refuse_third BEFORE INSERT ON "Tab_DB_Grafiki_2"
                        FOR EACH ROW EXECUTE FUNCTION refuse_third())"
                   : "CREATE TRIGGER refuse_third BEFORE INSERT ON Tab_DB_Grafiki_2 "
                     "WHEN (SELECT count(*) FROM Tab_DB_Grafiki_2 WHERE IDD = NEW.IDD) >= 2 "
                     "BEGIN SELECT RAISE(ABORT, 'третья точка отклонена'); END")
        << five << "третья точка отклонена";
    // The message counts points from 1, so index 2 is "точка 3". SQLite would turn a NaN into NULL
    // without any error, so the refusal has to come from the program.
    QTest::newRow("NaN in the third point")
        << 3 << QString() << std::vector<SavedPoint>{{1, 1, 1}, {2, 2, 2}, {nan, 3, 3}, {4, 4, 4}}
        << "точка 3";
    // Here the NaN sits in Y, with its sign turned, and in the last point, so a check of X alone
    // or one that stops early is caught.
    QTest::newRow("NaN as the last Y") << 1 << QString()
                                       << std::vector<SavedPoint> { { 1, 1, 1 }, { 2, 2, 2 }, { 3, -nan, 3 } }
                                       << "точка 3";
    // The failure comes at the first insert, before there is an ID for the points to refer to.
    QTest::newRow("database refuses the master row")
        << 1
        << (server ? R"(CREATE FUNCTION refuse_master() RETURNS trigger LANGUAGE plpgsql AS $$
                        BEGIN RAISE EXCEPTION 'запись запрещена'; END $$;
                        CREATE TRIGGER refuse_master BEFORE INSERT ON "Tab_Glav_Grafiki"
                        FOR EACH ROW EXECUTE FUNCTION refuse_master())"
                   : "CREATE TRIGGER refuse_master BEFORE INSERT ON Tab_Glav_Grafiki "
                     "BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END")
        << five << "запись запрещена";
}

void TestGraphStore::failedSaveLeavesNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, trigger);
    QFETCH(std::vector<SavedPoint>, points);
    QFETCH(QString, reason);

    // These graphs are saved before the trigger exists, so that a rollback reaching too far would
    // show as well. With kind 2 the counts start as {2, 1, 1, 0}, with kind 1 as {2, 2, 0, 0}.
    m_store->save(GraphKind::Free1, named(QStringLiteral("раньше")), {{0, 0, 0}});
    m_store->save(GraphKind(kind), named(QStringLiteral("раньше")), {{0, 0, 0}});
    const RowCounts before = rowCounts(*m_db);
    const QStringList namesBefore = namesOf(m_store->names(GraphKind(kind)));
    if (!trigger.isEmpty())
        m_db->exec(trigger);

    try {
        m_store->save(GraphKind(kind), named(QStringLiteral("не сохранится")), points);
        QFAIL("the save went through");
    } catch (const DbError &e) {
        // The start of the message is the same for all rows; the reason after it proves that the
        // save failed for the cause this row set up. For the triggers that means the database's
        // own text is passed on.
        QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сохранить график: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }

    // A transaction still open here would mean the failed save was neither kept nor undone.
    QVERIFY(!m_db->storeInTransaction());
    QVERIFY(rowCounts(*m_db) == before);
    QCOMPARE(namesOf(m_store->names(GraphKind(kind))), namesBefore);

    // The connection is not left stuck: the next save of a good graph works.
    m_db->exec(m_db->onServer()
            ? QStringLiteral(R"(DROP TRIGGER IF EXISTS refuse_third ON "Tab_DB_Grafiki_2";
                                                   DROP TRIGGER IF EXISTS refuse_master ON "Tab_Glav_Grafiki")")
            : QStringLiteral("DROP TRIGGER IF EXISTS refuse_third; DROP TRIGGER IF EXISTS refuse_master"));
    // The same kind is used again, so the insert goes through the tables that have just refused.
    // IF EXISTS lets the NaN rows, which made no trigger, share the clean-up above.
    const qint64 id = m_store->save(GraphKind(kind), named(QStringLiteral("потом")), {{9, 9, 9}});
    QCOMPARE(m_store->load(id).points.size(), std::size_t(1));
}

void TestGraphStore::removeTakesThePointsWithIt()
{
    const qint64 gone = m_store->save(GraphKind::Formula, named(QStringLiteral("A")),
                                      {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    const qint64 kept = m_store->save(GraphKind::Formula, named(QStringLiteral("B")), {{4, 4, 4}, {5, 5, 5}});

    m_store->remove(gone);

    // The other graph is of the same kind and shares the detail table, so a delete that takes too
    // much is noticed too.
    QCOMPARE(namesOf(m_store->names(GraphKind::Formula)), QStringList{"B"});
    QCOMPARE(m_db->scalar(R"(SELECT count(*) FROM "Tab_DB_Grafiki_Formula" WHERE "IDD" = ?)", gone), qint64(0));
    QCOMPARE(m_store->load(kept).points.size(), std::size_t(2));

    // The two lambdas have different types; std::function gives them one, so that a single loop
    // can run both. Loading and removing must both report the missing graph, with its ID.
    for (const auto &attempt : {std::function<void()>([&] { m_store->load(gone); }),
                                std::function<void()>([&] { m_store->remove(gone); })}) {
        try {
            attempt();
            QFAIL("a deleted graph was still found");
        } catch (const GraphMissingError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("графика больше нет в базе данных (ID %1)").arg(gone)),
                qPrintable(e.message()));
        }
    }
    // One master row and the two points of B. Counted after the two failed attempts, so it also
    // shows that they changed nothing.
    QCOMPARE(rowCounts(*m_db), (RowCounts{1, 0, 0, 2}));
}

void TestGraphStore::fileWithExactlyTheKeptColumns()
{
    // Another program made the file with the tables and columns the graphs
    // need and nothing else: the detail tables have no ID of their own, no
    // index, no cascade. It opens unchanged, gives the points back in the
    // order they were stored, takes new graphs, and deleting a graph takes
    // its points; the tables stay as they were made.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("made-elsewhere.mdb"));
    {
        // The block ends with this connection closed, before the bytes are read and Database opens
        // the same file.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                 SQLITE_OK);
        const QByteArray key = Settings::databasePassword().toUtf8();
        // The key must be set before the first statement touches the file, and from the same
        // password that Database::open gets below.
        QCOMPARE(sqlite3_key(raw, key.constData(), int(key.size())), SQLITE_OK);
        const char *sql =
            "CREATE TABLE Tab_Glav_Grafiki (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name_Grafika TEXT,"
            " Dat TEXT, Opisanie TEXT, Название_X TEXT, Название_Y TEXT, НомерГрафика INTEGER, Formula TEXT);"
            "CREATE TABLE Tab_DB_Grafiki_1 (IDD INTEGER, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);"
            "CREATE TABLE Tab_DB_Grafiki_2 (IDD INTEGER, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);"
            "CREATE TABLE Tab_DB_Grafiki_Formula (IDD INTEGER, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);"
            "INSERT INTO Tab_Glav_Grafiki (Name_Grafika, НомерГрафика) VALUES ('первый', 1), ('второй', 1);"
            // The two graphs' points interleaved, neither in the order of X.
            "INSERT INTO Tab_DB_Grafiki_1 VALUES (1, 3, 30, -1), (2, 9, 90, -2), (1, 1, 10, -3),"
            " (2, 7, 70, -4), (1, 2, 20, -5);";
        char *error = nullptr;
        const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
        // The text is copied before sqlite3_free releases it, and the result is checked only after
        // the connection is closed, since a failed QVERIFY2 leaves the function at once.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }
    const auto fileBytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray made = fileBytes();

    auto db = Database::open(file, Settings::databasePassword());
    // Takes db by reference, so the last call reads through the connection opened later. The
    // stored SQL is part of each line, so an added column shows as well as an added index.
    const auto schema = [&] {
        QStringList out;
        Statement q(*db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
        while (q.step())
            out << q.text(0) + QLatin1Char(' ') + q.text(1) + QLatin1Char(' ') + q.text(2);
        return out;
    };
    const QStringList tables = schema();
    GraphStore store(*db);
    // Bound to the store of the first connection and not to be called once that is closed; the
    // loop further down is written out for this reason.
    const auto xsOf = [&](qint64 id) {
        QList<double> xs;
        for (const SavedPoint &p : store.load(id).points)
            xs << p.x;
        return xs;
    };
    QCOMPARE(namesOf(store.names(GraphKind::Free1)), (QStringList{"первый", "второй"}));
    // Graph 1 was stored as X 3, 1, 2 between the points of graph 2. With no column to tell the
    // order, only SQLite's own row numbers keep it.
    QCOMPARE(xsOf(1), (QList<double>{3, 1, 2}));
    QCOMPARE(xsOf(2), (QList<double>{9, 7}));
    QCOMPARE(store.load(1).points.back().cvet, -5);
    // Closed before the comparison, so that anything the connection still had to write would be in
    // the file by then.
    db.reset();
    QCOMPARE(fileBytes(), made); // opening and reading wrote nothing

    db = Database::open(file, Settings::databasePassword());
    GraphStore again(*db);
    const qint64 id = again.save(GraphKind::Free1, named(QStringLiteral("новый")), {{5, 50, 1}, {4, 40, 2}, {6, 60, 3}});
    QList<double> xs;
    for (const SavedPoint &p : again.load(id).points)
        xs << p.x;
    // 5, 4, 6 is neither rising nor falling, so sorting by X in either direction would be seen.
    QCOMPARE(xs, (QList<double>{5, 4, 6}));
    again.remove(1);
    // The tables have no cascade, so remove has to delete the points itself, and only those of
    // graph 1.
    QCOMPARE(countOf(*db, 1), qint64(0));
    QCOMPARE(countOf(*db, 2), qint64(2));
    QCOMPARE(namesOf(again.names(GraphKind::Free1)), (QStringList{"второй", "новый"}));
    QCOMPARE(schema(), tables);
    QVERIFY(db->check().isEmpty());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestGraphStore)
#include "tst_graph_store.moc"
