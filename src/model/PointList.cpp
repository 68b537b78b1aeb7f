#include "model/PointList.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QLocale>

QString currentPointDate()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

TPointG pointRecord(double x, double y, const PointStamp &stamp)
{
    return TPointG { stamp.dat, stamp.opisanie, stamp.axisX, stamp.axisY, x, y, stamp.name, stamp.formula,
        stamp.color };
}

PointRef makePoint(double x, double y, const PointStamp &stamp)
{
    return std::make_shared<TPointG>(pointRecord(x, y, stamp));
}

const PointRef &PointList::at(qsizetype index) const
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    return m_items[static_cast<size_t>(index)];
}

void PointList::insert(qsizetype index, PointRef point)
{
    if (index < 0 || index > count())
        throw ListIndexError(index);
    m_items.insert(m_items.begin() + index, std::move(point));
}

void PointList::removeAt(qsizetype index)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    m_items.erase(m_items.begin() + index);
}

qsizetype PointList::indexOf(const TPointG *point) const
{
    for (qsizetype i = 0; i < count(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == point)
            return i;
    return -1;
}

qsizetype FindInsertIndex(const PointList &list, double x)
{
    const qsizetype n = list.count();
    qsizetype result = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (x >= list.at(i)->Koordin_X)
            result = i + 1;
    return result;
}

void PointList::insertSorted(const std::vector<Entry> &entries)
{
    if (entries.empty())
        return;
    // One pass from the back: each old entry moves once.
    const size_t oldCount = m_items.size();
    const size_t newCount = oldCount + entries.size();
    if (entries.back().index < 0 || size_t(entries.back().index) >= newCount)
        throw ListIndexError(entries.back().index);
    m_items.resize(newCount);
    size_t from = oldCount;
    size_t to = newCount;
    for (size_t e = entries.size(); e-- > 0;) {
        const size_t at = size_t(entries[e].index);
        while (to > at + 1)
            m_items[--to] = std::move(m_items[--from]);
        m_items[--to] = entries[e].point;
    }
}

void PointList::removeSorted(const std::vector<Entry> &entries)
{
    if (entries.empty())
        return;
    if (entries.back().index >= count())
        throw ListIndexError(entries.back().index);
    size_t to = size_t(entries.front().index);
    size_t next = 0;
    for (size_t from = to; from < m_items.size(); ++from) {
        if (next < entries.size() && size_t(entries[next].index) == from)
            ++next;
        else
            m_items[to++] = std::move(m_items[from]);
    }
    m_items.resize(to);
}

std::vector<PointList::Entry> PointList::entries() const
{
    std::vector<Entry> out;
    out.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        out.push_back({ qsizetype(i), m_items[i] });
    return out;
}

std::vector<PointList::Entry> PointList::addedSince(const std::vector<const TPointG *> &before) const
{
    // The new entries hold records that were in no entry before, so the old
    // entries are the first match of the old sequence, in order.
    std::vector<Entry> added;
    size_t old = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (old < before.size() && m_items[i].get() == before[old])
            ++old;
        else
            added.push_back({ qsizetype(i), m_items[i] });
    }
    return added;
}

std::vector<const TPointG *> PointList::records() const
{
    std::vector<const TPointG *> out;
    out.reserve(m_items.size());
    for (const PointRef &p : m_items)
        out.push_back(p.get());
    return out;
}
