#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

// The movement child (SaveChild.cpp) as another computer on the same
// database: it tells each stage of its saves and, at the stage named, waits
// until the test lets it go on.
class SaveChildProcess {
public:
    ~SaveChildProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(120000);
        }
    }
    void start(const QString& connection, int saves, const QString& pauseAt = {})
    {
        m_process.start(QStringLiteral(VORNA_MOVEMENT_CHILD), {connection, QString::number(saves), pauseAt});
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
    // Lets the paused save go on and waits for the child's end; its exit code.
    int finish()
    {
        m_process.write("\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};
