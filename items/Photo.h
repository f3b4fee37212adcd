#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

// The rules of item photos, apart from any window: photos are stored as the
// bytes of a JPEG image, and a picture whose JPEG form is longer than
// kMaxPhotoBytes is not taken.
namespace photo {

inline constexpr qint64 kMaxPhotoBytes = 150000;
// A picture file larger than this is not read at all: no picture that fits
// the limit once converted comes from a file this big.
inline constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;

// The JPEG form of a picture at the encoder's default quality; a transparent
// picture is laid on white first. Empty when it cannot be encoded.
QByteArray EncodeJpeg(const QImage& image);

// Decodes picture bytes by their content (never by a file name); a null image
// when they are no picture or would need an unreasonable amount of memory.
QImage Decode(const QByteArray& bytes);

// The bytes of a picture file, read only when it is at most
// kMaxPictureFileBytes long; empty otherwise or when it cannot be read.
QByteArray ReadPictureFile(const QString& path);

// What happens to a picture offered to a photo control.
struct Offer {
    enum Result { Taken, TooLarge, EncodeFailed, NoPicture } result = NoPicture;
    QByteArray jpeg;   // the bytes to store (Taken)
    QImage shown;      // the stored bytes decoded: what the control shows (Taken)
    qint64 size = 0;   // the JPEG length (Taken, TooLarge)
};
// A decoded picture: its JPEG form must fit the limit.
Offer OfferPicture(const QImage& picture);
// Picture bytes from a file or an editor: a JPEG that fits is taken as it
// is, anything else is decoded and offered as a picture. NoPicture when the
// bytes are no picture.
Offer OfferBytes(const QByteArray& bytes);

// The warning for a picture whose JPEG form has `bytes` bytes.
QString SizeMessage(qint64 bytes);
}
