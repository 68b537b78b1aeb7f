// Undo and redo in the window: "Правка" names what it undoes, Ctrl+Z after a
// real mouse drag puts the point back on the chart, Ctrl+Shift+Z and Ctrl+Y
// redo, a text box keeps Ctrl+Z for itself, and the controls of the looks
// and the caption boxes follow. Saving marks the history clean and keeps it.
#include "TestSupport.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/Switch.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

namespace {

void activate(TForm_Glavn &w)
{
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Replaces a box's text by typing, keys only: select all, the text (plain
// ASCII, as QTest types it), and Enter for a one-line box.
void typeInto(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    if (qobject_cast<ChangeEdit *>(box))
        QTest::keyClick(box, Qt::Key_Return);
}

void showTabOf(TForm_Glavn &w, QWidget *control)
{
    for (int i = 0; i < w.Закладки->count(); ++i)
        if (w.Закладки->widget(i)->isAncestorOf(control))
            w.Закладки->setCurrentIndex(i);
}

// What a control shows, for the kinds of control the document remembers.
QVariant shownBy(QWidget *control)
{
    if (auto *edit = qobject_cast<ChangeEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<Memo *>(control))
        return memo->text();
    if (auto *slider = qobject_cast<QSlider *>(control))
        return slider->value();
    if (auto *button = qobject_cast<QAbstractButton *>(control); button && button->isCheckable())
        return button->isChecked();
    if (auto *colour = qobject_cast<ColorComboBox *>(control))
        return colour->color();
    return {};
}

// Changes the control as a user would: keys or a mouse click; the chart then
// takes the focus, so that a box being left reports its change.
void changeByHand(TForm_Glavn &w, QWidget *control)
{
    control->setFocus();
    if (qobject_cast<ChangeEdit *>(control) || qobject_cast<Memo *>(control)) {
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, QStringLiteral("typed"));
        QTest::keyClick(control, Qt::Key_Return);
    } else if (qobject_cast<QSlider *>(control)) {
        QTest::keyClick(control, Qt::Key_Right);
    } else if (qobject_cast<QComboBox *>(control)) {
        QTest::keyClick(control, Qt::Key_Down);
    } else {
        QTest::mouseClick(control, Qt::LeftButton);
    }
    w.Chart1->setFocus();
}

void ctrlZOnTheChart(TForm_Glavn &w, Qt::KeyboardModifiers more = {})
{
    w.Chart1->setFocus(); // a box being left reports its change first
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | more);
}

} // namespace

