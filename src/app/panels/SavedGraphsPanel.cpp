/*
 * Keeps the lists of saved graphs and moves graphs between the document and GraphStorage. A load
 * reads from the store first and then changes the document in one command; a deletion removes from
 * the store first and then clears the chart. A save runs in one call through save, or in steps:
 * saveRequest copies the points, the caller writes them, and saved decides whether the document
 * still matches. The chosen IDs live in PanelState and the lists follow them, while two changed
 * flags decide when the undo history may be marked as saved.
 */
#include "app/panels/SavedGraphsPanel.h"

#include "app/LoadedPoints.h"
#include "app/panels/LayoutParts.h"
#include "app/panels/PanelBinding.h"
#include "common/Errors.h"
#include "common/Prompts.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUndoStack>

using namespace LayoutParts;

// The panel is no widget, so it makes its lists and buttons without a parent for the tabs to
// place. The hooks are asked for the store at each use, so a connection may come or go after
// construction.
SavedGraphsPanel::SavedGraphsPanel(GraphDocument &document, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("SavedGraphs"));
    const QString remove = QStringLiteral("Удалить график");
    ComboBoxГр1 = savedList(QStringLiteral("ComboBoxГр1"));
    SpeedButton7 = glyphButton(QStringLiteral("SpeedButton7"), Glyph::Delete, remove, 34);
    ComboBoxГр2 = savedList(QStringLiteral("ComboBoxГр2"));
    SpeedButton13 = glyphButton(QStringLiteral("SpeedButton13"), Glyph::Delete, remove, 34);
    ComboBoxГрафФормул = savedList(QStringLiteral("ComboBoxГрафФормул"));
    SpeedButton14 = glyphButton(QStringLiteral("SpeedButton14"), Glyph::Delete, remove, 34);
    // The widgets must exist before the bindings below, because bindField shows the current field
    // at once and so calls chooseQuietly, which looks into the list.
    m_made = { ComboBoxГр1, SpeedButton7, ComboBoxГр2, SpeedButton13, ComboBoxГрафФормул, SpeedButton14 };
    // The document sets the choice back: undoing a load takes its choice
    // with it, so that the same graph can be chosen again.
    for (GraphKind kind : AllGraphKinds)
        PanelBinding::bindField(
            m_document, list(kind), PanelState::chosen(kind), [this, kind](qint64 id) { chooseQuietly(kind, id); });

    // Slot 1 stands for graph 2; graph 1 and the formula graph share slot 0, since a formula graph
    // takes the whole chart.
    const auto changed = [this](GraphKind kind) { m_changed[kind == GraphKind::Free2 ? 1 : 0] = true; };
    connect(&m_document, &GraphDocument::pointsReset, this, changed);
    connect(&m_document, &GraphDocument::pointMoved, this, changed);
    // Back at the saved step (undo or redo), every graph is as saved.
    connect(&m_document.undoStack(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        // A false value is ignored: it says that something changed but not which graph, and the
        // two point signals above tell that.
        if (clean)
            m_changed[0] = m_changed[1] = false;
    });
}

// The history is marked as saved only when the other slot has no changes either. With both graphs
// edited the flags are {true, true}; saving graph 1 gives {false, true} and marks nothing, then
// saving graph 2 gives {false, false} and marks the document. A formula graph clears both, so it
// marks at once.
void SavedGraphsPanel::markSaved(GraphKind kind)
{
    if (kind == GraphKind::Formula) // it took graph 2's place as well
        m_changed[1] = false;
    const int slot = kind == GraphKind::Free2 ? 1 : 0;
    m_changed[slot] = false;
    if (!m_changed[1 - slot])
        m_document.markSaved();
}

SavedGraphsPanel::~SavedGraphsPanel()
{
    // A list or button no tab took would otherwise have no owner; those on
    // a tab go with it, perhaps already gone.
    for (const QPointer<QWidget> &w : m_made)
        if (w && !w->parent())
            delete w.data();
}

QComboBox *SavedGraphsPanel::list(GraphKind kind) const
{
    switch (kind) {
    case GraphKind::Free1:
        return ComboBoxГр1;
    case GraphKind::Free2:
        return ComboBoxГр2;
    case GraphKind::Formula:
        break;
    }
    return ComboBoxГрафФормул;
}

