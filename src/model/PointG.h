#pragma once

#include <QString>
#include <QtGlobal>

// One plotted point, as a value. A graph keeps its points as columns
// (PointList); this is what one entry reads as.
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

// Which record a list entry holds. Two entries with one id are one record
// (the involute puts one record into a list twice): a drag moves both. The
// selection keeps a record by its id, also once it has left every list.
// 0 is no record.
using PointId = quint64;

// `n` new ids, one after the other: the first is returned. Safe from any
// thread (a load makes its records on a worker).
PointId newPointIds(qsizetype n);

// The texts a point carries. The points of one build, load or import share
// one set; a list keeps each distinct set once.
struct TextSet {
    QString dat;
    QString opisanie;
    QString axisX;
    QString axisY;
    QString name;
    QString formula;
    bool operator==(const TextSet &) const = default;
};

// What a new point carries besides its coordinates. A free-form point takes
// the caption controls' texts and axis titles, a formula point no axis
// titles, an involute point its formula too, a loaded point its graph's
// master row.
struct PointStamp : TextSet {
    qint32 color = 0;

    const TextSet &texts() const { return *this; }
};

// One record outside a list: its identity and what it holds. Putting it into
// a list twice puts in one record twice.
struct PointRecord {
    PointId id = 0;
    TPointG value;
    bool operator==(const PointRecord &) const = default;
};

// The one way a point record is made.
TPointG pointRecord(double x, double y, const PointStamp &stamp);
// A new record: a fresh id.
PointRecord makePoint(double x, double y, const PointStamp &stamp);

// The current local date and time as a point's Dat.
QString currentPointDate();
