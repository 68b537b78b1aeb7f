#pragma once

#include "plot/ChartLayout.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QPointF;

// Drawing helpers of the chart that need no chart: colours, markers, the 3D
// box, ribbons and the placing of value marks.

// The colour darkened as far as it takes to be read on white (a contrast of
// at least 4.5 : 1); dark colours stay as they are.
QColor readableOnWhite(const QColor &colour);

// A marker: a circle of 5 x 5 with an embossed face and a shadow, centred on
// the middle of pixel (MarkerHalf, MarkerHalf) of the picture.
constexpr int MarkerHalf = 6;
QImage markerImage(qint32 argb, qreal devicePixelRatio);
// The same markers, of one colour, drawn straight onto a painter at their
// centres: all shadows, then all faces.
void paintMarkers(QPainter &painter, const QPointF *centres, qsizetype count, qint32 argb);

// Whether the painter fills pixels (the screen, a picture) rather than writing
// a drawing (SVG, PDF, the printer, the print preview). A drawing keeps every
// line, marker and text an element of its own: no cached pictures there.
bool paintsPixels(const QPainter &painter);

// Fills `area` with `tile` repeated from `origin`. On a drawing the tiles go
// in as one embedded picture of the area, which every SVG and PDF reader shows.
void fillTiled(QPainter &painter, const QRectF &area, const QImage &tile, QPointF origin);

// The segments of a line, drawn in one call: on pixels as separate segments
// (fast), on a drawing as one path whose joined segments are one subpath.
void drawSegments(QPainter &painter, const std::vector<QLineF> &segments);

// A marker's picture cut to the pixels it paints, and where its top left
// corner goes from the point's pixel. Blending the transparent border of
// the whole picture costs four tenths of a dense cloud's markers and
// changes no pixel. At a device pixel ratio other than 1 the picture is
// kept whole, so that it stays on the logical pixel grid.
// With it, a bit for each pixel of each row of the picture: which pixels it
// paints and which it paints opaquely (when the picture is cut to at most
// 16 x 16 pixels; otherwise `masked` is false).
struct MarkerPicture {
    QImage image;
    QPoint corner;
    bool masked = false;
    std::vector<quint16> painted, opaque;
};
MarkerPicture trimmedMarker(const QImage &whole);

// Which markers of a frame show at all. Markers are asked from the last one
// drawn to the first: one that paints no pixel but those that later markers
// paint opaquely would change no pixel of the picture and is left out; the
// others then cover their opaque pixels. On a dense cloud most markers lie
// under later ones. Works on pictures with masks (device pixel ratio 1);
// the area is where the markers are clipped to, which they never reach
// beyond by more than their size.
class MarkerCover {
public:
    explicit MarkerCover(const QRect &clip);
    // Whether a marker of this picture on `pixel` shows over the markers
    // asked before it (drawn after it).
    bool shows(const MarkerPicture &picture, QPoint pixel);

private:
    static constexpr int Pad = 16; // columns on each side, counted as covered
    QRect m_clip;
    int m_words = 0; // per row
    std::vector<quint64> m_bits; // covered pixels, a bit each
};


// The walls of the 3D box: the back wall (white, or the picture tiled from
// its corner), the shaded left wall and floor, the grid on them, the edges.
void paintWalls(QPainter &painter, const ChartLayout &layout, const QImage &tile, const QPen &gridPen);

// A line's ribbon into the depth of the box: one face per segment, lit on
// its upper side and shaded on its lower side, and the back edge.
void paintRibbon(QPainter &painter, const std::vector<QLineF> &segments, QPointF depth, const QColor &colour);

// The last row of a picture's legend that does not show every point:
// "… ещё 999 924".
QString legendSummary(qsizetype pointsLeftOut);

// Value marks that do not overlap: candidates come in the order of their
// claim (the graph on top first); each is placed above its point, or below
// it at the top of the plot, inside the plot, and dropped when it would
// cover a mark already placed.
class MarkPlacer {
public:
    explicit MarkPlacer(const QRectF &plot);
    // Whether a box of this size could stand at this point at all; cheap.
    bool roomNear(QPointF at, QSizeF size) const;
    // Places a box of this size for a point at `at`; an empty rectangle when it cannot.
    QRectF place(QPointF at, QSizeF size);

private:
    QRectF boxFor(QPointF at, QSizeF size) const;
    bool isFree(const QRectF &box) const;
    void take(const QRectF &box);
    QRectF m_plot;
    int m_columns = 0, m_rows = 0;
    std::vector<quint8> m_taken;
};
