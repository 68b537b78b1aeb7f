#pragma once

#include "storage/sqlcipher/GraphStore.h"
#include "model/PointList.h"

// Appends the points of a loaded graph to a point list. Each point carries
// the graph's name, date, explanation, formula and axis titles from its
// master row, so that saving the loaded graph again keeps them.
void appendLoadedPoints(PointList &list, const SavedGraph &graph);
