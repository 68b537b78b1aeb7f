// Reports: the saved points in a word-processor document, the chart as a BMP picture.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "export/BmpExport.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QComboBox>

std::optional<QList<ReportRow>> TForm_Glavn::savedRowsOf(QComboBox *list) const
{
    // The rows as saved of the graph chosen in the list, not the points on
    // the chart; nothing when no graph is chosen there.
    if (list->currentIndex() < 0 || !m_store)
        return std::nullopt;
    const SavedGraph graph = m_store->load(list->currentData().value<qint64>());
    QList<ReportRow> rows;
    rows.reserve(qsizetype(graph.points.size()));
    for (const SavedPoint &p : graph.points)
        rows << ReportRow::fromValues(p.x, p.y);
    return rows;
}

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
    report.graph2 = savedRowsOf(ComboBoxГр2);
    report.graph1 = savedRowsOf(ComboBoxГр1);
    report.axisX = ОсьХ->text();
    report.axisY = ОсьY->text();
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = ПояснениеГраф1->text();
    report.title = НазвГраф1->text();
    writeFreeFormReport(report, AppFiles::reportTemplate(AppDir), m_word, reportHooks());
}

void TForm_Glavn::СохрВWordФормулаClick()
{
    FormulaReport report;
    report.rows = savedRowsOf(ComboBoxГрафФормул);
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = ПояснКГрафФор->text();
    report.title = EditНазГрафФор->text();
    writeFormulaReport(report, AppFiles::reportTemplate(AppDir), m_word, reportHooks());
}

void TForm_Glavn::СохрВBMPClick()
{
    exportChartAsBmp(*Chart1, *m_prompts);
}
