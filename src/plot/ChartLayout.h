#pragma once

#include "plot/AxisScale.h"
#include "plot/PlotGeometry.h"

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>

class QPaintDevice;

// The fonts of the chart, set once.
struct ChartFonts {
    QFont title; // 18, bold
    QFont foot; // "Segoe UI Semibold" 14, bold italic
    QFont bottomTitle; // 14.12, bold italic underlined
    QFont leftTitle; // 15.31, bold underlined
    QFont tickLabels;
    QFont legendTitle;
    QFont legendHeading;
    QFont legendRows;
    QFont marks;
    static const ChartFonts &get();
};

// The 3D box: the plot area is its open front, the back wall is the plot
// area pushed back by `depth` (to the right and up), and the left wall and
// the floor join them.
struct Box3D {
    QRectF front;
    QPointF depth;

    QRectF back() const { return front.translated(depth); }
    // The outline of the whole box as seen: front and back wall together.
    QPolygonF outline() const;
    QPolygonF leftWall() const;
    QPolygonF floor() const;
};

// The legend: a title, then the values of each graph under the graph's own
// heading, flowing down columns. A column that starts in the middle of a
// graph's values repeats the graph's heading at its top. When the lines do
// not fit in the columns the chart can spare, the list scrolls on the
// screen; a picture shows the lines from the first and, in the last row,
// how many points are left out.
struct LegendLayout {
    // The texts the layout measured, which the drawing writes: the title and
    // each graph's heading.
    QString title;
    QString headings[2];
    QRectF box; // the dotted frame; empty when there is no room
    QRectF titleRect; // the title, wrapped
    QRectF rowsArea; // where the columns stand
    int columns = 1;
    int rowsPerColumn = 0; // lines of a column, its heading line included
    qreal columnWidth = 0;
    qreal rowHeight = 0;
    qreal numberWidth = 0; // the point number's column within a row
    qreal valueWidth = 0; // the value's column within a row
    QRectF scrollBar; // empty when everything fits
    qsizetype counts[2] = { 0, 0 }; // points of graph 1 and graph 2
    qsizetype first = 0; // the first line of the flow shown (scrolling)
    // A picture's legend that does not hold every line: the last row of the
    // last column says how many points are left out.
    bool summary = false;

    // The flow: graph 1's heading and values, then graph 2's, leaving out a
    // graph without points.
    qsizetype lineCount() const;
    qsizetype maxFirst() const;
    // What a line of the flow is: graph (0 or 1) and point index, -1 for the heading.
    struct Line {
        int graph;
        qsizetype index;
        bool operator==(const Line &) const = default;
    };
    Line lineAt(qsizetype line) const;
    qsizetype lineOf(int graph, qsizetype index) const;
    // One column as shown: its heading (the graph of its first line) and the
    // flow lines [begin, end) under it.
    struct Column {
        QRectF rect;
        int graph = -1;
        qsizetype begin = 0, end = 0;
    };
    QList<Column> shownColumns() const;
    // Where the row of a point is drawn, or an empty rectangle when it is not shown.
    QRectF rowRect(int graph, qsizetype index) const;
    // With `summary`: the points after the shown lines, and the row that
    // counts them (empty when every point is shown).
    qsizetype pointsLeftOut() const;
    QRectF summaryRect() const;

    // Where the parts of a row stand. A point's row: the dot in the point's
    // colour, the number right-aligned at numberRight, the value between
    // valueLeft and valueRight, right-aligned. A heading's row: a stroke of
    // the line's colour, then the text. The summary's text.
    struct RowParts {
        QPointF dot;
        qreal dotRadius;
        qreal numberRight, valueLeft, valueRight;
    };
    RowParts rowParts(const QRectF &row) const;
    QLineF headingStroke(const QRectF &row) const;
    QRectF headingText(const QRectF &row) const;
    QRectF summaryText() const;
};

// Everything the chart needs to know about where things go, for one size.
struct ChartLayout {
    QRectF whole;
    QRectF plot; // the plot area; in 3D the front of the box
    QPointF depth; // from the front to the back wall; (0, 0) in 2D
    PlotMap map; // axis values to positions over the plot area

    AxisTicks xTicks, yTicks;
    QStringList xLabels, yLabels;
    QList<QRectF> xLabelRects, yLabelRects;

    // Texts as drawn (a line too long for the chart is shortened with "…").
    QStringList titleLines;
    QList<QRectF> titleRects;
    QStringList footLines;
    QList<QRectF> footRects;
    QString bottomTitle;
    QRectF bottomTitleRect;
    QString leftTitle;
    QRectF leftTitleRect; // as drawn, turned a quarter to the left

    LegendLayout legend;

    Box3D box() const { return Box3D { plot, depth }; }
    // Every text the chart shows outside the plot, for tests and tools.
    QStringList shownTexts() const;
};

// What the layout depends on besides the size.
struct LayoutInput {
    QStringList title, foot;
    QString legendHeadings[2]; // the graphs' names
    QString bottomTitle, leftTitle;
    bool view3D = false;
    AxisRange x, y; // the ranges to show
    bool fitted = true; // chosen by the program (widened to enough labels), not zoomed to
    qsizetype counts[2] = { 0, 0 };
    qreal legendValueWidth = 0; // the widest value the legend shows
    qsizetype legendFirst = 0;
    // For a picture: the legend from its first line, without a scroll bar.
    bool picture = false;
};

// The depth of the 3D box for a chart of this size.
QPointF depthFor(const QSizeF &size);

ChartLayout layoutChart(const QSizeF &size, const LayoutInput &input, const QPaintDevice *device);
