// Every writer of an amount, handed one it cannot store, refuses it whole:
// nothing is written (never a NULL that every total would count as zero),
// and what the failure is told as is the limits message.
#include "ArticoloStore.h"
#include "DocumentStore.h"
#include "InvoiceDocument.h"
#include "InvoiceStore.h"
#include "MovementsFixture.h"
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "OrdineEditor.h"
#include "OrdineStore.h"
#include "QuickChange.h"
#include "RowLimits.h"
#include <gtest/gtest.h>

namespace {
const QString kLimits = QStringLiteral("An amount is beyond the largest the program can store.");

Money money(const char* text)
{
    return Money::fromInvariantString(QString::fromLatin1(text));
}

class AmountWritersTest : public MovementsTest {
protected:
    // What every writer below may touch.
    QString stored()
    {
        return dump("SottoMovimenti", "IDSottoMovimento") + dump("SottoFatture", "IDSottoFattura")
            + dump("SottoOrdini", "IDSottoOrdine") + dump("Articoli", "IDArticolo");
    }
};

// An invalid amount (what an overflowed computation gives) and the largest
// storable one plus one unit, either sign, through every writer.
TEST_P(AmountWritersTest, EveryWriterRefusesAnAmountItCannotStoreAndStoresNothing)
{
    const int bolt = item(QStringLiteral("Bolt"));
    const int movRow = row(0, bolt, 1);
    invoice::Row inv;
    inv.descrizione = QStringLiteral("Consulting");
    inv.prezzo = money("10");
    inv.iva = 0.22;
    inv.id = invoice::InsertRow(m_session, inv);
    ordini::OrdRow ord;
    ord.idArticolo = bolt;
    ord.idUM = m_pcs;
    ord.qt = 1;
    ord.prezzo = money("10");
    ord.id = ordini::InsertRow(m_session, ord);
    ASSERT_GT(inv.id, 0);
    ASSERT_GT(ord.id, 0);
    movimenti::MovRow mov;
    mov.id = movRow;
    mov.idArticolo = bolt;
    mov.idUM = m_pcs;
    mov.qt = 1;
    const auto read = ReadOk(articoli::Read(m_session, bolt));
    ASSERT_TRUE(read.has_value());
    const articoli::ArticoloRecord art = *read;

    // Each writes the amount where its row holds a price; the error text it
    // keeps, where it keeps one.
    struct Writer {
        const char* name;
        std::function<bool(const Money&, QString&)> write;
    };
    const Writer writers[] = {
        {"movement row insert",
         [&](const Money& m, QString& error) {
             movimenti::RowWriter w(m_session);
             movimenti::MovRow r = mov;
             r.prezzo = m;
             const bool ok = w.insert(r) > 0;
             error = w.lastError();
             return ok;
         }},
        {"movement row update",
         [&](const Money& m, QString& error) {
             movimenti::RowWriter w(m_session);
             movimenti::MovRow r = mov;
             r.prezzo = m;
             const bool ok = w.update(r);
             error = w.lastError();
             return ok;
         }},
        {"movement row price",
         [&](const Money& m, QString&) { return movimenti::UpdateRowPrice(m_session, movRow, m); }},
        {"invoice row insert",
         [&](const Money& m, QString&) {
             invoice::Row r = inv;
             r.prezzo = m;
             return invoice::InsertRow(m_session, r) > 0;
         }},
        {"invoice row update",
         [&](const Money& m, QString&) {
             invoice::Row r = inv;
             r.prezzo = m;
             return invoice::UpdateRow(m_session, r);
         }},
        {"order row insert",
         [&](const Money& m, QString&) {
             ordini::OrdRow r = ord;
             r.prezzo = m;
             return ordini::InsertRow(m_session, r) > 0;
         }},
        {"order row update",
         [&](const Money& m, QString&) {
             ordini::OrdRow r = ord;
             r.prezzo = m;
             return ordini::UpdateRow(m_session, r);
         }},
        {"item save",
         [&](const Money& m, QString&) {
             articoli::ArticoloRecord a = art;
             a.Prezzo = m;
             return articoli::Save(m_session, bolt, a) > 0;
         }},
        {"new item",
         [&](const Money& m, QString&) {
             articoli::ArticoloRecord a = art;
             a.Matricola = QStringLiteral("NEW");
             a.Prezzo = m;
             return articoli::Save(m_session, 0, a) > 0;
         }},
    };
    const Money beyond = Money::fromUnits(Money::kMaxStoredUnits + 1);
    const QString before = stored();
    for (const Money& m : {Money::invalid(), beyond, -beyond}) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + " " + (m.isValid() ? m.toInvariantString().toStdString() : "invalid"));
            // What an earlier failure left is not what this one is told as.
            EXPECT_FALSE(Command(m_session).execute(QStringLiteral("SELECT NoSuchColumn FROM UnMis")));
            QString error;
            EXPECT_FALSE(w.write(m, error));
            if (!error.isEmpty()) {
                EXPECT_EQ(error, kLimits);
            }
            EXPECT_EQ(DatabaseFailureText(QStringLiteral("usual")), kLimits);
            EXPECT_EQ(stored(), before);
        }
    }
    // The largest itself is stored by each, to the unit.
    const Money largest = rowlimits::LargestAmount();
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_TRUE(w.write(largest, error)) << error.toStdString();
    }
    Command c(m_session);
    ASSERT_TRUE(c.open(QStringLiteral("SELECT Prezzo FROM SottoFatture UNION ALL SELECT Prezzo FROM SottoOrdini "
                                      "UNION ALL SELECT Prezzo FROM SottoMovimenti "
                                      "UNION ALL SELECT Prezzo FROM Articoli")));
    int prices = 0;
    for (bool r = c.moveFirst(); r; r = c.moveNext(), ++prices)
        EXPECT_EQ(c.moneyValue(1), largest);
    EXPECT_EQ(prices, 8);   // the four rows written first and one inserted by each insert
}

