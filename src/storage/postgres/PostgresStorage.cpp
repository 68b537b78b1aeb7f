/*
 * Keeps graphs on a PostgreSQL server through one libpq connection: a graph is a master row plus
 * numbered points in the table of its kind. Writes run in a transaction, with the points streamed
 * by binary COPY, or through a temporary table when row security is on. Reads start with
 * ensureConnected(), which restores the prepared statements and the LISTEN after a reconnect,
 * since both belong to the session. Changes made by other sessions arrive as notifications, picked
 * up from a socket notifier or after an operation, and are announced by a queued
 * changedElsewhere(). While a worker thread uses the connection, lent() and returned() keep the
 * notifier off it.
 */
#include "storage/postgres/PostgresStorage.h"

#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresSchema.h"

#include "common/JobProgress.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <libpq-fe.h>

namespace {

// Statements of each detail table; table names cannot be bound, so each kind
// has its own fixed texts.
struct DetailSql {
    const char *copy;
    // The column order is the one pointsOf() reads by index, and ORDER BY "Nomer" restores the
    // order in which copyPoints() numbered the points.
    const char *select;
    const char *fromStaging; // the staged points of a private database into the table
};

// Besides choosing the texts, this is the check of a kind: save() and insertGraph() call it just
// for the exception it throws on a number outside the three kinds.
DetailSql detailSql(int kind)
{
    switch (kind) {
    case int(GraphKind::Free1):
        return {
            R"(COPY "Tab_DB_Grafiki_1" ("IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet") FROM STDIN (FORMAT binary))",
            R"(SELECT "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_1" WHERE "IDD" = $1 ORDER BY "Nomer")",
            R"(INSERT INTO "Tab_DB_Grafiki_1" SELECT * FROM pg_temp."grafiki_staging")"
        };
    case int(GraphKind::Free2):
        return {
            R"(COPY "Tab_DB_Grafiki_2" ("IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet") FROM STDIN (FORMAT binary))",
            R"(SELECT "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_2" WHERE "IDD" = $1 ORDER BY "Nomer")",
            R"(INSERT INTO "Tab_DB_Grafiki_2" SELECT * FROM pg_temp."grafiki_staging")"
        };
    case int(GraphKind::Formula):
        return {
            R"(COPY "Tab_DB_Grafiki_Formula" ("IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet") FROM STDIN (FORMAT binary))",
            R"(SELECT "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_Formula" WHERE "IDD" = $1 ORDER BY "Nomer")",
            R"(INSERT INTO "Tab_DB_Grafiki_Formula" SELECT * FROM pg_temp."grafiki_staging")"
        };
    default:
        throw DbError(QStringLiteral("неизвестный вид графика %1").arg(kind));
    }
}

// "ID" and "Vladelec" are left out because the server fills them and PUBLIC has no INSERT on them;
// RETURNING hands back the ID that the points need. insertGraph() adds its values in the order of
// $1 to $7.
const char *const InsertMaster = R"(INSERT INTO "Tab_Glav_Grafiki"
    ("Name_Grafika", "Dat", "Opisanie", "Название_X", "Название_Y", "НомерГрафика", "Formula")
    VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING "ID")";
// headerOf() reads these columns by position, so a change of their order must be made in both
// places.
const char *const SelectMaster = R"(SELECT "ID", "Name_Grafika", "Dat", "Opisanie", "Название_X", "Название_Y",
    "НомерГрафика", "Formula" FROM "Tab_Glav_Grafiki" WHERE "ID" = $1)";
const char *const SelectNames
    = R"(SELECT "ID", "Name_Grafika", "Dat" FROM "Tab_Glav_Grafiki" WHERE "НомерГрафика" = $1 ORDER BY "ID")";
