// The mouse and the keys on the chart: pressing and dragging points, zooming,
// panning, the legend's scrolling and the tooltip of a point.
#include "plot/GraphChart.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int BandThreshold = 4; // pixels a band must span to count
constexpr double WheelZoom = 0.8; // of the range per wheel notch towards the cursor
constexpr double KeyPan = 0.1; // of the range per arrow key press

QPoint pixelAt(const QPointF &pos)
{
    return { int(std::floor(pos.x())), int(std::floor(pos.y())) };
}

} // namespace

void GraphChart::beginDrag(ChartGraph *graph, qsizetype index, qsizetype below)
{
    ensureFrame();
    const ChartLayout &layout = currentLayout();
    Drag drag { graph, index, {}, {}, {} };
    m_pressTookShortcut = m_pressShortcut && baseAround(layout, drag, below);
    if (!m_pressTookShortcut) {
        drag.neighbours.clear();
        baseByRepaint(layout, drag);
    }
    // The frame on the screen stays as it is: the first step puts back what
    // the point covers now.
    const GraphPiece piece = draggedPiece(layout, drag);
    drag.lastDirty = draggedArea(layout, drag, piece, placeMarks(layout, &piece, 1, &m_frame));
    m_drag = std::move(drag);
}

void GraphChart::endDrag()
{
    if (!m_drag)
        return;
    m_spareBase = std::move(m_drag->base);
    m_drag.reset();
    graphsChanged(); // the whole frame once more, the point in its list order
}

bool GraphChart::isPanPress(const QMouseEvent *event) const
{
    // These never start a point's drag, however many points lie under them.
    return event->button() == Qt::MiddleButton || (event->modifiers() & Qt::ControlModifier)
        || (m_spaceHeld && event->button() == Qt::LeftButton);
}

void GraphChart::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_gesture != Gesture::None)
        return; // a second button during a gesture
    m_menuAllowed = false;
    const QPoint pos = pixelAt(event->position());
    if (isPanPress(event)) {
        m_gesture = Gesture::Pan;
        m_pressPos = m_lastPos = pos;
        m_panMoved = false;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    qsizetype below = -1;
    if (const auto hit = hitAt(pos, &below)) {
        // A press on a point selects it and starts its drag, never a zoom.
        m_gesture = Gesture::PointDrag;
        beginDrag(hit->graph, hit->index, below);
        emit pointPressed(kindOf(hit->graph), hit->index, event->button());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_gesture = Gesture::Band;
        m_pressPos = pos;
        m_band = QRect();
    } else if (event->button() == Qt::RightButton) {
        m_gesture = Gesture::Pan;
        m_pressPos = m_lastPos = pos;
        m_panMoved = false;
    }
}

void GraphChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = pixelAt(event->position());
    emit mouseMoved(pos);
    const ChartLayout &over = currentLayout();
    const bool onPlot = over.plot.contains(event->position());
    emit hovered(onPlot, onPlot ? valueAt(pos) : QPointF());
    if (m_gesture == Gesture::PointDrag && m_drag) {
        emit pointDragged(kindOf(m_drag->graph), m_drag->index, valueAt(pos));
    } else if (m_gesture == Gesture::Band) {
        const QRect old = m_band;
        m_band = QRect(m_pressPos, pos).normalized();
        update((old | m_band).adjusted(-2, -2, 2, 2));
    } else if (m_gesture == Gesture::Pan && pos != m_lastPos) {
        m_panMoved = m_panMoved || (pos - m_pressPos).manhattanLength() >= BandThreshold;
        const ChartLayout &layout = currentLayout();
        const QPointF from = layout.map.toValue(QPointF(m_lastPos)), to = layout.map.toValue(QPointF(pos));
        const QPointF shift = from - to;
        m_lastPos = pos;
        zoomTo({ layout.map.x.lo + shift.x(), layout.map.x.hi + shift.x() },
            { layout.map.y.lo + shift.y(), layout.map.y.hi + shift.y() });
    }
}

void GraphChart::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseReleased(event->button());
    if (event->buttons() != Qt::NoButton)
        return;
    const Gesture gesture = m_gesture;
    m_gesture = Gesture::None;
    if (gesture == Gesture::Pan)
        showPanCursor();
    if (gesture == Gesture::PointDrag) {
        endDrag();
    } else if (gesture == Gesture::Pan) {
        // A right click: the menu now (it was asked for on the press), or
        // when the platform asks for it on the release.
        m_menuAllowed = !m_panMoved && event->button() == Qt::RightButton;
        if (m_menuPending && m_menuAllowed) {
            const QPoint pos = event->position().toPoint();
            QCoreApplication::postEvent(this, new QContextMenuEvent(QContextMenuEvent::Mouse, pos, mapToGlobal(pos)));
        }
        m_menuPending = false;
    } else if (gesture == Gesture::Band) {
        const QPoint pos = pixelAt(event->position());
        const QRect band = QRect(m_pressPos, pos).normalized();
        update(m_band.adjusted(-2, -2, 2, 2));
        m_band = QRect();
        const int dx = pos.x() - m_pressPos.x(), dy = pos.y() - m_pressPos.y();
        if (dx <= -BandThreshold) {
            resetZoom(); // drawn right to left
        } else if (dx >= BandThreshold && std::abs(dy) >= BandThreshold) {
            const PlotMap &map = currentLayout().map;
            const QPointF a = map.toValue(QPointF(band.topLeft())),
                          b = map.toValue(QPointF(band.bottomRight()) + QPointF(1, 1));
            zoomTo({ a.x(), b.x() }, { b.y(), a.y() });
        }
    }
}

void GraphChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a point presses it again; elsewhere it shows the whole graph.
    if (isPanPress(event)) {
        mousePressEvent(event);
        return;
    }
    if (pointAt(pixelAt(event->position()))) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_gesture = Gesture::None;
        m_band = QRect();
        resetZoom();
    }
}

void GraphChart::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const ChartLayout &layout = currentLayout();
    const QPointF pos = event->position();
    if (layout.legend.box.contains(pos)) {
        scrollLegend(qsizetype(std::lround(-notches * 3)));
        return;
    }
    // Zoom about the cursor: the value under it stays under it.
    const QRectF plot = layout.plot;
    const QPointF at(std::clamp(pos.x(), plot.left(), plot.right()), std::clamp(pos.y(), plot.top(), plot.bottom()));
    const QPointF c = layout.map.toValue(at);
    const double f = std::pow(WheelZoom, notches);
    const AxisRange x = layout.map.x, y = layout.map.y;
    zoomTo({ c.x() - (c.x() - x.lo) * f, c.x() + (x.hi - c.x()) * f },
        { c.y() - (c.y() - y.lo) * f, c.y() + (y.hi - c.y()) * f });
}

void GraphChart::panBy(double dx, double dy)
{
    const PlotMap &map = currentLayout().map;
    const double sx = (map.x.hi - map.x.lo) * dx, sy = (map.y.hi - map.y.lo) * dy;
    zoomTo({ map.x.lo + sx, map.x.hi + sx }, { map.y.lo + sy, map.y.hi + sy });
}

void GraphChart::zoomIn()
{
    const PlotMap &map = currentLayout().map;
    const double cx = (map.x.lo + map.x.hi) / 2, cy = (map.y.lo + map.y.hi) / 2;
    const double hx = (map.x.hi - map.x.lo) / 2 * WheelZoom, hy = (map.y.hi - map.y.lo) / 2 * WheelZoom;
    zoomTo({ cx - hx, cx + hx }, { cy - hy, cy + hy });
}

void GraphChart::zoomOut()
{
    const PlotMap &map = currentLayout().map;
    const double cx = (map.x.lo + map.x.hi) / 2, cy = (map.y.lo + map.y.hi) / 2;
    const double hx = (map.x.hi - map.x.lo) / 2 / WheelZoom, hy = (map.y.hi - map.y.lo) / 2 / WheelZoom;
    zoomTo({ cx - hx, cx + hx }, { cy - hy, cy + hy });
}

void GraphChart::leaveEvent(QEvent *event)
{
    emit hovered(false, {});
    QWidget::leaveEvent(event);
}

void GraphChart::showPanCursor()
{
    if (m_gesture == Gesture::Pan)
        setCursor(Qt::ClosedHandCursor);
    else if (m_spaceHeld)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void GraphChart::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Home && mods == Qt::NoModifier) {
        resetZoom();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        // Held, the left button drags the view.
        if (!event->isAutoRepeat()) {
            m_spaceHeld = true;
            showPanCursor();
        }
        event->accept();
        return;
    }
    if (mods == Qt::NoModifier) {
        // The arrows move the view a tenth of its size that way.
        switch (event->key()) {
        case Qt::Key_Left:
            panBy(-KeyPan, 0);
            break;
        case Qt::Key_Right:
            panBy(KeyPan, 0);
            break;
        case Qt::Key_Up:
            panBy(0, KeyPan);
            break;
        case Qt::Key_Down:
            panBy(0, -KeyPan);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GraphChart::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        showPanCursor();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void GraphChart::focusOutEvent(QFocusEvent *event)
{
    // A space let go elsewhere is not seen here.
    m_spaceHeld = false;
    showPanCursor();
    QWidget::focusOutEvent(event);
}

QString GraphChart::gestureHelp()
{
    return QStringLiteral("Точка: нажмите на неё любой кнопкой мыши и тащите.\n"
                          "Сдвиг графика: средняя кнопка, или Ctrl с любой кнопкой, или пробел с левой кнопкой; "
                          "стрелки на клавиатуре.\n"
                          "Увеличить: рамка левой кнопкой слева направо, колесо, Ctrl++; уменьшить: колесо, Ctrl+-.\n"
                          "Весь график: рамка справа налево, двойной щелчок, Home или Ctrl+0.\n"
                          "Меню графика: щелчок правой кнопкой.");
}

bool GraphChart::event(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse) {
        if (m_gesture == Gesture::Pan) {
            m_menuPending = true; // asked for on the press: wait for the release
            return true;
        }
        if (!m_menuAllowed)
            return true; // after a drag, or a press on a point
        m_menuAllowed = false;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto hit = m_gesture == Gesture::None ? pointAt(pixelAt(help->pos())) : std::nullopt;
        if (!hit) {
            // Elsewhere on the chart: what the mouse and the keys do here.
            if (m_gesture == Gesture::None)
                QToolTip::showText(help->globalPos(), gestureHelp(), this);
            else
                QToolTip::hideText();
            return true;
        }
        const QPointF v = hit->graph->at(hit->index);
        const QString text = QStringLiteral("%1, точка %2\nX = %3\nY = %4")
                                 .arg(hit->graph->name())
                                 .arg(hit->index + 1)
                                 .arg(compactNumber(v.x(), 10), compactNumber(v.y(), 10));
        const QPoint p = pointPos(hit->graph, hit->index);
        QToolTip::showText(help->globalPos(), text, this, QRect(p - QPoint(6, 6), QSize(13, 13)));
        return true;
    }
    return QWidget::event(event);
}
