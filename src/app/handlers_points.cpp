// The two graphs of the document: adding, deleting and clearing free-form
// points, and selecting and dragging a point with the mouse. The document
// makes each change (one undo command) and the chart follows it.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "common/Prompts.h"
#include "plot/GraphChart.h"

void TForm_Glavn::RedrawGraph1()
{
    Chart1->showGraph(GraphKind::Free1);
}

void TForm_Glavn::RedrawGraph2()
{
    Chart1->showGraph(GraphKind::Free2);
}

namespace {

// A free-form point from the shared caption controls and the graph's two boxes.
PointRef freeFormPoint(const TForm_Glavn &w, const NumberBox &x, const NumberBox &y)
{
    PointStamp stamp;
    stamp.dat = currentPointDate();
    stamp.name = w.НазвГраф1->text();
    stamp.opisanie = w.ПояснениеГраф1->text();
    stamp.color = w.ColorComboBox1->color();
    stamp.axisX = w.ОсьХ->text();
    stamp.axisY = w.ОсьY->text();
    return makePoint(x.exactValue(), y.exactValue(), stamp);
}

// Deleting asks first; the selection stays.
void deleteSelected(TForm_Glavn &w, GraphKind graph)
{
    if (!w.document().selection().point)
        return;
    if (!w.prompts().confirm(QStringLiteral("Удалить точку?")))
        return;
    w.document().deleteSelectedPoint(graph);
}

} // namespace

void TForm_Glavn::SpeedButton3Click()
{
    m_document->addPoint(GraphKind::Free1, freeFormPoint(*this, *NumberBox2, *NumberBox3));
}

void TForm_Glavn::SpeedButton10Click()
{
    m_document->addPoint(GraphKind::Free2, freeFormPoint(*this, *NE_X2, *NE_Y2));
}

void TForm_Glavn::SpeedButton6Click()
{
    deleteSelected(*this, GraphKind::Free1);
}

void TForm_Glavn::SpeedButton11Click()
{
    deleteSelected(*this, GraphKind::Free2);
}

void TForm_Glavn::SpeedButton4Click()
{
    m_document->clearGraph(GraphKind::Free1);
}

void TForm_Glavn::SpeedButton12Click()
{
    m_document->clearGraph(GraphKind::Free2);
}

void TForm_Glavn::Chart1ClickSeries(GraphKind graph, qsizetype valueIndex, Qt::MouseButton)
{
    m_document->pressPoint(graph, valueIndex);
}

void TForm_Glavn::Chart1MouseMove(GraphKind, qsizetype, QPointF value)
{
    m_document->dragTo(value);
}

void TForm_Glavn::Chart1MouseUp()
{
    m_document->release();
}
