#include "plot/PointList.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QLocale>

QString currentPointDate()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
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
