/*
 * Checks the item printouts (list, prices, warehouse value, history and stickers) by recording
 * their pages and comparing the text at fixed cell coordinates, where y grows more negative down
 * the page. Other tests read the printed PDF back through pdftotext, or rasterise it with pdftoppm
 * and decode the sticker barcodes. The fixture builds items, movements and movement rows with
 * plain SQL. Every job it makes covers the same month-long history period. The command tests swap
 * in preview and print-dialog handlers and arm modal dialogs so the command path runs unattended.
 * Each handler is put back at the end of its test.
 */
#include "ArtStoricoDialog.h"
#include "ArticoliPrint.h"
#include "CommandIds.h"
#include "Format.h"
#include "ItemsFixture.h"
#include "ModalHelper.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "ZbarRead.h"
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <set>

using Page = RecordingCanvas::Page;

namespace {
// Runs pdftotext in layout mode with "-" as the output, so the text comes back on standard output.
// The exit status is not checked, and the wait is capped at 30 seconds. A tool that fails or runs
// slow leaves empty or partial text, and the callers' contains checks then fail.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts whose cell starts at x, from y down to the footer, top to bottom.
QStringList column(const Page& page, int x, int from = -600, int to = -2540)
{
    // Only texts whose left edge is exactly x are kept, with from <= top > to. With the default
    // from of -600, a heading at -520 is left out, and a row at -650 is kept. Sorting by top in
    // descending order puts the top of the page first. The stable sort keeps the page's drawing
    // order for texts that share a top.
    std::vector<const RecordingCanvas::Text*> found;
    for (const auto& t : page.texts)
        if (t.box.left == x && t.box.top <= from && t.box.top > to)
            found.push_back(&t);
    std::stable_sort(found.begin(), found.end(), [](auto a, auto b) { return a->box.top > b->box.top; });
    QStringList out;
    for (auto* t : found)
        out << t->text;
    return out;
}

// Matches both the left edge and the top exactly and returns the first such text, or nullptr when
// none is found, which most callers check before reading the text.
const RecordingCanvas::Text* textAt(const Page& page, int x, int y)
{
    for (const auto& t : page.texts)
        if (t.box.left == x && t.box.top == y)
            return &t;
    return nullptr;
}

// Parses the amount in invariant form (such as "-1.2") and formats it with the same currency
// formatter the printout uses, so the expected cells match whatever currency format is active.
QString money(const char* amount)
{
    return FormatCurrency(Money::fromInvariantString(QString::fromLatin1(amount)));
}
}

// Test fixture that adds item, movement and row builders to ItemsTest, plus a job factory with a
// fixed history period. m_pcs caches the key of the shared "pcs" unit.
class ArticoliPrintTest : public ItemsTest {
protected:
    // An item with the columns given as "Column = value" pairs.
    int itemWith(const QString& code, const QString& columns = {})
    {
        // The unit is made by unit() on the first call only; every later item reuses the key
        // cached in m_pcs.
        const int id = item(code, {}, m_pcs ? m_pcs : (m_pcs = unit(QStringLiteral("pcs"))));
        // The columns text is spliced into the SET clause as raw SQL; only the item key is bound.
        if (!columns.isEmpty())
            exec(QStringLiteral("UPDATE Articoli SET %1 WHERE IDArticolo = ?").arg(columns), {id});
        return id;
    }
    // The movement number is fixed, so several movements share it. A party of zero or less is
    // stored as a NULL IDCliFor, and the subquery then copies no name into CliFor. Returns the new
    // movement's key.
    int movement(int tipo, const DateTime& when, int party = 0)
    {
        // The movement keeps its party's name, as a saved movement does.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, CliFor) "
                            "VALUES ('1/2026', ?, ?, ?, (SELECT RagSoc FROM CliFor WHERE IDCliFor = ?))"),
             {when, tipo, party > 0 ? SqlParam(party) : SqlParam::null(schema::ColKind::Int), party});
        return lastId("Movimenti", "IDMovimento");
    }
    // A movement row; a null price, tax or discount is stored NULL.
    void row(int mov, int art, double qt, const char* price, std::optional<double> iva = {},
             std::optional<double> sconto = {})
    {
        // A null price pointer and an empty optional become typed NULLs. A given price is parsed
        // in invariant form into Money before it is bound.
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, Prezzo, Iva, Sconto) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {mov, qt, art,
              price ? SqlParam(Money::fromInvariantString(QString::fromLatin1(price)))
                    : SqlParam::null(schema::ColKind::Currency),
              iva ? SqlParam(*iva) : SqlParam::null(schema::ColKind::Real),
              sconto ? SqlParam(*sconto) : SqlParam::null(schema::ColKind::Real)});
    }
    // The history period runs from the first second of the first day to the last second of the
    // 31st. It is set on the job before SetJob hands over the kind and the item keys.
    CArticoliPrintJob job(int kind, std::vector<int> ids)
    {
        CArticoliPrintJob j(m_session);
        j.m_dtHistoryFrom = DateTime(2026, 3, 1, 0, 0, 0);
        j.m_dtHistoryTo = DateTime(2026, 3, 31, 23, 59, 59);
        j.SetJob(kind, std::move(ids));
        return j;
    }
    // Renders the whole job onto recorded pages, one entry per printed page.
    std::vector<Page> record(CArticoliPrintJob& j) { return printing::record(j); }
    // manyItems makes the items with the description 'many'. Their keys are then read back in key
    // order, so the caller can take the first n of them in a known order.
    std::vector<int> manyIds(int n)
    {
        manyItems(n);
        std::vector<int> ids;
        Command c(m_session);
        c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE Descrizione = 'many' ORDER BY IDArticolo"));
        for (bool r = c.moveFirst(); r; r = c.moveNext())
            ids.push_back(*c.intValue(1));
        return ids;
    }
    int m_pcs = 0;
};

