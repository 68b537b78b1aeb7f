// The chart as an SVG or PDF drawing ("Сохранить график как…", the clipboard's
// SVG) beside a bare export of the same points in the same run: a QSvgGenerator
// or QPdfWriter of the same size, the points mapped to the same plot area and
// drawn as one polyline through every point, nothing else (no axes, texts,
// legend or markers). The program draws the whole chart, its line thinned to
// what the pixels show. Reported: the program's time, `ratio` program / bare,
// and the file sizes (`kB`, `bare_kB`). Smooth: a sine; noisy: the sine with
// ±10 % of noise, the case where thinning matters.

#include "BenchSupport.h"

#include "export/ChartPicture.h"
#include "plot/GraphChart.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <random>

using namespace bench;
using ChartPicture::Format;

namespace {

std::vector<QPointF> samplePoints(qint64 n, bool noisy)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-10, 10);
    std::vector<QPointF> points;
    points.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        const double x = double(i) * (1000.0 / double(n));
        points.emplace_back(x, 50 + 40 * std::sin(x / 50) + (noisy ? jitter(random) : 0));
    }
    return points;
}

PointList listOf(const std::vector<QPointF> &points)
{
    PointList list;
    list.reserve(qsizetype(points.size()));
    for (const QPointF &p : points) {
        TPointG point;
        point.Koordin_X = p.x();
        point.Koordin_Y = p.y();
        point.Cvet = qint32(0xFFDC143C);
        list.append(point);
    }
    return list;
}

// The bare export: the same device, one polyline through every point.
QByteArray bareDrawing(Format format, const GraphChart &chart, const std::vector<QPointF> &points)
{
    const ChartLayout &layout = chart.currentLayout();
    QPolygonF line;
    line.reserve(qsizetype(points.size()));
    for (const QPointF &p : points)
        line << layout.map.toPixel(p.x(), p.y());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto draw = [&](QPaintDevice *device) {
        QPainter painter(device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::darkGreen, 1));
        painter.drawPolyline(line);
    };
    if (format == Format::Svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(chart.size());
        generator.setViewBox(QRect(QPoint(), chart.size()));
        generator.setResolution(chart.logicalDpiX());
        draw(&generator);
    } else {
        QPdfWriter writer(&buffer);
        writer.setResolution(chart.logicalDpiX());
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(chart.size()) * 72.0 / chart.logicalDpiX(), QPageSize::Point,
                                             QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF()));
        draw(&writer);
    }
    return bytes;
}

void BM_ChartDrawing(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const bool noisy = state.range(1) != 0;
    const Format format = state.range(2) == 0 ? Format::Svg : Format::Pdf;
    GraphDocument document;
    GraphChart chart;
    chart.setDocument(&document);
    chart.resize(1359, 1012); // Chart1 on a 1920 x 1080 screen
    const std::vector<QPointF> points = samplePoints(n, noisy);
    const PointList list = listOf(points);
    document.addPoints(GraphKind::Free1, QString(), [&list](PointList &into) { into = list; });
    document.setTitle({ QStringLiteral("Замер") });

    std::vector<double> program, bare;
    qsizetype programBytes = 0, bareBytes = 0;
    for (auto _ : state) {
        QByteArray ours, theirs;
        program.push_back(timed([&] { ours = ChartPicture::encode(chart, format); }));
        bare.push_back(timed([&] { theirs = bareDrawing(format, chart, points); }));
        programBytes = ours.size();
        bareBytes = theirs.size();
        state.SetIterationTime(program.back());
    }
    std::sort(program.begin(), program.end());
    std::sort(bare.begin(), bare.end());
    const double p = program[program.size() / 2], b = bare[bare.size() / 2];
    state.counters["bare_ms"] = b * 1000;
    state.counters["ratio"] = p / b;
    state.counters["kB"] = double(programBytes) / 1000;
    state.counters["bare_kB"] = double(bareBytes) / 1000;
    state.SetLabel(std::string(format == Format::Svg ? "SVG " : "PDF ") + (noisy ? "noisy" : "smooth"));
}

} // namespace

int main(int argc, char **argv)
{
    for (const int n : { 10000, 100000, 1000000 })
        for (const int noisy : { 0, 1 })
            for (const int format : { 0, 1 })
                benchmark::RegisterBenchmark("BM_ChartDrawing", BM_ChartDrawing)
                    ->Args({ n, noisy, format })
                    ->Iterations(n >= 1000000 ? 2 : 5)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
    return bench::runWithApplication(argc, argv);
}
