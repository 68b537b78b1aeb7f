// "Правка": undo and redo of the document's edits. The chart and the panels
// follow the document by themselves, the controls it remembers included.
#include "app/Form_Glavn.h"
#include "plot/GraphChart.h"

#include <QAction>

void TForm_Glavn::ОтменитьClick()
{
    // A step may bring back a million points: their first frame would hold
    // the window.
    Chart1->drawNextFrameAside();
    m_document->undo(); // stops where the history's memory ends
}

void TForm_Glavn::ПовторитьClick()
{
    Chart1->drawNextFrameAside();
    m_document->undoStack().redo();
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
