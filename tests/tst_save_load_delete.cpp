// Saving, loading and deleting graphs through the main window, on a real
// encrypted database file, and (GRAFIKI_TEST_BACKEND=postgresql, a CTest
// entry of its own) on a throw-away PostgreSQL server.
#include "TestServer.h"
#include "TestSupport.h"

#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"
#include "storage/postgres/PgConnection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <libpq-fe.h>

namespace {
// A second connection to the window's database, to look at what it wrote.
// Names are quoted, so that one SQL text reads the file and the server.
struct Peek {
    // The constructor sets exactly one of the two pointers, and the other methods choose their
    // branch by whether server is set.
    std::unique_ptr<Database> db;
    std::unique_ptr<PgConnection> server;
    // The file is opened with the password from Settings, so the tests connect the window first
    // and make a Peek afterwards.
    explicit Peek(const WindowFixture &f)
    {
        if (testOnServer())
            server = std::make_unique<PgConnection>(TestServer::instance().conninfo(f.serverDatabase()));
        else
            db = Database::open(f.databasePath(), Settings::databasePassword());
    }
    // Gives the first column of the first row, or -1 when the query yields no row, so that a
    // missing row cannot pass for a count of 0. The query runs anew at each call, so one Peek also
    // sees what the window commits later.
    qint64 count(const char *sql)
    {
        if (server) {
            // PQgetvalue points into the result, so r has to live until QByteArray has copied the
            // text.
            const PgResult r = server->exec(sql);
            return PQntuples(r.get()) ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : -1;
        }
        Statement s(*db, sql);
        return s.step() ? s.int64(0) : -1;
    }
    // Each saved graph has one row in this table, so the number of rows is the number of saves
    // that went through.
    qint64 masters() { return count(R"(SELECT count(*) FROM "Tab_Glav_Grafiki")"); }
    // Runs the SQL of the backend's own dialect.
    void exec(const char *fileSql, const char *serverSql)
    {
        if (server)
            server->exec(serverSql);
        else
            db->exec(fileSql);
    }
};

// Saves graph 1 or 2 as a free-form graph named `name` with the given Xs.
void saveFreeForm(TForm_Glavn &w, int graph, const QString &name, const QList<double> &xs)
{
    (graph == 1 ? w.freeForm().SpeedButton4 : w.freeForm().SpeedButton12)->click();
    // The name is set before the points are added, because a graph is saved under the name that
    // its first point took on (see masterRowTexts). The click before it drops the points of an
    // earlier graph.
    w.freeForm().НазвГраф1->setEditText(name);
    for (double x : xs)
        addPoint(w, graph, x, x * 2);
    (graph == 1 ? w.MenuItem_save_1_v_bd : w.MenuItem_save_2_v_bd)->trigger();
}

// Picks the item whose text equals name exactly, case included; occurrence counts from 0 among
// equal names. The countdown stands behind the && and so moves only on a match. With "Sinus",
// "sin", "sin" and occurrence 1, row 0 does not count, row 1 lowers it to 0 and row 2 is chosen.
void choose(QComboBox *list, const QString &name, int occurrence = 0)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == name && occurrence-- == 0) {
            // Loading hangs on the list's change of choice. QComboBox reports a change of index
            // only when the new index differs, so choosing the current row again would load
            // nothing.
            list->setCurrentIndex(i);
            return;
        }
    // QFAIL returns from this helper only: the test is marked as failed, but its next lines still
    // run.
    QFAIL(qPrintable(QStringLiteral("no item ") + name));
}

} // namespace

