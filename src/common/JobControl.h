#pragma once

#include "common/JobProgress.h"

#include <QtGlobal>
#include <functional>

// What a long piece of work is told by whoever runs it, and tells back:
// whether to stop, and how far it has got in its own units (lines, rows,
// bytes). The work asks at points where stopping leaves nothing half done;
// a job run without one (nullptr) is never stopped and tells nothing.
//
// The window's job runner fills it from the job (app/ExportJobs.h); a test
// fills it with a counter. A stop is the runner's JobCancelled.

struct JobControl {
    // True once the user asked to stop; empty: never.
    std::function<bool()> canceled;
    // `done` of `total` units are through; total 0 when unknown.
    std::function<void(qint64 done, qint64 total)> progress;

    // Ends the work with JobCancelled when it is to stop.
    void check() const
    {
        if (canceled && canceled())
            throw JobCancelled();
    }
    void report(qint64 done, qint64 total) const
    {
        if (progress)
            progress(done, total);
    }
};

// The same through a pointer that may be null.
inline void checkCanceled(const JobControl *job)
{
    if (job)
        job->check();
}
inline void reportProgress(const JobControl *job, qint64 done, qint64 total)
{
    if (job)
        job->report(done, total);
}
