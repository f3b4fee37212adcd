/*
 * Tests the sale invoice print, the business budget print, the report period dialog and the
 * invoices view's print commands against each database engine. Rows go in through the fixture's
 * SQL helpers, and CollectInvoice and CollectBudget read them into the values the print jobs take.
 * printing::record turns a job into pages of texts, lines and rectangles placed in page units
 * whose y grows negative downwards, which InBox and find check at fixed boxes. A few tests also
 * write a real PDF and check its text through PdfText, skipping when that text comes back empty.
 * SetUp adds the company name, country and VAT number to the fixture's profile.
 */
#include "CommandIds.h"
#include "CompanyLogo.h"
#include "FattureView.h"
#include "Format.h"
#include "InvoiceFixture.h"
#include "InvoicePrint.h"
#include "ModalHelper.h"
#include "PageBoxes.h"
#include "PdfText.h"
#include "SBDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

using namespace invoice;
using page::Box;

namespace {
// Keeps a printed PDF for a look by hand, when asked to.
void keep(const QString& pdf, const char* variable)
{
    // Copies only when the environment variable is set and non-empty; the old file is removed
    // first because QFile::copy does not overwrite an existing file.
    if (const QByteArray out = qgetenv(variable); !out.isEmpty()) {
        QFile::remove(QString::fromLocal8Bit(out));
        QFile::copy(pdf, QString::fromLocal8Bit(out));
    }
}

// The row band of the k-th row of a page.
Box cell(int left, int right, int k) { return {left, -655 - 50 * k, right, -695 - 50 * k}; }

// These are the right-hand footer amounts from top to bottom: Total, Total VAT and Total Invoice.
// Row bands from cell are 40 high and 50 apart, so row 0 spans -655 to -695 and row 33 spans -2305
// to -2345.
const Box kFooterTotal{1510, -2410, 1960, -2480};
const Box kFooterTax{1510, -2550, 1960, -2640};
const Box kFooterInvoice{1510, -2680, 1960, -2790};
}

class InvoicePrintTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        // The company name must appear on every page, and the country picks the tax words: Italy
        // gives VAT, while a later test gets HST from canada. PIVA is the label and PartIva the
        // number, printed together as VAT Reg No IT01234567890.
        Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Vorna Test Shop"));
        Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Italy"));
        Profile::writeString(keys::Azienda, keys::PIVA, QStringLiteral("VAT Reg No"));
        Profile::writeString(keys::Azienda, keys::PartIva, QStringLiteral("IT01234567890"));
    }
    std::vector<RecordingCanvas::Page> record(int id, bool base = true)
    {
        // base true asks for amounts in the company's currency, false for the invoice's own
        // currency and rate. A status other than Ok only records a failure, so whatever invoice
        // was collected is still printed.
        CollectedInvoice got = CollectInvoice(m_session, id, base);
        EXPECT_EQ(got.status, CollectedInvoice::Ok);
        CFatturaPrintJob job;
        job.setInvoice(std::move(got.invoice));
        return printing::record(job);
    }
    int saleWithRows(int rows)
    {
        // Each row is 10 at 20 % VAT with no other tax or withholding, so n rows total 10n with 2n
        // of VAT.
        const int id = invoice(Sale, DateTime(2026, 3, 6, 10, 0, 0), party(QStringLiteral("Rossi")));
        for (int i = 0; i < rows; ++i)
            row(id, money(10), 0.2, 0, 0, QStringLiteral("Row %1").arg(i));
        return id;
    }
    void journal(const DateTime& date, double importo, double iva, int darAve)
    {
        // The entry is tied to no movement; DarAve 0 counts as revenue and 1 as outputs, as the
        // budget cases below show with 50 going to revenue and 20 to outputs.
        exec(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, Iva, DarAve) VALUES (?, 0, ?, ?, ?)"),
             {date, money(importo), money(iva), darAve});
    }
};