// A row finds its item's place whether the job's keys lie close together
// or far apart; a key twice keeps its first place, one not in the job none.
TEST(JobItems, PlacesByKeyCloseOrFarApart)
{
    // One key set is dense, and the other holds one key far from the rest, so both ways of looking
    // up a place are exercised. Key 3 appears twice and must keep place 1 from its first
    // appearance. Keys not in the job, including zero, a negative key and a very large key, give
    // -1.
    for (const std::vector<int>& ids : {std::vector<int>{7, 3, 5, 3}, std::vector<int>{7, 3, 9000000, 3}}) {
        const artprint::JobItems job(ids);
        EXPECT_EQ(job.position(7), 0);
        EXPECT_EQ(job.position(3), 1);
        EXPECT_EQ(job.position(ids[2]), 2);
        for (int missing : {0, 4, -1, 2000000000})
            EXPECT_EQ(job.position(missing), -1) << missing;
    }
}

// Each case states how many pages a kind and item count must give, which checks the rows per page
// by ceiling. A list or price page holds 38 rows (39 items make 2 pages), a value page holds 36,
// and stickers give one page per item. A codeX of -1 skips the per-page checks for stickers.
TEST_P(ArticoliPrintTest, PagesAreCountedByCeilingAndNoItemIsPrintedTwice)
{
    const std::vector<int> all = manyIds(76);
    struct Case { int kind; int items; int pages; int codeX; };
    const Case cases[] = {
        {CArticoliPrintJob::Lista, 37, 1, 100},  {CArticoliPrintJob::Lista, 38, 1, 100},
        {CArticoliPrintJob::Lista, 39, 2, 100},  {CArticoliPrintJob::Lista, 76, 2, 100},
        {CArticoliPrintJob::Prezzi, 38, 1, 100}, {CArticoliPrintJob::Prezzi, 39, 2, 100},
        {CArticoliPrintJob::Valori, 35, 1, 100}, {CArticoliPrintJob::Valori, 36, 1, 100},
        {CArticoliPrintJob::Valori, 37, 2, 100}, {CArticoliPrintJob::Etichette, 5, 5, -1},
    };
    // Reading codes from -620 down leaves out the header. Joining every page's code column and
    // comparing it with X1..Xn shows that each item is printed exactly once and in job order.
    for (const Case& c : cases) {
        CArticoliPrintJob j = job(c.kind, std::vector<int>(all.begin(), all.begin() + c.items));
        const auto pages = record(j);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.items << " items");
        ASSERT_EQ(int(pages.size()), c.pages);
        if (c.codeX < 0)
            continue;
        QStringList printed;
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(c.pages)));
            printed += column(pages[p], c.codeX, -620);
        }
        QStringList expected;
        for (int i = 1; i <= c.items; ++i)
            expected << QStringLiteral("X%1").arg(i);
        EXPECT_EQ(printed, expected);
    }
}

// 12000 items are reversed so that the job order runs against key order. The first, middle and
// last keys are picked. The figures gathered for the whole job must equal those gathered for each
// picked item alone.
TEST_P(ArticoliPrintTest, AGreatManyItemsGiveTheFiguresOfEachItemReadAlone)
{
    // Enough items to be read in key ranges on several connections at once.
    std::vector<int> all = manyIds(12000);
    std::reverse(all.begin(), all.end());   // list order is not key order
    const int picked[] = {all[0], all[5000], all[11999]};
    for (int id : picked) {
        // Carichi is set to key mod 7, so each picked item gets a different load count that the
        // list must show at that item's place.
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = 2, GiacInit = 1, Carichi = ? WHERE IDArticolo = ?"), {id % 7, id});
        // Each picked item gets a load of 3 at 2.00 with 20% tax and a sale of 1 at 5.00 with 10%
        // tax and 10% discount: 5 × 0.9 × 1.1 = 4.95 of unloads.
        row(movement(0, DateTime(2026, 3, 2)), id, 3, "2", 0.2);
        row(movement(1, DateTime(2026, 3, 3)), id, 1, "5", 0.1, 0.1);
    }
    const artprint::ValueData many = Got(artprint::CollectValues(m_session, artprint::JobItems(all)));
    const std::vector<artprint::ListRow> list = Got(artprint::CollectList(m_session, artprint::JobItems(all)));
    const std::vector<artprint::PriceRow> prices = Got(artprint::CollectPrices(m_session, artprint::JobItems(all)));
    ASSERT_EQ(many.rows.size(), all.size());
    ASSERT_EQ(list.size(), all.size());
    ASSERT_EQ(prices.size(), all.size());
    for (int id : picked) {
        // The expected row is found by the item's place in the reversed job list, not by its key,
        // since the rows follow job order.
        const size_t pos = size_t(std::find(all.begin(), all.end(), id) - all.begin());
        const artprint::JobItems alone({id});
        const artprint::ValueFigures one = Got(artprint::CollectValues(m_session, alone)).rows.at(0).figures;
        EXPECT_EQ(many.rows[pos].figures.load, one.load);
        EXPECT_EQ(many.rows[pos].figures.unload, one.unload);
        EXPECT_EQ(many.rows[pos].figures.tax, one.tax);
        EXPECT_EQ(one.unload, Money::fromInvariantString(QStringLiteral("4.95")));   // 5 less 10%, plus 10%
        EXPECT_EQ(list[pos].code, Got(artprint::CollectList(m_session, alone)).at(0).code);
        EXPECT_EQ(list[pos].carichi, double(id % 7));
        // The only load is priced at 2.00 with 20% tax, so the average purchase is 2 × 1.2 = 2.4.
        EXPECT_EQ(prices[pos].avgPurchase, Money::fromInvariantString(QStringLiteral("2.4")));
    }
    // Only the three picked items have a sale, so the unload total is 3 × 4.95 = 14.85.
    EXPECT_EQ(many.totals.unload, Money::fromInvariantString(QStringLiteral("14.85")));
}

