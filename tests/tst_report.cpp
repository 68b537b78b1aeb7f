// The two word-processor reports against a word processor that records every
// call made to it.

#include "common/Errors.h"
#include "export/Report.h"

#include <QtTest>

namespace {
// Every call made to the fake, in order. A call equal to failOn raises
// AppError(failure) after it has been recorded.
struct Recorder {
    QStringList calls;
    // Compared with the whole recorded string, arguments included, and left empty when nothing
    // should fail. Every equal call throws, so in practice the first occurrence ends the report.
    QString failOn;
    QString failure = QStringLiteral("Сбой вызова");
    std::function<void(const QString &)> onCall; // runs after each call is recorded

    // The order matters: the call is stored first, so a failing call is still the last entry in
    // calls, and onCall runs before the throw, so a hook sees the failing call too.
    void record(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
        if (!failOn.isEmpty() && call == failOn)
            throw AppError(failure);
    }
};
using RecorderRef = std::shared_ptr<Recorder>;

// Ranges hold no text; they only turn calls into strings. The name given by the maker separates
// the two sources: a range from the selection records "selectionRange.InsertParagraph", one from a
// document "documentRange.MoveStart".
class FakeRange : public WordRange {
public:
    FakeRange(RecorderRef recorder, QString name) : m_recorder(std::move(recorder)), m_name(std::move(name)) {}
    void InsertAfter(const QString &text) override { record(QStringLiteral("InsertAfter(%1)").arg(text)); }
    void InsertBefore(const QString &text) override { record(QStringLiteral("InsertBefore(%1)").arg(text)); }
    void InsertParagraph() override { record(QStringLiteral("InsertParagraph")); }
    void MoveStart() override { record(QStringLiteral("MoveStart")); }

private:
    void record(const QString &call) { m_recorder->record(m_name + QLatin1Char('.') + call); }
    RecorderRef m_recorder;
    QString m_name;
};

class FakeSelection : public WordSelection {
public:
    explicit FakeSelection(RecorderRef recorder) : m_recorder(std::move(recorder)) {}
    // Recording comes before the range is made, so when this call is the one set to fail, the
    // exception leaves and the caller gets no range. The other fakes that return objects follow
    // the same order.
    std::unique_ptr<WordRange> Range() override
    {
        m_recorder->record(QStringLiteral("selection.Range"));
        return std::make_unique<FakeRange>(m_recorder, QStringLiteral("selectionRange"));
    }

private:
    RecorderRef m_recorder;
};

class FakeDocument : public WordDocument {
public:
    explicit FakeDocument(RecorderRef recorder) : m_recorder(std::move(recorder)) {}
    std::unique_ptr<WordRange> Range() override
    {
        m_recorder->record(QStringLiteral("document.Range"));
        return std::make_unique<FakeRange>(m_recorder, QStringLiteral("documentRange"));
    }

private:
    RecorderRef m_recorder;
};

class FakeDocuments : public WordDocuments {
public:
    explicit FakeDocuments(RecorderRef recorder) : m_recorder(std::move(recorder)) {}
    // The path becomes part of the recorded string, so a test that wants the opening to fail must
    // put the same path into failOn.
    std::shared_ptr<WordDocument> Open(const QString &path) override
    {
        m_recorder->record(QStringLiteral("documents.Open(%1)").arg(path));
        return std::make_shared<FakeDocument>(m_recorder);
    }

private:
    RecorderRef m_recorder;
};

// Root of the fake object tree. The objects it hands out share the recorder but hold no pointer
// back to the application, so dropping the session's application really destroys it, which
// nextReportReplacesSession() depends on.
class FakeApplication : public WordApplication {
public:
    explicit FakeApplication(RecorderRef recorder) : m_recorder(std::move(recorder)) {}
    void setVisible(bool visible) override
    {
        m_recorder->record(QStringLiteral("app.Visible=%1").arg(visible ? "true" : "false"));
    }
    std::unique_ptr<WordDocuments> Documents() override
    {
        m_recorder->record(QStringLiteral("app.Documents"));
        return std::make_unique<FakeDocuments>(m_recorder);
    }
    std::unique_ptr<WordSelection> Selection() override
    {
        m_recorder->record(QStringLiteral("app.Selection"));
        return std::make_unique<FakeSelection>(m_recorder);
    }
    // Returns a new document object, not the one Open() gave out. Tests can therefore tell
    // documents apart only by the recorded calls, while the session's document pointer comes from
    // the Open() side.
    std::shared_ptr<WordDocument> ActiveDocument() override
    {
        m_recorder->record(QStringLiteral("app.ActiveDocument"));
        return std::make_shared<FakeDocument>(m_recorder);
    }

private:
    RecorderRef m_recorder;
};

// A report run against the fake: the calls, the messages shown, the session kept.
struct Run {
    RecorderRef recorder = std::make_shared<Recorder>();
    QStringList messages;
    // Messages are stored here as the bare word "message"; their text goes to messages. This list
    // exists to check order, such as busy, idle, message.
    QStringList events; // busy indicator changes and messages, in order
    WordSession session;
    // Weak on purpose: a shared pointer here would keep the application alive and hide whether the
    // session has let it go. It is overwritten at each creation, so it refers to the latest
    // application.
    std::weak_ptr<WordApplication> created;

