// Points as text: a graph's points written to a CSV file, and points added
// to a graph from a CSV file or from text pasted out of a spreadsheet.
#include "app/Form_Glavn.h"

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

// The rows as points of the graph, each with the texts and colour a point
// added by hand takes (the free-form tab's boxes), placed as FindInsertIndex
// places it: one command, one redraw.
void addRows(GraphDocument &document, GraphKind graph, std::vector<PointsCsv::Row> rows)
{
    const PanelState &boxes = document.panels();
    PointsCsv::PointTexts texts;
    texts.dat = currentPointDate();
    texts.name = boxes.title;
    texts.opisanie = boxes.foot;
    texts.axisX = boxes.axisX;
    texts.axisY = boxes.axisY;
    texts.color = boxes.colour;
    document.addPoints(graph, QStringLiteral("вставка точек"),
                       [&](PointList &list) { PointsCsv::addRows(list, std::move(rows), texts); });
}

void exportPoints(Prompts &prompts, const GraphDocument &document, GraphKind graph)
{
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Экспорт точек графика %1 в CSV").arg(numberOf(graph));
    dialog.fileName = QStringLiteral("График%1.csv").arg(numberOf(graph));
    dialog.directory = csvFolder();
    dialog.filter = QStringLiteral("Файлы CSV (*.csv)");
    const std::optional<QString> chosen = prompts.saveFile(dialog);
    if (!chosen)
        return;
    const QString path = PointsCsv::fileName(*chosen);
    rememberCsvFolder(path);
    PointsCsv::writeFile(
        path, PointsCsv::write(document.points(graph), document.panels().axisX, document.panels().axisY));
    prompts.information(QStringLiteral("Файл: \"%1\" сохранён.").arg(QDir::toNativeSeparators(path)));
}

void importPoints(Prompts &prompts, GraphDocument &document, GraphKind graph)
{
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Импорт точек из CSV в график %1").arg(numberOf(graph));
    dialog.directory = csvFolder();
    dialog.filter = QStringLiteral("Файлы CSV и текст (*.csv *.tsv *.txt);;Все файлы (*)");
    const std::optional<QString> chosen = prompts.openFile(dialog);
    if (!chosen)
        return;
    rememberCsvFolder(*chosen);
    std::vector<PointsCsv::Row> rows = PointsCsv::readFile(*chosen);
    if (rows.empty()) {
        prompts.information(QStringLiteral("В файле нет точек."));
        return;
    }
    addRows(document, graph, std::move(rows));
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
    exportPoints(*m_prompts, *m_document, GraphKind::Free1);
}

void TForm_Glavn::MenuItem_csv_export_2Click()
{
    exportPoints(*m_prompts, *m_document, GraphKind::Free2);
}

void TForm_Glavn::MenuItem_csv_import_1Click()
{
    importPoints(*m_prompts, *m_document, GraphKind::Free1);
}

void TForm_Glavn::MenuItem_csv_import_2Click()
{
    importPoints(*m_prompts, *m_document, GraphKind::Free2);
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
