#include "BilledSales.h"
#include "DocumentStore.h"
#include "InvoiceDocument.h"
#include "InvoiceFixture.h"
#include "InvoiceStore.h"
#include "Strings.h"
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <latch>
#include <mutex>
#include <span>
#include <thread>

using namespace invoice;

TEST(InvoiceRules, EveryRowFollowsOneTaxRule)
{
    struct Case { double price; double iva, inps, ritAcc; double tax, other, totalTax, total; };
    const Case cases[] = {
        // The VAT is taken on the price plus the other tax; the withholding on
        // the same base and deducted from the total.
        {100, 0.20, 0.04, 0, 20.80, 4, 24.80, 124.80},
        {100, 0.20, 0.04, 0.20, 20.80, 4, 24.80, 104},
        {100, 0.10, 0, 0, 10, 0, 10, 110},
        {33.33, 0.22, 0.04, 0, 7.6259, 1.3332, 8.9591, 42.2891},   // rounded to four decimals on each product
        {100, -1, -1, -1, 0, 0, 0, 100},                           // NULL rates add nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const auto opt = [](double r) { return r < 0 ? std::nullopt : std::optional<double>(r); };
        const Amounts a = RowAmounts(Money::fromDouble(c.price), opt(c.iva), opt(c.inps), opt(c.ritAcc));
        EXPECT_EQ(a.price, Money::fromDouble(c.price));
        EXPECT_EQ(a.tax, Money::fromDouble(c.tax));
        EXPECT_EQ(a.otherTax, Money::fromDouble(c.other));
        EXPECT_EQ(a.totalTax(), Money::fromDouble(c.totalTax));
        EXPECT_EQ(a.total(), Money::fromDouble(c.total));
    }
}

TEST(InvoiceRules, ThePreviousMonthHasItsRealLength)
{
    struct Case { QDate invoice; QDate first; QDate last; };
    const Case cases[] = {
        {QDate(2025, 1, 15), QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {QDate(2024, 3, 31), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2023, 3, 1), QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {QDate(2100, 3, 10), QDate(2100, 2, 1), QDate(2100, 2, 28)},   // divisible by 4, not a leap year
        {QDate(2000, 3, 10), QDate(2000, 2, 1), QDate(2000, 2, 29)},
        {QDate(2024, 5, 31), QDate(2024, 4, 1), QDate(2024, 4, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invoice.toString(Qt::ISODate).toStdString());
        const Period p = PreviousMonth(c.invoice);
        EXPECT_EQ(p.begin, DateTime::fromDate(c.first));
        EXPECT_EQ(p.end, DateTime::fromDate(c.last, QTime(23, 59, 59)));
    }
}

TEST(InvoiceRules, NumbersCompareAsWholeNumbersOfAnyLength)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        {"1/2016", "9/2015", -1},    // 12016 < 92015
        {"12/2015", "3/2016", 1},    // 122015 > 32016
        {"10/2015", "9/2015", 1},
        {"0004/2015", "4/2015", 0},
        {"123456789012345678901234/2015", "923456789012345678901234/2015", -1},   // far past 64 bits
        {"99999999999999999999", "100000000000000000000", -1},
        {"0/2015", "1/2015", -1},
        {"0", "1", -1},
        {"00", "0", 0},
        {"", "1/2015", -1},          // no digits sorts first
        {"A", "B", 0},               // both without digits: their (empty) digit texts are equal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
        EXPECT_EQ(CompareNumbers(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected);
    }
}

class InvoiceStoreTest : public InvoiceTest {
protected:
    // The editor's save of invoice id, in the caller's transaction: the rows
    // given and one new at the price. The save's outcome, and whether the new
    // row was refused as busy.
    static std::pair<SaveResult, bool> editAdding(Session& s, int id, std::vector<int> rows, const Money& price)
    {
        Head h;
        Row added;
        added.prezzo = price;
        const int r = StoredHead(s, id, h) ? InsertRow(s, added) : 0;
        if (r <= 0)
            return std::make_pair(SaveResult{}, LastFailureWasBusy());
        rows.push_back(r);
        return std::make_pair(SaveInvoice(s, h, rows), false);
    }
};

TEST_P(InvoiceStoreTest, NumbersCountTheirOwnKindOverTheWholeYear)
{
    const int c = party(QStringLiteral("Rossi"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Sale, QDate(2024, 6, 1))), QStringLiteral("1/2024"));
    invoice(Purchase, DateTime(2024, 2, 1), c);
    invoice(Purchase, DateTime(2024, 2, 2), c);
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Sale, QDate(2024, 6, 1))), QStringLiteral("1/2024"));
    invoice(Sale, DateTime(2024, 1, 1), c);                   // the first moment of the year
    invoice(Sale, DateTime(2024, 12, 31, 18, 30, 0), c);      // late on the last day counts too
    invoice(Sale, DateTime(2023, 12, 31, 23, 59, 59), c);
    invoice(Sale, DateTime(2025, 1, 1), c);
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Sale, QDate(2024, 12, 31))), QStringLiteral("3/2024"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Purchase, QDate(2024, 1, 1))), QStringLiteral("3/2024"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Sale, QDate(2025, 1, 1))), QStringLiteral("2/2025"));
}

TEST_P(InvoiceStoreTest, ANumberIsNeverProposedAgainAfterADelete)
{
    const int c = party(QStringLiteral("Rossi"));
    invoice(Sale, DateTime(2026, 1, 1), c, QStringLiteral("1/2026"));
    const int second = invoice(Sale, DateTime(2026, 3, 1), c, QStringLiteral("2/2026"));
    invoice(Sale, DateTime(2026, 12, 31, 23, 59, 59), c, QStringLiteral("3/2026"));
    invoice(Sale, DateTime(2027, 1, 1), c, QStringLiteral("8/2026"));        // another year's invoice
    invoice(Purchase, DateTime(2026, 5, 1), c, QStringLiteral("7/2026"));    // another kind
    ASSERT_TRUE(DeleteInvoice(m_session, second));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Sale, QDate(2026, 6, 1))), QStringLiteral("4/2026"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Purchase, QDate(2026, 6, 1))), QStringLiteral("8/2026"));
}

TEST_P(InvoiceStoreTest, SavingWritesTheHeadAndLinksTheRowsStillThere)
{
    const int c = party(QStringLiteral("Rossi"));
    const int r1 = row(0, money(100), 0.2, 0.04);
    const int gone = row(0, money(50), 0.2, 0);
    const int r2 = row(0, Money::null(), 0.2, 0);   // no price: linked, not summed
    exec(QStringLiteral("DELETE FROM SottoFatture WHERE IDSottoFattura = ?"), {gone});

    Head h;
    h.numero = QStringLiteral("7/2024");
    h.data = DateTime(2024, 5, 6, 10, 11, 12);
    h.idCliFor = c;
    h.banca = QStringLiteral("Banca Uno");
    h.currency.decVal = 0;      // a currency without decimals
    h.currency.decNum = -1;     // company setting
    h.currency.simbVal = QStringLiteral("¥");
    h.currency.valCambio = 150;
    const SaveResult r = SaveInvoice(m_session, h, {r1, gone, r2});
    ASSERT_EQ(r.status, SaveResult::Saved);
    ASSERT_GT(h.id, 0);
    EXPECT_EQ(r.sums.total(), money(124.80));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {h.id}), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DecVal FROM Fatture WHERE IDFattura = ?"), {h.id}).toInt(), 0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT DecNum FROM Fatture WHERE IDFattura = ?"), {h.id}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT IBAN FROM Fatture WHERE IDFattura = ?"), {h.id}).isNull());

    Head back;
    ASSERT_TRUE(StoredHead(m_session, h.id, back));
    EXPECT_EQ(back.numero, h.numero);
    EXPECT_EQ(back.data, h.data);
    EXPECT_EQ(back.currency.decVal, 0);
    EXPECT_EQ(back.currency.decNum, -1);
    EXPECT_EQ(back.currency.simbVal, QStringLiteral("¥"));
    EXPECT_DOUBLE_EQ(back.currency.valCambio, 150);

    // An edit rewrites the same head.
    back.numero = QStringLiteral("8/2024");
    ASSERT_EQ(SaveInvoice(m_session, back, {r1}).status, SaveResult::Saved);
    EXPECT_EQ(back.id, h.id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);

    // A head stored with NULL columns reads back the editor's defaults.
    const int bare = invoice(Sale, DateTime(2024, 1, 2), c);
    Head defaults;
    ASSERT_TRUE(StoredHead(m_session, bare, defaults));
    EXPECT_EQ(defaults.titolo, QStringLiteral("INVOICE"));
    EXPECT_EQ(defaults.currency.decVal, -1);
    EXPECT_DOUBLE_EQ(defaults.currency.valCambio, 1.0);
    EXPECT_FALSE(StoredHead(m_session, bare + 100, defaults));
}

