// The control tree of the main window: menus, status bar, the tab control with
// its two tabs, the chart, the splash picture and the progress bar.
#include "app/Form_Glavn.h"
#include "app/jobs/JobStatus.h"

#include "app/Icons.h"
#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/controls/WrapButton.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/LayoutParts.h"
#include "app/panels/SavedGraphsPanel.h"
#include "formulas/Functions.h"
#include "plot/GraphChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using Icons::Glyph;

using namespace LayoutParts;

void TForm_Glavn::buildControls()
{
    auto *central = named(new QWidget, QStringLiteral("centralWidget"));
    setCentralWidget(central);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Закладки = named(new QTabWidget, QStringLiteral("Закладки"));
    Закладки->setFixedWidth(561);
    const auto prompts = [this]() -> Prompts & { return *m_prompts; };
    SavedGraphsPanel::Hooks storage;
    storage.store = [this] { return m_store.get(); };
    storage.writable = [this]() -> GraphStorage & { return writableDatabase(); };
    storage.prompts = prompts;
    m_saved = new SavedGraphsPanel(*m_document, std::move(storage), this);
    m_freeForm = new FreeFormPanel(*m_document, *m_saved, prompts);
    m_formula = new FormulaPanel(*m_document, *m_saved, prompts);
    TabItem_grafik_proizvolnyi = m_freeForm;
    TabItem_grafik_formula = m_formula;
    Закладки->addTab(TabItem_grafik_proizvolnyi, QStringLiteral("График произвольный"));
    Закладки->addTab(TabItem_grafik_formula, QStringLiteral("График по формуле"));
    Закладки->setCurrentIndex(0);
    Закладки->setVisible(false);

    // The chart stands at the right edge of the room beside the tabs; when
    // it is wider than that room it scrolls sideways instead of sliding
    // under the tabs, and it is always as high as the room.
    ChartArea = named(new QScrollArea, QStringLiteral("ChartArea"));
    ChartArea->setFrameShape(QFrame::NoFrame);
    ChartArea->setWidgetResizable(true);
    ChartArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ChartArea->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ChartArea->setMinimumWidth(0);
    ChartArea->viewport()->setAutoFillBackground(false);
    Chart1 = new GraphChart;
    Chart1->setFixedWidth(592);
    ChartArea->setWidget(Chart1);
    Chart1->setVisible(false);
    Chart1->setDocument(m_document.get());

    row->addWidget(Закладки);
    row->addWidget(ChartArea, 1);

    // The splash picture and the progress bar float over the window's middle.
    Image1 = named(new QLabel(central), QStringLiteral("Image1"));
    // Not through the pixmap cache, so that the picture goes once the splash has.
    Image1->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/grafiki/splash.png"))));
    Image1->setScaledContents(true);
    Image1->setFixedSize(518, 760);
    Text1 = named(new QLabel(QStringLiteral("База данных графиков v.4"), Image1), QStringLiteral("Text1"));
    Text1->setStyleSheet(QStringLiteral("color: red; font-size: 20pt; font-weight: bold; background: transparent;"));
    Text1->move(16, 760 / 4);
    Text1->adjustSize();

    ProgressBar1 = named(new QProgressBar(central), QStringLiteral("ProgressBar1"));
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setFixedSize(657, 33);
    ProgressBar1->setVisible(false);

    Timer1 = named(new QTimer(this), QStringLiteral("Timer1"));
    Timer1->setInterval(2500);
    // The slides tick at about the screen's refresh rate, so that the eye can
    // follow them (10 units a tick).
    Timer2 = named(new QTimer(this), QStringLiteral("Timer2"));
    Timer2->setInterval(SlideTick);
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer3 = named(new QTimer(this), QStringLiteral("Timer3"));
    Timer3->setInterval(SlideTick);
    Timer3->setTimerType(Qt::PreciseTimer);

    buildMenus();
    buildStatusBar();
}

