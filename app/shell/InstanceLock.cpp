#include "InstanceLock.h"
#include <QtCore/QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

QString InstanceLock::defaultPath()
{
    QString dir = qEnvironmentVariable("VORNA_LOCK_DIR");
    if (dir.isEmpty()) {
        // The same folder for every user, so that every user meets the same lock:
        // /run/lock where anybody may write there, else /tmp.
        struct stat st {};
        const bool shared = ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH);
        dir = shared ? QStringLiteral("/run/lock") : QStringLiteral("/tmp");
    }
    return dir + QStringLiteral("/VornaAppMutex.lock");
}

bool InstanceLock::acquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    // Open an existing lock file without O_CREAT: in a sticky, world-writable
    // folder the kernel refuses O_CREAT on another user's file.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST)   // another start made it just now
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return false;
    // Another user's later start must be able to open the file to be refused
    // by the lock rather than by the permissions; umask would narrow 0666.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0666);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