// Only a row that is gone is left out: rows that cannot be linked, or whose
// sums cannot be read, fail the save, so that no invoice is stored without
// them or with wrong sums.
TEST_P(InvoiceStoreTest, RowsThatCannotBeLinkedOrSummedFailTheSave)
{
    const int c = party(QStringLiteral("Rossi"));
    const int r = row(0, money(100), 0.2, 0);
    for (const char* column : {"IDFattura", "Prezzo"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(m_session.startTransaction());
        exec(QStringLiteral("ALTER TABLE SottoFatture RENAME COLUMN %1 TO Gone").arg(QLatin1String(column)));
        Head h;
        h.numero = QStringLiteral("1/2024");
        h.idCliFor = c;
        EXPECT_EQ(SaveInvoice(m_session, h, {r}).status, SaveResult::RowFailed);
        m_session.abort();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT IDFattura FROM SottoFatture WHERE IDSottoFattura = ?"), {r}), 0);
    }
}

TEST_P(InvoiceStoreTest, DeletingAnInvoiceTakesItsRowsAndNothingElse)
{
    const int c = party(QStringLiteral("Rossi"));
    const int doomed = invoice(Sale, DateTime(2024, 1, 2), c);
    const int kept = invoice(Sale, DateTime(2024, 1, 3), c);
    row(doomed, money(10), 0.2, 0);
    row(doomed, money(20), 0.2, 0);
    row(kept, money(30), 0.2, 0);
    ASSERT_TRUE(DeleteInvoice(m_session, doomed));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {kept}), 1);

    // Inside the caller's transaction it neither commits nor aborts.
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_TRUE(DeleteInvoice(m_session, kept));
    EXPECT_TRUE(m_session.isTransactionActive());
    m_session.abort();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {kept}), 1);
}

TEST_P(InvoiceStoreTest, TheListSumsEachInvoiceByTheOneRule)
{
    const int c = party(QStringLiteral("Rossi"));
    const int s = party(QStringLiteral("Fornitore"), 0);
    const int sale = invoice(Sale, DateTime(2024, 3, 4), c, QStringLiteral("1/2024"));
    row(sale, money(100), 0.20, 0.04);
    row(sale, Money::null(), 0.20, 0.04);    // no price: left out of every sum
    row(sale, money(10), -1, -1);            // no rates: price only
    const int purchase = invoice(Purchase, DateTime(2024, 5, 6), s, QStringLiteral("A-9"));
    row(purchase, money(100), 0.20, 0.04, 0.20);
    const int empty = invoice(Sale, DateTime(2023, 12, 1), 9999, QStringLiteral("9/2023"));

    const std::vector<ListLine> all = ReadOk(LoadList(m_session, -1, std::nullopt));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, purchase);   // newest first
    EXPECT_EQ(all[1].id, sale);
    EXPECT_EQ(all[2].id, empty);
    EXPECT_EQ(all[1].ragSoc, QStringLiteral("Rossi"));
    EXPECT_EQ(all[1].sums.price, money(110));
    EXPECT_EQ(all[1].sums.tax, money(20.80));
    EXPECT_EQ(all[1].sums.otherTax, money(4));
    EXPECT_EQ(all[1].sums.totalTax(), money(24.80));
    EXPECT_EQ(all[1].sums.total(), money(134.80));
    EXPECT_EQ(all[0].sums.total(), money(104));                 // the withholding is deducted
    EXPECT_EQ(all[2].ragSoc, QString());                        // no such party
    EXPECT_EQ(all[2].sums.total(), Money::fromUnits(0));

    const std::vector<ListLine> purchases = ReadOk(LoadList(m_session, Purchase, std::nullopt));
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].id, purchase);
    const std::vector<ListLine> year = ReadOk(LoadList(m_session, -1, YearOf(2024)));
    EXPECT_EQ(year.size(), 2u);
    const std::optional<ListLine> one = ReadOk(ReadListLine(m_session, sale));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->sums.total(), all[1].sums.total());
}

TEST_P(InvoiceStoreTest, BillingASaleWritesOneRowPerRateAtItsNetAmount)
{
    Profile::writeString(keys::Azienda, keys::Paese, QString());
    const int c = party(QStringLiteral("Rossi"));
    const int sale = movement(c, 1, DateTime(2024, 2, 10, 9, 0, 0), QStringLiteral("5/2024"));
    movementRow(sale, money(10), 3);              // 30
    movementRow(sale, money(20), 1, 0.1);         // 18
    movementRow(sale, money(5), 2, -1, 0.04);     // 10 at another rate

    const BilledSale b = BillSale(m_session, sale, 1.0);
    ASSERT_TRUE(b.billed);
    EXPECT_EQ(b.reference, QStringLiteral("Reference to stock movement number 5/2024 of 2/10/2024"));
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(*b.rows[0].iva, 0.04);       // ascending rates
    EXPECT_EQ(b.rows[0].prezzo, money(10));
    EXPECT_DOUBLE_EQ(*b.rows[1].iva, 0.2);
    EXPECT_EQ(b.rows[1].prezzo, money(48));
    Row stored;
    ASSERT_TRUE(StoredRow(m_session, b.rows[1].id, stored));
    EXPECT_EQ(stored.idFattura, 0);
    EXPECT_EQ(stored.descrizione, b.reference);
    EXPECT_EQ(stored.prezzo, money(48));
    EXPECT_EQ(stored.inps, 0.0);
    EXPECT_EQ(stored.idMovimento, sale);   // the row holds its sale
    EXPECT_EQ(stored.notes, QString());    // the note is the user's
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 1);

    // A sale already billed is never billed again.
    const BilledSale again = BillSale(m_session, sale, 1.0);
    EXPECT_FALSE(again.billed);
    EXPECT_TRUE(again.rows.empty());

    // At a rate of 2 the net amount counts in the document currency and is
    // stored back in the company's.
    const int second = movement(c, 1, DateTime(2024, 2, 11));
    movementRow(second, money(10), 3);
    const BilledSale doubled = BillSale(m_session, second, 2.0);
    ASSERT_EQ(doubled.rows.size(), 1u);
    EXPECT_EQ(doubled.rows[0].prezzo, money(30));
}

TEST_P(InvoiceStoreTest, TheReferenceOfASaleWithoutNumberOrDateShowsDashes)
{
    exec(QStringLiteral("INSERT INTO Movimenti (Tipo, Contabilizzato) VALUES (1, 0)"));
    const int bare = lastId("Movimenti", "IDMovimento");
    movementRow(bare, money(1), 1);
    const BilledSale b = BillSale(m_session, bare, 1.0);
    ASSERT_TRUE(b.billed);
    EXPECT_EQ(b.reference, QStringLiteral("Reference to stock movement number - of -"));
    EXPECT_EQ(ReferenceText(false, std::nullopt, DateTime::null()), QStringLiteral("Reference to stock movement"));
}

// A sale an invoice holds is billed whatever its paid flag says: the
// movement editor's "Paid" box clears the flag. Deleting the invoice, or the
// last row that holds the sale, gives the sale back to the import, unless it
// has a journal entry of its own.
TEST_P(InvoiceStoreTest, ASaleIsBilledWhileAnInvoiceRowHoldsIt)
{
    const int c = party(QStringLiteral("Rossi"));
    const Period feb = PreviousMonth(QDate(2024, 3, 5));
    const auto offered = [&] {
        const auto sales = UnbilledSales(m_session, c, feb);
        EXPECT_TRUE(sales.ok());
        return sales.ok() ? *sales : std::vector<int>{};
    };
    const auto paid = [&](int sale) {
        return count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale});
    };
    const QString unpay = QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ?");
    const auto billInto = [&](int sale) {
        const BilledSale b = BillSale(m_session, sale, 1.0);
        EXPECT_TRUE(b.billed);
        Head h;
        h.numero = QStringLiteral("1/2024");
        h.idCliFor = c;
        std::vector<int> rows;
        for (const Row& r : b.rows)
            rows.push_back(r.id);
        EXPECT_EQ(SaveInvoice(m_session, h, rows).status, SaveResult::Saved);
        return std::pair{h.id, rows};
    };

    // Two rates, two rows: the sale stays held until the last of them goes,
    // whatever the user writes on them.
    const int sale = movement(c, 1, DateTime(2024, 2, 10));
    movementRow(sale, money(10), 1);
    movementRow(sale, money(5), 1, -1, 0.04);
    const std::vector<int> rows = billInto(sale).second;
    ASSERT_EQ(rows.size(), 2u);
    exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Checked', Descrizione = 'Goods'"));
    exec(unpay, {sale});
    EXPECT_TRUE(offered().empty());
    EXPECT_FALSE(BillSale(m_session, sale, 1.0).billed);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 2);
    exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE IDMovimento = ?"), {sale});
    ASSERT_TRUE(DeleteRow(m_session, rows[0]));
    EXPECT_EQ(paid(sale), 1);
    ASSERT_TRUE(DeleteRow(m_session, rows[1]));
    EXPECT_EQ(paid(sale), 0);
    EXPECT_EQ(offered(), std::vector<int>{sale});

    // Deleting the invoice gives back every sale it held; one that is paid
    // with a journal entry of its own stays paid.
    const int other = movement(c, 1, DateTime(2024, 2, 11), QStringLiteral("6/2024"));
    movementRow(other, money(7), 1);
    const int journal = movement(c, 1, DateTime(2024, 2, 12), QStringLiteral("7/2024"));
    movementRow(journal, money(3), 1);
    const int whole = billInto(sale).first;
    for (int id : {other, journal}) {
        const BilledSale b = BillSale(m_session, id, 1.0);
        ASSERT_TRUE(b.billed);
        exec(QStringLiteral("UPDATE SottoFatture SET IDFattura = ? WHERE IDSottoFattura = ?"), {whole, b.rows[0].id});
    }
    exec(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, DarAve) VALUES (?, ?, 3, 0)"),
         {DateTime(2024, 2, 12), journal});
    EXPECT_TRUE(offered().empty());
    ASSERT_TRUE(DeleteInvoice(m_session, whole));
    EXPECT_EQ(offered(), (std::vector<int>{sale, other}));
    EXPECT_EQ(paid(journal), 1);

    // Inside an editor's transaction an abort puts the bill back.
    const int again = billInto(other).first;
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_TRUE(DeleteInvoice(m_session, again));
    EXPECT_EQ(paid(other), 0);
    m_session.abort();
    EXPECT_EQ(paid(other), 1);
    EXPECT_EQ(offered(), std::vector<int>{sale});

    // A row imported before the note was written holds its sale by its text,
    // on a sale invoice of the sale's party.
    const int old = movement(c, 1, DateTime(2024, 2, 20), QStringLiteral("8/2024"));
    movementRow(old, money(4), 1);
    const QString reference = ReferenceText(true, QStringLiteral("8/2024"), DateTime(2024, 2, 20));
    row(invoice(Sale, DateTime(2024, 3, 1), party(QStringLiteral("Bianchi")), QStringLiteral("2/2024")), money(4), 0.2,
        0, 0, reference);
    EXPECT_EQ(offered(), (std::vector<int>{sale, old}));
    row(invoice(Sale, DateTime(2024, 3, 1), c, QStringLiteral("3/2024")), money(4), 0.2, 0, 0, reference);
    EXPECT_EQ(offered(), std::vector<int>{sale});
    EXPECT_FALSE(BillSale(m_session, old, 1.0).billed);
    // So it does whatever note the user has written on it since.
    exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Checked' WHERE Descrizione = ?"), {reference});
    EXPECT_EQ(offered(), std::vector<int>{sale});
    EXPECT_EQ(ReadOk(billedsales::Held(m_session, old)), true);
    EXPECT_FALSE(BillSale(m_session, old, 1.0).billed);
    // A row whose note names its sale holds that sale alone, not another
    // one of the same number and date.
    const int first = movement(c, 1, DateTime(2024, 2, 25), QStringLiteral("9/2024"));
    movementRow(first, money(2), 1);
    billInto(first);
    const int twin = movement(c, 1, DateTime(2024, 2, 25), QStringLiteral("9/2024"));
    movementRow(twin, money(2), 1);
    EXPECT_EQ(offered(), (std::vector<int>{sale, twin}));
    EXPECT_EQ(ReadOk(billedsales::Held(m_session, twin)), false);
}

