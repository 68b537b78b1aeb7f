#include "export/PointsCsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace PointsCsv {
namespace {

// Asks the system to back a large fresh allocation with memory at once: one
// call instead of a page fault for every 4 KB the records are written into,
// which for a million records is a third of the time spent making them. A
// system that cannot does it page by page as usual.
void prefault(void *memory, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t page = 4096;
    if (bytes < 64 * page)
        return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

// How often a job is asked whether to stop and told how far the work is:
// every so many lines (a few milliseconds of work), every so many bytes.
constexpr quint32 JobStepLines = 8192;
constexpr qint64 JobStepBytes = 1 << 20;

// The lines of a text as an editor counts them: its line ends (LF, CRLF or a
// lone CR), and one more for a last line without one.
qsizetype lineCount(const char *begin, const char *end)
{
    qsizetype lines = 0;
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
            ++lines;
    }
    if (begin != end && end[-1] != '\n' && end[-1] != '\r')
        ++lines;
    return lines;
}

// The longest piece of a bad line quoted in a message.
constexpr qsizetype ShownLineLength = 120;

// A file is judged text or not by its first block: no NUL, and no more bytes
// outside UTF-8 than a header line or two in a one-byte Cyrillic code page
// (Windows-1251, as a Russian spreadsheet may save) would have.
constexpr qint64 FirstBlock = 64 * 1024;
constexpr qint64 NotUtf8Allowance = 256;

// The bytes of a block that are not part of a well-formed UTF-8 sequence. A
// sequence cut off by the block's end counts as well-formed.
qint64 notUtf8Bytes(const char *data, qint64 size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    qint64 bad = 0;
    while (p != end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The length of the sequence and the range of its second byte (which
        // rules out overlong forms, surrogates and code points past U+10FFFF).
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        int i = 1;
        for (; length && i < length && p + i != end; ++i)
            if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF))
                break;
        if (length && (i == length || p + i == end)) {
            p += i;
        } else {
            ++bad;
            ++p;
        }
    }
    return bad;
}

// A field of a record, as a view into the text. Quotes are already taken
// off; a quoted field with a doubled quote inside is marked, since such a
// field is text and never a number or a colour.
struct Field {
    const char *begin = nullptr;
    const char *end = nullptr;
    bool escaped = false;
    bool empty() const { return begin == end; }
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The separator of a text: a tab, else a semicolon, else a comma, as found
// outside quotes in the first line that holds anything but separators and
// blanks.
char detectSeparator(const char *p, const char *end)
{
    bool quoted = false, tab = false, semicolon = false, content = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            content = true;
        } else if (quoted) {
            continue;
        } else if (c == '\n' || c == '\r') {
            if (content)
                break;
            tab = semicolon = false;
        } else if (c == '\t') {
            tab = true;
        } else if (c == ';') {
            semicolon = true;
        } else if (c != ' ' && c != ',') {
            content = true;
        }
    }
    return tab ? '\t' : semicolon ? ';' : ',';
}

// Reads a text record by record (RFC 4180: a quoted field may hold
// separators, doubled quotes and line ends), keeping the first three fields
// and noting whether any later field holds something.
class Reader {
public:
    static constexpr int KeptFields = 3;

    Reader(const char *begin, const char *end, char separator)
        : m_p(begin)
        , m_end(end)
        , m_sep(separator)
    {
    }

