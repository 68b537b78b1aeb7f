/*
 * Shows one running job in a row of text, bar and cancel button, and keeps conflicting controls
 * disabled meanwhile. It is driven by JobRunner's signals: a start locks the controls of that kind
 * and puts the new job on display, progress redraws it, and an end unlocks them and falls back to
 * another running job. An m_shown of 0 means no job, which works because the runner's ids begin at
 * 1.
 */
#include "app/jobs/JobStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>

JobStatus::JobStatus(JobRunner &runner, QWidget *parent)
    : QWidget(parent)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("JobStatus"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    JobText = new QLabel(this);
    JobText->setObjectName(QStringLiteral("JobText"));
    JobBar = new QProgressBar(this);
    JobBar->setObjectName(QStringLiteral("JobBar"));
    JobBar->setFixedWidth(160);
    JobBar->setTextVisible(false);
    JobCancel = new QToolButton(this);
    JobCancel->setObjectName(QStringLiteral("JobCancel"));
    JobCancel->setText(QStringLiteral("Отмена"));
    JobCancel->setToolTip(QStringLiteral("Остановить (Esc): ничего не изменится"));
    row->addWidget(JobText);
    row->addWidget(JobBar);
    row->addWidget(JobCancel);
    hide();

    connect(JobCancel, &QToolButton::clicked, this, &JobStatus::cancelShown);
    connect(&m_runner, &JobRunner::jobStarted, this, &JobStatus::started);
    connect(&m_runner, &JobRunner::jobFinished, this, &JobStatus::finished);
    connect(&m_runner, &JobRunner::jobProgressed, this, [this](int id) {
        if (id == m_shown)
            showJob();
    });
}

void JobStatus::disableDuring(JobKind kind, const QList<QObject *> &controls)
{
    // Takes effect at the next start: a control added while such a job runs stays as it is until
    // then.
    for (QObject *c : controls)
        if (c)
            m_conflicts[kind].append(c);
}

// Tells the caller whether a job was on display, and stays true for one that is already being
// cancelled.
bool JobStatus::cancelShown()
{
    if (!m_shown)
        return false;
    m_runner.cancel(m_shown);
    return true;
}

void JobStatus::started(int id, JobKind kind)
{
    lock(kind, true);
    m_shown = id;
    showJob();
}

void JobStatus::finished(int id, JobKind kind)
{
    lock(kind, false);
    if (id != m_shown)
        return;
    // The newest of the jobs still running, if any.
    const QList<JobRunner::Info> rest = m_runner.running();
    m_shown = 0;
    // running() lists jobs in order of start, so the last assignment leaves the newest one.
    for (const JobRunner::Info &i : rest)
        if (i.id != id)
            m_shown = i.id;
    showJob();
}

void JobStatus::showJob()
{
    const std::optional<JobRunner::Info> job = m_shown ? m_runner.info(m_shown) : std::nullopt;
    if (!job) {
        hide();
        return;
    }
    // The work's own line wins over the title, but a requested cancel replaces both until the job
    // ends.
    QString line = job->text.isEmpty() ? job->title : job->text;
    if (job->cancelling)
        line = job->title + QStringLiteral(" — отмена…");
    JobText->setText(line);
    if (job->total > 0) {
        // Permille: a byte count may not fit an int.
        JobBar->setRange(0, 1000);
        // 1500 of 6000 gives 250; the clamp holds work that reports more than its total at a full
        // bar.
        JobBar->setValue(int(std::clamp<qint64>(job->done * 1000 / job->total, 0, 1000)));
        JobBar->setToolTip(QStringLiteral("%1 из %2").arg(QLocale().toString(job->done), QLocale().toString(job->total)));
    } else {
        JobBar->setRange(0, 0); // the amount is not known: a running bar
        JobBar->setToolTip(QString());
    }
    JobCancel->setEnabled(!job->cancelling);
    show();
}

// Counts locks per control, since one may conflict with several kinds. Listed for Database and Csv
// with both running, it goes 1, 2, then back to 1 when the first ends, and is enabled again only
// at 0.
void JobStatus::lock(JobKind kind, bool on)
{
    for (const QPointer<QObject> &c : m_conflicts.value(kind)) {
        if (!c)
            continue;
        Held &held = m_held[c.data()];
        if (on) {
            if (held.count++ == 0) {
                // Saved at the first lock only, so a control that was disabled beforehand is still
                // disabled after the last unlock. The property is set by name because actions and
                // widgets share no class that has setEnabled().
                held.wasEnabled = c->property("enabled").toBool();
                c->setProperty("enabled", false);
            }
        } else if (held.count > 0 && --held.count == 0) {
            c->setProperty("enabled", held.wasEnabled);
            m_held.remove(c.data());
        }
    }
}
