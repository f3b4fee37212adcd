/*
 * Keeps named secrets in the desktop keyring through QtKeychain when a freedesktop secrets service
 * is registered on the session bus, and otherwise in an INI file in the user's data folder,
 * readable and writable by the owner only. Each keyring job runs to its end in a local event loop
 * before the call returns. A store or read that fails in the keyring falls back to the file, and a
 * removal clears the name from both. forceFileBackend makes every call skip the keyring.
 */
#include "SecretStore.h"
#include "Paths.h"
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>

namespace {
const QString kService = QStringLiteral("Vorna");
bool g_forceFile = false;

QString secretsFile()
{
    return Paths::userDataFolder() + QStringLiteral("/secrets.ini");
}

bool keyringAvailable()
{
    // Without a session bus address there is no bus to ask, so no connection is attempted.
    if (g_forceFile || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

template <class Job>
bool runJob(Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

bool fileStore(const QString& name, const QString& secret)
{
    if (!Paths::ensureUserDataFolder(Paths::appDataFolder()))
        return false;
    const QString path = secretsFile();
    // Create it private before the secret is written into it.
    if (!QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
    }
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    // sync writes the value now, so the status afterwards tells whether the file was really
    // written.
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("secrets/") + name, secret);
    s.sync();
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    return s.status() == QSettings::NoError;
}
}

namespace SecretStore {
void forceFileBackend(bool on) { g_forceFile = on; }

Backend backend() { return keyringAvailable() ? Backend::Keyring : Backend::File; }

bool store(const QString& name, const QString& secret)
{
    if (keyringAvailable()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(name);
        job.setTextData(secret);
        if (runJob(job))
            return true;
    }
    // A keyring that is present but refuses the write still leaves the secret stored in the file.
    return fileStore(name, secret);
}

std::optional<QString> load(const QString& name)
{
    if (keyringAvailable()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(name);
        if (runJob(job))
            return job.textData();
    }
    // A failed keyring read, including a name the keyring lacks, is looked up in the file.
    if (!QFile::exists(secretsFile()))
        return std::nullopt;
    QSettings s(secretsFile(), QSettings::IniFormat);
    const QString key = QStringLiteral("secrets/") + name;
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key).toString();
}

void remove(const QString& name)
{
    if (keyringAvailable()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(name);
        runJob(job);
    }
    // The file is cleared as well, since store may have put the secret there when the keyring was
    // missing or failed.
    if (QFile::exists(secretsFile())) {
        QSettings s(secretsFile(), QSettings::IniFormat);
        s.remove(QStringLiteral("secrets/") + name);
    }
}
}
