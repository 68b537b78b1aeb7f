/*
 * Keeps a graph's points as parallel columns: x, y, colour, id and an index into a table of shared
 * text sets, with entry i at place i of each column. Inserting, removing, spreading in and taking
 * out change the columns together, so that one index stays good for them all. New entries go
 * through setIndex() unless they come in with a table of their own. insertSorted() and
 * takeSorted() undo one another: what one takes out at some positions, the other puts back at the
 * same ones. Making ids, stamping records and finding the insert position for an x stand beside
 * the list as free functions.
 */
#include "model/PointList.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QLocale>
#include <atomic>
#include <cstring>
#include <numeric>

QString currentPointDate()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

// The counter starts at 1, so 0 stays free to mean no record. With the counter at 1, a call for 3
// returns 1, the caller owns 1 to 3, and the next call starts at 4. Zero or a negative n takes
// nothing, and the id returned then is not the caller's. Relaxed order is enough, as only the
// numbers must differ and no other data is handed over with them.
PointId newPointIds(qsizetype n)
{
    static std::atomic<PointId> next { 1 };
    return next.fetch_add(PointId(std::max<qsizetype>(n, 0)), std::memory_order_relaxed);
}

TPointG pointRecord(double x, double y, const PointStamp &stamp)
{
    return TPointG { stamp.dat, stamp.opisanie, stamp.axisX, stamp.axisY, x, y, stamp.name, stamp.formula,
        stamp.color };
}

PointRecord makePoint(double x, double y, const PointStamp &stamp)
{
    return { newPointIds(1), pointRecord(x, y, stamp) };
}

namespace {

TextSet textsOf(const TPointG &p)
{
    return { p.Dat, p.Opisanie, p.X, p.Y, p.Name_Grafika, p.Формула };
}

template <typename T> qint64 capacityBytes(const std::vector<T> &v)
{
    return qint64(v.capacity() * sizeof(T));
}

} // namespace

void PointList::check(qsizetype index) const
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
}

// Puts the value together from the columns and the entry's text set. The strings are Qt's shared
// ones, so reading many entries does not copy their characters.
TPointG PointList::at(qsizetype index) const
{
    check(index);
    const size_t i = size_t(index);
    const TextSet &t = *m_sets[m_set[i]];
    return TPointG { t.dat, t.opisanie, t.axisX, t.axisY, m_x[i], m_y[i], t.name, t.formula, m_colour[i] };
}

PointId PointList::idAt(qsizetype index) const
{
    check(index);
    return m_id[size_t(index)];
}

PointRecord PointList::record(qsizetype index) const
{
    return { idAt(index), at(index) };
}

const TextSet &PointList::textsAt(qsizetype index) const
{
    return *textSetAt(index);
}

// The reference is to a slot of the set table: copy the pointer if it must outlive a change of the
// list.
const std::shared_ptr<const TextSet> &PointList::textSetAt(qsizetype index) const
{
    check(index);
    return m_sets[m_set[size_t(index)]];
}

quint32 PointList::setIndex(const TextSet &texts)
{
    // Points put in one by one mostly carry the texts of the one before.
    if (m_lastSet < m_sets.size() && *m_sets[m_lastSet] == texts)
        return m_lastSet;
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (*m_sets[i] == texts)
            return m_lastSet = quint32(i);
    m_sets.push_back(std::make_shared<const TextSet>(texts));
    return m_lastSet = quint32(m_sets.size() - 1);
}

// Takes over the pointer itself when the texts are new here, so two lists can share one set.
// Comparing pointers first spares comparing six strings when the set is already shared.
quint32 PointList::setIndex(const std::shared_ptr<const TextSet> &set)
{
    if (m_lastSet < m_sets.size() && m_sets[m_lastSet] == set)
        return m_lastSet;
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (m_sets[i] == set || *m_sets[i] == *set)
            return m_lastSet = quint32(i);
    m_sets.push_back(set);
    return m_lastSet = quint32(m_sets.size() - 1);
}

// An index equal to count() puts the point at the end. The id is taken as it is, so inserting one
// record twice gives two entries that moveRecord() moves together.
void PointList::insert(qsizetype index, const PointRecord &point)
{
    if (index < 0 || index > count())
        throw ListIndexError(index);
    const quint32 set = setIndex(textsOf(point.value));
    const auto at = [index](auto &column) { return column.begin() + index; };
    m_x.insert(at(m_x), point.value.Koordin_X);
    m_y.insert(at(m_y), point.value.Koordin_Y);
    m_colour.insert(at(m_colour), point.value.Cvet);
    m_set.insert(at(m_set), set);
    m_id.insert(at(m_id), point.id);
}

void PointList::append(const PointRecord &point)
{
    insert(count(), point);
}

// The text set stays in the table even if no entry uses it now; dropping it would shift the
// indexes the other entries hold.
void PointList::removeAt(qsizetype index)
{
    check(index);
    forEachColumn([index](auto &column) { column.erase(column.begin() + index); });
}

