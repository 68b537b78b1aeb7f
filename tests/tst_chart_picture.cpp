// The chart as a picture: the formats and their file names, what each file
// holds (pixels at a scale, SVG and PDF as drawings), the clipboard, the print
// preview, the chart's context menu and the "Сохранить график как…" command.

#include "ChartOnDocument.h"
#include "TestSupport.h"
#include "app/QtPrompts.h"
#include "common/Errors.h"
#include "export/ChartPicture.h"

#include <QClipboard>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <thread>
#include <cmath>

using ChartPicture::Format;

namespace {

// Blue and Green are the line colours fill() gives to graphs 1 and 2. The drawing tests find a
// graph's path again by Blue.name() or Green.name() as the stroke and expect exactly one, so
// neither colour may be used for another stroked path in the chart.
const QColor Blue(0x10, 0x60, 0xC0);
const QColor Green(0x20, 0xA0, 0x40);
const QString Title = QStringLiteral("Испытание рисунка");

// Builds the list in the order given, with one colour for all its points. An empty input gives an
// empty list.
PointList listOf(const QList<QPointF> &points, QRgb colour)
{
    PointList list;
    for (const QPointF &p : points) {
        TPointG point;
        point.Koordin_X = p.x();
        point.Koordin_Y = p.y();
        // The colour keeps its 32 bits but changes sign: 0xFFDC143C does not fit a positive qint32
        // and is stored as -2354116.
        point.Cvet = qint32(colour);
        list.append(point);
    }
    return list;
}

// The two graphs have different numbers of points, 6 and 4, so a count of path vertices also tells
// which graph was drawn. Expected counts below are taken from these lists, so points can be added
// here without touching them.
const QList<QPointF> Points1 = { { 0, 1 }, { 1, 4 }, { 2, 2.5 }, { 3, 6 }, { 4, 5 }, { 5, 8 } };
const QList<QPointF> Points2 = { { 0, 7 }, { 1.5, 3 }, { 3.5, 4.5 }, { 5, 0.5 } };

// A chart with two graphs, a title, a foot and axis titles, laid out at its
// size (a chart never laid out draws nothing).
void fill(ChartOnDocument &view)
{
    // The size is repeated as plain numbers further down: the SVG's view box, width and height,
    // the PDF page size and the screen's vertex limit all assume 640 by 560. A change here has to
    // be carried over there.
    view.chart.resize(640, 560);
    view.changeLooks([](ChartLooks &looks) {
        looks.lineColour1 = qint32(Blue.rgba());
        looks.lineColour2 = qint32(Green.rgba());
        looks.lineWidth1 = looks.lineWidth2 = 2;
    });
    view.show(GraphKind::Free1, listOf(Points1, 0xFFDC143C));
    view.show(GraphKind::Free2, listOf(Points2, 0xFF00A0A0));
    GraphDocument &d = view.document;
    d.setTitle({ Title });
    d.setFoot({ QStringLiteral("Подпись внизу") });
    d.setAxisX(QStringLiteral("Время"));
    d.setAxisY(QStringLiteral("Путь"));
}

// A small two-colour picture for the back wall.
QImage checker()
{
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(QColor(0xFF, 0xF0, 0xC0));
    // Only the top left 8 by 8 quarter is recoloured, so the tile is one quarter blue and three
    // quarters cream, not a chessboard.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixelColor(x, y, QColor(0xC0, 0xD8, 0xFF));
    return tile;
}

// The mean difference of two pictures of one size per channel, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    // RGB32 stores a pixel as one QRgb, which is what lets the scan lines below be read through
    // QRgb pointers. The loops run over the size of the first picture, so the second must be at
    // least as large; callers compare or set the sizes beforehand.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // Three channels per pixel: a picture that is off by 3 in red alone at all its pixels gives
    // 1.0. Two empty pictures give 0 / 0, which is not a number and so fails a "less than" check
    // instead of passing it.
    return sum / (3.0 * x.width() * x.height());
}

// What an SVG file holds, read as XML.
struct SvgContents {
    // These are the attribute texts as written in the file, not numbers, so a unit after the
    // width, as in "640px", would fail a comparison with "640".
    QString viewBox, width, height;
    QStringList texts;
    QMap<QString, QStringList> pathsByStroke; // the d of each <path>, by the stroke of its group
    int images = 0;
    int ellipses = 0;
};

// Walks the file once and keeps a stack with the stroke in force at each open element. An element
// without a stroke of its own takes its parent's, which is how a path finds the colour set on the
// group around it.
SvgContents readSvg(const QByteArray &bytes)
{
    SvgContents svg;
    QXmlStreamReader xml(bytes);
    // The empty string at the bottom stands for "no stroke yet", so that strokes.last() has
    // something to give for the root element.
    QStringList strokes { QString() };
    // atEnd() also turns true on an XML error, so a broken file ends the loop. What was read up to
    // there is returned, with a warning in the log.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            QString stroke = a.hasAttribute(QStringLiteral("stroke")) ? a.value(QStringLiteral("stroke")).toString()
                                                                      : strokes.last();
            // Pushed for all elements, with or without a stroke of their own, because the pop at
            // an end element does not look at which kind it closes.
            strokes << stroke;
            const QStringView name = xml.name();
            if (name == QStringLiteral("svg")) {
                svg.viewBox = a.value(QStringLiteral("viewBox")).toString();
                svg.width = a.value(QStringLiteral("width")).toString();
                svg.height = a.value(QStringLiteral("height")).toString();
            } else if (name == QStringLiteral("text")) {
                // readElementText() reads on past the closing tag, so the loop never sees an end
                // element for this one. Its stroke is popped by hand on the next line; otherwise
                // the stack would stay one too deep and later paths would inherit a wrong colour.
                svg.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
                strokes.removeLast();
            } else if (name == QStringLiteral("path")) {
                // Keys are in lower case because QColor::name() gives its hex digits that way:
                // Blue is looked up as "#1060c0".
                svg.pathsByStroke[stroke.toLower()] << a.value(QStringLiteral("d")).toString();
            } else if (name == QStringLiteral("image")) {
                ++svg.images;
            } else if (name == QStringLiteral("ellipse") || name == QStringLiteral("circle")) {
                ++svg.ellipses;
            }
        } else if (xml.isEndElement()) {
            strokes.removeLast();
        }
    }
    if (xml.hasError())
        qWarning() << "SVG:" << xml.errorString();
    return svg;
}

