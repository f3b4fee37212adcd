/*
 * Turns a stored order into a PrintableOrder and draws it. CollectOrder reads the head, then every
 * row with its item and the item's unit, converting prices into the print currency. Priced rows
 * that have a quantity go into a RateSummer for the footer totals, and any read failure gives a
 * Failed result rather than a partial order. COrdinePrintJob draws only from that collected order:
 * its header, row and footer hooks dispatch on m_bPrices between the priced grid with its footer
 * and the plainer grid. Page coordinates grow more negative down the page. COrdineFatturaPrintJob
 * reuses the movements' invoice job with a document header.
 */
#include "OrdinePrint.h"
#include "Format.h"
#include "OrdineStore.h"
#include <algorithm>
#include <map>

namespace ordini {

void RateSummer::add(const std::optional<double>& rate, const Money& amount)
{
    // A missing rate is summed as 0, so it falls into the same bucket as an explicit 0 and adds
    // goods but no tax.
    m_rows.push_back({rate.value_or(0.0), amount});
}

PrintedTotals RateSummer::totals() const
{
    PrintedTotals t;
    // Rates compared exactly, lowest first; each rate's tax is taken on its sum.
    std::map<double, Money> byRate;
    for (const auto& [rate, amount] : m_rows) {
        t.goods += amount;
        byRate[rate] += amount;
    }
    // Example: amounts 100 and 50 at 0.22, 30 at 0.1 and 20 with no rate give goods 200 and
    // buckets 0→20, 0.1→30 and 0.22→150. Lines are listed for 0.1 and 0.22, taxed
    // MultiplyCurrency(30, 0.1) and MultiplyCurrency(150, 0.22). The map's key order is what puts
    // the lowest rate first.
    for (const auto& [rate, taxable] : byRate) {
        // Rates at or below 0 add to goods only and get no summary line.
        if (rate <= 0)
            continue;
        const Money tax = MultiplyCurrency(taxable, rate);
        t.tax += tax;
        t.rates.push_back({rate, taxable, tax});
    }
    return t;
}

Fetched<bool> HasOwnCurrency(const Session& s, int idOrdine)
{
    // A key of 0 or less is answered false without a query.
    if (idOrdine <= 0)
        return false;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT SimbVal FROM Ordini WHERE IDOrdine = ?"), {idOrdine}))
        return c.error();
    // When no row comes back, a cursor error is returned as the error; otherwise a missing order
    // is simply false.
    if (!c.moveFirst())
        return c.failed() ? Fetched<bool>(c.error()) : false;
    // Column positions start at 1, so this is SimbVal; a non-null symbol means the order keeps its
    // own currency.
    return !c.isNull(1);
}

// Takes the document by value and returns it with every row's notes dropped and the
// different-destination name, address and town emptied.
saledoc::Document ProcessedDocument(saledoc::Document doc)
{
    for (saledoc::Row& r : doc.rows)
        r.notes.reset();
    doc.ragSocDiv.clear();
    doc.indirizzoDiv.clear();
    doc.comuneDiv.clear();
    return doc;
}

namespace {
CollectedOrder failedWith(const DbError& why)
{
    CollectedOrder o;
    o.status = CollectedOrder::Failed;
    o.error = why;
    return o;
}
}

CollectedOrder CollectOrder(const Session& s, int idOrdine, bool baseCurrency)
{
    CollectedOrder out;
    if (idOrdine <= 0)
        return {CollectedOrder::NotFound, {}};
    const Fetched<std::optional<OrderHead>> read = ReadHead(s, idOrdine);
    if (read.failed())
        return failedWith(read.error());
    if (!*read)
        return {CollectedOrder::NotFound, {}};
    const OrderHead* head = &**read;
    PrintableOrder& o = out.order;
    o.id = idOrdine;
    o.numero = head->numero;
    o.data = head->data;
    o.customer = head->customer;
    // With baseCurrency the print currency stays default-constructed. Otherwise it copies the
    // order's symbol, separators, decimals and rate, and every price below is converted through
    // it.
    if (!baseCurrency) {
        const DocumentCurrency& k = head->currency;
        PrintCurrency& c = o.currency;
        c.symbol = k.simbVal;
        c.decimalSep = k.sepDecVal;
        c.groupSep = k.sepMigVal;
        c.decimals = k.decVal;
        c.numDecimals = k.decNum;
        c.numDecimalSep = k.sepDecNum;
        c.numGroupSep = k.sepMigNum;
        c.rate = k.rate();
    }

    // The unit printed is the item's, not the one stored with the row.
    Command c(s);
    // The reads below take columns by 1-based position in this select list. The LEFT JOINs keep a
    // row whose item or unit is gone, with NULLs in those columns.
    if (!c.open(QStringLiteral("SELECT r.Qt, r.Prezzo, r.Iva, a.IDArticolo, a.Matricola, a.Descrizione, u.IDUM, u.Sigla "
                               "FROM SottoOrdini r LEFT JOIN Articoli a ON a.IDArticolo = r.IDArticolo "
                               "LEFT JOIN UnMis u ON u.IDUM = a.IDUM WHERE r.IDOrdine = ? ORDER BY r.IDSottoOrdine"),
                {idOrdine}))
        return failedWith(c.error());
    RateSummer sums;
    for (bool more = c.moveFirst(); more; more = c.moveNext()) {
        PrintedRow r;
        const std::optional<double> qt = c.doubleValue(1);
        const Money stored = c.moneyValue(2);
        r.iva = c.doubleValue(3);
        // The item was found by the join; without it the row prints as an empty band.
        r.item = !c.isNull(4);
        r.code = c.textValue(5).value_or(QString());
        r.product = c.textValue(6).value_or(QString());
        // Column 7 is the unit's key, so the quantity text needs both a found unit and a stored
        // quantity.
        if (!c.isNull(7) && qt)
            r.quantity = c.isNull(8) ? QString() : QStringLiteral("%1 %2").arg(*c.textValue(8), o.currency.number(*qt));
        // An invalid stored price still gives an amount of 0 when there is a quantity, but it
        // prints no price and does not count in the totals.
        const Money price = stored.isValid() ? o.currency.convert(stored) : Money::fromUnits(0);
        if (stored.isValid())
            r.price = price;
        if (qt)
            r.amount = MultiplyCurrency(price, *qt);
        // Only a priced row with a quantity has an amount to sum.
        if (stored.isValid() && qt)
            sums.add(r.iva, *r.amount);
        o.rows.push_back(std::move(r));
    }
    // Never an order printed with some of its rows.
    if (c.failed())
        return failedWith(c.error());
    // Tested after the cursor error, so an error is never taken for an empty order.
    if (o.rows.empty())
        return {CollectedOrder::NoRows, {}};
    o.totals = sums.totals();
    // A failed party read aborts the collection, while an absent party leaves o.party empty and
    // the header prints without it.
    const Fetched<std::optional<DocumentParty>> party = ReadDocumentParty(s, head->idCliFor);
    if (party.failed())
        return failedWith(party.error());
    o.party = *party;
    out.status = CollectedOrder::Ok;
    return out;
}

}

