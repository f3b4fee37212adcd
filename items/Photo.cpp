/*
 * Converts pictures to and from the JPEG bytes stored for item photos. decode reads by content,
 * caps the decoder's memory and applies orientation metadata. OfferBytes keeps a small JPEG
 * untouched and passes anything else to OfferPicture. OfferPicture re-encodes the picture, checks
 * the size limit and decodes the result, so the shown image is exactly what will be stored.
 */
#include "Photo.h"
#include "Format.h"
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

namespace photo {

namespace {
// Decoding hostile bytes must not ask for gigabytes: 256 MB is a picture of
// about 8000 by 8000 pixels.
constexpr int kAllocationLimitMB = 256;

QImage decode(const QByteArray& bytes, QByteArray* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The limit is given in megabytes; a picture needing more decodes to a null image.
    reader.setAllocationLimit(kAllocationLimitMB);
    // Applies the orientation stored in the image, so a rotated photo is shown upright.
    reader.setAutoTransform(true);
    // The format is read before read(), from the content, and is reported even when decoding later
    // fails.
    if (format)
        *format = reader.format();
    return reader.read();
}
}

QByteArray EncodeJpeg(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage flat = image;
    // JPEG holds no alpha, so the picture is painted over white and transparent areas come out
    // white.
    if (image.hasAlphaChannel()) {
        flat = QImage(image.size(), QImage::Format_RGB32);
        if (flat.isNull())
            return {};
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(flat))
        return {};
    return bytes;
}

QImage Decode(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QImage() : decode(bytes, nullptr);
}

QByteArray ReadPictureFile(const QString& path)
{
    QFile file(path);
    // A file already over the bound is refused before any byte is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFileBytes)
        return {};
    // The file may grow while it is read (an editor still writing): read no
    // more than the bound.
    return file.read(kMaxPictureFileBytes + 1).left(kMaxPictureFileBytes);
}

Offer OfferPicture(const QImage& picture)
{
    Offer o;
    if (picture.isNull())
        return o;
    o.jpeg = EncodeJpeg(picture);
    if (o.jpeg.isEmpty()) {
        o.result = Offer::EncodeFailed;
        return o;
    }
    o.size = o.jpeg.size();
    if (o.size > kMaxPhotoBytes) {
        o.result = Offer::TooLarge;
        o.jpeg.clear();
        return o;
    }
    // Decoding the encoded bytes makes shown match what is stored, not the original picture.
    o.shown = Decode(o.jpeg);
    o.result = o.shown.isNull() ? Offer::EncodeFailed : Offer::Taken;
    if (o.result != Offer::Taken)
        o.jpeg.clear();
    return o;
}

Offer OfferBytes(const QByteArray& bytes)
{
    QByteArray format;
    // Empty or undecodable bytes give a default Offer, whose result is NoPicture.
    const QImage picture = bytes.isEmpty() ? QImage() : decode(bytes, &format);
    if (picture.isNull())
        return {};
    // For example, a 120000-byte JPEG is stored unchanged. A 200000-byte JPEG is re-encoded at
    // default quality and may then fit.
    if ((format == "jpeg" || format == "jpg") && bytes.size() <= kMaxPhotoBytes)
        return {Offer::Taken, bytes, picture, bytes.size()};
    return OfferPicture(picture);
}

QString SizeMessage(qint64 bytes)
{
    return QStringLiteral("The image size is %1 KB").arg(FormatNumber(double(bytes) / 1024.0))
           + QStringLiteral(" It is not suitable to be managed in a database and the log file will increase dramatically.")
           + QStringLiteral(" Use an image less than 150 KB.");
}
}