    bool next()
    {
        if (m_p == m_end)
            return false;
        line = m_nextLine;
        recordBegin = m_p;
        count = 0;
        laterText = false;
        malformed = false;
        qsizetype innerLines = 0;
        for (;;) {
            Field f;
            skipBlanks();
            if (m_p != m_end && *m_p == '"') {
                ++m_p;
                f.begin = m_p;
                for (;;) {
                    const auto *q = static_cast<const char *>(std::memchr(m_p, '"', size_t(m_end - m_p)));
                    if (!q) { // never closed: the record runs to the end of the text
                        innerLines += lineEnds(m_p, m_end);
                        f.end = m_p = m_end;
                        malformed = true;
                        break;
                    }
                    innerLines += lineEnds(m_p, q);
                    if (q + 1 != m_end && q[1] == '"') {
                        f.escaped = true;
                        m_p = q + 2;
                        continue;
                    }
                    f.end = q;
                    m_p = q + 1;
                    break;
                }
                skipBlanks();
                if (m_p != m_end && *m_p != m_sep && !isLineEnd(*m_p)) {
                    // Text after the closing quote: the record is broken up to its line end.
                    malformed = true;
                    while (m_p != m_end && !isLineEnd(*m_p))
                        ++m_p;
                }
            } else {
                f.begin = m_p;
                while (m_p != m_end && *m_p != m_sep && !isLineEnd(*m_p))
                    ++m_p;
                f.end = m_p;
                while (f.end != f.begin && isBlank(f.end[-1]))
                    --f.end;
            }
            if (count < KeptFields)
                fields[count++] = f;
            else if (!f.empty())
                laterText = true;
            if (m_p != m_end && *m_p == m_sep) {
                ++m_p;
                continue;
            }
            break;
        }
        // The record ends at a line end (LF, CRLF or CR) or at the end of the text.
        recordEnd = m_p;
        if (m_p != m_end && *m_p == '\r')
            ++m_p;
        if (m_p != m_end && *m_p == '\n')
            ++m_p;
        m_nextLine = line + 1 + innerLines;
        return true;
    }

    // The common line read in one go: X, the separator, Y, then nothing or
    // the separator and nothing or a colour, each number plain (a decimal
    // point, no blanks, no sign but a minus) and finite. Anything else is
    // left where it is for next(), which reads every kind of line.
    bool plainLine(Row &row)
    {
        const char *p = m_p;
        if (!plainNumber(p, row.x) || p == m_end || *p != m_sep || !plainNumber(++p, row.y))
            return false;
        row.hasColor = false;
        if (p != m_end && *p == m_sep && ++p != m_end && *p == '#') {
            const char *digits = ++p;
            quint32 v = 0;
            for (int d; p != m_end && (d = hexDigit(*p)) >= 0; ++p)
                v = v << 4 | quint32(d);
            if (p - digits == 6)
                v |= 0xFF000000u;
            else if (p - digits != 8)
                return false;
            row.cvet = qint32(v);
            row.hasColor = true;
        }
        if (p != m_end && !isLineEnd(*p))
            return false;
        if (p != m_end && *p == '\r')
            ++p;
        if (p != m_end && *p == '\n')
            ++p;
        m_p = p;
        ++m_nextLine;
        return true;
    }

    // True when every field is empty: a blank line, or a row of separators.
    bool blank() const
    {
        if (malformed || laterText)
            return false;
        return std::all_of(fields, fields + count, [](const Field &f) { return f.empty(); });
    }

    Field fields[KeptFields];
    int count = 0;
    bool laterText = false; // a field after the third holds something
    bool malformed = false; // an unclosed quote, or text after a closing quote
    qsizetype line = 0; // the line the record starts on, from 1
    qsizetype nextLine() const { return m_nextLine; }
    const char *recordBegin = nullptr;
    const char *recordEnd = nullptr;

private:
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
    bool isBlank(char c) const { return c == ' ' || (c == '\t' && m_sep != '\t'); }
    // A number at p with a decimal point, or a decimal comma where the
    // separator is not a comma; p moves past it.
    bool plainNumber(const char *&p, double &value) const
    {
        const char *digits = p != m_end && *p == '-' ? p + 1 : p;
        if (digits == m_end || !(isDigit(*digits) || *digits == '.' || *digits == ','))
            return false;
        if (m_sep != ',') {
            // Where a comma can be the decimal separator, look for one first.
            const char *q = p;
            while (q != m_end && *q != m_sep && *q != ',' && !isLineEnd(*q))
                ++q;
            if (q != m_end && *q == ',')
                return commaNumber(p, value);
        }
        const auto [ptr, ec] = std::from_chars(p, m_end, value);
        if (ec != std::errc())
            return false;
        p = ptr;
        return true;
    }
    // The same with a decimal comma: the number up to the next separator or
    // line end, read with a point in place of its one comma.
    bool commaNumber(const char *&p, double &value) const
    {
        char copy[64];
        size_t n = 0;
        const char *q = p;
        for (; q != m_end && *q != m_sep && !isLineEnd(*q); ++q) {
            if (n == sizeof copy || *q == '.')
                return false;
            copy[n++] = *q == ',' ? '.' : *q;
        }
        const auto [ptr, ec] = std::from_chars(copy, copy + n, value);
        if (ec != std::errc() || ptr != copy + n)
            return false;
        p = q;
        return true;
    }
    void skipBlanks()
    {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
    }
    // Line ends between a and b: LF, CRLF and a lone CR count once each.
    static qsizetype lineEnds(const char *a, const char *b)
    {
        qsizetype n = 0;
        for (const char *p = a; p != b; ++p)
            if (*p == '\n' || (*p == '\r' && (p + 1 == b || p[1] != '\n')))
                ++n;
        return n;
    }

