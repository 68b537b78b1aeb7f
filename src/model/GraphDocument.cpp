#include "model/GraphDocument.h"

#include "common/Errors.h"

#include <QScopeGuard>
#include <QSet>
#include <QUndoCommand>
#include <memory>
#include <utility>

// The undo history keeps at most this many commands; the oldest go first.
constexpr int UndoLimit = 1000;

QImage PictureBytes::decode() const
{
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
}

namespace {

qint64 bytesOf(const QString &text, QSet<const void *> &)
{
    return text.capacity() * qint64(sizeof(QChar));
}

qint64 bytesOf(const QStringList &lines, QSet<const void *> &seen)
{
    qint64 n = lines.size() * qint64(sizeof(QString));
    for (const QString &line : lines)
        n += bytesOf(line, seen);
    return n;
}

// A picture file is counted once however many steps share it.
qint64 bytesOf(const PictureBytes &picture, QSet<const void *> &seen)
{
    if (picture.isNull() || seen.contains(picture.bytes.constData()))
        return 0;
    seen.insert(picture.bytes.constData());
    return picture.bytes.size();
}

template <typename T> qint64 bytesOf(const T &, QSet<const void *> &)
{
    return 0;
}

} // namespace

// What a command holds apart from the document, and a way to let it go when
// the history forgets the command.
class HeldMemory {
public:
    virtual ~HeldMemory() = default;
    // `seen`: picture files already counted in older commands.
    virtual qint64 heldBytes(QSet<const void *> &seen) const = 0;
    virtual void forget() = 0;
};

// A command whose change was already made when it was pushed (a drag, a
// build): its first redo does nothing.
class DocumentCommand : public QUndoCommand, public HeldMemory {
public:
    DocumentCommand(GraphDocument &doc, const QString &text, bool applied)
        : QUndoCommand(text)
        , m_doc(doc)
        , m_applied(applied)
    {
    }
    void redo() final
    {
        if (std::exchange(m_applied, false))
            return;
        apply(true);
    }
    void undo() final { apply(false); }

protected:
    virtual void apply(bool forward) = 0;
    GraphDocument &m_doc;

private:
    bool m_applied;
};

// Entries put into a graph or taken out of it, by their positions in the
// list where they stand: the command holds the entries only while they are
// out of the list, never the rest of it.
class EntriesCommand : public DocumentCommand {
public:
    EntriesCommand(GraphDocument &doc, const QString &text, GraphKind graph, bool adding,
                   std::vector<qsizetype> positions, PointList out, bool applied)
        : DocumentCommand(doc, text, applied)
        , m_graph(graph)
        , m_adding(adding)
        , m_positions(std::move(positions))
        , m_out(std::move(out))
    {
    }

protected:
    void apply(bool forward) override
    {
        PointList &list = m_doc.list(m_graph);
        if (forward == m_adding)
            list.insertSorted(m_positions, std::exchange(m_out, PointList()));
        else
            m_out = list.takeSorted(m_positions);
        emit m_doc.pointsReset(m_graph);
    }

public:
    qint64 heldBytes(QSet<const void *> &) const override
    {
        return qint64(sizeof(*this)) + qint64(m_positions.capacity() * sizeof(qsizetype)) + m_out.bytes();
    }
    void forget() override
    {
        m_positions = {};
        m_out = {};
    }

private:
    GraphKind m_graph;
    bool m_adding;
    std::vector<qsizetype> m_positions;
    PointList m_out;
};

// A whole list swapped for another (a clearing, a load): the command holds
// the list that is out.
class ListCommand : public DocumentCommand {
public:
    ListCommand(GraphDocument &doc, GraphKind graph, PointList other)
        : DocumentCommand(doc, QString(), false)
        , m_graph(graph)
        , m_other(std::move(other))
    {
    }

protected:
    void apply(bool) override
    {
        std::swap(m_doc.list(m_graph), m_other);
        emit m_doc.pointsReset(m_graph);
    }

public:
    qint64 heldBytes(QSet<const void *> &) const override { return qint64(sizeof(*this)) + m_other.bytes(); }
    void forget() override { m_other = {}; }

private:
    GraphKind m_graph;
    PointList m_other;
};

