#include "plot/ChartGraph.h"

QList<QPointF> ChartGraph::points() const
{
    QList<QPointF> points;
    points.reserve(count());
    for (size_t i = 0; i < m_x.size(); ++i)
        points.append(QPointF(m_x[i], m_y[i]));
    return points;
}

QPen ChartGraph::pen() const
{
    // The segments are drawn separately: round ends join wide segments
    // smoothly, but cost three times as much, so a dense line keeps square ones.
    const bool round = m_width > 2 && m_x.size() <= 5000;
    return QPen(
        m_colour, m_width, Qt::SolidLine, round ? Qt::RoundCap : Qt::SquareCap, round ? Qt::RoundJoin : Qt::BevelJoin);
}
