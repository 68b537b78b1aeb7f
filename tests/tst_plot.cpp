// The chart itself: axis scales and labels, the thinned line against the
// full one, the hit test on crowded pixels, dragging, the frame a press makes
// without the pressed point, zooming by each route,
// the tooltip, the legend, the marks, the picture file against the screen,
// and every look against reference pictures.
#include "ChartOnDocument.h"
#include "common/Prompts.h"
#include "export/BmpExport.h"
#include "plot/ChartPainting.h"
#include "plot/GraphChart.h"
#include "plot/PlotGeometry.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace {

constexpr qint32 Crimson = qint32(0xFFDC143C);
constexpr qint32 Aqua = qint32(0xFF00FFFF);

PointList listOf(const std::vector<QPointF> &points, qint32 colour = Crimson)
{
    PointList list;
    list.reserve(qsizetype(points.size()));
    for (const QPointF &p : points) {
        TPointG point;
        point.Koordin_X = p.x();
        point.Koordin_Y = p.y();
        point.Cvet = colour;
        list.append(point);
    }
    return list;
}

std::vector<QPointF> sine(int n, double noise = 0)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(i, 50 + 40 * std::sin(i * 20.0 / n) + (noise > 0 ? jitter(random) : 0));
    return points;
}

// A spiral wound many times over itself: a line that is not sorted by X,
// with runs of points on one pixel.
std::vector<QPointF> spiral(int n)
{
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        const double t = i * 0.02, r = 10 + 30.0 * i / n;
        points.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    return points;
}

// Pixels of one picture that its neighbourhood in the other cannot explain:
// each channel must lie within the range the other picture has around the
// same place (3 x 3), give or take `tolerance`. Two drawings of the same
// thing that differ only in antialiasing or by a pixel's shift pass; a piece
// of line or a marker missing from one fails.
int misfits(const QImage &a, const QImage &b, int tolerance = 16, QImage *where = nullptr)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (where) {
        *where = x;
        where->fill(Qt::white);
    }
    const auto oneWay = [tolerance, where](const QImage &from, const QImage &in) {
        int bad = 0;
        for (int row = 0; row < from.height(); ++row) {
            for (int col = 0; col < from.width(); ++col) {
                const QRgb p = from.pixel(col, row);
                if (p == in.pixel(col, row))
                    continue;
                int lo[3] = { 255, 255, 255 }, hi[3] = { 0, 0, 0 };
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!in.valid(col + dx, row + dy))
                            continue;
                        const QRgb q = in.pixel(col + dx, row + dy);
                        const int c[3] = { qRed(q), qGreen(q), qBlue(q) };
                        for (int k = 0; k < 3; ++k) {
                            lo[k] = std::min(lo[k], c[k]);
                            hi[k] = std::max(hi[k], c[k]);
                        }
                    }
                }
                const int c[3] = { qRed(p), qGreen(p), qBlue(p) };
                for (int k = 0; k < 3; ++k) {
                    if (c[k] < lo[k] - tolerance || c[k] > hi[k] + tolerance) {
                        ++bad;
                        if (where)
                            where->setPixelColor(col, row, Qt::red);
                        break;
                    }
                }
            }
        }
        return bad;
    };
    return oneWay(x, y) + oneWay(y, x);
}

// Ink: the pixels where a drawing differs from its background. Gives the
// pixels of ink in either drawing with no ink of the other within a pixel:
// a line's edge a pixel off, or its antialiasing added up otherwise, passes;
// a piece of line that is missing or too much fails.
int inkMisfits(const QImage &a, const QImage &b, const QImage &background, QImage *where)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    const QImage bg = background.convertToFormat(QImage::Format_RGB32);
    const auto ink = [&bg](const QImage &image, int col, int row) {
        const QRgb p = image.pixel(col, row), q = bg.pixel(col, row);
        return std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) })
            > 40;
    };
    *where = x;
    where->fill(Qt::white);
    int bad = 0;
    for (const auto &[from, in] : { std::pair { &x, &y }, std::pair { &y, &x } }) {
        for (int row = 1; row + 1 < x.height(); ++row) {
            for (int col = 1; col + 1 < x.width(); ++col) {
                if (!ink(*from, col, row))
                    continue;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = ink(*in, col + dx, row + dy);
                if (!found) {
                    ++bad;
                    where->setPixelColor(col, row, Qt::red);
                }
            }
        }
    }
    return bad;
}

// What a frame draws of a graph, worked out point by point the plain way:
// each point mapped with PlotMap::toPixel; per run of consecutive points in
// one pixel column its first, lowest, highest and last point; the last
// point on each pixel of `area` as that pixel's marker.
struct PlainGeometry {
    std::vector<QLineF> segments;
    std::vector<qsizetype> markers;
};

PlainGeometry plainGeometry(const std::vector<double> &xs, const std::vector<double> &ys, const PlotMap &map,
    const QRectF &clip, const QRect &area, qsizetype skip)
{
    PlainGeometry g;
    struct V {
        QPointF at;
        qsizetype i;
    };
    std::vector<V> run; // first, lowest, highest, last
    bool have = false;
    QPointF previous;
    const auto vertex = [&](QPointF v) {
        if (have && v != previous) {
            QPointF a = previous, b = v;
            if (clipSegment(a, b, clip))
                g.segments.emplace_back(a, b);
        }
        previous = v;
        have = true;
    };
    const auto flush = [&] {
        if (run.empty())
            return;
        const V first = run[0], last = run[3];
        V a = run[1], b = run[2];
        if (a.i > b.i)
            std::swap(a, b);
        vertex(first.at);
        if (a.i != first.i && a.i != last.i)
            vertex(a.at);
        if (b.i != first.i && b.i != last.i && b.i != a.i)
            vertex(b.at);
        if (last.i != first.i)
            vertex(last.at);
        run.clear();
    };
    std::map<std::pair<int, int>, qsizetype> owner;
    for (qsizetype i = 0; i < qsizetype(xs.size()); ++i) {
        const QPointF at = map.toPixel(xs[size_t(i)], ys[size_t(i)]);
        const QPoint pixel = pixelOf(at);
        if (i != skip && std::isfinite(at.x()) && std::isfinite(at.y()) && area.contains(pixel))
            owner[{ pixel.y(), pixel.x() }] = i;
        if (i == skip || !std::isfinite(at.x()) || !std::isfinite(at.y())) {
            flush();
            have = false;
            continue;
        }
        if (!run.empty() && std::floor(at.x()) == std::floor(run[0].at.x())) {
            if (at.y() < run[1].at.y())
                run[1] = { at, i };
            if (at.y() > run[2].at.y())
                run[2] = { at, i };
            run[3] = { at, i };
        } else {
            flush();
            run.assign(4, V { at, i });
        }
    }
    flush();
    for (const auto &[pixel, i] : owner)
        g.markers.push_back(i);
    std::sort(g.markers.begin(), g.markers.end());
    return g;
}

// Keeps a picture where a failing test can show it.
QString keep(const QImage &image, const QString &name)
{
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    const QString path = QDir::temp().filePath(QStringLiteral("tst_plot_%1_%2.png").arg(name, tag));
    image.save(path);
    return path;
}