using page::Box;
using page::Font;

namespace {
void put(PageCanvas& c, const Box& box, const QString& text, int flags)
{
    // Empty text draws nothing, so blank fields leave their box clear.
    if (!text.isEmpty())
        c.drawTextInBox(box, text, flags);
}

// The party in the RECEIVER box: the name split at 38 characters in bold 40,
// then the address and the town.
void PrintReceiverParty(PageCanvas& c, const DocumentParty& party)
{
    c.setFont(Font::bold(40));
    // Three layouts follow: two name lines then the rest; one line then the rest, starting 30
    // units lower; or the rest alone. The address and town keep fixed bands below.
    const PartyNameLines name = SplitPartyName(party.name, 38);
    if (!name.second.isEmpty()) {
        put(c, {1250, -320, 1970, -370}, name.first, page::CentredPlainLine);
        put(c, {1250, -370, 1970, -420}, name.second, page::CentredPlainLine);
        put(c, {1250, -420, 1970, -470}, name.rest, page::CentredTopLine);
    } else if (!name.first.isEmpty()) {
        put(c, {1250, -350, 1970, -400}, name.first, page::CentredPlainLine);
        put(c, {1250, -400, 1970, -450}, name.rest, page::CentredTopLine);
    } else {
        put(c, {1250, -350, 1970, -400}, name.rest, page::CentredTopLine);
    }
    put(c, {1250, -470, 1970, -520}, party.address, page::CentredTopLine);
    put(c, {1250, -520, 1970, -570}, party.town, page::CentredTopLine);
}
}