class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void menuComesAfterSaves()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QStringList titles;
        for (QAction *a : w.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles.indexOf(QStringLiteral("Правка")), titles.indexOf(QStringLiteral("Сохранения")) + 1);
        QCOMPARE(w.findChild<QAction *>(QStringLiteral("Отменить")), w.Отменить);
        QCOMPARE(w.findChild<QAction *>(QStringLiteral("Повторить")), w.Повторить);
        QVERIFY(!w.Отменить->isEnabled());
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить"));
    }

    void ctrlZAfterAMouseDragPutsThePointBack()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        for (double x : { 10.0, 50.0, 90.0 })
            addPoint(w, 1, x, 50);
        activate(w);
        const PointId moved = w.document().points(GraphKind::Free1).idAt(1);
        const QPoint start = w.Chart1->pointPos(w.Chart1->graph1(), 1);
        QTest::mousePress(w.Chart1, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(w.Chart1, start + QPoint(10 * step, -8 * step));
        const QPoint end = start + QPoint(40, -32);
        QTest::mouseRelease(w.Chart1, Qt::LeftButton, {}, end);
        const QPointF there = w.Chart1->valueAt(end);
        QCOMPARE(w.Chart1->graph1()->at(1), there);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: перемещение точки"));
        QVERIFY(!w.Повторить->isEnabled());

        w.Chart1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        const PointList &list = w.document().points(GraphKind::Free1);
        QCOMPARE(list.at(list.indexOf(moved)).Koordin_X, 50.0);
        QCOMPARE(list.at(list.indexOf(moved)).Koordin_Y, 50.0);
        QCOMPARE(w.Chart1->graph1()->at(1), QPointF(50, 50));
        QCOMPARE(w.Chart1->pointPos(w.Chart1->graph1(), 1), start);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: добавление точки"));
        QCOMPARE(w.Повторить->text(), QStringLiteral("Повторить: перемещение точки"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.Chart1->graph1()->at(1), there);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.Chart1->graph1()->at(1), there);

        // The menu item does the same.
        w.Отменить->trigger();
        QCOMPARE(w.Chart1->graph1()->at(1), QPointF(50, 50));
        w.Отменить->trigger(); // the third point goes
        QCOMPARE(w.Chart1->graph1()->count(), 2);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
    }

    // In a text box Ctrl+Z is the box's own undo; the graphs stay.
    // Where the history's memory budget has made it forget the oldest
    // steps, "Отменить" goes as far as the history reaches and no further.
    void undoStopsWhereTheHistoryEnds()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        for (double x : { 10.0, 50.0, 90.0 })
            addPoint(w, 1, x, 50);
        w.document().setHistoryBudget(1); // the newest step alone stays
        QVERIFY(w.Отменить->isEnabled());
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: добавление точки"));
        w.Отменить->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QVERIFY(!w.Отменить->isEnabled());
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить"));
        w.Отменить->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QVERIFY(w.Повторить->isEnabled());
        w.Повторить->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 3);
        QVERIFY(w.Отменить->isEnabled());
    }

    void textBoxesKeepTheirOwnUndo()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        activate(w);
        addPoint(w, 1, 1, 1);
        for (QWidget *box : std::initializer_list<QWidget *> {
                 w.freeForm().НазвГраф1, w.freeForm().ПояснениеГраф1, w.freeForm().NumberBox2 }) {
            box->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);
        }
        w.Chart1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
    }

    // Undoing a change of the looks sets their controls back as well.
    void looksControlsFollow()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        const QRgb colour = w.freeForm().ColorComboBox1->color();
        const int width = w.freeForm().TrackBar1->value();
        w.freeForm().TrackBar1->setValue(width + 3);
        QTest::mouseClick(w.freeForm().ВклВыклТочкиПроизв, Qt::LeftButton);
        w.freeForm().Switch2D_3D->click();
        QVERIFY(w.Chart1->view3D());
        QVERIFY(w.Chart1->marksVisible());

        w.Отменить->trigger();
        QVERIFY(!w.freeForm().Switch2D_3D->isChecked());
        QVERIFY(!w.Chart1->view3D());
        w.Отменить->trigger();
        QVERIFY(!w.freeForm().ВклВыклТочкиПроизв->isChecked());
        QVERIFY(!w.Chart1->marksVisible());
        w.Отменить->trigger();
        QCOMPARE(w.freeForm().TrackBar1->value(), width);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 2.0);
        QCOMPARE(w.freeForm().ColorComboBox1->color(), colour);
        QVERIFY(!w.Отменить->isEnabled());
        w.Повторить->trigger();
        QCOMPARE(w.freeForm().TrackBar1->value(), width + 3);
        QCOMPARE(w.Chart1->graph2()->lineWidth(), qreal(width + 3));

        // Each switch keeps its own state: undo sets back the one clicked.
        w.freeForm().Switch2D_3D->click();
        w.formula().Switch2->click();
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: вид 3D"));
        w.Отменить->trigger();
        QVERIFY(!w.formula().Switch2->isChecked());
        QVERIFY(w.freeForm().Switch2D_3D->isChecked());
        QVERIFY(w.Chart1->view3D());
    }

    // Every control on the tabs that makes a step when the user changes it
    // (by keys or the mouse) is set back by undo and forward by redo, with
    // the document; the window adds nothing for it. A control that undo
    // stops restoring fails here.
    void everyControlThatMakesAStepFollowsUndo()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        activate(w);
        QStringList followed;
        for (QWidget *tab : { w.TabItem_grafik_proizvolnyi, w.TabItem_grafik_formula }) {
            w.Закладки->setCurrentWidget(tab);
            for (QWidget *control : tab->findChildren<QWidget *>()) {
                const QVariant before = shownBy(control);
                if (!before.isValid() || !control->isVisibleTo(tab) || !control->isEnabled())
                    continue;
                const int steps = w.document().undoStack().index();
                const GraphDocument::State documentBefore = w.document().state();
                changeByHand(w, control);
                if (w.document().undoStack().index() == steps)
                    continue; // no step of its own (a number box, a point's colour)
                const QString name = control->objectName();
                const QVariant after = shownBy(control);
                QVERIFY2(after != before, qPrintable(name));
                const GraphDocument::State documentAfter = w.document().state();
                QVERIFY2(!(documentAfter.panels == documentBefore.panels), qPrintable(name));

                ctrlZOnTheChart(w);
                QVERIFY2(shownBy(control) == before, qPrintable(name));
                QVERIFY2(w.document().state() == documentBefore, qPrintable(name));
                ctrlZOnTheChart(w, Qt::ShiftModifier);
                QVERIFY2(shownBy(control) == after, qPrintable(name));
                QVERIFY2(w.document().state() == documentAfter, qPrintable(name));
                followed << name;
            }
        }
        QCOMPARE(f.prompts().errors, QStringList());
        for (const char *name :
            { "НазвГраф1", "ПояснениеГраф1", "ОсьХ", "ОсьY", "TrackBar1", "Switch2D_3D", "ВклВыклТочкиПроизв",
                "ColorComboBox1", "EditНазГрафФор", "ПояснКГрафФор", "Switch2", "TrackBar2", "ВклВыклТочкиФормулы" })
            QVERIFY2(followed.contains(QString::fromUtf8(name)), name);
    }

    // Undo and redo of a caption put back the text in its box as well as on
    // the chart; a box set back reports no new edit, and a box that does not
    // change keeps its cursor.
    void captionBoxesFollow()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        activate(w);
        const QString startTitle = w.freeForm().НазвГраф1->text();
        const QString startFoot = w.freeForm().ПояснениеГраф1->text();
        const ChartTexts startTexts = w.document().texts();

        typeInto(w.freeForm().НазвГраф1, QStringLiteral("First"));
        typeInto(w.freeForm().НазвГраф1, QStringLiteral("First chart")); // merges into one step
        typeInto(w.freeForm().ПояснениеГраф1, QStringLiteral("Below"));
        typeInto(w.freeForm().ОсьХ, QStringLiteral("Time"));
        showTabOf(w, w.formula().EditНазГрафФор);
        typeInto(w.formula().EditНазГрафФор, QStringLiteral("Formula"));
        QCOMPARE(w.Chart1->titleLines(), QStringList { QStringLiteral("Formula") });
        showTabOf(w, w.freeForm().НазвГраф1);

        // Each box goes back to what it held before its step; the others stay.
        ctrlZOnTheChart(w);
        QCOMPARE(w.formula().EditНазГрафФор->text(), startTitle);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("First chart"));
        QCOMPARE(w.Chart1->titleLines(), QStringList { QStringLiteral("First chart") });
        ctrlZOnTheChart(w);
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Ось Х"));
        QCOMPARE(w.Chart1->bottomAxisTitle(), startTexts.axisX);
        QCOMPARE(w.document().texts().axisX, startTexts.axisX);
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), QStringLiteral("Below"));

        // Undo through the menu while another box is being typed in: that
        // box keeps its text and its cursor.
        w.freeForm().ОсьY->setFocus();
        w.freeForm().ОсьY->setCursorPosition(2);
        w.Отменить->trigger();
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), startFoot);
        QCOMPARE(w.Chart1->footLines(), startTexts.foot);
        QCOMPARE(w.freeForm().ОсьY->cursorPosition(), 2);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("First chart"));
        w.Отменить->trigger();
        QCOMPARE(w.freeForm().НазвГраф1->text(), startTitle);
        QCOMPARE(w.formula().EditНазГрафФор->text(), startTitle);
        QCOMPARE(w.Chart1->titleLines(), startTexts.title);
        QCOMPARE(w.document().texts(), startTexts);
        QVERIFY(!w.Отменить->isEnabled());

        ctrlZOnTheChart(w, Qt::ShiftModifier); // redo
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("First chart"));
        QCOMPARE(w.formula().EditНазГрафФор->text(), startTitle);
        QCOMPARE(w.Chart1->titleLines(), QStringList { QStringLiteral("First chart") });
        QCOMPARE(w.Повторить->text(), QStringLiteral("Повторить: изменение пояснения"));

        // Leaving a box set back is no edit: the history keeps its redo steps.
        w.freeForm().НазвГраф1->setFocus();
        w.Chart1->setFocus();
        QVERIFY(w.Повторить->isEnabled());
        // Typing after an undo goes on from the text set back.
        w.Отменить->trigger();
        typeInto(w.freeForm().ОсьY, QStringLiteral("Path"));
        w.Chart1->setFocus();
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: изменение названия оси Y"));
        w.Отменить->trigger();
        QCOMPARE(w.freeForm().ОсьY->text(), QStringLiteral("Ось Y"));
        QCOMPARE(w.freeForm().НазвГраф1->text(), startTitle);
    }

    // A load writes the saved graph's name and texts into the boxes; undoing
    // it puts back what they held.
    void undoOfALoadRestoresTheBoxes()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        showChart(f);
        activate(w);
        typeInto(w.freeForm().НазвГраф1, QStringLiteral("Curve"));
        typeInto(w.freeForm().ОсьХ, QStringLiteral("Time"));
        addPoint(w, 1, 1, 1);
        addPoint(w, 1, 2, 2);
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().errors, QStringList());
        typeInto(w.freeForm().НазвГраф1, QStringLiteral("other"));
        typeInto(w.freeForm().ОсьХ, QStringLiteral("Length"));
        typeInto(w.freeForm().ПояснениеГраф1, QStringLiteral("below"));
        w.Chart1->setFocus();
        const ChartTexts before = w.document().texts();

        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: загрузка графика"));
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("Curve"));
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Time"));
        const QString loadedFoot = w.freeForm().ПояснениеГраф1->text();
        QVERIFY(loadedFoot != QStringLiteral("below"));
        const ChartTexts loaded = w.document().texts();

        ctrlZOnTheChart(w);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("other"));
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Length"));
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), QStringLiteral("below"));
        QCOMPARE(w.document().texts(), before);
        QCOMPARE(w.Chart1->titleLines(), before.title);
        QCOMPARE(w.Chart1->bottomAxisTitle(), QStringLiteral("Length"));
        w.Повторить->trigger();
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("Curve"));
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Time"));
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), loadedFoot);
        QCOMPARE(w.document().texts(), loaded);
        QCOMPARE(w.Chart1->titleLines(), loaded.title);
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), 0);

        // Undone, the load takes its choice in the list back with it, so the
        // same graph can be chosen again, with the keys, and loads again.
        ctrlZOnTheChart(w);
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), -1);
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("other"));
        w.savedGraphs().ComboBoxГр1->setFocus();
        QTest::keyClick(w.savedGraphs().ComboBoxГр1, Qt::Key_Down);
        QCOMPARE(w.savedGraphs().ComboBoxГр1->currentIndex(), 0);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: загрузка графика"));
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("Curve"));
        QCOMPARE(w.document().texts(), loaded);
        QCOMPARE(f.prompts().errors, QStringList());
    }

    // A build moves the start X on to where it stopped; undo sets it back,
    // redo moves it on again, each build by its own step.
    void undoOfABuildSetsTheStartXBack()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.formula().ComboBoxFun->setCurrentIndex(7);
        w.formula().EditНазГрафФор->setEditText(QStringLiteral("Формульный"));
        w.formula().NE_X->setFloatValue(1);
        w.formula().NE_Приращение->setFloatValue(0.5);
        w.formula().NE_Колич->setFloatValue(4);
        w.formula().SpeedButton1->click();
        const double second = w.formula().NE_X->exactValue();
        QVERIFY(second > 1);
        w.formula().SpeedButton1->click();
        const double third = w.formula().NE_X->exactValue();
        QVERIFY(third > second);
        const qsizetype built = w.document().points(GraphKind::Formula).count();

        w.Отменить->trigger();
        QCOMPARE(w.formula().NE_X->exactValue(), second);
        w.Отменить->trigger();
        QCOMPARE(w.formula().NE_X->exactValue(), 1.0);
        QVERIFY(w.document().points(GraphKind::Formula).isEmpty());
        QCOMPARE(w.formula().EditНазГрафФор->text(), QStringLiteral("Формульный"));
        w.Повторить->trigger();
        w.Повторить->trigger();
        QCOMPARE(w.formula().NE_X->exactValue(), third);
        QCOMPARE(w.document().points(GraphKind::Formula).count(), built);
        QCOMPARE(f.prompts().errors, QStringList());
    }

    // Saving marks the history clean and keeps it; a deleted saved graph
    // stays deleted.
    void savingKeepsTheHistory()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 1);
        addPoint(w, 1, 2, 2);
        QVERIFY(!w.document().undoStack().isClean());
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().errors, QStringList());
        QVERIFY(w.document().undoStack().isClean());
        QCOMPARE(w.document().undoStack().count(), 2);
        w.Отменить->trigger();
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 1);

        f.prompts().confirmAnswers = { true };
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: загрузка графика"));
        w.savedGraphs().SpeedButton7->click();
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 0);
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        w.Отменить->trigger(); // the chart comes back, the database keeps its deletion
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 0);
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
