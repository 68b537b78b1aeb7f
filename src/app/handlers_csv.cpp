// Points as text: a graph's points written to a CSV file, and points added
// to a graph from a CSV file or from text pasted out of a spreadsheet.
#include "app/Form_Glavn.h"

#include "app/ExportJobs.h"
#include "app/jobs/JobRunner.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "export/PointsCsv.h"
#include "plot/GraphChart.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const QString FolderKey = QStringLiteral("csv/folder");

// The folder the CSV dialogs start in: the last one a file was chosen in,
// else the home folder.
QString csvFolder()
{
    const QString folder = Settings::remembered(FolderKey).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void rememberCsvFolder(const QString &file)
{
    Settings::remember(FolderKey, QFileInfo(file).absolutePath());
}

// "1" or "2" in the dialogs' titles and file names.
int numberOf(GraphKind graph)
{
    return graph == GraphKind::Free2 ? 2 : 1;
}

// What every point added from text carries: the texts and colour a point
// added by hand takes (the free-form tab's boxes, as the document holds them).
PointsCsv::PointTexts pointTexts(const GraphDocument &document)
{
    const PanelState &boxes = document.panels();
    PointsCsv::PointTexts texts;
    texts.dat = currentPointDate();
    texts.name = boxes.title;
    texts.opisanie = boxes.foot;
    texts.axisX = boxes.axisX;
    texts.axisY = boxes.axisY;
    texts.color = boxes.colour;
    return texts;
}

// The rows as points of the graph, placed as FindInsertIndex places them:
// one command, one redraw.
void addRows(GraphDocument &document, GraphKind graph, std::vector<PointsCsv::Row> rows)
{
    const PointsCsv::PointTexts texts = pointTexts(document);
    document.addPoints(graph, QStringLiteral("вставка точек"),
                       [&](PointList &list) { PointsCsv::addRows(list, std::move(rows), texts); });
}

// The points as they are now go to the file on a worker; the graph may
// change meanwhile. Cancelled or failed, no file is changed or left.
void exportPoints(TForm_Glavn &w, GraphKind graph)
{
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Экспорт точек графика %1 в CSV").arg(numberOf(graph));
    dialog.fileName = QStringLiteral("График%1.csv").arg(numberOf(graph));
    dialog.directory = csvFolder();
    dialog.filter = QStringLiteral("Файлы CSV (*.csv)");
    const std::optional<QString> chosen = w.prompts().saveFile(dialog);
    if (!chosen)
        return;
    const QString path = PointsCsv::fileName(*chosen);
    rememberCsvFolder(path);
    auto rows = std::make_shared<const std::vector<PointsCsv::Row>>(PointsCsv::rowsOf(w.document().points(graph)));
    const QString titleX = w.document().panels().axisX;
    const QString titleY = w.document().panels().axisY;
    w.jobs().start(
        JobKind::Csv, QStringLiteral("Экспорт CSV…"),
        [path, rows, titleX, titleY](JobProgress &job) {
            const JobControl writing = ExportJobs::control(job, [](qint64 done, qint64 total) {
                return QStringLiteral("Экспорт CSV: строка %1 из %2").arg(ExportJobs::count(done), ExportJobs::count(total));
            });
            const QByteArray bytes = PointsCsv::write(*rows, titleX, titleY, &writing);
            const JobControl saving = ExportJobs::control(job, [](qint64, qint64) { return QStringLiteral("Экспорт CSV: запись файла…"); });
            PointsCsv::writeFile(path, bytes, &saving);
        },
        [&w, path](JobOutcome<void> &outcome) {
            w.run([&] {
                outcome.get();
                w.prompts().information(QStringLiteral("Файл: \"%1\" сохранён.").arg(QDir::toNativeSeparators(path)));
            });
        });
}

// The file is read and checked on a worker; the points go into the graph on
// the window's thread, as one step of the undo history, once all are read.
void importPoints(TForm_Glavn &w, GraphKind graph)
{
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Импорт точек из CSV в график %1").arg(numberOf(graph));
    dialog.directory = csvFolder();
    dialog.filter = QStringLiteral("Файлы CSV и текст (*.csv *.tsv *.txt);;Все файлы (*)");
    const std::optional<QString> chosen = w.prompts().openFile(dialog);
    if (!chosen)
        return;
    rememberCsvFolder(*chosen);
    // The records are made on the worker too, with the texts of now.
    w.jobs().start(
        JobKind::Csv, QStringLiteral("Импорт CSV…"),
        [path = *chosen, texts = pointTexts(w.document())](JobProgress &job) {
            const JobControl reading = ExportJobs::control(job, [](qint64 done, qint64 total) {
                return QStringLiteral("Импорт CSV: строка %1 из %2").arg(ExportJobs::count(done), ExportJobs::count(total));
            });
            std::vector<PointsCsv::Row> rows = PointsCsv::readFile(path, &reading);
            job.setText(QStringLiteral("Импорт CSV: точки готовятся…"));
            return PointsCsv::prepareRows(std::move(rows), texts);
        },
        [&w, graph](JobOutcome<PointsCsv::PreparedRows> &outcome) {
            w.run([&] {
                PointsCsv::PreparedRows &prepared = outcome.get();
                if (prepared.points.isEmpty()) {
                    w.prompts().information(QStringLiteral("В файле нет точек."));
                    return;
                }
                // Their places are found here, against the graph as it is
                // now; a million points' first frame is drawn aside.
                std::vector<qsizetype> positions = PointsCsv::positionsIn(w.document().points(graph), prepared);
                w.Chart1->drawNextFrameAside();
                w.document().addPointsAt(
                    graph, QStringLiteral("вставка точек"), std::move(positions), std::move(prepared.points));
            });
        });
}

// A control that takes typed and pasted text: Ctrl+V there is its own.
bool isTextBox(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

void TForm_Glavn::MenuItem_csv_export_1Click()
{
    exportPoints(*this, GraphKind::Free1);
    afterStart();
}

void TForm_Glavn::MenuItem_csv_export_2Click()
{
    exportPoints(*this, GraphKind::Free2);
    afterStart();
}

void TForm_Glavn::MenuItem_csv_import_1Click()
{
    importPoints(*this, GraphKind::Free1);
    afterStart();
}

void TForm_Glavn::MenuItem_csv_import_2Click()
{
    importPoints(*this, GraphKind::Free2);
    afterStart();
}

void TForm_Glavn::pastePointsFromText(GraphKind graph, const QString &text)
{
    // Whoever calls it, a bad line ends here in the error box.
    run([&] {
        std::vector<PointsCsv::Row> rows = PointsCsv::parse(text.toUtf8());
        if (rows.empty()) {
            m_prompts->information(QStringLiteral("В буфере обмена нет точек."));
            return;
        }
        addRows(*m_document, graph, std::move(rows));
    });
}

void TForm_Glavn::PastePointsActivated()
{
    // A text box takes Ctrl+V before the window does; this is a second guard.
    // Until the chart is shown there is nothing to paste onto.
    if (isTextBox(QApplication::focusWidget()) || !Chart1->isVisible())
        return;
    pastePointsFromText(GraphKind::Free1, QApplication::clipboard()->text());
}
