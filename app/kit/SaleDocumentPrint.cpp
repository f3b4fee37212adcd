/*
 * Lays out three printed documents on a page canvas whose y coordinate runs downward as negative
 * values: the invoice (with a tax column and tax summary, or without tax), the transport document
 * and the receipt. Each job's printHeader draws the letterhead, the header boxes and the empty
 * rows grid; the row methods fill one row's cells and notes from m_doc; the footer methods draw
 * the transport data and totals. On the invoice each empty footer line lets the grid and footer
 * slide down 50 units and adds one row per page, unless m_bFixedFooter holds. The document data
 * comes from the collector set with SetCollector.
 */
#include "SaleDocumentPrint.h"
#include "Format.h"
#include <map>

using page::Box;
using page::Font;

namespace saledoc {
namespace {
int emptyMainLines(const Document& d)
{
    // The first line has two halves and counts as empty only when both are.
    return int(d.riga1SX.isEmpty() && d.riga1DX.isEmpty()) + int(d.riga2.isEmpty()) + int(d.riga3.isEmpty())
         + int(d.riga4.isEmpty());
}
int emptySmallLines(const Document& d)
{
    return int(d.riga1Min.isEmpty()) + int(d.riga2Min.isEmpty()) + int(d.riga3Min.isEmpty());
}
}

int EmptyFooterLines(const Document& d)
{
    // Each empty line frees one 50-unit row. Example: riga1SX set, riga2 and riga4 empty, with
    // tax, gives 2. The three small lines count only on an invoice without tax.
    return emptyMainLines(d) + (d.noTax ? emptySmallLines(d) : 0);
}

int InvoiceLinesPerPage(const Document& d)
{
    // Example: 2 empty footer lines give 29 rows per page.
    return 27 + EmptyFooterLines(d);
}

namespace {
// Empty until SetCollector runs; Collect then returns a default CollectedDocument.
Collector g_collector;
}

void SetCollector(Collector collector)
{
    g_collector = std::move(collector);
}

CollectedDocument Collect(const Session& s, int idMovimento, bool baseCurrency)
{
    return g_collector ? g_collector(s, idMovimento, baseCurrency) : CollectedDocument{};
}

std::vector<TaxLine> TaxSummary(const std::vector<Row>& rows)
{
    // Keyed by the exact double rate, so rows group only when their rates are equal, and the lines
    // come out in ascending rate order.
    std::map<double, TaxLine> byRate;
    for (const Row& r : rows) {
        // Rows without a rate, with a rate of 0 or less, or without a quantity stay out of the
        // summary.
        if (!r.vat || *r.vat <= 0 || !r.qt)
            continue;
        TaxLine& l = byRate[*r.vat];
        l.rate = *r.vat;
        l.taxable += r.net;
        // The tax is what the row's total adds to its net. Example: rows net 100 total 122 and net
        // 50 total 61, both at 22, give taxable 150 and tax 33.
        l.tax += r.total - r.net;
    }
    std::vector<TaxLine> out;
    out.reserve(byRate.size());
    for (const auto& [rate, line] : byRate)
        out.push_back(line);
    return out;
}
}

void PrintWindowTitle::begin(bool preview) const
{
    // Only a preview changes the title; end() still restores viewTitle after a plain print,
    // whenever set is given.
    if (preview && set)
        set(QStringLiteral("Print Preview - Vorna"));
}

void PrintWindowTitle::end() const
{
    if (set)
        set(viewTitle);
}

