// Two computers on one database: one user saves an edit of a sale, or has
// it open in the editor, while another bills the customer's sales into a new
// invoice. Afterwards every billed sale's invoice rows add up to the sale,
// are on an invoice of the sale's customer, and each user was told what
// happened.
#include "BilledSales.h"
#include "InvoiceDocument.h"
#include "LocaleProvider.h"
#include "SaveFixture.h"

using namespace movimenti;

namespace {
const invoice::Period kMarch{DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)};
const invoice::Period kApril{DateTime(2026, 4, 1), DateTime(2026, 4, 30, 23, 59, 59)};
const invoice::Period kSpring{DateTime(2026, 3, 1), DateTime(2026, 4, 30, 23, 59, 59)};

// The other user's "Acquire" in a new sale invoice of the customer for
// March, then the invoice's save, as the invoices view runs them.
struct Billing {
    bool started = false;   // false: the transaction could not start (busy tells why)
    bool busy = false;
    InvoiceDocument::ImportResult import;
    bool saved = false;
};
Billing BillCustomer(Session& s, int idCliFor, const invoice::Period& period = kMarch)
{
    Billing out;
    TransactionGuard guard(s);
    if (!guard.ok()) {
        out.busy = LastFailureWasBusy();
        return out;
    }
    out.started = true;
    std::vector<int> rows;
    InvoiceDocument doc(s, invoice::Sale, &rows);
    out.import = doc.importSales(idCliFor, period);
    if (rows.empty()) {
        guard.abort();
        return out;
    }
    invoice::Head h;
    h.idCliFor = idCliFor;
    h.proposedNumero = ReadOk(invoice::ProposeNumber(s, invoice::Sale, QDate::currentDate()));
    h.numero = h.proposedNumero;
    out.saved = invoice::SaveInvoice(s, h, rows).status == invoice::SaveResult::Saved && guard.commit();
    return out;
}
}

