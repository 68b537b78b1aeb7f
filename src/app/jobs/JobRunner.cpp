/*
 * Runs jobs on a private thread pool and brings their progress and outcome back to the runner's
 * own thread. startJob() lists a job, announces it and queues a lambda that shares only the Shared
 * block with it; WorkerProgress records the work's reports there. A QFutureWatcher and a polling
 * timer turn those into jobProgressed, and the watcher's finished signal leads to finish(), which
 * delivers the outcome. shutdown() and cancelAndWait() instead take jobs off the list and block,
 * so those deliver nothing. The list has no lock, so it must be touched from the runner's thread
 * alone.
 */
#include "app/jobs/JobRunner.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace {

QString kindWords(JobKind kind)
{
    switch (kind) {
    case JobKind::Database:
        return QStringLiteral("работа с базой данных");
    case JobKind::Csv:
        return QStringLiteral("импорт или экспорт точек");
    case JobKind::Picture:
        return QStringLiteral("сохранение рисунка графика");
    case JobKind::Report:
        break;
    }
    return QStringLiteral("отчёт");
}

} // namespace

// What the worker writes and the window's thread reads.
struct JobRunner::Shared {
    std::atomic<qint64> total { 0 };
    std::atomic<qint64> done { 0 };
    std::atomic<int> version { 0 }; // bumped by every change, read by the status bar's refresh
    mutable QMutex textLock;
    QString text;
    // Set by the worker once the work has left (not when the pool skipped it).
    bool ran = false;
    // These flags and the error need no atomics: the worker writes them before its future
    // finishes, and finish() reads them only afterwards.
    bool cancelled = false;
    // Cancelled before the work was queued (by a handler of jobStarted):
    // the work does not begin.
    bool cancelledBeforeQueued = false;
    std::exception_ptr error;
};

struct JobRunner::Job {
    int id = 0;
    JobKind kind = JobKind::Database;
    QString title;
    std::shared_ptr<Shared> shared;
    QFuture<void> future;
    QFutureWatcher<void> *watcher = nullptr;
    Deliver deliver;
    // The Shared::version last announced by jobProgressed; a different value there tells the timer
    // that something is still to be shown.
    int versionSeen = 0;
    bool cancelRequested = false; // (an empty QFuture, before the work is queued, reads as cancelled)
};

namespace {

// The job as its work sees it on the worker.
class WorkerProgress : public JobProgress {
public:
    WorkerProgress(QPromise<void> &promise, std::atomic<qint64> &total, std::atomic<qint64> &done,
        std::atomic<int> &version, QMutex &textLock, QString &text)
        : m_promise(promise), m_total(total), m_done(done), m_version(version), m_textLock(textLock), m_text(text)
    {
    }
    bool isCancelled() const override { return m_promise.isCanceled(); }
    void setTotal(qint64 total) override
    {
        m_total = std::max<qint64>(total, 0);
        changed();
    }
    void setDone(qint64 done) override
    {
        m_done = done;
        changed();
    }
    void setText(const QString &text) override
    {
        {
            QMutexLocker lock(&m_textLock);
            m_text = text;
        }
        // Called after the inner block has released textLock, so the lock covers the assignment
        // alone.
        changed();
    }

private:
    void changed()
    {
        ++m_version;
        // The promise's progress wakes the window's thread (Qt sends at most
        // a few dozen a second); the exact units are read from the job.
        const qint64 total = m_total;
        // Permille, matching the range set when the work begins: 512 of 2048 gives 250, and 3000
        // of 2000 is held at 1000. While the total is 0 the promise is told nothing, and only the
        // version bump reveals the change to the timer.
        if (total > 0)
            m_promise.setProgressValue(int(std::clamp<qint64>(m_done * 1000 / total, 0, 1000)));
    }
    QPromise<void> &m_promise;
    std::atomic<qint64> &m_total;
    std::atomic<qint64> &m_done;
    std::atomic<int> &m_version;
    QMutex &m_textLock;
    QString &m_text;
};

} // namespace