    const char *m_p;
    const char *m_end;
    char m_sep;
    qsizetype m_nextLine = 1;
};

enum class Number { Ok, NotNumber, OutOfRange, NotFinite };

// "inf", "infinity" or "nan" in any letter case, as programs print them.
bool isNotFiniteWord(const char *b, const char *e)
{
    if (e - b < 3 || e - b > 8)
        return false;
    const QByteArray word = QByteArray(b, e - b).toLower();
    return word == "inf" || word == "infinity" || word == "nan";
}

// A number as people and spreadsheets write it: an optional sign, digits
// with at most one decimal point or decimal comma, an optional exponent.
// No grouping, no hexadecimal. "inf" and "infinity" are infinities, "nan"
// is no number; a number too large or too small for a double is out of
// range. Correctly rounded.
Number parseNumber(const Field &f, double &value)
{
    if (f.escaped)
        return Number::NotNumber;
    const char *b = f.begin;
    const char *e = f.end;
    const bool plus = b != e && *b == '+';
    if (plus) // from_chars takes no plus sign
        ++b;
    const char *digits = !plus && b != e && *b == '-' ? b + 1 : b;
    if (isNotFiniteWord(digits, e)) {
        // An infinity breaks a graph's line, and the program writes one
        // where a typed formula has no value: it reads back. NaN is no
        // value at all and cannot be kept.
        const QByteArray word = QByteArray(digits, e - digits).toLower();
        if (word == "nan")
            return Number::NotFinite;
        value = digits != b ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return Number::Ok;
    }
    if (digits == e || !(isDigit(*digits) || *digits == '.' || *digits == ','))
        return Number::NotNumber;

    char local[64];
    std::string longer;
    if (const auto *comma = static_cast<const char *>(std::memchr(b, ',', size_t(e - b)))) {
        if (std::memchr(b, '.', size_t(e - b)))
            return Number::NotNumber; // a point and a comma: grouping, which is not taken
        const size_t n = size_t(e - b);
        char *copy = local;
        if (n > sizeof local) {
            longer.assign(b, n);
            copy = longer.data();
        } else {
            std::memcpy(local, b, n);
        }
        copy[comma - b] = '.';
        b = copy;
        e = copy + n;
    }
    const auto [ptr, ec] = std::from_chars(b, e, value);
    if (ptr != e)
        return Number::NotNumber;
    if (ec == std::errc::result_out_of_range)
        return Number::OutOfRange;
    return ec == std::errc() ? Number::Ok : Number::NotNumber;
}

// "#AARRGGBB", or "#RRGGBB" for an opaque colour.
bool parseColor(const Field &f, qint32 &argb)
{
    const qsizetype n = f.end - f.begin;
    if (f.escaped || (n != 9 && n != 7) || *f.begin != '#')
        return false;
    quint32 v = 0;
    for (const char *p = f.begin + 1; p != f.end; ++p) {
        const int d = hexDigit(*p);
        if (d < 0)
            return false;
        v = v << 4 | quint32(d);
    }
    if (n == 7)
        v |= 0xFF000000u;
    argb = qint32(v);
    return true;
}

enum class Problem { NotTwoNumbers, OutOfRange, NotFinite, BadColor };