// The points need no statement of their own: their foreign keys delete them in cascade.
const char *const DeleteMaster = R"(DELETE FROM "Tab_Glav_Grafiki" WHERE "ID" = $1)";
// REPEATABLE READ makes the statements of the transaction share one snapshot; the default level
// would take a new one for each statement.
const char *const SnapshotBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// A NULL column comes out as an empty string, because libpq gives an empty value of length 0 for
// it.
QString textAt(const PGresult *r, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

// Needs a column in text form, not binary. The bytes are parsed in place, without a copy; NULL or
// text that is not a number gives 0.
qint64 int64At(const PGresult *r, int row, int column)
{
    return QByteArray::fromRawData(PQgetvalue(r, row, column), PQgetlength(r, row, column)).toLongLong();
}

// The rows of COPY's binary format, written straight into a buffer that goes
// to the server a chunk at a time.
class CopyBuffer {
public:
    static constexpr std::size_t Chunk = 256 * 1024;
    // The field count, then a 4-byte length before each value: 2 + 12 + 8 + 12 + 12 + 8 = 54
    // bytes. It must follow row(), because nothing checks the bounds while writing.
    static constexpr std::size_t RowSize = 2 + (4 + 8) + (4 + 4) + (4 + 8) + (4 + 8) + (4 + 4);

    explicit CopyBuffer(PgConnection &connection)
        : m_connection(connection)
    {
        // row() flushes once Chunk is reached, so a row starts with at most Chunk - 1 bytes in use
        // and its 54 bytes still fit. The 19 bytes of the header and the 2 of the trailer fit in
        // the same way.
        m_bytes.resize(Chunk + RowSize + 32);
        static const char signature[] = "PGCOPY\n\377\r\n";
        // The signature is 11 bytes long: the 10 written out and the literal's closing NUL, which
        // belongs to it.
        std::memcpy(m_bytes.data(), signature, 11);
        m_at = m_bytes.data() + 11;
        put32(0); // flags
        put32(0); // no header extension
    }

    void row(qint64 id, qint32 number, const SavedPoint &p)
    {
        // The number of fields in the row. They follow in the order of the COPY column list, and
        // their widths must match the column types exactly, as binary COPY converts nothing.
        put16(5);
        put32(8);
        put64(quint64(id));
        put32(4);
        put32(quint32(number));
        put32(8);
        // A double travels as its IEEE 754 bits in network order, so the value is stored without
        // rounding.
        put64(std::bit_cast<quint64>(p.x));
        put32(8);
        put64(std::bit_cast<quint64>(p.y));
        put32(4);
        put32(quint32(p.cvet));
        if (std::size_t(m_at - m_bytes.data()) >= Chunk)
            flush();
    }

    void finish()
    {
        // A field count of -1 in 16 bits marks the end of the data.
        put16(0xFFFF); // the trailer
        flush();
    }

private:
    void put16(quint16 v)
    {
        qToBigEndian(v, m_at);
        m_at += 2;
    }
    void put32(quint32 v)
    {
        qToBigEndian(v, m_at);
        m_at += 4;
    }
    void put64(quint64 v)
    {
        qToBigEndian(v, m_at);
        m_at += 8;
    }
    void flush()
    {
        const int size = int(m_at - m_bytes.data());
        if (size > 0 && PQputCopyData(m_connection.handle(), m_bytes.data(), size) != 1)
            throw m_connection.connectionError();
        // The buffer is reused from its start, without the header, which belongs at the head of
        // the stream alone.
        m_at = m_bytes.data();
    }

    PgConnection &m_connection;
    std::vector<char> m_bytes;
    // The next free byte inside m_bytes, which must therefore not be resized after the
    // constructor.
    char *m_at;
};

// PostgreSQL refuses COPY into a table under row-level security: in a
// private database the points are copied into a temporary table of the
// session and moved from there with one INSERT, which the policies check.
const char *const CopyStaging = R"(CREATE TEMP TABLE IF NOT EXISTS "grafiki_staging" (
        "IDD" bigint, "Nomer" integer, "Koordin_X" double precision, "Koordin_Y" double precision, "Cvet" integer);
    TRUNCATE pg_temp."grafiki_staging";
    COPY pg_temp."grafiki_staging" FROM STDIN (FORMAT binary))";

