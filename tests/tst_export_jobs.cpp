// The export work as jobs of the window: CSV import and export, the chart as
// a picture in every format, and the report. Cancelled midway, each leaves
// the document, the undo history, the lists and the files as they were;
// failing, it is told once, in Russian.
#include "TestSupport.h"

#include "app/ChartSnapshot.h"
#include "app/jobs/JobRunner.h"
#include "app/jobs/JobStatus.h"
#include "export/ChartPicture.h"
#include "export/PointsCsv.h"
#include "export/WordProcessor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <cmath>

namespace {

// A word processor that keeps the texts it is given; "¶" for a paragraph end.
struct Texts {
    QStringList texts;
};

class TextRange : public WordRange {
public:
    explicit TextRange(std::shared_ptr<Texts> t) : m_t(std::move(t)) {}
    void InsertAfter(const QString &text) override
    {
        // A block of lines takes the office a while: long enough for a
        // cancel to land between two blocks.
        if (text.contains(QLatin1Char('\r')))
            QThread::msleep(100);
        m_t->texts << text;
    }
    void InsertBefore(const QString &text) override { m_t->texts << text; }
    void InsertParagraph() override { m_t->texts << QStringLiteral("\r"); }
    void MoveStart() override {}

private:
    std::shared_ptr<Texts> m_t;
};

class TextDocument : public WordDocument {
public:
    explicit TextDocument(std::shared_ptr<Texts> t) : m_t(std::move(t)) {}
    std::unique_ptr<WordRange> Range() override { return std::make_unique<TextRange>(m_t); }

private:
    std::shared_ptr<Texts> m_t;
};

class TextApplication : public WordApplication {
public:
    explicit TextApplication(std::shared_ptr<Texts> t) : m_t(std::move(t)) {}
    void setVisible(bool) override {}
    std::unique_ptr<WordDocuments> Documents() override
    {
        struct Docs : WordDocuments {
            std::shared_ptr<Texts> t;
            std::shared_ptr<WordDocument> Open(const QString &path) override
            {
                if (!QFileInfo::exists(path))
                    throw AppError(QStringLiteral("Нет файла шаблона %1.").arg(path));
                return std::make_shared<TextDocument>(t);
            }
        };
        auto docs = std::make_unique<Docs>();
        docs->t = m_t;
        return docs;
    }
    std::unique_ptr<WordSelection> Selection() override
    {
        struct Sel : WordSelection {
            std::shared_ptr<Texts> t;
            std::unique_ptr<WordRange> Range() override { return std::make_unique<TextRange>(t); }
        };
        auto sel = std::make_unique<Sel>();
        sel->t = m_t;
        return sel;
    }
    std::shared_ptr<WordDocument> ActiveDocument() override { return std::make_shared<TextDocument>(m_t); }

private:
    std::shared_ptr<Texts> m_t;
};

// The paragraphs the word processor holds.
QStringList paragraphs(const Texts &t)
{
    return t.texts.join(QString()).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
}

// What a cancelled job must leave as it was: both graphs' points, the
// captions, the undo history, the lists of saved graphs, the files of a folder.
struct State {
    QList<double> xs1, ys1, xs2;
    QStringList title;
    int undoCount, undoIndex;
    QStringList list1, formulas;
    QMap<QString, QByteArray> files;

    State(TForm_Glavn &w, const QString &folder)
        : xs1(xsOf(w.document().points(GraphKind::Free1)))
        , xs2(xsOf(w.document().points(GraphKind::Free2)))
        , title(w.Chart1->titleLines())
        , undoCount(w.document().undoStack().count())
        , undoIndex(w.document().undoStack().index())
        , list1(itemsOf(w.savedGraphs().ComboBoxГр1))
        , formulas(itemsOf(w.savedGraphs().ComboBoxГрафФормул))
    {
        for (const TPointG &p : w.document().points(GraphKind::Free1))
            ys1 << p.Koordin_Y;
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files[name] = fileHash(dir.filePath(name));
    }
    bool operator==(const State &) const = default;
};

QString writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A text of `lines` points along a sine.
QByteArray csvText(int lines)
{
    std::vector<PointsCsv::Row> rows;
    for (int i = 0; i < lines; ++i)
        rows.push_back({ i * 0.5, std::sin(i * 0.01), qint32(0xFF102030), true });
    return PointsCsv::write(rows, QStringLiteral("X"), QStringLiteral("Y"));
}

// Graph 1 with `n` points, added as one change.
void fillGraph1(TForm_Glavn &w, int n)
{
    w.document().addPoints(GraphKind::Free1, QStringLiteral("точки"), [n](PointList &list) {
        for (int i = 0; i < n; ++i) {
            TPointG p;
            p.Koordin_X = i;
            p.Koordin_Y = std::cos(i * 0.01);
            p.Cvet = qint32(0xFF00A000);
            list.append(p);
        }
    });
}

} // namespace