[[noreturn]] void fail(const Reader &r, Problem problem)
{
    const QString text = QString::fromUtf8(r.recordBegin, r.recordEnd - r.recordBegin);
    QString shown = text;
    if (shown.size() > ShownLineLength)
        shown = shown.left(ShownLineLength - 1) + QChar(0x2026);
    QString what;
    switch (problem) {
    case Problem::NotTwoNumbers:
        what = QStringLiteral("не два числа");
        break;
    case Problem::OutOfRange:
        what = QStringLiteral("число слишком велико или слишком мало для числа двойной точности "
                              "(от 5e-324 до 1.7976931348623157e308 по модулю)");
        break;
    case Problem::NotFinite:
        what = QStringLiteral("NaN — не число, точку без значения не сохранить");
        break;
    case Problem::BadColor:
        what = QStringLiteral("цвет не в виде #AARRGGBB");
        break;
    }
    throw FormatError(
        QStringLiteral("Строка %1: «%2» — %3. Точки не добавлены.").arg(r.line).arg(shown, what), r.line, text);
}

void checkFinite(const Reader &r, Number kind)
{
    if (kind == Number::NotFinite)
        fail(r, Problem::NotFinite);
    if (kind == Number::OutOfRange)
        fail(r, Problem::OutOfRange);
}

bool readsAsNumber(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    Field f { utf8.constData(), utf8.constData() + utf8.size() };
    double v;
    return parseNumber(f, v) != Number::NotNumber;
}

// A header field: the title, or the fallback where the title would not be
// told from a number. A text that a spreadsheet would take for a formula
// gets an apostrophe in front, as spreadsheets themselves do.
QByteArray headerField(const QString &title, const char *fallback)
{
    QString text = title.trimmed().isEmpty() || readsAsNumber(title) ? QString::fromLatin1(fallback) : title;
    if (text.startsWith(QLatin1Char('=')) || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))
        || text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('\''));
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + text.toUtf8() + '"';
}

void appendNumber(QByteArray &out, double value)
{
    char buf[64];
    const double a = std::fabs(value);
    const auto format
        = value == 0 || (a >= 1e-4 && a < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
    const auto result = std::to_chars(buf, buf + sizeof buf, value, format);
    out.append(buf, result.ptr - buf);
}

void appendColor(QByteArray &out, qint32 argb)
{
    static const char digits[] = "0123456789ABCDEF";
    char buf[9];
    buf[0] = '#';
    const quint32 v = quint32(argb);
    for (int i = 0; i < 8; ++i)
        buf[1 + i] = digits[(v >> (28 - 4 * i)) & 0xF];
    out.append(buf, sizeof buf);
}

} // namespace

std::vector<Row> parse(QByteArrayView text, const JobControl *job)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    Reader r(begin, end, detectSeparator(begin, end));
    const qsizetype lines = job ? lineCount(begin, end) : 0;
    // The rows grow as they are read: a guess from the line count would
    // reserve for every blank line of a text that is mostly blank.
    std::vector<Row> rows;
    bool first = true;
    for (quint32 step = 1;; ++step) {
        if (job && step % JobStepLines == 0) {
            job->check();
            job->report(r.nextLine() - 1, lines);
        }
        Row row;
        if (!first && r.plainLine(row)) {
            rows.push_back(row);
            continue;
        }
        if (!r.next())
            break;
        if (r.blank())
            continue;
        const bool firstRecord = std::exchange(first, false);
        if (r.malformed)
            fail(r, Problem::NotTwoNumbers);
        row = Row(); // the quick way may have read part of it
        const Number x = parseNumber(r.fields[0], row.x);
        const Number y = r.count > 1 ? parseNumber(r.fields[1], row.y) : Number::NotNumber;
        if ((x == Number::NotNumber || y == Number::NotNumber) && x != Number::NotFinite && y != Number::NotFinite) {
            // The first line may name the columns: then neither is a number.
            if (firstRecord && x == Number::NotNumber && y == Number::NotNumber)
                continue;
            fail(r, Problem::NotTwoNumbers);
        }
        if (r.laterText)
            fail(r, Problem::NotTwoNumbers);
        checkFinite(r, x);
        checkFinite(r, y);
        if (r.count > 2 && !r.fields[2].empty()) {
            if (!parseColor(r.fields[2], row.cvet))
                fail(r, Problem::BadColor);
            row.hasColor = true;
        }
        rows.push_back(row);
    }
    checkCanceled(job);
    reportProgress(job, lines, lines);
    return rows;
}

