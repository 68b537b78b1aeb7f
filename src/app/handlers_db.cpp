// The database: connecting, the lists of saved graphs, saving, loading and
// deleting graphs. Every list item carries its graph's ID, so a load and a
// delete act on exactly the graph the user chose.
#include "app/Form_Glavn.h"

#include "app/Icons.h"
#include "app/LoadedPoints.h"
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

QComboBox *TForm_Glavn::graphList(GraphKind kind) const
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
    connect(m_store.get(), &GraphStorage::changedElsewhere, this, [this] { run([this] { refreshGraphLists(); }); });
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
        throw AppError(QStringLiteral("Нет соединения с базой данных: выберите «Соединить» в меню «База Данных»."));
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
        clearGraphList(kind);
    Соединить->setText(QStringLiteral("Соединить"));
    Соединить->setChecked(false);
    // The check-mark icon of "Соединено" goes too.
    Соединить->setIcon(Icons::glyph(Icons::Glyph::Connect));
}

void TForm_Glavn::FillGraphList(GraphKind kind)
{
    QComboBox *list = graphList(kind);
    const auto names = m_store->names(kind);
    // Filling selects nothing and loads nothing.
    const QSignalBlocker quiet(list);
    for (const SavedGraphName &graph : names)
        list->addItem(graph.name, QVariant::fromValue(graph.id));
    list->setCurrentIndex(-1);
}

void TForm_Glavn::clearGraphList(GraphKind kind)
{
    QComboBox *list = graphList(kind);
    const QSignalBlocker quiet(list);
    list->clear();
}

void TForm_Glavn::refreshGraphLists()
{
    if (!m_store)
        return;
    for (GraphKind kind : AllGraphKinds) {
        QComboBox *list = graphList(kind);
        const QVariant chosen = list->currentIndex() >= 0 ? list->currentData() : QVariant();
        clearGraphList(kind);
        FillGraphList(kind);
        if (chosen.isValid()) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(list->findData(chosen));
        }
    }
}

void TForm_Glavn::graphGone(const QString &name)
{
    refreshGraphLists();
    throw AppError(QStringLiteral("Графика «%1» больше нет в базе данных: его удалили в другой программе. "
                                  "Списки сохранённых графиков обновлены.")
                       .arg(name));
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
    header.nazvanieX = ОсьХ->text();
    header.nazvanieY = ОсьY->text();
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
    clearGraphList(GraphKind::Free1);
    FillGraphList(GraphKind::Free1);
}

void TForm_Glavn::MenuItem_save_2_v_bdClick()
{
    saveFreeForm(GraphKind::Free2);
    m_prompts->information(QStringLiteral("Сохранено!"));
    clearGraphList(GraphKind::Free2);
    FillGraphList(GraphKind::Free2);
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
    clearGraphList(GraphKind::Formula);
    FillGraphList(GraphKind::Formula);
    m_prompts->information(QStringLiteral("Сохранено!"));
}

// ---- loading -----------------------------------------------------------------

void TForm_Glavn::loadGraph(GraphKind kind)
{
    QComboBox *list = graphList(kind);
    if (list->currentIndex() < 0)
        return;
    const qint64 id = list->currentData().value<qint64>();
    const QString name = list->currentText();

    // One command: the clearing, the captions and the points. The graph is
    // cleared before it is read, also when it is no longer there.
    const GraphDocument::Change change = m_document->change(QStringLiteral("загрузка графика"));
    if (kind == GraphKind::Formula) // a formula graph takes the whole chart
        m_document->clearGraph(GraphKind::Free2);
    m_document->clearGraph(kind);

    SavedGraph graph;
    try {
        graph = m_store->load(id);
    } catch (const GraphMissingError &) {
        graphGone(name);
    }
    const GraphHeader &h = graph.header;
    m_currentGraph = h;
    // Loaded points carry their graph's texts, so saving them again keeps them.
    m_document->loadGraph(kind, h.name + QStringLiteral(" от ") + h.dat, h.opisanie, loadedPoints(graph));
    // The title edit reports a change only when the name differs, and then
    // its handler replaces the title by the name alone.
    const bool formula = kind == GraphKind::Formula;
    (formula ? EditНазГрафФор : НазвГраф1)->setEditText(h.name);
    (formula ? ПояснКГрафФор : ПояснениеГраф1)->appendLine(h.opisanie);
    if (!formula) {
        ОсьХ->setEditText(h.nazvanieX);
        ОсьY->setEditText(h.nazvanieY);
    }
}

void TForm_Glavn::ComboBoxГр1Change()
{
    loadGraph(GraphKind::Free1);
}

void TForm_Glavn::ComboBoxГр2Change()
{
    loadGraph(GraphKind::Free2);
}

void TForm_Glavn::ComboBoxГрафФормулChange()
{
    loadGraph(GraphKind::Formula);
}

// ---- deleting ------------------------------------------------------------------

void TForm_Glavn::deleteGraph(GraphKind kind, std::initializer_list<GraphKind> refill)
{
    QComboBox *list = graphList(kind);
    if (list->currentIndex() < 0) {
        m_prompts->information(QStringLiteral("Вы не выбрали график из списка!"));
        throw SilentAbort();
    }
    if (!m_prompts->confirm(QStringLiteral("Удалить график из базы?")))
        return;
    writableDatabase();
    const qint64 id = list->currentData().value<qint64>();
    try {
        m_store->remove(id); // its points go with it
    } catch (const GraphMissingError &) {
        graphGone(list->currentText());
    }
    if (m_currentGraph && m_currentGraph->id == id)
        m_currentGraph.reset();

    m_document->clearGraph(kind);
    for (GraphKind k : refill) {
        clearGraphList(k);
        FillGraphList(k);
    }
    m_prompts->information(QStringLiteral("График удалён!"));
}

void TForm_Glavn::SpeedButton13Click()
{
    deleteGraph(GraphKind::Free2, {GraphKind::Free1, GraphKind::Free2});
}

void TForm_Glavn::SpeedButton7Click(QObject *sender)
{
    if (sender == SpeedButton7)
        deleteGraph(GraphKind::Free1, {GraphKind::Free1, GraphKind::Formula}); // the graph chosen in the list beside it
    else
        deleteGraph(GraphKind::Formula, {GraphKind::Formula});
}
