#pragma once

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>
#include <vector>

class GraphChart;

// One of the chart's two graphs as the chart draws it: its points as plain
// arrays, in the order of the point list they were filled from (point i is
// entry i), each point's own colour, and the look of its line as the
// chart's document sets it. The chart owns both graphs and changes them;
// everyone else reads.
class ChartGraph {
public:
    ChartGraph(QString name, const GraphChart &chart, int slot)
        : m_name(std::move(name))
        , m_chart(chart)
        , m_slot(slot)
    {
    }

    // "График1" or "График2": the name in the legend and the tooltip.
    const QString &name() const { return m_name; }

    qsizetype count() const { return qsizetype(m_x.size()); }
    bool isEmpty() const { return m_x.empty(); }
    QPointF at(qsizetype index) const { return { m_x[size_t(index)], m_y[size_t(index)] }; }
    QList<QPointF> points() const;
    const std::vector<double> &xs() const { return m_x; }
    const std::vector<double> &ys() const { return m_y; }
    // The colour each point's marker is drawn in (32 ARGB bits).
    const std::vector<qint32> &colours() const { return m_colours; }

    // The line: its colour (the markers keep their points' colours) and the
    // width of its pen; width 0 draws a one-pixel hairline.
    QColor color() const;
    qreal lineWidth() const;
    QPen pen() const;

private:
    friend class GraphChart;
    QString m_name;
    std::vector<double> m_x, m_y;
    std::vector<qint32> m_colours;
    const GraphChart &m_chart;
    int m_slot; // 0: graph 1, 1: graph 2
};
