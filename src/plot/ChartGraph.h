#pragma once

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>
#include <span>
#include <vector>

class GraphChart;

// A graph's points copied out of the chart, as its columns: for a snapshot
// whose copy is made a slice at a time.
struct ChartColumns {
    std::vector<double> xs, ys;
    std::vector<qint32> colours;
};

// One of the chart's two graphs as the chart draws it: its points as plain
// arrays, in the order of the point list they were filled from (point i is
// entry i), each point's own colour, and the look of its line as the
// chart's document sets it. The arrays are the document's own columns (the
// chart keeps no copy; the document tells of every change before anything
// is drawn again), or the graph's own for a snapshot. The chart owns both
// graphs and changes them; everyone else reads.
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
    std::span<const double> xs() const { return m_x; }
    std::span<const double> ys() const { return m_y; }
    // The colour each point's marker is drawn in (32 ARGB bits).
    std::span<const qint32> colours() const { return m_colours; }

    // The line: its colour (the markers keep their points' colours) and the
    // width of its pen; width 0 draws a one-pixel hairline.
    QColor color() const;
    qreal lineWidth() const;
    QPen pen() const;

private:
    friend class GraphChart;
    // Shows these columns (the document's).
    void show(std::span<const double> xs, std::span<const double> ys, std::span<const qint32> colours);
    // Shows a copy of another graph's points, its own.
    void keepCopyOf(const ChartGraph &other);
    // Shows these copied columns, its own.
    void keep(ChartColumns columns);

    QString m_name;
    std::span<const double> m_x, m_y;
    std::span<const qint32> m_colours;
    std::vector<double> m_ownX, m_ownY; // a snapshot's
    std::vector<qint32> m_ownColours;
    const GraphChart &m_chart;
    int m_slot; // 0: graph 1, 1: graph 2
};
