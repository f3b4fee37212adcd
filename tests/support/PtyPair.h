#pragma once
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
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
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ok() const { return !m_slave.isEmpty(); }
    QString slave() const { return m_slave; }
    void send(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
        QThread::msleep(20);   // let the line discipline pass it on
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
    int m_master = -1;
    QString m_slave;
};
