#include "export/BmpExport.h"

#include "common/Errors.h"
#include "plot/GraphChart.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

QString bmpFileName(const QString &chosen)
{
    static const QString extension = QStringLiteral(".bmp");
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
}

Prompts::FileDialog bmpSaveDialog()
{
    Prompts::FileDialog dialog;
    dialog.fileName = QStringLiteral("График");
    dialog.directory = QDir::homePath();
    dialog.filter = QStringLiteral("Файл bmp (*.bmp)");
    return dialog;
}

QString bmpSavedMessage(const QString &fileName)
{
    return QStringLiteral("Файл: \"") + fileName + QStringLiteral("\" сохранён.");
}

void saveImageAsBmp(const QImage &image, const QString &path)
{
    const auto failed = [&](const QString &reason) {
        return AppError(QStringLiteral("Не удалось сохранить рисунок в файл \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), reason));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        file.cancelWriting();
        throw failed(writer.errorString());
    }
    if (!file.commit())
        throw failed(file.errorString());
}

std::optional<QString> exportChartAsBmp(const GraphChart &chart, Prompts &prompts)
{
    const std::optional<QString> chosen = prompts.saveFile(bmpSaveDialog());
    if (!chosen)
        return std::nullopt;
    const QString fileName = bmpFileName(*chosen);
    // The chart paints every pixel: a picture without alpha, as BMP readers expect.
    saveImageAsBmp(chart.toImage().convertToFormat(QImage::Format_RGB32), fileName);
    prompts.information(bmpSavedMessage(fileName));
    return fileName;
}
