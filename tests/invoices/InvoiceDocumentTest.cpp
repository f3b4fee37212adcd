/*
 * Exercises the invoice row editor against a live database session: typed rows are validated,
 * written straight to SottoFatture, and reflected in per-row amounts and document totals. The
 * document appends each new row's key to a caller-owned id vector and drops it on delete, so tests
 * read rows back through those ids. Writes run inside a session transaction, and aborting it takes
 * away rows and billed flags alike. The document currency divides typed prices into the stored
 * company-currency figure. Importing marks a customer's unbilled sales of a month as billed.
 */
#include "BilledSales.h"
#include "InvoiceDocument.h"
#include "InvoiceFixture.h"
#include "Format.h"
#include <QtCore/QScopeGuard>

using namespace invoice;
using Err = InvoiceDocument::RowError;

class InvoiceDocumentTest : public InvoiceTest {
protected:
    // Builds a typed row from UTF-8 literals; unless given, VAT is 20%, the other tax 0% and the
    // note empty.
    static InvoiceDocument::RowText text(const char* d, const char* price, const char* iva = "20%",
                                         const char* inps = "0%", const char* notes = "")
    {
        return {QString::fromUtf8(d), QString::fromUtf8(price), QString::fromUtf8(iva), QString::fromUtf8(inps),
                QString::fromUtf8(notes)};
    }
    // Counts every row in the table, not only this document's, so each test expects a clean
    // fixture database.
    int rowsInDb() { return count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")); }
};

TEST_P(InvoiceDocumentTest, RowsAreWrittenAtOnceAndAnAbortTakesThemAll)
{
    std::vector<int> ids;
    TransactionGuard guard(m_session);
    // The guard must have opened the transaction itself, or abort below would not roll back these
    // rows.
    ASSERT_TRUE(guard.owns());
    // The document pushes each written row's key into ids and erases it on delete; ids[i] follows
    // line i.
    InvoiceDocument doc(m_session, Sale, &ids);
    ASSERT_TRUE(doc.load().ok());
    ASSERT_EQ(doc.insertRow(text("Consulting", "100", "20%", "4%")), Err::None);
    ASSERT_EQ(doc.insertRow(text("Travel", "€ 1,000.50", "", "", "by train")), Err::None);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(rowsInDb(), 2);
    Row travel;
    ASSERT_TRUE(StoredRow(m_session, ids[1], travel));
    // A row written before its invoice is saved carries invoice id 0.
    EXPECT_EQ(travel.idFattura, 0);
    EXPECT_EQ(travel.prezzo, money(1000.50));
    EXPECT_EQ(travel.iva, 0.0);        // an empty rate is 0
    EXPECT_EQ(travel.ritAcc, 0.0);
    EXPECT_EQ(travel.notes, QStringLiteral("by train"));
    // VAT is taken on price plus other tax: 20% of (100 + 4) = 20.80, taxes 20.80 + 4.00 = 24.80,
    // total 124.80.
    EXPECT_EQ(doc.amountTexts(0), QStringList({"€ 100.00", "€ 20.80", "€ 4.00", "€ 24.80", "€ 124.80"}));
    // 124.80 from the first row plus 1000.50 from the untaxed second.
    EXPECT_EQ(doc.totals().total(), money(1125.30));

    ASSERT_EQ(doc.saveRow(1, text("Travel", "200", "10%")), Err::None);
    // 124.80 plus the resaved row, 200 with 10% VAT = 220.
    EXPECT_EQ(doc.totals().total(), money(344.80));
    Row saved;
    ASSERT_TRUE(StoredRow(m_session, ids[1], saved));
    EXPECT_EQ(saved.prezzo, money(200));
    EXPECT_TRUE(saved.notes.isEmpty());   // an empty note is NULL

    // The totals follow a delete at once.
    const int first = ids[0];
    ASSERT_TRUE(doc.deleteRow(0));
    // Only the second row's key is left, now at index 0.
    EXPECT_EQ(ids, std::vector<int>({saved.id}));
    EXPECT_FALSE(StoredRow(m_session, first, saved));
    EXPECT_EQ(doc.totals().total(), money(220));

    guard.abort();
    // Rolling back removes every row inserted, saved or deleted since the guard opened.
    EXPECT_EQ(rowsInDb(), 0);
}

TEST_P(InvoiceDocumentTest, ATypedRowIsCheckedBeforeAnythingIsWritten)
{
    std::vector<int> ids;
    InvoiceDocument doc(m_session, Sale, &ids);
    struct Case { InvoiceDocument::RowText t; Err expected; };
    const Case cases[] = {
        {text("", "10"), Err::NoDescription},
        {text("x", ""), Err::NoPrice},
        {text("x", "0"), Err::PriceNotPositive},
        {text("x", "€ 0.00"), Err::PriceNotPositive},
        {text("x", "abc"), Err::PriceUnreadable},
        {text("x", "5,5"), Err::PriceUnreadable},     // not 55: a comma groups thousands here
        {text("x", "1,000.5"), Err::None},
        {text("x", "1", "abc%"), Err::VatUnreadable},
        {text("x", "1", "20%", "4,5%"), Err::OtherTaxUnreadable},
        {text("x", "0.01"), Err::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.price.toStdString());
        // validate and insertRow must agree; only the two None cases write a row, hence the count
        // of 2 below.
        EXPECT_EQ(doc.validate(c.t), c.expected);
        EXPECT_EQ(doc.insertRow(c.t), c.expected);
    }
    EXPECT_EQ(rowsInDb(), 2);
    EXPECT_FALSE(InvoiceDocument::message(Err::PriceNotPositive).isEmpty());
}

// Typed values at the edges: each row is stored true or refused with the
// error its field shows; none is stored NULL, wraps or gives a negative tax.
TEST_P(InvoiceDocumentTest, ValuesAtTheLimitsAreStoredTrueOrRefused)
{
    // rate is the document currency's exchange rate; stored prices are typed prices divided by it.
    struct Case { const char* what; InvoiceDocument::RowText t; double rate; Err expected; };
    const Case cases[] = {
        {"a 15-digit price", text("x", "922337203685479"), 1, Err::AmountTooLarge},
        {"a price the stores cannot keep to the unit", text("x", "922337203685477", "0%"), 1, Err::AmountTooLarge},
        {"the largest price", text("x", "900719925474.0992", "0%"), 1, Err::None},
        {"a tax that takes the total beyond", text("x", "900000000000", "20%"), 1, Err::AmountTooLarge},
        {"a tax of 10^20 %", text("x", "10", "100000000000000000000%"), 1, Err::AmountTooLarge},
        {"a negative tax", text("x", "10", "-50%"), 1, Err::VatNegative},
        {"a negative other tax", text("x", "10", "20%", "-4%"), 1, Err::OtherTaxNegative},
        {"a price a tiny rate takes beyond", text("x", "1000000"), 1e-9, Err::AmountTooLarge},
        {"a tiny rate within the type", text("x", "1"), 1e-6, Err::None},
        {"an ordinary row", text("x", "10", "22%", "4%"), 1, Err::None},
    };
    // Each case gets its own document and id vector so one refusal cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ids;
        InvoiceDocument doc(m_session, Sale, &ids);
        DocCurrency cur;
        cur.valCambio = c.rate;
        doc.setCurrency(cur);
        EXPECT_EQ(doc.validate(c.t), c.expected);
        EXPECT_EQ(doc.insertRow(c.t), c.expected);
        if (c.expected != Err::None) {
            // A refused row leaves no key behind, so nothing reached the database.
            EXPECT_TRUE(ids.empty());
            EXPECT_FALSE(InvoiceDocument::message(c.expected).isEmpty());
            continue;
        }
        ASSERT_EQ(ids.size(), 1u);
        Row r;
        ASSERT_TRUE(StoredRow(m_session, ids[0], r));
        EXPECT_TRUE(r.prezzo.isValid());
        // For the tiny rate: 1 / 1e-6 = 1,000,000 stored, while 1,000,000 / 1e-9 = 1e15 in the
        // earlier case is refused.
        EXPECT_EQ(r.prezzo, DivideCurrency(*ReadCurrency(c.t.price), c.rate));
        const Amounts t = doc.totals();
        for (const Money& m : {t.price, t.tax, t.otherTax, t.total()})
            EXPECT_FALSE(m < Money::fromUnits(0));
    }
    // A row the totals cannot take beside the others is refused; the totals
    // keep every row they hold.
    std::vector<int> ids;
    InvoiceDocument doc(m_session, Sale, &ids);
    // Accepted alone at 0% tax; any further positive price would push the document total over the
    // limit.
    ASSERT_EQ(doc.insertRow(text("big", "900719925474", "0%")), Err::None);
    EXPECT_EQ(doc.insertRow(text("more", "10", "0%")), Err::AmountTooLarge);
    // The refused row adds nothing and the accepted one is kept whole.
    EXPECT_EQ(doc.totals().total(), money(900719925474.0));
    // A rate below the smallest is refused before any price moves.
    DocCurrency tiny;
    tiny.valCambio = 1e-9;
    // The rate check runs before any stored price is rewritten, so the oversized row above stays
    // untouched.
    EXPECT_EQ(doc.changeCurrency(tiny, false), InvoiceDocument::CurrencyResult::BadRate);
}

