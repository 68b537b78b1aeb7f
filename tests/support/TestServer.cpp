/*
 * Runs a private PostgreSQL server in a temporary folder for the life of the test program and
 * hands out databases and logins on it. instance() builds it at first use: the constructor makes
 * the data folder, writes the access rules, picks a port, launches a watcher process and then
 * starts the server. Outside programs go through run(), which throws when one fails. Queries use
 * the Unix socket; enableTls() restarts the server with a TCP port as well. The destructor stops
 * it, and the watcher does so when the program dies without one.
 */
#include "TestServer.h"

#include "common/Errors.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The newest PostgreSQL server programs Debian installed.
QString serverBinDir()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compared as numbers, since by name "9" would count as newer than "15". A name that is not a
    // whole number, such as "9.6", converts to 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

QString quoted(const QString &value)
{
    QString v = value;
    // Quoting for a libpq connection string, not for SQL: a'b becomes 'a\'b'. Backslashes are
    // doubled first, or those put before the quotes would be doubled too.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// A TCP port on 127.0.0.1 that nothing listens on now (it also names the
// Unix socket, so that servers of parallel tests never meet).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in address is still 0, which lets the kernel choose a free one; getsockname() tells
    // which.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port ? port : 54321;
}

} // namespace

bool testOnServer()
{
    return qEnvironmentVariable("GRAFIKI_TEST_BACKEND") == QLatin1String("postgresql");
}

TestServer &TestServer::instance()
{
    static std::unique_ptr<TestServer> server;
    // A constructor that throws leaves the pointer empty, so the next call tries again. At a
    // normal exit the static pointer destroys the server, which stops it.
    if (!server)
        server.reset(new TestServer);
    return *server;
}

void TestServer::run(const QStringList &command, const QString &what, const QString &tool)
{
    QStringList args = command;
    // Without a tool the first word of the command names a program in m_bin; with one, the whole
    // command is its arguments.
    QString program = tool.isEmpty() ? m_bin + QLatin1Char('/') + args.takeFirst() : tool;
    // PostgreSQL's server programs refuse to run as root, so root goes through runuser: initdb -D
    // x becomes runuser -u postgres -- BIN/initdb -D x. A named tool such as openssl stays with
    // the current user.
    if (m_asPostgres && tool.isEmpty()) {
        args = QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program } + args;
        program = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also false when the program could not be started or took more than two minutes.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("test server: %1 failed: %2").arg(what, QString::fromLocal8Bit(p.readAll())));
}

TestServer::TestServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/grafiki-pg-XXXXXX"))
{
    m_bin = serverBinDir();
    if (m_bin.isEmpty())
        throw AppError(QStringLiteral("test server: no PostgreSQL server programs under /usr/lib/postgresql "
                                      "(install the postgresql package: scripts/setup does)"));
    if (!m_dir.isValid())
        throw AppError(QStringLiteral("test server: no temporary folder"));
    m_asPostgres = geteuid() == 0;
    if (m_asPostgres) {
        const passwd *pw = getpwnam("postgres");
        if (!pw)
            throw AppError(QStringLiteral("test server: running as root, but there is no postgres user"));
        // initdb runs as postgres then and has to write into this folder, which root made.
        if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw AppError(QStringLiteral("test server: cannot give the folder to postgres"));
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    run({ QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
            QStringLiteral("--auth=trust"), QStringLiteral("--nosync"), QStringLiteral("-E"), QStringLiteral("UTF8"),
            QStringLiteral("--locale=C") },
        QStringLiteral("initdb"));
    // The superuser without a password, everyone else with one.
    {
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("test server: cannot write pg_hba.conf"));
        // The first line that matches a connection decides, so the one for postgres stands before
        // the one for all. TCP is let in only with TLS and from 127.0.0.1. Written before the
        // start, when the server reads it.
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n"
                  "hostssl all all 127.0.0.1/32 scram-sha-256\n");
    }
    m_port = freePort();
    // Before the start, so that there is no moment when the program could die and leave a server
    // unwatched. It needs no server yet: the process id is read only at the end.
    watchOver();
    // -w waits until the server takes connections, so the first query can follow at once.
    run({ QStringLiteral("pg_ctl"), QStringLiteral("-w"), QStringLiteral("-D"), data, QStringLiteral("-l"),
            m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options(false),
            QStringLiteral("start") },
        QStringLiteral("pg_ctl start"));
    m_started = true;
}

void TestServer::watchOver()
{
    // A test program that crashes or is killed runs no destructor: a small
    // watcher stops its server (an immediate shutdown) and removes the
    // folder once the program is gone, however it ended.
    const QString dir = m_dir.path();
    // kill -0 sends no signal and only asks whether the test program still exists. The first line
    // of postmaster.pid is the server's process id, and QUIT is its immediate shutdown. After an
    // ordinary stop that file is gone, the && chain ends early and only the removal of the folder
    // is left.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                          "pid=$(head -n 1 '%2/data/postmaster.pid' 2>/dev/null) && "
                                          "kill -QUIT \"$pid\" 2>/dev/null && sleep 2; rm -rf '%2'")
                               .arg(getpid())
                               .arg(dir);
    QProcess watcher;
    watcher.setProgram(QStringLiteral("sh"));
    watcher.setArguments({ QStringLiteral("-c"), script });
    // The watcher outlives the program; if it kept the inherited output open, a test runner
    // reading that through a pipe would wait for it too.
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
}

