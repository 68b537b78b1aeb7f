// Importing points from a CSV file beside a bare parse of the same file.
// The import is what "Импорт точек из CSV…" does after its dialog and before
// its redraw: read the file, check every line, make the point records and
// place them in a point list. The bare parse reads the file and turns each
// line into two doubles with std::from_chars, nothing more. Each iteration
// runs both on the same file (already in the page cache); the reported time
// is the program's, `ratio` is program / bare. On a shared machine the wall
// clock also counts time spent waiting for a core; `cpu_ratio` compares the
// processor time each side used.

#include "BenchSupport.h"

#include "export/PointsCsv.h"
#include "model/PointList.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <string>

using namespace bench;

namespace {

enum Dialect { Ours, Spreadsheet };

// Processor time of this thread, in seconds.
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs f; returns its wall-clock time and adds its processor time to `cpu`.
template <typename F> double measured(double &cpu, F &&f)
{
    const double start = threadSeconds();
    const double wall = timed(std::forward<F>(f));
    cpu += threadSeconds() - start;
    return wall;
}

// n points: ours as the export writes them (comma, point, colour, in order of
// X), or as a Russian spreadsheet writes them (semicolon, decimal comma, no
// colour), optionally in shuffled order.
QByteArray sampleText(qint64 n, Dialect dialect, bool shuffled)
{
    PointList list;
    list.reserve(n);
    for (qint64 i = 0; i < n; ++i) {
        TPointG p;
        p.Koordin_X = double(i) * (100000.0 / double(n));
        p.Koordin_Y = 50000 + 49999 * std::sin(double(i) * 0.001);
        p.Cvet = qint32(0xFF000000u | quint32(i % 7) * 0x203040u);
        list.append(std::move(p));
    }
    if (shuffled) {
        std::vector<TPointG> points(list.begin(), list.end());
        QRandomGenerator random(7);
        for (size_t i = points.size(); i > 1; --i)
            std::swap(points[i - 1], points[random.bounded(quint32(i))]);
        list.clear();
        for (const TPointG &p : points)
            list.append(p);
    }
    QByteArray text = PointsCsv::write(list, QStringLiteral("Ось X"), QStringLiteral("Ось Y"));
    if (dialect == Spreadsheet) {
        QByteArray converted;
        converted.reserve(text.size());
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            QList<QByteArray> fields = line.trimmed().split(',');
            converted += fields[0].replace('.', ',') + ';' + fields[1].replace('.', ',') + "\r\n";
        }
        text = converted;
    }
    return text;
}

// The bare limit: the file read in one piece, each line split at the
// separator and both numbers converted; the header and blank lines skipped,
// no checks.
std::vector<std::pair<double, double>> bareParse(const QString &path, char separator, bool decimalComma)
{
    std::string bytes;
    if (FILE *f = std::fopen(path.toLocal8Bit().constData(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    std::vector<std::pair<double, double>> points;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))) + 1; // the header
    char buf[64];
    auto number = [&](const char *b, const char *e) {
        double v = 0;
        if (decimalComma) {
            const size_t n = std::min(size_t(e - b), sizeof buf);
            std::memcpy(buf, b, n);
            if (char *c = static_cast<char *>(std::memchr(buf, ',', n)))
                *c = '.';
            std::from_chars(buf, buf + n, v);
        } else {
            std::from_chars(b, e, v);
        }
        return v;
    };
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd == p || (lineEnd - p == 1 && *p == '\r')) { // a blank line
            p = lineEnd + 1;
            continue;
        }
        const char *sep1 = static_cast<const char *>(std::memchr(p, separator, size_t(lineEnd - p)));
        const char *sep2 = static_cast<const char *>(std::memchr(sep1 + 1, separator, size_t(lineEnd - sep1 - 1)));
        const char *yEnd = sep2 ? sep2 : (lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd);
        points.emplace_back(number(p, sep1), number(sep1 + 1, yEnd));
        p = lineEnd + 1;
    }
    return points;
}