class SaleBillingRaceTest : public SaveTest {
protected:
    // The invoice rows that bill a sale (its key, then its note): the key
    // the rows keep, or, on rows made before, the note that names it.
    inline static const QString kBills = QStringLiteral("(IDMovimento = ? OR (IDMovimento IS NULL AND Notes = ?))");
    void SetUp() override
    {
        SaveTest::SetUp();
        rossi = party(QStringLiteral("Rossi"));
        bianchi = party(QStringLiteral("Bianchi"));
        x = stockItem(QStringLiteral("X"));
        y = stockItem(QStringLiteral("Y"));
    }
    bool server() const { return GetParam() == Engine::PostgreSQL; }
    // A sale of Rossi's on a day of March, not paid: one the import bills.
    int unpaidSale(int idArticolo, double qt, int day)
    {
        TransactionGuard guard(m_session);
        Header h = header(Vendita, rossi);
        h.numero = QStringLiteral("%1/2026").arg(day);
        h.data = DateTime(2026, 3, day, 10, 0, 0);
        h.contabilizzato = false;
        const SaveResult r = SaveMovimento(m_session, guard, h, {newRow(idArticolo, qt)});
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.id;
    }
    // A sale of Rossi's under a number (none: nullopt), not paid; the
    // number as typed, also where another sale has it already.
    int saleOn(const std::optional<QString>& numero, int month, int day)
    {
        TransactionGuard guard(m_session);
        Header h = header(Vendita, rossi);
        h.numero = QStringLiteral("%1/%2").arg(month * 100 + day).arg(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")));
        h.data = DateTime(2026, month, day, 10, 0, 0);
        h.contabilizzato = false;
        const SaveResult r = SaveMovimento(m_session, guard, h, {newRow(x, 1)});
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        exec(QStringLiteral("UPDATE Movimenti SET Numero = ? WHERE IDMovimento = ?"),
             {numero ? SqlParam(*numero) : SqlParam::null(schema::ColKind::Text), r.id});
        return r.id;
    }
    // The movement editor's "Paid" box, ticked or cleared, and saved.
    void paidBox(int id, bool paid, Session* on = nullptr)
    {
        Session& s = on ? *on : m_session;
        TransactionGuard guard(s);
        Header h = *ReadOk(ReadHeader(s, id));
        h.contabilizzato = paid;
        const SaveResult r = SaveMovimento(s, guard, h, ReadOk(RowIdsOf(s, id)), ReadOk(ItemsOf(s, id)));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
    }
    // Every note on the invoices replaced by the user's own words (of the
    // rows that bill a sale only: none).
    void replaceNotes(int sale = 0)
    {
        if (sale == 0)
            exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Delivered by hand'"));
        else
            exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Delivered by hand' WHERE ") + kBills,
                 {sale, billedsales::NoteOf(sale)});
    }
    // The bills as a program that kept no sale's key on the rows wrote them:
    // the key in the note alone.
    void makeOld()
    {
        exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Imported from stock movement ID ' || "
                            "CAST(IDMovimento AS VARCHAR(20)), IDMovimento = NULL WHERE IDMovimento IS NOT NULL"));
    }
    // No invoice and no journal entry, the sales given unbilled again for
    // the next round and every other sale out of the import's way.
    void clearBills(const std::vector<int>& sales)
    {
        exec(QStringLiteral("DELETE FROM SottoFatture"));
        exec(QStringLiteral("DELETE FROM Fatture"));
        exec(QStringLiteral("DELETE FROM PrimaNota"));
        exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = CASE WHEN IDMovimento IN (%1) THEN 0 ELSE 1 END")
                 .arg(KeyList(sales)));
    }
    int journalEntries(int sale)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota WHERE IDMovimento = ?"), {sale});
    }
    int billRows(int sale)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE ") + kBills, {sale, billedsales::NoteOf(sale)});
    }
    // A sale the invoices hold, on every path: not offered by "Acquire"
    // with "Paid" cleared, not billed again, and "Paid" ticked again writes
    // no journal entry. Asked on the session given (another computer).
    void expectHeldEverywhere(int sale, const invoice::Period& period, Session* on = nullptr)
    {
        Session& s = on ? *on : m_session;
        EXPECT_EQ(ReadOk(billedsales::Held(s, sale)), true);
        paidBox(sale, false, &s);
        const std::optional<std::vector<int>> offered = ReadOk(invoice::UnbilledSales(s, rossi, period));
        ASSERT_TRUE(offered);
        EXPECT_EQ(std::count(offered->begin(), offered->end(), sale), 0);
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture"));
        const int billing = billRows(sale);
        const Billing again = BillCustomer(s, rossi, period);
        EXPECT_EQ(billRows(sale), billing);
        if (!again.saved)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), rows);
        paidBox(sale, true, &s);
        EXPECT_EQ(journalEntries(sale), 0);
    }
    // An invoice of Rossi's with a row of the text and note given.
    int invoiceRow(const QString& text, const QString& notes, int invoice = 0)
    {
        if (invoice == 0) {
            exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, 0)"),
                 {QStringLiteral("%1/2026").arg(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")) + 1),
                  DateTime(2026, 4, 10), rossi});
            invoice = lastId("Fatture", "IDFattura");
        }
        exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Notes) VALUES (?, ?, ?)"),
             {invoice, text, notes});
        return invoice;
    }
    Money sum(const QString& sql, const SqlParams& params)
    {
        Command c(m_session);
        EXPECT_TRUE(c.open(sql, params) && c.moveFirst()) << c.lastError().toStdString();
        return c.isNull(1) ? Money::fromUnits(0) : c.moneyValue(1);
    }
    // The invoice rows that bill a sale, added up; zero for an unbilled one.
    Money billed(int sale)
    {
        return sum(QStringLiteral("SELECT SUM(Prezzo) FROM SottoFatture WHERE ") + kBills, {sale, billedsales::NoteOf(sale)});
    }
    Money net(int sale) { return sum(QStringLiteral("SELECT Prezzo FROM Movimenti WHERE IDMovimento = ?"), {sale}); }
    QString nameOf(int sale)
    {
        const std::optional<Header> h = ReadOk(ReadHeader(m_session, sale));
        return h ? billedsales::SaleName(h->numero, h->data) : QString();
    }
    // Every billed sale is billed whole, once, on an invoice of its customer.
    void expectBillsTrue(const char* when)
    {
        SCOPED_TRACE(when);
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT IDMovimento, IDCliFor FROM Movimenti WHERE Tipo = 1")));
        std::vector<std::pair<int, int>> sales;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            sales.emplace_back(c.intValue(1).value_or(0), c.intValue(2).value_or(0));
        c.close();
        for (const auto& [sale, customer] : sales) {
            const int invoices = count(QStringLiteral("SELECT COUNT(DISTINCT IDFattura) FROM SottoFatture WHERE ") + kBills,
                                       {sale, billedsales::NoteOf(sale)});
            if (invoices == 0)
                continue;
            EXPECT_EQ(invoices, 1) << "sale " << sale;
            EXPECT_EQ(billed(sale), net(sale)) << "sale " << sale;
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture INNER JOIN Fatture f ON f.IDFattura = "
                                           "SottoFatture.IDFattura WHERE f.IDCliFor <> ? AND ") + kBills,
                            {customer, sale, billedsales::NoteOf(sale)}),
                      0)
                << "sale " << sale;
        }
        // The invoice's mark is no payment: a billed sale has no journal entry.
        EXPECT_EQ(HeaderMismatches(m_session), QString());
        EXPECT_EQ(TotalsMismatches(m_session), QString());
    }
    int rossi = 0, bianchi = 0, x = 0, y = 0;
};

