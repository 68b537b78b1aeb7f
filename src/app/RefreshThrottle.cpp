#include "app/RefreshThrottle.h"

#include <algorithm>

RefreshThrottle::RefreshThrottle(
    std::function<bool()> busy, std::function<void()> refresh, QObject *parent, int intervalMs)
    : QObject(parent)
    , m_busy(std::move(busy))
    , m_refresh(std::move(refresh))
    , m_interval(intervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RefreshThrottle::due);
}

void RefreshThrottle::request()
{
    if (m_timer.isActive())
        return;
    // The first change after a quiet while is shown at once.
    const qint64 wait = m_sinceLast.isValid() ? std::max<qint64>(0, m_interval - m_sinceLast.elapsed()) : 0;
    m_timer.start(int(wait));
}

void RefreshThrottle::due()
{
    if (m_busy && m_busy()) {
        m_timer.start(m_interval);
        return;
    }
    // Counted from the start as well: a refresh may run the event loop (a
    // handler that waits for its job), and a request meanwhile must not
    // find the interval long over.
    m_sinceLast.start();
    m_refresh();
    // Counted from the end: a slow refresh is not followed by another at once.
    m_sinceLast.start();
}

void RefreshThrottle::refreshed()
{
    m_sinceLast.start();
    // A refresh asked for while the job ran waits a whole interval from here.
    if (m_timer.isActive())
        m_timer.start(m_interval);
}
