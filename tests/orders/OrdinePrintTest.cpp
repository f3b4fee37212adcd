/*
 * Tests the printing of orders. The first fixture collects an order from the test database, hands
 * it to a COrdinePrintJob and records the drawn pages. Its tests then check which texts land in
 * which box: the row bands, the page counter, the header lines and the footer's totals and tax
 * summary. The second fixture drives COrdiniView with the preview and print dialogs replaced by
 * handlers that write PDFs into a temporary directory, and with the movement editor's opener
 * replaced. This lets the preview, print and processing commands run without a user. Page
 * coordinates grow negative going down, so a box is {left, top, right, bottom} with top above
 * bottom.
 */
#include "CommandIds.h"
#include "Format.h"
#include "ModalHelper.h"
#include "MovementEditorLink.h"
#include "MovimentiPrint.h"
#include "MovimentoDoc.h"
#include "MovimentoDraft.h"
#include "OrdersFixture.h"
#include "OrdinePrint.h"
#include "OrdiniView.h"
#include "PageBoxes.h"
#include "PdfText.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

using namespace ordini;
using page::Box;

namespace {
// Keeps a printed PDF for a look by hand, when asked to.
void keep(const QString& pdf, const char* variable)
{
    // Copies only when the environment variable is set and not empty. The old file is removed
    // first because QFile::copy does not overwrite an existing destination.
    if (const QByteArray out = qgetenv(variable); !out.isEmpty()) {
        QFile::remove(QString::fromLocal8Bit(out));
        QFile::copy(pdf, QString::fromLocal8Bit(out));
    }
}

// The band of the k-th row of an order page.
Box band(int left, int right, int k) { return {left, -655 - 50 * k, right, -695 - 50 * k}; }

// The cell holding the "n of m" page counter, in the same place on orders, invoices, transport
// documents and receipts. Row bands are 50 apart: band 0 spans -655 to -695 and band 2 spans -755
// to -795.
const Box kPageCell{855, -435, 1245, -495};
// The footer's total cells sit one under another: goods, amount, tax and invoice total. The
// tax-summary lines start at -2410.
const Box kGoods{1510, -2390, 1960, -2430};
const Box kAmount{1510, -2590, 1960, -2630};
const Box kTax{1510, -2690, 1960, -2730};
const Box kInvoice{1510, -2790, 1960, -2830};
// The k-th line of the footer's tax summary, from 1.
Box summary(int left, int right, int k) { return {left, -2360 - 50 * k, right, -2410 - 50 * k}; }

// Returns the first recorded rectangle whose box matches exactly, or nullptr. A shift of one unit
// in any edge counts as no match.
const RecordingCanvas::Rect* findRect(const RecordingCanvas::Page& p, const Box& box)
{
    for (const auto& r : p.rects)
        if (r.box == box)
            return &r;
    return nullptr;
}
}

// Base fixture for the print job alone: it builds orders through the OrdersTest helpers and
// records their pages.
class OrdinePrintTest : public OrdersTest {
protected:
    // The company name and country are written to the profile after the base setup, so every
    // recorded page is drawn from the same profile values.
    void SetUp() override
    {
        OrdersTest::SetUp();
        Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Vorna Test Shop"));
        Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Italy"));
    }
    // `base` chooses the base currency (true) or the order's own currency (false). The status
    // check is an EXPECT, not an ASSERT, so a failed collection is reported and the returned order
    // is still printed.
    std::vector<RecordingCanvas::Page> record(int idOrdine, bool withPrices, bool base = true)
    {
        CollectedOrder got = CollectOrder(m_session, idOrdine, base);
        EXPECT_EQ(got.status, CollectedOrder::Ok);
        COrdinePrintJob job;
        job.setOrder(std::move(got.order), withPrices);
        return printing::record(job);
    }
    // An order from a customer with n rows of "Item k" (code "Ck"), 10 each at 20 %.
    int orderWithRows(int n)
    {
        // A customer order (first argument true) whose rows differ only in description and code,
        // so a printed row can be told apart by its text.
        const int o = order(true, party(QStringLiteral("Rossi"), 1));
        for (int k = 0; k < n; ++k) {
            Item i;
            i.descrizione = QStringLiteral("Item %1").arg(k);
            i.matricola = QStringLiteral("C%1").arg(k);
            i.prezzo = QStringLiteral("10");
            // Quantity 1 on every row, so each row's amount equals its price.
            orderRow(o, item(i), 1);
        }
        return o;
    }
};