TEST_P(ArticoliPrintTest, ItemListCellsAndHeader)
{
    const int cat = lookup("Categorie", "Categoria", QStringLiteral("Screws"));
    // A has a category, 12.5 loads, a stock of 7 and the unit 'pcs'. B has a 30-letter code and no
    // stored unit. 999999 names no item.
    const int a = itemWith(QStringLiteral("A1"), QStringLiteral("IDCategoria = %1, Carichi = 12.5, Giacenza = 7, UnMis = 'pcs'").arg(cat));
    const int b = itemWith(QString(30, u'W'), QStringLiteral("Scarichi = 3"));
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Rossi Hardware"));
    CArticoliPrintJob j = job(CArticoliPrintJob::Lista, {a, b, 999999});
    const auto pages = record(j);
    ASSERT_EQ(pages.size(), 1u);
    const Page& p = pages[0];
    EXPECT_TRUE(p.contains(QStringLiteral("Warehouse Situation")));
    EXPECT_TRUE(p.contains(QStringLiteral("Rossi Hardware")));
    EXPECT_TRUE(p.contains(QStringLiteral("Warehouse in Date")));
    // The item that no longer exists takes no row; the rows close up.
    EXPECT_EQ(column(p, 800), (QStringList{QStringLiteral("Screws")}));
    // Loads NULL reads as zero with the unit; no stored unit, the number alone.
    EXPECT_EQ(column(p, 1020), (QStringList{QStringLiteral("12.50 pcs"), QStringLiteral("0.00")}));
    // In the stock column, A shows "7.00 pcs" and B shows a bare zero.
    EXPECT_EQ(column(p, 1620), (QStringList{QStringLiteral("7.00 pcs"), QStringLiteral("0.00")}));
    // A code too wide for 190 units at 8 points is drawn at 6 points in its box.
    const RecordingCanvas::Text* wide = nullptr;
    // Finds the first text at the code column that starts with 'W', which is the wide code on the
    // second row.
    for (const auto& t : p.texts)
        if (!wide && t.text.startsWith(u'W') && t.box.left == 100)
            wide = &t;
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->font, page::Font::pt(6));
    // Rows are 50 units apart, from -650 for the first row to -700 for the second. The clip's
    // right edge is 290, the code column's left edge 100 plus its width of 190.
    EXPECT_EQ(wide->box.top, -700);
    EXPECT_TRUE(wide->clipped);
    EXPECT_EQ(wide->clip.right, 290);
    const RecordingCanvas::Text* first = textAt(p, 100, -650);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, QStringLiteral("A1"));
    EXPECT_EQ(first->font, page::Font::pt(8));
}

// The expected cells follow one rule per item. The last column (-11.04 for A) is unloads less
// loads less returns: 12.96 - 24 - 0. B's 5 × 12 with tax included splits into 50 of loads and 10
// of tax, and C's untaxed return of 2 × 5 is 10.
TEST_P(ArticoliPrintTest, WarehouseValueOfTheWorkedExample)
{
    // A load of 10 at 2.00 with 20% tax, a sale of 4 at 3.00 with 20% tax and
    // 10% discount; an initial stock of 5 at 12.00 tax included; and a return
    // row without a tax rate, which counts with no tax.
    const int a = itemWith(QStringLiteral("A"));
    const int b = itemWith(QStringLiteral("B"), QStringLiteral("GiacInit = 5, Prezzo = 12, Iva = 0.2, IncIva = 1, Giacenza = 5"));
    const int c = itemWith(QStringLiteral("C"));
    // For A, the load gives 10 × 2 = 20 plus 4 of tax, which is 24. The sale gives 4 × 3 = 12,
    // less 1.2 of discount, which is 10.8, plus 2.16 of tax, which is 12.96. The tax cell is 4 -
    // 2.16 = 1.84.
    row(movement(0, DateTime(2026, 3, 2)), a, 10, "2", 0.2);
    row(movement(1, DateTime(2026, 3, 3)), a, 4, "3", 0.2, 0.1);
    row(movement(2, DateTime(2026, 3, 4)), c, 2, "5");
    // With the company country set to this value, the tax heading at (1600, -520) must read HST.
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("CANADA"));

    std::vector<int> ids = {a, b, c};
    // 36 filler items bring the job to 39 rows, three more than a value page holds, so the totals
    // are checked on two pages.
    for (int i = 0; i < 36; ++i)
        ids.push_back(itemWith(QStringLiteral("Z%1").arg(i)));
    CArticoliPrintJob j = job(CArticoliPrintJob::Valori, ids);
    const auto pages = record(j);
    ASSERT_EQ(pages.size(), 2u);
    const Page& p = pages[0];
    EXPECT_TRUE(p.contains(QStringLiteral("Warehouse Value")));
    EXPECT_TRUE(textAt(p, 1600, -520) && textAt(p, 1600, -520)->text == u"HST");
    const auto cells = [&](int y) {
        QStringList out;
        for (int x : {800, 1000, 1200, 1400, 1600, 1800})
            out << (textAt(p, x, y) ? textAt(p, x, y)->text : QStringLiteral("?"));
        return out;
    };
    EXPECT_EQ(cells(-620), (QStringList{money("24"), money("12.96"), money("0"), money("-1.2"), money("1.84"),
                                        money("-11.04")}));
    EXPECT_EQ(cells(-670), (QStringList{money("50"), money("0"), money("0"), money("0"), money("10"), money("-50")}));
    EXPECT_EQ(cells(-720), (QStringList{money("0"), money("0"), money("10"), money("0"), money("0"), money("-10")}));
    // Both pages end with the totals of every item; the stock value of B is 5 x 12 less its tax.
    const QString loads = QStringLiteral("Loads: %1 - Unloads: %2 - Returns: %3").arg(money("74"), money("12.96"), money("10"));
    const QString rest = QStringLiteral("Discounts: %1 - HST: %2 - Stock: %3 - Warehouse Value: %4")
                             .arg(money("-1.2"), money("11.84"), money("-71.04"), money("50"));
    for (const Page& page : pages) {
        EXPECT_TRUE(page.contains(loads));
        EXPECT_TRUE(page.contains(rest));
    }
}