TEST_P(InvoicePrintTest, ThirtyFourRowsFillAPageAndTheThirtyFifthStartsAnotherUnderTheSameHeadAndFooter)
{
    auto pages = record(saleWithRows(34));
    // Thirty-four rows fit on one page, the last one in band 33.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(InBox(pages[0], cell(60, 990, 33)), QStringList{"Row 33"});
    EXPECT_EQ(InBox(pages[0], {855, -435, 1245, -495}), QStringList{"1 of 1"});

    pages = record(saleWithRows(35));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(InBox(pages[0], cell(60, 990, 0)), QStringList{"Row 0"});
    EXPECT_EQ(InBox(pages[0], cell(60, 990, 33)), QStringList{"Row 33"});   // -2305 to -2345
    EXPECT_EQ(InBox(pages[1], cell(60, 990, 0)), QStringList{"Row 34"});
    // The second page carries the 35th row alone.
    EXPECT_TRUE(InBox(pages[1], cell(60, 990, 1)).isEmpty());
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // On each page the counter sits in the header box from 855 to 1245.
        EXPECT_EQ(InBox(pages[p], {855, -435, 1245, -495}), QStringList{QStringLiteral("%1 of 2").arg(p + 1)});
        EXPECT_TRUE(pages[p].contains("Vorna Test Shop"));
        EXPECT_TRUE(pages[p].contains("INVOICE"));   // no title of its own
        // The whole grid on every page, and the footer box drawn over its lower end.
        int gridLines = 0;
        for (const auto& l : pages[p].lines)
            gridLines += l.y2 == -2450 ? 1 : 0;
        EXPECT_EQ(gridLines, 5);
        // The footer frame runs from -2350 to -2800, so it covers the last 100 units of the grid
        // lines that end at -2450; order records the drawing sequence.
        const auto footer = std::find_if(pages[p].rects.begin(), pages[p].rects.end(),
                                         [](const auto& r) { return r.box == Box{50, -2350, 1980, -2800}; });
        ASSERT_NE(footer, pages[p].rects.end());
        for (const auto& l : pages[p].lines) {
            if (l.y2 == -2450) {
                EXPECT_LT(l.order, footer->order);
            }
        }
        // Totals of all 35 rows: 350 and 70 of VAT.
        EXPECT_EQ(InBox(pages[p], kFooterTotal), QStringList{FormatCurrency(money(350))});
        EXPECT_EQ(InBox(pages[p], kFooterTax), QStringList{FormatCurrency(money(70))});
        // 420 is 350 plus 70 of VAT, with nothing withheld.
        EXPECT_EQ(InBox(pages[p], kFooterInvoice), QStringList{FormatCurrency(money(420))});
    }
}

TEST_P(InvoicePrintTest, RowsAndFooterFollowTheOneTaxRuleAndMissingValuesCountAsZero)
{
    const int id = invoice(Sale, DateTime(2026, 3, 6), party(QStringLiteral("Rossi")));
    row(id, money(100), 0.20, 0.04, 0.20, QStringLiteral("Consulting"));
    row(id, money(50), -1, -1, -1, QStringLiteral("Untaxed"));        // NULL rates, after a taxed row
    row(id, Money::null(), 0.20, 0.04, 0.20, QStringLiteral("Note"));   // NULL price
    const auto pages = record(id);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    struct Line { int k; double amount, tax, total; };
    // Row 0's 20 % VAT is taken on the price plus its 4 % other tax, 0.20 × 104 = 20.80, and its
    // total is 100 + 20.80. NULL rates give no tax, and a NULL price zeroes the row even though
    // its rates are set.
    for (const Line& l : {Line{0, 100, 20.80, 120.80}, Line{1, 50, 0, 50}, Line{2, 0, 0, 0}}) {
        SCOPED_TRACE(l.k);
        EXPECT_EQ(InBox(p, cell(1010, 1290, l.k)), QStringList{FormatCurrency(money(l.amount))});
        EXPECT_EQ(InBox(p, cell(1310, 1590, l.k)), QStringList{FormatCurrency(money(l.tax))});
        EXPECT_EQ(InBox(p, cell(1610, 1970, l.k)), QStringList{FormatCurrency(money(l.total))});
    }
    // Pins the fixture's currency format, so the expected strings above cannot merely agree on a
    // wrong format.
    EXPECT_EQ(FormatCurrency(money(20.80)), QStringLiteral("€ 20.80"));
    // Total: price and other tax; Total Invoice: less the withholding of 20.80.
    EXPECT_EQ(InBox(p, kFooterTotal), QStringList{FormatCurrency(money(154))});
    EXPECT_EQ(InBox(p, kFooterTax), QStringList{FormatCurrency(money(20.80))});
    // 154 + 20.80 of VAT − 20.80 of withholding; the 20 % withholding is also taken on 104, since
    // 20 % of 100 would leave 154.80.
    EXPECT_EQ(InBox(p, kFooterInvoice), QStringList{FormatCurrency(money(154))});
    EXPECT_EQ(p.find("Total VAT")->box.left, 1510);
    EXPECT_EQ(InBox(p, {1310, -605, 1590, -645}), QStringList{"VAT"});
}

