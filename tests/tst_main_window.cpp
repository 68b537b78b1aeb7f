// The main window at start: its control tree, the number boxes, the splash,
// the start-up tune and the Escape key.
#include "TestSupport.h"

#include "app/controls/NumberBox.h"
#include "plot/GraphChart.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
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
    if (auto *t = qobject_cast<QToolButton *>(o))
        return t->toolTip();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(o))
        return m->toPlainText();
    return QString();
}

QString dataFile(const QString &name)
{
    return qEnvironmentVariable("GRAFIKI_SOURCE_DIR") + QStringLiteral("/data/Data/") + name;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void controlTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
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
        QObject *o = f.window().findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        QVERIFY2(o->inherits(kind.toLatin1()), o->metaObject()->className());
        if (!text.isEmpty())
            QCOMPARE(shownText(o), text);
    }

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
        QCOMPARE(w.ЗакладкиФормул->tabText(0), QStringLiteral("Формулы"));
        QCOMPARE(w.ЗакладкиФормул->tabText(1), QStringLiteral("Эвольвента"));
        QCOMPARE(w.ComboBoxFun->count(), 12);
        QCOMPARE(w.ComboBoxFun->currentIndex(), -1);
        QCOMPARE(w.ColorComboBox1->currentData().value<QRgb>(), QRgb(0xFFDC143C));
        QCOMPARE(w.ColorComboBox2->currentData().value<QRgb>(), QRgb(0xFF00FFFF));
        QCOMPARE(w.TrackBar1->maximum(), 10);
        QCOMPARE(w.TrackBar2->value(), 0);
        QVERIFY(!w.ВклВыклТочкиПроизв->isChecked());
        QCOMPARE(w.AppDir, f.appDir());
        QVERIFY(w.PointList1.isEmpty() && w.PointList2.isEmpty());
        QVERIFY(!w.SelectedPoint);
        QCOMPARE(w.Chart1->titleLines(), QStringList{QStringLiteral("График....")});
        QCOMPARE(w.Chart1->footLines(), QStringList{QStringLiteral("Пояснения под графиком....")});
        // График2 is drawn first, График1 on top of it.
        QCOMPARE(w.Chart1->graphsInDrawingOrder(), (QList<ChartGraph *>{w.График2, w.График1}));
        QCOMPARE(w.График1->name(), QStringLiteral("График1"));
        QCOMPARE(w.Timer1->interval(), 2500);
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer2->interval(), 1);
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
        QCOMPARE(box->exactValue(), start);
    }

    void numberBoxTyping_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("above the range gives the maximum") << "NE_X" << "150" << 100.0;
        QTest::newRow("below the range gives the minimum") << "NE_X" << "-5" << 0.0;
        QTest::newRow("not a number keeps the value") << "NE_ШагУгла" << "abc" << 1.0;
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
        w.Закладки->show();
        auto *box = w.findChild<NumberBox *>(name);
        QVERIFY(box);
        // Bring the box's tab forward.
        for (QWidget *p = box; p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(p) >= 0)
                    tabs->setCurrentWidget(p);
        QVERIFY(box->isVisible());
        box->setFocus();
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
        QTRY_VERIFY_WITH_TIMEOUT(!w.Image1->isVisible(), 5000);
        QVERIFY(!w.Timer1->isActive());
    }

    void tunePlayedWhenPresent()
    {
        WindowFixture f;
        QDir(f.appDir()).mkpath(QStringLiteral("Data"));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("Krasivaya_melodia.mp3")),
                            f.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3")));
        f.show();
        TForm_Glavn &w = f.window();
        QVERIFY(w.MediaPlayer1);
        QCOMPARE(w.MediaPlayer1->source().toLocalFile(), f.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3"));
        QTest::qWait(300);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
    }

    void noTuneNoSound()
    {
        WindowFixture f;
        f.show();
        QVERIFY(!f.window().MediaPlayer1);
        QVERIFY(f.prompts().errors.isEmpty());
    }

    void brokenTuneShowsErrorAndWindowGoesOn()
    {
        WindowFixture f;
        QDir(f.appDir()).mkpath(QStringLiteral("Data"));
        QFile broken(f.appDir() + QStringLiteral("/Data/Krasivaya_melodia.mp3"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, '\x5a'));
        broken.close();
        f.show();
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts().errors.isEmpty(), 10000);
        TForm_Glavn &w = f.window();
        w.Закладки->show();
        w.SpeedButton3->click(); // the window still works
        QCOMPARE(w.PointList1.count(), 1);
    }

    void escapeGivesTheChartFocus()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        w.Закладки->show();
        w.Chart1->show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.ОсьХ->setFocus();
        QTRY_VERIFY(w.ОсьХ->hasFocus());
        QTest::keyClick(w.ОсьХ, Qt::Key_Escape);
        QTRY_VERIFY(w.Chart1->hasFocus());
        // Other keys are left alone.
        w.ОсьХ->setFocus();
        QTest::keyClick(w.ОсьХ, Qt::Key_A);
        QVERIFY(w.ОсьХ->hasFocus());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
