#pragma once

#include "common/JobControl.h"
#include "common/JobProgress.h"

#include <QLocale>
#include <QString>
#include <functional>

// The export work (CSV, pictures, the report) as jobs of the window's
// runner: what the work asks and tells through its JobControl goes to the
// job, and so to the status bar.
namespace ExportJobs {

// A count as the status line writes it: "120 000".
inline QString count(qint64 n)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(n);
}

// The work's JobControl for the job: cancelled when the job is, its amounts
// the job's, and the status line made of them by `line` (none: the job's title).
inline JobControl control(JobProgress &job, std::function<QString(qint64 done, qint64 total)> line = {})
{
    return JobControl { [&job] { return job.isCancelled(); },
        [&job, line = std::move(line)](qint64 done, qint64 total) {
            job.setTotal(total);
            job.setDone(done);
            if (line)
                job.setText(line(done, total));
        } };
}

} // namespace ExportJobs
