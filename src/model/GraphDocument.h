#pragma once

#include "common/GraphKind.h"
#include "model/PointList.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QUndoStack>
#include <functional>
#include <optional>

// The chart's captions: title and foot as lines of text, the axis titles.
// The defaults are what a new chart shows.
struct ChartTexts {
    QStringList title { QStringLiteral("График....") };
    QStringList foot { QStringLiteral("Пояснения под графиком....") };
    QString axisX = QStringLiteral("Ось X");
    QString axisY = QStringLiteral("Ось Y");
    bool operator==(const ChartTexts &) const = default;
};

// A background picture as the bytes of its file. The document and its
// history keep these, never a decoded image (a 5,700 × 5,700 picture is a
// 95 KB file but 124 MB decoded); a view decodes them when it shows them.
struct PictureBytes {
    QByteArray bytes; // empty: no picture
    bool isNull() const { return bytes.isEmpty(); }
    // The picture, its format told by its content; null for no picture.
    QImage decode() const;
    bool operator==(const PictureBytes &other) const
    {
        return (bytes.constData() == other.bytes.constData() && bytes.size() == other.bytes.size())
            || bytes == other.bytes;
    }
};

// How the graphs are drawn. The defaults are the chart's own.
struct ChartLooks {
    qint32 lineColour1 = qint32(0xFF99CA53u); // graph 1's line
    qint32 lineColour2 = qint32(0xFF209FDFu);
    qreal lineWidth1 = 2;
    qreal lineWidth2 = 2;
    bool view3D = false;
    bool markers = true; // point markers
    bool marks = false; // value marks
    PictureBytes backWall; // empty: none
    bool operator==(const ChartLooks &) const = default;
};

// What the panels' controls hold that undo sets back with the chart: the
// caption boxes as typed (or as a load wrote them) on both tabs, which are
// not always what the chart shows (a load adds the date to the title); the
// formula's start X, which a build moves on; the graph chosen in each list
// of saved graphs; each tab's switches, sliders and the colour for new
// points. The defaults are what a new window shows.
//
// A new control the document should remember is one field here, one call of
// setControl() where the panel reports the user's edit, and one bind in the
// panel (app/panels/PanelBinding.h) that shows the field in the widget.
struct PanelState {
    QString title = QStringLiteral("Название графика:");
    QString foot = QStringLiteral("Пояснения под графиком:");
    QString axisX = QStringLiteral("Ось Х"); // the box's own text, a Cyrillic Х
    QString axisY = QStringLiteral("Ось Y");
    QString formulaTitle = QStringLiteral("Название графика:");
    QString formulaFoot = QStringLiteral("Пояснения под графиком:");
    double startX = 0;
    qint64 chosen1 = -1, chosen2 = -1, chosenFormula = -1; // -1: none chosen
    bool view3D = false, view3DFormula = false;
    bool marks = false, marksFormula = false;
    qint32 colour = qint32(0xFFDC143Cu); // of new points of graphs 1 and 2
    int widths = 0, width1 = 0; // the free-form tab's slider (both lines), the formula tab's (graph 1)
    bool operator==(const PanelState &) const = default;
    // The field of the list of saved graphs of a kind.
    static qint64 PanelState::*chosen(GraphKind kind)
    {
        return kind == GraphKind::Free1 ? &PanelState::chosen1
            : kind == GraphKind::Free2  ? &PanelState::chosen2
                                        : &PanelState::chosenFormula;
    }
};

// The selection: the record last pressed on the chart (its id; 0: none),
// where it was pressed, and whether the mouse still holds it.
struct Selection {
    PointId point = 0;
    GraphKind graph = GraphKind::Free1;
    qsizetype index = 0;
    bool dragging = false;
    bool operator==(const Selection &) const = default;
};

