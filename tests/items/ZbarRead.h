#pragma once
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

// What a real decoder reads in a picture: one text per symbol found, sorted.
inline QStringList ZbarRead(const QImage& image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("seen.png"));
    if (!image.save(png, "PNG"))
        return {QStringLiteral("cannot write the picture")};
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!p.waitForFinished(30000))
        return {QStringLiteral("zbarimg did not finish")};
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}