QToolButton *SavedGraphsPanel::deleteButton(GraphKind kind) const
{
    switch (kind) {
    case GraphKind::Free1:
        return SpeedButton7;
    case GraphKind::Free2:
        return SpeedButton13;
    case GraphKind::Formula:
        break;
    }
    return SpeedButton14;
}

// An ID of -1 with empty texts means that nothing is chosen. The ID sits in the combo box's
// default data role, so DateRole must be a different role or the date would overwrite it.
SavedGraphName SavedGraphsPanel::chosen(GraphKind kind) const
{
    const QComboBox *box = list(kind);
    if (box->currentIndex() < 0)
        return { -1, {}, {} };
    return { box->currentData().value<qint64>(), box->currentText(), box->currentData(DateRole).toString() };
}

// Signals are blocked so that emptying the list is not taken for a choice by the user. PanelState
// keeps its chosen ID.
void SavedGraphsPanel::clear(GraphKind kind)
{
    QComboBox *box = list(kind);
    const QSignalBlocker quiet(box);
    box->clear();
}

void SavedGraphsPanel::fill(GraphKind kind)
{
    if (const GraphStorage *store = m_hooks.store()) // not connected: nothing saved to show
        refill(kind, store->names(kind));
}

void SavedGraphsPanel::refill(GraphKind kind)
{
    clear(kind); // also when the names cannot be read
    fill(kind);
}

// Name, explanation and date come from the first point, not from the caption boxes; the axis
// titles come from the caller. A formula graph stores its formula and leaves the axis titles
// empty. The points and the ID are not filled in here.
SavedGraphsPanel::SaveRequest SavedGraphsPanel::saveHeader(GraphKind kind, const QString &axisX,
    const QString &axisY) const
{
    const PointList &list = m_document.points(kind);
    const TPointG first = list.at(0); // an empty graph fails here, before anything is written
    SaveRequest request { kind, {}, {} };
    GraphHeader &header = request.header;
    header.opisanie = first.Opisanie;
    header.dat = first.Dat;
    header.name = first.Name_Grafika;
    if (kind == GraphKind::Formula) {
        header.formula = first.Формула;
    } else {
        header.nazvanieX = axisX;
        header.nazvanieY = axisY;
    }
    header.kind = int(kind);
    return request;
}

// Both numbers are needed. At step 3 of 5, one undo and a new edit bring the index back to 3, but
// the redo steps are dropped and the count falls to 3.
void SavedGraphsPanel::requestTaken()
{
    m_indexAtRequest = m_document.undoStack().index();
    m_countAtRequest = m_document.undoStack().count();
}

// The points are copied into the request, so it can be written without reading the document again.
SavedGraphsPanel::SaveRequest SavedGraphsPanel::saveRequest(GraphKind kind, const QString &axisX,
    const QString &axisY) const
{
    SaveRequest request = saveHeader(kind, axisX, axisY);
    const PointList &list = m_document.points(kind);
    request.points.reserve(size_t(list.count()));
    const auto xs = list.xs(), ys = list.ys();
    const auto colours = list.colours();
    // Coordinates and colours are parallel arrays: entry i of each belongs to point i, and ys and
    // colours must be at least as long as xs.
    for (size_t i = 0; i < xs.size(); ++i)
        request.points.push_back(SavedPoint { xs[i], ys[i], colours[i] });
    // Recorded in the same call as the copy, so the position matches the points. One position is
    // kept, so a further request replaces it.
    const_cast<SavedGraphsPanel *>(this)->requestTaken();
    return request;
}

// For the caller to invoke after the write has succeeded. If the request was taken at step 4 of 4
// and an edit made it 5 of 5, the graph stays marked as changed.
void SavedGraphsPanel::saved(GraphKind kind)
{
    // An edit made while the save ran is not in the file.
    const QUndoStack &history = m_document.undoStack();
    if (history.index() != m_indexAtRequest || history.count() != m_countAtRequest)
        return;
    markSaved(kind);
}

