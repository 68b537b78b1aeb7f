// The panels on their own, without the main window: the lists of saved
// graphs against a real database, and the formula tab building into a
// document. Each panel needs only the document, the storage and the modal
// boxes it is given.

#include "StoreBackend.h"
#include "TestSupport.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/NumberBox.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Errors.h"
#include "formulas/Functions.h"

#include <QComboBox>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// Drives the two panels through direct calls and checks what each call leaves behind in the
// document's points, its undo stack, the database and the texts recorded by the scripted prompts.
// A test picks an entry in a list, calls the panel's method, then looks at those places, since
// picking alone loads nothing. Every test builds its own objects, so no test depends on another
// having run. The metatype declaration lets a signal spy's arguments be read back as GraphKind.
Q_DECLARE_METATYPE(GraphKind)

namespace {

// Keeps only the coordinates, in list order, so a comparison ignores names, colours and the other
// fields of a point.
QList<QPointF> pointsOf(const GraphDocument &document, GraphKind graph)
{
    QList<QPointF> out;
    for (const TPointG &p : document.points(graph))
        out << QPointF(p.Koordin_X, p.Koordin_Y);
    return out;
}

// A saved-graphs panel over a fresh database holding a few graphs of each kind.
struct SavedFixture {
    // The order of the members matters. The panel is declared after the backend, document, prompts
    // and flag that it or its hooks refer to, so they exist when it is built and outlive it when
    // the fixture is destroyed.
    std::unique_ptr<StoreBackend> backend = StoreBackend::make();
    GraphDocument document;
    ScriptedPrompts prompts;
    // Read by the hooks at each call, so a test can drop the connection halfway. The backend
    // itself stays open, and the fixture's own save still reaches it.
    bool connected = true;
    SavedGraphsPanel panel { document, hooks() };
    qint64 first = 0, second = 0, formula = 0;

    // The hooks report a lost connection in two ways: store returns null, while writable throws
    // AppError. The lambdas capture this, so the fixture must stay where it was built.
    SavedGraphsPanel::Hooks hooks()
    {
        SavedGraphsPanel::Hooks h;
        h.store = [this]() -> GraphStorage * { return connected ? &backend->store() : nullptr; };
        h.writable = [this]() -> GraphStorage & {
            if (!connected)
                throw AppError(QStringLiteral("нет соединения"));
            return backend->store();
        };
        h.prompts = [this]() -> Prompts & { return prompts; };
        return h;
    }

    SavedFixture()
    {
        first = save(GraphKind::Free1, QStringLiteral("первый"), { { 1, 10, 0 }, { 2, 20, 0 } });
        second = save(GraphKind::Free1, QStringLiteral("второй"), { { 5, 50, 0 } });
        formula = save(GraphKind::Formula, QStringLiteral("синус"), { { 0, 0, 0 }, { 1, 0.84, 0 } });
        // The lists are filled after the saves, because graphs written straight to the backend do
        // not reach the panel by themselves.
        for (GraphKind kind : AllGraphKinds)
            panel.fill(kind);
    }

    // Writes past the panel, so neither the document nor the lists change. That also lets a test
    // use it as another program adding a graph. Returns the id of the new graph.
    qint64 save(GraphKind kind, const QString &name, std::vector<SavedPoint> points)
    {
        GraphHeader h;
        h.name = name;
        h.opisanie = QStringLiteral("пояснение ") + name;
        h.dat = QStringLiteral("01.02.2026");
        h.nazvanieX = QStringLiteral("t");
        h.nazvanieY = QStringLiteral("U");
        return backend->store().save(kind, h, points);
    }

    // A name that is not in the list gives index -1 and so clears the choice; a misspelt name
    // would quietly turn a test into the case with nothing chosen.
    void choose(GraphKind kind, const QString &name)
    {
        QComboBox *box = panel.list(kind);
        box->setCurrentIndex(box->findText(name));
    }
};

} // namespace

