#include "export/Report.h"

#include "common/Errors.h"

#include <QElapsedTimer>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

const QString kErrorPrefix = QStringLiteral("!Ошибка:\t");
// "Х" here is the Cyrillic capital Ha, "Y" further on the Latin letter.
const QString kAxisX = QStringLiteral("Ось \u0425: ");
const QString kAxisY = QStringLiteral("Ось Y: ");
const QString kAxisGap = QStringLiteral(" ; ");
const QString kSeparator = QStringLiteral(" ;  ");      // formula graph and graph 2
const QString kSeparatorGraph1 = QStringLiteral(" ;   "); // graph 1

// Members may hand back nothing only by mistake; say so instead of crashing.
template <typename Pointer>
Pointer required(Pointer object, const char *member)
{
    if (!object)
        throw AppError(QStringLiteral("Текстовый процессор не вернул объект %1.")
                           .arg(QLatin1String(member)));
    return object;
}

// Each step asks the application for its objects anew.
void insertAfter(WordApplication &app, const QString &text)
{
    required(required(app.Selection(), "Selection")->Range(), "Range")->InsertAfter(text);
}

void insertBefore(WordApplication &app, const QString &text)
{
    required(required(app.Selection(), "Selection")->Range(), "Range")->InsertBefore(text);
}

void paragraphEnd(WordApplication &app)
{
    required(required(app.ActiveDocument(), "ActiveDocument")->Range(), "Range")->MoveStart();
    required(required(app.Selection(), "Selection")->Range(), "Range")->InsertParagraph();
}

// The coordinate lines go in as blocks of paragraphs, RowsPerCall lines
// (each closed by its paragraph mark, "\r") in one insertion: a line a call
// made a report of 10,000 points take minutes, since each paragraph end
// walks the whole document. The document's text is the same as line by line.
constexpr qsizetype RowsPerCall = 1000;

// The whole report may take its time per line on top of a start: past that
// it ends with a message, even when no single call was slow. It also keeps
// count of the lines for the job and asks it between blocks.
class ReportDeadline {
public:
    ReportDeadline(const ReportHooks &hooks, qsizetype rows)
        : m_limitMs(qint64(ReportBaseSeconds) * 1000 + qint64(rows) * ReportMsPerRow)
        , m_job(hooks.job)
        , m_total(rows)
    {
        if (hooks.clockMs) {
            m_clock = hooks.clockMs;
        } else {
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            m_clock = [timer] { return timer->elapsed(); };
        }
        m_startMs = m_clock();
        m_job.report(0, m_total);
    }
    void check() const
    {
        m_job.check();
        if (m_clock() - m_startMs > m_limitMs)
            throw AppError(QStringLiteral("Отчёт не записан за %1 с и прерван; в документе то, что успело "
                                          "записаться. Повторите отчёт, когда текстовый процессор будет "
                                          "свободен.")
                               .arg((m_limitMs + 999) / 1000));
    }
    void wrote(qsizetype rows)
    {
        m_done += rows;
        m_job.report(m_done, m_total);
    }
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }

private:
    qint64 m_limitMs;
    std::function<qint64()> m_clock;
    qint64 m_startMs = 0;
    const JobControl &m_job;
    qint64 m_total;
    qint64 m_done = 0;
};

void writeRows(WordApplication &app, const QList<ReportRow> &rows, const QString &separator,
               ReportDeadline &deadline)
{
    for (qsizetype from = 0; from < rows.size(); from += RowsPerCall) {
        deadline.check();
        const qsizetype to = std::min(rows.size(), from + RowsPerCall);
        QString block;
        block.reserve((to - from) * (16 + separator.size() + rows[from].x.size() + rows[from].y.size()));
        for (qsizetype i = from; i < to; ++i) {
            const ReportRow &row = rows[i];
            block += QStringLiteral("X= ") + row.x + separator + QStringLiteral("Y= ") + row.y + QLatin1Char('\r');
        }
        insertAfter(app, block);
        deadline.wrote(to - from);
    }
    deadline.check();
}

// The last paragraph of a report the user stopped: the lines above are not
// all there are.
void writeStopped(WordApplication &app, const ReportDeadline &deadline)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    insertAfter(app, QStringLiteral("Отчёт остановлен пользователем. Записано строк координат: %1 из %2.")
                         .arg(russian.toString(deadline.done()), russian.toString(deadline.total())));
    paragraphEnd(app);
}