namespace {
using saledoc::Document;
using saledoc::Row;

// Draws a text only when there is one.
void put(PageCanvas& c, const Box& box, const QString& text, int flags)
{
    if (!text.isEmpty())
        c.drawTextInBox(box, text, flags);
}

// Joins the texts that are not empty with " - ".
QString joined(std::initializer_list<QString> parts)
{
    // Example: {"A", "", "B"} gives "A - B"; all empty gives empty text.
    QStringList out;
    for (const QString& p : parts)
        if (!p.isEmpty())
            out << p;
    return out.join(QStringLiteral(" - "));
}

QString quantityText(const Row& r, const PrintCurrency& cur, bool quantityFirst)
{
    // Nothing is shown unless the unit was read, a quantity exists and r.sigla is not empty;
    // quantityFirst puts the number before r.sigla, otherwise after it.
    if (!r.unitRead || !r.qt || r.sigla.isEmpty())
        return QString();
    return quantityFirst ? QStringLiteral("%1 %2").arg(cur.number(*r.qt), r.sigla)
                         : QStringLiteral("%1 %2").arg(r.sigla, cur.number(*r.qt));
}

// A cell of a row: its box across, the width above which its text drops to
// the small wrapped font, and its format.
struct Cell {
    int left, right;
    double limit;
    int flags;
};

void drawCell(PageCanvas& c, const Cell& cell, int top, const QString& text)
{
    // Every cell is 40 units high from the row's top.
    if (!text.isEmpty())
        DrawFitted(c, {cell.left, top, cell.right, top - 40}, text, cell.limit, cell.flags, Font::pt(6));
}

// The notes line under a row: a white box over the whole width hides the
// column lines behind it; the text sits a little inside the box.
void drawNotes(PageCanvas& c, const Row& r, int rowTop, int boxRight, int textRight, int topInset = 5)
{
    if (!r.notes)
        return;
    // The notes sit 50 units under the row top in a 40-unit box; the row's font is put back
    // afterwards so later cells keep it.
    const int top = rowTop - 50;
    const int bottom = top - 40;
    const Font rowFont = c.font();
    c.setFont(Font::pt(6));
    c.drawBox({50, top, boxRight, bottom});
    put(c, {60, top - topInset, textRight, bottom + 5}, *r.notes, page::LeftLine);
    c.setFont(rowFont);
}

CountryTaxLabels taxLabels()
{
    // Loads the company data on each call to find the country whose tax captions are used.
    return GetCountryTaxLabels(CompanyData::Load().country);
}
}

// ---- invoice ----

void CMovFatturaPrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    PrintFatturaHeader(c, page, pageCount);
    // The grid that follows depends on noTax: six or seven columns.
    if (m_doc.noTax)
        PrintFatturaRowsNoTax(c);
    else
        PrintFatturaRows(c);
}

void CMovFatturaPrintJob::printFooter(PageCanvas& c, int, int)
{
    if (m_doc.noTax)
        PrintFatturaFooterNoTax(c);
    else
        PrintFatturaFooter(c);
}

void CMovFatturaPrintJob::PrintFatturaHeader(PageCanvas& c, int page, int pageCount)
{
    PrintDocumentLetterhead(c);
    // Three bands: the box's two, then the terms and the bank.
    c.drawBox({50, -400, 1247, -747});
    const bool sale = m_doc.tipo == 1;
    // The party goes to the box only when tipo is 1; partyName false leaves its name out of that
    // box, since the buyer block prints it.
    DocumentBoxData box{sale, m_doc.numero, m_doc.data, page, pageCount, sale ? m_doc.party : std::nullopt};
    box.partyName = false;
    PrintDocumentBox(c, box);
    c.setFont(Font::bold(30));
    c.drawText(70, -610, QStringLiteral("Terms of Payment - Bank"));

    if (sale && m_doc.party) {
        const DocumentParty& p = *m_doc.party;
        c.setFont(Font::pt(7.5));
        c.drawTextInBox({1280, -240, 1970, -280}, QStringLiteral("BUYER"), page::PlainLine);
        // The buyer's name on up to three lines, cut at blanks; y is where its last line starts.
        c.setFont(Font::bold(40));
        const PartyNameLines name = SplitPartyName(p.name, 40);
        // y follows the name lines drawn: -360 after two, -320 after one, -280 after none, and
        // name.rest starts there.
        int y = -280;
        if (!name.second.isEmpty()) {
            put(c, {1200, -280, 1970, -320}, name.first, page::CentredPlainLine);
            put(c, {1200, -320, 1970, -360}, name.second, page::CentredPlainLine);
            y = -360;
        } else if (!name.first.isEmpty()) {
            put(c, {1200, -280, 1970, -320}, name.first, page::CentredPlainLine);
            y = -320;
        }
        put(c, {1250, y, 1970, y - 40}, name.rest, page::CentredTopLine);
        put(c, {1250, y - 50, 1970, y - 90}, p.address, page::CentredTopLine);
        put(c, {1250, y - 90, 1970, y - 130}, p.town, page::CentredTopLine);

        c.setFont(Font::pt(7.5));
        c.drawTextInBox({1280, y - 150, 1970, y - 190}, QStringLiteral("RECEIVER"), page::PlainLine);
        // The receiver is the different destination when one is given, otherwise the buyer, whose
        // address and town are then used too.
        const QString receiver = m_doc.ragSocDiv.isEmpty() ? p.name : m_doc.ragSocDiv;
        // From 32 characters the receiver takes the 30-point font in a box down to -640, and the
        // address goes on one wrapped line below it.
        if (receiver.size() >= 32) {
            // A long name takes the smaller font and the address one line.
            c.setFont(Font::bold(30));
            put(c, {1300, y - 190, 1970, -640}, receiver, page::WrappedCentred);
            const QString address = m_doc.indirizzoDiv.isEmpty() ? joined({p.address, p.town})
                                                                 : joined({m_doc.indirizzoDiv, m_doc.comuneDiv});
            put(c, {1300, -650, 1970, -745}, address, page::WrappedCentred);
        } else {
            c.setFont(Font::bold(40));
            put(c, {1300, y - 190, 1970, y - 240}, receiver, page::WrappedCentred);
            put(c, {1300, y - 240, 1970, y - 290}, m_doc.indirizzoDiv.isEmpty() ? p.address : m_doc.indirizzoDiv,
                page::WrappedCentred);
            put(c, {1300, y - 290, 1970, y - 340}, m_doc.comuneDiv.isEmpty() ? p.town : m_doc.comuneDiv,
                page::WrappedCentred);
        }
    }
    // Terms, bank and IBAN print only when tipo is 1.
    if (sale) {
        c.setFont(Font::pt(9));
        put(c, {65, -645, 1245, -680}, m_doc.condPag, page::LeftTopLine);
        c.setFont(Font::pt(6));
        put(c, {65, -685, 1245, -710}, m_doc.banca, page::LeftTopLine);
        if (!m_doc.iban.isEmpty())
            c.drawTextInBox({65, -715, 1245, -745}, QStringLiteral("IBAN: %1").arg(m_doc.iban), page::LeftTopLine);
    }
    // A document's own title replaces the default INVOICE, in a wrapped box at the top right.
    if (m_doc.titolo.isEmpty()) {
        PrintDocumentTitle(c, QStringLiteral("INVOICE"), 50);
    } else {
        c.setFont(Font::bold(50));
        c.drawTextInBox({1400, -100, 1900, -200}, m_doc.titolo, page::WrappedCentred);
    }
}