// A change of every item's price of a group: a fixed price past the largest
// (the nearest a typed figure gets to one unit past it), or an increase that
// takes an item there, is refused whole.
TEST_P(AmountWritersTest, ABulkPriceChangeRefusesAPriceItCannotStore)
{
    exec(QStringLiteral("INSERT INTO Categorie (Categoria) VALUES ('Tools')"));
    const int category = lastId("Categorie", "IDCategoria");
    const int top = item(QStringLiteral("Top"));
    exec(QStringLiteral("UPDATE Articoli SET IDCategoria = ?, Prezzo = ? WHERE IDArticolo = ?"),
         {category, rowlimits::LargestAmount(), top});
    const QString before = stored();
    quickchange::Change fixed;
    fixed.what = quickchange::Price;
    fixed.operation = quickchange::Fixed;
    fixed.value = rowlimits::LargestAmount().toDouble() + 0.0001;
    fixed.group = quickchange::Category;
    fixed.idValue = category;
    quickchange::Change raise = fixed;
    raise.operation = quickchange::Increase;
    raise.value = 0.0001;
    for (const quickchange::Change& c : {fixed, raise}) {
        SCOPED_TRACE(c.operation);
        EXPECT_NE(quickchange::Apply(m_session, c).status, quickchange::Outcome::Done);
        EXPECT_EQ(stored(), before);
    }
}