    // The callbacks capture this, so the Run must stay in place and outlive the returned hooks.
    // The hooks come back by value; a test that needs a clock or a job sets clockMs or job on its
    // own copy before passing it on.
    ReportHooks hooks()
    {
        return ReportHooks{
            [this](const QString &progId) -> std::shared_ptr<WordApplication> {
                // Recorded before the application is made: if this is the failing call, created
                // stays unset and no application exists, as when the word processor is missing.
                recorder->record(QStringLiteral("create ") + progId);
                auto app = std::make_shared<FakeApplication>(recorder);
                created = app;
                return app;
            },
            [this](const QString &text) {
                messages << text;
                events << QStringLiteral("message");
            },
            [this](bool busy) { events << (busy ? QStringLiteral("busy") : QStringLiteral("idle")); },
            {}};
    }
};

const QString kTemplate = QStringLiteral("/app/Data/Source.doc");

// The expected calls of the report's steps, spelt out independently of the code.
QStringList start()
{
    return {QStringLiteral("create Word.Application"), QStringLiteral("app.Visible=true"),
            QStringLiteral("app.Documents"), QStringLiteral("documents.Open(%1)").arg(kTemplate)};
}
QStringList after(const QString &text)
{
    // The selection and its range are fetched anew for each insertion, so one insertion is three
    // recorded calls. Code that kept a range between insertions would no longer match the expected
    // lists.
    return {QStringLiteral("app.Selection"), QStringLiteral("selection.Range"),
            QStringLiteral("selectionRange.InsertAfter(%1)").arg(text)};
}
QStringList before(const QString &text)
{
    return {QStringLiteral("app.Selection"), QStringLiteral("selection.Range"),
            QStringLiteral("selectionRange.InsertBefore(%1)").arg(text)};
}
QStringList paragraphEnd()
{
    // Ending a paragraph takes six calls: the active document's range has its start moved, then a
    // newly fetched selection range inserts the paragraph.
    return {QStringLiteral("app.ActiveDocument"), QStringLiteral("document.Range"),
            QStringLiteral("documentRange.MoveStart"), QStringLiteral("app.Selection"),
            QStringLiteral("selection.Range"), QStringLiteral("selectionRange.InsertParagraph")};
}
QStringList line(const QString &text)
{
    return after(text) + paragraphEnd();
}
// Coordinate lines go in as one block, each line ended by its paragraph mark.
QStringList lines(const QStringList &texts)
{
    // Two texts "a" and "b" give the single call InsertAfter(a\rb\r), with no paragraphEnd()
    // sequence between them. An empty list would still yield one InsertAfter() with empty text, so
    // for a graph without points the expected list must leave lines() out altogether.
    QString block;
    for (const QString &text : texts)
        block += text + QLatin1Char('\r');
    return after(block);
}

QList<ReportRow> rows(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QList<ReportRow> result;
    for (const auto &[x, y] : values)
        result << ReportRow{QString::fromUtf8(x), QString::fromUtf8(y)};
    return result;
}

// Graph 2 comes before graph 1, as in the report's own fields. Both have the same type, so swapped
// arguments would still compile. std::nullopt means the graph was not chosen; an empty list means
// it was chosen but has no points.
FreeFormReport freeForm(std::optional<QList<ReportRow>> graph2, std::optional<QList<ReportRow>> graph1)
{
    return FreeFormReport{std::move(graph2), std::move(graph1), QStringLiteral("Время"),
                          QStringLiteral("Путь"), QStringLiteral("01.02.2026 10:20:30"),
                          QStringLiteral("Первая строка\nвторая строка"), QStringLiteral("Разгон")};
}

// What follows the coordinate lines of the free-form report above.
QStringList freeFormClosing()
{
    return before(QStringLiteral("Ось \u0425: Время ; Ось Y: Путь ; ")) + paragraphEnd()
        + before(QStringLiteral("Координаты:")) + paragraphEnd()
        + line(QStringLiteral("Дата: 01.02.2026 10:20:30"))
        + line(QStringLiteral("Первая строка\nвторая строка"))
        + before(QStringLiteral("Разгон")) + paragraphEnd();
}

// Sets only the first four fields and leaves the report's formula member at its default;
// typedFormulaFollowsTheTitle() fills it in afterwards.
FormulaReport formula(std::optional<QList<ReportRow>> points)
{
    return FormulaReport{std::move(points), QStringLiteral("03.04.2026 05:06:07"),
                         QStringLiteral("Синус"), QStringLiteral("y=sin(x)")};
}

// Full call list for formula(kSine). The coordinate lines have two spaces before "Y=", the same
// form as graph 2 of the free-form report.
QStringList formulaExpected()
{
    return start() + lines({QStringLiteral("X= 0 ;  Y= 0"), QStringLiteral("X= 0,5 ;  Y= 0,479425538604203")})
        + before(QStringLiteral("Координаты:")) + paragraphEnd()
        + line(QStringLiteral("Дата: 03.04.2026 05:06:07")) + line(QStringLiteral("Синус"))
        + before(QStringLiteral("y=sin(x)")) + paragraphEnd();
}

// The rows already hold formatted text with a decimal comma, so the report tests check how strings
// are placed, and number formatting is tested separately in formatCoordinate(). The second row is
// sin(0.5) to 15 digits.
const auto kSine = rows({{"0", "0"}, {"0,5", "0,479425538604203"}});

} // namespace

