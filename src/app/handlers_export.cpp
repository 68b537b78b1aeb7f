// Reports: the saved points in a word-processor document, the chart as a BMP picture.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "export/BmpExport.h"
#include "formulas/Expression.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QComboBox>

ReportHooks TForm_Glavn::reportHooks()
{
    ReportHooks hooks;
    hooks.createApplication = m_wordFactory;
    hooks.inform = [this](const QString &text) { m_prompts->information(text); };
    // The window takes no input while the word processor works.
    hooks.busy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    return hooks;
}

void TForm_Glavn::СохрВWordПроизвClick()
{
    FreeFormReport report;
    report.graph2 = m_saved->chosenRows(GraphKind::Free2);
    report.graph1 = m_saved->chosenRows(GraphKind::Free1);
    report.axisX = m_freeForm->ОсьХ->text();
    report.axisY = m_freeForm->ОсьY->text();
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = m_freeForm->ПояснениеГраф1->text();
    report.title = m_freeForm->НазвГраф1->text();
    writeFreeFormReport(report, AppFiles::reportTemplate(AppDir), m_word, reportHooks());
}

void TForm_Glavn::СохрВWordФормулаClick()
{
    FormulaReport report;
    QString formula;
    report.rows = m_saved->chosenRows(GraphKind::Formula, &formula);
    // Only a typed formula is printed: the report of the built-in
    // functions and the involute stays as it always was.
    if (formulas::isTypedFormula(formula))
        report.formula = formula;
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = m_formula->ПояснКГрафФор->text();
    report.title = m_formula->EditНазГрафФор->text();
    writeFormulaReport(report, AppFiles::reportTemplate(AppDir), m_word, reportHooks());
}

void TForm_Glavn::СохрВBMPClick()
{
    exportChartAsBmp(*Chart1, *m_prompts);
}
