#pragma once

#include "common/GraphKind.h"
#include "export/Report.h"
#include "model/GraphDocument.h"
#include "storage/GraphStorage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>

class QComboBox;
class QToolButton;
class Prompts;

// The lists of saved graphs, one per kind of graph, each with its delete
// button: ComboBoxГр1 and ComboBoxГр2 stand on the free-form tab,
// ComboBoxГрафФормул on the formula tab, and the tabs place what this panel
// makes. Every list item carries its graph's ID, so a load and a delete act
// on exactly the graph the user chose. Choosing a graph loads it into the
// document as one command; deleting asks first and stays done.
class SavedGraphsPanel : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The connection, or null before "Соединить".
        std::function<GraphStorage *()> store;
        // The connection before anything is written through it: throws when
        // there is none or its file was replaced (then it is dropped).
        std::function<GraphStorage &()> writable;
        // The modal boxes as they stand when asked (tests replace them).
        std::function<Prompts &()> prompts;
    };
    SavedGraphsPanel(GraphDocument &document, Hooks hooks, QObject *parent = nullptr);
    // The lists and buttons go with the tabs that hold them.
    ~SavedGraphsPanel() override;

    QComboBox *list(GraphKind kind) const;
    QToolButton *deleteButton(GraphKind kind) const;

    // The names of the saved graphs of a kind, none chosen; filling loads nothing.
    void fill(GraphKind kind);
    void clear(GraphKind kind);
    // The list of a kind emptied and filled again, nothing chosen.
    void refill(GraphKind kind);
    // Saves the graph's points as a new saved graph: its name, explanation
    // and date from its first point, the axis titles given (a free-form
    // graph) or the formula of its first point (the formula graph). Every
    // entry of the list is saved in list order, doubles included: an
    // involute stands in the list twice per point, and loading it back draws
    // the very line that was saved. An empty graph fails before anything is
    // written. The document is marked saved unless the other graph's points
    // changed since they were saved or loaded; the lists stay as they are.
    GraphHeader save(GraphKind kind, const QString &axisX = QString(), const QString &axisY = QString());
    // Every list again from the database, each keeping its chosen graph while
    // that is still there (another program saved or deleted graphs).
    void refresh();
    // The graph chosen in the list into the document, in place of what the
    // graph showed (a formula graph takes the whole chart). Nothing when none
    // is chosen. A load into a document with nothing unsaved in the other
    // graph leaves it marked saved: what it shows is what the database holds.
    void load(GraphKind kind);
    // Deletes the graph chosen in the list from the database after asking,
    // clears it on the chart and fills the lists named again.
    void remove(GraphKind kind, std::initializer_list<GraphKind> lists);
    // ---- the same work in two halves, for a job on a worker ------------------
    // The window reads and writes the storage on a worker (JobRunner); these
    // are the parts on the window's thread, before and after.
    // What save() writes, taken from the document now: an empty graph fails
    // here, before anything is written.
    struct SaveRequest {
        GraphKind kind;
        GraphHeader header;
        std::vector<SavedPoint> points;
    };
    SaveRequest saveRequest(GraphKind kind, const QString &axisX = QString(), const QString &axisY = QString()) const;
    // The same without the points, which a large graph's save copies a
    // slice at a time (PointsSnapshot); requestTaken() once they are copied.
    SaveRequest saveHeader(GraphKind kind, const QString &axisX = QString(), const QString &axisY = QString()) const;
    // The document's history as it stands when a request's points are all
    // taken: saved() compares with it.
    void requestTaken();
    // After the request was written: the document is marked saved as by
    // save(), unless it changed while the save ran.
    void saved(GraphKind kind);
    // The list of a kind emptied and filled with these names, nothing chosen.
    void refill(GraphKind kind, const std::vector<SavedGraphName> &names);
    // refresh() with names already read.
    using AllNames = std::array<std::vector<SavedGraphName>, 3>;
    void refresh(const AllNames &names);
    // The names of every kind (on the worker), in AllGraphKinds' order.
    static AllNames readNames(const GraphStorage &store);
    // A graph read for a load into the document as load() puts it there:
    // its master row and its points as records (loadedPoints(), made where
    // the graph was read).
    void applyLoaded(GraphKind kind, const GraphHeader &header, PointList points);
    // The choice of the list as the last load, fill or undo left it: a load
    // that did not happen puts it back.
    void restoreChoice(GraphKind kind);
    // The question before a delete: false when none is chosen (after telling
    // so) or the user said no.
    bool confirmRemove(GraphKind kind);
    // After the graph was deleted: the chart's graph cleared, the lists named
    // filled with the names read afterwards, the user told.
    void removed(GraphKind kind, qint64 id, const QList<GraphKind> &lists, const AllNames &names);
    // The message of a graph that a list showed and that is gone.
    static QString goneMessage(const QString &name);

    // The ID of the graph chosen in the list, -1 when none is.
    qint64 chosenId(GraphKind kind) const;
    // The graph chosen in the list as the list shows it (ID -1 when none is).
    SavedGraphName chosen(GraphKind kind) const;
    // Chooses the graph with that ID (none when it is not in the list)
    // without loading it.
    void chooseQuietly(GraphKind kind, qint64 id);
    // The rows as saved of the graph chosen in the list, not the points on
    // the chart; nothing when no graph is chosen there or there is no connection.
    // `formula`, when given, receives the graph's formula field.
    std::optional<QList<ReportRow>> chosenRows(GraphKind kind, QString *formula = nullptr) const;

    QComboBox *ComboBoxГр1 = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    QComboBox *ComboBoxГр2 = nullptr;
    QToolButton *SpeedButton13 = nullptr;
    QComboBox *ComboBoxГрафФормул = nullptr;
    QToolButton *SpeedButton14 = nullptr;

signals:
    // A graph was loaded: its master row, for the captions and the report's date.
    void graphLoaded(GraphKind kind, const GraphHeader &header);
    // A saved graph was deleted from the database.
    void graphDeleted(qint64 id);

private:
    // A graph chosen in a list is no longer in the database: the lists are
    // refreshed and the user told so.
    [[noreturn]] void graphGone(const QString &name);
    // After a save or a load of `kind`: the document is marked saved when no
    // other graph holds points changed since their own save or load.
    void markSaved(GraphKind kind);
    // Where each list item keeps its graph's date, beside the ID.
    static constexpr int DateRole = Qt::UserRole + 1;
    GraphDocument &m_document;
    // Per kind, the ID chosen when the list last settled (-1: none).
    qint64 m_settled[3] = { -1, -1, -1 };
    void settle(GraphKind kind) { m_settled[int(kind) - 1] = chosenId(kind); }
    // The document's history when a save request was taken: a save marks
    // the document saved only when nothing changed meanwhile.
    int m_indexAtRequest = -1;
    int m_countAtRequest = -1;
    // Whether the points of graph 1 (also the formula graph) and of graph 2
    // changed since they were last saved or loaded. The history alone cannot
    // tell: one clean mark stands for both graphs.
    bool m_changed[2] = { false, false };
    Hooks m_hooks;
    QList<QPointer<QWidget>> m_made;
};
