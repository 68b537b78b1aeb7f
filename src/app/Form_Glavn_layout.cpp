// The control tree of the main window: menus, status bar, the tab control with
// its two tabs, the chart, the splash picture and the progress bar.
#include "app/Form_Glavn.h"

#include "app/Icons.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/LayoutParts.h"
#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/controls/WrapButton.h"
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
    m_freeForm = new FreeFormPanel(*m_document, [this]() -> Prompts & { return *m_prompts; });
    TabItem_grafik_proizvolnyi = m_freeForm;
    УпрГраф = m_freeForm->УпрГраф;
    GroupBox3 = m_freeForm->GroupBox3;
    НазвГраф1 = m_freeForm->НазвГраф1;
    ПояснениеГраф1 = m_freeForm->ПояснениеГраф1;
    Label9 = m_freeForm->Label9;
    TrackBar1 = m_freeForm->TrackBar1;
    Label6 = m_freeForm->Label6;
    Switch2D_3D = m_freeForm->Switch2D_3D;
    ОсьХ = m_freeForm->ОсьХ;
    ОсьY = m_freeForm->ОсьY;
    Button7 = m_freeForm->Button7;
    GroupBox4 = m_freeForm->GroupBox4;
    Label2 = m_freeForm->Label2;
    ComboBoxГр1 = m_freeForm->ComboBoxГр1;
    SpeedButton7 = m_freeForm->SpeedButton7;
    ComboBoxГр2 = m_freeForm->ComboBoxГр2;
    SpeedButton13 = m_freeForm->SpeedButton13;
    ВклВыклТочкиПроизв = m_freeForm->ВклВыклТочкиПроизв;
    GroupBox2 = m_freeForm->GroupBox2;
    Label1 = m_freeForm->Label1;
    NumberBox2 = m_freeForm->NumberBox2;
    Label4 = m_freeForm->Label4;
    NumberBox3 = m_freeForm->NumberBox3;
    SpeedButton3 = m_freeForm->SpeedButton3;
    SpeedButton6 = m_freeForm->SpeedButton6;
    SpeedButton4 = m_freeForm->SpeedButton4;
    Label17 = m_freeForm->Label17;
    NE_X2 = m_freeForm->NE_X2;
    Label18 = m_freeForm->Label18;
    NE_Y2 = m_freeForm->NE_Y2;
    SpeedButton10 = m_freeForm->SpeedButton10;
    SpeedButton11 = m_freeForm->SpeedButton11;
    SpeedButton12 = m_freeForm->SpeedButton12;
    Label8 = m_freeForm->Label8;
    ColorComboBox1 = m_freeForm->ColorComboBox1;
    TabItem_grafik_formula = buildFormulaTab();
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
    Image1->setPixmap(QPixmap(QStringLiteral(":/grafiki/splash.png")));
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
    row->addSpacing(561);
    row->addWidget(SpeedButton5);
    row->addStretch(1);
    row->addWidget(SpeedButton2);
    row->addSpacing(100);
    row->addWidget(SpeedButton15);
    row->addSpacing(100);
    StatusBar1->addWidget(holder, 1);
}