class TestExportJobs : public QObject {
    Q_OBJECT

    // The window connected, its chart shown, graph 1 with points, a saved
    // formula graph of 2,500 points chosen, and a word processor that keeps
    // what it is given.
    struct Setup {
        WindowFixture f;
        QTemporaryDir in, out;
        std::shared_ptr<Texts> texts = std::make_shared<Texts>();
        Setup()
        {
            f.connectDatabase();
            showChart(f);
            TForm_Glavn &w = f.window();
            std::vector<SavedPoint> points;
            for (int i = 0; i < 2500; ++i)
                points.push_back({ i * 0.1, i * 0.2, -1 });
            GraphHeader header;
            header.name = QStringLiteral("формула");
            const qint64 id = w.storage()->save(GraphKind::Formula, header, points);
            w.savedGraphs().refill(GraphKind::Formula);
            w.savedGraphs().chooseQuietly(GraphKind::Formula, id);
            QDir().mkpath(f.appDir() + QStringLiteral("/Data"));
            writeText(f.appDir() + QStringLiteral("/Data/Source.doc"), "шаблон");
            w.setWordFactory([t = texts](const QString &) { return std::make_shared<TextApplication>(t); });
            fillGraph1(w, 20000);
            w.Закладки->setCurrentIndex(0);
            // The test waits for the jobs itself, after it has cancelled them.
            w.setHandlersWaitForJobs(false);
        }
    };

    // Starts the job `kind`; `folder` is where it writes, `target` the file.
    static void start(Setup &s, const QString &kind, const QString &target)
    {
        TForm_Glavn &w = s.f.window();
        ScriptedPrompts &p = s.f.prompts();
        if (kind == QLatin1String("csv import")) {
            p.openAnswers << writeText(s.in.filePath(QStringLiteral("import.csv")), csvText(300000));
            w.MenuItem_csv_import_1->trigger();
        } else if (kind == QLatin1String("csv export")) {
            p.saveAnswers << target;
            w.MenuItem_csv_export_1->trigger();
        } else if (kind == QLatin1String("bmp")) {
            p.saveAnswers << target;
            w.СохрВBMP->trigger();
        } else if (kind == QLatin1String("report")) {
            w.СохрВWordФормула->trigger();
        } else {
            const ChartPicture::Format format = *ChartPicture::formatOfName(target);
            p.pictureAnswers << Prompts::PictureChoice { target, ChartPicture::info(format).filter,
                kind.endsWith(QStringLiteral("4×")) ? 4 : 1 };
            w.SaveChartAs->trigger();
        }
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Cancelled as soon as it starts, or midway once it has told how far it
    // is, the job ends without a word: the document, the history, the lists
    // and the files are as before (a file of the name chosen keeps its old
    // bytes, no temporary file is left). A report's document keeps the lines
    // written and says it was stopped. The same job not cancelled does its
    // work and tells it once. (Cancels between the blocks of a picture's
    // write: tst_chart_picture.)
    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cancelAt"); // 1: once some of the work is done; 0: at once
        QTest::newRow("CSV import, midway") << "csv import" << "" << 1;
        QTest::newRow("CSV import, at once") << "csv import" << "" << 0;
        QTest::newRow("CSV export") << "csv export" << "точки.csv" << 0;
        QTest::newRow("PNG 4×") << "png 4×" << "график.png" << 0;
        QTest::newRow("BMP 4×") << "bmp 4×" << "график.bmp" << 0;
        QTest::newRow("JPEG") << "jpeg" << "график.jpg" << 0;
        QTest::newRow("SVG") << "svg" << "график.svg" << 0;
        QTest::newRow("PDF") << "pdf" << "график.pdf" << 0;
        QTest::newRow("Сохранить в bmp") << "bmp" << "старый.bmp" << 0;
        QTest::newRow("report, midway") << "report" << "" << 1;
        QTest::newRow("report, at once") << "report" << "" << 0;
    }
    void cancelChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(int, cancelAt);
        Setup s;
        TForm_Glavn &w = s.f.window();
        const QString target = file.isEmpty() ? QString() : s.out.filePath(file);
        if (!target.isEmpty())
            writeText(target, "прежний файл");
        const State before(w, s.out.path());
        const State appBefore(w, s.f.appDir());

