#pragma once

#include "common/GraphKind.h"
#include "storage/GraphTypes.h"
#include "storage/sqlcipher/Database.h"

#include <QString>
#include <QtGlobal>
#include <vector>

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
