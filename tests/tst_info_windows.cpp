// The versions and about windows: what they show, and their slide in from
// the right edge of the screen on their menu commands.
#include "TestSupport.h"

#include "app/SlideIn.h"
#include "app/Unit_o_prilojenii.h"
#include "app/Unit_versii.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

// Records the left edge of a window each time it is shown.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(QWidget *window) { window->installEventFilter(this); }
    QList<int> shownAt;
    // Every showing at the right edge (give or take the frame the window
    // system has not yet added when the window shows).
    bool atRightEdge(const QRect &screen) const
    {
        for (int x : shownAt)
            if (std::abs(x - (screen.x() + screen.width() - 10)) > 4)
                return false;
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shownAt << static_cast<QWidget *>(watched)->x();
        return false;
    }
};

// One information window with its menu command and its slide.
struct Info {
    QWidget *window;
    QPlainTextEdit *memo;
    QAction *command;
    QTimer *timer;
    void (TForm_Glavn::*tick)();
};

Info info(TForm_Glavn &w, const QString &which)
{
    if (which == QLatin1String("versions"))
        return {w.versionsWindow(), w.versionsWindow()->Memo1, w.MenuItem_versii, w.Timer3, &TForm_Glavn::Timer3Timer};
    return {w.aboutWindow(), w.aboutWindow()->Memo1, w.MenuItem_o_prilojenii, w.Timer2,
            &TForm_Glavn::Timer2Timer};
}

QRect screenOf(const TForm_Glavn &w)
{
    return w.screen()->geometry();
}

int brightness(const QColor &c)
{
    return c.red() + c.green() + c.blue();
}

} // namespace

