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

    bool operator==(const TPointG &) const = default;
};

using PointRef = std::shared_ptr<TPointG>;

// What a new point carries besides its coordinates. A free-form point takes
// the caption controls' texts and axis titles, a formula point no axis
// titles, an involute point its formula too, a loaded point its graph's
// master row.
struct PointStamp {
    QString dat;
    QString opisanie;
    QString axisX;
    QString axisY;
    QString name;
    QString formula;
    qint32 color = 0;
};

// The one way a point record is made.
TPointG pointRecord(double x, double y, const PointStamp &stamp);
PointRef makePoint(double x, double y, const PointStamp &stamp);

// The current local date and time as a point's Dat.
QString currentPointDate();
