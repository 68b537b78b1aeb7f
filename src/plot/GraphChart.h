#pragma once

#include "plot/ChartGraph.h"
#include "plot/ChartLayout.h"
#include "plot/ChartPainting.h"
#include "model/GraphDocument.h"
#include "model/PointList.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

// The chart of the main window: graph 2 drawn first and graph 1 on top, each
// a line through its points in list order with every point's marker in the
// point's own colour, over one bottom and one left axis, with a title, a
// foot, axis titles, a legend of the values and, on demand, value marks, a
// 3D box and a tiled picture behind the lines.
//
// It draws itself onto any QPainter through render(): the screen, a picture
// file, SVG, PDF or the printer; on SVG, PDF and the printer every line,
// marker and text stays a drawn element (see paintsPixels()). On the screen
// the parts are kept as pictures: the background (everything but the graphs
// and the legend) until the axes or the size change, the whole frame until a
// graph changes, and during a drag a frame without the dragged point, so that
// a drag step redraws two segments and a marker.
//
// A press on a point with any button reports which point it was and starts
// its drag (the graph on top first, the nearest pixel within a few, the last
// point on that pixel). The view moves with gestures that never drag a point,
// however dense the graph: the middle button, Ctrl with any button, the left
// button while Space is held, and the arrow keys. A press elsewhere zooms or
// pans: a band drawn left to right zooms in, right to left, a double click or
// Home show the whole graph again, the wheel zooms about the cursor, the right
// button drags the view, and a right click without a drag opens the context
// menu (the chart's actions). Resting the mouse on a point shows its graph,
// number, X and Y; elsewhere, what the mouse and the keys do.
class GraphChart : public QWidget {
    Q_OBJECT
public:
    explicit GraphChart(QWidget *parent = nullptr);
    ~GraphChart() override;

    // The document the chart shows: it takes the document's graphs, captions
    // and looks now and follows its change signals from then on. A drag of a
    // point is reported (pointDragged) and drawn when the document has moved
    // the point.
    void setDocument(const GraphDocument *document);
    // Refills a graph from the document.
    void showGraph(GraphKind graph);

    ChartGraph *graph1() const { return m_graph1.get(); } // "График1", on top
    ChartGraph *graph2() const { return m_graph2.get(); } // "График2", drawn first
    ChartGraph *graph(GraphKind kind) const { return kind == GraphKind::Free2 ? graph2() : graph1(); }
    GraphKind kindOf(const ChartGraph *graph) const { return graph == graph2() ? GraphKind::Free2 : GraphKind::Free1; }
    // The graphs in the order they are drawn.
    QList<ChartGraph *> graphsInDrawingOrder() const { return { graph2(), graph1() }; }

    // The captions and looks shown: the document's, or a new document's
    // while the chart has none.
    const ChartTexts &texts() const;
    const ChartLooks &looks() const;
    std::vector<qint32> pointColours(const ChartGraph *graph) const
    {
        return { graph->colours().begin(), graph->colours().end() };
    }

    // Title and foot as lists of text lines, and the axis titles, shown as typed.
    QStringList titleLines() const { return texts().title; }
    QStringList footLines() const { return texts().foot; }
    QString bottomAxisTitle() const { return texts().axisX; }
    QString leftAxisTitle() const { return texts().axisY; }

    // The 3D view: the plot area becomes the front of a box with a back wall,
    // a left wall and a floor, and each line gets a ribbon into the depth.
    // Lines, markers, marks and presses stay in the front plane.
    bool view3D() const { return looks().view3D; }
    // From the front plane to the back wall; (0, 0) in 2D.
    QPointF depthOffset() const;
    Box3D box3D() const;

    // The back wall picture as decoded from the document's file, drawn over
    // white and tiled from the corner of the plot area (in 3D, of the back
    // wall); null for none.
    QImage backWallPicture() const { return m_backWallPicture; }

    // Point markers and value marks of both graphs.
    bool markersVisible() const { return looks().markers; }
    bool marksVisible() const { return looks().marks; }

    struct Hit {
        ChartGraph *graph;
        qsizetype index;
    };
    // The point pressed at a position of the chart, if any.
    std::optional<Hit> pointAt(QPoint pos) const;
    // The axis values at a position (the middle of its pixel).
    QPointF valueAt(QPoint pos) const;
    // The pixel a point of a graph is drawn on; pressing it picks the last
    // point drawn there.
    QPoint pointPos(const ChartGraph *graph, qsizetype index) const;

