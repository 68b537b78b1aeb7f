#include "export/BmpExport.h"

#include "common/Errors.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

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

void saveWidgetAsBmp(QWidget &widget, const QString &path)
{
    QImage image = widget.grab().toImage();
    // On a high-density screen grab() gives device pixels; the picture keeps
    // the size the user sees.
    if (image.size() != widget.size())
        image = image.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const auto failed = [&](const QString &reason) {
        return AppError(QStringLiteral("Не удалось сохранить рисунок в файл \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), reason));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        // The encoder knows only that a write failed ("Unknown error"); the
        // file knows why (a full disk, a size limit).
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        throw failed(reason);
    }
    if (!file.commit())
        throw failed(file.errorString());
}

std::optional<QString> exportWidgetAsBmp(QWidget &widget, Prompts &prompts)
{
    const std::optional<QString> chosen = prompts.saveFile(bmpSaveDialog());
    if (!chosen)
        return std::nullopt;
    const QString fileName = bmpFileName(*chosen);
    saveWidgetAsBmp(widget, fileName);
    prompts.information(bmpSavedMessage(fileName));
    return fileName;
}
