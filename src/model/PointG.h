#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

// One plotted point. Records are shared between the point lists and the
// selection, never copied: the involute puts one record into a list twice,
// and the selection may keep a record that has left every list.
struct TPointG {
    QString Dat;          // when the point was made, locale default date-time format
    QString Opisanie;     // the graph's explanation
    QString X;            // X axis title when the point was made
    QString Y;            // Y axis title when the point was made
    double Koordin_X = 0;
    double Koordin_Y = 0;
    QString Name_Grafika; // the graph's title
    QString Формула;      // the formula the point was built from
    qint32 Cvet = 0;      // 32 ARGB bits, unchanged
};

using PointRef = std::shared_ptr<TPointG>;

// The current local date and time as a point's Dat.
QString currentPointDate();
