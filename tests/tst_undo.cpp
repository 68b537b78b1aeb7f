// Undo and redo in the window: "Правка" names what it undoes, Ctrl+Z after a
// real mouse drag puts the point back on the chart, Ctrl+Shift+Z and Ctrl+Y
// redo, a text box keeps Ctrl+Z for itself, and the controls of the looks
// follow. Saving marks the history clean and keeps it.
#include "TestSupport.h"

#include "app/controls/ColorComboBox.h"
#include "app/controls/Switch.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>

namespace {

void activate(TForm_Glavn &w)
{
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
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
        const PointRef moved = w.document().points(GraphKind::Free1).at(1);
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
        QCOMPARE(moved->Koordin_X, 50.0);
        QCOMPARE(moved->Koordin_Y, 50.0);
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
    void textBoxesKeepTheirOwnUndo()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        activate(w);
        addPoint(w, 1, 1, 1);
        for (QWidget *box : std::initializer_list<QWidget *> { w.НазвГраф1, w.ПояснениеГраф1, w.NumberBox2 }) {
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
        const QRgb colour = w.ColorComboBox1->color();
        const int width = w.TrackBar1->value();
        w.TrackBar1->setValue(width + 3);
        QTest::mouseClick(w.ВклВыклТочкиПроизв, Qt::LeftButton);
        w.Switch2D_3D->click();
        QVERIFY(w.Chart1->view3D());
        QVERIFY(w.Chart1->marksVisible());

        w.Отменить->trigger();
        QVERIFY(!w.Switch2D_3D->isChecked());
        QVERIFY(!w.Chart1->view3D());
        w.Отменить->trigger();
        QVERIFY(!w.ВклВыклТочкиПроизв->isChecked());
        QVERIFY(!w.Chart1->marksVisible());
        w.Отменить->trigger();
        QCOMPARE(w.TrackBar1->value(), width);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 2.0);
        QCOMPARE(w.ColorComboBox1->color(), colour);
        QVERIFY(!w.Отменить->isEnabled());
        w.Повторить->trigger();
        QCOMPARE(w.TrackBar1->value(), width + 3);
        QCOMPARE(w.Chart1->graph2()->lineWidth(), qreal(width + 3));

        // Each switch keeps its own state: undo sets back the one clicked.
        w.Switch2D_3D->click();
        w.Switch2->click();
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: вид 3D"));
        w.Отменить->trigger();
        QVERIFY(!w.Switch2->isChecked());
        QVERIFY(w.Switch2D_3D->isChecked());
        QVERIFY(w.Chart1->view3D());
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
        w.ComboBoxГр1->setCurrentIndex(0);
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(w.Отменить->text(), QStringLiteral("Отменить: загрузка графика"));
        w.SpeedButton7->click();
        QCOMPARE(w.ComboBoxГр1->count(), 0);
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        w.Отменить->trigger(); // the chart comes back, the database keeps its deletion
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2);
        QCOMPARE(w.ComboBoxГр1->count(), 0);
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
