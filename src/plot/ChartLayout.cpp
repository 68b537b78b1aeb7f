/*
 * Computes where each part of the chart stands, from its size, texts, axis ranges and point
 * counts, without painting anything. layoutChart works inwards, each step needing the one before:
 * title, foot and bottom labels give the plot's height, the height gives the legend's rows and
 * columns, the legend gives the plot's right edge, and the Y labels give its left edge. The X
 * labels come last, from the width that remains. The legend's methods then answer from the stored
 * numbers, treating headings and points of both graphs as one run of numbered lines.
 */
#include "plot/ChartLayout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal Border = 2;
constexpr qreal TitleTop = 14, TitleLeft = 12, TitleRight = 13;
constexpr qreal FootLeft = 12, FootBottom = 9;
constexpr qreal BottomMargin = 29;
constexpr qreal TickLength = 5;
constexpr qreal LegendGap = 16; // between the plot (or the box) and the legend
constexpr qreal LegendShare = 0.3; // of the chart's width the legend may take
constexpr qreal LegendPadding = 8;
constexpr qreal LegendDot = 14; // the point's colour at the start of a row
constexpr qreal LegendDotCentre = 6, LegendDotRadius = 3.5;
constexpr qreal LegendNumberGap = 10; // between a row's number and its value
constexpr qreal LegendRowEnd = 6; // after a row's value
constexpr qreal LegendColumnRoom = 22; // of a column besides its widest row
constexpr qreal ScrollBarRoom = 10;
constexpr qreal LegendMinWidth = 200;
constexpr int MaxLabels = 10, MinLabels = 5;
constexpr int MaxTextLines = 4; // of the title and of the foot
// The depth of the 3D box: a share of the chart's smaller side, within bounds.
constexpr qreal DepthShare = 0.05, MinDepth = 16, MaxDepth = 44;