        bool cancelled = false;
        const auto connection = connect(&w.jobs(), &JobRunner::jobProgressed, this, [&](int id) {
            const auto info = w.jobs().info(id);
            // Midway through the job itself, not the reading of the graph before a report.
            if (cancelAt == 1 && info && info->kind != JobKind::Database && info->done > 0 && !cancelled) {
                w.jobs().cancel(id);
                cancelled = true;
            }
        });
        // At once: before the work is queued, so that a small job cannot
        // have ended before the cancel comes.
        const auto atOnce = connect(&w.jobs(), &JobRunner::jobStarted, this, [&](int id) {
            if (cancelAt == 0) {
                w.jobs().cancel(id);
                cancelled = true;
            }
        });
        start(s, kind, target);
        w.jobs().waitForAll();
        disconnect(connection);
        disconnect(atOnce);
        QVERIFY(cancelled);
        QVERIFY2(s.f.prompts().errors.isEmpty(), qPrintable(s.f.prompts().errors.join('\n')));
        QCOMPARE(s.f.prompts().informations, QStringList());
        QVERIFY(State(w, s.out.path()) == before);
        QVERIFY(State(w, s.f.appDir()) == appBefore);
        if (kind == QLatin1String("report") && cancelAt == 0) {
            QCOMPARE(s.texts->texts, QStringList());
            QVERIFY(!w.reportSession().WordApp);
        } else if (kind == QLatin1String("report")) {
            // Stopped after the first block of 1,000 lines or the second.
            const QStringList written = paragraphs(*s.texts);
            QVERIFY2(written.size() == 1001 || written.size() == 2001, qPrintable(QString::number(written.size())));
            QCOMPARE(written.last(), QStringLiteral("Отчёт остановлен пользователем. Записано строк координат: "
                                                   "%1\u00A0000 из 2\u00A0500.")
                                         .arg(written.size() / 1000));
        }

