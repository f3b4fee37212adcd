/*
 * Sets up the shared ground for movement tests. SetCompanyFormats writes the company's money and
 * number formats into the profile. MovementsTest builds on EngineTest: SetUp clears the profile,
 * writes those formats, sets a US English locale, makes the test session the application's session
 * and looks up the 'pcs' unit. Its helpers insert items, parties, movements, rows and codes with
 * plain SQL and return each new key. TearDown undoes SetUp in reverse order.
 */
#pragma once
#include "AppContext.h"
#include "DbFixture.h"
#include "ReadOk.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SerialCodes.h"
#include <QtCore/QLocale>

// The company's formats every movement test runs with: "€ 1,234.50" for
// money, "1,234.50" for numbers.
inline void SetCompanyFormats()
{
    Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("€"));
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
    Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
}

// An open database of either engine reached through the application's
// session, on a clean profile with the company formats above.
class MovementsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Clearing before the formats are written keeps profile values from an earlier test out of
        // this one.
        ClearProfile();
        SetCompanyFormats();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The code under test reaches the database through the application's session, so it sees
        // the rows these helpers insert.
        App().m_session = m_session;
        // Every item and row inserted below uses this unit id.
        m_pcs = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'pcs'")).toInt();
    }
    void TearDown() override
    {
        serialcodes::SetSerialCodesOpener({});
        // A transaction left open by a test is rolled back before the session is detached from the
        // application.
        if (m_session.isTransactionActive())
            m_session.abort();
        App().m_session = Session();
        QLocale::setDefault(QLocale::c());
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        // The largest key is taken as the id of the row just inserted, which holds only while keys
        // grow and nothing else inserts in between.
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
    int item(const QString& description, const char* price = "10", double giacInit = 0, bool imei = false)
    {
        // The code is the description in upper case, e.g. "Bolt" gives "BOLT". The price is read
        // from invariant text such as "1.2345", so the locale set in SetUp does not change it.
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Imei, GiacInit) "
                            "VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
             {description.toUpper(), description, m_pcs, Money::fromInvariantString(QString::fromLatin1(price)), 0.22,
              imei ? 1 : 0, giacInit});
        return lastId("Articoli", "IDArticolo");
    }
    int party(const QString& name, bool customer = true)
    {
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES (?, ?, 0)"), {name, customer ? 1 : 0});
        return lastId("CliFor", "IDCliFor");
    }
    int movement(int tipo, const char* date = "2026-03-02 10:00:00")
    {
        // Every movement gets the number '1/2026'; only the date and type vary.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES ('1/2026', ?, ?)"),
             {DateTime::fromSqlText(QString::fromLatin1(date)), tipo});
        return lastId("Movimenti", "IDMovimento");
    }
    int row(int idMovimento, int idArticolo, double qt, const char* price = "10")
    {
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                            "VALUES (?, ?, ?, ?, ?, 0.22, 0)"),
             {idMovimento, idArticolo, m_pcs, qt, Money::fromInvariantString(QString::fromLatin1(price))});
        return lastId("SottoMovimenti", "IDSottoMovimento");
    }
    int code(int idSottoMovimento, const QString& code, bool scaricato)
    {
        exec(QStringLiteral("INSERT INTO Imei (IDSottoMovimento, CodImei, Scaricato) VALUES (?, ?, ?)"),
             {idSottoMovimento, code, scaricato ? 1 : 0});
        return lastId("Imei", "IDImei");
    }
    // Every row of a table as text, in key order: two dumps compare equal
    // when the table holds the same rows.
    QString dump(const char* table, const char* key)
    {
        Command c(m_session);
        // EXPECT_TRUE records a failed query but goes on; the loop then adds nothing and the dump
        // is empty.
        EXPECT_TRUE(c.open(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(QLatin1String(table), QLatin1String(key))));
        QString out;
        for (bool r = c.moveFirst(); r; r = c.moveNext()) {
            // Columns count from 1. NULL is written as the word so it differs from empty text, and
            // '|' ends each column.
            for (int i = 1; i <= c.columnCount(); ++i)
                out += (c.isNull(i) ? QStringLiteral("NULL") : c.value(i).toString()) + u'|';
            out += u'\n';
        }
        return out;
    }
    int m_pcs = 0;
};
