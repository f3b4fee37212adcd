#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <QtCore/QStringList>

// What the connection-data dialog and command need without a window: the
// strings of its two modes, the proof that a database is one of ours, and the
// server's list of databases.
namespace conndata {

inline constexpr int kDefaultPort = 5432;

// A PostgreSQL server as the dialog names it. Empty user and password leave
// the login to the server's default authentication (the system user, by the
// server's peer or trust rules).
struct ServerLogin {
    QString host;
    int port = 0;   // 0: the driver's default
    QString user;
    QString password;
    bool defaultAuthentication() const { return user.isEmpty() && password.isEmpty(); }
};

QString fileString(const QString& path);
QString serverString(const ServerLogin& login, const QString& database);

// The three statements that only a database of this program answers.
const QStringList& probeStatements();
// Runs them on an open session; the first failure ends with its error text.
bool probe(const Session& session, QString* error = nullptr);

enum class Proof { Ok, OpenFailed, ProbeFailed };
// Opens the string on its own data source, probes it and closes it again.
Proof prove(const QString& connectionString, QString* error = nullptr);

// Opens the server's maintenance database (where databases are listed and made).
bool openServer(const ServerLogin& login, DataSource& ds, Session& session, QString* error);
// The server's databases that accept connections, by name.
bool listDatabases(const ServerLogin& login, QStringList* names, QString* error);

}