// The graph document: the two graphs (each a point list), the chart's
// captions and looks, the selection and the state of the panels' controls
// (PanelState). A formula graph is built into and
// loaded into graph 1, so GraphKind::Formula names graph 1's list.
//
// Every change a user makes is one command on the undo stack; undo and redo
// restore the lists (shared records included), the captions, the looks and
// the panels' controls exactly. Views follow the change signals. A command
// holds entries only while they are out of the list: a load or a clearing
// swaps the whole list in and out.
//
// The history keeps at most 1,000 steps and about historyBudget() bytes:
// past the budget the oldest steps are forgotten (what they hold is freed and
// undo stops before them), the newest step always stays. QUndoStack counts
// steps only and can drop none but by its count, so a forgotten step stays in
// the stack, empty and marked obsolete, until the count pushes it out; undo
// goes through canUndo() and undo() here, which know where the history ends.
class StepCommand;

class GraphDocument : public QObject {
    Q_OBJECT
public:
    explicit GraphDocument(QObject *parent = nullptr);
    ~GraphDocument() override;

    const PointList &points(GraphKind graph) const { return m_lists[slot(graph)]; }
    const ChartTexts &texts() const { return m_texts; }
    const ChartLooks &looks() const { return m_looks; }
    const Selection &selection() const { return m_selection; }
    const PanelState &panels() const { return m_panels; }

    QUndoStack &undoStack() { return m_undo; }
    const QUndoStack &undoStack() const { return m_undo; }

    // ---- the history's memory --------------------------------------------------------
    static constexpr qint64 DefaultHistoryBudget = 256 * 1024 * 1024;
    qint64 historyBudget() const { return m_budget; }
    // Forgets the oldest steps at once if the history holds more.
    void setHistoryBudget(qint64 bytes);
    // About how many bytes the steps that can still be undone or redone hold
    // apart from the document itself: their entries, the records and
    // picture files only they refer to, their texts.
    qint64 historyBytes() const;
    // The oldest steps that were forgotten and remain in the stack.
    int forgottenSteps() const;
    // Undo as the stack does it, stopping where the history ends.
    bool canUndo() const { return m_undo.canUndo() && m_undo.index() > forgottenSteps(); }
    void undo();

    // ---- points: each call is one command --------------------------------------
    // Puts the point where FindInsertIndex puts it.
    void addPoint(GraphKind graph, const PointRecord &point);
    // Removes the first entry of the selected record from the graph; a record
    // in no entry of it is refused with the list's index error. The selection stays.
    void deleteSelectedPoint(GraphKind graph);
    // Empties the graph, the title and the foot, and drops the selection.
    void clearGraph(GraphKind graph);

    // Adds many points as one command named `text`: `add` puts new records
    // into the list (each new entry a record that was in no entry before);
    // the command holds what was put in, also when `add` stops with an
    // exception part-way, which then goes on to the caller.
    void addPoints(GraphKind graph, const QString &text, const std::function<void(PointList &)> &add);
    // The same when the new records and their positions in the list that
    // results (ascending, one an entry) are known: nothing is looked for.
    void addPointsAt(GraphKind graph, const QString &text, std::vector<qsizetype> positions, PointList entries);

    // A saved graph as one command: the graph cleared (for a formula graph,
    // graph 2 as well), a title line and a foot line added, the points put
    // in: the list is moved in whole.
    void loadGraph(GraphKind graph, const QString &titleLine, const QString &footLine, PointList points);

    // Everything done while it lives is one command named `text` (changes
    // that are commands of their own included).
    class Change {
    public:
        Change(GraphDocument &doc, const QString &text);
        ~Change();
        Change(const Change &) = delete;
        Change &operator=(const Change &) = delete;

    private:
        GraphDocument &m_doc;
        bool m_inStep; // part of the step a control is making: no macro of its own
    };
    Change change(const QString &text) { return Change(*this, text); }

    // ---- selection and dragging ----------------------------------------------------
    // A press on point `index` of the graph: it becomes the selection and its drag starts.
    void pressPoint(GraphKind graph, qsizetype index);
    // A drag step: the selected record goes to `value` (each entry of it).
    void dragTo(QPointF value);
    // The mouse let go: the drag's steps become one command.
    void release();

