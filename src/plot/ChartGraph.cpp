/*
 * Switches a graph between two sources of points, the document's columns or vectors of its own,
 * and builds its pen from the chart's looks. Readers go through the spans and need not know which
 * source is behind them. The spans own nothing, so columns given to show must stay alive and in
 * place until the next call replaces them.
 */
#include "plot/ChartGraph.h"

#include "plot/GraphChart.h"

void ChartGraph::show(std::span<const double> xs, std::span<const double> ys, std::span<const qint32> colours)
{
    // The arguments must not point into these vectors, which are emptied first.
    m_ownX = {};
    m_ownY = {};
    m_ownColours = {};
    m_x = xs;
    m_y = ys;
    m_colours = colours;
}

void ChartGraph::keepCopyOf(const ChartGraph &other)
{
    keep({ { other.m_x.begin(), other.m_x.end() }, { other.m_y.begin(), other.m_y.end() },
        { other.m_colours.begin(), other.m_colours.end() } });
}

void ChartGraph::keep(ChartColumns columns)
{
    m_ownX = std::move(columns.xs);
    m_ownY = std::move(columns.ys);
    m_ownColours = std::move(columns.colours);
    // Set after the moves, since the spans point into the vectors' new storage.
    m_x = m_ownX;
    m_y = m_ownY;
    m_colours = m_ownColours;
}

QList<QPointF> ChartGraph::points() const
{
    QList<QPointF> points;
    points.reserve(count());
    for (size_t i = 0; i < m_x.size(); ++i)
        points.append(QPointF(m_x[i], m_y[i]));
    return points;
}

QColor ChartGraph::color() const
{
    const ChartLooks &looks = m_chart.looks();
    return QColor::fromRgba(quint32(m_slot == 0 ? looks.lineColour1 : looks.lineColour2));
}

qreal ChartGraph::lineWidth() const
{
    const ChartLooks &looks = m_chart.looks();
    return m_slot == 0 ? looks.lineWidth1 : looks.lineWidth2;
}

QPen ChartGraph::pen() const
{
    const qreal width = lineWidth();
    // The segments are drawn separately: round ends join wide segments
    // smoothly, but cost three times as much, so a dense line keeps square ones.
    const bool round = width > 2 && m_x.size() <= 5000;
    return QPen(
        color(), width, Qt::SolidLine, round ? Qt::RoundCap : Qt::SquareCap, round ? Qt::RoundJoin : Qt::BevelJoin);
}
