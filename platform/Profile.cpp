#include "Profile.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// Tells of every change of the settings file (written, replaced, removed) by
// counting the kernel's notices on a thread of its own, so that a reader
// learns of a change from one number in memory rather than a stat() per
// value formatted. It stops for good (and the readers stat() again) when its
// folder goes away or a notice was lost.
class FileWatcher {
public:
    // Starts watching `file`; false when the kernel cannot watch it.
    bool start(const QByteArray& file)
    {
        const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
        QDir().mkpath(QFile::decodeName(dir));   // the program writes its settings there anyway
        m_name = QFile::encodeName(QFileInfo(QFile::decodeName(file)).fileName());
        m_fd = inotify_init1(IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        if (inotify_add_watch(m_fd, dir.constData(),
                              IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                  | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
            < 0) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        m_live = true;
        // It lives as long as the program; the kernel ends it with the process.
        std::thread([this] { run(); }).detach();
        return true;
    }
    bool live() const { return m_live.load(std::memory_order_acquire); }
    quint64 events() const { return m_events.load(std::memory_order_acquire); }

private:
    void run()
    {
        alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + 256)];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            bool ours = false, gone = false;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    gone = true;
                else if (e->len > 0 && std::strcmp(e->name, m_name.constData()) == 0)
                    ours = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
            if (ours || gone)
                m_events.fetch_add(1, std::memory_order_acq_rel);
            if (gone)
                break;
        }
        m_live.store(false, std::memory_order_release);
        m_events.fetch_add(1, std::memory_order_acq_rel);
    }

    int m_fd = -1;
    QByteArray m_name;
    std::atomic<bool> m_live{false};
    std::atomic<quint64> m_events{0};
};

struct State {
    std::recursive_mutex mutex;
    int batchDepth = 0;
    std::unique_ptr<QSettings> batch;   // open while a batch lives
    quint64 changes = 0;
    QByteArray file;                    // the settings file, found once
    FileStamp seen;
    FileWatcher* watcher = nullptr;     // never freed: its thread may still read
    quint64 watcherEvents = 0;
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
    if (st.file.isEmpty()) {
        st.file = QFile::encodeName(openUser()->fileName());
        auto* w = new FileWatcher;
        if (w->start(st.file))
            st.watcher = w;
        else
            delete w;
        ++st.changes;
    }
    if (st.watcher && st.watcher->live()) {
        const quint64 events = st.watcher->events();
        if (events != st.watcherEvents) {
            st.watcherEvents = events;
            ++st.changes;
        }
        return st.changes;
    }
    const FileStamp now = stampOf(st.file);
    if (!(now == st.seen)) {
        st.seen = now;
        ++st.changes;
    }
    return st.changes;
}

void noteOutsideWrite()
{
    changed();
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
