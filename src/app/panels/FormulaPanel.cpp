/*
 * Builds the formula tab and turns what is entered there into points of the formula graph. An edit
 * of a caption, the width, the 2D/3D switch or the marks box goes to the document together with
 * the chart change it causes, and the bindings made at the end of the constructor carry the
 * document's values back to the controls. The three builders follow one course: check, read the
 * boxes, fill a PointStamp, then give the document a function that fills its point list. A failed
 * check or unreadable count leaves by exception before the document's points are touched, so keep
 * the checks ahead of that call.
 */
#include "app/panels/FormulaPanel.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/panels/LayoutParts.h"
#include "app/panels/PanelBinding.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Errors.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "formulas/Expression.h"
#include "formulas/Functions.h"
#include "model/BuiltPoints.h"
#include "model/PointG.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <exception>

using namespace LayoutParts;

namespace {

// The builders refuse to run while the title box holds exactly this text. The comparison is
// literal, so an empty title or one with a single added character passes.
const QString UntouchedTitle = QStringLiteral("Название графика:");
// One settings entry serves both formula boxes, so they offer the same list, newest first.
const QString TypedHistoryKey = QStringLiteral("formulas/typed");

// The red frame of a box whose text was refused (the number boxes' mark).
void setRefused(QLineEdit *edit, bool refused)
{
    // Skips the costly restyling when nothing changes, as on a keystroke in a box that is not
    // marked.
    if (edit->property("refused").toBool() == refused)
        return;
    edit->setProperty("refused", refused);
    // A style sheet rule that tests a property is not looked at again when the property changes.
    // Unpolishing and polishing makes the style choose its rules anew; without it the frame would
    // not follow the property.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    edit->update();
}

QComboBox *formulaBox(const QString &name, const QString &placeholder)
{
    auto *box = named(new QComboBox, name);
    // This must come first: a QComboBox has no line edit until it is editable, and lineEdit()
    // below would give null.
    box->setEditable(true);
    // With the default policy, Enter would add the text to the list, so formulas that were never
    // built would appear among those that were.
    box->setInsertPolicy(QComboBox::NoInsert); // the history is ours
    box->setMaxVisibleItems(10);
    box->lineEdit()->setPlaceholderText(placeholder);
    box->lineEdit()->setProperty("refused", false);
    return box;
}

// The count of a number box read from its text, as the build has always done.
int countFromText(const NumberBox &box)
{
    bool ok = false;
    // Takes a whole decimal number only: " 12 " gives 12, while "12,5", an empty text or a number
    // too large for int throws. The text is read directly, so the bounds of the box are not
    // applied here and "-3" comes back as -3.
    const int n = box.text().trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(box.text()));
    return n;
}

} // namespace