TEST_P(InvoiceDocumentTest, TheTwoHundredFiftiethRowIsTheLast)
{
    std::vector<int> ids;
    InvoiceDocument doc(m_session, Sale, &ids);
    // Wrapping all inserts in one transaction avoids a commit per row.
    ASSERT_TRUE(m_session.startTransaction());   // one commit for the lot
    for (int i = 0; i < InvoiceDocument::kMaxRows; ++i)
        ASSERT_EQ(doc.insertRow(text("r", "1")), Err::None) << i;
    // Once kMaxRows lines exist, insertRow refuses before writing, so the count below equals
    // kMaxRows exactly.
    EXPECT_EQ(doc.insertRow(text("r", "1")), Err::TooMany);
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(rowsInDb(), InvoiceDocument::kMaxRows);
    EXPECT_EQ(ids.size(), size_t(InvoiceDocument::kMaxRows));
}

TEST_P(InvoiceDocumentTest, TheDocumentCurrencyConvertsTypedAndShownPrices)
{
    std::vector<int> ids;
    InvoiceDocument doc(m_session, Sale, &ids);
    DocCurrency usd;
    usd.simbVal = QStringLiteral("$");
    usd.valCambio = 2.0;
    doc.setCurrency(usd);
    ASSERT_EQ(doc.insertRow(text("Consulting", "100")), Err::None);
    Row r;
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    // 100 typed at rate 2 becomes 100 / 2 = 50.
    EXPECT_EQ(r.prezzo, money(50));                       // stored in the company currency
    // Shown text multiplies the stored price back by the rate and uses the currency symbol.
    EXPECT_EQ(doc.textOf(0).price, QStringLiteral("$ 100.00"));

    // A rate of 0 or less is refused before any price moves.
    usd.valCambio = 0;
    EXPECT_EQ(doc.changeCurrency(usd, false), InvoiceDocument::CurrencyResult::BadRate);
    usd.valCambio = -3;
    EXPECT_EQ(doc.changeCurrency(usd, true), InvoiceDocument::CurrencyResult::BadRate);
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(50));
    // A refused change leaves the rate as well as the stored price unchanged.
    EXPECT_DOUBLE_EQ(doc.rate(), 2.0);

    // Without refresh the shown figure stays and counts in the new currency.
    usd.valCambio = 4;
    // Without refresh the shown 100 is kept and reread at the new rate: 100 / 4 = 25 stored.
    ASSERT_EQ(doc.changeCurrency(usd, false), InvoiceDocument::CurrencyResult::Changed);
    EXPECT_EQ(doc.amountTexts(0).front(), QStringLiteral("$ 100.00"));
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(25));
    // With refresh the stored price stays and the shown one is converted.
    usd.valCambio = 8;
    // With refresh the stored 25 is kept and shown at the new rate: 25 × 8 = 200.
    ASSERT_EQ(doc.changeCurrency(usd, true), InvoiceDocument::CurrencyResult::Changed);
    EXPECT_EQ(doc.amountTexts(0).front(), QStringLiteral("$ 200.00"));
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(25));
}