    // The axes: the whole of both graphs, or what the user zoomed to.
    AxisRange xRange() const;
    AxisRange yRange() const;
    bool isZoomed() const { return m_zoomX.has_value(); }
    void zoomTo(const AxisRange &x, const AxisRange &y);
    void resetZoom();
    // Moves the view by fractions of its width and height (positive: towards
    // larger X and Y).
    void panBy(double dx, double dy);
    // Zooms about the middle of the view: in by a wheel notch, or out by one.
    void zoomIn();
    void zoomOut();
    // What the mouse and the keys do on the chart, as its tooltip says.
    static QString gestureHelp();

    // Where everything stands at the chart's current size.
    const ChartLayout &currentLayout() const;
    // The first line of the legend shown, when its lines do not all fit.
    qsizetype legendFirstLine() const { return currentLayout().legend.first; }
    void scrollLegend(qsizetype lines);

    // What render() draws: the picture of the chart that every file, the
    // clipboard and the printer get, or the drawing as the screen shows it.
    // They differ in the legend alone: a picture shows its lines from the
    // first without a scroll bar and says in its last row how many points
    // are left out. A line on a drawing (SVG, PDF, the printer) keeps every
    // point; one of more than 200,000 is thinned to a tenth of a pixel.
    enum class Drawing { Picture, AsShown };
    // Draws the whole chart at `size` onto the painter.
    void render(QPainter &painter, const QSize &size, Drawing drawing = Drawing::Picture) const;
    using QWidget::render;
    // The chart in a picture of its own: its size times `scale` pixels, the
    // same drawing made sharper (text and lines are drawn at that size, not
    // enlarged).
    QImage toImage(qreal scale = 1.0, Drawing drawing = Drawing::Picture) const;

    // Drawing the line without thinning it, to check that thinning keeps the picture.
    void setDecimation(bool on);
    // Making the frame without a pressed point by drawing the whole frame
    // again, to check that the press's shortcut (the frame and the point's
    // neighbourhood) keeps the picture; whether the last press took it.
    void setPressShortcut(bool on) { m_pressShortcut = on; }
    bool lastPressTookShortcut() const { return m_pressTookShortcut; }

    // A copy of what the chart draws, to draw it on another thread while
    // this chart goes on changing: a hidden chart of the same size and font
    // with copies of the graphs, captions, looks and view, following no
    // document. Made on the GUI thread; then one other thread alone may call
    // its render() and toImage() until it is deleted.
    std::unique_ptr<GraphChart> snapshot() const;
    // The same with the graphs' points copied already (by the caller, a
    // slice at a time between events: a million points hold the window for
    // a tenth of a second). They must be the graphs' points as they are now.
    std::unique_ptr<GraphChart> snapshot(ChartColumns graph1, ChartColumns graph2) const;

