// The main window at start: its control tree, the number boxes, the splash,
// the start-up tune and the Escape key.
#include "TestSupport.h"

#include "app/controls/NumberBox.h"
#include "plot/AxisScale.h"
#include "plot/GraphChart.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include "app/QtPrompts.h"
#include "app/TunePlayer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// The text a control shows: its text, title, or tooltip for a glyph button.
QString shownText(QObject *o)
{
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->title();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    // QToolButton is itself a QAbstractButton, so this check has to come before the next one. In
    // the other order a glyph button would answer with its text() and the tooltip rows of
    // controlTree would fail.
    if (auto *t = qobject_cast<QToolButton *>(o))
        return t->toolTip();
    // Catches the remaining buttons, push buttons and check boxes among them, through their common
    // base class.
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(o))
        return m->toPlainText();
    // Sliders, combo boxes, tab widgets and timers end here with an empty string. Their rows in
    // controlTree_data leave the text empty, and controlTree then skips the comparison, so a row
    // with a text for such a kind would fail until a branch is added above.
    return QString();
}

// Builds a path into the source tree from GRAFIKI_SOURCE_DIR. With the variable unset the path
// starts at /data/Data/ in the root of the file system, and the caller notices when its
// QFile::copy returns false.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("GRAFIKI_SOURCE_DIR") + QStringLiteral("/data/Data/") + name;
}

// Shows the page whose number boxes a test types into: "free" (the free-form
// tab), "formula" (the first function) or the involute's page.
void openPage(TForm_Glavn &w, const QString &page)
{
    // The free-form tab has index 0, which is the current one at start (stateAtStart checks it),
    // so nothing has to be switched.
    if (page == QLatin1String("free"))
        return;
    w.Закладки->setCurrentIndex(1);
    // Indexes count from 0: 11 is the last of the 12 entries that stateAtStart expects in the
    // list, and it goes with the involute page.
    w.formula().ComboBoxFun->setCurrentIndex(page == QLatin1String("formula") ? 0 : 11);
    // refusedNumberStopsItsAction reads the length of the undo history after openPage has
    // returned, so a step this title leaves there is not taken for one made by the button.
    w.formula().EditНазГрафФор->setEditText(QStringLiteral("график"));
    // Comes after the formula is chosen, so the inner tab ends up on the wanted page whatever the
    // choice did to it. Page 0 holds the start, count and step boxes, page 1 the involute's
    // radius, count and angle.
    w.formula().ЗакладкиФормул->setCurrentIndex(page == QLatin1String("formula") ? 0 : 1);
}

} // namespace