// Runs a piece of the report; an error of any kind comes back as its message.
template <typename Work>
std::optional<QString> failureOf(Work &&work)
{
    try {
        work();
        return std::nullopt;
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

// Shows the busy indicator while it lives, lifted early for a message.
class Busy {
public:
    explicit Busy(const ReportHooks &hooks) : m_hooks(hooks) { set(true); }
    ~Busy() { set(false); }
    void inform(const QString &text)
    {
        set(false);
        m_hooks.inform(text);
    }

private:
    void set(bool on)
    {
        if (m_on != on && m_hooks.busy)
            m_hooks.busy(on);
        m_on = on;
    }
    const ReportHooks &m_hooks;
    bool m_on = false;
};

// Stage one: a new word processor, shown. False (after the message) when it
// could not be started; the session keeps whatever was created.
bool startWord(WordSession &session, const ReportHooks &hooks, Busy &busy)
{
    const auto failure = failureOf([&] {
        if (!hooks.createApplication)
            throw AppError(QStringLiteral("Текстовый процессор не подключён."));
        session.WordApp =
            required(hooks.createApplication(QStringLiteral("Word.Application")), "Word.Application");
        session.WordApp->setVisible(true);
    });
    if (failure) {
        busy.inform(kErrorPrefix + QStringLiteral(" Word не установлен. ") + *failure);
        return false;
    }
    return true;
}

// Stage two: everything after the start under one handler. What was written
// before a failure stays in the document. Stopped by the user between blocks
// of lines, the document says so in its last paragraph; then JobCancelled goes
// on to the caller, and nothing is shown.
template <typename Body>
void writeDocument(WordSession &session, const QString &templatePath, Busy &busy, const ReportHooks &hooks,
                   qsizetype rows, Body &&body)
{
    hooks.job.check(); // stopped while the office started: no document is opened
    bool stopped = false;
    const auto failure = failureOf([&] {
        WordApplication &app = *session.WordApp;
        session.WordDoc = required(app.Documents(), "Documents")->Open(templatePath);
        ReportDeadline deadline(hooks, rows);
        try {
            body(app, deadline);
        } catch (const JobCancelled &) {
            stopped = true;
            writeStopped(app, deadline);
        }
    });
    if (stopped)
        throw JobCancelled(); // a failure to write the last paragraph has nobody to tell
    if (failure)
        busy.inform(kErrorPrefix + *failure);
}

} // namespace

QString formatCoordinate(std::optional<double> value, const QLocale &locale)
{
    if (!value)
        return QString();
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(*value, 'g', 15);
}

ReportRow ReportRow::fromValues(std::optional<double> x, std::optional<double> y,
                                const QLocale &locale)
{
    return ReportRow{formatCoordinate(x, locale), formatCoordinate(y, locale)};
}

void writeFreeFormReport(const FreeFormReport &report, const QString &templatePath,
                         WordSession &session, const ReportHooks &hooks)
{
    Busy busy(hooks);
    if (!startWord(session, hooks, busy))
        return;
    const qsizetype rows = (report.graph2 ? report.graph2->size() : 0) + (report.graph1 ? report.graph1->size() : 0);
    writeDocument(session, templatePath, busy, hooks, rows, [&](WordApplication &app, ReportDeadline &deadline) {
        if (report.graph2)
            writeRows(app, *report.graph2, kSeparator, deadline);
        if (report.graph1)
            writeRows(app, *report.graph1, kSeparatorGraph1, deadline);
        insertBefore(app, kAxisX + report.axisX + kAxisGap + kAxisY + report.axisY + kAxisGap);
        paragraphEnd(app);
        insertBefore(app, QStringLiteral("Координаты:"));
        paragraphEnd(app);
        insertAfter(app, QStringLiteral("Дата: ") + report.date);
        paragraphEnd(app);
        insertAfter(app, report.explanation);
        paragraphEnd(app);
        insertBefore(app, report.title);
        paragraphEnd(app);
    });
}

void writeFormulaReport(const FormulaReport &report, const QString &templatePath,
                        WordSession &session, const ReportHooks &hooks)
{
    if (!report.rows) {
        hooks.inform(QStringLiteral("Вывод только сохранённых в базе."));
        throw SilentAbort();
    }
    Busy busy(hooks);
    if (!startWord(session, hooks, busy))
        return;
    writeDocument(session, templatePath, busy, hooks, report.rows->size(),
                  [&](WordApplication &app, ReportDeadline &deadline) {
        writeRows(app, *report.rows, kSeparator, deadline);
        insertBefore(app, QStringLiteral("Координаты:"));
        paragraphEnd(app);
        insertAfter(app, QStringLiteral("Дата: ") + report.date);
        paragraphEnd(app);
        insertAfter(app, report.explanation);
        paragraphEnd(app);
        insertBefore(app, report.title);
        paragraphEnd(app);
        if (!report.formula.isEmpty()) {
            insertAfter(app, QStringLiteral("Формула: ") + report.formula);
            paragraphEnd(app);
        }
    });
}
