#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

// The movement save child (SaveChild.cpp) run by a test, as another computer
// on the same database: started, followed line by line, held at a named stage
// and let go on, killed or waited for.
class Child {
public:
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }
    void start(const QString& connection, int saves, const QString& pauseAt = {})
    {
        start({connection, QString::number(saves), pauseAt});
    }
    void start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(VORNA_MOVEMENT_CHILD), arguments);
        ASSERT_TRUE(m_process.waitForStarted(120000));
    }
    // Waits until the child has told `line`; false when it ended first.
    bool waitFor(const QString& line)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000) {   // a bound for a hung child only
            while (m_process.canReadLine()) {
                if (QString::fromLocal8Bit(m_process.readLine()).trimmed() == line)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    // Waits for the child's end: its exit code and all it told on stdout;
    // -1 when it crashed or hung.
    int finish(QString* out)
    {
        const bool ended = m_process.waitForFinished(120000);   // a bound for a hung child only
        *out = QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Lets a save paused at its named stage go on and waits for the child's
    // end; its exit code.
    int resume()
    {
        m_process.write("\n");
        m_process.closeWriteChannel();
        QString out;
        return finish(&out);
    }
    void kill()
    {
        m_process.kill();   // SIGKILL: no clean-up of any kind
        m_process.waitForFinished(120000);
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};