    // The next first frame of a large graph (after the document took its
    // points from a load or an import) is drawn on a worker from a copy of
    // the chart, while the frame before stays shown; a change meanwhile
    // discards it, and a press or a drag draws at once
    // (GraphChart_aside.cpp). Whether such a frame is being drawn now, or
    // is to be at the next paint.
    void drawNextFrameAside();
    bool drawingAside() const { return m_aside != nullptr || (m_asideArmed && m_frameStale); }

signals:
    // A press on point `index` of the graph; its drag starts.
    void pointPressed(GraphKind graph, qsizetype index, Qt::MouseButton button);
    // A drag step: the pressed point is to go to `value`.
    void pointDragged(GraphKind graph, qsizetype index, QPointF value);
    void mouseMoved(QPoint pos);
    void mouseReleased(Qt::MouseButton button);
    // The mouse moved: `onPlot` while it is over the plot area, then `value`
    // holds the X and Y under it.
    void hovered(bool onPlot, QPointF value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A point left out of a drawing: the dragged one.
    struct Skip {
        const ChartGraph *graph = nullptr;
        qsizetype index = -1;
    };
    struct Drag {
        ChartGraph *graph;
        qsizetype index;
        QImage base; // the frame without the point's segments, marker, mark and legend row
        QList<QRect> lastDirty;
        // The neighbours whose markers show: the dragged segments end under
        // them, so they are drawn again over the segments.
        std::vector<qsizetype> neighbours;
    };

    // What is drawn of one graph: its line over a range of its points (as
    // segments, the dragged point's two left out of a frame), and the points
    // whose markers and value marks are drawn, the last marker on top. A
    // frame draws each graph over all of its points, a drag step the dragged
    // point with its two neighbours: one routine, paintGraphs, for both.
    struct GraphPiece {
        const ChartGraph *graph = nullptr;
        std::vector<QLineF> segments;
        bool smooth = true; // antialiased
        std::vector<qsizetype> markers;
        std::vector<qsizetype> marks;
    };
    // A value mark as placed.
    struct Mark {
        QRectF box;
        QString text;
        QPointF at;
        const ChartGraph *graph;
    };

    LayoutInput layoutInput() const;
    ChartLayout layoutFor(const QSizeF &size, const QPaintDevice *device, bool picture = false) const;
    void paintBackground(QPainter &painter, const ChartLayout &layout) const;
    // The pieces of a whole frame in drawing order, `skip` left out.
    void framePieces(const QPainter &painter, const ChartLayout &layout, Skip skip, GraphPiece (&pieces)[2]) const;
    // The dragged point's piece: its two segments, the neighbours' markers and its own marker and mark.
    GraphPiece draggedPiece(const ChartLayout &layout, const Drag &drag) const;
    // Places the marks of the pieces, the last piece (the graph on top)
    // first, measured for the device they are drawn on.
    QList<Mark> placeMarks(
        const ChartLayout &layout, const GraphPiece *pieces, int count, const QPaintDevice *device) const;
    // Draws the pieces layer by layer: ribbons, lines, markers, marks.
    void paintGraphs(QPainter &painter, const ChartLayout &layout, const GraphPiece *pieces, int count,
        const QList<Mark> &marks) const;
    void paintGraphs(QPainter &painter, const ChartLayout &layout, Skip skip) const;
    void paintLegend(QPainter &painter, const ChartLayout &layout, Skip skip) const;
    void paintLegendRow(QPainter &painter, const QRectF &row, const LegendLayout &legend, int graph, qsizetype index,
        const QFontMetricsF &metrics, const QColor &valueColour) const;
    // The rectangles a dragged point's piece, marks and legend row cover.
    QList<QRect> draggedArea(const ChartLayout &layout, const Drag &drag, const GraphPiece &piece,
        const QList<Mark> &marks) const;
    const MarkerPicture &markerPicture(qint32 argb, qreal dpr) const;
    QImage newPicture(const QSize &size, qreal dpr) const;

    // What a change makes stale.
    void axesChanged(); // the layout and everything drawn
    void lookChanged(); // the background and the frame
    void graphsChanged(); // the frame
    void fitAxes();
    // Shows a point list's columns in a graph: point i is entry i. The axes
    // take the whole of both graphs again.
    void refill(ChartGraph *graph, const PointList &list);
    // Moves point `index` of the graph to `value` (a drag step); the axes stay.
    void movePoint(ChartGraph *graph, qsizetype index, QPointF value);
    // A graph's points changed: its summary is made again at the next frame.
    void detailStale(const ChartGraph *graph) { m_detailStale[legendIndexOf(graph)] = true; }
    // One point of a graph changed in place: the buckets that hold it follow.
    void detailPointMoved(const ChartGraph *graph, qsizetype index) const;
    // The graph's summary for a frame, made when stale; null for a short graph.
    const LineDetail *detailOf(const ChartGraph *graph) const;
    // `below`: the point under the pressed one on its pixel (-1 for none,
    // -2 when not known).
    void beginDrag(ChartGraph *graph, qsizetype index, qsizetype below = -2);
    // The point pressed at a position, and the point under it on its pixel.
    std::optional<Hit> hitAt(QPoint pos, qsizetype *below) const;
    // Calls scan(from, to) over index ranges, ascending, that hold every
    // point of the graph that can fall on these pixels (the level-of-detail
    // buckets leave out those far from them).
    void forPointsNear(
        const ChartGraph *graph, const QRect &pixels, const std::function<void(qsizetype, qsizetype)> &scan) const;
    // The last point before `index` on its pixel, or -1.
    qsizetype pointBelow(const ChartGraph *graph, qsizetype index) const;
    // The frame without the dragged point and the neighbours whose markers
    // show: drawn whole, or made from the frame and the point's
    // neighbourhood (false when that cannot be told).
    void baseByRepaint(const ChartLayout &layout, Drag &drag) const;
    bool baseAround(const ChartLayout &layout, Drag &drag, qsizetype below) const;
    // A press that moves the view and never drags a point.
    bool isPanPress(const QMouseEvent *event) const;
    void showPanCursor();
    void endDrag();
    void ensureFrame() const;
    int legendIndexOf(const ChartGraph *graph) const { return graph == m_graph1.get() ? 0 : 1; }
    const ChartGraph *legendGraph(int index) const { return index == 0 ? m_graph1.get() : m_graph2.get(); }
    void measureLegendValues();

    void showTexts();
    void showLooks();

    // ---- the frame drawn on a worker (GraphChart_aside.cpp) ----
    struct AsideFrame;
    struct AsideDelete {
        void operator()(AsideFrame *frame) const;
    };
    // In a paint: true while a worker draws the frame and the one before is shown.
    bool frameAside();
    static void drawAside(AsideFrame &job);
    void asideReady();
    void asideDrawn();
    // A change since the worker began: drawn again at the next paint, or at once.
    bool asideOutdated(const AsideFrame &job);
    std::unique_ptr<AsideFrame, AsideDelete> m_aside;
    bool m_asideArmed = false;
    // Counts the changes that make the frame stale: a frame drawn aside is
    // taken only if none came since its copy.
    quint64 m_frameGeneration = 0;

    const GraphDocument *m_document = nullptr;
    // A snapshot's captions and looks, as the document held them when it was
    // taken: the snapshot draws on another thread while the document changes.
    std::optional<ChartTexts> m_heldTexts;
    std::optional<ChartLooks> m_heldLooks;
    std::unique_ptr<ChartGraph> m_graph1;
    std::unique_ptr<ChartGraph> m_graph2;
    // The back wall picture decoded, kept while the document's file stays.
    PictureBytes m_backWallFile; // what the picture shown was decoded from
    QImage m_backWallPicture;
    QImage m_backWallTile; // the picture over white
    bool m_decimate = true;

    AxisRange m_fitX, m_fitY;
    std::optional<AxisRange> m_zoomX, m_zoomY;
    qsizetype m_legendFirst = 0;
    qreal m_legendValueWidth = 0;

    // The pictures kept for the screen.
    mutable std::optional<ChartLayout> m_layout;
    mutable QImage m_background;
    mutable bool m_backgroundStale = true;
    mutable QImage m_frame;
    mutable bool m_frameStale = true;
    mutable MarkerGrid m_markerGrid;
    // Each graph's line summed up (graph 1, graph 2), made at the first
    // frame after a refill.
    mutable LineDetail m_detail[2];
    mutable bool m_detailStale[2] = { true, true };
    // What the frame drew (graph 2, graph 1) and its marks, for a press;
    // stale once a drag step has moved a point in the frame.
    mutable GraphPiece m_framePieces[2];
    mutable QList<Mark> m_frameMarks;
    mutable bool m_framePiecesValid = false;
    // The pictures a press draws into, kept from one drag to the next: new
    // memory of a frame's size costs more than drawing into it.
    mutable QImage m_spareBase, m_pressScratch;
    bool m_pressShortcut = true;
    bool m_pressTookShortcut = false;
    mutable QHash<quint64, MarkerPicture> m_markerPictures;
    // Whether the last drawing of each graph's line (graph 1, graph 2) was
    // antialiased; a drag draws its segments the same way.
    mutable bool m_smoothLine[2] = { true, true };

    // Mouse work.
    std::optional<Drag> m_drag;
    enum class Gesture { None, PointDrag, Band, Pan } m_gesture = Gesture::None;
    QPoint m_pressPos;
    QPoint m_lastPos;
    QRect m_band;
    // The context menu comes with a right click, not with a right drag: the
    // menu the press asks for waits for the release and shows only when the
    // view did not move.
    bool m_panMoved = false;
    bool m_spaceHeld = false; // then the left button drags the view
    bool m_menuPending = false;
    bool m_menuAllowed = false;
};