// A sale is billed whole or not at all: when its head or rows cannot be read,
// or an invoice row cannot be written, it stays unbilled and without rows, and
// the caller's transaction goes on.
TEST_P(InvoiceStoreTest, ASaleThatCannotBeBilledWholeIsLeftUnbilled)
{
    const int c = party(QStringLiteral("Rossi"));
    struct Case {
        const char* what;
        const char* table;
        const char* column;   // renamed away for the fault
    };
    const Case cases[] = {
        {"the head cannot be read", "Movimenti", "Numero"},
        {"the rows cannot be read", "SottoMovimenti", "Sconto"},
        {"no invoice row can be written", "SottoFatture", "Notes"},
    };
    const auto rename = [this](const Case& k, bool away) {
        const QString column = QString::fromLatin1(k.column), other = column + QStringLiteral("Gone");
        exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                 .arg(QLatin1String(k.table), away ? column : other, away ? other : column));
    };
    for (bool inTransaction : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (inTransaction ? ", in a transaction" : ", alone"));
            const int sale = movement(c, 1, DateTime(2024, 2, 10));
            movementRow(sale, money(10), 1);
            movementRow(sale, money(5), 1, -1, 0.04);
            if (inTransaction)
                ASSERT_TRUE(m_session.startTransaction());
            rename(k, true);
            const BilledSale b = BillSale(m_session, sale, 1.0);
            EXPECT_TRUE(b.failed);
            EXPECT_FALSE(b.billed);
            EXPECT_TRUE(b.rows.empty());
            rename(k, false);   // the server refuses it if the failure spoiled the transaction
            EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);

            const BilledSale again = BillSale(m_session, sale, 1.0);
            EXPECT_TRUE(again.billed);
            EXPECT_FALSE(again.failed);
            EXPECT_EQ(again.rows.size(), 2u);
            if (inTransaction)
                ASSERT_TRUE(m_session.commit());
            EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 1);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 2);
            exec(QStringLiteral("DELETE FROM SottoFatture"));
        }
    }
}

// Two users find the same unbilled sale; the one who marks it second finds
// it billed and adds nothing.
TEST_P(InvoiceStoreTest, TwoSessionsImportingTheSameSaleBillItOnce)
{
    const int c = party(QStringLiteral("Rossi"));
    const int sale = movement(c, 1, DateTime(2024, 2, 10));
    movementRow(sale, money(10), 1);
    const Period feb = PreviousMonth(QDate(2024, 3, 5));

    DataSource otherDs;
    ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()));
    Session other;
    ASSERT_TRUE(other.open(otherDs));

    ASSERT_TRUE(other.startTransaction());
    const auto seenByOther = UnbilledSales(other, c, feb);
    ASSERT_TRUE(seenByOther.ok());
    EXPECT_EQ(*seenByOther, std::vector<int>({sale}));

    if (GetParam() == Engine::SQLite) {
        // One writer at a time on a file: the second is told at once that
        // the database is busy, and once the first has billed the sale it
        // finds nothing left to bill.
        exec(QStringLiteral("PRAGMA busy_timeout = 200"));
        EXPECT_FALSE(m_session.startTransaction());
        EXPECT_TRUE(LastFailureWasBusy());
        EXPECT_TRUE(BillSale(other, sale, 1.0).billed);
        ASSERT_TRUE(other.commit());
        ASSERT_TRUE(m_session.startTransaction());
        const auto left = UnbilledSales(m_session, c, feb);
        ASSERT_TRUE(left.ok());
        EXPECT_TRUE(left->empty());
        m_session.abort();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
        other.close();
        return;
    }
    ASSERT_TRUE(m_session.startTransaction());
    const auto seen = UnbilledSales(m_session, c, feb);
    ASSERT_TRUE(seen.ok() && seen->size() == 1);
    EXPECT_TRUE(BillSale(m_session, sale, 1.0).billed);
    ASSERT_TRUE(m_session.commit());

    const BilledSale late = BillSale(other, sale, 1.0);
    EXPECT_FALSE(late.billed);
    EXPECT_TRUE(late.rows.empty());
    ASSERT_TRUE(other.commit());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    other.close();
}

// A adds a row to an invoice while B deletes it, each held in turn before
// its commit. A's editor holds the invoice from its opening: B is told at
// once that another user is working on it. B's delete held: on the server
// A's save waits for it and finds the invoice gone. On SQLite the second is
// told busy. No row is left outside an invoice.
TEST_P(InvoiceStoreTest, AnEditAndADeleteOfOneInvoiceLeaveNoRowOutsideIt)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    const int c = party(QStringLiteral("Rossi"));
    const auto orphans = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture s WHERE NOT EXISTS "
                                    "(SELECT 1 FROM Fatture f WHERE f.IDFattura = s.IDFattura)"));
    };
    // The editor's save: the stored rows and one new.
    const auto editAddingRow = [](Session& s, int id) {
        TransactionGuard guard(s);
        if (!guard.ok())
            return std::make_pair(false, LastFailureWasBusy());
        std::vector<int> rows;
        for (const Row& stored : ReadOk(RowsOf(s, id)))
            rows.push_back(stored.id);
        const bool saved = editAdding(s, id, rows, Money::fromUnits(70000)).first.status == SaveResult::Saved
                           && guard.commit();
        return std::make_pair(saved, !saved && LastFailureWasBusy());
    };
    {
        SCOPED_TRACE("the edit held before its commit");
        const int id = invoice(Sale, DateTime(2024, 1, 2), c);
        const int stored = row(id, money(10), 0.2, 0);
        ASSERT_TRUE(m_session.startTransaction());
        // As its editor opened: the head is the editor's from then on, so the
        // delete is told at once that another user is working on the invoice.
        ASSERT_EQ(LockForEditor(m_session, id), docstore::RowLock::Taken);
        Head h;
        ASSERT_TRUE(StoredHead(m_session, id, h));
        Row added;
        added.prezzo = money(5);
        const int r = InsertRow(m_session, added);
        Row first;
        ASSERT_TRUE(StoredRow(m_session, stored, first));
        first.prezzo = money(12);
        ASSERT_TRUE(UpdateRow(m_session, first));
        ASSERT_EQ(SaveInvoice(m_session, h, {stored, r}).status, SaveResult::Saved);
        const auto [deleted, inUse, busy] = Elsewhere(m_db->connectionString(), [id](Session& s) {
                                                bool held = false;
                                                const bool done = DeleteInvoice(s, id, &held);
                                                return std::make_tuple(done, held, !done && !held && LastFailureWasBusy());
                                            }).get();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(inUse, server);
        EXPECT_EQ(busy, !server);
        ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 2);
        EXPECT_EQ(orphans(), 0);
    }
    {
        SCOPED_TRACE("the delete held before its commit");
        const int id = invoice(Sale, DateTime(2024, 1, 3), c);
        row(id, money(10), 0.2, 0);
        ASSERT_TRUE(m_session.startTransaction());
        ASSERT_TRUE(DeleteInvoice(m_session, id));
        auto edit = Elsewhere(m_db->connectionString(), [&editAddingRow, id](Session& s) { return editAddingRow(s, id); });
        const auto [saved, busy] = CommitWhile(m_session, edit);
        EXPECT_FALSE(saved);
        EXPECT_EQ(busy, !server);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture WHERE IDFattura = ?"), {id}), 0);
        EXPECT_EQ(orphans(), 0);
    }
}

