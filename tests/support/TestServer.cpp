#include "TestServer.h"

#include "common/Errors.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The newest PostgreSQL server programs Debian installed.
QString serverBinDir()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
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
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

bool testOnServer()
{
    return qEnvironmentVariable("GRAFIKI_TEST_BACKEND") == QLatin1String("postgresql");
}

TestServer &TestServer::instance()
{
    static std::unique_ptr<TestServer> server;
    if (!server)
        server.reset(new TestServer);
    return *server;
}

void TestServer::run(const QStringList &command, const QString &what)
{
    QStringList args = command;
    QString program = m_bin + QLatin1Char('/') + args.takeFirst();
    if (m_asPostgres) {
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("test server: %1 failed: %2").arg(what, QString::fromLocal8Bit(p.readAll())));
}

TestServer::TestServer() : m_dir(QDir::tempPath() + QStringLiteral("/grafiki-pg-XXXXXX"))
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
        if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw AppError(QStringLiteral("test server: cannot give the folder to postgres"));
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    run({QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
         QStringLiteral("--auth=trust"), QStringLiteral("--nosync"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--locale=C")},
        QStringLiteral("initdb"));
    // The superuser without a password, everyone else with one.
    {
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("test server: cannot write pg_hba.conf"));
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
    }
    run({QStringLiteral("pg_ctl"), QStringLiteral("-w"), QStringLiteral("-D"), data, QStringLiteral("-l"),
         m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
         QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                        "-c full_page_writes=off -c shared_buffers=32MB -c max_connections=40")
             .arg(m_dir.path()),
         QStringLiteral("start")},
        QStringLiteral("pg_ctl start"));
    m_started = true;
}

TestServer::~TestServer()
{
    if (m_started) {
        try {
            run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")},
                QStringLiteral("pg_ctl stop"));
        } catch (const AppError &) {
        }
    }
}

QString TestServer::conninfo(const QString &database, const QString &user) const
{
    return QStringLiteral("host=%1 dbname=%2 user=%3").arg(quoted(socketDir()), quoted(database), quoted(user));
}

void TestServer::exec(const QString &database, const QString &sql)
{
    PgConnection c(conninfo(database));
    c.exec(sql.toUtf8().constData());
}

QString TestServer::scalar(const QString &database, const QString &sql)
{
    PgConnection c(conninfo(database));
    const PgResult r = c.exec(sql.toUtf8().constData());
    return PQntuples(r.get()) ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0)) : QString();
}

QString TestServer::newDatabase(bool withTables, bool privateRows)
{
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
    if (withTables)
        PostgresStorage::create(conninfo(name), privateRows);
    return name;
}

void TestServer::ensureLogin(const QString &name, const QString &password)
{
    static QSet<QString> made;
    if (made.contains(name))
        return;
    QString literal = password;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    exec(QStringLiteral("postgres"),
         QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(name, literal));
    made.insert(name);
}
