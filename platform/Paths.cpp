#include "Paths.h"
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Paths {
QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userDataFolder()
{
    return appDataFolder() + QStringLiteral("/Dorvane/Vorna");
}

bool keepPrivate(const QString& path)
{
    // Only group and other lose their rights: what the owner may do stays as
    // it is (a file the user made read-only stays read-only).
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions now = QFile::permissions(path);
    return !(now & others) || QFile::setPermissions(path, now & ~others);
}

bool ensureUserDataFolder(const QString& appData, QString* why)
{
    auto fail = [&](const QString& folder, int error) {
        if (why)
            *why = QStringLiteral("The data folder \"%1\" cannot be created: %2.")
                       .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(error)));
        return false;
    };
    if (appData.isEmpty())
        return fail(appData, ENOENT);
    // A fresh Linux account may not have ~/.local/share yet: make it, one
    // level at a time, so a failure names the level and the reason.
    QString p;
    const QStringList levels = (QDir::cleanPath(appData) + QStringLiteral("/Dorvane/Vorna")).split(u'/');
    for (int i = 0; i < levels.size(); ++i) {
        p += (i > 0 ? QStringLiteral("/") : QString()) + levels[i];
        if (p.isEmpty())
            continue;   // the root of an absolute path
        // Only the user may enter the folder of the database, its backups and the logo.
        const bool ours = i >= levels.size() - 2;
        if (::mkdir(QFile::encodeName(p).constData(), ours ? 0700 : 0777) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST) {
            if (QFileInfo(p).isDir())
                continue;
            return fail(p, ENOTDIR);   // a file stands in its place
        }
        return fail(p, error);
    }
    // A folder made by an earlier run with the default mode is closed too.
    keepPrivate(p);
    return true;
}
}
