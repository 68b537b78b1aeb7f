#include "plot/BackWallPicture.h"

#include "common/Errors.h"

#include <QDir>
#include <QImageReader>

QImage readBackWallPicture(const QString &fileName)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (!picture.isNull())
        return picture;

    QString reason;
    switch (reader.error()) {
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
        reason = reader.errorString();
        break;
    }
    throw AppError(QStringLiteral("Не удалось загрузить картинку из файла \"%1\": %2.")
                       .arg(QDir::toNativeSeparators(fileName), reason));
}
