// The job runner and its part of the status bar, without a database: work
// off the window's thread, progress, cancel, one job of a kind, closing.
#include "app/jobs/JobRunner.h"
#include "app/jobs/JobStatus.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>

// Drives a real JobRunner with lambdas as jobs and records, in locals captured by reference, what
// the work did and what the done callback was given. The work runs on a worker thread, so
// semaphores hold it at a chosen point and atomics publish flags read while it still runs. The
// done callback runs on the test's own thread, inside waitForAll() or another turn of the event
// loop, so the locals it writes need no lock. Each test builds its own runner, so no job carries
// over into the next.
class TestJobRunner : public QObject {
    Q_OBJECT
private slots:
    void workRunsOffTheWindowThreadAndHandsBack();
    void endings_data();
    void endings();
    void secondJobOfAKindIsRefused();
    void progressAndCancelInTheStatusBar();
    void shutdownCancelsAndWaits();
};

void TestJobRunner::workRunsOffTheWindowThreadAndHandsBack()
{
    JobRunner runner;
    QThread *worker = nullptr;
    QThread *doneOn = nullptr;
    int value = 0;
    runner.start(JobKind::Csv, QStringLiteral("Работа…"), [&] {
        worker = QThread::currentThread();
        return 42;
    }, [&](JobOutcome<int> &o) {
        doneOn = QThread::currentThread();
        value = o.get();
    });
    // True even if the work has already returned: its outcome still has to be handed over on this
    // thread, which happens inside waitForAll().
    QVERIFY(!runner.isIdle());
    runner.waitForAll();
    QVERIFY(runner.isIdle());
    QVERIFY(worker && worker != QThread::currentThread());
    QCOMPARE(doneOn, QThread::currentThread());
    QCOMPARE(value, 42);
}

// How a job ends, as done() is told: a result, an error (rethrown by get()),
// a cancel (get() throws the silent JobCancelled), and an error raised while
// cancelling, which is the cancel.
void TestJobRunner::endings_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("error");
    QTest::newRow("result") << 0 << true << false << QString();
    QTest::newRow("error") << 1 << false << false << QStringLiteral("Не удалось: диск полон");
    QTest::newRow("cancelled at a cancel point") << 2 << false << true << QString();
    // The work throws an AppError here, yet the error column stays empty, because get() reports
    // the cancel instead.
    QTest::newRow("failed while cancelled") << 3 << false << true << QString();
    QTest::newRow("cancelled before it was queued") << 4 << false << true << QString();
}

void TestJobRunner::endings()
{
    QFETCH(int, how);
    QFETCH(bool, succeeded);
    QFETCH(bool, cancelled);
    QFETCH(QString, error);
    JobRunner runner;
    // The work releases begun once it is inside, then blocks on go until the test lets it finish.
    QSemaphore begun, go;
    int calls = 0;
    bool wasSucceeded = false, wasCancelled = false;
    QString message;
    // A cancel from the signal that a job began: its work never runs.
    bool worked = false;
    // Connected before start(), which emits the signal before returning. The id comes from the
    // signal because the local id is not yet assigned.
    connect(&runner, &JobRunner::jobStarted, &runner, [&](int started) {
        if (how == 4)
            runner.cancel(started);
    });
    const int id = runner.start(JobKind::Report, QStringLiteral("Отчёт…"), [&](JobProgress &job) {
        worked = true;
        begun.release();
        go.acquire();
        if (how == 1)
            throw AppError(QStringLiteral("Не удалось: диск полон"));
        // Throws if the job is cancelled. Without that the work would return normally and count as
        // succeeded.
        if (how == 2)
            JobProgress::step(10);
        // isCancelled() only asks, so the work can go on to raise its own error after the cancel.
        if (how == 3 && job.isCancelled())
            throw AppError(QStringLiteral("прервано"));
    }, [&](JobOutcome<void> &o) {
        ++calls;
        wasSucceeded = o.succeeded();
        wasCancelled = o.cancelled();
        try {
            o.get();
        } catch (const AppError &e) {
            message = e.message();
        } catch (const SilentAbort &) {
        }
    });
    // Cancelled while the work runs, so that it meets its cancel point.
    if (how == 2 || how == 3) {
        // Waits until the work is inside. A cancel before that could stop it from running at all,
        // as in row 4.
        begun.acquire();
        runner.cancel(id);
    }
    // Comes after the cancel, so the work wakes with it already requested. Rows 0 and 1 wait on go
    // too; in row 4 the permit stays unused.
    go.release();
    runner.waitForAll();
    QCOMPARE(calls, 1);
    QCOMPARE(wasSucceeded, succeeded);
    QCOMPARE(wasCancelled, cancelled);
    QCOMPARE(message, error);
    QCOMPARE(worked, how != 4);
}

