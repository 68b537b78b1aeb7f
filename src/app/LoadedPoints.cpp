#include "app/LoadedPoints.h"

void appendLoadedPoints(PointList &list, const SavedGraph &graph)
{
    const GraphHeader &h = graph.header;
    list.reserve(list.count() + qsizetype(graph.points.size()));
    for (const SavedPoint &s : graph.points) {
        auto p = std::make_shared<TPointG>();
        p->Dat = h.dat;
        p->Opisanie = h.opisanie;
        p->X = h.nazvanieX;
        p->Y = h.nazvanieY;
        p->Koordin_X = s.x;
        p->Koordin_Y = s.y;
        p->Name_Grafika = h.name;
        p->Формула = h.formula;
        p->Cvet = s.cvet;
        list.append(std::move(p));
    }
}