// A's save of an edit of Rossi's sale is held just before its commit while B
// acquires Rossi's March sales. On the server B waits for A and bills the
// sale as A stored it (a row added: every row; another customer or month:
// not at all), or, when A held on past B's short wait, leaves it out and
// names it; on SQLite (one writer at a time) B cannot begin and is told the
// database is busy. Whatever B did, a later import bills what is left, whole.
TEST_P(SaleBillingRaceTest, ASaleBilledWhileItsEditCommitsIsBilledAsStored)
{
    struct Case {
        const char* edit;
        bool stillRossisMarch;
        std::function<void(Header&, std::vector<int>&)> change;
    };
    const Case cases[] = {
        {"a row added", true, [&](Header&, std::vector<int>& righe) { righe.push_back(newRow(y, 7, "15")); }},
        {"another customer", false, [&](Header& h, std::vector<int>&) { h.idCliFor = bianchi; }},
        {"another month", false,
         [&](Header& h, std::vector<int>&) { h.data = DateTime::fromSqlText(QStringLiteral("2026-04-02 10:00:00")); }},
    };
    int day = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.edit);
        const int sale = unpaidSale(x, 1, ++day);
        ASSERT_TRUE(m_session.startTransaction());
        Header h = *ReadOk(ReadHeader(m_session, sale));
        std::vector<int> righe = ReadOk(RowIdsOf(m_session, sale));
        k.change(h, righe);
        const SaveResult a = WriteMovimento(m_session, h, righe, ReadOk(ItemsOf(m_session, sale)));
        ASSERT_TRUE(a.ok()) << a.error.toStdString();
        auto billing = Elsewhere(m_db->connectionString(), [this](Session& s) { return BillCustomer(s, rossi); });
        const Billing b = CommitWhile(m_session, billing);

        if (!server()) {
            EXPECT_FALSE(b.started);
            EXPECT_TRUE(b.busy);
        } else if (!b.import.inUse.isEmpty()) {
            EXPECT_EQ(b.import.inUse, QStringList{nameOf(sale)});
            EXPECT_EQ(billed(sale), Money::fromUnits(0));
        } else if (k.stillRossisMarch) {
            EXPECT_EQ(b.import.sales, 1);
            EXPECT_TRUE(b.saved);
            EXPECT_EQ(billed(sale), net(sale));
            EXPECT_EQ(net(sale), Money::fromInvariantString(QStringLiteral("115")));
        } else {
            EXPECT_EQ(b.import.status, InvoiceDocument::ImportResult::NoSales);
            EXPECT_EQ(billed(sale), Money::fromUnits(0));
        }
        expectBillsTrue("after the race");

        const Billing later = BillCustomer(m_session, rossi);
        EXPECT_TRUE(later.import.inUse.isEmpty());
        if (k.stillRossisMarch)
            EXPECT_EQ(billed(sale), Money::fromInvariantString(QStringLiteral("115")));
        else
            EXPECT_EQ(later.import.status, InvoiceDocument::ImportResult::NoSales);
        expectBillsTrue("after a later import");
    }
}