// The vertices of an SVG path's data: one per M or L.
int vertices(const QString &d)
{
    // A plain count: a regular expression over a path of 1e5 vertices takes minutes.
    return int(std::count_if(d.cbegin(), d.cend(), [](QChar c) { return c == u'M' || c == u'L'; }));
}

// Runs a poppler tool on a file and gives its output.
QString poppler(const QString &tool, const QStringList &arguments)
{
    // A tool that cannot be started, runs past 30 seconds or exits with an error does not stop the
    // test here. Its place is taken by a text in angle brackets, which the callers search like
    // real output and which then shows up in their failure messages.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The images pdfimages lists in a PDF file.
int pdfImageCount(const QString &path)
{
    // The empty part after the last line break has to be dropped, or the count would be one too
    // high. A file with one image gives three lines, and 3 - 2 = 1.
    const QStringList lines = poppler(QStringLiteral("pdfimages"), { QStringLiteral("-list"), path })
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return int(lines.size()) - 2; // two heading lines
}

// The page size pdfinfo reports, in points.
QSizeF pdfPageSize(const QString &path)
{
    const QString info = poppler(QStringLiteral("pdfinfo"), { path });
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    // Without a match the size is the default QSizeF, -1 by -1. That is neither near the chart's
    // size nor wider than it is high, so the callers' checks fail on it.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The final "-" makes pdftotext write to standard output, where poppler() picks the text up. It
// finds characters, not shapes, so a title drawn as outlines would be missing from the result.
QString pdfText(const QString &path)
{
    return poppler(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
}

// The window with its chart shown, two points in graph 1, active.
bool showTwoPoints(WindowFixture &f)
{
    // The result has to be checked by the caller: the tests that follow set the focus and send
    // shortcuts, and those need an active window. The two points, (1, 2) and (3, 5), are counted
    // again where more points are pasted.
    TForm_Glavn &w = f.window();
    showChart(f);
    addPoint(w, 1, 1, 2);
    addPoint(w, 1, 3, 5);
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

// Qt Test calls each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row. The temporary folder is shared by all tests and removed
// with the object, so a file name used twice is overwritten.
class TestChartPicture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the bytes under the given name and returns the path, also when the file could not be
    // opened. The kept files are for the eye; the tests make their checks on the bytes or on their
    // own copy.
    QString keep(const QString &name, const QByteArray &bytes)
    {
        // GRAFIKI_KEEP_PICTURES=folder keeps the files for a look.
        const QString folder = qEnvironmentVariable("GRAFIKI_KEEP_PICTURES");
        const QString path = (folder.isEmpty() ? m_dir.path() : folder) + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Moves the QStandardPaths locations to test folders, apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    // Runs before each test function and each of its rows. The save command's test expects to
    // begin with nothing remembered, so choices left in the settings by an earlier test or run
    // have to go first.
    void init() { QSettings(QStringLiteral("grafiki"), QStringLiteral("grafiki")).remove(QStringLiteral("picture")); }

    // ---- file names ---------------------------------------------------------------

    void suffixRules_data()
    {
        // The rows together state the rule. A known suffix on the file's own name, in any letter
        // case, decides the format and the name stays as typed; otherwise the filter decides and
        // its suffix is appended. So "x.JPEG" stays a JPEG under the BMP filter, while "x.txt"
        // under the SVG filter becomes "x.txt.svg".
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<Format>("format");
        // The filter texts are taken from the format table, so rewording a filter does not break
        // these rows.
        const auto filter = [](Format f) { return ChartPicture::info(f).filter; };
        QTest::newRow("no suffix: the filter's, PNG") << "x" << filter(Format::Png) << "x.png" << Format::Png;
        QTest::newRow("no suffix: the filter's, JPEG") << "x" << filter(Format::Jpeg) << "x.jpg" << Format::Jpeg;
        QTest::newRow("no suffix: the filter's, BMP") << "x" << filter(Format::Bmp) << "x.bmp" << Format::Bmp;
        QTest::newRow("no suffix: the filter's, SVG") << "x" << filter(Format::Svg) << "x.svg" << Format::Svg;
        QTest::newRow("no suffix: the filter's, PDF") << "x" << filter(Format::Pdf) << "x.pdf" << Format::Pdf;
        QTest::newRow("the filter's suffix typed: not doubled")
            << "x.svg" << filter(Format::Svg) << "x.svg" << Format::Svg;
        QTest::newRow("typed suffix wins over the filter") << "x.pdf" << filter(Format::Png) << "x.pdf" << Format::Pdf;
        QTest::newRow("typed upper case, kept as typed") << "x.JPEG" << filter(Format::Bmp) << "x.JPEG" << Format::Jpeg;
        QTest::newRow("mixed case") << "x.Png" << filter(Format::Svg) << "x.Png" << Format::Png;
        QTest::newRow("both JPEG suffixes") << "x.jpg" << filter(Format::Jpeg) << "x.jpg" << Format::Jpeg;
        QTest::newRow("unknown suffix: the filter's appended")
            << "x.txt" << filter(Format::Svg) << "x.txt.svg" << Format::Svg;
        // The dot already typed is used: the name becomes "x.pdf", not "x..pdf".
        QTest::newRow("a trailing dot") << "x." << filter(Format::Pdf) << "x.pdf" << Format::Pdf;
        QTest::newRow("suffix without its dot") << "xpng" << filter(Format::Png) << "xpng.png" << Format::Png;
        QTest::newRow("a folder's suffix does not count")
            << "/tmp/d.png/chart" << filter(Format::Bmp) << "/tmp/d.png/chart.bmp" << Format::Bmp;
        QTest::newRow("full path, Cyrillic")
            << "/home/u/График" << filter(Format::Jpeg) << "/home/u/График.jpg" << Format::Jpeg;
        QTest::newRow("no filter known: PNG") << "x" << QString() << "x.png" << Format::Png;
    }
    void suffixRules()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(Format, format);
        const ChartPicture::Target target = ChartPicture::target(chosen, filter);
        QCOMPARE(target.fileName, written);
        QCOMPARE(target.format, format);
    }

    void dialogFilterNamesEveryFormatOnce()
    {
        // Two semicolons are what Qt's file dialogs expect between filters, so the split gives one
        // entry per line of the dialog's list.
        const QStringList lines = ChartPicture::dialogFilter().split(QStringLiteral(";;"));
        QCOMPARE(lines.size(), qsizetype(ChartPicture::formats().size()));
        for (const ChartPicture::FormatInfo &f : ChartPicture::formats()) {
            // There and back: a filter or key shared by two formats could lead to just one of
            // them, and the other would fail here.
            QCOMPARE(ChartPicture::formatOfFilter(f.filter), std::optional<Format>(f.format));
            QCOMPARE(ChartPicture::formatOfKey(f.key), std::optional<Format>(f.format));
            // The filter's patterns are the suffixes the names are told by.
            for (const QString &suffix : f.suffixes)
                QVERIFY2(f.filter.contains(QStringLiteral("*.") + suffix), qPrintable(f.filter));
        }
        // The order matters as well as the values: the test of the real dialog picks 4× by its
        // index, 2.
        QCOMPARE(ChartPicture::scales(), (QList<int> { 1, 2, 4 }));
    }

    // ---- pixels -------------------------------------------------------------------

    void pixelFormatsOpenAtTheirScale_data()
    {
        QTest::addColumn<Format>("format");
        // The name QImageReader gives to what it finds in the file, which for JPEG is "jpeg"
        // whichever suffix the file has.
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<int>("scale");
        for (int scale : ChartPicture::scales()) {
            QTest::addRow("PNG %d×", scale) << Format::Png << QByteArray("png") << scale;
            QTest::addRow("JPEG %d×", scale) << Format::Jpeg << QByteArray("jpeg") << scale;
            QTest::addRow("BMP %d×", scale) << Format::Bmp << QByteArray("bmp") << scale;
        }
    }
    void pixelFormatsOpenAtTheirScale()
    {
        QFETCH(Format, format);
        QFETCH(QByteArray, reader);
        QFETCH(int, scale);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        const QString path = m_dir.filePath(QStringLiteral("chart.") + ChartPicture::info(format).suffixes.front());
        ChartPicture::save(chart, { path, format }, scale);

        QImageReader file(path);
        QCOMPARE(file.format(), reader);
        const QImage saved = file.read();
        // At 4× the 640 by 560 chart has to come out as 2560 by 2240 pixels.
        QCOMPARE(saved.size(), chart.size() * scale);
        // The same drawing at every scale: shrunk back, it is the chart as the
        // screen shows it (JPEG's own loss and the finer text aside).
        const QImage screen = chart.toImage();
        // At 1× this changes nothing, so PNG and BMP are compared with the screen pixel by pixel.
        // At 2× and 4× the smooth transformation averages the extra pixels.
        const QImage shrunk = saved.scaled(chart.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = meanDifference(shrunk, screen);
        // The strict limit applies to PNG and BMP at 1×, which lose nothing: over 640 × 560 × 3 =
        // 1,075,200 channel values, 0.001 lets the differences add up to about 1,075. All other
        // rows get 3 of 255.
        QVERIFY2(
            difference < (scale == 1 && format != Format::Jpeg ? 0.001 : 3.0), qPrintable(QString::number(difference)));
        // Printed, a scaled picture keeps the chart's size on paper.
        QVERIFY(std::abs(saved.dotsPerMeterX() - screen.dotsPerMeterX() * scale) <= scale);
    }

    void scaledPictureIsSharper()
    {
        // Drawn at 4×, a one-pixel line is a quarter as wide as the chart's
        // pixel: the picture has more distinct edges, not enlarged ones.
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        const QImage four = ChartPicture::image(chart, 4);
        // scaled() without a mode repeats pixels, so this is what a plain enlargement looks like.
        // Had image() merely blown up the screen's picture the same way, the difference would be
        // 0.
        const QImage enlarged = chart.toImage().scaled(four.size());
        QVERIFY(meanDifference(four, enlarged) > 1.0);
    }

    // ---- drawings -----------------------------------------------------------------

    void svgIsADrawingOfTheChart_data()
    {
        QTest::addColumn<bool>("backWall");
        QTest::addColumn<bool>("view3D");
        QTest::newRow("2D") << false << false;
        QTest::newRow("2D with the back wall picture") << true << false;
        QTest::newRow("3D with the back wall picture") << true << true;
    }
    void svgIsADrawingOfTheChart()
    {
        QFETCH(bool, backWall);
        QFETCH(bool, view3D);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        // The wall goes in after fill(), so that both kinds of row start from the same chart and
        // differ in this picture alone.
        if (backWall)
            view.document.setBackWall(pictureFile(checker()));
        view.document.setView3D(view3D);
        const QByteArray bytes = ChartPicture::encode(chart, Format::Svg);
        // The name tells the row, for instance "chart-3d-wall.svg", so that rows do not overwrite
        // each other in the folder of kept files.
        keep(QStringLiteral("chart-%1%2.svg").arg(view3D ? "3d" : "2d", backWall ? "-wall" : ""), bytes);

        const SvgContents svg = readSvg(bytes);
        QCOMPARE(svg.viewBox, QStringLiteral("0 0 640 560"));
        QCOMPARE(svg.width, QStringLiteral("640"));
        QCOMPARE(svg.height, QStringLiteral("560"));
        // Each graph's line is one path through all its points.
        const QStringList blue = svg.pathsByStroke.value(Blue.name());
        const QStringList green = svg.pathsByStroke.value(Green.name());
        // The sizes are checked before the first elements are used: a colour not found gives an
        // empty list, and QCOMPARE leaves the test before blue[0] or green[0] is reached.
        QCOMPARE(blue.size(), 1);
        QCOMPARE(green.size(), 1);
        // vertices() counts the M and L commands, so the line must be made of straight pieces: one
        // M and five L for the six points of graph 1. A line cut into several paths has already
        // failed above.
        QCOMPARE(vertices(blue[0]), int(Points1.size()));
        QCOMPARE(vertices(green[0]), int(Points2.size()));
        // Markers are drawn (a shadow and a face each), not pictures; the
        // back wall picture is the one picture there is.
        QCOMPARE(svg.ellipses, 2 * int(Points1.size() + Points2.size()) + int(Points1.size() + Points2.size()));
        QCOMPARE(svg.images, backWall ? 1 : 0);
        // Texts are texts.
        for (const QString &text : { Title, QStringLiteral("Подпись внизу"), QStringLiteral("Время"),
                 QStringLiteral("Путь"), QStringLiteral("График1") })
            QVERIFY2(svg.texts.contains(text), qPrintable(text + QStringLiteral(" in ") + svg.texts.join('|')));

        // Drawn by an SVG reader, it is the chart as the screen shows it.
        QSvgRenderer reader(bytes);
        QVERIFY(reader.isValid());
        QCOMPARE(reader.defaultSize(), chart.size());
        // RGB32 has no transparency, and a new QImage holds undefined pixels, so the white fill
        // makes sure that parts the SVG leaves unpainted have a known colour.
        QImage drawn(chart.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is compared.
            QPainter painter(&drawn);
            reader.render(&painter);
        }
        // The limit is wider than for pixel formats because two different renderers are compared
        // here, and they smooth edges and place text a little differently.
        const double difference = meanDifference(drawn, chart.toImage());
        QVERIFY2(difference < 3.5, qPrintable(QString::number(difference)));
    }

    void pdfIsADrawingOfTheChart_data()
    {
        QTest::addColumn<bool>("backWall");
        QTest::newRow("plain") << false;
        QTest::newRow("with the back wall picture") << true;
    }
    void pdfIsADrawingOfTheChart()
    {
        QFETCH(bool, backWall);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        if (backWall)
            view.document.setBackWall(pictureFile(checker()));
        const QString path = m_dir.filePath(QStringLiteral("chart.pdf"));
        ChartPicture::save(chart, { path, Format::Pdf });
        // For the plain row, with no folder set for kept files, keep() writes to the very file
        // that is read here. That works because the lambda has read all the bytes and closed the
        // file before keep() opens it for writing, which empties it.
        keep(backWall ? QStringLiteral("chart-wall.pdf") : QStringLiteral("chart.pdf"), [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());

        // The page is the chart: its pixels at the screen's resolution.
        const QSizeF page = pdfPageSize(path);
        // A point is 1/72 inch. At 96 dots per inch the factor is 0.75, and the 640 by 560 chart
        // becomes a page of 480 by 420 points. The check allows one point for rounding.
        const qreal points = 72.0 / chart.logicalDpiX();
        QVERIFY2(std::abs(page.width() - 640 * points) < 1 && std::abs(page.height() - 560 * points) < 1,
            qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
        const QString text = pdfText(path);
        for (const QString &t : { Title, QStringLiteral("Подпись внизу"), QStringLiteral("Время"),
                 QStringLiteral("График1"), QStringLiteral("График2") })
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" in ") + text));
        // No screenshot inside: only the back wall picture is a picture.
        QCOMPARE(pdfImageCount(path), backWall ? 1 : 0);
    }

    void drawingsKeepEveryPointOfALine_data()
    {
        QTest::addColumn<Format>("format");
        // The counts lie on both sides of the 200,000 points from which a line is thinned: 100,000
        // must come through whole, 300,000 must not.
        QTest::addColumn<int>("count");
        QTest::newRow("SVG, 1e5 points") << Format::Svg << 100000;
        QTest::newRow("PDF, 1e5 points") << Format::Pdf << 100000;
        QTest::newRow("SVG, 3e5 points") << Format::Svg << 300000;
    }
    void drawingsKeepEveryPointOfALine()
    {
        // A drawing is zoomed into: its line goes through every point, not
        // through the four a pixel column of the screen keeps. Past 200,000
        // points it is thinned, to a tenth of a pixel.
        QFETCH(Format, format);
        QFETCH(int, count);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        // A slow sine with a saw of seven steps on top, from 0 to 0.30. Neighbouring points are
        // thus not in one straight line, and dropping some of them would change the drawing.
        QList<QPointF> dense;
        for (int i = 0; i < count; ++i)
            dense << QPointF(i * 0.001, std::sin(i * 0.01) + (i % 7) * 0.05);
        view.show(GraphKind::Free1, listOf(dense, 0xFFDC143C));
        // Markers are switched off because 100,000 of them would add to the PDF's size, which is
        // taken below as the measure of the line alone.
        view.changeLooks([](ChartLooks &looks) { looks.markers = false; });
        // Four vertices for each of the 640 pixel columns and a few to spare: 2,576. A path of
        // about this length would mean that the drawing got the screen's thinned line.
        const int screenLimit = 4 * 640 + 16;
        if (format == Format::Svg) {
            const SvgContents svg = readSvg(ChartPicture::svg(chart));
            const QStringList blue = svg.pathsByStroke.value(Blue.name());
            QCOMPARE(blue.size(), 1);
            if (count <= 200000) {
                QCOMPARE(vertices(blue[0]), count);
            } else {
                // The thinned line has to stay well above the screen's, over 3 × 2,576 = 7,728
                // vertices, and still have fewer than the 300,000 points given.
                QVERIFY2(vertices(blue[0]) > 3 * screenLimit && vertices(blue[0]) < count,
                    qPrintable(QString::number(vertices(blue[0]))));
            }
            QCOMPARE(svg.images, 0);
        } else {
            // The PDF's stream is compressed: its size tells how many vertices it holds.
            const QByteArray every = ChartPicture::pdf(chart);
            // For 100,000 points the limit is 160,000 bytes, or 1.6 bytes per vertex after
            // compression. The 2,576 vertices of a screen line would need some 62 bytes each to
            // reach it.
            QVERIFY2(every.size() > 16 * count / 10, qPrintable(QString::number(every.size())));
            // The file is closed when the lambda returns, as f goes out of scope, so the bytes are
            // on disk before pdfimages opens it.
            QCOMPARE(pdfImageCount([&] {
                const QString path = m_dir.filePath(QStringLiteral("dense.pdf"));
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(every);
                return path;
            }()), 0);
        }
        // The screen keeps its thinning.
        QVERIFY(chart.toImage().size() == chart.size());
    }

    void pictureLegendShowsItsFirstLinesAndCountsTheRest()
    {
        // The screen scrolls a long legend; a picture shows its lines from the
        // first, no scroll bar, and the number of points left out.
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        QList<QPointF> many;
        for (int i = 0; i < 120; ++i)
            many << QPointF(i, i % 10);
        view.show(GraphKind::Free1, listOf(many, 0xFFDC143C));
        // Scrolled on purpose: a picture that took over the screen's position would not begin with
        // the first line. The two checks below make sure that the legend really overflows and
        // really is scrolled, or the rest would prove nothing.
        chart.scrollLegend(30);
        const LegendLayout screen = chart.currentLayout().legend;
        QVERIFY(!screen.scrollBar.isEmpty());
        QVERIFY(chart.legendFirstLine() > 0);

        const SvgContents svg = readSvg(ChartPicture::svg(chart));
        // The rows from the first: numbers 1 … k, then "… ещё" the rest.
        int shown = 0;
        // Counts up from 1 and stops at the first number that no text in the picture consists of.
        // contains() compares whole texts, so "1" is not found inside "12".
        while (svg.texts.contains(QString::number(shown + 1)))
            ++shown;
        QVERIFY2(shown > 3, qPrintable(svg.texts.join('|')));
        // The summary counts the lines left out over both graphs: 120 + 4 points less those shown.
        // With 20 shown it would have to speak of 104.
        const QString rest = legendSummary(120 + qsizetype(Points2.size()) - shown);
        QVERIFY2(svg.texts.contains(rest), qPrintable(rest + QStringLiteral(" in ") + svg.texts.join('|')));
        QCOMPARE(legendSummary(999924), QStringLiteral("… ещё 999\u00A0924"));

        // Every pixel format alike: where the screen has its scroll bar, the
        // picture has nothing dark.
        const QImage picture = ChartPicture::image(chart).convertToFormat(QImage::Format_RGB32);
        const QImage onScreen = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Gives the lowest grey value in the rectangle, from 0 for black to 255 for white. The
        // loops include bottom() and right(), which in a QRect are the last pixels inside it.
        const auto darkest = [](const QImage &image, const QRect &r) {
            int d = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    d = std::min(d, qGray(image.pixel(x, y)));
            return d;
        };
        const QRect bar = screen.scrollBar.toAlignedRect();
        // First the screen must show something dark there; without this check a wrong rectangle
        // would let the next line pass. The gap between 0x80 and 0xA0 keeps a middling grey from
        // counting as either.
        QVERIFY(darkest(onScreen, bar) < 0x80);
        QVERIFY(darkest(picture, bar) > 0xA0);
    }

    void unwritableFileSaysSoAndLeavesNothing()
    {
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        fill(view);
        const QString path = m_dir.filePath(QStringLiteral("missing folder/chart.svg"));
        try {
            ChartPicture::save(chart, { path, Format::Svg });
            QFAIL("saved into a missing folder");
        } catch (const AppError &e) {
            // Only the start of the message is compared, up to the colon after the path, because
            // the reason that follows may differ between systems.
            QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сохранить рисунок в файл \"%1\": ").arg(path)),
                qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // ---- drawn on another thread --------------------------------------------------

    // A snapshot of the chart, drawn on another thread while the chart
    // itself changes, gives the file the chart gave when the snapshot was
    // taken, in every format and scale.
    void snapshotDrawnElsewhereIsTheChartAsItWas_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("scale");
        // Formats that take a scale get a row for each scale, the drawings a single row at 1.
        for (const ChartPicture::FormatInfo &f : ChartPicture::formats())
            for (int scale : f.scaled ? ChartPicture::scales() : QList<int> { 1 })
                QTest::addRow("%s %d×", qPrintable(f.key), scale) << f.format << scale;
    }
    void snapshotDrawnElsewhereIsTheChartAsItWas()
    {
        QFETCH(Format, format);
        QFETCH(int, scale);
        ChartOnDocument view;
        fill(view);
        // The back wall picture and the marks are switched on so that the snapshot has more to
        // carry over than lines and texts.
        view.changeLooks([](ChartLooks &looks) {
            looks.backWall = pictureFile(checker());
            looks.marks = true;
        });
        const GraphChart &chart = view.chart;
        // The expected bytes and the snapshot are both taken before the chart changes, and nothing
        // may come between them: the comparison holds only if both saw the same state.
        const QByteArray before = ChartPicture::encode(chart, format, scale);
        const std::unique_ptr<GraphChart> copy = chart.snapshot();
        QByteArray drawn;
        // The worker writes to drawn and reads copy by reference, so both must live until join(),
        // and drawn must not be looked at before then.
        std::thread worker([&] { drawn = ChartPicture::encode(*copy, format, scale); });
        // Meanwhile the document goes on: other points, another title, 3D.
        view.show(GraphKind::Free1, listOf(Points2, 0xFF000000));
        view.document.setTitle({ QStringLiteral("Другой") });
        view.changeLooks([](ChartLooks &looks) { looks.view3D = true; });
        // No check that can leave the test may stand between the thread's start and this line:
        // destroying a std::thread that has not been joined ends the whole program.
        worker.join();
        if (format == Format::Pdf) {
            // The file's own creation time and identity aside: the same pages.
            const auto stripped = [](QByteArray bytes) {
                // Removes the parts that differ between two runs over the same pages: the file's
                // ID, its creation date, and the uuid and time stamps. Latin-1 turns each byte
                // into one character, so compressed streams go through the comparison unharmed.
                static const QRegularExpression stamps(QStringLiteral(
                    "/ID \\[[^\\]]*\\]|/CreationDate \\([^)]*\\)|uuid:[0-9a-fA-F-]+|\\d{4}-\\d\\d-\\d\\dT[0-9:.+-]+Z?"));
                return QString::fromLatin1(bytes).remove(stamps);
            };
            QCOMPARE(stripped(drawn), stripped(before));
        } else if (ChartPicture::info(format).scaled) {
            // The decoded pictures are compared, not the files' bytes. The SVG in the last branch
            // must match byte for byte.
            QCOMPARE(QImage::fromData(drawn), QImage::fromData(before));
        } else {
            QCOMPARE(drawn, before);
        }
    }

    // A save stopped before the drawing, after it, or between blocks of a
    // large file leaves a file of that name as it was and nothing beside it;
    // the bytes written are told as they go.
    void stoppedSaveLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("stopAfter"); // progress reports before the stop; -1: after the last
        QTest::newRow("PNG, before drawing") << Format::Png << 0;
        QTest::newRow("BMP 4×, midway through the bytes") << Format::Bmp << 2;
        QTest::newRow("BMP 4×, after the last block") << Format::Bmp << -1;
        QTest::newRow("PDF, after the last block") << Format::Pdf << -1;
    }
    void stoppedSaveLeavesTheFileAsItWas()
    {
        QFETCH(Format, format);
        QFETCH(int, stopAfter);
        ChartOnDocument view;
        fill(view);
        const GraphChart &chart = view.chart;
        // BMP is saved at 4× to get a file of many blocks, so that a stop after two reports falls
        // in the middle. At three bytes a pixel, 2560 by 2240 pixels would make 17,203,200 bytes,
        // or 17 blocks.
        const int scale = format == Format::Bmp ? 4 : 1;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("график.") + ChartPicture::info(format).suffixes.front());
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("прежний рисунок");
        old.close();
        const qsizetype bytes = ChartPicture::encode(chart, format, scale).size();
        // Blocks of 1 MiB, rounded up: 1,048,576 bytes are one block, one byte more makes two.
        const qsizetype blocks = (bytes + (1 << 20) - 1) >> 20;
        // -1 becomes the number of blocks, so the stop is asked for once as many reports have come
        // as there are blocks. The save must still give up then, with all the data handed over but
        // the old file not yet replaced.
        if (stopAfter < 0)
            stopAfter = int(blocks);
        QList<QPair<qint64, qint64>> told;
        // The first function answers whether to stop, the second records the progress. Because the
        // answer depends on the number of reports, the stop comes at an exact place without any
        // timing; with stopAfter 0 it is yes from the first question.
        const JobControl job { [&] { return told.size() >= stopAfter; },
            [&](qint64 done, qint64 total) { told.append({ done, total }); } };
        const std::unique_ptr<GraphChart> copy = chart.snapshot();
        bool stopped = false;
        try {
            ChartPicture::save(*copy, { path, format }, scale, &job);
        } catch (const JobCancelled &) {
            stopped = true;
        }
        QVERIFY(stopped);
        // Exactly this many reports means that the save asked again after the last one and went no
        // further.
        QCOMPARE(int(told.size()), stopAfter);
        for (const auto &[done, total] : told)
            QVERIFY(total == bytes && done < total);
        // Hidden and system files are listed too, so a temporary file left beside the target would
        // be seen.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QFileInfo(path).fileName() });
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("прежний рисунок"));
    }

    // ---- the window ---------------------------------------------------------------

    void saveAsCommandRemembersFolderFormatAndScale()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QVERIFY(showTwoPoints(f));
        ScriptedPrompts &prompts = f.prompts();

        // First time: the home folder, PNG at 1×; the scale is for pixels only.
        prompts.pictureAnswers << std::nullopt;
        // The scripted prompts take their answer from the queue, so it has to be put there before
        // the command runs. An empty answer stands for a cancelled dialog, after which neither a
        // message nor an error may appear.
        w.SaveChartAs->trigger();
        QCOMPARE(prompts.pictureDialogs.size(), 1);
        Prompts::PictureDialog first = prompts.pictureDialogs[0];
        QCOMPARE(first.file.directory, QDir::homePath());
        QCOMPARE(first.file.filter, ChartPicture::dialogFilter());
        QCOMPARE(first.selectedFilter, ChartPicture::info(Format::Png).filter);
        QCOMPARE(first.scale, 1);
        QCOMPARE(first.scales, ChartPicture::scales());
        QVERIFY(first.scaledFilters.contains(ChartPicture::info(Format::Jpeg).filter));
        QVERIFY(!first.scaledFilters.contains(ChartPicture::info(Format::Svg).filter));
        QVERIFY(prompts.informations.isEmpty() && prompts.errors.isEmpty());

        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("график"));
        prompts.pictureAnswers << Prompts::PictureChoice { chosen, ChartPicture::info(Format::Jpeg).filter, 2 };
        w.SaveChartAs->trigger();
        // The name was given without a suffix, so the JPEG filter supplies it, and the message
        // must name the file as written, not as typed.
        const QString written = chosen + QStringLiteral(".jpg");
        QCOMPARE(prompts.errors, QStringList());
        QCOMPARE(prompts.informations, QStringList { QStringLiteral("Файл: \"%1\" сохранён.").arg(written) });
        QCOMPARE(QImageReader(written).size(), w.Chart1->size() * 2);
        // No override cursor may be left after the command, or the application would go on showing
        // it.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // Next time: that folder, JPEG, 2×.
        prompts.pictureAnswers << std::nullopt;
        w.SaveChartAs->trigger();
        const Prompts::PictureDialog second = prompts.pictureDialogs.last();
        QCOMPARE(second.file.directory, dir.path());
        QCOMPARE(second.selectedFilter, ChartPicture::info(Format::Jpeg).filter);
        QCOMPARE(second.scale, 2);

        // A typed suffix wins over the filter; a drawing takes no scale.
        prompts.pictureAnswers << Prompts::PictureChoice { dir.filePath(QStringLiteral("g.SVG")),
            ChartPicture::info(Format::Png).filter, 4 };
        w.SaveChartAs->trigger();
        // The earlier file does not match "g*", as its name begins with a Cyrillic letter. The one
        // match shows that the typed suffix was kept in its case and that no ".png" was added.
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("g*") }, QDir::Files), QStringList { "g.SVG" });
        QCOMPARE(QSvgRenderer(dir.filePath(QStringLiteral("g.SVG"))).defaultSize(), w.Chart1->size());
        prompts.pictureAnswers << std::nullopt;
        w.SaveChartAs->trigger();
        // What is remembered is the format written, SVG, not the PNG filter chosen in the dialog.
        // The scale stays at the 2 of the JPEG, since the 4 given along with a drawing had no use.
        QCOMPARE(prompts.pictureDialogs.last().selectedFilter, ChartPicture::info(Format::Svg).filter);
        QCOMPARE(prompts.pictureDialogs.last().scale, 2);

        // A file that cannot be written: the message, and nothing else.
        prompts.pictureAnswers << Prompts::PictureChoice { dir.filePath(QStringLiteral("нет/g.png")),
            ChartPicture::info(Format::Png).filter, 1 };
        w.SaveChartAs->trigger();
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].startsWith(QStringLiteral("Не удалось сохранить рисунок в файл")),
            qPrintable(prompts.errors[0]));

        // "Сохранить в bmp" is still there, and the new item stands beside it.
        const QList<QAction *> items = w.MenuItem_Save->actions();
        QCOMPARE(items.indexOf(w.SaveChartAs), items.indexOf(w.СохрВBMP) + 1);
        QCOMPARE(w.СохрВBMP->objectName(), QStringLiteral("СохрВBMP"));
    }

    void realDialogGivesFileFilterAndScale()
    {
        // Qt's own dialog with the scale box: typed name, chosen filter, 4×.
        QWidget parent;
        QtPrompts prompts(&parent);
        Prompts::PictureDialog dialog;
        dialog.file.directory = m_dir.path();
        dialog.file.fileName = QStringLiteral("График");
        dialog.file.filter = ChartPicture::dialogFilter();
        dialog.selectedFilter = ChartPicture::info(Format::Svg).filter;
        dialog.scales = ChartPicture::scales();
        dialog.scale = 2;
        dialog.scaledFilters = { ChartPicture::info(Format::Png).filter };
        bool scaleWasOff = false;
        // savePicture() does not return until the dialog is closed, so the dialog has to be worked
        // from inside its own event loop. The timer is set before the call and fires as soon as
        // that loop runs.
        QTimer::singleShot(0, &parent, [&] {
            auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto *scale = box->findChild<QComboBox *>(QStringLiteral("PictureScale"));
            QVERIFY(scale);
            QCOMPARE(scale->currentText(), QStringLiteral("2×"));
            scaleWasOff = !scale->isEnabled(); // SVG: a drawing
            box->selectNameFilter(ChartPicture::info(Format::Png).filter);
            // Selecting a filter from code does not send the signal that a user's choice does, and
            // the scale box is switched on by that signal. It is therefore sent by hand.
            emit box->filterSelected(ChartPicture::info(Format::Png).filter);
            QVERIFY(scale->isEnabled());
            scale->setCurrentIndex(2);
            box->findChild<QLineEdit *>()->setText(QStringLiteral("снимок"));
            static_cast<QDialog *>(box)->accept(); // QFileDialog hides it
        });
        const std::optional<Prompts::PictureChoice> choice = prompts.savePicture(dialog);
        QVERIFY(choice);
        QVERIFY(scaleWasOff);
        // The dialog gives the name as typed, without a suffix; completing it is left to
        // ChartPicture::target().
        QCOMPARE(choice->fileName, m_dir.filePath(QStringLiteral("снимок")));
        QCOMPARE(choice->filter, ChartPicture::info(Format::Png).filter);
        QCOMPARE(choice->scale, 4);
    }

    void copyPutsPictureAndSvgOnTheClipboard()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QVERIFY(showTwoPoints(f));
        // Puts a known text on the clipboard, so that an image found there later must come from
        // the chart and not from an earlier test.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // Ctrl+C in a text box copies text, not the chart.
        w.freeForm().НазвГраф1->setFocus();
        QTest::keyClick(w.freeForm().НазвГраф1, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!QApplication::clipboard()->mimeData()->hasImage());

        // The same keys are sent again, and this time the focus decides that they mean the chart.
        w.Chart1->setFocus();
        QTest::keyClick(w.Chart1, Qt::Key_C, Qt::ControlModifier);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY(data->hasImage());
        QVERIFY(data->hasFormat(ChartPicture::SvgMimeType));
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QCOMPARE(image.size(), w.Chart1->size());
        // Both sides are converted to RGB32 first, because pictures in different pixel formats
        // would not compare as equal even if they look the same.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
            w.Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32));
        QSvgRenderer svg(data->data(ChartPicture::SvgMimeType));
        QVERIFY(svg.isValid());
        QCOMPARE(svg.defaultSize(), w.Chart1->size());
        QCOMPARE(f.prompts().errors, QStringList());
    }

    void printPreviewShowsTheChartOnALandscapePage()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QVERIFY(showTwoPoints(f));
        w.document().setTitle({ Title });

        QTest::keyClick(w.Chart1, Qt::Key_P, Qt::ControlModifier);
        // The preview is looked up by object name among the window's children. It can be examined
        // right after the key press because it does not block: the call that opened it has already
        // returned.
        auto *dialog = w.findChild<QPrintPreviewDialog *>(QStringLiteral("PrintPreview"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(preview);
        QCOMPARE(preview->pageCount(), 1);
        QCOMPARE(preview->orientation(), QPageLayout::Landscape);
        // The page as the preview shows it holds the chart: its red frame.
        const QImage shown = preview->grab().toImage();
        // Searches for one clearly red pixel, with red above 150 and green and blue below 90, and
        // stops at the first. An empty page has none.
        bool frame = false;
        for (int y = 0; y < shown.height() && !frame; ++y)
            for (int x = 0; x < shown.width() && !frame; ++x) {
                const QColor c = shown.pixelColor(x, y);
                frame = c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        QVERIFY(frame);

        // Printed to a PDF file, as on a machine without printers.
        const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
        if (QPrinterInfo::availablePrinters().isEmpty())
            QCOMPARE(dialog->printer()->outputFormat(), QPrinter::PdfFormat);
        // Set on machines with printers too, so that the test writes a file and no paper comes
        // out. Format and file name must be in place before print() is called.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        preview->print();
        // As with the chart's own PDF, the file is read completely before keep() may write to the
        // same path.
        keep(QStringLiteral("printed.pdf"), [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        const QSizeF page = pdfPageSize(path);
        QVERIFY2(
            page.width() > page.height(), qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
        QVERIFY2(pdfText(path).contains(Title), qPrintable(pdfText(path)));
        QCOMPARE(pdfImageCount(path), 0);
        QCOMPARE(f.prompts().errors, QStringList());
        dialog->close();
    }

    void contextMenuOnARightClickNotOnADrag()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QVERIFY(showTwoPoints(f));
        // The mouse events are sent to the native window, not to the chart widget, so that Qt
        // finds the widget under the pointer itself, as with a real mouse. The positions are
        // therefore in the window's coordinates.
        QWindow *window = w.windowHandle();
        // Starts from the middle of the plot and moves 3 pixels right and 60 down. The same place
        // is used for the drag and for both clicks.
        const QPoint empty = w.Chart1->mapTo(&w, w.Chart1->currentLayout().plot.center().toPoint() + QPoint(3, 60));

        // A right drag moves the view and opens nothing.
        const AxisRange before = w.Chart1->xRange();
        QTest::mousePress(window, Qt::RightButton, {}, empty);
        QTest::mouseMove(window, empty + QPoint(40, 0));
        QTest::mouseRelease(window, Qt::RightButton, {}, empty + QPoint(40, 0));
        // Lets anything the release has queued take effect, so that a menu opened late would be
        // caught by the next check.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(w.Chart1->xRange().lo != before.lo);

        // A right click opens the chart's menu (its loop runs inside the click).
        QList<QAction *> shown;
        QTimer watch;
        // While the menu is open, its loop holds up the test inside mouseClick(), so something
        // must close it from within. The timer looks every 10 ms, copies the actions for the
        // checks below and then closes the menu, which lets the click return.
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = menu->actions();
                menu->close();
            }
        });
        watch.start();
        QTest::mouseClick(window, Qt::RightButton, {}, empty);
        QTRY_VERIFY(!shown.isEmpty());
        watch.stop();
        QVERIFY(shown.contains(w.CopyChart));
        QVERIFY(shown.contains(w.PasteChartPoints));
        QVERIFY(shown.contains(w.SaveChartAs));
        QVERIFY(shown.contains(w.PrintChart));

        // "Вставить точки" takes the clipboard's columns into graph 1.
        QApplication::clipboard()->setText(QStringLiteral("x\ty\n5\t1\n7\t3\n"));
        // The heading line "x, y" is not taken as a point: the two already there and the two
        // pasted make four, and the last is (7, 3).
        w.PasteChartPoints->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 4);
        QCOMPARE(w.Chart1->graph1()->points().last(), QPointF(7, 3));
        QCOMPARE(f.prompts().errors, QStringList());

        // The chart takes presses again after the menu.
        QVERIFY(!QApplication::activePopupWidget());
        // A press swallowed by a menu still open, or one that opened it again, would leave a popup
        // behind.
        QTest::mouseClick(window, Qt::LeftButton, {}, empty);
        QVERIFY(!QApplication::activePopupWidget());
    }
};

// Supplies main() with an application object and runs the slots above. The moc output is included
// after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestChartPicture)
#include "tst_chart_picture.moc"