// Two users add a row each to one invoice, A held before its commit: on the
// server B waits for A and sums A's row too, on SQLite B is told busy.
TEST_P(InvoiceStoreTest, TwoEditsOfOneInvoiceSumEveryRowItHolds)
{
    const int id = invoice(Sale, DateTime(2024, 1, 2), party(QStringLiteral("Rossi")));
    const int stored = row(id, money(10), 0, 0);
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(editAdding(m_session, id, {stored}, money(20)).first.status, SaveResult::Saved);
    auto other = Elsewhere(m_db->connectionString(), [id, stored](Session& s) {
        TransactionGuard guard(s);
        auto out = editAdding(s, id, {stored}, money(30));
        if (out.first.status == SaveResult::Saved && !guard.commit())
            out.first.status = SaveResult::HeadFailed;
        return out;
    });
    const auto [theirs, busy] = CommitWhile(m_session, other);
    if (GetParam() == Engine::PostgreSQL) {
        ASSERT_EQ(theirs.status, SaveResult::Saved);
        EXPECT_EQ(theirs.sums.price, money(60));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 3);
    } else {
        EXPECT_NE(theirs.status, SaveResult::Saved);
        EXPECT_TRUE(busy);
    }
}

// Two users save new sales invoices proposed the same number, A held before
// its commit: on the server B waits for A and is given the next number; on
// SQLite B is told busy. A number typed over the proposal is kept as typed.
TEST_P(InvoiceStoreTest, ANumberTakenMeanwhileGivesTheNewInvoiceTheNextOne)
{
    const int c = party(QStringLiteral("Rossi"));
    const QString year = QString::number(QDate::currentDate().year());
    const auto saveNew = [c](Session& s, const QString& typed = {}) {
        Head h;
        h.idCliFor = c;
        h.proposedNumero = ReadOk(ProposeNumber(s, Sale, QDate::currentDate()));
        h.numero = typed.isEmpty() ? h.proposedNumero : typed;
        const SaveResult r = SaveInvoice(s, h, {});
        return std::make_tuple(r.status == SaveResult::Saved, r.renumbered, h.numero);
    };
    ASSERT_TRUE(m_session.startTransaction());
    EXPECT_EQ(saveNew(m_session), std::make_tuple(true, false, QStringLiteral("1/") + year));
    auto other = Elsewhere(m_db->connectionString(), [&saveNew](Session& s) {
        TransactionGuard guard(s);
        auto out = saveNew(s);
        if (std::get<0>(out) && !guard.commit())
            std::get<0>(out) = false;
        return std::make_pair(out, LastFailureWasBusy());
    });
    const auto [theirs, busy] = CommitWhile(m_session, other);
    if (GetParam() == Engine::PostgreSQL) {
        EXPECT_EQ(theirs, std::make_tuple(true, true, QStringLiteral("2/") + year));
    } else {
        EXPECT_FALSE(std::get<0>(theirs));
        EXPECT_TRUE(busy);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture WHERE Numero = ?"), {QStringLiteral("1/") + year}), 1);
    EXPECT_EQ(saveNew(m_session, QStringLiteral("1/") + year), std::make_tuple(true, false, QStringLiteral("1/") + year));
}

VORNA_INSTANTIATE_ENGINES(InvoiceStoreTest);

// What billing leaves in the database, the new rows' own keys aside, and
// what it ran. Both ways of billing are compared on it.
class SaleBillingTest : public InvoiceStoreTest {
protected:
    const Period feb = PreviousMonth(QDate(2024, 3, 5));
    struct Left {
        QStringList rows, marks, journal;
        bool operator==(const Left&) const = default;
    };
    Left left()
    {
        Left out;
        const auto read = [this](const QString& sql, QStringList& into) {
            Command c(m_session);
            ASSERT_TRUE(c.open(sql)) << c.lastError().toStdString();
            for (bool on = c.moveFirst(); on; on = c.moveNext()) {
                QStringList fields;
                for (int k = 1; k <= c.columnCount(); ++k)
                    fields << (c.isNull(k) ? QStringLiteral("NULL") : c.value(k).toString());
                into << fields.join(u'|');
            }
        };
        read(QStringLiteral("SELECT IDMovimento, Iva, CAST(ROUND(Prezzo * 10000) AS BIGINT), Descrizione, Inps, RitAcc, Notes, "
                            "IDFattura FROM SottoFatture ORDER BY IDMovimento, Iva"),
             out.rows);
        read(QStringLiteral("SELECT IDMovimento, Contabilizzato FROM Movimenti ORDER BY IDMovimento"), out.marks);
        read(QStringLiteral("SELECT IDMovimento, CAST(ROUND(Importo * 10000) AS BIGINT), DarAve FROM PrimaNota "
                            "ORDER BY IDPrimaNota"),
             out.journal);
        return out;
    }
    // Every row a result names is stored under its key, for its sale and rate.
    void expectKeysTrue(const std::vector<BilledSale>& results)
    {
        std::map<int, std::tuple<int, double, Money>> stored;
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT IDSottoFattura, IDMovimento, Iva, Prezzo FROM SottoFatture")));
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            stored[c.intValue(1).value_or(0)] = {c.intValue(2).value_or(0), c.doubleValue(3).value_or(-1), c.moneyValue(4)};
        for (const BilledSale& b : results)
            for (const Row& r : b.rows) {
                const auto it = stored.find(r.id);
                ASSERT_NE(it, stored.end()) << r.id;
                EXPECT_EQ(it->second, std::make_tuple(r.idMovimento, r.iva.value_or(-2), r.prezzo)) << r.id;
            }
    }
    // No sale billed twice: no two rows of one sale at one rate, whoever made them.
    int billedTwice()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM (SELECT IDMovimento, Iva FROM SottoFatture WHERE IDMovimento "
                                    "IS NOT NULL GROUP BY IDMovimento, Iva HAVING COUNT(*) > 1) t"));
    }
    int rowsOf(int sale) { return count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDMovimento = ?"), {sale}); }
    int mark(int sale) { return count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}); }
    std::vector<int> listed(int customer) { return ReadOk(UnbilledSales(m_session, customer, feb)); }
    std::vector<BilledSale> billTogether(Session& s, int customer, const std::vector<int>& sales, double rate = 1.0)
    {
        return BillSales(s, sales, rate, SaleWanted{customer, feb});
    }
};

// The statements the library runs while it lives, other than its
// savepoints, and the savepoints it makes (sent alone or after the release
// of an earlier one).
struct StatementCount {
    std::atomic<int> n{0}, savepoints{0};
    StatementCount()
    {
        ObserveStatements([this](const QString& sql, const QVariantList&) {
            static const QRegularExpression made(QStringLiteral("(^|; )SAVEPOINT "));
            if (made.match(sql).hasMatch())
                ++savepoints;
            else if (!sql.startsWith(QLatin1String("RELEASE SAVEPOINT"))
                     && !sql.startsWith(QLatin1String("ROLLBACK TO SAVEPOINT")))
                ++n;
        });
    }
    ~StatementCount() { ObserveStatements(nullptr); }
};