// A drag: the record from where it was pressed to where it was let go.
class MoveCommand : public DocumentCommand {
public:
    MoveCommand(GraphDocument &doc, GraphKind graph, qsizetype index, PointId point, QPointF from, QPointF to)
        : DocumentCommand(doc, QStringLiteral("перемещение точки"), true)
        , m_graph(graph)
        , m_index(index)
        , m_point(point)
        , m_from(from)
        , m_to(to)
    {
    }

protected:
    void apply(bool forward) override
    {
        // The list is as it was after the drag whenever this command is
        // undone or redone: the record's entries are those it had then.
        // Entries of it that other commands hold out of the list were
        // taken out before the drag or are put back after its undo.
        const QPointF at = forward ? m_to : m_from;
        m_doc.list(m_graph).moveRecord(m_point, at.x(), at.y());
        const PointList &list = m_doc.points(m_graph);
        if (m_index < list.count() && list.idAt(m_index) == m_point) {
            // Every entry of the record moved (the involute holds one twice).
            for (qsizetype at : list.positionsOf(m_point))
                if (at != m_index)
                    emit m_doc.pointMoved(m_graph, at);
            emit m_doc.pointMoved(m_graph, m_index);
        } else {
            emit m_doc.pointsReset(m_graph);
        }
    }

public:
    qint64 heldBytes(QSet<const void *> &) const override { return qint64(sizeof(*this)); }
    void forget() override { }

private:
    GraphKind m_graph;
    qsizetype m_index;
    PointId m_point;
    QPointF m_from, m_to;
};

// Whether two commands change the same field of the document.
class SameField {
public:
    virtual ~SameField() = default;
    virtual bool sameField(const QUndoCommand *other) const = 0;
};

// One field of the captions, the looks or the panels' controls.
template <typename Owner, typename T> class FieldCommand : public QUndoCommand, public HeldMemory, public SameField {
public:
    FieldCommand(
        GraphDocument &doc, const QString &text, T Owner::*field, T from, T to, int mergeId, QUndoCommand *step)
        : QUndoCommand(text, step)
        , m_doc(doc)
        , m_field(field)
        , m_from(std::move(from))
        , m_to(std::move(to))
        , m_id(mergeId)
    {
    }
    void redo() override { m_doc.assign(m_field, m_to); }
    void undo() override { m_doc.assign(m_field, m_from); }
    int id() const override { return m_id; }
    bool sameField(const QUndoCommand *other) const override
    {
        // Captions of different types share the typing merge id: only the
        // same field of the same type merges.
        const auto *next = dynamic_cast<const FieldCommand *>(other);
        return next && next->m_field == m_field && !isObsolete();
    }
    bool mergeWith(const QUndoCommand *other) override
    {
        if (!sameField(other))
            return false;
        m_to = static_cast<const FieldCommand *>(other)->m_to;
        return true;
    }
    qint64 heldBytes(QSet<const void *> &seen) const override
    {
        return qint64(sizeof(*this)) + bytesOf(m_from, seen) + bytesOf(m_to, seen);
    }
    void forget() override { m_from = m_to = T(); }

private:
    GraphDocument &m_doc;
    T Owner::*m_field;
    T m_from, m_to;
    int m_id;
};

// A control and the change of the chart it stands for, as one step: its
// children are the fields it changes. Typing into the same caption again
// (the same fields, the typing merge id) merges into it.
class StepCommand : public QUndoCommand {
public:
    int id() const override { return m_id; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = dynamic_cast<const StepCommand *>(other);
        if (!next || next->childCount() != childCount() || isObsolete())
            return false;
        for (int i = 0; i < childCount(); ++i) {
            const auto *field = dynamic_cast<const SameField *>(child(i));
            if (!field || !field->sameField(next->child(i)))
                return false;
        }
        for (int i = 0; i < childCount(); ++i)
            const_cast<QUndoCommand *>(child(i))->mergeWith(next->child(i));
        return true;
    }

private:
    friend class GraphDocument;
    int m_id = -1;
    bool m_named = false;
};

namespace {

enum MergeIds { TextsMergeId = 1 };

} // namespace

GraphDocument::GraphDocument(QObject *parent)
    : QObject(parent)
{
    m_undo.setUndoLimit(UndoLimit);
    // Every new step (and every undo and redo) moves the index: then the
    // history is held to its budget, before the window hears of the move.
    connect(&m_undo, &QUndoStack::indexChanged, this, &GraphDocument::keepToBudget);
}

namespace {

qint64 stepBytes(const QUndoCommand *step, QSet<const void *> &seen)
{
    qint64 n = 0;
    if (const auto *held = dynamic_cast<const HeldMemory *>(step))
        n += held->heldBytes(seen);
    for (int i = 0; i < step->childCount(); ++i)
        n += stepBytes(step->child(i), seen);
    return n;
}

void forgetStep(QUndoCommand *step)
{
    if (auto *held = dynamic_cast<HeldMemory *>(step))
        held->forget();
    for (int i = 0; i < step->childCount(); ++i)
        forgetStep(const_cast<QUndoCommand *>(step->child(i)));
}

} // namespace

