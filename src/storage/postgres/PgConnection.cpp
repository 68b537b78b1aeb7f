#include "storage/postgres/PgConnection.h"

#include "common/JobProgress.h"

#include <QDeadlineTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr Oid Int8Oid = 20;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;

// Deadlines where the connection string sets none of its own.
constexpr int DefaultConnectSeconds = 10;
constexpr int DefaultStatementMs = 30000;
// How often a wait for the server looks whether its job was cancelled.
constexpr int CancelSliceMs = 100;
// A vanished server is noticed by TCP within about 25 s when the line is
// idle (10 s, then 3 probes 5 s apart) and 20 s when data waits unanswered.
const char *const TcpDefaults[][2] = {
    { "keepalives", "1" },
    { "keepalives_idle", "10" },
    { "keepalives_interval", "5" },
    { "keepalives_count", "3" },
    { "tcp_user_timeout", "20000" },
};

QString fromLibpq(const char *text)
{
    return QString::fromUtf8(text ? text : "").trimmed();
}

// libpq's options parsed from a connection string, freed on destruction.
struct ConnInfo {
    PQconninfoOption *options = nullptr;
    QString error;
    explicit ConnInfo(const QByteArray &conninfo)
    {
        char *message = nullptr;
        options = PQconninfoParse(conninfo.constData(), &message);
        if (message) {
            error = fromLibpq(message);
            PQfreemem(message);
        }
    }
    ~ConnInfo()
    {
        if (options)
            PQconninfoFree(options);
    }
    bool has(const char *keyword) const { return value(keyword) != nullptr; }
    const char *value(const char *keyword) const
    {
        for (const PQconninfoOption *o = options; o && o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0)
                return o->val && *o->val ? o->val : nullptr;
        return nullptr;
    }
};

// Why a connection failed, for the user, in one Russian sentence.
QString failureReason(PGconn *conn, int silentSeconds)
{
    const QString said = fromLibpq(PQerrorMessage(conn));
    if (silentSeconds > 0)
        return QStringLiteral("сервер не ответил за %1 с: он перегружен, не отвечает или сеть теряет пакеты; "
                              "срок задаёт connect_timeout в строке соединения")
            .arg(silentSeconds);
    if (said.contains(QLatin1String("SSL")) || said.contains(QLatin1String("certificate")))
        return QStringLiteral("защищённое соединение (TLS) не установлено: сертификат сервера не прошёл проверку "
                              "(sslmode, sslrootcert) или сервер не принимает TLS");
    // libpq's own words, not a second attempt (a ping) that would wait as
    // long again for a server that did not answer the first.
    if (said.contains(QLatin1String("Is the server running")) || said.contains(QLatin1String("could not translate"))
        || said.contains(QLatin1String("timeout expired")) || said.contains(QLatin1String("unreachable"))
        || said.contains(QLatin1String("No route to host")))
        return QStringLiteral("сервер не отвечает: он не запущен, адрес или порт неверны, или сеть закрыта");
    if (PQconnectionNeedsPassword(conn))
        return QStringLiteral("сервер требует пароль, а он не задан: задайте его в переменной PGPASSWORD "
                              "или в файле ~/.pgpass");
    if (said.contains(QLatin1String("does not exist")) && said.contains(QLatin1String("database")))
        return QStringLiteral("на сервере нет такой базы данных");
    if (PQconnectionUsedPassword(conn))
        return QStringLiteral("сервер не принял пароль пользователя «%1»: проверьте PGPASSWORD или ~/.pgpass")
            .arg(fromLibpq(PQuser(conn)));
    return QStringLiteral("сервер отказал в соединении");
}