// The request is built before the writable store is asked for, so an empty graph fails first. If
// the store throws, markSaved is not reached and the graph still counts as changed. The returned
// header carries the ID the store gave.
GraphHeader SavedGraphsPanel::save(GraphKind kind, const QString &axisX, const QString &axisY)
{
    SaveRequest request = saveRequest(kind, axisX, axisY);
    GraphStorage &store = m_hooks.writable();
    request.header.id = store.save(kind, request.header, request.points);
    markSaved(kind);
    return request.header;
}

// Uses no member of the panel, only the store it is given. Kinds are numbered from 1, hence the
// minus one in the index.
SavedGraphsPanel::AllNames SavedGraphsPanel::readNames(const GraphStorage &store)
{
    AllNames names;
    for (GraphKind kind : AllGraphKinds)
        names[std::size_t(kind) - 1] = store.names(kind);
    return names;
}

void SavedGraphsPanel::refill(GraphKind kind, const std::vector<SavedGraphName> &names)
{
    clear(kind);
    QComboBox *box = list(kind);
    const QSignalBlocker quiet(box);
    for (const SavedGraphName &graph : names) {
        box->addItem(graph.name, QVariant::fromValue(graph.id));
        box->setItemData(box->count() - 1, graph.dat, DateRole);
    }
    // A combo box selects the first item added to it when empty; this takes that selection away
    // again.
    box->setCurrentIndex(-1);
    settle(kind);
}

// The choice is remembered before refill empties the list. If ID 7 was "A" and now names "B", or
// is gone, the list is left with nothing chosen.
void SavedGraphsPanel::refresh(const AllNames &names)
{
    for (GraphKind kind : AllGraphKinds) {
        QComboBox *box = list(kind);
        const SavedGraphName was = chosen(kind);
        refill(kind, names[std::size_t(kind) - 1]);
        // Chosen again only when its ID still names the same graph.
        const int at = was.id < 0 ? -1 : box->findData(QVariant::fromValue(was.id));
        if (at >= 0 && box->itemText(at) == was.name && box->itemData(at, DateRole).toString() == was.dat) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(at);
        }
        // refill has already settled the list with nothing chosen, so it is settled again once the
        // row is back.
        settle(kind);
    }
}

// The inner block ends the change before markSaved, so that the finished load is the step marked
// as saved. Clearing and loading raise the changed flags, which markSaved then lowers. Loading
// graph 1 beside an edited graph 2 leaves the document unsaved.
void SavedGraphsPanel::applyLoaded(GraphKind kind, const GraphHeader &h, PointList points)
{
    {
        // One command: the clearing, the captions and the points.
        const GraphDocument::Change change = m_document.change(QStringLiteral("загрузка графика"));
        if (kind == GraphKind::Formula) // a formula graph takes the whole chart
            m_document.clearGraph(GraphKind::Free2);
        m_document.clearGraph(kind);
        // Loaded points carry their graph's texts, so saving them again keeps them.
        m_document.loadGraph(kind, h.name + QStringLiteral(" от ") + h.dat, h.opisanie, std::move(points));
        m_document.setControl(PanelState::chosen(kind), h.id);
        // Emitted while the change is open, so edits made by directly connected receivers belong
        // to the same undo step.
        emit graphLoaded(kind, h);
    }
    markSaved(kind);
    settle(kind);
}

// Returns the list to its last settled ID with its signals blocked, so this does not look like a
// new choice.
void SavedGraphsPanel::restoreChoice(GraphKind kind)
{
    chooseQuietly(kind, m_settled[int(kind) - 1]);
}

// Together with removed, this covers the steps of remove before and after the store's work. False
// means the user declined; having nothing chosen ends in SilentAbort after the message.
bool SavedGraphsPanel::confirmRemove(GraphKind kind)
{
    if (list(kind)->currentIndex() < 0) {
        m_hooks.prompts().information(QStringLiteral("Вы не выбрали график из списка!"));
        throw SilentAbort();
    }
    return m_hooks.prompts().confirm(QStringLiteral("Удалить график из базы?"));
}

// The names are passed in already read, so the store is not touched here. The message comes last,
// when chart and lists already show the deletion.
void SavedGraphsPanel::removed(GraphKind kind, qint64 id, const QList<GraphKind> &lists, const AllNames &names)
{
    emit graphDeleted(id);
    m_document.clearGraph(kind);
    for (GraphKind k : lists)
        refill(k, names[std::size_t(k) - 1]);
    m_hooks.prompts().information(QStringLiteral("График удалён!"));
}

