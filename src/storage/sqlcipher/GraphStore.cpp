#include "storage/sqlcipher/GraphStore.h"

#include "common/JobProgress.h"

#include <cmath>

namespace {

// The statements of one detail table. Table names cannot be bound, so each
// kind has its own fixed texts. Points come back in row order, the order they
// were stored in: the tables this program creates number their rows with ID,
// which is the row id, and a table made elsewhere may have no ID at all.
struct DetailSql {
    const char *insert;
    const char *select;
    const char *remove;
    const char *count;
};

DetailSql detailSql(int kind)
{
    switch (kind) {
    case int(GraphKind::Free1):
        return {"INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                "SELECT Koordin_X, Koordin_Y, Cvet FROM Tab_DB_Grafiki_1 WHERE IDD = ? ORDER BY rowid",
                "DELETE FROM Tab_DB_Grafiki_1 WHERE IDD = ?",
                "SELECT count(*) FROM Tab_DB_Grafiki_1 WHERE IDD = ?"};
    case int(GraphKind::Free2):
        return {"INSERT INTO Tab_DB_Grafiki_2 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                "SELECT Koordin_X, Koordin_Y, Cvet FROM Tab_DB_Grafiki_2 WHERE IDD = ? ORDER BY rowid",
                "DELETE FROM Tab_DB_Grafiki_2 WHERE IDD = ?",
                "SELECT count(*) FROM Tab_DB_Grafiki_2 WHERE IDD = ?"};
    case int(GraphKind::Formula):
        return {"INSERT INTO Tab_DB_Grafiki_Formula (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                "SELECT Koordin_X, Koordin_Y, Cvet FROM Tab_DB_Grafiki_Formula WHERE IDD = ? ORDER BY rowid",
                "DELETE FROM Tab_DB_Grafiki_Formula WHERE IDD = ?",
                "SELECT count(*) FROM Tab_DB_Grafiki_Formula WHERE IDD = ?"};
    default:
        throw DbError(QStringLiteral("неизвестный вид графика %1").arg(kind));
    }
}

bool isFreeForm(int kind)
{
    return kind == int(GraphKind::Free1) || kind == int(GraphKind::Free2);
}

GraphMissingError missing(const QString &context, qint64 id)
{
    return GraphMissingError(context + QStringLiteral(": графика больше нет в базе данных (ID %1)").arg(id));
}

} // namespace

GraphStore::GraphStore(Database &db) : m_db(db) {}

std::vector<SavedGraphName> GraphStore::names(GraphKind kind) const
{
    try {
        Statement query(m_db, "SELECT ID, Name_Grafika, Dat FROM Tab_Glav_Grafiki WHERE НомерГрафика = ?");
        query.bind(1, qint64(kind));
        std::vector<SavedGraphName> result;
        while (query.step())
            result.push_back({query.int64(0), query.text(1), query.text(2)});
        return result;
    } catch (const DbError &e) {
        throw e.withContext(QStringLiteral("Не удалось прочитать список графиков"));
    }
}

qint64 GraphStore::save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points)
{
    m_db.ensureSameFile();
    try {
        const DetailSql sql = detailSql(int(kind));
        WriteTransaction transaction(m_db);

        Statement master(m_db,
                         "INSERT INTO Tab_Glav_Grafiki "
                         "(Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
        master.bind(1, header.name).bind(2, header.dat).bind(3, header.opisanie).bind(6, qint64(kind));
        if (isFreeForm(int(kind)))
            master.bind(4, header.nazvanieX).bind(5, header.nazvanieY).bindNull(7);
        else
            master.bindNull(4).bindNull(5).bind(7, header.formula);
        master.run();
        const qint64 id = m_db.lastInsertId();

        // One statement for all the points: a million of them cost little
        // more than the bare inserts.
        Statement detail(m_db, sql.insert);
        detail.bind(1, id);
        // A cancelled save stops here, and the transaction rolls back.
        JobProgress::total(qint64(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i % 4096 == 0)
                JobProgress::step(qint64(i));
            const SavedPoint &p = points[i];
            // SQLite would store a NaN as NULL and give it back as 0.
            if (std::isnan(p.x) || std::isnan(p.y))
                throw DbError(QStringLiteral("точка %1 не имеет числового значения координаты").arg(i + 1));
            detail.bind(2, p.x).bind(3, p.y).bind(4, qint64(p.cvet));
            detail.run();
            detail.reset();
        }
        transaction.commit();
        return id;
    } catch (const DbError &e) {
        throw e.withContext(QStringLiteral("Не удалось сохранить график"));
    }
}

SavedGraph GraphStore::load(qint64 id, const SavedGraphName *listed) const
{
    const QString context = QStringLiteral("Не удалось загрузить график");
    try {
        // The master row and its points are read as one consistent picture.
        ReadTransaction transaction(m_db);
        Statement master(m_db,
                         "SELECT ID, Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula "
                         "FROM Tab_Glav_Grafiki WHERE ID = ?");
        master.bind(1, id);
        if (!master.step())
            throw missing(context, id);
        SavedGraph graph;
        GraphHeader &h = graph.header;
        h.id = master.int64(0);
        h.name = master.text(1);
        h.dat = master.text(2);
        h.opisanie = master.text(3);
        h.nazvanieX = master.text(4);
        h.nazvanieY = master.text(5);
        h.kind = int(master.int64(6));
        h.formula = master.text(7);
        if (listed)
            requireListed(h.name, h.dat, *listed, context);

        // Counted first (over the index, a fraction of the read) for the
        // progress of a load that runs as a job.
        if (JobProgress::current()) {
            Statement count(m_db, detailSql(h.kind).count);
            count.bind(1, id);
            if (count.step()) {
                JobProgress::total(count.int64(0));
                graph.points.reserve(std::size_t(count.int64(0)));
            }
        }
        Statement points(m_db, detailSql(h.kind).select);
        points.bind(1, id);
        while (points.step()) {
            if (graph.points.size() % 4096 == 0)
                JobProgress::step(qint64(graph.points.size()));
            graph.points.push_back({points.real(0), points.real(1), points.int32(2)});
        }
        return graph;
    } catch (const GraphMissingError &) {
        throw;
    } catch (const DbError &e) {
        throw e.withContext(context);
    }
}

void GraphStore::remove(qint64 id, const SavedGraphName *listed)
{
    const QString context = QStringLiteral("Не удалось удалить график");
    m_db.ensureSameFile();
    try {
        WriteTransaction transaction(m_db);
        Statement kindOf(m_db, "SELECT НомерГрафика, Name_Grafika, Dat FROM Tab_Glav_Grafiki WHERE ID = ?");
        kindOf.bind(1, id);
        if (!kindOf.step())
            throw missing(context, id);
        const int kind = int(kindOf.int64(0));
        if (listed)
            requireListed(kindOf.text(1), kindOf.text(2), *listed, context);
        kindOf.reset();
        // The points go first, by name: a file made by another program has no
        // cascade, and the ID of its last graph may be given out again.
        if (kind >= int(GraphKind::Free1) && kind <= int(GraphKind::Formula)) {
            Statement points(m_db, detailSql(kind).remove);
            points.bind(1, id);
            points.run();
        }
        Statement del(m_db, "DELETE FROM Tab_Glav_Grafiki WHERE ID = ?");
        del.bind(1, id);
        del.run();
        transaction.commit();
    } catch (const GraphMissingError &) {
        throw;
    } catch (const DbError &e) {
        throw e.withContext(context);
    }
}