void TForm_Glavn::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    MenuItem_DB = named(bar->addMenu(QStringLiteral("База Данных")), QStringLiteral("MenuItem_DB"));
    Соединить = named(MenuItem_DB->addAction(Icons::glyph(Glyph::Connect), QStringLiteral("Соединить")),
                      QStringLiteral("Соединить"));
    Соединить->setCheckable(true);
    Соединить->setChecked(false);

    MenuItem_Save = named(bar->addMenu(QStringLiteral("Сохранения")), QStringLiteral("MenuItem_Save"));
    MenuItem_Save->setEnabled(false);
    const QIcon save = Icons::glyph(Glyph::Save);
    const QIcon word = Icons::glyph(Glyph::Word);
    auto add = [this](const QIcon &icon, const QString &text, const QString &name) {
        return named(MenuItem_Save->addAction(icon, text), name);
    };
    СохрВBMP = add(save, QStringLiteral("->Сохранить график в файл bmp"), QStringLiteral("СохрВBMP"));
    СохрКопиюБазы = add(save, QStringLiteral("-->Сохранить копию файла БД"), QStringLiteral("СохрКопиюБазы"));
    MenuItem_save_1_v_bd = add(save, QStringLiteral("Сохранить данные 1-го произвольного графика в БД"),
                               QStringLiteral("MenuItem_save_1_v_bd"));
    MenuItem_save_2_v_bd = add(save, QStringLiteral("Сохранить данные 2-го произвольного графика в БД"),
                               QStringLiteral("MenuItem_save_2_v_bd"));
    MenuItem_save_formula_v_bd = add(save, QStringLiteral("Сохранить данные графика по формуле в БД"),
                                     QStringLiteral("MenuItem_save_formula_v_bd"));
    СохрВWordПроизв = add(word, QStringLiteral("  Сохранить данные произвольных графиков в файл word"),
                          QStringLiteral("СохрВWordПроизв"));
    СохрВWordФормула = add(word, QStringLiteral("  Сохранить данные графиков формул в файл word"),
                           QStringLiteral("СохрВWordФормула"));

    // Points as text, one item per graph; Ctrl+V pastes points into graph 1.
    MenuItem_Save->addSeparator();
    auto perGraph = [this](const QIcon &icon, const QString &text, const QString &name, QAction *&graph1,
                           QAction *&graph2) {
        QMenu *menu = named(MenuItem_Save->addMenu(icon, text), name);
        graph1 = named(menu->addAction(QStringLiteral("График 1")), name + QStringLiteral("_1"));
        graph2 = named(menu->addAction(QStringLiteral("График 2")), name + QStringLiteral("_2"));
        return menu;
    };
    MenuItem_csv_export = perGraph(save, QStringLiteral("Экспорт точек в CSV…"), QStringLiteral("MenuItem_csv_export"),
                                   MenuItem_csv_export_1, MenuItem_csv_export_2);
    MenuItem_csv_import = perGraph(Icons::glyph(Glyph::Plus), QStringLiteral("Импорт точек из CSV…"),
                                   QStringLiteral("MenuItem_csv_import"), MenuItem_csv_import_1, MenuItem_csv_import_2);
    PastePoints = named(new QShortcut(QKeySequence::Paste, this), QStringLiteral("PastePoints"));
    buildPictureActions();

    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y anywhere in the window; a text box
    // keeps them for its own undo while it has the focus.
    MenuItem_Pravka = named(bar->addMenu(QStringLiteral("Правка")), QStringLiteral("MenuItem_Pravka"));
    Отменить = named(MenuItem_Pravka->addAction(QStringLiteral("Отменить")), QStringLiteral("Отменить"));
    Отменить->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Повторить = named(MenuItem_Pravka->addAction(QStringLiteral("Повторить")), QStringLiteral("Повторить"));
    Повторить->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });

    // The chart's zoom; Home stays with a text box that has the focus.
    MenuItem_Vid = named(bar->addMenu(QStringLiteral("Вид")), QStringLiteral("MenuItem_Vid"));
    Увеличить = named(MenuItem_Vid->addAction(QStringLiteral("Увеличить")), QStringLiteral("Увеличить"));
    Увеличить->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) });
    Уменьшить = named(MenuItem_Vid->addAction(QStringLiteral("Уменьшить")), QStringLiteral("Уменьшить"));
    Уменьшить->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ПоказатьВесь
        = named(MenuItem_Vid->addAction(QStringLiteral("Показать весь график")), QStringLiteral("ПоказатьВесь"));
    ПоказатьВесь->setShortcuts({ QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_0) });
    // The same three at the end of the chart's context menu.
    auto *beforeZoom = new QAction(Chart1);
    beforeZoom->setSeparator(true);
    Chart1->addActions({ beforeZoom, Увеличить, Уменьшить, ПоказатьВесь });

    MenuItem_prilojenie = named(bar->addMenu(QStringLiteral("?")), QStringLiteral("MenuItem_prilojenie"));
    MenuItem_o_prilojenii = named(MenuItem_prilojenie->addAction(QStringLiteral("О приложении")),
                                  QStringLiteral("MenuItem_o_prilojenii"));
    MenuItem_versii = named(MenuItem_prilojenie->addAction(QStringLiteral("Версии приложения")),
                            QStringLiteral("MenuItem_versii"));
}

void TForm_Glavn::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar, QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(45);
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);

    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    SpeedButton5 = glyphButton(QStringLiteral("SpeedButton5"), Glyph::BackArrow, QStringLiteral("Расширить поле графика"));
    SpeedButton2 = glyphButton(QStringLiteral("SpeedButton2"), Glyph::ForwardArrow, QStringLiteral("Сузить поле графика"));
    SpeedButton15 = glyphButton(QStringLiteral("SpeedButton15"), Glyph::Plus, QStringLiteral("Шире график"));
    // The line of what the last build did, in the room left of the buttons.
    LabelСостояния = named(new QLabel, QStringLiteral("LabelСостояния"));
    LabelСостояния->setFixedWidth(561);
    row->addWidget(LabelСостояния);
    // The running job, with its bar and "Отмена"; hidden while none runs.
    JobStatus1 = new JobStatus(*m_jobs);
    JobStatus1->setObjectName(QStringLiteral("JobStatus1"));
    row->addWidget(JobStatus1);
    row->addWidget(SpeedButton5);
    // The X and Y under the mouse, beside the chart's narrowing buttons.
    ChartPosition = named(new QLabel, QStringLiteral("ChartPosition"));
    ChartPosition->setContentsMargins(8, 0, 8, 0);
    row->addWidget(ChartPosition, 1);
    row->addWidget(SpeedButton2);
    row->addSpacing(100);
    row->addWidget(SpeedButton15);
    row->addSpacing(100);
    StatusBar1->addWidget(holder, 1);
}