std::vector<Row> readFile(const QString &path, const JobControl *job)
{
    QFile file(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    const auto failed = [&] {
        return AppError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(shownPath, file.errorString()));
    };
    // A NUL in a block: the file is not text, and nothing more is read.
    const auto checkNoNul = [&](const char *block, qint64 size, qint64 offset) {
        if (size <= 0 || !std::memchr(block, 0, size_t(size)))
            return;
        const bool utf16 = offset == 0 && size >= 2
            && (std::memcmp(block, "\xFF\xFE", 2) == 0 || std::memcmp(block, "\xFE\xFF", 2) == 0);
        throw AppError(utf16 ? QStringLiteral("Файл \"%1\" — текст в кодировке UTF-16, а точки читаются из текста "
                                              "в UTF-8. Сохраните таблицу как CSV в UTF-8 и выберите этот файл. "
                                              "Точки не добавлены.")
                                   .arg(shownPath)
                             : QStringLiteral("Файл \"%1\" — не текст: в нём есть нулевые байты. Выберите файл CSV "
                                              "или текстовый файл с числами. Точки не добавлены.")
                                   .arg(shownPath));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw failed();

    // The first block is judged before memory is made ready for the rest.
    QByteArray bytes(FirstBlock, Qt::Uninitialized);
    qint64 got = file.read(bytes.data(), FirstBlock);
    if (got < 0)
        throw failed();
    bytes.truncate(got);
    checkNoNul(bytes.constData(), got, 0);
    if (notUtf8Bytes(bytes.constData(), got) > NotUtf8Allowance)
        throw AppError(QStringLiteral("Файл \"%1\" — не текст в кодировке UTF-8: в его начале больше %2 байт, "
                                      "которые не читаются как UTF-8. Выберите файл CSV или текстовый файл с "
                                      "числами (таблицу сохраните как CSV в UTF-8). Точки не добавлены.")
                           .arg(shownPath)
                           .arg(NotUtf8Allowance));

    // The rest in blocks into memory made ready beforehand; whatever the size
    // said, the rest (of a file still growing, or of one with no size) follows.
    const qint64 size = qMax<qint64>(file.size(), got);
    bytes.resize(size);
    prefault(bytes.data() + got, size_t(size - got));
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, qMin<qint64>(size - got, 1 << 20));
        if (n < 0)
            throw failed();
        if (n == 0)
            break;
        checkNoNul(bytes.constData() + got, n, got);
        got += n;
        checkCanceled(job);
    }
    bytes.truncate(got);
    for (;;) {
        const QByteArray more = file.read(1 << 20);
        if (more.isEmpty())
            break;
        checkNoNul(more.constData(), more.size(), bytes.size());
        bytes += more;
    }
    if (file.error() != QFileDevice::NoError)
        throw failed();
    return parse(bytes, job);
}

QByteArray write(const PointList &list, const QString &titleX, const QString &titleY)
{
    return write(rowsOf(list), titleX, titleY);
}

std::vector<Row> rowsOf(const PointList &list)
{
    std::vector<Row> rows;
    rows.reserve(size_t(list.count()));
    const auto xs = list.xs(), ys = list.ys();
    const auto colours = list.colours();
    for (size_t i = 0; i < xs.size(); ++i)
        rows.push_back(Row { xs[i], ys[i], colours[i], true });
    return rows;
}