class TestInfoWindows : public QObject {
    Q_OBJECT
private slots:
    void madeOnFirstUseOnly()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        QVERIFY(!w.Form_Versii && !w.Form_o_prilojenii); // nothing made at start
        w.MenuItem_versii->trigger();
        QVERIFY(w.Form_Versii && w.Form_Versii->isVisible());
        QVERIFY(!w.Form_o_prilojenii);
        TForm_Versii *first = w.Form_Versii;
        w.Form_Versii->close();
        w.MenuItem_versii->trigger();
        QCOMPARE(w.Form_Versii, first); // the same window shown again
        w.MenuItem_o_prilojenii->trigger();
        QVERIFY(w.Form_o_prilojenii && w.Form_o_prilojenii->isVisible());
    }

    void windowShowsItsText_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QColor>("styleColour"); // the frame of the memo
        const QString pad16(16, QLatin1Char(' '));
        QTest::newRow("versions")
            << "versions" << "Окно версий приложения"
            << QStringList{"Версия:",
                           "1: Выпуск приложения.",
                           QString(17, QLatin1Char(' ')) + "08.02.2016г.",
                           "2.Введён 2-й график.",
                           pad16 + "10.09.2024г.",
                           "3.Введены гиперболы и параболы.",
                           pad16 + "23.09.2024г.",
                           "4.Добавлена эвольвента",
                           pad16 + "26.09.2024г."}
            << QColor(0x2e, 0x7d, 0x32);
        QTest::newRow("about")
            << "about" << "Окно о приложении"
            << QStringList{"Приложение построения графиков и заноса их в базу данных для сохранения.",
                           "",
                           "", // the contact line, checked below
                           "",
                           "Пожалуйста обращайтесь по замечаниям, недостаткам, пожеланиям."}
            << QColor(0x1e, 0x4f, 0x96);
    }

    void windowShowsItsText()
    {
        QFETCH(QString, which);
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        QFETCH(QColor, styleColour);
        WindowFixture f;
        const Info i = info(f.window(), which);
        QVERIFY(!i.window->isVisible()); // made at start, hidden until its command
        QCOMPARE(i.window->windowTitle(), caption);
        QCOMPARE(i.window->minimumSize(), QSize(640, 595));
        QCOMPARE(i.window->maximumSize(), QSize(640, 595));
        QVERIFY(i.window->isWindow());

        QStringList shown = i.memo->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines.size());
        if (which == QLatin1String("about")) {
            // An honest way to reach the developers: no made-up name or number.
            const QString contact = shown[2];
            QVERIFY(contact.contains(QStringLiteral("разработчик")));
            QVERIFY(!contact.contains(QRegularExpression(QStringLiteral("\\d{3}"))));
            shown[2].clear();
        }
        QCOMPARE(shown, lines);

        QVERIFY(i.memo->isReadOnly());
        QCOMPARE(i.memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(i.memo->wordWrapMode(), QTextOption::WordWrap);
        i.memo->ensurePolished();
        QCOMPARE(i.memo->font().pixelSize(), 20);
        QVERIFY(i.memo->font().bold());
        QCOMPARE(i.memo->font().style(), QFont::StyleOblique);
        QCOMPARE(i.memo->palette().color(QPalette::Text), QColor(Qt::blue));

        // Drawn: the memo in its window's own style, over the background
        // picture, which darkens from top to bottom.
        i.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(i.window));
        const QImage drawn = i.window->grab().toImage();
        QCOMPARE(drawn.size(), QSize(640, 595));
        QCOMPARE(drawn.pixelColor(0, 300), styleColour);
        QVERIFY(brightness(drawn.pixelColor(600, 20)) > brightness(drawn.pixelColor(600, 575)) + 25);
        const QString before = i.memo->toPlainText();
        QTest::keyClicks(i.memo, "abc");
        QCOMPARE(i.memo->toPlainText(), before);
    }

    void slideStartsAtTheRightEdgeAndEndsOnScreen_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("versions") << "versions";
        QTest::newRow("about") << "about";
    }

    void slideStartsAtTheRightEdgeAndEndsOnScreen()
    {
        QFETCH(QString, which);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        f.show();
        const Info i = info(w, which);
        const QRect screen = screenOf(w);
        // Placed at the centre of the screen until it slides.
        QVERIFY(std::abs(i.window->geometry().center().y() - screen.center().y()) <= 40);
        const int top = i.window->y();

        // Where the window stands at the moment it shows: nowhere but the
        // right edge, on the first opening and on the next.
        ShowWatch watch(i.window);
        i.command->trigger();
        QVERIFY(i.window->isVisible());
        QVERIFY(!i.window->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(i.window->x(), screen.width() - 10);
        QCOMPARE(watch.shownAt.size(), 1);
        QVERIFY(watch.atRightEdge(screen));
        QVERIFY(i.timer->isActive());
        // A tick the eye can follow: the whole slide takes about a second.
        QCOMPARE(i.timer->interval(), TForm_Glavn::SlideTick);
        QVERIFY(TForm_Glavn::SlideTick >= 10 && TForm_Glavn::SlideTick <= 20);

        // Tick by tick (the timer's own ticks would need the event loop).
        int ticks = 0;
        int left = i.window->x();
        while (i.timer->isActive() && ticks < 1000) {
            (w.*i.tick)();
            ++ticks;
            const int moved = left - i.window->x();
            left = i.window->x();
            if (i.timer->isActive())
                QCOMPARE(moved, 10);
            else
                QVERIFY(moved > 0 && moved <= 10);
            QCOMPARE(i.window->y(), top); // only the left edge moves
        }
        QVERIFY(!i.timer->isActive());
        QVERIFY2(screen.contains(i.window->frameGeometry()), qPrintable(QStringLiteral("%1 at %2").arg(ticks).arg(left)));
        QCOMPARE(i.window->frameGeometry().right(), screen.right()); // it rests at the right edge

        // Closed at rest and opened again: it shows at the right edge, not
        // first at its resting place.
        i.window->close();
        QVERIFY(!i.window->isVisible());
        i.command->trigger();
        QCOMPARE(watch.shownAt.size(), 2);
        QVERIFY(watch.atRightEdge(screen));
    }

    void reopeningStartsTheSlideAgain_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("ticksFirst"); // -1: until it rests
        QTest::addColumn<bool>("closed");   // closed with its title bar before reopening
        QTest::newRow("versions, while sliding") << "versions" << 5 << false;
        QTest::newRow("versions, at rest") << "versions" << -1 << false;
        QTest::newRow("about, while sliding") << "about" << 5 << false;
        QTest::newRow("about, at rest") << "about" << -1 << false;
        QTest::newRow("about, closed while sliding") << "about" << 3 << true;
        QTest::newRow("versions, closed at rest") << "versions" << -1 << true;
    }

    void reopeningStartsTheSlideAgain()
    {
        QFETCH(QString, which);
        QFETCH(int, ticksFirst);
        QFETCH(bool, closed);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        f.show();
        const Info i = info(w, which);
        const int start = screenOf(w).width() - 10;

        i.command->trigger();
        for (int n = 0; i.timer->isActive() && (ticksFirst < 0 || n < ticksFirst) && n < 1000; ++n)
            (w.*i.tick)();
        QVERIFY(i.window->x() < start);
        if (closed) {
            i.window->close();
            QVERIFY(!i.window->isVisible());
        }

        i.command->trigger();
        QVERIFY(i.window->isVisible());
        QCOMPARE(i.window->x(), start);
        QVERIFY(i.timer->isActive());
        (w.*i.tick)();
        QCOMPARE(i.window->x(), start - 10);
    }

    void bothWindowsSlideAtOnce()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        f.show();
        const int start = screenOf(w).width() - 10;
        w.MenuItem_versii->trigger();
        w.Timer3Timer();
        w.MenuItem_o_prilojenii->trigger();
        QVERIFY(w.Timer2->isActive() && w.Timer3->isActive());
        // Each timer moves its own window only.
        w.Timer2Timer();
        QCOMPARE(w.Form_o_prilojenii->x(), start - 10);
        QCOMPARE(w.Form_Versii->x(), start - 10);
        w.Timer3Timer();
        QCOMPARE(w.Form_Versii->x(), start - 20);
        QCOMPARE(w.Form_o_prilojenii->x(), start - 10);

        // Left to their timers, both come to rest on the screen.
        QTRY_VERIFY(!w.Timer2->isActive() && !w.Timer3->isActive());
        for (QWidget *window : {static_cast<QWidget *>(w.Form_Versii), static_cast<QWidget *>(w.Form_o_prilojenii)})
            QVERIFY(screenOf(w).contains(window->frameGeometry()));
    }

    void closingTheMainWindowEndsTheProgram()
    {
        // Open information windows do not keep the program running: closing
        // the main window ends the event loop.
        WindowFixture f;
        TForm_Glavn &w = f.window();
        f.show();
        w.MenuItem_versii->trigger();
        w.MenuItem_o_prilojenii->trigger();
        bool endedByItself = true;
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        QTimer stillRunning; // ends the loop if closing did not
        stillRunning.setSingleShot(true);
        connect(&stillRunning, &QTimer::timeout, [&endedByItself] {
            endedByItself = false;
            QCoreApplication::quit();
        });
        stillRunning.start(5000);
        QApplication::exec();
        QVERIFY(endedByItself);
    }

    // The slide on screens of every width, wider and narrower than the window.
    void slideRestsOnAnyScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("windowWidth");
        for (int width : {3840, 1920, 1366, 800, 661, 660, 659, 650, 645, 640, 639, 500, 15, 10, 3})
            QTest::addRow("%d wide", width) << QRect(0, 0, width, 1080) << 640;
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << 646;
        QTest::newRow("screen left of the first") << QRect(-1024, 0, 1024, 768) << 646;
    }

    void slideRestsOnAnyScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(int, windowWidth);
        int left = SlideIn::startLeft(screen);
        QCOMPARE(left, screen.x() + screen.width() - 10);
        // As the timer does: it ticks at least once and stops at rest.
        for (int ticks = 1;; ++ticks) {
            const int next = SlideIn::nextLeft(left, windowWidth, screen);
            QVERIFY(left - next <= 10);
            const bool rest = SlideIn::atRest(next, windowWidth, screen);
            if (!rest)
                QCOMPARE(left - next, 10);
            left = next;
            if (rest)
                break;
            QVERIFY(ticks <= screen.width() / 10 + 1);
        }
        const QRect window(left, 0, windowWidth, 100);
        if (windowWidth <= screen.width()) {
            QVERIFY(screen.contains(window));
            QCOMPARE(window.right(), screen.right());
        } else {
            QCOMPARE(left, screen.x()); // as much of it as fits, from the left edge
        }
    }
};

QTEST_MAIN(TestInfoWindows)
#include "tst_info_windows.moc"