// What the server's error code means for the user, in Russian; the server's
// own words go into the error's detail.
QString explanation(const QString &state, const QString &user)
{
    const QString kind = state.left(2);
    if (state == QLatin1String("23505"))
        return QStringLiteral("такая запись на сервере уже есть (повтор ключа таблицы); повторите действие, а если "
                              "ошибка останется, сообщите администратору сервера");
    if (state == QLatin1String("22021") || state == QLatin1String("22P05"))
        return QStringLiteral("в тексте есть знак, которого сервер не хранит (например, знак NUL); уберите его и "
                              "повторите");
    if (state == QLatin1String("42501"))
        return QStringLiteral("у пользователя «%1» нет прав на это действие; права даёт администратор сервера")
            .arg(user);
    if (state == QLatin1String("42P01") || state == QLatin1String("42703"))
        return QStringLiteral("на сервере нет таблиц графиков или их столбцов; их создаёт команда grafiki-db create");
    if (state == QLatin1String("53100"))
        return QStringLiteral("на диске сервера не осталось места; сообщите администратору сервера");
    if (kind == QLatin1String("53"))
        return QStringLiteral("серверу не хватает памяти или соединений; повторите позже");
    if (kind == QLatin1String("54"))
        return QStringLiteral("данные больше, чем сервер принимает за один раз");
    if (state == QLatin1String("57014"))
        return QStringLiteral("сервер прервал запрос (истекло время ожидания или запрос отменён); повторите действие");
    if (kind == QLatin1String("57"))
        return QStringLiteral("сервер останавливается или прервал соединение; повторите действие позже");
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return QStringLiteral("сервер прервал транзакцию из-за одновременной работы других пользователей; повторите "
                              "действие");
    if (state == QLatin1String("55P03"))
        return QStringLiteral("таблица занята другим пользователем; повторите позже");
    if (kind == QLatin1String("23"))
        return QStringLiteral("данные нарушают правило таблицы на сервере");
    if (kind == QLatin1String("22"))
        return QStringLiteral("сервер не принял значение");
    if (state == QLatin1String("P0001"))
        return QStringLiteral("сервер отказал по правилу, заданному в базе данных");
    if (kind == QLatin1String("28"))
        return QStringLiteral("сервер не принял пользователя «%1»").arg(user);
    if (kind == QLatin1String("XX"))
        return QStringLiteral("внутренняя ошибка сервера; сообщите администратору сервера");
    return QStringLiteral("сервер сообщил об ошибке");
}

QString describe(PGconn *conn)
{
    QString host = fromLibpq(PQhost(conn));
    const QString port = fromLibpq(PQport(conn));
    if (!port.isEmpty())
        host += QLatin1Char(':') + port;
    return QStringLiteral("сервер PostgreSQL «%1», база данных «%2»").arg(host, fromLibpq(PQdb(conn)));
}

} // namespace

void PgResultDeleter::operator()(PGresult *result) const
{
    PQclear(result);
}

QString sqlState(const PGresult *result)
{
    return fromLibpq(PQresultErrorField(result, PG_DIAG_SQLSTATE));
}

// ---- parameters --------------------------------------------------------------

void PgParams::add(Oid type, QByteArray bytes, bool isNull)
{
    m_types.push_back(type);
    m_lengths.push_back(int(bytes.size()));
    m_bytes.push_back(std::move(bytes));
    m_null.push_back(isNull);
    m_formats.push_back(1);
}

PgParams &PgParams::text(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    add(TextOid, std::move(bytes), false);
    return *this;
}

PgParams &PgParams::null()
{
    add(TextOid, {}, true);
    return *this;
}

PgParams &PgParams::int8(qint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    add(Int8Oid, std::move(bytes), false);
    return *this;
}

PgParams &PgParams::int4(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    add(Int4Oid, std::move(bytes), false);
    return *this;
}

const char *const *PgParams::values() const
{
    m_values.clear();
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
        m_values.push_back(m_null[i] ? nullptr : m_bytes[i].constData());
    return m_values.data();
}

// ---- connection ----------------------------------------------------------------

