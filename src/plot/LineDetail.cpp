/*
 * Sums up a list of points in buckets of power-of-two size, on several levels, so that a reader
 * such as forPointsNear can pass over whole runs of points by their extremes. The lowest level is
 * read from the points and each higher one from the level below, so levels are filled from the
 * bottom up. Points past the last full bucket of a level are in none of its buckets and have to be
 * read from the list.
 */
#include "plot/LineDetail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The bucket of `b` following the bucket of `a` in the list.
void append(LineDetail::Bucket &a, const LineDetail::Bucket &b)
{
    a.xMin = std::min(a.xMin, b.xMin);
    a.xMax = std::max(a.xMax, b.xMax);
    a.rising = a.rising && b.rising;
    a.falling = a.falling && b.falling;
    a.xLast = b.xLast;
    a.yLast = b.yLast;
    if (b.yMax > a.yMax) {
        // The old maximum may now be the runner-up: 9 over 7 followed by 12 over 8 gives 12 over
        // 9.
        a.yBelowMax = std::max(a.yMax, b.yBelowMax);
        a.yMax = b.yMax;
        a.atMax = b.atMax;
        a.xAtMax = b.xAtMax;
    } else if (b.yMax == a.yMax) {
        // On a tie atMax and xAtMax stay, so the earliest point with the extreme is kept.
        a.yBelowMax = std::max(a.yBelowMax, b.yBelowMax);
    } else {
        a.yBelowMax = std::max(a.yBelowMax, b.yMax);
    }
    if (b.yMin < a.yMin) {
        a.yAboveMin = std::min(a.yMin, b.yAboveMin);
        a.yMin = b.yMin;
        a.atMin = b.atMin;
        a.xAtMin = b.xAtMin;
    } else if (b.yMin == a.yMin) {
        a.yAboveMin = std::min(a.yAboveMin, b.yAboveMin);
    } else {
        a.yAboveMin = std::min(a.yAboveMin, b.yMin);
    }
    a.finite = a.finite && b.finite;
}

} // namespace

void LineDetail::clear()
{
    m_count = 0;
    for (auto &level : m_levels)
        level.clear();
}

void LineDetail::sumUp(const double *xs, const double *ys, qsizetype index)
{
    const qsizetype first = index << FirstShift, end = first + (qsizetype(1) << FirstShift);
    Bucket b { Infinity, -Infinity, -Infinity, -Infinity, Infinity, Infinity, first, first, xs[first], xs[first],
        xs[end - 1], ys[end - 1], true, true, true };
    for (qsizetype i = first; i < end; ++i) {
        const double x = xs[i], y = ys[i];
        // Equal neighbours keep both flags, while a NaN fails both comparisons and clears both.
        if (i > first) {
            b.rising = b.rising && ys[i - 1] <= y;
            b.falling = b.falling && ys[i - 1] >= y;
        }
        // The extremes cover finite points alone; the cleared flag keeps forPointsNear from
        // skipping the bucket on their account.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            b.finite = false;
            continue;
        }
        b.xMin = std::min(b.xMin, x);
        b.xMax = std::max(b.xMax, x);
        if (y > b.yMax) {
            // Y values 3, 7, 7, 5 end with yMax 7 and yBelowMax 5; the second 7 changes neither.
            b.yBelowMax = b.yMax;
            b.yMax = y;
            b.atMax = i;
            b.xAtMax = x;
        } else if (y < b.yMax) {
            b.yBelowMax = std::max(b.yBelowMax, y);
        }
        if (y < b.yMin) {
            b.yAboveMin = b.yMin;
            b.yMin = y;
            b.atMin = i;
            b.xAtMin = x;
        } else if (y > b.yMin) {
            b.yAboveMin = std::min(b.yAboveMin, y);
        }
    }
    m_levels[0][size_t(index)] = b;
}

void LineDetail::merge(const double *ys, int level, qsizetype index)
{
    const std::vector<Bucket> &below = m_levels[size_t(level - 1)];
    const qsizetype first = index << LevelShift;
    Bucket b = below[size_t(first)];
    for (qsizetype i = first + 1; i < first + (qsizetype(1) << LevelShift); ++i) {
        // Y goes one way across the buckets' meeting too: the last point of
        // one and the first of the next.
        const double meetFrom = b.yLast, meetTo = ys[i << shift(level - 1)];
        append(b, below[size_t(i)]);
        b.rising = b.rising && meetFrom <= meetTo;
        b.falling = b.falling && meetFrom >= meetTo;
    }
    m_levels[size_t(level)][size_t(index)] = b;
}

void LineDetail::build(const double *xs, const double *ys, qsizetype count)
{
    m_count = count;
    for (int level = 0; level < Levels; ++level) {
        // The shift rounds down: 1000 points at a shift of 4 give 62 buckets and leave 8 points
        // over.
        m_levels[level].resize(size_t(count >> shift(level)));
        for (qsizetype b = 0; b < qsizetype(m_levels[level].size()); ++b) {
            if (level == 0)
                sumUp(xs, ys, b);
            else
                merge(ys, level, b);
        }
    }
}

// Expects the arrays to hold the new position already. The point's bucket is summed up afresh on
// each level, since an extreme that moved inwards can't be corrected from the old sums.
void LineDetail::pointMoved(const double *xs, const double *ys, qsizetype index)
{
    if (index < 0 || index >= m_count)
        return;
    for (int level = 0; level < Levels; ++level) {
        const qsizetype b = index >> shift(level);
        // The point is past the last full bucket here, and so on every coarser level.
        if (b >= buckets(level))
            return;
        if (level == 0)
            sumUp(xs, ys, b);
        else
            merge(ys, level, b);
    }
}
