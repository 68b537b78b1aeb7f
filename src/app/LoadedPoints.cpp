/*
 * Turns a loaded graph into a PointList: the header's texts are gathered in one stamp, the points
 * are split into columns.
 */
#include "app/LoadedPoints.h"

PointList loadedPoints(const SavedGraph &graph)
{
    const GraphHeader &h = graph.header;
    PointStamp stamp;
    stamp.dat = h.dat;
    stamp.opisanie = h.opisanie;
    stamp.axisX = h.nazvanieX;
    stamp.axisY = h.nazvanieY;
    stamp.name = h.name;
    stamp.formula = h.formula;
    const size_t n = graph.points.size();
    // Sized beforehand, so index i means the same point in all three.
    std::vector<double> xs(n), ys(n);
    std::vector<qint32> colours(n);
    for (size_t i = 0; i < n; ++i) {
        const SavedPoint &s = graph.points[i];
        xs[i] = s.x;
        ys[i] = s.y;
        colours[i] = s.cvet;
    }
    return PointList::fromColumns(std::move(xs), std::move(ys), std::move(colours), stamp.texts());
}
