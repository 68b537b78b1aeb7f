// The formula report written by a real LibreOffice Writer (headless, with a
// profile of its own), read back from the document.

#include "TestSupport.h"

#include "export/LibreOfficeWriter.h"
#include "export/Report.h"

#include <QtTest>

class TestLibreOfficeReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_template;
    LibreOfficeOptions m_options;
    // The application object that started the office; it ends it at the end.
    std::shared_ptr<WordApplication> m_office;
    QStringList m_messages;

    ReportHooks hooks()
    {
        const WordFactory factory = libreOfficeFactory(m_options);
        return ReportHooks{[this, factory](const QString &progId) {
                               auto app = factory(progId);
                               if (!m_office)
                                   m_office = app;
                               return app;
                           },
                           [this](const QString &text) { m_messages << text; },
                           {}};
    }

private slots:
    void initTestCase()
    {
        if (!libreOfficeAvailable())
            QSKIP("this build has no LibreOffice backend (GRAFIKI_WITH_LIBREOFFICE is off or the SDK is missing)");
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QVERIFY(m_dir.isValid());
        m_template = qEnvironmentVariable("GRAFIKI_SOURCE_DIR") + QStringLiteral("/data/Data/Source.doc");
        QVERIFY2(QFileInfo::exists(m_template), qPrintable(m_template));
        m_options.headless = true;
        m_options.profileDir = m_dir.filePath(QStringLiteral("profile"));
    }

    void cleanupTestCase()
    {
        if (m_office)
            shutdownLibreOffice(*m_office);
    }

    void formulaReportKeepsEveryText()
    {
        const QByteArray templateBefore = fileHash(m_template);
        QVERIFY(!templateBefore.isEmpty());

        const FormulaReport report{
            QList<ReportRow>{ReportRow::fromValues(0, 0, QLocale::c()),
                             ReportRow::fromValues(0.5, 0.479425538604203, QLocale::c()),
                             ReportRow::fromValues(1, std::nullopt, QLocale::c())},
            QStringLiteral("03.04.2026 05:06:07"), QStringLiteral("Синус\nна отрезке"),
            QStringLiteral("y=sin(x)")};
        WordSession session;
        writeFormulaReport(report, m_template, session, hooks());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(session.WordApp && session.WordDoc);

        // Every text in the order written, each closed by its paragraph end,
        // before the template's own (empty) body paragraph.
        const QString expected = QStringLiteral(
            "X= 0 ;  Y= 0\n"
            "X= 0.5 ;  Y= 0.479425538604203\n"
            "X= 1 ;  Y= \n"
            "Координаты:\n"
            "Дата: 03.04.2026 05:06:07\n"
            "Синус\nна отрезке\n"
            "y=sin(x)\n");
        QCOMPARE(libreOfficeDocumentText(*session.WordDoc), expected);
        // A new untitled document made from the template, which stays as it was.
        QCOMPARE(libreOfficeDocumentUrl(*session.WordDoc), QString());
        QCOMPARE(fileHash(m_template), templateBefore);
    }

    // The second report meets the office the first one started: the new
    // application object gets through to it, and a missing template is
    // reported without the office stopping to ask anything.
    void missingTemplateIsReported()
    {
        m_messages.clear();
        const QString missing = m_dir.filePath(QStringLiteral("Data/Source.doc"));
        WordSession session;
        writeFreeFormReport(FreeFormReport{}, missing, session, hooks());
        QCOMPARE(m_messages, QStringList{QStringLiteral("!Ошибка:\tФайл не найден: ") + missing});
        QVERIFY(session.WordApp);
        QVERIFY(!session.WordDoc);
    }
};

QTEST_GUILESS_MAIN(TestLibreOfficeReport)
#include "tst_libreoffice_report.moc"