// The sales of each case billed together and billed one by one make the
// same rows, keys, marks and journal; together they take a few statements,
// however many sales there are.
TEST_P(SaleBillingTest, BillingTogetherMakesWhatBillingOneByOneMakes)
{
    const int c = party(QStringLiteral("Rossi"));
    const auto sale = [&](int day, const QString& numero) {
        return movement(c, 1, DateTime(2024, 2, day, 9, 30, 0), numero);
    };
    const auto noRateRow = [&](int mov, const Money& prezzo, double qt) {
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo) VALUES (?, 1, ?, ?)"),
             {mov, qt, prezzo});
    };
    struct Case {
        const char* name;
        double rate;
        std::function<void()> make;
        Money total;   // of the rows' stored prices
    };
    const Case cases[] = {
        {"one VAT rate", 1.0,
         [&] {
             const int a = sale(3, QStringLiteral("1/2024"));
             movementRow(a, money(10), 3);
             movementRow(a, money(20), 1, 0.1);
             movementRow(sale(4, QStringLiteral("2/2024")), money(7.5), 2);
         },
         money(63)},
        {"two rates and rows without one", 1.0,
         [&] {
             const int a = sale(3, QStringLiteral("1/2024"));
             movementRow(a, money(10), 3, -1, 0.22);
             movementRow(a, money(5), 2, -1, 0.04);
             noRateRow(a, money(4), 1);
             const int b = sale(3, QStringLiteral("2/2024"));
             movementRow(b, money(1), 1, -1, 0.22);
             movementRow(b, money(2), 1, -1, 0.04);
         },
         money(47)},
        {"a sale with no rows", 1.0,
         [&] {
             sale(5, QStringLiteral("1/2024"));
             movementRow(sale(6, QStringLiteral("2/2024")), money(3), 1);
         },
         money(3)},
        {"a mark-up price of four decimals", 1.0,
         [&] {
             movementRow(sale(7, QStringLiteral("1/2024")), money(12.3457), 3, 0.15);
             movementRow(sale(8, QStringLiteral("2/2024")), money(0.0001), 7);
         },
         money(31.4822)},
        {"another currency", 1.37,
         [&] {
             const int a = sale(9, QStringLiteral("1/2024"));
             movementRow(a, money(10), 3);
             movementRow(a, money(3.3333), 2, 0.05, 0.1);
             movementRow(sale(10, QStringLiteral("2/2024")), money(99.99), 1);
         },
         Money::null()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exec(QStringLiteral("DELETE FROM SottoMovimenti"));
        exec(QStringLiteral("DELETE FROM Movimenti"));
        k.make();
        const std::vector<int> sales = listed(c);
        ASSERT_EQ(sales.size(), 2u);
        const Left before = left();

        ASSERT_TRUE(m_session.startTransaction());
        std::vector<BilledSale> together;
        int statements = 0;
        {
            StatementCount counted;
            together = billTogether(m_session, c, sales, k.rate);
            statements = counted.n;
            EXPECT_EQ(counted.savepoints, 1);
        }
        expectKeysTrue(together);
        const Left afterTogether = left();
        m_session.abort();
        ASSERT_EQ(left(), before);

        ASSERT_TRUE(m_session.startTransaction());
        std::vector<BilledSale> oneByOne;
        {
            StatementCount counted;
            for (int id : sales)
                oneByOne.push_back(BillSale(m_session, id, k.rate, SaleWanted{c, feb}));
            // One savepoint a sale, its lock's wait included.
            EXPECT_EQ(counted.savepoints, int(sales.size()));
        }
        expectKeysTrue(oneByOne);
        const Left afterOneByOne = left();
        m_session.abort();

        EXPECT_EQ(afterTogether, afterOneByOne);
        EXPECT_NE(afterTogether.marks, before.marks);
        EXPECT_EQ(afterTogether.journal, before.journal);
        ASSERT_EQ(together.size(), oneByOne.size());
        Money total = Money::fromUnits(0);
        for (size_t i = 0; i < together.size(); ++i) {
            const BilledSale &a = together[i], &b = oneByOne[i];
            EXPECT_TRUE(a.billed);
            EXPECT_EQ(a.billed, b.billed);
            EXPECT_EQ(a.reference, b.reference);
            EXPECT_EQ(a.name, b.name);
            ASSERT_EQ(a.rows.size(), b.rows.size());
            for (size_t j = 0; j < a.rows.size(); ++j) {
                EXPECT_EQ(a.rows[j].descrizione, b.rows[j].descrizione);
                EXPECT_EQ(a.rows[j].prezzo, b.rows[j].prezzo);
                EXPECT_EQ(a.rows[j].iva, b.rows[j].iva);
                EXPECT_EQ(a.rows[j].idMovimento, sales[i]);
                total += a.rows[j].prezzo;
            }
        }
        if (!k.total.isNull()) {
            EXPECT_EQ(total, k.total);
        }
        // Locked, read, marked and written: no statement per sale.
        EXPECT_LE(statements, 6);
    }
}

// A sale whose row would pass the largest amount cannot be billed: the
// sales are then billed one by one, and only that one is left unbilled,
// without rows, in a transaction that goes on.
TEST_P(SaleBillingTest, ARowThatCannotBeStoredLeavesItsSaleAloneUnbilled)
{
    const int c = party(QStringLiteral("Rossi"));
    const int first = movement(c, 1, DateTime(2024, 2, 3), QStringLiteral("1/2024"));
    movementRow(first, money(10), 1);
    const int huge = movement(c, 1, DateTime(2024, 2, 4), QStringLiteral("2/2024"));
    movementRow(huge, money(900000000000.0), 2);
    const int last = movement(c, 1, DateTime(2024, 2, 5), QStringLiteral("3/2024"));
    movementRow(last, money(5), 1);
    ASSERT_TRUE(m_session.startTransaction());
    const std::vector<BilledSale> r = billTogether(m_session, c, listed(c));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].billed);
    EXPECT_FALSE(r[1].billed);
    EXPECT_TRUE(r[1].failed);
    EXPECT_TRUE(r[1].rows.empty());
    EXPECT_TRUE(r[2].billed);
    expectKeysTrue(r);
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(mark(first) + mark(huge) + mark(last), 2);
    EXPECT_EQ(mark(huge), 0);
    EXPECT_EQ(rowsOf(first) + rowsOf(huge) + rowsOf(last), 2);
    EXPECT_EQ(rowsOf(huge), 0);
    EXPECT_EQ(billedTwice(), 0);
}

// Another import bills one of the listed sales first: it is billed once,
// by that import, and the others here; one given to another customer
// meanwhile is not billed either. On the server also while that import is
// still open: the sale is skipped at once, then waited for a moment, and
// then found billed or named.
TEST_P(SaleBillingTest, ASaleBilledMeanwhileByAnotherImportIsBilledOnce)
{
    const int c = party(QStringLiteral("Rossi"));
    const int bianchi = party(QStringLiteral("Bianchi"));
    std::vector<int> sales;
    for (int day = 1; day <= 4; ++day) {
        sales.push_back(movement(c, 1, DateTime(2024, 2, day), QStringLiteral("%1/2024").arg(day)));
        movementRow(sales.back(), money(day), 1);
    }
    const std::vector<int> seen = listed(c);
    ASSERT_EQ(seen, sales);
    const bool before = Elsewhere(m_db->connectionString(), [&](Session& s) {
                            TransactionGuard guard(s);
                            const std::vector<BilledSale> r = billTogether(s, c, {sales[1]});
                            return Command(s).execute(QStringLiteral("UPDATE Movimenti SET IDCliFor = ? "
                                                                     "WHERE IDMovimento = ?"),
                                                      {bianchi, sales[3]})
                                && guard.commit() && r.size() == 1 && r[0].billed;
                        }).get();
    ASSERT_TRUE(before);
    ASSERT_TRUE(m_session.startTransaction());
    const std::vector<BilledSale> r = billTogether(m_session, c, seen);
    ASSERT_TRUE(m_session.commit());
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[0].billed && r[2].billed);
    for (const size_t i : {1, 3}) {
        EXPECT_FALSE(r[i].billed || r[i].failed || r[i].inUse) << i;
        EXPECT_EQ(rowsOf(sales[i]), i == 1 ? 1 : 0);
    }
    EXPECT_EQ(mark(sales[3]), 0);
    EXPECT_EQ(billedTwice(), 0);
    if (GetParam() != Engine::PostgreSQL)
        return;

    // The other import holds its sale, uncommitted, while this one bills.
    const int held = movement(c, 1, DateTime(2024, 2, 10), QStringLiteral("10/2024"));
    movementRow(held, money(10), 1);
    const int free = movement(c, 1, DateTime(2024, 2, 11), QStringLiteral("11/2024"));
    movementRow(free, money(11), 1);
    const std::vector<int> both = listed(c);
    ASSERT_EQ(both, (std::vector<int>{held, free}));
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_TRUE(billTogether(m_session, c, {held})[0].billed);
    auto other = Elsewhere(m_db->connectionString(), [&](Session& s) {
        TransactionGuard guard(s);
        std::vector<BilledSale> out = billTogether(s, c, both);
        return guard.commit() ? out : std::vector<BilledSale>{};
    });
    const std::vector<BilledSale> late = CommitWhile(m_session, other);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_FALSE(late[0].billed || late[0].failed);   // billed here meanwhile, or named in use
    EXPECT_TRUE(late[1].billed);
    EXPECT_EQ(rowsOf(held), 1);
    EXPECT_EQ(rowsOf(free), 1);
    EXPECT_EQ(billedTwice(), 0);
}

// A sale another user holds (an editor open on it) is skipped, named and
// left unbilled, the others billed; once that user is done it is billed.
TEST_P(SaleBillingTest, ASaleAnotherSessionHoldsIsSkippedAndNamed)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: no other user holds a sale while the invoice editor writes";
    const int c = party(QStringLiteral("Rossi"));
    std::vector<int> sales;
    for (int day = 1; day <= 4; ++day) {
        sales.push_back(movement(c, 1, DateTime(2024, 2, day), QStringLiteral("%1/2024").arg(day)));
        movementRow(sales.back(), money(day), 1, -1, day % 2 ? 0.1 : 0.22);
    }
    {
        OtherUser editor(m_db->connectionString());
        ASSERT_TRUE(Command(editor.session())
                        .execute(QStringLiteral("UPDATE Movimenti SET Causale = 'Editing' WHERE IDMovimento = ?"),
                                 {sales[2]}));
        ASSERT_TRUE(m_session.startTransaction());
        const std::vector<BilledSale> r = billTogether(m_session, c, listed(c));
        ASSERT_EQ(r.size(), 4u);
        EXPECT_TRUE(r[2].inUse);
        EXPECT_FALSE(r[2].billed);
        EXPECT_EQ(r[2].name, billedsales::SaleName(QStringLiteral("3/2024"), DateTime(2024, 2, 3)));
        EXPECT_TRUE(r[0].billed && r[1].billed && r[3].billed);
        expectKeysTrue(r);
        ASSERT_TRUE(m_session.commit());
    }
    EXPECT_EQ(mark(sales[2]), 0);
    EXPECT_EQ(rowsOf(sales[2]), 0);
    ASSERT_TRUE(m_session.startTransaction());
    const std::vector<BilledSale> later = billTogether(m_session, c, listed(c));
    ASSERT_TRUE(m_session.commit());
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].billed);
    EXPECT_EQ(rowsOf(sales[2]), 1);
    EXPECT_EQ(billedTwice(), 0);
}

