/*
 * Builds the connection strings of the program's two modes through ConnectionString, proves that a
 * database belongs to the program, and reaches a server's maintenance database to list the
 * databases there. The proof runs each probe statement with a filter that is never true, so only
 * the tables' and columns' existence is tested. prove and listDatabases open and own their data
 * source and session, while openServer leaves both open for its caller.
 */
#include "ConnData.h"

namespace conndata {

QString fileString(const QString& path)
{
    return ConnectionString::sqlite(path);
}

QString serverString(const ServerLogin& login, const QString& database)
{
    return ConnectionString::postgres(login.host, login.port, database, login.user, login.password);
}

const QStringList& probeStatements()
{
    static const QStringList statements = {
        QStringLiteral("SELECT IDCliFor, Web, PartIva FROM CliFor"),
        QStringLiteral("SELECT IDMovimento, IDUM, Qt FROM SottoMovimenti"),
        QStringLiteral("SELECT IDUM, Sigla FROM UnMis"),
    };
    return statements;
}

bool probe(const Session& session, QString* error)
{
    for (const QString& sql : probeStatements()) {
        Command c(session);
        // No row is needed: the statement proves the tables and columns exist.
        if (!c.open(sql + QStringLiteral(" WHERE 1 = 0"))) {
            if (error)
                *error = c.lastError();
            return false;
        }
    }
    return true;
}

// OpenFailed covers both a string the data source refuses and a session that will not open on it;
// in both cases the error text comes from the data source. The session is closed before its data
// source.
Proof prove(const QString& cs, QString* error)
{
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(cs)) {
        if (error)
            *error = ds.lastError();
        return Proof::OpenFailed;
    }
    if (!s.open(ds)) {
        if (error)
            *error = ds.lastError();
        return Proof::OpenFailed;
    }
    const bool ok = probe(s, error);
    s.close();
    ds.close();
    return ok ? Proof::Ok : Proof::ProbeFailed;
}

// Each failed attempt closes the data source before the next one. The first failure's text is the
// one reported, not template1's.
bool openServer(const ServerLogin& login, DataSource& ds, Session& session, QString* error)
{
    // "postgres" is there on every server; template1 when a site removed it.
    QString firstError;
    for (const char* db : {"postgres", "template1"}) {
        if (ds.openFromInitializationString(serverString(login, QLatin1String(db))) && session.open(ds))
            return true;
        if (firstError.isEmpty())
            firstError = ds.lastError();
        ds.close();
    }
    if (error)
        *error = firstError;
    return false;
}

// The list is cleared first, so any failure leaves it empty. Ordinals start at 1, and a NULL name
// is added as an empty string.
bool listDatabases(const ServerLogin& login, QStringList* names, QString* error)
{
    names->clear();
    DataSource ds;
    Session s;
    if (!openServer(login, ds, s, error))
        return false;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                               "ORDER BY datname"))) {
        if (error)
            *error = c.lastError();
        return false;
    }
    for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
        names->append(c.textValue(1).value_or(QString()));
    return true;
}

}
