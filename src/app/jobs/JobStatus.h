#pragma once

#include "app/jobs/JobRunner.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

// The running jobs in the status bar: what runs ("Сохранение графика…", or
// the work's own line), a bar when the amount is known (a running bar when
// not) and "Отмена", which cancels the job shown (the newest). Hidden while
// nothing runs. The controls whose use would conflict with a kind of job are
// disabled while one of that kind runs, and put back as they were after it.
class JobStatus : public QWidget {
    Q_OBJECT
public:
    JobStatus(JobRunner &runner, QWidget *parent = nullptr);

    // Controls (widgets or actions) disabled while a job of `kind` runs;
    // called again, adds to the list.
    void disableDuring(JobKind kind, const QList<QObject *> &controls);

    // Cancels the job shown; false when none runs (Escape then does what it
    // did before).
    bool cancelShown();
    // The job shown, 0 when none.
    int shownJob() const { return m_shown; }

    QLabel *JobText = nullptr;
    QProgressBar *JobBar = nullptr;
    QToolButton *JobCancel = nullptr;

private:
    void started(int id, JobKind kind);
    void finished(int id, JobKind kind);
    void showJob();
    void lock(JobKind kind, bool on);

    JobRunner &m_runner;
    int m_shown = 0;
    QHash<JobKind, QList<QPointer<QObject>>> m_conflicts;
    // Per control: how many running jobs disabled it, and its state before.
    struct Held {
        int count = 0;
        bool wasEnabled = true;
    };
    QHash<QObject *, Held> m_held;
};
