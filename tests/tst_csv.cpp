// Points as text: CSV export and import of both graphs, the dialects that
// spreadsheets write, bad lines and values out of range, the order points are
// placed in, the file dialogs, and pasting.
#include "TestSupport.h"

#include "export/PointsCsv.h"
#include "formulas/Functions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>

namespace {

// Compares doubles by representation, where == would not do: 0.0 and -0.0 are equal as numbers but
// give sixteen zeros and 8000000000000000. Padding to 16 digits keeps the strings the same length;
// 1.0 gives 3ff0000000000000.
QString hexBits(double v)
{
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return QStringLiteral("%1").arg(b, 16, 16, QLatin1Char('0'));
}

// Each entry as "bits of X, bits of Y, colour": equal only when bit-exact.
QStringList bitsOf(const PointList &list)
{
    // One string per entry, so a failed QCOMPARE of two lists names the first index at which they
    // differ.
    QStringList out;
    for (const TPointG &p : list)
        out << hexBits(p.Koordin_X) + QLatin1Char(' ') + hexBits(p.Koordin_Y) + QLatin1Char(' ')
                + QString::fromLatin1(PointsCsv::formatColor(p.Cvet));
    return out;
}

// Rows as "x y colour" ("-" for none), numbers in their written form.
QString describe(const std::vector<PointsCsv::Row> &rows)
{
    // Two rows without colour give "1 2 -|3 4 -", and no rows give an empty string. The colour is
    // looked at only when hasColor is set, so a row without one cannot pass for a row with colour
    // 0.
    QStringList out;
    for (const PointsCsv::Row &r : rows)
        out << QString::fromLatin1(PointsCsv::formatNumber(r.x) + ' ' + PointsCsv::formatNumber(r.y) + ' '
            + (r.hasColor ? PointsCsv::formatColor(r.cvet) : QByteArray("-")));
    return out.join(QLatin1Char('|'));
}

// Sets nothing in the stamp but the colour, so the texts of the record stay empty;
// importedRecordsShareOneTextSet relies on that. addRowsMatchesFindInsertIndex relies on the
// default colour being the one it gives to addRows.
PointRecord record(double x, double y, qint32 cvet = qint32(0xFFDC143C))
{
    PointStamp stamp;
    stamp.color = cvet;
    return makePoint(x, y, stamp);
}

// Hands out a reference to the document's own list, so a caller that keeps it sees later clearing
// and importing. Any number but 1 means graph 2, and callers write 3 - graph for the other one: 3
// - 1 = 2, 3 - 2 = 1.
const PointList &listOf(TForm_Glavn &w, int graph)
{
    return graph == 1 ? w.document().points(GraphKind::Free1) : w.document().points(GraphKind::Free2);
}

ChartGraph *seriesOf(TForm_Glavn &w, int graph)
{
    return graph == 1 ? w.Chart1->graph1() : w.Chart1->graph2();
}

void redraw(TForm_Glavn &w, int graph)
{
    graph == 1 ? w.RedrawGraph1() : w.RedrawGraph2();
}

// Prepares input, so a failure or a short write ends the whole run through qFatal instead of
// letting a test go on with a wrong file. Returning the path lets the call stand as an argument of
// importFile or readFile.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The answer has to be queued before the action runs, because the file dialog is asked for while
// trigger() is working. An action triggered with no answer queued counts as cancelled, which
// dialogsStartAtHomeThenInTheLastFolder uses.
void importFile(WindowFixture &f, int graph, const QString &path)
{
    f.prompts().openAnswers << path;
    (graph == 1 ? f.window().MenuItem_csv_import_1 : f.window().MenuItem_csv_import_2)->trigger();
}

// Queues the name first, as importFile does. The path is what the user would type, so it may lack
// the suffix: the file then written is path + ".csv".
void exportFile(WindowFixture &f, int graph, const QString &path)
{
    f.prompts().saveAnswers << path;
    (graph == 1 ? f.window().MenuItem_csv_export_1 : f.window().MenuItem_csv_export_2)->trigger();
}

// The records of a list, by identity.
QList<PointId> recordsOf(const PointList &list)
{
    // Makes a copy, so the result keeps the identities of this moment while the list itself goes
    // on changing.
    return QList<PointId>(list.ids().begin(), list.ids().end());
}

// What a failed import must leave exactly as it was.
struct GraphState {
    // Identities and not values: an import that took points out and put equal ones back would
    // leave the same numbers but other records, and that counts as a change.
    QList<PointId> list1, list2;
    // The chart's points are kept beside the document's, since a failed import might leave the
    // document alone and still disturb the drawing.
    QList<QPointF> series1, series2;
    QStringList title, foot;
    PointId selected;

    explicit GraphState(TForm_Glavn &w)
        : list1(recordsOf(w.document().points(GraphKind::Free1)))
        , list2(recordsOf(w.document().points(GraphKind::Free2)))
        , series1(w.Chart1->graph1()->points())
        , series2(w.Chart1->graph2()->points())
        , title(w.Chart1->titleLines())
        , foot(w.Chart1->footLines())
        , selected(w.document().selection().point)
    {
    }
    // Compares the members one by one, so a field added here takes part without more work,
    // provided the constructor fills it.
    bool operator==(const GraphState &) const = default;
};

// A job that stops once it has been told `stopAfter` times how far it is
// (never, when negative), and keeps what it was told.
struct CountingJob {
    // Zero stops the work the first time it asks, before any report; 2 stops it once two reports
    // are in. A negative value lets it run to its end.
    int stopAfter = -1;
    QList<QPair<qint64, qint64>> reports;
    JobControl control()
    {
        // Both functions hold a pointer to this object, so the CountingJob must stay in place and
        // outlive the JobControl made from it. The stop condition reads the same list that the
        // second function fills, which ties stopping to progress and not to time.
        return JobControl { [this] { return stopAfter >= 0 && reports.size() >= stopAfter; },
            [this](qint64 done, qint64 total) { reports.append({ done, total }); } };
    }
};

// The stages of an import and an export, each on its own text of `rows`
// points, with a job; `path` for the stages that touch a file.
void runStage(const QString &stage, const QByteArray &text, const QString &path, const JobControl &job)
{
    // Results are dropped, as the callers look only at the reports, at the exception and at the
    // file. In the "write" stage the inner parse gets no job, so its reports do not mix with those
    // of the writing. JobCancelled is left to pass through to the caller.
    if (stage == QLatin1String("parse"))
        PointsCsv::parse(text, &job);
    else if (stage == QLatin1String("readFile"))
        PointsCsv::readFile(path, &job);
    else if (stage == QLatin1String("write"))
        PointsCsv::write(PointsCsv::parse(text), QStringLiteral("X"), QStringLiteral("Y"), &job);
    else if (stage == QLatin1String("writeFile"))
        PointsCsv::writeFile(path, text, &job);
    else
        qFatal("no stage %s", qPrintable(stage));
}

} // namespace