// Must run inside the caller's transaction, which takes back the master row and the points
// together when this throws. The points are numbered from 0 in the order given.
void copyPoints(PgConnection &c, int kind, qint64 id, const std::vector<SavedPoint> &points, bool staged)
{
    // Leaves the session in COPY mode: until the copy is ended and its results are taken, the
    // connection accepts no other statement.
    c.exec(staged ? CopyStaging : detailSql(kind).copy);
    try {
        CopyBuffer buffer(c);
        // A cancelled save stops here; the transaction around it rolls back.
        JobProgress::total(qint64(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Progress is told once per 4096 points, so 10000 points report at 0, 4096 and 8192; a
            // cancel is noticed at the same steps.
            if (i % 4096 == 0)
                JobProgress::step(qint64(i));
            buffer.row(id, qint32(i), points[i]);
        }
        buffer.finish();
    } catch (...) {
        // An error text makes the server fail the COPY instead of storing what has arrived. Taking
        // the results up to the null one ends COPY mode, so that the ROLLBACK that follows can be
        // sent.
        PQputCopyEnd(c.handle(), "the save was abandoned");
        while (PGresult *r = PQgetResult(c.handle()))
            PQclear(r);
        throw;
    }
    if (PQputCopyEnd(c.handle(), nullptr) != 1)
        throw c.connectionError();
    // PQgetResult alone would block for as long as the server is silent; this wait has a deadline.
    c.awaitResult();
    PgResult done(PQgetResult(c.handle()));
    while (PGresult *r = PQgetResult(c.handle()))
        PQclear(r);
    // Checked after the remaining results are taken: libpq starts no new command before that, and
    // a throw here must leave the connection ready for the ROLLBACK.
    c.check(done);
    if (staged)
        c.exec(detailSql(kind).fromStaging);
}

// A new message for a failure, keeping the server's own words as its detail.
DbError withDetailOf(const AppError &failure, const QString &message)
{
    DbError e(message);
    e.setDetail(failure.detail());
    return e;
}

// Quotes a value for a shell command line when it needs it.
QString shellWord(const QString &value)
{
    static const QString plain
        = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=@");
    // An empty value is not simple: without quotes it would vanish from the command line.
    bool simple = !value.isEmpty();
    for (QChar c : value)
        simple = simple && plain.contains(c);
    if (simple)
        return value;
    QString quoted = value;
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: o'neil becomes 'o'\''neil'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// checkSchema() comes first, so that missing tables are reported in its own words rather than as a
// failure to prepare a statement. A throw from any step means that no storage is created.
PostgresStorage::PostgresStorage(const QString &conninfo, bool listenForChanges)
    : m_connection(std::make_unique<PgConnection>(conninfo))
    , m_listening(listenForChanges)
{
    checkSchema();
    prepareStatements();
    listen();
}

PostgresStorage::~PostgresStorage() = default;

void PostgresStorage::checkSchema()
{
    try {
        m_connection->exec(pgschema::Check);
    } catch (const PgError &e) {
        const QString state = e.sqlState();
        // An undefined table, an undefined column and an unknown schema: in each case the tables
        // are not there in the expected form.
        if (state == QLatin1String("42P01") || state == QLatin1String("42703") || state == QLatin1String("3F000"))
            throw withDetailOf(e,
                QStringLiteral("На сервере нет таблиц графиков: %1. Создайте их командой "
                               "grafiki-db create с той же строкой соединения.")
                    .arg(m_connection->server()));
        // Insufficient privilege: the tables exist, but this login may not read them.
        if (state == QLatin1String("42501"))
            throw withDetailOf(e,
                QStringLiteral("У пользователя «%1» нет прав на таблицы графиков: %2. Права даёт администратор "
                               "сервера.")
                    .arg(m_connection->user(), m_connection->server()));
        throw withDetailOf(e, QStringLiteral("Не удалось прочитать таблицы графиков: %1").arg(e.message()));
    }
    const PgResult secured = m_connection->exec(
        R"(SELECT bool_or(relrowsecurity) FROM pg_class WHERE oid IN ('"Tab_DB_Grafiki_1"'::regclass,
           '"Tab_DB_Grafiki_2"'::regclass, '"Tab_DB_Grafiki_Formula"'::regclass))");
    // True when at least one of the point tables has row security; insertGraph() then sends the
    // points through the staging table.
    m_rowSecurity = qstrcmp(PQgetvalue(secured.get(), 0, 0), "t") == 0;
}

void PostgresStorage::prepareStatements()
{
    // Only the parameter's type matters for preparing; the value 0 is not looked up.
    const PgParams key = PgParams().int8(0);
    m_connection->prepare("grafiki_master", SelectMaster, key);
    // The number in the name is the kind, and load() relies on that when it picks a result by
    // kind.
    m_connection->prepare("grafiki_points_1", detailSql(1).select, key);
    m_connection->prepare("grafiki_points_2", detailSql(2).select, key);
    m_connection->prepare("grafiki_points_3", detailSql(3).select, key);
}

void PostgresStorage::listen()
{
    if (!m_listening)
        return;
    m_connection->exec("LISTEN grafiki_graphs");
    watchSocket();
}

// A notifier is tied to the socket it was made for, so a new connection needs a new one.
void PostgresStorage::watchSocket()
{
    // The notifier lives on the storage's thread: a worker that connected
    // again leaves it to be made when the connection comes back.
    if (QThread::currentThread() != thread())
        return;
    // A child: it goes along when the storage is handed to another thread.
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_connection->handle()), QSocketNotifier::Read, this);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PostgresStorage::socketReadable);
}

