#pragma once

#include "model/PointG.h"

#include <iterator>
#include <memory>
#include <span>
#include <vector>

// An ordered list of point entries, indexed from 0. The order is the drawing
// order of its series; nothing ever sorts it. Reading or removing an entry
// outside the list raises "List index out of bounds (%d)".
//
// The entries are columns: X, Y, colour, the record's id and the index of
// its texts in a small table of the distinct text sets the list holds, 32
// bytes an entry. Entries of one id are one record: they hold the same
// values, and moveRecord() moves them all.
class PointList {
public:
    PointList() = default;

    qsizetype count() const { return qsizetype(m_x.size()); }
    bool isEmpty() const { return m_x.empty(); }

    // Entry `index` as a value.
    TPointG at(qsizetype index) const;
    PointId idAt(qsizetype index) const;
    PointRecord record(qsizetype index) const;
    const TextSet &textsAt(qsizetype index) const;
    // The shared text set of entry `index` (the same object for the entries
    // of one build, load or import).
    const std::shared_ptr<const TextSet> &textSetAt(qsizetype index) const;

    // The entries as values, in order (for a look at each; the columns are
    // the fast way through many).
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TPointG;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = TPointG;
        const_iterator(const PointList *list, qsizetype index)
            : m_list(list)
            , m_index(index)
        {
        }
        TPointG operator*() const { return m_list->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const PointList *m_list;
        qsizetype m_index;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, count() }; }

    // The columns, entry i at [i].
    std::span<const double> xs() const { return m_x; }
    std::span<const double> ys() const { return m_y; }
    std::span<const qint32> colours() const { return m_colour; }
    std::span<const PointId> ids() const { return m_id; }

    void insert(qsizetype index, const PointRecord &point);
    void append(const PointRecord &point);
    // A new record holding this value.
    void append(const TPointG &value) { append(PointRecord { newPointIds(1), value }); }
    void removeAt(qsizetype index);
    void clear() { *this = PointList(); }
    void reserve(qsizetype n);

    // The first position that holds this record, or -1.
    qsizetype indexOf(PointId id) const;
    // Every position that holds this record, ascending.
    std::vector<qsizetype> positionsOf(PointId id) const;
    // Every entry of the record takes these coordinates.
    void moveRecord(PointId id, double x, double y);
    // Entry `index` (and no other) takes these coordinates.
    void setCoordinates(qsizetype index, double x, double y);

    // ---- many entries at once -------------------------------------------------------
    // New records, one a point, sharing one text set: the columns are moved
    // in, the ids are one range.
    static PointList fromColumns(std::vector<double> xs, std::vector<double> ys, std::vector<qint32> colours,
                                 const TextSet &texts);
    // The same with the records' ids given (an id twice is one record twice).
    static PointList fromColumns(std::vector<double> xs, std::vector<double> ys, std::vector<qint32> colours,
        std::vector<PointId> ids, const TextSet &texts);
    // Appends the entries of `more` (moved in whole when this list is empty).
    void append(PointList &&more);
    // Puts the entries in at these positions of the list that results
    // (ascending, one a entry of `entries`), in one pass.
    void insertSorted(const std::vector<qsizetype> &positions, PointList entries);
    // Takes out the entries at these positions (ascending), in one pass, and
    // gives them back in their order.
    PointList takeSorted(const std::vector<qsizetype> &positions);
    // The positions of the entries that are not in `before` (the ids of the
    // list as it was), when only entries of new records were put in since.
    std::vector<qsizetype> addedSince(std::span<const PointId> before) const;

    // About how many bytes the list holds on the heap.
    qint64 bytes() const;

    // The same records in the same order, holding the same values.
    bool operator==(const PointList &other) const;

private:
    quint32 setIndex(const TextSet &texts);
    quint32 setIndex(const std::shared_ptr<const TextSet> &set);
    void check(qsizetype index) const;
    // What is done to every column alike.
    template <typename F> void forEachColumn(F &&f)
    {
        f(m_x);
        f(m_y);
        f(m_colour);
        f(m_set);
        f(m_id);
    }

    std::vector<double> m_x, m_y;
    std::vector<qint32> m_colour;
    std::vector<quint32> m_set; // into m_sets
    std::vector<PointId> m_id;
    std::vector<std::shared_ptr<const TextSet>> m_sets;
    quint32 m_lastSet = 0; // where the next lookup starts
};

// The position at which a new point with this X goes: one after the last
// entry (anywhere in the list) whose Koordin_X is <= x, or 0 if there is none.
qsizetype FindInsertIndex(const PointList &list, double x);
