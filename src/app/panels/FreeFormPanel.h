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
class QToolButton;
class ChangeEdit;
class ColorComboBox;
class Memo;
class NumberBox;
class Prompts;
class SavedGraphsPanel;
class Switch;

// The free-form tab: the captions and looks of the graph, the lists of saved
// graphs 1 and 2 (made by the saved-graphs panel, placed here), and the boxes
// where points of graph 1 and graph 2 are typed, added, deleted and cleared.
// It builds and owns its controls; the points go to the document, and a
// deletion is asked of the user through the prompts. The remembered
// controls (captions, switches, slider, colour) are views of the document's
// PanelState: an edit goes to the document, the document sets them back.
class FreeFormPanel : public QWidget {
public:
    // `prompts` gives the modal boxes as they stand when asked (tests replace them).
    FreeFormPanel(GraphDocument &document, SavedGraphsPanel &saved, std::function<Prompts &()> prompts,
        QWidget *parent = nullptr);

    // Adds the point typed in the graph's two boxes, with the shared captions and colour.
    void addPoint(GraphKind graph);
    // Deletes the selected point of the graph after asking; the selection stays.
    void deleteSelectedPoint(GraphKind graph);
    void clearGraph(GraphKind graph);
    // A graph loaded from the database: its name, explanation and axis titles
    // into the caption boxes, each reporting its change as typing would.
    void showLoaded(const GraphHeader &header);

    // The user's edits of the remembered controls (the window's handlers
    // forward here): each control with the chart's change it makes is one
    // step of the document.
    void titleEdited();
    void footEdited();
    void axisXEdited();
    void axisYEdited();
    void colourChosen();
    void widthsChosen();
    void view3DSwitched();
    void marksClicked();

    QGroupBox *УпрГраф = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    ChangeEdit *НазвГраф1 = nullptr;
    Memo *ПояснениеГраф1 = nullptr;
    QLabel *Label9 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QLabel *Label6 = nullptr;
    Switch *Switch2D_3D = nullptr;
    ChangeEdit *ОсьХ = nullptr;
    ChangeEdit *ОсьY = nullptr;
    QPushButton *Button7 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBoxГр1 = nullptr; // the saved-graphs panel's
    QToolButton *SpeedButton7 = nullptr; // the saved-graphs panel's
    QComboBox *ComboBoxГр2 = nullptr; // the saved-graphs panel's
    QToolButton *SpeedButton13 = nullptr; // the saved-graphs panel's
    QCheckBox *ВклВыклТочкиПроизв = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr;
    NumberBox *NumberBox2 = nullptr;
    QLabel *Label4 = nullptr;
    NumberBox *NumberBox3 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QLabel *Label17 = nullptr;
    NumberBox *NE_X2 = nullptr;
    QLabel *Label18 = nullptr;
    NumberBox *NE_Y2 = nullptr;
    QToolButton *SpeedButton10 = nullptr;
    QToolButton *SpeedButton11 = nullptr;
    QToolButton *SpeedButton12 = nullptr;
    QLabel *Label8 = nullptr;
    ColorComboBox *ColorComboBox1 = nullptr;

private:
    GraphDocument &m_document;
    std::function<Prompts &()> m_prompts;
};