TEST_P(ArticoliPrintTest, HistoryOfTheWorkedExample)
{
    // The last argument of party() decides whether the party prints with (C) or (F) after its
    // name.
    const int customer = party(QStringLiteral("Bianchi"), {}, 1);
    const int supplier = party(QStringLiteral("Verdi Forniture"), {}, 0);
    // GiacInit 10 at 2.00; a load of 5 at 1.50 before the period, a sale of 3 at 4.00 in it.
    const int a = itemWith(QStringLiteral("A"), QStringLiteral("Descrizione = 'Hammer', GiacInit = 10, Prezzo = 2"));
    row(movement(0, DateTime(2026, 2, 15), supplier), a, 5, "1.5");
    // A's summary reads 15 units, 10 initial plus 5 loaded before the period, valued -(10 × 2 + 5
    // × 1.5) = -27.5. Next, 12 units, 15 less the 3 sold, valued -27.5 + 3 × 4 = -15.5. Then the 3
    // sold, worth 12.
    row(movement(1, DateTime(2026, 3, 10, 9, 30), customer), a, 3, "4");
    // A load at the first instant of the period counts once, in the period;
    // a sale with a receipt is listed without a party.
    const int b = itemWith(QStringLiteral("B"), QStringLiteral("Descrizione = 'Nails'"));
    row(movement(0, DateTime(2026, 3, 1, 0, 0, 0), supplier), b, 4, "1");
    row(movement(3, DateTime(2026, 3, 5)), b, 1, "2", 0.1);
    // An initial stock whose price includes the tax is valued at that price.
    const int c = itemWith(QStringLiteral("C"), QStringLiteral("Descrizione = 'Glue', GiacInit = 5, Prezzo = 12, Iva = 0.2, IncIva = 1"));

    CArticoliPrintJob j = job(CArticoliPrintJob::Storico, {a, b, c});
    const auto pages = record(j);
    ASSERT_EQ(pages.size(), 3u);
    // The summary line is read at y -2660, from seven cells 250 units apart.
    const auto summary = [](const Page& p) {
        QStringList out;
        for (int x : {200, 450, 700, 950, 1200, 1450, 1700})
            out << (textAt(p, x, -2660) ? textAt(p, x, -2660)->text : QStringLiteral("?"));
        return out;
    };
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Historical of Hammer")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Tab number 1 of 1")));
    EXPECT_EQ(summary(pages[0]), (QStringList{QStringLiteral("15.00 pcs"), money("-27.5"), QStringLiteral("12.00 pcs"),
                                              money("-15.5"), QStringLiteral("3.00 pcs"), money("12"), money("12")}));
    EXPECT_EQ(column(pages[0], 350), QStringList{QStringLiteral("Bianchi (C)")});
    EXPECT_EQ(column(pages[0], 850), QStringList{QStringLiteral("Unload")});
    EXPECT_EQ(column(pages[0], 1550), QStringList{money("12")});

    // B's load at the first second of the period is listed as a row, and B's summary starts from
    // zero, so the load is not also counted before the period. The receipt sale (type 3) adds a
    // row with no party. Its value is 1 × 2 plus 10% tax = 2.2, and the stock is 4 - 1 = 3.
    EXPECT_EQ(column(pages[1], 850), (QStringList{QStringLiteral("Load"), QStringLiteral("Unload")}));
    EXPECT_EQ(column(pages[1], 350), QStringList{QStringLiteral("Verdi Forniture (F)")});
    EXPECT_EQ(column(pages[1], 1750), (QStringList{money("4"), money("2.2")}));
    EXPECT_EQ(summary(pages[1]).mid(0, 3), (QStringList{QStringLiteral("0.00 pcs"), money("0"), QStringLiteral("3.00 pcs")}));

    EXPECT_TRUE(pages[2].contains(QStringLiteral("Historical of Glue")));
    // C's initial stock is valued at its stored, tax-included price: -(5 × 12) = -60. C has no
    // rows.
    EXPECT_EQ(summary(pages[2]).mid(0, 2), (QStringList{QStringLiteral("5.00 pcs"), money("-60")}));
    EXPECT_TRUE(column(pages[2], 100).isEmpty());
    // Page numbers run across all the items of the job, while the tab count restarts for each
    // item.
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Page 3 of 3")));
}

TEST_P(ArticoliPrintTest, HistoryPagesFollowTheRowsOfEachItem)
{
    const int many = itemWith(QStringLiteral("M"), QStringLiteral("GiacInit = 1"));
    const int full = itemWith(QStringLiteral("F"), QStringLiteral("GiacInit = 2"));
    const int quiet = itemWith(QStringLiteral("Q"), QStringLiteral("GiacInit = 0"));
    for (int i = 0; i < 40; ++i)
        row(movement(0, DateTime(2026, 3, 2 + i % 20, 8, i)), many, 1, "1");
    for (int i = 0; i < 36; ++i)
        row(movement(1, DateTime(2026, 3, 3, 10, i)), full, 1, "1");
    row(movement(0, DateTime(2026, 4, 2)), quiet, 1, "1");   // after the period

    CArticoliPrintJob j = job(CArticoliPrintJob::Storico, {many, full, quiet});
    const auto pages = record(j);
    // 36 + 4 rows, then exactly 36 rows on one page with no blank page after it.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Tab number 1 of 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Tab number 2 of 2")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Tab number 1 of 1")));
    EXPECT_EQ(column(pages[0], 850).size(), 36);
    EXPECT_EQ(column(pages[1], 850).size(), 4);
    // The four rows of M's second page sit at -600, -650, -700 and -750, so nothing is drawn at
    // -800.
    EXPECT_TRUE(textAt(pages[1], 850, -750) && !textAt(pages[1], 850, -800));
    EXPECT_EQ(column(pages[2], 850).size(), 36);
    // Both pages of one item repeat its summary.
    EXPECT_EQ(textAt(pages[0], 700, -2660)->text, textAt(pages[1], 700, -2660)->text);

    // Without rows, only an initial stock gives a page.
    exec(QStringLiteral("UPDATE Articoli SET GiacInit = 10 WHERE IDArticolo = ?"), {quiet});
    CArticoliPrintJob k = job(CArticoliPrintJob::Storico, {quiet});
    EXPECT_EQ(record(k).size(), 1u);
    exec(QStringLiteral("UPDATE Articoli SET GiacInit = NULL WHERE IDArticolo = ?"), {quiet});
    CArticoliPrintJob none = job(CArticoliPrintJob::Storico, {quiet});
    EXPECT_TRUE(record(none).empty());
}

