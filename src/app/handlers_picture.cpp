// The chart as a picture: saved in a format of the user's choice, copied to
// the clipboard, printed; and points pasted onto it from the clipboard.
#include "app/Form_Glavn.h"

#include "app/ChartSnapshot.h"
#include "app/ExportJobs.h"
#include "app/Icons.h"
#include "app/jobs/JobRunner.h"
#include "common/JobProgress.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "export/BmpExport.h"
#include "export/ChartPicture.h"
#include "plot/GraphChart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <cerrno>
#include <exception>
#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

const QString FolderKey = QStringLiteral("picture/folder");
const QString FormatKey = QStringLiteral("picture/format");
const QString ScaleKey = QStringLiteral("picture/scale");

QAction *newAction(QObject *parent, const QIcon &icon, const QString &text, const QString &name)
{
    auto *action = new QAction(icon, text, parent);
    action->setObjectName(name);
    return action;
}

// The save dialog as the user left it last time: folder, format and scale.
Prompts::PictureDialog pictureDialog()
{
    using namespace ChartPicture;
    Prompts::PictureDialog dialog;
    dialog.file.title = QStringLiteral("Сохранить график как");
    dialog.file.fileName = QStringLiteral("График");
    const QString folder = Settings::remembered(FolderKey).toString();
    dialog.file.directory = !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
    dialog.file.filter = dialogFilter();
    const Format format = formatOfKey(Settings::remembered(FormatKey).toString()).value_or(Format::Png);
    dialog.selectedFilter = info(format).filter;
    dialog.scales = scales();
    const int scale = Settings::remembered(ScaleKey, 1).toInt();
    dialog.scale = dialog.scales.contains(scale) ? scale : 1;
    for (const FormatInfo &f : formats())
        if (f.scaled)
            dialog.scaledFilters << f.filter;
    return dialog;
}

// Drawing a large picture takes a core for seconds; on a busy machine the
// window's thread then waits its turn behind it for a tenth of a second and
// more (measured: gaps of 75-145 ms beside 30-50 ms with the drawing niced).
// The drawing runs on a thread of its own that yields to the window (a
// higher nice value: the pool's worker could not take its own back).
void drawYieldingToTheWindow(const std::function<void()> &draw, JobProgress &job)
{
    std::exception_ptr error;
    std::thread drawer([&] {
        const JobProgress::Scope scope(&job);
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, 0, std::min(nice + 5, 19));
        try {
            draw();
        } catch (...) {
            error = std::current_exception();
        }
    });
    drawer.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

void TForm_Glavn::buildPictureActions()
{
    const QIcon picture = Icons::glyph(Icons::Glyph::Picture);
    SaveChartAs = newAction(this, picture, QStringLiteral("Сохранить график как…"), QStringLiteral("SaveChartAs"));
    PrintChart = newAction(this, picture, QStringLiteral("Печать…"), QStringLiteral("PrintChart"));
    PrintChart->setShortcut(QKeySequence::Print);
    // Beside "Сохранить в bmp", which stays as it is.
    QAction *afterBmp = nullptr;
    const QList<QAction *> items = MenuItem_Save->actions();
    if (const qsizetype at = items.indexOf(СохрВBMP); at >= 0 && at + 1 < items.size())
        afterBmp = items[at + 1];
    MenuItem_Save->insertActions(afterBmp, { SaveChartAs, PrintChart });
    // Ctrl+P prints while the "Сохранения" menu waits for a connection too,
    // as soon as the chart is shown.
    addAction(PrintChart);

    // The chart's own actions: Ctrl+C only while the chart has the focus
    // (elsewhere it copies text); Ctrl+V on the chart is the window's paste.
    CopyChart = newAction(Chart1, picture, QStringLiteral("Копировать график"), QStringLiteral("CopyChart"));
    CopyChart->setShortcut(QKeySequence::Copy);
    CopyChart->setShortcutContext(Qt::WidgetShortcut);
    // Its Ctrl+V is only written in the menu: a second shortcut of the same
    // keys would make both ambiguous, and neither would paste.
    PasteChartPoints = newAction(Chart1, Icons::glyph(Icons::Glyph::Plus),
        QStringLiteral("Вставить точки\t%1").arg(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)),
        QStringLiteral("PasteChartPoints"));
    auto *separator = new QAction(Chart1);
    separator->setSeparator(true);
    Chart1->addActions({ CopyChart, PasteChartPoints, separator, SaveChartAs, PrintChart });
    Chart1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm_Glavn::SaveChartAsClick()
{
    const std::optional<Prompts::PictureChoice> choice = m_prompts->savePicture(pictureDialog());
    if (!choice)
        return;
    const ChartPicture::Target target = ChartPicture::target(choice->fileName, choice->filter);
    const ChartPicture::FormatInfo &format = ChartPicture::info(target.format);
    const int scale = format.scaled ? choice->scale : 1;
    Settings::remember(FolderKey, QFileInfo(target.fileName).absolutePath());
    Settings::remember(FormatKey, format.key);
    if (format.scaled)
        Settings::remember(ScaleKey, scale);
    savePictureInBackground(target, scale);
}

void TForm_Glavn::savePictureInBackground(const ChartPicture::Target &target, int scale)
{
    // The chart as it is now, drawn on a worker while the chart goes on. A
    // large graph is copied a slice at a time between events while the job
    // waits for it.
    auto *snapshot = new ChartSnapshot(*Chart1, *m_document, this);
    // Not started: the copy goes (deleting it is safe until the event loop runs).
    auto dropCopy = qScopeGuard([snapshot] { delete snapshot; });
    m_jobs->start(
        JobKind::Picture, QStringLiteral("Экспорт рисунка…"),
        [chart = snapshot->handOver(), target, scale](JobProgress &job) {
            const std::shared_ptr<const GraphChart> snapshot = chart->take();
            const JobControl control = ExportJobs::control(job, [](qint64 done, qint64 total) {
                return QStringLiteral("Экспорт рисунка: %1 из %2 КБ")
                    .arg(ExportJobs::count(done / 1024), ExportJobs::count((total + 1023) / 1024));
            });
            drawYieldingToTheWindow([&] { ChartPicture::save(*snapshot, target, scale, &control); }, job);
        },
        [this, copying = QPointer(snapshot), name = QDir::toNativeSeparators(target.fileName)](
            JobOutcome<void> &outcome) {
            delete copying.data(); // cancelled or failed before the copy was whole
            run([&] {
                outcome.get();
                m_prompts->information(bmpSavedMessage(name));
            });
        });
    dropCopy.dismiss();
    afterStart();
}

void TForm_Glavn::PrintChartClick()
{
    // Nothing to print before the chart is shown.
    if (!Chart1->isVisible())
        return;
    auto *preview = new QPrintPreviewDialog(this);
    preview->setObjectName(QStringLiteral("PrintPreview"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(QStringLiteral("Печать графика"));
    ChartPicture::preparePrinter(*preview->printer(), *Chart1);
    connect(preview, &QPrintPreviewDialog::paintRequested, this,
        [this](QPrinter *printer) { run([&] { ChartPicture::print(*Chart1, *printer); }); });
    // Window-modal and not waited for: the window's wait cursor ends here,
    // while the user looks at the preview.
    preview->open();
}

void TForm_Glavn::CopyChartClick()
{
    QApplication::clipboard()->setMimeData(ChartPicture::mimeData(*Chart1).release());
}

void TForm_Glavn::PasteChartPointsClick()
{
    pastePointsFromText(GraphKind::Free1, QApplication::clipboard()->text());
}
