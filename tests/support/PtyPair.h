#pragma once
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the program opens the slave as its serial port and
// the test plays the reader on the master.
class Pty {
public:
    Pty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QString::fromLatin1(ptsname(m_master));
        // Opened before the program takes the port for itself.
        if (ok())
            m_watch = ::open(QFile::encodeName(m_slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_watch >= 0)
            ::close(m_watch);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ok() const { return !m_slave.isEmpty(); }
    QString slave() const { return m_slave; }
    // The profile names the slave as the barcode reader's port, at a speed
    // the terminal driver takes.
    void setAsReader() const
    {
        Profile::writeString(keys::Hardware, keys::LettPort, m_slave);
        Profile::writeInt(keys::Hardware, keys::LettBaud, 2048);
    }
    // Returns once the bytes wait on the program's side, so one read of the
    // port gets them all. A program that has not set the port raw yet (lines
    // held until their end) is not waited for.
    void send(const QByteArray& bytes)
    {
        const int before = waiting();
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
        termios t{};
        if (m_watch < 0 || tcgetattr(m_watch, &t) != 0 || (t.c_lflag & ICANON))
            return;
        // The terminal driver passes the bytes on in its own time; a bound far
        // beyond any machine's, so a fault fails the test instead of hanging it.
        for (int i = 0; i < 60000 && waiting() < before + bytes.size(); ++i)
            QThread::usleep(500);
        ASSERT_GE(waiting(), before + bytes.size()) << "the terminal driver never passed the bytes on";
    }
    // The line settings of the slave as the terminal driver holds them now.
    termios slaveTermios() const
    {
        termios t{};
        const int fd = ::open(QFile::encodeName(m_slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            tcgetattr(fd, &t);
            ::close(fd);
        }
        return t;
    }
    speed_t slaveSpeed() const
    {
        const termios t = slaveTermios();
        return cfgetispeed(&t);
    }

private:
    // Bytes waiting to be read on the slave side (not read here: this end
    // only watches, the program reads).
    int waiting() const
    {
        int n = 0;
        return m_watch >= 0 && ::ioctl(m_watch, FIONREAD, &n) == 0 ? n : 0;
    }
    int m_master = -1;
    int m_watch = -1;
    QString m_slave;
};

// Runs a window's reader poll now, as its timer would: the reader windows poll
// their port every 300 ms, and a test does not wait for the clock.
inline void PollReaderNow(QObject* window)
{
    for (QTimer* t : window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->isActive() && t->interval() == 300) {
            QTimerEvent tick(t->timerId());
            QCoreApplication::sendEvent(t, &tick);
        }
}