void COrdinePrintJob::setOrder(ordini::PrintableOrder order, bool withPrices)
{
    m_order = std::move(order);
    m_bPrices = withPrices;
}

RowsPrintJob::Layout COrdinePrintJob::layout() const
{
    // Rows per page depend on the variant; -655 lies just under the caption rule that both grids
    // draw at -650.
    return {m_bPrices ? ordini::kOrderRowsPerPage : ordini::kOrderRowsNoPricesPerPage, -655, 50};
}

void COrdinePrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    PrintOrdineHeader(c, page, pageCount);
    if (m_bPrices)
        PrintOrdineRows(c);
    else
        PrintOrdineRowsNoPrices(c);
}

void COrdinePrintJob::printRow(PageCanvas& c, int row, int top)
{
    if (m_bPrices)
        PrintOrdineRow(c, row, top);
    else
        PrintOrdineRowNoPrices(c, row, top);
}

void COrdinePrintJob::printFooter(PageCanvas& c, int, int)
{
    // Only the priced variant has a footer; the grid without prices draws its own bottom rule
    // instead.
    if (m_bPrices)
        PrintOrdineFooter(c);
}

void COrdinePrintJob::PrintOrdineHeader(PageCanvas& c, int page, int pageCount)
{
    PrintDocumentLetterhead(c);
    PrintDocumentTitle(c, QStringLiteral("PURCHASE ORDER"), 50);
    c.drawBox({50, -400, 1247, -597});
    c.drawLine(50, -500, 1247, -500);
    c.drawLine(450, -400, 450, -597);
    c.drawLine(850, -400, 850, -597);
    // The RECEIVER box; its bottom edge is the grid's top.
    c.drawLine(1246, -400, 1246, -200);
    c.drawLine(1246, -200, 1980, -200);
    c.drawLine(1980, -200, 1980, -597);
    c.drawLine(1246, -300, 1980, -300);

    // `customer` picks the wording of the three party captions.
    const QString kind = m_order.customer ? QStringLiteral("Customer") : QStringLiteral("Supplier");
    c.setFont(Font::bold(30));
    c.drawText(70, -410, QStringLiteral("Number"));
    c.drawText(470, -410, QStringLiteral("Date"));
    c.drawText(870, -410, QStringLiteral("Page"));
    c.drawText(70, -510, kind + QStringLiteral(" Code"));
    c.drawText(470, -510, kind + QStringLiteral(" VAT"));
    c.drawText(870, -510, kind + QStringLiteral(" Company"));
    c.setFont(Font::pt(9));
    c.drawTextInBox({1255, -210, 1970, -290}, QStringLiteral("RECEIVER"), page::Caption);
    put(c, {55, -435, 445, -495}, m_order.numero, page::CentredLine);
    put(c, {455, -435, 845, -495}, FormatShortDate(m_order.data), page::CentredLine);
    put(c, {855, -435, 1245, -495}, QStringLiteral("%1 of %2").arg(page).arg(pageCount), page::CentredLine);
    // Without a party the RECEIVER box and the code, VAT and company cells stay empty.
    if (!m_order.party)
        return;
    const DocumentParty& p = *m_order.party;
    PrintReceiverParty(c, p);
    c.setFont(Font::pt(9));
    put(c, {55, -545, 445, -595}, p.code, page::CentredTopLine);
    put(c, {455, -545, 845, -595}, p.vatNumber, page::CentredTopLine);
    put(c, {855, -545, 1245, -595}, p.taxCode, page::CentredTopLine);
}

