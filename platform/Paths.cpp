#include "Paths.h"
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace Paths {
QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userDataFolder()
{
    return appDataFolder() + QStringLiteral("/Dorvane/Vorna");
}

bool ensureUserDataFolder(const QString& appData)
{
    if (appData.isEmpty())
        return false;
    // A fresh Linux account may not have ~/.local/share yet: make it.
    if (!QDir().mkpath(appData))
        return false;
    // Only the user may enter the folder of the database, its backups and the logo.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QString p = appData;
    for (const char* level : {"/Dorvane", "/Vorna"}) {
        p += QLatin1String(level);
        const QFileInfo fi(p);
        if (fi.exists() && !fi.isDir())
            return false;
        if (!fi.exists() && !(QDir().mkdir(p) && QFile::setPermissions(p, owner)))
            return false;
    }
    // A folder made by an earlier run with the default mode is closed too.
    QFile::setPermissions(p, owner);
    return true;
}
}