void PostgresStorage::dropNotifier() const
{
    auto *self = const_cast<PostgresStorage *>(this);
    // A QObject has to be deleted on the thread it lives on. From a worker the pointer is released
    // and the deletion is left to the event loop of the notifier's thread.
    if (QThread::currentThread() == thread())
        self->m_notifier.reset();
    else if (m_notifier)
        self->m_notifier.release()->deleteLater();
}

// A PGconn must not be used by two threads at once, so socket events stop reading from it until
// returned() runs.
void PostgresStorage::lent()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
}

void PostgresStorage::returned()
{
    if (!m_listening)
        return;
    // A worker that reconnected dropped the old notifier and could not make a new one on its
    // thread, so it is made here.
    if (!m_notifier && !m_connection->isBad())
        watchSocket();
    if (m_notifier) {
        m_notifier->setEnabled(true);
        socketReadable(); // what came while the worker had the connection
    }
}

void PostgresStorage::socketReadable()
{
    if (lentAway())
        return;
    PGconn *conn = m_connection->handle();
    // Reads what has arrived without blocking. On a lost connection the notifier goes off, because
    // a closed socket stays readable and would fire without end.
    if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
        // The connection is gone; the next operation connects again.
        m_notifier->setEnabled(false);
        return;
    }
    takeNotifications();
}

// Also called after operations, because libpq collects notifications while it reads results, and
// the socket may then have nothing left to signal.
void PostgresStorage::takeNotifications() const
{
    PGconn *conn = m_connection->handle();
    bool others = false;
    while (PGnotify *n = PQnotifies(conn)) {
        // The trigger notifies the session that made the change too; comparing the backend's
        // process ID keeps the program's own saves from being announced as foreign.
        others = others || n->be_pid != PQbackendPID(conn);
        PQfreemem(n);
    }
    // One announcement waits at a time: a flood of notifications is told
    // once per turn of the event loop, not once per notification.
    if (others && !m_announcing) {
        m_announcing = true;
        auto *self = const_cast<PostgresStorage *>(this);
        // With the storage as context the call runs on the storage's thread, even when a worker
        // found the notification.
        QMetaObject::invokeMethod(
            self,
            [self] {
                // Cleared before the signal, so that a notification taken while the slots run can
                // queue another announcement.
                self->m_announcing = false;
                emit self->changedElsewhere();
            },
            Qt::QueuedConnection);
    }
}

void PostgresStorage::ensureConnected() const
{
    if (!m_connection->isBad())
        return;
    auto *self = const_cast<PostgresStorage *>(this);
    // Dropped before reset() closes the socket that the notifier watches.
    dropNotifier();
    if (!m_connection->reset())
        throw m_connection->connectionError();
    self->prepareStatements();
    self->listen();
    // What happened while the connection was down was not heard.
    QMetaObject::invokeMethod(
        self, [self] { emit self->changedElsewhere(); }, Qt::QueuedConnection);
}

std::vector<SavedGraphName> PostgresStorage::names(GraphKind kind) const
{
    // A read is tried once more on a new connection when the old one was
    // lost (a restarted server, an administrator's pg_terminate_backend).
    for (int attempt = 0;; ++attempt) {
        // Not again after a failed reconnect or a silent server: each would
        // wait its deadline once more.
        const bool wasConnected = !m_connection->isBad();
        try {
            ensureConnected();
            const PgResult r = m_connection->exec(SelectNames, PgParams().int4(qint32(kind)));
            std::vector<SavedGraphName> result;
            const int rows = PQntuples(r.get());
            result.reserve(std::size_t(rows));
            for (int i = 0; i < rows; ++i)
                result.push_back({ int64At(r.get(), i, 0), textAt(r.get(), i, 1), textAt(r.get(), i, 2) });
            takeNotifications();
            return result;
        } catch (const DbError &e) {
            // Tried again only if the connection was good before, broke during this attempt
            // without a timeout, and nobody cancelled. An error from a server that is still
            // connected is reported at once.
            if (attempt == 0 && wasConnected && m_connection->isBad() && !m_connection->timedOut()
                && !JobProgress::cancelled())
                continue;
            throw e.withContext(QStringLiteral("Не удалось прочитать список графиков"));
        }
    }
}