// A new exchange rate whose restated prices pass the largest amount (beyond
// the money type, or only beyond what the database stores to the unit), or
// under which a row's amount, its total with VAT or the document's total
// would, though every price fits: each editor refuses it whole, every row
// and the currency stay as they were, and the message names the limit.
TEST_P(AmountWritersTest, EveryEditorsCurrencyChangeRefusesWholeAnAmountItCannotStore)
{
    const int bolt = item(QStringLiteral("Bolt"));
    struct Case {
        const char* price;
        double qt;
        double vat;
        int rows;   // of that price, after a small one
        double rate;
    };
    const Case cases[] = {
        {"500000000000", 1, 0, 1, 0.000001},
        {"900000000000", 1, 0, 1, 0.0001},
        {"5000000", 1, 0, 1, 0.000001},
        {"300000000000", 3, 0, 1, 0.99},     // the row's amount: 909,090,909,090.90
        {"250000000000", 3, 0.2, 1, 0.99},   // its total with VAT
        {"300000000000", 1, 0, 3, 0.99},     // the document's total
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.price) + " x " + std::to_string(k.qt) + " VAT " + std::to_string(k.vat) + " in "
                     + std::to_string(k.rows) + " rows at " + std::to_string(k.rate));
        DocumentCurrency next;
        next.valCambio = k.rate;
        // Movement rows: a small one, then those to restate.
        std::vector<int> movRows = {row(0, bolt, 1, "10")};
        for (int i = 0; i < k.rows; ++i) {
            movRows.push_back(row(0, bolt, k.qt, k.price));
            exec(QStringLiteral("UPDATE SottoMovimenti SET Iva = ? WHERE IDSottoMovimento = ?"),
                 {k.vat, movRows.back()});
        }
        movimenti::MovimentoEditor movement(m_session, movimenti::Carico);
        ASSERT_TRUE(movement.loadRows(movRows).ok());
        // Order rows.
        std::vector<int> ordRows;
        for (int i = 0; i <= k.rows; ++i) {
            ordini::OrdRow r;
            r.idArticolo = bolt;
            r.idUM = m_pcs;
            r.qt = i == 0 ? 1 : k.qt;
            r.iva = i == 0 ? 0 : k.vat;
            r.prezzo = money(i == 0 ? "10" : k.price);
            ordRows.push_back(ordini::InsertRow(m_session, r));
        }
        ordini::OrdineEditor order(m_session, {});
        ASSERT_TRUE(order.loadRows(ordRows).ok());
        // Invoice rows, which have no quantity: a row for each piece.
        std::vector<int> invRows;
        InvoiceDocument invoiceDoc(m_session, 0, &invRows);
        for (int i = 0; i <= k.rows * int(k.qt); ++i) {
            InvoiceDocument::RowText t;
            t.descrizione = QStringLiteral("Work");
            t.price = QString::fromLatin1(i == 0 ? "10" : k.price);
            t.iva = QStringLiteral("%1%").arg(i == 0 ? 0 : k.vat * 100);
            ASSERT_EQ(invoiceDoc.insertRow(t), InvoiceDocument::RowError::None);
        }
        const invoice::Amounts totals = invoiceDoc.totals();

        const QString before = stored();
        EXPECT_EQ(movement.restatePrices(1, k.rate), docstore::Restate::Beyond);
        EXPECT_EQ(order.changeCurrency(next, false), docstore::Restate::Beyond);
        EXPECT_EQ(invoiceDoc.changeCurrency(next, false), InvoiceDocument::CurrencyResult::Beyond);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(movement.row(movRows[1])->prezzo, money(k.price));
        EXPECT_EQ(order.row(ordRows[1])->prezzo, money(k.price));
        EXPECT_DOUBLE_EQ(order.currency().valCambio, 1.0);
        EXPECT_DOUBLE_EQ(invoiceDoc.rate(), 1.0);
        EXPECT_EQ(invoiceDoc.totals().total(), totals.total());
    }
    // Just within, the change is made.
    std::vector<int> movRows = {row(0, bolt, 3, "300000000000")};
    exec(QStringLiteral("UPDATE SottoMovimenti SET Iva = 0 WHERE IDSottoMovimento = ?"), {movRows[0]});
    movimenti::MovimentoEditor movement(m_session, movimenti::Carico);
    ASSERT_TRUE(movement.loadRows(movRows).ok());
    EXPECT_EQ(movement.restatePrices(1, 0.9999), docstore::Restate::Done);
    EXPECT_GT(movement.row(movRows[0])->prezzo, money("300000000000"));
    DocumentCurrency shown;
    shown.simbVal = QStringLiteral("$");
    shown.decVal = 2;
    EXPECT_EQ(docstore::RestateRefusal(docstore::Restate::Beyond, shown),
              QStringLiteral("In the new currency a price, a row's amount or the document's total would pass the "
                             "largest amount the program can store, $ 900,719,925,474.10: "
                             "the currency was not changed."));
}

VORNA_INSTANTIATE_ENGINES(AmountWritersTest);
}
