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
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The size a picture's header declares. Qt's BMP reader does not even read
// the header of a picture beyond 16384 × 16384 pixels, so a BMP's own header
// is read here.
QSize declaredSize(const QString &file)
{
    QImageReader probe(file);
    probe.setDecideFormatFromContent(true);
    if (const QSize size = probe.size(); size.isValid())
        return size;
    QFile bmp(file);
    if (!bmp.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = bmp.read(26);
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const auto le32 = [&](int at) {
        return qint32(quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8
                      | quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24);
    };
    const auto le16 = [&](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
    if (le32(14) == 12) // the old OS/2 header: 16-bit sizes
        return QSize(le16(18), le16(20));
    const qint32 height = le32(22);
    return QSize(le32(18), height == std::numeric_limits<qint32>::min() ? 0 : std::abs(height));
}

// A picture whose header declares more pixels than the image reader will
// hold in memory would be refused as damaged; say what is wrong with it.
void refuseTooLargePicture(const QString &file)
{
    const QSize size = declaredSize(file);
    if (!size.isValid() || size.isEmpty())
        return; // not a picture, or one that does not tell: the reading says why
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const qint64 maxPixels = limitBytes / 4; // four bytes a pixel
    if (limitBytes <= 0 || qint64(size.width()) * size.height() <= maxPixels)
        return;
    throw AppError(QStringLiteral("Не удалось загрузить картинку из файла \"%1\": картинка слишком большая "
                                  "(%2 × %3 точек); можно загрузить картинку не больше %4 миллионов точек.")
                       .arg(QDir::toNativeSeparators(file))
                       .arg(size.width())
                       .arg(size.height())
                       .arg(maxPixels / 1000000));
}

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
    refuseTooLargePicture(*file);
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
