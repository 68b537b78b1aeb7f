// The database: connecting and dropping the connection; saving, loading and
// deleting graphs are the saved-graphs panel's, the handlers hand them on.
#include "app/Form_Glavn.h"

#include "app/Icons.h"
#include "app/LoadedPoints.h"
#include "app/PointsSnapshot.h"
#include "app/RefreshThrottle.h"
#include "app/controls/ChangeEdit.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "plot/GraphChart.h"
#include "storage/OpenStorage.h"
#include "app/jobs/JobRunner.h"
#include "common/JobProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <algorithm>

// What the connect's job hands over: the storage, made on the worker and
// moved to the window's thread, and the lists of every kind.
struct TForm_Glavn::Connected {
    OpenedStorage opened;
    SavedGraphsPanel::AllNames names;
    std::exception_ptr namesFailed; // connected, but the lists could not be read
};

void TForm_Glavn::СоединитьClick()
{
    // The menu item shows its check mark only once connected.
    Соединить->setChecked(bool(m_store));
    if (m_store)
        throw AppError(QStringLiteral("Соединение с базой данных уже установлено."));
    // The file in AppDir, or the server GRAFIKI_DB_URL names, opened on a
    // worker: a server that does not answer leaves the window alive. A file
    // of the old encryption format is upgraded first, its old copy kept
    // beside the backup copy.
    // The settings as they are now, read here: the worker's thread must not
    // read the environment that this one may change.
    const QString appDir = AppDir;
    const QString url = Settings::databaseUrl();
    const QString password = Settings::databasePassword();
    QThread *window = thread();
    m_jobs->start(
        JobKind::Database, QStringLiteral("Соединение с базой…"),
        [appDir, url, password, window] {
            auto result = std::make_shared<Connected>();
            result->opened = openStorage(appDir, url, password);
            JobProgress::checkCancelled(); // the connection closes here, on the worker
            try {
                result->names = SavedGraphsPanel::readNames(*result->opened.store);
            } catch (const AppError &) {
                result->namesFailed = std::current_exception();
            }
            JobProgress::checkCancelled();
            result->opened.store->handOverTo(window);
            return result;
        },
        [this](JobOutcome<std::shared_ptr<Connected>> &outcome) {
            run([&] { connected(*outcome.get()); });
        });
    afterStart();
}

void TForm_Glavn::connected(Connected &result)
{
    m_store = std::move(result.opened.store);
    // Another program on the same server saved or deleted graphs: the lists
    // follow, at most four times a second, when the window is free.
    if (!m_listRefresh)
        m_listRefresh = new RefreshThrottle([this] { return busy(); }, [this] { run([this] { refreshLists(); }); }, this);
    connect(m_store.get(), &GraphStorage::changedElsewhere, m_listRefresh, &RefreshThrottle::request);
    // The connect itself checked what costs the same whatever the file's
    // size; every page is read on a thread of its own once the window is
    // ready (also when filling the lists fails), and damage is told then.
    connect(m_store.get(), &GraphStorage::checkFinished, this, &TForm_Glavn::checkFinished);
    const auto checkAfterwards = qScopeGuard([store = m_store.get()] { store->checkInBackground(); });

    Соединить->setText(QStringLiteral("Соединено"));
    Соединить->setChecked(true);
    // A menu item with an icon shows no separate check mark: the icon
    // becomes the mark.
    Соединить->setIcon(QIcon(QStringLiteral(":/grafiki/check.png")));
    Закладки->setVisible(true);
    Chart1->setVisible(true);
    // The chart fills the rest of the window's width beside the panel.
    Chart1->setFixedWidth(std::max(0, roomWidth() - Закладки->width()));
    // A file upgraded from the old format is told in the same box.
    const QString connectedText = QStringLiteral("Соединение установлено.");
    m_prompts->information(result.opened.notice.isEmpty()
            ? connectedText
            : result.opened.notice + QStringLiteral("\n\n") + connectedText);

    if (result.namesFailed)
        std::rethrow_exception(result.namesFailed);
    for (GraphKind kind : AllGraphKinds)
        m_saved->refill(kind, result.names[std::size_t(kind) - 1]);
    MenuItem_Save->setEnabled(true);
}

void TForm_Glavn::waitForJobs()
{
    m_jobs->waitForAll();
}

void TForm_Glavn::afterStart()
{
    if (m_handlersWait)
        waitForJobs();
}

