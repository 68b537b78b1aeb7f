#pragma once

#include "model/GraphDocument.h"
#include "plot/GraphChart.h"

#include <QBuffer>
#include <functional>

// The chart on a document of its own, wired as the main window wires them:
// a test changes the document and the chart follows; a press and a drag on
// the chart move the document's point, and the chart draws it moved.
struct ChartOnDocument {
    GraphDocument document;
    GraphChart chart;

    ChartOnDocument()
    {
        chart.setDocument(&document);
        QObject::connect(&chart, &GraphChart::pointPressed, &document,
            [this](GraphKind graph, qsizetype index) { document.pressPoint(graph, index); });
        QObject::connect(&chart, &GraphChart::pointDragged, &document,
            [this](GraphKind, qsizetype, QPointF value) { document.dragTo(value); });
        QObject::connect(&chart, &GraphChart::mouseReleased, &document, [this] { document.release(); });
    }

    // The graph's points become `points`; the captions stay.
    void show(GraphKind graph, const PointList &points)
    {
        const ChartTexts texts = document.texts();
        if (!document.points(graph).isEmpty())
            document.clearGraph(graph);
        document.addPoints(graph, QString(), [&points](PointList &list) { list.append(PointList(points)); });
        document.setTitle(texts.title);
        document.setFoot(texts.foot);
    }

    void changeLooks(const std::function<void(ChartLooks &)> &change)
    {
        ChartLooks looks = document.looks();
        change(looks);
        document.setLooks(looks);
    }
};

// A picture as the bytes of its PNG file, as the document keeps it.
inline PictureBytes pictureFile(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return { bytes };
}
