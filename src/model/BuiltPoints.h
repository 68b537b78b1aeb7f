#pragma once

#include "model/PointList.h"

#include <span>
#include <vector>

// Points built from a formula, put into a graph in one pass: where putting
// them in one after the other at FindInsertIndex would have put them, with
// one allocation per column and one range of ids, instead of a search of
// the list and a move of its tail per point.

// Where entries land when they are put into a list one after the other,
// entry k at FindInsertIndex(the list as it is then, place[k]) while its own
// X is xs[k] (the two differ for the involute's second entries).
struct Placement {
    std::vector<qsizetype> positions; // ascending, in the list that results
    std::vector<size_t> order; // the entry k that stands at each of them
};
Placement placeOneByOne(std::span<const double> listXs, std::span<const double> place, std::span<const double> xs);

// The points of one build, in the order they were made.
struct BuiltPoints {
    std::vector<double> x, y;
};

// Each point a new record (ids in the order made) carrying the stamp's
// texts and colour, put in by its X.
void insertBuilt(PointList &list, BuiltPoints built, const PointStamp &stamp);
// The involute's: each point a new record put in twice, first by its X,
// then by its Y compared with the X values.
void insertBuiltTwice(PointList &list, BuiltPoints built, const PointStamp &stamp);
