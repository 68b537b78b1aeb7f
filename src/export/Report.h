#pragma once

#include "common/JobControl.h"
#include "export/WordProcessor.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The two word-processor reports of saved graphs: the sequence of automation
// calls, run against whatever WordApplication the factory makes.

// One saved point as the report writes it: the coordinates as text.
struct ReportRow {
    QString x;
    QString y;

    // A saved coordinate pair; a missing value (NULL in the table) is empty.
    static ReportRow fromValues(std::optional<double> x, std::optional<double> y,
                                const QLocale &locale = QLocale::system());
};

// A coordinate as the report shows it: general notation, at most 15
// significant digits, the locale's decimal separator, no digit grouping;
// a missing value gives an empty text.
QString formatCoordinate(std::optional<double> value, const QLocale &locale = QLocale::system());

// The free-form report: the rows of the graphs chosen in the two lists of
// saved free-form graphs (no value when nothing is chosen in that list), the
// axis titles, the date of the graph loaded or saved last, the explanation
// and the title.
struct FreeFormReport {
    std::optional<QList<ReportRow>> graph2;
    std::optional<QList<ReportRow>> graph1;
    QString axisX;
    QString axisY;
    QString date;
    QString explanation;
    QString title;
};

// The formula report: the rows of the saved formula graph chosen in its list
// (no value when none is chosen), the date, the explanation and the title;
// and the formula a graph was built from when the user typed it, written
// after the title as "Формула: y = …" (empty: no such line).
struct FormulaReport {
    std::optional<QList<ReportRow>> rows;
    QString date;
    QString explanation;
    QString title;
    QString formula = {}; // given a default: a report of the four fields above is complete
};

// What the window keeps of the last report: the word processor it started and
// the document it opened. The next report replaces both.
struct WordSession {
    std::shared_ptr<WordApplication> WordApp;
    std::shared_ptr<WordDocument> WordDoc;
};

// What a report needs from the window: the factory of the word processor,
// the information message box and, optionally, the busy indicator: busy(true)
// when the word processor's work begins, busy(false) when it ends, always
// before a message is shown.
struct ReportHooks {
    WordFactory createApplication;
    std::function<void(const QString &)> inform;
    std::function<void(bool)> busy;
    // Milliseconds on a steady clock, for the report's deadline; empty: the
    // system's monotonic clock.
    std::function<qint64()> clockMs;
    // Told the coordinate lines written of all, and asked between blocks of
    // them whether to stop. Stopped, the report writes a last paragraph that
    // says it was stopped and how many lines of how many are in the document
    // (what was written stays), shows nothing and throws JobCancelled.
    JobControl job = {};
};

// The deadline of a whole report: a start, and a little per coordinate line
// (the office writes 10,000 lines in a few seconds). Each call into the
// word processor has its own deadline besides.
constexpr int ReportBaseSeconds = 60;
constexpr int ReportMsPerRow = 5;

// Starts the word processor, opens the template and writes the free-form
// report into it. Every failure ends up as an information message; nothing
// is thrown.
void writeFreeFormReport(const FreeFormReport &report, const QString &templatePath,
                         WordSession &session, const ReportHooks &hooks);

// The same for the formula report. Without a chosen formula graph it shows
// "Вывод только сохранённых в базе.", starts nothing and throws SilentAbort.
void writeFormulaReport(const FormulaReport &report, const QString &templatePath,
                        WordSession &session, const ReportHooks &hooks);
