// Saving the chart as a BMP picture: the file name, the picture, the command.

#include "common/Errors.h"
#include "export/BmpExport.h"
#include "plot/GraphChart.h"

#include <QImageReader>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// A picture of a known size in one known colour.
QImage swatch()
{
    // Width and height differ, and so do the three colour channels, so swapped sides or a swapped
    // red and blue would fail the checks on the saved file.
    QImage image(123, 45, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

// Answers the save dialog with a scripted name and keeps what was shown.
class ScriptedPrompts : public Prompts {
public:
    // Without a value this stands for a cancelled dialog, which is the state a new object starts
    // in.
    std::optional<QString> answer;
    QList<FileDialog> dialogs;
    // Information and error texts land in the same list, so a test tells them apart by their
    // wording.
    QStringList messages;

    void information(const QString &text) override { messages << text; }
    void error(const QString &text) override { messages << text; }
    bool confirm(const QString &) override { return false; }
    std::optional<QString> openFile(const FileDialog &) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog &dialog) override
    {
        // Recorded before the answer is given, so a cancelled dialog is counted too.
        dialogs << dialog;
        return answer;
    }
};

} // namespace

// The tests go from the file name alone, through writing an image, to the whole command with its
// dialog and message. They share one temporary folder that is not emptied between them, so each
// uses file names of its own.
class TestBmpExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The suffix is added unless the name already ends in ".bmp" in any letter case, and a typed
    // suffix keeps its case. Only the end counts: "x.bmp.png" becomes "x.bmp.png.bmp", and "xbmp"
    // lacks the dot.
    void fileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain name") << "x" << "x.bmp";
        QTest::newRow("already .bmp") << "x.bmp" << "x.bmp";
        QTest::newRow("upper-case .BMP") << "x.BMP" << "x.BMP";
        QTest::newRow("mixed case") << "x.Bmp" << "x.Bmp";
        QTest::newRow("bmp without the dot") << "xbmp" << "xbmp.bmp";
        QTest::newRow("other extension") << "x.bmp.png" << "x.bmp.png.bmp";
        QTest::newRow("full path, Cyrillic") << "/home/u/График" << "/home/u/График.bmp";
    }

    void fileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QCOMPARE(bmpFileName(chosen), written);
    }

    void savedPictureIsTheImageAsBmp()
    {
        const QString path = m_dir.filePath(QStringLiteral("swatch.bmp"));
        // A file already there is replaced without a question.
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("not a picture");
        }
        saveImageAsBmp(swatch(), path);

        QImageReader reader(path);
        // The reader checks the contents and not just the name, so another format stored under
        // ".bmp" would be told apart.
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(123, 45));
        // The middle pixel of a 123 by 45 picture.
        QCOMPARE(image.pixelColor(61, 22), QColor(200, 30, 40));
    }

    void missingFolderIsAnError()
    {
        const QString path = m_dir.filePath(QStringLiteral("no such folder/chart.bmp"));
        try {
            saveImageAsBmp(swatch(), path);
            QFAIL("saving into a missing folder succeeded");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        // The missing folder is reported and not created.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("no such folder"))));
    }

    void fullDiskGivesTheFilesOwnError()
    {
        // A disk that fills up part-way (here a file-size limit, with SIGXFSZ
        // ignored as the program does): the message gives the system's
        // reason, not the encoder's "Unknown error", and no file is left.
        QImage picture(600, 400, QImage::Format_RGB32); // about 700 KB of BMP
        // 600 * 400 pixels at three bytes each are 720000 bytes, far above the 65536 allowed
        // below, so the write has to fail part-way.
        picture.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(QStringLiteral("full.bmp"));
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ would end the whole test program before an error could be
        // returned.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process may raise its soft limit again only up to that.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The message is kept and checked later, because a failed check returns at once and would
        // leave the limit and the signal handler changed for the rest of the process.
        QString message;
        try {
            saveImageAsBmp(picture, path);
        } catch (const AppError &e) {
            message = e.message();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(message.contains(QStringLiteral("File too large")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Unknown error")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(path));
    }

    void commandSavesUnderTheChosenName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("name without extension") << "График" << "График.bmp";
        QTest::newRow("typed .BMP kept single") << "chart.BMP" << "chart.BMP";
    }

    void commandSavesUnderTheChosenName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        GraphChart chart;
        chart.resize(321, 234);
        ScriptedPrompts prompts;
        prompts.answer = m_dir.filePath(chosen);
        const QString path = m_dir.filePath(written);

        // The command returns the path it wrote, suffix included, and not the name that was typed.
        QCOMPARE(exportChartAsBmp(chart, prompts), std::optional<QString>(path));

        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs[0].fileName, QStringLiteral("График"));
        QCOMPARE(prompts.dialogs[0].filter, QStringLiteral("Файл bmp (*.bmp)"));
        QCOMPARE(prompts.dialogs[0].directory, QDir::homePath());
        QCOMPARE(prompts.messages, QStringList{QStringLiteral("Файл: \"%1\" сохранён.").arg(path)});
        // The chart at its size, as its own drawing gives it, without alpha.
        const QImage saved(path);
        QCOMPARE(saved.size(), chart.size());
        QVERIFY(!saved.hasAlphaChannel());
        // Images of different pixel formats do not compare as equal, so both are brought to the
        // same format first.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), chart.toImage().convertToFormat(QImage::Format_RGB32));
    }

    void cancelWritesNothing()
    {
        GraphChart chart;
        ScriptedPrompts prompts;
        // No answer was scripted, so the dialog counts as cancelled: it is shown once, no path
        // comes back and no message follows.
        QCOMPARE(exportChartAsBmp(chart, prompts), std::nullopt);
        QCOMPARE(prompts.dialogs.size(), 1);
        QVERIFY(prompts.messages.isEmpty());
    }
};

// The chart is a widget, which needs a full QApplication.
QTEST_MAIN(TestBmpExport)
#include "tst_bmp_export.moc"
