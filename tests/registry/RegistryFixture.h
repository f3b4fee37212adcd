/*
 * Base for the registry tests: an open database of the engine under test through EngineTest, with
 * the application's session pointed at it, the profile cleared and the default locale set to US
 * English so formatted texts are fixed. TearDown undoes these in reverse order before EngineTest's
 * own teardown. The insert helpers write rows with plain SQL, storing empty codes as typed NULLs,
 * and return the new key read back as the table's MAX.
 */
#pragma once
#include "DateTime.h"
#include "DbFixture.h"
#include "AppContext.h"
#include <QtCore/QLocale>

// The value of a read that must go through; a failure fails the test with
// what it met.
template <class T>
T ReadOk(const Fetched<T>& read)
{
    // A failed read records a non-fatal failure and returns a default T, so the test goes on and
    // may fail further.
    if (read.failed()) {
        ADD_FAILURE() << "the read failed: " << read.error().reason.toStdString();
        return T{};
    }
    return *read;
}

// An open database of either engine that the registry reaches through the
// application's session, on a clean profile.
class RegistryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Code that reaches the database through App() uses the test's own session.
        App().m_session = m_session;
    }
    void TearDown() override
    {
        // Cleared before EngineTest tears the database down, so nothing holds the session
        // afterwards.
        App().m_session = Session();
        QLocale::setDefault(QLocale::c());
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        // Assumes the row just inserted holds the greatest key; a table with no rows gives 0.
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    // A party: customer (cliFor 1), supplier (0); operaio for a worker.
    int party(const QString& name, int cliFor = 1, const QString& code = {}, int operaio = 0)
    {
        // An empty code is written as a typed NULL, never as an empty string.
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice) VALUES (?, ?, ?, ?)"),
             {name, cliFor, operaio, code.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(code)});
        return lastId("CliFor", "IDCliFor");
    }
    int movement(int idCliFor, int tipo, const char* date, const QString& numero = QStringLiteral("1/2026"))
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, ?)"),
             {numero, DateTime::fromSqlText(QString::fromLatin1(date)), idCliFor, tipo});
        return lastId("Movimenti", "IDMovimento");
    }
    void movementRow(int mov, int item, double qt)
    {
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (?, ?, ?)"), {mov, item, qt});
    }
    int item(const QString& description, const QString& code = {}, int idum = 0)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM) VALUES (?, ?, ?)"),
             {code.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(code), description,
              idum > 0 ? SqlParam(idum) : SqlParam::null(schema::ColKind::Int)});
        return lastId("Articoli", "IDArticolo");
    }
    int unit(const QString& sigla)
    {
        exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES (?, ?)"), {sigla, sigla});
        return lastId("UnMis", "IDUM");
    }
    // Returns the query's first value as an int, whatever the query selects.
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
};