TEST_P(ArticoliPrintTest, PriceListOfTheWorkedExampleAndItsSuppliers)
{
    // The supplier named by B's IDFornitore must be B's regular supplier, whatever B's loads say.
    const int own = party(QStringLiteral("Own Supplier"));
    // Stored 110 with 10% tax included, markup 50%, discount 20%: 100 and 132.
    const int a = itemWith(QStringLiteral("A"), QStringLiteral("Prezzo = 110, IncIva = 1, Iva = 0.1, Ricarico = 0.5, Sconto = 0.2"));
    // A's purchase is its tax-included 110 less 10%, which is 100. B's untaxed 100 plus 10% is
    // 110. Both selling prices are 100 × 1.5 × 0.8 × 1.1 = 132.
    const int b = itemWith(QStringLiteral("B"), QStringLiteral("Prezzo = 100, IncIva = 0, Iva = 0.1, Ricarico = 0.5, Sconto = 0.2, IDFornitore = %1").arg(own));
    const int c = itemWith(QStringLiteral("C"));
    const auto load = [&](const char* name, int art, const char* price, std::optional<double> iva = {}) {
        // Each load is a new movement from the named party, with the party's name copied into
        // CliFor.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, CliFor) VALUES ('1', ?, 0, ?, ?)"),
             {DateTime(2026, 3, 1), party(QString::fromLatin1(name)), QString::fromLatin1(name)});
        row(lastId("Movimenti", "IDMovimento"), art, 1, price, iva);
    };
    load("Alpha", a, "10", 0.2);
    load("Alpha", a, "20", 0.2);
    load("Beta", a, "8", 0.2);
    // The load without a price is left out of the average. Had it counted, the average would have
    // been divided by 4 instead of 3.
    load("Gamma", a, nullptr);   // a load without a price is never the best
    load("Delta", b, "5");
    row(movement(1, DateTime(2026, 3, 2)), a, 1, "30", 0.1, 0.5);
    // Both the sale (type 1) and the receipt (type 3) count toward the average selling price: (30
    // + 10) / 2 = 20, less 50%, plus 10% = 11.
    row(movement(3, DateTime(2026, 3, 3)), a, 1, "10", 0.1, 0.5);

    CArticoliPrintJob j = job(CArticoliPrintJob::Prezzi, {a, b, c});
    const auto pages = record(j);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<artprint::PriceRow>& r = j.prices();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].purchase, Money::fromInvariantString(QStringLiteral("100")));
    EXPECT_EQ(r[0].selling, Money::fromInvariantString(QStringLiteral("132")));
    EXPECT_EQ(r[1].purchase, Money::fromInvariantString(QStringLiteral("110")));
    EXPECT_EQ(r[1].selling, Money::fromInvariantString(QStringLiteral("132")));
    // Average load: (10 + 20 + 8) / 3 plus 20%; average sale 20 less 50% plus 10%.
    EXPECT_EQ(r[0].avgPurchase, Money::fromInvariantString(QStringLiteral("15.2")));
    EXPECT_EQ(r[0].avgSelling, Money::fromInvariantString(QStringLiteral("11")));
    // Alpha supplied A twice, so it is the regular supplier. Beta's 8 is the lowest price, so it
    // is the best supplier.
    EXPECT_EQ(r[0].regularSupplier, QStringLiteral("Alpha"));
    EXPECT_EQ(r[0].bestSupplier, QStringLiteral("Beta"));
    EXPECT_EQ(r[1].regularSupplier, QStringLiteral("Own Supplier"));
    EXPECT_EQ(r[1].bestSupplier, QStringLiteral("Delta"));
    // C has no movements, so its average purchase is a default Money and both of its suppliers are
    // empty.
    EXPECT_EQ(r[2].avgPurchase, Money());
    EXPECT_TRUE(r[2].regularSupplier.isEmpty() && r[2].bestSupplier.isEmpty());
    // On the page: code at its place, the rest in their boxes.
    const Page& p = pages[0];
    EXPECT_EQ(column(p, 100, -650), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // Price cells start 5 units below their row's code. C's purchase prints as zero, and the
    // supplier column skips C's empty supplier.
    EXPECT_EQ(column(p, 710, -655), (QStringList{money("100"), money("110"), money("0")}));
    EXPECT_EQ(column(p, 1730, -655), (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta")}));
    // Every column title is printed whole, however narrow its box.
    for (const char* title : {"Purchase Price", "Average Purchase Price", "Average Selling Price", "Regular Supplier"}) {
        // A title may wrap over several lines within the header band (-520 to -595). Every piece
        // found inside that band is collected, and the pieces joined with spaces must contain the
        // whole title.
        const QString t = QString::fromLatin1(title);
        QStringList lines;
        for (const auto& text : p.texts)
            if (text.box.top <= -520 && text.box.top > -595 && t.contains(text.text))
                lines << text.text;
        EXPECT_TRUE(lines.join(u' ').contains(t)) << title << ": " << lines.join(u'|').toStdString();
    }
}

TEST_P(ArticoliPrintTest, StickersDrawTextsAndBarsInTheirBoxes)
{
    // The items carry five different barcodes: a 13-digit code, lower-case letters, an
    // 18-character code, a character outside Code 39, and a 19-digit code.
    const int ean = itemWith(QStringLiteral("E13"), QStringLiteral("Descrizione = 'Tea', CodBarre = '4006381333931'"));
    const int lower = itemWith(QStringLiteral("LC"), QStringLiteral("CodBarre = 'abc'"));
    const int longCode = itemWith(QStringLiteral("LONG"), QStringLiteral("CodBarre = 'abcdefghijklmnopqr'"));
    const int bad = itemWith(QStringLiteral("BAD"), QStringLiteral("CodBarre = 'A#B'"));
    const int none = itemWith(QStringLiteral("NONE"), QStringLiteral("CodBarre = '1234567890123456789'"));
    CArticoliPrintJob j = job(CArticoliPrintJob::Etichette, {ean, lower, longCode, bad, none});
    const auto pages = record(j);
    ASSERT_EQ(pages.size(), 5u);
    // Collects the black bars of the left-hand stickers (left < 1000) that start at y -255, which
    // is the bar row of the first sticker.
    const auto bars = [](const Page& p, int top) {
        std::vector<page::Box> out;
        for (const auto& r : p.rects)
            if (r.fill == QColor(Qt::black) && r.box.top == top && r.box.left < 1000)
                out.push_back(r.box);
        return out;
    };
    // Twelve stickers: grey outlines, code and description in each.
    EXPECT_EQ(std::count_if(pages[0].rects.begin(), pages[0].rects.end(),
                            [](const auto& r) { return r.ellipseWidth == 100 && r.pen.color == QColor(196, 196, 196); }),
              12);
    EXPECT_EQ(pages[0].strings().count(QStringLiteral("E13")), 12);
    EXPECT_EQ(pages[0].strings().count(QStringLiteral("Tea")), 12);
    // EAN-13: 95 modules of 3 units from x 350, the first digit left of the bars.
    const auto e = bars(pages[0], -255);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front().left, 350);
    EXPECT_EQ(e.back().right, 350 + 285);
    for (const page::Box& b : e)
        EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(pages[0].strings().count(QStringLiteral("4")), 12);   // the first digit, left of the bars
    // Code 39 from x 250, narrow 3 and wide 9, lower-case letters escaped in the
    // bars and shown as typed in the caption.
    const auto c = bars(pages[1], -255);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front().left, 250);
    for (const page::Box& b : c)
        EXPECT_TRUE(b.width() == 3 || b.width() == 9) << b.width();
    // Each Code 39 symbol has 3 wide and 6 narrow elements, 3 × 9 + 6 × 3 = 45 units. Between the
    // 8 symbols are 7 narrow gaps of 3 units each.
    EXPECT_EQ(c.back().right, 250 + 8 * 45 + 7 * 3);   // *, +A, +B, +C, *: eight symbols
    EXPECT_TRUE(pages[1].contains(QStringLiteral("* abc *")));
    // A long code is made narrower to stay inside its sticker.
    const auto l = bars(pages[2], -255);
    ASSERT_FALSE(l.empty());
    // The 18-character code is drawn narrower so its bars end by x 945.
    EXPECT_LE(l.back().right, 945);
    // A character Code 39 cannot encode: no bars, and the job names the barcode.
    EXPECT_TRUE(bars(pages[3], -255).empty());
    // The unencodable barcode is recorded as "code: bad characters", and its stickers get no bars.
    EXPECT_EQ(j.m_unencodable, QStringList{QStringLiteral("A#B: #")});
    EXPECT_TRUE(bars(pages[4], -255).empty());
    // The 19-digit barcode gets no bars either, but each of its 12 stickers still shows the item
    // code.
    EXPECT_EQ(pages[4].strings().count(QStringLiteral("NONE")), 12);
}

