#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb into a temporary
// folder, a server that listens only on a Unix socket in that folder (fsync
// off), stopped and removed when the test program ends. As root the server
// runs as the `postgres` user (runuser); otherwise as the current user.
//
// The superuser "postgres" logs in without a password; every other login
// must give its password (scram-sha-256), so that wrong passwords and
// row-level security can be tried.

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestServer {
public:
    // The one server of this test program, started on first use. Fails the
    // current test (QFAIL-style, through an exception) when it cannot start.
    static TestServer &instance();
    ~TestServer();

    QString socketDir() const { return m_dir.path(); }
    int port() const { return m_port; }

    // A libpq connection string for a database and a login.
    QString conninfo(const QString &database, const QString &user = QStringLiteral("postgres")) const;

    // A new, empty database; with tables, made as `grafiki-db create` makes
    // them (privateRows: row-level security). Returns its name.
    QString newDatabase(bool withTables = true, bool privateRows = false);

    // Runs SQL as the superuser in a database; throws AppError on failure.
    void exec(const QString &database, const QString &sql);
    // The first column of the first row, as text.
    QString scalar(const QString &database, const QString &sql);

    // A login with a password (made once).
    void ensureLogin(const QString &name, const QString &password);

    // Restarts the server with TLS on, also listening on 127.0.0.1 (the
    // port of its socket), with a certificate for 127.0.0.1 signed by a
    // certificate authority of its own. Connections over TCP must use TLS.
    struct Tls {
        int port = 0;
        QString ca; // the authority that signed the server's certificate
        QString otherCa; // an authority that did not
    };
    Tls enableTls();

private:
    TestServer();
    void run(const QStringList &command, const QString &what, const QString &program = {});
    QString options(bool tls) const;
    void watchOver();

    QTemporaryDir m_dir;
    QString m_bin;
    bool m_asPostgres = false;
    bool m_started = false;
    int m_databases = 0;
    int m_port = 0;
    std::unique_ptr<Tls> m_tls;
};

// Which backend a test program runs against: GRAFIKI_TEST_BACKEND is
// "postgresql" for the server, anything else (unset) for the file.
bool testOnServer();