// Opens no transaction: save() and ServerWriter each hold one around it, so that a failure in the
// points also removes the master row.
qint64 PostgresStorage::insertGraph(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points)
{
    detailSql(int(kind)); // an unknown kind fails before anything is written
    refuseNaN(points);
    refuseNul(header);
    PgParams values;
    values.text(header.name).text(header.dat).text(header.opisanie);
    // The two free kinds fill nazvanieX and nazvanieY and leave the formula NULL; the formula kind
    // does the reverse. Either way $6 is the kind and $7 the formula.
    const bool freeForm = kind != GraphKind::Formula;
    if (freeForm)
        values.text(header.nazvanieX).text(header.nazvanieY);
    else
        values.null().null();
    values.int4(qint32(kind));
    if (freeForm)
        values.null();
    else
        values.text(header.formula);
    const PgResult r = m_connection->exec(InsertMaster, values);
    const qint64 id = int64At(r.get(), 0, 0);
    copyPoints(*m_connection, int(kind), id, points, m_rowSecurity);
    return id;
}

// Not repeated after a lost connection, unlike the reads: if the answer to COMMIT was lost, the
// graph may already be stored, and a second try would store it twice.
qint64 PostgresStorage::save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points)
{
    try {
        // insertGraph() makes these checks too; here they refuse a bad graph before a connection
        // or a transaction is spent on it.
        detailSql(int(kind));
        refuseNaN(points);
        refuseNul(header);
        ensureConnected();
        PgTransaction transaction(*m_connection);
        const qint64 id = insertGraph(kind, header, points);
        transaction.commit();
        takeNotifications();
        return id;
    } catch (const DbError &e) {
        throw e.withContext(QStringLiteral("Не удалось сохранить график"));
    }
}

namespace {

// Takes the first row of a SelectMaster result in text form; the caller must have made sure that
// there is one.
GraphHeader headerOf(const PGresult *m)
{
    GraphHeader h;
    h.id = int64At(m, 0, 0);
    h.name = textAt(m, 0, 1);
    h.dat = textAt(m, 0, 2);
    h.opisanie = textAt(m, 0, 3);
    h.nazvanieX = textAt(m, 0, 4);
    h.nazvanieY = textAt(m, 0, 5);
    h.kind = int(int64At(m, 0, 6));
    h.formula = textAt(m, 0, 7);
    return h;
}

// Needs a result in binary form: two 8-byte doubles and a 4-byte integer per row, in network
// order. Text columns would be misread without an error.
std::vector<SavedPoint> pointsOf(const PGresult *r)
{
    const int n = PQntuples(r);
    std::vector<SavedPoint> points(std::size_t(n), SavedPoint {});
    for (int i = 0; i < n; ++i) {
        SavedPoint &p = points[std::size_t(i)];
        p.x = std::bit_cast<double>(qFromBigEndian<quint64>(PQgetvalue(r, i, 0)));
        p.y = std::bit_cast<double>(qFromBigEndian<quint64>(PQgetvalue(r, i, 1)));
        p.cvet = qFromBigEndian<qint32>(PQgetvalue(r, i, 2));
    }
    return points;
}

GraphMissingError missing(qint64 id)
{
    return GraphMissingError(QStringLiteral("графика больше нет в базе данных (ID %1)").arg(id));
}

} // namespace

// Must run inside a transaction with one snapshot, as forEachGraph() opens it; otherwise the graph
// could be deleted between its two statements.
SavedGraph PostgresStorage::loadIn(qint64 id) const
{
    SavedGraph graph;
    {
        const PgResult master = m_connection->exec(SelectMaster, PgParams().int8(id));
        if (PQntuples(master.get()) == 0)
            throw missing(id);
        graph.header = headerOf(master.get());
    }
    // The last argument asks for binary columns, which pointsOf() needs; the master row above is
    // read as text.
    const PgResult rows = m_connection->exec(detailSql(graph.header.kind).select, PgParams().int8(id), true);
    graph.points = pointsOf(rows.get());
    return graph;
}