void COrdinePrintJob::PrintOrdineRows(PageCanvas& c)
{
    // The rules end where the footer box starts: every row above it shows.
    constexpr int bottom = -2350;
    c.drawLine(1250, -597, 1980, -597);
    c.drawLine(1980, -597, 1980, bottom);
    c.drawLine(50, -597, 50, bottom);
    c.drawLine(50, -650, 1980, -650);
    // Column rules between code, product, quantity, price, amount and rate; each caption box sits
    // 10 units inside its column.
    for (int x : {300, 1200, 1400, 1600, 1800})
        c.drawLine(x, -597, x, bottom);
    c.setFont(Font::bold(30));
    c.drawTextInBox({60, -605, 290, -645}, QStringLiteral("Code"), page::Caption);
    c.drawTextInBox({310, -605, 1190, -645}, QStringLiteral("Product"), page::Caption);
    c.drawTextInBox({1210, -605, 1390, -645}, QStringLiteral("Quantity"), page::Caption);
    c.drawTextInBox({1410, -605, 1590, -645}, QStringLiteral("Price"), page::Caption);
    c.drawTextInBox({1610, -605, 1790, -645}, QStringLiteral("Amount"), page::Caption);
    // The rate column's caption comes from the tax labels of the company's country, loaded at each
    // header.
    c.drawTextInBox({1810, -605, 1967, -645}, GetCountryTaxLabels(CompanyData::Load().country).rowsColumn,
                    page::Caption);
}

void COrdinePrintJob::PrintOrdineRow(PageCanvas& c, int row, int top)
{
    // `row` indexes m_order.rows as collectRows counted them; a row without an item leaves its
    // band blank.
    const ordini::PrintedRow& r = m_order.rows[size_t(row)];
    if (!r.item)
        return;
    const PrintCurrency& cur = m_order.currency;
    // Each row band is 40 units high.
    const int bottom = top - 40;
    // A code or a figure too wide for its cell goes small and wrapped rather than cut short.
    const auto fitted = [&c](const Box& box, const QString& text, int flags) {
        if (!text.isEmpty())
            DrawFitted(c, box, text, box.width(), flags, Font::pt(6));
    };
    c.setFont(Font::bold(30));
    fitted({60, top, 290, bottom}, r.code, page::LeftLine);
    // A long description goes small and wrapped, by its length.
    if (r.product.size() < 45) {
        put(c, {320, top, 1190, bottom}, r.product, page::LeftLine);
    } else {
        c.setFont(Font::pt(5));
        c.drawTextInBox({320, top, 1190, bottom}, r.product, page::WrappedLeft);
        c.setFont(Font::bold(30));
    }
    if (r.quantity)
        fitted({1210, top, 1390, bottom}, *r.quantity, page::CentredLine);
    if (r.price.isValid())
        fitted({1410, top, 1590, bottom}, cur.money(r.price), page::CentredLine);
    if (r.amount)
        fitted({1610, top, 1790, bottom}, cur.money(*r.amount), page::CentredLine);
    if (r.iva)
        fitted({1810, top, 1967, bottom}, cur.number(*r.iva, true), page::CentredLine);
}

void COrdinePrintJob::PrintOrdineFooter(PageCanvas& c)
{
    // White-filled: it covers the lower ends of the grid's rules.
    c.setFont(Font::bold(30));
    c.drawBox({50, -2350, 1980, -2850});
    // Four rules split each side column into five 100-unit bands, one for each label drawn below;
    // the middle holds the tax summary.
    for (int y : {-2450, -2550, -2650, -2750}) {
        c.drawLine(50, y, 600, y);
        c.drawLine(1500, y, 1980, y);
    }
    for (int x : {600, 950, 1100, 1500})
        c.drawLine(x, -2350, x, -2850);
    c.drawLine(600, -2400, 1500, -2400);

    const CountryTaxLabels labels = GetCountryTaxLabels(CompanyData::Load().country);
    const char* left[] = {"Cause", "Carrier", "Appearance", "Pieces", "Weight"};
    const QString right[] = {QStringLiteral("Total Goods"), QStringLiteral("Total Discount"),
                             QStringLiteral("Total Amount"), labels.total, QStringLiteral("Total Invoice")};
    for (int i = 0; i < 5; ++i) {
        c.drawText(60, -2360 - 100 * i, QString::fromLatin1(left[i]));
        c.drawText(1510, -2360 - 100 * i, right[i]);
    }
    c.drawTextInBox({610, -2360, 940, -2390}, QStringLiteral("Amount"), page::Caption);
    c.drawTextInBox({960, -2360, 1090, -2390}, labels.rateColumn, page::Caption);
    c.drawTextInBox({1110, -2360, 1490, -2390}, labels.amountColumn, page::Caption);

    c.setFont(Font::pt(9));
    const PrintCurrency& cur = m_order.currency;
    const ordini::PrintedTotals& t = m_order.totals;
    // Eight rates at most are listed; the others still count in the totals.
    for (size_t k = 0; k < t.rates.size() && k < 8; ++k) {
        // Lines start at -2410 and step down by 50: the eighth, k = 7, spans -2760 to -2810,
        // inside the box's bottom at -2850.
        const int top = -2410 - 50 * int(k);
        const ordini::RateLine& line = t.rates[k];
        c.drawTextInBox({610, top, 940, top - 50}, cur.money(line.taxable), page::CentredLine);
        c.drawTextInBox({960, top, 1090, top - 50}, cur.number(line.rate, true), page::CentredLine);
        c.drawTextInBox({1110, top, 1490, top - 50}, cur.money(line.tax), page::CentredLine);
    }
    // The goods total fills the first band and the discount band stays empty. Total Amount repeats
    // the goods, followed by the tax and by goods plus tax.
    c.drawTextInBox({1510, -2390, 1960, -2430}, cur.money(t.goods), page::RightLine);
    c.drawTextInBox({1510, -2590, 1960, -2630}, cur.money(t.goods), page::RightLine);
    c.drawTextInBox({1510, -2690, 1960, -2730}, cur.money(t.tax), page::RightLine);
    c.drawTextInBox({1510, -2790, 1960, -2830}, cur.money(t.invoice()), page::RightLine);
}