// Tests work at two levels. Some call PointsCsv directly with bytes or a path; others go through
// the window, with a WindowFixture, menu actions and scripted dialog answers, and check messages,
// document and chart together. A function ending in _data supplies the rows for the test it is
// named after, and each row runs that test anew.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The remembered folder goes to a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Qt Test calls this before each test function and again before each data row. Without it the
    // folder remembered by an earlier export would be where the next dialog starts, and results
    // would depend on the order of the tests.
    void init() { QSettings(QStringLiteral("grafiki"), QStringLiteral("grafiki")).remove(QStringLiteral("csv")); }

    // ---- writing and reading back -----------------------------------------------

    void roundTripIsBitExact_data()
    {
        QTest::addColumn<int>("graph");
        QTest::addColumn<QString>("axisX");
        QTest::addColumn<QString>("axisY");
        // Holds a quote, a comma, a semicolon, a tab and a CRLF. Each of them would split the
        // header or end its line if the title were not written in quotes with inner quotes
        // doubled.
        const QString hostileX = QStringLiteral("Ось \"X\", м;\tвремя\r\nвторая строка");
        const QString hostileY = QStringLiteral("=HYPERLINK(\"http://x\";\"y\")");
        for (int graph : { 1, 2 }) {
            QTest::addRow("graph %d, plain titles", graph)
                << graph << QStringLiteral("Ось X") << QStringLiteral("Ось Y");
            QTest::addRow("graph %d, quotes, separators, line breaks, a formula", graph)
                << graph << hostileX << hostileY;
            // Left as they are, these two titles would make the header look like the point 100000,
            // 2.5, and the import would gain a point. They have to be replaced on writing, as
            // writtenText shows for "-5".
            QTest::addRow("graph %d, titles that read as numbers", graph)
                << graph << QStringLiteral("1e5") << QStringLiteral(" 2,5 ");
            QTest::addRow("graph %d, empty titles", graph) << graph << QString() << QStringLiteral("   ");
        }
    }
    void roundTripIsBitExact()
    {
        QFETCH(int, graph);
        QFETCH(QString, axisX);
        QFETCH(QString, axisY);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.freeForm().ОсьХ->setEditText(axisX);
        w.freeForm().ОсьY->setEditText(axisY);

        // In order of X, as a graph entered by hand is; equal X keep their order.
        // Data is not held to the number boxes' range 0..100000.
        const double denormMin = std::numeric_limits<double>::denorm_min();
        // The next double below DBL_MIN, the least normal one, so that values on both sides of the
        // border between normal and denormal numbers are written and read.
        const double largestDenormal = std::nextafter(DBL_MIN, 0.0);
        // The import places points by X, so this order has to hold already for the lists to match
        // at the end. -0.0 and 0.0 are equal as X and keep their order only as a tie, and hexBits
        // would show them swapped.
        const QList<std::pair<double, double>> values = {
            { -DBL_MAX, DBL_MAX },
            { -1e300, -DBL_MAX },
            { -100000.5, -0.35078322768961984 },
            { -denormMin, -1e-300 },
            { -0.0, 0.0 },
            { 0.0, -0.0 },
            { denormMin, 100000 },
            { denormMin, largestDenormal },
            { largestDenormal, 1e-300 },
            { DBL_MIN, denormMin },
            { 1e-300, 3 * denormMin },
            { 1e-5, 0.0001 },
            { 0.0001, 1e-5 },
            { 0.1, 1.0 / 3 },
            { double(0.1f), 0.1 },
            { 1.0 / 3, 2.0 / 3 },
            { 12345.678901234567, 0.30000000000000004 },
            { 54321.123456789012, 98765.43210987654 },
            { 99999.99999999999, std::nextafter(100000.0, 0.0) },
            { std::nextafter(100000.0, 0.0), 99999.99999999999 },
            { 100000, 100000 },
            { std::nextafter(100000.0, 1e6), -denormMin },
            { 1e16, -1e16 },
            { DBL_MAX, -DBL_MAX },
            // A typed formula's break in the line, as the program stores it.
            { DBL_MAX, std::numeric_limits<double>::infinity() },
            { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() },
        };
        // Covers a set and a clear top bit and an alpha of zero. The list is shorter than the
        // table of values, so colours repeat by i % colours.size().
        const QList<quint32> colours = { 0xFFDC143C, 0x00000000, 0xFFFFFFFF, 0x80ABCDEF, 0x00FF0000, 0x7F000001 };
        // Points go straight into the document because the number boxes would not let through
        // values such as -DBL_MAX or infinity.
        w.document().addPoints(GraphKind(graph), QString(), [&](PointList &added) {
            for (int i = 0; i < values.size(); ++i)
                added.append(record(values[i].first, values[i].second, qint32(colours[i % colours.size()])));
        });
        const PointList &list = listOf(w, graph);
        redraw(w, graph);
        const QStringList written = bitsOf(list);

        QTemporaryDir dir;
        exportFile(f, graph, dir.filePath(QStringLiteral("точки"))); // ".csv" is added
        const QString path = dir.filePath(QStringLiteral("точки.csv"));
        QCOMPARE(f.prompts().errors, QStringList());
        QCOMPARE(f.prompts().informations,
            QStringList { QStringLiteral("Файл: \"%1\" сохранён.").arg(QDir::toNativeSeparators(path)) });
        QVERIFY(QFile::exists(path));

        // Without clearing, the import would add to the points still there and each would be
        // present twice. The reference taken above still names this graph's list, so bitsOf(list)
        // below reads the imported points.
        w.document().clearGraph(GraphKind(graph));
        importFile(f, graph, path);
        QCOMPARE(f.prompts().errors, QStringList());
        QCOMPARE(bitsOf(list), written);
        QCOMPARE(seriesOf(w, graph)->count(), values.size());
        // The other graph must stay empty: an import sent to the wrong list would show here.
        QVERIFY(listOf(w, 3 - graph).isEmpty());
    }

    // Every kind of graph the program makes, written and read back: the rows
    // are the graph's entries bit for bit, and an import into the other
    // graph takes them all.
    void everyGraphReadsBack_data()
    {
        // Values from 0 up are positions in the function list, with the involute at its own index.
        // -1 and -2 choose graphs entered by hand, for which the other three columns are not used.
        QTest::addColumn<int>("kind"); // a function's item, or one of the kinds below
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("increment");
        QTest::addColumn<int>("count");
        QTest::newRow("free-form") << -1 << 0.0 << 0.0 << 0;
        QTest::newRow("free-form, a point dragged below zero") << -2 << 0.0 << 0.0 << 0;
        QTest::newRow("involute") << int(formulas::InvoluteIndex) << 0.0 << 0.0 << 0;
        const QStringList &names = formulas::functionNames();
        for (int i = 0; i < formulas::InvoluteIndex; ++i) {
            // Across the whole box for most; inside the domain of arcsin and arccos.
            const bool unit = i == 4 || i == 5;
            // Counting one step for each point, arcsin and arccos get no further than 0.1 + 17 *
            // 0.05 = 0.95, below the end of their domain at 1. The others reach 0.1 + 19 * 0.5 =
            // 9.6 at most.
            QTest::addRow("%s", qPrintable(names[i])) << i << 0.1 << (unit ? 0.05 : 0.5) << (unit ? 17 : 19);
        }
    }
    void everyGraphReadsBack()
    {
        QFETCH(int, kind);
        QFETCH(double, x0);
        QFETCH(double, increment);
        QFETCH(int, count);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        if (kind < 0) {
            addPoint(w, 1, 1, 2);
            addPoint(w, 1, 3.5, 0.1);
            addPoint(w, 1, 7, 3);
            if (kind == -2) {
                // Index 1 is the point at X = 3.5. Press, drag and release follow each other as
                // with the mouse. The point ends at X = -2.75, less than the X of the point before
                // it, which is why the expected list further down is sorted first.
                w.document().pressPoint(GraphKind::Free1, 1);
                w.document().dragTo(QPointF(-2.75, -0.35078322768961984));
                w.document().release();
            }
        } else {
            w.formula().ComboBoxFun->setCurrentIndex(kind);
            w.formula().EditНазГрафФор->setEditText(QStringLiteral("Формула"));
            if (kind == formulas::InvoluteIndex) {
                w.formula().ПостроитьЭвольвенту->click();
            } else {
                w.formula().NE_X->setFloatValue(x0);
                w.formula().NE_Приращение->setFloatValue(increment);
                w.formula().NE_Колич->setFloatValue(count);
                w.formula().NE_K->setFloatValue(3);
                w.formula().SpeedButton1->click();
            }
        }
        QCOMPARE(f.prompts().errors, QStringList());
        const PointList &built = listOf(w, 1);
        // Guards the comparisons that follow: if nothing had been built, an empty graph would
        // match an empty file and the test would prove nothing.
        QVERIFY(built.count() > 2);
        const QStringList written = bitsOf(built);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("график.csv"));
        exportFile(f, 1, path);
        QCOMPARE(f.prompts().errors, QStringList());

        // Entry by entry, in the graph's order.
        QStringList read;
        // Reads the file without the window, so the rows come in the order they were written. The
        // import below places points by X and would hide a change of order made by the export.
        for (const PointsCsv::Row &r : PointsCsv::readFile(path)) {
            QVERIFY(r.hasColor);
            read << hexBits(r.x) + QLatin1Char(' ') + hexBits(r.y) + QLatin1Char(' ')
                    + QString::fromLatin1(PointsCsv::formatColor(r.cvet));
        }
        QCOMPARE(read, written);

        // Through the window: graph 2 takes them all, placed in order of X.
        importFile(f, 2, path);
        QCOMPARE(f.prompts().errors, QStringList());
        // Works out on its own what the import should give. The sort must be stable, because
        // points of equal X are placed in the order of the file. Graph 1 is not touched, as the
        // import goes into graph 2.
        std::vector<TPointG> sorted(built.begin(), built.end());
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const TPointG &a, const TPointG &b) { return a.Koordin_X < b.Koordin_X; });
        PointList expected;
        for (const TPointG &p : sorted)
            expected.append(p);
        QCOMPARE(bitsOf(listOf(w, 2)), bitsOf(expected));
    }

    void writtenText_data()
    {
        QTest::addColumn<QString>("axisX");
        QTest::addColumn<QString>("axisY");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("axis titles") << QStringLiteral("Ось X") << QStringLiteral("Ось Y")
                                     << QByteArray("\"Ось X\",\"Ось Y\",\"Цвет\"");
        QTest::newRow("quotes doubled, line break kept") << QStringLiteral("a \"b\", c") << QStringLiteral("d\ne")
                                                         << QByteArray("\"a \"\"b\"\", c\",\"d\ne\",\"Цвет\"");
        // Spreadsheets run a cell beginning with = or @ as a formula, even a quoted one from a CSV
        // file. The apostrophe put in front makes it plain text.
        QTest::newRow("formulas defused")
            << QStringLiteral("=1+2") << QStringLiteral("@cmd") << QByteArray("\"'=1+2\",\"'@cmd\",\"Цвет\"");
        // "-5" reads as a number and the other title is empty, so neither can mark the line as a
        // header. X and Y stand in for them by column.
        QTest::newRow("numbers and empty titles become X and Y")
            << QStringLiteral("-5") << QString() << QByteArray("\"X\",\"Y\",\"Цвет\"");
    }
    void writtenText()
    {
        QFETCH(QString, axisX);
        QFETCH(QString, axisY);
        QFETCH(QByteArray, header);
        // X runs 0.5, 0.1, 3, so the text also shows that writing keeps the order of the list and
        // does not sort.
        PointList list;
        list.append(record(0.5, 100000, qint32(0xFFDC143C)));
        list.append(record(0.1, 1e-300, qint32(0x0000FF00)));
        list.append(record(3, 12345.678, qint32(0x80ABCDEF)));
        // Rows end in CRLF, while a line break inside a title stays a bare LF. Numbers take a
        // short form that reads back exactly, 100000 but 1e-300, and colours have eight upper-case
        // digits even when the alpha is 00.
        QCOMPARE(PointsCsv::write(list, axisX, axisY),
            header + "\r\n0.5,100000,#FFDC143C\r\n0.1,1e-300,#0000FF00\r\n3,12345.678,#80ABCDEF\r\n");
    }

    // ---- what spreadsheets write ---------------------------------------------------

    void dialects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("rows");
        QTest::newRow("our own: comma, header, colour")
            << QByteArray("\"X\",\"Y\",\"Цвет\"\r\n1.5,2.5,#80FF0000\r\n") << "1.5 2.5 #80FF0000";
        QTest::newRow("comma, no header, no colour") << QByteArray("1,2\n3,4\n") << "1 2 -|3 4 -";
        // With a semicolon as separator the comma is free to be the decimal sign: "1,5;2,25" is
        // the point 1.5, 2.25 and not four fields.
        QTest::newRow("semicolon and decimal comma (Russian Excel)")
            << QByteArray("X;Y\r\n1,5;2,25\r\n3;4\r\n") << "1.5 2.25 -|3 4 -";
        QTest::newRow("tab and decimal comma (copied cells)") << QByteArray("1,5\t2,5\n3\t4") << "1.5 2.5 -|3 4 -";
        // The commas in this header must not be taken for separators; the tab decides, or the
        // title would fall into four fields.
        QTest::newRow("tab, header with commas") << QByteArray("Время, с\tЗначение, В\n0.5\t1e3\n") << "0.5 1000 -";
        // Here the comma is both separator and decimal sign. The quotes tell them apart: "1,5" in
        // quotes is one field, 1.5, while the bare comma after it ends the field.
        QTest::newRow("comma and quoted decimal commas (LibreOffice)")
            << QByteArray("\"1,5\",\"2,5\"\n3,\"4,75\"\n") << "1.5 2.5 -|3 4.75 -";
        // Six digits mean an opaque colour, so #00ff00 becomes #FF00FF00. An empty third field is
        // no colour at all, shown as "-", and not colour 0.
        QTest::newRow("#RRGGBB, lower case, empty colour")
            << QByteArray("1;2;#00ff00\n3;4;\n5;6;#80abcdef\n") << "1 2 #FF00FF00|3 4 -|5 6 #80ABCDEF";
        QTest::newRow("CR line ends") << QByteArray("1,2\r3,4\r") << "1 2 -|3 4 -";
        // The mark is three bytes before the first title and must be dropped before the fields are
        // read.
        QTest::newRow("byte-order mark and a Cyrillic header")
            << QByteArray("\xEF\xBB\xBFОсь X;Ось Y\n1;2\n") << "1 2 -";
        // Lines with nothing but blanks or separators hold no point and are skipped instead of
        // being refused as not two numbers.
        QTest::newRow("blank lines and rows of empty cells")
            << QByteArray("\n1;2\n\n;;\n  \n3;4\n;;\n") << "1 2 -|3 4 -";
        QTest::newRow("blanks around fields") << QByteArray(" 1 , 2 , #FF000000 \n") << "1 2 #FF000000";
        QTest::newRow("trailing empty cells") << QByteArray("1;2;;;\n") << "1 2 -";
        QTest::newRow("quoted header with separators and a line break")
            << QByteArray("\"a,b;c\",\"d\ne\",\"Цвет\"\n1,2,#FF000000\n") << "1 2 #FF000000";
        // "+1E2" gives 100, "2,5e-3" gives 0.0025, ".5" gives 0.5 and "5." gives 5: digits may be
        // absent on one side of the decimal sign.
        QTest::newRow("sign, exponent, no leading digit")
            << QByteArray("+1E2;2,5e-3\n.5;5.\n") << "100 0.0025 -|0.5 5 -";
        QTest::newRow("range bounds") << QByteArray("0,100000\n100000,0\n-0,0\n") << "0 100000 -|100000 0 -|-0 0 -";
        QTest::newRow("negative X, and more than the number boxes hold")
            << QByteArray("1,1\n-1,5\n3.5,-0.35078322768961984\n") << "1 1 -|-1 5 -|3.5 -0.35078322768961984 -";
        QTest::newRow("Y just above the boxes' top") << QByteArray("1;100000,0000000001\n") << "1 100000.0000000001 -";
        QTest::newRow("a tiny negative") << QByteArray("-1e-300\t1\n") << "-1e-300 1 -";
        QTest::newRow("the largest and the least doubles")
            << QByteArray("-1.7976931348623157e308;5e-324\n") << "-1.7976931348623157e+308 5e-324 -";
        // The first number is the exact decimal value of the double 0.1, so the nearest double is
        // 0.1 itself. A reader that cut the digits off or added up rounding errors could land on a
        // neighbour.
        QTest::newRow("many digits, correctly rounded")
            << QByteArray("0.1000000000000000055511151231257827021181583404541015625,"
                          "99999.999999999985448084771633148193359375\n")
            << "0.1 99999.99999999999 -";
        // An empty text and a lone header are not errors for parse: both give no rows, and the
        // window turns that into its message that there are no points.
        QTest::newRow("nothing") << QByteArray() << "";
        QTest::newRow("a header only") << QByteArray("\"X\",\"Y\",\"Цвет\"\r\n") << "";
    }
    void dialects()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, rows);
        QCOMPARE(describe(PointsCsv::parse(text)), rows);
    }

    // Lines after the first are tried the quick way first; whatever that way
    // takes or leaves, the outcome is the one the first line gets.
    void everyLineReadsAlike_data()
    {
        QTest::addColumn<char>("separator");
        QTest::addColumn<QByteArray>("line");
        // Good and bad lines together: spare empty fields, colours of the wrong length, blanks,
        // values out of range, quotes. Each has at least one field that is a number, so none can
        // pass for a header when it stands first.
        const QList<QByteArray> comma = { "1,2", "1,2,", "1,2,,", "1,2,#FF00FF00", "1,2,#ff00ff", "1,2,#FF00FF0",
            "1,2,#FF00FF00x", "1,2,#FF00FF00,", "1,2 ", " 1,2", "1 ,2", "-0,1", "-1,2", "+1,2", "1e5,1", "1e400,1",
            "1e-400,1", "100000.0000000001,1", "1,100000", ".5,5.", "-.5,1", "01,2", "1.5e-3,2", "1,2\r", "1,2,3",
            "1,x", "inf,1", "1,nan", "0x1,2", "1,\"2\"", "\"1,5\",2", "1", "1,2,#FF00FF00,x" };
        for (const QByteArray &line : comma)
            QTest::addRow("comma: %s", line.constData()) << ',' << line;
        const QList<QByteArray> other = { "1,5;2,5", "1,5;2", "1;2,5", "1.000,5;2", "1,5e3;2", "-1,5;2", "1;2;#FFFFFF",
            "1,5;2,5;", "1,,5;2", ",5;2", "1,5 ;2", "1;2;#FF00FF00;x", "100000,0000000001;1" };
        for (const QByteArray &line : other) {
            QTest::addRow("semicolon: %s", line.constData()) << ';' << line;
            // replace() changes the copy in place, so line keeps its semicolons and each entry is
            // tried with both separators.
            QByteArray tabbed = line;
            QTest::addRow("tab: %s", line.constData()) << '\t' << tabbed.replace(';', '\t');
        }
    }
    void everyLineReadsAlike()
    {
        QFETCH(char, separator);
        QFETCH(QByteArray, line);
        // What a text gives: its rows, or the line, its text and the problem.
        auto outcome = [](const QByteArray &text, int firstLine) {
            try {
                return describe(PointsCsv::parse(text));
            } catch (const PointsCsv::FormatError &e) {
                return QStringLiteral("%1 %2").arg(e.line() - firstLine).arg(e.message().section(QLatin1Char(':'), 1));
            }
        };
        const QByteArray header = QByteArray("X") + separator + "Y\n";
        // The line is second in one text and first in the other. A good row follows it in both, so
        // a reader that lost its place after an odd line would show a different end.
        QCOMPARE(outcome(header + line + "\n3" + separator + "4\n", 1), outcome(line + "\n3" + separator + "4\n", 0));
    }

    // ---- bad input: a message, and nothing changes --------------------------------

    void badLineChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        // The expected messages are built in full, so a change of wording in PointsCsv has to be
        // made here as well. Line numbers count from 1.
        const auto notTwo = [](int line, const char *text) {
            return QStringLiteral("Строка %1: «%2» — не два числа. Точки не добавлены.")
                .arg(line)
                .arg(QString::fromUtf8(text));
        };
        const auto range = [](int line, const char *text) {
            return QStringLiteral("Строка %1: «%2» — число слишком велико или слишком мало для числа двойной "
                                  "точности (от 5e-324 до 1.7976931348623157e308 по модулю). Точки не добавлены.")
                .arg(line)
                .arg(QString::fromUtf8(text));
        };
        const auto colour = [](int line, const char *text) {
            return QStringLiteral("Строка %1: «%2» — цвет не в виде #AARRGGBB. Точки не добавлены.")
                .arg(line)
                .arg(QString::fromUtf8(text));
        };
        QTest::newRow("letters after good lines") << QByteArray("1,2\n3,4\nабв,5\n") << 3 << notTwo(3, "абв,5");
        QTest::newRow("only the first line can be a header") << QByteArray("X,Y\n1,2\nX,Y\n") << 3 << notTwo(3, "X,Y");
        // A header needs both fields to be something other than numbers. With one number in the
        // line it is more likely a damaged point, and skipping it in silence would lose data.
        QTest::newRow("a first line with one number is no header") << QByteArray("1,Y\n") << 1 << notTwo(1, "1,Y");
        QTest::newRow("blank lines are counted") << QByteArray("1;2\n\n\n1;x\n") << 4 << notTwo(4, "1;x");
        QTest::newRow("CRLF counts once") << QByteArray("1,2\r\n3,4\r\nq,1\r\n") << 3 << notTwo(3, "q,1");
        QTest::newRow("lines inside a quoted header are counted")
            << QByteArray("\"a\nb\",Y\n1,2\nz,3\n") << 4 << notTwo(4, "z,3");
        QTest::newRow("one number") << QByteArray("1,2\n5\n") << 2 << notTwo(2, "5");
        QTest::newRow("a fourth field") << QByteArray("1,2,#FF000000,x\n") << 1 << notTwo(1, "1,2,#FF000000,x");
        const auto notFinite = [](int line, const char *text) {
            return QStringLiteral("Строка %1: «%2» — NaN — не число, точку без значения не сохранить. Точки не "
                                  "добавлены.")
                .arg(line)
                .arg(QString::fromUtf8(text));
        };
        QTest::newRow("inf and nan") << QByteArray("1;2\ninf;nan\n") << 2 << notFinite(2, "inf;nan");
        QTest::newRow("an infinity breaks the line, NaN is refused")
            << QByteArray("1,-Infinity\ninf,2\nnan,1\n") << 3 << notFinite(3, "nan,1");
        QTest::newRow("NaN in a first line") << QByteArray("NaN,2\n") << 1 << notFinite(1, "NaN,2");
        QTest::newRow("hexadecimal") << QByteArray("0x10,1\n") << 1 << notTwo(1, "0x10,1");
        QTest::newRow("point and comma in one number") << QByteArray("1.000,5;2\n") << 1 << notTwo(1, "1.000,5;2");
        QTest::newRow("text after a closing quote") << QByteArray("1,2\n\"1\"x,2\n") << 2 << notTwo(2, "\"1\"x,2");
        QTest::newRow("a quote never closed") << QByteArray("1,2\n\"3,4\n5,6\n") << 2 << notTwo(2, "\"3,4\n5,6\n");
        QTest::newRow("a colour that is not one") << QByteArray("1;2;красный\n") << 1 << colour(1, "1;2;красный");
        // The third field is the place of the colour, so a third number is reported as a bad
        // colour and not as a line without two numbers.
        QTest::newRow("a third number") << QByteArray("1,2,3\n") << 1 << colour(1, "1,2,3");
        QTest::newRow("too large for a double") << QByteArray("1,1e400\n") << 1 << range(1, "1,1e400");
        QTest::newRow("too small for a double") << QByteArray("1,2\n-1e-400,1\n") << 2 << range(2, "-1e-400,1");
        // 302 characters in all. The message keeps the first 119 and puts an ellipsis after them,
        // 120 characters in place of the whole line.
        const QByteArray longLine = "1," + QByteArray(300, 'x');
        QTest::newRow("a long line is shortened")
            << longLine << 1
            << QStringLiteral("Строка 1: «%1…» — не два числа. Точки не добавлены.")
                   .arg(QString::fromLatin1(longLine.left(119)));
    }
    void badLineChangesNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, message);

        // QFAIL is reached only if parse() returns normally; it records the failure and leaves the
        // test. The bad line may follow good ones, and the exception means that none of their rows
        // are handed over.
        try {
            PointsCsv::parse(text);
            QFAIL("no error");
        } catch (const PointsCsv::FormatError &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.line(), line);
        }

        // Through the window, into a graph with points, a selection and captions.
        for (int graph : { 1, 2 }) {
            // A new window for each target graph, so the state compared belongs to one import
            // alone.
            WindowFixture f;
            TForm_Glavn &w = f.window();
            showChart(f);
            addPoint(w, 1, 10, 10);
            addPoint(w, 1, 20, 20);
            addPoint(w, 2, 15, 15);
            w.freeForm().НазвГраф1->setEditText(QStringLiteral("Заголовок"));
            selectPoint(w, w.Chart1->graph1(), 1);
            // Taken last, after the points, the title and the selection are in place, so that all
            // of them are part of what a failed import has to leave.
            const GraphState before(w);
            QTemporaryDir dir;
            importFile(f, graph, writeFile(dir.filePath(QStringLiteral("bad.csv")), text));
            QCOMPARE(f.prompts().errors, QStringList { message });
            QVERIFY(GraphState(w) == before);
        }
    }

    // A file that is not text is refused by its name before its points are
    // read, and a NUL is found in whichever block it is.
    void notTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        const QString nul = QStringLiteral("не текст: в нём есть нулевые байты. Выберите файл CSV "
                                           "или текстовый файл с числами. Точки не добавлены.");
        QTest::newRow("NULs after a good line") << QByteArray("1,2\n") + QByteArray(100000, '\0') << nul;
        QByteArray goodLines;
        // Each line is 22 bytes, so the loop stops at 13964 lines, 307208 bytes. The NUL comes
        // right after them, far beyond the start of the file.
        while (goodLines.size() < 300 * 1024)
            goodLines += "12.5,-3.25,#FF00FF00\r\n";
        QTest::newRow("a NUL well past the first block") << goodLines + QByteArray(1, '\0') + "1,2\r\n" << nul;
        QString utf16Text = QStringLiteral("\uFEFFX;Y\n1;2\n");
        // Plain letters in UTF-16 have a zero byte in each pair, so this text would also match the
        // rule about NULs. The expected message is the one on UTF-16, which means the byte-order
        // mark has to be looked at first.
        QTest::newRow("UTF-16 with its byte-order mark")
            << QByteArray(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2)
            << QStringLiteral("текст в кодировке UTF-16, а точки читаются из текста в UTF-8. Сохраните таблицу "
                              "как CSV в UTF-8 и выберите этот файл. Точки не добавлены.");
        QByteArray noise;
        // A fixed seed gives the same bytes in each run. They run from 0x80 to 0xFF, so there is
        // neither a NUL nor an ASCII character among them, and the refusal can rest on the UTF-8
        // check alone.
        QRandomGenerator random(5);
        for (int i = 0; i < 4000; ++i)
            noise += char(0x80 + random.bounded(0x80));
        QTest::newRow("bytes that are not UTF-8")
            << noise
            << QStringLiteral("не текст в кодировке UTF-8: в его начале больше 256 байт, которые не читаются "
                              "как UTF-8. Выберите файл CSV или текстовый файл с числами (таблицу сохраните как "
                              "CSV в UTF-8). Точки не добавлены.");
    }
    void notTextIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 1);
        const GraphState before(w);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("данные.csv")), bytes);
        importFile(f, 1, path);
        // Both arguments are given to one arg() call, which fills the two places at once; a
        // percent sign in the path could not then be taken for a place to fill.
        QCOMPARE(f.prompts().errors,
            QStringList { QStringLiteral("Файл \"%1\" — %2").arg(QDir::toNativeSeparators(path), problem) });
        QVERIFY(GraphState(w) == before);
    }

    // A header in Windows-1251, as a Russian spreadsheet may save it, is text
    // still: it is the header, the numbers below it are read.
    void aCyrillicCodePageHeaderIsText()
    {
        QTemporaryDir dir;
        // 17 of these bytes are above 0x7F and do not form UTF-8, far fewer than the 256 that make
        // a file count as no text. Both titles also contain a comma, yet the semicolon is the
        // separator.
        const QByteArray header("\xC2\xF0\xE5\xEC\xFF, \xF1;\xCD\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5, \xC2\r\n");
        const QString path = writeFile(dir.filePath(QStringLiteral("cp1251.csv")), header + "1,5;-2\r\n3;4\r\n");
        QCOMPARE(describe(PointsCsv::readFile(path)), QStringLiteral("1.5 -2 -|3 4 -"));
    }

    // Blank lines are skipped without room kept for them: what is kept
    // grows with the points read, not with the lines.
    void blankLinesAreNotKept()
    {
        // About 2.5 million lines with two points among them. The replace() turns each of 500000
        // commas into a line of its own with two empty fields, so rows of empty cells are covered
        // as well as blank lines.
        const QByteArray text = "X,Y\n" + QByteArray(1000000, '\n') + "1,2\r\n" + QByteArray(1000000, '\n')
            + QByteArray(500000, ',').replace(",", ",\r\n") + "3,4\n";
        const std::vector<PointsCsv::Row> rows = PointsCsv::parse(text);
        QCOMPARE(describe(rows), QStringLiteral("1 2 -|3 4 -"));
        // Two rows need little room however the vector grows. Space reserved by the count of lines
        // would put the capacity in the millions.
        QVERIFY2(rows.capacity() < 64, qPrintable(QString::number(rows.capacity())));

        QTemporaryDir dir;
        // Repeated from a file, because reading a file has to keep to the same bound as parsing a
        // text in memory.
        const std::vector<PointsCsv::Row> fromFile
            = PointsCsv::readFile(writeFile(dir.filePath(QStringLiteral("blank.csv")), text));
        QCOMPARE(describe(fromFile), QStringLiteral("1 2 -|3 4 -"));
        QVERIFY2(fromFile.capacity() < 64, qPrintable(QString::number(fromFile.capacity())));
    }

    void nothingToRead()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 1);
        const GraphState before(w);
        QTemporaryDir dir;

        // A header and a row of empty cells: the file is readable, so the user gets an information
        // message and not an error, and the graph stays as it was.
        importFile(f, 1, writeFile(dir.filePath(QStringLiteral("empty.csv")), "X;Y\r\n;;\r\n"));
        QCOMPARE(f.prompts().informations, QStringList { QStringLiteral("В файле нет точек.") });

        const QString missing = dir.filePath(QStringLiteral("нет такого.csv"));
        importFile(f, 1, missing);
        QCOMPARE(f.prompts().errors.size(), 1);
        // Only the beginning is compared, since the rest is the reason the system gives and may
        // differ from one system to another.
        QVERIFY2(f.prompts().errors[0].startsWith(
                     QStringLiteral("Не удалось прочитать файл \"%1\": ").arg(QDir::toNativeSeparators(missing))),
            qPrintable(f.prompts().errors[0]));
        QVERIFY(GraphState(w) == before);

        // Writing into a folder that does not exist.
        const QString nowhere = dir.filePath(QStringLiteral("нет/точки.csv"));
        exportFile(f, 1, nowhere);
        // Messages add up over the test: the first error came from the missing file, the second
        // from this export.
        QCOMPARE(f.prompts().errors.size(), 2);
        QVERIFY2(f.prompts().errors[1].startsWith(
                     QStringLiteral("Не удалось записать файл \"%1\": ").arg(QDir::toNativeSeparators(nowhere))),
            qPrintable(f.prompts().errors[1]));
    }

    // A full disk or the file-size limit: the message says which, names the
    // file, and no part of the new file is left; a file of that name stays
    // as it was.
    void exportFailureSaysWhy_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a full disk (/dev/full)") << true;
        QTest::newRow("past the file-size limit") << false;
    }
    void exportFailureSaysWhy()
    {
        QFETCH(bool, fullDisk);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Even the shortest row, such as "0,0,#FF000000" with its CRLF, takes 15 bytes, so 200
        // rows come to at least 3000 bytes and pass the limit of 1000 set below.
        for (int i = 0; i < 200; ++i)
            addPoint(w, 1, i, -0.5 * i);
        QTemporaryDir dir;
        if (fullDisk) {
            // A name the dialog would give, for a device that is always full.
            const QString link = dir.filePath(QStringLiteral("полный.csv"));
            // Linux answers a write to /dev/full with "no space left". The link gives the device a
            // name ending in .csv in a folder of the test's own.
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), link));
            exportFile(f, 1, link);
            QCOMPARE(f.prompts().errors,
                QStringList { QStringLiteral("Не удалось записать файл \"%1\": на диске не хватает места. "
                                             "Освободите место на диске или выберите другой диск.")
                                  .arg(QDir::toNativeSeparators(link)) });
            // Replacing or deleting the target after the failure would harm the device or the
            // link. Both must still be there, the device still not a regular file.
            QVERIFY(
                QFileInfo(QStringLiteral("/dev/full")).exists() && !QFileInfo(QStringLiteral("/dev/full")).isFile());
            QVERIFY(QFileInfo(link).isSymLink());
            // QDir::System is needed for a link to a device to be listed at all, and QDir::Hidden
            // for a temporary file whose name starts with a dot.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                QStringList { QStringLiteral("полный.csv") });
            return;
        }
        const QString path = dir.filePath(QStringLiteral("точки.csv"));
        writeFile(path, "прежний файл\n");
        // The program ignores SIGXFSZ, so that a write past the limit fails with EFBIG.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the limit
        // again afterwards without special rights.
        small.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        exportFile(f, 1, path);
        // The limit and the signal handler are put back before any check, because a failing
        // QCOMPARE returns at once and would leave later tests writing under a 1000-byte limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(f.prompts().errors,
            QStringList { QStringLiteral("Не удалось записать файл \"%1\": файл больше, чем разрешено записывать "
                                         "(ограничение размера файла для программы или предел файловой системы). "
                                         "Выберите другой диск или снимите ограничение.")
                              .arg(QDir::toNativeSeparators(path)) });
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("точки.csv") });
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("прежний файл\n"));

        // Without the limit the same export replaces it, and only it is there.
        exportFile(f, 1, path);
        // Still the one error from before, so the second export raised none.
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("точки.csv") });
        QCOMPARE(PointsCsv::readFile(path).size(), size_t(200));
    }

    // ---- long work, told and stopped -------------------------------------------

    // Every stage of an import and an export tells how far it is in units
    // whose total it knows (the text's lines, the rows, the bytes), going
    // up to that total; asked to stop, at once, midway or after its last
    // block, it ends with JobCancelled, and the file it was to write stays as
    // it was with nothing left beside it.
    void stoppedWorkLeavesNothing_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("when"); // "never", "first", "midway", "last"
        const qint64 rows = 100000;
        for (const char *when : { "never", "first", "midway", "last" }) {
            // Parsing counts lines, the header among them, hence 100001. Writing counts rows,
            // 100000. The bytes that writeFile counts are not known until the text exists, so -1
            // stands for its size and is replaced in the test.
            QTest::addRow("parse, %s", when) << QStringLiteral("parse") << rows + 1 << QString::fromLatin1(when);
            QTest::addRow("readFile, %s", when) << QStringLiteral("readFile") << rows + 1 << QString::fromLatin1(when);
            QTest::addRow("write, %s", when) << QStringLiteral("write") << rows << QString::fromLatin1(when);
            QTest::addRow("writeFile, %s", when) << QStringLiteral("writeFile") << qint64(-1) << QString::fromLatin1(when);
        }
    }
    void stoppedWorkLeavesNothing()
    {
        QFETCH(QString, stage);
        QFETCH(qint64, total);
        QFETCH(QString, when);
        std::vector<PointsCsv::Row> rows;
        // The colour takes i in its lower 24 bits, and 99999 fits there, so no two rows are alike.
        for (int i = 0; i < 100000; ++i)
            rows.push_back({ i * 0.37, std::sin(i * 0.01), qint32(0xFF000000u | quint32(i)), true });
        const QByteArray text = PointsCsv::write(rows, QStringLiteral("Время"), QStringLiteral("Путь"));
        if (total < 0)
            total = text.size();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("точки.csv"));
        // For writeFile the path holds an older file that a stopped run must not harm. For the
        // other stages it holds the points, which readFile needs as input.
        const QByteArray before = stage == QLatin1String("writeFile") ? QByteArray("прежний файл\n") : text;
        writeFile(path, before);

        // A whole run first: how often it tells, and that it reaches its total.
        CountingJob whole;
        runStage(stage, text, path, whole.control());
        // With three reports the stopping points below are 0, 1 and 2. With fewer, two of the
        // cases would be the same and one would go untested.
        QVERIFY(whole.reports.size() >= 3);
        QCOMPARE(whole.reports.last(), qMakePair(total, total));
        for (qsizetype i = 0; i < whole.reports.size(); ++i) {
            QCOMPARE(whole.reports[i].second, total);
            QVERIFY(whole.reports[i].first <= total);
            // Progress may stand still between two reports but must not go back, or a progress bar
            // fed with it would jump.
            QVERIFY(i == 0 || whole.reports[i].first >= whole.reports[i - 1].first);
        }
        if (when == QLatin1String("never"))
            return;
        // The whole run of writeFile has just replaced the file, so the older content is put back
        // before the stopped run.
        writeFile(path, before);

        CountingJob stopped;
        // If the whole run made 10 reports, the work is stopped after 0, 5 or 9. The last case
        // leaves out just the final report: all blocks are done, but the job must still end as
        // cancelled.
        stopped.stopAfter = when == QLatin1String("first") ? 0
            : when == QLatin1String("midway")              ? int(whole.reports.size() / 2)
                                                            : int(whole.reports.size() - 1);
        bool canceled = false;
        try {
            runStage(stage, text, path, stopped.control());
        } catch (const JobCancelled &) {
            canceled = true;
        }
        QVERIFY(canceled);
        // No report comes after the condition for stopping is met, so the work has to ask whether
        // to stop before it tells of more progress.
        QCOMPARE(int(stopped.reports.size()), stopped.stopAfter);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("точки.csv") });
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll() == before);
    }

    // ---- where the points go -------------------------------------------------------

    // One pass gives what FindInsertIndex gives point by point, also in lists
    // that are not in order of X.
    void addRowsMatchesFindInsertIndex_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("newPoints");
        QTest::addColumn<bool>("anyX");
        QTest::newRow("empty list") << "empty" << 12 << false;
        QTest::newRow("ordered list") << "ordered" << 12 << false;
        QTest::newRow("unordered list (dragged, loaded)") << "random" << 12 << false;
        QTest::newRow("a record twice (involute)") << "twice" << 12 << false;
        // Comparisons with NaN by < and > are all false, so such an entry breaks any assumption
        // that the list is ordered. The single pass must still choose the places FindInsertIndex
        // chooses.
        QTest::newRow("an entry whose X is NaN") << "nan" << 12 << false;
        QTest::newRow("no new points") << "random" << 0 << false;
        QTest::newRow("many points, X of every size, -0 and 0") << "random" << 3000 << true;
    }
    void addRowsMatchesFindInsertIndex()
    {
        QFETCH(QString, existing);
        QFETCH(int, newPoints);
        QFETCH(bool, anyX);
        PointsCsv::PointTexts texts;
        // The rows below carry no colour, so addRows gives them this one. It has to equal the
        // default in record(), which makes the points for the other list, or the bit comparison
        // would fail on colour.
        texts.color = qint32(0xFFDC143C);
        QRandomGenerator random(17);
        const QList<double> special = { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), 1e-300, 100000 };
        // Many small trials to meet rare arrangements of ties, but just three with 3000 points,
        // because inserting one by one costs more with each point already in the list.
        for (int trial = 0, trials = anyX ? 3 : 300; trial < trials; ++trial) {
            // Few distinct X, so that ties are common; or X of every size.
            auto someX = [&] {
                if (!anyX)
                    return double(random.bounded(6));
                if (random.bounded(4) == 0)
                    return special[random.bounded(int(special.size()))];
                // generateDouble() is below 1 and the exponent runs from -60 to 16, so X stays
                // below 65536 and spans many orders of magnitude. One value in four comes from the
                // special list instead, where 0.0 and -0.0 tie.
                return std::ldexp(random.generateDouble(), random.bounded(-60, 17));
            };
            std::vector<PointRecord> old;
            const int n = existing == QLatin1String("empty") ? 0 : 1 + random.bounded(10);
            // Old points have Y from 0 to 9 and new ones from 100 up, so Y tells them apart after
            // the lists are mixed.
            for (int i = 0; i < n; ++i)
                old.push_back(record(someX(), i));
            if (existing == QLatin1String("ordered"))
                std::stable_sort(old.begin(), old.end(),
                    [](const PointRecord &a, const PointRecord &b) { return a.value.Koordin_X < b.value.Koordin_X; });
            // Puts in a copy of a record already there, identity included, at a random place, so
            // one record stands in the list twice.
            if (existing == QLatin1String("twice"))
                old.insert(old.begin() + random.bounded(int(old.size()) + 1), old[random.bounded(int(old.size()))]);
            if (existing == QLatin1String("nan"))
                old[random.bounded(int(old.size()))].value.Koordin_X = std::numeric_limits<double>::quiet_NaN();
            std::vector<PointsCsv::Row> rows;
            for (int i = 0; i < newPoints; ++i)
                rows.push_back({ someX(), 100.0 + i });

            PointList oneByOne, inOnePass;
            for (const PointRecord &p : old) {
                oneByOne.append(p);
                inOnePass.append(p);
            }
            // The slow way, taken as the standard: each row is placed in a list that already holds
            // the rows before it, so new points of equal X also fall in their order.
            for (const PointsCsv::Row &row : rows)
                oneByOne.insert(FindInsertIndex(oneByOne, row.x), record(row.x, row.y));
            PointsCsv::addRows(inOnePass, rows, texts);
            // The same points in the same places; the old entries are the same records.
            QCOMPARE(bitsOf(inOnePass), bitsOf(oneByOne));
            // Identities are compared for old points alone. New records are made separately for
            // the two lists, so theirs are not expected to agree.
            for (qsizetype i = 0; i < oneByOne.count(); ++i)
                if (oneByOne.at(i).Koordin_Y < 100)
                    QCOMPARE(inOnePass.idAt(i), oneByOne.idAt(i));
        }
    }

    // The records of one import are new records sharing one text set,
    // apart from the set of points already there; a record taken out keeps
    // what it holds, and the set goes once no entry refers to it.
    void importedRecordsShareOneTextSet()
    {
        PointList list;
        PointsCsv::PointTexts texts;
        texts.name = QStringLiteral("вставленный");
        list.append(record(0, 0));
        PointsCsv::addRows(list, { { 1, 10 }, { 2, 20 }, { 3, 30 } }, texts);
        QCOMPARE(list.count(), 4);
        // Compares the pointers, not the texts: equal texts in separate sets would not pass.
        QCOMPARE(list.textSetAt(1), list.textSetAt(3)); // one set, not one a point
        QVERIFY(list.textSetAt(0) != list.textSetAt(1));
        QCOMPARE(list.at(0).Name_Grafika, QString());
        QCOMPARE(list.at(2).Name_Grafika, QStringLiteral("вставленный"));
        QCOMPARE(QSet<PointId>(list.ids().begin(), list.ids().end()).size(), 4); // new records each
        // Watches the set without keeping it alive, so expired() tells when the last holder inside
        // the list has let go.
        std::weak_ptr<const TextSet> watch = list.textSetAt(1);
        // Index 2 is the point 2, 20. The record is taken out by value before its entry is
        // removed, as a selection would hold it.
        const PointRecord selected = list.record(2);
        list.removeAt(2);
        // Entries for X = 1 and X = 3 still refer to the set, so removing the one between them
        // must not free it.
        QVERIFY(!watch.expired());
        list.clear();
        QCOMPARE(selected.value.Koordin_Y, 20.0);
        QCOMPARE(selected.value.Name_Grafika, QStringLiteral("вставленный"));
        // The set is gone although selected still has its name, so a record on its own carries its
        // texts and does not hold the shared set.
        QVERIFY(watch.expired());
    }

    void importedPointsTakeTheHandEnteredTexts_data()
    {
        QTest::addColumn<int>("graph");
        QTest::newRow("graph 1") << 1;
        QTest::newRow("graph 2") << 2;
    }
    void importedPointsTakeTheHandEnteredTexts()
    {
        QFETCH(int, graph);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("Мой график"));
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("строка 1\nстрока 2"));
        w.freeForm().ОсьХ->setEditText(QStringLiteral("t, с"));
        w.freeForm().ОсьY->setEditText(QStringLiteral("U, В"));
        // Two points with the same X, so that the paste of another X = 3 shows where a tie goes.
        addPoint(w, graph, 3, 3);
        addPoint(w, graph, 3, 4);
        // Captions set apart from the edits: an import leaves them alone.
        w.document().setTitle({ QStringLiteral("заголовок") });
        w.document().setFoot({ QStringLiteral("подпись") });
        // Set after the points added by hand, and to different colours, so that a pasted point
        // without a colour shows which of the two lists it took: blue from the first, not green
        // from the second.
        w.freeForm().ColorComboBox1->setColor(0xFF0000FF);
        w.formula().ColorComboBox2->setColor(0xFF00FF00);
        const QList<double> otherXs = xsOf(listOf(w, 3 - graph));

        // X comes as 5, 3, 1 and has to be placed as 1, 3, 3, 3, 5. Only the middle line has a
        // colour of its own.
        w.pastePointsFromText(GraphKind(graph), QStringLiteral("X;Y;Цвет\n5;50\n3;30;#80102030\n1;10\n"));
        QCOMPARE(f.prompts().errors, QStringList());
        const PointList &list = listOf(w, graph);
        QCOMPARE(xsOf(list), (QList<double> { 1, 3, 3, 3, 5 }));
        QCOMPARE(list.at(3).Koordin_Y, 30.0); // after the points of equal X already there
        QCOMPARE(
            seriesOf(w, graph)->points(), (QList<QPointF> { { 1, 10 }, { 3, 3 }, { 3, 4 }, { 3, 30 }, { 5, 50 } }));
        // Places 0, 3 and 4 hold the pasted points; 1 and 2 are those added by hand, which serve
        // as the model for the date.
        for (qsizetype i : { 0, 3, 4 }) {
            const TPointG p = list.at(i);
            QCOMPARE(p.Name_Grafika, QStringLiteral("Мой график"));
            QCOMPARE(p.Opisanie, QStringLiteral("строка 1\nстрока 2"));
            QCOMPARE(p.X, QStringLiteral("t, с"));
            QCOMPARE(p.Y, QStringLiteral("U, В"));
            QCOMPARE(p.Dat, list.at(1).Dat); // the same format as a point added by hand
            QVERIFY(p.Формула.isEmpty());
        }
        // No colour in the line: the colour list's, the same for both graphs.
        QCOMPARE(list.at(0).Cvet, qint32(0xFF0000FF));
        QCOMPARE(list.at(4).Cvet, qint32(0xFF0000FF));
        QCOMPARE(list.at(3).Cvet, qint32(0x80102030));
        QCOMPARE(w.Chart1->titleLines(), QStringList { QStringLiteral("заголовок") });
        QCOMPARE(w.Chart1->footLines(), QStringList { QStringLiteral("подпись") });
        QCOMPARE(xsOf(listOf(w, 3 - graph)), otherXs);
    }

    // ---- dialogs ----------------------------------------------------------------

    void dialogsStartAtHomeThenInTheLastFolder()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 2);
        ScriptedPrompts &prompts = f.prompts();

        // Cancelled: nothing written, nothing said.
        w.MenuItem_csv_export_1->trigger();
        QCOMPARE(prompts.saveDialogs.size(), 1);
        QCOMPARE(prompts.saveDialogs[0].directory, QDir::homePath());
        QVERIFY(prompts.saveDialogs[0].filter.contains(QStringLiteral("*.csv")));
        QCOMPARE(prompts.saveDialogs[0].fileName, QStringLiteral("График1.csv"));
        QVERIFY(prompts.informations.isEmpty() && prompts.errors.isEmpty());

        QTemporaryDir dir;
        const QString upper = dir.filePath(QStringLiteral("ТОЧКИ.CSV"));
        exportFile(f, 1, upper); // the suffix is not doubled
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("ТОЧКИ.CSV") });

        // Cancelled as well. The folder it starts in was remembered by an export, so import and
        // export share one memory.
        w.MenuItem_csv_import_2->trigger();
        QCOMPARE(prompts.openDialogs.size(), 1);
        QCOMPARE(prompts.openDialogs[0].directory, dir.path());
        QVERIFY(prompts.openDialogs[0].filter.contains(QStringLiteral("*.csv")));
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());

        // A remembered folder that is gone: home again.
        QTemporaryDir gone;
        exportFile(f, 2, gone.filePath(QStringLiteral("a.csv")));
        // Removes the folder at once instead of at the end of the test. The setting still names
        // it, and the next dialog must notice that it no longer exists.
        QVERIFY(gone.remove());
        w.MenuItem_csv_import_1->trigger();
        QCOMPARE(prompts.openDialogs.last().directory, QDir::homePath());
    }

    // ---- pasting ------------------------------------------------------------------

    void pasteAddsColumnsFromASpreadsheet_data()
    {
        QTest::addColumn<int>("graph");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("cells copied with decimal commas, into graph 1")
            << 1 << QStringLiteral("2,5\t7\r\n1\t0,5\r\n") << QList<QPointF> { { 1, 0.5 }, { 2.5, 7 } };
        QTest::newRow("a header and a colour column, into graph 2")
            << 2 << QStringLiteral("x\ty\tцвет\n4\t4\t#FF0000FF\n") << QList<QPointF> { { 4, 4 } };
        QTest::newRow("CSV text") << 1 << QStringLiteral("3,1\n2,2\n") << QList<QPointF> { { 2, 2 }, { 3, 1 } };
    }
    void pasteAddsColumnsFromASpreadsheet()
    {
        QFETCH(int, graph);
        QFETCH(QString, text);
        QFETCH(QList<QPointF>, points);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        // Passes the text directly, without the clipboard or the keyboard;
        // ctrlVPastesIntoGraph1OutsideTextBoxes covers those.
        w.pastePointsFromText(GraphKind(graph), text);
        QCOMPARE(f.prompts().errors, QStringList());
        QCOMPARE(seriesOf(w, graph)->points(), points);
        QVERIFY(listOf(w, 3 - graph).isEmpty());

        // A bad line: the message, and the graph as it was.
        w.pastePointsFromText(GraphKind(graph), QStringLiteral("1\t1\nстолбец\t2\n"));
        QCOMPARE(f.prompts().errors,
            QStringList { QStringLiteral("Строка 2: «столбец\t2» — не два числа. Точки не добавлены.") });
        QCOMPARE(seriesOf(w, graph)->points(), points);

        w.pastePointsFromText(GraphKind(graph), QStringLiteral("\n"));
        QCOMPARE(f.prompts().informations, QStringList { QStringLiteral("В буфере обмена нет точек.") });
    }

    void ctrlVPastesIntoGraph1OutsideTextBoxes()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QApplication::clipboard()->setText(QStringLiteral("1\t2\n3\t4\n"));

        // Before the chart is shown there is nothing to paste onto.
        f.show();
        w.activateWindow();
        // A key press reaches a shortcut only in an active window, and activation is up to the
        // window system, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());

        showChart(f);
        // Focus goes to the chart, so that the key press starts outside any text box and the
        // window's own paste has to take it.
        w.Chart1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.Chart1->graph1()->points(), (QList<QPointF> { { 1, 2 }, { 3, 4 } }));
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());

        // In a text box Ctrl+V pastes into the box.
        w.freeForm().НазвГраф1->setFocus();
        // Cleared first, so that the text checked below is the pasted text alone.
        w.freeForm().НазвГраф1->clear();
        QTest::keyClick(w.freeForm().НазвГраф1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("1\t2\n3\t4\n"));
        // Still the two points from before: the text box took the key, and the window did not
        // paste into the graph as well.
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        // A number box is a text box too. What it makes of this text is not checked, only that the
        // graph gains no points.
        w.freeForm().NumberBox2->setFocus();
        QTest::keyClick(w.freeForm().NumberBox2, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(f.prompts().errors, QStringList());
    }
};

QTEST_MAIN(TestCsv)
#include "tst_csv.moc"