SavedGraph PostgresStorage::load(qint64 id) const
{
    const QString context = QStringLiteral("Не удалось загрузить график");
    for (int attempt = 0;; ++attempt) {
        const bool wasConnected = !m_connection->isBad(); // as in names()
        try {
            ensureConnected();
            // The master row and its points from one snapshot, so that a
            // graph deleted meanwhile is either wholly there or not at all;
            // all in one round trip: the points are asked of every kind's
            // table, and only the graph's own has any.
            const PgParams key = PgParams().int8(id);
            // The results keep the order of the queries: 0 is BEGIN, 1 the master row, 2 to 4 the
            // points of kinds 1 to 3, 5 COMMIT. The master row is asked for as text and the points
            // in binary.
            const std::vector<PgResult> results = m_connection->pipeline({
                { SnapshotBegin },
                { "grafiki_master", &key, false, true },
                { "grafiki_points_1", &key, true, true },
                { "grafiki_points_2", &key, true, true },
                { "grafiki_points_3", &key, true, true },
                { "COMMIT" },
            });
            takeNotifications();
            if (PQntuples(results[1].get()) == 0)
                throw missing(id);
            SavedGraph graph;
            graph.header = headerOf(results[1].get());
            const int kind = graph.header.kind;
            // The kind becomes an index below, so a number outside 1 to 3 has to stop here.
            if (kind < 1 || kind > 3)
                throw DbError(QStringLiteral("неизвестный вид графика %1").arg(kind));
            // Kind 3, for example, takes results[4], the answer of grafiki_points_3.
            graph.points = pointsOf(results[1 + std::size_t(kind)].get());
            return graph;
        } catch (const GraphMissingError &e) {
            takeNotifications();
            // Thrown again as the same type, so that a caller can tell a deleted graph from a
            // failed read.
            throw GraphMissingError(context + QStringLiteral(": ") + e.message());
        } catch (const DbError &e) {
            if (attempt == 0 && wasConnected && m_connection->isBad() && !m_connection->timedOut()
                && !JobProgress::cancelled())
                continue;
            throw e.withContext(context);
        }
    }
}

void PostgresStorage::remove(qint64 id)
{
    const QString context = QStringLiteral("Не удалось удалить график");
    try {
        ensureConnected();
        const PgResult r = m_connection->exec(DeleteMaster, PgParams().int8(id));
        takeNotifications();
        // libpq gives the number of deleted rows as text. Under row security another login's graph
        // counts as 0 too, because the policy hides it.
        if (qstrcmp(PQcmdTuples(r.get()), "0") == 0)
            throw GraphMissingError(context + QStringLiteral(": графика больше нет в базе данных (ID %1)").arg(id));
    } catch (const GraphMissingError &) {
        throw;
    } catch (const DbError &e) {
        throw e.withContext(context);
    }
}

QString PostgresStorage::location() const
{
    return m_connection->server();
}

QString PostgresStorage::backupAdvice() const
{
    PGconn *c = m_connection->handle();
    const QString host = QString::fromUtf8(PQhost(c));
    const QString port = QString::fromUtf8(PQport(c));
    const QString user = QString::fromUtf8(PQuser(c));
    const QString db = QString::fromUtf8(PQdb(c));
    // The values come from the open connection, so defaults that libpq filled in appear too. The
    // password is left out of the command.
    QString connection = QStringLiteral("--host=%1").arg(shellWord(host));
    if (!port.isEmpty())
        connection += QStringLiteral(" --port=%1").arg(shellWord(port));
    connection += QStringLiteral(" --username=%1").arg(shellWord(user));
    // One arg() call with three values replaces the places in a single pass, so a percent sign in
    // a name is not taken for another place. %2 and %3 each serve both commands.
    return QStringLiteral("Графики хранятся на сервере (%1), и копию базы данных делает сам сервер, а не "
                          "программа: попросите администратора сервера о резервном копировании "
                          "(pg_dump, pg_basebackup). Копию своей базы можно сделать и самому:\n"
                          "pg_dump --format=custom --file=grafiki.dump %2 %3\n"
                          "Восстановить её в пустую базу данных:\n"
                          "pg_restore --dbname=%3 %2 grafiki.dump")
        .arg(m_connection->server(), connection, shellWord(db));
}