// The saved-graphs panel must have made its list and button before this runs, because both are
// placed here. The order inside matters too: the history and the bindings use controls made
// earlier in the body.
FormulaPanel::FormulaPanel(
    GraphDocument &document, SavedGraphsPanel &saved, std::function<Prompts &()> prompts, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_prompts(std::move(prompts))
{
    // The widgets start without a parent. Each gets one when its layout is installed on a widget
    // or it is added as a tab, and the finished page is handed to fillScrollingPage at the end.
    auto *content = new QWidget;
    auto *tabLayout = new QVBoxLayout(content);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    GroupBox5 = groupBox(QStringLiteral("GroupBox5"), QStringLiteral("Управление графиком:"), true);
    tabLayout->addWidget(GroupBox5);
    auto *outer = new QVBoxLayout(GroupBox5);
    outer->setContentsMargins(6, 25, 6, 6);

    GroupBox7 = groupBox(QStringLiteral("GroupBox7"), QStringLiteral("Добавление надписей и свойств графика"));
    auto *g7 = new QGridLayout(GroupBox7);
    EditНазГрафФор = new ChangeEdit(QStringLiteral("EditНазГрафФор"), QString());
    ПояснКГрафФор = new Memo(QStringLiteral("ПояснКГрафФор"), QString());
    ПояснКГрафФор->setFixedHeight(73);
    Label15 = label(QStringLiteral("Label15"), QStringLiteral("Выберите сохранённый график:"));
    // Borrowed pointers: the other panel made these two controls and still refers to them. Adding
    // them to the layout below makes them children of GroupBox7, so they are deleted with this
    // panel's widgets.
    ComboBoxГрафФормул = saved.ComboBoxГрафФормул;
    SpeedButton14 = saved.SpeedButton14;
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
    // The group boxes have fixed heights, and the stretch at the end of the outer layout takes up
    // the spare room, so a taller window does not pull the groups apart.
    GroupBox7->setFixedHeight(360);
    outer->addWidget(GroupBox7);

    GroupBox8 = groupBox(QStringLiteral("GroupBox8"), QStringLiteral("Работа с формулами"));
    auto *g8 = new QGridLayout(GroupBox8);
    Label13 = label(QStringLiteral("Label13"), QStringLiteral("Выберите формулу:"));
    ComboBoxFun = named(new QComboBox, QStringLiteral("ComboBoxFun"));
    // The position in this list is used as the function's index: it goes into the build and is
    // compared with InvoluteIndex and HyperbolaIndex. Sorting the list or putting an item in front
    // would build the wrong function.
    ComboBoxFun->addItems(formulas::functionNames()); // the function table's own names
    // Filling an empty combo box selects its first item. Going back to -1 leaves nothing chosen,
    // which is the state checkedFormula looks for.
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
    // This K also serves the typed formula, although its box is on the first inner tab:
    // buildTypedFormula reads it as k.
    NE_K = new NumberBox(QStringLiteral("NE_K"), 0, 100, 2);
    SpeedButton1 = glyphButton(QStringLiteral("SpeedButton1"), Glyph::Plus, QStringLiteral("Построить график"));
    SpeedButton8 = glyphButton(QStringLiteral("SpeedButton8"), Glyph::Cross, QStringLiteral("Очистить график"));
    SpeedButton9
        = glyphButton(QStringLiteral("SpeedButton9"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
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
    ПостроитьЭвольвенту
        = glyphButton(QStringLiteral("ПостроитьЭвольвенту"), Glyph::Plus, QStringLiteral("Построить эвольвенту"));
    SpeedButton16
        = glyphButton(QStringLiteral("SpeedButton16"), Glyph::Cross, QStringLiteral("Удалить выделенную точку"));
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

    // The formula the user types, a third tab: the two above keep their places.
    СвояФормула = named(new QWidget, QStringLiteral("СвояФормула"));
    auto *t = new QGridLayout(СвояФормула);
    t->setVerticalSpacing(3);
    LabelВидФормулы = label(QStringLiteral("LabelВидФормулы"), QStringLiteral("Вид:"));
    ComboBoxВидФормулы = named(new QComboBox, QStringLiteral("ComboBoxВидФормулы"));
    // The order must match the values of formulas::CurveKind, because the index is cast to that
    // type. The placeholders in typedKindChosen follow the same order.
    ComboBoxВидФормулы->addItems(
        { QStringLiteral("y = f(x)"), QStringLiteral("x = f(t), y = g(t)"), QStringLiteral("r = f(φ)") });
    LabelСвояФормула = label(QStringLiteral("LabelСвояФормула"), QStringLiteral("Своя формула:"));
    ComboBoxСвояФормула = formulaBox(QStringLiteral("ComboBoxСвояФормула"), QStringLiteral("sin(x)*exp(-x/10)"));
    ComboBoxСвояФормула->setToolTip(QStringLiteral(
        "y(x), x(t) или r(φ): + - * / ^, sin cos tan asin acos atan sinh cosh tanh exp ln log10 sqrt abs sign "
        "rint min max sum avg, pi, e, k — «Коэф. К:». Десятичная запятая — между цифрами (2,5)."));
    LabelФормулаY = label(QStringLiteral("LabelФормулаY"), QStringLiteral("y(t) ="));
    ComboBoxФормулаY = formulaBox(QStringLiteral("ComboBoxФормулаY"), QStringLiteral("2*sin(t)"));
    LabelОт = label(QStringLiteral("LabelОт"), QStringLiteral("От:"));
    EditОт = named(new QLineEdit(QStringLiteral("0")), QStringLiteral("EditОт"));
    EditОт->setProperty("refused", false);
    LabelДо = label(QStringLiteral("LabelДо"), QStringLiteral("До:"));
    EditДо = named(new QLineEdit(QStringLiteral("10")), QStringLiteral("EditДо"));
    EditДо->setProperty("refused", false);
    LabelТочекФормулы = label(QStringLiteral("LabelТочекФормулы"), QStringLiteral("Количество точек:"));
    // The bounds come from the curve builder's own constants, so the box and the builder cannot
    // drift apart.
    NE_ТочекФормулы = new NumberBox(
        QStringLiteral("NE_ТочекФормулы"), double(formulas::MinCurveCount), double(formulas::MaxCurveCount), 0);
    NE_ТочекФормулы->setFloatValue(1000);
    ПостроитьСвоюФормулу
        = glyphButton(QStringLiteral("ПостроитьСвоюФормулу"), Glyph::Plus, QStringLiteral("Построить график"), 32);
    t->addWidget(LabelВидФормулы, 0, 0);
    t->addWidget(ComboBoxВидФормулы, 0, 1, 1, 3);
    t->addWidget(LabelСвояФормула, 1, 0);
    t->addWidget(ComboBoxСвояФормула, 1, 1, 1, 3);
    t->addWidget(LabelФормулаY, 2, 0);
    t->addWidget(ComboBoxФормулаY, 2, 1, 1, 3);
    t->addWidget(LabelОт, 3, 0);
    t->addWidget(EditОт, 3, 1);
    t->addWidget(LabelДо, 3, 2);
    t->addWidget(EditДо, 3, 3);
    t->addWidget(LabelТочекФормулы, 4, 0);
    t->addWidget(NE_ТочекФормулы, 4, 1, 1, 2);
    t->addWidget(ПостроитьСвоюФормулу, 4, 3, Qt::AlignRight);
    t->setColumnStretch(1, 1);
    t->setColumnStretch(3, 1);
    t->setRowStretch(5, 1);
    // The first kind, y = f(x), is selected at the start and has no second formula.
    // typedKindChosen shows this row when it is needed.
    LabelФормулаY->hide();
    ComboBoxФормулаY->hide();
    fillTypedHistory();
    // A changed text takes its red frame away.
    for (QLineEdit *edit : { ComboBoxСвояФормула->lineEdit(), ComboBoxФормулаY->lineEdit(), EditОт, EditДо })
        connect(edit, &QLineEdit::textEdited, edit, [edit] { setRefused(edit, false); });

    // The involute must stay at index 1: buildFunction and functionChosen bring it forward by that
    // number.
    ЗакладкиФормул->addTab(Формулы, QStringLiteral("Формулы"));
    ЗакладкиФормул->addTab(Эвольвента, QStringLiteral("Эвольвента"));
    ЗакладкиФормул->addTab(СвояФормула, QStringLiteral("Своя формула"));
    ЗакладкиФормул->setCurrentIndex(0);
    g6->addStretch(1);
    g6->addWidget(ЗакладкиФормул);
    GroupBox6->setFixedHeight(288);
    outer->addWidget(GroupBox6);
    outer->addStretch(1);
    fillScrollingPage(this, QStringLiteral("TabItem_grafik_formula"), content);

    // The document sets the remembered controls (undo, redo, a load, a build).
    using PanelBinding::bind;
    // Each control is paired with the PanelState field that its edit handler below writes. If the
    // two named different fields, an undo would not put back the control that was edited.
    bind(m_document, EditНазГрафФор, &PanelState::formulaTitle);
    bind(m_document, ПояснКГрафФор, &PanelState::formulaFoot);
    bind(m_document, Switch2, &PanelState::view3DFormula);
    bind(m_document, TrackBar2, &PanelState::width1);
    bind(m_document, ВклВыклТочкиФормулы, &PanelState::marksFormula);
    bind(m_document, NE_X, &PanelState::startX);
    // The user sets the start X without a step; a build's step moves it on.
    connect(NE_X, &NumberBox::valueChanged, this, [this](double x) { m_document.noteControl(&PanelState::startX, x); });
}

void FormulaPanel::titleEdited()
{
    const QString text = EditНазГрафФор->text();
    // The control's new value and the chart's new title travel in one call, so one undo takes back
    // both. The chart title becomes a list holding just this text.
    m_document.setControl(&PanelState::formulaTitle, text, [&] { m_document.setTitle({ text }); });
}

void FormulaPanel::footEdited()
{
    const QString text = ПояснКГрафФор->text();
    m_document.setControl(&PanelState::formulaFoot, text, [&] { m_document.setFoot({ text }); });
}

void FormulaPanel::widthChosen()
{
    const int width = TrackBar2->value();
    m_document.setControl(&PanelState::width1, width, [&] { m_document.setLineWidth(width); });
}

void FormulaPanel::view3DSwitched()
{
    const bool on = Switch2->isChecked();
    m_document.setControl(&PanelState::view3DFormula, on, [&] { m_document.setView3D(on); });
}

void FormulaPanel::marksClicked()
{
    const bool on = ВклВыклТочкиФормулы->isChecked();
    // One check box drives both the point markers and their marks on the chart.
    m_document.setControl(&PanelState::marksFormula, on, [&] { m_document.setMarkersAndMarks(on); });
}

int FormulaPanel::checkedFormula()
{
    // The index is -1 while nothing is chosen.
    const int index = ComboBoxFun->currentIndex();
    if (index < 0) {
        m_prompts().information(QStringLiteral("Вы не выбрали формулу!"));
        // The user has already been told by the prompt, so the exception only has to stop the
        // builder that called.
        throw SilentAbort();
    }
    if (EditНазГрафФор->text() == UntouchedTitle) {
        m_prompts().information(QStringLiteral("Точно название графика такое ?"));
        throw SilentAbort();
    }
    return index;
}

void FormulaPanel::buildFunction()
{
    const int index = checkedFormula();
    // Comes before the count is read, so a bad count on the first tab does not hinder the way to
    // the involute. The checks above still apply: with an untouched title the tab does not change.
    if (index == formulas::InvoluteIndex) {
        ЗакладкиФормул->setCurrentIndex(1);
        return;
    }
    formulas::FunctionBuild build;
    build.index = index;
    build.count = countFromText(*NE_Колич);
    // The values are narrowed to float here, and the test of K below sees the narrowed value.
    build.increment = float(NE_Приращение->acceptedValue());
    build.k = float(NE_K->acceptedValue());
    // Asked before the step is opened, so a refusal leaves no points and nothing to undo. A count
    // of 0 with K = 0 is refused too; a negative count does not bring up this message.
    if (index == formulas::HyperbolaIndex && build.count >= 0 && build.k == 0.0f) {
        m_prompts().information(QStringLiteral("Коэф. К не может быть =0"));
        throw SilentAbort();
    }

    PointStamp stamp;
    stamp.name = EditНазГрафФор->text();
    stamp.opisanie = ПояснКГрафФор->text();
    stamp.color = ColorComboBox2->color();
    // The build moves this variable along as it goes, and the guard below reads it afterwards, so
    // it must be declared before both.
    float x = float(NE_X->acceptedValue());
    // Notes the X the build starts from before the step opens, so that an undo has this value to
    // return to.
    m_document.noteControl(&PanelState::startX, NE_X->value());
    // One command however the build ends: the points built before an error
    // stay, and the start X moves on to where the build stopped; one undo
    // takes them all back.
    const GraphDocument::Change step = m_document.change(QStringLiteral("построение графика"));
    // Locals are destroyed in reverse order, so this guard, declared after the step, runs while
    // the step is still open and the move of the start X belongs to the same undo. Swapping the
    // two declarations would put it outside.
    const auto moveOn = qScopeGuard([&] {
        // With the bounds 0 and 100, a build that stops at 5.5 leaves 5.5 in the box and one that
        // stops at 103.5 leaves 100. NaN needs its own test because std::clamp would hand it
        // through unchanged.
        if (!std::isnan(x)) // the box holds its range only
            m_document.setControl(&PanelState::startX, std::clamp(double(x), NE_X->minimum(), NE_X->maximum()));
    });
    stamp.dat = currentPointDate(); // one build, one moment
    m_document.addPoints(GraphKind::Formula, QString(), [&](PointList &list) {
        // Built into columns, then put in where one by one they would have
        // gone, also the points before an error.
        BuiltPoints built;
        // Holds an error back until the points are in. If the build fails after three points,
        // those three are inserted first and then the error goes on to the caller.
        std::exception_ptr stopped;
        try {
            formulas::buildFunction(build, x, built.x, built.y);
        } catch (...) {
            stopped = std::current_exception();
        }
        // Must stand before the rethrow, or the points built so far would be lost. The columns are
        // moved out, so built is not to be read after this.
        insertBuilt(list, std::move(built), stamp);
        if (stopped)
            std::rethrow_exception(stopped);
    });
}

void FormulaPanel::functionChosen()
{
    // Other choices leave the current tab as it is; nothing switches back from the involute.
    if (ComboBoxFun->currentIndex() == formulas::InvoluteIndex)
        ЗакладкиФормул->setCurrentIndex(1);
}

void FormulaPanel::buildInvolute()
{
    // The involute also needs a choice in ComboBoxFun, since the text of the chosen item is stored
    // as the formula of its points.
    const int index = checkedFormula();
    const int count = countFromText(*NE_количТочЭв);
    PointStamp stamp;
    stamp.formula = ComboBoxFun->itemText(index);
    stamp.name = EditНазГрафФор->text();
    stamp.opisanie = ПояснКГрафФор->text();
    stamp.color = ColorComboBox2->color();
    const float radius = float(NE_РадОснОкр->acceptedValue()), step = float(NE_ШагУгла->acceptedValue());
    stamp.dat = currentPointDate(); // one build, one moment
    m_document.addPoints(GraphKind::Formula, QStringLiteral("построение эвольвенты"), [&](PointList &list) {
        BuiltPoints built;
        // Nothing is caught here, unlike in buildFunction: an error leaves before the insertion,
        // and no part of the involute is added.
        formulas::buildInvolute(radius, count, step, built.x, built.y);
        // The same record twice: once by its X, once by its Y compared with
        // the X values.
        insertBuiltTwice(list, std::move(built), stamp);
    });
}

void FormulaPanel::typedKindChosen()
{
    const bool parametric = ComboBoxВидФормулы->currentIndex() == int(formulas::CurveKind::Parametric);
    LabelФормулаY->setVisible(parametric);
    ComboBoxФормулаY->setVisible(parametric);
    static const QString placeholders[]
        = { QStringLiteral("sin(x)*exp(-x/10)"), QStringLiteral("2*cos(t)"), QStringLiteral("1 + cos(φ)") };
    // The clamp keeps the lookup inside the three texts: an index of -1, when no kind is selected,
    // takes the first.
    ComboBoxСвояФормула->lineEdit()->setPlaceholderText(
        placeholders[std::clamp(ComboBoxВидФормулы->currentIndex(), 0, 2)]);
    LabelСвояФормула->setText(parametric ? QStringLiteral("x(t) =") : QStringLiteral("Своя формула:"));
}

void FormulaPanel::markTyped(QWidget *box, qsizetype position, qsizetype length)
{
    // The formulas are typed in combo boxes and the limits in plain line edits, so both kinds are
    // accepted. For a combo box this cast gives null and the next one finds its inner line edit.
    auto *edit = qobject_cast<QLineEdit *>(box);
    if (auto *combo = qobject_cast<QComboBox *>(box))
        edit = combo->lineEdit();
    if (!edit)
        return;
    setRefused(edit, true);
    // The token, or one character at the place (the end of an unfinished formula).
    const qsizetype at = std::clamp<qsizetype>(position, 0, edit->text().size());
    // In "2*y" a position of 2 with length 0 selects the "y". In "sin(" a position of 4 is the end
    // of the text, so there is nothing to select and only the cursor goes there.
    edit->setSelection(int(at), int(std::max<qsizetype>(length, at < edit->text().size() ? 1 : 0)));
    // The reason matters: a line edit that gets the focus by Tab or a shortcut selects its whole
    // text, which would wipe out the selection just made.
    edit->setFocus(Qt::OtherFocusReason);
}

void FormulaPanel::clearTypedMarks()
{
    // Typing clears the frame of one box only. Clearing all four before a new attempt leaves just
    // the box that fails now marked.
    for (QLineEdit *edit : { ComboBoxСвояФормула->lineEdit(), ComboBoxФормулаY->lineEdit(), EditОт, EditДо })
        setRefused(edit, false);
}

void FormulaPanel::fillTypedHistory()
{
    const QStringList history = Settings::remembered(TypedHistoryKey).toStringList();
    for (QComboBox *box : { ComboBoxСвояФормула, ComboBoxФормулаY }) {
        // Clearing the list also empties the edit field, so the user's text is kept aside and put
        // back at the end.
        const QString typed = box->currentText();
        // Refilling passes through several selections and texts that the user did not make;
        // listeners of the box are not told of them.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(history);
        // addItems may have selected the first entry, and -1 undoes that. It also empties the edit
        // field, so the typed text can be restored only after this line.
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    }
}

void FormulaPanel::rememberTyped(const QStringList &formulas)
{
    QStringList history = Settings::remembered(TypedHistoryKey).toStringList();
    // Goes from last to first because each formula is put at the front. With x = 2*cos(t) and y =
    // 2*sin(t), the sine goes in first and the cosine ahead of it, so the list opens with x, then
    // y.
    for (auto it = formulas.rbegin(); it != formulas.rend(); ++it) {
        const QString f = it->trimmed();
        if (f.isEmpty())
            continue;
        // A formula used again moves to the front instead of appearing twice.
        history.removeAll(f);
        history.prepend(f);
    }
    // A parametric curve can add two entries at once: a full list of ten grows to twelve and loses
    // its two oldest.
    while (history.size() > TypedHistorySize)
        history.removeLast();
    // Stored before the refill, because fillTypedHistory reads the list back from the settings.
    Settings::remember(TypedHistoryKey, history);
    fillTypedHistory();
}

QString FormulaPanel::buildTypedFormula()
{
    // Only the title is checked here and not through checkedFormula, since a typed formula needs
    // no choice in ComboBoxFun.
    if (EditНазГрафФор->text() == UntouchedTitle) {
        m_prompts().information(QStringLiteral("Точно название графика такое ?"));
        throw SilentAbort();
    }
    clearTypedMarks();
    formulas::TypedCurve curve;
    curve.kind = formulas::CurveKind(std::clamp(ComboBoxВидФормулы->currentIndex(), 0, 2));
    curve.first = ComboBoxСвояФормула->currentText();
    curve.second = ComboBoxФормулаY->currentText();
    // K must be set before the limits are worked out below, as they are evaluated with it.
    curve.k = NE_K->exactValue();
    curve.count = qsizetype(NE_ТочекФормулы->floatValue());
    formulas::CurvePoints points;
    try {
        curve.from = formulas::rangeValue(EditОт->text(), curve.k, formulas::CurveField::From);
        curve.to = formulas::rangeValue(EditДо->text(), curve.k, formulas::CurveField::To);
        points = formulas::buildCurve(curve);
    } catch (const formulas::ExpressionError &e) {
        // The order must match formulas::CurveField, whose value is the index here: the two
        // formulas, then the lower and the upper limit.
        QWidget *boxes[] = { ComboBoxСвояФормула, ComboBoxФормулаY, EditОт, EditДо };
        markTyped(boxes[int(e.field)], e.position, e.length);
        // The error goes on so that its message reaches the user. Neither the history nor the
        // document has been changed at this point.
        throw;
    }
    // The hidden y(t) box may still hold text from an earlier parametric curve, so its formula is
    // remembered only when it took part in this build.
    rememberTyped(curve.kind == formulas::CurveKind::Parametric ? QStringList { curve.first, curve.second }
                                                                : QStringList { curve.first });

    PointStamp stamp;
    stamp.formula = formulas::storedFormula(curve);
    stamp.name = EditНазГрафФор->text();
    stamp.opisanie = ПояснКГрафФор->text();
    stamp.color = ColorComboBox2->color();
    stamp.dat = currentPointDate(); // one build, one moment: a million dates would cost seconds
    // Taken now because the columns are moved into the document below and are not to be measured
    // after that. The colour column and the status line both need this number.
    const qsizetype n = qsizetype(points.x.size());
    m_document.addPoints(GraphKind::Formula, QStringLiteral("построение графика по формуле"), [&](PointList &list) {
        // The built columns are moved in: one set of texts, one range of ids.
        list.append(PointList::fromColumns(std::move(points.x), std::move(points.y),
                                           std::vector<qint32>(size_t(n), stamp.color), stamp.texts()));
    });

    // The columns also hold the rows where the line is broken, and these are not counted as
    // points: 998 rows with 1 break are reported as 997 points.
    QString status = QStringLiteral("По формуле %1 построено точек: %2.").arg(stamp.formula).arg(n - points.breaks);
    // The second sentence appears only when some values were left out.
    if (points.leftOut > 0)
        status += QStringLiteral(" Пропущено точек, где значение не конечно: %1; линия прервана в местах: %2.")
                      .arg(points.leftOut)
                      .arg(points.breaks);
    return status;
}

void FormulaPanel::showLoaded(const GraphHeader &header)
{
    // As typing would: a name that differs from the box replaces the title
    // by the name alone; the explanation is a new last line of its box only.
    m_document.setControl(&PanelState::formulaTitle, header.name, [&] { m_document.setTitle({ header.name }); });
    // No chart change is passed along, unlike in footEdited, so this call sets the box and leaves
    // the foot of the chart alone.
    m_document.setControl(&PanelState::formulaFoot, withLine(ПояснКГрафФор->text(), header.opisanie));
}