JobRunner::JobRunner(QObject *parent)
    : QObject(parent)
    , m_pool(new QThreadPool(this))
{
    setObjectName(QStringLiteral("JobRunner"));
    // There are four kinds and one job of each at a time, so every kind can have a thread of its
    // own.
    m_pool->setMaxThreadCount(4);
    // Progress the promise did not pass on (it drops updates that come too
    // fast, the last one too) is picked up here.
    auto *refresh = new QTimer(this);
    refresh->setInterval(200);
    connect(refresh, &QTimer::timeout, this, [this] {
        for (const auto &job : std::as_const(m_jobs)) {
            const int v = job->shared->version;
            // The watcher's handler in startJob() updates versionSeen too, so a change it has
            // already announced is not announced again here.
            if (v != job->versionSeen) {
                job->versionSeen = v;
                emit jobProgressed(job->id);
            }
        }
    });
    connect(this, &JobRunner::jobStarted, refresh, qOverload<>(&QTimer::start));
    connect(this, &JobRunner::allFinished, refresh, &QTimer::stop);
}

JobRunner::~JobRunner()
{
    // Set before shutdown(), so that a handler still reacting to signals gets JobCancelled from
    // startJob(), and shutdown() sends no jobFinished.
    m_shutDown = true;
    shutdown();
}

int JobRunner::startJob(JobKind kind, const QString &title, Body body, Deliver deliver)
{
    if (m_shutDown)
        throw JobCancelled();
    // A job counts as running until finish() or a blocking cancel takes it off the list, even when
    // its cancel has been requested.
    for (const auto &job : std::as_const(m_jobs))
        if (job->kind == kind)
            throw JobBusyError(QStringLiteral("Сейчас идёт %1: «%2». Дождитесь её окончания или нажмите «Отмена» "
                                              "в строке состояния (или Esc).")
                                   .arg(kindWords(kind), job->title));
    auto job = std::make_shared<Job>();
    job->id = m_nextId++;
    job->kind = kind;
    job->title = title;
    job->shared = std::make_shared<Shared>();
    job->deliver = std::move(deliver);
    job->watcher = new QFutureWatcher<void>(this);
    const int id = job->id;
    // Captures the id, not the job: the list is searched again on delivery, so a job already taken
    // off is simply not found.
    connect(job->watcher, &QFutureWatcher<void>::finished, this, [this, id] { finish(id); });
    connect(job->watcher, &QFutureWatcher<void>::progressValueChanged, this, [this, id] {
        for (const auto &j : std::as_const(m_jobs))
            if (j->id == id) {
                j->versionSeen = j->shared->version;
                emit jobProgressed(id);
            }
    });
    // Listed before the signal, so that handlers of jobStarted can already look the job up with
    // info() or cancel it.
    m_jobs.append(job);
    emit jobStarted(id, kind);
    // A cancel() made inside jobStarted reached only the empty future, which the assignment below
    // replaces. The request is carried over here, before the worker can read it.
    job->shared->cancelledBeforeQueued = job->cancelRequested;

    // The worker holds its own reference to Shared and none to Job, whose fields belong to the
    // runner's thread. Shared therefore outlives a job dropped from the list.
    job->future = QtConcurrent::run(m_pool, [shared = job->shared, body = std::move(body)](QPromise<void> &promise) {
        promise.setProgressRange(0, 1000);
        WorkerProgress progress(promise, shared->total, shared->done, shared->version, shared->textLock, shared->text);
        const JobProgress::Scope scope(&progress);
        try {
            if (shared->cancelledBeforeQueued)
                throw JobCancelled();
            body(progress);
        } catch (const JobCancelled &) {
            shared->cancelled = true;
        } catch (...) {
            // A failure on the way out of a cancelled job (an interrupted
            // statement) is the cancel, not news for the user.
            if (promise.isCanceled())
                shared->cancelled = true;
            else
                shared->error = std::current_exception();
        }
        shared->ran = true;
    });
    // Attached after the signals are connected; a future that has finished by now still makes the
    // watcher report it, through the event loop.
    job->watcher->setFuture(job->future);
    return id;
}

