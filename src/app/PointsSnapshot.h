#pragma once

#include "app/HandOver.h"
#include "common/GraphKind.h"
#include "storage/GraphTypes.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class GraphDocument;
class QTimer;

// The values a save writes of a graph's points, copied on the window's
// thread a slice at a time between events: a million points in one go hold
// the window a tenth of a second and more, and the records may not be read
// on another thread (a drag moves them in place). The save's worker waits
// for the copy (HandOver::take()). A change of the graph meanwhile starts
// the copy again, so that what is saved is the graph as it was at one
// moment: when the copy ended.
class PointsSnapshot : public QObject {
public:
    // What the copy hands to the worker.
    using HandOver = ::HandOver<std::vector<SavedPoint>>;

    // Starts the copy of `kind`'s points: a small graph at once, a large
    // one from the next turn of the event loop on. `begin` runs before the
    // copy and again before each restart (it takes what goes with the
    // points; what it throws goes to the worker); `taken` runs once the copy
    // is whole. The object deletes itself then.
    PointsSnapshot(const GraphDocument &document, GraphKind kind, std::function<void()> begin,
        std::function<void()> taken, QObject *parent);
    // Not yet whole: the worker stops waiting.
    ~PointsSnapshot() override;

    std::shared_ptr<HandOver> handOver() const { return m_handOver; }

    // Points copied in one slice at most, and at once when the graph has
    // no more.
    static constexpr qsizetype SliceCheck = 4096;
    static constexpr qsizetype AtOnce = 20000;

private:
    void restart();
    // Copies for a few milliseconds; true when the copy is whole.
    bool copySlice(qint64 budgetMs);
    void slice();
    void fail(std::exception_ptr error);

    const GraphDocument &m_document;
    GraphKind m_kind;
    std::function<void()> m_begin;
    std::function<void()> m_taken;
    std::shared_ptr<HandOver> m_handOver = std::make_shared<HandOver>();
    std::vector<SavedPoint> m_points;
    qsizetype m_next = 0;
    bool m_changed = false;
    bool m_finished = false;
    QTimer *m_timer = nullptr;
};