namespace {
// The rows grid of the invoice from under the header down to the footer,
// which covers its end.
void invoiceGrid(PageCanvas& c, int top, int emptyLines, std::initializer_list<int> columns)
{
    // The grid's bottom moves 50 units per empty footer line: -2400 for none, -2500 for two. The
    // footer box starts at -(n+43)*50, five rows above it, and covers that end.
    const int yB = -(emptyLines + 48) * 50;
    c.drawLine(1250, top, 1980, top);
    c.drawLine(1980, top, 1980, yB);
    c.drawLine(50, top, 50, yB);
    // The caption band is the grid's first 53 units.
    c.drawLine(50, top - 53, 1980, top - 53);
    for (int x : columns)
        c.drawLine(x, top, x, yB);
}

struct Title {
    int left, right;
    QString text;
};
void captions(PageCanvas& c, int top, int bottom, std::initializer_list<Title> titles)
{
    c.setFont(Font::bold(30));
    for (const Title& t : titles)
        c.drawTextInBox({t.left, top, t.right, bottom}, t.text, page::Caption);
}

// These boxes lie between the column lines the tax grid draws at 300, 800, 1000, 1247, 1450 and
// 1800.
const Cell kTaxCells[] = {
    {60, 290, 220, page::LeftLine},      // code
    {310, 780, 450, page::LeftLine},     // product
    {810, 990, 170, page::CentredLine},  // quantity
    {1010, 1237, 217, page::CentredLine},// price
    {1257, 1440, 173, page::CentredLine},// discount
    {1460, 1790, 320, page::CentredLine},// amount
    {1810, 1967, 147, page::CentredLine},// tax rate
};
// Matches the no-tax grid's lines at 300, 950, 1150, 1400 and 1600.
const Cell kNoTaxCells[] = {
    {60, 290, 220, page::LeftLine},
    {310, 940, 610, page::LeftLine},
    {960, 1140, 170, page::CentredLine},
    {1160, 1390, 220, page::CentredLine},
    {1410, 1590, 170, page::CentredLine},
    {1610, 1967, 347, page::CentredLine},
};
}

int CMovFatturaPrintJob::footerShift() const
{
    // With a fixed footer the grid and footer never move, whatever lines are empty.
    return m_bFixedFooter ? 0 : saledoc::EmptyFooterLines(m_doc);
}