void COrdinePrintJob::PrintOrdineRowsNoPrices(PageCanvas& c)
{
    // Deep enough for all 44 rows of a page.
    constexpr int bottom = -2850;
    // No footer follows this grid, so its rules run to -2850 and it closes itself with a bottom
    // line.
    c.drawLine(1247, -596, 1980, -596);
    c.drawLine(1980, -596, 1980, bottom);
    c.drawLine(50, -597, 50, bottom);
    c.drawLine(50, -650, 1980, -650);
    c.drawLine(400, -597, 400, bottom);
    c.drawLine(1500, -597, 1500, bottom);
    c.drawLine(50, bottom, 1980, bottom);
    c.setFont(Font::bold(30));
    c.drawTextInBox({60, -605, 390, -645}, QStringLiteral("Code"), page::Caption);
    c.drawTextInBox({410, -605, 1490, -645}, QStringLiteral("Product"), page::Caption);
    c.drawTextInBox({1510, -605, 1970, -645}, QStringLiteral("Quantity"), page::Caption);
}

void COrdinePrintJob::PrintOrdineRowNoPrices(PageCanvas& c, int row, int top)
{
    const ordini::PrintedRow& r = m_order.rows[size_t(row)];
    // A row without an item leaves its band blank, as in the priced grid.
    if (!r.item)
        return;
    const int bottom = top - 40;
    c.setFont(Font::bold(30));
    put(c, {60, top, 390, bottom}, r.code, page::LeftLine);
    put(c, {420, top, 1490, bottom}, r.product, page::LeftLine);
    if (r.quantity)
        put(c, {1520, top, 1960, bottom}, *r.quantity, page::LeftLine);
}

// ---- the invoice of a processed order ----

COrdineFatturaPrintJob::COrdineFatturaPrintJob()
{
    // Settings of the inherited invoice job: rows in bold 30, the grid top at -597, and
    // m_bFixedFooter and m_bQuantityFirst both set.
    m_rowFont = Font::bold(30);
    m_gridTop = -597;
    m_bFixedFooter = true;
    m_bQuantityFirst = true;
}

void COrdineFatturaPrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    PrintOrdineFatturaHeader(c, page, pageCount);
    // m_doc.noTax chooses the inherited rows grid without tax over the one with it.
    if (m_doc.noTax)
        PrintFatturaRowsNoTax(c);
    else
        PrintFatturaRows(c);
}

void COrdineFatturaPrintJob::PrintOrdineFatturaHeader(PageCanvas& c, int page, int pageCount)
{
    PrintDocumentLetterhead(c);
    PrintDocumentTitle(c, QStringLiteral("INVOICE"), 50);
    // Only a sale's invoice names its number and its customer.
    const bool sale = m_doc.tipo == 1;
    // For any tipo other than 1 the box is drawn with `sale` false and no party.
    PrintDocumentBox(c, {sale, m_doc.numero, m_doc.data, page, pageCount, sale ? m_doc.party : std::nullopt});
}
