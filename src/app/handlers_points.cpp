// The point lists behind the two series: adding, deleting and clearing
// free-form points, and selecting and dragging a point with the mouse.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "common/Prompts.h"
#include "plot/GraphChart.h"

void TForm_Glavn::RedrawGraph1()
{
    Chart1->refill(График1, PointList1);
}

void TForm_Glavn::RedrawGraph2()
{
    Chart1->refill(График2, PointList2);
}

namespace {

// A free-form point from the shared caption controls and the graph's two boxes.
PointRef freeFormPoint(const TForm_Glavn &w, const NumberBox &x, const NumberBox &y)
{
    auto p = std::make_shared<TPointG>();
    p->Koordin_X = x.exactValue();
    p->Koordin_Y = y.exactValue();
    p->Dat = currentPointDate();
    p->Name_Grafika = w.НазвГраф1->text();
    p->Opisanie = w.ПояснениеГраф1->text();
    p->Cvet = w.ColorComboBox1->color();
    p->X = w.ОсьХ->text();
    p->Y = w.ОсьY->text();
    return p;
}

} // namespace

void TForm_Glavn::SpeedButton3Click()
{
    PointRef p = freeFormPoint(*this, *NumberBox2, *NumberBox3);
    PointList1.insert(FindInsertIndex(PointList1, p->Koordin_X), p);
    RedrawGraph1();
}

void TForm_Glavn::SpeedButton10Click()
{
    PointRef p = freeFormPoint(*this, *NE_X2, *NE_Y2);
    PointList2.insert(FindInsertIndex(PointList2, p->Koordin_X), p);
    RedrawGraph2();
}

void TForm_Glavn::deleteSelectedPoint(PointList &list, ChartGraph *series)
{
    if (!SelectedPoint)
        return;
    if (!m_prompts->confirm(QStringLiteral("Удалить точку?")))
        return;
    // The first entry that refers to the record; -1 when it is in no entry,
    // which the list refuses with its index error. The selection stays.
    list.removeAt(list.indexOf(SelectedPoint.get()));
    Chart1->refill(series, list);
}

void TForm_Glavn::SpeedButton6Click()
{
    deleteSelectedPoint(PointList1, График1);
}

void TForm_Glavn::SpeedButton11Click()
{
    deleteSelectedPoint(PointList2, График2);
}

void TForm_Glavn::clearGraph(PointList &list, ChartGraph *series)
{
    list.clear();
    Chart1->clear(series);
    Chart1->setTitleLines({});
    Chart1->setFootLines({});
    Chart1->refill(series, list);
    SelectedPoint.reset();
}

void TForm_Glavn::SpeedButton4Click()
{
    clearGraph(PointList1, График1);
}

void TForm_Glavn::SpeedButton12Click()
{
    clearGraph(PointList2, График2);
}

void TForm_Glavn::Chart1ClickSeries(ChartGraph *series, qsizetype valueIndex, Qt::MouseButton)
{
    const PointList &list = series == График1 ? PointList1 : PointList2;
    SelectedIndex = qint32(valueIndex);
    SelectedPoint = list.at(valueIndex);
    SelectedSeries = series;
    Dragging = true;
}

void TForm_Glavn::Chart1MouseMove(QPoint pos)
{
    if (!SelectedPoint || !Dragging || !SelectedSeries)
        return;
    const QPointF value = Chart1->valueAt(pos);
    Chart1->movePoint(SelectedSeries, SelectedIndex, value);
    SelectedPoint->Koordin_X = value.x();
    SelectedPoint->Koordin_Y = value.y();
}

void TForm_Glavn::Chart1MouseUp()
{
    Dragging = false;
}