// Each slot makes its own fixture and connects it before touching a graph. The row counts rely on
// the database being empty at that moment, so no slot may lean on what another one saved.
class TestSaveLoadDelete : public QObject {
    Q_OBJECT
private slots:
    void onePointGraph()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        saveFreeForm(w, 1, QStringLiteral("Один"), {3});
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Сохранено!")});
        Peek peek(f);
        QCOMPARE(peek.masters(), 1);
        QCOMPARE(peek.count(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")"), 1);
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("Один") });
        // A save refills the list but leaves nothing chosen, so picking row 0 afterwards is a
        // change and loads.
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), -1);

        // Saving twice lists the name twice.
        w.MenuItem_save_1_v_bd->trigger();
        // The second save adds a new master row for the same points instead of replacing the first
        // one. The Peek opened before it has to see that row too.
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), (QStringList { "Один", "Один" }));
        QCOMPARE(peek.masters(), 2);
    }

    // Saving with no points must stop before anything is written: an error, no master row and no
    // message of success.
    void emptyGraphWritesNothing()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.MenuItem_save_2_v_bd->trigger();
        w.MenuItem_save_formula_v_bd->trigger();
        // One error for each of the two menu items, since QStringList(2, text) is a list holding
        // the same text twice.
        QCOMPARE(f.prompts().errors, QStringList(2, QStringLiteral("List index out of bounds (0)")));
        QCOMPARE(Peek(f).masters(), 0);
        QVERIFY(f.prompts().informations.isEmpty());
    }

    // Shows when each text is taken: name and explanation when the first point is added, the X
    // axis title at the moment of saving. Name and axis are both edited after the point, and only
    // the axis edit reaches the database.
    void masterRowTexts()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        // Double quotes, a tag, a line break and apostrophes have to come back unchanged, which
        // fails if a text is pasted into the SQL or read as markup.
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("Кривая \"№1\" <b>"));
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("первая строка\nвторая 'строка'"));
        addPoint(w, 2, 1, 5);
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("позже")); // the first point's texts are saved
        w.freeForm().ОсьХ->setEditText(QStringLiteral("время"));
        w.MenuItem_save_2_v_bd->trigger();
        const auto names = w.storage()->names(GraphKind::Free2);
        QCOMPARE(names.size(), size_t(1));
        const SavedGraph g = w.storage()->load(names[0].id);
        QCOMPARE(g.header.name, QStringLiteral("Кривая \"№1\" <b>"));
        QCOMPARE(g.header.opisanie, QStringLiteral("первая строка\nвторая 'строка'"));
        QCOMPARE(g.header.dat, w.document().points(GraphKind::Free2).at(0).Dat);
        QCOMPARE(g.header.nazvanieX, QStringLiteral("время"));
        QCOMPARE(g.header.nazvanieY, QStringLiteral("Ось Y"));
        QVERIFY(g.header.formula.isEmpty());
        QCOMPARE(g.points.size(), size_t(1));
        // The colour is kept as a signed 32-bit number. With the top bit set, 0xFFDC143C is stored
        // as -2354116, hence the cast on the expected value.
        QCOMPARE(g.points[0].cvet, qint32(0xFFDC143C));
    }

    // A save that fails halfway must leave neither the master row nor the points already written.
    // The trigger lets 10 and 20 in and refuses 60, so the failure comes after some rows were
    // accepted.
    void saveIsAllOrNothing()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        // This Peek is a temporary, so its connection is closed before the window starts to save.
        // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves the transaction
        // open; the rows for 10 and 20 vanish only if the save itself rolls back.
        Peek(f).exec("CREATE TRIGGER refuse BEFORE INSERT ON Tab_DB_Grafiki_1 WHEN NEW.Koordin_X > 50 "
                     "BEGIN SELECT RAISE(ABORT, 'no room for this point'); END;",
            R"(CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$
                        BEGIN IF NEW."Koordin_X" > 50 THEN RAISE EXCEPTION 'no room for this point'; END IF;
                        RETURN NEW; END $$;
                        CREATE TRIGGER refuse BEFORE INSERT ON "Tab_DB_Grafiki_1"
                        FOR EACH ROW EXECUTE FUNCTION refuse())");
        saveFreeForm(w, 1, QStringLiteral("half"), {10, 20, 60, 70});
        QCOMPARE(f.prompts().errors.size(), 1);
        // Only a part of the message is compared, because each backend may put words of its own
        // around the trigger's text.
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("no room for this point")),
                 qPrintable(f.prompts().errors[0]));
        Peek peek(f);
        QCOMPARE(peek.masters(), 0);
        QCOMPARE(peek.count(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")"), 0);
        QVERIFY(f.prompts().informations.isEmpty());
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 0);
    }

    // Three names that are easily confused: "sin" is the start of "Sinus" apart from case, and it
    // occurs twice. A load that searched by name could return the wrong points or mix two graphs;
    // the different Xs would show it.
    void loadPicksExactlyTheChosenGraph()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        saveFreeForm(w, 1, QStringLiteral("Sinus"), {1});
        saveFreeForm(w, 1, QStringLiteral("sin"), {2, 3});
        saveFreeForm(w, 1, QStringLiteral("sin"), {4, 5, 6});
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("sin"));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{2, 3}));
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("sin"), 1); // the second graph of that name
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{4, 5, 6}));
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("Sinus"));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{1}));
        QCOMPARE(w.Chart1->graph1()->count(), 1);
        // No point may stay selected after a load, since the selection would refer to the points
        // that were replaced.
        QVERIFY(!w.document().selection().point);
    }

    // A free-form graph and a formula graph share a name, and each list must load its own kind.
    // The Xs tell them apart: {1, 2} for the free one, {0, 1, 2} for the formula.
    void sameNameOfAnotherKind()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        saveFreeForm(w, 1, QStringLiteral("общий"), {1, 2});
        w.freeForm().SpeedButton4->click();
        w.formula().ComboBoxFun->setCurrentIndex(7);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("общий"));
        // The number is a count of steps, not of points: 2 steps of 1 give the three Xs 0, 1 and
        // 2.
        w.formula().NE_Колич->setFloatValue(2);
        w.formula().NE_Приращение->setFloatValue(1);
        w.formula().SpeedButton1->click();
        w.MenuItem_save_formula_v_bd->trigger();
        // Puts a point into graph 2, so that the check for its emptiness after the load has
        // something to prove.
        addPoint(w, 2, 9, 9);
        choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("общий"));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{0, 1, 2}));
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty()); // a formula load empties graph 2 too
        QCOMPARE(w.Chart1->graph2()->count(), 0);
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Ось Х")); // axis edits left alone
    }

    // Guards the last point in particular: 9 steps make 10 points, and a save that took the 9 for
    // the number of points would lose one.
    void formulaSaveKeepsEveryPoint()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(0);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("синус"));
        w.formula().NE_Колич->setFloatValue(9);
        w.formula().NE_Приращение->setFloatValue(0.5);
        w.formula().SpeedButton1->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 10);
        // The Xs are copied out now, because SpeedButton8 empties the list before the graph is
        // loaded again.
        const QList<double> built = xsOf(w.document().points(GraphKind::Free1));
        w.MenuItem_save_formula_v_bd->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Сохранено!")});
        w.formula().SpeedButton8->click();
        choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("синус"));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), built);
    }

    // The order of the points is part of the graph. Rows sorted by X, or equal points merged on
    // the way, would draw another line, so the reloaded list is compared place by place.
    void involuteReloadsAsTheLineThatWasSaved()
    {
        // 60 points at 5 degrees: each point stands in the list twice, and
        // the line jumps back and forth between the two places.
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(11);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("эвольвента"));
        // 60 points asked for give 120 in the list, as each one is entered twice.
        w.formula().NE_количТочЭв->setFloatValue(60);
        w.formula().NE_ШагУгла->setFloatValue(5);
        w.formula().ПостроитьЭвольвенту->click();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 120);
        struct Entry {
            double x, y;
            qint32 colour;
        };
        std::vector<Entry> saved;
        for (const TPointG &p : w.document().points(GraphKind::Free1))
            saved.push_back({p.Koordin_X, p.Koordin_Y, p.Cvet});
        w.MenuItem_save_formula_v_bd->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Сохранено!")});

        w.formula().SpeedButton8->click();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("эвольвента"));
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(w.document().points(GraphKind::Free1).count(), qsizetype(saved.size()));
        for (size_t i = 0; i < saved.size(); ++i) {
            const TPointG p = w.document().points(GraphKind::Free1).at(qsizetype(i));
            // QCOMPARE allows doubles a tiny relative difference, so this checks place and value
            // but not the last bit.
            QCOMPARE(p.Koordin_X, saved[i].x);
            QCOMPARE(p.Koordin_Y, saved[i].y);
            QCOMPARE(p.Cvet, saved[i].colour);
        }
        QCOMPARE(w.Chart1->graph1()->count(), int(saved.size()));
    }

    // A graph built from a typed formula is a formula graph like the
    // others: every point comes back, the break at the pole (Y = +∞)
    // included, and its formula field says what made it.
    void typedFormulaReloadsExactly()
    {
        // Called before the fixture builds the window, so that the standard paths it asks for are
        // Qt's test locations and the user's own remembered formulas stay untouched. The switch
        // holds for the whole process, later slots included.
        QStandardPaths::setTestModeEnabled(true); // the remembered formulas
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("гипербола"));
        w.formula().NE_K->setFloatValue(2);
        // Typed with a decimal comma. With K = 2 the second term is 1, so the curve runs from y =
        // 0 at x = -1 to y = 2 at x = 1.
        w.formula().ComboBoxСвояФормула->setEditText(QStringLiteral("1/x + 0,5*k"));
        w.formula().EditОт->setText(QStringLiteral("-1"));
        w.formula().EditДо->setText(QStringLiteral("1"));
        // 100001 points over -1 to 1 lie 2 / 100000 = 0.00002 apart, so index 50000 falls exactly
        // on x = 0, the pole.
        w.formula().NE_ТочекФормулы->setFloatValue(100001);
        w.formula().ПостроитьСвоюФормулу->click();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QVERIFY(w.LabelСостояния->text().contains(QStringLiteral("Пропущено точек, где значение не конечно: 1;")));
        struct Entry {
            double x, y;
            qint32 colour;
        };
        std::vector<Entry> built;
        for (const TPointG &p : w.document().points(GraphKind::Free1))
            built.push_back({ p.Koordin_X, p.Koordin_Y, p.Cvet });
        QCOMPARE(built.size(), size_t(100001)); // 100000 points and the break at 0
        QCOMPARE(built[50000].x, 0.0);
        // The pole keeps its place in the list with an infinite Y, so the stored value has to
        // survive both backends as infinity.
        QCOMPARE(built[50000].y, std::numeric_limits<double>::infinity());
        w.MenuItem_save_formula_v_bd->trigger();
        QCOMPARE(f.prompts().informations, QStringList { QStringLiteral("Сохранено!") });

        w.formula().SpeedButton8->click();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("гипербола"));
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        const PointList &loaded = w.document().points(GraphKind::Free1);
        QCOMPARE(loaded.count(), qsizetype(built.size()));
        for (size_t i = 0; i < built.size(); ++i) {
            const TPointG p = loaded.at(qsizetype(i));
            // Compared with != because QCOMPARE would accept nearly equal doubles, and this graph
            // must come back exactly. Infinity equals itself, so the break passes too.
            if (p.Koordin_X != built[i].x || p.Koordin_Y != built[i].y || p.Cvet != built[i].colour)
                QFAIL(qPrintable(QStringLiteral("point %1 differs").arg(i)));
        }
        // The formula is stored as it was typed, comma included, with "y = " put before it.
        QCOMPARE(loaded.at(0).Формула, QStringLiteral("y = 1/x + 0,5*k"));
        QCOMPARE(loaded.at(0).Name_Grafika, QStringLiteral("гипербола"));
    }

    // A loaded graph that is saved again must keep the name, date and explanation it was loaded
    // with, although the name edit held another text before the load.
    void loadedGraphKeepsItsTexts()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("пояснение"));
        saveFreeForm(w, 2, QStringLiteral("второй"), {1, 2});
        // Copied before SpeedButton12 empties graph 2, to compare with the date of the second
        // save.
        const QString dat = w.document().points(GraphKind::Free2).at(0).Dat;
        w.freeForm().SpeedButton12->click();
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("другое"));
        choose(w.savedGraphs().ComboBoxГр2, QStringLiteral("второй"));
        w.MenuItem_save_2_v_bd->trigger(); // saved again without new points
        const auto names = w.storage()->names(GraphKind::Free2);
        QCOMPARE(names.size(), size_t(2));
        // Both saves bear the same name; the second entry is read as the later one.
        const SavedGraph again = w.storage()->load(names[1].id);
        QCOMPARE(again.header.name, QStringLiteral("второй"));
        QCOMPARE(again.header.dat, dat);
        QCOMPARE(again.header.opisanie, QStringLiteral("пояснение"));
        QCOMPARE(again.points.size(), size_t(2));
    }

    // The title depends on whether the load changes the name edit: if it does, the title is the
    // bare name, and if the edit already held that name, the date follows it.
    void loadSetsCaptions()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("о графе"));
        w.freeForm().ОсьY->setEditText(QStringLiteral("сила"));
        saveFreeForm(w, 1, QStringLiteral("A"), {1});
        saveFreeForm(w, 2, QStringLiteral("B"), {2});
        w.freeForm().ОсьY->setEditText(QStringLiteral("другое"));
        // Edits made after both saves, so that the axis title and the explanation checked below
        // can only have come from the database.
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("начало"));

        // A text unlike "A" makes the load change the edit, which is the first of the two cases.
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("что-то"));
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("A"));
        // The title edit changed, so its handler left the name alone.
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("A"));
        QCOMPARE(w.Chart1->titleLines(), QStringList{QStringLiteral("A")});
        QCOMPARE(w.Chart1->footLines(), QStringList{QStringLiteral("о графе")});
        QCOMPARE(w.freeForm().ОсьY->text(), QStringLiteral("сила"));

        // The edit already held the name: the date stays in the title.
        saveFreeForm(w, 1, QStringLiteral("A"), {5});
        const QString dat = w.document().points(GraphKind::Free1).at(0).Dat;
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("A"), 1);
        QCOMPARE(w.Chart1->titleLines(), QStringList{QStringLiteral("A от ") + dat});

        // B was saved while the memo held one line, so it adds one. The memo grows from 1 line by
        // 1 for the first A, 2 for the second A and 1 for B, which makes 5.
        choose(w.savedGraphs().ComboBoxГр2, QStringLiteral("B"));
        // Three loads, each explanation appended as a new last entry (the
        // second A was saved with the memo's two lines as its explanation).
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), QStringLiteral("начало\nо графе\nначало\nо графе\nо графе"));
    }

    // Both graphs are loaded, graph 1 last, and then the one chosen for graph 2 is deleted. Only
    // that graph may leave the database and the window.
    void deleteTakesTheChosenGraph()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        saveFreeForm(w, 2, QStringLiteral("A"), {1, 2, 3});
        saveFreeForm(w, 1, QStringLiteral("B"), {4});
        choose(w.savedGraphs().ComboBoxГр2, QStringLiteral("A"));
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("B"));
        // The two saves left their messages here; without them the later comparison sees only what
        // the delete reports.
        f.prompts().informations.clear();

        // The refusal comes first: the question is asked, but rows and loaded points stay as they
        // were.
        f.prompts().confirmAnswers = {false};
        w.savedGraphs().SpeedButton13->click();
        QCOMPARE(f.prompts().questions, QStringList{QStringLiteral("Удалить график из базы?")});
        QCOMPARE(Peek(f).masters(), 2);
        QCOMPARE(w.document().points(GraphKind::Free2).count(), 3);

        f.prompts().confirmAnswers = {true};
        w.savedGraphs().SpeedButton13->click();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("График удалён!")});
        Peek peek(f);
        QCOMPARE(peek.masters(), 1);
        QCOMPARE(peek.count(R"(SELECT count(*) FROM "Tab_DB_Grafiki_2")"), 0); // the points went with it
        QCOMPARE(peek.count(R"(SELECT count(*) FROM "Tab_DB_Grafiki_1")"), 1);
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1); // graph 1 (B) stays
        QVERIFY(itemsOf(w.savedGraphs().ComboBoxГр2).isEmpty());
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("B") });
        // The lists are refilled after a delete and stand at no choice, even though graph 1 is
        // still loaded.
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), -1);
        QVERIFY(w.Chart1->titleLines().isEmpty());
    }

    // Each delete button goes by the choice in its own list, not by the graph loaded last. A
    // formula graph and free graph 1 make a hard case, because both are loaded into the same list
    // of points.
    void deleteButtonsActOnTheListBesideThem()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        saveFreeForm(w, 1, QStringLiteral("first"), {1});
        w.formula().ComboBoxFun->setCurrentIndex(0);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("formula"));
        w.formula().SpeedButton1->click();
        w.MenuItem_save_formula_v_bd->trigger();
        f.prompts().informations.clear();

        // The save refilled the lists with nothing chosen, so the button must answer with a
        // message and never get as far as the question.
        w.savedGraphs().SpeedButton7->click(); // nothing chosen beside it
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Вы не выбрали график из списка!")});
        QVERIFY(f.prompts().questions.isEmpty());

        // The formula graph is chosen first, so that "first" is the one on screen when the
        // formula's button is pressed.
        choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("formula"));
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("first"));
        f.prompts().confirmAnswers = {true};
        w.savedGraphs().SpeedButton14->click(); // deletes the formula graph, whatever was loaded last
        QCOMPARE(w.storage()->names(GraphKind::Formula).size(), size_t(0));
        QCOMPARE(w.storage()->names(GraphKind::Free1).size(), size_t(1));
        // The shared list is emptied although the points in it came from "first", whose row stays
        // in the database.
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());

        // Chosen anew, because a delete leaves the lists without a choice and the button would
        // only ask for one.
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("first"));
        f.prompts().confirmAnswers = {true};
        w.savedGraphs().SpeedButton7->click();
        QCOMPARE(w.storage()->names(GraphKind::Free1).size(), size_t(0));
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 0);
        QVERIFY(f.prompts().errors.isEmpty());
    }
};

// Supplies main(), which creates the application object and runs the private slots in the order of
// their declaration.
QTEST_MAIN(TestSaveLoadDelete)
#include "tst_save_load_delete.moc"
