// The two graphs of the document: the free-form buttons hand their points to
// the free-form panel, and a point is selected and dragged with the mouse. The
// document makes each change (one undo command) and the chart follows it.
#include "app/Form_Glavn.h"

#include "app/panels/FreeFormPanel.h"
#include "plot/GraphChart.h"

void TForm_Glavn::RedrawGraph1()
{
    Chart1->showGraph(GraphKind::Free1);
}

void TForm_Glavn::RedrawGraph2()
{
    Chart1->showGraph(GraphKind::Free2);
}

void TForm_Glavn::SpeedButton3Click()
{
    m_freeForm->addPoint(GraphKind::Free1);
}

void TForm_Glavn::SpeedButton10Click()
{
    m_freeForm->addPoint(GraphKind::Free2);
}

void TForm_Glavn::SpeedButton6Click()
{
    m_freeForm->deleteSelectedPoint(GraphKind::Free1);
}

void TForm_Glavn::SpeedButton11Click()
{
    m_freeForm->deleteSelectedPoint(GraphKind::Free2);
}

void TForm_Glavn::SpeedButton4Click()
{
    m_freeForm->clearGraph(GraphKind::Free1);
}

void TForm_Glavn::SpeedButton12Click()
{
    m_freeForm->clearGraph(GraphKind::Free2);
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
