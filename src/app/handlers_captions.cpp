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
    m_document->setTitle({ m_freeForm->НазвГраф1->text() });
}

void TForm_Glavn::EditНазГрафФорChange()
{
    m_document->setTitle({ m_formula->EditНазГрафФор->text() });
}

void TForm_Glavn::ПояснениеГраф1Change()
{
    m_document->setFoot({ m_freeForm->ПояснениеГраф1->text() });
}

void TForm_Glavn::ПояснКГрафФорChange()
{
    m_document->setFoot({ m_formula->ПояснКГрафФор->text() });
}

void TForm_Glavn::ОсьХChange()
{
    m_document->setAxisX(m_freeForm->ОсьХ->text());
}

void TForm_Glavn::ОсьYChange()
{
    m_document->setAxisY(m_freeForm->ОсьY->text());
}

// ---- colour, line width, 3D, markers ------------------------------------------

void TForm_Glavn::ColorComboBox1Change()
{
    // The line of graph 1 only; the points keep the colours they were given.
    lookEdit(QStringLiteral("изменение цвета линии"),
        [this] { m_document->setLineColour(m_freeForm->ColorComboBox1->color()); });
}

void TForm_Glavn::TrackBar1Change()
{
    lookEdit(QStringLiteral("изменение толщины линии"),
        [this] { m_document->setLineWidths(m_freeForm->TrackBar1->value()); });
}

void TForm_Glavn::TrackBar2Change()
{
    lookEdit(
        QStringLiteral("изменение толщины линии"), [this] { m_document->setLineWidth(m_formula->TrackBar2->value()); });
}

void TForm_Glavn::Switch2D_3DSwitch()
{
    const bool on = m_freeForm->Switch2D_3D->isChecked();
    lookEdit(on ? QStringLiteral("вид 3D") : QStringLiteral("вид 2D"), [this, on] { m_document->setView3D(on); });
}

void TForm_Glavn::Switch2Switch()
{
    const bool on = m_formula->Switch2->isChecked();
    lookEdit(on ? QStringLiteral("вид 3D") : QStringLiteral("вид 2D"), [this, on] { m_document->setView3D(on); });
}

void TForm_Glavn::ВклВыклТочкиПроизвClick()
{
    const bool on = m_freeForm->ВклВыклТочкиПроизв->isChecked(); // the state the click left
    lookEdit(on ? QStringLiteral("показ точек") : QStringLiteral("скрытие точек"),
             [this, on] { m_document->setMarkersAndMarks(on); });
}

void TForm_Glavn::ВклВыклТочкиФормулыClick()
{
    const bool on = m_formula->ВклВыклТочкиФормулы->isChecked();
    lookEdit(on ? QStringLiteral("показ точек") : QStringLiteral("скрытие точек"),
             [this, on] { m_document->setMarkersAndMarks(on); });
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
