#pragma once

#include "common/GraphKind.h"
#include "storage/sqlcipher/Database.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// A saved graph as a list shows it. A file may give a deleted graph's ID to
// the next graph saved (a master table made by another program may lack
// AUTOINCREMENT), so the name and date go with the ID: a load or delete from
// the list acts only when the row with that ID still has them.
struct SavedGraphName {
    qint64 id = 0;
    QString name; // a NULL name reads as an empty text
    QString dat;
};

// The graph is not in the database (any more): another program or another
// user deleted it, or it was never there, or its ID now belongs to another
// graph. The window refreshes its lists.
class GraphMissingError : public DbError {
public:
    using DbError::DbError;
};

// Throws GraphMissingError ("context: графика … больше нет …") unless the row
// read has the name and date that the list showed.
void requireListed(const QString &name, const QString &dat, const SavedGraphName &listed, const QString &context);

// One stored point. Coordinates come back bit for bit, except that -0.0
// comes back as 0 (SQLite stores an integral REAL as an integer); a NULL
// coordinate written by another program reads as 0.
struct SavedPoint {
    double x;
    double y;
    qint32 cvet; // 32 ARGB bits, stored as a signed 32-bit integer
};

// The master row of a saved graph. Kinds 1 and 2 keep the axis titles and no
// formula, kind 3 the formula and no axis titles; what a kind does not keep
// is NULL in the file and reads as an empty text.
struct GraphHeader {
    qint64 id = 0;
    QString name, dat, opisanie, nazvanieX, nazvanieY, formula;
    int kind = 0;
};

struct SavedGraph {
    GraphHeader header;
    std::vector<SavedPoint> points;
};

// The saved graphs: what the main window lists, saves, loads and deletes.
// Every value goes into SQL as a bound parameter. Errors are DbError with a
// message that says which operation failed and why; a save or a deletion on
// a file that was moved or replaced since connecting is FileReplacedError.
class GraphStore {
public:
    explicit GraphStore(Database &db);

    // The graphs of one kind, in the order the database returns them.
    std::vector<SavedGraphName> names(GraphKind kind) const;

    // Stores a master row and one detail row per point, all in one
    // transaction: on any failure nothing of the graph is stored. A NaN
    // coordinate is refused. header.id and header.kind are ignored.
    // Returns the new graph's ID.
    qint64 save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points);

    // The master row and the points in the order they were stored (row
    // order). Throws GraphMissingError when there is no graph with this ID,
    // or, given what a list showed, when the row's name or date differ.
    SavedGraph load(qint64 id, const SavedGraphName *listed = nullptr) const;

    // Deletes the master row and its points, in one transaction. Throws
    // GraphMissingError as load() does, checked inside that transaction.
    void remove(qint64 id, const SavedGraphName *listed = nullptr);

private:
    Database &m_db;
};