RowsPrintJob::Layout CMovFatturaPrintJob::layout() const
{
    // The row count grows by one for each 50 units the grid starts above -747 (at -697 it is 28
    // with no shift), and the second value is 58 units under the grid top, below the 53-unit
    // caption band.
    return {27 + footerShift() + (m_gridTop + 747) / 50, m_gridTop - 58, 50};
}

void CMovFatturaPrintJob::PrintFatturaRows(PageCanvas& c)
{
    invoiceGrid(c, m_gridTop, footerShift(), {300, 800, 1000, 1247, 1450, 1800});
    captions(c, m_gridTop - 8, m_gridTop - 48,
             {{60, 290, QStringLiteral("Code")}, {310, 790, QStringLiteral("Product")},
              {810, 990, QStringLiteral("Quantity")}, {1010, 1237, QStringLiteral("Price")},
              {1257, 1440, QStringLiteral("Discount")}, {1460, 1790, QStringLiteral("Amount")},
              {1810, 1967, taxLabels().rowsColumn}});
}

void CMovFatturaPrintJob::PrintFatturaRowsNoTax(PageCanvas& c)
{
    invoiceGrid(c, m_gridTop, footerShift(), {300, 950, 1150, 1400, 1600});
    captions(c, m_gridTop - 8, m_gridTop - 48,
             {{60, 290, QStringLiteral("Code")}, {310, 940, QStringLiteral("Product")},
              {960, 1140, QStringLiteral("Quantity")}, {1160, 1390, QStringLiteral("Price")},
              {1410, 1590, QStringLiteral("Discount")}, {1610, 1967, QStringLiteral("Amount")}});
}

void CMovFatturaPrintJob::PrintFatturaRow(PageCanvas& c, int row, int top)
{
    const Row& r = m_doc.rows[size_t(row)];
    const PrintCurrency& cur = m_doc.currency;
    const bool tax = !m_doc.noTax;
    // Only the tax table has a seventh cell, which the tax test below guards.
    const Cell* cells = tax ? kTaxCells : kNoTaxCells;
    c.setFont(m_rowFont);
    // A row without an item shows only its notes.
    if (r.item) {
        drawCell(c, cells[0], top, r.code);
        drawCell(c, cells[1], top, r.product);
        drawCell(c, cells[2], top, quantityText(r, cur, m_bQuantityFirst));
        // A null price leaves the price blank, and a missing quantity leaves the amount blank.
        if (!r.price.isNull())
            drawCell(c, cells[3], top, cur.money(r.price));
        drawCell(c, cells[4], top, cur.number(r.discount, true));
        if (r.qt)
            drawCell(c, cells[5], top, cur.money(r.net));
        if (tax && r.vat)
            drawCell(c, cells[6], top, cur.number(*r.vat, true));
    }
    drawNotes(c, r, top, tax ? 1985 : 1983, tax ? 1970 : 1973);
}

void CMovFatturaPrintJob::PrintFooterLines(PageCanvas& c, int emptyLines)
{
    // The lines present close up from the first place, so that none is
    // pushed off the page by the empty ones before it.
    const int y = 50 * emptyLines;
    // Four slots, one per footer line, filled in order by the lines that are present.
    static constexpr int kTop[] = {2660, 2710, 2740, 2770};
    static constexpr int kBottom[] = {2700, 2760, 2790, 2820};
    int slot = 0;
    if (!m_doc.riga1SX.isEmpty() || !m_doc.riga1DX.isEmpty()) {
        // Example: riga1 empty, riga2 and riga4 set, 2 empty lines: riga2 takes slot 0 at -2760
        // and riga4 slot 1 at -2810.
        const int top = -(kTop[0] + y), bottom = -(kBottom[0] + y);
        c.setFont(Font::bold(30));
        // Both halves go left and right; a single half is centred across the width.
        if (!m_doc.riga1SX.isEmpty() && !m_doc.riga1DX.isEmpty()) {
            c.drawTextInBox({55, top, 1200, bottom}, m_doc.riga1SX, page::LeftTopLine);
            c.drawTextInBox({1250, top, 1950, bottom}, m_doc.riga1DX, page::RightTopLine);
        } else {
            c.drawTextInBox({55, top, 1950, bottom}, m_doc.riga1SX.isEmpty() ? m_doc.riga1DX : m_doc.riga1SX,
                            page::CentredTopLine);
        }
        ++slot;
    }
    c.setFont(Font::pt(7));
    for (const QString* line : {&m_doc.riga2, &m_doc.riga3, &m_doc.riga4}) {
        if (line->isEmpty())
            continue;
        c.drawTextInBox({55, -(kTop[slot] + y), 1980, -(kBottom[slot] + y)}, *line, page::FreeText);
        ++slot;
    }
}

