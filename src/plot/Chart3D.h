#pragma once

#include <QGraphicsObject>
#include <QList>
#include <QPolygonF>
#include <QRectF>

class GraphChart;
class QLineSeries;
class QValueAxis;

// The 3D view of the chart. Qt Charts draws only flat charts, so two items of
// our own add the depth while the series, their markers, the value labels
// and the hit test stay in the front plane, where dragging expects them.
//
// The plot area becomes the open front of a box seen from above and from the
// right: the back wall is the plot area pushed back by the depth offset (up
// and to the right), and the left wall and the floor join it to the front.
// Each line gets a ribbon that runs from the line back into the box.

// Where the box stands, in chart coordinates.
struct Box3D {
    QRectF front;  // the plot area
    QPointF depth; // from the front plane to the back wall: right and up

    QRectF back() const { return front.translated(depth); }
    // The outline of the whole box as seen: front and back wall together.
    QPolygonF outline() const;
    QPolygonF leftWall() const;
    QPolygonF floor() const;
};

// The values of an axis that get a grid line, in the order of the axis.
QList<qreal> gridValues(const QValueAxis *axis);

// The walls: the back wall (white, or the loaded picture tiled from its
// corner), the shaded left wall and floor, and the grid drawn on them. It
// stands over the plot area and under the axes and the series.
class ChartWalls3D : public QGraphicsObject {
public:
    explicit ChartWalls3D(GraphChart *chart);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;
    void geometryChanged() { prepareGeometryChange(); update(); }

private:
    GraphChart *m_chart;
};

// The ribbons of both lines, График2 first, each in its series colour and
// shaded by which of its faces the eye sees. Drawn under the series lines,
// so each line is the front edge of its ribbon.
class SeriesRibbons3D : public QGraphicsObject {
public:
    explicit SeriesRibbons3D(GraphChart *chart);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;
    void geometryChanged() { prepareGeometryChange(); update(); }

private:
    void paintRibbon(QPainter *painter, QLineSeries *series, QPointF depth) const;
    GraphChart *m_chart;
};
