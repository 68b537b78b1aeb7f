/*
 * Loads a picture file's bytes and turns each failure into an AppError with a Russian message. The
 * reader first has the declared size checked against Qt's allocation limit, then reads the file
 * whole and decodes it once from memory. The decoded image is dropped and the original bytes are
 * returned. A missing or unreadable file passes the size check without a word, because it declares
 * no size, and gets its message from the reading step.
 */
#include "plot/BackWallPicture.h"

#include "common/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <cstdlib>
#include <limits>

QSize declaredSize(const QString &file)
{
    QImageReader probe(file);
    probe.setDecideFormatFromContent(true);
    if (const QSize size = probe.size(); size.isValid())
        return size;
    // Qt's BMP reader reads no header beyond 16384 × 16384 pixels.
    QFile bmp(file);
    if (!bmp.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = bmp.read(26);
    // 26 bytes reach just past the height field, which takes bytes 22 to 25.
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const auto le32 = [&](int at) {
        // Each byte goes through quint8 first, since a negative char would otherwise spread its
        // sign over the higher bytes.
        return qint32(quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8
                      | quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24);
    };
    const auto le16 = [&](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
    if (le32(14) == 12) // the old OS/2 header: 16-bit sizes
        return QSize(le16(18), le16(20));
    // A negative height marks rows stored top to bottom, so only its magnitude counts. The minimum
    // qint32 has no positive counterpart and becomes 0, an empty size.
    const qint32 height = le32(22);
    return QSize(le32(18), height == std::numeric_limits<qint32>::min() ? 0 : std::abs(height));
}

void refuseTooLargePicture(const QString &file)
{
    const QSize size = declaredSize(file);
    if (!size.isValid() || size.isEmpty())
        return; // not a picture, or one that does not tell: the reading says why
    // The limit is in megabytes, and 0 means none. With 256, maxPixels is 67108864 and the message
    // says 67 million.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const qint64 maxPixels = limitBytes / 4; // four bytes a pixel
    // Widened before multiplying: 70000 × 70000 overflows an int.
    if (limitBytes <= 0 || qint64(size.width()) * size.height() <= maxPixels)
        return;
    throw AppError(QStringLiteral("Не удалось загрузить картинку из файла \"%1\": картинка слишком большая "
                                  "(%2 × %3 точек); можно загрузить картинку не больше %4 миллионов точек.")
                       .arg(QDir::toNativeSeparators(file))
                       .arg(size.width())
                       .arg(size.height())
                       .arg(maxPixels / 1000000));
}

PictureBytes readBackWallPicture(const QString &fileName)
{
    refuseTooLargePicture(fileName);
    QFile file(fileName);
    QByteArray bytes;
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QString readerText;
    if (!file.exists()) {
        // readAll() can return partial data on failure, so the error is checked after it.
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