// The cases shrink the same order, because rows can be deleted but not put back. The cases sit on
// both sides of each limit: 34 and 35 rows with prices, 44 and 45 rows without.
TEST_P(OrdinePrintTest, APageHoldsThirtyFourRowsAboveTheFooterOrFortyFourWithoutPrices)
{
    const int o = orderWithRows(45);
    struct Case { int rows; bool prices; int pages; };
    // Fewer rows each time: the last rows are taken away between cases.
    const Case cases[] = {{45, false, 2}, {44, false, 1}, {35, true, 2}, {35, false, 1}, {34, true, 1}, {34, false, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 rows, prices %2").arg(k.rows).arg(k.prices).toStdString());
        // Keeps the first `rows` rows, relying on consecutive IDs. With a smallest ID of 100 and
        // 35 rows, IDs above 134 are deleted, leaving 100 to 134.
        exec(QStringLiteral("DELETE FROM SottoOrdini WHERE IDOrdine = ? AND IDSottoOrdine > "
                            "(SELECT MIN(IDSottoOrdine) FROM SottoOrdini WHERE IDOrdine = ?) + ?"),
             {o, o, k.rows - 1});
        const auto pages = record(o, k.prices);
        ASSERT_EQ(int(pages.size()), k.pages);
        // The rows per page that the test expects for each kind of print.
        const int perPage = k.prices ? 34 : 44;
        // The product column is narrower when the price columns are printed.
        const int productLeft = k.prices ? 320 : 420, productRight = k.prices ? 1190 : 1490;
        for (int p = 0; p < k.pages; ++p) {
            EXPECT_EQ(InBox(pages[size_t(p)], kPageCell), QStringList{QStringLiteral("%1 of %2").arg(p + 1).arg(k.pages)});
            // Each page starts with the row after the last one of the page before. With 45 rows
            // and no prices, page 2 opens with "Item 44".
            EXPECT_EQ(InBox(pages[size_t(p)], band(productLeft, productRight, 0)),
                      QStringList{QStringLiteral("Item %1").arg(p * perPage)});
        }
        const auto& first = pages[0];
        // Index of the last row on the first page. For 35 rows with prices, min(35, 34) - 1 is 33,
        // so band 33 must hold "Item 33".
        const int last = std::min(k.rows, perPage) - 1;
        EXPECT_EQ(InBox(first, band(productLeft, productRight, last)), QStringList{QStringLiteral("Item %1").arg(last)});
        if (k.prices) {
            // The footer box is drawn after the rows, white-filled: every row stays above it.
            const auto* footer = findRect(first, {50, -2350, 1980, -2850});
            ASSERT_TRUE(footer);
            for (const auto& t : first.texts) {
                if (t.text.startsWith(QStringLiteral("Item "))) {
                    // A clip bottom greater than the footer's top puts the whole row above the
                    // footer, since y falls going down.
                    EXPECT_GT(t.clip.bottom, footer->box.top) << t.text.toStdString();
                }
            }
            // The totals are of the whole order on every page.
            for (const auto& page : pages)
                EXPECT_EQ(InBox(page, kGoods), QStringList{FormatCurrency(Money::fromUnits(k.rows * 100000))});
        } else {
            // Without prices the grid is deep enough for the whole page of rows.
            EXPECT_TRUE(std::any_of(first.lines.begin(), first.lines.end(),
                                    [](const auto& l) { return l.y1 == -2850 && l.y2 == -2850; }));
            EXPECT_FALSE(first.contains(QStringLiteral("Total Goods")));
            // Without prices the quantity, with its unit, moves to the wide right column at 1520
            // to 1960.
            EXPECT_TRUE(InBox(first, band(1520, 1960, 0)) == QStringList{QStringLiteral("pcs 1.00")});
        }
    }
}

// A 38-character name takes one line; longer names are split at a blank, and lines are added while
// the rest is still too long.
TEST_P(OrdinePrintTest, TheHeaderNamesThePartysKindAndSplitsItsNameAtThirtyEightCharacters)
{
    struct Case {
        QString name;
        std::vector<std::pair<Box, QString>> lines;
    };
    // Narrow letters, so that whole lines fit their boxes.
    const QString a20(20, u'A'), b18(18, u'B'), l37(37, u'l'), i37(37, u'i'), d20(20, u'd');
    // The single-line name box. Two lines start at the same top, while three lines start 30 higher
    // at -320.
    const Box oneLine{1250, -350, 1970, -400};
    const Case cases[] = {
        {QString(38, u'l'), {{oneLine, QString(38, u'l')}}},
        // 39 characters with one blank at index 20: split there.
        {a20 + u' ' + b18, {{oneLine, a20}, {{1250, -400, 1970, -450}, b18}}},
        // Still too long after the first cut: three lines.
        {l37 + u' ' + i37 + u' ' + d20,
         {{{1250, -320, 1970, -370}, l37}, {{1250, -370, 1970, -420}, i37}, {{1250, -420, 1970, -470}, d20}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        // Each case makes a new party with the code C042, and the UPDATE sets its address, VAT
        // number and tax code.
        const int customer = party(k.name, 1, QStringLiteral("C042"));
        exec(QStringLiteral("UPDATE CliFor SET Indirizzo = 'Via Roma 1', Comune = 'Milano', PartIva = 'IT998', "
                            "CodFisc = 'RSSMRA80' WHERE IDCliFor = ?"),
             {customer});
        // The number and date are fixed so the header cells can be compared with known text at the
        // end.
        const int o = order(true, customer, QStringLiteral("7/2026"), "2026-03-04 18:30:00");
        orderRow(o, item(QStringLiteral("Bolt")), 1);
        const auto pages = record(o, true);
        ASSERT_EQ(pages.size(), 1u);
        const auto& p = pages[0];
        for (const auto& [box, text] : k.lines)
            EXPECT_EQ(InBox(p, box), QStringList{text});
        // Address and city keep their place whatever the number of name lines, even when a
        // three-line name ends at -470.
        EXPECT_EQ(InBox(p, {1250, -470, 1970, -520}), QStringList{"Via Roma 1"});
        EXPECT_EQ(InBox(p, {1250, -520, 1970, -570}), QStringList{"Milano"});
        // The first line of the name is found by its text and must be in bold 40.
        EXPECT_EQ(p.find(k.lines.front().second)->font, page::Font::bold(40));
    }

    // A long name without a blank in reach stays whole on the short name's line, cut to fit.
    const int noBlank = party(QString(60, u'W'), 0);
    // A supplier order (first argument false) printed without prices, so the supplier labels are
    // checked on this page.
    const int o = order(false, noBlank, QStringLiteral("8/2026"), "2026-03-04 18:30:00");
    orderRow(o, item(QStringLiteral("Nut")), 1);
    const auto pages = record(o, false);
    // Sixty characters with no blank cannot be split, so the single line is cut and ends in "...".
    const QStringList whole = InBox(pages[0], oneLine);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_TRUE(whole[0].startsWith(QStringLiteral("WWWW")) && whole[0].endsWith(QStringLiteral("...")));

    // Orders to suppliers and from customers carry one title; only the box labels differ.
    const auto customerPage = record(lastId("Ordini", "IDOrdine") - 1, true)[0];
    // The customer page is the order made just before the supplier order, that is the third case's
    // order with number 7/2026. The same title and position must hold for both kinds; only
    // "Customer" or "Supplier" in the labels changes.
    for (const auto& [page, kind] : {std::pair{customerPage, QStringLiteral("Customer")},
                                     std::pair{pages[0], QStringLiteral("Supplier")}}) {
        const auto* title = page.find(QStringLiteral("PURCHASE ORDER"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->font, page::Font::bold(50));
        EXPECT_EQ(title->box.left, 1500);
        EXPECT_EQ(title->box.top, -100);
        for (const char* label : {" Code", " VAT", " Company"})
            EXPECT_TRUE(page.contains(kind + QLatin1String(label))) << label;
        EXPECT_EQ(InBox(page, {1255, -210, 1970, -290}), QStringList{"RECEIVER"});
    }
    // The first header row holds the order number and date; the second holds the party code, VAT
    // number and tax code, in that order.
    EXPECT_EQ(InBox(customerPage, {55, -435, 445, -495}), QStringList{"7/2026"});
    EXPECT_EQ(InBox(customerPage, {455, -435, 845, -495}), QStringList{FormatShortDate(DateTime(2026, 3, 4))});
    EXPECT_EQ(InBox(customerPage, {55, -545, 445, -595}), QStringList{"C042"});
    EXPECT_EQ(InBox(customerPage, {455, -545, 845, -595}), QStringList{"IT998"});
    EXPECT_EQ(InBox(customerPage, {855, -545, 1245, -595}), QStringList{"RSSMRA80"});
}

// Builds one order whose rows cover the edge cases, then checks every column of every band and the
// footer's summary by rate.
TEST_P(OrdinePrintTest, RowsPrintWhatTheyHaveAndTheFooterTaxesEachRateOnItsSum)
{
    const int o = order(true, party(QStringLiteral("Rossi"), 1));
    Item a;
    // 44 characters is the most that stays in bold 30 on one line; 45 forces the smaller wrapped
    // font.
    a.descrizione = QString(44, u'a');
    a.matricola = QStringLiteral("A-1");
    const int itemA = item(a);
    Item b;
    b.descrizione = QString(45, u'b');
    const int itemB = item(b);
    Item noUnit;
    noUnit.descrizione = QStringLiteral("Loose");
    // With no unit symbol the quantity cell of that row is left empty, as row 3 of the table
    // shows.
    noUnit.sigla.clear();
    const int itemC = item(noUnit);
    // The arguments are order, item, quantity, price and rate. A rate of -1 stands for no rate.
    orderRow(o, itemA, 2, QStringLiteral("10"), 0.20);
    orderRow(o, itemB, 1, QStringLiteral("30"), 0.10);
    orderRow(o, itemA, 3, QString(), 0.10);              // no price: an amount of 0, in no total
    orderRow(o, itemC, 1, QStringLiteral("5"), -1);      // no rate: in the goods with no tax
    orderRow(o, itemA, 1, QStringLiteral("7"), 0);       // 0 %: in the goods, no summary line
    // Inserted directly so the row has no item: it prints an empty band but its 100 at 20 % still
    // enters the totals.
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, Qt, Prezzo, Iva) VALUES (?, 1, ?, 0.2)"),
         {o, Money::fromInvariantString(QStringLiteral("100"))});   // no item: an empty band that still counts
    const auto pages = record(o, true);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    struct Line { int k; QStringList code, product, quantity, price, amount, tax; };
    // Row 1's product is left out of the loop because its wrapped text is checked separately
    // below.
    const Line lines[] = {
        {0, {"A-1"}, {a.descrizione}, {"pcs 2.00"}, {"$ 10.00"}, {"$ 20.00"}, {"20.00%"}},
        {1, {}, {}, {"pcs 1.00"}, {"$ 30.00"}, {"$ 30.00"}, {"10.00%"}},
        {2, {"A-1"}, {a.descrizione}, {"pcs 3.00"}, {}, {"$ 0.00"}, {"10.00%"}},
        {3, {}, {"Loose"}, {}, {"$ 5.00"}, {"$ 5.00"}, {}},
        {4, {"A-1"}, {a.descrizione}, {"pcs 1.00"}, {"$ 7.00"}, {"$ 7.00"}, {"0.00%"}},
        {5, {}, {}, {}, {}, {}, {}},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.k);
        EXPECT_EQ(InBox(p, band(60, 290, l.k)), l.code);
        if (l.k != 1) {
            EXPECT_EQ(InBox(p, band(320, 1190, l.k)), l.product);
        }
        EXPECT_EQ(InBox(p, band(1210, 1390, l.k)), l.quantity);
        EXPECT_EQ(InBox(p, band(1410, 1590, l.k)), l.price);
        EXPECT_EQ(InBox(p, band(1610, 1790, l.k)), l.amount);
        EXPECT_EQ(InBox(p, band(1810, 1967, l.k)), l.tax);
    }
    // 44 characters stay in bold 30 on one line; 45 go to 5 points, wrapped.
    EXPECT_EQ(p.find(a.descrizione)->font, page::Font::bold(30));
    // The wrapped description may span several recorded texts; joined, they must begin with the
    // description.
    const QStringList wrapped = InBox(p, band(320, 1190, 1));
    ASSERT_FALSE(wrapped.isEmpty());
    EXPECT_TRUE(wrapped.join(QString()).startsWith(QStringLiteral("bbbb")));
    EXPECT_EQ(p.find(wrapped[0])->font, page::Font::pt(5));

    // 10 %: 30 taxed 3; 20 %: 20 + 100 taxed 24; the rows at 0 % and without a rate add 12 untaxed.
    EXPECT_EQ(InBox(p, summary(610, 940, 1)), QStringList{"$ 30.00"});
    EXPECT_EQ(InBox(p, summary(960, 1090, 1)), QStringList{"10.00%"});
    EXPECT_EQ(InBox(p, summary(1110, 1490, 1)), QStringList{"$ 3.00"});
    EXPECT_EQ(InBox(p, summary(610, 940, 2)), QStringList{"$ 120.00"});
    EXPECT_EQ(InBox(p, summary(960, 1090, 2)), QStringList{"20.00%"});
    EXPECT_EQ(InBox(p, summary(1110, 1490, 2)), QStringList{"$ 24.00"});
    EXPECT_TRUE(InBox(p, summary(610, 940, 3)).isEmpty());
    // Goods 20 + 30 + 0 + 5 + 7 + 100 = 162, tax 3 + 24 = 27, invoice 162 + 27 = 189.
    EXPECT_EQ(InBox(p, kGoods), QStringList{"$ 162.00"});
    EXPECT_EQ(InBox(p, kAmount), QStringList{"$ 162.00"});
    EXPECT_EQ(InBox(p, kTax), QStringList{"$ 27.00"});
    EXPECT_EQ(InBox(p, kInvoice), QStringList{"$ 189.00"});
    for (const char* label : {"Cause", "Carrier", "Total Discount", "Total VAT", "VAT Amount"})
        EXPECT_TRUE(p.contains(QString::fromLatin1(label))) << label;

    // Ten rates: eight lines, every tax in the totals.
    const int ten = order(true, party(QStringLiteral("Bianchi"), 1));
    for (int r = 1; r <= 10; ++r)
        orderRow(ten, itemA, 1, QStringLiteral("100"), r / 100.0);
    const auto tenPages = record(ten, true);
    EXPECT_EQ(InBox(tenPages[0], summary(960, 1090, 8)), QStringList{"8.00%"});
    EXPECT_EQ(InBox(tenPages[0], summary(1110, 1490, 8)), QStringList{"$ 8.00"});
    EXPECT_TRUE(InBox(tenPages[0], summary(960, 1090, 9)).isEmpty());
    EXPECT_EQ(InBox(tenPages[0], kTax), QStringList{"$ 55.00"});
    EXPECT_EQ(InBox(tenPages[0], kInvoice), QStringList{"$ 1,055.00"});
}

// The order gets its own currency: symbol CHF, exchange factor 2, three decimals with comma and
// point. Its numbers get one decimal with the same separators.
TEST_P(OrdinePrintTest, TheOrdersOwnCurrencyConvertsEveryAmountAndFormatsNumbersItsWay)
{
    const int o = order(true, party(QStringLiteral("Rossi"), 1));
    exec(QStringLiteral("UPDATE Ordini SET SimbVal = 'CHF', SepDecVal = ',', SepMigVal = '.', DecVal = 3, ValCambio = 2, "
                        "DecNum = 1, SepDecNum = ',', SepMigNum = '.' WHERE IDOrdine = ?"),
         {o});
    // 1500 pieces at 10 and 20 %: 15000 of goods, 18000 invoiced in base currency.
    orderRow(o, item(QStringLiteral("Bolt")), 1500, QStringLiteral("10"), 0.2);
    EXPECT_TRUE(ReadOk(HasOwnCurrency(m_session, o)));
    // Printed in the base currency, the order ignores its own settings and uses the default
    // formats.
    const auto base = record(o, true, true)[0];
    EXPECT_EQ(InBox(base, band(1410, 1590, 0)), QStringList{"$ 10.00"});
    EXPECT_EQ(InBox(base, band(1210, 1390, 0)), QStringList{"pcs 1,500.00"});
    EXPECT_EQ(InBox(base, kInvoice), QStringList{"$ 18,000.00"});
    // Printed in the document currency, amounts are doubled: price 20,000, amount 30.000,000 and
    // invoice 36.000,000. The quantity uses the one-decimal number format.
    const auto doc = record(o, true, false)[0];
    const auto one = [&](const Box& box) {
        const QStringList t = InBox(doc, box);
        return t.size() == 1 ? t[0] : QString();
    };
    EXPECT_TRUE(one(band(1410, 1590, 0)).contains("20,000") && one(band(1410, 1590, 0)).contains("CHF"));
    // Too wide for bold 30 in its cell: whole, in 6 points.
    const QStringList amount = InBox(doc, band(1610, 1790, 0));
    ASSERT_FALSE(amount.isEmpty());
    EXPECT_TRUE(amount.join(u' ').contains("30.000,000")) << amount.join(u'|').toStdString();
    EXPECT_EQ(doc.find(amount[0])->font, page::Font::pt(6));
    EXPECT_EQ(one(band(1210, 1390, 0)), QStringLiteral("pcs 1.500,0"));
    EXPECT_TRUE(one(band(1810, 1967, 0)).startsWith(QStringLiteral("20,0")));
    EXPECT_TRUE(one(kInvoice).contains("36.000,000"));
}

// Collection reports NotFound for an unknown order, NoRows for an order without rows, and Failed
// when the rows cannot be read.
TEST_P(OrdinePrintTest, OnlyAnOrderWithRowsIsCollected)
{
    EXPECT_EQ(CollectOrder(m_session, 999, true).status, CollectedOrder::NotFound);
    const int empty = order(false, party(QStringLiteral("Verdi")));
    EXPECT_EQ(CollectOrder(m_session, empty, true).status, CollectedOrder::NoRows);
    EXPECT_FALSE(ReadOk(HasOwnCurrency(m_session, empty)));
    // The party gone: the order still prints, with an empty receiver.
    orderRow(empty, item(QStringLiteral("Bolt")), 1);
    // Deleting every party leaves the order collectable, with its party field empty.
    exec(QStringLiteral("DELETE FROM CliFor"));
    const CollectedOrder got = CollectOrder(m_session, empty, true);
    ASSERT_EQ(got.status, CollectedOrder::Ok);
    EXPECT_FALSE(got.order.party);
    // Dropping the rows table makes the read fail, which must be told apart from an order that
    // simply has no rows.
    exec(QStringLiteral("DROP TABLE SottoOrdini"));
    EXPECT_EQ(CollectOrder(m_session, empty, true).status, CollectedOrder::Failed);
}

// ---- the view ----

class OrdiniPrintViewTest : public OrdinePrintTest {
protected:
    // The view fixture replaces the preview and print dialogs with handlers and registers the
    // movement functions the view calls when an order is processed.
    void SetUp() override
    {
        OrdinePrintTest::SetUp();
        // The handler records the view's title while the preview is open, renders into
        // previewN.pdf and returns pressPrint. As the tests show, true makes the view go on to
        // print what was shown.
        previousPreview = printing::setPreviewHandler([this](QPrinter& printer, const std::function<void(QPrinter&)>& render) {
            titleDuring = view->windowTitle();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("preview%1.pdf").arg(previewed.size())));
            render(printer);
            previewed.push_back(printer.outputFileName());
            return pressPrint;
        });
        // Every print dialog is accepted, and each printed job lands in its own numbered PDF, in
        // the order printed.
        previousDialog = printing::setPrintDialogHandler([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("%1.pdf").arg(printed.size())));
            printed.push_back(printer.outputFileName());
            return true;
        });
        // What the shell registers for processing an order and printing its sale.
        movementeditor::SetNumberer(&movimenti::ProposeDraftNumber);
        movementeditor::SetWriter(&movimenti::WriteDraft);
        saledoc::SetCollector(&movimenti::CollectDocument);
    }
    // The previous handlers are restored and the registrations cleared, so other tests run with
    // the dialogs and editor as they were. The view is destroyed before the base teardown.
    void TearDown() override
    {
        printing::setPreviewHandler(previousPreview);
        printing::setPrintDialogHandler(previousDialog);
        view.reset();
        movementeditor::SetOpener({});
        movementeditor::SetNumberer({});
        movementeditor::SetWriter({});
        saledoc::SetCollector({});
        OrdinePrintTest::TearDown();
    }
    // Processes the order through the view; the movement editor is saved as
    // `edit` leaves the draft (its type, print choice, texts) and its rows.
    void process(int idOrdine, const std::function<void(movementeditor::Draft&)>& edit)
    {
        // The opener stands in for the editor: it lets `edit` change the draft and then reports it
        // saved.
        movementeditor::SetOpener([&](QWidget*, const Session&, movementeditor::Draft& d) {
            edit(d);
            return true;
        });
        // The list is refreshed first so that an order made after open() has a row to select.
        view->OnUpdate();
        select(idOrdine);
        view->OnCommand(ID_EVADI_ORDINE);
    }
    // Returns an empty string for an index not yet printed. The tests skip content checks whenever
    // the text comes back empty.
    QString printedText(size_t i) const { return i < printed.size() ? PdfText(printed[i]) : QString(); }
    COrdiniView* open()
    {
        // The view is shown and sent the activation message before any command is given.
        view = std::make_unique<COrdiniView>();
        view->resize(900, 400);
        view->show();
        view->OnMessage(WM_VIEW_ACTIVATE, 0, 0);
        return view.get();
    }
    void select(int idOrdine) { view->selectOnly(view->rowOfOrder(idOrdine)); }
    // Asks the view's update handler whether a command is enabled, as a menu would.
    bool enabled(int id) const
    {
        CCmdUI cmd;
        cmd.id = id;
        view->OnUpdateCommand(cmd);
        return cmd.enabled;
    }
    // Returns a handler that answers the currency dialog by ticking the chosen radio button and
    // pressing OK, counting each question in `asked`. The tests keep it in a variable while the
    // command runs.
    ModalHandler answerCurrency(bool document)
    {
        return WhenModal<CSceltaValuta>([this, document](CSceltaValuta* d) {
            ++asked;
            d->findChild<QRadioButton*>(document ? QStringLiteral("DocumentCurrency") : QStringLiteral("BaseCurrency"))
                ->setChecked(true);
            d->okButton()->click();
        });
    }

    std::unique_ptr<COrdiniView> view;
    QTemporaryDir out;
    std::vector<QString> previewed, printed;
    QString titleDuring;
    // Read by the preview handler; false stands for a preview closed without printing.
    bool pressPrint = true;
    int asked = 0;
    printing::PreviewHandler previousPreview;
    printing::PrintDialogHandler previousDialog;
};