QString TestServer::options(bool tls) const
{
    // The data is thrown away, so the settings that guard it against a power cut are off for
    // speed. -k puts the socket in the folder, and -p names it: port 40123 gives .s.PGSQL.40123.
    QString o = QStringLiteral("-k %1 -p %2 -c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                               "-c shared_buffers=32MB -c max_connections=40")
                    .arg(m_dir.path())
                    .arg(m_port);
    if (!tls)
        return o + QStringLiteral(" -c listen_addresses=''");
    const QString dir = m_dir.filePath(QStringLiteral("tls"));
    return o
        + QStringLiteral(" -c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file=%1/server.crt "
                         "-c ssl_key_file=%1/server.key")
              .arg(dir);
}

TestServer::Tls TestServer::enableTls()
{
    // Later calls get the same certificates without another restart, which would cut the
    // connections already open.
    if (m_tls)
        return *m_tls;
    const QString dir = m_dir.filePath(QStringLiteral("tls"));
    QDir().mkpath(dir);
    const QString openssl = QStringLiteral("openssl");
    const auto ca = [&](const QString &name) {
        run({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                QStringLiteral("-keyout"), dir + QLatin1Char('/') + name + QStringLiteral(".key"),
                QStringLiteral("-out"), dir + QLatin1Char('/') + name + QStringLiteral(".pem") },
            QStringLiteral("openssl req (CA)"), openssl);
    };
    ca(QStringLiteral("grafiki-test-ca"));
    // Nothing is signed by this one: a client that trusts only it has to refuse the server's
    // certificate.
    ca(QStringLiteral("other-ca"));
    run({ QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), dir + QStringLiteral("/server.key"),
            QStringLiteral("-out"), dir + QStringLiteral("/server.csr") },
        QStringLiteral("openssl req (server)"), openssl);
    {
        QFile ext(dir + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("test server: cannot write server.ext"));
        // Clients that check the host look for the address here; x509 -req takes it from this
        // file.
        ext.write("subjectAltName=IP:127.0.0.1\n");
    }
    run({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), dir + QStringLiteral("/server.csr"),
            QStringLiteral("-CA"), dir + QStringLiteral("/grafiki-test-ca.pem"), QStringLiteral("-CAkey"),
            dir + QStringLiteral("/grafiki-test-ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-extfile"), dir + QStringLiteral("/server.ext"),
            QStringLiteral("-out"), dir + QStringLiteral("/server.crt") },
        QStringLiteral("openssl x509"), openssl);
    // The server reads its key only when it is its own and private.
    QFile::setPermissions(dir + QStringLiteral("/server.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (m_asPostgres) {
        const passwd *pw = getpwnam("postgres");
        for (const QString &f : { QStringLiteral("/server.key"), QStringLiteral("/server.crt"), QString() })
            if (!pw || chown(QFile::encodeName(dir + f).constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw AppError(QStringLiteral("test server: cannot give the certificate to postgres"));
    }
    // A fast restart disconnects the clients instead of waiting for them to leave. The certificate
    // files must be in place by now, or the server would not come up.
    run({ QStringLiteral("pg_ctl"), QStringLiteral("-w"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
            QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-o"), options(true), QStringLiteral("restart") },
        QStringLiteral("pg_ctl restart"));
    // Set last, so that a failure above leaves it empty and the next call starts over.
    m_tls = std::make_unique<Tls>(
        Tls { m_port, dir + QStringLiteral("/grafiki-test-ca.pem"), dir + QStringLiteral("/other-ca.pem") });
    return *m_tls;
}

TestServer::~TestServer()
{
    if (m_started) {
        // An exception leaving a destructor would end the program. The immediate stop skips the
        // final checkpoint, as the data is not needed again.
        try {
            run({ QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                    QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop") },
                QStringLiteral("pg_ctl stop"));
        } catch (const AppError &) {
        }
    }
}

QString TestServer::conninfo(const QString &database, const QString &user) const
{
    // A host that is a folder makes libpq use the Unix socket in it, so this works with and
    // without TLS. The string carries no password, which logins other than postgres need.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(quoted(socketDir()))
        .arg(m_port)
        .arg(quoted(database), quoted(user));
}

void TestServer::exec(const QString &database, const QString &sql)
{
    // Each call connects anew, so a SET or an open transaction does not reach the next one.
    PgConnection c(conninfo(database));
    c.exec(sql.toUtf8().constData());
}

QString TestServer::scalar(const QString &database, const QString &sql)
{
    PgConnection c(conninfo(database));
    const PgResult r = c.exec(sql.toUtf8().constData());
    // No row and a NULL both come out as empty text.
    return PQntuples(r.get()) ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0)) : QString();
}

QString TestServer::newDatabase(bool withTables, bool privateRows)
{
    // The names run t1, t2 and so on, so the tests in one program do not share tables. Without
    // withTables the database stays bare and privateRows has no effect.
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
    if (withTables)
        PostgresStorage::create(conninfo(name), privateRows);
    return name;
}

void TestServer::ensureLogin(const QString &name, const QString &password)
{
    static QSet<QString> made;
    // Logins belong to the whole server, not to one database, and creating one twice is an error.
    // A second call with another password therefore keeps the first.
    if (made.contains(name))
        return;
    QString literal = password;
    // SQL doubles a quote inside a literal: o'k is sent as 'o''k'.
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    exec(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(name, literal));
    made.insert(name);
}
