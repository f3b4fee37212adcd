/*
 * Provides test helpers for the item tests. SetCompanyFormats writes the company's amount and
 * number formats into the profile. ItemsTest builds on EngineTest to give each test an open
 * database, hands its session to the application, and offers small inserts that return the new
 * row's id. The insert helpers read that id back with MAX over the key column, so they assume each
 * new row gets the highest key.
 */
#pragma once
#include "DbFixture.h"
#include "Got.h"
#include "AppContext.h"
#include "Profile.h"
#include "ProfileKeys.h"

// The company formats the item tests read amounts and percentages in:
// "$ 1,234.50" and "12.50%".
inline void SetCompanyFormats(int numberDecimals = 2)
{
    Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("$"));
    Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
    // Amounts always keep two decimals; only the number decimals follow the parameter, which is
    // what FormatMarkup's cases vary.
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
    Profile::writeInt(keys::Azienda, keys::NDecValNum, numberDecimals);
}

// An open database of either engine, reached through the application's
// session too, on a clean profile with the company formats.
class ItemsTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base opens the database first, so m_session is valid before it is handed to the
        // application below.
        EngineTest::SetUp();
        ClearProfile();
        SetCompanyFormats();
        App().m_session = m_session;
    }
    void TearDown() override
    {
        // Reset before the base tears the database down, so the application never keeps a session
        // to a closed database.
        App().m_session = Session();
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        // table and key are pasted into the SQL text, so they must be literal table and column
        // names.
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
    int item(const QString& code, const QString& barcode = {}, int idum = 0)
    {
        // An empty barcode, or an idum of 0 or less, is stored as NULL rather than as an empty
        // string or 0.
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre, IDUM) VALUES (?, ?, ?, ?)"),
             {code, QStringLiteral("Item ") + code,
              barcode.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(barcode),
              idum > 0 ? SqlParam(idum) : SqlParam::null(schema::ColKind::Int)});
        return lastId("Articoli", "IDArticolo");
    }
    // n items X1..Xn in one statement.
    void manyItems(int n)
    {
        // The recursive sequence always yields its first row, so an n of 1 or less still inserts
        // X1.
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione) WITH RECURSIVE seq(i) AS "
                            "(SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < %1) "
                            "SELECT 'X' || i, 'many' FROM seq").arg(n));
    }
    int unit(const QString& sigla, const QString& descrizione = {})
    {
        exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES (?, ?)"),
             {sigla, descrizione.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(descrizione)});
        return lastId("UnMis", "IDUM");
    }
    // A party: supplier (cliFor 0) or customer (1); operaio for a worker.
    int party(const QString& name, const QString& code = {}, int cliFor = 0, int operaio = 0)
    {
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice) VALUES (?, ?, ?, ?)"),
             {name, cliFor, operaio, code.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(code)});
        return lastId("CliFor", "IDCliFor");
    }
    int lookup(const char* table, const char* column, const QString& name)
    {
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(table), QLatin1String(column)), {name});
        // The id column is taken to be "ID" followed by the given column name.
        return scalar(QStringLiteral("SELECT MAX(ID%1) FROM %2")
                          .arg(QLatin1String(column), QLatin1String(table))).toInt();
    }
};
