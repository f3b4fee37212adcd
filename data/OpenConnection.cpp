#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace connection {
namespace {
const QString kSecretName = QStringLiteral("MyConnection");

bool startsWithProvider(const QString& s)
{
    return s.startsWith(QLatin1String("Provider"), Qt::CaseSensitive);
}

enum class Opened { Yes, No, Busy };

QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Opens a connection string only when it leads to this program's database.
// Anything else is closed again untouched; an existing file or a server
// database that is not ours is named in the report.
Opened openOurs(DataSource& ds, Session& session, const QString& cs, OpenReport* report)
{
    auto refuse = [&](const QString& why) {
        const QString line = QStringLiteral("%1 was not used and was left unchanged: %2.")
                                 .arg(capitalised(DescribeDatabase(cs)), why);
        if (report && !report->refused.contains(line))   // the same string may come up twice
            report->refused << line;
    };
    if (!ds.openFromInitializationString(cs)) {
        if (LastFailureWasBusy())
            return Opened::Busy;
        const ConnectionString parsed = ConnectionString::parse(cs);
        // A saved server that does not answer is skipped quietly, as a
        // missing file is; a file that is there but no database is named.
        if (parsed.dialect() == Dialect::SQLite && QFileInfo(parsed.value(QStringLiteral("Data Source"))).isFile())
            refuse(ds.lastError());
        return Opened::No;
    }
    if (!ds.holdsProgramTables()) {
        const ConnectionString parsed = ConnectionString::parse(cs);
        const bool empty = parsed.dialect() == Dialect::SQLite
                           && QFileInfo(parsed.value(QStringLiteral("Data Source"))).size() == 0;
        refuse(empty ? QStringLiteral("the file is empty")
                     : QStringLiteral("it has no Informazioni and UnMis tables, so it is not a Vorna database"));
        ds.close();
        return Opened::No;
    }
    if (!session.open(ds)) {
        ds.close();
        return Opened::No;
    }
    return Opened::Yes;
}

QString writeDenied(const QString& path)
{
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}
}

QString DescribeDatabase(const QString& connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    if (cs.dialect() == Dialect::SQLite)
        return QStringLiteral("the database file \"%1\"").arg(QDir::toNativeSeparators(cs.value(QStringLiteral("Data Source"))));
    QString server = cs.value(QStringLiteral("Host"));
    if (!cs.value(QStringLiteral("Port")).isEmpty())
        server += u':' + cs.value(QStringLiteral("Port"));
    return QStringLiteral("the database \"%1\" on the server %2").arg(cs.value(QStringLiteral("Database")), server);
}

bool CanWrite(const DataSource& ds, const Session& session, QString* why)
{
    why->clear();
    if (ds.dialect() == Dialect::SQLite) {
        const QString file = ConnectionString::parse(ds.connectionString()).value(QStringLiteral("Data Source"));
        *why = writeDenied(file);
        if (!why->isEmpty())
            return false;
        // The journal lives beside the file: in WAL mode its two files, when
        // they are there already, else the folder must take new files.
        const QString folder = QFileInfo(file).absolutePath();
        const QString folderDenied = writeDenied(folder);
        if (folderDenied.isEmpty())
            return true;
        Command mode(session);
        const bool wal = mode.open(QStringLiteral("PRAGMA journal_mode")) && mode.moveFirst()
                         && mode.textValue(1).value_or(QString()).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (wal && QFileInfo::exists(file + QStringLiteral("-wal")) && QFileInfo::exists(file + QStringLiteral("-shm"))
            && writeDenied(file + QStringLiteral("-wal")).isEmpty() && writeDenied(file + QStringLiteral("-shm")).isEmpty())
            return true;
        *why = QStringLiteral("its folder \"%1\": %2").arg(QDir::toNativeSeparators(folder), folderDenied);
        return false;
    }
    // The server: a read-only session (a standby, or read-only by default),
    // or a login that may not change the program's tables.
    QStringList names;
    for (const auto& t : schema::tables())
        names << QStringLiteral("'%1'").arg(QString::fromLatin1(t.name).toLower());
    Command c(session);
    if (!c.open(QStringLiteral("SELECT current_setting('transaction_read_only'), current_user, "
                               "(SELECT count(*) FROM pg_class c WHERE c.relkind = 'r' "
                               "AND c.relnamespace = current_schema()::regnamespace AND c.relname IN (%1) "
                               "AND NOT (has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
                               "AND has_table_privilege(c.oid, 'DELETE')))")
                    .arg(names.join(u','))) || !c.moveFirst())
        return true;   // nothing known against it: saves report their own failures
    if (c.textValue(1).value_or(QString()) == QLatin1String("on")) {
        *why = QStringLiteral("the server accepts only reading");
        return false;
    }
    if (c.intValue(3).value_or(0) == 0)
        return true;
    *why = QStringLiteral("the user \"%1\" may not change its tables").arg(c.textValue(2).value_or(QString()));
    return false;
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
    if (QFileInfo::exists(path)) {
        Paths::keepPrivate(path);   // a file left readable by an earlier version
        return true;   // never overwritten by the template
    }
    if (installDir.isEmpty())
        return false;
    const QString tmpl = templatePath(installDir);
    if (!QFileInfo(tmpl).isFile() || !QFile::copy(tmpl, path))
        return false;
    // The installed template is read-only; the user's copy must not be.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

bool OpenConnection(DataSource& ds, Session& session, const QString& appDataFolder, OpenReport* report)
{
    session.close();
    ds.close();

    // 1-2. The per-user folder.
    if (!Paths::ensureUserDataFolder(appDataFolder))
        return false;

    // 3. The per-user file, before any saved string is tried.
    if (!ensureUserDatabase(appDataFolder, Profile::getString(keys::Settings, keys::Directory)))
        return false;

    // A database that another program holds locked ends the opening: falling
    // back to another database would hide it from the user.
    auto busy = [&] {
        if (report)
            report->busy = true;
        return false;
    };
    QString opened;
    // 4. The user's chosen connection.
    const QString mine = savedMyConnection();
    if (!mine.isEmpty()) {
        if (!startsWithProvider(mine)) {
            Profile::writeString(keys::Settings, keys::MyConnection, QString());
        } else {
            const Opened o = openOurs(ds, session, mine, report);
            if (o == Opened::Busy)
                return busy();
            if (o == Opened::Yes)
                opened = mine;
        }
    }

    // 5. The default of the last start that fell back.
    if (opened.isEmpty()) {
        const QString last = Profile::getString(keys::Settings, keys::Connection);
        if (!last.isEmpty() && startsWithProvider(last)) {
            const Opened o = openOurs(ds, session, last, report);
            if (o == Opened::Busy)
                return busy();
            if (o == Opened::Yes)
                opened = last;
        }
    }

    // 6. The per-user file.
    if (opened.isEmpty()) {
        const QString def = ConnectionString::sqlite(userDatabasePath(appDataFolder));
        const Opened o = openOurs(ds, session, def, report);
        if (o == Opened::Busy)
            return busy();
        if (o != Opened::Yes)
            return false;
        Profile::writeString(keys::Settings, keys::Connection, def);
        opened = def;
    }

    // 7. The dialect follows the provider of the string that opened.
    Profile::writeInt(keys::Settings, keys::TypeConnection, int(DialectOf(opened)));
    return true;
}
}