// A holds Rossi's sale past B's short wait, as an editor open on it does: B
// bills Rossi's other sale, leaves the held one out and names it, with
// nothing of it written; once A has saved, the next import bills it whole.
// On SQLite B cannot begin while A writes.
TEST_P(SaleBillingRaceTest, ASaleAnotherUserHoldsIsLeftOutAndNamed)
{
    const int held = unpaidSale(x, 1, 2);
    const int free = unpaidSale(y, 2, 5);
    ASSERT_TRUE(m_session.startTransaction());
    Header h = *ReadOk(ReadHeader(m_session, held));
    std::vector<int> righe = ReadOk(RowIdsOf(m_session, held));
    righe.push_back(newRow(y, 7, "15"));
    ASSERT_TRUE(WriteMovimento(m_session, h, righe, ReadOk(ItemsOf(m_session, held))).ok());
    const Billing b = Elsewhere(m_db->connectionString(), [this](Session& s) { return BillCustomer(s, rossi); }).get();
    ASSERT_TRUE(m_session.commit());
    if (server()) {
        EXPECT_EQ(b.import.inUse, QStringList{nameOf(held)});
        EXPECT_EQ(b.import.sales, 1);
        EXPECT_EQ(b.import.failedSales, 0);
        EXPECT_TRUE(b.saved);
        EXPECT_EQ(billed(free), net(free));
        EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {held}), 0);
    } else {
        EXPECT_FALSE(b.started);
        EXPECT_TRUE(b.busy);
    }
    EXPECT_EQ(billed(held), Money::fromUnits(0));

    const Billing later = BillCustomer(m_session, rossi);
    EXPECT_TRUE(later.import.inUse.isEmpty());
    EXPECT_EQ(billed(held), Money::fromInvariantString(QStringLiteral("115")));
    expectBillsTrue("after both imports");
}

// A sale the import does not bill keeps no lock, so that while the invoice
// stays open in its editor another user may still save that sale: here one
// of another customer, and one an invoice holds already.
TEST_P(SaleBillingRaceTest, ASaleTheImportDoesNotBillStaysFreeToSave)
{
    if (!server())
        GTEST_SKIP() << "one writer at a time: no other user saves while the invoice editor writes";
    const int other = unpaidSale(x, 1, 2);
    const int billedAlready = unpaidSale(y, 1, 3);
    ASSERT_TRUE(BillCustomer(m_session, rossi).saved);
    exec(QStringLiteral("UPDATE Movimenti SET IDCliFor = ?, Contabilizzato = 0 WHERE IDMovimento = ?"), {bianchi, other});
    exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ?"), {billedAlready});
    for (const int sale : {other, billedAlready}) {
        SCOPED_TRACE(sale == other ? "another customer's" : "billed already");
        ASSERT_TRUE(m_session.startTransaction());
        const invoice::BilledSale b = invoice::BillSale(m_session, sale, 1.0, invoice::SaleWanted{rossi, kMarch});
        EXPECT_FALSE(b.billed || b.failed || b.inUse);
        const bool saved = Elsewhere(m_db->connectionString(), [sale](Session& s) {
                               Command(s).execute(QStringLiteral("SET lock_timeout = '200ms'"));
                               TransactionGuard guard(s);
                               Header h = ReadOk(ReadHeader(s, sale)).value_or(Header());
                               return SaveMovimento(s, guard, h, ReadOk(RowIdsOf(s, sale)), ReadOk(ItemsOf(s, sale))).ok();
                           }).get();
        EXPECT_TRUE(saved);
        m_session.abort();
    }
}