void JobRunner::finish(int id)
{
    std::shared_ptr<Job> job;
    for (qsizetype i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i]->id == id) {
            // Taken off before anything is announced, so that done() may start another job of the
            // same kind without being refused.
            job = m_jobs.takeAt(i);
            break;
        }
    if (!job)
        return;
    // This runs inside the watcher's own signal, so the watcher may not be deleted on the spot.
    job->watcher->deleteLater();
    emit jobFinished(id, job->kind);
    const Shared &s = *job->shared;
    try {
        // Work the pool skipped because of a cancel never set ran or cancelled; without the second
        // test it would be delivered as a success.
        job->deliver(s.cancelled || !s.ran, s.error);
    } catch (...) {
        // done() is the window's handler, which shows its own errors; nothing
        // may be thrown through the event loop.
    }
    // Checked after the delivery: a job started by done() keeps the list filled and holds
    // allFinished back until it ends as well.
    if (m_jobs.isEmpty())
        emit allFinished();
}

bool JobRunner::isRunning(JobKind kind) const
{
    for (const auto &job : m_jobs)
        if (job->kind == kind)
            return true;
    return false;
}

std::optional<JobRunner::Info> JobRunner::info(int id) const
{
    for (const auto &job : m_jobs) {
        if (job->id != id)
            continue;
        Info i;
        i.id = job->id;
        i.kind = job->kind;
        i.title = job->title;
        {
            // Only the text needs the lock. The total and done are separate atomics, so a report
            // arriving between the two reads may show in just one of them.
            QMutexLocker lock(&job->shared->textLock);
            i.text = job->shared->text;
        }
        i.total = job->shared->total;
        i.done = job->shared->done;
        i.cancelling = job->cancelRequested;
        return i;
    }
    return std::nullopt;
}

QList<JobRunner::Info> JobRunner::running() const
{
    // In order of start, the newest last; JobStatus relies on this. info() finds every id here
    // because it comes from the same list.
    QList<Info> all;
    for (const auto &job : m_jobs)
        all << *info(job->id);
    return all;
}

void JobRunner::cancel(int id)
{
    for (const auto &job : std::as_const(m_jobs))
        if (job->id == id && !job->cancelRequested) {
            // Remembered apart from the future, so a second cancel() does nothing and info() can
            // show the job as cancelling. The signal makes the display follow at once, without
            // waiting for the work to stop.
            job->cancelRequested = true;
            job->future.cancel();
            emit jobProgressed(id);
        }
}

void JobRunner::cancelAll()
{
    for (const auto &job : m_jobs)
        cancel(job->id);
}

void JobRunner::waitForAll()
{
    // Tested again after each loop, since a handler of allFinished may have started another job.
    while (!m_jobs.isEmpty()) {
        QEventLoop loop;
        connect(this, &JobRunner::allFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void JobRunner::shutdown()
{
    // Emptied first, so that handlers called below see no running jobs.
    const QList<std::shared_ptr<Job>> jobs = std::exchange(m_jobs, {});
    for (const auto &job : jobs)
        job->future.cancel();
    // All were asked to stop before the first wait, so they wind down side by side rather than one
    // after another.
    for (const auto &job : jobs) {
        job->future.waitForFinished();
        // With the watcher gone its pending finished signal is never delivered, so finish() and
        // done() do not run for this job.
        delete job->watcher;
        if (!m_shutDown)
            emit jobFinished(job->id, job->kind);
    }
    m_pool->waitForDone();
    if (!jobs.isEmpty())
        emit allFinished();
}

void JobRunner::cancelAndWait(JobKind kind)
{
    QList<std::shared_ptr<Job>> jobs;
    // Backwards, because takeAt() shifts the later entries: the indexes still to be visited stay
    // valid.
    for (qsizetype i = m_jobs.size() - 1; i >= 0; --i)
        if (m_jobs[i]->kind == kind)
            jobs << m_jobs.takeAt(i);
    for (const auto &job : jobs)
        job->future.cancel();
    for (const auto &job : jobs) {
        job->future.waitForFinished();
        delete job->watcher;
        emit jobFinished(job->id, job->kind);
    }
    // Not sent when nothing was taken or when jobs of other kinds remain; the refresh timer must
    // go on for those.
    if (!jobs.isEmpty() && m_jobs.isEmpty())
        emit allFinished();
}
