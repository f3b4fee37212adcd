#pragma once
#include "Schema.h"
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

// A "Key=Value;" connection string. Values that hold ';', '=', quotes or
// surrounding blanks are written in double quotes (inner ones doubled), so no
// value can add or change a key.
class ConnectionString {
public:
    ConnectionString() = default;
    // Unbalanced quotes or an item without '=' make ok false.
    static ConnectionString parse(const QString& text, bool* ok = nullptr);

    QString value(const QString& key) const;   // keys compare without case
    bool contains(const QString& key) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    QString toString() const;

    QString provider() const { return value(QStringLiteral("Provider")); }
    // SQLite when the parsed provider says so; every other provider is a server.
    Dialect dialect() const;

    static QString sqlite(const QString& file);
    static QString postgres(const QString& host, int port, const QString& database,
                            const QString& user, const QString& password);

private:
    QList<QPair<QString, QString>> m_items;
};

Dialect DialectOf(const QString& connectionString);

// A saved connection's password lives in the secret store, never in the
// settings: protect() takes it out (and marks the string), unprotect() puts it
// back. A string saved without the mark is used as it is.
QString ProtectConnectionString(const QString& cs, const QString& secretName);
QString UnprotectConnectionString(const QString& stored, const QString& secretName);
