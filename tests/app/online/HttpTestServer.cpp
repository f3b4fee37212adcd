/*
 * An HTTP server inside the test process, listening on an ephemeral loopback port. Each new
 * connection's readyRead calls serve(), which buffers the bytes per socket until the header ends.
 * serve() then parses the request line and the User-Agent header, appends the request to the
 * requests list, answers from the route table (404 for unknown paths) and closes the connection.
 * The Request helpers split the target at the first "?" into path and query, which the decoders
 * below read.
 */
#include "HttpTestServer.h"
#include <QtCore/QUrl>
#include <QtNetwork/QTcpSocket>
#include <gtest/gtest.h>

// Returns the first matching key's value. "+" becomes a blank before percent-decoding, so an
// encoded "%2B" still ends as "+": "a+b%2Bc" gives "a b+c". A missing key gives an empty string.
QString HttpTestServer::Request::queryValue(const QByteArray& key) const
{
    for (const QByteArray& pair : query().split('&')) {
        const int eq = int(pair.indexOf('='));
        if (eq >= 0 && pair.left(eq) == key) {
            QByteArray v = pair.mid(eq + 1);
            v.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
        }
    }
    return {};
}

// Keys in sent order. A pair without "=" counts whole as its key.
QList<QByteArray> HttpTestServer::Request::queryKeys() const
{
    QList<QByteArray> keys;
    for (const QByteArray& pair : query().split('&'))
        keys << pair.left(pair.indexOf('=') < 0 ? pair.size() : pair.indexOf('='));
    return keys;
}

HttpTestServer::HttpTestServer()
{
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)) << "test HTTP server cannot listen";
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            // Parented to the server so sockets are deleted with it.
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        }
    });
}

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HttpTestServer::serve(QTcpSocket* s)
{
    // Headers can arrive across several readyRead calls, so partial data waits in a socket
    // property.
    QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
    const int end = int(buffer.indexOf("\r\n\r\n"));
    if (end < 0) {
        s->setProperty("buffer", buffer);
        return;
    }
    // Only the header lines are parsed, and any body is ignored.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request req;
    req.method = first.value(0);
    req.target = first.value(1);
    for (const QByteArray& l : lines) {
        // Header names match case-insensitively, and mid(11) skips the 11 characters of
        // "user-agent:".
        if (l.toLower().startsWith("user-agent:"))
            req.userAgent = l.mid(11).trimmed();
    }
    requests << req;
    // Routes match the path alone, so queries never affect the lookup.
    const Response r = m_routes.value(req.path(), Response{404, "not found"});
    // The reason text is " OK" below 400 and " Error" otherwise. "Connection: close" together with
    // the disconnect makes every request use its own connection.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Error")
                     + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(r.body.size())
                     + "\r\nConnection: close\r\n\r\n" + r.body;
    s->write(out);
    s->disconnectFromHost();
}
