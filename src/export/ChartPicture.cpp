/*
 * Draws the chart with its own toImage() or render() and turns the result into file bytes,
 * clipboard data or a printed page. The format table drives the save dialog's filter, the choice
 * of format from a name or filter line, and the suffix that is appended. On the way to disk,
 * target() settles the name and format, save() has encode() build the whole file in memory, and
 * savePictureBytes() writes it. So a drawing or encoding that fails never touches the disk.
 */
#include "export/ChartPicture.h"

#include "common/Errors.h"
#include "export/BmpExport.h"
#include "plot/GraphChart.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace ChartPicture {

namespace {

const QString ProgramName = QStringLiteral("Построение графиков");

// The chart's title lines as one line, for the files' own title field.
QString titleOf(const GraphChart &chart)
{
    // simplified() also trims, so a title made of blanks alone comes out empty and takes the
    // fallback.
    const QString title = chart.titleLines().join(QLatin1Char(' ')).simplified();
    return title.isEmpty() ? QStringLiteral("График") : title;
}

// A drawing device measures text as the chart's screen does: the layout,
// and so the drawing, is then the one on the screen.
int screenDpi(const GraphChart &chart)
{
    return chart.logicalDpiX();
}

// A quality of -1 leaves the choice to the format's own writer. The error raised holds the reason
// alone; save() adds the file name to it.
QByteArray imageBytes(const QImage &picture, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(picture))
        throw AppError(writer.errorString());
    return bytes;
}

} // namespace

const std::vector<FormatInfo> &formats()
{
    // Built on the first call and kept until the program ends, so the references handed out here
    // and by info() stay valid. PNG must stay first: info() falls back to the front row.
    static const std::vector<FormatInfo> table = {
        { Format::Png, QStringLiteral("png"), { QStringLiteral("png") }, QStringLiteral("Рисунок PNG (*.png)"), true },
        { Format::Jpeg, QStringLiteral("jpeg"), { QStringLiteral("jpg"), QStringLiteral("jpeg") },
            QStringLiteral("Рисунок JPEG (*.jpg *.jpeg)"), true },
        { Format::Bmp, QStringLiteral("bmp"), { QStringLiteral("bmp") }, QStringLiteral("Рисунок BMP (*.bmp)"), true },
        { Format::Svg, QStringLiteral("svg"), { QStringLiteral("svg") },
            QStringLiteral("Векторный рисунок SVG (*.svg)"), false },
        { Format::Pdf, QStringLiteral("pdf"), { QStringLiteral("pdf") }, QStringLiteral("Документ PDF (*.pdf)"),
            false },
    };
    return table;
}

const FormatInfo &info(Format format)
{
    for (const FormatInfo &f : formats())
        if (f.format == format)
            return f;
    return formats().front();
}

std::optional<Format> formatOfKey(const QString &key)
{
    for (const FormatInfo &f : formats())
        if (f.key == key)
            return f.format;
    return std::nullopt;
}

QString dialogFilter()
{
    QStringList lines;
    for (const FormatInfo &f : formats())
        lines << f.filter;
    // Qt's file dialogs take ";;" as the separator between filters.
    return lines.join(QStringLiteral(";;"));
}

std::optional<Format> formatOfFilter(const QString &filter)
{
    // The whole line is compared, so the filter must come back from the dialog exactly as
    // dialogFilter() gave it.
    for (const FormatInfo &f : formats())
        if (f.filter == filter)
            return f.format;
    return std::nullopt;
}

std::optional<Format> formatOfName(const QString &fileName)
{
    // suffix() is what follows the last dot: "a.b.png" gives "png". A name without a dot gives an
    // empty suffix, which is in no row.
    const QString suffix = QFileInfo(fileName).suffix();
    for (const FormatInfo &f : formats())
        if (f.suffixes.contains(suffix, Qt::CaseInsensitive))
            return f.format;
    return std::nullopt;
}

QList<int> scales()
{
    return { 1, 2, 4 };
}

Target target(const QString &chosen, const QString &filter)
{
    // With the SVG filter, "a.JPG" stays "a.JPG" and is a JPEG, "chart.v2" becomes "chart.v2.svg"
    // since "v2" is no known suffix, and "chart." becomes "chart.svg" without a second dot.
    if (const std::optional<Format> typed = formatOfName(chosen))
        return { chosen, *typed };
    const Format format = formatOfFilter(filter).value_or(Format::Png);
    const QString dot = chosen.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return { chosen + dot + info(format).suffixes.front(), format };
}

QImage image(const GraphChart &chart, int scale)
{
    return chart.toImage(scale);
}

