/*
 * Makes a path unwritable for the lifetime of a ReadOnly object and undoes it on destruction. A
 * non-root process uses chmod, while root needs the immutable flag because permissions do not stop
 * it. ok() tells whether the change took.
 */
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// A file or folder this process cannot write: read-only permissions, or for
// root, whom permissions do not stop, the immutable flag.
class ReadOnly {
public:
    explicit ReadOnly(const QString& path) : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            // Folders get 0555 rather than 0444 so they can still be listed and entered.
            m_ok = ::chmod(m_path.constData(), QFileInfo(path).isDir() ? 0555 : 0444) == 0;
            return;
        }
        m_ok = setImmutable(true);
    }
    ~ReadOnly()
    {
        // Undoes only what the constructor managed. A non-root path is left at 0755 whatever its
        // mode was before.
        if (!m_ok)
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0755);
        else
            setImmutable(false);
    }
    bool ok() const { return m_ok; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        // Reads the current flags first, so that setting or clearing FS_IMMUTABLE_FL leaves every
        // other flag as it was.
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        // The descriptor is closed whether or not either ioctl succeeded.
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    QByteArray m_path;
    bool m_ok = false;
};
