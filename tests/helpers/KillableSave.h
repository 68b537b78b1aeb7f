#pragma once
// What the killable_save helper writes, so that the test can tell a whole
// graph from a part of one.

#include "storage/sqlcipher/GraphStore.h"

#include <QString>

namespace killable {

inline const QString GraphName = QStringLiteral("прерванный");

inline SavedPoint expectedPoint(qint64 i)
{
    return SavedPoint{double(i) * 0.5 + 0.25, double(i % 1000) - 499.75, qint32(0xFF000000u | quint32(i))};
}

} // namespace killable