void PgConnection::checkConnInfo(const QString &conninfo)
{
    // libpq's own words would quote the string, and with it perhaps a
    // password: they are not repeated.
    const ConnInfo parsed(conninfo.toUtf8());
    if (!parsed.options)
        throw AppError(QStringLiteral("Строка соединения с сервером PostgreSQL не читается: ожидается "
                                      "postgresql://пользователь@сервер/база или host=… dbname=… user=…"));
}

PgConnection::PgConnection(const QString &conninfo)
{
    checkConnInfo(conninfo);
    const QByteArray info = conninfo.toUtf8();
    const ConnInfo parsed(info);
    // Later entries override what the string says; the timeout only where
    // neither the string nor PGCONNECT_TIMEOUT sets one, TCP's settings only
    // where the string does not.
    std::vector<const char *> keywords { "dbname", "fallback_application_name", "client_encoding" };
    std::vector<const char *> values { info.constData(), "grafiki", "UTF8" };
    QByteArray timeout = parsed.value("connect_timeout");
    if (timeout.isEmpty())
        timeout = qgetenv("PGCONNECT_TIMEOUT");
    if (timeout.isEmpty()) {
        keywords.push_back("connect_timeout");
        values.push_back("10");
        m_connectSeconds = DefaultConnectSeconds;
    } else {
        // As libpq reads it: 0 or less waits for ever, less than 2 is 2.
        const int seconds = timeout.trimmed().toInt();
        m_connectSeconds = seconds <= 0 ? 0 : std::max(seconds, 2);
    }
    for (const auto &setting : TcpDefaults) {
        if (!parsed.has(setting[0])) {
            keywords.push_back(setting[0]);
            values.push_back(setting[1]);
        }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    // libpq's own connect_timeout holds for each host (and each address of
    // a host) in turn: one deadline for the whole connect is kept here.
    m_conn = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (!m_conn)
        throw DbError(QStringLiteral("Не удалось соединиться с сервером PostgreSQL: нет памяти"));
    if (!finishConnect(false)) {
        DbError failed(QStringLiteral("Не удалось соединиться: %1 — %2.")
                           .arg(describe(m_conn), failureReason(m_conn, m_silentSeconds)));
        failed.setDetail(readableDetail(fromLibpq(PQerrorMessage(m_conn))));
        PQfinish(m_conn);
        m_conn = nullptr;
        throw failed;
    }
    // Notices ("table already exists, skipping") are not for the user.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    try {
        setUp();
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

bool PgConnection::finishConnect(bool resetting)
{
    m_silentSeconds = 0;
    const QDeadlineTimer deadline
        = m_connectSeconds > 0 ? QDeadlineTimer(m_connectSeconds * 1000) : QDeadlineTimer(QDeadlineTimer::Forever);
    // Before the first poll libpq waits to write (its connect()).
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    if (PQstatus(m_conn) == CONNECTION_BAD)
        return false;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            return false;
        // The socket changes when libpq moves on to the next host.
        pollfd p { PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0 };
        if (p.fd < 0)
            return false;
        // In slices, so that a cancelled job stops waiting.
        const qint64 left = deadline.remainingTime();
        const int n = ::poll(&p, 1, left < 0 ? CancelSliceMs : int(std::min<qint64>(left, CancelSliceMs)));
        if (n == 0 && JobProgress::cancelled())
            return false;
        if (n == 0 && deadline.hasExpired()) {
            m_silentSeconds = m_connectSeconds;
            return false;
        }
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            state = resetting ? PQresetPoll(m_conn) : PQconnectPoll(m_conn);
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::setUp()
{
    // A deadline the string (options, PGOPTIONS) set is kept, also "none"
    // (0); so is one the administrator set for the login, the database or
    // the server, unless it is none.
    m_statementMs = DefaultStatementMs; // for these statements themselves
    PgResult r = exec("SELECT setting, source FROM pg_settings WHERE name = 'statement_timeout'");
    const int current = QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
    const QByteArray source = PQgetvalue(r.get(), 0, 1);
    if (source == "client" || (source != "default" && current > 0)) {
        m_statementMs = current;
        return;
    }
    exec(QByteArray("SET statement_timeout = " + QByteArray::number(DefaultStatementMs)).constData());
    m_statementMs = DefaultStatementMs;
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

QString PgConnection::server() const
{
    return describe(m_conn);
}

QString PgConnection::user() const
{
    return fromLibpq(PQuser(m_conn));
}

bool PgConnection::isBad() const
{
    return PQstatus(m_conn) != CONNECTION_OK;
}

bool PgConnection::reset()
{
    // PQreset() would wait connect_timeout for each host in turn.
    if (PQresetStart(m_conn) != 1 || !finishConnect(true))
        return false;
    try {
        setUp();
    } catch (const DbError &) {
        return false;
    }
    return true;
}

int PgConnection::waitMs() const
{
    // Enough for the server to say that its own deadline ended the
    // statement, before the client stops listening.
    return m_statementMs + std::clamp(m_statementMs / 4, 1000, 5000);
}

void PgConnection::awaitResult()
{
    if (m_statementMs <= 0)
        return; // no deadline: PQgetResult waits as long as it takes
    const QDeadlineTimer deadline(waitMs());
    while (PQisBusy(m_conn)) {
        pollfd p { PQsocket(m_conn), POLLIN, 0 };
        if (p.fd < 0)
            return;
        const int n = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), CancelSliceMs)));
        if (n == 0 && JobProgress::cancelled()) {
            // A cancelled job gives the connection up as a silent server's
            // is (the server rolls back what it began); the next operation
            // connects again.
            ::shutdown(p.fd, SHUT_RDWR);
            PQconsumeInput(m_conn);
            return;
        }
        if (n == 0 && deadline.hasExpired()) {
            // A silent server is given up: libpq sees the connection end
            // and every result still awaited fails at once. No PQcancel: in
            // this libpq it waits without a limit for the server to answer.
            m_silentSeconds = (waitMs() + 999) / 1000;
            ::shutdown(p.fd, SHUT_RDWR);
            PQconsumeInput(m_conn);
            return;
        }
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0 && PQconsumeInput(m_conn) != 1)
            return;
    }
}