TEST_P(ArticoliPrintTest, PrintedStickersAreReadBackByADecoder)
{
    // The three barcodes are a 13-digit code, an 8-digit code and a Code 39 text, one item per
    // page.
    const int a = itemWith(QStringLiteral("A"), QStringLiteral("CodBarre = '4006381333931'"));
    const int b = itemWith(QStringLiteral("B"), QStringLiteral("CodBarre = '96385074'"));
    const int c = itemWith(QStringLiteral("C"), QStringLiteral("CodBarre = 'SHELF-42'"));
    CArticoliPrintJob j = job(CArticoliPrintJob::Etichette, {a, b, c});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("stickers.pdf"));
    ASSERT_TRUE(printing::printToPdf(j, pdf));
    QProcess raster;
    // pdftoppm renders each page at 300 dpi into page-N.png files in the temporary folder.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                              dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    ASSERT_EQ(raster.exitCode(), 0);
    const char* codes[] = {"4006381333931", "96385074", "SHELF-42"};
    for (int p = 0; p < 3; ++p) {
        QImage image(dir.filePath(QStringLiteral("page-%1.png").arg(p + 1)));
        ASSERT_FALSE(image.isNull());
        // The top-left sticker alone: one symbol to read.
        EXPECT_EQ(ZbarRead(image.copy(0, 0, image.width() / 2, image.height() / 6)),
                  QStringList{QString::fromLatin1(codes[p])});
    }
    // When the environment variable names a folder, the PDF is copied there to keep after the
    // temporary folder is removed.
    if (const QByteArray out = qgetenv("VORNA_ITEMS_PDF"); !out.isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(out) + QStringLiteral("/stickers.pdf"));
}