class TestPanels : public QObject {
    Q_OBJECT
private slots:
    void listsShowEachKindAndChooseNothing()
    {
        SavedFixture f;
        // The expected order is that of saving; by the alphabet «второй» would come first.
        QCOMPARE(itemsOf(f.panel.ComboBoxГр1), (QStringList { QStringLiteral("первый"), QStringLiteral("второй") }));
        QCOMPARE(itemsOf(f.panel.ComboBoxГр2), QStringList());
        QCOMPARE(itemsOf(f.panel.ComboBoxГрафФормул), QStringList { QStringLiteral("синус") });
        for (GraphKind kind : AllGraphKinds)
            QCOMPARE(f.panel.list(kind)->currentIndex(), -1);
        QCOMPARE(f.panel.list(GraphKind::Free1)->objectName(), QStringLiteral("ComboBoxГр1"));
        QCOMPARE(f.panel.deleteButton(GraphKind::Formula)->objectName(), QStringLiteral("SpeedButton14"));
        // Filling again loads nothing and leaves the history alone.
        f.panel.refresh();
        QCOMPARE(f.document.undoStack().count(), 0);
        QVERIFY(f.document.points(GraphKind::Free1).isEmpty());
    }

    // A load replaces the graph as one command and tells its master row; a
    // formula graph takes the whole chart; undo brings back what was there.
    void loadIsOneCommandAndTellsTheHeader()
    {
        SavedFixture f;
        PointStamp stamp;
        // These two points give each free graph something to lose, and put the first two commands
        // on the undo stack.
        f.document.addPoint(GraphKind::Free2, makePoint(7, 7, stamp));
        f.document.addPoint(GraphKind::Free1, makePoint(9, 9, stamp));
        QSignalSpy loaded(&f.panel, &SavedGraphsPanel::graphLoaded);

        f.choose(GraphKind::Free1, QStringLiteral("первый"));
        f.panel.load(GraphKind::Free1);
        QCOMPARE(pointsOf(f.document, GraphKind::Free1), (QList<QPointF> { { 1, 10 }, { 2, 20 } }));
        QCOMPARE(pointsOf(f.document, GraphKind::Free2), QList<QPointF> { QPointF(7, 7) });
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded[0][0].value<GraphKind>(), GraphKind::Free1);
        QCOMPARE(loaded[0][1].value<GraphHeader>().id, f.first);
        // The last title line is made of the saved name and date: «первый», « от » and 01.02.2026.
        QCOMPARE(f.document.texts().title.last(), QStringLiteral("первый от 01.02.2026"));
        QCOMPARE(f.document.undoStack().undoText(), QStringLiteral("загрузка графика"));

        f.choose(GraphKind::Formula, QStringLiteral("синус"));
        f.panel.load(GraphKind::Formula);
        QCOMPARE(pointsOf(f.document, GraphKind::Formula), (QList<QPointF> { { 0, 0 }, { 1, 0.84 } }));
        QVERIFY(f.document.points(GraphKind::Free2).isEmpty());

        // A single undo must bring back both free graphs, which shows that clearing them and
        // loading the formula graph were one command.
        f.document.undoStack().undo();
        QCOMPARE(pointsOf(f.document, GraphKind::Free2), QList<QPointF> { QPointF(7, 7) });
        QCOMPARE(pointsOf(f.document, GraphKind::Free1), (QList<QPointF> { { 1, 10 }, { 2, 20 } }));
        f.document.undoStack().undo();
        QCOMPARE(pointsOf(f.document, GraphKind::Free1), QList<QPointF> { QPointF(9, 9) });
        // The count includes undone commands: two added points and two loads make 4, though both
        // loads are undone by now.
        QCOMPARE(f.document.undoStack().count(), 4);

