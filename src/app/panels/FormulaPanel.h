#pragma once

#include "model/GraphDocument.h"
#include "storage/GraphStorage.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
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
// document as one command.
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
    // A formula graph loaded from the database: its name and explanation
    // into the caption boxes, each reporting its change as typing would.
    void showLoaded(const GraphHeader &header);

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

private:
    // The checks both builders make first: a formula chosen and the title
    // changed from its prompt; the chosen formula's index.
    int checkedFormula();
    GraphDocument &m_document;
    std::function<Prompts &()> m_prompts;
};