// More than a thousand sales are billed and their invoice saved a thousand
// at a time: every sale once, every row linked and summed.
TEST_P(SaleBillingTest, ThousandsOfRowsAreBilledAndSavedInBatches)
{
    const int c = party(QStringLiteral("Rossi"));
    const int first = movement(c, 1, DateTime(2024, 2, 20), QStringLiteral("1"));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                        "INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                        "SELECT CAST(n.i AS VARCHAR(10)), m.Data, m.IDCliFor, 1, 0 FROM n, Movimenti m "
                        "WHERE m.IDMovimento = ?"),
         {first});
    exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Iva) "
                        "SELECT IDMovimento, 1, 2, 10, 0.2 FROM Movimenti"));
    const std::vector<int> sales = listed(c);
    ASSERT_EQ(sales.size(), 1001u);
    ASSERT_TRUE(m_session.startTransaction());
    const std::vector<BilledSale> r = billTogether(m_session, c, sales);
    std::vector<int> rows;
    for (const BilledSale& b : r) {
        EXPECT_TRUE(b.billed);
        for (const Row& row : b.rows)
            rows.push_back(row.id);
    }
    expectKeysTrue(r);
    ASSERT_EQ(rows.size(), 1001u);
    Head h;
    h.numero = QStringLiteral("1/2024");
    h.idCliFor = c;
    const SaveResult saved = SaveInvoice(m_session, h, rows);
    ASSERT_EQ(saved.status, SaveResult::Saved);
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(saved.sums.price, money(20020));
    EXPECT_EQ(saved.sums.tax, money(4004));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {h.id}), 1001);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 1001);
    EXPECT_EQ(billedTwice(), 0);
}

// An invoice saved after another user deleted one of its rows skips that
// row and sums the rest, the row typed meanwhile too; a typed row costs the
// one statement that inserts it.
TEST_P(SaleBillingTest, ASaveSkipsARowAnotherSessionDeletedAndSumsTheRest)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 1, 2), c);
    const int kept = row(id, money(100), 0.2, 0);
    const int doomed = row(id, money(50), 0.2, 0);
    const int other = row(id, money(10), 0, 0);
    Head h;
    ASSERT_TRUE(StoredHead(m_session, id, h));
    std::vector<int> rows = {kept, doomed, other};
    const auto deleteElsewhere = [&] {
        return Elsewhere(m_db->connectionString(), [doomed](Session& s) {
                   Command del(s);
                   return del.execute(QStringLiteral("DELETE FROM SottoFatture WHERE IDSottoFattura = ?"), {doomed});
               }).get();
    };
    // On SQLite no one else writes while the editor's transaction is open.
    if (!server) {
        ASSERT_TRUE(deleteElsewhere());
    }
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(LockForEditor(m_session, id), docstore::RowLock::Taken);
    if (server) {
        ASSERT_TRUE(deleteElsewhere());
    }
    Row typed;
    typed.descrizione = QStringLiteral("Delivery");
    typed.prezzo = money(5);
    typed.iva = 0.2;
    int statements = 0;
    {
        StatementCount counted;
        rows.push_back(InsertRow(m_session, typed));
        statements = counted.n;
    }
    EXPECT_EQ(statements, 1);
    ASSERT_GT(rows.back(), 0);
    const SaveResult r = SaveInvoice(m_session, h, rows);
    ASSERT_EQ(r.status, SaveResult::Saved);
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(r.sums.price, money(115));
    EXPECT_EQ(r.sums.tax, money(21));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDSottoFattura = ?"), {doomed}), 0);
}

// Users who bill one customer's sales on the server at the same time, each
// on a connection of its own: each "Acquire" (its wait for another user's
// lock given), then the invoice saved and committed at once, or held open.
class SaleBillingUsersTest : public SaleBillingTest {
protected:
    void SetUp() override
    {
        SaleBillingTest::SetUp();
        if (GetParam() != Engine::PostgreSQL)
            GTEST_SKIP() << "one writer at a time: no two imports write together";
        customer = party(QStringLiteral("Rossi"));
    }
    // n sales of the customer on a day of February, one row each, numbered
    // "day", "day-2", "day-3" and so on.
    std::vector<int> sales(int n, int day)
    {
        const int first = movement(customer, 1, DateTime(2024, 2, day, 9, 0, 0), QString::number(day));
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                            "SELECT m.Numero || '-' || CAST(n.i AS VARCHAR(10)), m.Data, m.IDCliFor, 1, 0 "
                            "FROM n, Movimenti m WHERE m.IDMovimento = ?"),
             {n, first});
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Iva) "
                            "SELECT IDMovimento, 1, 1, 10, 0.2 FROM Movimenti WHERE IDMovimento >= ?"),
             {first});
        std::vector<int> out;
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDMovimento >= ? ORDER BY IDMovimento"),
                           {first}));
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            out.push_back(c.intValue(1).value_or(0));
        EXPECT_EQ(out.size(), size_t(n));
        return out;
    }
    struct Import {
        InvoiceDocument::ImportResult r;
        int invoice = 0;   // the invoice it saved (0: none)
    };
    // One user's import of the period and the invoice's save and commit;
    // begun once `start` lets every user go; `held`, when given, counted
    // down once the import is done and waited for before the transaction
    // is given up instead.
    static Import importElsewhere(Session& s, int customer, const Period& p, int waitMs, std::latch* start,
                                  std::latch* imported = nullptr, std::latch* release = nullptr)
    {
        Import out;
        const bool began = s.startTransaction();
        if (start)
            start->arrive_and_wait();
        std::vector<int> rows;
        InvoiceDocument doc(s, Sale, &rows);
        if (began)
            out.r = doc.importSales(customer, p, waitMs);
        if (imported)
            imported->count_down();
        if (release) {
            release->wait();
            s.abort();
            return out;
        }
        if (rows.empty()) {
            s.abort();
            return out;
        }
        Head h;
        h.idCliFor = customer;
        static std::atomic<int> numbers{0};
        h.numero = QStringLiteral("U%1/2024").arg(++numbers);
        if (SaveInvoice(s, h, rows).status == SaveResult::Saved && s.commit())
            out.invoice = h.id;
        else
            s.abort();
        return out;
    }
    // The sales an invoice bills, by the names a message gives them.
    QSet<QString> billedBy(int invoice)
    {
        QSet<QString> out;
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT m.Numero, m.Data FROM SottoFatture r INNER JOIN Movimenti m "
                                          "ON m.IDMovimento = r.IDMovimento WHERE r.IDFattura = ?"),
                           {invoice}));
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            out.insert(billedsales::SaleName(c.textValue(1), c.dateValue(2)));
        return out;
    }
    // The session's lock and statement timeouts, as the statements it runs
    // next meet them.
    QString setting(const char* name)
    {
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}) && c.moveFirst());
        return c.textValue(1).value_or(QString());
    }
    QString lockTimeout() { return setting("lock_timeout"); }
    QString statementTimeout() { return setting("statement_timeout"); }
    // Every sale unbilled again, no invoice or invoice row left; `huge`, a
    // sale past the largest amount, stays marked, so that later imports
    // leave it out.
    void unbillAll(int huge = 0)
    {
        exec(QStringLiteral("DELETE FROM SottoFatture"));
        exec(QStringLiteral("DELETE FROM Fatture"));
        exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0"));
        if (huge)
            exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE IDMovimento = ?"), {huge});
    }
    int customer = 0;
};