        // Nothing chosen: nothing happens.
        f.panel.list(GraphKind::Free2)->setCurrentIndex(-1);
        // Pushing a command here would discard the two undone loads and leave 2 + 1 = 3, so an
        // unchanged 4 proves that nothing was pushed.
        f.panel.load(GraphKind::Free2);
        QCOMPARE(f.document.undoStack().count(), 4);
    }

    // Goes through the three outcomes in turn: nothing chosen ends in SilentAbort, a refusal
    // returns normally, a confirmation deletes. The steps build on each other, as the last undo
    // needs the points loaded before the refusal.
    void deleteAsksAndStaysDone()
    {
        SavedFixture f;
        QSignalSpy deleted(&f.panel, &SavedGraphsPanel::graphDeleted);

        // Nothing chosen: said so, nothing asked.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, f.panel.remove(GraphKind::Free1, { GraphKind::Free1 }));
        QCOMPARE(f.prompts.informations, QStringList { QStringLiteral("Вы не выбрали график из списка!") });
        QVERIFY(f.prompts.questions.isEmpty());

        // No: the graph stays.
        f.choose(GraphKind::Free1, QStringLiteral("первый"));
        f.panel.load(GraphKind::Free1);
        // The answer has to be set before the call, because the question is asked inside remove.
        f.prompts.confirmAnswers = { false };
        f.panel.remove(GraphKind::Free1, { GraphKind::Free1 });
        QCOMPARE(f.prompts.questions, QStringList { QStringLiteral("Удалить график из базы?") });
        QCOMPARE(f.backend->store().names(GraphKind::Free1).size(), size_t(2));
        QCOMPARE(deleted.count(), 0);

        // Yes: gone from the database, the graph cleared, the list filled again.
        f.prompts.confirmAnswers = { true };
        // No new choice is made here: the entry chosen before the refusal must still be chosen.
        f.panel.remove(GraphKind::Free1, { GraphKind::Free1, GraphKind::Formula });
        QCOMPARE(f.backend->store().names(GraphKind::Free1).size(), size_t(1));
        QCOMPARE(itemsOf(f.panel.ComboBoxГр1), QStringList { QStringLiteral("второй") });
        QCOMPARE(f.panel.ComboBoxГр1->currentIndex(), -1);
        QVERIFY(f.document.points(GraphKind::Free1).isEmpty());
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted[0][0].value<qint64>(), f.first);
        // The prompts keep every text they were given, the one about the missing choice included,
        // so only the last is compared.
        QCOMPARE(f.prompts.informations.last(), QStringLiteral("График удалён!"));

        // Undo brings the points back on the chart, not the graph into the database.
        f.document.undoStack().undo();
        QCOMPARE(pointsOf(f.document, GraphKind::Free1), (QList<QPointF> { { 1, 10 }, { 2, 20 } }));
        QCOMPARE(f.backend->store().names(GraphKind::Free1).size(), size_t(1));
    }

    // Another program deleted or added graphs: a load of a graph that is gone
    // says so and refreshes the lists; a refresh keeps the chosen graph.
    void graphsChangedElsewhere()
    {
        SavedFixture f;
        f.choose(GraphKind::Free1, QStringLiteral("второй"));
        f.save(GraphKind::Free1, QStringLiteral("третий"), { { 3, 3, 0 } });
        f.panel.refresh();
        QCOMPARE(itemsOf(f.panel.ComboBoxГр1).size(), 3);
        QCOMPARE(f.panel.ComboBoxГр1->currentText(), QStringLiteral("второй"));

        f.choose(GraphKind::Free1, QStringLiteral("первый"));
        // Only the database loses the graph. The list still offers «первый», so the load below
        // works from an outdated entry.
        f.backend->store().remove(f.first);
        try {
            f.panel.load(GraphKind::Free1);
            QFAIL("a graph that is gone was loaded");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Графика «первый» больше нет в базе данных")),
                qPrintable(e.message()));
        }
        // The test itself does not refresh after the removal; the failed load has to have done it.
        QCOMPARE(itemsOf(f.panel.ComboBoxГр1), (QStringList { QStringLiteral("второй"), QStringLiteral("третий") }));
        QVERIFY(f.document.points(GraphKind::Free1).isEmpty());
    }

    // Without a connection the lists stay empty and a load says why, and
    // the document is left as it was.
    void withoutAConnection()
    {
        SavedFixture f;
        f.choose(GraphKind::Free1, QStringLiteral("первый"));
        // The choice was made while connected, so the load fails for want of a connection and not
        // for want of a chosen graph.
        f.connected = false;
        f.panel.fill(GraphKind::Free2);
        QCOMPARE(f.panel.ComboBoxГр2->count(), 0);
        try {
            f.panel.load(GraphKind::Free1);
            QFAIL("loaded without a connection");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Нет соединения с базой данных")), qPrintable(e.message()));
        }
        QCOMPARE(f.document.undoStack().count(), 0);
    }

    // A save writes the graph's texts and every entry of its list, marks the
    // document saved and leaves the lists alone; an empty graph writes nothing.
    void saveWritesEveryEntry()
    {
        SavedFixture f;
        // An empty graph has no first point to take the texts from, and the save ends in an
        // exception before a row is written.
        QVERIFY_THROWS_EXCEPTION(
            ListIndexError, f.panel.save(GraphKind::Free2, QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY(f.backend->store().names(GraphKind::Free2).empty());

        PointStamp stamp;
        stamp.name = QStringLiteral("эвольвента");
        stamp.opisanie = QStringLiteral("шаг 1°");
        stamp.formula = QStringLiteral("Эвольвента");
        stamp.dat = QStringLiteral("17.12.2026");
        f.document.addPoints(GraphKind::Formula, QStringLiteral("построение"), [&](PointList &list) {
            // One record goes into the list twice. The second insertion looks up the place for 2
            // although the record's X is 1, so the list reads 1, 1, 3 and three rows must be
            // saved, not two.
            const PointRecord p = makePoint(1, 2, stamp);
            list.insert(FindInsertIndex(list, 1), p);
            list.insert(FindInsertIndex(list, 2), p);
            list.insert(FindInsertIndex(list, 3), makePoint(3, 4, stamp));
        });
        QVERIFY(!f.document.undoStack().isClean());
        // The caption passed here must be ignored for a formula graph: the saved nazvanieX is
        // checked to be empty below. The name comes from the points' stamp.
        const GraphHeader h = f.panel.save(GraphKind::Formula, QStringLiteral("не для формулы"));
        QVERIFY(f.document.undoStack().isClean());
        QCOMPARE(itemsOf(f.panel.ComboBoxГрафФормул), QStringList { QStringLiteral("синус") });
        const SavedGraph saved = f.backend->store().load(h.id);
        QCOMPARE(saved.header.name, QStringLiteral("эвольвента"));
        QCOMPARE(saved.header.formula, QStringLiteral("Эвольвента"));
        QCOMPARE(saved.header.nazvanieX, QString());
        QCOMPARE(saved.points.size(), size_t(3));
        QCOMPARE(saved.points[0].x, 1.0);
        QCOMPARE(saved.points[1].x, 1.0); // the same record a second time
        QCOMPARE(saved.points[2].y, 4.0);

        // The same stamp is used again, so this graph is also saved as «эвольвента», but for a
        // free graph both axis captions passed to save are kept.
        f.document.addPoint(GraphKind::Free2, makePoint(5, 6, stamp));
        const GraphHeader free = f.panel.save(GraphKind::Free2, QStringLiteral("t, с"), QStringLiteral("U, В"));
        QCOMPARE(f.backend->store().load(free.id).header.nazvanieY, QStringLiteral("U, В"));
        // The list shows the new graph only after this call, since save does not touch the lists.
        f.panel.refill(GraphKind::Free2);
        QCOMPARE(itemsOf(f.panel.ComboBoxГр2), QStringList { QStringLiteral("эвольвента") });
    }

    // The graph is never loaded into the document here, so the rows can only come from the
    // database. The result is empty both without a choice and without a connection.
    void reportRowsAreTheSavedOnes()
    {
        SavedFixture f;
        QVERIFY(!f.panel.chosenRows(GraphKind::Formula));
        f.choose(GraphKind::Formula, QStringLiteral("синус"));
        const auto rows = f.panel.chosenRows(GraphKind::Formula);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        // The expected row is built from the same numbers with fromValues, so the test does not
        // fix how a value is written in a row.
        QCOMPARE(rows->at(1).x, ReportRow::fromValues(1, 0.84).x);
        QCOMPARE(rows->at(1).y, ReportRow::fromValues(1, 0.84).y);
        f.connected = false;
        QVERIFY(!f.panel.chosenRows(GraphKind::Formula));
    }

    // The formula tab builds into the document as one command per build, and
    // the start X moves on; the involute stands twice per point.
    void formulaPanelBuildsIntoTheDocument()
    {
        GraphDocument document;
        ScriptedPrompts prompts;
        // The hooks are left empty: building a formula has to work without any storage.
        SavedGraphsPanel saved(document, {});
        FormulaPanel panel(document, saved, [&]() -> Prompts & { return prompts; });
        // Both panels hold the same list widget, not two copies, and its window is now the formula
        // panel.
        QCOMPARE(panel.ComboBoxГрафФормул, saved.ComboBoxГрафФормул);
        QCOMPARE(saved.ComboBoxГрафФормул->window(), &panel);

        QVERIFY_THROWS_EXCEPTION(SilentAbort, panel.buildFunction());
        QCOMPARE(prompts.informations, QStringList { QStringLiteral("Вы не выбрали формулу!") });

        panel.ComboBoxFun->setCurrentIndex(0);
        panel.EditНазГрафФор->setEditText(QStringLiteral("прямая"));
        panel.NE_X->setFloatValue(1);
        panel.NE_Колич->setFloatValue(3);
        panel.NE_Приращение->setFloatValue(0.5);
        panel.NE_K->setFloatValue(2);
        panel.buildFunction();
        QCOMPARE(document.points(GraphKind::Formula).count(), 4); // N = 3 makes N + 1 points
        QCOMPARE(document.points(GraphKind::Formula).at(0).Name_Grafika, QStringLiteral("прямая"));
        // From X = 1 in steps of 0.5 the four points stand at 1, 1.5, 2 and 2.5, so the next start
        // is 1 + 4 × 0.5 = 3 and a second build would not repeat the last X.
        QCOMPARE(panel.NE_X->floatValue(), 3.0f);
        // The build refused earlier pushed nothing, and the four points count as one command.
        QCOMPARE(document.undoStack().count(), 1);

        panel.ComboBoxFun->setCurrentIndex(formulas::InvoluteIndex);
        panel.functionChosen();
        QCOMPARE(panel.ЗакладкиФормул->currentIndex(), 1);
        // The straight line is removed first, so that the ids counted below belong to the involute
        // alone.
        document.clearGraph(GraphKind::Formula);
        panel.NE_количТочЭв->setFloatValue(4);
        panel.buildInvolute();
        const PointList &list = document.points(GraphKind::Formula);
        const std::span<const PointId> ids = list.ids();
        const QSet<PointId> records(ids.begin(), ids.end());
        QVERIFY(records.size() >= 4);
        // The total alone would also fit one record standing three times and another once, so the
        // loop below counts each id separately.
        QCOMPARE(list.count(), 2 * records.size());
        QCOMPARE(document.undoStack().undoText(), QStringLiteral("построение эвольвенты"));
        for (PointId id : ids)
            QCOMPARE(std::count(ids.begin(), ids.end(), id), 2);
    }
};

// Creates the application object that widgets need before any of them is built, then runs the
// private slots.
QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
