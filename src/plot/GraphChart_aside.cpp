// The first frame of a large graph that a job has just handed to the
// document, drawn on a worker while the window keeps showing the frame
// before it. The GUI thread alone touches the document and this chart; the
// worker reads only a copy of the chart. The copy's columns are made in
// two steps: the worker takes their memory (a new page costs more than
// copying it here: 20 MB of new memory held the window about 60 ms), then
// the window's thread copies the points into it in one go.
#include "plot/GraphChart.h"

#include <QPainter>
#include <algorithm>
#include <thread>

namespace {
// Fewer points than this are drawn at once: the copy would cost about what
// the frame costs.
constexpr qsizetype AsideFrom = 100'000;
} // namespace

struct GraphChart::AsideFrame {
    quint64 generation = 0;
    QSize size;
    qreal dpr = 1;
    int dotsPerMeterX = 0, dotsPerMeterY = 0;
    qsizetype counts[2] = { 0, 0 }; // graph 1, graph 2
    // The copy's columns, taken on the worker, filled here.
    std::vector<double> xs[2], ys[2];
    std::vector<qint32> colours[2];
    std::unique_ptr<GraphChart> copy; // drawn on the worker, deleted here
    QImage background, frame;
    GraphPiece pieces[2];
    QList<Mark> marks;
    std::thread worker;

    ~AsideFrame()
    {
        if (worker.joinable())
            worker.join();
    }
};

void GraphChart::AsideDelete::operator()(AsideFrame *frame) const
{
    delete frame;
}

void GraphChart::drawNextFrameAside()
{
    m_asideArmed = true;
}

bool GraphChart::frameAside()
{
    const qreal dpr = devicePixelRatioF();
    // The frame before is shown only where it fits the chart as it is now.
    const bool fits = !m_frame.isNull() && m_frame.size() == size() * dpr && m_frame.devicePixelRatio() == dpr;
    if (m_aside)
        return m_frameStale && fits;
    if (!m_asideArmed || !m_frameStale)
        return false;
    if (m_drag || !fits || m_graph1->count() + m_graph2->count() < AsideFrom) {
        m_asideArmed = false;
        return false;
    }
    std::unique_ptr<AsideFrame, AsideDelete> aside(new AsideFrame);
    AsideFrame *job = aside.get();
    job->generation = m_frameGeneration;
    job->size = size();
    job->dpr = dpr;
    job->dotsPerMeterX = qRound(logicalDpiX() / 0.0254);
    job->dotsPerMeterY = qRound(logicalDpiY() / 0.0254);
    job->counts[0] = m_graph1->count();
    job->counts[1] = m_graph2->count();
    job->worker = std::thread([this, job] {
        for (int k = 0; k < 2; ++k) {
            const size_t n = size_t(job->counts[k]);
            job->xs[k].resize(n);
            job->ys[k].resize(n);
            job->colours[k].resize(n);
        }
        // The chart lives until the worker has been joined.
        QMetaObject::invokeMethod(
            this, [this] { asideReady(); }, Qt::QueuedConnection);
    });
    m_aside = std::move(aside);
    return true;
}

bool GraphChart::asideOutdated(const AsideFrame &job)
{
    // Anything that made the frame stale since the worker began (a change
    // of the document, the view or the size) has counted a generation; a
    // frame drawn here meanwhile (a press) is newer.
    if (job.generation == m_frameGeneration && m_frameStale && !m_drag && job.size == size()
        && job.dpr == devicePixelRatioF())
        return false;
    if (m_frameStale)
        update(); // drawn again: aside while still armed
    else
        m_asideArmed = false;
    return true;
}

void GraphChart::asideReady()
{
    if (!m_aside)
        return;
    AsideFrame &job = *m_aside;
    job.worker.join();
    if (asideOutdated(job) || job.counts[0] != m_graph1->count() || job.counts[1] != m_graph2->count()) {
        m_aside.reset();
        return;
    }
    const ChartGraph *graphs[2] = { m_graph1.get(), m_graph2.get() };
    ChartColumns columns[2];
    for (int k = 0; k < 2; ++k) {
        std::copy(graphs[k]->m_x.begin(), graphs[k]->m_x.end(), job.xs[k].begin());
        std::copy(graphs[k]->m_y.begin(), graphs[k]->m_y.end(), job.ys[k].begin());
        std::copy(graphs[k]->m_colours.begin(), graphs[k]->m_colours.end(), job.colours[k].begin());
        columns[k] = { std::move(job.xs[k]), std::move(job.ys[k]), std::move(job.colours[k]) };
    }
    job.copy = snapshot(std::move(columns[0]), std::move(columns[1]));
    job.copy->m_layout = currentLayout();
    job.worker = std::thread([this, &job] {
        drawAside(job);
        QMetaObject::invokeMethod(
            this, [this] { asideDrawn(); }, Qt::QueuedConnection);
    });
}

void GraphChart::drawAside(AsideFrame &job)
{
    // As ensureFrame() draws the frame, on the copy.
    const GraphChart &copy = *job.copy;
    const ChartLayout &layout = *copy.m_layout;
    const auto picture = [&job] {
        QImage image(job.size * job.dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(job.dpr);
        image.setDotsPerMeterX(job.dotsPerMeterX);
        image.setDotsPerMeterY(job.dotsPerMeterY);
        return image;
    };
    job.background = picture();
    {
        QPainter painter(&job.background);
        copy.paintBackground(painter, layout);
    }
    job.frame = job.background.copy();
    QPainter painter(&job.frame);
    copy.framePieces(painter, layout, {}, job.pieces);
    job.marks = copy.placeMarks(layout, job.pieces, 2, painter.device());
    copy.paintGraphs(painter, layout, job.pieces, 2, job.marks);
    copy.paintLegend(painter, layout, {});
}

void GraphChart::asideDrawn()
{
    if (!m_aside)
        return;
    const std::unique_ptr<AsideFrame, AsideDelete> job = std::move(m_aside);
    job->worker.join();
    if (asideOutdated(*job))
        return;
    GraphChart &copy = *job->copy;
    const auto own = [&](const ChartGraph *graph) -> const ChartGraph * {
        return graph == copy.m_graph1.get() ? m_graph1.get() : m_graph2.get();
    };
    m_background = std::move(job->background);
    m_backgroundStale = false;
    m_frame = std::move(job->frame);
    for (int g = 0; g < 2; ++g) {
        m_framePieces[g] = std::move(job->pieces[g]);
        m_framePieces[g].graph = own(m_framePieces[g].graph);
    }
    m_frameMarks = std::move(job->marks);
    for (Mark &m : m_frameMarks)
        m.graph = own(m.graph);
    m_framePiecesValid = true;
    // The summaries the copy made are of the same points.
    for (int k = 0; k < 2; ++k) {
        if (!copy.m_detailStale[k]) {
            m_detail[k] = std::move(copy.m_detail[k]);
            m_detailStale[k] = false;
        }
        m_smoothLine[k] = copy.m_smoothLine[k];
    }
    m_frameStale = false;
    m_asideArmed = false;
    update();
}