// One computer bills Rossi's sales and the user writes a note on a sale's
// invoice row. Computers that write dates otherwise find it held on every
// path: "Paid" cleared (not offered again) and ticked again (no journal
// entry), and another row of the invoice deleted (still held). So do rows
// made before the sale's key was kept, by their text alone.
TEST_P(SaleBillingRaceTest, ABilledSaleIsHeldOnAComputerThatWritesDatesAnotherWay)
{
    const int sale = unpaidSale(x, 1, 14);
    std::vector<int> days;
    for (int day : {2, 3, 5, 6})
        days.push_back(unpaidSale(y, 1, day));
    std::vector<int> all = days;
    all.push_back(sale);
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "rows made before keys" : "rows that keep the key");
        clearBills(all);
        {
            LocaleProvider::Pinned us{QLocale(QStringLiteral("en_US"))};
            const Billing b = BillCustomer(m_session, rossi);
            ASSERT_TRUE(b.saved);
            ASSERT_EQ(b.import.sales, 5);
        }
        if (old)
            makeOld();
        replaceNotes(sale);
        std::vector<int> others = days;
        for (const char* name : {"en_GB", "de_DE", "ja_JP", "C"}) {
            SCOPED_TRACE(name);
            LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
            expectHeldEverywhere(sale, kMarch);

            const int other = others.back();
            others.pop_back();
            ASSERT_TRUE(invoice::DeleteRow(m_session, count(QStringLiteral("SELECT IDSottoFattura FROM SottoFatture WHERE ")
                                                                + kBills,
                                                            {other, billedsales::NoteOf(other)})));
            EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {other}), 0);
            EXPECT_EQ(ReadOk(billedsales::Held(m_session, sale)), true);
            EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 1);
        }
    }
}

// Two sales under one number on one day (a number typed twice), and two
// without a number, all billed into one invoice: once the user has replaced
// the rows' notes, each is held on computers of either order of day and
// month, none offered or billed again; rows made before keys were kept hold
// them all by their one text.
TEST_P(SaleBillingRaceTest, SalesThatShareATextAreAllHeldOnceTheirNotesAreReplaced)
{
    const int twiceA = saleOn(QStringLiteral("7/2026"), 3, 5), twiceB = saleOn(QStringLiteral("7/2026"), 3, 5);
    const int bareA = saleOn(std::nullopt, 3, 6), bareB = saleOn(std::nullopt, 3, 6);
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "rows made before keys" : "rows that keep the key");
        clearBills({twiceA, twiceB, bareA, bareB});
        {
            LocaleProvider::Pinned us{QLocale(QStringLiteral("en_US"))};
            const Billing b = BillCustomer(m_session, rossi);
            ASSERT_TRUE(b.saved);
            ASSERT_EQ(b.import.sales, 4);
        }
        if (old)
            makeOld();
        replaceNotes();
        for (const char* name : {"en_US", "en_GB"}) {
            SCOPED_TRACE(name);
            LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
            EXPECT_EQ(ReadOk(billedsales::HeldAmong(m_session, rossi, {twiceA, twiceB, bareA, bareB})),
                      std::optional(std::set<int>{twiceA, twiceB, bareA, bareB}));
            for (int sale : {twiceA, twiceB, bareA, bareB})
                expectHeldEverywhere(sale, kMarch);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
        expectBillsTrue("after");
    }
}