TEST_P(InvoicePrintTest, TheDocumentCurrencyMultipliesEveryAmountAndUsesItsOwnFormat)
{
    const int id = invoice(Sale, DateTime(2026, 3, 6), party(QStringLiteral("Rossi")));
    // Gives the invoice its own currency: symbol CHF, ',' for decimals, '.' for thousands, three
    // decimals and a rate of 2 applied to the base amounts.
    exec(QStringLiteral("UPDATE Fatture SET SimbVal = 'CHF', SepDecVal = ',', SepMigVal = '.', DecVal = 3, "
                        "ValCambio = 2 WHERE IDFattura = ?"),
         {id});
    row(id, money(100), 0.20, 0.04, 0.20);
    row(id, money(1000), 0.20, 0, 0);
    const auto base = record(id, true);
    const auto doc = record(id, false);
    EXPECT_EQ(InBox(base[0], cell(1010, 1290, 0)), QStringList{"€ 100.00"});
    const QStringList amount = InBox(doc[0], cell(1010, 1290, 0));
    ASSERT_EQ(amount.size(), 1);
    // Only the number and the symbol are checked, not how the document format arranges them.
    EXPECT_TRUE(amount[0].contains("200,000") && amount[0].contains("CHF")) << amount[0].toStdString();
    // 41,600 is 20 % of 200 + 8, the doubled price and other tax.
    EXPECT_TRUE(InBox(doc[0], cell(1310, 1590, 0)).join("").contains("41,600"));
    EXPECT_TRUE(InBox(doc[0], cell(1010, 1290, 1)).join("").contains("2.000,000"));
    // Footer: (200 + 8) + 2000, VAT 41.60 + 400, invoice less 41.60 of withholding.
    EXPECT_TRUE(InBox(doc[0], kFooterTotal).join("").contains("2.208,000"));
    EXPECT_TRUE(InBox(doc[0], kFooterTax).join("").contains("441,600"));
    EXPECT_TRUE(InBox(doc[0], kFooterInvoice).join("").contains("2.608,000"));
    // In the base currency, (104 + 1000) + 220.80 of VAT − 20.80 withheld = 1,304.00, half of the
    // document's 2,608.
    EXPECT_EQ(InBox(base[0], kFooterInvoice), QStringList{"€ 1,304.00"});
}

TEST_P(InvoicePrintTest, TheHeaderNamesTheCustomerTheInvoiceAndItsOwnTitle)
{
    // The country written in lower case still selects Canada's tax words.
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("canada"));
    // The forty-one characters split at the space: the first word goes on the party's first line
    // at 1200, the second on the next line from 1250.
    const int customer = party(QString(20, u'A') + ' ' + QString(20, u'B'), 1, QStringLiteral("C042"));
    exec(QStringLiteral("UPDATE CliFor SET Indirizzo = 'Via Roma 1', Comune = 'Milano', PartIva = 'IT998', "
                        "CodFisc = 'RSSMRA80' WHERE IDCliFor = ?"),
         {customer});
    const int id = invoice(Sale, DateTime(2026, 3, 6, 18, 30, 0), customer, QStringLiteral("12/2026"));
    exec(QStringLiteral("UPDATE Fatture SET Titolo = ?, CondPag = ?, Banca = ?, IBAN = ? WHERE IDFattura = ?"),
         {QStringLiteral("PRO FORMA INVOICE SPRING 2026"), QStringLiteral("30 days end of month"),
          QStringLiteral("First Bank"), QStringLiteral("IT60X0542811101000000123456"), id});
    row(id, money(10), 0.13, 0);
    row(id, money(10), 0.13, 0, 0,
        QStringLiteral("A description far too long for its cell, so it drops to six points and wraps in its band"));
    const auto pages = record(id);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    EXPECT_EQ(InBox(p, {55, -435, 445, -495}), QStringList{"12/2026"});
    // The en_US short date is printed, with the 18:30 time left out.
    EXPECT_EQ(InBox(p, {455, -435, 845, -495}), QStringList{"3/6/2026"});
    EXPECT_EQ(InBox(p, {1200, -330, 1970, -380}), QStringList{QString(20, u'A')});
    EXPECT_EQ(InBox(p, {1250, -380, 1970, -430}), QStringList{QString(20, u'B')});
    EXPECT_EQ(InBox(p, {55, -545, 445, -595}), QStringList{"C042"});
    EXPECT_EQ(InBox(p, {855, -545, 1245, -595}), QStringList{"RSSMRA80"});
    // Its own title, wrapped in bold 70 in place of "INVOICE".
    EXPECT_FALSE(p.contains("INVOICE"));
    const QStringList title = InBox(p, {1250, -100, 1970, -300});
    // More than one line shows that the title wrapped within its 720-wide box.
    EXPECT_GT(title.size(), 1);
    EXPECT_TRUE(title.join(' ').startsWith("PRO FORMA"));
    EXPECT_EQ(p.find(title[0])->font, page::Font::bold(70));
    // Canada's tax words.
    EXPECT_EQ(InBox(p, {1310, -605, 1590, -645}), QStringList{"HST"});
    EXPECT_TRUE(p.contains("Total HST"));
    EXPECT_EQ(InBox(p, {70, -2410, 1490, -2490}), QStringList{"30 days end of month"});
    // Payment terms go in the footer's top-left box and the IBAN in its bottom-left one.
    EXPECT_EQ(InBox(p, {70, -2710, 1490, -2790}), QStringList{"IT60X0542811101000000123456"});
    // The short description in bold 30 on one line; the long one in 6 points, wrapped and cut.
    const Box shortCell = cell(60, 990, 0), longCell = cell(60, 990, 1);
    EXPECT_EQ(p.find("Consulting")->font, page::Font::bold(30));
    const QStringList longLines = InBox(p, longCell);
    ASSERT_GE(longLines.size(), 1);
    EXPECT_TRUE(longLines[0].startsWith("A description far"));
    for (const QString& l : longLines)
        EXPECT_EQ(p.find(l)->font, page::Font::pt(6));
    EXPECT_EQ(InBox(p, shortCell), QStringList{"Consulting"});
}

