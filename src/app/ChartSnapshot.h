#pragma once

#include "app/HandOver.h"
#include "plot/ChartGraph.h"

#include <QObject>
#include <memory>

class GraphChart;
class GraphDocument;
class QTimer;

// The chart as it is now, for a picture drawn on a worker. The graphs'
// points are copied on the window's thread a slice at a time between
// events: a million points in one go hold the window a tenth of a second,
// and the document's columns may not be read on another thread (a drag
// moves a point in place). A change of the points meanwhile starts the copy
// again; the captions, looks and view are taken when the copy is whole, so
// the picture is the chart as it was at that moment. The picture's worker
// waits for it (HandOver::take()).
class ChartSnapshot : public QObject {
    Q_OBJECT

public:
    using HandOver = ::HandOver<std::shared_ptr<const GraphChart>>;

    // Starts the copy of what `chart` shows of `document`: a small chart at
    // once, a large one from the next turn of the event loop on. The object
    // deletes itself once the copy is whole.
    ChartSnapshot(const GraphChart &chart, const GraphDocument &document, QObject *parent);
    // Not yet whole: the worker stops waiting.
    ~ChartSnapshot() override;

    std::shared_ptr<HandOver> handOver() const { return m_handOver; }
    // Slices made so far, restarts included.
    int slices() const { return m_slices; }

    // Points copied in one slice (a fixed number, so that a copy takes as
    // many turns of the event loop on every machine), and at once when both
    // graphs together have no more.
    static constexpr qsizetype SlicePoints = 65536;
    static constexpr qsizetype AtOnce = 50000;

private:
    void restart();
    // Copies up to `limit` points; true when the copy is whole.
    bool copy(qsizetype limit);
    void slice();

    const GraphChart &m_chart;
    std::shared_ptr<HandOver> m_handOver = std::make_shared<HandOver>();
    ChartColumns m_columns[2];
    bool m_changed = false;
    bool m_finished = false;
    int m_slices = 0;
    QTimer *m_timer = nullptr;
};
