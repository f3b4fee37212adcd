#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace connection {
namespace {
const QString kSecretName = QStringLiteral("MyConnection");

bool startsWithProvider(const QString& s)
{
    return s.startsWith(QLatin1String("Provider"), Qt::CaseSensitive);
}

bool openBoth(DataSource& ds, Session& session, const QString& cs)
{
    if (!ds.openFromInitializationString(cs))
        return false;
    if (!session.open(ds)) {
        ds.close();
        return false;
    }
    return true;
}
}

QString userDatabasePath(const QString& appDataFolder)
{
    return appDataFolder + QStringLiteral("/Dorvane/Vorna/Vorna.db");
}

QString templatePath(const QString& installDir)
{
    QString dir = installDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("Database/Vorna.db");
}

bool ensureUserDatabase(const QString& appDataFolder, const QString& installDir)
{
    const QString path = userDatabasePath(appDataFolder);
    // The user's database holds customers' names, phones and bank accounts:
    // only its owner reads it (its -wal and -shm files take the same mode).
    const auto makePrivate = [&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); };
    if (QFileInfo::exists(path)) {
        makePrivate();
        return true;   // never overwritten by the template
    }
    if (installDir.isEmpty())
        return false;
    const QString tmpl = templatePath(installDir);
    if (!QFileInfo(tmpl).isFile() || !QFile::copy(tmpl, path))
        return false;
    // The installed template is read-only; the user's copy must not be.
    makePrivate();
    return true;
}

QString savedMyConnection()
{
    return UnprotectConnectionString(Profile::getString(keys::Settings, keys::MyConnection), kSecretName);
}

bool saveMyConnection(const QString& cs)
{
    const QString stored = ProtectConnectionString(cs, kSecretName);
    if (stored.isEmpty() && !cs.isEmpty())
        return false;
    Profile::writeString(keys::Settings, keys::MyConnection, stored);
    return true;
}

bool OpenConnection(DataSource& ds, Session& session, const QString& appDataFolder)
{
    session.close();
    ds.close();

    // 1-2. The per-user folder.
    if (!Paths::ensureUserDataFolder(appDataFolder))
        return false;

    // 3. The per-user file, before any saved string is tried.
    if (!ensureUserDatabase(appDataFolder, Profile::getString(keys::Settings, keys::Directory)))
        return false;

    QString opened;
    // 4. The user's chosen connection.
    const QString mine = savedMyConnection();
    if (!mine.isEmpty()) {
        if (!startsWithProvider(mine)) {
            Profile::writeString(keys::Settings, keys::MyConnection, QString());
        } else if (openBoth(ds, session, mine)) {
            opened = mine;
        }
    }

    // 5. The default of the last start that fell back.
    if (opened.isEmpty()) {
        const QString last = Profile::getString(keys::Settings, keys::Connection);
        if (!last.isEmpty() && startsWithProvider(last) && openBoth(ds, session, last))
            opened = last;
    }

    // 6. The per-user file.
    if (opened.isEmpty()) {
        const QString def = ConnectionString::sqlite(userDatabasePath(appDataFolder));
        if (!openBoth(ds, session, def))
            return false;
        Profile::writeString(keys::Settings, keys::Connection, def);
        opened = def;
    }

    // 7. The dialect follows the provider of the string that opened.
    Profile::writeInt(keys::Settings, keys::TypeConnection, int(DialectOf(opened)));
    return true;
}
}
