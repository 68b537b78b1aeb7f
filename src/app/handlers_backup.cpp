// The backup copy of the database file, with the progress bar.
#include "app/Form_Glavn.h"

#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "storage/FileCopy.h"
#include "storage/GraphStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QAction>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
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
    // One backup at a time: the command is off while a copy runs.
    if (m_backupRunning)
        throw SilentAbort();
    m_backupRunning = true;
    СохрКопиюБазы->setEnabled(false);
    ProgressBar1->show();
    const auto done = qScopeGuard([this] { // also after a failed copy
        ProgressBar1->hide();
        m_backupRunning = false;
        СохрКопиюБазы->setEnabled(true);
        // Damage the full check found during the copy, told after the copy's own message.
        if (std::exchange(m_damageUntold, false))
            QMetaObject::invokeMethod(this, [this] {
                if (m_store)
                    checkFinished(m_store->damage());
            }, Qt::QueuedConnection);
    });
    try {
        CopyFileWithProgressBar1(source, folder + QLatin1Char('/') + AppFiles::databaseName());
    } catch (const DamagedSourceError &) {
        m_damageUntold = false; // the backup's message says it
        throw;
    }
    m_prompts->information(QStringLiteral("Копия файла базы\nскопирована в папку Backup copies."));
}

void TForm_Glavn::CopyFileWithProgressBar1(const QString &source, const QString &destination)
{
    // The copy runs on a thread of its own; this one keeps the window painted
    // and the bar moving (user input waits, so nothing else touches the
    // database and no second copy starts meanwhile). The bar moves when its
    // percentage changes, not per block, and at most every BarInterval: each
    // move repaints the window under the bar, and a hundred of them cost the
    // window's thread more than the copy of 200 MB itself.
    constexpr auto BarInterval = std::chrono::milliseconds(40);
    int percent = 0; // this and the two below: on the copying thread only
    qint64 total = 1;
    std::chrono::steady_clock::time_point moved;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto started = [&](qint64 max) {
        total = std::max<qint64>(max, 1);
        percent = 0;
        moved = std::chrono::steady_clock::now();
    };
    auto progress = [&](qint64 done) {
        const int p = int(done * 100 / total);
        const auto now = std::chrono::steady_clock::now();
        if (p == percent || (now - moved < BarInterval && p < 100))
            return;
        percent = p;
        moved = now;
        QMetaObject::invokeMethod(ProgressBar1, [bar = QPointer<QProgressBar>(ProgressBar1), p] {
            if (bar)
                bar->setValue(p);
        }, Qt::QueuedConnection);
    };
    const bool isOurDatabase = m_store && m_store->holdsFile(source);

    QEventLoop wait;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            if (isOurDatabase) // copied under a read transaction: nothing commits half-way
                m_store->copyFileTo(destination, started, progress);
            else
                copyFileAsBackup(source, destination, started, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (failure)
        std::rethrow_exception(failure);
    ProgressBar1->setValue(100);
}