    // ---- captions and looks: each call is one command ------------------------------
    // Typing into one caption merges into the command before it.
    void setTitle(const QStringList &lines);
    void setFoot(const QStringList &lines);
    void setAxisX(const QString &text);
    void setAxisY(const QString &text);
    void setLineColour(qint32 argb); // graph 1's line
    void setLineWidth(int width); // graph 1's line
    void setLineWidths(int width); // both graphs' lines, one command
    void setView3D(bool on);
    void setMarkersAndMarks(bool on);
    void setBackWall(const PictureBytes &picture);
    // Every look at once, one command (a chart drawn in looks of its own).
    void setLooks(const ChartLooks &looks);

    // ---- the panels' controls ---------------------------------------------------------
    // A control the user set, with the change of the chart it stands for:
    // `chart` calls one of the setters above, and the control and what the
    // setter changes are one step, named by the setter; typing into the same
    // caption again merges into the step before. With no `chart`, or within
    // a change, the control is part of the change or a step of its own.
    template <typename T>
    void setControl(T PanelState::*control, const T &value, const std::function<void()> &chart = {});
    // A control the user sets without a step of its own (the start X): the
    // next step that changes it finds it here, and its undo sets it back.
    template <typename T> void noteControl(T PanelState::*control, const T &value);

    // Saving marks the document clean; the history stays.
    void markSaved() { m_undo.setClean(); }

    // Everything at once, for the tests and the benchmarks.
    struct State {
        PointList graph1, graph2;
        ChartTexts texts;
        ChartLooks looks;
        Selection selection;
        PanelState panels;
        bool operator==(const State &) const = default;
    };
    State state() const { return { m_lists[0], m_lists[1], m_texts, m_looks, m_selection, m_panels }; }

signals:
    // The graph's list changed as a whole (entries in or out): views refill it.
    void pointsReset(GraphKind graph);
    // One point of the graph moved: entry `index` holds its new coordinates.
    void pointMoved(GraphKind graph, qsizetype index);
    void textsChanged();
    void looksChanged();
    void selectionChanged();
    // A control of the panels changed (a step, its undo or redo): `before`
    // is what the controls held, so that a view sets only the widgets whose
    // field changed.
    void panelsChanged(const PanelState &before);

private:
    friend class DocumentCommand;
    friend class EntriesCommand;
    friend class ListCommand;
    friend class MoveCommand;
    friend class StepCommand;
    template <typename Owner, typename T> friend class FieldCommand;

    static int slot(GraphKind graph) { return graph == GraphKind::Free2 ? 1 : 0; }
    static GraphKind kindOf(int slot) { return slot == 1 ? GraphKind::Free2 : GraphKind::Free1; }
    PointList &list(GraphKind graph) { return m_lists[slot(graph)]; }
    void setSelection(const Selection &selection);
    void pushClear(GraphKind graph);
    // One field of the captions, the looks or the panels: a command of its
    // own, a part of the open change, or of the step a control is making.
    template <typename Owner, typename T>
    void setField(T Owner::*field, const T &value, const QString &name, int mergeId = -1);
    template <typename T> const T &valueOf(T ChartTexts::*field) const { return m_texts.*field; }
    template <typename T> const T &valueOf(T ChartLooks::*field) const { return m_looks.*field; }
    template <typename T> const T &valueOf(T PanelState::*field) const { return m_panels.*field; }
    template <typename T> void assign(T ChartTexts::*field, const T &value);
    template <typename T> void assign(T ChartLooks::*field, const T &value);
    template <typename T> void assign(T PanelState::*field, const T &value);
    // The step a control is making takes the name (and merge id) of the first
    // setter called for it, also of one that finds nothing to change.
    void nameStep(const QString &name, int mergeId = -1);
    void keepToBudget();

    PointList m_lists[2];
    ChartTexts m_texts;
    ChartLooks m_looks;
    Selection m_selection;
    PanelState m_panels;
    StepCommand *m_step = nullptr; // the step a control is making, if any
    QPointF m_dragFrom, m_dragTo;
    std::vector<qsizetype> m_dragEntries; // the entries of the record pressed
    bool m_dragMoved = false;
    int m_changeDepth = 0;
    qint64 m_budget = DefaultHistoryBudget;
    QUndoStack m_undo;
};