void CMovFatturaPrintJob::PrintFatturaFooter(PageCanvas& c)
{
    const int n = footerShift();
    // The box is ten 50-unit rows, five bands of 100; with n 0 it spans -2150 to -2650.
    const int T = (n + 43) * 50, B = (n + 53) * 50;
    const CountryTaxLabels words = taxLabels();
    c.setFont(Font::bold(30));
    c.drawBox({50, -T, 1982, -B});
    // The band lines cross only the left and right columns; the middle stays one area for the tax
    // summary.
    for (int k = 1; k <= 4; ++k) {
        c.drawLine(50, -(T + 100 * k), 600, -(T + 100 * k));
        c.drawLine(1500, -(T + 100 * k), 1980, -(T + 100 * k));
    }
    for (int x : {600, 950, 1100, 1500})
        c.drawLine(x, -T, x, -B);
    const QString left[] = {QStringLiteral("Cause"), QStringLiteral("Carrier"), QStringLiteral("Appearance"),
                            QStringLiteral("Pieces"), QStringLiteral("Weight")};
    const QString right[] = {QStringLiteral("Total Goods"), QStringLiteral("Total Discount"),
                             QStringLiteral("Total Amount"), words.total, QStringLiteral("Total Invoice")};
    for (int k = 0; k < 5; ++k) {
        c.drawText(60, -(T + 10 + 100 * k), left[k]);
        c.drawText(1510, -(T + 10 + 100 * k), right[k]);
    }
    // A 50-unit caption band over the summary's three columns.
    c.drawLine(600, -(T + 50), 1500, -(T + 50));
    c.drawTextInBox({610, -(T + 10), 940, -(T + 40)}, QStringLiteral("Amount"), page::Caption);
    c.drawTextInBox({960, -(T + 10), 1090, -(T + 40)}, words.rateColumn, page::Caption);
    c.drawTextInBox({1110, -(T + 10), 1490, -(T + 40)}, words.amountColumn, page::Caption);

    c.setFont(Font::pt(9));
    const QString transport[] = {m_doc.causale, m_doc.vettore, m_doc.aspetto, m_doc.colli, m_doc.peso};
    for (int k = 0; k < 5; ++k)
        put(c, {60, -(T + 40 + 100 * k), 590, -(T + 90 + 100 * k)}, transport[k], page::CentredTopLine);
    PrintFooterLines(c, n);

    // Eight lines of the summary fit the box; further rates count in the totals only.
    c.setFont(Font::pt(9));
    const PrintCurrency& cur = m_doc.currency;
    // Eight lines end at T + 460, inside the 500-unit box.
    for (size_t i = 0; i < m_doc.taxLines.size() && i < 8; ++i) {
        const saledoc::TaxLine& l = m_doc.taxLines[i];
        const int top = -(T + 60 + 50 * int(i)), bottom = top - 50;
        c.drawTextInBox({610, top, 940, bottom}, cur.money(l.taxable), page::CentredLine);
        c.drawTextInBox({960, top, 1090, bottom}, cur.number(l.rate, true), page::CentredLine);
        c.drawTextInBox({1110, top, 1490, bottom}, cur.money(l.tax), page::CentredLine);
    }
    // In the order of the right-hand captions.
    const Money totals[] = {m_doc.goods, m_doc.discount, m_doc.amount, m_doc.tax, m_doc.invoice};
    for (int k = 0; k < 5; ++k)
        c.drawTextInBox({1510, -(T + 40 + 100 * k), 1960, -(T + 80 + 100 * k)}, cur.money(totals[k]), page::RightLine);
}

