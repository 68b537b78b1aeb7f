#include "export/BmpExport.h"

#include "common/Errors.h"
#include "plot/GraphChart.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    // Encoded first, then written with plain writes: the encoder writing to
    // the file itself reports a full disk as "Unknown error".
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        if (!writer.write(image))
            throw pictureNotSaved(path, writer.errorString());
    }
    savePictureBytes(bytes, path);
}

AppError pictureNotSaved(const QString &path, const QString &reason)
{
    return AppError(QStringLiteral("Не удалось сохранить рисунок в файл \"%1\": %2")
                        .arg(QDir::toNativeSeparators(path), reason));
}

void savePictureBytes(const QByteArray &bytes, const QString &path, const JobControl *job)
{
    // Plain writes: Qt's file takes a write cut short by a size limit for a success.
    // Not committed, the file is discarded when it goes.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw pictureNotSaved(path, file.errorString());
    for (qint64 done = 0; done < bytes.size();) {
        checkCanceled(job);
        reportProgress(job, done, bytes.size());
        const qint64 block = qMin<qint64>(bytes.size() - done, 1 << 20);
        const ssize_t n = ::write(file.handle(), bytes.constData() + done, size_t(block));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            file.cancelWriting();
            throw pictureNotSaved(path, reason);
        }
        done += n;
    }
    checkCanceled(job);
    reportProgress(job, bytes.size(), bytes.size());
    if (!file.commit())
        throw pictureNotSaved(path, file.errorString());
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
