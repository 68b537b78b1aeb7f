#pragma once

#include "model/PointList.h"
#include "storage/GraphTypes.h"

#include <vector>

// The points of a loaded graph as new records, in one pass with one
// allocation a column. Each point carries the graph's name, date,
// explanation, formula and axis titles from its master row (one text set),
// so that saving the loaded graph again keeps them.
PointList loadedPoints(const SavedGraph &graph);

// A graph read for a load: its master row and its points as records.
struct LoadedGraph {
    GraphHeader header;
    PointList points;
};