TEST_P(ArticoliPrintTest, EachPrintoutReadsBackFromItsPdf)
{
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Rossi Hardware"));
    // With the country set to Australia, the value printout's tax heading must read GST.
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Australia"));
    const int who = party(QStringLiteral("Bianchi Forniture"));
    const int a = itemWith(QStringLiteral("HM-01"), QStringLiteral("Descrizione = 'Claw hammer', Prezzo = 18.5, Iva = 0.1, "
                                                                  "GiacInit = 4, CodBarre = '4006381333931', Carichi = 10, "
                                                                  "Giacenza = 14, UnMis = 'pcs'"));
    const int b = itemWith(QStringLiteral("SC-02"), QStringLiteral("Descrizione = 'Wood screws 4x40', Prezzo = 3.2, "
                                                                  "CodBarre = 'Sc-02', Scarichi = 2, UnMis = 'pcs'"));
    row(movement(0, DateTime(2026, 3, 2), who), a, 10, "9.25", 0.1);
    row(movement(1, DateTime(2026, 3, 9), party(QStringLiteral("Verdi"), {}, 1)), b, 2, "3.2", 0.1);
    QTemporaryDir dir;
    // Each kind has texts that must survive into the PDF's text layer. For stickers, "* Sc-02 *"
    // shows the mixed-case caption drawn as typed.
    const struct { int kind; const char* name; QStringList texts; } kinds[] = {
        {CArticoliPrintJob::Lista, "list", {"Warehouse Situation", "Rossi Hardware", "Claw hammer", "10.00 pcs"}},
        {CArticoliPrintJob::Storico, "history", {"Historical of Claw hammer", "Bianchi Forniture (F)", "Tab number 1 of 1"}},
        {CArticoliPrintJob::Valori, "value", {"Warehouse Value", "GST", "Warehouse Value: "}},
        {CArticoliPrintJob::Etichette, "stickers", {"HM-01", "* Sc-02 *"}},
        {CArticoliPrintJob::Prezzi, "prices", {"Purchase Price", "Bianchi Forniture", "Wood screws 4x40"}},
    };
    for (const auto& k : kinds) {
        CArticoliPrintJob j = job(k.kind, {a, b});
        const QString pdf = dir.filePath(QString::fromLatin1(k.name) + QStringLiteral(".pdf"));
        ASSERT_TRUE(printing::printToPdf(j, pdf)) << k.name;
        const QString text = pdfText(pdf);
        for (const QString& t : k.texts)
            EXPECT_TRUE(text.contains(t)) << k.name << ": " << t.toStdString();
        if (const QByteArray out = qgetenv("VORNA_ITEMS_PDF"); !out.isEmpty())
            QFile::copy(pdf, QString::fromLocal8Bit(out) + u'/' + QFileInfo(pdf).fileName());
    }
}

TEST_P(ArticoliPrintTest, CommandsPrintFromThePreviewWhatItShowed)
{
    const int a = itemWith(QStringLiteral("A1"), QStringLiteral("Descrizione = 'Brass hinge'"));
    const int b = itemWith(QStringLiteral("B1"), QStringLiteral("Descrizione = 'Steel hinge'"));
    std::vector<int> listed = {a, b};
    std::vector<int> selected = {b};
    CArticoliPrintCommands commands;
    commands.m_allItems = [&] { return listed; };
    commands.m_selectedItems = [&] { return selected; };
    QStringList titles;
    commands.m_job.m_strViewTitle = QStringLiteral("Stock - Vorna");
    commands.m_job.m_setTitle = [&](const QString& t) { titles << t; };

    QTemporaryDir dir;
    QString preview;
    // The preview handler renders into its own PDF and saves the text. It then renames A and drops
    // it from the list while the preview is still open. Returning true acts as the preview's Print
    // button.
    auto oldPreview = printing::setPreviewHandler([&](QPrinter& p, const std::function<void(QPrinter&)>& render) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
        render(p);
        preview = pdfText(dir.filePath(QStringLiteral("preview.pdf")));
        // While the preview is open the item is renamed and the list reloaded.
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = 'Renamed' WHERE IDArticolo = ?"), {a});
        listed = {b};
        return true;   // its Print button
    });
    int dialogs = 0;
    // Sends the printout to its own PDF and counts how often the print dialog opens.
    auto oldDialog = printing::setPrintDialogHandler([&](QPrinter& p) {
        ++dialogs;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        return true;
    });
    // Confirms the print options dialog as soon as it opens as a modal.
    auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
    commands.OnCommand(ID_PREVIEW_LISTA);
    const QString printed = pdfText(dir.filePath(QStringLiteral("printed.pdf")));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(preview.contains(QStringLiteral("Brass hinge")) && preview.contains(QStringLiteral("Steel hinge")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Brass hinge")) && printed.contains(QStringLiteral("Steel hinge")));
    // The printed PDF still shows both original names, so the print comes from the rows gathered
    // for the preview, with no second read.
    EXPECT_FALSE(printed.contains(QStringLiteral("Renamed")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Page 1 of 1")));
    // The window title changes to the preview title while the preview is open. It is then set back
    // to the view's title twice.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Print Preview - Vorna"), QStringLiteral("Stock - Vorna"),
                                   QStringLiteral("Stock - Vorna")}));

    // The history asks for its period and kind; no movement in it: nothing to print.
    auto armed2 = WhenModal<CArtStoricoDialog>([](CArtStoricoDialog* d) {
        d->beginEdit()->setDate(QDate(2026, 3, 1));
        d->endEdit()->setDate(QDate(2026, 3, 31));
        d->selectedRowsButton()->setChecked(true);
        d->accept();
    });
    {
        MessageRecorder messages;
        commands.OnCommand(ID_PREVIEW_STORICO);
        EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_NOTHING_TO_PRINT)});
    }
    // The dialog's end day becomes its last second, so the period covers whole days.
    EXPECT_EQ(commands.m_job.m_dtHistoryFrom, DateTime(2026, 3, 1, 0, 0, 0));
    EXPECT_EQ(commands.m_job.m_dtHistoryTo, DateTime(2026, 3, 31, 23, 59, 59));
    // Only the selected item B is in the job, and B has no movements, so nothing is printed.
    EXPECT_EQ(commands.m_job.items().ids(), std::vector<int>{b});

    // An empty list prints nothing and says so.
    listed.clear();
    selected.clear();
    MessageRecorder messages;
    // With no listed and no selected items, the sticker print gives exactly one warning.
    commands.OnCommand(ID_PRINT_ETICHETTA);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    printing::setPreviewHandler(oldPreview);
    printing::setPrintDialogHandler(oldDialog);
}

