/*
 * Runs vsftpd as a child process on the loopback address for FTP tests, serving the files that
 * put() writes under root() in a temporary directory. start() picks a control port and a passive
 * port range, writes a configuration file, launches the program and polls until it sends its
 * greeting. It retries the whole sequence up to five times. The destructor stops the process,
 * first politely and then by force.
 */
#include "FtpTestServer.h"
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {
// Binding port 0 lets the system choose a free port. The port is released when the listener is
// destroyed, so another process can take it before vsftpd binds, which is why start() retries.
// Returns 0 when no port could be bound.
int freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}
}

FtpTestServer::FtpTestServer(int maxRate) : m_maxRate(maxRate)
{
    // The root is created at construction so put() works before start().
    QDir().mkpath(root());
}

FtpTestServer::~FtpTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // After a 3 s grace period, the process is killed.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool FtpTestServer::put(const QString& name, const QByteArray& content) const
{
    QFile f(root() + u'/' + name);
    // True only when the file opened and every byte was written. An existing file of that name is
    // replaced.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool FtpTestServer::start(QString* why)
{
    // Only these sbin directories are searched, not PATH.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("vsftpd"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
    if (exe.isEmpty()) {
        *why = QStringLiteral("vsftpd is not installed (scripts/install-deps.sh --test installs it)");
        return false;
    }
    QString lastError;
    // A port taken by a parallel test between choosing and binding: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        // A small range for the data connections, so that a port another
        // parallel test took in the meantime does not fail a transfer.
        const int pasv = std::min(freePort(), 65535 - 32);
        const QString conf = m_dir.path() + QStringLiteral("/vsftpd.conf");
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *why = QStringLiteral("cannot write the vsftpd configuration");
            return false;
        }
        QString text = QStringLiteral(
            "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
            "run_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
            "no_anon_password=YES\nanon_root=%2\nwrite_enable=NO\n"
            "pasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port=%3\npasv_max_port=%5\n"
            "seccomp_sandbox=NO\nxferlog_enable=NO\ncheck_shell=NO\n"
            "vsftpd_log_file=%4/vsftpd.log\n").arg(m_port).arg(root()).arg(pasv).arg(m_dir.path()).arg(pasv + 32);
        if (m_maxRate > 0)
            text += QStringLiteral("anon_max_rate=%1\n").arg(m_maxRate);
        f.write(text.toUtf8());
        f.close();
        QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner);

        // Merged channels let the readAll() below report stderr and stdout together as the failure
        // reason.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(exe, {conf});
        if (!m_process.waitForStarted(5000)) {
            *why = QStringLiteral("vsftpd did not start: ") + m_process.errorString();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // Polls for up to 60 s, and stops at once if the process exits. Each probe allows 200 ms
        // to connect and 2 s for the FTP ready code 220.
        while (clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(200) && probe.waitForReadyRead(2000)
                && probe.readAll().startsWith("220"))
                return true;
            QThread::msleep(50);
        }
        // The output is read before killing, so the last attempt's reason survives into the error
        // text.
        lastError = QString::fromLocal8Bit(m_process.readAll()).trimmed();
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    *why = QStringLiteral("vsftpd did not answer on 127.0.0.1: ") + lastError;
    return false;
}