void CMovFatturaPrintJob::PrintFatturaFooterNoTax(PageCanvas& c)
{
    const int n = footerShift();
    // footerShift already includes the small lines without tax, so n - m is the count of empty
    // main lines alone, which is how far PrintFooterLines shifts.
    const int m = m_bFixedFooter ? 0 : saledoc::emptySmallLines(m_doc);
    // Six 50-unit rows: three bands of 100.
    const int T = (n + 43) * 50, B = (n + 49) * 50;
    c.setFont(Font::bold(30));
    c.drawBox({50, -T, 1982, -B});
    for (int k = 1; k <= 2; ++k) {
        c.drawLine(50, -(T + 100 * k), 1500, -(T + 100 * k));
        c.drawLine(1500, -(T + 100 * k), 1980, -(T + 100 * k));
    }
    c.drawLine(700, -T, 700, -B);
    c.drawLine(1500, -T, 1500, -B);
    c.drawText(60, -(T + 10), QStringLiteral("Cause"));
    c.drawText(60, -(T + 110), QStringLiteral("Carrier"));
    c.drawText(60, -(T + 210), QStringLiteral("Appearance"));
    c.drawText(710, -(T + 10), QStringLiteral("Pieces"));
    c.drawText(710, -(T + 110), QStringLiteral("Weight"));
    c.drawText(1510, -(T + 10), QStringLiteral("Total Goods"));
    c.drawText(1510, -(T + 110), QStringLiteral("Total Discount"));
    c.drawText(1510, -(T + 210), QStringLiteral("Total Invoice"));

    c.setFont(Font::pt(9));
    const QString left[] = {m_doc.causale, m_doc.vettore, m_doc.aspetto};
    const QString middle[] = {m_doc.colli, m_doc.peso, m_doc.porto};   // the kind of transport without a caption
    for (int k = 0; k < 3; ++k) {
        put(c, {60, -(T + 40 + 100 * k), 590, -(T + 90 + 100 * k)}, left[k], page::CentredTopLine);
        put(c, {710, -(T + 40 + 100 * k), 1490, -(T + 90 + 100 * k)}, middle[k], page::CentredTopLine);
    }
    PrintFooterLines(c, n - m);
    c.setFont(Font::pt(9));
    int slot = 0;
    for (const QString* line : {&m_doc.riga1Min, &m_doc.riga2Min, &m_doc.riga3Min}) {
        if (line->isEmpty())
            continue;
        // The small lines stack 40 units apart from -2480, moved by the full n.
        const int top = -(2480 + 50 * n + 40 * slot);
        c.drawTextInBox({55, top, 1950, top - 50}, *line, page::PlainLine);
        ++slot;
    }
    // No tax is added: the invoice is the goods less the discount.
    const PrintCurrency& cur = m_doc.currency;
    const Money totals[] = {m_doc.goods, m_doc.discount, m_doc.amount};
    for (int k = 0; k < 3; ++k)
        c.drawTextInBox({1510, -(T + 40 + 100 * k), 1960, -(T + 80 + 100 * k)}, cur.money(totals[k]), page::RightLine);
}

// ---- transport document ----

void CDdtPrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    // The transport document's grid is the same on every page.
    PrintDdtHeader(c, page, pageCount);
    PrintDdtRows(c);
}

void CDdtPrintJob::PrintDdtHeader(PageCanvas& c, int page, int pageCount)
{
    // The transport document carries the invoice's default title.
    PrintDocumentTitle(c, QStringLiteral("INVOICE"), 50);
    PrintDocumentLetterhead(c);
    c.drawBox({50, -400, 1247, -597});
    c.drawLine(50, -500, 1247, -500);
    c.drawLine(450, -400, 450, -500);
    c.drawLine(850, -400, 850, -500);
    // The receiver's box, open at the bottom onto the rows grid.
    c.drawLine(1246, -400, 1246, -200);
    c.drawLine(1246, -200, 1980, -200);
    c.drawLine(1980, -200, 1980, -597);
    c.drawLine(1246, -300, 1980, -300);
    c.setFont(Font::bold(30));
    c.drawText(70, -410, QStringLiteral("Number"));
    c.drawText(470, -410, QStringLiteral("Date"));
    c.drawText(870, -410, QStringLiteral("Page"));
    c.drawText(70, -510, QStringLiteral("Different Destination"));
    c.setFont(Font::pt(9));
    c.drawTextInBox({1255, -210, 1970, -290}, QStringLiteral("RECEIVER"), page::Caption);
    // A receipt has no receiver: its transport document keeps these boxes empty.
    if (m_doc.tipo != 1)
        return;
    put(c, {55, -435, 445, -495}, m_doc.numero, page::CentredLine);
    put(c, {455, -435, 845, -495}, FormatShortDate(m_doc.data), page::CentredLine);
    // Number, date and page show only when tipo is 1.
    c.drawTextInBox({855, -435, 1245, -495}, QStringLiteral("%1 of %2").arg(page).arg(pageCount), page::CentredLine);
    if (!m_doc.party)
        return;
    const DocumentParty& p = *m_doc.party;
    c.setFont(Font::bold(40));
    // Cut at 38 characters, narrower than the invoice's 40.
    const PartyNameLines name = SplitPartyName(p.name, 38);
    QStringList lines;
    for (const QString& l : {name.first, name.second, name.rest})
        if (!l.isEmpty())
            lines << l;
    static constexpr int kOne[] = {-350};
    static constexpr int kTwo[] = {-350, -400};
    static constexpr int kThree[] = {-320, -370, -420};
    // The name's lines are centred in the receiver box by their count; an empty name draws none.
    const int* tops = lines.size() == 3 ? kThree : lines.size() == 2 ? kTwo : kOne;
    for (int i = 0; i < lines.size(); ++i)
        c.drawTextInBox({1250, tops[i], 1970, tops[i] - 50}, lines[i], page::CentredLine);
    put(c, {1250, -470, 1970, -520}, p.address, page::CentredLine);
    put(c, {1250, -520, 1970, -570}, p.town, page::CentredLine);

    // The destination: name and address, then the town after something.
    QString destination = joined({m_doc.ragSocDiv, m_doc.indirizzoDiv});
    // The town joins only after a name or an address; a town alone is not printed.
    if (!destination.isEmpty() && !m_doc.comuneDiv.isEmpty())
        destination += QStringLiteral(" - ") + m_doc.comuneDiv;
    c.setFont(Font::pt(6.5));
    put(c, {60, -548, 1245, -595}, destination, page::LeftLine);
}