// A barcode Code 39 cannot draw is named to the user before the stickers show.
TEST_P(ArticoliPrintTest, StickersSayWhichBarcodesCode39CannotDraw)
{
    const int bad = itemWith(QStringLiteral("BAD"), QStringLiteral("CodBarre = 'A#B'"));
    const int good = itemWith(QStringLiteral("OK"), QStringLiteral("CodBarre = 'SHELF-42'"));
    CArticoliPrintCommands commands;
    commands.m_allItems = [&] { return std::vector<int>{bad, good}; };
    commands.m_selectedItems = [] { return std::vector<int>{}; };
    int shown = 0;
    // Returning false closes the preview without printing, and the count shows that it opened.
    auto old = printing::setPreviewHandler([&](QPrinter&, const std::function<void(QPrinter&)>&) {
        ++shown;
        return false;
    });
    auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
    MessageRecorder messages;
    commands.OnCommand(ID_PREVIEW_ETICHETTA);
    printing::setPreviewHandler(old);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    // The warning lists each unencodable barcode on its own line after the message. The preview
    // opens afterwards anyway.
    EXPECT_TRUE(messages.messages[0].text.endsWith(QStringLiteral("\nA#B: #")));
    EXPECT_EQ(shown, 1);
}

// A statement that fails prints nothing and says so: never a short list,
// nor values and prices without the movements that make them.
TEST_P(ArticoliPrintTest, AReadThatFailsPrintsNothingAndSaysSo)
{
    const int a = itemWith(QStringLiteral("A1"), QStringLiteral("Prezzo = 2, GiacInit = 1, CodBarre = 'SHELF-1'"));
    row(movement(0, DateTime(2026, 3, 2)), a, 3, "2", 0.2, 0.1);
    CArticoliPrintCommands commands;
    commands.m_allItems = [&] { return std::vector<int>{a}; };
    commands.m_selectedItems = [] { return std::vector<int>{}; };
    int shown = 0;
    auto old = printing::setPreviewHandler([&](QPrinter&, const std::function<void(QPrinter&)>&) {
        ++shown;
        return false;
    });
    // Each column is read by the kind's statements after the item's own row,
    // or by the only one it has.
    struct Case { int command; const char* table; const char* column; };
    // Each column is read by a kind's later statements (or by its only one), so renaming it makes
    // that kind's read fail partway through.
    const Case cases[] = {
        {ID_PREVIEW_LISTA, "Articoli", "Riordino"},       {ID_PREVIEW_ETICHETTA, "Articoli", "CodBarre"},
        {ID_PREVIEW_VALORI, "SottoMovimenti", "Sconto"},  {ID_PREVIEW_PREZZI, "SottoMovimenti", "Sconto"},
        {ID_PREVIEW_STORICO, "SottoMovimenti", "Sconto"},
    };
    const auto rename = [&](const char* table, const char* from, const char* to) {
        exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                 .arg(QLatin1String(table), QLatin1String(from), QLatin1String(to)));
        // Cached statements are dropped so the next read is prepared against the renamed column
        // and fails.
        m_session.clearStatementCache();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        rename(c.table, c.column, "Gone");
        ModalHandler armed = c.command == ID_PREVIEW_STORICO
                                 ? WhenModal<CArtStoricoDialog>([](CArtStoricoDialog* d) {
                                       d->beginEdit()->setDate(QDate(2026, 3, 1));
                                       d->endEdit()->setDate(QDate(2026, 3, 31));
                                       d->accept();
                                   })
                                 : WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
        MessageRecorder messages;
        commands.OnCommand(c.command);
        // After a failed read, the preview never opens, nothing counts as gathered, and one
        // warning gives the fixed text.
        EXPECT_EQ(shown, 0);
        EXPECT_FALSE(commands.m_job.gathered());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(messages.messages[0].text, QStringLiteral("Unable to read the data to print!"));
        // Once the column is back, the same job prints from the preview's Print button.
        rename(c.table, "Gone", c.column);
        // With the column restored, ID_FILE_PRINT gathers the same job again. Returning false from
        // the print dialog stops the printout, but the job is gathered and has not failed.
        auto oldDialog = printing::setPrintDialogHandler([](QPrinter&) { return false; });
        commands.OnCommand(ID_FILE_PRINT);
        printing::setPrintDialogHandler(oldDialog);
        EXPECT_TRUE(commands.m_job.gathered());
        EXPECT_FALSE(commands.m_job.failed());
    }
    printing::setPreviewHandler(old);
}

// A read that fails on a connection of its own (the suppliers of a great
// many items, read aside while the caller's connection reads the rest) is
// told with what it met, though every read on the caller's went well.
TEST_P(ArticoliPrintTest, AReadThatFailsAsideIsToldWithItsCause)
{
    // kManyItems items are enough for the suppliers to be read on a connection of their own.
    const std::vector<int> all = manyIds(artprint::kManyItems);
    CArticoliPrintCommands commands;
    commands.m_allItems = [&] { return all; };
    commands.m_selectedItems = [] { return std::vector<int>{}; };
    int shown = 0;
    auto old = printing::setPreviewHandler([&](QPrinter&, const std::function<void(QPrinter&)>&) {
        ++shown;
        return false;
    });
    // The guard lifts the statement refusal and restores the preview handler even when an
    // assertion leaves the test early.
    const auto restore = qScopeGuard([&] {
        RefuseStatementsForTest(nullptr);
        printing::setPreviewHandler(old);
    });
    struct Case { DbFailure kind; QString told; };
    // A busy database shows only the busy text. A cancelled statement shows the general read
    // failure followed by the server's reason.
    const Case cases[] = {
        {DbFailure::Busy, LoadString(IDS_DATABASE_BUSY)},
        {DbFailure::Cancelled, QStringLiteral("Unable to read the data to print!\nThe database server stopped the "
                                              "command (canceling statement due to statement timeout)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
        // Only the supplier count statement is refused, so every other read succeeds and the
        // failure must come from that read alone.
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("COUNT(m.IDCliFor)")); },
                                c.kind);
        MessageRecorder messages;
        commands.OnCommand(ID_PREVIEW_PREZZI);
        EXPECT_EQ(messages.texts(), QStringList{c.told});
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(commands.m_job.failed());
    }
}

// Runs every test of the fixture once for each engine.
VORNA_INSTANTIATE_ENGINES(ArticoliPrintTest);