QString SavedGraphsPanel::goneMessage(const QString &name)
{
    return QStringLiteral("Графика «%1» больше нет в базе данных: его удалили в другой программе. "
                          "Списки сохранённых графиков обновлены.")
        .arg(name);
}

void SavedGraphsPanel::refresh()
{
    if (const GraphStorage *store = m_hooks.store())
        refresh(readNames(*store));
}

// Does not return normally. The lists are refreshed before the throw, so the vanished graph is no
// longer offered when the message appears.
void SavedGraphsPanel::graphGone(const QString &name)
{
    refresh();
    throw AppError(goneMessage(name));
}

// An empty choice is ignored without a message, while a missing connection is an error.
void SavedGraphsPanel::load(GraphKind kind)
{
    QComboBox *box = list(kind);
    if (box->currentIndex() < 0)
        return;
    GraphStorage *store = m_hooks.store();
    if (!store)
        throw NotConnectedError();
    const SavedGraphName listed = chosen(kind);
    // Another program's changes refresh the lists afterwards; the graph read
    // is the one chosen, or none.
    store->lookForChanges();

    // Read before the document changes: a graph that is gone or cannot be
    // read leaves the chart as it was.
    SavedGraph graph;
    try {
        graph = store->loadListed(listed);
    } catch (const GraphMissingError &) {
        // graphGone throws, so the empty graph declared above cannot reach applyLoaded. Other
        // errors pass through to the caller.
        graphGone(listed.name);
    }

    applyLoaded(kind, graph.header, loadedPoints(graph));
}

// The store is changed first: if the removal throws, no signal is sent and the chart is not
// cleared.
void SavedGraphsPanel::remove(GraphKind kind, std::initializer_list<GraphKind> lists)
{
    QComboBox *box = list(kind);
    if (box->currentIndex() < 0) {
        m_hooks.prompts().information(QStringLiteral("Вы не выбрали график из списка!"));
        throw SilentAbort();
    }
    if (!m_hooks.prompts().confirm(QStringLiteral("Удалить график из базы?")))
        return;
    GraphStorage &store = m_hooks.writable();
    // Copied before the store looks for changes, since a refresh of the lists could move or drop
    // the current row.
    const SavedGraphName listed = chosen(kind);
    store.lookForChanges();
    try {
        store.removeListed(listed); // its points go with it
    } catch (const GraphMissingError &) {
        graphGone(listed.name);
    }
    const qint64 id = listed.id;
    emit graphDeleted(id);

    m_document.clearGraph(kind);
    for (GraphKind k : lists)
        refill(k);
    m_hooks.prompts().information(QStringLiteral("График удалён!"));
}

qint64 SavedGraphsPanel::chosenId(GraphKind kind) const
{
    const QComboBox *box = list(kind);
    return box->currentIndex() >= 0 ? box->currentData().value<qint64>() : -1;
}

// A negative ID, or one that is not in the list, leaves nothing chosen, because findData returns
// -1 for a missing entry.
void SavedGraphsPanel::chooseQuietly(GraphKind kind, qint64 id)
{
    if (chosenId(kind) == id) {
        settle(kind);
        return;
    }
    QComboBox *box = list(kind);
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(id < 0 ? -1 : box->findData(QVariant::fromValue(id)));
    settle(kind);
}

// No value means no choice or no connection, while an empty list is a saved graph without points.
// Rows come from the store, so unsaved edits on the chart are not in them. A graph that has
// vanished throws to the caller, without the refresh that load does.
std::optional<QList<ReportRow>> SavedGraphsPanel::chosenRows(GraphKind kind, QString *formula) const
{
    QComboBox *box = list(kind);
    const GraphStorage *store = m_hooks.store();
    if (box->currentIndex() < 0 || !store)
        return std::nullopt;
    const SavedGraph graph = store->loadListed(chosen(kind));
    if (formula)
        *formula = graph.header.formula;
    QList<ReportRow> rows;
    rows.reserve(qsizetype(graph.points.size()));
    for (const SavedPoint &p : graph.points)
        rows << ReportRow::fromValues(p.x, p.y);
    return rows;
}