void TForm_Glavn::refreshLists()
{
    if (!m_store)
        return;
    // Another database job first: the lists are read again after it.
    if (m_jobs->isRunning(JobKind::Database)) {
        if (m_listRefresh)
            m_listRefresh->request();
        return;
    }
    databaseJob(
        QStringLiteral("Обновление списков графиков…"),
        [](GraphStorage &store) { return SavedGraphsPanel::readNames(store); },
        [this](JobOutcome<SavedGraphsPanel::AllNames> &outcome) {
            if (m_listRefresh)
                m_listRefresh->refreshed();
            m_saved->refresh(outcome.get());
        });
}

void TForm_Glavn::graphGone(const QString &name)
{
    refreshLists();
    throw AppError(SavedGraphsPanel::goneMessage(name));
}

void TForm_Glavn::tellUntoldDamage()
{
    if (m_backupRunning || !std::exchange(m_damageUntold, false))
        return;
    // After the job's own message.
    QMetaObject::invokeMethod(this, [this] {
        if (m_store && !m_store->isLent())
            checkFinished(m_store->damage());
    }, Qt::QueuedConnection);
}

bool TForm_Glavn::busy() const
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || QApplication::overrideCursor() || QApplication::mouseButtons() != Qt::NoButton
        || m_jobs->isRunning(JobKind::Database);
}

void TForm_Glavn::checkFinished(const QString &damage)
{
    if (damage.isEmpty())
        return;
    // A backup waits for the check and refuses a damaged file with its own
    // message; a job that has the connection is let finish first.
    if (m_backupRunning || (m_store && m_store->isLent())) {
        m_damageUntold = true;
        return;
    }
    showError(damage);
}

GraphStorage &TForm_Glavn::writableDatabase()
{
    if (!m_store)
        throw NotConnectedError();
    try {
        m_store->ensureSameFile();
    } catch (const FileReplacedError &) {
        dropConnection();
        throw;
    }
    return *m_store;
}

void TForm_Glavn::dropConnection()
{
    // A job still using the connection is stopped first.
    m_jobs->cancelAndWait(JobKind::Database);
    m_currentGraph.reset();
    m_store.reset();
    for (GraphKind kind : AllGraphKinds)
        m_saved->clear(kind);
    Соединить->setText(QStringLiteral("Соединить"));
    Соединить->setChecked(false);
    // The check-mark icon of "Соединено" goes too.
    Соединить->setIcon(Icons::glyph(Icons::Glyph::Connect));
}

void TForm_Glavn::FillGraphList(GraphKind kind)
{
    if (!m_store)
        return; // not connected: nothing saved to show
    databaseJob(
        QStringLiteral("Чтение списка графиков…"), [kind](GraphStorage &store) { return store.names(kind); },
        [this, kind](JobOutcome<std::vector<SavedGraphName>> &outcome) { m_saved->refill(kind, outcome.get()); });
}

// ---- saving: the points are taken now, written on a worker; then the
// handlers tell and refill ----

void TForm_Glavn::saveToDatabase(GraphKind kind)
{
    const auto header = [this, kind] {
        return kind == GraphKind::Formula
            ? m_saved->saveHeader(kind)
            : m_saved->saveHeader(kind, m_freeForm->ОсьХ->text(), m_freeForm->ОсьY->text());
    };
    auto request = std::make_shared<SavedGraphsPanel::SaveRequest>(header());
    writableDatabase();
    // The points are copied here a slice at a time while the job waits for
    // them; the header is taken again whenever the copy starts over.
    auto *snapshot = new PointsSnapshot(
        *m_document, kind, [request, header] { *request = header(); }, [this] { m_saved->requestTaken(); }, this);
    const QPointer<PointsSnapshot> copying(snapshot);
    auto dropCopy = qScopeGuard([copying] { delete copying.data(); });
    databaseJob(
        QStringLiteral("Сохранение графика…"),
        [request, points = snapshot->handOver()](GraphStorage &store) {
            request->points = points->take();
            request->header.id = store.save(request->kind, request->header, request->points);
            // Saved: from here on the job is done whatever happens, and the
            // list is read again only if it can be.
            const JobProgress::Scope uncancellable(nullptr);
            std::optional<std::vector<SavedGraphName>> names;
            try {
                names = store.names(request->kind);
            } catch (const AppError &) {
            }
            return names;
        },
        [this, request, copying](JobOutcome<std::optional<std::vector<SavedGraphName>>> &outcome) {
            delete copying.data(); // cancelled or failed before the copy was whole
            const auto &names = outcome.get();
            const GraphKind kind = request->kind;
            m_currentGraph = request->header;
            m_saved->saved(kind);
            const auto refill = [&] {
                if (names)
                    m_saved->refill(kind, *names);
                else
                    refreshLists();
            };
            if (kind == GraphKind::Formula)
                refill();
            m_prompts->information(QStringLiteral("Сохранено!"));
            if (kind != GraphKind::Formula)
                refill();
        });
    dropCopy.dismiss();
}