qint64 GraphDocument::historyBytes() const
{
    QSet<const void *> seen;
    qint64 total = 0;
    for (int i = forgottenSteps(); i < m_undo.count(); ++i)
        total += stepBytes(m_undo.command(i), seen);
    return total;
}

int GraphDocument::forgottenSteps() const
{
    int n = 0;
    while (n < m_undo.count() && m_undo.command(n)->isObsolete())
        ++n;
    return n;
}

void GraphDocument::setHistoryBudget(qint64 bytes)
{
    m_budget = bytes;
    keepToBudget();
}

void GraphDocument::undo()
{
    if (canUndo())
        m_undo.undo();
}

void GraphDocument::keepToBudget()
{
    // The stack tells of a new step only once its outermost macro has ended.
    const int first = forgottenSteps();
    const int count = m_undo.count();
    QSet<const void *> seen;
    std::vector<qint64> bytes(size_t(count), 0);
    qint64 total = 0;
    for (int i = first; i < count; ++i)
        total += bytes[size_t(i)] = stepBytes(m_undo.command(i), seen);
    // The oldest steps that are done go first; the newest done step stays,
    // and so do the steps undone, which the next new step drops anyway.
    // Marked obsolete, a forgotten step is never applied: the stack deletes
    // it unapplied should anything undo it.
    for (int i = first; i < m_undo.index() - 1 && total > m_budget; ++i) {
        auto *step = const_cast<QUndoCommand *>(m_undo.command(i));
        forgetStep(step);
        step->setObsolete(true);
        total -= bytes[size_t(i)];
    }
}

GraphDocument::~GraphDocument() = default;

