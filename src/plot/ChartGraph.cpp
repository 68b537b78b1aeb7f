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
    QPen pen(m_colour, m_width, Qt::SolidLine, m_width > 2 ? Qt::RoundCap : Qt::SquareCap,
             m_width > 2 ? Qt::RoundJoin : Qt::BevelJoin);
    return pen;
}