void TForm_Glavn::MenuItem_save_1_v_bdClick()
{
    saveToDatabase(GraphKind::Free1);
}

void TForm_Glavn::MenuItem_save_2_v_bdClick()
{
    saveToDatabase(GraphKind::Free2);
}

void TForm_Glavn::MenuItem_save_formula_v_bdClick()
{
    saveToDatabase(GraphKind::Formula);
}

// ---- loading and deleting: read and written on a worker, the document
// changed here once the graph is all there ----

void TForm_Glavn::loadFromDatabase(GraphKind kind)
{
    if (m_saved->list(kind)->currentIndex() < 0)
        return;
    if (!m_store)
        throw NotConnectedError();
    const SavedGraphName listed = m_saved->chosen(kind);
    databaseJob(
        QStringLiteral("Загрузка графика…"),
        [listed](GraphStorage &store) {
            // Another program's changes refresh the lists afterwards; the
            // graph read is the one chosen, or none.
            store.lookForChanges();
            const SavedGraph graph = store.loadListed(listed);
            // The records are made here too: a million of them would hold
            // the window for a second.
            auto loaded = std::make_shared<LoadedGraph>(LoadedGraph { graph.header, loadedPoints(graph) });
            JobProgress::checkCancelled(); // a cancel while they were made still counts
            return loaded;
        },
        [this, kind, listed](JobOutcome<std::shared_ptr<LoadedGraph>> &outcome) {
            // Cancelled: the list shows what the chart shows.
            if (outcome.cancelled())
                m_saved->restoreChoice(kind);
            std::shared_ptr<LoadedGraph> graph;
            try {
                graph = outcome.get();
            } catch (const GraphMissingError &) {
                graphGone(listed.name);
            }
            // A million points' first frame would hold the window.
            Chart1->drawNextFrameAside();
            m_saved->applyLoaded(kind, graph->header, std::move(graph->points));
        });
}

void TForm_Glavn::ComboBoxГр1Change()
{
    loadFromDatabase(GraphKind::Free1);
}

void TForm_Glavn::ComboBoxГр2Change()
{
    loadFromDatabase(GraphKind::Free2);
}

void TForm_Glavn::ComboBoxГрафФормулChange()
{
    loadFromDatabase(GraphKind::Formula);
}

void TForm_Glavn::removeFromDatabase(GraphKind kind, const QList<GraphKind> &lists)
{
    if (!m_saved->confirmRemove(kind))
        return;
    writableDatabase();
    const SavedGraphName listed = m_saved->chosen(kind);
    struct Removed {
        std::optional<SavedGraphsPanel::AllNames> names;
    };
    databaseJob(
        QStringLiteral("Удаление графика…"),
        [listed](GraphStorage &store) {
            store.lookForChanges();
            store.removeListed(listed); // its points go with it
            const JobProgress::Scope uncancellable(nullptr); // deleted: the job is done
            Removed removed;
            try {
                removed.names = SavedGraphsPanel::readNames(store);
            } catch (const AppError &) {
            }
            return removed;
        },
        [this, kind, lists, listed](JobOutcome<Removed> &outcome) {
            Removed removed;
            try {
                removed = outcome.get();
            } catch (const GraphMissingError &) {
                graphGone(listed.name);
            }
            m_saved->removed(kind, listed.id, lists, removed.names.value_or(SavedGraphsPanel::AllNames {}));
            if (!removed.names)
                refreshLists();
        });
}

void TForm_Glavn::SpeedButton13Click()
{
    removeFromDatabase(GraphKind::Free2, { GraphKind::Free1, GraphKind::Free2 });
}

void TForm_Glavn::SpeedButton7Click(QObject *sender)
{
    if (sender == m_saved->SpeedButton7) // the graph chosen in the list beside it
        removeFromDatabase(GraphKind::Free1, { GraphKind::Free1, GraphKind::Formula });
    else
        removeFromDatabase(GraphKind::Formula, { GraphKind::Formula });
}