void PointList::reserve(qsizetype n)
{
    forEachColumn([n](auto &column) { column.reserve(size_t(n)); });
}

qsizetype PointList::indexOf(PointId id) const
{
    const auto it = std::find(m_id.begin(), m_id.end(), id);
    return it == m_id.end() ? -1 : qsizetype(it - m_id.begin());
}

std::vector<qsizetype> PointList::positionsOf(PointId id) const
{
    std::vector<qsizetype> out;
    for (size_t i = 0; i < m_id.size(); ++i)
        if (m_id[i] == id)
            out.push_back(qsizetype(i));
    return out;
}

void PointList::moveRecord(PointId id, double x, double y)
{
    for (size_t i = 0; i < m_id.size(); ++i)
        if (m_id[i] == id) {
            m_x[i] = x;
            m_y[i] = y;
        }
}

void PointList::setCoordinates(qsizetype index, double x, double y)
{
    check(index);
    m_x[size_t(index)] = x;
    m_y[size_t(index)] = y;
}

// The ids are one fresh run in column order: for three points and a first id of 41 they are 41, 42
// and 43.
PointList PointList::fromColumns(std::vector<double> xs, std::vector<double> ys, std::vector<qint32> colours,
                                 const TextSet &texts)
{
    std::vector<PointId> ids(xs.size());
    std::iota(ids.begin(), ids.end(), newPointIds(qsizetype(ids.size())));
    return fromColumns(std::move(xs), std::move(ys), std::move(colours), std::move(ids), texts);
}

// The four columns must be equally long. They are moved in, not copied, and each entry points at
// set 0, the only one in the new table.
PointList PointList::fromColumns(std::vector<double> xs, std::vector<double> ys, std::vector<qint32> colours,
    std::vector<PointId> ids, const TextSet &texts)
{
    Q_ASSERT(xs.size() == ys.size() && xs.size() == colours.size() && xs.size() == ids.size());
    PointList list;
    list.m_x = std::move(xs);
    list.m_y = std::move(ys);
    list.m_colour = std::move(colours);
    list.m_set.assign(list.m_x.size(), 0);
    list.m_id = std::move(ids);
    list.m_sets.push_back(std::make_shared<const TextSet>(texts));
    return list;
}

void PointList::append(PointList &&more)
{
    if (isEmpty()) {
        *this = std::move(more);
        return;
    }
    std::vector<qsizetype> positions(more.m_x.size());
    std::iota(positions.begin(), positions.end(), count());
    insertSorted(positions, std::move(more));
}

// Positions are those in the resulting list, ascending and without repeats, so checking the first
// and the last covers the rest. The check comes before any change, so a refused call leaves the
// list as it was.
void PointList::insertSorted(const std::vector<qsizetype> &positions, PointList entries)
{
    if (positions.empty())
        return;
    Q_ASSERT(positions.size() == entries.m_x.size());
    const size_t oldCount = m_x.size();
    const size_t newCount = oldCount + positions.size();
    if (positions.front() < 0 || size_t(positions.back()) >= newCount)
        throw ListIndexError(positions.back());
    if (oldCount == 0) { // the positions are 0 to n - 1
        *this = std::move(entries);
        return;
    }
    // The entries' text sets as sets of this list: mostly the same table
    // (entries taken out of this list), then nothing is looked up.
    for (size_t k = 0; k < entries.m_sets.size(); ++k) {
        const quint32 to = k < m_sets.size() && m_sets[k] == entries.m_sets[k] ? quint32(k)
                                                                               : setIndex(entries.m_sets[k]);
        // Without the mark, a set mapped from 0 to 1 would be caught again when k reaches 1 and
        // mapped on to a wrong set. The top bit keeps mapped indexes apart from those still
        // waiting, and the loop below strips it.
        if (to != k)
            for (quint32 &s : entries.m_set)
                if (s == k)
                    s = to | 0x80000000u; // marked: not mapped twice
    }
    for (quint32 &s : entries.m_set)
        s &= 0x7FFFFFFFu;
    // One pass in each column: each old entry moves once. Where the column
    // has no room, into a new one front to back (no zeroed tail to fill
    // again, no copy of the old block first); where it has, in place from
    // the back.
    const auto spread = [&](auto &column, const auto &added) {
        if (column.capacity() < newCount) {
            std::remove_reference_t<decltype(column)> out;
            out.reserve(newCount);
            size_t from = 0;
            for (size_t e = 0; e < positions.size(); ++e) {
                // In that example q at 3 has one new entry before it, so 3 - 1 = 2 old entries
                // precede it, and b is copied before q.
                const size_t to = size_t(positions[e]) - e; // old entries before it
                out.insert(out.end(), column.begin() + qsizetype(from), column.begin() + qsizetype(to));
                out.push_back(added[e]);
                from = to;
            }
            out.insert(out.end(), column.begin() + qsizetype(from), column.end());
            column = std::move(out);
            return;
        }
        column.resize(newCount);
        size_t from = oldCount;
        size_t to = newCount;
        // Working from the back, the write place is ahead of the read place by the number of new
        // entries still to put in, so no old value is overwritten before it is read. Entries
        // before the first position stay where they are.
        for (size_t e = positions.size(); e-- > 0;) {
            const size_t at = size_t(positions[e]);
            while (to > at + 1)
                column[--to] = column[--from];
            column[--to] = added[e];
        }
    };
    spread(m_x, entries.m_x);
    spread(m_y, entries.m_y);
    spread(m_colour, entries.m_colour);
    spread(m_set, entries.m_set);
    spread(m_id, entries.m_id);
}