// 4 March and 3 April under one number; only April billed, then its note
// replaced. Its row keeps April's key: a computer of either order of day and
// month holds April and offers March, and "Acquire" bills March alone. A row
// made before keys were kept has only its text, which reads either way
// round: the computer that wrote it (and any of its order) reads it right.
TEST_P(SaleBillingRaceTest, ATextWhoseDateReadsEitherWayHoldsTheSaleItsWriterMeant)
{
    struct Case {
        const char* writer;
        const char* sameOrder;
        const char* otherOrder;
        const char* numero;
    };
    for (const Case& k : {Case{"en_GB", "de_DE", "en_US", "7/2026"}, Case{"en_US", "en_US", "en_GB", "8/2026"}}) {
        SCOPED_TRACE(k.writer);
        const int march4 = saleOn(QString::fromLatin1(k.numero), 3, 4), april3 = saleOn(QString::fromLatin1(k.numero), 4, 3);
        for (const bool old : {false, true}) {
            SCOPED_TRACE(old ? "rows made before keys" : "rows that keep the key");
            clearBills({march4, april3});
            {
                LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(k.writer))};
                const Billing b = BillCustomer(m_session, rossi, kApril);
                ASSERT_TRUE(b.saved);
                ASSERT_EQ(b.import.sales, 1);
            }
            if (old)
                makeOld();
            replaceNotes();
            const char* asker = old ? k.sameOrder : k.otherOrder;
            for (const char* name : {k.writer, asker}) {
                SCOPED_TRACE(name);
                LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
                EXPECT_EQ(ReadOk(billedsales::Held(m_session, march4)), false);
                EXPECT_EQ(ReadOk(billedsales::Held(m_session, april3)), true);
                paidBox(april3, false);
                const std::optional<std::vector<int>> offered = ReadOk(invoice::UnbilledSales(m_session, rossi, kSpring));
                ASSERT_TRUE(offered);
                EXPECT_EQ(std::count(offered->begin(), offered->end(), march4), 1);
                EXPECT_EQ(std::count(offered->begin(), offered->end(), april3), 0);
                paidBox(april3, true);
                EXPECT_EQ(journalEntries(april3), 0);
            }
            // "Acquire" with April's "Paid" cleared bills March alone.
            LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(asker))};
            paidBox(april3, false);
            const int aprilRows = billRows(april3);
            const Billing b = BillCustomer(m_session, rossi, kSpring);
            EXPECT_TRUE(b.saved);
            EXPECT_EQ(b.import.sales, 1);
            EXPECT_EQ(billRows(march4), 1);
            EXPECT_EQ(billRows(april3), aprilRows);
            paidBox(april3, true);
            EXPECT_EQ(journalEntries(april3), 0);
            expectBillsTrue("after");
        }
    }
}

// 4 March and 3 April under one number, both billed by one "Acquire" into
// one invoice, then only April's note replaced. Both stay held on computers
// of either order, also where the rows were made before keys were kept: the
// text of April's row cannot be March's, whose own row on that invoice
// carries another text.
TEST_P(SaleBillingRaceTest, TwoSalesOfOneNumberBilledTogetherStayHeldWhenOneNoteIsReplaced)
{
    for (const char* writer : {"en_GB", "en_US"}) {
        SCOPED_TRACE(writer);
        const QString numero = QStringLiteral("%1/2026").arg(QLatin1String(writer) == QLatin1String("en_GB") ? 7 : 8);
        const int march4 = saleOn(numero, 3, 4), april3 = saleOn(numero, 4, 3);
        for (const bool old : {false, true}) {
            SCOPED_TRACE(old ? "rows made before keys" : "rows that keep the key");
            clearBills({march4, april3});
            {
                LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(writer))};
                const Billing b = BillCustomer(m_session, rossi, kSpring);
                ASSERT_TRUE(b.saved);
                ASSERT_EQ(b.import.sales, 2);
            }
            if (old)
                makeOld();
            replaceNotes(april3);
            for (const char* name : {"en_GB", "en_US"}) {
                SCOPED_TRACE(name);
                LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
                EXPECT_EQ(ReadOk(billedsales::HeldAmong(m_session, rossi, {march4, april3})),
                          std::optional(std::set<int>{march4, april3}));
                expectHeldEverywhere(april3, kSpring);
                expectHeldEverywhere(march4, kSpring);
            }
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
            expectBillsTrue("after");
        }
    }
}

