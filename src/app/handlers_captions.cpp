// Chart captions, looks and the width of the chart field.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/Switch.h"
#include "common/Prompts.h"
#include "plot/BackWallPicture.h"
#include "plot/GraphChart.h"

#include <QCheckBox>
#include <QDir>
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

int screenWidth(const QWidget &window)
{
    const QScreen *screen = window.screen();
    return screen ? screen->geometry().width() : 0;
}

} // namespace

// ---- title, foot and axis titles ----------------------------------------------

void TForm_Glavn::НазвГраф1Change()
{
    Chart1->setTitleLines({НазвГраф1->text()});
}

void TForm_Glavn::EditНазГрафФорChange()
{
    Chart1->setTitleLines({EditНазГрафФор->text()});
}

void TForm_Glavn::ПояснениеГраф1Change()
{
    Chart1->setFootLines({ПояснениеГраф1->text()});
}

void TForm_Glavn::ПояснКГрафФорChange()
{
    Chart1->setFootLines({ПояснКГрафФор->text()});
}

void TForm_Glavn::ОсьХChange()
{
    Chart1->setBottomAxisTitle(ОсьХ->text());
}

void TForm_Glavn::ОсьYChange()
{
    Chart1->setLeftAxisTitle(ОсьY->text());
}

// ---- colour, line width, 3D, markers ------------------------------------------

void TForm_Glavn::ColorComboBox1Change()
{
    // The line of graph 1 only; the points keep the colours they were given.
    Chart1->setLineColor(График1, QColor::fromRgba(quint32(ColorComboBox1->color())));
}

void TForm_Glavn::TrackBar1Change()
{
    Chart1->setLineWidth(График1, TrackBar1->value());
    Chart1->setLineWidth(График2, TrackBar1->value());
}

void TForm_Glavn::TrackBar2Change()
{
    Chart1->setLineWidth(График1, TrackBar2->value());
}

void TForm_Glavn::Switch2D_3DSwitch()
{
    Chart1->setView3D(Switch2D_3D->isChecked());
}

void TForm_Glavn::Switch2Switch()
{
    Chart1->setView3D(Switch2->isChecked());
}

void TForm_Glavn::ВклВыклТочкиПроизвClick()
{
    const bool on = ВклВыклТочкиПроизв->isChecked(); // the state the click left
    Chart1->setMarkersVisible(on);
    Chart1->setMarksVisible(on);
}

void TForm_Glavn::ВклВыклТочкиФормулыClick()
{
    const bool on = ВклВыклТочкиФормулы->isChecked();
    Chart1->setMarkersVisible(on);
    Chart1->setMarksVisible(on);
}

// ---- back wall picture --------------------------------------------------------

void TForm_Glavn::Button7Click()
{
    const std::optional<QString> file = prompts().openFile(
        {QString(), QString(), QDir::homePath(), QStringLiteral("BMP файлы (*.bmp)")});
    if (!file)
        return;
    // Read first: a file that is not a picture changes nothing.
    Chart1->setBackWallPicture(readBackWallPicture(*file));
}

// ---- width of the chart field -------------------------------------------------

void TForm_Glavn::SpeedButton2Click()
{
    setWidthOf(*Закладки, 561);
    setWidthOf(*Chart1, qint64(screenWidth(*this)) - widthOf(*Закладки));
}

void TForm_Glavn::SpeedButton5Click()
{
    setWidthOf(*Закладки, 10);
    setWidthOf(*Chart1, qint64(screenWidth(*this)) - 40);
}

void TForm_Glavn::SpeedButton15Click()
{
    setWidthOf(*Chart1, qint64(widthOf(*Chart1)) + 5);
}
