#pragma once

#include "storage/GraphStorage.h"

#include <memory>

class PgConnection;
class QSocketNotifier;

// The saved graphs on a PostgreSQL server, through libpq. The same two levels
// as the file: a master row per graph in "Tab_Glav_Grafiki" (with its owner,
// the login that saved it) and a row per point, numbered in order, in the
// detail table of its kind. A save writes its points with COPY inside the
// transaction of its master row.
//
// Every program on the server LISTENs on one channel; a trigger on the master
// table NOTIFYs it when graphs are saved or deleted, and changedElsewhere()
// follows when another connection did it, from the event loop.
class PostgresStorage : public GraphStorage, public GraphArchive {
    Q_OBJECT
public:
    // Connects and checks that the tables are there; throws DbError naming
    // the server and the database (never the password) when the server cannot
    // be reached, refuses the login, or has no tables of ours. Without
    // listenForChanges, changedElsewhere() is never emitted (a tool, a
    // connection used from a thread without an event loop).
    explicit PostgresStorage(const QString &conninfo, bool listenForChanges = true);
    ~PostgresStorage() override;

    // Makes the tables, the trigger and the grants in an empty database, in
    // one transaction. With privateRows each login sees and changes only the
    // graphs it saved itself (row-level security); without, everyone who may
    // connect shares every graph. Tables of an earlier build are brought up
    // to date instead (the identity and the grants; their graphs and their
    // privacy stay); tables that are up to date already are refused.
    struct Created {
        QString server; // the server and database, for telling the user
        bool upgraded = false; // the tables were there and were brought up to date
        bool privateRows = false; // each login sees only its own graphs
    };
    static Created create(const QString &conninfo, bool privateRows);

    // The notification channel.
    static constexpr const char *Channel = "grafiki_graphs";

    PgConnection &connection() const { return *m_connection; }

    std::vector<SavedGraphName> names(GraphKind kind) const override;
    qint64 save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points) override;
    SavedGraph load(qint64 id) const override;
    void remove(qint64 id) override;
    QString location() const override;
    Kind kind() const override { return Kind::Server; }
    QString backupAdvice() const override;

    void forEachGraph(const std::function<void(const SavedGraph &)> &each) const override;
    std::unique_ptr<Writer> writer() override;

    // Inserts the master row and COPYs the points, inside a transaction that
    // is already open. Returns the new id.
    qint64 insertGraph(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points);

private:
    void checkSchema();
    // The statements of a load, prepared once per connection.
    void prepareStatements();
    void listen();
    // After a lost connection, connects again (and listens again) before
    // the next operation; throws when the server is still out of reach.
    void ensureConnected() const;
    SavedGraph loadIn(qint64 id) const;
    // Takes the notifications libpq has received; tells of other
    // connections' changes once the current handler has returned.
    void takeNotifications() const;
    void socketReadable();
    // The notifier of the connection's socket, made and dropped on the
    // storage's own thread only.
    void watchSocket();
    void dropNotifier() const;
    void lent() override;
    void returned() override;

    std::unique_ptr<PgConnection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_listening;
    bool m_rowSecurity = false; // the points are under row-level security
    mutable bool m_announcing = false; // a changedElsewhere() is queued
};
