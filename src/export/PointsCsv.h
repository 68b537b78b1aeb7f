#pragma once

#include "common/Errors.h"
#include "common/JobControl.h"
#include "model/PointList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

// Points as text: a graph's points written as CSV, and points read back from
// CSV files and from columns copied out of a spreadsheet.
//
// Written: UTF-8, a header line, then one line per point in list order with
// X, Y and the colour as #AARRGGBB, a comma between fields, a point as the
// decimal separator, CRLF line ends. Numbers take their shortest form that
// reads back to the same bits. Text fields are always quoted (RFC 4180).
//
// Read: the separator is a tab if the first line that is not blank has one
// outside quotes, else a semicolon if it has one, else a comma; a number may
// use a decimal point or a decimal comma; the first line is a header when
// neither of its first two fields is a number; the colour column is optional
// (a colour may also be #RRGGBB, or empty); blank lines and lines of empty
// fields are skipped without being kept; LF, CRLF and CR line ends and a
// UTF-8 byte-order mark are taken. Every finite number is taken: the range of
// the number boxes is for what a person types, not for data, so what write()
// gives reads back bit for bit. Anything else (infinity and NaN included)
// stops the reading with a FormatError before a single point is returned.
namespace PointsCsv {

// One point read from text; `hasColor` is false when the line gave no colour.
struct Row {
    double x = 0;
    double y = 0;
    qint32 cvet = 0;
    bool hasColor = false;
};

// Text that does not become points. The message names the line (counted from
// 1, as an editor shows it) and quotes its text.
class FormatError : public AppError {
public:
    FormatError(const QString &message, qsizetype line, const QString &lineText)
        : AppError(message)
        , m_line(line)
        , m_lineText(lineText)
    {
    }
    qsizetype line() const { return m_line; }
    const QString &lineText() const { return m_lineText; }

private:
    qsizetype m_line;
    QString m_lineText;
};

// Reads the points of a text, in the order of its lines. Raises FormatError
// for the first line that is not two finite numbers (with an optional
// colour); nothing is returned then. Room for the rows grows with the rows
// read, never with the lines. With a job, reports the lines read of the
// text's lines and stops with JobCancelled when asked to, every few
// thousand lines.
std::vector<Row> parse(QByteArrayView text, const JobControl *job = nullptr);

// Reads the points of a file the same way. Raises AppError naming the file
// when it cannot be read, and when it is not text: a NUL byte anywhere, or
// more bytes that are not UTF-8 in its first block than a header written in
// a one-byte Cyrillic code page has. The first block is judged before the
// rest is read, a NUL as soon as its block is read. A job is asked between
// blocks and told the lines as parse() tells them.
std::vector<Row> readFile(const QString &path, const JobControl *job = nullptr);

// The CSV text of a list's points. The header names the columns after the
// axis titles given; a title that is empty or would read as a number is
// written as "X" or "Y", so that the header is always told from the points.
QByteArray write(const PointList &list, const QString &titleX, const QString &titleY);
// The same from rows taken of the list beforehand (rowsOf), so that the text
// can be made on another thread while the list changes. Every row is written
// with its colour. A job is asked every few thousand rows and told the rows.
QByteArray write(const std::vector<Row> &rows, const QString &titleX, const QString &titleY,
                 const JobControl *job = nullptr);
// The points of a list as plain rows, each with its colour.
std::vector<Row> rowsOf(const PointList &list);

// Writes the bytes to a file; an existing file is replaced only once the new
// one is complete, and a failed write leaves no part of it behind. Raises
// AppError naming the file and saying in Russian what happened (a full disk,
// the file-size limit, no rights, ...) when it cannot be written. A job is
// asked between blocks of a mebibyte and told the bytes; stopped, it leaves
// the file as it was and no temporary file behind.
void writeFile(const QString &path, const QByteArray &bytes, const JobControl *job = nullptr);

// The name written for the name chosen in a save dialog: ".csv" is appended
// unless the name already ends in it (letter case ignored).
QString fileName(const QString &chosen);

// A number in the shortest form that reads back to the same bits: plain
// digits from 1e-4 up to 1e16, an exponent outside ("5e-324"), a point as
// the decimal separator.
QByteArray formatNumber(double value);
// "#AARRGGBB" in capital hex digits.
QByteArray formatColor(qint32 argb);

// What every new point carries besides its coordinates: the texts a point
// entered by hand takes, and the colour for a row that gave none.
using PointTexts = PointStamp;

// Adds the rows to the list as new points carrying the texts, in one pass:
// each lands where FindInsertIndex would put it if the rows were added one
// after the other in their order (see the .cpp). The points of one call are
// new records that share one text set; their columns are made in one
// allocation each.
void addRows(PointList &list, std::vector<Row> rows, const PointTexts &texts);

// addRows() in two steps, the first of which may run on another thread: the
// rows in order of X made into their records (the bulk of the work), then
// those records placed into the list.
struct PreparedRows {
    PointList points; // in order of X
    // Where they go in a list that was empty (0, 1, 2 ...): made with them,
    // so that the window's thread makes no column of the size of the rows.
    std::vector<qsizetype> intoEmpty;
};
PreparedRows prepareRows(std::vector<Row> rows, const PointTexts &texts);
void addPrepared(PointList &list, PreparedRows prepared);
// The positions in the list that results at which addPrepared() puts the
// prepared points in; they are taken out of `prepared` when the list is
// empty.
std::vector<qsizetype> positionsIn(const PointList &list, PreparedRows &prepared);

} // namespace PointsCsv
