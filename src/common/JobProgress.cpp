/*
 * Static helpers forward to the job in a thread-local pointer, which Scope sets and puts back, so
 * a worker's job is not seen from other threads.
 */
#include "common/JobProgress.h"

namespace {
thread_local JobProgress *t_current = nullptr;
}

JobProgress *JobProgress::current()
{
    return t_current;
}

JobProgress::Scope::Scope(JobProgress *job)
    : m_previous(t_current)
{
    t_current = job;
}

JobProgress::Scope::~Scope()
{
    // Restoring the earlier job, not null, lets scopes nest; they must end in reverse order on
    // their own thread.
    t_current = m_previous;
}

bool JobProgress::cancelled()
{
    return t_current && t_current->isCancelled();
}

void JobProgress::checkCancelled()
{
    if (cancelled())
        throw JobCancelled();
}

void JobProgress::total(qint64 total)
{
    if (t_current)
        t_current->setTotal(total);
}

void JobProgress::done(qint64 done)
{
    if (t_current)
        t_current->setDone(done);
}

void JobProgress::text(const QString &text)
{
    if (t_current)
        t_current->setText(text);
}

void JobProgress::step(qint64 done)
{
    if (!t_current)
        return;
    // Told before the check, so the count is current even when the next line throws.
    t_current->setDone(done);
    if (t_current->isCancelled())
        throw JobCancelled();
}
