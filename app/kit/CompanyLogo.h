#pragma once
#include <QtCore/QString>
#include <QtGui/QImage>

// The company logo: one bitmap file in the per-user data folder, read by the
// company page and by the letterheads of printed documents. It keeps its old
// name ("logo.jpg") but holds a BMP; readers go by the content.
namespace CompanyLogo {
QString path();
bool exists();
// A null image when the file is missing or unreadable.
QImage load();
// Replaces the file through a temporary file, so a failure keeps the old logo.
bool save(const QImage& image);
// Reads any image file by its content; a null image when it cannot.
QImage readImageFile(const QString& fileName);
}
