/*
 * Keeps the company logo as one image file in the user data folder. path, exists and load read it;
 * save replaces it through QSaveFile.
 */
#include "CompanyLogo.h"
#include "Paths.h"
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

namespace CompanyLogo {
QString path()
{
    return Paths::userDataFolder() + QStringLiteral("/logo.jpg");
}

bool exists()
{
    return QFileInfo(path()).isFile();
}

QImage readImageFile(const QString& fileName)
{
    QImageReader reader(fileName);
    // The format comes from the file's bytes, not its extension.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage load()
{
    return exists() ? readImageFile(path()) : QImage();
}

bool save(const QImage& image)
{
    // A null image, or a folder that cannot be made, stores nothing.
    if (image.isNull() || !Paths::ensureUserDataFolder(Paths::appDataFolder()))
        return false;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Private like the database beside it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    // commit puts the written file in place of the logo; on failure the previous file stays.
    return file.commit();
}
}