// Hands over the graphs in order of ID, one in memory at a time. The callback runs inside the open
// read-only transaction, so it cannot write through this storage. A lost connection is not
// retried, as the graphs already handed over would come again.
void PostgresStorage::forEachGraph(const std::function<void(const SavedGraph &)> &each) const
{
    ensureConnected();
    PgTransaction snapshot(*m_connection, SnapshotBegin);
    const PgResult ids = m_connection->exec(R"(SELECT "ID" FROM "Tab_Glav_Grafiki" ORDER BY "ID")");
    const int n = PQntuples(ids.get());
    for (int i = 0; i < n; ++i)
        each(loadIn(int64At(ids.get(), i, 0)));
    snapshot.commit();
}

namespace {

// One transaction spans the writer's whole life: the added graphs appear together at commit(), and
// destroying the writer without it rolls them back. The storage must outlive the writer, which
// holds references to it and its connection.
class ServerWriter : public GraphArchive::Writer {
public:
    explicit ServerWriter(PostgresStorage &storage)
        : m_storage(storage)
        , m_transaction(storage.connection())
    {
    }
    void add(const SavedGraph &graph) override
    {
        m_storage.insertGraph(GraphKind(graph.header.kind), graph.header, graph.points);
    }
    void commit() override { m_transaction.commit(); }

private:
    PostgresStorage &m_storage;
    PgTransaction m_transaction;
};

} // namespace

std::unique_ptr<GraphArchive::Writer> PostgresStorage::writer()
{
    // Comes first because the writer's constructor sends BEGIN at once.
    ensureConnected();
    return std::make_unique<ServerWriter>(*this);
}

PostgresStorage::Created PostgresStorage::create(const QString &conninfo, bool privateRows)
{
    // Declared outside the try so that the handlers can still name the server. The transaction is
    // inside it, so it has been rolled back by the time a handler says that nothing was changed.
    PgConnection c(conninfo);
    try {
        PgTransaction transaction(c);
        // to_regclass gives NULL for a missing table, where a cast to regclass would raise an
        // error and abort the transaction.
        const PgResult there = c.exec(R"(SELECT to_regclass('"Tab_Glav_Grafiki"') IS NOT NULL)");
        if (qstrcmp(PQgetvalue(there.get(), 0, 0), "t") == 0) {
            // The tables of an earlier build are brought up to date; their
            // graphs, and whether they are private, stay as they are.
            const PgResult old = c.exec(pgschema::NeedsUpgrade);
            if (PQntuples(old.get()) != 1 || qstrcmp(PQgetvalue(old.get(), 0, 0), "t") != 0)
                throw DbError(QStringLiteral("Таблицы графиков уже есть: %1. Ничего не изменено.").arg(c.server()));
            // Upgrade takes every INSERT away from PUBLIC and Grants gives back the columns a save
            // writes, so the order matters.
            c.exec(pgschema::Upgrade);
            c.exec(pgschema::Grants);
            const PgResult secured
                = c.exec(R"(SELECT relrowsecurity FROM pg_class WHERE oid = '"Tab_Glav_Grafiki"'::regclass)");
            // Reports how the existing tables are set up; the privateRows argument has no effect
            // on an upgrade.
            const bool isPrivate = qstrcmp(PQgetvalue(secured.get(), 0, 0), "t") == 0;
            transaction.commit();
            return { c.server(), true, isPrivate };
        }
        // Grants and PrivateRows name the tables, so Tables has to run before them.
        c.exec(pgschema::Tables);
        c.exec(pgschema::Grants);
        if (privateRows)
            c.exec(pgschema::PrivateRows);
        transaction.commit();
        return { c.server(), false, privateRows };
    } catch (const PgError &e) {
        // A duplicate table or function: the master table was absent at the check above, but
        // another name is taken, or a second create finished in between.
        if (e.sqlState() == QLatin1String("42P07") || e.sqlState() == QLatin1String("42723"))
            throw withDetailOf(e, QStringLiteral("Таблицы графиков уже есть: %1. Ничего не изменено.").arg(c.server()));
        if (e.sqlState() == QLatin1String("42501"))
            throw withDetailOf(e,
                QStringLiteral("Не удалось создать или обновить таблицы графиков: %1 — у пользователя "
                               "«%2» нет прав на это; это делает владелец таблиц или администратор "
                               "сервера. Ничего не изменено.")
                    .arg(c.server(), c.user()));
        throw withDetailOf(
            e, QStringLiteral("Не удалось создать таблицы графиков: %1. Ничего не изменено.").arg(e.message()));
    }
}
