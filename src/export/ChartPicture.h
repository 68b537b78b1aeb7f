#pragma once

#include "common/JobControl.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class GraphChart;
class QMimeData;
class QPrinter;

// The chart as a picture file, on the clipboard and on paper. Every format
// is drawn by the chart's own render(), the drawing the screen shows: PNG,
// JPEG and BMP as pixels at the chart's size times a scale, SVG and PDF as
// drawings whose lines, markers, texts and axes are elements of their own
// (the back wall picture goes in as an embedded picture).
namespace ChartPicture {

enum class Format { Png, Jpeg, Bmp, Svg, Pdf };

struct FormatInfo {
    Format format;
    QString key; // remembered in the settings: "png", "jpeg" …
    QStringList suffixes; // the file name suffixes of the format; the first is written
    QString filter; // its line in the save dialog's filter
    bool scaled; // drawn in pixels, at a scale the user chooses
};

// The formats in the order the save dialog offers them.
const std::vector<FormatInfo> &formats();
const FormatInfo &info(Format format);
std::optional<Format> formatOfKey(const QString &key);

// Every format's filter line, joined for the save dialog.
QString dialogFilter();
// The format of a filter line of the dialog, if it is one.
std::optional<Format> formatOfFilter(const QString &filter);
// The format a file name's suffix names (letter case ignored), if any.
std::optional<Format> formatOfName(const QString &fileName);

// The scales a pixel picture can be drawn at: 1, 2 and 4.
QList<int> scales();

// The file written for the name and filter chosen in the save dialog: a
// typed suffix of a known format wins and is kept as typed; otherwise the
// filter's format, its suffix appended.
struct Target {
    QString fileName;
    Format format;
};
Target target(const QString &chosen, const QString &filter);

// The chart as pixels, at its size times `scale`.
QImage image(const GraphChart &chart, int scale = 1);
// The chart as an SVG drawing of its size (the view box in the chart's pixels).
QByteArray svg(const GraphChart &chart);
// The chart as a one-page PDF drawing, the page the chart's size.
QByteArray pdf(const GraphChart &chart);
// The bytes of a file of the format; `scale` is for the pixel formats.
QByteArray encode(const GraphChart &chart, Format format, int scale = 1);
// Writes the file. Raises AppError saying which file and why when it cannot
// be written; an existing file is replaced only once the new one is complete.
// With a job (the chart then a snapshot() drawn on another thread), it is
// asked before and after the drawing and between blocks of the write, and
// told the bytes written; stopped, no file is left changed or behind.
void save(const GraphChart &chart, const Target &target, int scale = 1, const JobControl *job = nullptr);

// The chart for the clipboard: as a picture (office programs and image
// editors take it) and as SVG ("image/svg+xml", for those that take a drawing).
std::unique_ptr<QMimeData> mimeData(const GraphChart &chart);
inline const QString SvgMimeType = QStringLiteral("image/svg+xml");

// A printer set up for the chart: landscape, and measuring as the chart's
// screen does so that the page shows the same drawing.
void preparePrinter(QPrinter &printer, const GraphChart &chart);
// Draws the chart on one page, fitted to the page's printable area and
// centred, keeping its proportions. Raises AppError when the printer cannot
// be started.
void print(const GraphChart &chart, QPrinter &printer);

} // namespace ChartPicture
