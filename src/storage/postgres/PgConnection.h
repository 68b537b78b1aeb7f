#pragma once

#include "storage/StorageErrors.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef unsigned int Oid;

// An error that the server reported, with its SQLSTATE ("42P01", ...).
class PgError : public DbError {
public:
    PgError(const QString &message, const QString &sqlState)
        : DbError(message)
        , m_sqlState(sqlState)
    {
    }
    const QString &sqlState() const noexcept { return m_sqlState; }

private:
    QString m_sqlState;
};

struct PgResultDeleter {
    void operator()(PGresult *result) const;
};
// A result of libpq, cleared on destruction.
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// Values for $1, $2, ... of a statement, all sent in binary: texts as their
// UTF-8 bytes (so a text is never cut short at a NUL, the server refuses it),
// integers in network order.
class PgParams {
public:
    PgParams &text(const QString &value);
    PgParams &null();
    PgParams &int8(qint64 value);
    PgParams &int4(qint32 value);

    int count() const { return int(m_types.size()); }
    const Oid *types() const { return m_types.data(); }
    const char *const *values() const;
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    void add(Oid type, QByteArray bytes, bool isNull);
    std::vector<Oid> m_types;
    std::vector<QByteArray> m_bytes;
    std::vector<bool> m_null;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    mutable std::vector<const char *> m_values;
};

// One connection to a PostgreSQL server through libpq, closed on
// destruction. Errors are DbError with the server's own message; a failed
// connection says in Russian what went wrong, naming the server and the
// database but never the password.
class PgConnection {
public:
    // Connects with a libpq connection string or URI. The password comes
    // from it, PGPASSWORD or ~/.pgpass, as libpq finds it. Texts travel as
    // UTF-8 whatever the string says. Deadlines, each only where the string
    // (or PGCONNECT_TIMEOUT, PGOPTIONS) sets none of its own: the connect,
    // over every host the string names, ends after connect_timeout (10 s) in
    // all; TCP keepalives and tcp_user_timeout notice a vanished server; every
    // statement ends after statement_timeout (30 s) on the server, and the
    // client gives up waiting for a silent server a little after that.
    explicit PgConnection(const QString &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PGconn *handle() const noexcept { return m_conn; }

    // "сервер PostgreSQL «host:port», база данных «name»".
    QString server() const;
    QString user() const;

    // Connects again after the connection was lost, within the same
    // connect deadline; false when that failed.
    bool reset();
    bool isBad() const;
    // The last wait for the server ran out of time: the connection was given
    // up (isBad()) and a new one would likely meet the same silence.
    bool timedOut() const noexcept { return m_silentSeconds > 0; }

    // Waits until the next result can be taken without blocking, at most
    // the statement deadline; after that the connection is given up, so that
    // PQgetResult returns at once and the caller's error is timeoutError().
    void awaitResult();

    // Runs SQL that takes no values; several statements may be given. Throws
    // DbError unless every statement succeeded.
    PgResult exec(const char *sql);
    // Runs one statement with values; resultBinary asks for the columns in
    // binary form.
    PgResult exec(const char *sql, const PgParams &params, bool resultBinary = false);

    // Runs statements in one round trip (libpq's pipeline mode) and returns
    // the result of each; when one fails, the rest are skipped and its error
    // is thrown once the pipeline is done.
    struct Query {
        const char *sql; // or the name of a prepared statement
        const PgParams *params = nullptr;
        bool resultBinary = false;
        bool prepared = false;
    };
    std::vector<PgResult> pipeline(const std::vector<Query> &queries);

    // Runs a statement whose outcome does not matter (a ROLLBACK on the way
    // out of a failure), within the same deadline; never throws.
    void execQuietly(const char *sql) noexcept;

    // Prepares a statement under a name for this session (gone after reset()).
    void prepare(const char *name, const char *sql, const PgParams &exampleParams);

    // Throws PgError for a result that is not a success.
    void check(const PgResult &result) const;
    // The error of the connection itself (lost, refused, silent), as DbError.
    DbError connectionError() const;

    // Checks that the string is one libpq reads; throws AppError saying what
    // is wrong with it otherwise (without repeating the string).
    static void checkConnInfo(const QString &conninfo);

private:
    // Waits for PQconnectPoll (or PQresetPoll) to finish within the connect
    // deadline; false when it failed or ran out of time.
    bool finishConnect(bool resetting);
    // Session settings made after every connect: the statement deadline.
    void setUp();
    // The results of what was sent, as PQexec would give them, each waited
    // for within the statement deadline.
    PgResult lastResult();
    // The client's wait for one result: the server's deadline and a margin.
    int waitMs() const;

    PGconn *m_conn = nullptr;
    int m_connectSeconds = 10;
    int m_statementMs = 0; // what the server applies; 0: no deadline
    int m_silentSeconds = 0; // how long the server was waited for in vain
};

// A transaction on a connection: BEGIN (with the given words) on creation,
// ROLLBACK on destruction unless commit() ran.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection &connection, const char *begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;
    void commit();

private:
    PgConnection &m_connection;
    bool m_done = false;
};

// The SQLSTATE of a failed result ("42P01", ...), empty for a success.
QString sqlState(const PGresult *result);
