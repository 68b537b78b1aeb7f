#pragma once

#include "model/PointG.h"
#include "storage/GraphTypes.h"

#include <vector>

// The points of a loaded graph as new records. Each point carries the
// graph's name, date, explanation, formula and axis titles from its master
// row, so that saving the loaded graph again keeps them.
std::vector<PointRef> loadedPoints(const SavedGraph &graph);

// A graph read for a load: its master row and its points as records.
struct LoadedGraph {
    GraphHeader header;
    std::vector<PointRef> points;
};
