/*
 * Provides the shared fixture for the order tests. OrdersFrame stands in for the main window and
 * records the messages the orders send it. OrdersTest opens a database, installs that frame and
 * the test session in the application context, writes the company formats and reader port to a
 * clean profile, and registers the items' totals routine. TearDown undoes these steps in reverse
 * order. The helpers insert parties, units, items, orders, order rows and movements with plain SQL
 * and return each new key.
 */
#pragma once
#include "AppContext.h"
#include "ArticoloTotals.h"
#include "DbFixture.h"
#include "../movements/ReadOk.h"
#include "ItemTotals.h"
#include "Messages.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QLocale>
#include <algorithm>
#include <vector>

// Stands for the main frame: records the private messages the orders send
// it and the items whose rows they ask the items list to read again (their
// figures stored already), answers the movements view's selection with
// `selectAnswer` and lends its reader's port (recording what each borrow
// asked).
class OrdersFrame : public CMsgTarget {
public:
    // Each message is appended to `sent` with its lParam. WM_UPDATE_ARTICOLI is expected to arrive
    // with wParam 1, and its lParam, when not zero, points to a vector of item ids that are copied
    // into `refreshed`. Any message not handled here returns 0.
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        sent.push_back({msg, lParam});
        if (msg == WM_UPDATE_ARTICOLI) {
            EXPECT_EQ(wParam, WPARAM(1)) << "the figures are stored by the order's own transaction";
            // A zero lParam means no item list, so nothing is recorded in `refreshed`, though the
            // message still appears in `sent`.
            if (lParam)
                for (int id : *reinterpret_cast<const std::vector<int>*>(lParam))
                    refreshed.push_back(id);
            return 1;
        }
        // Returns 1 by default. A test can set selectAnswer first to script the frame's answer to
        // the selection.
        if (msg == WM_SELECT_MOVIMENTO)
            return selectAnswer;
        if (msg == WM_BORROW_LETTORE) {
            borrowed.push_back(int(wParam));
            return 1;
        }
        return 0;
    }
    std::vector<int> items() const { return refreshed; }
    std::vector<std::pair<unsigned, LPARAM>> sent;
    std::vector<int> refreshed;
    LRESULT selectAnswer = 1;
    std::vector<int> borrowed;
};

// The company formats of the order tests: "$ 1,234.50", "1,234.50" and "12.50%".
inline void SetOrderFormats()
{
    Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("$"));
    Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
    Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
}

