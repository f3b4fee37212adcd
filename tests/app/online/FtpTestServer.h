#pragma once
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// Debian's vsftpd on a loopback port, anonymous logins only, serving the
// files put in root(). Runs as the launching user in the foreground and is
// ended with the object.
class FtpTestServer {
public:
    // maxRate: bytes per second per transfer, 0 for no limit.
    explicit FtpTestServer(int maxRate = 0);
    ~FtpTestServer();
    // False with the reason when the server cannot be started.
    bool start(QString* why);
    int port() const { return m_port; }
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    bool put(const QString& name, const QByteArray& content) const;

private:
    int m_maxRate;
    int m_port = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
};
