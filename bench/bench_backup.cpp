// The backup command on a 200 MB database, through the main window (progress
// bar and all), beside `cp` of the same file run as a process. The backup
// writes a temporary file, flushes it to disk and renames it over the old
// copy; `cp` leaves its copy in the page cache, so `cp` followed by `sync` of
// the copy is measured too. The reported time is the program's;
// `throughput_vs_cp` is cp's time / the program's, `throughput_vs_cp_sync`
// the same against cp + sync (the target is >= 1.0).

#include "BenchSupport.h"

#include "app/Form_Glavn.h"
#include "storage/sqlcipher/BackupCopy.h"
#include "storage/GraphStorage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QEventLoop>
#include <optional>
#include <QTemporaryDir>

using namespace bench;

namespace {

constexpr qint64 DatabaseBytes = 200ll * 1024 * 1024;

// A database of about 200 MB: a graph of 100,000 points, and master rows
// whose long explanations make up the rest.
void makeBigDatabase(const QString &file)
{
    Database::create(file, Settings::databasePassword());
    auto db = Database::open(file, Settings::databasePassword());
    GraphHeader header;
    header.name = QStringLiteral("Синус");
    GraphStore(*db).save(GraphKind::Free1, header, samplePoints(100000));
    WriteTransaction transaction(*db);
    Statement master(*db, "INSERT INTO Tab_Glav_Grafiki (Name_Grafika, Opisanie, НомерГрафика) VALUES ('длинный', ?, 1)");
    QString text;
    for (int i = 0; text.size() < 50000; ++i)
        text += QStringLiteral("Пояснение %1. ").arg(i);
    const qint64 rowBytes = text.toUtf8().size();
    for (qint64 written = QFileInfo(file).size(); written < DatabaseBytes; written += rowBytes) {
        master.bind(1, text);
        master.run();
        master.reset();
    }
    transaction.commit();
}

double runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    const double t = timed([&] {
        process.start(program, arguments);
        process.waitForFinished(-1);
    });
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + " failed").toStdString());
    return t;
}

void BM_BackupVsCp(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("DB_Grafiki.mdb"));
    makeBigDatabase(file);
    const qint64 size = QFileInfo(file).size();

    TForm_Glavn window(nullptr, dir.path());
    auto prompts = std::make_unique<SilentPrompts>();
    SilentPrompts *seen = prompts.get();
    window.setPrompts(std::move(prompts));
    window.setHandlersWaitForJobs(true); // timed to the job's end
    window.show();
    // "Соединить" reads the pages of constant cost; the full check of every
    // page runs after it on a thread of its own, and the backup relies on
    // its verdict: it is awaited here, outside the backup's time.
    const double connect = timed([&] { window.Соединить->trigger(); });
    std::optional<QString> verdict;
    QObject::connect(window.storage(), &GraphStorage::checkFinished, [&](const QString &damage) { verdict = damage; });
    const double check = timed([&] {
        while (!verdict)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    if (!verdict->isEmpty())
        state.SkipWithError("the full check did not find the file sound");

    const QString backup = dir.filePath(QStringLiteral("Backup copies/DB_Grafiki.mdb"));
    const QString cpCopy = dir.filePath(QStringLiteral("cp-copy.mdb"));
    double program = 0, cp = 0, cpSync = 0;
    // Each side starts with nothing of the others left to write: the copies
    // removed before it are on disk (a file system's sync, not timed).
    const auto settle = [&] { runProcess(QStringLiteral("sync"), {QStringLiteral("-f"), file}); };
    for (auto _ : state) {
        QFile::remove(backup);
        QFile::remove(BackupCopy::previousGeneration(backup));
        QFile::remove(cpCopy);
        settle();
        const double t = timed([&] { window.СохрКопиюБазы->trigger(); });
        if (seen->errors || QFileInfo(backup).size() != size)
            state.SkipWithError("the backup failed");
        QFile::remove(cpCopy);
        settle();
        const double c = runProcess(QStringLiteral("cp"), {file, cpCopy});
        QFile::remove(cpCopy);
        settle();
        const double cs = runProcess(QStringLiteral("cp"), {file, cpCopy})
            + runProcess(QStringLiteral("sync"), {cpCopy});
        program += t;
        cp += c;
        cpSync += cs;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(size * state.iterations());
    state.counters["MB"] = double(size) / 1e6;
    state.counters["connect_ms"] = connect * 1e3;
    state.counters["full_check_ms"] = check * 1e3;
    state.counters["cp_ms"] = cp * 1e3 / double(state.iterations());
    state.counters["cp_sync_ms"] = cpSync * 1e3 / double(state.iterations());
    state.counters["throughput_vs_cp"] = cp / program;
    state.counters["throughput_vs_cp_sync"] = cpSync / program;
}

} // namespace

BENCHMARK(BM_BackupVsCp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
