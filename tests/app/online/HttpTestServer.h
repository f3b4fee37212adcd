#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtNetwork/QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 inside the test process: answers GET
// requests from a table of paths and records every request it saw.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;      // path and query as sent
        QByteArray userAgent;
        QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
        QByteArray query() const { const int q = int(target.indexOf('?')); return q < 0 ? QByteArray() : target.mid(q + 1); }
        // A query value decoded as a PHP script decodes it ('+' is a blank).
        QString queryValue(const QByteArray& key) const;
        QList<QByteArray> queryKeys() const;
    };
    struct Response {
        int status = 200;
        QByteArray body;
    };

    HttpTestServer();
    QString baseUrl() const;
    void route(const QByteArray& path, int status, const QByteArray& body) { m_routes[path] = {status, body}; }
    QList<Request> requests;

private:
    void serve(QTcpSocket* socket);
    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
};
