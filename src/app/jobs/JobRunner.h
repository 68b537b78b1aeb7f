#pragma once

#include "common/Errors.h"
#include "common/JobProgress.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

// What a job works on: one job of a kind runs at a time, and a second one of
// the same kind is refused (JobBusyError). Every job that touches the
// connection to the saved graphs is a Database job, whatever else it does.
enum class JobKind { Database, Csv, Picture, Report };

// A job of that kind is running already: the message names it and says what
// the user can do.
class JobBusyError : public AppError {
public:
    using AppError::AppError;
};

// How a job ended, handed to the window's thread. get() gives the work's
// result, or rethrows its error, or throws JobCancelled (a SilentAbort) when
// the user cancelled it, so a handler that calls it inside the window's
// error wrapper tells a failure once and a cancel not at all.
template <typename R> class JobOutcome {
public:
    bool cancelled() const { return m_cancelled; }
    bool failed() const { return bool(m_error); }
    bool succeeded() const { return !m_cancelled && !m_error; }
    std::exception_ptr error() const { return m_error; }
    R &get()
    {
        rethrow();
        return *m_value;
    }

private:
    friend class JobRunner;
    void rethrow() const
    {
        if (m_cancelled)
            throw JobCancelled();
        if (m_error)
            std::rethrow_exception(m_error);
    }
    std::optional<R> m_value;
    std::exception_ptr m_error;
    bool m_cancelled = false;
};

template <> class JobOutcome<void> {
public:
    bool cancelled() const { return m_cancelled; }
    bool failed() const { return bool(m_error); }
    bool succeeded() const { return !m_cancelled && !m_error; }
    std::exception_ptr error() const { return m_error; }
    void get() const
    {
        if (m_cancelled)
            throw JobCancelled();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    friend class JobRunner;
    std::exception_ptr m_error;
    bool m_cancelled = false;
};

// Runs long work off the window's thread (QtConcurrent::run with a QPromise,
// on a pool of its own). The work runs on a worker with a JobProgress in
// place (JobProgress::current(), and its static helpers): it reports how far
// it got in units it names, and checks for a cancel at safe points, undoing
// what it began (a rolled-back transaction, a removed partial file) before
// it throws JobCancelled. Its result or error goes back to the window's
// thread, which alone touches the document and the widgets. No widgets here:
// JobStatus shows the jobs in the status bar and disables what conflicts.
class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject *parent = nullptr);
    // Cancels every job and waits for its thread (shutdown()).
    ~JobRunner() override;

    // What the status bar shows of a running job.
    struct Info {
        int id = 0;
        JobKind kind = JobKind::Database;
        QString title; // "Сохранение графика…"
        QString text;  // the work's own line, or empty
        qint64 total = 0; // 0: not known
        qint64 done = 0;
        bool cancelling = false; // cancelled, not ended yet
    };

    // Starts `work` on a worker: `work()` or `work(JobProgress &)`, returning
    // R. Once it has ended, `done(JobOutcome<R> &)` runs on the window's
    // thread (never after shutdown()). Throws JobBusyError, starting nothing,
    // while a job of the same kind runs. Returns the job's id.
    template <typename Work, typename Done>
    int start(JobKind kind, const QString &title, Work &&work, Done &&done);

    bool isRunning(JobKind kind) const;
    bool isIdle() const { return m_jobs.isEmpty(); }
    QList<Info> running() const;
    std::optional<Info> info(int id) const;

    // Asks the job to stop; it ends (and its done() runs) when the work has
    // reached a safe point. Work past its last cancel point still finishes
    // and counts as done.
    void cancel(int id);
    void cancelAll();

    // Runs the event loop until every job has ended and its done() has run,
    // also those that done() started (tests, benchmarks, closing).
    void waitForAll();
    // Cancels every job and blocks until its thread has left the work; no
    // done() of those runs afterwards. For closing the window. Cleanup that
    // must happen however a job ends belongs in its work (a scope guard),
    // not in done().
    void shutdown();
    // The same for the jobs of one kind (the connection they use is about
    // to go).
    void cancelAndWait(JobKind kind);

signals:
    // A job began (before its work is queued), and the line or amount of a
    // job changed: the status bar follows.
    void jobStarted(int id, JobKind kind);
    void jobProgressed(int id);
    // A job has ended: emitted before its done() runs, so that the controls
    // are back before the result is shown.
    void jobFinished(int id, JobKind kind);
    void allFinished();

private:
    struct Job;
    struct Shared;
    using Body = std::function<void(JobProgress &)>;
    // Delivers on the window's thread: whether the work was cancelled and
    // its error, if any.
    using Deliver = std::function<void(bool cancelled, std::exception_ptr error)>;
    int startJob(JobKind kind, const QString &title, Body body, Deliver deliver);
    void finish(int id);

    QThreadPool *m_pool;
    QList<std::shared_ptr<Job>> m_jobs;
    int m_nextId = 1;
    bool m_shutDown = false; // being destroyed: nothing starts
};

template <typename Work, typename Done>
int JobRunner::start(JobKind kind, const QString &title, Work &&work, Done &&done)
{
    using R = std::conditional_t<std::is_invocable_v<Work, JobProgress &>,
        std::invoke_result<Work, JobProgress &>, std::invoke_result<Work>>::type;
    auto outcome = std::make_shared<JobOutcome<R>>();
    Body body = [outcome, work = std::forward<Work>(work)](JobProgress &job) mutable {
        auto call = [&]() -> decltype(auto) {
            if constexpr (std::is_invocable_v<Work, JobProgress &>)
                return work(job);
            else
                return work();
        };
        if constexpr (std::is_void_v<R>)
            call();
        else
            outcome->m_value.emplace(call());
    };
    Deliver deliver = [outcome, done = std::forward<Done>(done)](bool cancelled, std::exception_ptr error) mutable {
        outcome->m_cancelled = cancelled;
        outcome->m_error = error;
        done(*outcome);
    };
    return startJob(kind, title, std::move(body), std::move(deliver));
}
