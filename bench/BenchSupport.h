#pragma once

#include <functional>
// Helpers shared by the benchmark programs: a clock, an encrypted database
// opened the bare way (the limit the program's own code is measured
// against), and modal boxes that answer nothing.

#include "app/ProcessSetup.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs f and returns how long it took, in seconds.
template <typename F> double timed(F &&f)
{
    const auto start = Clock::now();
    f();
    return secondsSince(start);
}

// Runs both sides of a comparison, taking turns at going first, so that
// neither always meets a warm cache.
template <typename A, typename B> void takeTurns(int &round, A &&ours, B &&bare)
{
    if (round++ % 2 == 0) {
        ours();
        bare();
    } else {
        bare();
        ours();
    }
}

inline void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// A bare SQLCipher connection: open, key, nothing else (no foreign keys, no
// schema check). What a hand-written program would do.
class BareDb {
public:
    explicit BareDb(const QString &path)
    {
        check(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db, "open");
        const QByteArray key = Settings::databasePassword().toUtf8();
        check(sqlite3_key(m_db, key.constData(), int(key.size())), m_db, "key");
    }
    ~BareDb() { sqlite3_close_v2(m_db); }
    BareDb(const BareDb &) = delete;
    BareDb &operator=(const BareDb &) = delete;
    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db, sql); }

private:
    sqlite3 *m_db = nullptr;
};

// The bare limit of a save: one master row and the points with one prepared
// statement in one transaction.
inline void bareInsert(BareDb &db, const std::vector<SavedPoint> &points)
{
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO Tab_Glav_Grafiki (Name_Grafika, НомерГрафика) VALUES ('bare', 1)");
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db.handle());
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db.handle(),
                             "INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                             -1, &stmt, nullptr),
          db.handle(), "prepare");
    sqlite3_bind_int64(stmt, 1, id);
    for (const SavedPoint &p : points) {
        sqlite3_bind_double(stmt, 2, p.x);
        sqlite3_bind_double(stmt, 3, p.y);
        sqlite3_bind_int64(stmt, 4, p.cvet);
        check(sqlite3_step(stmt), db.handle(), "insert");
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    db.exec("COMMIT");
}

// The bare limit of a load: the graph's rows by the indexed IDD, into a vector.
inline std::vector<SavedPoint> bareSelect(BareDb &db, qint64 id)
{
    std::vector<SavedPoint> points;
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db.handle(),
                             "SELECT Koordin_X, Koordin_Y, Cvet FROM Tab_DB_Grafiki_1 WHERE IDD = ? ORDER BY ID",
                             -1, &stmt, nullptr),
          db.handle(), "prepare");
    sqlite3_bind_int64(stmt, 1, id);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        points.push_back({sqlite3_column_double(stmt, 0), sqlite3_column_double(stmt, 1),
                          qint32(sqlite3_column_int64(stmt, 2))});
    check(rc, db.handle(), "select");
    sqlite3_finalize(stmt);
    return points;
}

// A graph of n points along a sine, in several colours.
inline std::vector<SavedPoint> samplePoints(qint64 n)
{
    std::vector<SavedPoint> points;
    points.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        points.push_back({i * 0.01, std::sin(i * 0.01) * 100, qint32(0xFF000000u | quint32(i % 7) * 0x203040u)});
    return points;
}

// Modal boxes that show nothing: a benchmark has no one to answer them.
class SilentPrompts : public Prompts {
public:
    int errors = 0;
    void information(const QString &) override {}
    void error(const QString &) override { ++errors; }
    bool confirm(const QString &) override { return true; }
    std::optional<QString> openFile(const FileDialog &) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog &) override { return std::nullopt; }
};


// The main() of every benchmark program: an offscreen application, then the
// benchmarks chosen on the command line.
// `beforeExit` runs after the benchmarks, while the application lives
// (windows and sessions the benchmarks kept go there).
inline int runWithApplication(int argc, char **argv, const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess(); // as the program's main() does
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("grafiki"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (beforeExit)
        beforeExit();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
