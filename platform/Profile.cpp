#include "Profile.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {
std::unique_ptr<QSettings> openUser()
{
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Dorvane"), QStringLiteral("Vorna"));
    s->setFallbacksEnabled(false);
    return s;
}
QString path(const char* section, const char* key)
{
    return QLatin1String(section) + u'/' + QLatin1String(key);
}

// What identifies one version of the settings file.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QByteArray& file)
{
    struct stat st;
    if (file.isEmpty() || ::stat(file.constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), quint64(st.st_ino)};
}

struct State {
    std::recursive_mutex mutex;
    int batchDepth = 0;
    std::unique_ptr<QSettings> batch;   // open while a batch lives
    quint64 changes = 0;
    QByteArray file;                    // the settings file, found once
    FileStamp seen;
};

State& state()
{
    static State s;
    return s;
}

// Runs `fn` on the batch's settings while a batch lives, otherwise on a
// fresh object (read from the file; written back when it goes).
template <class Fn>
auto withSettings(Fn fn)
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    if (st.batch)
        return fn(*st.batch);
    return fn(*openUser());
}

void changed()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    ++st.changes;
}
}

namespace Profile {
QString getString(const char* section, const char* key, const QString& def)
{
    return withSettings([&](QSettings& s) { return s.value(path(section, key), def).toString(); });
}

int getInt(const char* section, const char* key, int def)
{
    return withSettings([&](QSettings& s) {
        bool ok = false;
        const int v = s.value(path(section, key)).toInt(&ok);
        return ok ? v : def;
    });
}

// Writes a value unless the file holds it already: a write that changes
// nothing would still rewrite the whole file (a start-up writes several).
template <class T>
void writeValue(const char* section, const char* key, const T& value, const QString& asText)
{
    const bool wrote = withSettings([&](QSettings& s) {
        const QString p = path(section, key);
        const QVariant now = s.value(p);
        if (now.isValid() && now.toString() == asText)
            return false;
        s.setValue(p, value);
        return true;
    });
    if (wrote)
        changed();
}

void writeString(const char* section, const char* key, const QString& value)
{
    writeValue(section, key, value, value);
}

void writeInt(const char* section, const char* key, int value)
{
    writeValue(section, key, value, QString::number(value));
}

bool contains(const char* section, const char* key)
{
    return withSettings([&](QSettings& s) { return s.contains(path(section, key)); });
}

void remove(const char* section, const char* key)
{
    withSettings([&](QSettings& s) { s.remove(path(section, key)); });
    changed();
}

void sync()
{
    withSettings([](QSettings& s) { s.sync(); });
}

quint64 changeStamp()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    if (st.file.isEmpty())
        st.file = QFile::encodeName(openUser()->fileName());
    const FileStamp now = stampOf(st.file);
    if (!(now == st.seen)) {
        st.seen = now;
        ++st.changes;
    }
    return st.changes;
}

Batch::Batch()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    if (st.batchDepth++ == 0)
        st.batch = openUser();
}

Batch::~Batch()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    if (--st.batchDepth > 0)
        return;
    st.batch->sync();
    st.batch.reset();
    ++st.changes;
}

QString fileName()
{
    return openUser()->fileName();
}
}

namespace MachineSettings {
QString iniPath()
{
    const QByteArray env = qgetenv("VORNA_MACHINE_INI");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/machine.ini"),
                                     dir + QStringLiteral("/../share/vorna/machine.ini")}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

QString directory()
{
    const QString ini = iniPath();
    if (ini.isEmpty())
        return {};
    QSettings s(ini, QSettings::IniFormat);
    QString d = s.value(QStringLiteral("Settings/Directory")).toString();
    if (!d.isEmpty() && !d.endsWith(u'/'))
        d += u'/';
    return d;
}

int version()
{
    const QString ini = iniPath();
    if (ini.isEmpty())
        return 0;
    QSettings s(ini, QSettings::IniFormat);
    return s.value(QStringLiteral("Application/Versione"), 0).toInt();
}
}