void CDdtPrintJob::PrintDdtRows(PageCanvas& c)
{
    // A fixed grid from -597 to -2250.
    c.drawLine(1247, -596, 1980, -596);
    c.drawLine(1980, -596, 1980, -2250);
    c.drawLine(50, -597, 50, -2250);
    c.drawLine(50, -650, 1980, -650);
    c.drawLine(400, -597, 400, -2250);
    c.drawLine(1500, -597, 1500, -2250);
    captions(c, -605, -645,
             {{60, 390, QStringLiteral("Code")}, {410, 1490, QStringLiteral("Product")},
              {1510, 1970, QStringLiteral("Quantity")}});
}

void CDdtPrintJob::PrintDdtRow(PageCanvas& c, int row, int top)
{
    const Row& r = m_doc.rows[size_t(row)];
    c.setFont(m_rowFont);
    if (r.item) {
        drawCell(c, {60, 390, 320, page::LeftLine}, top, r.code);
        drawCell(c, {410, 1490, 1060, page::LeftLine}, top, r.product);
        drawCell(c, {1520, 1960, 430, page::LeftLine}, top, quantityText(r, m_doc.currency, m_bQuantityFirst));
    }
    drawNotes(c, r, top, 1985, 1975);
}

void CDdtPrintJob::PrintDdtFooter(PageCanvas& c)
{
    c.setFont(Font::bold(30));
    // The line at -2150 closes the rows above the footer boxes.
    c.drawLine(50, -2150, 1980, -2150);
    const QString left[] = {QStringLiteral("Cause"), QStringLiteral("Transport"), QStringLiteral("Carrier"),
                            QStringLiteral("Pieces"), QStringLiteral("Date and Time of Retreat"), QStringLiteral("Notes")};
    const QString right[] = {QStringLiteral("Weight"), QStringLiteral("Type of Transport"),
                             QStringLiteral("Appearance"), QStringLiteral("Driver Signature"),
                             QStringLiteral("Carrier Signature"), QStringLiteral("Receiver Signature")};
    // Two boxes of six 100-unit bands, from -2200 to -2800.
    c.drawBox({50, -2200, 950, -2800});
    c.drawBox({1050, -2200, 1980, -2800});
    for (int k = 0; k < 6; ++k) {
        const int top = -2200 - 100 * k;
        if (k > 0) {
            c.drawLine(50, top, 950, top);
            c.drawLine(1050, top, 1980, top);
        }
        c.drawText(60, top - 10, left[k]);
        c.drawText(1060, top - 10, right[k]);
    }
    c.setFont(Font::pt(9));
    const int bottomLine = page::AlignLeft | page::Bottom | page::SingleLine;
    // Three tick boxes; only Carrier gets its X, when a carrier is named.
    c.drawBox({100, -2350, 140, -2390});
    c.drawTextInBox({145, -2350, 390, -2390}, QStringLiteral("Sender"), bottomLine);
    c.drawBox({350, -2350, 390, -2390});
    c.drawTextInBox({395, -2350, 600, -2390}, QStringLiteral("Receiver"), bottomLine);
    c.drawBox({650, -2350, 690, -2390});
    c.drawTextInBox({695, -2350, 900, -2390}, QStringLiteral("Carrier"), bottomLine);

    put(c, {60, -2240, 940, -2290}, m_doc.causale, page::CentredLine);
    if (!m_doc.vettore.isEmpty()) {
        c.drawTextInBox({60, -2440, 940, -2490}, m_doc.vettore, page::CentredLine);
        c.drawTextInBox({655, -2355, 685, -2385}, QStringLiteral("X"), page::CentredLine);
    }
    put(c, {60, -2540, 940, -2590}, m_doc.colli, page::CentredLine);
    put(c, {1060, -2240, 1970, -2290}, m_doc.peso, page::CentredLine);
    put(c, {1060, -2340, 1970, -2390}, m_doc.porto, page::CentredLine);
    put(c, {1060, -2440, 1970, -2490}, m_doc.aspetto, page::CentredLine);
}

