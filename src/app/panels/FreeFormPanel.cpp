/*
 * Builds the tab where graphs are entered point by point and turns the user's actions into calls
 * on the shared GraphDocument. The constructor lays out the controls and then ties the remembered
 * ones to PanelState fields. From then on an edit handler reads its widget and passes the value to
 * setControl together with the matching chart change, while panelsChanged carries undo, redo and
 * loads back into the widgets. Points take a shorter path: addPoint joins two typed numbers with
 * the shared captions and hands the finished point to the document.
 */
#include "app/panels/FreeFormPanel.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/panels/LayoutParts.h"
#include "app/panels/PanelBinding.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Prompts.h"
#include "model/PointG.h"

#include <QGridLayout>
#include <QHBoxLayout>

using namespace LayoutParts;

// The document is kept by reference, here and in the bindings, so it must outlive the panel.
// `saved` is used during construction alone, but its lists and buttons must already exist.
// `prompts` is stored as a function and called at each question, so a replacement made later takes
// effect.
FreeFormPanel::FreeFormPanel(
    GraphDocument &document, SavedGraphsPanel &saved, std::function<Prompts &()> prompts, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_prompts(std::move(prompts))
{
    // Made without a parent; fillScrollingPage at the end puts it into the scroll area, which then
    // owns it and the controls laid out in it.
    auto *content = new QWidget;
    auto *tabLayout = new QVBoxLayout(content);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    УпрГраф = groupBox(QStringLiteral("УпрГраф"), QStringLiteral("Управление графиком:"), true);
    tabLayout->addWidget(УпрГраф);
    auto *outer = new QVBoxLayout(УпрГраф);
    outer->setContentsMargins(6, 25, 6, 6);

    // Captions and looks of the graph.
    GroupBox3 = groupBox(QStringLiteral("GroupBox3"), QStringLiteral("Добавление надписей и свойств графика"));
    auto *g3 = new QGridLayout(GroupBox3);
    НазвГраф1 = new ChangeEdit(QStringLiteral("НазвГраф1"), QString());
    ПояснениеГраф1 = new Memo(QStringLiteral("ПояснениеГраф1"), QString());
    ПояснениеГраф1->setFixedHeight(73);
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("Толщина лиии графика:"));
    TrackBar1 = trackBar(QStringLiteral("TrackBar1"));
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("Отображение 2D/3D:"));
    Switch2D_3D = new Switch(QStringLiteral("Switch2D_3D"));
    ОсьХ = new ChangeEdit(QStringLiteral("ОсьХ"), QString());
    ОсьY = new ChangeEdit(QStringLiteral("ОсьY"), QString());
    Button7 = pictureButton(QStringLiteral("Button7"));
    g3->addWidget(НазвГраф1, 0, 0, 1, 3);
    g3->addWidget(ПояснениеГраф1, 1, 0, 1, 3);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(Label9);
    widthRow->addWidget(TrackBar1, 1);
    g3->addLayout(widthRow, 2, 0, 1, 3);
    auto *lookRow = new QHBoxLayout;
    lookRow->addWidget(Label6);
    lookRow->addWidget(Switch2D_3D);
    lookRow->addStretch(1);
    g3->addLayout(lookRow, 3, 0, 1, 3);
    g3->addWidget(ОсьХ, 4, 0);
    // Spans rows 4 and 5 and columns 1 and 2, so the button stands beside both axis boxes.
    g3->addWidget(Button7, 4, 1, 2, 2);
    g3->addWidget(ОсьY, 5, 0);
    GroupBox3->setFixedHeight(352);
    outer->addWidget(GroupBox3);

    // Saved graphs.
    GroupBox4 = groupBox(QStringLiteral("GroupBox4"), QStringLiteral("Работа с сохранёнными графиками"));
    auto *g4 = new QGridLayout(GroupBox4);
    Label2 = label(QStringLiteral("Label2"),
                   QStringLiteral("Выберите сохранённый граф. 1:                       граф. 2:"));
    // These four pointers are copies of the other panel's. Adding the widgets to g4 below makes
    // GroupBox4 their parent, so they are destroyed with this tab, and the SavedGraphsPanel
    // destructor skips whatever has a parent.
    ComboBoxГр1 = saved.ComboBoxГр1;
    SpeedButton7 = saved.SpeedButton7;
    ComboBoxГр2 = saved.ComboBoxГр2;
    SpeedButton13 = saved.SpeedButton13;
    ВклВыклТочкиПроизв = marksBox(QStringLiteral("ВклВыклТочкиПроизв"));
    g4->addWidget(Label2, 0, 0, 1, 4);
    g4->addWidget(ComboBoxГр1, 1, 0);
    g4->addWidget(SpeedButton7, 1, 1);
    g4->addWidget(ComboBoxГр2, 1, 2);
    g4->addWidget(SpeedButton13, 1, 3);
    g4->addWidget(ВклВыклТочкиПроизв, 2, 0, 1, 4);
    // The two lists share the spare width equally; the delete buttons between them have a fixed
    // size.
    g4->setColumnStretch(0, 1);
    g4->setColumnStretch(2, 1);
    GroupBox4->setFixedHeight(136);
    outer->addWidget(GroupBox4);
    // The three groups have fixed heights, 352 + 136 + 216 = 704 pixels, so spare height gathers
    // here and pushes the points group to the bottom.
    outer->addStretch(1);

    // Points of graph 1 on the left, of graph 2 on the right.
    GroupBox2 = groupBox(QStringLiteral("GroupBox2"), QStringLiteral("Добавление точек графиков:"));
    auto *g2 = new QGridLayout(GroupBox2);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Точка по Х1:"));
    NumberBox2 = new NumberBox(QStringLiteral("NumberBox2"), 0, 100000, 2);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Точка по Y1:"));
    NumberBox3 = new NumberBox(QStringLiteral("NumberBox3"), 0, 100000, 2);
    SpeedButton3 = glyphButton(QStringLiteral("SpeedButton3"), Glyph::Plus, QStringLiteral("Добавить точку"));
    SpeedButton6 = glyphButton(QStringLiteral("SpeedButton6"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
    SpeedButton4 = glyphButton(QStringLiteral("SpeedButton4"), Glyph::Cross, QStringLiteral("Очистить график"));
    Label17 = label(QStringLiteral("Label17"), QStringLiteral("Точка по Х2:"));
    NE_X2 = new NumberBox(QStringLiteral("NE_X2"), 0, 100000, 2);
    Label18 = label(QStringLiteral("Label18"), QStringLiteral("Точка по Y2:"));
    NE_Y2 = new NumberBox(QStringLiteral("NE_Y2"), 0, 100000, 2);
    SpeedButton10 = glyphButton(QStringLiteral("SpeedButton10"), Glyph::Plus, QStringLiteral("Добавить точку"));
    SpeedButton11 = glyphButton(QStringLiteral("SpeedButton11"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
    SpeedButton12 = glyphButton(QStringLiteral("SpeedButton12"), Glyph::Cross, QStringLiteral("Очистить график"));
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("Цвет графика и точек при вводе:"));
    // PanelState holds the colour as a signed 32-bit number and the cast keeps its bits: opaque
    // black, 0xFF000000, is stored as -16777216 and comes back as the same colour.
    ColorComboBox1 = new ColorComboBox(QStringLiteral("ColorComboBox1"), QRgb(document.panels().colour));
    g2->addWidget(Label1, 0, 0);
    g2->addWidget(NumberBox2, 0, 1);
    g2->addWidget(Label17, 0, 2);
    g2->addWidget(NE_X2, 0, 3);
    g2->addWidget(Label4, 1, 0);
    g2->addWidget(NumberBox3, 1, 1);
    g2->addWidget(Label18, 1, 2);
    g2->addWidget(NE_Y2, 1, 3);
    auto *buttons1 = new QHBoxLayout;
    buttons1->addWidget(SpeedButton3);
    buttons1->addWidget(SpeedButton6);
    buttons1->addWidget(SpeedButton4);
    buttons1->addStretch(1);
    auto *buttons2 = new QHBoxLayout;
    buttons2->addWidget(SpeedButton10);
    buttons2->addWidget(SpeedButton11);
    buttons2->addWidget(SpeedButton12);
    buttons2->addStretch(1);
    g2->addLayout(buttons1, 2, 0, 1, 2);
    g2->addLayout(buttons2, 2, 2, 1, 2);
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(Label8);
    colourRow->addWidget(ColorComboBox1, 1);
    g2->addLayout(colourRow, 3, 0, 1, 4);
    GroupBox2->setFixedHeight(216);
    outer->addWidget(GroupBox2);
    // Comes after the controls are placed, because the wheel guard is applied to the content as it
    // stands at this call.
    fillScrollingPage(this, QStringLiteral("TabItem_grafik_proizvolnyi"), content);

    // The document sets the remembered controls (undo, redo, a load).
    using PanelBinding::bind;
    // Each bind shows the document's value at once, replacing the empty texts given above, and
    // again when that field changes. The widgets are set quietly, so no edit handler answers. The
    // four coordinate boxes are not bound, so undo leaves the numbers typed there alone.
    bind(m_document, НазвГраф1, &PanelState::title);
    bind(m_document, ПояснениеГраф1, &PanelState::foot);
    bind(m_document, ОсьХ, &PanelState::axisX);
    bind(m_document, ОсьY, &PanelState::axisY);
    bind(m_document, TrackBar1, &PanelState::widths);
    bind(m_document, Switch2D_3D, &PanelState::view3D);
    bind(m_document, ВклВыклТочкиПроизв, &PanelState::marks);
    bind(m_document, ColorComboBox1, &PanelState::colour);
}

// The text is read once, so the remembered field and the chart get the same value. The lambda
// captures it by reference, so setControl has to run it before returning; the other edit handlers
// rely on the same.
void FreeFormPanel::titleEdited()
{
    const QString text = НазвГраф1->text();
    m_document.setControl(&PanelState::title, text, [&] { m_document.setTitle({ text }); });
}

// The text of the box is passed on as one string, not split into lines.
void FreeFormPanel::footEdited()
{
    const QString text = ПояснениеГраф1->text();
    m_document.setControl(&PanelState::foot, text, [&] { m_document.setFoot({ text }); });
}

// addPoint reads the same box, so points added later carry the new axis text.
void FreeFormPanel::axisXEdited()
{
    const QString text = ОсьХ->text();
    m_document.setControl(&PanelState::axisX, text, [&] { m_document.setAxisX(text); });
}

void FreeFormPanel::axisYEdited()
{
    const QString text = ОсьY->text();
    m_document.setControl(&PanelState::axisY, text, [&] { m_document.setAxisY(text); });
}

// Points added afterwards take the new colour, in graph 2 as well, since addPoint reads this box
// for both graphs.
void FreeFormPanel::colourChosen()
{
    // The line of graph 1 only; the points keep the colours they were given.
    const qint32 argb = ColorComboBox1->color();
    m_document.setControl(&PanelState::colour, argb, [&] { m_document.setLineColour(argb); });
}

// The slider runs from 0 to 10 (see trackBar), and its value goes unscaled to both the field and
// the chart.
void FreeFormPanel::widthsChosen()
{
    const int width = TrackBar1->value();
    m_document.setControl(&PanelState::widths, width, [&] { m_document.setLineWidths(width); });
}

// Has to run after the switch has turned, as it reads the new state instead of inverting the old
// one.
void FreeFormPanel::view3DSwitched()
{
    const bool on = Switch2D_3D->isChecked();
    m_document.setControl(&PanelState::view3D, on, [&] { m_document.setView3D(on); });
}

void FreeFormPanel::marksClicked()
{
    const bool on = ВклВыклТочкиПроизв->isChecked(); // the state the click left
    m_document.setControl(&PanelState::marks, on, [&] { m_document.setMarkersAndMarks(on); });
}

// Any kind but Free1 reads the second pair of boxes. X is read before Y, so when both hold refused
// text the X box is the one that takes the focus, and nothing has reached the document yet.
void FreeFormPanel::addPoint(GraphKind graph)
{
    const bool first = graph == GraphKind::Free1;
    // A box holding text it refused stops the addition and takes the focus.
    const double x = (first ? NumberBox2 : NE_X2)->acceptedValue();
    const double y = (first ? NumberBox3 : NE_Y2)->acceptedValue();
    // Both graphs share these captions, taken as they stand at this moment.
    // SavedGraphsPanel::saveHeader later takes a graph's name, explanation and date from its first
    // point, so what is stamped here can become the header of the saved graph.
    PointStamp stamp;
    stamp.dat = currentPointDate();
    stamp.name = НазвГраф1->text();
    stamp.opisanie = ПояснениеГраф1->text();
    stamp.color = ColorComboBox1->color();
    stamp.axisX = ОсьХ->text();
    stamp.axisY = ОсьY->text();
    m_document.addPoint(graph, makePoint(x, y, stamp));
}

// With nothing selected it returns before asking, so the question appears only when there is a
// point to delete. A refusal leaves the document untouched.
void FreeFormPanel::deleteSelectedPoint(GraphKind graph)
{
    if (!m_document.selection().point)
        return;
    if (!m_prompts().confirm(QStringLiteral("Удалить точку?")))
        return;
    m_document.deleteSelectedPoint(graph);
}

// Goes straight to the document without a question, unlike the deletion of a point.
void FreeFormPanel::clearGraph(GraphKind graph)
{
    m_document.clearGraph(graph);
}

// If this is called from graphLoaded, the change opened in SavedGraphsPanel::applyLoaded is still
// open, so these edits join the load and are undone with it.
void FreeFormPanel::showLoaded(const GraphHeader &header)
{
    // As typing would: a name that differs from the box replaces the title
    // by the name alone; the explanation is a new last line of its box only.
    m_document.setControl(&PanelState::title, header.name, [&] { m_document.setTitle({ header.name }); });
    // No chart change is passed here. The old text is read from the box, so explanations pile up:
    // with "A" in the box, loading graphs explained "B" and then "C" leaves three lines.
    m_document.setControl(&PanelState::foot, withLine(ПояснениеГраф1->text(), header.opisanie));
    m_document.setControl(&PanelState::axisX, header.nazvanieX, [&] { m_document.setAxisX(header.nazvanieX); });
    m_document.setControl(&PanelState::axisY, header.nazvanieY, [&] { m_document.setAxisY(header.nazvanieY); });
}
