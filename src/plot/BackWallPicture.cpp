#include "plot/BackWallPicture.h"

#include "common/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

PictureBytes readBackWallPicture(const QString &fileName)
{
    QFile file(fileName);
    QByteArray bytes;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QString readerText;
    if (!file.exists()) {
        error = QImageReader::FileNotFoundError;
    } else if (!file.open(QIODevice::ReadOnly) || (bytes = file.readAll(), file.error() != QFileDevice::NoError)) {
        error = QImageReader::DeviceError;
    } else {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        if (!reader.read().isNull())
            return { bytes };
        error = reader.error();
        readerText = reader.errorString();
    }

    QString reason;
    switch (error) {
    case QImageReader::FileNotFoundError:
        reason = QStringLiteral("файл не найден");
        break;
    case QImageReader::DeviceError:
        reason = QStringLiteral("файл не удалось прочитать");
        break;
    case QImageReader::UnsupportedFormatError:
        reason = QStringLiteral("это не картинка или её формат не поддерживается");
        break;
    case QImageReader::InvalidDataError:
        reason = QStringLiteral("данные картинки повреждены");
        break;
    default:
        reason = readerText;
        break;
    }
    throw AppError(QStringLiteral("Не удалось загрузить картинку из файла \"%1\": %2.")
                       .arg(QDir::toNativeSeparators(fileName), reason));
}