        // Not cancelled, the same job does its work and tells it once.
        s.texts->texts.clear();
        start(s, kind, target);
        w.jobs().waitForAll();
        QVERIFY2(s.f.prompts().errors.isEmpty(), qPrintable(s.f.prompts().errors.join('\n')));
        if (kind == QLatin1String("csv import")) {
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 320000);
            QCOMPARE(w.document().undoStack().count(), before.undoCount + 1);
        } else if (kind == QLatin1String("report")) {
            QCOMPARE(paragraphs(*s.texts).size(), 2500 + 4);
            QVERIFY(w.reportSession().WordDoc);
        } else {
            QCOMPARE(s.f.prompts().informations.size(), 1);
            QVERIFY(fileHash(target) != before.files.value(file));
        }
    }

    // The report's graph is read on a worker, as a database job, and the
    // report starts once it is read; cancelled while it is read, the office
    // is never asked for anything (the "report, at once" row above).
    void reportReadsItsGraphOnAWorker()
    {
        Setup s;
        TForm_Glavn &w = s.f.window();
        QList<int> kinds;
        connect(&w.jobs(), &JobRunner::jobStarted, this, [&](int, JobKind kind) { kinds << int(kind); });
        w.СохрВWordФормула->trigger();
        w.jobs().waitForAll();
        QCOMPARE(kinds, (QList<int> { int(JobKind::Database), int(JobKind::Report) }));
        QCOMPARE(paragraphs(*s.texts).size(), 2500 + 4);
        QCOMPARE(s.f.prompts().informations, QStringList());
    }

    // A large chart is copied for its picture a slice at a time between
    // events: a timer ticks while the copy goes on. A point moved meanwhile
    // starts the copy over and is in the picture, which is the chart as it
    // is after the move; cancelled during the copy, the job writes nothing
    // and says nothing.
    void largeChartCopiedBetweenEvents_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("a point moved during the copy") << false;
        QTest::newRow("cancelled during the copy") << true;
    }
    void largeChartCopiedBetweenEvents()
    {
        QFETCH(bool, cancel);
        Setup s;
        TForm_Glavn &w = s.f.window();
        fillGraph1(w, 400000);
        const QString target = s.out.filePath(QStringLiteral("график.png"));
        const QImage before = w.Chart1->snapshot()->toImage();
        int job = 0;
        const auto started = connect(&w.jobs(), &JobRunner::jobStarted, this, [&](int id) { job = id; });
        int ticks = 0;
        bool acted = false;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (++ticks != 2)
                return;
            // The copy has made a slice and is not yet whole.
            const ChartSnapshot *copy = w.findChild<ChartSnapshot *>();
            QVERIFY(copy && copy->slices() >= 1);
            acted = true;
            if (cancel) {
                w.jobs().cancel(job);
                return;
            }
            w.document().pressPoint(GraphKind::Free1, 0);
            w.document().dragTo(QPointF(200000, 0));
            w.document().release();
        });
        start(s, QStringLiteral("png"), target);
        ticker.start();
        w.jobs().waitForAll();
        ticker.stop();
        disconnect(started);
        QVERIFY(acted);
        QVERIFY2(s.f.prompts().errors.isEmpty(), qPrintable(s.f.prompts().errors.join('\n')));
        if (cancel) {
            QVERIFY(!QFileInfo::exists(target));
            QCOMPARE(s.f.prompts().informations, QStringList());
            QCOMPARE(QDir(s.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QCOMPARE(s.f.prompts().informations.size(), 1);
        const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB32);
        QVERIFY(saved != before.convertToFormat(QImage::Format_RGB32));
        QVERIFY(saved == w.Chart1->snapshot()->toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A job that fails says so once, in Russian, and changes nothing.
    void failureIsToldOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // how the one message begins
        QTest::newRow("CSV import of a bad line") << "csv import" << "Строка 3: «1;нет»";
        QTest::newRow("CSV export into a missing folder") << "csv export" << "Не удалось записать файл";
        QTest::newRow("PDF into a missing folder") << "pdf" << "Не удалось сохранить рисунок в файл";
        QTest::newRow("BMP into a missing folder") << "bmp" << "Не удалось сохранить рисунок в файл";
        QTest::newRow("report without its template") << "report" << "!Ошибка:\t";
    }
    void failureIsToldOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Setup s;
        TForm_Glavn &w = s.f.window();
        const QString missing = s.out.filePath(QStringLiteral("нет такой папки/график.")
            + (kind == QLatin1String("csv export") ? QStringLiteral("csv")
                  : kind == QLatin1String("bmp")   ? QStringLiteral("bmp")
                                                   : QStringLiteral("pdf")));
        if (kind == QLatin1String("report"))
            QFile::remove(s.f.appDir() + QStringLiteral("/Data/Source.doc"));
        const State before(w, s.out.path());
        if (kind == QLatin1String("csv import")) {
            s.f.prompts().openAnswers << writeText(s.in.filePath(QStringLiteral("bad.csv")), "X;Y\n1;2\n1;нет\n");
            w.MenuItem_csv_import_1->trigger();
        } else {
            start(s, kind, missing);
        }
        w.jobs().waitForAll();
        const QStringList told = s.f.prompts().errors + s.f.prompts().informations;
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(message), qPrintable(told[0]));
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), before.xs1);
        QCOMPARE(w.document().undoStack().count(), before.undoCount);
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QTEST_MAIN(TestExportJobs)
#include "tst_export_jobs.moc"