// Drives the real main window as a user would and compares what it shows and what its document
// holds. Every test makes a WindowFixture of its own and the class has no data members, so the
// tests can run alone or in another order. Qt Test calls each private slot as a test; one whose
// name ends in _data fills the table for the test of the same name, which then runs once per row.
// Helpers therefore belong in the unnamed namespace above. A QFETCH must repeat the name and type
// of its column exactly.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void controlTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The name serves twice, as the row's tag in the test output and as the object name to
        // look up. It goes through fromUtf8 because many names are Cyrillic; class names are plain
        // ASCII, so Latin-1 is enough for the kind. An empty text means that the control has to
        // exist with the right class but its text is not compared.
        auto row = [](const char *name, const char *kind, const QString &text) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromLatin1(kind) << text;
        };
        // menus
        row("MenuItem_DB", "QMenu", "База Данных");
        row("Соединить", "QAction", "Соединить");
        row("MenuItem_Save", "QMenu", "Сохранения");
        row("СохрВBMP", "QAction", "->Сохранить график в файл bmp");
        row("СохрКопиюБазы", "QAction", "-->Сохранить копию файла БД");
        row("MenuItem_save_1_v_bd", "QAction", "Сохранить данные 1-го произвольного графика в БД");
        row("MenuItem_save_2_v_bd", "QAction", "Сохранить данные 2-го произвольного графика в БД");
        row("MenuItem_save_formula_v_bd", "QAction", "Сохранить данные графика по формуле в БД");
        row("СохрВWordПроизв", "QAction", "  Сохранить данные произвольных графиков в файл word");
        row("СохрВWordФормула", "QAction", "  Сохранить данные графиков формул в файл word");
        row("MenuItem_prilojenie", "QMenu", "?");
        row("MenuItem_o_prilojenii", "QAction", "О приложении");
        row("MenuItem_versii", "QAction", "Версии приложения");
        // status bar
        row("SpeedButton5", "QToolButton", "Расширить поле графика");
        row("SpeedButton2", "QToolButton", "Сузить поле графика");
        row("SpeedButton15", "QToolButton", "Шире график");
        row("Text1", "QLabel", "База данных графиков v.4");
        // free-form tab
        row("УпрГраф", "QGroupBox", "Управление графиком:");
        row("GroupBox3", "QGroupBox", "Добавление надписей и свойств графика");
        row("НазвГраф1", "QLineEdit", "Название графика:");
        row("ПояснениеГраф1", "QPlainTextEdit", "Пояснения под графиком:");
        row("Label9", "QLabel", "Толщина лиии графика:");
        row("TrackBar1", "QSlider", "");
        row("Label6", "QLabel", "Отображение 2D/3D:");
        row("Switch2D_3D", "QAbstractButton", "");
        row("ОсьХ", "QLineEdit", "Ось Х");
        row("ОсьY", "QLineEdit", "Ось Y");
        row("Button7", "QPushButton", "Загрузить картинку за графиком");
        row("GroupBox4", "QGroupBox", "Работа с сохранёнными графиками");
        row("Label2", "QLabel", "Выберите сохранённый граф. 1:                       граф. 2:");
        row("ComboBoxГр1", "QComboBox", "");
        row("SpeedButton7", "QToolButton", "Удалить график");
        row("ComboBoxГр2", "QComboBox", "");
        row("SpeedButton13", "QToolButton", "Удалить график");
        row("ВклВыклТочкиПроизв", "QCheckBox", "Вкл/Выкл цифры точек на графиках");
        row("GroupBox2", "QGroupBox", "Добавление точек графиков:");
        row("Label1", "QLabel", "Точка по Х1:");
        row("Label4", "QLabel", "Точка по Y1:");
        row("SpeedButton3", "QToolButton", "Добавить точку");
        row("SpeedButton6", "QToolButton", "Удалить выделенную точку");
        row("SpeedButton4", "QToolButton", "Очистить график");
        row("Label17", "QLabel", "Точка по Х2:");
        row("Label18", "QLabel", "Точка по Y2:");
        row("SpeedButton10", "QToolButton", "Добавить точку");
        row("SpeedButton11", "QToolButton", "Удалить выделенную точку");
        row("SpeedButton12", "QToolButton", "Очистить график");
        row("Label8", "QLabel", "Цвет графика и точек при вводе:");
        row("ColorComboBox1", "QComboBox", "");
        // formula tab
        row("GroupBox5", "QGroupBox", "Управление графиком:");
        row("GroupBox7", "QGroupBox", "Добавление надписей и свойств графика");
        row("EditНазГрафФор", "QLineEdit", "Название графика:");
        row("ПояснКГрафФор", "QPlainTextEdit", "Пояснения под графиком:");
        row("Label15", "QLabel", "Выберите сохранённый график:");
        row("ComboBoxГрафФормул", "QComboBox", "");
        row("SpeedButton14", "QToolButton", "Удалить график");
        row("Label12", "QLabel", "Отображение 2D/3D:");
        row("Switch2", "QAbstractButton", "");
        row("Label11", "QLabel", "Толщина лиии графика:");
        row("TrackBar2", "QSlider", "");
        row("Button1", "QPushButton", "Загрузить картинку за графиком");
        row("GroupBox8", "QGroupBox", "Работа с формулами");
        row("Label13", "QLabel", "Выберите формулу:");
        row("ComboBoxFun", "QComboBox", "");
        row("ВклВыклТочкиФормулы", "QCheckBox", "Вкл/Выкл цифры точек на графиках");
        row("Label10", "QLabel", "Цвет графика и точек:");
        row("ColorComboBox2", "QComboBox", "");
        row("GroupBox6", "QGroupBox", "Добавление точек графика:");
        row("ЗакладкиФормул", "QTabWidget", "");
        row("LabelНачХ", "QLabel", "Начальное значение Х:");
        row("LabelКоличТочХ", "QLabel", "Количество точек Х:");
        row("LabelПриращениеХ", "QLabel", "Приращение дельта Х:");
        row("Label19", "QLabel", "Коэф. К:");
        row("SpeedButton1", "QToolButton", "Построить график");
        row("SpeedButton8", "QToolButton", "Очистить график");
        row("SpeedButton9", "QToolButton", "Удалить выделенную точку");
        row("РадОснОкруж", "QLabel", "Радиус основной окружности:");
        row("КоличТочек", "QLabel", "Количество точек:");
        row("ШагУгла", "QLabel", "Шаг угла:");
        row("ПостроитьЭвольвенту", "QToolButton", "Построить эвольвенту");
        row("SpeedButton16", "QToolButton", "Удалить выделенную точку");
        row("SpeedButton17", "QToolButton", "Очистить график");
        // the rest of the window
        row("Закладки", "QTabWidget", "");
        row("Chart1", "GraphChart", "");
        row("Image1", "QLabel", "");
        row("ProgressBar1", "QProgressBar", "");
        row("StatusBar1", "QStatusBar", "");
        row("Timer1", "QTimer", "");
        row("Timer2", "QTimer", "");
        row("Timer3", "QTimer", "");
    }
    void controlTree()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        WindowFixture f;
        // findChild searches all levels below the window, and asking for QObject finds actions and
        // timers as well as widgets. An unknown name gives a null pointer, which the next check
        // stops at before it is used.
        QObject *o = f.window().findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        // inherits() also accepts subclasses, so a row names the least a control must be.
        // НазвГраф1 is listed as a QLineEdit, yet other tests call setEditText on it, which
        // QLineEdit itself does not have.
        QVERIFY2(o->inherits(kind.toLatin1()), o->metaObject()->className());
        if (!text.isEmpty())
            QCOMPARE(shownText(o), text);
    }

    // Looks at the window without calling show() on the fixture. Other tests build on these
    // values: they show the hidden tabs and chart themselves, and count on both point lists being
    // empty.
    void stateAtStart()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QCOMPARE(w.windowTitle(), QStringLiteral("Построение графиков"));
        QVERIFY(!w.MenuItem_Save->isEnabled());
        QVERIFY(w.Соединить->isCheckable() && !w.Соединить->isChecked());
        QVERIFY(w.Закладки->isHidden());
        QVERIFY(w.Chart1->isHidden());
        QVERIFY(w.ProgressBar1->isHidden());
        QCOMPARE(w.Закладки->width(), 561);
        QCOMPARE(w.Закладки->currentIndex(), 0);
        QCOMPARE(w.Закладки->tabText(0), QStringLiteral("График произвольный"));
        QCOMPARE(w.Закладки->tabText(1), QStringLiteral("График по формуле"));
        QCOMPARE(w.formula().ЗакладкиФормул->tabText(0), QStringLiteral("Формулы"));
        QCOMPARE(w.formula().ЗакладкиФормул->tabText(1), QStringLiteral("Эвольвента"));
        QCOMPARE(w.formula().ComboBoxFun->count(), 12);
        // No formula is chosen at start. longWorkShowsTheWaitCursor relies on this when it clicks
        // the build button to get the refusal message.
        QCOMPARE(w.formula().ComboBoxFun->currentIndex(), -1);
        // QRgb is written as alpha, red, green, blue: FF in front is an opaque colour. Leaving the
        // alpha out would give a different number and fail the comparison.
        QCOMPARE(w.freeForm().ColorComboBox1->currentData().value<QRgb>(), QRgb(0xFFDC143C));
        QCOMPARE(w.formula().ColorComboBox2->currentData().value<QRgb>(), QRgb(0xFF00FFFF));
        QCOMPARE(w.freeForm().TrackBar1->maximum(), 10);
        QCOMPARE(w.formula().TrackBar2->value(), 0);
        QVERIFY(!w.freeForm().ВклВыклТочкиПроизв->isChecked());
        // The window takes its files from the fixture's folder. The tune tests depend on this when
        // they put an mp3 under its Data folder.
        QCOMPARE(w.AppDir, f.appDir());
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty() && w.document().points(GraphKind::Free2).isEmpty());
        QVERIFY(!w.document().selection().point);
        QCOMPARE(w.Chart1->titleLines(), QStringList{QStringLiteral("График....")});
        QCOMPARE(w.Chart1->footLines(), QStringList{QStringLiteral("Пояснения под графиком....")});
        // График2 is drawn first, График1 on top of it.
        QCOMPARE(w.Chart1->graphsInDrawingOrder(), (QList<ChartGraph *>{w.Chart1->graph2(), w.Chart1->graph1()}));
        QCOMPARE(w.Chart1->graph1()->name(), QStringLiteral("График1"));
        QCOMPARE(w.Timer1->interval(), 2500);
        // This timer is already running before the test shows anything, and splashHidesAfterTimer
        // waits for its end. The two slide timers below have to be idle until something slides.
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer2->interval(), TForm_Glavn::SlideTick);
        QCOMPARE(w.Timer3->interval(), TForm_Glavn::SlideTick);
        QVERIFY(!w.Timer2->isActive() && !w.Timer3->isActive());
    }

    void numberBoxesAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("start");
        QTest::newRow("NumberBox2") << "NumberBox2" << 100000.0 << 2 << 0.0;
        QTest::newRow("NumberBox3") << "NumberBox3" << 100000.0 << 2 << 0.0;
        QTest::newRow("NE_X2") << "NE_X2" << 100000.0 << 2 << 0.0;
        QTest::newRow("NE_Y2") << "NE_Y2" << 100000.0 << 2 << 0.0;
        QTest::newRow("NE_X") << "NE_X" << 100.0 << 2 << 0.0;
        QTest::newRow("NE_Приращение") << "NE_Приращение" << 100.0 << 2 << 0.0;
        QTest::newRow("NE_K") << "NE_K" << 100.0 << 2 << 0.0;
        QTest::newRow("NE_Колич") << "NE_Колич" << 100.0 << 0 << 0.0;
        // 44.401 has no exact binary form, and 44.4010009765625 is the nearest single-precision
        // value. With 4 decimals the box can show 44.4010, while exactValue() has to return the
        // full number.
        QTest::newRow("NE_РадОснОкр") << "NE_РадОснОкр" << 100.0 << 4 << 44.4010009765625;
        QTest::newRow("NE_количТочЭв") << "NE_количТочЭв" << 100.0 << 0 << 5.0;
        QTest::newRow("NE_ШагУгла") << "NE_ШагУгла" << 100.0 << 2 << 1.0;
    }
    void numberBoxesAtStart()
    {
        QFETCH(QString, name);
        QFETCH(double, maximum);
        QFETCH(int, decimals);
        QFETCH(double, start);
        WindowFixture f;
        auto *box = f.window().findChild<NumberBox *>(name);
        QVERIFY(box);
        QCOMPARE(box->minimum(), 0.0);
        QCOMPARE(box->maximum(), maximum);
        QCOMPARE(box->decimals(), decimals);
        // Compares the value held, not the rounded text on display. QCOMPARE lets two doubles
        // differ by about one part in 10^12, and against a start of 0.0 it accepts nothing but
        // zero.
        QCOMPARE(box->exactValue(), start);
    }

    void numberBoxTyping_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("above the range gives the maximum") << "NE_X" << "150" << 100.0;
        QTest::newRow("below the range gives the minimum") << "NE_X" << "-5" << 0.0;
        // This box starts at 1, as numberBoxesAtStart checks, so 1 is the old value that has to
        // survive the letters.
        QTest::newRow("not a number keeps the value") << "NE_ШагУгла" << "abc" << 1.0;
        // The box shows 2 decimals but must hold the nearest single-precision value of 0.1. The
        // difference from the double 0.1 is about 1.5 parts in 10^8, far more than QCOMPARE
        // forgives, so a box that kept the double would fail here.
        QTest::newRow("0.1 kept as its single value") << "NumberBox2" << "0.1" << 0.100000001490116119384765625;
        QTest::newRow("large box clamps at 100000") << "NE_Y2" << "250000" << 100000.0;
        QTest::newRow("inside the range") << "NE_K" << "12.5" << 12.5;
    }
    void numberBoxTyping()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        // The tabs are hidden at start. While they are, no box inside them can be visible or take
        // the keyboard focus.
        w.Закладки->show();
        auto *box = w.findChild<NumberBox *>(name);
        QVERIFY(box);
        // Bring the box's tab forward.
        for (QWidget *p = box; p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(p) >= 0)
                    tabs->setCurrentWidget(p);
        // The loop above climbs from the box to the window and brings forward every tab page it
        // passes, nested ones included. It looks two parents up because QTabWidget keeps its pages
        // in an inner stacked widget; indexOf() is -1 for a widget that is not a page, and such a
        // widget is passed over.
        QVERIFY(box->isVisible());
        box->setFocus();
        // Selected text is replaced by the first key; without this the digits would be added to
        // the number already there. Return then enters the text as the box's value.
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->exactValue(), expected);
    }

    void splashHidesAfterTimer()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        QVERIFY(w.Image1->isVisible());
        // The timer is set to 2500 ms, so the limit of 5000 ms leaves as much time again for a
        // slow machine. The timer must also have stopped by then, so that it fires once.
        QTRY_VERIFY_WITH_TIMEOUT(!w.Image1->isVisible(), 5000);
        QVERIFY(!w.Timer1->isActive());
    }

    void tunePlayedOnceAfterTheFirstPaint()
    {
        WindowFixture f;
        // QFile::copy does not create folders, so Data has to exist first. The mp3 has to be in
        // place before show(), since the tune is looked for once the window appears.
        QDir(f.appDir()).mkpath(QStringLiteral("Data"));
        const QString mp3 = f.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3");
        QVERIFY(QFile::copy(dataFile(QStringLiteral("Krasivaya_melodia.mp3")), mp3));
        TForm_Glavn &w = f.window();
        QVERIFY(!w.MediaPlayer1); // nothing before the window shows
        f.show();
        // The long limit covers decoding the whole mp3 before the first start. QTRY keeps the
        // event loop turning, which the paint and the player need.
        QTRY_VERIFY_WITH_TIMEOUT(w.MediaPlayer1 && w.MediaPlayer1->timesStarted() == 1, 15000);
        QCOMPARE(w.MediaPlayer1->source(), mp3);
        QVERIFY(w.Image1->isVisible()); // the splash still shows
        // Decoded once into a WAV beside it: 16-bit PCM.
        QFile wav(TunePlayer::wavFor(mp3));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        // The plain WAV header is 44 bytes long: RIFF, a 4-byte size, then WAVE and the fmt chunk
        // from byte 8 on. The bits per sample are a little-endian 16-bit number at byte 34, hence
        // the conversion below, which also holds on a big-endian machine.
        const QByteArray head = wav.read(44);
        QVERIFY(head.startsWith("RIFF") && head.mid(8, 8) == "WAVEfmt ");
        QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 34), quint16(16));
        // More than 10000 bytes must follow the header, at 16 bits over 5000 samples, so a header
        // written without sound does not pass.
        QVERIFY(wav.size() > 44 + 10000);
        // Gives the window 300 ms of events, repaints among them, in which a second start would
        // show up in the count.
        QTest::qWait(300);
        QCOMPARE(w.MediaPlayer1->timesStarted(), 1); // once, not on every paint
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));

        // The next start plays the WAV kept, without decoding again.
        const QDateTime decoded = QFileInfo(wav).lastModified();
        WindowFixture again;
        QDir(again.appDir()).mkpath(QStringLiteral("Data"));
        QVERIFY(QFile::copy(mp3, again.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3")));
        // The WAV is copied at least 20 ms after the mp3. A copy stamped with its time of writing
        // is then the newer of the two, as a WAV decoded from that mp3 would be.
        QTest::qWait(20);
        QVERIFY(QFile::copy(wav.fileName(), again.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3.wav")));
        // Read before the window is shown, because decoding again would write the file anew and
        // change this time. The equal times after the tune has started show that the copied WAV
        // was used as it was.
        const QDateTime copied = QFileInfo(again.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3.wav")).lastModified();
        again.show();
        // 5 seconds instead of the 15 above are enough, as there is nothing to decode this time.
        QTRY_VERIFY_WITH_TIMEOUT(again.window().MediaPlayer1 && again.window().MediaPlayer1->timesStarted() == 1, 5000);
        QCOMPARE(QFileInfo(again.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3.wav")).lastModified(), copied);
        Q_UNUSED(decoded)
    }

    void noTuneNoSound()
    {
        WindowFixture f;
        f.show();
        // Lets the first paint happen; checked straight after show(), a missing player would prove
        // nothing.
        QTest::qWait(100);
        QVERIFY(!f.window().MediaPlayer1);
        QVERIFY(f.prompts().errors.isEmpty());
    }

    void brokenTuneShowsErrorAndWindowGoesOn()
    {
        WindowFixture f;
        QDir(f.appDir()).mkpath(QStringLiteral("Data"));
        QFile broken(f.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // 4096 equal bytes contain no start of an MP3 frame, so the decoder finds no sound
        // although the file exists and is not empty.
        broken.write(QByteArray(4096, '\x5a'));
        // Closing writes out what QFile still buffers, so the window finds the complete file when
        // it is shown.
        broken.close();
        f.show();
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts().errors.isEmpty(), 10000);
        TForm_Glavn &w = f.window();
        w.Закладки->show();
        // The boxes still hold their starting zeros, so the click adds the single point (0, 0).
        // The count of 1 shows that the error stopped neither the button nor the document.
        w.freeForm().SpeedButton3->click(); // the window still works
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
    }

    void escapeGivesTheChartFocus()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        w.Закладки->show();
        // The chart is hidden at start, and a hidden widget cannot receive the focus that Escape
        // is to give it.
        w.Chart1->show();
        w.activateWindow();
        // hasFocus() is true only in the active window, so the checks below would fail at random
        // if the test went on before the window system had activated this one.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Typing first, then Escape, twice over: every press is seen, whatever
        // came before it.
        for (int round = 0; round < 2; ++round) {
            w.freeForm().ОсьХ->setFocus();
            QTRY_VERIFY(w.freeForm().ОсьХ->hasFocus());
            QTest::keyClick(w.freeForm().ОсьХ, Qt::Key_A);
            QVERIFY(w.freeForm().ОсьХ->hasFocus()); // other keys are left alone
            QTest::keyClick(w.freeForm().ОсьХ, Qt::Key_Escape);
            QTRY_VERIFY2(w.Chart1->hasFocus(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        // A key the edit passes on to its parents is still one press.
        w.freeForm().НазвГраф1->setFocus();
        QTRY_VERIFY(w.freeForm().НазвГраф1->hasFocus());
        QTest::keyClick(w.freeForm().НазвГраф1, Qt::Key_Escape);
        QTRY_VERIFY(w.Chart1->hasFocus());
    }

    // ---- typed numbers --------------------------------------------------------

    void numberParsing_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected"); // NaN: refused, the old value (7) stays
        // NaN marks a refusal because no entry can have it as its value. It is unequal even to
        // itself, so numberParsing has to ask qIsNaN instead of comparing.
        const double refused = qQNaN();
        // The same 13 entries run under four locales, 52 rows in all, with one expected result
        // each. Russian and German write a decimal comma, C and American English a point: the box
        // has to accept either sign whatever its locale.
        for (const char *loc : {"ru_RU", "C", "en_US", "de_DE"}) {
            const QString l = QString::fromLatin1(loc);
            auto row = [&](const char *what, const QString &typed, double expected) {
                QTest::addRow("%s: %s", loc, what) << l << typed << expected;
            };
            row("decimal point", QStringLiteral("1.5"), 1.5);
            row("decimal comma", QStringLiteral("1,5"), 1.5);
            // A number too large for the box is still a number, so it becomes the maximum, 100000.
            // The same goes for 1e999, which not even a double can hold: it must be limited, not
            // refused like letters.
            row("exponent", QStringLiteral("1e38"), 100000.0);
            row("small exponent", QStringLiteral("2.5E-1"), 0.25);
            row("beyond double", QStringLiteral("1e999"), 100000.0);
            row("negative", QStringLiteral("-3"), 0.0);
            row("spaces around", QStringLiteral(" 12 "), 12.0);
            // Two different separators leave open which one is the decimal sign, so the entry is
            // refused even under en_US, where 1,000.5 is ordinary grouping. Guessing wrongly would
            // change the number a thousandfold without a word.
            row("grouping with comma", QStringLiteral("1,000.5"), refused);
            row("grouping with point", QStringLiteral("1.000,5"), refused);
            row("grouping with space", QStringLiteral("1 000"), refused);
            row("letters", QStringLiteral("abc"), refused);
            row("infinity", QStringLiteral("inf"), refused);
            row("lone separator", QStringLiteral(","), refused);
        }
    }
    void numberParsing()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        w.Закладки->show();
        // This box runs from 0 to 100000, which gives the limits in the table: -3 ends at 0 and
        // 1e38 at 100000.
        NumberBox *box = w.freeForm().NE_Y2;
        box->setLocale(QLocale(locale));
        // 7 is not the result of any accepted row, so finding it afterwards means that the old
        // value stayed and not that the entry happened to give the same number.
        box->setFloatValue(7);
        QVERIFY(!box->refused());
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed); // key by key, as typed
        // The text is read before Return. The box has to let every character in, wrong ones too,
        // and judge the whole entry only when it is finished; a validator that swallowed keys
        // would turn "1 000" into another number.
        QCOMPARE(box->editor()->text(), typed); // no key was refused
        QTest::keyClick(box, Qt::Key_Return);
        if (qIsNaN(expected)) {
            QCOMPARE(box->exactValue(), 7.0);
            QVERIFY(box->refused()); // shown as refused
            // The mark is also published as a property under this name, which can be read without
            // knowing the class. Method and property have to agree.
            QCOMPARE(box->property("refused").toBool(), true);
            // The next valid entry clears the mark.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("8"));
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(box->exactValue(), 8.0);
            QVERIFY(!box->refused());
        } else {
            // The box holds single precision, so the expected number is rounded the same way
            // before comparing. It makes no difference to the present rows, such as 1.5 or 0.25,
            // but a new row with 0.1 would need it.
            QCOMPARE(box->exactValue(), double(float(expected)));
            QVERIFY(!box->refused());
        }
    }

    // A button clicked with the mouse while the caret is still in a box acts
    // on what the boxes show, on every tab.
    void clickActsOnTypedNumbers_data()
    {
        QTest::addColumn<QString>("page");   // the tab (and inner tab) to bring forward
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("button");
        QTest::newRow("graph 1 point") << "free" << QStringList{"NumberBox2", "NumberBox3"}
                                       << QStringList{"6", "2"} << "SpeedButton3";
        QTest::newRow("graph 2 point") << "free" << QStringList{"NE_X2", "NE_Y2"}
                                       << QStringList{"4,5", "1e2"} << "SpeedButton10";
        QTest::newRow("formula build") << "formula" << QStringList{"NE_X", "NE_Колич", "NE_Приращение"}
                                       << QStringList{"1", "3", "0.5"} << "SpeedButton1";
        QTest::newRow("involute build") << "involute" << QStringList{"NE_РадОснОкр", "NE_количТочЭв", "NE_ШагУгла"}
                                        << QStringList{"10", "3", "2"} << "ПостроитьЭвольвенту";
    }
    void clickActsOnTypedNumbers()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, typed);
        QFETCH(QString, button);
        WindowFixture f;
        showChart(f);
        TForm_Glavn &w = f.window();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        openPage(w, page);
        for (int i = 0; i < boxes.size(); ++i) {
            auto *box = w.findChild<NumberBox *>(boxes[i]);
            // A mouse click needs a box that is on screen, so this also confirms that openPage
            // brought the right page forward.
            QVERIFY(box && box->isVisible());
            // Into the box with the mouse, everything selected, then typed.
            QTest::mouseClick(box->editor(), Qt::LeftButton);
            QTRY_VERIFY(box->hasFocus());
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, typed[i]);
        }
        auto *target = w.findChild<QToolButton *>(button);
        QVERIFY(target && target->isVisible());
        // No Return has been pressed. The earlier boxes were left by clicking into the next one,
        // but the last still has the caret and its text has not been entered, so the click itself
        // must bring that number into effect before the button acts.
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        // A build that stops at a precondition says so in an information box, so an empty list
        // shows that the action really ran.
        QVERIFY2(f.prompts().informations.isEmpty(), qPrintable(f.prompts().informations.join('\n')));

        if (button == QLatin1String("SpeedButton3")) {
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
            QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_X, 6.0);
            QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_Y, 2.0);
        } else if (button == QLatin1String("SpeedButton10")) {
            QCOMPARE(w.document().points(GraphKind::Free2).count(), 1);
            QCOMPARE(w.document().points(GraphKind::Free2).at(0).Koordin_X, 4.5);
            QCOMPARE(w.document().points(GraphKind::Free2).at(0).Koordin_Y, 100.0);
        } else if (button == QLatin1String("SpeedButton1")) {
            // Start 1, count 3 and step 0.5 give 1, 1.5, 2 and 2.5: four points, because the start
            // comes on top of the 3 steps. The built graph's points are read from the Free1 list.
            // The extra parentheses keep the macro from splitting the braced list at its commas.
            QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{1.0, 1.5, 2.0, 2.5})); // from the start, count steps on
        } else {
            // Three points, each in the list twice; the first is on the base
            // circle of the typed radius.
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 6);
            QCOMPARE(w.formula().NE_РадОснОкр->exactValue(), 10.0);
            bool onCircle = false;
            // At angle 0 an involute lies on its base circle at (r, 0), here (10, 0). With the
            // starting radius it would be at 44.401 instead, so this point proves that the typed
            // radius was used. The search covers the whole list and assumes no order.
            for (const TPointG &p : w.document().points(GraphKind::Free1))
                onCircle = onCircle || (p.Koordin_X == 10.0 && p.Koordin_Y == 0.0);
            QVERIFY(onCircle);
        }
    }

    // A button whose box holds text that box refused does nothing: the box
    // gets the focus back and keeps its red frame, its tooltip quotes the
    // text; once the text is put right, the same click acts.
    void refusedNumberStopsItsAction_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("typed"); // the refused text in the last box
        QTest::addColumn<QString>("fixed"); // typed there afterwards; empty: the value it shows
        QTest::addColumn<QString>("button");
        QTest::newRow("graph 2, a grouped Y") << "free" << QStringList{"NE_X2", "NE_Y2"}
                                              << QStringList{"2", "1 000"} << "1000" << "SpeedButton10";
        // The boxes are listed Y first here, because the refused text has to go into the last box
        // of the row: the test takes that one as the refusing box.
        QTest::newRow("graph 1, letters for X") << "free" << QStringList{"NumberBox3", "NumberBox2"}
                                                << QStringList{"3", "abc"} << "" << "SpeedButton3";
        QTest::newRow("formula, a grouped step") << "formula" << QStringList{"NE_X", "NE_Колич", "NE_Приращение"}
                                                 << QStringList{"1", "3", "1.000,5"} << "0.5" << "SpeedButton1";
        QTest::newRow("involute, letters for the radius") << "involute"
                                                          << QStringList{"NE_количТочЭв", "NE_РадОснОкр"}
                                                          << QStringList{"3", "r10"} << "10" << "ПостроитьЭвольвенту";
    }
    void refusedNumberStopsItsAction()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, typed);
        QFETCH(QString, fixed);
        QFETCH(QString, button);
        WindowFixture f;
        showChart(f);
        TForm_Glavn &w = f.window();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        openPage(w, page);
        // Ctrl+A makes the new text replace the old. Return is left out on purpose, so the text is
        // still waiting to be entered when the next click comes.
        const auto typeInto = [](NumberBox *box, const QString &text) {
            QTest::mouseClick(box->editor(), Qt::LeftButton);
            QTRY_VERIFY(box->hasFocus());
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, text);
        };
        for (int i = 0; i < boxes.size(); ++i)
            typeInto(w.findChild<NumberBox *>(boxes[i]), typed[i]);
        auto *refusing = w.findChild<NumberBox *>(boxes.last());
        auto *target = w.findChild<QToolButton *>(button);
        QVERIFY(target && target->isVisible());
        const QUndoStack &history = w.document().undoStack();
        // Counted after openPage and the typing, so that any difference later comes from the
        // button alone. The history above is a reference and shows the current state each time it
        // is asked.
        const int steps = history.count(); // the formula's title typed

        // On the second pass nothing is typed in between. The first click must not have cleared
        // the mark while leaving the bad number behind, or this click would act on the old value
        // without a word.
        for (int attempt = 0; attempt < 2; ++attempt) { // typed, then clicked again unchanged
            QTest::mouseClick(target, Qt::LeftButton);
            QCOMPARE(history.count(), steps);
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 0);
            QCOMPARE(w.document().points(GraphKind::Free2).count(), 0);
            QTRY_VERIFY(refusing->hasFocus());
            QVERIFY(refusing->refused());
            QVERIFY(refusing->property("refused").toBool());
            // The tooltip has to quote the text exactly as typed, for example «1 000» with its
            // space.
            QVERIFY2(refusing->toolTip().contains(QStringLiteral("«%1»").arg(typed.last())),
                qPrintable(refusing->toolTip()));
            QVERIFY(f.prompts().errors.isEmpty());
            QVERIFY(f.prompts().informations.isEmpty());
        }

        // For the row with letters in X the text the box now shows, its old value 0, is typed
        // again. That must count as a fresh entry and lift the refusal, although the value does
        // not change.
        typeInto(refusing, fixed.isEmpty() ? refusing->editor()->text() : fixed);
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        // The whole action is one step in the undo history, also for a formula or an involute that
        // adds several points at once.
        QCOMPARE(history.count(), steps + 1);
        QVERIFY(!refusing->refused());
        QVERIFY(refusing->toolTip().isEmpty());
        if (button == QLatin1String("SpeedButton10")) {
            QCOMPARE(w.document().points(GraphKind::Free2).count(), 1);
            QCOMPARE(w.document().points(GraphKind::Free2).at(0).Koordin_X, 2.0);
            QCOMPARE(w.document().points(GraphKind::Free2).at(0).Koordin_Y, 1000.0);
        } else if (button == QLatin1String("SpeedButton3")) {
            // The old value typed again is an entry of its own.
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
            QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_X, 0.0);
            QCOMPARE(w.document().points(GraphKind::Free1).at(0).Koordin_Y, 3.0);
        } else {
            // How many points a build gives is checked in clickActsOnTypedNumbers; here it matters
            // that the corrected number lets the build go ahead.
            QVERIFY(w.document().points(GraphKind::Free1).count() > 0);
        }
    }

    // ---- the chart's view -----------------------------------------------------------

    // "Вид" zooms the chart by its keys, from the menu and from the chart's
    // context menu; Home stays with a text box that has the focus.
    void viewMenuZooms_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("keys") << "keys";
        QTest::newRow("menu") << "menu";
    }
    void viewMenuZooms()
    {
        QFETCH(QString, route);
        WindowFixture f;
        showChart(f);
        TForm_Glavn &w = f.window();
        for (double x : { 10.0, 50.0, 90.0 })
            addPoint(w, 1, x, x / 2);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QStringList menus;
        for (QAction *a : w.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus.indexOf(QStringLiteral("Вид")), menus.indexOf(QStringLiteral("Правка")) + 1);
        QCOMPARE(w.MenuItem_Vid->actions(), (QList<QAction *> { w.Увеличить, w.Уменьшить, w.ПоказатьВесь }));
        QCOMPARE(w.Увеличить->shortcut(), QKeySequence(QStringLiteral("Ctrl++")));
        QCOMPARE(w.Уменьшить->shortcut(), QKeySequence(QStringLiteral("Ctrl+-")));
        QVERIFY(w.ПоказатьВесь->shortcuts().contains(QKeySequence(QStringLiteral("Home"))));
        QVERIFY(w.ПоказатьВесь->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+0"))));
        for (QAction *a : { w.Увеличить, w.Уменьшить, w.ПоказатьВесь })
            QVERIFY(w.Chart1->actions().contains(a)); // the chart's context menu

        // The span of the whole graph is the measure for all zoom checks below, so it is read
        // while the chart is still unzoomed.
        const double whole = w.Chart1->xRange().span();
        QVERIFY(!w.Chart1->isZoomed());
        w.Chart1->setFocus();
        const auto act = [&](QAction *action, QKeySequence keys) {
            // Keys go to the window and reach the action through its shortcut; the menu route
            // triggers the action directly. Both must end in the same zoom.
            if (route == QLatin1String("keys"))
                QTest::keySequence(&w, keys);
            else
                action->trigger();
            QCoreApplication::processEvents();
        };
        act(w.Увеличить, QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QVERIFY(w.Chart1->isZoomed());
        // One step in leaves 0.8 of the span: 100 units would become 80. The tolerance of 1e-9
        // absorbs rounding in the division.
        QVERIFY(std::abs(w.Chart1->xRange().span() / whole - 0.8) < 1e-9);
        act(w.Увеличить, QKeySequence(Qt::CTRL | Qt::Key_Plus));
        act(w.Уменьшить, QKeySequence(Qt::CTRL | Qt::Key_Minus));
        // Two steps in and one out have to come back to 0.8 (0.8 × 0.8 / 0.8), so a step out
        // undoes a step in exactly and does not use a factor of its own.
        QVERIFY(std::abs(w.Chart1->xRange().span() / whole - 0.8) < 1e-9);
        act(w.ПоказатьВесь, QKeySequence(Qt::CTRL | Qt::Key_0));
        QVERIFY(!w.Chart1->isZoomed());
        QCOMPARE(w.Chart1->xRange().span(), whole);
        // The rest is about which widget receives the Home key, and triggering an action from the
        // menu involves no key.
        if (route != QLatin1String("keys"))
            return;

        // Home: the whole graph, except in a text box, which moves its caret.
        act(w.Увеличить, QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QLineEdit *title = w.freeForm().НазвГраф1;
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        // The caret must stand away from the start, or its being at 0 after Home would prove
        // nothing. The chart has been zoomed in again for the same reason: staying zoomed shows
        // that the key did not reach it.
        title->setCursorPosition(3);
        QTest::keyClick(title, Qt::Key_Home);
        QCOMPARE(title->cursorPosition(), 0);
        QVERIFY(w.Chart1->isZoomed());
        w.Chart1->setFocus();
        QTRY_VERIFY(w.Chart1->hasFocus());
        QTest::keyClick(w.Chart1, Qt::Key_Home);
        QVERIFY(!w.Chart1->isZoomed());
    }

    // The status bar shows the X and Y under the mouse wherever it is over
    // the plot, and nothing once it leaves the plot.
    void statusBarShowsTheValueUnderTheMouse()
    {
        WindowFixture f;
        showChart(f);
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 0, 0);
        addPoint(w, 1, 100, 40);
        QVERIFY(w.ChartPosition->isVisible());
        QVERIFY(w.ChartPosition->text().isEmpty());
        const QRectF plot = w.Chart1->currentLayout().plot;
        for (const QPointF &share : { QPointF(0.25, 0.75), QPointF(0.6, 0.3), QPointF(0.95, 0.05) }) {
            // Turns a share of the plot into a pixel, with y counted downwards from the top.
            // toPoint() rounds to whole pixels, so the expected value below is computed from this
            // rounded position and not from the share.
            const QPoint at = (plot.topLeft() + QPointF(plot.width() * share.x(), plot.height() * share.y())).toPoint();
            QVERIFY(!w.Chart1->pointAt(at)); // not on a point
            QTest::mouseMove(w.Chart1, at);
            const QPointF value = w.Chart1->valueAt(at);
            // The text follows from a mouse event, so it is waited for. Both sides use
            // compactNumber, so the test checks that the right position is shown and leaves the
            // number format to that function.
            QTRY_COMPARE(w.ChartPosition->text(),
                QStringLiteral("X = %1    Y = %2").arg(compactNumber(value.x()), compactNumber(value.y())));
        }
        QTest::mouseMove(w.Chart1, QPoint(2, 2)); // the chart's corner, outside the plot
        QTRY_VERIFY(w.ChartPosition->text().isEmpty());
    }

    // ---- leaving with unsaved graphs ---------------------------------------------

    // Closing the window asks whether to leave without saving exactly when a
    // graph changed since it was saved or loaded; "stay" keeps the window and
    // the graphs, "leave" closes it.
    void closingAsksAboutUnsavedGraphs_data()
    {
        // A story is a list of step words carried out from left to right. "none" matches no branch
        // below and so does nothing; a misspelt word would do the same, so a new step needs its
        // branch.
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing done") << "none" << false;
        QTest::newRow("a point added") << "add" << true;
        QTest::newRow("a point added and saved") << "add save" << false;
        QTest::newRow("both graphs changed, graph 1 saved") << "add add2 save" << true;
        QTest::newRow("both graphs changed, both saved") << "add add2 save save2" << false;
        QTest::newRow("saved, then a point dragged") << "add save drag" << true;
        // The undo leads back to the saved state, so there is nothing to lose. A flag that is
        // merely set at each change would still ask here.
        QTest::newRow("saved, dragged, the drag undone") << "add save drag undo" << false;
        QTest::newRow("a saved graph loaded") << "load" << false;
        QTest::newRow("a saved graph loaded over an unsaved graph 2") << "add2 load" << true;
        QTest::newRow("a formula graph built") << "formula" << true;
        QTest::newRow("the title changed") << "title" << true;
    }
    void closingAsksAboutUnsavedGraphs()
    {
        QFETCH(QString, story);
        QFETCH(bool, asks);
        WindowFixture f;
        showChart(f);
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        {
            GraphHeader header;
            header.name = QStringLiteral("сохранённый");
            // Saved through the storage and not through the window, so it is no change to the
            // window's graphs. It is the only saved graph at this point, and refresh() puts it in
            // the list that the "load" step picks index 0 from.
            w.storage()->save(GraphKind::Free1, header, { SavedPoint { 1, 2, 0 }, { 3, 4, 0 } });
            w.savedGraphs().refresh();
        }
        for (const QString &step : story.split(QLatin1Char(' '))) {
            if (step == QLatin1String("add")) {
                addPoint(w, 1, 1, 2);
                addPoint(w, 1, 5, 6);
            } else if (step == QLatin1String("add2")) {
                addPoint(w, 2, 3, 4);
            } else if (step == QLatin1String("save")) {
                w.MenuItem_save_1_v_bd->trigger();
            } else if (step == QLatin1String("save2")) {
                w.MenuItem_save_2_v_bd->trigger();
            } else if (step == QLatin1String("drag")) {
                ChartGraph *graph = w.Chart1->graph1();
                // Asked for at the time of the drag, since the position on screen depends on the
                // axes the chart has just then.
                const QPoint from = w.Chart1->pointPos(graph, 0);
                QTest::mousePress(w.Chart1, Qt::LeftButton, Qt::NoModifier, from);
                QTest::mouseMove(w.Chart1, from + QPoint(10, 10));
                QTest::mouseRelease(w.Chart1, Qt::LeftButton, Qt::NoModifier, from + QPoint(10, 10));
            } else if (step == QLatin1String("undo")) {
                w.Отменить->trigger();
            } else if (step == QLatin1String("load")) {
                w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
            } else if (step == QLatin1String("formula")) {
                w.Закладки->setCurrentIndex(1);
                w.formula().ComboBoxFun->setCurrentIndex(0);
                w.formula().EditНазГрафФор->setEditText(QStringLiteral("синус"));
                // The numbers are set directly here; how typing reaches the boxes is tested
                // elsewhere. The start stays at 0, so the graph begins there and goes on in steps
                // of 1.
                w.formula().NE_Колич->setFloatValue(3);
                w.formula().NE_Приращение->setFloatValue(1);
                w.formula().SpeedButton1->click();
            } else if (step == QLatin1String("title")) {
                w.freeForm().НазвГраф1->setEditText(QStringLiteral("новое название"));
            }
        }
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        // Checked apart from the closing below, so that a failure shows whether the judgement or
        // the question is wrong.
        QCOMPARE(w.hasUnsavedChanges(), asks);
        const PointList graph1 = w.document().points(GraphKind::Free1);

        // The steps before may have put questions of their own, and the count below is to cover
        // the closing alone.
        f.prompts().questions.clear();
        f.prompts().confirmAnswers = { false }; // stay
        QVERIFY(w.isVisible());
        w.close();
        QCOMPARE(f.prompts().questions.size(), asks ? 1 : 0);
        // With the answer "stay" the window remains visible exactly when it asked. Without a
        // question the close goes through and the test ends there.
        QCOMPARE(w.isVisible(), asks);
        if (!asks)
            return;
        QVERIFY(f.prompts().questions.first().contains(QStringLiteral("Выйти без сохранения?")));
        QCOMPARE(w.document().points(GraphKind::Free1), graph1); // nothing lost by staying

        f.prompts().confirmAnswers = { true }; // leave
        w.close();
        // The list was not cleared after the first attempt: 2 means one question for each close,
        // so having stayed once does not silence the second.
        QCOMPARE(f.prompts().questions.size(), 2);
        QVERIFY(!w.isVisible());
    }

    // The program's own box for it: "Остаться" is the default and Escape's
    // answer; only "Выйти без сохранения" leaves.
    void leaveBoxButtons_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("stay") << "Остаться" << false;
        QTest::newRow("leave") << "Выйти без сохранения" << true;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("Return") << "Return" << false;
    }
    void leaveBoxButtons()
    {
        QFETCH(QString, press);
        QFETCH(bool, leaves);
        WindowFixture f;
        f.show();
        // The real message boxes are tested here, in place of the fixture's prompts that answer
        // from a list.
        QtPrompts prompts(&f.window());
        QStringList buttons;
        QString caption;
        // leaveUnsaved does not return until the box is closed, so the pressing has to be arranged
        // beforehand. The timer fires inside the box's own event loop, when the box is the active
        // modal widget. The captured locals are still alive then, because the test is waiting in
        // that call.
        QTimer::singleShot(0, &f.window(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            // Caption and buttons are noted before anything is pressed, since the box closes with
            // the press.
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            if (press == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (press == QLatin1String("Return"))
                QTest::keyClick(box, Qt::Key_Return);
            else
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == press)
                        QTest::mouseClick(b, Qt::LeftButton);
        });
        QCOMPARE(prompts.leaveUnsaved(QStringLiteral("Выйти?")), leaves);
        QCOMPARE(caption, QStringLiteral("Построение графиков"));
        // Which button stands first depends on the platform's style, so the texts are sorted and
        // just the set of two is compared.
        buttons.sort();
        QCOMPARE(buttons, (QStringList { QStringLiteral("Выйти без сохранения"), QStringLiteral("Остаться") }));
    }

    // Every message box of the program is wide enough for its caption, in
    // the bold font of a title bar, beside a title bar's icon and buttons,
    // however short its text.
    void messageBoxesFitTheirCaption_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("information") << "information";
        QTest::newRow("error") << "error";
        QTest::newRow("confirmation") << "confirm";
        QTest::newRow("leaving unsaved") << "leave";
    }
    void messageBoxesFitTheirCaption()
    {
        QFETCH(QString, kind);
        WindowFixture f;
        f.show();
        QtPrompts prompts(&f.window());
        int width = 0;
        QString caption;
        QFont font;
        QTimer::singleShot(0, &f.window(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Measured while the box is open, because after the call returns there is no box left
            // to ask. The press on the first button serves to close it; the answer does not matter
            // here.
            width = box->width();
            caption = box->windowTitle();
            font = box->font();
            box->buttons().first()->click();
        });
        // Three characters, so it cannot be the text that makes the box wide enough.
        const QString text = QStringLiteral("Да?");
        if (kind == QLatin1String("information"))
            prompts.information(text);
        else if (kind == QLatin1String("error"))
            prompts.error(text);
        else if (kind == QLatin1String("confirm"))
            prompts.confirm(text);
        else
            prompts.leaveUnsaved(text);
        QVERIFY(!caption.isEmpty());
        // The confirmation has a caption of its own. For this test it just must not be empty, as
        // the width is measured against whatever it says.
        if (kind != QLatin1String("confirm"))
            QCOMPARE(caption, QStringLiteral("Построение графиков"));
        // Makes a copy of the box's font bold and measures the caption with that. The allowance
        // added is 4 × 24 + 16 = 112 pixels, so a caption 180 pixels wide asks for a box of at
        // least 292.
        font.setBold(true);
        // An icon and three buttons of at least 24 pixels and a margin.
        const int needed = QFontMetrics(font).horizontalAdvance(caption) + 4 * 24 + 16;
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    // ---- the busy cursor ------------------------------------------------------

    void longWorkShowsTheWaitCursor()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        // No database yet: the connect fails, and the error is shown while
        // the wait cursor is up; afterwards the cursor is back.
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(f.prompts().cursorsShown, QList<Qt::CursorShape>{Qt::WaitCursor});
        // overrideCursor() is null when no override is left. Qt keeps the overrides on a stack, so
        // this also fails if the cursor was set twice and restored once.
        QVERIFY(!QApplication::overrideCursor());

        f.prompts().errors.clear();
        f.prompts().cursorsShown.clear();
        f.createDatabase();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Соединение установлено.")});
        QCOMPARE(f.prompts().cursorsShown, QList<Qt::CursorShape>{Qt::WaitCursor});
        QVERIFY(!QApplication::overrideCursor());

        // A save, a build that stops at its precondition, a backup.
        addPoint(w, 1, 1, 2);
        // The cursors are cleared but the information messages are not: that list still holds the
        // one from connecting, which explains the 1 subtracted below. If the save, the stopped
        // build and the backup show one message each, there are 3 cursors against 4 messages.
        f.prompts().cursorsShown.clear();
        w.MenuItem_save_1_v_bd->trigger();
        w.formula().SpeedButton1->click(); // no formula chosen: "Вы не выбрали формулу!"
        w.СохрКопиюБазы->trigger();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(f.prompts().cursorsShown.size(), f.prompts().informations.size() - 1);
        for (Qt::CursorShape shape : f.prompts().cursorsShown)
            QCOMPARE(shape, Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Makes a main() that creates the QApplication the widgets need and runs the tests. The .moc file
// is included after it because the class with Q_OBJECT is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