// Checks that the preview asks once, that its Print button prints what was shown, and how the
// currency question is asked again or skipped.
TEST_P(OrdiniPrintViewTest, ThePreviewAsksOnceAndItsPrintButtonPrintsWhatItShowed)
{
    const int o = orderWithRows(35);
    exec(QStringLiteral("UPDATE Ordini SET SimbVal = 'CHF', ValCambio = 2 WHERE IDOrdine = ?"), {o});
    exec(QStringLiteral("UPDATE CliFor SET RagSoc = 'Bianchi Forniture per Ufficio e Negozio Srl', "
                        "Indirizzo = 'Via Roma 1', Comune = 'Milano'"));
    const int plain = orderWithRows(1);
    const int empty = order(false, party(QStringLiteral("Verdi")));
    open();
    // All four commands are disabled with nothing selected and enabled once an order is.
    const int commands[] = {ID_PREVIEW_ORDINE, ID_PREVIEW_ORDEX, ID_PRINT_ORDINE, ID_PRINT_ORDEX};
    view->listView()->clearSelection();
    for (int id : commands)
        EXPECT_FALSE(enabled(id)) << id;
    select(o);
    for (int id : commands)
        EXPECT_TRUE(enabled(id)) << id;

    // Preview in the order's currency, then Print in the preview: asked once, printed in francs.
    auto answer = answerCurrency(true);
    view->OnCommand(ID_PREVIEW_ORDINE);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(printed.size(), 1u);
    // While the preview is open the view's title changes, and it is restored afterwards.
    EXPECT_EQ(titleDuring, QStringLiteral("Print Preview - Vorna"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Orders - Vorna"));
    // The view remembers the choice: order currency, options to be asked, and kind 1 for the
    // priced print.
    EXPECT_FALSE(view->m_bBaseCurrency);
    EXPECT_TRUE(view->m_bAskOptions);
    EXPECT_EQ(view->m_nPrintKind, 1);
    const QString paper = PdfText(printed[0]);
    if (!paper.isEmpty()) {
        EXPECT_EQ(PdfText(previewed.at(0)), paper);
        for (const char* s : {"PURCHASE ORDER", "RECEIVER", "Bianchi Forniture per Ufficio e", "Negozio Srl",
                              "Customer Code", "Item 34", "CHF", "20.00", "Total Invoice", "1 of 2", "2 of 2"})
            EXPECT_TRUE(paper.contains(QString::fromUtf8(s))) << s;
    }
    keep(printed[0], "VORNA_ORDER_PDF");

    // A later "Without Prices" print asks again, and prints code, product and quantity only.
    answer = answerCurrency(false);
    // A new print command asks again even though a choice was remembered, and kind 2 marks the
    // print without prices.
    view->OnCommand(ID_PRINT_ORDEX);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(view->m_bBaseCurrency);
    EXPECT_EQ(view->m_nPrintKind, 2);
    const QString bare = PdfText(printed[1]);
    if (!bare.isEmpty()) {
        EXPECT_TRUE(bare.contains("Item 34") && bare.contains("1 of 1")) << bare.toStdString();
        EXPECT_FALSE(bare.contains("Price") || bare.contains("Total"));
    }
    keep(printed[1], "VORNA_ORDER_NO_PRICES_PDF");

    // Escape in the currency question: nothing shown, the kind kept.
    auto armed = WhenModal<CSceltaValuta>([this](CSceltaValuta* d) {
        ++asked;
        d->reject();
    });
    view->OnCommand(ID_PREVIEW_ORDINE);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(previewed.size(), 1u);
    EXPECT_EQ(view->m_nPrintKind, 2);

    // A preview closed without printing, then the Print command of the preview: nothing asked again.
    pressPrint = false;
    answer = answerCurrency(false);
    view->OnCommand(ID_PREVIEW_ORDEX);
    EXPECT_EQ(previewed.size(), 2u);
    EXPECT_EQ(printed.size(), 2u);
    view->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(printed.size(), 3u);

    // An order without a currency of its own is printed without the question.
    select(plain);
    view->OnCommand(ID_PRINT_ORDINE);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(printed.size(), 4u);

    // An order without rows: the user is told, and nothing is shown.
    select(empty);
    MessageRecorder rec;
    view->OnCommand(ID_PREVIEW_ORDINE);
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_NOTHING_TO_PRINT)});
    EXPECT_EQ(previewed.size(), 2u);
}