// Two or three imports of one customer's 1,100 sales (more than a thousand:
// two statements' worth) started at the same moment: each sale is billed
// once, by one invoice; an import waits for another's locks once at most.
// With a wait long enough for the first to commit, the others wait for it
// once and find everything billed; with one that runs out at once, an
// import names only sales another import billed, whose locks it met.
TEST_P(SaleBillingUsersTest, ImportsStartedTogetherBillEachSaleOnceAndWaitOnce)
{
    const std::vector<int> all = sales(1100, 10);
    struct Case {
        const char* name;
        int users;
        int waitMs;
    };
    const Case cases[] = {
        {"two, a wait long enough", 2, 60000},
        {"three, a wait long enough", 3, 60000},
        {"two, a wait that runs out", 2, 1},
        {"three, a wait that runs out", 3, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::latch start(k.users);
        std::vector<std::future<Import>> users;
        for (int u = 0; u < k.users; ++u)
            users.push_back(Elsewhere(m_db->connectionString(), [&, c = customer](Session& s) {
                return importElsewhere(s, c, feb, k.waitMs, &start);
            }));
        std::vector<Import> done;
        for (auto& u : users)
            done.push_back(u.get());

        EXPECT_EQ(billedTwice(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura > 0")), 1100);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 1100);
        int billed = 0, billers = 0;
        for (size_t u = 0; u < done.size(); ++u) {
            const Import& i = done[u];
            SCOPED_TRACE(u);
            billed += i.r.sales;
            billers += i.r.sales > 0;
            EXPECT_EQ(i.r.failedSales, 0);
            EXPECT_LE(i.r.lockWaits, 1);
            EXPECT_LE(i.r.lockTimeouts, i.r.lockWaits);
            // Whatever an import named in use, another one billed.
            QSet<QString> others;
            for (size_t v = 0; v < done.size(); ++v)
                if (v != u && done[v].invoice > 0)
                    others += billedBy(done[v].invoice);
            for (const QString& name : i.r.inUse)
                EXPECT_TRUE(others.contains(name)) << name.toStdString();
            if (k.waitMs > 1000) {
                EXPECT_TRUE(i.r.inUse.isEmpty());
                EXPECT_EQ(i.r.lockTimeouts, 0);
            }
        }
        EXPECT_EQ(billed, 1100);
        if (k.waitMs > 1000) {
            EXPECT_EQ(billers, 1);
        }
        unbillAll();
    }
}

// 50 of the customer's sales billed by another user's import whose invoice
// is still open: an import of all the customer's sales waits for them once,
// names the 50 in use and bills the others; also when one sale cannot be
// billed, so that the sales go one by one.
TEST_P(SaleBillingUsersTest, SalesHeldByAnOpenImportAreNamedAfterOneWait)
{
    const std::vector<int> held = sales(50, 3);
    const std::vector<int> free = sales(30, 4);
    const Period feb3{DateTime(2024, 2, 3), DateTime(2024, 2, 3, 23, 59, 59)};
    QStringList heldNames;
    for (int id : held) {
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT Numero, Data FROM Movimenti WHERE IDMovimento = ?"), {id}) && c.moveFirst());
        heldNames << billedsales::SaleName(c.textValue(1), c.dateValue(2));
    }
    struct Case {
        const char* name;
        bool oneByOne;
    };
    for (const Case k : {Case{"billed together", false}, Case{"one by one", true}}) {
        SCOPED_TRACE(k.name);
        int huge = 0;
        if (k.oneByOne) {
            huge = movement(customer, 1, DateTime(2024, 2, 5), QStringLiteral("huge"));
            movementRow(huge, money(900000000000.0), 2);
        }
        std::latch imported(1), release(1);
        auto holder = Elsewhere(m_db->connectionString(), [&, c = customer](Session& s) {
            return importElsewhere(s, c, feb3, 0, nullptr, &imported, &release);
        });
        imported.wait();
        ASSERT_TRUE(m_session.startTransaction());
        const QString usual = lockTimeout();
        std::vector<int> rows;
        InvoiceDocument doc(m_session, Sale, &rows);
        const InvoiceDocument::ImportResult r = doc.importSales(customer, feb, 50);
        EXPECT_EQ(lockTimeout(), usual);
        ASSERT_TRUE(m_session.commit());
        release.count_down();
        const Import h = holder.get();

        EXPECT_EQ(h.r.sales, 50);
        EXPECT_EQ(r.lockWaits, 1);
        EXPECT_EQ(r.lockTimeouts, 1);
        QStringList named = r.inUse;
        named.sort();
        QStringList expected = heldNames;
        expected.sort();
        EXPECT_EQ(named, expected);
        EXPECT_EQ(r.sales, 30);
        EXPECT_EQ(r.failedSales, k.oneByOne ? 1 : 0);
        for (int id : free)
            EXPECT_EQ(rowsOf(id), 1) << id;
        for (int id : held)
            EXPECT_EQ(rowsOf(id) + mark(id), 0) << id;
        EXPECT_EQ(billedTwice(), 0);
        unbillAll(huge);
    }
}

// Another program holds the sales table, or the invoice rows table, whole,
// in a mode that lets it be read but not written (as CREATE INDEX and
// REINDEX hold it), and stays open. An "Acquire" of 20 sales waits for it
// once, a moment, then bills and marks nothing and tells that the database
// is busy; nothing of the import waits again, and its lock timeouts are the
// connection's usual ones afterwards. So too, after the connection's own
// wait, when the sales' rows, which it only reads, are held against reads
// (as VACUUM FULL holds them). Once that program is done, the next
// "Acquire" bills all 20, each once. A table let go during the wait is had
// by that one wait, and everything is billed.
TEST_P(SaleBillingUsersTest, ATableAnotherProgramHoldsIsWaitedForOnce)
{
    const std::vector<int> twenty = sales(20, 12);
    const Period feb12{DateTime(2024, 2, 12), DateTime(2024, 2, 12, 23, 59, 59)};
    // The connection's own wait, shorter than the program's for a quick test.
    exec(QStringLiteral("SET lock_timeout = '300ms'"));
    const std::pair<const char*, const char*> held[] = {
        {"movimenti", "SHARE"}, {"sottofatture", "SHARE"}, {"sottomovimenti", "ACCESS EXCLUSIVE"}};
    const auto lock = [](Session& s, const std::pair<const char*, const char*>& h) {
        return Command(s).execute(
            QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(QLatin1String(h.first), QLatin1String(h.second)));
    };
    for (const auto& table : held) {
        SCOPED_TRACE(table.first);
        {
            OtherUser holder(m_db->connectionString());
            ASSERT_TRUE(lock(holder.session(), table));
            ASSERT_TRUE(m_session.startTransaction());
            const QString usual = lockTimeout(), usualStatement = statementTimeout();
            std::vector<int> rows;
            InvoiceDocument doc(m_session, Sale, &rows);
            const InvoiceDocument::ImportResult r = doc.importSales(customer, feb12, 50);
            EXPECT_EQ(statementTimeout(), usualStatement);
            EXPECT_EQ(r.lockWaits, 1);
            EXPECT_EQ(r.lockTimeouts, 1);
            EXPECT_EQ(r.sales, 0);
            EXPECT_EQ(r.failedSales, 20);
            EXPECT_TRUE(r.busy);
            EXPECT_TRUE(r.inUse.isEmpty());
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(lockTimeout(), usual);
            // Nothing marked or written, seen from inside the import's transaction.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
            ASSERT_TRUE(m_session.commit());
            // Let go at once: a closed connection's locks go a moment later.
            holder.session().abort();
        }
        ASSERT_TRUE(m_session.startTransaction());
        std::vector<int> rows;
        InvoiceDocument doc(m_session, Sale, &rows);
        const InvoiceDocument::ImportResult r = doc.importSales(customer, feb12, 50);
        ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(r.sales, 20);
        EXPECT_EQ(r.lockWaits, 0);
        for (int id : twenty)
            EXPECT_EQ(rowsOf(id) * mark(id), 1) << id;
        EXPECT_EQ(billedTwice(), 0);
        unbillAll();
    }

    // Let go while the import waits for it.
    DataSource watchDs;
    Session watch;
    ASSERT_TRUE(watchDs.openFromInitializationString(m_db->connectionString()) && watch.open(watchDs));
    for (const auto& table : std::span(held).first(2)) {
        SCOPED_TRACE(table.first);
        auto holder = std::make_unique<OtherUser>(m_db->connectionString());
        ASSERT_TRUE(lock(holder->session(), table));
        auto import = Elsewhere(m_db->connectionString(), [c = customer, feb12](Session& s) {
            return importElsewhere(s, c, feb12, 60000, nullptr);
        });
        EXPECT_TRUE(testpg::waitForLockWaiter(watch));
        holder.reset();
        const Import i = import.get();
        EXPECT_EQ(i.r.sales, 20);
        EXPECT_EQ(i.r.lockWaits, 1);
        EXPECT_EQ(i.r.lockTimeouts, 0);
        EXPECT_GT(i.invoice, 0);
        EXPECT_EQ(billedTwice(), 0);
        unbillAll();
    }
    watch.close();
}

// Other users' ordinary writes hold brief locks that the import's writes
// wait for, as any write does: two sessions inserting into one table wait
// for each other to extend it. Here a lock that every invoice row written
// takes (by a trigger), held by another session until the import is seen
// waiting for it. Once "Acquire" has met a sale another user holds, and when
// it goes sale by sale past one whose amount is beyond the largest, its
// writes still wait as usual: no free sale fails as busy, each is billed once.
TEST_P(SaleBillingUsersTest, OtherUsersBriefLocksFailNoFreeSale)
{
    const std::vector<int> twenty = sales(20, 14);
    const Period feb14{DateTime(2024, 2, 14), DateTime(2024, 2, 14, 23, 59, 59)};
    exec(QStringLiteral("CREATE FUNCTION brief_lock() RETURNS trigger LANGUAGE plpgsql AS "
                        "'BEGIN PERFORM pg_advisory_xact_lock_shared(7607); RETURN NEW; END'"));
    exec(QStringLiteral("CREATE TRIGGER brief_lock BEFORE INSERT ON SottoFatture FOR EACH ROW EXECUTE FUNCTION brief_lock()"));
    DataSource watchDs;
    Session watch;
    ASSERT_TRUE(watchDs.openFromInitializationString(m_db->connectionString()) && watch.open(watchDs));
    // Until a session waits for that lock, or the import is done without.
    const auto waitedFor = [&watch](std::future<Import>& import) {
        for (int tries = 0; tries < 6000; ++tries) {
            Command c(watch);
            if (c.open(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND wait_event_type = 'Lock' AND wait_event = 'advisory'"))
                && c.moveFirst() && c.intValue(1).value_or(0) > 0)
                return true;
            if (import.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
                return false;
        }
        return false;
    };
    struct Case {
        const char* name;
        bool held;   // else a sale past the largest amount
    };
    for (const Case k : {Case{"a sale another user holds", true}, Case{"a sale past the largest amount", false}}) {
        SCOPED_TRACE(k.name);
        int huge = 0;
        if (!k.held) {
            huge = movement(customer, 1, DateTime(2024, 2, 14, 12, 0, 0), QStringLiteral("huge"));
            movementRow(huge, money(900000000000.0), 2);
        }
        OtherUser editor(m_db->connectionString());
        if (k.held)
            ASSERT_TRUE(Command(editor.session())
                            .execute(QStringLiteral("UPDATE Movimenti SET Causale = 'Editing' WHERE IDMovimento = ?"),
                                     {twenty[5]}));
        OtherUser brief(m_db->connectionString());
        ASSERT_TRUE(Command(brief.session()).execute(QStringLiteral("SELECT pg_advisory_xact_lock(7607)")));
        auto import = Elsewhere(m_db->connectionString(), [c = customer, feb14](Session& s) {
            // However long the watch takes to see it waiting, on a busy machine.
            Command(s).execute(QStringLiteral("SET lock_timeout = '60s'"));
            return importElsewhere(s, c, feb14, 50, nullptr);
        });
        EXPECT_TRUE(waitedFor(import));
        brief.session().abort();
        const Import i = import.get();
        editor.session().abort();

        EXPECT_EQ(i.r.failedSales, k.held ? 0 : 1);
        EXPECT_FALSE(i.r.busy);
        EXPECT_EQ(i.r.sales, k.held ? 19 : 20);
        EXPECT_EQ(i.r.inUse.size(), k.held ? 1 : 0);
        EXPECT_EQ(i.r.lockWaits, k.held ? 1 : 0);
        EXPECT_EQ(i.r.lockTimeouts, k.held ? 1 : 0);
        EXPECT_GT(i.invoice, 0);
        for (int id : twenty)
            EXPECT_EQ(rowsOf(id), k.held && id == twenty[5] ? 0 : 1) << id;
        EXPECT_EQ(billedTwice(), 0);
        unbillAll(huge);
    }
    watch.close();
}

// The database sets a statement timeout of its own for every connection (an
// administrator's setting, here 1 s). The import's own bound is still told
// as busy and a held sale named, within the moment or that timeout when it
// is the shorter, and the connection's timeouts are its own afterwards. A read that the
// database's timeout stops is no other user's lock: the list of sales cut by
// it is told with the server's reason, and the transaction goes on; once
// the sales' rows so cut have been read together, the import ends there:
// no sale is tried alone (the stopped read is not run again).
TEST_P(SaleBillingUsersTest, TheDatabasesOwnStatementTimeoutIsKeptAndToldAsItIs)
{
    const std::vector<int> five = sales(5, 16);
    const Period feb16{DateTime(2024, 2, 16), DateTime(2024, 2, 16, 23, 59, 59)};
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '1s'").arg(m_db->name())));
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && s.open(ds));
    const auto setting = [&s](const char* name) {
        Command c(s);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}) && c.moveFirst());
        return c.textValue(1).value_or(QString());
    };
    ASSERT_EQ(setting("statement_timeout"), QStringLiteral("1s"));
    const QString lockTimeout = setting("lock_timeout");
    for (const int waitMs : {50, 3000}) {
        SCOPED_TRACE(waitMs);
        OtherUser editor(m_db->connectionString());
        ASSERT_TRUE(Command(editor.session())
                        .execute(QStringLiteral("UPDATE Movimenti SET Causale = 'Editing' WHERE IDMovimento = ?"), {five[2]}));
        ASSERT_TRUE(s.startTransaction());
        std::vector<int> rows;
        InvoiceDocument doc(s, Sale, &rows);
        // The timeouts the moment is given with: never beyond the database's own.
        QStringList given;
        std::mutex seen;
        ObserveStatements([&](const QString& sql, const QVariantList& values) {
            if (sql.contains(QLatin1String("set_config('lock_timeout'")) && values.size() == 2) {
                const std::lock_guard lock(seen);
                given << values[0].toString() + u'/' + values[1].toString();
            }
        });
        const InvoiceDocument::ImportResult r = doc.importSales(customer, feb16, waitMs);
        ObserveStatements(nullptr);
        EXPECT_EQ(given.value(0), waitMs == 50 ? QStringLiteral("50ms/50ms") : QStringLiteral("3000ms/1s"));
        EXPECT_EQ(setting("statement_timeout"), QStringLiteral("1s"));
        EXPECT_EQ(setting("lock_timeout"), lockTimeout);
        ASSERT_TRUE(s.commit());
        EXPECT_EQ(r.sales, 4);
        EXPECT_EQ(r.inUse.size(), 1);
        EXPECT_EQ(r.failedSales, 0);
        EXPECT_EQ(r.lockWaits, 1);
        EXPECT_EQ(r.lockTimeouts, 1);
        editor.session().abort();
        unbillAll();
    }

    // The list of sales waits for a table another program holds against
    // reads, and the database's timeout stops it before the lock timeout.
    ASSERT_TRUE(s.startTransaction());
    std::vector<int> rows;
    InvoiceDocument doc(s, Sale, &rows);
    {
        OtherUser holder(m_db->connectionString());
        ASSERT_TRUE(Command(holder.session()).execute(QStringLiteral("LOCK TABLE movimenti IN ACCESS EXCLUSIVE MODE")));
        const InvoiceDocument::ImportResult r = doc.importSales(customer, feb16, 50);
        EXPECT_EQ(r.status, InvoiceDocument::ImportResult::QueryFailed);
        EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
        const QString told = DatabaseFailureText(QStringLiteral("Unable to read the sales to bill!"));
        EXPECT_NE(told, LoadString(IDS_DATABASE_BUSY));
        EXPECT_TRUE(told.contains(QStringLiteral("statement timeout"))) << told.toStdString();
        holder.session().abort();
    }
    {
        OtherUser holder(m_db->connectionString());
        ASSERT_TRUE(Command(holder.session()).execute(QStringLiteral("LOCK TABLE sottomovimenti IN ACCESS EXCLUSIVE MODE")));
        std::atomic<int> tried{0};   // sales taken one by one
        ObserveStatements([&tried](const QString& sql, const QVariantList&) {
            if (sql.startsWith(QLatin1String("SELECT Numero, Data, IDCliFor FROM Movimenti WHERE IDMovimento = ?")))
                ++tried;
        });
        const InvoiceDocument::ImportResult r = doc.importSales(customer, feb16, 50);
        ObserveStatements(nullptr);
        EXPECT_EQ(r.sales, 0);
        EXPECT_EQ(r.failedSales, 5);
        EXPECT_FALSE(r.busy);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(tried, 0);
        holder.session().abort();
    }
    const InvoiceDocument::ImportResult r = doc.importSales(customer, feb16, 50);
    EXPECT_EQ(r.sales, 5);
    EXPECT_TRUE(rows.size() == 5);
    EXPECT_TRUE(s.commit());
    s.close();
}

VORNA_INSTANTIATE_ENGINES(SaleBillingTest);
VORNA_INSTANTIATE_ENGINES(SaleBillingUsersTest);

// The second user's mark waits on the first one's open transaction and, once
// that commits, changes no row.
TEST(InvoiceImportPostgres, AMarkWaitingOnAnotherUsersBillingBillsNothing)
{
    TestDatabase db(Engine::PostgreSQL);
    ASSERT_TRUE(db.ok());
    DataSource ds, watchDs;
    Session a, watch;
    ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && a.open(ds));
    ASSERT_TRUE(watchDs.openFromInitializationString(db.connectionString()) && watch.open(watchDs));
    Command c(a);
    ASSERT_TRUE(c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Rossi', 1, 0)")));
    ASSERT_TRUE(c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                                         "SELECT '1/2024', ?, MAX(IDCliFor), 1, 0 FROM CliFor"),
                          {DateTime(2024, 2, 10)}));
    ASSERT_TRUE(c.open(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")) && c.moveFirst());
    const int sale = c.intValue(1).value_or(0);
    ASSERT_TRUE(c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Iva) "
                                         "VALUES (?, 1, 1, 10, 0.2)"),
                          {sale}));

    ASSERT_TRUE(a.startTransaction());
    ASSERT_TRUE(BillSale(a, sale, 1.0).billed);

    std::atomic<int> otherResult{-1};
    std::thread other([&] {
        DataSource ds2;
        Session b;
        if (!ds2.openFromInitializationString(db.connectionString()) || !b.open(ds2) || !b.startTransaction())
            return;
        const BilledSale r = BillSale(b, sale, 1.0);
        otherResult = r.billed ? 1 : 0;
        b.commit();
        b.close();
    });
    // Commit only once the other session is seen waiting for the row.
    EXPECT_TRUE(testpg::waitForLockWaiter(watch));
    ASSERT_TRUE(a.commit());
    other.join();
    EXPECT_EQ(otherResult, 0);
    ASSERT_TRUE(c.open(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")) && c.moveFirst());
    EXPECT_EQ(c.intValue(1).value_or(-1), 1);
    c.close();
    watch.close();
    a.close();
}