QByteArray write(const std::vector<Row> &rows, const QString &titleX, const QString &titleY, const JobControl *job)
{
    QByteArray out;
    out.reserve(qsizetype(64 + rows.size() * 44));
    out += headerField(titleX, "X");
    out += ',';
    out += headerField(titleY, "Y");
    out += ',';
    out += headerField(QStringLiteral("Цвет"), "");
    out += "\r\n";
    const qint64 total = qint64(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (job && i % JobStepLines == 0) {
            job->check();
            job->report(qint64(i), total);
        }
        const Row &p = rows[i];
        appendNumber(out, p.x);
        out += ',';
        appendNumber(out, p.y);
        out += ',';
        appendColor(out, p.cvet);
        out += "\r\n";
    }
    checkCanceled(job);
    reportProgress(job, total, total);
    return out;
}

namespace {

// What went wrong in the user's words, from the system's error number.
QString writeProblem(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске не хватает места. Освободите место на диске или выберите другой диск");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота пользователя. Освободите место или выберите другой диск");
    case EFBIG:
        return QStringLiteral("файл больше, чем разрешено записывать (ограничение размера файла для программы "
                              "или предел файловой системы). Выберите другой диск или снимите ограничение");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись в эту папку или в этот файл. Выберите другую папку");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения. Выберите другой диск");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("такой папки нет. Выберите существующую папку");
    case EISDIR:
        return QStringLiteral("это папка, а не файл. Выберите другое имя");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода на диске. Проверьте диск или выберите другой");
    default:
        return QStringLiteral("системная ошибка %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

void writeFile(const QString &path, const QByteArray &bytes, const JobControl *job)
{
    // A file (of a link, the file it points to) is written beside itself under
    // a hidden temporary name and put in its place once complete; a device or
    // a pipe is written in place. Whatever fails, the temporary file goes and
    // a file of the same name is left as it was.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QByteArray targetName = QFile::encodeName(target);
    const auto failed = [&](int error) {
        return AppError(QStringLiteral("Не удалось записать файл \"%1\": %2.")
                            .arg(QDir::toNativeSeparators(path), writeProblem(error)));
    };
    struct stat existing { };
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throw failed(EISDIR);
    const bool inPlace = exists && !S_ISREG(existing.st_mode);

    QByteArray tempName;
    int fd = -1;
    if (inPlace) {
        fd = ::open(targetName.constData(), O_WRONLY | O_CLOEXEC);
    } else {
        const QFileInfo t(target);
        tempName = QFile::encodeName(t.absolutePath() + QStringLiteral("/.") + t.fileName()) + ".XXXXXX";
        fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    }
    if (fd < 0)
        throw failed(errno);
    struct Temp {
        int fd;
        const QByteArray &name;
        bool done = false;
        ~Temp()
        {
            if (fd >= 0)
                ::close(fd);
            if (!done && !name.isEmpty())
                ::unlink(name.constData());
        }
    } temp { fd, tempName };

    for (qint64 written = 0; written < bytes.size();) {
        checkCanceled(job);
        reportProgress(job, written, bytes.size());
        const qint64 block = qMin<qint64>(bytes.size() - written, JobStepBytes);
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(block));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw failed(n < 0 ? errno : EIO);
        written += n;
    }
    checkCanceled(job);
    reportProgress(job, bytes.size(), bytes.size());
    if (inPlace)
        return;
    // The permissions a new file gets (those of the file replaced, if any),
    // and the data on the disk before the name points at it: a full disk may
    // only say so here.
    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw failed(errno);
    const int closed = ::close(std::exchange(temp.fd, -1));
    if (closed != 0 && errno != EINTR)
        throw failed(errno);
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        throw failed(errno);
    temp.done = true;
}

QString fileName(const QString &chosen)
{
    static const QString extension = QStringLiteral(".csv");
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
}

QByteArray formatNumber(double value)
{
    QByteArray out;
    appendNumber(out, value);
    return out;
}

QByteArray formatColor(qint32 argb)
{
    QByteArray out;
    appendColor(out, argb);
    return out;
}

namespace {

// The rows as new records sharing one text set: one pass, one allocation a
// column.
PointList makeRecords(const std::vector<Row> &rows, const PointTexts &texts)
{
    const size_t n = rows.size();
    std::vector<double> xs(n), ys(n);
    std::vector<qint32> colours(n);
    for (size_t i = 0; i < n; ++i) {
        const Row &row = rows[i];
        xs[i] = row.x;
        ys[i] = row.y;
        colours[i] = row.hasColor ? row.cvet : texts.color;
    }
    return PointList::fromColumns(std::move(xs), std::move(ys), std::move(colours), texts.texts());
}

} // namespace