// Processing an order through the view prints the document chosen in the draft at once, and the
// view keeps the job for recording.
TEST_P(OrdiniPrintViewTest, AProcessedSalePrintsItsInvoiceItsTransportDocumentOrItsReceiptAtOnce)
{
    const int customer = party(QStringLiteral("Bianchi Forniture per Ufficio e Negozio Srl"), 1, QStringLiteral("C007"));
    exec(QStringLiteral("UPDATE CliFor SET Indirizzo = 'Via Roma 1', Comune = 'Milano', PartIva = 'IT998' "
                        "WHERE IDCliFor = ?"),
         {customer});
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.matricola = QStringLiteral("B-1");
    const int itemBolt = item(bolt);
    // Every row is two bolts at the given price and rate, each with a note that must not be
    // printed.
    const auto orderOf = [&](int rows, const QString& prezzo, double iva) {
        const int o = order(true, customer);
        for (int k = 0; k < rows; ++k)
            orderRow(o, itemBolt, 2, prezzo, iva, QStringLiteral("a note"));
        return o;
    };
    // The editor's discount of 10 % on every row of the movement.
    const auto discounted = [&](movementeditor::Draft& d) {
        for (int id : d.righe)
            exec(QStringLiteral("UPDATE SottoMovimenti SET Sconto = 0.1 WHERE IDSottoMovimento = ?"), {id});
    };
    open();

    // The invoice of 31 rows: two pages of 30 under one header, each with the
    // totals of all; the row without a rate counts with no tax.
    const int big = orderOf(31, QStringLiteral("10"), 0.2);
    exec(QStringLiteral("UPDATE SottoOrdini SET Iva = NULL WHERE IDSottoOrdine = (SELECT MAX(IDSottoOrdine) "
                        "FROM SottoOrdini WHERE IDOrdine = ?)"),
         {big});
    // Print choice 2 gives the invoice (kind 12); the carrier set here appears in the footer.
    process(big, [&](movementeditor::Draft& d) {
        d.stampa = 2;
        discounted(d);
        d.ddtData[movimenti::DdtVettore] = QStringLiteral("Fast Freight");
    });
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(view->m_nPrintKind, 12);
    EXPECT_EQ(view->m_nIDMovimento, 0);   // printed once, then forgotten
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Orders - Vorna"));
    auto pages = printing::record(view->m_invoicePrint);
    ASSERT_EQ(pages.size(), 2u);
    // The 31st row opens page 2, with the quantity column before the unit; band 1 below it is
    // empty.
    EXPECT_EQ(InBox(pages[1], {310, -655, 780, -695}), QStringList{"Bolt"});   // the 31st row
    EXPECT_EQ(InBox(pages[1], {810, -655, 990, -695}), QStringList{"2.00 pcs"});   // the quantity first here
    EXPECT_TRUE(InBox(pages[1], {310, -705, 780, -745}).isEmpty());
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const auto& page = pages[p];
        EXPECT_EQ(InBox(page, kPageCell), QStringList{QStringLiteral("%1 of 2").arg(p + 1)});
        EXPECT_EQ(page.find(QStringLiteral("INVOICE"))->font, page::Font::bold(50));
        EXPECT_EQ(InBox(page, {55, -545, 445, -595}), QStringList{"C007"});
        EXPECT_TRUE(page.contains(QStringLiteral("Customer Company")));
        EXPECT_FALSE(page.contains(QStringLiteral("BUYER")) || page.contains(QStringLiteral("a note")));
        // 31 x 2 x 10 = 620, less 62 of discount: 558, of which 540 taxed 108.
        EXPECT_EQ(InBox(page, {1510, -2190, 1960, -2230}), QStringList{"$ 620.00"});
        EXPECT_EQ(InBox(page, {1510, -2290, 1960, -2330}), QStringList{"$ 62.00"});
        EXPECT_EQ(InBox(page, {1510, -2390, 1960, -2430}), QStringList{"$ 558.00"});
        EXPECT_EQ(InBox(page, {1510, -2490, 1960, -2530}), QStringList{"$ 108.00"});
        EXPECT_EQ(InBox(page, {1510, -2590, 1960, -2630}), QStringList{"$ 666.00"});
        // Only one summary line: the 30 taxed rows of 18 each make 540. The untaxed row adds 18 to
        // the goods, for 558.
        EXPECT_EQ(InBox(page, {610, -2210, 940, -2260}), QStringList{"$ 540.00"});
        EXPECT_TRUE(InBox(page, {610, -2260, 940, -2310}).isEmpty());
        EXPECT_EQ(InBox(page, {60, -2290, 590, -2340}), QStringList{"Fast Freight"});
    }
    // Rows in bold 30, the 30th just above the footer box.
    EXPECT_EQ(InBox(pages[0], {1460, -2105, 1790, -2145}), QStringList{"$ 18.00"});
    EXPECT_EQ(pages[0].find(QStringLiteral("$ 18.00"))->font, page::Font::bold(30));
    const QString invoice = printedText(0);
    if (!invoice.isEmpty()) {
        for (const char* s : {"INVOICE", "Bianchi Forniture per Ufficio e", "1 of 2", "2 of 2", "Total Invoice",
                              "666.00", "THANK YOU FOR YOUR BUSINESS"})
            EXPECT_TRUE(invoice.contains(QString::fromUtf8(s))) << s;
    }
    keep(printed[0], "VORNA_PROCESSED_INVOICE_PDF");

    // The transport document: the receiver, the quantities and the carrier; no destination of its own.
    process(orderOf(2, QStringLiteral("10"), 0.2), [&](movementeditor::Draft& d) {
        d.stampa = 1;
        d.ddtData[movimenti::DdtVettore] = QStringLiteral("Fast Freight");
        d.ddtData[movimenti::DdtRagSocDiv] = QStringLiteral("Warehouse North");
    });
    ASSERT_EQ(printed.size(), 2u);
    pages = printing::record(view->m_ddtPrint);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(InBox(pages[0], {1520, -655, 1960, -695}), QStringList{"pcs 2.00"});
    EXPECT_EQ(InBox(pages[0], {1520, -705, 1960, -745}), QStringList{"pcs 2.00"});   // no notes line between
    EXPECT_EQ(pages[0].find(QStringLiteral("pcs 2.00"))->font, page::Font::bold(30));
    EXPECT_EQ(InBox(pages[0], {655, -2355, 685, -2385}), QStringList{"X"});
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Warehouse North")));
    const QString ddt = printedText(1);
    if (!ddt.isEmpty()) {
        for (const char* s : {"INVOICE", "RECEIVER", "Via Roma 1", "Different Destination", "Fast Freight",
                              "Receiver Signature", "1 of 1"})
            EXPECT_TRUE(ddt.contains(QString::fromUtf8(s))) << s;
    }
    keep(printed[1], "VORNA_PROCESSED_DDT_PDF");

    // The receipt: 2 x 10 less 10 % is 18, with 20 % VAT 21.60.
    process(orderOf(1, QStringLiteral("10"), 0.2), [&](movementeditor::Draft& d) {
        d.tipo = 3;
        d.idCliFor = 0;
        discounted(d);
    });
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(view->m_nPrintKind, 13);
    pages = printing::record(view->m_receiptPrint);
    ASSERT_EQ(pages.size(), 1u);
    // Price 10, and amount 2 x 10 less 10 % = 18 plus 20 % tax = 21.60, the same as the total to
    // pay.
    EXPECT_EQ(InBox(pages[0], {1470, -555, 1700, -595}), QStringList{"$ 10.00"});
    EXPECT_EQ(InBox(pages[0], {1720, -555, 1967, -595}), QStringList{"$ 21.60"});
    EXPECT_EQ(InBox(pages[0], {1300, -2670, 1960, -2745}), QStringList{"$ 21.60"});
    EXPECT_EQ(InBox(pages[0], kPageCell), QStringList{"1 of 1"});
    const QString receipt = printedText(2);
    if (!receipt.isEmpty()) {
        for (const char* s : {"RECEIPT", "Total to Pay", "21.60", "Bolt"})
            EXPECT_TRUE(receipt.contains(QString::fromUtf8(s))) << s;
    }
    keep(printed[2], "VORNA_PROCESSED_RECEIPT_PDF");
}