TEST_P(InvoiceDocumentTest, ImportingThePreviousMonthBillsOnlyThatCustomersUnbilledSales)
{
    const int c = party(QStringLiteral("Rossi"));
    const int other = party(QStringLiteral("Bianchi"));
    // The first and last seconds of February 2024 bound the month PreviousMonth gives for 15
    // March.
    const int early = movement(c, 1, DateTime(2024, 2, 1, 0, 0, 0), QStringLiteral("1/2024"));
    movementRow(early, money(10), 3);
    const int late = movement(c, 1, DateTime(2024, 2, 29, 23, 59, 59), QStringLiteral("2/2024"));
    // With the 0.1 argument the 20 line is shown as 18; the earlier line is 10 × 3 = 30, so the
    // price total is 48.
    movementRow(late, money(20), 1, 0.1);
    const std::vector<int> untouched = {
        movement(c, 3, DateTime(2024, 2, 5)),           // sale with a receipt
        movement(c, 0, DateTime(2024, 2, 5)),           // load
        movement(c, 2, DateTime(2024, 2, 5)),           // return
        movement(other, 1, DateTime(2024, 2, 5)),       // another customer
        movement(c, 1, DateTime(2024, 3, 1)),           // the invoice's own month
        movement(c, 1, DateTime(2024, 2, 6), QStringLiteral("3/2024"), 1),   // billed already
    };
    // Each excluded movement gets a row so that being left out cannot come from having nothing to
    // bill.
    for (int m : untouched)
        movementRow(m, money(1), 1);

    std::vector<int> ids;
    TransactionGuard guard(m_session);
    InvoiceDocument doc(m_session, Sale, &ids);
    const InvoiceDocument::ImportResult r = doc.importSales(c, PreviousMonth(QDate(2024, 3, 15)));
    EXPECT_EQ(r.status, InvoiceDocument::ImportResult::Done);
    EXPECT_EQ(r.sales, 2);
    ASSERT_EQ(doc.lineCount(), 2);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(doc.lines()[0].row.descrizione.contains(QStringLiteral("number 1/2024")));
    EXPECT_EQ(doc.lines()[1].shown.price, money(18));
    EXPECT_EQ(doc.totals().price, money(48));
    // The two imported sales plus the one created already billed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 3);

    // Nothing left to bill.
    EXPECT_EQ(doc.importSales(c, PreviousMonth(QDate(2024, 3, 15))).status, InvoiceDocument::ImportResult::NoSales);
    // Cancelling the invoice leaves the sales unbilled.
    guard.abort();
    // Only the pre-billed sale keeps its flag once the transaction is rolled back.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 1);
    EXPECT_EQ(rowsInDb(), 0);
}

