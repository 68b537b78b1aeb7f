// The database: connecting and saving; loading and deleting are the
// saved-graphs panel's, the handlers hand them on.
#include "app/Form_Glavn.h"

#include "app/Icons.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "app/controls/ChangeEdit.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "plot/GraphChart.h"
#include "storage/OpenStorage.h"

#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalBlocker>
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
    // Another program on the same server saved or deleted graphs.
    connect(m_store.get(), &GraphStorage::changedElsewhere, this, [this] { run([this] { m_saved->refresh(); }); });
    // The connect itself checked what costs the same whatever the file's
    // size; every page is read on a thread of its own once the window is
    // ready (also when filling the lists fails), and damage is told then.
    connect(m_store.get(), &GraphStorage::checkFinished, this, &TForm_Glavn::checkFinished);
    const auto checkAfterwards = qScopeGuard([store = m_store.get()] { store->checkInBackground(); });
    if (!opened.notice.isEmpty())
        m_prompts->information(opened.notice);

    Соединить->setText(QStringLiteral("Соединено"));
    Соединить->setChecked(true);
    // A menu item with an icon shows no separate check mark: the icon
    // becomes the mark.
    Соединить->setIcon(QIcon(QStringLiteral(":/grafiki/check.png")));
    Закладки->setVisible(true);
    Chart1->setVisible(true);
    // The chart fills the rest of the window's width beside the panel.
    Chart1->setFixedWidth(std::max(0, roomWidth() - Закладки->width()));
    m_prompts->information(QStringLiteral("Соединение установлено."));

    for (GraphKind kind : AllGraphKinds)
        FillGraphList(kind);
    MenuItem_Save->setEnabled(true);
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

// ---- saving ----------------------------------------------------------------

namespace {

SavedPoint savedPoint(const TPointG &p)
{
    return SavedPoint{p.Koordin_X, p.Koordin_Y, p.Cvet};
}

} // namespace

qint64 TForm_Glavn::saveFreeForm(GraphKind kind)
{
    const PointList &list = m_document->points(kind);
    const PointRef &first = list.at(0); // an empty graph fails here, before anything is written
    writableDatabase();
    GraphHeader header;
    header.opisanie = first->Opisanie;
    header.dat = first->Dat;
    header.name = first->Name_Grafika;
    header.nazvanieX = m_freeForm->ОсьХ->text();
    header.nazvanieY = m_freeForm->ОсьY->text();
    std::vector<SavedPoint> points;
    points.reserve(size_t(list.count()));
    for (const PointRef &p : list)
        points.push_back(savedPoint(*p));
    header.id = m_store->save(kind, header, points);
    header.kind = int(kind);
    m_currentGraph = header;
    m_document->markSaved();
    return header.id;
}

void TForm_Glavn::MenuItem_save_1_v_bdClick()
{
    saveFreeForm(GraphKind::Free1);
    m_prompts->information(QStringLiteral("Сохранено!"));
    m_saved->clear(GraphKind::Free1);
    m_saved->fill(GraphKind::Free1);
}

void TForm_Glavn::MenuItem_save_2_v_bdClick()
{
    saveFreeForm(GraphKind::Free2);
    m_prompts->information(QStringLiteral("Сохранено!"));
    m_saved->clear(GraphKind::Free2);
    m_saved->fill(GraphKind::Free2);
}

void TForm_Glavn::MenuItem_save_formula_v_bdClick()
{
    const PointList &list = m_document->points(GraphKind::Formula);
    const PointRef &first = list.at(0);
    writableDatabase();
    GraphHeader header;
    header.opisanie = first->Opisanie;
    header.dat = first->Dat;
    header.name = first->Name_Grafika;
    header.formula = first->Формула;
    // Every entry of the list in list order, doubles included: an involute
    // stands in the list twice per point, and loading it back must draw the
    // very line that was saved.
    std::vector<SavedPoint> points;
    points.reserve(size_t(list.count()));
    for (const PointRef &p : list)
        points.push_back(savedPoint(*p));
    header.id = m_store->save(GraphKind::Formula, header, points);
    header.kind = int(GraphKind::Formula);
    m_currentGraph = header;
    m_document->markSaved();
    m_saved->clear(GraphKind::Formula);
    m_saved->fill(GraphKind::Formula);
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
    m_saved->remove(GraphKind::Free2, {GraphKind::Free1, GraphKind::Free2});
}

void TForm_Glavn::SpeedButton7Click(QObject *sender)
{
    if (sender == m_saved->SpeedButton7) // the graph chosen in the list beside it
        m_saved->remove(GraphKind::Free1, {GraphKind::Free1, GraphKind::Formula});
    else
        m_saved->remove(GraphKind::Formula, {GraphKind::Formula});
}
