#pragma once

#include "model/GraphDocument.h"
#include "storage/GraphStorage.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class ChangeEdit;
class ColorComboBox;
class Memo;
class NumberBox;
class Prompts;
class SavedGraphsPanel;
class Switch;

// The formula tab: the captions and looks of the formula graph, its list of
// saved graphs (made by the saved-graphs panel, placed here), and the two
// builders of graph 1: a function of x over a run of X values, and the
// involute of a circle. It builds and owns its controls; a build goes to the
// document as one command. The remembered controls (captions, switch,
// slider, start X) are views of the document's PanelState: an edit goes to
// the document, the document sets them back.
class FormulaPanel : public QWidget {
public:
    // `prompts` gives the modal boxes as they stand when asked (tests replace them).
    FormulaPanel(GraphDocument &document, SavedGraphsPanel &saved, std::function<Prompts &()> prompts,
        QWidget *parent = nullptr);

    // Builds the chosen function from the start X; the start X moves on to
    // where the build stopped. The involute, chosen here, brings its own tab
    // forward instead.
    void buildFunction();
    // The involute has a builder of its own: choosing it brings its tab forward.
    void functionChosen();
    void buildInvolute();
    // Graph 1 from the formula typed on the tab "Своя формула": y(x), a
    // parametric or a polar curve, its points appended in the order of the
    // variable as one command. A formula that does not parse is marked in
    // its box (the token selected, a red frame) and raises its message;
    // nothing is built. Gives the line for the status bar: how many points
    // were built and how many left out.
    QString buildTypedFormula();
    // The kind chosen: the box for y(t) shows for a parametric curve only.
    void typedKindChosen();
    // A formula is remembered in the boxes' lists (the last ten, kept in the
    // settings) once it has been built.
    static constexpr int TypedHistorySize = 10;
    // A formula graph loaded from the database: its name and explanation
    // into the caption boxes, each reporting its change as typing would.
    void showLoaded(const GraphHeader &header);

    // The user's edits of the remembered controls (the window's handlers
    // forward here): each control with the chart's change it makes is one
    // step of the document.
    void titleEdited();
    void footEdited();
    void widthChosen();
    void view3DSwitched();
    void marksClicked();

    QGroupBox *GroupBox5 = nullptr;
    QGroupBox *GroupBox7 = nullptr;
    ChangeEdit *EditНазГрафФор = nullptr;
    Memo *ПояснКГрафФор = nullptr;
    QLabel *Label15 = nullptr;
    QComboBox *ComboBoxГрафФормул = nullptr; // the saved-graphs panel's
    QToolButton *SpeedButton14 = nullptr; // the saved-graphs panel's
    QLabel *Label12 = nullptr;
    Switch *Switch2 = nullptr;
    QLabel *Label11 = nullptr;
    QSlider *TrackBar2 = nullptr;
    QPushButton *Button1 = nullptr;
    QGroupBox *GroupBox8 = nullptr;
    QLabel *Label13 = nullptr;
    QComboBox *ComboBoxFun = nullptr;
    QCheckBox *ВклВыклТочкиФормулы = nullptr;
    QLabel *Label10 = nullptr;
    ColorComboBox *ColorComboBox2 = nullptr;
    QGroupBox *GroupBox6 = nullptr;
    QTabWidget *ЗакладкиФормул = nullptr;
    QWidget *Формулы = nullptr;
    QWidget *Эвольвента = nullptr;
    QLabel *LabelНачХ = nullptr;
    NumberBox *NE_X = nullptr;
    QLabel *LabelКоличТочХ = nullptr;
    NumberBox *NE_Колич = nullptr;
    QLabel *LabelПриращениеХ = nullptr;
    NumberBox *NE_Приращение = nullptr;
    QLabel *Label19 = nullptr;
    NumberBox *NE_K = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
    QToolButton *SpeedButton9 = nullptr;
    QLabel *РадОснОкруж = nullptr;
    NumberBox *NE_РадОснОкр = nullptr;
    QLabel *КоличТочек = nullptr;
    NumberBox *NE_количТочЭв = nullptr;
    QLabel *ШагУгла = nullptr;
    NumberBox *NE_ШагУгла = nullptr;
    QToolButton *ПостроитьЭвольвенту = nullptr;
    QToolButton *SpeedButton16 = nullptr;
    QToolButton *SpeedButton17 = nullptr;
    // the inner tab "Своя формула"
    QWidget *СвояФормула = nullptr;
    QLabel *LabelВидФормулы = nullptr;
    QComboBox *ComboBoxВидФормулы = nullptr; // y = f(x), x = f(t) y = g(t), r = f(φ)
    QLabel *LabelСвояФормула = nullptr;
    QComboBox *ComboBoxСвояФормула = nullptr; // y(x), x(t) or r(φ); editable, the last ten
    QLabel *LabelФормулаY = nullptr;
    QComboBox *ComboBoxФормулаY = nullptr; // y(t) of a parametric curve
    QLabel *LabelОт = nullptr;
    QLineEdit *EditОт = nullptr;
    QLabel *LabelДо = nullptr;
    QLineEdit *EditДо = nullptr;
    QLabel *LabelТочекФормулы = nullptr;
    NumberBox *NE_ТочекФормулы = nullptr;
    QToolButton *ПостроитьСвоюФормулу = nullptr;

private:
    // The checks both builders make first: a formula chosen and the title
    // changed from its prompt; the chosen formula's index.
    int checkedFormula();
    // Marks the token of a formula that did not parse, or clears the marks.
    void markTyped(QWidget *box, qsizetype position, qsizetype length);
    void clearTypedMarks();
    void rememberTyped(const QStringList &formulas);
    void fillTypedHistory();
    GraphDocument &m_document;
    std::function<Prompts &()> m_prompts;
};
