/*
 * Copies both graphs' points into column buffers, then passes the finished chart on through the
 * hand-over. The constructor tries a single copy for a small chart; otherwise a timer calls
 * slice(), which restarts if needed and copies one more portion. The buffer sizes are the only
 * record of progress, so clearing them is a restart.
 */
#include "app/ChartSnapshot.h"

#include "model/GraphDocument.h"
#include "plot/GraphChart.h"

#include <QTimer>
#include <utility>

ChartSnapshot::ChartSnapshot(const GraphChart &chart, const GraphDocument &document, QObject *parent)
    : QObject(parent)
    , m_chart(chart)
{
    // Any change of the points restarts the copy at its next slice: the
    // entries copied so far may no longer be the graphs'.
    connect(&document, &GraphDocument::pointsReset, this, [this] { m_changed = true; });
    connect(&document, &GraphDocument::pointMoved, this, [this] { m_changed = true; });
    restart();
    if (chart.graph1()->count() + chart.graph2()->count() <= AtOnce && copy(AtOnce))
        return;
    m_timer = new QTimer(this);
    // A zero interval fires once per turn of the event loop, letting input and painting run
    // between slices.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ChartSnapshot::slice);
    m_timer->start();
}

ChartSnapshot::~ChartSnapshot()
{
    if (!m_finished)
        m_handOver->finish(std::nullopt);
}

void ChartSnapshot::restart()
{
    m_changed = false;
    const ChartGraph *graphs[2] = { m_chart.graph1(), m_chart.graph2() };
    for (int g = 0; g < 2; ++g) {
        ChartColumns &c = m_columns[g];
        c.xs.clear();
        c.ys.clear();
        c.colours.clear();
        const auto n = size_t(graphs[g]->count());
        c.xs.reserve(n);
        c.ys.reserve(n);
        c.colours.reserve(n);
    }
}

// Both graphs share the limit, the first served first: of 60,000 and 10,000 points, a slice of
// 65,536 takes 60,000 and 5,536, the next the last 4,464.
bool ChartSnapshot::copy(qsizetype limit)
{
    ++m_slices;
    const ChartGraph *graphs[2] = { m_chart.graph1(), m_chart.graph2() };
    for (int g = 0; g < 2 && limit > 0; ++g) {
        ChartColumns &c = m_columns[g];
        const size_t from = c.xs.size();
        const size_t to = std::min(size_t(graphs[g]->count()), from + size_t(limit));
        if (to <= from)
            continue;
        const auto xs = graphs[g]->xs(), ys = graphs[g]->ys();
        const auto colours = graphs[g]->colours();
        c.xs.insert(c.xs.end(), xs.begin() + from, xs.begin() + to);
        c.ys.insert(c.ys.end(), ys.begin() + from, ys.begin() + to);
        c.colours.insert(c.colours.end(), colours.begin() + from, colours.begin() + to);
        limit -= qsizetype(to - from);
    }
    for (int g = 0; g < 2; ++g)
        if (m_columns[g].xs.size() < size_t(graphs[g]->count()))
            return false;
    // Set before the hand-over, so that the destructor does not finish it again with nothing.
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    // The copy goes back to the window's thread to be deleted.
    std::shared_ptr<const GraphChart> chart(
        m_chart.snapshot(std::move(m_columns[0]), std::move(m_columns[1])).release(),
        [](const GraphChart *c) { const_cast<GraphChart *>(c)->deleteLater(); });
    m_handOver->finish(std::move(chart));
    deleteLater();
    return true;
}

void ChartSnapshot::slice()
{
    if (m_finished)
        return;
    const ChartGraph *graphs[2] = { m_chart.graph1(), m_chart.graph2() };
    // A graph now shorter than its copy would pass the completeness test in copy() with stale
    // points, so this restarts even without a signal.
    bool shrunk = false;
    for (int g = 0; g < 2; ++g)
        shrunk = shrunk || m_columns[g].xs.size() > size_t(graphs[g]->count());
    if (m_changed || shrunk)
        restart();
    copy(SlicePoints);
}