void BM_ImportCsv(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const Dialect dialect = Dialect(state.range(1));
    const bool shuffled = state.range(2) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("points.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.write(sampleText(n, dialect, shuffled)))
            state.SkipWithError("cannot write the sample file");
    }
    PointsCsv::PointTexts texts;
    texts.dat = currentPointDate();
    texts.name = QStringLiteral("Синус");
    texts.opisanie = QStringLiteral("пояснение");
    texts.axisX = QStringLiteral("Ось X");
    texts.axisY = QStringLiteral("Ось Y");
    texts.color = qint32(0xFFDC143C);

    double program = 0, bare = 0, programCpu = 0, bareCpu = 0;
    int round = 0;
    for (auto _ : state) {
        PointList list;
        std::vector<std::pair<double, double>> rows;
        double t = 0, b = 0;
        // Each side starts with the memory others freed given back to the
        // system, as a first import in a program would: neither finds pages
        // the other already touched.
        auto runOurs = [&] {
            malloc_trim(0);
            t = measured(programCpu, [&] { PointsCsv::addRows(list, PointsCsv::readFile(path), texts); });
        };
        auto runBare = [&] {
            malloc_trim(0);
            b = measured(bareCpu, [&] { rows = bareParse(path, dialect == Ours ? ',' : ';', dialect == Spreadsheet); });
        };
        // Take turns at going first, so that neither always meets a warm cache.
        bench::takeTurns(round, runOurs, runBare);
        if (list.count() != n || qint64(rows.size()) != n)
            state.SkipWithError("an import returned the wrong number of points");
        program += t;
        bare += b;
        state.SetIterationTime(t);
        // Freeing a million point records is not part of the import.
        state.PauseTiming();
        list.clear();
        rows = {};
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(double(n) * iterations / program);
    state.counters["bare_lines/s"] = benchmark::Counter(double(n) * iterations / bare);
    state.counters["ratio"] = program / bare;
    state.counters["cpu_ratio"] = programCpu / bareCpu;
}

// The process's peak resident memory since the last reset, in bytes; the
// reset sets it to what is resident now.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
void resetPeakResident()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
qint64 resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The memory an import of a file of blank lines around two points takes at
// its peak, beside a bare reading of the same file (the whole file read into
// memory, nothing kept for blank lines): both hold the file's bytes, the
// import nothing more that grows with the lines.
void BM_ImportBlankLines(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.csv"));
    {
        QFile file(path);
        const QByteArray blanks(1 << 20, '\n');
        bool ok = file.open(QIODevice::WriteOnly) && file.write("X,Y\n1,2\n") > 0;
        for (qint64 i = 0; ok && i < megabytes; ++i)
            ok = file.write(blanks) == blanks.size();
        if (!ok || file.write("3,4\n") <= 0)
            state.SkipWithError("cannot write the sample file");
    }
    qint64 programPeak = 0, barePeak = 0;
    int round = 0;
    for (auto _ : state) {
        double t = 0;
        auto runOurs = [&] {
            resetPeakResident();
            const qint64 before = resident();
            size_t n = 0;
            t = timed([&] { n = PointsCsv::readFile(path).size(); });
            programPeak = std::max(programPeak, peakResident() - before);
            if (n != 2)
                state.SkipWithError("the import did not find the two points");
        };
        auto runBare = [&] {
            resetPeakResident();
            const qint64 before = resident();
            std::vector<std::pair<double, double>> rows = bareParse(path, ',', false);
            barePeak = std::max(barePeak, peakResident() - before);
            benchmark::DoNotOptimize(rows);
        };
        bench::takeTurns(round, runOurs, runBare);
        state.SetIterationTime(t);
    }
    state.counters["file_MB"] = double(megabytes);
    state.counters["peak_MB"] = double(programPeak) / (1 << 20);
    state.counters["bare_peak_MB"] = double(barePeak) / (1 << 20);
    state.counters["ratio"] = double(programPeak) / double(std::max<qint64>(barePeak, 1));
}

} // namespace

// Arguments: file size in MB of blank lines.
BENCHMARK(BM_ImportBlankLines)->Arg(50)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arguments: lines, dialect (0 ours, 1 spreadsheet), shuffled.
BENCHMARK(BM_ImportCsv)->Args({ 100000, Ours, 0 })->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Args({ 1000000, Ours, 0 })->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)
    ->Args({ 1000000, Spreadsheet, 0 })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Args({ 1000000, Ours, 1 })->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithApplication(argc, argv);
}
