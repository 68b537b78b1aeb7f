/*
 * Puts the encrypted file and the PostgreSQL server behind one interface, so that a test runs on
 * either; make() picks one by testOnServer(). Each backend starts on a database of its own. row()
 * and exec() go around the storage's interface: in the file over the storage's own connection, on
 * the server over a second one.
 */
#include "StoreBackend.h"

#include "TestServer.h"

#include "common/Settings.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlcipher/SqlCipherStorage.h"

#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace {

class FileBackend : public StoreBackend {
public:
    FileBackend()
    {
        const QString file = m_dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
        Database::create(file, Settings::databasePassword());
        m_store = SqlCipherStorage::open(file, Settings::databasePassword());
    }
    QString name() const override { return QStringLiteral("sqlcipher"); }
    GraphStorage &store() override { return *m_store; }
    QList<qint64> row(const char *sql, qint64 value) override
    {
        sqlite3 *db = m_store->database().handle();
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
        if (QByteArray(sql).contains('?'))
            sqlite3_bind_int64(q, 1, value);
        QList<qint64> out;
        const int rc = sqlite3_step(q);
        // No row leaves the list empty, which scalar() turns into -1; a NULL column reads as 0.
        if (rc == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(q); ++i)
                out << sqlite3_column_int64(q, i);
        sqlite3_finalize(q);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
        return out;
    }
    void exec(const QString &sql) override { m_store->database().exec(sql.toUtf8().constData()); }
    bool storeInTransaction() override { return m_store->database().inTransaction(); }

private:
    // Declared before m_store, so destroyed after it: the folder goes once the storage is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<SqlCipherStorage> m_store;
};

class ServerBackend : public StoreBackend {
public:
    ServerBackend()
    {
        TestServer &server = TestServer::instance();
        const QString database = server.newDatabase();
        m_store = std::make_unique<PostgresStorage>(server.conninfo(database));
        m_peek = std::make_unique<PgConnection>(server.conninfo(database));
    }
    QString name() const override { return QStringLiteral("postgresql"); }
    GraphStorage &store() override { return *m_store; }
    QList<qint64> row(const char *sql, qint64 value) override
    {
        QByteArray text(sql);
        const bool bound = text.contains('?');
        // PostgreSQL numbers its parameters: "IDD" = ? becomes "IDD" = $1. Every ? in the text is
        // replaced, one in a string literal too.
        text.replace('?', "$1");
        const PgResult r
            = bound ? m_peek->exec(text.constData(), PgParams().int8(value)) : m_peek->exec(text.constData());
        QList<qint64> out;
        // Values arrive as text; NULL and text that is not a whole number become 0.
        if (PQntuples(r.get()) > 0)
            for (int i = 0; i < PQnfields(r.get()); ++i)
                out << QByteArray(PQgetvalue(r.get(), 0, i)).toLongLong();
        return out;
    }
    void exec(const QString &sql) override { m_peek->exec(sql.toUtf8().constData()); }
    // Asks the storage's connection, not m_peek. A transaction that has failed but is not yet
    // rolled back counts as open.
    bool storeInTransaction() override { return PQtransactionStatus(m_store->connection().handle()) != PQTRANS_IDLE; }

private:
    std::unique_ptr<PostgresStorage> m_store;
    // A separate session, so it does not see what the storage has yet to commit.
    std::unique_ptr<PgConnection> m_peek;
};

} // namespace

std::unique_ptr<StoreBackend> StoreBackend::make()
{
    if (testOnServer())
        return std::make_unique<ServerBackend>();
    return std::make_unique<FileBackend>();
}
