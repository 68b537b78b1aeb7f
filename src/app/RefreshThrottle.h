#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Runs a refresh on request, but at most once per interval and only while
// the window is not busy: a flood of "the graphs changed" (a NOTIFY for every
// transaction any login commits) becomes one refresh of the lists per
// interval, never one inside a modal box, a busy handler, a drag or an open
// list. A request while one is waiting adds nothing; the last change is
// always followed by a refresh.
class RefreshThrottle : public QObject {
public:
    static constexpr int DefaultIntervalMs = 250;

    RefreshThrottle(std::function<bool()> busy, std::function<void()> refresh, QObject *parent = nullptr,
        int intervalMs = DefaultIntervalMs);

    void request();
    // A refresh that runs as a job has ended: the interval counts from now,
    // so that the lists are not shown again sooner than the interval
    // however long the jobs take.
    void refreshed();
    bool waiting() const { return m_timer.isActive(); }

private:
    void due();

    std::function<bool()> m_busy;
    std::function<void()> m_refresh;
    int m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceLast; // since the last refresh ended
};
