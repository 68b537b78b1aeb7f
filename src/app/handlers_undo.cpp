// "Правка": undo and redo of the document's edits. The chart follows the
// document by itself; the controls of the looks go back with their edits.
#include "app/Form_Glavn.h"

#include "app/controls/ColorComboBox.h"
#include "app/controls/Switch.h"

#include <QAction>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QUndoCommand>
#include <utility>

void TForm_Glavn::ОтменитьClick()
{
    m_document->undoStack().undo();
}

void TForm_Glavn::ПовторитьClick()
{
    m_document->undoStack().redo();
}

void TForm_Glavn::showUndoState()
{
    const QUndoStack &history = m_document->undoStack();
    Отменить->setEnabled(history.canUndo());
    Отменить->setText(history.canUndo() ? QStringLiteral("Отменить: %1").arg(history.undoText())
                                        : QStringLiteral("Отменить"));
    Повторить->setEnabled(history.canRedo());
    Повторить->setText(history.canRedo() ? QStringLiteral("Повторить: %1").arg(history.redoText())
                                         : QStringLiteral("Повторить"));
}

TForm_Glavn::LookControls TForm_Glavn::lookControls() const
{
    return { Switch2D_3D->isChecked(), Switch2->isChecked(), ВклВыклТочкиПроизв->isChecked(),
        ВклВыклТочкиФормулы->isChecked(), quint32(ColorComboBox1->color()), TrackBar1->value(), TrackBar2->value() };
}

void TForm_Glavn::setLookControls(const LookControls &c)
{
    // Quietly: a control set back is no new edit.
    const QSignalBlocker quiet[] = { QSignalBlocker(Switch2D_3D), QSignalBlocker(Switch2),
        QSignalBlocker(ВклВыклТочкиПроизв), QSignalBlocker(ВклВыклТочкиФормулы), QSignalBlocker(ColorComboBox1),
        QSignalBlocker(TrackBar1), QSignalBlocker(TrackBar2) };
    Switch2D_3D->setChecked(c.switch3D);
    Switch2->setChecked(c.switch3DFormula);
    ВклВыклТочкиПроизв->setChecked(c.marks);
    ВклВыклТочкиФормулы->setChecked(c.marksFormula);
    ColorComboBox1->setColor(c.colour);
    TrackBar1->setValue(c.widths);
    TrackBar2->setValue(c.width1);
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