void GraphDocument::setSelection(const Selection &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void GraphDocument::addPoint(GraphKind graph, const PointRecord &point)
{
    const qsizetype at = FindInsertIndex(list(graph), point.value.Koordin_X);
    PointList entry;
    entry.append(point);
    m_undo.push(new EntriesCommand(*this, QStringLiteral("добавление точки"), graph, true, { at },
                                   std::move(entry), false));
}

void GraphDocument::deleteSelectedPoint(GraphKind graph)
{
    if (!m_selection.point)
        return;
    // The first entry that holds the record; -1 when it is in no entry,
    // which the list refuses with its index error.
    const PointList &l = points(graph);
    const qsizetype at = l.indexOf(m_selection.point);
    (void)l.idAt(at);
    m_undo.push(new EntriesCommand(*this, QStringLiteral("удаление точки"), graph, false, { at }, {}, false));
}

void GraphDocument::pushClear(GraphKind graph)
{
    if (!points(graph).isEmpty())
        m_undo.push(new ListCommand(*this, graph, PointList()));
    setField(&ChartTexts::title, QStringList(), QString(), -1);
    setField(&ChartTexts::foot, QStringList(), QString(), -1);
    if (m_selection.point) {
        struct DropSelection : QUndoCommand {
            GraphDocument &doc;
            Selection before;
            DropSelection(GraphDocument &d)
                : doc(d)
                , before(d.selection())
            {
            }
            void redo() override { doc.setSelection({}); }
            void undo() override { doc.setSelection(before); }
        };
        m_undo.push(new DropSelection(*this));
    }
}

void GraphDocument::clearGraph(GraphKind graph)
{
    if (points(graph).isEmpty() && m_texts.title.isEmpty() && m_texts.foot.isEmpty() && !m_selection.point)
        return; // nothing to clear: no command
    const Change change(*this, QStringLiteral("очистка графика"));
    pushClear(graph);
}

void GraphDocument::addPoints(GraphKind graph, const QString &text, const std::function<void(PointList &)> &add)
{
    PointList &l = list(graph);
    const std::span<const PointId> ids = l.ids();
    const std::vector<PointId> before(ids.begin(), ids.end());
    struct Record {
        GraphDocument &doc;
        GraphKind graph;
        const QString &text;
        const std::vector<PointId> &before;
        ~Record()
        {
            std::vector<qsizetype> added = doc.points(graph).addedSince(before);
            if (!added.empty())
                doc.m_undo.push(new EntriesCommand(doc, text, graph, true, std::move(added), {}, true));
            emit doc.pointsReset(graph);
        }
    } record { *this, graph, text, before };
    add(l);
}

void GraphDocument::addPointsAt(
    GraphKind graph, const QString &text, std::vector<qsizetype> positions, PointList entries)
{
    if (positions.empty())
        return;
    list(graph).insertSorted(positions, std::move(entries)); // checks the positions before it changes anything
    m_undo.push(new EntriesCommand(*this, text, graph, true, std::move(positions), {}, true));
    emit pointsReset(graph);
}

void GraphDocument::loadGraph(GraphKind graph, const QString &titleLine, const QString &footLine, PointList points)
{
    const Change load(*this, QStringLiteral("загрузка графика"));
    if (graph == GraphKind::Formula) // a formula graph takes the whole chart
        clearGraph(GraphKind::Free2);
    clearGraph(graph);
    setField(&ChartTexts::title, m_texts.title + QStringList { titleLine }, QString(), -1);
    setField(&ChartTexts::foot, m_texts.foot + QStringList { footLine }, QString(), -1);
    if (points.isEmpty())
        return;
    m_undo.push(new ListCommand(*this, graph, std::move(points)));
}

GraphDocument::Change::Change(GraphDocument &doc, const QString &text)
    : m_doc(doc)
    , m_inStep(doc.m_step != nullptr)
{
    if (m_inStep) {
        m_doc.nameStep(text);
        return;
    }
    ++m_doc.m_changeDepth;
    m_doc.m_undo.beginMacro(text);
}

GraphDocument::Change::~Change()
{
    if (m_inStep)
        return;
    QUndoStack &stack = m_doc.m_undo;
    stack.endMacro();
    if (--m_doc.m_changeDepth > 0 || stack.index() == 0)
        return;
    // The change made nothing (a graph already empty, a load that failed
    // before it changed anything): it leaves no command in the history.
    auto *made = const_cast<QUndoCommand *>(stack.command(stack.index() - 1));
    if (made->childCount() == 0) {
        made->setObsolete(true);
        stack.undo();
    }
}

void GraphDocument::pressPoint(GraphKind graph, qsizetype index)
{
    const PointList &l = points(graph);
    const PointId point = l.idAt(index);
    setSelection({ point, graph, index, true });
    m_dragFrom = m_dragTo = { l.xs()[size_t(index)], l.ys()[size_t(index)] };
    m_dragEntries = l.positionsOf(point);
    m_dragMoved = false;
}

void GraphDocument::dragTo(QPointF value)
{
    if (!m_selection.point || !m_selection.dragging)
        return;
    PointList &l = list(m_selection.graph);
    // The entries found at the press, unless the list changed since.
    const std::span<const PointId> ids = l.ids();
    for (qsizetype at : m_dragEntries)
        if (at >= qsizetype(ids.size()) || ids[size_t(at)] != m_selection.point) {
            m_dragEntries = l.positionsOf(m_selection.point);
            break;
        }
    for (qsizetype at : m_dragEntries)
        l.setCoordinates(at, value.x(), value.y());
    m_dragTo = value;
    m_dragMoved = true;
    // The record's other entries first: the pressed one is the drag's step.
    for (qsizetype at : m_dragEntries)
        if (at != m_selection.index)
            emit pointMoved(m_selection.graph, at);
    emit pointMoved(m_selection.graph, m_selection.index);
}

void GraphDocument::release()
{
    if (!m_selection.dragging)
        return;
    Selection s = m_selection;
    s.dragging = false;
    setSelection(s);
    m_dragEntries.clear();
    if (!std::exchange(m_dragMoved, false))
        return;
    if (m_dragTo == m_dragFrom)
        return;
    m_undo.push(new MoveCommand(*this, s.graph, s.index, s.point, m_dragFrom, m_dragTo));
}

template <typename T> void GraphDocument::assign(T ChartTexts::*field, const T &value)
{
    m_texts.*field = value;
    emit textsChanged();
}

template <typename T> void GraphDocument::assign(T ChartLooks::*field, const T &value)
{
    m_looks.*field = value;
    emit looksChanged();
}

template <typename T> void GraphDocument::assign(T PanelState::*field, const T &value)
{
    const PanelState before = m_panels;
    m_panels.*field = value;
    emit panelsChanged(before);
}

void GraphDocument::nameStep(const QString &name, int mergeId)
{
    if (!m_step || name.isEmpty() || std::exchange(m_step->m_named, true))
        return;
    m_step->setText(name);
    m_step->m_id = mergeId;
}

template <typename Owner, typename T>
void GraphDocument::setField(T Owner::*field, const T &value, const QString &name, int mergeId)
{
    nameStep(name, mergeId);
    if (valueOf(field) == value)
        return;
    // In a step the field waits for the step's push, which applies it.
    auto *command = new FieldCommand<Owner, T>(*this, name, field, valueOf(field), value, mergeId, m_step);
    if (!m_step)
        m_undo.push(command);
}

template <typename T>
void GraphDocument::setControl(T PanelState::*control, const T &value, const std::function<void()> &chart)
{
    if (m_panels.*control == value)
        return;
    if (m_step) { // a control that another control's step sets too
        setField(control, value, QString());
        return;
    }
    auto step = std::make_unique<StepCommand>();
    {
        m_step = step.get();
        const auto close = qScopeGuard([this] { m_step = nullptr; });
        if (chart)
            chart();
        setField(control, value, QString());
    }
    m_undo.push(step.release());
}

template <typename T> void GraphDocument::noteControl(T PanelState::*control, const T &value)
{
    if (m_panels.*control != value)
        assign(control, value);
}

// The types of the panels' controls.
template void GraphDocument::setControl(QString PanelState::*, const QString &, const std::function<void()> &);
template void GraphDocument::setControl(double PanelState::*, const double &, const std::function<void()> &);
template void GraphDocument::setControl(qint64 PanelState::*, const qint64 &, const std::function<void()> &);
template void GraphDocument::setControl(bool PanelState::*, const bool &, const std::function<void()> &);
template void GraphDocument::setControl(int PanelState::*, const int &, const std::function<void()> &);
template void GraphDocument::noteControl(QString PanelState::*, const QString &);
template void GraphDocument::noteControl(double PanelState::*, const double &);
template void GraphDocument::noteControl(qint64 PanelState::*, const qint64 &);
template void GraphDocument::noteControl(bool PanelState::*, const bool &);
template void GraphDocument::noteControl(int PanelState::*, const int &);

void GraphDocument::setTitle(const QStringList &lines)
{
    setField(&ChartTexts::title, lines, QStringLiteral("изменение названия"), TextsMergeId);
}

void GraphDocument::setFoot(const QStringList &lines)
{
    setField(&ChartTexts::foot, lines, QStringLiteral("изменение пояснения"), TextsMergeId);
}

void GraphDocument::setAxisX(const QString &text)
{
    setField(&ChartTexts::axisX, text, QStringLiteral("изменение названия оси X"), TextsMergeId);
}

void GraphDocument::setAxisY(const QString &text)
{
    setField(&ChartTexts::axisY, text, QStringLiteral("изменение названия оси Y"), TextsMergeId);
}

void GraphDocument::setLineColour(qint32 argb)
{
    setField(&ChartLooks::lineColour1, argb, QStringLiteral("изменение цвета линии"));
}

void GraphDocument::setLineWidth(int width)
{
    setField(&ChartLooks::lineWidth1, qreal(width), QStringLiteral("изменение толщины линии"));
}

void GraphDocument::setLineWidths(int width)
{
    const QString name = QStringLiteral("изменение толщины линии");
    nameStep(name);
    if (m_looks.lineWidth1 == width && m_looks.lineWidth2 == width)
        return;
    const Change change(*this, name);
    setField(&ChartLooks::lineWidth1, qreal(width), QString());
    setField(&ChartLooks::lineWidth2, qreal(width), QString());
}

void GraphDocument::setView3D(bool on)
{
    setField(&ChartLooks::view3D, on, on ? QStringLiteral("вид 3D") : QStringLiteral("вид 2D"));
}

void GraphDocument::setMarkersAndMarks(bool on)
{
    const QString name = on ? QStringLiteral("показ точек") : QStringLiteral("скрытие точек");
    nameStep(name);
    if (m_looks.markers == on && m_looks.marks == on)
        return;
    const Change change(*this, name);
    setField(&ChartLooks::markers, on, QString());
    setField(&ChartLooks::marks, on, QString());
}

void GraphDocument::setBackWall(const PictureBytes &picture)
{
    setField(&ChartLooks::backWall, picture, QStringLiteral("картинка фона"));
}

void GraphDocument::setLooks(const ChartLooks &looks)
{
    const Change change(*this, QStringLiteral("изменение вида"));
    setField(&ChartLooks::lineColour1, looks.lineColour1, QString());
    setField(&ChartLooks::lineColour2, looks.lineColour2, QString());
    setField(&ChartLooks::lineWidth1, looks.lineWidth1, QString());
    setField(&ChartLooks::lineWidth2, looks.lineWidth2, QString());
    setField(&ChartLooks::view3D, looks.view3D, QString());
    setField(&ChartLooks::markers, looks.markers, QString());
    setField(&ChartLooks::marks, looks.marks, QString());
    setField(&ChartLooks::backWall, looks.backWall, QString());
}