QByteArray svg(const GraphChart &chart)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(chart.size());
    generator.setViewBox(QRect(QPoint(0, 0), chart.size()));
    generator.setResolution(screenDpi(chart));
    generator.setTitle(titleOf(chart));
    generator.setDescription(ProgramName);
    QPainter painter(&generator);
    chart.render(painter, chart.size());
    // The generator writes the document out when painting ends, so the bytes can be searched and
    // changed only after this.
    painter.end();
    // The generator gives the size in millimetres at the chart's resolution,
    // which readers take at their own; in pixels it is the chart's for all.
    const qsizetype svgStart = bytes.indexOf("<svg");
    const qsizetype svgEnd = svgStart < 0 ? -1 : bytes.indexOf('>', svgStart);
    // Only the opening tag is rewritten; if it is not found, the drawing is returned as generated.
    if (svgEnd > 0) {
        QString head = QString::fromUtf8(bytes.mid(svgStart, svgEnd - svgStart));
        // The blank required before the name keeps a longer attribute such as stroke-width from
        // matching.
        static const QRegularExpression width(QStringLiteral("(?<=\\s)width=\"[^\"]*\"")),
            height(QStringLiteral("(?<=\\s)height=\"[^\"]*\""));
        head.replace(width, QStringLiteral("width=\"%1\"").arg(chart.width()));
        head.replace(height, QStringLiteral("height=\"%1\"").arg(chart.height()));
        bytes.replace(svgStart, svgEnd - svgStart, head.toUtf8());
    }
    return bytes;
}

QByteArray pdf(const GraphChart &chart)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, in reverse order of
        // declaration. The PDF is complete only then, so the bytes must not be returned from
        // inside it.
        QPdfWriter writer(&buffer);
        const int dpi = screenDpi(chart);
        writer.setResolution(dpi);
        writer.setTitle(titleOf(chart));
        writer.setCreator(ProgramName);
        // The page is the chart: its pixels at the screen's resolution, in points.
        const QSizeF points = QSizeF(chart.size()) * 72.0 / dpi;
        // A chart 960 pixels wide at 96 dpi gives a page of 720 points. ExactMatch keeps a size
        // close to a standard one from being rounded to it, and Portrait leaves width and height
        // unswapped even for a wide chart.
        writer.setPageLayout(QPageLayout(
            QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        chart.render(painter, chart.size());
    }
    return bytes;
}

QByteArray encode(const GraphChart &chart, Format format, int scale)
{
    switch (format) {
    case Format::Png:
        return imageBytes(image(chart, scale), "png");
    case Format::Jpeg: // the chart paints every pixel: no alpha to lose
        return imageBytes(image(chart, scale).convertToFormat(QImage::Format_RGB32), "jpeg", 95);
    case Format::Bmp:
        return imageBytes(image(chart, scale).convertToFormat(QImage::Format_RGB32), "bmp");
    case Format::Svg:
        return svg(chart);
    case Format::Pdf:
        return pdf(chart);
    }
    // Reached only by a value outside the enumeration; save() reports the empty result as a
    // failure.
    return {};
}

void save(const GraphChart &chart, const Target &target, int scale, const JobControl *job)
{
    checkCanceled(job);
    QByteArray bytes;
    try {
        bytes = encode(chart, target.format, scale);
    } catch (const AppError &e) {
        // Raised anew so that the message names the file, which the encoder does not know.
        throw pictureNotSaved(target.fileName, e.message());
    }
    if (bytes.isEmpty())
        throw pictureNotSaved(target.fileName, QStringLiteral("рисунок не удалось составить"));
    savePictureBytes(bytes, target.fileName, job);
}

std::unique_ptr<QMimeData> mimeData(const GraphChart &chart)
{
    auto data = std::make_unique<QMimeData>();
    data->setImageData(image(chart).convertToFormat(QImage::Format_RGB32));
    data->setData(SvgMimeType, svg(chart));
    return data;
}

void preparePrinter(QPrinter &printer, const GraphChart &chart)
{
    // The resolution is left to print(), so a printer that did not pass through here is still
    // measured like the screen.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(titleOf(chart));
    printer.setCreator(ProgramName);
}

void print(const GraphChart &chart, QPrinter &printer)
{
    // Text is measured on the printer as on the screen; lines and text stay
    // drawings, so the resolution costs nothing in sharpness.
    printer.setResolution(screenDpi(chart));
    QPainter painter;
    // The resolution has to be set before this, as a printer does not take a new one while it is
    // being painted on.
    if (!painter.begin(&printer))
        throw AppError(QStringLiteral("Не удалось начать печать."));
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSizeF size = chart.size();
    // An empty chart would make the scale below a division by zero.
    if (size.isEmpty() || page.isEmpty())
        return;
    // The smaller ratio makes both sides fit. A chart of 800 by 400 on a page of 1000 by 700 has
    // ratios 1.25 and 1.75, so it is drawn at 1000 by 500 and moved down by 100.
    const qreal scale = std::min(page.width() / size.width(), page.height() / size.height());
    // Moved before scaling, so the offsets count in page pixels.
    painter.translate((page.width() - size.width() * scale) / 2, (page.height() - size.height() * scale) / 2);
    painter.scale(scale, scale);
    chart.render(painter, chart.size());
}

} // namespace ChartPicture
