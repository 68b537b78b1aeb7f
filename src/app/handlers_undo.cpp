// "Правка": undo and redo of the document's edits. The chart follows the
// document by itself; the controls of the looks, the caption boxes and the
// formula's start X go back with their edits.
#include "app/Form_Glavn.h"

#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"

#include <QAction>
#include <QCheckBox>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSlider>
#include <QUndoCommand>
#include <utility>

void TForm_Glavn::ОтменитьClick()
{
    stepHistory(true);
}

void TForm_Glavn::ПовторитьClick()
{
    stepHistory(false);
}

void TForm_Glavn::stepHistory(bool back)
{
    QUndoStack &history = m_document->undoStack();
    const QUndoCommand *undone = back ? lastStep() : nullptr;
    m_steppingHistory = true;
    const auto done = qScopeGuard([this] { m_steppingHistory = false; });
    back ? m_document->undo() : history.redo(); // undo stops where the history's memory ends
    if (undone && lastStep() != undone) // the start X goes back to where the step found it
        if (const auto found = m_startXBefore.constFind(undone); found != m_startXBefore.cend())
            m_formula->NE_X->setFloatValue(*found);
}

TForm_Glavn::EditedControls TForm_Glavn::editedControls() const
{
    return { m_freeForm->НазвГраф1->text(), m_freeForm->ПояснениеГраф1->text(), m_freeForm->ОсьХ->text(),
        m_freeForm->ОсьY->text(), m_formula->EditНазГрафФор->text(), m_formula->ПояснКГрафФор->text(),
        m_formula->NE_X->value(), m_saved->chosenId(GraphKind::Free1), m_saved->chosenId(GraphKind::Free2),
        m_saved->chosenId(GraphKind::Formula) };
}

void TForm_Glavn::setEditedControls(const EditedControls &b)
{
    // Quietly (a box set back is no new edit), and only the boxes that
    // differ, so that no other box loses its cursor.
    m_freeForm->НазвГраф1->setQuietText(b.title);
    m_freeForm->ПояснениеГраф1->setQuietText(b.foot);
    m_freeForm->ОсьХ->setQuietText(b.axisX);
    m_freeForm->ОсьY->setQuietText(b.axisY);
    m_formula->EditНазГрафФор->setQuietText(b.formulaTitle);
    m_formula->ПояснКГрафФор->setQuietText(b.formulaFoot);
    if (m_formula->NE_X->value() != b.formulaStartX)
        m_formula->NE_X->setFloatValue(b.formulaStartX);
    m_saved->chooseQuietly(GraphKind::Free1, b.chosen1);
    m_saved->chooseQuietly(GraphKind::Free2, b.chosen2);
    m_saved->chooseQuietly(GraphKind::Formula, b.chosenFormula);
}

const QUndoCommand *TForm_Glavn::lastStep() const
{
    const QUndoStack &history = m_document->undoStack();
    return history.index() > 0 ? history.command(history.index() - 1) : nullptr;
}

void TForm_Glavn::historyMoved()
{
    const QUndoCommand *step = std::exchange(m_stepSeen, lastStep());
    if (m_steppingHistory) {
        m_indexSeen = m_document->undoStack().index();
        setEditedControls(m_stepSeen ? m_editedAfter.value(m_stepSeen, m_editedAtStart) : m_editedAtStart);
        return;
    }
    // A new step, one merged into the last, a change that made nothing taken
    // back, or a history cleared. A new step finds the start X as the user
    // left it.
    const int index = m_document->undoStack().index();
    if (m_stepSeen && m_stepSeen != step && index >= m_indexSeen)
        m_startXBefore.insert(m_stepSeen, m_formula->NE_X->value());
    m_indexSeen = index;
    keepEditedControls();
}

