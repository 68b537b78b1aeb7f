// Chart captions, looks and the width of the chart field.
#include "app/Form_Glavn.h"

#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/Switch.h"
#include "common/Prompts.h"
#include "plot/AxisScale.h"
#include "plot/BackWallPicture.h"
#include "plot/GraphChart.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>

namespace {

// The width the program gave a control: its fixed width, which holds even
// while the control is hidden and not laid out.
int widthOf(const QWidget &widget)
{
    return widget.minimumWidth() == widget.maximumWidth() ? widget.maximumWidth() : widget.width();
}

void setWidthOf(QWidget &widget, qint64 width)
{
    widget.setFixedWidth(int(std::clamp<qint64>(width, 0, QWIDGETSIZE_MAX)));
}

} // namespace

// The width the chart field is measured against: the window's own width (on a
// maximised window, the screen's), so that the chart fits the window it is in.
int TForm_Glavn::roomWidth() const
{
    return centralWidget()->width();
}

// ---- title, foot and axis titles ----------------------------------------------

void TForm_Glavn::НазвГраф1Change()
{
    m_freeForm->titleEdited();
}

void TForm_Glavn::EditНазГрафФорChange()
{
    m_formula->titleEdited();
}

void TForm_Glavn::ПояснениеГраф1Change()
{
    m_freeForm->footEdited();
}

void TForm_Glavn::ПояснКГрафФорChange()
{
    m_formula->footEdited();
}

void TForm_Glavn::ОсьХChange()
{
    m_freeForm->axisXEdited();
}

void TForm_Glavn::ОсьYChange()
{
    m_freeForm->axisYEdited();
}

// ---- colour, line width, 3D, markers ------------------------------------------

void TForm_Glavn::ColorComboBox1Change()
{
    m_freeForm->colourChosen();
}

void TForm_Glavn::TrackBar1Change()
{
    m_freeForm->widthsChosen();
}

void TForm_Glavn::TrackBar2Change()
{
    m_formula->widthChosen();
}

void TForm_Glavn::Switch2D_3DSwitch()
{
    m_freeForm->view3DSwitched();
}

void TForm_Glavn::Switch2Switch()
{
    m_formula->view3DSwitched();
}

void TForm_Glavn::ВклВыклТочкиПроизвClick()
{
    m_freeForm->marksClicked();
}

void TForm_Glavn::ВклВыклТочкиФормулыClick()
{
    m_formula->marksClicked();
}

// ---- back wall picture --------------------------------------------------------

void TForm_Glavn::Button7Click()
{
    const std::optional<QString> file = prompts().openFile(
        {QString(), QString(), QDir::homePath(), QStringLiteral("BMP файлы (*.bmp)")});
    if (!file)
        return;
    // Read first: a file that is not a picture changes nothing.
    m_document->setBackWall(readBackWallPicture(*file));
}

// ---- width of the chart field -------------------------------------------------

void TForm_Glavn::SpeedButton2Click()
{
    setWidthOf(*Закладки, 561);
    setWidthOf(*Chart1, qint64(roomWidth()) - widthOf(*Закладки));
}

void TForm_Glavn::SpeedButton5Click()
{
    setWidthOf(*Закладки, 10);
    setWidthOf(*Chart1, qint64(roomWidth()) - 40);
}

void TForm_Glavn::SpeedButton15Click()
{
    setWidthOf(*Chart1, qint64(widthOf(*Chart1)) + 5);
}

void TForm_Glavn::УвеличитьClick()
{
    Chart1->zoomIn();
}

void TForm_Glavn::УменьшитьClick()
{
    Chart1->zoomOut();
}

void TForm_Glavn::ПоказатьВесьClick()
{
    Chart1->resetZoom();
}

void TForm_Glavn::Chart1Hovered(bool onPlot, QPointF value)
{
    ChartPosition->setText(onPlot
            ? QStringLiteral("X = %1    Y = %2").arg(compactNumber(value.x()), compactNumber(value.y()))
            : QString());
}
