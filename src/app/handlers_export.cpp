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
#include <optional>
#include <tuple>
#include <utility>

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
            m_reportRunning.reset();
            for (const QString &message : *messages)
                m_prompts->information(message);
            run([&] { outcome.get(); });
        });
    m_reportRunning = session; // started: not a second report refused
    afterStart();
}

namespace {

// The graph chosen in a list, when one is and the storage is there to read it.
std::optional<SavedGraphName> chosenGraph(const SavedGraphsPanel &saved, GraphKind kind, bool connected)
{
    const SavedGraphName listed = saved.chosen(kind);
    return connected && listed.id >= 0 ? std::optional(listed) : std::nullopt;
}

// The saved graph's rows as the report writes them.
QList<ReportRow> rowsOf(const SavedGraph &graph)
{
    QList<ReportRow> rows;
    rows.reserve(qsizetype(graph.points.size()));
    for (const SavedPoint &p : graph.points)
        rows << ReportRow::fromValues(p.x, p.y);
    return rows;
}

} // namespace

// The chosen graphs' rows are read and made text on a worker (a database
// job with the connection lent to it: ten thousand rows held the window
// for tens of milliseconds); the report starts once they are here.
void TForm_Glavn::СохрВWordПроизвClick()
{
    FreeFormReport report;
    report.axisX = m_freeForm->ОсьХ->text();
    report.axisY = m_freeForm->ОсьY->text();
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = m_freeForm->ПояснениеГраф1->text();
    report.title = m_freeForm->НазвГраф1->text();
    const auto write = [this, path = AppFiles::reportTemplate(AppDir)](const FreeFormReport &report) {
        startReport([report, path](WordSession &session, const ReportHooks &hooks) {
            writeFreeFormReport(report, path, session, hooks);
        });
    };
    const std::optional<SavedGraphName> graph2 = chosenGraph(*m_saved, GraphKind::Free2, bool(m_store));
    const std::optional<SavedGraphName> graph1 = chosenGraph(*m_saved, GraphKind::Free1, bool(m_store));
    if (!graph2 && !graph1) {
        write(report);
        return;
    }
    using Rows = std::optional<QList<ReportRow>>;
    databaseJob(
        QStringLiteral("Чтение графиков для отчёта…"),
        [graph2, graph1](GraphStorage &store) {
            Rows rows2, rows1;
            if (graph2)
                rows2 = rowsOf(store.loadListed(*graph2));
            if (graph1)
                rows1 = rowsOf(store.loadListed(*graph1));
            return std::pair(std::move(rows2), std::move(rows1));
        },
        [report, write](JobOutcome<std::pair<Rows, Rows>> &outcome) mutable {
            std::tie(report.graph2, report.graph1) = std::move(outcome.get());
            write(report);
        });
}

void TForm_Glavn::СохрВWordФормулаClick()
{
    const std::optional<SavedGraphName> listed = chosenGraph(*m_saved, GraphKind::Formula, bool(m_store));
    FormulaReport report;
    if (!listed) {
        // Nothing to write: the message, and the office is not started.
        ReportHooks hooks;
        hooks.inform = [this](const QString &text) { m_prompts->information(text); };
        writeFormulaReport(report, QString(), m_word, hooks);
        return;
    }
    report.date = m_currentGraph ? m_currentGraph->dat : QString();
    report.explanation = m_formula->ПояснКГрафФор->text();
    report.title = m_formula->EditНазГрафФор->text();
    databaseJob(
        QStringLiteral("Чтение графика для отчёта…"),
        [listed = *listed](GraphStorage &store) {
            const SavedGraph graph = store.loadListed(listed);
            return std::pair(rowsOf(graph), graph.header.formula);
        },
        [this, report, path = AppFiles::reportTemplate(AppDir)](
            JobOutcome<std::pair<QList<ReportRow>, QString>> &outcome) mutable {
            auto &[rows, formula] = outcome.get();
            report.rows = std::move(rows);
            // Only a typed formula is printed: the report of the built-in
            // functions and the involute stays as it always was.
            if (formulas::isTypedFormula(formula))
                report.formula = formula;
            startReport([report, path](WordSession &session, const ReportHooks &hooks) {
                writeFormulaReport(report, path, session, hooks);
            });
        });
}

void TForm_Glavn::СохрВBMPClick()
{
    const std::optional<QString> chosen = m_prompts->saveFile(bmpSaveDialog());
    if (!chosen)
        return;
    savePictureInBackground({ bmpFileName(*chosen), ChartPicture::Format::Bmp }, 1);
}