void TForm_Glavn::keepEditedControls()
{
    const QUndoStack &history = m_document->undoStack();
    if (const QUndoCommand *step = lastStep())
        m_editedAfter.insert(step, editedControls());
    else
        m_editedAtStart = editedControls();
    if (m_editedAfter.size() > 2 * history.count() + 16) { // forget the steps the history dropped
        QHash<const QUndoCommand *, EditedControls> kept;
        for (int i = 0; i < history.count(); ++i)
            if (const auto found = m_editedAfter.constFind(history.command(i)); found != m_editedAfter.cend())
                kept.insert(found.key(), found.value());
        m_editedAfter = std::move(kept);
        QHash<const QUndoCommand *, double> keptX;
        for (int i = 0; i < history.count(); ++i)
            if (const auto found = m_startXBefore.constFind(history.command(i)); found != m_startXBefore.cend())
                keptX.insert(found.key(), found.value());
        m_startXBefore = std::move(keptX);
    }
}
void TForm_Glavn::showUndoState()
{
    const QUndoStack &history = m_document->undoStack();
    Отменить->setEnabled(m_document->canUndo());
    Отменить->setText(m_document->canUndo() ? QStringLiteral("Отменить: %1").arg(history.undoText())
                                        : QStringLiteral("Отменить"));
    Повторить->setEnabled(history.canRedo());
    Повторить->setText(history.canRedo() ? QStringLiteral("Повторить: %1").arg(history.redoText())
                                         : QStringLiteral("Повторить"));
}

TForm_Glavn::LookControls TForm_Glavn::lookControls() const
{
    return { m_freeForm->Switch2D_3D->isChecked(), m_formula->Switch2->isChecked(),
        m_freeForm->ВклВыклТочкиПроизв->isChecked(), m_formula->ВклВыклТочкиФормулы->isChecked(),
        quint32(m_freeForm->ColorComboBox1->color()), m_freeForm->TrackBar1->value(), m_formula->TrackBar2->value() };
}

void TForm_Glavn::setLookControls(const LookControls &c)
{
    // Quietly: a control set back is no new edit.
    const QSignalBlocker quiet[] = { QSignalBlocker(m_freeForm->Switch2D_3D), QSignalBlocker(m_formula->Switch2),
        QSignalBlocker(m_freeForm->ВклВыклТочкиПроизв), QSignalBlocker(m_formula->ВклВыклТочкиФормулы),
        QSignalBlocker(m_freeForm->ColorComboBox1), QSignalBlocker(m_freeForm->TrackBar1),
        QSignalBlocker(m_formula->TrackBar2) };
    m_freeForm->Switch2D_3D->setChecked(c.switch3D);
    m_formula->Switch2->setChecked(c.switch3DFormula);
    m_freeForm->ВклВыклТочкиПроизв->setChecked(c.marks);
    m_formula->ВклВыклТочкиФормулы->setChecked(c.marksFormula);
    m_freeForm->ColorComboBox1->setColor(c.colour);
    m_freeForm->TrackBar1->setValue(c.widths);
    m_formula->TrackBar2->setValue(c.width1);
    m_lookControls = c;
}

// The controls of the looks before and after an edit; the edit itself has
// already set them when the command is pushed.
class LookControlsCommand : public QUndoCommand {
public:
    using Controls = TForm_Glavn::LookControls;
    LookControlsCommand(TForm_Glavn &window, const Controls &from, const Controls &to)
        : m_window(window)
        , m_from(from)
        , m_to(to)
    {
    }
    void redo() override
    {
        if (!std::exchange(m_first, false))
            m_window.setLookControls(m_to);
    }
    void undo() override { m_window.setLookControls(m_from); }

private:
    TForm_Glavn &m_window;
    Controls m_from, m_to;
    bool m_first = true;
};

void TForm_Glavn::lookEdit(const QString &name, const std::function<void()> &edit)
{
    const GraphDocument::Change change = m_document->change(name);
    edit();
    const LookControls now = lookControls();
    if (now == m_lookControls)
        return;
    m_document->undoStack().push(new LookControlsCommand(*this, m_lookControls, now));
    m_lookControls = now;
}
