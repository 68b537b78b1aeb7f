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

QComboBox *TForm_Glavn::graphList(int kind) const
{
    switch (kind) {
    case 1:
        return ComboBoxГр1;
    case 2:
        return ComboBoxГр2;
    default:
        return ComboBoxГрафФормул;
    }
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

    FillGraphList(1);
    FillGraphList(2);
    FillGraphList(3);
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
    for (int kind : {1, 2, 3})
        clearGraphList(kind);
    Соединить->setText(QStringLiteral("Соединить"));
    Соединить->setChecked(false);
    // The check-mark icon of "Соединено" goes too.
    Соединить->setIcon(Icons::glyph(Icons::Glyph::Connect));
}

void TForm_Glavn::FillGraphList(int kind)
{
    QComboBox *list = graphList(kind);
    const auto names = m_store->names(GraphKind(kind));
    // Filling selects nothing and loads nothing.
    const QSignalBlocker quiet(list);
    for (const SavedGraphName &graph : names)
        list->addItem(graph.name, QVariant::fromValue(graph.id));
    list->setCurrentIndex(-1);
}

void TForm_Glavn::clearGraphList(int kind)
{
    QComboBox *list = graphList(kind);
    const QSignalBlocker quiet(list);
    list->clear();
}

void TForm_Glavn::refreshGraphLists()
{
    if (!m_store)
        return;
    for (int kind = 1; kind <= 3; ++kind) {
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

qint64 TForm_Glavn::saveFreeForm(int kind, const PointList &list)
{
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
    header.id = m_store->save(GraphKind(kind), header, points);
    header.kind = kind;
    m_currentGraph = header;
    return header.id;
}

void TForm_Glavn::MenuItem_save_1_v_bdClick()
{
    saveFreeForm(1, PointList1);
    m_prompts->information(QStringLiteral("Сохранено!"));
    clearGraphList(1);
    FillGraphList(1);
}

void TForm_Glavn::MenuItem_save_2_v_bdClick()
{
    saveFreeForm(2, PointList2);
    m_prompts->information(QStringLiteral("Сохранено!"));
    clearGraphList(2);
    FillGraphList(2);
}

void TForm_Glavn::MenuItem_save_formula_v_bdClick()
{
    const PointRef &first = PointList1.at(0);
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
    points.reserve(size_t(PointList1.count()));
    for (const PointRef &p : PointList1)
        points.push_back(savedPoint(*p));
    header.id = m_store->save(GraphKind::Formula, header, points);
    header.kind = 3;
    m_currentGraph = header;
    clearGraphList(3);
    FillGraphList(3);
    m_prompts->information(QStringLiteral("Сохранено!"));
}

// ---- loading -----------------------------------------------------------------

void TForm_Glavn::loadGraph(int kind)
{
    QComboBox *list = graphList(kind);
    if (list->currentIndex() < 0)
        return;
    const qint64 id = list->currentData().value<qint64>();
    const QString name = list->currentText();

    PointList &points = kind == 2 ? PointList2 : PointList1;
    ChartGraph *series = kind == 2 ? График2 : График1;
    if (kind == 3) { // a formula graph takes the whole chart
        PointList2.clear();
        Chart1->clear(График2);
    }
    clearGraph(points, series);

    SavedGraph graph;
    try {
        graph = m_store->load(id);
    } catch (const GraphMissingError &) {
        graphGone(name);
    }
    const GraphHeader &h = graph.header;
    m_currentGraph = h;
    Chart1->addTitleLine(h.name + QStringLiteral(" от ") + h.dat);
    Chart1->addFootLine(h.opisanie);
    // The title edit reports a change only when the name differs, and then
    // its handler replaces the title by the name alone.
    (kind == 3 ? EditНазГрафФор : НазвГраф1)->setEditText(h.name);
    (kind == 3 ? ПояснКГрафФор : ПояснениеГраф1)->appendLine(h.opisanie);
    if (kind != 3) {
        ОсьХ->setEditText(h.nazvanieX);
        ОсьY->setEditText(h.nazvanieY);
    }

    // Loaded points carry their graph's texts, so saving them again keeps them.
    appendLoadedPoints(points, graph);
    Chart1->refill(series, points);
}

void TForm_Glavn::ComboBoxГр1Change()
{
    loadGraph(1);
}

void TForm_Glavn::ComboBoxГр2Change()
{
    loadGraph(2);
}

void TForm_Glavn::ComboBoxГрафФормулChange()
{
    loadGraph(3);
}

// ---- deleting ------------------------------------------------------------------

void TForm_Glavn::deleteGraph(int kind, std::initializer_list<int> refill)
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

    clearGraph(kind == 2 ? PointList2 : PointList1, kind == 2 ? График2 : График1);
    for (int k : refill) {
        clearGraphList(k);
        FillGraphList(k);
    }
    m_prompts->information(QStringLiteral("График удалён!"));
}

void TForm_Glavn::SpeedButton13Click()
{
    deleteGraph(2, {1, 2});
}

void TForm_Glavn::SpeedButton7Click(QObject *sender)
{
    if (sender == SpeedButton7)
        deleteGraph(1, {1, 3}); // the graph chosen in the list beside it
    else
        deleteGraph(3, {3});
}
