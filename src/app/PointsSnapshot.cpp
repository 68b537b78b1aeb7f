/*
 * Copies a graph's points in the constructor when they are few, otherwise in slices driven by a
 * zero-interval timer. Change signals just set a flag, which the next slice answers by starting
 * over. Completion, failure and early destruction each finish the hand-over, and m_finished keeps
 * that to one time.
 */
#include "app/PointsSnapshot.h"

#include "model/GraphDocument.h"

#include <QElapsedTimer>
#include <QTimer>

PointsSnapshot::PointsSnapshot(const GraphDocument &document, GraphKind kind, std::function<void()> begin,
    std::function<void()> taken, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_kind(kind)
    , m_begin(std::move(begin))
    , m_taken(std::move(taken))
{
    // Any change of the points restarts the copy at its next slice: the
    // entries copied so far may no longer be the graph's.
    connect(&document, &GraphDocument::pointsReset, this, [this] { m_changed = true; });
    connect(&document, &GraphDocument::pointMoved, this, [this] { m_changed = true; });
    restart();
    if (m_finished)
        return;
    // A negative budget means no time limit, so this copy runs to its end.
    if (m_document.points(m_kind).count() <= AtOnce && copySlice(-1))
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &PointsSnapshot::slice);
    m_timer->start();
}

PointsSnapshot::~PointsSnapshot()
{
    if (m_finished)
        return;
    m_handOver->finish(std::nullopt);
}

void PointsSnapshot::restart()
{
    m_changed = false;
    m_next = 0;
    m_points.clear();
    // An exception must not escape into the event loop; it ends the copy and goes to the worker.
    try {
        m_begin();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    m_points.reserve(size_t(m_document.points(m_kind).count()));
}

bool PointsSnapshot::copySlice(qint64 budgetMs)
{
    const PointList &list = m_document.points(m_kind);
    QElapsedTimer clock;
    clock.start();
    const qsizetype count = list.count();
    while (m_next < count) {
        // The clock is read between blocks: 25000 points make six blocks of 4096 and one of 424.
        const qsizetype end = std::min(count, m_next + SliceCheck);
        const auto xs = list.xs(), ys = list.ys();
        const auto colours = list.colours();
        for (; m_next < end; ++m_next)
            m_points.push_back(SavedPoint { xs[size_t(m_next)], ys[size_t(m_next)], colours[size_t(m_next)] });
        if (budgetMs >= 0 && m_next < count && clock.elapsed() >= budgetMs)
            return false;
    }
    // Set before the callback, so that destruction from here on does not finish the hand-over
    // again.
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    m_handOver->finish(std::move(m_points));
    if (m_taken)
        m_taken();
    deleteLater();
    return true;
}

void PointsSnapshot::slice()
{
    if (m_finished)
        return;
    if (m_changed || m_next > m_document.points(m_kind).count())
        restart();
    // The restart may have failed and already finished the hand-over.
    if (!m_finished)
        copySlice(4);
}

void PointsSnapshot::fail(std::exception_ptr error)
{
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    m_handOver->finish(std::nullopt, error);
    deleteLater();
}