QWidget *TForm_Glavn::buildFormulaTab()
{
    auto *content = new QWidget;
    auto *tabLayout = new QVBoxLayout(content);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    GroupBox5 = groupBox(QStringLiteral("GroupBox5"), QStringLiteral("Управление графиком:"), true);
    tabLayout->addWidget(GroupBox5);
    auto *outer = new QVBoxLayout(GroupBox5);
    outer->setContentsMargins(6, 25, 6, 6);

    GroupBox7 = groupBox(QStringLiteral("GroupBox7"), QStringLiteral("Добавление надписей и свойств графика"));
    auto *g7 = new QGridLayout(GroupBox7);
    EditНазГрафФор = new ChangeEdit(QStringLiteral("EditНазГрафФор"), QStringLiteral("Название графика:"));
    ПояснКГрафФор = new Memo(QStringLiteral("ПояснКГрафФор"), QStringLiteral("Пояснения под графиком:"));
    ПояснКГрафФор->setFixedHeight(73);
    Label15 = label(QStringLiteral("Label15"), QStringLiteral("Выберите сохранённый график:"));
    ComboBoxГрафФормул = savedList(QStringLiteral("ComboBoxГрафФормул"));
    SpeedButton14 = glyphButton(QStringLiteral("SpeedButton14"), Glyph::Delete, QStringLiteral("Удалить график"), 34);
    Label12 = label(QStringLiteral("Label12"), QStringLiteral("Отображение 2D/3D:"));
    Switch2 = new Switch(QStringLiteral("Switch2"));
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Толщина лиии графика:"));
    TrackBar2 = trackBar(QStringLiteral("TrackBar2"));
    Button1 = pictureButton(QStringLiteral("Button1"));
    g7->addWidget(EditНазГрафФор, 0, 0, 1, 3);
    g7->addWidget(ПояснКГрафФор, 1, 0, 1, 3);
    g7->addWidget(Label15, 2, 0, 1, 3);
    g7->addWidget(ComboBoxГрафФормул, 3, 0, 1, 2);
    g7->addWidget(SpeedButton14, 3, 2);
    auto *lookRow2 = new QHBoxLayout;
    lookRow2->addWidget(Label12);
    lookRow2->addWidget(Switch2);
    lookRow2->addStretch(1);
    g7->addLayout(lookRow2, 4, 0, 1, 3);
    auto *widthRow2 = new QHBoxLayout;
    widthRow2->addWidget(Label11);
    widthRow2->addWidget(TrackBar2, 1);
    g7->addLayout(widthRow2, 5, 0, 1, 3);
    g7->addWidget(Button1, 6, 0, 1, 3);
    GroupBox7->setFixedHeight(360);
    outer->addWidget(GroupBox7);

    GroupBox8 = groupBox(QStringLiteral("GroupBox8"), QStringLiteral("Работа с формулами"));
    auto *g8 = new QGridLayout(GroupBox8);
    Label13 = label(QStringLiteral("Label13"), QStringLiteral("Выберите формулу:"));
    ComboBoxFun = named(new QComboBox, QStringLiteral("ComboBoxFun"));
    ComboBoxFun->addItems(formulas::functionNames()); // the function table's own names
    ComboBoxFun->setCurrentIndex(-1);
    ComboBoxFun->setPlaceholderText(QStringLiteral(" "));
    ВклВыклТочкиФормулы = marksBox(QStringLiteral("ВклВыклТочкиФормулы"));
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("Цвет графика и точек:"));
    ColorComboBox2 = new ColorComboBox(QStringLiteral("ColorComboBox2"), 0xFF00FFFF);
    g8->addWidget(Label13, 0, 0);
    g8->addWidget(ComboBoxFun, 0, 1);
    g8->addWidget(ВклВыклТочкиФормулы, 1, 0, 1, 2);
    g8->addWidget(Label10, 2, 0);
    g8->addWidget(ColorComboBox2, 2, 1);
    GroupBox8->setFixedHeight(152);
    outer->addWidget(GroupBox8);

    GroupBox6 = groupBox(QStringLiteral("GroupBox6"), QStringLiteral("Добавление точек графика:"));
    auto *g6 = new QVBoxLayout(GroupBox6);
    ЗакладкиФормул = named(new QTabWidget, QStringLiteral("ЗакладкиФормул"));
    ЗакладкиФормул->setFixedHeight(248);

    Формулы = named(new QWidget, QStringLiteral("Формулы"));
    auto *f = new QGridLayout(Формулы);
    LabelНачХ = label(QStringLiteral("LabelНачХ"), QStringLiteral("Начальное значение Х:"));
    NE_X = new NumberBox(QStringLiteral("NE_X"), 0, 100, 2);
    LabelКоличТочХ = label(QStringLiteral("LabelКоличТочХ"), QStringLiteral("Количество точек Х:"));
    NE_Колич = new NumberBox(QStringLiteral("NE_Колич"), 0, 100, 0);
    LabelПриращениеХ = label(QStringLiteral("LabelПриращениеХ"), QStringLiteral("Приращение дельта Х:"));
    NE_Приращение = new NumberBox(QStringLiteral("NE_Приращение"), 0, 100, 2);
    Label19 = label(QStringLiteral("Label19"), QStringLiteral("Коэф. К:"));
    NE_K = new NumberBox(QStringLiteral("NE_K"), 0, 100, 2);
    SpeedButton1 = glyphButton(QStringLiteral("SpeedButton1"), Glyph::Plus, QStringLiteral("Построить график"));
    SpeedButton8 = glyphButton(QStringLiteral("SpeedButton8"), Glyph::Cross, QStringLiteral("Очистить график"));
    SpeedButton9 = glyphButton(QStringLiteral("SpeedButton9"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
    f->addWidget(LabelНачХ, 0, 0);
    f->addWidget(NE_X, 0, 1);
    f->addWidget(LabelКоличТочХ, 1, 0);
    f->addWidget(NE_Колич, 1, 1);
    f->addWidget(LabelПриращениеХ, 2, 0);
    f->addWidget(NE_Приращение, 2, 1);
    f->addWidget(Label19, 3, 0);
    f->addWidget(NE_K, 3, 1);
    auto *fb = new QHBoxLayout;
    fb->addWidget(SpeedButton1);
    fb->addWidget(SpeedButton8);
    fb->addWidget(SpeedButton9);
    fb->addStretch(1);
    f->addLayout(fb, 4, 0, 1, 2);

    Эвольвента = named(new QWidget, QStringLiteral("Эвольвента"));
    auto *e = new QGridLayout(Эвольвента);
    РадОснОкруж = label(QStringLiteral("РадОснОкруж"), QStringLiteral("Радиус основной окружности:"));
    NE_РадОснОкр = new NumberBox(QStringLiteral("NE_РадОснОкр"), 0, 100, 4);
    NE_РадОснОкр->setFloatValue(44.401);
    КоличТочек = label(QStringLiteral("КоличТочек"), QStringLiteral("Количество точек:"));
    NE_количТочЭв = new NumberBox(QStringLiteral("NE_количТочЭв"), 0, 100, 0);
    NE_количТочЭв->setFloatValue(5);
    ШагУгла = label(QStringLiteral("ШагУгла"), QStringLiteral("Шаг угла:"));
    NE_ШагУгла = new NumberBox(QStringLiteral("NE_ШагУгла"), 0, 100, 2);
    NE_ШагУгла->setFloatValue(1);
    ПостроитьЭвольвенту = glyphButton(QStringLiteral("ПостроитьЭвольвенту"), Glyph::Plus, QStringLiteral("Построить эвольвенту"));
    SpeedButton16 = glyphButton(QStringLiteral("SpeedButton16"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
    SpeedButton17 = glyphButton(QStringLiteral("SpeedButton17"), Glyph::Cross, QStringLiteral("Очистить график"));
    e->addWidget(РадОснОкруж, 0, 0);
    e->addWidget(NE_РадОснОкр, 0, 1);
    e->addWidget(КоличТочек, 1, 0);
    e->addWidget(NE_количТочЭв, 1, 1);
    e->addWidget(ШагУгла, 2, 0);
    e->addWidget(NE_ШагУгла, 2, 1);
    auto *eb = new QHBoxLayout;
    eb->addWidget(ПостроитьЭвольвенту);
    eb->addWidget(SpeedButton16);
    eb->addWidget(SpeedButton17);
    eb->addStretch(1);
    e->addLayout(eb, 3, 0, 1, 2);
    e->setRowStretch(4, 1);

    ЗакладкиФормул->addTab(Формулы, QStringLiteral("Формулы"));
    ЗакладкиФормул->addTab(Эвольвента, QStringLiteral("Эвольвента"));
    ЗакладкиФормул->setCurrentIndex(0);
    g6->addStretch(1);
    g6->addWidget(ЗакладкиФормул);
    GroupBox6->setFixedHeight(288);
    outer->addWidget(GroupBox6);
    outer->addStretch(1);
    return scrollingPage(QStringLiteral("TabItem_grafik_formula"), content);
}
