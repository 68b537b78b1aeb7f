// The database: connecting and dropping the connection; saving, loading and
// deleting graphs are the saved-graphs panel's, the handlers hand them on.
#include "app/Form_Glavn.h"

#include "app/Icons.h"
#include "app/RefreshThrottle.h"
#include "app/controls/ChangeEdit.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Prompts.h"
#include "plot/GraphChart.h"
#include "storage/OpenStorage.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

void TForm_Glavn::СоединитьClick()
{
    // The menu item shows its check mark only once connected.
    Соединить->setChecked(bool(m_store));
    if (m_store)
        throw AppError(QStringLiteral("Соединение с базой данных уже установлено."));
    // The file in AppDir, or the server GRAFIKI_DB_URL names. A file of the
    // old encryption format is upgraded first, its old copy kept beside the
    // backup copy.
    OpenedStorage opened = openStorage(AppDir);
    m_store = std::move(opened.store);
    // Another program on the same server saved or deleted graphs: the lists
    // follow, at most four times a second, when the window is free.
    if (!m_listRefresh)
        m_listRefresh = new RefreshThrottle([this] { return busy(); },
            [this] { run([this] { m_saved->refresh(); }); }, this);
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
    const QString connected = QStringLiteral("Соединение установлено.");
    m_prompts->information(opened.notice.isEmpty() ? connected : opened.notice + QStringLiteral("\n\n") + connected);

    for (GraphKind kind : AllGraphKinds)
        FillGraphList(kind);
    MenuItem_Save->setEnabled(true);
}

bool TForm_Glavn::busy() const
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || QApplication::overrideCursor() || QApplication::mouseButtons() != Qt::NoButton;
}

void TForm_Glavn::checkFinished(const QString &damage)
{
    if (damage.isEmpty())
        return;
    // A backup waits for the check and refuses a damaged file with its own message.
    if (m_backupRunning) {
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
    m_saved->fill(kind);
}

// ---- saving: the saved-graphs panel writes, the handlers tell and refill ----

void TForm_Glavn::MenuItem_save_1_v_bdClick()
{
    m_currentGraph = m_saved->save(GraphKind::Free1, m_freeForm->ОсьХ->text(), m_freeForm->ОсьY->text());
    m_prompts->information(QStringLiteral("Сохранено!"));
    m_saved->refill(GraphKind::Free1);
}

void TForm_Glavn::MenuItem_save_2_v_bdClick()
{
    m_currentGraph = m_saved->save(GraphKind::Free2, m_freeForm->ОсьХ->text(), m_freeForm->ОсьY->text());
    m_prompts->information(QStringLiteral("Сохранено!"));
    m_saved->refill(GraphKind::Free2);
}

void TForm_Glavn::MenuItem_save_formula_v_bdClick()
{
    m_currentGraph = m_saved->save(GraphKind::Formula);
    m_saved->refill(GraphKind::Formula);
    m_prompts->information(QStringLiteral("Сохранено!"));
}

// ---- loading and deleting: the saved-graphs panel ----------------------------

void TForm_Glavn::ComboBoxГр1Change()
{
    m_saved->load(GraphKind::Free1);
}

void TForm_Glavn::ComboBoxГр2Change()
{
    m_saved->load(GraphKind::Free2);
}

void TForm_Glavn::ComboBoxГрафФормулChange()
{
    m_saved->load(GraphKind::Formula);
}

void TForm_Glavn::SpeedButton13Click()
{
    m_saved->remove(GraphKind::Free2, { GraphKind::Free1, GraphKind::Free2 });
}

void TForm_Glavn::SpeedButton7Click(QObject *sender)
{
    if (sender == m_saved->SpeedButton7) // the graph chosen in the list beside it
        m_saved->remove(GraphKind::Free1, { GraphKind::Free1, GraphKind::Formula });
    else
        m_saved->remove(GraphKind::Formula, { GraphKind::Formula });
}