// An open database of either engine, reached through the application's
// session, on a clean profile with the company formats and a keyboard reader.
class OrdersTest : public EngineTest {
protected:
    // The profile is cleared before the formats and the "Keyboard" reader port are written, so no
    // setting from an earlier test survives. The en_US default locale makes Qt's own number
    // formatting match the company formats.
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        SetOrderFormats();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        App().m_session = m_session;
        App().m_pMainWnd = &frame;
        // The items subsystem's routine, as the shell registers it.
        itemtotals::SetUpdater([](const Session& s, const std::vector<int>& ids, QString* error) {
            for (int id : ids)
                if (!UpdateArticoloTotals(s, id, error))
                    return false;
            return true;
        });
    }
    void TearDown() override
    {
        // The application context's main window is cleared before `frame`, a member, is destroyed.
        // This keeps the context from pointing at a destroyed frame between tests.
        itemtotals::SetUpdater({});
        App().m_pMainWnd = nullptr;
        App().m_session = Session();
        QLocale::setDefault(QLocale::c());
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        // The new key is taken as the column's maximum, which is correct only while the helpers
        // insert one row at a time and keys grow with each insert.
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
    static SqlParam orNull(const QString& t)
    {
        // Empty text is stored as a typed NULL, not as an empty string.
        return t.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(t);
    }
    // A party: customer (cliFor 1) or supplier (0).
    int party(const QString& name, int cliFor = 0, const QString& code = {})
    {
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice) VALUES (?, ?, 0, ?)"),
             {name, cliFor, orNull(code)});
        return lastId("CliFor", "IDCliFor");
    }
    int unit(const QString& sigla)
    {
        // A unit code already stored is reused, so the same code passed twice gives the same IDUM
        // and inserts no duplicate row. Only a result above 0 counts as existing.
        const int existing = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = ?"), {sigla}).toInt();
        if (existing > 0)
            return existing;
        exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES (?, ?)"), {sigla, sigla});
        return lastId("UnMis", "IDUM");
    }
    // An item with its code, barcode, price, VAT, initial and minimum stock.
    struct Item {
        QString descrizione;
        QString matricola;
        QString codBarre;
        QString prezzo;        // "" for NULL
        double iva = -1;       // below 0 for NULL
        double giacInit = -1;  // below 0 for NULL
        double scortaMin = -1;
        // An empty sigla stores the item with a NULL unit. Otherwise the unit is looked up or
        // created while the parameters are built, before the item's own insert runs.
        QString sigla = QStringLiteral("pcs");
    };
    int item(const Item& i)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Descrizione, Matricola, CodBarre, Prezzo, Iva, GiacInit, ScortaMin, IDUM) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {i.descrizione, orNull(i.matricola), orNull(i.codBarre),
              i.prezzo.isEmpty() ? SqlParam::null(schema::ColKind::Currency) : SqlParam(Money::fromInvariantString(i.prezzo)),
              i.iva < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(i.iva),
              i.giacInit < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(i.giacInit),
              i.scortaMin < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(i.scortaMin),
              i.sigla.isEmpty() ? SqlParam::null(schema::ColKind::Int) : SqlParam(unit(i.sigla))});
        return lastId("Articoli", "IDArticolo");
    }
    // This shorthand item gets NULL VAT, stocks, code and barcode, and the "pcs" unit.
    int item(const QString& descrizione, const QString& prezzo = QStringLiteral("10"))
    {
        Item i;
        i.descrizione = descrizione;
        i.prezzo = prezzo;
        return item(i);
    }
    int order(bool customer, int idCliFor, const QString& numero = QStringLiteral("1/2026"),
              const char* date = "2026-03-04 10:00:00", int evaso = 0)
    {
        // A non-positive idCliFor stores no party. CliFor is 1 for a customer's order and 0 for a
        // supplier's.
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES (?, ?, ?, ?, ?)"),
             {numero, DateTime::fromSqlText(QString::fromLatin1(date)), idCliFor > 0 ? SqlParam(idCliFor) : SqlParam::null(schema::ColKind::Int),
              customer ? 1 : 0, evaso});
        return lastId("Ordini", "IDOrdine");
    }
    int orderRow(int idOrdine, int idArticolo, double qt, const QString& prezzo = QStringLiteral("10"),
                 double iva = 0.2, const QString& notes = {})
    {
        // Each row takes its item's own unit through the subquery, which is why idArticolo is
        // passed twice. A negative iva or an empty price stores NULL.
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva, Notes) "
                            "VALUES (?, ?, (SELECT IDUM FROM Articoli WHERE IDArticolo = ?), ?, ?, ?, ?)"),
             {idOrdine, idArticolo, idArticolo, qt,
              prezzo.isEmpty() ? SqlParam::null(schema::ColKind::Currency) : SqlParam(Money::fromInvariantString(prezzo)),
              iva < 0 ? SqlParam::null(schema::ColKind::Real) : SqlParam(iva), orNull(notes)});
        return lastId("SottoOrdini", "IDSottoOrdine");
    }
    // A movement of a type on a date with one row of an item.
    int movement(int tipo, int idArticolo, double qt, const QString& prezzo = QStringLiteral("10"), int idCliFor = 0,
                 const char* date = "2026-01-10 09:00:00")
    {
        // The movement gets the fixed number 'M' and a single row without a unit or VAT. Its
        // stored totals are left unset.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo) VALUES ('M', ?, ?, ?)"),
             {DateTime::fromSqlText(QString::fromLatin1(date)),
              idCliFor > 0 ? SqlParam(idCliFor) : SqlParam::null(schema::ColKind::Int), tipo});
        const int mov = lastId("Movimenti", "IDMovimento");
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo) VALUES (?, ?, ?, ?)"),
             {mov, idArticolo, qt,
              prezzo.isEmpty() ? SqlParam::null(schema::ColKind::Currency) : SqlParam(Money::fromInvariantString(prezzo))});
        return mov;
    }
    double ordinato(int idArticolo)
    {
        // An item with no ordered quantity stored reads 0.
        return scalar(QStringLiteral("SELECT COALESCE(Ordinato, 0) FROM Articoli WHERE IDArticolo = ?"), {idArticolo})
            .toDouble();
    }
    Money money(const QString& sql, const SqlParams& params = {}) { return sqlvalue::toMoney(scalar(sql, params)); }

    // OrdersFrame is installed as the application's main window in SetUp, so each message the
    // orders send reaches it.
    OrdersFrame frame;
};
