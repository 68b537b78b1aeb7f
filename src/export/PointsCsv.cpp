#include "export/PointsCsv.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace PointsCsv {
namespace {

// The longest piece of a bad line quoted in a message.
constexpr qsizetype ShownLineLength = 120;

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
        if (m_p != m_end && *m_p == '\n' && (m_p == recordEnd || m_p[-1] == '\r'))
            ++m_p;
        m_nextLine = line + 1 + innerLines;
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
    const char *recordBegin = nullptr;
    const char *recordEnd = nullptr;

private:
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
    bool isBlank(char c) const { return c == ' ' || (c == '\t' && m_sep != '\t'); }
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

enum class Number { Ok, NotNumber, OutOfRange };

// A number as people and spreadsheets write it: an optional sign, digits
// with at most one decimal point or decimal comma, an optional exponent.
// No grouping, no "inf" or "nan", no hexadecimal. A number too large or too
// small for a double is out of range. Correctly rounded.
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

enum class Problem { NotTwoNumbers, OutOfRange, BadColor };

[[noreturn]] void fail(const Reader &r, Problem problem, double low = 0, double high = 0)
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
        what = QStringLiteral("число вне диапазона от %1 до %2")
                   .arg(QString::fromLatin1(formatNumber(low)), QString::fromLatin1(formatNumber(high)));
        break;
    case Problem::BadColor:
        what = QStringLiteral("цвет не в виде #AARRGGBB");
        break;
    }
    throw FormatError(
        QStringLiteral("Строка %1: «%2» — %3. Точки не добавлены.").arg(r.line).arg(shown, what), r.line, text);
}

void checkRange(const Reader &r, Number kind, double v, double low, double high)
{
    if (kind == Number::OutOfRange || !(v >= low && v <= high))
        fail(r, Problem::OutOfRange, low, high);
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

std::vector<Row> parse(QByteArrayView text, const Limits &limits)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    Reader r(begin, end, detectSeparator(begin, end));
    std::vector<Row> rows;
    bool first = true;
    while (r.next()) {
        if (r.blank())
            continue;
        const bool firstRecord = std::exchange(first, false);
        if (r.malformed)
            fail(r, Problem::NotTwoNumbers);
        Row row;
        const Number x = parseNumber(r.fields[0], row.x);
        const Number y = r.count > 1 ? parseNumber(r.fields[1], row.y) : Number::NotNumber;
        if (x == Number::NotNumber || y == Number::NotNumber) {
            // The first line may name the columns: then neither is a number.
            if (firstRecord && x == Number::NotNumber && y == Number::NotNumber)
                continue;
            fail(r, Problem::NotTwoNumbers);
        }
        if (r.laterText)
            fail(r, Problem::NotTwoNumbers);
        checkRange(r, x, row.x, limits.minX, limits.maxX);
        checkRange(r, y, row.y, limits.minY, limits.maxY);
        if (r.count > 2 && !r.fields[2].empty()) {
            if (!parseColor(r.fields[2], row.cvet))
                fail(r, Problem::BadColor);
            row.hasColor = true;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> readFile(const QString &path, const Limits &limits)
{
    QFile file(path);
    const auto failed = [&] {
        return AppError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw failed();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw failed();
    return parse(bytes, limits);
}

QByteArray write(const PointList &list, const QString &titleX, const QString &titleY)
{
    QByteArray out;
    out.reserve(64 + list.count() * 44);
    out += headerField(titleX, "X");
    out += ',';
    out += headerField(titleY, "Y");
    out += ',';
    out += headerField(QStringLiteral("Цвет"), "");
    out += "\r\n";
    for (const PointRef &p : list) {
        appendNumber(out, p->Koordin_X);
        out += ',';
        appendNumber(out, p->Koordin_Y);
        out += ',';
        appendColor(out, p->Cvet);
        out += "\r\n";
    }
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    const auto failed = [&] {
        return AppError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    if (file.write(bytes) != bytes.size()) {
        const AppError error = failed();
        file.cancelWriting();
        throw error;
    }
    if (!file.commit())
        throw failed();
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

std::vector<PointRef> makePoints(const std::vector<Row> &rows, const PointTexts &texts)
{
    std::vector<PointRef> points;
    points.reserve(rows.size());
    for (const Row &row : rows) {
        auto p = std::make_shared<TPointG>();
        p->Dat = texts.dat;
        p->Opisanie = texts.opisanie;
        p->X = texts.axisX;
        p->Y = texts.axisY;
        p->Koordin_X = row.x;
        p->Koordin_Y = row.y;
        p->Name_Grafika = texts.name;
        p->Cvet = row.hasColor ? row.cvet : texts.color;
        points.push_back(std::move(p));
    }
    return points;
}

// FindInsertIndex puts a point with X = x after the last entry whose X is
// <= x, that is before the first position from which every X is > x. So
// what decides is, for each position, the least X from there to the end
// (its key; an entry whose X is NaN never counts). The keys never fall along
// the list, a new point's key is its own X, and inserting a point changes no
// other key. Inserting one point after another is therefore a stable merge:
// the new points sorted stably by X, each placed after every entry whose key
// is <= its X. One pass instead of one scan of the list per point.
void insertInOrder(PointList &list, std::vector<PointRef> points)
{
    const auto byX = [](const PointRef &a, const PointRef &b) { return a->Koordin_X < b->Koordin_X; };
    if (!std::is_sorted(points.begin(), points.end(), byX))
        std::stable_sort(points.begin(), points.end(), byX);

    const size_t n = size_t(list.count());
    std::vector<double> key(n);
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = n; i-- > 0;) {
        const double x = list.at(qsizetype(i))->Koordin_X;
        if (x < least)
            least = x;
        key[i] = least;
    }

    std::vector<PointRef> merged;
    merged.reserve(n + points.size());
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        while (j < points.size() && points[j]->Koordin_X < key[i])
            merged.push_back(std::move(points[j++]));
        merged.push_back(list.at(qsizetype(i)));
    }
    while (j < points.size())
        merged.push_back(std::move(points[j++]));

    list.clear();
    list.reserve(qsizetype(merged.size()));
    for (PointRef &p : merged)
        list.append(std::move(p));
}

} // namespace PointsCsv