PgResult PgConnection::lastResult()
{
    // As PQexec: the first error, else the last result; a COPY ends it.
    PgResult last;
    for (;;) {
        awaitResult();
        PgResult r(PQgetResult(m_conn));
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r.get());
        if (!last || PQresultStatus(last.get()) != PGRES_FATAL_ERROR)
            last = std::move(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            break;
    }
    return last;
}

DbError PgConnection::connectionError() const
{
    if (m_silentSeconds > 0)
        return DbError(QStringLiteral("сервер не ответил за %1 с (%2): соединение с ним прервано; проверьте "
                                      "сеть и сервер и повторите — следующая операция соединится заново")
                           .arg(m_silentSeconds)
                           .arg(server()));
    DbError lost(QStringLiteral("связь с сервером потеряна (%1); повторите действие: программа соединится снова, "
                                "когда сервер будет доступен")
                     .arg(server()));
    lost.setDetail(readableDetail(fromLibpq(PQerrorMessage(m_conn))));
    return lost;
}

void PgConnection::check(const PgResult &result) const
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
        return;
    if (isBad())
        throw connectionError();
    if (!result) {
        DbError failed(QStringLiteral("%1: сервер не ответил на запрос; повторите действие").arg(server()));
        failed.setDetail(readableDetail(fromLibpq(PQerrorMessage(m_conn))));
        throw failed;
    }
    // The user reads what happened in Russian; the server's own words, with
    // its code, are kept as the detail for whoever looks after the server.
    const QString state = sqlState(result.get());
    QString said = fromLibpq(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
    if (said.isEmpty())
        said = fromLibpq(PQresultErrorMessage(result.get()));
    for (const int field : { PG_DIAG_MESSAGE_DETAIL, PG_DIAG_MESSAGE_HINT }) {
        const QString more = fromLibpq(PQresultErrorField(result.get(), field));
        if (!more.isEmpty())
            said += QLatin1Char('\n') + more;
    }
    if (!state.isEmpty())
        said += QStringLiteral("\n(SQLSTATE %1)").arg(state);
    QString told = explanation(state, user());
    // A rule of the database's own (a trigger's RAISE) speaks in the words
    // its administrator chose for the users: those are quoted.
    const QString primary = readableDetail(fromLibpq(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY)));
    if (state == QLatin1String("P0001") && !primary.isEmpty())
        told += QStringLiteral(": «%1»").arg(QString(primary).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    PgError error(QStringLiteral("%1: %2").arg(server(), told), state);
    error.setDetail(readableDetail(said));
    throw error;
}

