#pragma once

#include <QtGlobal>
#include <vector>

// A graph's points summed up per bucket of consecutive list indices, at a
// few resolutions: 64 points a bucket, then eight times as many a level up
// (ScottPlot's signal plots keep the same kind of summary). A bucket holds
// the smallest and largest X and Y, where in the list the extremes of Y
// first stand, the nearest values of Y inside them, and whether every point
// is finite. Drawing reads a bucket in place of its points where that gives
// the same picture, and the points themselves elsewhere: a pan or a zoom of
// a long line then costs about what its pixels cost, whatever the number
// of points, while the line keeps its list order.
class LineDetail {
public:
    static constexpr int FirstShift = 6; // 64 points a bucket at level 0
    static constexpr int LevelShift = 3; // eight buckets a bucket a level up
    static constexpr int Levels = 5;

    struct Bucket {
        double xMin, xMax;
        double yMax, yBelowMax; // the largest Y and the largest one below it (-inf: none)
        double yMin, yAboveMin; // the smallest Y and the smallest one above it (+inf: none)
        qsizetype atMax, atMin; // the first points with yMax and yMin
        // The X of those points and the last point: a frame reads them here,
        // not from the points' arrays, where each would be a miss of the cache.
        double xAtMax, xAtMin;
        double xLast, yLast;
        bool finite; // every X and Y
        // Y never falls / never rises from a point to the next: the points on
        // each pixel of a column then stand together, found by halving.
        bool rising, falling;
    };

    // Sums up the points anew: once per refill.
    void build(const double *xs, const double *ys, qsizetype count);
    // One point changed (a drag step): only the buckets that hold it.
    void pointMoved(const double *xs, const double *ys, qsizetype index);
    void clear();

    qsizetype count() const { return m_count; }
    static int shift(int level) { return FirstShift + LevelShift * level; }
    // The whole buckets of a level: the points past the last one are read as points.
    qsizetype buckets(int level) const { return qsizetype(m_levels[size_t(level)].size()); }
    const Bucket &bucket(int level, qsizetype index) const { return m_levels[size_t(level)][size_t(index)]; }

private:
    void sumUp(const double *xs, const double *ys, qsizetype index);
    void merge(const double *ys, int level, qsizetype index);
    qsizetype m_count = 0;
    std::vector<Bucket> m_levels[Levels];
};
