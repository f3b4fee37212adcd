#pragma once
#include <QtCore/QString>

// One running program per computer. The lock is an flock() on a file in a
// folder every user can reach, so the kernel drops it when the process ends,
// however it ends.
class InstanceLock {
public:
    explicit InstanceLock(QString path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object holds the lock (also when it already did).
    bool acquire();
    void release();
    bool held() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // /run/lock (or /tmp) + "/VornaAppMutex.lock"; VORNA_LOCK_DIR moves it
    // (the tests give each process its own).
    static QString defaultPath();

private:
    QString m_path;
    int m_fd = -1;
};