QFont makeFont(const QString &family, qreal size, bool bold, bool italic = false, bool underline = false)
{
    QFont f = family.isEmpty() ? QFont() : QFont(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// The lines of a list of texts, each of which may hold line breaks; at most
// MaxTextLines, the last of them marked when more were left out.
QStringList textLines(const QStringList &entries)
{
    QStringList lines;
    for (const QString &entry : entries)
        lines += entry.split(u'\n');
    // Six lines become the first four, with the mark added to the fourth.
    if (lines.size() > MaxTextLines) {
        lines = lines.mid(0, MaxTextLines);
        lines.last() += QStringLiteral(" …");
    }
    // Texts of blank lines only count as no text, so no height is reserved for them; blank lines
    // beside real text stay.
    const bool anyText = std::any_of(lines.begin(), lines.end(), [](const QString &l) { return !l.isEmpty(); });
    return anyText ? lines : QStringList();
}

qreal widest(const QFontMetricsF &fm, const QStringList &texts)
{
    qreal w = 0;
    for (const QString &t : texts)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

const QString &legendTitle()
{
    static const QString title = QStringLiteral("Список значений точек графика по оси Y:");
    return title;
}

int digitsOf(qsizetype n)
{
    // Starts at one so that 0 still takes a digit; 1000 gives 4.
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

} // namespace

const ChartFonts &ChartFonts::get()
{
    // Built on the first call and then kept, so an empty family means the application's default
    // font as it was at that moment.
    static const ChartFonts fonts = [] {
        ChartFonts f;
        f.title = makeFont(QString(), 18, true);
        f.foot = makeFont(QStringLiteral("Segoe UI Semibold"), 14, true, true);
        f.bottomTitle = makeFont(QString(), 14.12, true, true, true);
        f.leftTitle = makeFont(QString(), 15.31, true, false, true);
        f.tickLabels = makeFont(QString(), 9.5, false);
        f.legendTitle = makeFont(QString(), 10.5, true);
        f.legendHeading = makeFont(QString(), 10.5, true);
        f.legendRows = makeFont(QString(), 10, false);
        f.marks = makeFont(QString(), 8, false);
        return f;
    }();
    return fonts;
}

QPolygonF Box3D::outline() const
{
    // Six corners are enough: with the depth going right and up, the front's top right and the
    // back's bottom left corners fall inside the outline.
    const QRectF b = back();
    return QPolygonF(
        { front.bottomLeft(), front.topLeft(), b.topLeft(), b.topRight(), b.bottomRight(), front.bottomRight() });
}

QPolygonF Box3D::leftWall() const
{
    const QRectF b = back();
    return QPolygonF({ front.topLeft(), front.bottomLeft(), b.bottomLeft(), b.topLeft() });
}

QPolygonF Box3D::floor() const
{
    const QRectF b = back();
    return QPolygonF({ front.bottomLeft(), front.bottomRight(), b.bottomRight(), b.bottomLeft() });
}

// ---- the legend's flow of lines ------------------------------------------------

qsizetype LegendLayout::lineCount() const
{
    // A graph with points adds one line for its heading, an empty graph adds nothing: counts of 3
    // and 2 give 7 lines, 3 and 0 give 4.
    return (counts[0] > 0 ? 1 + counts[0] : 0) + (counts[1] > 0 ? 1 + counts[1] : 0);
}

qsizetype LegendLayout::maxFirst() const
{
    // The top row of a column is its heading, so a column is sure to show only rowsPerColumn - 1
    // lines. With 50 lines in two columns of 10 rows the last start is 50 - 18 = 32.
    return std::max<qsizetype>(0, lineCount() - qsizetype(columns) * std::max(1, rowsPerColumn - 1));
}

LegendLayout::Line LegendLayout::lineAt(qsizetype line) const
{
    if (counts[0] > 0) {
        if (line <= counts[0])
            return { 0, line - 1 };
        line -= 1 + counts[0];
    }
    return { 1, line - 1 };
}

qsizetype LegendLayout::lineOf(int graph, qsizetype index) const
{
    const qsizetype before = graph == 1 && counts[0] > 0 ? 1 + counts[0] : 0;
    return before + 1 + index;
}

QList<LegendLayout::Column> LegendLayout::shownColumns() const
{
    QList<Column> shown;
    // A column needs a row for its heading and at least one more.
    if (rowsPerColumn < 2)
        return shown;
    const qsizetype n = lineCount();
    qsizetype at = first;
    for (int c = 0; c < columns && at < n; ++c) {
        Column column;
        column.rect = QRectF(rowsArea.left() + c * columnWidth, rowsArea.top(), columnWidth, rowsPerColumn * rowHeight);
        const Line line = lineAt(at);
        column.graph = line.graph;
        // A column that starts inside a graph repeats that graph's heading without using up a
        // line. A second heading that falls further down a column stays an ordinary line there.
        if (line.index < 0) // the graph's heading is the column's heading
            ++at;
        column.begin = at;
        // A summary takes the last row of the last column.
        const int rows = rowsPerColumn - 1 - (summary && c == columns - 1 ? 1 : 0);
        column.end = std::min(n, at + rows);
        at = column.end;
        shown << column;
    }
    return shown;
}

QRectF LegendLayout::rowRect(int graph, qsizetype index) const
{
    // The result depends on the scroll position: a point outside the shown lines gets an empty
    // rectangle. The 1 in the row's offset skips the column's heading.
    const qsizetype line = lineOf(graph, index);
    for (const Column &column : shownColumns())
        if (line >= column.begin && line < column.end)
            return QRectF(
                column.rect.left(), column.rect.top() + (1 + line - column.begin) * rowHeight, columnWidth, rowHeight);
    return {};
}

qsizetype LegendLayout::pointsLeftOut() const
{
    if (!summary)
        return 0;
    const QList<Column> shown = shownColumns();
    const qsizetype end = shown.isEmpty() ? first : shown.last().end;
    qsizetype left = 0;
    for (int graph = 0; graph < 2; ++graph) {
        if (counts[graph] == 0)
            continue;
        const qsizetype from = lineOf(graph, 0), to = from + counts[graph];
        left += std::max<qsizetype>(0, to - std::max(from, end));
    }
    return left;
}

QRectF LegendLayout::summaryRect() const
{
    if (pointsLeftOut() == 0)
        return {};
    const QList<Column> shown = shownColumns();
    if (shown.size() < columns) // every column is full before the last one has a summary
        return {};
    const Column &last = shown.last();
    // The row straight after the last line shown, which shownColumns kept free.
    return QRectF(last.rect.left(), last.rect.top() + (1 + last.end - last.begin) * rowHeight, columnWidth, rowHeight);
}

LegendLayout::RowParts LegendLayout::rowParts(const QRectF &row) const
{
    // With a row from 100 to 220 and a number width of 20, the number ends at 134 and the value
    // lies between 144 and 214.
    RowParts parts;
    parts.dot = QPointF(row.left() + LegendDotCentre, row.center().y());
    parts.dotRadius = LegendDotRadius;
    parts.numberRight = row.left() + LegendDot + numberWidth;
    parts.valueLeft = parts.numberRight + LegendNumberGap;
    parts.valueRight = row.right() - LegendRowEnd;
    return parts;
}

QLineF LegendLayout::headingStroke(const QRectF &row) const
{
    // A stroke of 10 pixels in the room that the dot takes in a point's row, so the heading's text
    // lines up with the numbers' column.
    return QLineF(QPointF(row.left() + 1, row.center().y()), QPointF(row.left() + 11, row.center().y()));
}

QRectF LegendLayout::headingText(const QRectF &row) const
{
    return row.adjusted(LegendDot, 0, 0, 0);
}

QRectF LegendLayout::summaryText() const
{
    const QRectF row = summaryRect();
    return row.isEmpty() ? row : row.adjusted(LegendDot, 0, -LegendRowEnd, 0);
}

QStringList ChartLayout::shownTexts() const
{
    // Takes the title, foot and axis titles as they were elided, not as they were given, and
    // leaves out the legend's texts.
    QStringList texts = titleLines + footLines;
    texts << bottomTitle << leftTitle;
    texts += xLabels;
    texts += yLabels;
    texts.removeAll(QString());
    return texts;
}

QPointF depthFor(const QSizeF &size)
{
    // A chart of 800 x 600 gets 30; one of 300 x 200 would get 10 and is raised to 16. The Y part
    // is negative because chart coordinates grow downwards, which is why the layout subtracts it
    // to gain room at the top.
    const qreal depth = std::round(std::clamp(std::min(size.width(), size.height()) * DepthShare, MinDepth, MaxDepth));
    return { depth, -depth };
}

ChartLayout layoutChart(const QSizeF &size, const LayoutInput &in, const QPaintDevice *device)
{
    const ChartFonts &fonts = ChartFonts::get();
    // Widths must be measured for the device that is drawn on, or texts laid out here could
    // overrun their rectangles there.
    const auto metrics = [device](const QFont &font) {
        // A QPaintDevice's metrics are what QFontMetricsF needs; const is lost in its signature only.
        return device ? QFontMetricsF(font, const_cast<QPaintDevice *>(device)) : QFontMetricsF(font);
    };
    ChartLayout L;
    L.whole = QRectF(QPointF(), size);
    const QRectF content = L.whole.adjusted(Border, Border, -Border, -Border);
    L.depth = in.view3D ? depthFor(size) : QPointF();

    // The title at the top, centred.
    qreal top = content.top() + TitleTop;
    {
        const QFontMetricsF fm = metrics(fonts.title);
        const qreal width = std::max<qreal>(0, content.width() - TitleLeft - TitleRight);
        for (const QString &line : textLines(in.title)) {
            L.titleLines << fm.elidedText(line, Qt::ElideRight, width);
            L.titleRects << QRectF(content.left() + TitleLeft, top, width, fm.height());
            top += fm.height();
        }
        top += L.titleLines.isEmpty() ? 0 : 6;
    }

    // The foot at the bottom, left-aligned; the axis title and labels above it.
    qreal bottom = content.bottom() - FootBottom;
    {
        const QFontMetricsF fm = metrics(fonts.foot);
        const QStringList lines = textLines(in.foot);
        const qreal width = std::max<qreal>(0, content.width() - 2 * FootLeft);
        qreal y = bottom - lines.size() * fm.height();
        // Without a foot the full bottom margin is kept. With one, its lines are stacked up from
        // the bottom and only the margin's remaining 20 pixels separate them from what stands
        // above.
        bottom = lines.isEmpty() ? content.bottom() - BottomMargin : y - (BottomMargin - FootBottom);
        for (const QString &line : lines) {
            L.footLines << fm.elidedText(line, Qt::ElideRight, width);
            L.footRects << QRectF(content.left() + FootLeft, y, width, fm.height());
            y += fm.height();
        }
    }
    const QFontMetricsF bottomTitleFm = metrics(fonts.bottomTitle);
    qreal bottomTitleTop = 0;
    if (!in.bottomTitle.isEmpty()) {
        bottom -= bottomTitleFm.height();
        bottomTitleTop = bottom;
        bottom -= 4;
    }
    const QFontMetricsF tickFm = metrics(fonts.tickLabels);
    bottom -= tickFm.height();
    const qreal xLabelTop = bottom;
    bottom -= TickLength + 2;
    qreal plotBottom = bottom;
    // The label of a tick at the plot's top edge reaches half its height above it, and in 3D the
    // back wall rises above the plot too; subtracting the negative depth makes room for it.
    const qreal plotTop = top + tickFm.height() / 2 + 4 - L.depth.y();
    // Keeps the plot's height positive in a very small chart, at the price of running into the
    // labels below.
    plotBottom = std::max(plotBottom, plotTop + 20);

    // The legend at the right, from the top of the box to the plot's bottom.
    LegendLayout &lg = L.legend;
    lg.counts[0] = in.counts[0];
    lg.counts[1] = in.counts[1];
    lg.title = legendTitle();
    lg.headings[0] = in.legendHeadings[0];
    lg.headings[1] = in.legendHeadings[1];
    {
        const QFontMetricsF rows = metrics(fonts.legendRows), heading = metrics(fonts.legendHeading);
        const QFontMetricsF titleFm = metrics(fonts.legendTitle);
        lg.rowHeight = std::ceil(std::max(rows.height(), heading.height()) + 2);
        // Every row reserves the digits of the larger count, so the values line up: 1500 points
        // reserve the width of 8888.
        lg.numberWidth = rows.horizontalAdvance(QString(digitsOf(std::max(in.counts[0], in.counts[1])), u'8'));
        lg.valueWidth = std::max(in.legendValueWidth, rows.horizontalAdvance(QStringLiteral("-0.0000")));
        const qreal headingWidth
            = std::max(heading.horizontalAdvance(lg.headings[0]), heading.horizontalAdvance(lg.headings[1]));
        lg.columnWidth = std::ceil(
            std::max(headingWidth, LegendDot + lg.numberWidth + LegendNumberGap + lg.valueWidth) + LegendColumnRoom);
        // One column is granted even where it exceeds the legend's share. For a chart 1000 wide
        // and columns of 130, the limit is 300 and (300 - 16 - 10) / 130 gives two columns.
        const qreal maxWidth = std::max(lg.columnWidth + 2 * LegendPadding, size.width() * LegendShare);
        const int maxColumns = std::max(1, int((maxWidth - 2 * LegendPadding - ScrollBarRoom) / lg.columnWidth));

        // The title's height is needed before the number of columns is known, so it is measured at
        // the narrowest width the box can end up with. A wider box only leaves spare room under
        // the title.
        const qreal titleWidth
            = std::max(lg.columnWidth, std::min<qreal>(LegendMinWidth, size.width() * LegendShare) - 2 * LegendPadding);
        const QRectF column(0, 0, titleWidth, plotBottom - plotTop);
        const qreal titleHeight = titleFm.boundingRect(column, Qt::TextWordWrap | Qt::AlignLeft, lg.title).height();
        // The depth's Y is negative, so this is the top of the back wall.
        const qreal boxTop = plotTop + L.depth.y();
        const qreal rowsTop = boxTop + LegendPadding + titleHeight + 6;
        lg.rowsPerColumn = std::max(0, int((plotBottom - LegendPadding - rowsTop) / lg.rowHeight));

        // As many columns as the lines need, up to what the chart can spare.
        LegendLayout trial = lg;
        // Tried with the most columns and from the first line, so that the scroll position has no
        // say in whether the lines fit.
        trial.columns = maxColumns;
        trial.first = 0;
        const QList<LegendLayout::Column> all = trial.shownColumns();
        const bool fits = all.isEmpty() || all.last().end >= lg.lineCount();
        lg.columns = fits ? std::max(1, int(all.size())) : maxColumns;
        // maxFirst reads the number of columns, which must be set before this. The clamp brings
        // back a scroll position that lies past the end after points were removed. A picture
        // cannot be scrolled, so it starts at the first line and gets a summary instead.
        lg.first = fits || in.picture ? 0 : std::clamp<qsizetype>(in.legendFirst, 0, lg.maxFirst());
        lg.summary = !fits && in.picture;

        // Wide enough for the title in two or three lines where the chart has the room.
        const qreal minWidth = std::min<qreal>(LegendMinWidth, size.width() * LegendShare);
        const qreal width
            = std::max(minWidth, lg.columns * lg.columnWidth + 2 * LegendPadding + (fits ? 0 : ScrollBarRoom));
        lg.box = QRectF(content.right() - 6 - width, boxTop, width, plotBottom - boxTop);
        lg.titleRect = QRectF(
            lg.box.left() + LegendPadding, boxTop + LegendPadding, lg.box.width() - 2 * LegendPadding, titleHeight);
        lg.rowsArea = QRectF(
            lg.box.left() + LegendPadding, rowsTop, lg.columns * lg.columnWidth, lg.rowsPerColumn * lg.rowHeight);
        if (!fits && !in.picture)
            lg.scrollBar = QRectF(lg.box.right() - LegendPadding / 2 - 6, rowsTop, 5, lg.rowsArea.height());
        // An empty box hands the legend's room back to the plot, whose right edge is worked out
        // next.
        if (lg.rowsPerColumn < 2)
            lg.box = QRectF();
    }

    // The left axis: its title turned on its side, its labels, the plot's left edge.
    const qreal plotRight = std::max<qreal>(content.left() + 40,
        (lg.box.isEmpty() ? content.right() : lg.box.left()) - LegendGap - L.depth.x()
            - tickFm.horizontalAdvance(QStringLiteral("0000")) / 2);
    const qreal plotHeight = plotBottom - plotTop;
    // Allows 2.2 label heights for each label: a plot 330 high with labels 15 high gets ten.
    const int yMax = std::clamp(int(plotHeight / (tickFm.height() * 2.2)), 2, MaxLabels);
    AxisRange yRange = in.y;
    L.yTicks = chooseTicks(yRange, yMax);
    // Only a fitted range may be changed to get more labels; a range that was set otherwise is
    // kept as given. The ticks are chosen again because they must belong to the final range.
    if (in.fitted) {
        yRange = widenToLabels(yRange, L.yTicks.step, std::min(MinLabels, yMax));
        L.yTicks = chooseTicks(yRange, yMax);
    }
    L.yLabels = axisLabels(L.yTicks.values, L.yTicks.step);

    qreal left = content.left() + 8;
    const QFontMetricsF leftTitleFm = metrics(fonts.leftTitle);
    qreal leftTitleX = 0;
    if (!in.leftTitle.isEmpty()) {
        leftTitleX = left;
        left += leftTitleFm.height() + 6;
    }
    // The widest Y label decides the left edge, so this has to follow the final choice of Y ticks.
    // The plot keeps at least 20 pixels of width.
    const qreal plotLeft = std::min(left + widest(tickFm, L.yLabels) + 4 + TickLength, plotRight - 20);

    // The bottom axis: as many labels as fit side by side, up to ten.
    const qreal plotWidth = plotRight - plotLeft;
    AxisRange xRange = in.x;
    int xMax = MaxLabels;
    // Fewer labels are tried until neighbours stand 14 pixels apart. A step of 1 over a span of 10
    // on 500 pixels gives 50, enough for labels up to 36 wide. Two labels are accepted without a
    // test. The span must not be zero, since the spacing is divided by it.
    for (; xMax > 2; --xMax) {
        const AxisTicks ticks = chooseTicks(xRange, xMax);
        const qreal spacing = ticks.step * plotWidth / xRange.span();
        if (spacing >= widest(tickFm, axisLabels(ticks.values, ticks.step)) + 14)
            break;
    }
    L.xTicks = chooseTicks(xRange, xMax);
    if (in.fitted) {
        xRange = widenToLabels(xRange, L.xTicks.step, std::min(MinLabels, xMax));
        L.xTicks = chooseTicks(xRange, xMax);
    }
    L.xLabels = axisLabels(L.xTicks.values, L.xTicks.step);

    L.plot = QRectF(QPointF(plotLeft, plotTop), QPointF(plotRight, plotBottom));
    // The map takes the ranges after widening, so the label rectangles below and whatever else is
    // placed through it agree with the ticks.
    L.map = PlotMap { L.plot, xRange, yRange };

    for (qsizetype i = 0; i < L.xTicks.values.size(); ++i) {
        // Only the X of the result is used; the range's low Y merely completes the point.
        const qreal x = L.map.toPixel(L.xTicks.values[i], yRange.lo).x();
        const qreal w = tickFm.horizontalAdvance(L.xLabels[i]);
        L.xLabelRects << QRectF(x - w / 2, xLabelTop, w, tickFm.height());
    }
    for (qsizetype i = 0; i < L.yTicks.values.size(); ++i) {
        const qreal y = L.map.toPixel(xRange.lo, L.yTicks.values[i]).y();
        const qreal w = tickFm.horizontalAdvance(L.yLabels[i]);
        // Right-aligned against the tick marks and centred on the tick's height.
        L.yLabelRects << QRectF(plotLeft - TickLength - 4 - w, y - tickFm.height() / 2, w, tickFm.height());
    }

    if (!in.bottomTitle.isEmpty()) {
        L.bottomTitle = bottomTitleFm.elidedText(in.bottomTitle, Qt::ElideRight, content.width() - 16);
        const qreal w = bottomTitleFm.horizontalAdvance(L.bottomTitle);
        // Centred under the plot but kept inside the chart. Eliding to the content's width less 16
        // leaves room for both 8 pixel margins, so the clamp's bounds stay in order where the
        // chart is wide enough.
        const qreal x = std::clamp(L.plot.center().x() - w / 2, content.left() + 8, content.right() - 8 - w);
        L.bottomTitleRect = QRectF(x, bottomTitleTop, w, bottomTitleFm.height());
    }
    if (!in.leftTitle.isEmpty()) {
        L.leftTitle = leftTitleFm.elidedText(in.leftTitle, Qt::ElideRight, std::max<qreal>(40, plotHeight));
        const qreal w = leftTitleFm.horizontalAdvance(L.leftTitle);
        // The title is drawn on its side, so the rectangle's width is the font's height and its
        // height is the text's length.
        L.leftTitleRect = QRectF(leftTitleX, L.plot.center().y() - w / 2, leftTitleFm.height(), w);
    }
    return L;
}
