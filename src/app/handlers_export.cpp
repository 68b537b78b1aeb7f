// Reports: the saved points in a word-processor document, the chart as a BMP picture.
#include "app/Form_Glavn.h"

#include "app/ExportJobs.h"
#include "app/controls/ChangeEdit.h"
#include "app/jobs/JobRunner.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "export/BmpExport.h"
#include "export/ChartPicture.h"
#include "formulas/Expression.h"
#include "plot/GraphChart.h"

#include <QComboBox>

// The report runs on a worker: the office is another process, reached
// through calls that wait for its answers on a thread of their own, and
// nothing of the window is touched there. Messages wait for the end of the
// job and are shown on the window's thread; the word processor and the
// document the report started are the window's once it has ended, however
// it ended.
void TForm_Glavn::startReport(std::function<void(WordSession &, const ReportHooks &)> write)
{
    auto session = std::make_shared<WordSession>(m_word);
    auto messages = std::make_shared<QStringList>();
    ReportHooks hooks;
    hooks.createApplication = m_wordFactory;
    hooks.inform = [messages](const QString &text) { messages->append(text); };
    m_jobs->start(
        JobKind::Report, QStringLiteral("Отчёт…"),
        [write = std::move(write), hooks, session](JobProgress &job) mutable {
            hooks.job = ExportJobs::control(job, [](qint64 done, qint64 total) {
                return QStringLiteral("Отчёт: строка %1 из %2").arg(ExportJobs::count(done), ExportJobs::count(total));
            });
            write(*session, hooks);
        },
        [this, session, messages](JobOutcome<void> &outcome) {
            m_word = *session;
            for (const QString &message : *messages)
                m_prompts->information(message);
            run([&] { outcome.get(); });
        });
    afterStart();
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
    startReport([report, path = AppFiles::reportTemplate(AppDir)](WordSession &session, const ReportHooks &hooks) {
        writeFreeFormReport(report, path, session, hooks);
    });
}

void TForm_Glavn::СохрВWordФормулаClick()
{
    FormulaReport report;
    QString formula;
    report.rows = m_saved->chosenRows(GraphKind::Formula, &formula);
    if (!report.rows) {
        // Nothing to write: the message, and the office is not started.
        ReportHooks hooks;
        hooks.inform = [this](const QString &text) { m_prompts->information(text); };
        writeFormulaReport(report, QString(), m_word, hooks);
        return;
    }
    // Only a typed formula is printed: the report of the built-in
    // functions and the involute stays as it always was.
    if (formulas::isTypedFormula(formula))
        report.formula = formula;
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = m_formula->ПояснКГрафФор->text();
    report.title = m_formula->EditНазГрафФор->text();
    startReport([report, path = AppFiles::reportTemplate(AppDir)](WordSession &session, const ReportHooks &hooks) {
        writeFormulaReport(report, path, session, hooks);
    });
}

void TForm_Glavn::СохрВBMPClick()
{
    const std::optional<QString> chosen = m_prompts->saveFile(bmpSaveDialog());
    if (!chosen)
        return;
    savePictureInBackground({ bmpFileName(*chosen), ChartPicture::Format::Bmp }, 1);
}
