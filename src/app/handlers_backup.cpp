// The backup copy of the database file, as a job with the progress bar.
#include "app/Form_Glavn.h"

#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "storage/FileCopy.h"
#include "storage/GraphStorage.h"
#include "common/JobProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QAction>
#include <algorithm>
#include <utility>

void TForm_Glavn::СохрКопиюБазыClick()
{
    // A server keeps its own backups: the program says how and copies nothing.
    if (m_store && m_store->kind() == GraphStorage::Kind::Server) {
        m_prompts->information(m_store->backupAdvice());
        throw SilentAbort();
    }
    const QString folder = AppFiles::backupFolder(AppDir);
    QDir().mkpath(folder);
    const QString source = AppFiles::database(AppDir);
    if (!QFileInfo::exists(source)) {
        m_prompts->information(QStringLiteral("Не найден файл: %1").arg(AppFiles::databaseName()));
        throw SilentAbort();
    }
    // The copy is taken under the connection's lock and checked with its key:
    // without a connection (dropped when its file was replaced) there is none.
    writableDatabase();
    CopyFileWithProgressBar1(source, folder + QLatin1Char('/') + AppFiles::databaseName(), [this] {
        m_prompts->information(QStringLiteral("Копия файла базы\nскопирована в папку Backup copies."));
    });
}

void TForm_Glavn::CopyFileWithProgressBar1(const QString &source, const QString &destination,
    const std::function<void()> &copied)
{
    // The copy runs as a job (one database job at a time: the command is
    // off meanwhile); the window keeps working, and the bar moves when its
    // percentage changes: each move repaints the window under the bar.
    GraphStorage *store = m_store.get();
    const bool isOurDatabase = store && store->holdsFile(source);
    const int id = m_jobs->start(
        JobKind::Database, QStringLiteral("Копирование базы…"),
        [store, isOurDatabase, source, destination] {
            // A cancel stops the copy at its next block; the partial copy is
            // removed and the previous backup stays.
            const auto started = [](qint64 max) { JobProgress::total(std::max<qint64>(max, 1)); };
            const auto progress = [](qint64 done) { JobProgress::step(done); };
            if (isOurDatabase) // copied under a read transaction: nothing commits half-way
                store->copyFileTo(destination, started, progress);
            else
                copyFileAsBackup(source, destination, started, progress);
            return true;
        },
        [this, store, isOurDatabase, copied](JobOutcome<bool> &outcome) {
            if (isOurDatabase && m_store.get() == store)
                store->giveBack();
            ProgressBar1->hide();
            m_backupJob = 0;
            m_backupRunning = false;
            run([&] {
                try {
                    outcome.get();
                } catch (const DamagedSourceError &) {
                    m_damageUntold = false; // the backup's message says it
                    throw;
                }
                ProgressBar1->setValue(100);
                if (copied)
                    copied();
            });
            // Damage the full check found during the copy, told after the copy's own message.
            tellUntoldDamage();
        });
    m_backupJob = id;
    m_backupRunning = true;
    if (isOurDatabase)
        store->lendToWorker();
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    afterStart();
}

void TForm_Glavn::showBackupProgress(int job)
{
    if (job != m_backupJob)
        return;
    const std::optional<JobRunner::Info> info = m_jobs->info(job);
    if (!info || info->total <= 0)
        return;
    // Only forward: the bar never runs back.
    const int percent = int(std::clamp<qint64>(info->done * 100 / info->total, 0, 100));
    if (percent > ProgressBar1->value())
        ProgressBar1->setValue(percent);
}