// Two sales billed under one number and day, their notes replaced; later a
// third is typed under the same number and day. It is no one's bill: every
// computer offers it, its "Paid" tick writes its journal entry, and
// "Acquire" bills it once, while the first two stay held.
TEST_P(SaleBillingRaceTest, ASaleTypedLaterUnderABilledNumberAndDayIsBilledOnce)
{
    const int first = saleOn(QStringLiteral("9/2026"), 3, 9), second = saleOn(QStringLiteral("9/2026"), 3, 9);
    {
        LocaleProvider::Pinned us{QLocale(QStringLiteral("en_US"))};
        ASSERT_EQ(BillCustomer(m_session, rossi).import.sales, 2);
    }
    replaceNotes();
    for (const char* name : {"en_US", "en_GB"}) {
        SCOPED_TRACE(name);
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
        for (int sale : {first, second})
            expectHeldEverywhere(sale, kMarch);
    }
    const int later = saleOn(QStringLiteral("9/2026"), 3, 9);
    for (const char* name : {"en_US", "en_GB"}) {
        SCOPED_TRACE(name);
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
        EXPECT_EQ(ReadOk(billedsales::HeldAmong(m_session, rossi, {first, second, later})),
                  std::optional(std::set<int>{first, second}));
        EXPECT_EQ(ReadOk(billedsales::Held(m_session, later)), false);
        EXPECT_EQ(ReadOk(invoice::UnbilledSales(m_session, rossi, kMarch)), std::optional(std::vector<int>{later}));
        paidBox(later, true);
        EXPECT_EQ(journalEntries(later), 1);
        paidBox(later, false);
        EXPECT_EQ(journalEntries(later), 0);
    }
    const Billing b = BillCustomer(m_session, rossi);
    EXPECT_TRUE(b.saved);
    EXPECT_EQ(b.import.sales, 1);
    EXPECT_EQ(billRows(later), 1);
    EXPECT_EQ(BillCustomer(m_session, rossi).import.status, InvoiceDocument::ImportResult::NoSales);
    EXPECT_EQ(ReadOk(billedsales::HeldAmong(m_session, rossi, {first, second, later})),
              std::optional(std::set<int>{first, second, later}));
    expectBillsTrue("after");
}

// Two computers on one database, one writing month first and one day first.
// What one bills stays held on both through "Paid" cleared and ticked,
// "Acquire" and another row deleted; a sale typed later under a billed
// sale's number and day is offered on both and billed once.
TEST_P(SaleBillingRaceTest, TwoComputersThatWriteDatesOtherwiseAgreeOnWhatIsBilled)
{
    Session gb;
    DataSource gbSource;
    ASSERT_TRUE(gbSource.openFromInitializationString(m_db->connectionString()) && gb.open(gbSource));
    const QLocale usLocale(QStringLiteral("en_US")), gbLocale(QStringLiteral("en_GB"));
    struct Computer {
        const char* name;
        Session* session;
        const QLocale* locale;
    };
    const Computer computers[] = {{"month first", &m_session, &usLocale}, {"day first", &gb, &gbLocale}};

    const int march4 = saleOn(QStringLiteral("7/2026"), 3, 4), april3 = saleOn(QStringLiteral("7/2026"), 4, 3);
    const int other = saleOn(QStringLiteral("12/2026"), 3, 12);
    {
        LocaleProvider::Pinned us{usLocale};
        ASSERT_EQ(BillCustomer(m_session, rossi, kSpring).import.sales, 3);
    }
    replaceNotes();
    for (const Computer& c : computers) {
        SCOPED_TRACE(c.name);
        LocaleProvider::Pinned pin{*c.locale};
        for (int sale : {march4, april3})
            expectHeldEverywhere(sale, kSpring, c.session);
    }
    const int twin = saleOn(QStringLiteral("7/2026"), 3, 4);
    for (const Computer& c : computers) {
        SCOPED_TRACE(c.name);
        LocaleProvider::Pinned pin{*c.locale};
        EXPECT_EQ(ReadOk(invoice::UnbilledSales(*c.session, rossi, kSpring)), std::optional(std::vector<int>{twin}));
    }
    {
        LocaleProvider::Pinned pin{gbLocale};
        const Billing b = BillCustomer(gb, rossi, kSpring);
        EXPECT_TRUE(b.saved);
        EXPECT_EQ(b.import.sales, 1);
    }
    EXPECT_EQ(billRows(twin), 1);
    {
        LocaleProvider::Pinned pin{usLocale};
        EXPECT_EQ(BillCustomer(m_session, rossi, kSpring).import.status, InvoiceDocument::ImportResult::NoSales);
        // Another row deleted on the first computer gives back its own sale alone.
        ASSERT_TRUE(invoice::DeleteRow(m_session, count(QStringLiteral("SELECT IDSottoFattura FROM SottoFatture "
                                                                       "WHERE IDMovimento = ?"),
                                                        {other})));
    }
    for (const Computer& c : computers) {
        SCOPED_TRACE(c.name);
        LocaleProvider::Pinned pin{*c.locale};
        EXPECT_EQ(ReadOk(billedsales::HeldAmong(*c.session, rossi, {march4, april3, twin, other})),
                  std::optional(std::set<int>{march4, april3, twin}));
        EXPECT_EQ(ReadOk(invoice::UnbilledSales(*c.session, rossi, kSpring)), std::optional(std::vector<int>{other}));
    }
    expectBillsTrue("after");
    gb.close();
}