TEST_P(InvoicePrintTest, OnlyASaleWithRowsIsCollectedAndThePdfCarriesItsTexts)
{
    // A purchase is refused as not a sale.
    EXPECT_EQ(CollectInvoice(m_session, invoice(Purchase, DateTime(2026, 3, 6)), true).status, CollectedInvoice::NotASale);
    // No such invoice (another user deleted it): gone, not a purchase.
    EXPECT_EQ(CollectInvoice(m_session, 999, true).status, CollectedInvoice::Gone);
    const int empty = invoice(Sale, DateTime(2026, 3, 6));
    // A sale with no rows is refused as having none, and an invoice without currency settings of
    // its own reports none.
    EXPECT_EQ(CollectInvoice(m_session, empty, true).status, CollectedInvoice::NoRows);
    EXPECT_FALSE(ReadOk(HasOwnCurrency(m_session, empty)));

    // The customer record gone: the box keeps its frame and the invoice still prints.
    const int id = saleWithRows(34);
    // Deleting every party leaves the invoice without a customer, yet its status is still Ok.
    exec(QStringLiteral("DELETE FROM CliFor"));
    CollectedInvoice got = CollectInvoice(m_session, id, true);
    ASSERT_EQ(got.status, CollectedInvoice::Ok);
    EXPECT_FALSE(got.invoice.customer.has_value());

    // A whole invoice of two pages with the company logo.
    Profile::writeString(keys::Azienda, keys::Indirizzo, QStringLiteral("Main Street 12"));
    Profile::writeString(keys::Azienda, keys::Comune, QStringLiteral("Springfield"));
    Profile::writeString(keys::Azienda, keys::Telefono, QStringLiteral("555 123"));
    QImage logo(380, 220, QImage::Format_RGB32);
    logo.fill(QColor(30, 90, 160));
    // The logo is written where CompanyLogo::path points and is removed once the PDF is written.
    ASSERT_TRUE(CompanyLogo::save(logo));
    exec(QStringLiteral("UPDATE Fatture SET CondPag = 'Bank transfer', Banca = 'First Bank' WHERE IDFattura = ?"), {id});
    const int customer = party(QStringLiteral("Bianchi Forniture per Ufficio e Negozio Srl"), 1, QStringLiteral("C007"));
    exec(QStringLiteral("UPDATE CliFor SET Indirizzo = 'Via Roma 1', Comune = 'Milano' WHERE IDCliFor = ?"), {customer});
    exec(QStringLiteral("UPDATE Fatture SET IDCliFor = ? WHERE IDFattura = ?"), {customer, id});
    // This 35th row makes two pages. With the 34 rows of 10, the expected sums are 340 + 104 = 444
    // total, 68 + 20.80 = 88.80 of VAT, 444 + 88.80 − 20.80 = 512 for the invoice, and the new
    // row's own 120.80.
    row(id, money(100), 0.20, 0.04, 0.20, QStringLiteral("Installation of the shelving"));
    CFatturaPrintJob job;
    job.setInvoice(CollectInvoice(m_session, id, true).invoice);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    const bool written = bool(printing::printToPdf(job, pdf));
    // The logo is removed before the assertion, so a failed write still leaves no logo behind for
    // later tests.
    QFile::remove(CompanyLogo::path());
    ASSERT_TRUE(written);
    const QString text = PdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // 34 rows of 10 with 20 % VAT, and 100 with 4 % other tax, 20 % VAT and 20 % withholding.
    for (const char* s : {"Vorna Test Shop", "Main Street 12", "VAT Reg No IT01234567890", "INVOICE", "Number",
                          "Customer Company", "Bianchi Forniture per Ufficio e Negozio", "Description",
                          "Installation of the shelving", "120.80", "Total Invoice", "444.00", "Total VAT", "88.80",
                          "512.00", "Bank transfer", "First Bank", "1 of 2", "2 of 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    // Setting VORNA_INVOICE_PDF to a path keeps this PDF.
    keep(pdf, "VORNA_INVOICE_PDF");
}

// ---- business budget ----

TEST_P(InvoicePrintTest, TheBudgetSumsTheInvoicesAndTheJournalOnTheirSides)
{
    // The period ends at the last second of 31 March, so a purchase at 31 March 23:59:59 is
    // inside, while 28 February 23:59:59 and 1 April are out.
    const Period march{DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)};
    struct Case {
        const char* what;
        std::function<void()> add;
        bool table;
        double revenue[3], outputs[3];   // value, other tax, tax
    };
    // The cases build on each other: nothing is deleted between them, so each expected total
    // carries the earlier cases' data. The purchase adds 340 of value (300 at 10 % and 40 without
    // rates) and 30 of tax. The journal adds 50 with 10 to revenue and 20 with 4 to outputs, while
    // the April entry falls outside.
    const Case cases[] = {
        {"nothing in the period", [] {}, false, {0, 0, 0}, {0, 0, 0}},
        {"a sale 100 / 0.20 / 0.04",
         [&] { row(invoice(Sale, DateTime(2026, 3, 6)), money(100), 0.20, 0.04, 0.20); }, true, {100, 4, 20.80},
         {0, 0, 0}},
        {"outside the period and without rows",
         [&] {
             row(invoice(Sale, DateTime(2026, 4, 1)), money(500), 0.20, 0);
             row(invoice(Sale, DateTime(2026, 2, 28, 23, 59, 59)), money(500), 0.20, 0);
             invoice(Purchase, DateTime(2026, 3, 31, 23, 59, 59));
         },
         true, {100, 4, 20.80}, {0, 0, 0}},
        {"a purchase, with a row without rates",
         [&] {
             const int id = invoice(Purchase, DateTime(2026, 3, 1));
             row(id, money(300), 0.10, 0);
             row(id, money(40), -1, -1);
         },
         true, {100, 4, 20.80}, {340, 0, 30}},
        {"journal entries on both sides",
         [&] {
             journal(DateTime(2026, 3, 10), 50, 10, 0);
             journal(DateTime(2026, 3, 11), 20, 4, 1);
             journal(DateTime(2026, 4, 11), 999, 99, 0);
         },
         true, {150, 4, 30.80}, {360, 0, 34}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.add();
        const std::optional<Budget> b = ReadOk(CollectBudget(m_session, march));
        ASSERT_TRUE(b);
        // hasTable is false only while nothing is in the period.
        EXPECT_EQ(b->hasTable(), k.table);
        EXPECT_EQ(b->revenue.value, money(k.revenue[0]));
        EXPECT_EQ(b->revenue.otherTax, money(k.revenue[1]));
        EXPECT_EQ(b->revenue.tax, money(k.revenue[2]));
        EXPECT_EQ(b->outputs.value, money(k.outputs[0]));
        EXPECT_EQ(b->outputs.otherTax, money(k.outputs[1]));
        EXPECT_EQ(b->outputs.tax, money(k.outputs[2]));
    }
    // A statement that fails gives no budget at all rather than half of one.
    exec(QStringLiteral("DROP TABLE PrimaNota"));
    EXPECT_TRUE(CollectBudget(m_session, march).failed());
}

// The journal is summed by the database: the same amounts as adding the
// entries one by one as Money, also for amounts with more decimals than an
// amount keeps (another program's), halves, negatives and empty values.
TEST_P(InvoicePrintTest, TheJournalSumsAsItsEntriesAddUp)
{
    struct Entry {
        double importo;
        std::optional<double> iva;
        std::optional<int> darAve;
    } entries[] = {
        {1.00005, 0.22001, 0},  {-2.00005, -0.44005, 1}, {0.1, std::nullopt, std::nullopt},
        {123456.78915, 0.0, 2}, {2.675, 0.33335, 0},     {-0.00005, 0.00004999, 1},
    };
    // Fifty copies of the six entries make 300 rows, enough for any per-row rounding to add up to
    // a visible difference.
    for (int copy = 0; copy < 50; ++copy)
        for (const Entry& e : entries)
            exec(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, Iva, DarAve) VALUES (?, 0, ?, ?, ?)"),
                 {DateTime(2026, 3, 10), e.importo,
                  e.iva ? SqlParam(*e.iva) : SqlParam::null(schema::ColKind::Real),
                  e.darAve ? SqlParam(*e.darAve) : SqlParam::null(schema::ColKind::Bit)});
    // The entries one by one, as stored.
    Money revenue, revenueTax, outputs, outputsTax;
    Command each(m_session);
    ASSERT_TRUE(each.open(QStringLiteral("SELECT Importo, Iva, DarAve FROM PrimaNota")));
    for (bool row = each.moveFirst(); row; row = each.moveNext()) {
        // Columns count from 1. Any nonzero DarAve, 2 included, counts as outputs and a NULL one
        // as revenue, while a NULL VAT adds nothing.
        const bool out = each.intValue(3).value_or(0) != 0;
        (out ? outputs : revenue) += each.moneyValue(1);
        if (!each.isNull(2))
            (out ? outputsTax : revenueTax) += each.moneyValue(2);
    }
    const std::optional<Budget> b = ReadOk(CollectBudget(m_session, {DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)}));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->journal);
    // Comparing invariant strings makes the amounts match digit for digit.
    EXPECT_EQ(b->revenue.value.toInvariantString(), revenue.toInvariantString());
    EXPECT_EQ(b->revenue.tax.toInvariantString(), revenueTax.toInvariantString());
    EXPECT_EQ(b->outputs.value.toInvariantString(), outputs.toInvariantString());
    EXPECT_EQ(b->outputs.tax.toInvariantString(), outputsTax.toInvariantString());
}

