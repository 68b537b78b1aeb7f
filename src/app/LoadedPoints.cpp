#include "app/LoadedPoints.h"

std::vector<PointRef> loadedPoints(const SavedGraph &graph)
{
    const GraphHeader &h = graph.header;
    PointStamp stamp;
    stamp.dat = h.dat;
    stamp.opisanie = h.opisanie;
    stamp.axisX = h.nazvanieX;
    stamp.axisY = h.nazvanieY;
    stamp.name = h.name;
    stamp.formula = h.formula;
    std::vector<PointRef> points;
    points.reserve(graph.points.size());
    for (const SavedPoint &s : graph.points) {
        stamp.color = s.cvet;
        points.push_back(makePoint(s.x, s.y, stamp));
    }
    return points;
}
