#pragma once

#include "model/PointG.h"

#include <vector>

// An ordered list of shared point records, indexed from 0. The order is the
// drawing order of its series; nothing ever sorts it. Reading or removing an
// entry outside the list raises "List index out of bounds (%d)".
class PointList {
public:
    qsizetype count() const { return static_cast<qsizetype>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    const PointRef &at(qsizetype index) const;
    void insert(qsizetype index, PointRef point);
    void append(PointRef point) { m_items.push_back(std::move(point)); }
    void removeAt(qsizetype index);
    void clear() { m_items.clear(); }
    void reserve(qsizetype n) { m_items.reserve(static_cast<size_t>(n)); }

    // The first position that refers to this record, or -1.
    qsizetype indexOf(const TPointG *point) const;

    // Entries with their positions, for changes of many entries at once.
    struct Entry {
        qsizetype index;
        PointRef point;
        bool operator==(const Entry &) const = default;
    };
    // Puts the entries in at their positions in the list that results
    // (ascending), in one pass.
    void insertSorted(const std::vector<Entry> &entries);
    // Takes out the entries at these positions (ascending), in one pass.
    void removeSorted(const std::vector<Entry> &entries);
    std::vector<Entry> entries() const;
    // The entries that are not in `before` (the records of the list as it
    // was), when only entries of new records were put in since.
    std::vector<Entry> addedSince(const std::vector<const TPointG *> &before) const;
    std::vector<const TPointG *> records() const;

    bool operator==(const PointList &) const = default;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<PointRef> m_items;
};

// The position at which a new point with this X goes: one after the last
// entry (anywhere in the list) whose Koordin_X is <= x, or 0 if there is none.
qsizetype FindInsertIndex(const PointList &list, double x);