void TestJobRunner::secondJobOfAKindIsRefused()
{
    JobRunner runner;
    QSemaphore go;
    int done = 0;
    // Blocks on go, so the kind is certainly still taken when the second start is tried.
    runner.start(JobKind::Database, QStringLiteral("Сохранение графика…"), [&] { go.acquire(); },
        [&](JobOutcome<void> &) { ++done; });
    try {
        runner.start(JobKind::Database, QStringLiteral("Загрузка графика…"), [] {}, [&](JobOutcome<void> &) { ++done; });
        QFAIL("a second database job started");
    } catch (const JobBusyError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("«Сохранение графика…»")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("Отмена")));
    }
    // Another kind runs beside it.
    runner.start(JobKind::Picture, QStringLiteral("Рисунок…"), [] {}, [&](JobOutcome<void> &) { ++done; });
    go.release();
    runner.waitForAll();
    // The first database job and the picture; the refused job's callback is never called.
    QCOMPARE(done, 2);
    // Once it has ended, the kind is free again.
    runner.start(JobKind::Database, QStringLiteral("Загрузка графика…"), [] {}, [&](JobOutcome<void> &) { ++done; });
    runner.waitForAll();
    QCOMPARE(done, 3);
}

void TestJobRunner::progressAndCancelInTheStatusBar()
{
    JobRunner runner;
    QWidget window;
    JobStatus status(runner, &window);
    QPushButton conflicting(&window), alreadyOff(&window), other(&window);
    QAction action(&window);
    alreadyOff.setEnabled(false);
    // alreadyOff is listed although disabled beforehand, to show that the end of a job restores
    // the earlier state and does not enable everything.
    status.disableDuring(JobKind::Database, { &conflicting, &alreadyOff, &action });
    window.show();
    QVERIFY(status.isHidden());

    std::atomic<bool> reported { false };
    bool cancelled = false;
    runner.start(JobKind::Database, QStringLiteral("Загрузка графика…"), [&] {
        JobProgress::total(1000);
        // Has no end of its own: only step(), throwing after the cancel, leaves it.
        for (qint64 row = 0;; row += 10) {
            // Capped so that the bar settles: 500 of 1000 rows is 500 permille, however long the
            // loop runs on.
            JobProgress::step(std::min<qint64>(row, 500));
            if (row >= 500)
                reported = true;
            QThread::msleep(1);
        }
    }, [&](JobOutcome<void> &o) { cancelled = o.cancelled(); });
    // No events have been processed since start(), so the controls must be switched off within
    // that call.
    QVERIFY(!conflicting.isEnabled());
    QVERIFY(!action.isEnabled());
    QVERIFY(other.isEnabled());
    QVERIFY(status.isVisible());
    QCOMPARE(status.JobText->text(), QStringLiteral("Загрузка графика…"));
    QTRY_VERIFY(reported);
    QTRY_COMPARE(status.JobBar->value(), 500); // in permille of the rows
    QCOMPARE(status.JobBar->maximum(), 1000);

    QTest::mouseClick(status.JobCancel, Qt::LeftButton);
    runner.waitForAll();
    QVERIFY(cancelled);
    QVERIFY(status.isHidden());
    QVERIFY(conflicting.isEnabled());
    QVERIFY(!alreadyOff.isEnabled()); // back as it was
    QVERIFY(action.isEnabled());
    QVERIFY(!status.cancelShown());
}

void TestJobRunner::shutdownCancelsAndWaits()
{
    std::atomic<bool> left { false };
    bool delivered = false;
    {
        JobRunner runner;
        runner.start(JobKind::Report, QStringLiteral("Отчёт…"), [&] {
            // Polls without throwing, so the work can still clean up and set left.
            while (!JobProgress::cancelled())
                QThread::msleep(1);
            QThread::msleep(50); // cleaning up after the cancel
            left = true;
        }, [&](JobOutcome<void> &) { delivered = true; });
        // Time for the work to begin; cancelled earlier, it might never run and left would stay
        // false.
        QTest::qWait(20);
    } // destroyed mid-job
    // Holds only if the destructor waited out the 50 ms of cleaning up.
    QVERIFY(left);
    // Gives a callback still queued from the destroyed runner its chance to arrive, which would
    // set delivered.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

QTEST_MAIN(TestJobRunner)
#include "tst_job_runner.moc"
