// The reports and the BMP export as the main window drives them: which saved
// rows, which date and which texts reach the word processor.
#include "TestSupport.h"

#include "export/LibreOfficeWriter.h"

#include "export/WordProcessor.h"

#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

namespace {
// A word processor that keeps the texts it is given, in order; a paragraph
// break is kept as "¶".
struct Recorder {
    // Filled in call order by every fake range, whichever document or selection it came from, so
    // the list tells when a text was written and not where it would stand on the page.
    QStringList texts;
    QStringList openedFiles;
};

class RecordingRange : public WordRange {
public:
    explicit RecordingRange(Recorder &r) : m_r(r) {}
    void InsertAfter(const QString &text) override { m_r.texts << text; }
    // Recorded exactly as InsertAfter is. A report that switched between the two would give the
    // same list, so these tests pin the order of the calls only.
    void InsertBefore(const QString &text) override { m_r.texts << text; }
    void InsertParagraph() override { m_r.texts << QStringLiteral("¶"); }
    void MoveStart() override {}

private:
    // Borrowed, not owned: the test's local Recorder has to be alive whenever a range writes.
    Recorder &m_r;
};

class RecordingDocument : public WordDocument {
public:
    explicit RecordingDocument(Recorder &r) : m_r(r) {}
    std::unique_ptr<WordRange> Range() override { return std::make_unique<RecordingRange>(m_r); }

private:
    Recorder &m_r;
};

// One object plays the application, its document list and its selection, all writing to the same
// Recorder.
class RecordingApp : public WordApplication, public WordDocuments, public WordSelection {
public:
    explicit RecordingApp(Recorder &r) : m_r(r) {}
    void setVisible(bool) override {}
    std::unique_ptr<WordDocuments> Documents() override
    {
        // Documents() must hand over a unique_ptr, and the app itself is already owned by a
        // shared_ptr, so it can't return itself. This small forwarder is given away instead; its
        // raw pointer is good only while the app lives.
        struct Docs : WordDocuments {
            RecordingApp *app;
            std::shared_ptr<WordDocument> Open(const QString &path) override { return app->Open(path); }
        };
        auto d = std::make_unique<Docs>();
        d->app = this;
        return d;
    }
    // Only notes the path and never touches the disk, so the template file need not exist for the
    // report to run.
    std::shared_ptr<WordDocument> Open(const QString &path) override
    {
        m_r.openedFiles << path;
        return std::make_shared<RecordingDocument>(m_r);
    }
    std::unique_ptr<WordSelection> Selection() override
    {
        struct Sel : WordSelection {
            Recorder *r;
            std::unique_ptr<WordRange> Range() override { return std::make_unique<RecordingRange>(*r); }
        };
        auto s = std::make_unique<Sel>();
        // Has to be set before the selection is returned, as Range() dereferences it at once.
        s->r = &m_r;
        return s;
    }
    std::unique_ptr<WordRange> Range() override { return std::make_unique<RecordingRange>(m_r); }
    // A new document rather than the one Open() returned. Since both share the Recorder, text
    // written through either lands in the same list.
    std::shared_ptr<WordDocument> ActiveDocument() override { return std::make_shared<RecordingDocument>(m_r); }

private:
    Recorder &m_r;
};

// The paragraphs written: a paragraph end is InsertParagraph's "¶" or a
// paragraph mark ("\r") inside an inserted text.
QStringList lines(const QStringList &texts)
{
    // Joining first lets one paragraph be built from several inserts: {"a", "b", "¶", "c\rd"}
    // gives "ab", "c", "d". Empty paragraphs are dropped, so blank lines in a report are not
    // checked.
    return texts.join(QString()).replace(QLatin1Char('\r'), QStringLiteral("¶")).split(QStringLiteral("¶"), Qt::SkipEmptyParts);
}

} // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
private slots:
    void freeFormReportWritesTheSavedRowsOfTheChosenGraphs()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        Recorder rec;
        // Throwing on another program name makes a wrong request show up as a message, which the
        // check for no messages below then catches.
        w.setWordFactory([&rec](const QString &progId) {
            if (progId != QLatin1String("Word.Application"))
                throw AppError(QStringLiteral("unknown ") + progId);
            return std::make_shared<RecordingApp>(rec);
        });
        // Replaced by another title after saving. The report is expected to carry the later one,
        // so the title comes from the form at report time while the rows come from the database.
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("первый"));
        addPoint(w, 1, 1.5, 2);
        w.MenuItem_save_1_v_bd->trigger();
        addPoint(w, 2, 7, 8);
        w.MenuItem_save_2_v_bd->trigger();
        // Taken from the stored point because the time of saving can't be known beforehand; the
        // report's single date line is compared with it.
        const QString dat = w.document().points(GraphKind::Free2).at(0).Dat;
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        w.savedGraphs().ComboBoxГр2->setCurrentIndex(0);
        // Points changed on the chart after loading do not reach the report.
        addPoint(w, 1, 50, 50);
        w.freeForm().ПояснениеГраф1->setMemoText(QStringLiteral("пояснение"));
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("заголовок"));
        // Drops whatever saving and loading reported, so that the check below speaks of the report
        // alone.
        f.prompts().informations.clear();

        w.СохрВWordПроизв->trigger();
        QVERIFY2(f.prompts().informations.isEmpty(), qPrintable(f.prompts().informations.join('\n')));
        QCOMPARE(rec.openedFiles, QStringList{f.appDir() + QStringLiteral("/Data/Source.doc")});
        // The decimal sign follows the system locale: 1.5 may read "1,5" or "1.5". The whole
        // numbers need no such care.
        const QString x1 = QLocale::system().toString(1.5, 'g', 15);
        // The order is that of the inserts: graph 2's row, graph 1's row, then the headings, with
        // the title last. The comparison is exact, down to the two spaces before Y in one row and
        // three in the other.
        QCOMPARE(lines(rec.texts),
                 (QStringList{QStringLiteral("X= 7 ;  Y= 8"),
                              QStringLiteral("X= %1 ;   Y= 2").arg(x1),
                              QStringLiteral("Ось Х: Ось Х ; Ось Y: Ось Y ; "),
                              QStringLiteral("Координаты:"),
                              QStringLiteral("Дата: ") + dat,
                              QStringLiteral("пояснение"),
                              QStringLiteral("заголовок")}));
        QVERIFY(w.reportSession().WordApp);
        QVERIFY(w.reportSession().WordDoc);
    }

    void formulaReportNeedsAChosenGraph()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        bool created = false;
        // The return type is spelled out because a bare nullptr would be deduced as nullptr_t. The
        // factory only raises the flag, proving that the missing choice is noticed before a word
        // processor is asked for.
        w.setWordFactory([&created](const QString &) -> std::shared_ptr<WordApplication> {
            created = true;
            return nullptr;
        });
        w.СохрВWordФормула->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Вывод только сохранённых в базе.")});
        QVERIFY(!created);
        QVERIFY(f.prompts().errors.isEmpty());
    }

    // A graph built from a typed formula says what made it, after the
    // title; the involute's formula field (an item of the function list)
    // stays out of the report as before.
    void formulaReportNamesATypedFormula_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("last");
        // The formula is expected as typed, decimal comma included, with "y = " put in front.
        QTest::newRow("typed formula") << true << QStringLiteral("Формула: y = 2*x + 0,5");
        QTest::newRow("involute") << false << QStringLiteral("заголовок");
    }
    void formulaReportNamesATypedFormula()
    {
        QFETCH(bool, typed);
        QFETCH(QString, last);
        // Must come before the fixture, so that the window is built with the test locations and
        // the user's own settings stay untouched.
        QStandardPaths::setTestModeEnabled(true); // the remembered formulas
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        Recorder rec;
        w.setWordFactory([&rec](const QString &) { return std::make_shared<RecordingApp>(rec); });
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("заголовок"));
        if (typed) {
            w.formula().ComboBoxСвояФормула->setEditText(QStringLiteral("2*x + 0,5"));
            w.formula().EditОт->setText(QStringLiteral("0"));
            w.formula().EditДо->setText(QStringLiteral("1"));
            w.formula().NE_ТочекФормулы->setFloatValue(2);
            w.formula().ПостроитьСвоюФормулу->click();
        } else {
            w.formula().ComboBoxFun->setCurrentIndex(11);
            w.formula().NE_количТочЭв->setFloatValue(1);
            w.formula().ПостроитьЭвольвенту->click();
        }
        w.MenuItem_save_formula_v_bd->trigger();
        w.savedGraphs().ComboBoxГрафФормул->setCurrentIndex(0);
        f.prompts().informations.clear();
        w.СохрВWordФормула->trigger();
        QVERIFY2(f.prompts().informations.isEmpty(), qPrintable(f.prompts().informations.join('\n')));
        const QStringList written = lines(rec.texts);
        // The last insert is the formula line when there is one, otherwise the title.
        QCOMPARE(written.last(), last);
        // Two rows (the involute's one point stands twice), "Координаты:",
        // the date, the explanation, the title and the formula when typed.
        QCOMPARE(written.size(), typed ? 7 : 6);
        // count() wants a whole paragraph equal to the title, while filter() below finds "Формула"
        // anywhere inside a paragraph.
        QCOMPARE(written.count(QStringLiteral("заголовок")), 1);
        QCOMPARE(written.filter(QStringLiteral("Формула")).size(), typed ? 1 : 0);
    }

    void noWordProcessorIsAMessage()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.setWordFactory(
            [](const QString &) -> std::shared_ptr<WordApplication> { throw AppError(QStringLiteral("нет офиса")); });
        // No saved graph is chosen, yet this report gets as far as the factory, unlike the formula
        // report, which stops earlier. The exception's text is appended to the fixed message.
        w.СохрВWordПроизв->trigger();
        QCOMPARE(f.prompts().informations.last(),
                 QStringLiteral("!Ошибка:\t Word не установлен. нет офиса"));
        QVERIFY(f.prompts().errors.isEmpty());
    }

    // The office's backend is a module loaded at the first report: one that
    // is missing makes the report say so, as a missing office does, and the
    // window goes on.
    void missingOfficeModuleIsAMessage()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        const QString missing = f.appDir() + QStringLiteral("/нет/libgrafiki_office.so");
        // Making the factory with a bad path does not fail here; the failure appears when the
        // report is triggered. Only the start of the message and the path are compared, leaving
        // the rest of its wording free.
        w.setWordFactory(libreOfficeFactoryFrom(missing));
        w.СохрВWordПроизв->trigger();
        const QString shown = f.prompts().informations.last();
        QVERIFY2(shown.startsWith(QStringLiteral("!Ошибка:\t Word не установлен. LibreOffice не найден: модуль отчётов "))
                     && shown.contains(missing),
                 qPrintable(shown));
        QVERIFY(f.prompts().errors.isEmpty());
    }

    void bmpExportOfTheChart()
    {
        WindowFixture f;
        f.show();
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 1);
        const QString chosen = f.appDir() + QStringLiteral("/график");
        // One answer for each export below, in order: a name without a suffix, a cancelled dialog,
        // and a path in a missing folder.
        f.prompts().saveAnswers = {chosen, std::nullopt, f.appDir() + QStringLiteral("/нет/такой")};
        w.СохрВBMP->trigger();
        QCOMPARE(f.prompts().saveDialogs.at(0).fileName, QStringLiteral("График"));
        // The export adds ".bmp" itself, and the message names the full file.
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Файл: \"%1.bmp\" сохранён.").arg(chosen)});
        QImageReader reader(chosen + QStringLiteral(".bmp"));
        QCOMPARE(reader.format(), QByteArray("bmp"));
        QCOMPARE(reader.size(), w.Chart1->size());
        w.СохрВBMP->trigger(); // cancelled: nothing more
        QCOMPARE(f.prompts().informations.size(), 1);
        w.СохрВBMP->trigger(); // a folder that does not exist
        // A failed write goes to the errors, and the count of informations stays at 1, so no
        // success is announced.
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(f.prompts().informations.size(), 1);
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
