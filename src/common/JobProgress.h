#pragma once

#include "common/Errors.h"

#include <QString>
#include <QtGlobal>

// Long work on a worker thread: how far it got, in units it names itself
// (rows, pages, bytes, lines), and whether the user cancelled it. The job
// runner (app/jobs/JobRunner.h) puts one in place for the thread that runs
// a job; the code doing the work (storage, export) reaches it through the
// static helpers below, which do nothing outside a job, so the same code
// runs unchanged in a tool or a test.
class JobProgress {
public:
    virtual ~JobProgress() = default;

    virtual bool isCancelled() const = 0;
    // How many units there are in all; 0 while unknown (the bar then just runs).
    virtual void setTotal(qint64 total) = 0;
    virtual void setDone(qint64 done) = 0;
    // A line that says what is being done ("Отчёт: строка 4 120 из 10 000");
    // empty keeps the job's title.
    virtual void setText(const QString &text) = 0;

    // The job of the calling thread, or null.
    static JobProgress *current();

    // Puts a job in place for the calling thread while it lives.
    class Scope {
    public:
        explicit Scope(JobProgress *job);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        JobProgress *m_previous;
    };

    // The helpers for the work: each a no-op outside a job.
    static bool cancelled();
    // Throws JobCancelled when the user cancelled the calling thread's job.
    static void checkCancelled();
    static void total(qint64 total);
    static void done(qint64 done);
    static void text(const QString &text);
    // done(done), then checkCancelled(): the call for a loop over rows, made
    // every few thousand rows.
    static void step(qint64 done);
};

// The work stopped because the user cancelled it; whatever it had begun was
// undone on the way out (a transaction rolled back, a partial file removed).
// Silent: the user asked for it.
class JobCancelled : public SilentAbort {};