// Rows at 0 % and with no rate make an invoice with no tax column; a supplier order makes a load
// that prints nothing.
TEST_P(OrdiniPrintViewTest, AnUntaxedSalePrintsTheInvoiceWithoutTaxAndALoadPrintsNothing)
{
    const int customer = party(QStringLiteral("Rossi"), 1);
    const int bolt = item(QStringLiteral("Bolt"));
    int o = order(true, customer);
    // 3 x 10 at 0 % plus 1 x 5 with no rate: 35 of goods and no tax.
    orderRow(o, bolt, 3, QStringLiteral("10"), 0);
    orderRow(o, bolt, 1, QStringLiteral("5"), -1);
    open();
    process(o, [](movementeditor::Draft& d) {
        d.stampa = 2;
        d.ddtData[movimenti::DdtRiga1Min] = QStringLiteral("Exempt from VAT");
    });
    ASSERT_EQ(printed.size(), 1u);
    // The flag is set only while the invoice job runs, so it reads false afterwards.
    EXPECT_FALSE(view->m_bNoTax);   // only while its job runs
    auto pages = printing::record(view->m_invoicePrint);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    // No tax column and no tax total: the invoice is the goods.
    EXPECT_FALSE(p.contains(QStringLiteral("VAT")) || p.contains(QStringLiteral("Total VAT")));
    // With no tax column, the Amount heading takes the space up to the page's right edge at 1967.
    EXPECT_EQ(InBox(p, {1610, -605, 1967, -645}), QStringList{"Amount"});
    EXPECT_EQ(InBox(p, {1510, -2390, 1960, -2430}), QStringList{"$ 35.00"});
    // The text from DdtRiga1Min is printed across the footer.
    EXPECT_EQ(InBox(p, {55, -2480, 1950, -2530}), QStringList{"Exempt from VAT"});
    keep(printed[0], "VORNA_PROCESSED_INVOICE_NO_TAX_PDF");

    // An order to a supplier becomes a load: never printed, whatever was ticked.
    o = order(false, party(QStringLiteral("Verdi")));
    orderRow(o, bolt, 1);
    process(o, [](movementeditor::Draft& d) { d.stampa = 2; });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Tipo = 0")), 1);
    EXPECT_EQ(printed.size(), 1u);
}

// Each fixture runs once for each database engine.
VORNA_INSTANTIATE_ENGINES(OrdinePrintTest);
VORNA_INSTANTIATE_ENGINES(OrdiniPrintViewTest);