QImage screenOf(GraphChart &chart)
{
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPlot : public QObject {
    Q_OBJECT

    std::unique_ptr<ChartOnDocument> m_view;

    // A chart of a known size on the screen, showing a new document.
    GraphChart &shownChart(QSize size = QSize(640, 420))
    {
        m_view = std::make_unique<ChartOnDocument>();
        GraphChart &chart = m_view->chart;
        chart.resize(size);
        chart.show();
        if (!QTest::qWaitForWindowExposed(&chart))
            qWarning("the chart was not exposed");
        return chart;
    }
    void show(GraphKind graph, const PointList &points) { m_view->show(graph, points); }

private slots:
    void cleanup() { m_view.reset(); }

    // ---- axes ---------------------------------------------------------------------

    // The range an axis shows for its data and the labels on it, where the
    // program chooses the range: data with a small margin, widened to the
    // next labels when it would get fewer than five.
    void axisSteps_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("maxLabels");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("first");
        QTest::addColumn<int>("count");
        const double nan = std::nan("");
        QTest::newRow("0 to 10 from zero") << 0.0 << 10.0 << 10 << 2.0 << 0.0 << 6;
        QTest::newRow("0 to 9.9, the sine's x") << 0.0 << 9.9 << 10 << 2.0 << 0.0 << 6;
        QTest::newRow("sine -1 to 1") << -1.0 << 1.0 << 10 << 0.5 << -1.0 << 5;
        QTest::newRow("e^x to 100") << 1.0 << std::exp(99.0) << 10 << 2e42 << 0.0 << 6;
        QTest::newRow("1000 to 1010") << 1000.0 << 1010.0 << 10 << 2.0 << 1000.0 << 6;
        QTest::newRow("one value") << 5.0 << 5.0 << 10 << 0.2 << 4.6 << 5;
        QTest::newRow("one value zero") << 0.0 << 0.0 << 10 << 0.2 << 0.0 << 6;
        QTest::newRow("negative to -10") << -50.0 << -10.0 << 10 << 5.0 << -50.0 << 9;
        QTest::newRow("microvolts") << 0.0 << 3e-6 << 10 << 5e-7 << 0.0 << 7;
        QTest::newRow("short axis widened to five") << 3.0 << 21.0 << 6 << 5.0 << 0.0 << 5;
        QTest::newRow("no data") << nan << nan << 10 << 2.0 << 0.0 << 6;
        QTest::newRow("100000 points by 0.001") << 0.0 << 99.999 << 10 << 20.0 << 0.0 << 6;
    }

    void axisSteps()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, maxLabels);
        QFETCH(double, step);
        QFETCH(double, first);
        QFETCH(int, count);
        AxisRange range = paddedRange(lo, hi);
        AxisTicks ticks = chooseTicks(range, maxLabels);
        range = widenToLabels(range, ticks.step, std::min(5, maxLabels));
        ticks = chooseTicks(range, maxLabels);

        QCOMPARE(ticks.step, step);
        QCOMPARE(ticks.values.size(), count);
        QVERIFY(qFuzzyCompare(1 + ticks.values.first(), 1 + first));
        // The range holds the data with a small margin.
        if (std::isfinite(lo)) {
            QVERIFY(range.lo <= lo && range.hi >= hi);
            if (hi > lo)
                QVERIFY2(
                    range.span() <= (hi - lo) * 1.6, qPrintable(QStringLiteral("%1..%2").arg(range.lo).arg(range.hi)));
        }
        QVERIFY(ticks.values.first() >= range.lo && ticks.values.last() <= range.hi);
        QVERIFY(count >= std::min(5, maxLabels) && count <= maxLabels);
        // Labels in a compact form.
        for (const QString &label : axisLabels(ticks.values, ticks.step, QLocale::c()))
            QVERIFY2(label.size() <= 8, qPrintable(label));
    }

    void tickLabels_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("whole") << QList<double> { 0, 2, 10 } << 2.0 << QStringList { "0", "2", "10" };
        QTest::newRow("halves") << QList<double> { -1, -0.5, 0, 0.5 } << 0.5
                                << QStringList { "-1.0", "-0.5", "0.0", "0.5" };
        QTest::newRow("rounding noise") << QList<double> { 0.1 + 0.2, 1e-17 } << 0.1 << QStringList { "0.3", "0.0" };
        QTest::newRow("eight digits stay plain")
            << QList<double> { 0, 10000000 } << 5e6 << QStringList { "0", "10000000" };
        QTest::newRow("powers of ten") << QList<double> { 0, 5e42, 1e43, 1.5e43 } << 5e42
                                       << QStringList { "0", "5×10⁴²", "1×10⁴³", "1.5×10⁴³" };
        QTest::newRow("small") << QList<double> { 1e-7, 2e-7 } << 1e-7 << QStringList { "1×10⁻⁷", "2×10⁻⁷" };
    }

    void tickLabels()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, step);
        QFETCH(QStringList, labels);
        QCOMPARE(axisLabels(values, step, QLocale::c()), labels);
    }

    void compactNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("plain") << -0.84147098 << "-0.84147";
        QTest::newRow("large plain") << 59874.14 << "59874";
        QTest::newRow("large") << 2.6881171e43 << "2.6881×10⁴³";
        QTest::newRow("small") << 0.0000123456 << "1.2346×10⁻⁵";
        QTest::newRow("integer") << 100000.0 << "1×10⁵";
    }

    void compactNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactNumber(value, 5, QLocale::c()), text);
    }

    // The chart shows its document and nothing else: another document's
    // points, captions and looks as soon as it is given one, what undo sets
    // back, and a new document's captions and looks without points when it
    // has none.
    void theChartShowsItsDocument()
    {
        ChartOnDocument first;
        GraphChart &chart = first.chart;
        chart.resize(640, 420);
        first.show(GraphKind::Free1, listOf({ { 0, 1 }, { 1, 2 } }));
        first.document.setAxisX(QStringLiteral("t, с"));
        first.changeLooks([](ChartLooks &looks) {
            looks.lineColour2 = Aqua;
            looks.view3D = true;
        });
        const auto shows = [&chart](const GraphDocument *doc, qsizetype points) {
            const ChartTexts texts = doc ? doc->texts() : ChartTexts();
            const ChartLooks looks = doc ? doc->looks() : ChartLooks();
            QCOMPARE(chart.graph1()->count(), points);
            QCOMPARE(chart.currentLayout().bottomTitle, texts.axisX);
            QCOMPARE(chart.currentLayout().titleLines, texts.title);
            QCOMPARE(chart.graph2()->color(), QColor::fromRgba(quint32(looks.lineColour2)));
            QCOMPARE(chart.currentLayout().depth.isNull(), !looks.view3D);
        };
        shows(&first.document, 2);
        first.document.undo(); // the looks
        shows(&first.document, 2);

        GraphDocument second;
        second.setTitle({ QStringLiteral("Второй") });
        second.setView3D(true);
        chart.setDocument(&second);
        shows(&second, 0);
        first.document.setAxisY(QStringLiteral("не этот")); // no longer shown
        QCOMPARE(chart.leftAxisTitle(), ChartTexts().axisY);
        chart.setDocument(nullptr);
        shows(nullptr, 0);
    }

    // eˣ to 100 and a title of ten thousand characters leave the plot its room.
    void longLabelsAndTextsKeepThePlotsRoom()
    {
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        chart.resize(1359, 1000);
        std::vector<QPointF> points;
        for (int x = 0; x <= 100; ++x)
            points.emplace_back(x, std::exp(double(x)));
        view.show(GraphKind::Free1, listOf(points));
        view.document.setTitle({ QString(10000, u'Щ') });
        view.document.setFoot({ QString(10000, u'ж') + "\n2\n3\n4\n5\n6" });
        const ChartLayout &layout = chart.currentLayout();
        for (const QString &label : layout.yLabels + layout.xLabels)
            QVERIFY2(label.size() <= 8, qPrintable(label));
        QVERIFY2(layout.plot.width() > 0.6 * chart.width(), qPrintable(QString::number(layout.plot.width())));
        QVERIFY2(layout.plot.height() > 0.5 * chart.height(), qPrintable(QString::number(layout.plot.height())));
        QVERIFY(layout.titleLines.first().endsWith(u'…'));
        QCOMPARE(layout.footLines.size(), 4);
        QCOMPARE(chart.titleLines(), QStringList { QString(10000, u'Щ') }); // kept whole, shortened only when drawn
    }

    // ---- the thinned line ----------------------------------------------------------

    void thinningKeepsThePicture_data()
    {
        QTest::addColumn<int>("shape"); // 0 smooth, 1 noisy, 2 a spiral
        QTest::addColumn<qreal>("width");
        QTest::newRow("1e4 smooth") << 0 << 2.0;
        QTest::newRow("1e4 noisy") << 1 << 2.0;
        QTest::newRow("1e4 spiral, not sorted") << 2 << 2.0;
        QTest::newRow("1e4 noisy, hairline") << 1 << 0.0;
        QTest::newRow("1e4 smooth, wide") << 0 << 7.0;
    }

    void thinningKeepsThePicture()
    {
        QFETCH(int, shape);
        QFETCH(qreal, width);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        chart.resize(900, 600);
        const std::vector<QPointF> points = shape == 0 ? sine(10000) : shape == 1 ? sine(10000, 10) : spiral(10000);
        view.show(GraphKind::Free1, listOf(points));
        view.changeLooks([width](ChartLooks &looks) {
            looks.markers = false; // the line alone
            looks.lineWidth1 = width;
        });
        const QImage thinned = chart.toImage();
        chart.setDecimation(false);
        const QImage full = chart.toImage();
        view.changeLooks([](ChartLooks &looks) { looks.lineColour1 = 0; }); // transparent
        const QImage background = chart.toImage();
        QImage where;
        const int bad = inkMisfits(thinned, full, background, &where);
        QVERIFY2(bad <= 3,
            qPrintable(QStringLiteral("%1 pixels differ beyond antialiasing: %2 and %3 (%4)")
                           .arg(bad)
                           .arg(keep(thinned, "thinned"), keep(full, "full"), keep(where, "where"))));
    }

    // ---- many points ---------------------------------------------------------------------

    // The one pass over a graph's points, read point by point or, where its
    // buckets give the same, bucket by bucket, gives the segments and the
    // markers that the plain way gives, to the last bit: on smooth and noisy
    // lines, lines that are not sorted by X, values that repeat (the lowest
    // and highest of a column then stand more than once), points that are
    // not finite, a view zoomed into part of the points and a point left out.
    void onePassGivesWhatThePlainWayGives_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<qsizetype>("skip");
        const char *shapes[] = { "smooth", "noisy", "spiral", "repeating values", "not finite", "cloud", "steep" };
        for (int shape = 0; shape < 7; ++shape) {
            for (bool zoomed : { false, true }) {
                QTest::addRow("%s%s", shapes[shape], zoomed ? ", zoomed" : "") << shape << zoomed << qsizetype(-1);
            }
        }
        QTest::newRow("smooth, a point left out") << 0 << false << qsizetype(70001);
        QTest::newRow("smooth, zoomed, a point left out at a bucket's start") << 0 << true << qsizetype(65536);
    }

    void onePassGivesWhatThePlainWayGives()
    {
        QFETCH(int, shape);
        QFETCH(bool, zoomed);
        QFETCH(qsizetype, skip);
        const int n = 200000;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<double> xs, ys;
        for (int i = 0; i < n; ++i) {
            double x = i, y = 50 + 40 * std::sin(i * 20.0 / n);
            if (shape == 1)
                y += 20 * u(random) - 10;
            if (shape == 2) {
                const double t = i * 0.0007, r = 10 + 30.0 * i / n;
                x = r * std::cos(t);
                y = r * std::sin(t);
            }
            if (shape == 3)
                y = std::round(y / 4) * 4;
            if (shape == 4 && i % 9973 == 17)
                (i % 2 ? x : y) = i % 3 ? std::nan("") : HUGE_VAL;
            if (shape == 5) {
                x = 100 * u(random);
                y = 100 * u(random);
            }
            if (shape == 6) // a bucket of a column spans many pixel heights
                y = 50 + 49 * std::sin(i * 500.0 / n);
            xs.push_back(x);
            ys.push_back(y);
        }
        PlotMap map;
        map.area = QRectF(60, 20, 900, 600);
        map.x = shape == 2 ? AxisRange { -45, 45 } : shape == 5 ? AxisRange { 0, 100 } : AxisRange { -1000, n + 1000.0 };
        map.y = shape == 2 ? AxisRange { -45, 45 } : AxisRange { 0, 100 };
        if (zoomed) {
            map.x = shape == 2 ? AxisRange { -20, 5 } : shape == 5 ? AxisRange { 30, 40 } : AxisRange { 61000, 74000 };
            map.y = shape == 2 ? AxisRange { -10, 12 } : AxisRange { 55, 90 };
            if (shape == 6) // every point's column, part of it above and below the area
                map.x = AxisRange { -1000, n + 1000.0 };
        }
        const QRectF clip = map.area.adjusted(-4, -4, 4, 4);
        const QRect area = map.area.toAlignedRect();
        const PlainGeometry plain = plainGeometry(xs, ys, map, clip, area, skip);

        LineDetail detail;
        detail.build(xs.data(), ys.data(), n);
        MarkerGrid grid;
        for (const LineDetail *d : { static_cast<const LineDetail *>(nullptr), static_cast<const LineDetail *>(&detail) }) {
            for (int round = 0; round < 2; ++round) { // the grid kept from the call before
                std::vector<QLineF> segments;
                std::vector<qsizetype> markers;
                graphGeometry(xs.data(), ys.data(), n, map, clip, {}, skip, segments, area, grid, &markers, d);
                QCOMPARE(markers, plain.markers);
                QCOMPARE(segments.size(), plain.segments.size());
                for (size_t k = 0; k < segments.size(); ++k) {
                    const QLineF &a = segments[k], &b = plain.segments[k];
                    QVERIFY2(a.x1() == b.x1() && a.y1() == b.y1() && a.x2() == b.x2() && a.y2() == b.y2(),
                        qPrintable(QStringLiteral("segment %1 of %2").arg(k).arg(segments.size())));
                }
            }
        }
    }

    // A point moved on a long graph (a drag through the document) is drawn
    // where it is now: the buckets that hold it follow it, and the picture is
    // that of a chart given the moved points afresh.
    void aMovedPointMovesItsBuckets()
    {
        const std::vector<QPointF> points = sine(100000);
        ChartOnDocument dragged, fresh;
        for (ChartOnDocument *view : { &dragged, &fresh })
            view->chart.resize(640, 420);
        dragged.show(GraphKind::Free1, listOf(points));
        dragged.chart.zoomTo({ -1000, 101000 }, { 0, 130 }); // a drag keeps the axes
        (void)dragged.chart.toImage(); // the buckets made
        std::vector<QPointF> moved = points;
        for (qsizetype index : { 40000, 40001, 77777 }) {
            moved[size_t(index)] += QPointF(0, 35);
            dragged.document.pressPoint(GraphKind::Free1, index);
            dragged.document.dragTo(moved[size_t(index)]);
            dragged.document.release();
        }
        fresh.show(GraphKind::Free1, listOf(moved));
        fresh.chart.zoomTo({ -1000, 101000 }, { 0, 130 });
        const QImage a = dragged.chart.toImage(), b = fresh.chart.toImage();
        QVERIFY2(a == b, qPrintable(keep(a, "dragged") + " " + keep(b, "fresh")));
    }

    // Of markers drawn one over another, those that MarkerCover leaves out
    // change no pixel: a dense cloud of markers of an opaque and a
    // half-transparent colour, some reaching over the clip's edge, drawn
    // all and drawn without the covered ones, give the same picture, and
    // a good part of the cloud is left out.
    void coveredMarkersChangeNoPixel()
    {
        const QRect clip(20, 10, 300, 200);
        std::mt19937 random(5);
        std::uniform_int_distribution<int> x(clip.left() - 2, clip.right() + 2), y(clip.top() - 2, clip.bottom() + 2);
        std::uniform_int_distribution<int> colour(0, 9);
        const MarkerPicture opaque = trimmedMarker(markerImage(Crimson, 1.0));
        const MarkerPicture clear = trimmedMarker(markerImage(qint32(0x8000FFFF), 1.0));
        QVERIFY(opaque.masked && clear.masked);
        struct Marker {
            QPoint at;
            const MarkerPicture *picture;
        };
        std::vector<Marker> markers;
        for (int i = 0; i < 20000; ++i)
            markers.push_back({ QPoint(x(random), y(random)), colour(random) == 0 ? &clear : &opaque });
        std::vector<bool> shown(markers.size());
        MarkerCover cover(clip);
        for (size_t i = markers.size(); i-- > 0;)
            shown[i] = cover.shows(*markers[i].picture, markers[i].at);
        const auto draw = [&](bool all) {
            QImage image(360, 240, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setClipRect(clip);
            for (size_t i = 0; i < markers.size(); ++i)
                if (all || shown[i])
                    painter.drawImage(markers[i].at + markers[i].picture->corner, markers[i].picture->image);
            return image;
        };
        const QImage all = draw(true), some = draw(false);
        QVERIFY2(all == some, qPrintable(keep(all, "all") + " " + keep(some, "some")));
        const auto left = std::count(shown.begin(), shown.end(), false);
        QVERIFY2(left > qsizetype(markers.size()) / 3, qPrintable(QString::number(left)));
    }

    // ---- pressing, dragging -----------------------------------------------------------

    // 50 groups of 100 points, each group on one pixel: a press picks the
    // last point of the group, as its marker is on top.
    void hitTestOnCrowdedPixels_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("hits");
        QTest::newRow("on the pixel") << QPoint(0, 0) << true;
        QTest::newRow("three pixels off") << QPoint(3, -2) << true;
        QTest::newRow("six pixels off") << QPoint(0, 6) << true;
        QTest::newRow("too far") << QPoint(5, 5) << false;
    }

    void hitTestOnCrowdedPixels()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, hits);
        GraphChart &chart = shownChart(QSize(900, 600));
        std::vector<QPointF> points;
        for (int group = 0; group < 50; ++group)
            for (int k = 0; k < 100; ++k)
                points.emplace_back(group * 2 + k * 1e-7, (group % 7) * 10 + k * 1e-7);
        show(GraphKind::Free1, listOf(points));
        // Graph 2 under graph 1 on the same pixels: graph 1 is on top.
        show(GraphKind::Free2, listOf(points, Aqua));
        QSignalSpy pressed(&chart, &GraphChart::pointPressed);

        for (int group : { 0, 17, 49 }) {
            const QPoint pixel = chart.pointPos(chart.graph1(), group * 100 + 50);
            qsizetype last = -1, onPixel = 0;
            for (qsizetype i = 0; i < chart.graph1()->count(); ++i) {
                if (chart.pointPos(chart.graph1(), i) == pixel) {
                    last = i;
                    ++onPixel;
                }
            }
            QVERIFY(onPixel >= 90); // truly crowded
            QTest::mousePress(&chart, Qt::LeftButton, {}, pixel + offset);
            QTest::mouseRelease(&chart, Qt::LeftButton, {}, pixel + offset);
            if (!hits) {
                QCOMPARE(pressed.size(), 0);
                continue;
            }
            QCOMPARE(pressed.size(), 1);
            const QList<QVariant> press = pressed.takeFirst();
            QCOMPARE(press.at(0).value<GraphKind>(), GraphKind::Free1);
            QCOMPARE(press.at(1).value<qsizetype>(), last);
        }
    }

    // A point dragged past its neighbours keeps its place in the list: the
    // line runs out to it and back to its neighbour. What the drag drew step
    // by step is what a fresh drawing of the same points shows.
    void dragPastNeighboursKeepsTheListOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("3 points, markers and marks") << 3;
        QTest::newRow("1e4 noisy points") << 10000;
    }

    void dragPastNeighboursKeepsTheListOrder()
    {
        QFETCH(int, count);
        GraphChart &chart = shownChart(QSize(900, 600));
        // Markers and marks of a dense graph are drawn over the line in list
        // order, the dragged one's on top: a fresh drawing differs there.
        m_view->document.setMarkersAndMarks(count == 3);
        const std::vector<QPointF> points
            = count == 3 ? std::vector<QPointF> { { 10, 10 }, { 20, 20 }, { 30, 30 } } : sine(count, 10);
        show(GraphKind::Free1, listOf(points));
        const qsizetype index = count == 3 ? 0 : count / 3;

        const QPoint from = chart.pointPos(chart.graph1(), index);
        const QPoint to = count == 3 ? chart.pointPos(chart.graph1(), 2) + QPoint(40, 60) : from + QPoint(200, -150);
        QTest::mousePress(&chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&chart, from + QPoint(30, 10));
        QTest::mouseMove(&chart, (from + to) / 2);
        QTest::mouseMove(&chart, to);
        QCoreApplication::processEvents();
        const QImage dragged = screenOf(chart);
        const QImage fresh = chart.toImage(1.0, GraphChart::Drawing::AsShown);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);

        QCOMPARE(chart.graph1()->count(), qsizetype(points.size()));
        QCOMPARE(chart.graph1()->at(index), chart.valueAt(to));
        for (qsizetype i = 0; i < chart.graph1()->count(); ++i)
            if (i != index)
                QCOMPARE(chart.graph1()->at(i), points[size_t(i)]);
        QImage where;
        const int bad = misfits(dragged, fresh, 16, &where);
        QVERIFY2(bad <= 6,
            qPrintable(QStringLiteral("%1 pixels differ: %2 and %3 (%4)")
                           .arg(bad)
                           .arg(keep(dragged, "dragged"), keep(fresh, "fresh"), keep(where, "where"))));
        if (count == 3) {
            // The line from the dragged point goes back to point 1, and on to point 2.
            const QImage after = screenOf(chart);
            const QColor line = chart.graph1()->color();
            for (const QPointF &mid : { (QPointF(to) + chart.pointPos(chart.graph1(), 1)) / 2,
                     (QPointF(chart.pointPos(chart.graph1(), 1)) + chart.pointPos(chart.graph1(), 2)) / 2 }) {
                bool onLine = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QColor seen = after.pixelColor(mid.toPoint() + QPoint(dx, dy));
                        onLine = onLine
                            || (std::abs(seen.green() - line.green()) < 30 && std::abs(seen.red() - line.red()) < 30
                                && std::abs(seen.blue() - line.blue()) < 30);
                    }
                }
                QVERIFY2(onLine, qPrintable(QStringLiteral("%1, %2").arg(mid.x()).arg(mid.y())));
            }
        }
    }

    // A press on a long graph reads only the buckets of points that can be
    // near it; it finds the point a look at every point finds: the nearest
    // pixel within reach, of pixels as near the one whose last point comes
    // last, and on it the last point.
    void pressFindsWhatEveryPointTells_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("a sine") << "sine";
        QTest::newRow("a noisy sine") << "noisy";
        QTest::newRow("a spiral, back over itself") << "spiral";
        QTest::newRow("points that are not finite, and a tail past the last bucket") << "gaps";
    }
    void pressFindsWhatEveryPointTells()
    {
        QFETCH(QString, shape);
        GraphChart &chart = shownChart(QSize(800, 500));
        std::vector<QPointF> points = shape == "spiral" ? spiral(100000) : sine(100000, shape == "noisy" ? 3 : 0);
        if (shape == "gaps") {
            const double inf = std::numeric_limits<double>::infinity();
            for (size_t i = 500; i < points.size(); i += 7919)
                points[i] = QPointF(i % 2 ? std::nan("") : points[i].x(), i % 3 ? inf : std::nan(""));
            points.resize(points.size() + 37, QPointF(50000, 50)); // on one pixel, after the buckets
        }
        show(GraphKind::Free1, listOf(points));
        const ChartGraph *graph = chart.graph1();
        QCOMPARE(graph->count(), qsizetype(points.size()));
        std::vector<QPoint> pixels(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            if (std::isfinite(points[i].x()) && std::isfinite(points[i].y()))
                pixels[i] = chart.pointPos(graph, qsizetype(i));
        const auto everyPoint = [&](QPoint pos) -> qsizetype {
            std::map<std::pair<int, int>, qsizetype> last;
            for (size_t i = 0; i < points.size(); ++i) {
                if (!std::isfinite(points[i].x()) || !std::isfinite(points[i].y()))
                    continue;
                const QPoint d = pixels[i] - pos;
                if (d.x() * d.x() + d.y() * d.y() <= 36)
                    last[{ d.x(), d.y() }] = qsizetype(i);
            }
            qsizetype best = -1;
            int bestDistance = 0;
            for (const auto &[d, i] : last) {
                const int distance = d.first * d.first + d.second * d.second;
                if (best < 0 || distance < bestDistance || (distance == bestDistance && i > best)) {
                    best = i;
                    bestDistance = distance;
                }
            }
            return best;
        };
        std::mt19937 random(5);
        const QRect plot = chart.currentLayout().plot.toAlignedRect();
        std::uniform_int_distribution<int> across(plot.left(), plot.right()), down(plot.top(), plot.bottom());
        std::uniform_int_distribution<size_t> anyPoint(0, points.size() - 1);
        std::uniform_int_distribution<int> offset(-5, 5);
        int hits = 0;
        for (int k = 0; k < 60; ++k) {
            const QPoint pos = k == 0 ? pixels.back()
                : k % 2               ? QPoint(across(random), down(random))
                                      : pixels[anyPoint(random)] + QPoint(offset(random), offset(random));
            const qsizetype expected = everyPoint(pos);
            const auto hit = chart.pointAt(pos);
            QCOMPARE(hit ? hit->index : -1, expected);
            hits += expected >= 0;
        }
        QVERIFY(hits >= 30);
    }

    // A press makes the frame without the pressed point from the frame and
    // the point's neighbourhood. Whatever reaches there (markers over each
    // other, a point under the pressed one on its pixel in another colour,
    // segments of far-off points and of the other graph across it, a run
    // of points in one pixel column, marks that the point's mark kept out),
    // the screen after the press, two drag steps and the release is what
    // drawing the whole frame without the point gives, pixel for pixel.
    void pressKeepsThePicture_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qreal>("lineWidth");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("shortcut"); // whether the press can do without the whole frame
        QTest::newRow("crowded") << "crowded" << 2.0 << false << true;
        QTest::newRow("crowded, marks") << "crowded" << 2.0 << true << true;
        QTest::newRow("crowded, hairline") << "crowded" << 0.0 << false << true;
        QTest::newRow("crowded, 1 pixel") << "crowded" << 1.0 << false << true;
        QTest::newRow("crowded, round caps") << "crowded" << 5.0 << false << false;
        QTest::newRow("a run in one column") << "run" << 2.0 << false << true;
        QTest::newRow("1e4 noisy points, marks") << "noisy" << 2.0 << true << true;
        QTest::newRow("a spiral") << "spiral" << 2.0 << false << true;
    }

    void pressKeepsThePicture()
    {
        QFETCH(QString, fixture);
        QFETCH(qreal, lineWidth);
        QFETCH(bool, marks);
        QFETCH(bool, shortcut);
        // The points afresh for each run: a drag moves the document's record.
        const auto graphs = [&fixture](PointList &first, PointList &second, qsizetype &pressed) {
            std::vector<QPointF> one, two;
            std::vector<qint32> colours;
            if (fixture == "crowded") {
                // A zigzag of markers a few pixels apart; point 3 lies on the
                // pressed point 20 and its line runs across from 2 to 4;
                // the last two points cross the neighbourhood.
                for (int i = 0; i < 40; ++i)
                    one.emplace_back(i * 0.3, i % 2 == 0 ? 0.0 : 0.15);
                one[3] = one[20];
                one.emplace_back(4.5, -1.0);
                one.emplace_back(7.5, 1.0);
                for (int i = 0; i < 12; ++i)
                    two.emplace_back(5.0 + i * 0.15, 0.05 + (i % 3) * 0.05);
                pressed = 20;
            } else if (fixture == "run") {
                one = sine(100000);
                pressed = 100000 / 3;
            } else if (fixture == "noisy") {
                one = sine(10000, 10);
                pressed = 10000 / 3;
            } else {
                one = spiral(20000);
                pressed = 12345;
            }
            static const qint32 palette[] = { Crimson, Aqua, qint32(0xFF2E8B57), qint32(0xFFFFA500) };
            first = PointList();
            for (size_t i = 0; i < one.size(); ++i) {
                TPointG point;
                point.Koordin_X = one[i].x();
                point.Koordin_Y = one[i].y();
                point.Cvet = palette[i % 4];
                first.append(point);
            }
            second = listOf(two, qint32(0xFF6A5ACD));
        };
        const auto run = [&](bool quick, QList<QImage> &screens) {
            GraphChart &chart = shownChart(QSize(900, 600));
            m_view->document.setMarkersAndMarks(true);
            if (!marks)
                m_view->changeLooks([](ChartLooks &looks) { looks.marks = false; });
            m_view->changeLooks([lineWidth](ChartLooks &looks) { looks.lineWidth1 = looks.lineWidth2 = lineWidth; });
            PointList first, second;
            qsizetype pressed = -1;
            graphs(first, second, pressed);
            show(GraphKind::Free1, first);
            if (!second.isEmpty())
                show(GraphKind::Free2, second);
            chart.setPressShortcut(quick);
            const QPoint at = chart.pointPos(chart.graph1(), pressed);
            for (qsizetype i = pressed; i < chart.graph1()->count(); ++i) // the one on top on that pixel
                if (chart.pointPos(chart.graph1(), i) == at)
                    pressed = i;
            QCoreApplication::processEvents();
            QSignalSpy pressedSpy(&chart, &GraphChart::pointPressed);
            QTest::mousePress(&chart, Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            if (pressedSpy.size() != 1 || pressedSpy.first().at(1).value<qsizetype>() != pressed)
                return false;
            if (quick && chart.lastPressTookShortcut() != shortcut)
                return false;
            screens << screenOf(chart);
            for (const QPoint step : { QPoint(0, -20), QPoint(120, -80) }) {
                QTest::mouseMove(&chart, at + step);
                QCoreApplication::processEvents();
                screens << screenOf(chart);
            }
            QTest::mouseRelease(&chart, Qt::LeftButton, {}, at + QPoint(120, -80));
            QCoreApplication::processEvents();
            screens << screenOf(chart);
            return true;
        };
        QList<QImage> quick, whole;
        QVERIFY2(run(false, whole), "the press picked another point");
        QVERIFY2(run(true, quick), "the press picked another point or did not make the frame as expected");
        const char *names[] = { "press", "step", "second step", "release" };
        for (int k = 0; k < 4; ++k) {
            int differ = 0;
            QImage where = whole[k];
            for (int y = 0; y < where.height(); ++y)
                for (int x = 0; x < where.width(); ++x)
                    if (quick[k].pixel(x, y) != whole[k].pixel(x, y)) {
                        ++differ;
                        where.setPixel(x, y, qRgb(255, 0, 255));
                    }
            QVERIFY2(differ == 0,
                qPrintable(QStringLiteral("after the %1, %2 pixels differ: %3 and %4 (%5)")
                               .arg(QString::fromLatin1(names[k]))
                               .arg(differ)
                               .arg(keep(quick[k], "quick"), keep(whole[k], "whole"), keep(where, "where"))));
        }
    }

    // ---- zooming ----------------------------------------------------------------------

    void zoomRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("zoomedBefore");
        QTest::addColumn<bool>("zoomedAfter");
        QTest::newRow("band left to right zooms in") << "band right" << false << true;
        QTest::newRow("band right to left shows the whole graph") << "band left" << true << false;
        QTest::newRow("double click shows the whole graph") << "double click" << true << false;
        QTest::newRow("Home shows the whole graph") << "home" << true << false;
        QTest::newRow("wheel zooms in about the cursor") << "wheel in" << false << true;
        QTest::newRow("wheel zooms out about the cursor") << "wheel out" << false << true;
        QTest::newRow("right button pans") << "pan" << false << true;
        QTest::newRow("a click is no band") << "click" << false << false;
        QTest::newRow("a band from a point drags the point") << "band from a point" << false << false;
    }

    void zoomRoutes()
    {
        QFETCH(QString, route);
        QFETCH(bool, zoomedBefore);
        QFETCH(bool, zoomedAfter);
        GraphChart &chart = shownChart(QSize(800, 500));
        show(GraphKind::Free1, listOf({ { 0, 0 }, { 25, 80 }, { 50, 20 }, { 75, 100 }, { 100, 50 } }));
        const AxisRange wholeX = chart.xRange(), wholeY = chart.yRange();
        if (zoomedBefore)
            chart.zoomTo({ 20, 60 }, { 10, 50 });
        const AxisRange x0 = chart.xRange(), y0 = chart.yRange();
        const QRectF plot = chart.currentLayout().plot;
        const QPoint centre = plot.center().toPoint();
        const QPoint a = (plot.topLeft() + QPointF(plot.width() * 0.3, plot.height() * 0.4)).toPoint();
        const QPoint b = (plot.topLeft() + QPointF(plot.width() * 0.6, plot.height() * 0.7)).toPoint();
        const QPointF valueA = chart.valueAt(a), valueB = chart.valueAt(b), valueCentre = chart.valueAt(centre);
        QSignalSpy pressed(&chart, &GraphChart::pointPressed);

        const auto band = [&chart](QPoint from, QPoint to) {
            QTest::mousePress(&chart, Qt::LeftButton, {}, from);
            QTest::mouseMove(&chart, (from + to) / 2);
            QTest::mouseMove(&chart, to);
            QCoreApplication::processEvents();
            QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
        };
        const auto wheel = [&chart, centre](int delta) {
            QWheelEvent event(centre, chart.mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&chart, &event);
        };
        if (route == "band right") {
            band(a, b);
        } else if (route == "band left") {
            band(b, a);
        } else if (route == "double click") {
            QTest::mouseDClick(&chart, Qt::LeftButton, {}, a);
        } else if (route == "home") {
            chart.setFocus();
            QTest::keyClick(&chart, Qt::Key_Home);
        } else if (route == "wheel in") {
            wheel(120);
        } else if (route == "wheel out") {
            wheel(-120);
        } else if (route == "pan") {
            QTest::mousePress(&chart, Qt::RightButton, {}, a);
            QTest::mouseMove(&chart, a + QPoint(30, 0));
            QTest::mouseMove(&chart, b);
            QTest::mouseRelease(&chart, Qt::RightButton, {}, b);
        } else if (route == "click") {
            band(a, a + QPoint(2, 2));
        } else if (route == "band from a point") {
            band(chart.pointPos(chart.graph1(), 2), b);
        }
        QCoreApplication::processEvents();

        QCOMPARE(chart.isZoomed(), zoomedAfter);
        QCOMPARE(pressed.size(), route == "band from a point" ? 1 : 0);
        const auto near = [](double v, double expected, double span) { return std::abs(v - expected) < span * 0.01; };
        const AxisRange x = chart.xRange(), y = chart.yRange();
        if (!zoomedAfter && route != "click" && route != "band from a point") {
            QCOMPARE(x, wholeX);
            QCOMPARE(y, wholeY);
        } else if (route == "band right") {
            // The band's corners become the plot's.
            QVERIFY(near(x.lo, valueA.x(), x0.span()) && near(x.hi, valueB.x(), x0.span()));
            QVERIFY(near(y.hi, valueA.y(), y0.span()) && near(y.lo, valueB.y(), y0.span()));
        } else if (route.startsWith("wheel")) {
            // The value under the cursor stays; the span shrinks or grows by a step.
            const double factor = route == "wheel in" ? 0.8 : 1.25;
            QVERIFY(std::abs(x.span() / x0.span() - factor) < 1e-9);
            QVERIFY(std::abs(y.span() / y0.span() - factor) < 1e-9);
            QVERIFY(near(chart.valueAt(centre).x(), valueCentre.x(), x0.span()));
            QVERIFY(near(chart.valueAt(centre).y(), valueCentre.y(), y0.span()));
        } else if (route == "pan") {
            // The value that was under the mouse follows it.
            QVERIFY(std::abs(x.span() - x0.span()) < 1e-9 * x0.span());
            QVERIFY(near(chart.valueAt(b).x(), valueA.x(), x0.span()));
            QVERIFY(near(chart.valueAt(b).y(), valueA.y(), y0.span()));
        } else {
            QCOMPARE(x, x0);
            QCOMPARE(y, y0);
        }
        // The ticks follow the zoom: 1, 2 or 5 × 10^k within the range.
        const ChartLayout &layout = chart.currentLayout();
        QVERIFY(!layout.xTicks.values.isEmpty() && layout.xTicks.values.first() >= x.lo);
        const double mantissa = layout.xTicks.step / std::pow(10.0, std::floor(std::log10(layout.xTicks.step) + 1e-9));
        QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
            qPrintable(QString::number(layout.xTicks.step)));
    }

    // On a graph so dense that every press lands on a point, the middle
    // button, Ctrl with any button, the left button with Space held and the
    // arrow keys move the view and never a point; a plain press on a point,
    // with any button, still takes that point.
    void panNeverDragsAPoint_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("drags");
        QTest::newRow("middle button") << "middle" << false;
        QTest::newRow("Ctrl and the left button") << "ctrl left" << false;
        QTest::newRow("Ctrl and the right button") << "ctrl right" << false;
        QTest::newRow("Ctrl and the middle button") << "ctrl middle" << false;
        QTest::newRow("Space held and the left button") << "space left" << false;
        QTest::newRow("arrow keys") << "arrows" << false;
        QTest::newRow("the right button on a point drags it") << "right" << true;
        QTest::newRow("the left button on a point drags it") << "left" << true;
        QTest::newRow("the left button after Space was let go drags") << "space released left" << true;
    }
    void panNeverDragsAPoint()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, drags);
        GraphChart &chart = shownChart(QSize(800, 500));
        // 1e5 points strewn over the plot: a point under every few pixels.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> spread(0, 100);
        std::vector<QPointF> cloud;
        for (int i = 0; i < 100000; ++i)
            cloud.emplace_back(spread(random), spread(random));
        show(GraphKind::Free1, listOf(cloud));
        const QRectF plot = chart.currentLayout().plot;
        const QPoint a = (plot.topLeft() + QPointF(plot.width() * 0.3, plot.height() * 0.4)).toPoint();
        const QPoint b = a + QPoint(120, 60);
        QVERIFY(chart.pointAt(a)); // the press lands on a point
        const QPointF valueA = chart.valueAt(a);
        const AxisRange x0 = chart.xRange(), y0 = chart.yRange();
        QSignalSpy pressed(&chart, &GraphChart::pointPressed);
        QSignalSpy dragged(&chart, &GraphChart::pointDragged);
        chart.setFocus();
        QTRY_VERIFY(chart.hasFocus());

        const auto drag = [&chart, a, b](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
            QTest::mousePress(&chart, button, mods, a);
            QTest::mouseMove(&chart, a + QPoint(30, 10));
            QTest::mouseMove(&chart, b);
            QTest::mouseRelease(&chart, button, mods, b);
        };
        if (gesture == "middle") {
            drag(Qt::MiddleButton, {});
        } else if (gesture == "ctrl left") {
            drag(Qt::LeftButton, Qt::ControlModifier);
        } else if (gesture == "ctrl right") {
            drag(Qt::RightButton, Qt::ControlModifier);
        } else if (gesture == "ctrl middle") {
            drag(Qt::MiddleButton, Qt::ControlModifier);
        } else if (gesture == "space left") {
            QTest::keyPress(&chart, Qt::Key_Space);
            drag(Qt::LeftButton, {});
            QTest::keyRelease(&chart, Qt::Key_Space);
        } else if (gesture == "space released left") {
            QTest::keyClick(&chart, Qt::Key_Space);
            drag(Qt::LeftButton, {});
        } else if (gesture == "right") {
            drag(Qt::RightButton, {});
        } else if (gesture == "left") {
            drag(Qt::LeftButton, {});
        } else if (gesture == "arrows") {
            QTest::keyClick(&chart, Qt::Key_Right);
            QTest::keyClick(&chart, Qt::Key_Right);
            QTest::keyClick(&chart, Qt::Key_Up);
        }
        QCoreApplication::processEvents();

        QCOMPARE(pressed.size(), drags ? 1 : 0);
        QCOMPARE(dragged.isEmpty(), !drags);
        if (drags) {
            QVERIFY(!chart.isZoomed()); // the view stayed
            return;
        }
        const auto near = [](double v, double expected, double span) { return std::abs(v - expected) < span * 0.01; };
        const AxisRange x = chart.xRange(), y = chart.yRange();
        QVERIFY(std::abs(x.span() - x0.span()) < 1e-9 * x0.span());
        QVERIFY(std::abs(y.span() - y0.span()) < 1e-9 * y0.span());
        if (gesture == "arrows") {
            // A tenth of the view per press: two to the right, one up.
            QVERIFY(near(x.lo, x0.lo + 0.2 * x0.span(), x0.span()));
            QVERIFY(near(y.lo, y0.lo + 0.1 * y0.span(), y0.span()));
        } else {
            // The value that was under the mouse followed it.
            QVERIFY(near(chart.valueAt(b).x(), valueA.x(), x0.span()));
            QVERIFY(near(chart.valueAt(b).y(), valueA.y(), y0.span()));
        }
    }

    // The band is a silver frame with dark dashes over it and nothing inside:
    // it shows over a white plot and over a silver or a black picture alike.
    void bandShowsOverAnyPicture_data()
    {
        QTest::addColumn<QColor>("picture"); // invalid: none
        QTest::newRow("white plot") << QColor();
        QTest::newRow("silver picture") << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("black picture") << QColor(Qt::black);
    }
    void bandShowsOverAnyPicture()
    {
        QFETCH(QColor, picture);
        GraphChart &chart = shownChart(QSize(800, 500));
        show(GraphKind::Free1, listOf({ { 0, 0 }, { 100, 100 } }));
        if (picture.isValid()) {
            QImage tile(16, 16, QImage::Format_RGB32);
            tile.fill(picture);
            m_view->document.setBackWall(pictureFile(tile));
        }
        const QRectF plot = chart.currentLayout().plot;
        const QPoint a = (plot.topLeft() + QPointF(plot.width() * 0.2, plot.height() * 0.2)).toPoint();
        const QPoint b = a + QPoint(200, 150);
        const QImage before = screenOf(chart);
        QTest::mousePress(&chart, Qt::LeftButton, {}, a);
        QTest::mouseMove(&chart, b);
        QCoreApplication::processEvents();
        const QImage during = screenOf(chart);
        // Along each edge: silver and dark pixels, and most of them stand out
        // from what was there.
        const QList<QPair<QPoint, QPoint>> edges { { a, QPoint(b.x(), a.y()) }, { QPoint(b.x(), a.y()), b },
            { QPoint(a.x(), b.y()), b }, { a, QPoint(a.x(), b.y()) } };
        for (const auto &[from, to] : edges) {
            int silver = 0, dark = 0, seen = 0, length = 0;
            for (QPoint p = from; p != to; p += QPoint(from.x() == to.x() ? 0 : 1, from.x() == to.x() ? 1 : 0)) {
                ++length;
                const QColor c = during.pixelColor(p);
                silver += c == QColor(0xC0, 0xC0, 0xC0);
                dark += qGray(c.rgb()) < 0x40;
                seen += c != before.pixelColor(p);
            }
            QVERIFY2(silver > length / 4 && dark > length / 4,
                qPrintable(QStringLiteral("%1 silver, %2 dark of %3").arg(silver).arg(dark).arg(length)));
            QVERIFY2(seen >= length * 2 / 5, qPrintable(QStringLiteral("%1 of %2 seen").arg(seen).arg(length)));
        }
        const QPoint inside = a + QPoint(37, 41);
        QCOMPARE(during.pixelColor(inside), before.pixelColor(inside));
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, b);
    }

    // ---- the tooltip -------------------------------------------------------------------

    void restingOnAPointShowsItsValues()
    {
        GraphChart &chart = shownChart();
        show(GraphKind::Free1, listOf({ { 1, 10 }, { 2.5, -3.25 }, { 4, 7 } }));
        show(GraphKind::Free2, listOf({ { 3, 0 } }));
        for (auto [graph, index, expected] :
            { std::tuple { chart.graph1(), 1, QStringLiteral("График1, точка 2\nX = 2.5\nY = -3.25") },
                std::tuple { chart.graph2(), 0, QStringLiteral("График2, точка 1\nX = 3\nY = 0") } }) {
            const QPoint at = chart.pointPos(graph, index);
            QHelpEvent help(QEvent::ToolTip, at, chart.mapToGlobal(at));
            QApplication::sendEvent(&chart, &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), expected);
        }
        // Away from the points: what the mouse and the keys do.
        const QPoint away = chart.currentLayout().plot.center().toPoint() + QPoint(0, 150);
        QHelpEvent help(QEvent::ToolTip, away, chart.mapToGlobal(away));
        QApplication::sendEvent(&chart, &help);
        QTRY_COMPARE(QToolTip::text(), GraphChart::gestureHelp());
        for (const char *told : { "средняя кнопка", "Ctrl с любой кнопкой", "пробел с левой кнопкой", "стрелки" })
            QVERIFY2(QToolTip::text().contains(QString::fromUtf8(told)), told);
    }

    // ---- the legend --------------------------------------------------------------------

    void legendListsEachGraphUnderItsHeading()
    {
        GraphChart &chart = shownChart(QSize(1100, 700));
        show(GraphKind::Free1, listOf({ { 0, 1.5 }, { 1, 2.5 } }));
        show(GraphKind::Free2, listOf({ { 0, 7 }, { 1, 8 }, { 2, 9 } }, Aqua));
        LegendLayout legend = chart.currentLayout().legend;
        QCOMPARE(legend.columns, 1);
        QVERIFY(legend.scrollBar.isEmpty());
        const QList<LegendLayout::Column> columns = legend.shownColumns();
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns[0].graph, 0); // graph 1's heading first
        QCOMPARE(legend.lineAt(3), (LegendLayout::Line { 1, -1 })); // then graph 2's heading
        QVERIFY(legend.rowRect(1, 2).top() > legend.rowRect(0, 1).bottom());
        QVERIFY(chart.currentLayout().plot.right() < legend.box.left());

        // Too many values for one column: more columns, then scrolling.
        show(GraphKind::Free1, listOf(sine(2000)));
        legend = chart.currentLayout().legend;
        QVERIFY(legend.columns >= 2);
        QVERIFY(!legend.scrollBar.isEmpty());
        QVERIFY(legend.box.width() <= 0.31 * chart.width());
        QVERIFY(legend.rowRect(1, 0).isEmpty()); // graph 2 is further down
        QCOMPARE(legend.shownColumns()[1].graph, 0); // a column in the middle of graph 1 is headed by it
        const QPoint over = legend.box.center().toPoint();
        for (int i = 0; i < 2000 && chart.legendFirstLine() < legend.maxFirst(); ++i) {
            QWheelEvent down(over, chart.mapToGlobal(over), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(&chart, &down);
        }
        QCOMPARE(chart.legendFirstLine(), legend.maxFirst());
        QVERIFY(!chart.currentLayout().legend.rowRect(1, 2).isEmpty());
        QVERIFY(!chart.isZoomed()); // the wheel over the legend scrolls it, it does not zoom
        // A picture of the chart is the screen's drawing but for the legend,
        // which shows its lines from the first, with no scroll bar.
        QImage screen = screenOf(chart);
        QImage picture = chart.toImage().convertToFormat(QImage::Format_RGB32);
        const QRect box = chart.currentLayout().legend.box.toAlignedRect().adjusted(-1, -1, 1, 1);
        QVERIFY(screen.copy(box) != picture.copy(box));
        for (QImage *image : { &screen, &picture }) {
            QPainter blank(image);
            blank.fillRect(box, Qt::white);
        }
        QCOMPARE(screen, picture);
    }

    void pictureLegendCountsThePointsLeftOut_data()
    {
        QTest::addColumn<int>("count1");
        QTest::addColumn<int>("count2");
        QTest::newRow("graph 1 alone") << 1000 << 0;
        QTest::newRow("graph 2 left out after graph 1") << 1000 << 30;
        QTest::newRow("graph 2 alone") << 0 << 500;
        QTest::newRow("a million points") << 1000000 << 0;
    }
    void pictureLegendCountsThePointsLeftOut()
    {
        QFETCH(int, count1);
        QFETCH(int, count2);
        LayoutInput in;
        in.x = { 0, 100 };
        in.y = { 0, 10 };
        in.counts[0] = count1;
        in.counts[1] = count2;
        in.legendFirst = 40; // scrolled on the screen
        const ChartLayout screen = layoutChart(QSizeF(900, 600), in, nullptr);
        QVERIFY(!screen.legend.scrollBar.isEmpty());
        QCOMPARE(screen.legend.first, 40);
        QVERIFY(screen.legend.summaryRect().isEmpty());

        in.picture = true;
        const ChartLayout picture = layoutChart(QSizeF(900, 600), in, nullptr);
        const LegendLayout &legend = picture.legend;
        QVERIFY(legend.scrollBar.isEmpty());
        QCOMPARE(legend.first, 0);
        QCOMPARE(picture.plot, screen.plot); // the rest of the chart stays as on the screen
        // Every point is either in a row or counted in the last one.
        qsizetype rows = 0;
        for (const LegendLayout::Column &column : legend.shownColumns())
            for (qsizetype line = column.begin; line < column.end; ++line)
                rows += legend.lineAt(line).index >= 0 ? 1 : 0;
        QCOMPARE(rows + legend.pointsLeftOut(), qsizetype(count1) + count2);
        QVERIFY(legend.pointsLeftOut() > 0);
        // The count stands in the last row of the last column, under its rows.
        const QRectF summary = legend.summaryRect();
        const LegendLayout::Column last = legend.shownColumns().last();
        QVERIFY(!summary.isEmpty());
        QCOMPARE(summary.left(), last.rect.left());
        QVERIFY(summary.bottom() <= last.rect.bottom() + 0.01);
        QVERIFY(summary.top() >= last.rect.top() + (last.end - last.begin) * legend.rowHeight);
    }

    // ---- value marks ---------------------------------------------------------------------

    void marksStayInsideThePlotAndApart()
    {
        const QRectF plot(50, 40, 500, 300);
        MarkPlacer placer(plot);
        QList<QRectF> placed;
        int tried = 0;
        for (const QPointF &p : sine(3000, 30)) {
            const QPointF at(plot.left() + p.x() / 3000 * plot.width(), plot.bottom() - p.y() / 100 * plot.height());
            if (!plot.contains(at))
                continue;
            ++tried;
            const QRectF box = placer.place(at, QSizeF(44, 14));
            if (box.isEmpty())
                continue;
            QVERIFY(plot.contains(box));
            QVERIFY(std::abs(box.center().x() - at.x()) <= 23); // by its point
            for (const QRectF &other : placed)
                QVERIFY(!box.intersects(other));
            placed << box;
        }
        QVERIFY(placed.size() > 40);
        QVERIFY(placed.size() < tried / 10); // thinned
        // At the top of the plot a mark goes under its point.
        MarkPlacer top(plot);
        const QRectF box = top.place(QPointF(300, plot.top() + 3), QSizeF(44, 14));
        QVERIFY(box.top() > plot.top() + 3);
    }

    // ---- one picture for the screen and the file -----------------------------------------

    void bmpIsWhatTheScreenShows_data()
    {
        QTest::addColumn<bool>("view3D");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("picture");
        QTest::newRow("2D") << false << false << false;
        QTest::newRow("3D with marks") << true << true << false;
        QTest::newRow("2D with a picture") << false << true << true;
    }

    void bmpIsWhatTheScreenShows()
    {
        QFETCH(bool, view3D);
        QFETCH(bool, marks);
        QFETCH(bool, picture);
        GraphChart &chart = shownChart(QSize(777, 555));
        show(GraphKind::Free1, listOf(sine(500)));
        show(GraphKind::Free2, listOf(spiral(300), Aqua));
        m_view->changeLooks([view3D, marks](ChartLooks &looks) {
            looks.view3D = view3D;
            looks.marks = marks;
        });
        if (picture) {
            QImage tile(20, 20, QImage::Format_RGB32);
            tile.fill(QColor(250, 230, 200));
            QPainter(&tile).fillRect(0, 0, 10, 10, QColor(200, 220, 250));
            m_view->document.setBackWall(pictureFile(tile));
        }
        QTemporaryDir dir;
        struct Answer : Prompts {
            QString path;
            void information(const QString &) override { }
            void error(const QString &) override { }
            bool confirm(const QString &) override { return false; }
            std::optional<QString> openFile(const FileDialog &) override { return std::nullopt; }
            std::optional<QString> saveFile(const FileDialog &) override { return path; }
        } answer;
        answer.path = dir.filePath(QStringLiteral("chart"));
        const std::optional<QString> written = exportChartAsBmp(chart, answer);
        QVERIFY(written);
        QImage file = QImage(*written).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(file.size(), chart.size());
        // The screen's drawing, but for the legend, which a picture shows from its first line.
        QImage screen = screenOf(chart);
        QCOMPARE(screen, chart.toImage(1.0, GraphChart::Drawing::AsShown).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(file, chart.toImage().convertToFormat(QImage::Format_RGB32));
        const QRect legend = chart.currentLayout().legend.box.toAlignedRect().adjusted(-1, -1, 1, 1);
        for (QImage *image : { &file, &screen }) {
            QPainter blank(image);
            blank.fillRect(legend, Qt::white);
        }
        QCOMPARE(file, screen);
    }

    // ---- every look, against pictures checked by eye --------------------------------------

    void looks_data()
    {
        QTest::addColumn<QString>("look");
        for (const char *look : { "2d", "3d", "picture-2d", "picture-3d", "hairline", "wide", "marks", "no-markers",
                 "exp", "dense", "involute" })
            QTest::newRow(look) << QString::fromLatin1(look);
    }

    void looks()
    {
        QFETCH(QString, look);
        ChartOnDocument view;
        GraphChart &chart = view.chart;
        chart.resize(640, 420);
        std::vector<QPointF> one, two;
        for (int i = 0; i <= 20; ++i) {
            one.emplace_back(i * 0.5, std::sin(i * 0.5));
            two.emplace_back(i * 0.5, 0.5 * std::cos(i * 0.5));
        }
        if (look == "exp") {
            one.clear();
            two.clear();
            for (int x = 0; x <= 100; ++x)
                one.emplace_back(x, std::exp(double(x)));
        } else if (look == "dense") {
            one = sine(100000, 10);
            two.clear();
        } else if (look == "involute") {
            one = spiral(400);
            two.clear();
        }
        view.show(GraphKind::Free1, listOf(one));
        view.show(GraphKind::Free2, listOf(two, Aqua));
        view.document.setTitle({ QStringLiteral("Синусоида") });
        view.document.setFoot({ QStringLiteral("Пояснение под графиком") });
        ChartLooks looks;
        looks.lineColour1 = qint32(0xFF0000FF);
        if (look.startsWith("picture")) {
            QImage tile(24, 24, QImage::Format_RGB32);
            tile.fill(QColor(255, 240, 200));
            QPainter p(&tile);
            p.fillRect(0, 0, 12, 12, QColor(210, 230, 255));
            p.fillRect(12, 12, 12, 12, QColor(220, 255, 220));
            p.end();
            looks.backWall = pictureFile(tile);
        }
        looks.view3D = look.endsWith("3d");
        if (look == "hairline" || look == "wide")
            looks.lineWidth1 = looks.lineWidth2 = look == "wide" ? 8 : 0;
        looks.marks = look == "marks";
        looks.markers = look != "no-markers";
        view.document.setLooks(looks);
        const QImage drawn = chart.toImage().convertToFormat(QImage::Format_RGB32);

        const QString reference
            = qEnvironmentVariable("GRAFIKI_SOURCE_DIR") + "/tests/reference/chart-" + look + ".png";
        if (qEnvironmentVariableIsSet("GRAFIKI_UPDATE_REFERENCES")) {
            QVERIFY(drawn.save(reference));
            QSKIP("reference written");
        }
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!expected.isNull(), qPrintable(reference));
        const int bad = misfits(drawn, expected, 24);
        QVERIFY2(bad <= drawn.width() * drawn.height() / 2000,
            qPrintable(QStringLiteral("%1 pixels differ from %2: %3").arg(bad).arg(reference, keep(drawn, look))));
    }
};

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
