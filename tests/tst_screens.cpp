// The main window on screens of several sizes and scales: it never grows past
// the screen's free area, every control can be brought onto the screen, and
// the chart scrolls beside the panel instead of sliding under it, and the
// wheel over the panel scrolls it without changing what it passes over.
//
// The screen comes from GRAFIKI_TEST_SCREEN ("1366x768") and
// GRAFIKI_TEST_SCALE ("1.5"); CTest runs this program once per screen.
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTabBar>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Qt's own entry for input from the window system: the wheel goes through the
// window and reaches the widget under the pointer, then its parents, as a
// real wheel does (QTest has no wheel in Qt 6.4, and a wheel event sent to a
// widget is not passed on to its parents).
class QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
        QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase, Qt::MouseEventSource source);
};

namespace {

// One notch of the wheel (down when `notches` is negative) over the middle of a widget.
void turnWheel(QWidget *over, int notches)
{
    QWidget *top = over->window();
    const QPoint at = over->mapTo(top, over->rect().center());
    // The window system speaks in device pixels.
    const qreal scale = top->windowHandle()->devicePixelRatio();
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), QPointF(at) * scale,
        QPointF(top->mapToGlobal(at)) * scale, QPoint(), QPoint(0, 120 * notches), Qt::NoModifier, Qt::NoScrollPhase,
        Qt::MouseEventNotSynthesized);
    QCoreApplication::processEvents();
}

// What a control shows the user: a number box's text, a slider's place, a
// list's choice, a tab row's tab.
QString stateOf(QWidget *c)
{
    if (auto *box = qobject_cast<QAbstractSpinBox *>(c))
        return box->text();
    if (auto *slider = qobject_cast<QAbstractSlider *>(c))
        return QString::number(slider->value());
    if (auto *list = qobject_cast<QComboBox *>(c))
        return QString::number(list->currentIndex());
    if (auto *tabs = qobject_cast<QTabWidget *>(c))
        return QString::number(tabs->currentIndex());
    return QString();
}

QRect freeArea(const QWidget &w)
{
    return w.screen()->availableGeometry();
}

// Brings the tabs that hold a widget forward, outermost first.
void bringForward(QWidget *widget)
{
    QList<QPair<QTabWidget *, QWidget *>> chain;
    for (QWidget *p = widget; p; p = p->parentWidget())
        for (QWidget *up = p->parentWidget(); up; up = up->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(up)) {
                if (tabs->indexOf(p) >= 0)
                    chain.prepend({tabs, p});
                break;
            }
    for (const auto &[tabs, page] : chain)
        tabs->setCurrentWidget(page);
}

// Scrolls every scroll area around a widget so that it shows, innermost first.
void scrollTo(QWidget *widget)
{
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            area->ensureWidgetVisible(widget, 0, 0);
}

// The controls a user works with: everything named, with a name of ours.
QList<QWidget *> namedControls(TForm_Glavn &w)
{
    QList<QWidget *> controls;
    const QList<QWidget *> all = w.findChildren<QWidget *>();
    for (QWidget *c : all) {
        const QString name = c->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.endsWith(QLatin1String("_scroll")))
            continue;
        if (c->isWindow() || c == w.Image1 || c == w.Text1 || c == w.ProgressBar1)
            continue; // the information windows, the splash and the progress bar float
        if (c->inherits("QMenu") || c->inherits("QMenuBar"))
            continue;
        controls << c;
    }
    return controls;
}