TEST_P(InvoicePrintTest, AJournalOnlyPeriodPrintsItsTable)
{
    journal(DateTime(2026, 3, 10), 50, 10, 0);
    const std::optional<Budget> b = ReadOk(CollectBudget(m_session, {DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)}));
    ASSERT_TRUE(b);
    // There is no invoice in the period, yet the table still prints from the journal alone: the
    // Gross of 60 is 50 plus 10 of VAT, in the revenue column at 500.
    EXPECT_FALSE(b->invoices);
    CBilancioPrintJob job;
    job.setBudget(*b);
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_TRUE(pages[0].find("Gross:"));
    EXPECT_EQ(pages[0].find(FormatCurrency(money(60)))->box.left, 500);
}

TEST_P(InvoicePrintTest, TheBudgetPageShowsBothSidesAndANegativeBalance)
{
    // The sale has no withholding, and the purchase's 300 at 10 % has no other tax.
    row(invoice(Sale, DateTime(2026, 3, 6)), money(100), 0.20, 0.04);
    row(invoice(Purchase, DateTime(2026, 3, 7)), money(300), 0.10, 0);
    CBilancioPrintJob job;
    job.setBudget(ReadOk(CollectBudget(m_session, {DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)})));
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    EXPECT_EQ(p.texts[0].text, "Business Budget");
    EXPECT_EQ(p.find("Budget in the Period")->box.left, 1300);
    EXPECT_EQ(p.find("Sunday, March 01, 2026")->box.top, -300);
    EXPECT_EQ(p.find("Tuesday, March 31, 2026")->box.top, -350);
    // Each line: label, revenue, outputs, balance.
    struct Line { const char* label; double revenue, outputs; };
    // Gross is value plus tax plus other tax: 100 + 20.80 + 4 = 124.80 against 300 + 30 = 330.
    // Total Tax is 20.80 + 4 = 24.80, and Gain shows the same as Value here.
    const Line lines[] = {{"Gross:", 124.80, 330}, {"Value:", 100, 300}, {"Tax:", 20.80, 30},
                          {"Other Tax:", 4, 0}, {"Total Tax:", 24.80, 30}, {"Gain:", 100, 300}};
    for (int i = 0; i < 6; ++i) {
        const Line& l = lines[i];
        SCOPED_TRACE(l.label);
        // Lines are 100 apart starting at y -700, and columns sit at 100, 500, 1000 and 1500. The
        // balance is revenue minus outputs, e.g. 124.80 − 330 = −205.20 for Gross.
        const int y = -700 - 100 * i;
        QStringList row;
        for (const auto& t : p.texts)
            if (t.box.top == y)
                row << QStringLiteral("%1@%2").arg(t.text).arg(t.box.left);
        EXPECT_EQ(row, QStringList({QStringLiteral("%1@100").arg(QLatin1String(l.label)),
                                    QStringLiteral("%1@500").arg(FormatCurrency(money(l.revenue))),
                                    QStringLiteral("%1@1000").arg(FormatCurrency(money(l.outputs))),
                                    QStringLiteral("%1@1500").arg(FormatCurrency(money(l.revenue - l.outputs)))}));
    }
    // The Gain balance of −200 keeps its minus sign.
    EXPECT_TRUE(FormatCurrency(money(100 - 300)).contains("200.00"));
    EXPECT_TRUE(FormatCurrency(money(100 - 300)).contains("-"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("budget.pdf"));
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    const QString text = PdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const char* s : {"Business Budget", "Revenue", "Outputs", "Balance", "Total Tax:", "124.80", "330.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    keep(pdf, "VORNA_BUDGET_PDF");
}

TEST_P(InvoicePrintTest, TheReportDialogProposesTheYearAndRefusesABeginAfterTheEnd)
{
    const int year = QDate::currentDate().year();
    // Each run records the message boxes shown when OK is clicked and returns the result together
    // with the period the dialog kept.
    const auto run = [](const QDate& begin, const QDate& end) {
        MessageRecorder messages;
        CSBDialog dlg;
        dlg.show();
        dlg.findChild<QDateEdit*>(QStringLiteral("Begin"))->setDate(begin);
        dlg.findChild<QDateEdit*>(QStringLiteral("End"))->setDate(end);
        dlg.okButton()->click();
        return std::make_tuple(dlg.result(), messages.texts(), dlg.m_dtInit, dlg.m_dtEnd);
    };
    {
        CSBDialog dlg;
        EXPECT_EQ(dlg.windowTitle(), "Print Report");
        EXPECT_EQ(dlg.okButton()->text(), "Print");
        // Without input, the period is the whole current year, down to its last second.
        EXPECT_EQ(dlg.m_dtInit, DateTime(year, 1, 1));
        EXPECT_EQ(dlg.m_dtEnd, DateTime(year, 12, 31, 23, 59, 59));
    }
    auto [result, texts, begin, end] = run(QDate(year, 5, 2), QDate(year, 5, 1));
    EXPECT_NE(result, QDialog::Accepted);
    EXPECT_EQ(texts, QStringList{"The start date must be prior to the final!"});
    // A begin equal to the end is accepted.
    std::tie(result, texts, begin, end) = run(QDate(year, 5, 1), QDate(year, 5, 1));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(texts.isEmpty());
    // The whole of the day.
    EXPECT_EQ(begin, DateTime(year, 5, 1));
    EXPECT_EQ(end, DateTime(year, 5, 1, 23, 59, 59));
}

// ---- the view ----

TEST_P(InvoicePrintTest, TheViewAsksOnceAndThePreviewsPrintButtonPrintsWhatItShowed)
{
    const int sale = invoice(Sale, DateTime(2026, 3, 6), party(QStringLiteral("Rossi")), QStringLiteral("1/2026"));
    exec(QStringLiteral("UPDATE Fatture SET SimbVal = '$', ValCambio = 2 WHERE IDFattura = ?"), {sale});
    row(sale, money(100), 0.2, 0);
    const int purchase = invoice(Purchase, DateTime(2026, 3, 5), party(QStringLiteral("Verdi"), 0));
    row(purchase, money(100), 0.2, 0);
    CFattureView view;
    view.show();
    // lineOf finds an invoice's line in the view by its key, or returns -1 when the invoice is
    // absent.
    const auto lineOf = [&](int id) {
        for (int r = 0; r < view.rowCount(); ++r)
            if (view.model()->row(r).id == id)
                return r;
        return -1;
    };
    const auto enabled = [&](int command) {
        // enabled asks the view's update handler whether a command is on for the current
        // selection.
        CCmdUI cmd;
        cmd.id = command;
        view.OnUpdateCommand(cmd);
        return cmd.enabled;
    };
    // With a purchase selected only the budget commands stay on; a sale also enables the invoice
    // preview and print.
    view.selectOnly(lineOf(purchase));
    EXPECT_FALSE(enabled(ID_PREVIEW_FATTURA));
    EXPECT_FALSE(enabled(ID_PRINT_FATTURA));
    EXPECT_TRUE(enabled(ID_PREVIEW_BILANCIO));
    view.selectOnly(lineOf(sale));
    EXPECT_TRUE(enabled(ID_PREVIEW_FATTURA));
    EXPECT_TRUE(enabled(ID_PRINT_FATTURA));

    std::vector<QString> previewed;
    QString titleDuring;
    // Stands in for the preview window: it renders into a temporary PDF, reads its text before the
    // directory goes away at the lambda's end, and returns true as if the preview's Print were
    // pressed.
    auto previousPreview = printing::setPreviewHandler([&](QPrinter& printer, const std::function<void(QPrinter&)>& render) {
        titleDuring = view.windowTitle();
        QTemporaryDir dir;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
        render(printer);
        previewed.push_back(PdfText(printer.outputFileName()));
        return true;   // the preview's Print button
    });
    QTemporaryDir out;
    std::vector<QString> printed;
    auto previousDialog = printing::setPrintDialogHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Files are numbered by how many were printed before, so 0.pdf, 1.pdf and so on.
        printer.setOutputFileName(out.filePath(QStringLiteral("%1.pdf").arg(printed.size())));
        printed.push_back(printer.outputFileName());
        return true;
    });
    int asked = 0;
    const auto answerCurrency = [&](bool document) {
        // Answers the next currency question by choosing the document or base currency and
        // clicking OK, counting each time it is asked.
        return WhenModal<CSceltaValuta>([&asked, document](CSceltaValuta* d) {
            ++asked;
            d->findChild<QRadioButton*>(document ? QStringLiteral("DocumentCurrency") : QStringLiteral("BaseCurrency"))
                ->setChecked(true);
            d->okButton()->click();
        });
    };

    // Preview in the invoice's currency, then Print in the preview: asked once, printed in dollars.
    auto answer = answerCurrency(true);
    view.OnCommand(ID_PREVIEW_FATTURA);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(printed.size(), 1u);
    // The window title changes while the preview runs and is put back afterwards.
    EXPECT_EQ(titleDuring, QStringLiteral("Print Preview - Vorna"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Invoices - Vorna"));
    EXPECT_TRUE(view.m_bAskOptions);
    EXPECT_FALSE(view.m_bBaseCurrency);
    const QString paper = PdfText(printed[0]);
    if (!paper.isEmpty()) {
        // The rate of 2 turns 100 into 200.00 in dollars, and what was printed must match what was
        // previewed.
        EXPECT_TRUE(paper.contains("200.00")) << paper.toStdString();
        EXPECT_TRUE(paper.contains("$"));
        EXPECT_EQ(previewed.at(0), paper);
    }
    // A later "Print Invoice" asks again.
    answer = answerCurrency(false);
    view.OnCommand(ID_PRINT_FATTURA);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(printed.size(), 2u);
    // The second print chose the base currency.
    EXPECT_TRUE(view.m_bBaseCurrency);
    // Escape in the currency question prints nothing.
    auto armed = WhenModal<CSceltaValuta>([&asked](CSceltaValuta* d) {
        ++asked;
        d->reject();
    });
    view.OnCommand(ID_PRINT_FATTURA);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(printed.size(), 2u);

    // The budget: its period asked once, the preview's Print reusing it.
    int periods = 0;
    auto armed2 = WhenModal<CSBDialog>([&periods](CSBDialog* d) {
        ++periods;
        d->findChild<QDateEdit*>(QStringLiteral("Begin"))->setDate(QDate(2026, 3, 1));
        d->findChild<QDateEdit*>(QStringLiteral("End"))->setDate(QDate(2026, 3, 31));
        d->okButton()->click();
    });
    view.OnCommand(ID_PREVIEW_BILANCIO);
    EXPECT_EQ(periods, 1);
    // m_nPrintKind 2 marks the budget, and the chosen end date is widened to the day's last
    // second.
    EXPECT_EQ(view.m_nPrintKind, 2);
    EXPECT_EQ(view.m_dtBilancioEnd, DateTime(2026, 3, 31, 23, 59, 59));
    ASSERT_EQ(printed.size(), 3u);
    const QString budget = PdfText(printed[2]);
    if (!budget.isEmpty()) {
        EXPECT_TRUE(budget.contains("Business Budget") && budget.contains("Revenue"));
    }
    // Cancel in the period prints nothing and keeps the period.
    auto armed3 = WhenModal<CSBDialog>([](CSBDialog* d) { d->reject(); });
    view.OnCommand(ID_PRINT_BILANCIO);
    EXPECT_EQ(printed.size(), 3u);
    // The cancelled dialog leaves the earlier period in place.
    EXPECT_EQ(view.m_dtBilancioEnd, DateTime(2026, 3, 31, 23, 59, 59));

    // Puts back the handlers that were in place before this test.
    printing::setPreviewHandler(previousPreview);
    printing::setPrintDialogHandler(previousDialog);

    // An invoice without rows says there is nothing to print.
    const int empty = invoice(Sale, DateTime(2026, 3, 7), party(QStringLiteral("Bianchi")));
    // The view reloads so the new invoice has a line to select.
    view.OnUpdate();
    view.selectOnly(lineOf(empty));
    MessageRecorder messages;
    view.OnCommand(ID_PRINT_FATTURA);
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_NOTHING_TO_PRINT)});
}

// Instantiates the parameterized suite for the engines.
VORNA_INSTANTIATE_ENGINES(InvoicePrintTest);