// An imported row keeps the key of its sale through every save of the
// editor: its text, price and note typed over, a currency restated. A row
// the user types keeps none, whatever its text says.
TEST_P(InvoiceDocumentTest, AnImportedRowKeepsItsSaleThroughEverySave)
{
    const int c = party(QStringLiteral("Rossi"));
    const int sale = movement(c, 1, DateTime(2024, 2, 10), QStringLiteral("1/2024"));
    movementRow(sale, money(10), 3);
    std::vector<int> ids;
    TransactionGuard guard(m_session);
    InvoiceDocument doc(m_session, Sale, &ids);
    ASSERT_EQ(doc.importSales(c, PreviousMonth(QDate(2024, 3, 15))).sales, 1);
    const auto keyOf = [this](int row) {
        // COALESCE reads a NULL sale key as 0, the value a typed row is expected to show.
        return count(QStringLiteral("SELECT COALESCE(IDMovimento, 0) FROM SottoFatture WHERE IDSottoFattura = ?"), {row});
    };
    ASSERT_EQ(keyOf(ids[0]), sale);
    ASSERT_EQ(doc.saveRow(0, text("Goods delivered in February", "25.00", "10%", "0%", "Delivered by hand")), Err::None);
    EXPECT_EQ(keyOf(ids[0]), sale);
    DocumentCurrency usd = doc.currency();
    usd.valCambio = 2.0;
    ASSERT_EQ(doc.changeCurrency(usd, false), InvoiceDocument::CurrencyResult::Changed);
    EXPECT_EQ(keyOf(ids[0]), sale);
    // Reusing the imported text proves the key comes from import, not from the description.
    ASSERT_EQ(doc.insertRow(text(qPrintable(doc.lines()[0].row.descrizione), "5.00")), Err::None);
    EXPECT_EQ(keyOf(ids[1]), 0);
    // The sale stays held while an invoice row refers to it; deleting that row releases it.
    EXPECT_EQ(ReadOk(billedsales::Held(m_session, sale)), true);
    ASSERT_TRUE(doc.deleteRow(0));
    EXPECT_EQ(ReadOk(billedsales::Held(m_session, sale)), false);
}

