/*
 * Builds the invoice tests' fixture on top of EngineTest's open database. SetUp clears the
 * profile, pins an English (United States) locale, writes the company's currency and number
 * formats, and hands the test's session to the application so that code under test reads the same
 * database. TearDown undoes these steps in reverse order. The insert helpers write rows with plain
 * SQL and return the new key as the largest key of the table. StoredRow and StoredHead read a
 * stored row or head back through ReadOk.
 */
#pragma once
#include "DateTime.h"
#include "DbFixture.h"
#include "InvoiceStore.h"
#include "../movements/ReadOk.h"
#include "LocaleProvider.h"
#include "AppContext.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <memory>

// An open database of either engine reached through the application's session,
// on a clean profile whose company formats are "€ 1,234.56" and "12.50".

// A stored invoice row and head by key into `out`; false when there is none.
// A read that fails fails the test.
inline bool StoredRow(const Session& s, int id, invoice::Row& out)
{
    const std::optional<invoice::Row> r = ReadOk(invoice::ReadRow(s, id));
    // When the key has no row, out keeps whatever it held before.
    if (r)
        out = *r;
    return r.has_value();
}
inline bool StoredHead(const Session& s, int id, invoice::Head& out)
{
    const std::optional<invoice::Head> h = ReadOk(invoice::ReadHead(s, id));
    if (h)
        out = *h;
    return h.has_value();
}

class InvoiceTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        // The pinned locale lasts as long as m_locale, and TearDown releases it before clearing
        // the profile.
        m_locale = std::make_unique<LocaleProvider::Pinned>(QLocale(QLocale::English, QLocale::UnitedStates));
        // The first four keys give the currency format and the three ending in Num give the plain
        // number format, each with two decimals, '.' for decimals and ',' for thousands.
        Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("€"));
        Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
        Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
        Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
        Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
        Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
        // Views and dialogs reach the database through App(), so they must hold the test's session
        // to see the rows the test inserts.
        App().m_session = m_session;
    }
    void TearDown() override
    {
        // A default Session replaces the test's one before the base fixture tears the database
        // down.
        App().m_session = Session();
        m_locale.reset();
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        // The newest key is taken as the table's maximum, which holds only while keys grow; the
        // table and column names are spliced into the SQL text rather than bound.
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
    // A customer (1) or supplier (0).
    int party(const QString& name, int cliFor = 1, const QString& code = {}, const QString& banca = {})
    {
        // An empty code or bank is stored as NULL text rather than as an empty string, and Operaio
        // is always 0.
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice, Banca) VALUES (?, ?, 0, ?, ?)"),
             {name, cliFor, code.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(code),
              banca.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(banca)});
        return lastId("CliFor", "IDCliFor");
    }
    int invoice(int tipo, const DateTime& date, int idCliFor = 0, const QString& numero = QStringLiteral("1/2024"))
    {
        // Without a party, IDCliFor is stored as 0 rather than NULL.
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, ?)"),
             {numero, date, idCliFor, tipo});
        return lastId("Fatture", "IDFattura");
    }
    // A row of an invoice; a negative rate is stored NULL.
    int row(int idFattura, const Money& prezzo, double iva, double inps, double ritAcc = 0,
            const QString& descrizione = QStringLiteral("Consulting"))
    {
        const auto rate = [](double r) { return r < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(r); };
        // An invalid Money, such as Money::null(), stores a NULL price.
        exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {idFattura, descrizione, prezzo.isValid() ? SqlParam(prezzo) : SqlParam::null(schema::ColKind::Currency),
              rate(iva), rate(inps), rate(ritAcc)});
        return lastId("SottoFatture", "IDSottoFattura");
    }
    // A stock movement, unbilled unless said otherwise.
    int movement(int idCliFor, int tipo, const DateTime& date, const QString& numero = QStringLiteral("5/2024"),
                 int contabilizzato = 0)
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) VALUES (?, ?, ?, ?, ?)"),
             {numero, date, idCliFor, tipo, contabilizzato});
        return lastId("Movimenti", "IDMovimento");
    }
    void movementRow(int mov, const Money& prezzo, double qt, double sconto = -1, double iva = 0.2)
    {
        // Every movement row points at article 1; a negative discount is stored NULL, while the
        // VAT rate is always bound as given.
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Sconto, Iva) "
                            "VALUES (?, 1, ?, ?, ?, ?)"),
             {mov, qt, prezzo, sconto < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(sconto), iva});
    }
    static Money money(double v) { return Money::fromDouble(v); }

    std::unique_ptr<LocaleProvider::Pinned> m_locale;
};