// ---- receipt ----

void CRicevutaPrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    PrintRicevutaHeader(c, page, pageCount);
    PrintRicevutaRows(c);
}

void CRicevutaPrintJob::PrintRicevutaHeader(PageCanvas& c, int page, int pageCount)
{
    PrintDocumentLetterhead(c);
    c.setFont(Font::bold(50));
    c.drawText(1500, -150, QStringLiteral("RECEIPT"));
    c.drawBox({50, -400, 1247, -500});
    c.drawLine(450, -400, 450, -500);
    c.drawLine(850, -400, 850, -500);
    c.setFont(Font::bold(30));
    c.drawText(70, -410, QStringLiteral("Number"));
    c.drawText(470, -410, QStringLiteral("Date"));
    c.drawText(870, -410, QStringLiteral("Page"));
    // Number, date and page show only when tipo is 3.
    if (m_doc.tipo != 3)
        return;
    c.setFont(Font::pt(9));
    put(c, {55, -435, 445, -495}, m_doc.numero, page::CentredLine);
    put(c, {455, -435, 845, -495}, FormatShortDate(m_doc.data), page::CentredLine);
    c.drawTextInBox({855, -435, 1245, -495}, QStringLiteral("%1 of %2").arg(page).arg(pageCount), page::CentredLine);
}

void CRicevutaPrintJob::PrintRicevutaRows(PageCanvas& c)
{
    c.drawLine(1246, -498, 1977, -498);
    c.drawLine(1977, -498, 1977, -2650);
    // The bottom line runs only to 1286, where the total's box starts.
    c.drawLine(50, -2650, 1286, -2650);
    c.drawLine(50, -500, 50, -2650);
    c.drawLine(50, -550, 1978, -550);
    for (int x : {350, 1243, 1450, 1700})
        c.drawLine(x, -500, x, -2650);
    captions(c, -505, -545,
             {{60, 340, QStringLiteral("Code")}, {360, 1240, QStringLiteral("Product")},
              {1250, 1440, QStringLiteral("Quantity")}, {1460, 1690, QStringLiteral("Price")},
              {1710, 1970, QStringLiteral("Amount")}});
}

void CRicevutaPrintJob::PrintRicevutaRow(PageCanvas& c, int row, int top)
{
    const Row& r = m_doc.rows[size_t(row)];
    const PrintCurrency& cur = m_doc.currency;
    c.setFont(m_rowFont);
    if (r.item) {
        drawCell(c, {60, 340, 270, page::LeftLine}, top, r.code);
        drawCell(c, {360, 1240, 870, page::LeftLine}, top, r.product);
        drawCell(c, {1260, 1450, 180, page::CentredLine}, top, quantityText(r, cur, m_bQuantityFirst));
        // The price without tax, the amount with it.
        if (!r.price.isNull())
            drawCell(c, {1470, 1700, 220, page::CentredLine}, top, cur.money(r.price));
        if (r.qt)
            drawCell(c, {1720, 1967, 237, page::CentredLine}, top, cur.money(r.total));
    }
    // The notes start 10 units down, lower than the invoice's 5.
    drawNotes(c, r, top, 1978, 1967, 10);
}

void CRicevutaPrintJob::PrintRicevutaFooter(PageCanvas& c)
{
    c.setFont(Font::bold(30));
    // Sits under the right of the rows grid, from 1286 to 1978.
    c.drawBox({1286, -2650, 1978, -2750});
    c.drawText(1300, -2665, QStringLiteral("Total to Pay"));
    c.setFont(Font::pt(9));
    c.drawTextInBox({1300, -2670, 1960, -2745}, m_doc.currency.money(m_doc.invoice), page::RightLine);
}