// The order of doubles (not NaN) as the order of unsigned integers; -0 and 0
// are the same.
quint64 orderKey(double x)
{
    const quint64 bits = std::bit_cast<quint64>(x + 0.0); // -0 becomes 0
    return bits >> 63 ? ~bits : bits | (quint64(1) << 63);
}

// Sorts rows by X, rows of equal X staying in their order: a radix sort on
// the bits of X, a pass per byte (a byte that all rows share is skipped).
// On a million rows it takes less than half the time of std::stable_sort.
void sortByX(std::vector<Row> &rows)
{
    const size_t n = rows.size();
    std::vector<size_t> counts(8 * 256, 0);
    for (const Row &r : rows) {
        const quint64 k = orderKey(r.x);
        for (int d = 0; d < 8; ++d)
            ++counts[size_t(d) * 256 + ((k >> (8 * d)) & 0xFF)];
    }
    std::vector<Row> other(n);
    Row *from = rows.data();
    Row *to = other.data();
    for (int d = 0; d < 8; ++d) {
        size_t *count = &counts[size_t(d) * 256];
        if (std::find(count, count + 256, n) != count + 256)
            continue;
        size_t start = 0;
        for (int i = 0; i < 256; ++i)
            start += std::exchange(count[i], start);
        for (const Row *r = from; r != from + n; ++r)
            to[count[(orderKey(r->x) >> (8 * d)) & 0xFF]++] = *r;
        std::swap(from, to);
    }
    if (from != rows.data())
        rows.swap(other);
}

// FindInsertIndex puts a point with X = x after the last entry whose X is
// <= x, that is before the first position from which every X is > x. So
// what decides is, for each position, the least X from there to the end
// (its key; an entry whose X is NaN never counts). The keys never fall along
// the list, a new point's key is its own X, and inserting a point changes no
// other key. Adding points one after the other is therefore a stable merge:
// the new points sorted stably by X, each placed after every entry whose key
// is <= its X. One pass instead of one scan of the list per point.
PreparedRows prepareRows(std::vector<Row> rows, const PointTexts &texts)
{
    PreparedRows prepared;
    if (rows.empty())
        return prepared;
    if (!std::is_sorted(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.x < b.x; }))
        sortByX(rows);
    prepared.points = makeRecords(rows, texts);
    prepared.intoEmpty.resize(size_t(prepared.points.count()));
    std::iota(prepared.intoEmpty.begin(), prepared.intoEmpty.end(), qsizetype(0));
    return prepared;
}

std::vector<qsizetype> positionsIn(const PointList &list, PreparedRows &prepared)
{
    const PointList &added = prepared.points;
    const size_t m = size_t(added.count());
    if (list.isEmpty() && prepared.intoEmpty.size() == m)
        return std::exchange(prepared.intoEmpty, {});
    const std::span<const double> xs = list.xs(), newXs = added.xs();
    const size_t n = xs.size();
    std::vector<double> key(n);
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = n; i-- > 0;) {
        if (xs[i] < least)
            least = xs[i];
        key[i] = least;
    }
    // The positions of the new points in the merged list; the list itself
    // changes in one pass after everything that can fail.
    std::vector<qsizetype> positions(m);
    size_t j = 0;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i, ++at)
        for (; j < m && newXs[j] < key[i]; ++j)
            positions[j] = qsizetype(at++);
    for (; j < m; ++j)
        positions[j] = qsizetype(at++);
    return positions;
}

void addPrepared(PointList &list, PreparedRows prepared)
{
    if (prepared.points.isEmpty())
        return;
    const std::vector<qsizetype> positions = positionsIn(list, prepared);
    list.insertSorted(positions, std::move(prepared.points));
}

void addRows(PointList &list, std::vector<Row> rows, const PointTexts &texts)
{
    addPrepared(list, prepareRows(std::move(rows), texts));
}

} // namespace PointsCsv
