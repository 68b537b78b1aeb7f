// The graph document without a window: every edit a user makes, the change
// signals it sends, and its undo and redo, each restoring the whole document
// exactly (shared records included).
#include "common/Errors.h"
#include "model/GraphDocument.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <numeric>
#include <stdexcept>

namespace {

// The whole document by value: each entry's record (which one, and what it
// holds), the captions, the looks, the selection and the panels' controls.
struct Entry {
    PointId record;
    TPointG value;
    bool operator==(const Entry &) const = default;
};
struct Snapshot {
    std::vector<Entry> graph1, graph2;
    ChartTexts texts;
    ChartLooks looks;
    PointId selected;
    GraphKind selectedGraph;
    qsizetype selectedIndex;
    bool dragging;
    PanelState panels;
    bool operator==(const Snapshot &) const = default;
};

QByteArray pngOf(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::vector<Entry> entriesOf(const PointList &list)
{
    std::vector<Entry> out;
    for (qsizetype i = 0; i < list.count(); ++i)
        out.push_back({ list.idAt(i), list.at(i) });
    return out;
}

Snapshot snapshot(const GraphDocument &doc)
{
    const Selection &s = doc.selection();
    return { entriesOf(doc.points(GraphKind::Free1)), entriesOf(doc.points(GraphKind::Free2)), doc.texts(),
        doc.looks(), s.point, s.graph, s.index, s.dragging, doc.panels() };
}

QString describe(const Snapshot &s)
{
    QStringList parts;
    for (const auto *graph : { &s.graph1, &s.graph2 }) {
        QStringList xs;
        for (const Entry &e : *graph)
            xs << QStringLiteral("%1:%2").arg(e.value.Koordin_X).arg(e.value.Koordin_Y);
        parts << QStringLiteral("[%1]").arg(xs.join(QLatin1Char(' ')));
    }
    parts << s.texts.title.join(QLatin1Char('|')) << s.texts.foot.join(QLatin1Char('|'));
    const PanelState &p = s.panels;
    parts << QStringLiteral("{%1|%2|%3|%4|%5|%6 x=%7 chosen=%8,%9,%10 3D=%11,%12 marks=%13,%14 colour=%15 "
                            "widths=%16,%17}")
                 .arg(p.title, p.foot, p.axisX, p.axisY, p.formulaTitle, p.formulaFoot)
                 .arg(p.startX)
                 .arg(p.chosen1)
                 .arg(p.chosen2)
                 .arg(p.chosenFormula)
                 .arg(p.view3D)
                 .arg(p.view3DFormula)
                 .arg(p.marks)
                 .arg(p.marksFormula)
                 .arg(p.colour)
                 .arg(p.widths)
                 .arg(p.width1);
    return parts.join(QLatin1Char(' '));
}

PointRecord point(double x, double y, const QString &name = QStringLiteral("точка"))
{
    PointStamp stamp;
    stamp.name = name;
    stamp.dat = QStringLiteral("01.02.2026 10:00");
    stamp.color = qint32(0xFF112233);
    return makePoint(x, y, stamp);
}

// Graph 1 with an involute-like record standing twice, graph 2 with two
// points, captions of its own, the twice-standing record selected.
void fill(GraphDocument &doc)
{
    doc.addPoints(GraphKind::Free1, QStringLiteral("построение"), [](PointList &list) {
        const PointRecord twice = point(2, 5);
        list.append(point(1, 1));
        list.append(twice);
        list.append(point(3, 3));
        list.append(twice);
    });
    doc.addPoint(GraphKind::Free2, point(10, 1));
    doc.addPoint(GraphKind::Free2, point(20, 2));
    doc.setTitle({ QStringLiteral("Заголовок") });
    doc.setFoot({ QStringLiteral("Пояснение") });
    doc.pressPoint(GraphKind::Free1, 3);
    doc.release();
    doc.undoStack().clear();
}

PointList listOf(std::initializer_list<PointRecord> records)
{
    PointList list;
    for (const PointRecord &r : records)
        list.append(r);
    return list;
}

using Operation = std::function<void(GraphDocument &)>;

void drag(GraphDocument &doc, GraphKind graph, qsizetype index, std::initializer_list<QPointF> steps)
{
    doc.pressPoint(graph, index);
    for (QPointF step : steps)
        doc.dragTo(step);
    doc.release();
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(QList<Operation>)

class TestGraphDocument : public QObject {
    Q_OBJECT
private slots:
    // One table of edits: each is one command with the name the menu shows,
    // sends the signals its views need, and undo and redo give back the
    // document before and after it exactly.
    void everyEditIsOneCommand_data()
    {
        QTest::addColumn<Operation>("edit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("signalsSent");

        const QStringList points { "pointsReset" };
        QTest::newRow("add a point between")
            << Operation([](GraphDocument &d) { d.addPoint(GraphKind::Free1, point(2.5, 7)); })
            << "добавление точки" << points;
        QTest::newRow("add a point to graph 2")
            << Operation([](GraphDocument &d) { d.addPoint(GraphKind::Free2, point(0, 0)); })
            << "добавление точки" << points;
        QTest::newRow("delete the selected record's first entry")
            << Operation([](GraphDocument &d) { d.deleteSelectedPoint(GraphKind::Free1); })
            << "удаление точки" << points;
        QTest::newRow("clear graph 1: points, title, foot, selection")
            << Operation([](GraphDocument &d) { d.clearGraph(GraphKind::Free1); }) << "очистка графика"
            << QStringList { "pointsReset", "textsChanged", "selectionChanged" };
        QTest::newRow("drag of a record standing twice")
            << Operation([](GraphDocument &d) { drag(d, GraphKind::Free1, 3, { { 4, 4 }, { 5, 6 }, { 7, 8 } }); })
            << "перемещение точки" << QStringList { "pointMoved", "selectionChanged" };
        QTest::newRow("build with a record standing twice")
            << Operation([](GraphDocument &d) {
                   d.addPoints(GraphKind::Formula, QStringLiteral("построение эвольвенты"), [](PointList &list) {
                       for (double x : { 0.5, 2.0, 9.0 }) {
                           const PointRecord p = point(x, x * 2);
                           list.insert(FindInsertIndex(list, x), p);
                           list.insert(FindInsertIndex(list, x * 2), p);
                       }
                   });
               })
            << "построение эвольвенты" << points;
        QTest::newRow("load a free-form graph")
            << Operation([](GraphDocument &d) {
                   d.loadGraph(GraphKind::Free2, QStringLiteral("Сохранённый от 01.01.2026"), QStringLiteral("о нём"),
                       listOf({ point(-1, 1), point(-2, 2), point(-3, 3) }));
               })
            << "загрузка графика" << QStringList { "pointsReset", "textsChanged", "selectionChanged" };
        QTest::newRow("load a formula graph: graph 2 goes too")
            << Operation([](GraphDocument &d) {
                   d.loadGraph(GraphKind::Formula, QStringLiteral("Парабола от 01.01.2026"), QString(),
                       listOf({ point(0, 0), point(1, 1) }));
               })
            << "загрузка графика" << QStringList { "pointsReset", "textsChanged", "selectionChanged" };
        QTest::newRow("title") << Operation([](GraphDocument &d) { d.setTitle({ QStringLiteral("Новый") }); })
                               << "изменение названия" << QStringList { "textsChanged" };
        QTest::newRow("foot") << Operation([](GraphDocument &d) { d.setFoot({ QStringLiteral("Ниже") }); })
                              << "изменение пояснения" << QStringList { "textsChanged" };
        QTest::newRow("axis X") << Operation([](GraphDocument &d) { d.setAxisX(QStringLiteral("t, с")); })
                                << "изменение названия оси X" << QStringList { "textsChanged" };
        QTest::newRow("axis Y") << Operation([](GraphDocument &d) { d.setAxisY(QStringLiteral("U, В")); })
                                << "изменение названия оси Y" << QStringList { "textsChanged" };
        const QStringList looks { "looksChanged" };
        QTest::newRow("line colour")
            << Operation([](GraphDocument &d) { d.setLineColour(qint32(0xFFFF0000)); })
            << "изменение цвета линии" << looks;
        QTest::newRow("line width of graph 1")
            << Operation([](GraphDocument &d) { d.setLineWidth(7); }) << "изменение толщины линии"
            << looks;
        QTest::newRow("line width of both") << Operation([](GraphDocument &d) { d.setLineWidths(5); })
                                            << "изменение толщины линии" << looks;
        QTest::newRow("3D") << Operation([](GraphDocument &d) { d.setView3D(true); }) << "вид 3D" << looks;
        QTest::newRow("markers and marks off") << Operation([](GraphDocument &d) { d.setMarkersAndMarks(false); })
                                               << "скрытие точек" << looks;
        QTest::newRow("background picture")
            << Operation([](GraphDocument &d) {
                   d.setBackWall({ QByteArray("the bytes of a picture file") });
               })
            << "картинка фона" << looks;

        // The panels' controls: each with the chart's change it stands for,
        // named by that change; the start X and a list's choice within the
        // build or the load that sets them.
        const QString typed = QStringLiteral("Набрано");
        const QStringList textsAndPanels { "textsChanged", "panelsChanged" };
        QTest::newRow("title box")
            << Operation([=](GraphDocument &d) { d.setControl(&PanelState::title, typed, [&] { d.setTitle({ typed }); }); })
            << "изменение названия" << textsAndPanels;
        QTest::newRow("formula title box")
            << Operation([=](GraphDocument &d) {
                   d.setControl(&PanelState::formulaTitle, typed, [&] { d.setTitle({ typed }); });
               })
            << "изменение названия" << textsAndPanels;
        QTest::newRow("foot box")
            << Operation([=](GraphDocument &d) { d.setControl(&PanelState::foot, typed, [&] { d.setFoot({ typed }); }); })
            << "изменение пояснения" << textsAndPanels;
        QTest::newRow("formula foot box")
            << Operation([=](GraphDocument &d) {
                   d.setControl(&PanelState::formulaFoot, typed, [&] { d.setFoot({ typed }); });
               })
            << "изменение пояснения" << textsAndPanels;
        QTest::newRow("axis X box")
            << Operation([=](GraphDocument &d) { d.setControl(&PanelState::axisX, typed, [&] { d.setAxisX(typed); }); })
            << "изменение названия оси X" << textsAndPanels;
        QTest::newRow("axis Y box")
            << Operation([=](GraphDocument &d) { d.setControl(&PanelState::axisY, typed, [&] { d.setAxisY(typed); }); })
            << "изменение названия оси Y" << textsAndPanels;
        const QStringList looksAndPanels { "looksChanged", "panelsChanged" };
        QTest::newRow("colour box")
            << Operation([](GraphDocument &d) {
                   d.setControl(&PanelState::colour, qint32(0xFF0000FF), [&] { d.setLineColour(qint32(0xFF0000FF)); });
               })
            << "изменение цвета линии" << looksAndPanels;
        QTest::newRow("free-form slider")
            << Operation([](GraphDocument &d) { d.setControl(&PanelState::widths, 6, [&] { d.setLineWidths(6); }); })
            << "изменение толщины линии" << looksAndPanels;
        QTest::newRow("formula slider")
            << Operation([](GraphDocument &d) { d.setControl(&PanelState::width1, 4, [&] { d.setLineWidth(4); }); })
            << "изменение толщины линии" << looksAndPanels;
        QTest::newRow("free-form 3D switch")
            << Operation([](GraphDocument &d) { d.setControl(&PanelState::view3D, true, [&] { d.setView3D(true); }); })
            << "вид 3D" << looksAndPanels;
        QTest::newRow("free-form marks box")
            << Operation([](GraphDocument &d) {
                   d.setControl(&PanelState::marks, true, [&] { d.setMarkersAndMarks(true); });
               })
            << "показ точек" << looksAndPanels;
        QTest::newRow("formula marks box")
            << Operation([](GraphDocument &d) {
                   d.setControl(&PanelState::marksFormula, true, [&] { d.setMarkersAndMarks(true); });
               })
            << "показ точек" << looksAndPanels;
        QTest::newRow("build moves the start X on")
            << Operation([](GraphDocument &d) {
                   const GraphDocument::Change build = d.change(QStringLiteral("построение графика"));
                   d.addPoints(GraphKind::Formula, QString(), [](PointList &list) { list.append(point(1, 1)); });
                   d.setControl(&PanelState::startX, 2.5);
               })
            << "построение графика" << QStringList { "pointsReset", "panelsChanged" };
        QTest::newRow("load chooses its graph")
            << Operation([](GraphDocument &d) {
                   const GraphDocument::Change load = d.change(QStringLiteral("загрузка графика"));
                   d.loadGraph(GraphKind::Free2, QStringLiteral("Сохранённый от 01.01.2026"), QString(),
                       listOf({ point(-1, 1) }));
                   d.setControl(PanelState::chosen(GraphKind::Free2), qint64(42));
                   d.setControl(&PanelState::title, QStringLiteral("Сохранённый"),
                       [&] { d.setTitle({ QStringLiteral("Сохранённый") }); });
               })
            << "загрузка графика"
            << QStringList { "pointsReset", "textsChanged", "selectionChanged", "panelsChanged" };
        QTest::newRow("every look at once: graph 2's line, marks without markers")
            << Operation([](GraphDocument &d) {
                   ChartLooks l = d.looks();
                   l.lineColour2 = qint32(0xFF20A040);
                   l.lineWidth2 = 0.5;
                   l.markers = false;
                   l.marks = true;
                   d.setLooks(l);
               })
            << "изменение вида" << looks;
    }
    void everyEditIsOneCommand()
    {
        QFETCH(Operation, edit);
        QFETCH(QString, name);
        QFETCH(QStringList, signalsSent);

        GraphDocument doc;
        fill(doc);
        const Snapshot before = snapshot(doc);
        QSignalSpy reset(&doc, &GraphDocument::pointsReset);
        QSignalSpy moved(&doc, &GraphDocument::pointMoved);
        QSignalSpy texts(&doc, &GraphDocument::textsChanged);
        QSignalSpy looks(&doc, &GraphDocument::looksChanged);
        QSignalSpy selection(&doc, &GraphDocument::selectionChanged);
        QSignalSpy panels(&doc, &GraphDocument::panelsChanged);
        const std::pair<const char *, QSignalSpy *> spies[] = { { "pointsReset", &reset }, { "pointMoved", &moved },
            { "textsChanged", &texts }, { "looksChanged", &looks }, { "selectionChanged", &selection },
            { "panelsChanged", &panels } };

        edit(doc);
        const Snapshot after = snapshot(doc);
        QVERIFY2(!(after == before), "the edit changed nothing");
        QCOMPARE(doc.undoStack().count(), 1);
        QCOMPARE(doc.undoStack().undoText(), name);
        for (const auto &[signal, spy] : spies)
            QVERIFY2(signalsSent.contains(QLatin1String(signal)) == !spy->isEmpty(), signal);

        for (int round = 0; round < 2; ++round) {
            doc.undoStack().undo();
            QVERIFY2(snapshot(doc) == before, qPrintable(describe(snapshot(doc)) + " / " + describe(before)));
            doc.undoStack().redo();
            QVERIFY2(snapshot(doc) == after, qPrintable(describe(snapshot(doc)) + " / " + describe(after)));
        }
    }

    // Shared records through sequences of edits: after every step, and after
    // undoing and redoing the whole sequence step by step, the entries of one
    // record hold the same values and the document is exactly as it was at
    // that step (which record each entry holds included).
    void sharedRecordsThroughUndoAndRedo_data()
    {
        QTest::addColumn<QList<Operation>>("steps");
        const Operation deleteShared = [](GraphDocument &d) { d.deleteSelectedPoint(GraphKind::Free1); };
        QTest::newRow("drag one entry of the shared record")
            << QList<Operation> { [](GraphDocument &d) { drag(d, GraphKind::Free1, 1, { { 8, 9 } }); } };
        QTest::newRow("delete one entry, drag the other, drag again")
            << QList<Operation> { deleteShared,
                   [](GraphDocument &d) { drag(d, GraphKind::Free1, 2, { { 6, 6 }, { 7, 1 } }); },
                   [](GraphDocument &d) { drag(d, GraphKind::Free1, 2, { { -1, -1 } }); } };
        QTest::newRow("delete both entries, the selection outlives them")
            << QList<Operation> { deleteShared, deleteShared };
        QTest::newRow("build a record standing twice among the old, drag it, delete it")
            << QList<Operation> {
                   [](GraphDocument &d) {
                       d.addPoints(GraphKind::Free1, QStringLiteral("построение"), [](PointList &list) {
                           const PointRecord p = point(2.5, 0.5);
                           list.insert(FindInsertIndex(list, 2.5), p);
                           list.insert(FindInsertIndex(list, 0.5), p);
                       });
                   },
                   [](GraphDocument &d) { drag(d, GraphKind::Free1, 0, { { 30, 30 } }); }, deleteShared };
        QTest::newRow("clear, load, clear")
            << QList<Operation> { [](GraphDocument &d) { d.clearGraph(GraphKind::Free1); },
                   [](GraphDocument &d) {
                       d.loadGraph(GraphKind::Free1, QStringLiteral("г"), QString(), listOf({ point(1, 2), point(3, 4) }));
                   },
                   [](GraphDocument &d) { d.clearGraph(GraphKind::Free1); } };
    }
    void sharedRecordsThroughUndoAndRedo()
    {
        QFETCH(QList<Operation>, steps);
        GraphDocument doc;
        fill(doc);
        const auto recordsAgree = [&] {
            const PointList &list = doc.points(GraphKind::Free1);
            for (qsizetype i = 0; i < list.count(); ++i)
                for (qsizetype j : list.positionsOf(list.idAt(i)))
                    if (!(list.at(j) == list.at(i)))
                        return false;
            return true;
        };
        // The graphs, each entry's record and values (the selection is no
        // part of a step: a press is none).
        const auto graphs = [&] {
            return std::pair { entriesOf(doc.points(GraphKind::Free1)), entriesOf(doc.points(GraphKind::Free2)) };
        };
        std::vector<decltype(graphs())> states { graphs() };
        std::vector<GraphDocument::State> whole { doc.state() };
        for (const Operation &step : steps) {
            step(doc);
            QVERIFY(recordsAgree());
            states.push_back(graphs());
            whole.push_back(doc.state());
        }
        QVERIFY(!(states.back() == states.front()));
        for (int round = 0; round < 2; ++round) {
            for (size_t i = states.size() - 1; i-- > 0;) {
                doc.undoStack().undo();
                QVERIFY(graphs() == states[i]);
                QVERIFY(doc.state().graph1 == whole[i].graph1 && doc.state().graph2 == whole[i].graph2);
                QVERIFY(recordsAgree());
            }
            for (size_t i = 1; i < states.size(); ++i) {
                doc.undoStack().redo();
                QVERIFY(graphs() == states[i]);
                QVERIFY(doc.state().graph1 == whole[i].graph1 && doc.state().graph2 == whole[i].graph2);
            }
        }
        // The state tells a shared record from an equal copy.
        GraphDocument::State copy = whole.front();
        const PointList &shared = copy.graph1;
        PointList copied;
        for (qsizetype i = 0; i < shared.count(); ++i)
            i == 3 ? copied.append(shared.at(i)) : copied.append(shared.record(i));
        QVERIFY(shared.record(1) == shared.record(3));
        copy.graph1 = copied;
        QVERIFY(!(copy == whole.front()));
    }

    // A view that follows pointMoved sees every entry of a record that stands
    // twice move, in a drag step and in its undo and redo, the pressed entry
    // last (the drag's own step).
    void aDragTellsEveryEntryOfItsRecord()
    {
        GraphDocument doc;
        fill(doc);
        QSignalSpy moved(&doc, &GraphDocument::pointMoved);
        const auto movedEntries = [&] {
            QList<qsizetype> entries;
            for (const QList<QVariant> &signal : moved)
                entries.append(signal.at(1).value<qsizetype>());
            moved.clear();
            return entries;
        };
        doc.pressPoint(GraphKind::Free1, 3);
        doc.dragTo({ 4, 4 });
        QCOMPARE(movedEntries(), (QList<qsizetype> { 1, 3 }));
        doc.release();
        moved.clear();
        doc.undoStack().undo();
        QCOMPARE(movedEntries(), (QList<qsizetype> { 1, 3 }));
        QCOMPARE(doc.points(GraphKind::Free1).at(1).Koordin_X, 2.0);
        doc.undoStack().redo();
        QCOMPARE(movedEntries(), (QList<qsizetype> { 1, 3 }));
        QCOMPARE(doc.points(GraphKind::Free1).at(1).Koordin_Y, 4.0);
    }

    // The moves of one press are one command, pushed when the mouse lets go;
    // each step moves the record once and says which entry moved.
    void aDragIsOneCommandOnRelease()
    {
        GraphDocument doc;
        fill(doc);
        const PointId record = doc.points(GraphKind::Free2).idAt(1);
        const auto xOf = [&] { return doc.points(GraphKind::Free2).at(1).Koordin_X; };
        QSignalSpy moved(&doc, &GraphDocument::pointMoved);
        doc.pressPoint(GraphKind::Free2, 1);
        QVERIFY(doc.selection().dragging);
        for (int i = 1; i <= 5; ++i)
            doc.dragTo({ 20.0 + i, 2.0 * i });
        QCOMPARE(doc.undoStack().count(), 0);
        QCOMPARE(moved.count(), 5);
        QCOMPARE(moved.last().at(0).value<GraphKind>(), GraphKind::Free2);
        QCOMPARE(moved.last().at(1).value<qsizetype>(), qsizetype(1));
        QCOMPARE(xOf(), 25.0);
        doc.release();
        QCOMPARE(doc.undoStack().count(), 1);
        QVERIFY(!doc.selection().dragging);
        QCOMPARE(doc.selection().point, record); // the selection stays

        doc.undoStack().undo();
        QCOMPARE(xOf(), 20.0);
        QCOMPARE(doc.points(GraphKind::Free2).at(1).Koordin_Y, 2.0);
        QCOMPARE(moved.last().at(1).value<qsizetype>(), qsizetype(1));

        // A press without a move, or a move back to where it started, is no command.
        drag(doc, GraphKind::Free2, 1, {});
        drag(doc, GraphKind::Free2, 1, { { 30, 30 }, { 20, 2 } });
        QCOMPARE(doc.undoStack().count(), 1);
        QVERIFY(doc.undoStack().canRedo());
    }

    // A build stopped by an error keeps the points it made, as one command.
    void aBuildStoppedPartWayIsOneCommand()
    {
        GraphDocument doc;
        fill(doc);
        const Snapshot before = snapshot(doc);
        QSignalSpy reset(&doc, &GraphDocument::pointsReset);
        QVERIFY_THROWS_EXCEPTION(AppError, doc.addPoints(GraphKind::Formula, QStringLiteral("построение графика"), [](PointList &list) {
            list.insert(FindInsertIndex(list, 1.5), point(1.5, 0));
            list.insert(FindInsertIndex(list, 2.5), point(2.5, 0));
            throw AppError(QStringLiteral("Floating point division by zero"));
        }));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(doc.points(GraphKind::Free1).count(), 6);
        QCOMPARE(doc.undoStack().count(), 1);
        doc.undoStack().undo();
        QVERIFY(snapshot(doc) == before);
    }

    // Typing into a caption is one command; an edit that changes nothing is none.
    void typingMergesAndNoOpsLeaveNoCommand()
    {
        GraphDocument doc;
        for (const char *typed : { "Г", "Гр", "Гра", "Граф" })
            doc.setTitle({ QString::fromUtf8(typed) });
        QCOMPARE(doc.undoStack().count(), 1);
        doc.setAxisX(QStringLiteral("x"));
        QCOMPARE(doc.undoStack().count(), 2);
        // Captions of other types typed in turn stay commands of their own.
        doc.setFoot({ QStringLiteral("п") });
        doc.setAxisY(QStringLiteral("y"));
        doc.setTitle({ QStringLiteral("Графики") });
        QCOMPARE(doc.undoStack().count(), 5);
        for (int i = 0; i < 5; ++i)
            doc.undoStack().undo();
        QCOMPARE(doc.texts(), ChartTexts());

        GraphDocument empty;
        empty.setTitle(ChartTexts().title);
        empty.setView3D(false);
        empty.release();
        QCOMPARE(empty.undoStack().count(), 0);
        empty.setTitle({});
        empty.setFoot({});
        empty.clearGraph(GraphKind::Free1); // nothing left to clear
        QCOMPARE(empty.undoStack().count(), 2);
        {
            // A change that ends having done nothing (a load whose graph is
            // gone) leaves no command.
            const GraphDocument::Change nothing = empty.change(QStringLiteral("загрузка графика"));
            empty.clearGraph(GraphKind::Free2);
        }
        QCOMPARE(empty.undoStack().count(), 2);
        QCOMPARE(empty.undoStack().undoText(), QStringLiteral("изменение пояснения"));
    }

    // A control set by the user is one step with the chart's change, named
    // by that change, also when the chart already shows it (the other tab's
    // switch); typing into the same box merges, into another box does not;
    // a control the user sets without a step (the start X) is noted, and a
    // build's step sets it back to where the build found it.
    void controlsAreStepsOfTheDocument()
    {
        GraphDocument doc;
        QSignalSpy panels(&doc, &GraphDocument::panelsChanged);
        doc.setControl(&PanelState::view3D, true, [&] { doc.setView3D(true); });
        doc.setControl(&PanelState::view3DFormula, true, [&] { doc.setView3D(true); });
        QCOMPARE(doc.undoStack().count(), 2);
        QCOMPARE(doc.undoStack().undoText(), QStringLiteral("вид 3D"));
        QCOMPARE(panels.count(), 2);
        QCOMPARE(panels.last().at(0).value<PanelState>().view3DFormula, false); // what the controls held
        doc.undo();
        QVERIFY(!doc.panels().view3DFormula);
        QVERIFY(doc.panels().view3D);
        QVERIFY(doc.looks().view3D);
        doc.undoStack().clear();

        const auto typeTitle = [&](const QString &text) {
            doc.setControl(&PanelState::title, text, [&] { doc.setTitle({ text }); });
        };
        typeTitle(QStringLiteral("Г"));
        typeTitle(QStringLiteral("Гр"));
        QCOMPARE(doc.undoStack().count(), 1);
        doc.setControl(&PanelState::formulaTitle, QStringLiteral("Ф"), [&] { doc.setTitle({ QStringLiteral("Ф") }); });
        QCOMPARE(doc.undoStack().count(), 2);
        doc.setTitle({ QStringLiteral("Без поля") }); // the chart's title alone merges into no box's step
        QCOMPARE(doc.undoStack().count(), 3);
        typeTitle(QStringLiteral("Гра"));
        QCOMPARE(doc.undoStack().count(), 4);
        typeTitle(QStringLiteral("Гра")); // the same text: nothing
        QCOMPARE(doc.undoStack().count(), 4);
        doc.undo();
        doc.undo();
        QCOMPARE(doc.panels().title, QStringLiteral("Гр"));
        QCOMPARE(doc.panels().formulaTitle, QStringLiteral("Ф"));
        QCOMPARE(doc.texts().title, QStringList { QStringLiteral("Ф") });
        doc.undo();
        doc.undo();
        PanelState switched;
        switched.view3D = true; // the step before the history was cleared
        QCOMPARE(doc.panels(), switched);
        QCOMPARE(doc.texts(), ChartTexts());
        doc.undoStack().clear();

        doc.noteControl(&PanelState::startX, 1.0);
        QCOMPARE(doc.undoStack().count(), 0);
        QCOMPARE(doc.panels().startX, 1.0);
        {
            const GraphDocument::Change build = doc.change(QStringLiteral("построение графика"));
            doc.addPoints(GraphKind::Formula, QString(), [](PointList &list) { list.append(point(1, 1)); });
            doc.setControl(&PanelState::startX, 2.0);
        }
        doc.noteControl(&PanelState::startX, 7.0); // typed after the build
        doc.undo();
        QCOMPARE(doc.panels().startX, 1.0);
        doc.undoStack().redo();
        QCOMPARE(doc.panels().startX, 2.0);
    }

    // Deleting a record in no entry of the graph is the list's index error
    // and changes nothing.
    void deletingARecordNotInTheGraph()
    {
        GraphDocument doc;
        fill(doc);
        const Snapshot before = snapshot(doc);
        try {
            doc.deleteSelectedPoint(GraphKind::Free2);
            QFAIL("no error");
        } catch (const ListIndexError &e) {
            QCOMPARE(e.message(), QStringLiteral("List index out of bounds (-1)"));
        }
        QVERIFY(snapshot(doc) == before);
        QCOMPARE(doc.undoStack().count(), 0);
    }

    // At least 1,000 commands are kept; saving marks the stack clean and keeps it.
    void historyLimitAndSaving()
    {
        GraphDocument doc;
        for (int i = 0; i < 1100; ++i)
            doc.addPoint(GraphKind::Free1, point(i, i));
        QCOMPARE(doc.undoStack().count(), 1000);
        doc.markSaved();
        QVERIFY(doc.undoStack().isClean());
        QCOMPARE(doc.undoStack().count(), 1000);
        while (doc.undoStack().canUndo())
            doc.undoStack().undo();
        QCOMPARE(doc.points(GraphKind::Free1).count(), 100);
        QVERIFY(!doc.undoStack().isClean());
    }

    // A command holds what it changed, never the list: a drag holds its
    // record's id and two positions, a deletion its one entry.
    void commandsHoldOnlyWhatTheyChanged()
    {
        GraphDocument doc;
        doc.addPoints(GraphKind::Free1, QString(), [](PointList &list) {
            for (int i = 0; i < 1000; ++i)
                list.append(point(i, i));
        });
        doc.undoStack().clear();
        drag(doc, GraphKind::Free1, 500, { { 1, 2 } });
        doc.pressPoint(GraphKind::Free1, 10);
        doc.release();
        doc.deleteSelectedPoint(GraphKind::Free1);
        QCOMPARE(doc.undoStack().count(), 2);
        // Far less than one column of the list.
        QVERIFY2(doc.historyBytes() < 1000 * qint64(sizeof(double)), qPrintable(QString::number(doc.historyBytes())));
        // The deletion's command holds the entry while it is out: undo puts
        // back the same record.
        const PointId deleted = doc.selection().point;
        QCOMPARE(doc.points(GraphKind::Free1).indexOf(deleted), -1);
        doc.undo();
        QCOMPARE(doc.points(GraphKind::Free1).indexOf(deleted), 10);
        QCOMPARE(doc.points(GraphKind::Free1).at(10).Koordin_X, 10.0);
    }

    // A picture step keeps the picture's file, never its decoded image: two
    // large pictures taken in turn twelve times, each read afresh as a choice
    // of the file reads it, hold their files, not 24 decoded pictures; undo
    // gives each picture back.
    void pictureStepsKeepTheFiles()
    {
        const QByteArray red = pngOf(2000, 2000, Qt::red);
        const QByteArray blue = pngOf(2000, 2000, Qt::blue);
        const qint64 decoded = 2000LL * 2000 * 4;
        QVERIFY(red.size() + blue.size() < decoded / 100);
        GraphDocument doc;
        for (int i = 0; i < 12; ++i) {
            doc.setBackWall({ QByteArray(red.constData(), red.size()) });
            doc.setBackWall({ QByteArray(blue.constData(), blue.size()) });
        }
        QCOMPARE(doc.undoStack().count(), 24);
        QVERIFY2(doc.historyBytes() <= 24 * (red.size() + blue.size()) + 64 * 1024,
            qPrintable(QString::number(doc.historyBytes())));
        QCOMPARE(doc.looks().backWall.decode().pixelColor(1999, 1999), QColor(Qt::blue));
        doc.undo();
        QCOMPARE(doc.looks().backWall.bytes, red);
        QCOMPARE(doc.looks().backWall.decode().pixelColor(0, 0), QColor(Qt::red));
        while (doc.canUndo())
            doc.undo();
        QVERIFY(doc.looks().backWall.isNull());
        QVERIFY(doc.looks().backWall.decode().isNull());
    }

    // Past its budget the history forgets its oldest steps: what they held is
    // freed, undo stops before them, redo still goes to the newest, the
    // newest step always stays, and a document saved before them is not
    // taken for saved.
    void historyKeepsToItsBudget()
    {
        GraphDocument doc;
        doc.markSaved();
        doc.setHistoryBudget(10 * 1024 * 1024);
        // Ten graphs of 100,000 points loaded in turn: each load's step holds
        // the graph it cleared (about 3 MB).
        std::weak_ptr<const TextSet> firstGraph;
        for (int g = 0; g < 10; ++g) {
            TextSet texts;
            texts.name = QStringLiteral("график %1").arg(g);
            std::vector<double> xs(100000, double(g)), ys(100000);
            std::iota(ys.begin(), ys.end(), 0.0);
            doc.loadGraph(GraphKind::Free1, QStringLiteral("график %1").arg(g), QString(),
                PointList::fromColumns(std::move(xs), std::move(ys), std::vector<qint32>(100000), texts));
            if (g == 0)
                firstGraph = doc.points(GraphKind::Free1).textSetAt(0);
        }
        QCOMPARE(doc.undoStack().count(), 10);
        QVERIFY2(doc.historyBytes() <= doc.historyBudget(), qPrintable(QString::number(doc.historyBytes())));
        QVERIFY(firstGraph.expired());
        const int forgotten = doc.forgottenSteps();
        QVERIFY(forgotten > 0 && forgotten < 9);

        const auto shown = [&] { return doc.points(GraphKind::Free1).at(0).Koordin_X; };
        int undone = 0;
        while (doc.canUndo()) {
            doc.undo();
            ++undone;
            QCOMPARE(shown(), double(9 - undone));
            QCOMPARE(doc.points(GraphKind::Free1).count(), 100000);
        }
        QCOMPARE(undone, 10 - forgotten);
        QVERIFY(!doc.undoStack().isClean());
        // Undo at the end of the history changes nothing.
        const int index = doc.undoStack().index();
        doc.undo();
        QCOMPARE(doc.undoStack().index(), index);
        QCOMPARE(shown(), double(9 - undone));
        while (doc.undoStack().canRedo())
            doc.undoStack().redo();
        QCOMPARE(shown(), 9.0);

        // A budget smaller than the newest step: that step alone stays.
        doc.setHistoryBudget(1);
        QCOMPARE(doc.forgottenSteps(), 9);
        QVERIFY(doc.canUndo());
        doc.undo();
        QCOMPARE(shown(), 8.0);
        QVERIFY(!doc.canUndo());
    }
};

QTEST_GUILESS_MAIN(TestGraphDocument)
#include "tst_graph_document.moc"
