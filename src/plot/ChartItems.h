#pragma once

#include <QGraphicsObject>

class GraphChart;
class QLineSeries;

// Affine map from a series' axis values to chart coordinates; both axes are
// linear, so two mapped points give it.
struct ValueToChart {
    double ax = 0, bx = 1, ay = 0, by = 1;
    static ValueToChart of(const GraphChart &chart, QLineSeries *series);
    QPointF map(double x, double y) const { return {ax + bx * x, ay + by * y}; }
};

// Round markers, each in its point's own colour, over the plot area. Qt
// Charts colours a line's markers with the series pen, so the chart draws
// them itself: a refill only stores colours, a paint walks the points once.
class PointMarkers : public QGraphicsObject {
public:
    explicit PointMarkers(GraphChart *chart);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;
    void geometryChanged() { prepareGeometryChange(); update(); }

private:
    void paintSeries(QPainter *painter, QLineSeries *series) const;
    GraphChart *m_chart;
};

// The legend: its title and the Y values of the points, each row in the
// colour of its point with the value right-aligned, as many rows as fit.
class ValueLegend : public QGraphicsObject {
public:
    explicit ValueLegend(GraphChart *chart);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;
    void geometryChanged() { prepareGeometryChange(); update(); }
    static constexpr qreal Width = 250;

private:
    GraphChart *m_chart;
};