// Deleting an invoice gives back the sales it bills and no other: another
// invoice's sale of the same number and day stays billed, and is not even
// locked, so that a user editing it meanwhile keeps the delete waiting for
// nothing.
TEST_P(SaleBillingRaceTest, DeletingAnInvoiceGivesBackItsOwnSalesAlone)
{
    const int mine = saleOn(QStringLiteral("5/2026"), 3, 5);
    ASSERT_EQ(BillCustomer(m_session, rossi).import.sales, 1);
    const int invoice = count(QStringLiteral("SELECT IDFattura FROM Fatture"));
    const int theirs = saleOn(QStringLiteral("5/2026"), 3, 5);
    ASSERT_EQ(BillCustomer(m_session, rossi).import.sales, 1);
    replaceNotes();

    // Another user has the other invoice's sale open in the movement editor.
    Session editor;
    DataSource editorSource;
    ASSERT_TRUE(editorSource.openFromInitializationString(m_db->connectionString()) && editor.open(editorSource));
    if (server()) {
        ASSERT_TRUE(editor.startTransaction());
        Command lock(editor);
        ASSERT_TRUE(lock.open(QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDMovimento = ? FOR UPDATE"), {theirs}));
    }
    ASSERT_TRUE(invoice::DeleteInvoice(m_session, invoice));
    if (server())
        editor.abort();
    editor.close();
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {mine}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {theirs}), 1);
    EXPECT_EQ(ReadOk(billedsales::Held(m_session, theirs)), true);
    EXPECT_EQ(ReadOk(invoice::UnbilledSales(m_session, rossi, kMarch)), std::optional(std::vector<int>{mine}));
}

// One text for two sales, 4 March and 3 April, written by computers of
// either order on invoices of their own; what holds which is read the same
// on every computer.
TEST_P(SaleBillingRaceTest, ATextIsReadAgainstTheNotesOfItsOwnAndOtherInvoices)
{
    const int march4 = saleOn(QStringLiteral("7/2026"), 3, 4), april3 = saleOn(QStringLiteral("7/2026"), 4, 3);
    const QString text = QStringLiteral("Reference to stock movement number 7/2026 of 03/04/2026");
    const auto expectHeld = [&](const std::set<int>& held) {
        for (const char* name : {"en_US", "en_GB"}) {
            SCOPED_TRACE(name);
            LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
            EXPECT_EQ(ReadOk(billedsales::HeldAmong(m_session, rossi, {march4, april3})), std::optional(held));
            EXPECT_EQ(ReadOk(billedsales::Held(m_session, april3)), held.count(april3) > 0);
        }
    };
    // April billed day first in two rows (two VAT rates): the row whose note
    // was replaced is April's other row.
    const int april = invoiceRow(text, billedsales::NoteOf(april3));
    invoiceRow(text, QStringLiteral("Checked"), april);
    expectHeld({april3});
    // March billed month first on an invoice of its own, its note kept: the
    // April invoice's text cannot be March's.
    exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Checked'"));
    const int march = invoiceRow(text, billedsales::NoteOf(march4));
    expectHeld({march4, april3});
    // Every note replaced: one text on two invoices holds two sales.
    exec(QStringLiteral("UPDATE SottoFatture SET Notes = 'Checked'"));
    expectHeld({march4, april3});
    // A delete gives back every sale the text may name that no row still holds.
    EXPECT_EQ(ReadOk(billedsales::SalesHeldBy(m_session, {{QStringLiteral("Checked"), text, rossi}})),
              std::optional(std::set<int>{march4, april3}));
    exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1"));
    {
        LocaleProvider::Pinned us{QLocale(QStringLiteral("en_US"))};
        ASSERT_TRUE(invoice::DeleteInvoice(m_session, april));
        EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {march4}), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {april3}), 0);
        ASSERT_TRUE(invoice::DeleteInvoice(m_session, march));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 0);
}

VORNA_INSTANTIATE_ENGINES(SaleBillingRaceTest);