// What the editor shows as it opens: the parties of its kind and the listed
// rows in the order listed, a row deleted meanwhile left out with its key
// kept; a read that fails shows nothing.
TEST_P(InvoiceDocumentTest, OpeningReadsThePartiesAndTheListedRowsOrNothing)
{
    const int rossi = party(QStringLiteral("Rossi"), 1, QStringLiteral("R01"), QStringLiteral("Banca R"));
    // A party of kind 0 is not listed by a Sale document.
    party(QStringLiteral("Fornitore"), 0);
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), rossi);
    // The -1 other tax reads back below as no value at all.
    const int first = row(id, money(10), 0.2, -1, 0, QStringLiteral("First"));
    const int gone = row(id, money(20), 0.2, 0, 0, QStringLiteral("Gone"));
    // A NULL price loads as a line without a price and adds nothing to the totals.
    const int last = row(id, Money::null(), 0.1, 0, 0, QStringLiteral("Last"));
    // The deleted row's key stays in ids, so load must skip it without erasing it.
    exec(QStringLiteral("DELETE FROM SottoFatture WHERE IDSottoFattura = ?"), {gone});
    std::vector<int> ids{last, gone, first};
    InvoiceDocument doc(m_session, Sale, &ids);
    ASSERT_TRUE(doc.load().ok());
    ASSERT_EQ(doc.parties().size(), 1u);
    EXPECT_EQ(doc.parties()[0].id, rossi);
    EXPECT_EQ(doc.parties()[0].banca, QStringLiteral("Banca R"));
    ASSERT_EQ(doc.lineCount(), 2);
    EXPECT_EQ(doc.lines()[0].row.descrizione, QStringLiteral("Last"));
    EXPECT_FALSE(doc.lines()[0].hasPrice);
    EXPECT_EQ(doc.lines()[1].row.descrizione, QStringLiteral("First"));
    EXPECT_EQ(doc.lines()[1].row.prezzo, money(10));
    EXPECT_FALSE(doc.lines()[1].row.inps.has_value());
    EXPECT_EQ(ids, (std::vector<int>{last, gone, first}));
    // Only the first row counts: 10 plus 20% VAT = 12.
    EXPECT_EQ(doc.totals().total(), money(12));

    // Refusing either read makes the whole load fail and leave both lists empty, with nothing
    // half-loaded.
    for (const char* refused : {"FROM CliFor", "FROM SottoFatture"}) {
        SCOPED_TRACE(refused);
        RefuseStatementsForTest([refused](const QString& sql) { return sql.contains(QLatin1String(refused)); });
        // The guard clears the refusal hook even when an ASSERT above returns early, so later
        // tests are not refused.
        auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        const Fetched<int> loaded = doc.load();
        ASSERT_TRUE(loaded.failed());
        EXPECT_EQ(loaded.error().kind, DbFailure::Cancelled);
        EXPECT_TRUE(doc.parties().empty());
        EXPECT_EQ(doc.lineCount(), 0);
    }
}

// Runs each TEST_P of this fixture once for every engine the macro instantiates.
VORNA_INSTANTIATE_ENGINES(InvoiceDocumentTest);