bool holdsOthers(QWidget *widget, const QList<QWidget *> &controls)
{
    for (QWidget *c : controls)
        if (c != widget && widget->isAncestorOf(c))
            return true;
    return false;
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qInfo("screen %dx%d (logical), device pixel ratio %.2f",
              QGuiApplication::primaryScreen()->geometry().width(),
              QGuiApplication::primaryScreen()->geometry().height(),
              QGuiApplication::primaryScreen()->devicePixelRatio());
    }

    void everyControlReachableAfterConnect()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.showOnScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f.connectDatabase();
        w.Timer1Timer(); // the splash gone, as 2.5 s after start
        QCoreApplication::processEvents();
        QTest::qWait(50);

        const QRect screen = freeArea(w);
        // Still maximised and inside the screen, status bar included.
        QVERIFY(w.isMaximized());
        QVERIFY2(screen.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                                .arg(screen.width()).arg(screen.height())));
        QVERIFY(w.StatusBar1->isVisible());
        const QRect bar(w.StatusBar1->mapToGlobal(QPoint(0, 0)), w.StatusBar1->size());
        QVERIFY(screen.contains(bar));

        const QList<QWidget *> controls = namedControls(w);
        QVERIFY(controls.size() > 80);
        for (QWidget *c : controls) {
            bringForward(c);
            QCoreApplication::processEvents();
            scrollTo(c);
            QCoreApplication::processEvents();
            if (!c->isVisible())
                continue; // a tab page behind another, or the hidden chart parts
            const QRect at(c->mapToGlobal(QPoint(0, 0)), c->size());
            if (c == w.Chart1 || c == w.ChartArea) {
                // The chart shows at least its left edge (the Y axis).
                QVERIFY(screen.contains(at.topLeft()) || w.ChartArea->horizontalScrollBar()->isVisible());
                continue;
            }
            // Group boxes and pages hold others and may be taller than the
            // screen; the controls in them must fit.
            if (holdsOthers(c, controls))
                continue;
            QVERIFY2(screen.contains(at),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(c->objectName()).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
            // Not hidden under another control: the widget under its centre
            // is itself or one of its children.
            const QPoint centre = at.center();
            QWidget *top = QApplication::widgetAt(centre);
            if (top && c->isVisible() && !qobject_cast<QTabWidget *>(c))
                QVERIFY2(top == c || c->isAncestorOf(top) || top->isAncestorOf(c),
                         qPrintable(c->objectName() + QStringLiteral(" is under ") + top->objectName()
                                    + QStringLiteral(" ") + QString::fromLatin1(top->metaObject()->className())));
        }
        QVERIFY(f.prompts().errors.isEmpty());
    }

    // The wheel over a number box, slider, list or tab row that lacks the
    // focus scrolls the panel and leaves the control as it was, on both tabs;
    // clicked into, the control takes the wheel.
    void wheelScrollsThePanel()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.showOnScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f.connectDatabase();
        for (GraphKind kind : AllGraphKinds)
            for (const char *name : { "первый", "второй", "третий" }) {
                GraphHeader header;
                header.name = QString::fromUtf8(name);
                w.storage()->save(kind, header, { SavedPoint { 1, 2, 0 } });
            }
        w.savedGraphs().refresh();
        w.Timer1Timer();
        QCoreApplication::processEvents();
        const qsizetype historyAtStart = w.document().undoStack().count();

        const QStringList names { "NumberBox2", "NumberBox3", "TrackBar1", "ComboBoxГр1", "ComboBoxГр2",
            "ColorComboBox1", "NE_X2", "NE_X", "NE_K", "ComboBoxFun", "ComboBoxГрафФормул", "TrackBar2",
            "ColorComboBox2", "ЗакладкиФормул" };
        for (const QString &name : names) {
            auto *c = w.findChild<QWidget *>(name);
            QVERIFY2(c, qPrintable(name));
            bringForward(c);
            QWidget *over = c;
            if (auto *tabs = qobject_cast<QTabWidget *>(c))
                over = tabs->tabBar();
            QScrollArea *area = nullptr;
            for (QWidget *p = c->parentWidget(); p && !area; p = p->parentWidget())
                area = qobject_cast<QScrollArea *>(p);
            QVERIFY(area);
            w.setFocus();
            QCoreApplication::processEvents();
            area->ensureWidgetVisible(over, 0, 0);
            QCoreApplication::processEvents();
            QScrollBar *bar = area->verticalScrollBar();
            // Towards the end that has room to scroll.
            const int notches = bar->value() < bar->maximum() ? -1 : 1;
            const int scrolled = bar->value();
            const QString before = stateOf(c);
            QVERIFY2(QApplication::widgetAt(over->mapToGlobal(over->rect().center())) == over
                         || over->isAncestorOf(QApplication::widgetAt(over->mapToGlobal(over->rect().center()))),
                qPrintable(name + QStringLiteral(" is not under the pointer")));
            // The wheel must come to the control under the pointer first.
            bool reached = false;
            struct Seen : QObject {
                bool *reached;
                bool eventFilter(QObject *, QEvent *e) override
                {
                    if (e->type() == QEvent::Wheel)
                        *reached = true;
                    return false;
                }
            } seen;
            seen.reached = &reached;
            QWidget *under = QApplication::widgetAt(over->mapToGlobal(over->rect().center()));
            under->installEventFilter(&seen);
            turnWheel(over, notches);
            under->removeEventFilter(&seen);
            QVERIFY2(reached, qPrintable(name + QStringLiteral(": the wheel did not come to it")));
            QCOMPARE(stateOf(c), before);
            QVERIFY2(!c->hasFocus(), qPrintable(name + QStringLiteral(" took the focus from the wheel")));
            if (bar->maximum() > 0)
                QVERIFY2(bar->value() != scrolled, qPrintable(name + QStringLiteral(": the panel did not scroll")));
        }
        QCOMPARE(w.document().undoStack().count(), historyAtStart); // nothing loaded, nothing changed

        // Clicked into, a number box and a slider take the wheel.
        for (const char *name : { "NumberBox2", "TrackBar1" }) {
            auto *c = w.findChild<QWidget *>(QString::fromUtf8(name));
            bringForward(c);
            scrollTo(c);
            QCoreApplication::processEvents();
            QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(4, c->height() / 2));
            QTRY_VERIFY(c->hasFocus());
            const QString before = stateOf(c);
            turnWheel(c, 1);
            QVERIFY2(stateOf(c) != before, name);
        }
    }

    void restoredWindowIsCentredAndFits()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.showOnScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showNormal();
        QCoreApplication::processEvents();
        const QRect screen = freeArea(w);
        QVERIFY(screen.contains(w.frameGeometry()));
        QCOMPARE(w.width(), std::min(1145, screen.width() - 16));
        QCOMPARE(w.height(), std::max(w.minimumHeight(), std::min(900, screen.height() - 48)));
        QVERIFY(std::abs(w.frameGeometry().center().x() - screen.center().x()) <= 16);
        // Small enough for a 1280 x 720 screen.
        QVERIFY(w.minimumWidth() <= 1280 && w.minimumHeight() <= 720 - 48);
    }

    void chartScrollsBesideThePanel()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.showOnScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f.connectDatabase();
        w.showNormal();
        w.resize(1000, 640);
        QCoreApplication::processEvents();
        QTest::qWait(20);
        const int room = w.centralWidget()->width() - 561;
        w.SpeedButton2->click(); // "Сузить поле графика": the room beside the panel
        QCoreApplication::processEvents();
        QCOMPARE(w.Chart1->maximumWidth(), room);
        QVERIFY(!w.ChartArea->horizontalScrollBar()->isVisible());

        for (int i = 0; i < 40; ++i)
            w.SpeedButton15->click(); // "Шире график", 5 each
        QCoreApplication::processEvents();
        QCOMPARE(w.Chart1->maximumWidth(), room + 200);
        // The chart is wider than its room: it scrolls and never goes under
        // the panel.
        QTRY_VERIFY(w.ChartArea->horizontalScrollBar()->isVisible());
        QCOMPARE(w.ChartArea->geometry().left(), w.Закладки->geometry().right() + 1);
        w.ChartArea->horizontalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const QPoint chartLeft = w.Chart1->mapTo(w.centralWidget(), QPoint(0, 0));
        QCOMPARE(chartLeft.x(), w.Закладки->geometry().right() + 1);
        w.ChartArea->horizontalScrollBar()->setValue(w.ChartArea->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QPoint chartRight = w.Chart1->mapTo(w.centralWidget(), QPoint(w.Chart1->width() - 1, 0));
        QCOMPARE(chartRight.x(), w.centralWidget()->width() - 1);
        // The window did not grow.
        QCOMPARE(w.width(), 1000);
    }
};

int main(int argc, char **argv)
{
    const QByteArray size = qgetenv("GRAFIKI_TEST_SCREEN").isEmpty() ? QByteArray("1920x1080")
                                                                      : qgetenv("GRAFIKI_TEST_SCREEN");
    const QList<QByteArray> wh = size.split('x');
    const double scale = qgetenv("GRAFIKI_TEST_SCALE").isEmpty() ? 1.0 : qgetenv("GRAFIKI_TEST_SCALE").toDouble();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (wh.size() != 2 || !file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(QString::fromLatin1(wh[0]), QString::fromLatin1(wh[1]))
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    if (scale != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    TestScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