// Positions are ascending, without repeats, and count in the list as it is before the call. The
// entries come back in their old order.
PointList PointList::takeSorted(const std::vector<qsizetype> &positions)
{
    PointList out;
    if (positions.empty())
        return out;
    if (positions.front() < 0 || positions.back() >= count())
        throw ListIndexError(positions.back());
    // As many distinct positions as entries means all of them, so swapping hands over the columns
    // and the set table without copying and leaves this list empty.
    if (positions.size() == m_x.size()) { // the whole list
        std::swap(out, *this);
        return out;
    }
    // With a copy of the whole table the taken indexes stay valid as they are, and insertSorted()
    // later finds the same sets in the same places.
    out.m_sets = m_sets;
    const auto take = [&](auto &column, auto &taken) {
        taken.resize(positions.size());
        size_t to = size_t(positions.front());
        size_t next = 0;
        // Entries before the first position are not touched. Taking 1 and 3 from a p b q c moves b
        // to 1 and c to 2, and the column is cut to three.
        for (size_t from = to; from < column.size(); ++from) {
            if (next < positions.size() && size_t(positions[next]) == from)
                taken[next++] = column[from];
            else
                column[to++] = column[from];
        }
        column.resize(to);
    };
    take(m_x, out.m_x);
    take(m_y, out.m_y);
    take(m_colour, out.m_colour);
    take(m_set, out.m_set);
    take(m_id, out.m_id);
    return out;
}

// With ids 5 7 before and 5 9 7 now, 9 does not match the awaited 7, so position 1 is reported and
// 7 then matches. This needs the old entries to be still there in their old order.
std::vector<qsizetype> PointList::addedSince(std::span<const PointId> before) const
{
    // The new entries hold records that were in no entry before, so the old
    // entries are the first match of the old sequence, in order.
    std::vector<qsizetype> added;
    added.reserve(m_id.size() - std::min(m_id.size(), before.size()));
    size_t old = 0;
    for (size_t i = 0; i < m_id.size(); ++i) {
        if (old < before.size() && m_id[i] == before[old])
            ++old;
        else
            added.push_back(qsizetype(i));
    }
    return added;
}

// Counts the columns by capacity, not by entries, since reserved room takes memory too. A text set
// shared by several lists is counted in full for each of them.
qint64 PointList::bytes() const
{
    qint64 n = capacityBytes(m_x) + capacityBytes(m_y) + capacityBytes(m_colour) + capacityBytes(m_set)
        + capacityBytes(m_id) + capacityBytes(m_sets);
    for (const auto &set : m_sets)
        n += qint64(sizeof(TextSet)) + 32
            + (set->dat.size() + set->opisanie.size() + set->axisX.size() + set->axisY.size() + set->name.size()
                  + set->formula.size())
                * qint64(sizeof(QChar));
    return n;
}

// Coordinates are compared bit by bit, so a NaN equals the same NaN, while 0.0 and -0.0 differ.
// Set indexes are not compared themselves, because two lists can hold equal texts at different
// places in their tables.
bool PointList::operator==(const PointList &other) const
{
    const auto sameBits = [](const auto &a, const auto &b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    if (!sameBits(m_id, other.m_id) || !sameBits(m_x, other.m_x) || !sameBits(m_y, other.m_y)
        || !sameBits(m_colour, other.m_colour))
        return false;
    for (size_t i = 0; i < m_set.size(); ++i) {
        const auto &a = m_sets[m_set[i]];
        const auto &b = other.m_sets[other.m_set[i]];
        if (a != b && !(*a == *b))
            return false;
    }
    return true;
}

// Goes from the back to the last entry whose x is not greater and returns the place after it, so a
// point with an equal x lands behind those already there: for 1 3 3 5 and x = 3 the result is 3.
// An empty list, an x below all others or a NaN gives 0.
qsizetype FindInsertIndex(const PointList &list, double x)
{
    const std::span<const double> xs = list.xs();
    for (size_t i = xs.size(); i-- > 0;)
        if (x >= xs[i])
            return qsizetype(i) + 1;
    return 0;
}
