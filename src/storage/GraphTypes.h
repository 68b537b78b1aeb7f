#pragma once

#include "storage/StorageErrors.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// The saved graphs as the storage interface (GraphStorage.h) hands them in
// and out, the same for every backend.

// A saved graph as a list shows it. A file may give a deleted graph's ID to
// the next graph saved (a master table made by another program may lack
// AUTOINCREMENT), so the name and date go with the ID: a load or delete from
// the list acts only when the row with that ID still has them.
struct SavedGraphName {
    qint64 id = 0;
    QString name; // a NULL name reads as an empty text
    QString dat;
};

// Throws GraphMissingError ("context: графика … больше нет …") unless the row
// read has the name and date that the list showed.
void requireListed(const QString &name, const QString &dat, const SavedGraphName &listed, const QString &context);

// One stored point. Coordinates come back bit for bit, except that -0.0
// comes back as 0 from a file (SQLite stores an integral REAL as an
// integer); a NULL coordinate written by another program reads as 0.
struct SavedPoint {
    double x;
    double y;
    qint32 cvet; // 32 ARGB bits, stored as a signed 32-bit integer
};

// The master row of a saved graph. Kinds 1 and 2 keep the axis titles and no
// formula, kind 3 the formula and no axis titles; what a kind does not keep
// is NULL in the database and reads as an empty text.
struct GraphHeader {
    qint64 id = 0;
    QString name, dat, opisanie, nazvanieX, nazvanieY, formula;
    int kind = 0;
};

struct SavedGraph {
    GraphHeader header;
    std::vector<SavedPoint> points;
};