PgResult PgConnection::exec(const char *sql)
{
    PgResult result;
    if (PQsendQuery(m_conn, sql) == 1)
        result = lastResult();
    check(result);
    return result;
}

PgResult PgConnection::exec(const char *sql, const PgParams &params, bool resultBinary)
{
    PgResult result;
    if (PQsendQueryParams(m_conn, sql, params.count(), params.types(), params.values(), params.lengths(),
            params.formats(), resultBinary ? 1 : 0)
        == 1)
        result = lastResult();
    check(result);
    return result;
}

void PgConnection::execQuietly(const char *sql) noexcept
{
    if (PQsendQuery(m_conn, sql) == 1)
        lastResult();
}

void PgConnection::prepare(const char *name, const char *sql, const PgParams &exampleParams)
{
    PgResult r;
    if (PQsendPrepare(m_conn, name, sql, exampleParams.count(), exampleParams.types()) == 1)
        r = lastResult();
    check(r);
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<Query> &queries)
{
    if (PQenterPipelineMode(m_conn) != 1)
        throw connectionError();
    std::vector<PgResult> results;
    bool sent = true;
    for (const Query &q : queries) {
        const PgParams none;
        const PgParams &p = q.params ? *q.params : none;
        const int format = q.resultBinary ? 1 : 0;
        sent = sent
            && (q.prepared ? PQsendQueryPrepared(m_conn, q.sql, p.count(), p.values(), p.lengths(), p.formats(), format)
                           : PQsendQueryParams(
                               m_conn, q.sql, p.count(), p.types(), p.values(), p.lengths(), p.formats(), format))
                == 1;
    }
    sent = sent && PQpipelineSync(m_conn) == 1;
    // Every result, then the end of the pipeline, even after a failure.
    for (std::size_t i = 0; sent && i < queries.size(); ++i) {
        awaitResult();
        results.emplace_back(PQgetResult(m_conn));
        if (!results.back())
            break;
        while (PGresult *extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    while (sent && !isBad()) {
        awaitResult();
        PgResult r(PQgetResult(m_conn));
        if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
            break;
    }
    PQexitPipelineMode(m_conn);
    try {
        if (!sent || results.size() != queries.size())
            throw connectionError();
        for (const PgResult &r : results)
            if (PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED)
                check(r);
    } catch (...) {
        // A failure inside a BEGIN of the pipeline leaves the transaction open.
        if (!isBad() && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            execQuietly("ROLLBACK");
        throw;
    }
    return results;
}

// ---- transaction -----------------------------------------------------------------

PgTransaction::PgTransaction(PgConnection &connection, const char *begin)
    : m_connection(connection)
{
    connection.exec(begin);
}

PgTransaction::~PgTransaction()
{
    if (!m_done && !m_connection.isBad())
        m_connection.execQuietly("ROLLBACK");
}

void PgTransaction::commit()
{
    // Not cancelled half-way: after COMMIT is sent, nobody could tell
    // whether it took effect.
    const JobProgress::Scope uncancellable(nullptr);
    m_connection.exec("COMMIT");
    m_done = true;
}