// Needed so that FreeFormReport can be a column type in the test data. The macro has to stand at
// global scope, so it cannot move into the anonymous namespace above.
Q_DECLARE_METATYPE(FreeFormReport)

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void freeFormCalls_data()
    {
        QTest::addColumn<FreeFormReport>("report");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing chosen") << freeForm(std::nullopt, std::nullopt)
                                        << start() + freeFormClosing();
        // The separators differ by one space: graph 2 has two spaces before "Y=", graph 1 has
        // three. The graphs also go in as two separate insertions, not as one joined block.
        QTest::newRow("both chosen: graph 2 first, each with its separator")
            << freeForm(rows({{"1", "2"}, {"3,5", "-4"}}), rows({{"10", "20"}}))
            << start() + lines({QStringLiteral("X= 1 ;  Y= 2"), QStringLiteral("X= 3,5 ;  Y= -4")})
                   + lines({QStringLiteral("X= 10 ;   Y= 20")}) + freeFormClosing();
        // Graph 2 is present but empty, and the expected list goes straight from opening the
        // template to graph 1: no insertion with empty text may appear.
        QTest::newRow("chosen graph without points writes no line")
            << freeForm(QList<ReportRow>{}, rows({{"7", "8"}}))
            << start() + lines({QStringLiteral("X= 7 ;   Y= 8")}) + freeFormClosing();
        // A missing coordinate leaves its label and separator in place: an empty x gives "X=  ;
        // Y= 2", and an empty y leaves "Y= " with its trailing space.
        QTest::newRow("null coordinates are empty")
            << freeForm(rows({{"", "2"}}), rows({{"1", ""}}))
            << start() + lines({QStringLiteral("X=  ;  Y= 2")}) + lines({QStringLiteral("X= 1 ;   Y= ")})
                   + freeFormClosing();
    }

    void freeFormCalls()
    {
        QFETCH(FreeFormReport, report);
        QFETCH(QStringList, expected);
        Run run;
        writeFreeFormReport(report, kTemplate, run.session, run.hooks());
        QCOMPARE(run.recorder->calls, expected);
        QVERIFY(run.messages.isEmpty());
        // The session must hold both pointers after success, so that the application and document
        // stay alive once the report function has returned.
        QVERIFY(run.session.WordApp);
        QVERIFY(run.session.WordDoc);
    }

    void formulaCalls()
    {
        Run run;
        writeFormulaReport(formula(kSine), kTemplate, run.session, run.hooks());
        QCOMPARE(run.recorder->calls, formulaExpected());
        QVERIFY(run.messages.isEmpty());
    }

    // A graph built from a typed formula says what made it, after the title.
    void typedFormulaFollowsTheTitle()
    {
        Run run;
        FormulaReport report = formula(kSine);
        report.formula = QStringLiteral("y = sin(x)*exp(-x/10)");
        writeFormulaReport(report, kTemplate, run.session, run.hooks());
        QCOMPARE(run.recorder->calls, formulaExpected() + line(QStringLiteral("Формула: y = sin(x)*exp(-x/10)")));
        QVERIFY(run.messages.isEmpty());
    }

    void formulaWithoutChosenGraphStartsNothing()
    {
        Run run;
        // The user gets one message and the caller gets SilentAbort. The empty call list shows
        // that the choice is checked before the word processor is created, and the session stays
        // empty.
        QVERIFY_THROWS_EXCEPTION(SilentAbort,
                                 writeFormulaReport(formula(std::nullopt), kTemplate, run.session, run.hooks()));
        QCOMPARE(run.messages, QStringList{QStringLiteral("Вывод только сохранённых в базе.")});
        QVERIFY(run.recorder->calls.isEmpty());
        QVERIFY(!run.session.WordApp);
    }

    // A failing call ends the report with one message; every call before it
    // stays made (nothing written is taken back) and none follows it.
    void failures_data()
    {
        QTest::addColumn<bool>("formulaReport");
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("appKept");
        QTest::addColumn<bool>("documentKept");

        // A failure in creating the application or in making it visible gives the "not installed"
        // text followed by the original error; a failure from opening the template onwards gives
        // the plain error text.
        const QString notInstalled = QStringLiteral("!Ошибка:\t Word не установлен. Сбой вызова");
        const QString failed = QStringLiteral("!Ошибка:\tСбой вызова");
        QTest::newRow("word processor missing") << true << "create Word.Application" << notInstalled
                                                << false << false;
        // Differs from the row above in what remains: the application was created before the
        // refusal, so the session holds it, though no document exists yet.
        QTest::newRow("Visible refused: the new application is kept")
            << false << "app.Visible=true" << notInstalled << true << false;
        QTest::newRow("template missing") << true << QStringLiteral("documents.Open(%1)").arg(kTemplate)
                                          << failed << true << false;
        QTest::newRow("formula report half-way")
            << true << "selectionRange.InsertBefore(Координаты:)" << failed << true << true;
        QTest::newRow("free-form report half-way")
            << false << "selectionRange.InsertAfter(Дата: 01.02.2026 10:20:30)" << failed << true << true;
    }

    // The report functions must return normally here: AppError from the fake is turned into a
    // message, and an exception getting out would fail the test.
    void failures()
    {
        QFETCH(bool, formulaReport);
        QFETCH(QString, failOn);
        QFETCH(QString, message);
        QFETCH(bool, appKept);
        QFETCH(bool, documentKept);

        Run run;
        run.recorder->failOn = failOn;
        QStringList expected;
        if (formulaReport) {
            writeFormulaReport(formula(kSine), kTemplate, run.session, run.hooks());
            expected = formulaExpected();
        } else {
            writeFreeFormReport(freeForm(std::nullopt, rows({{"1", "2"}})), kTemplate, run.session,
                                run.hooks());
            expected = start() + lines({QStringLiteral("X= 1 ;   Y= 2")}) + freeFormClosing();
        }
        // indexOf() finds the first match, which is also where the recorder throws. With the
        // template missing, failing is 3 and the first four calls are expected.
        const qsizetype failing = expected.indexOf(failOn);
        // Catches a failOn string that matches no expected call, for instance after a text in the
        // report has changed; otherwise the row would no longer test a failure.
        QVERIFY(failing >= 0);
        QCOMPARE(run.recorder->calls, expected.mid(0, failing + 1));
        QCOMPARE(run.messages, QStringList{message});
        QCOMPARE(bool(run.session.WordApp), appKept);
        QCOMPARE(bool(run.session.WordDoc), documentKept);
    }

    // Many coordinate lines go in as a few blocks of paragraphs, in order,
    // every line ended by its paragraph mark.
    void manyLinesGoInBlocks_data()
    {
        // A block holds up to 1000 lines: 1000 lines fit in one, 1001 need a second block holding
        // a single line, and 10000 make exactly ten, with no empty block at the end.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("blocks");
        QTest::newRow("one line") << 1 << 1;
        QTest::newRow("a full block") << 1000 << 1;
        QTest::newRow("one line more") << 1001 << 2;
        QTest::newRow("ten thousand") << 10000 << 10;
    }
    void manyLinesGoInBlocks()
    {
        QFETCH(int, count);
        QFETCH(int, blocks);
        QList<ReportRow> points;
        QString expected;
        for (int i = 0; i < count; ++i) {
            points << ReportRow{QString::number(i), QString::number(-i)};
            expected += QStringLiteral("X= %1 ;  Y= %2\r").arg(i).arg(-i);
        }
        Run run;
        writeFormulaReport(formula(points), kTemplate, run.session, run.hooks());
        QVERIFY(run.messages.isEmpty());
        const QString prefix = QStringLiteral("selectionRange.InsertAfter(");
        QString written;
        int inserted = 0;
        for (const QString &call : run.recorder->calls) {
            // The date and title also go in through InsertAfter, but their text has no '\r', so
            // this test picks out the coordinate blocks alone.
            if (!call.startsWith(prefix) || !call.contains(QLatin1Char('\r')))
                continue;
            ++inserted;
            // Cuts off the prefix and the closing parenthesis, leaving the inserted text. Joining
            // the pieces shows that no line is lost, repeated, reordered or split wrongly at a
            // block boundary.
            written += call.mid(prefix.size(), call.size() - prefix.size() - 1);
        }
        QCOMPARE(inserted, blocks);
        QCOMPARE(written, expected);
        // The rest of the report follows the lines as before.
        const QStringList closing = before(QStringLiteral("y=sin(x)")) + paragraphEnd();
        // Compares only the tail of the call list, so the check does not depend on how many blocks
        // came before.
        QCOMPARE(run.recorder->calls.mid(run.recorder->calls.size() - closing.size()), closing);
    }

    // A report that outlives its deadline (a start and a little per line)
    // stops between blocks with a message; what was written stays.
    void reportPastItsDeadlineStops()
    {
        QList<ReportRow> points;
        for (int i = 0; i < 3000; ++i)
            points << ReportRow{QString::number(i), QString::number(i)};
        Run run;
        qint64 now = 0;
        ReportHooks hooks = run.hooks();
        // The clock moves only when the test moves it, so the deadline is reached without real
        // waiting. The callback refers to the local now, which must outlive the report call.
        hooks.clockMs = [&now] { return now; };
        // Each block takes as long as the whole report may.
        run.recorder->onCall = [&now](const QString &call) {
            // Each coordinate block costs just over half the allowed time T. After one block the
            // clock is still within T; after two it reads 2 * (T / 2 + 1), which is past T even
            // when the division rounds down.
            if (call.startsWith(QStringLiteral("selectionRange.InsertAfter(X=")))
                now += (ReportBaseSeconds * 1000 + 3000 * ReportMsPerRow) / 2 + 1;
        };
        writeFormulaReport(formula(points), kTemplate, run.session, hooks);
        // Adding 999 before dividing rounds up to whole seconds: 5000 ms stays 5 s, while 5001 ms
        // becomes 6 s. The message must show this rounded figure.
        const int seconds = (ReportBaseSeconds * 1000 + 3000 * ReportMsPerRow + 999) / 1000;
        QCOMPARE(run.messages,
                 QStringList{QStringLiteral("!Ошибка:\tОтчёт не записан за %1 с и прерван; в документе то, что "
                                            "успело записаться. Повторите отчёт, когда текстовый процессор "
                                            "будет свободен.")
                                 .arg(seconds)});
        const auto blocks = std::count_if(run.recorder->calls.cbegin(), run.recorder->calls.cend(),
                                          [](const QString &c) { return c.startsWith(QStringLiteral("selectionRange.InsertAfter(X=")); });
        // 3000 points would need three blocks. The second is written in full, and the third is
        // never begun because the deadline has passed by then.
        QCOMPARE(blocks, 2);
        QVERIFY(run.session.WordDoc); // the document stays open with what was written
        QVERIFY(!run.recorder->calls.contains(QStringLiteral("selectionRange.InsertBefore(Координаты:)")));
    }

    // A report the user stops between blocks of lines: the document keeps
    // what was written and says in its last paragraph that the report was
    // stopped and how many lines of how many it holds; nothing is shown and
    // JobCancelled tells the caller. Stopped while the office starts, no
    // document is opened. The lines written are told as they go.
    void stoppedReportSaysSo_data()
    {
        QTest::addColumn<bool>("formulaReport");
        QTest::addColumn<int>("graph2");
        QTest::addColumn<int>("graph1"); // the formula report's rows
        QTest::addColumn<int>("stopAfter"); // progress reports before the stop
        QTest::addColumn<int>("written"); // -1: no document opened
        // With stopAfter 0 the job counts as cancelled before any progress is told, so only the
        // creation and the visibility call happen.
        QTest::newRow("formula, while the office starts") << true << 0 << 2500 << 0 << -1;
        // The first progress report is (0, 2500), before any line is written, so the second one,
        // (1000, 2500), marks the end of the first block.
        QTest::newRow("formula, after the first block") << true << 0 << 2500 << 2 << 1000;
        // Progress runs 0, 1000, 2000, 2500. Even with all lines written, a stop at this point
        // still ends the report with the note instead of the usual closing part.
        QTest::newRow("formula, after the last block") << true << 0 << 2500 << 4 << 2500;
        // Blocks do not run across graphs: graph 2 ends its own block at 800 lines, although 1000
        // would fit.
        QTest::newRow("free-form, between the graphs") << false << 800 << 700 << 2 << 800;
        // Progress runs 0, 800, 1800: all of graph 2, then the first full block of 1000 lines from
        // graph 1.
        QTest::newRow("free-form, within graph 1") << false << 800 << 1700 << 3 << 1800;
    }
    void stoppedReportSaysSo()
    {
        QFETCH(bool, formulaReport);
        QFETCH(int, graph2);
        QFETCH(int, graph1);
        QFETCH(int, stopAfter);
        QFETCH(int, written);
        const auto points = [](int count, int from) {
            QList<ReportRow> result;
            for (int i = 0; i < count; ++i)
                result << ReportRow{QString::number(from + i), QString::number(i)};
            return result;
        };
        Run run;
        ReportHooks hooks = run.hooks();
        QList<QPair<qint64, qint64>> told;
        // Cancelling depends on the number of progress reports, not on time, so the stop falls at
        // the same block boundary in every run.
        hooks.job.canceled = [&] { return told.size() >= stopAfter; };
        hooks.job.progress = [&](qint64 done, qint64 total) { told.append({done, total}); };
        bool stopped = false;
        try {
            if (formulaReport)
                writeFormulaReport(formula(points(graph1, 0)), kTemplate, run.session, hooks);
            else
                writeFreeFormReport(freeForm(points(graph2, 100000), points(graph1, 0)), kTemplate, run.session,
                                    hooks);
        } catch (const JobCancelled &) {
            stopped = true;
        }
        QVERIFY(stopped);
        QVERIFY(run.messages.isEmpty());
        // The indicator must be lifted even though the report leaves by an exception, and no
        // message may follow it.
        QCOMPARE(run.events, QStringList({QStringLiteral("busy"), QStringLiteral("idle")}));
        const QStringList &calls = run.recorder->calls;
        if (written < 0) {
            QCOMPARE(calls, QStringList({QStringLiteral("create Word.Application"), QStringLiteral("app.Visible=true")}));
            QVERIFY(!run.session.WordDoc);
            return;
        }
        // The formula rows set graph2 to 0, so the sum is right for both kinds of report.
        const int total = graph2 + graph1;
        // No progress may be told once the stop is seen; the last pair must match what the
        // document really holds.
        QCOMPARE(told.size(), stopAfter);
        QCOMPARE(told.first(), qMakePair(qint64(0), qint64(total)));
        QCOMPARE(told.last(), qMakePair(qint64(written), qint64(total)));
        // Every line written is whole, and the note closes the document.
        QString lines;
        for (const QString &call : calls)
            if (call.startsWith(QStringLiteral("selectionRange.InsertAfter(X=")))
                lines += call;
        // Each coordinate line ends with one '\r', so counting them counts whole lines.
        QCOMPARE(lines.count(QLatin1Char('\r')), written);
        // The note shows its counts in Russian number format, with thousands grouped. Building the
        // expected text through the same locale avoids spelling out the separator.
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const QStringList note = line(QStringLiteral("Отчёт остановлен пользователем. Записано строк координат: %1 из %2.")
                                          .arg(russian.toString(written), russian.toString(total)));
        QCOMPARE(calls.mid(calls.size() - note.size()), note);
        QVERIFY(!calls.contains(QStringLiteral("selectionRange.InsertBefore(Координаты:)")));
        QVERIFY(run.session.WordDoc);
    }

    // Each report starts a word processor of its own; the previous one is let go.
    void nextReportReplacesSession()
    {
        Run run;
        writeFormulaReport(formula(kSine), kTemplate, run.session, run.hooks());
        const std::weak_ptr<WordApplication> first = run.created;
        const std::weak_ptr<WordDocument> firstDocument = run.session.WordDoc;
        // Cleared so that first() below is the second report's opening call and not the first
        // report's.
        run.recorder->calls.clear();

        writeFreeFormReport(freeForm(std::nullopt, std::nullopt), kTemplate, run.session, run.hooks());
        QCOMPARE(run.recorder->calls.first(), QStringLiteral("create Word.Application"));
        // Expiry shows that the session held the last references: both the old application and its
        // document must be gone, not merely replaced in the session.
        QVERIFY(first.expired());
        QVERIFY(firstDocument.expired());
        QCOMPARE(run.session.WordApp, run.created.lock());
    }

    // The busy indicator covers the word processor's work and is lifted
    // before any message.
    void busyIndicator_data()
    {
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("report written") << QString() << QStringList{"busy", "idle"};
        QTest::newRow("word processor missing")
            << "create Word.Application" << QStringList{"busy", "idle", "message"};
        // This call occurs many times in the report; the first one throws, at the paragraph end
        // after the "Координаты:" heading.
        QTest::newRow("failure half-way")
            << "selectionRange.InsertParagraph" << QStringList{"busy", "idle", "message"};
    }

    void busyIndicator()
    {
        QFETCH(QString, failOn);
        QFETCH(QStringList, events);
        Run run;
        run.recorder->failOn = failOn;
        writeFormulaReport(formula(kSine), kTemplate, run.session, run.hooks());
        QCOMPARE(run.events, events);
    }

    void noBusyIndicatorForUnchosenGraph()
    {
        Run run;
        QVERIFY_THROWS_EXCEPTION(SilentAbort,
                                 writeFormulaReport(formula(std::nullopt), kTemplate, run.session, run.hooks()));
        // The list has neither "busy" nor "idle": the missing graph is reported before the
        // indicator is ever switched on.
        QCOMPARE(run.events, QStringList{"message"});
    }

    void formatCoordinate_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");

        const QLocale c = QLocale::c();
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        // The float 0.1 widened to double is 0.10000000149011612; cut to 15 significant digits it
        // shows the single-precision error instead of a neat 0.1.
        QTest::newRow("single-precision 0.1") << double(0.1f) << c << "0.100000001490116";
        QTest::newRow("third") << 1.0 / 3 << c << "0.333333333333333";
        QTest::newRow("large: exponent") << 1e20 << c << "1e+20";
        // The whole number has 18 digits, more than the 15 kept, so it turns to exponent form and
        // its mantissa is rounded: ...2345|678 becomes ...2346.
        QTest::newRow("rounded to 15 digits") << 123456789012345678.0 << c << "1.23456789012346e+17";
        QTest::newRow("small negative") << -0.000012345 << c << "-1.2345e-05";
        QTest::newRow("whole") << 100.0 << c << "100";
        QTest::newRow("zero") << 0.0 << c << "0";
        QTest::newRow("decimal comma") << 2.5 << ru << "2,5";
        // Russian number format would normally group the thousands; coordinates must come out
        // without separators, keeping only the decimal comma.
        QTest::newRow("no digit grouping") << 1234567.25 << ru << "1234567,25";
    }

    void formatCoordinate()
    {
        QFETCH(double, value);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // The leading :: is required: inside the class the plain name finds this test method,
        // which takes no arguments, and hides the function under test.
        QCOMPARE(::formatCoordinate(value, locale), expected);
    }

    void rowFromValues()
    {
        const ReportRow row = ReportRow::fromValues(0.5, std::nullopt, QLocale(QLocale::Russian));
        QCOMPARE(row.x, QStringLiteral("0,5"));
        // QString comparison treats null and empty strings as equal, so this accepts either for a
        // missing value.
        QCOMPARE(row.y, QString());
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
