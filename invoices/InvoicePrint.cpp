/*
 * Reads invoices and period budgets from the database into plain structures, and draws those
 * structures as printed pages. CollectInvoice reads an invoice's head, converts each row into the
 * print currency, sums the rows and then reads the customer. CollectBudget adds up invoice rows
 * one by one and lets the database group and sum the journal. The print jobs draw only what was
 * set on them: the invoice job's header, grid, row and footer methods are driven page by page by
 * its base class, while the budget job draws a single page. Both jobs show the preview title while
 * previewing and put the view title back at the end.
 */
#include "InvoicePrint.h"
#include "Format.h"
#include "QueryRecords.h"
#include "TableRecords.h"

namespace invoice {
namespace {
// A null column reads as an empty string.
QString text(const Column<QString>& c) { return c.isNull() ? QString() : c.value; }
// A null rate becomes nullopt, so RowAmounts adds nothing for it.
std::optional<double> rate(const Column<double>& c)
{
    return c.isNull() ? std::nullopt : std::optional<double>(c.value);
}
}

// An id of zero or less answers false without a query; a missing row also answers false, and
// c.failed() tells a read error apart from an empty result.
Fetched<bool> HasOwnCurrency(const Session& s, int id)
{
    if (id <= 0)
        return false;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT SimbVal FROM Fatture WHERE IDFattura = ?"), {id}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<bool>(c.error()) : false;
    // Ordinal 1 is SimbVal: the invoice has its own currency exactly when that symbol is not null.
    return !c.isNull(1);
}

namespace {
CollectedInvoice failedWith(const DbError& why)
{
    CollectedInvoice i;
    i.status = CollectedInvoice::Failed;
    i.error = why;
    return i;
}
}

// The checks run in a fixed order: Gone, read failures, Gone again, NotASale, NoRows. Status is
// set to Ok only at the end, so every early return carries its own status.
CollectedInvoice CollectInvoice(const Session& s, int id, bool baseCurrency)
{
    CollectedInvoice out;
    auto head = std::make_unique<CFattureAccessor>();
    head->m_keyParam = id;
    if (id <= 0)
        return {CollectedInvoice::Gone, {}};
    if (FAILED(head->OpenRowset(s)))
        return failedWith(head->failure());
    // FAILED means a read error, while a success other than S_OK means no such row.
    const HRESULT first = head->MoveFirst();
    if (FAILED(first))
        return failedWith(head->failure());
    if (first != S_OK)
        return {CollectedInvoice::Gone, {}};
    // An invoice whose Tipo is null counts as not a sale.
    if (head->m_Tipo.isNull() || head->m_Tipo.value != Sale)
        return {CollectedInvoice::NotASale, {}};
    PrintableInvoice& doc = out.invoice;
    doc.id = id;
    doc.numero = text(head->m_Numero);
    if (!head->m_Data.isNull())
        doc.data = head->m_Data.value;
    doc.titolo = text(head->m_Titolo);
    doc.condPag = text(head->m_CondPag);
    doc.banca = text(head->m_Banca);
    doc.iban = text(head->m_IBAN);
    if (!baseCurrency)
        doc.currency = PrintCurrencyOf(*head);
    const int idCliFor = head->m_IDCliFor.valueOr(0);
    // Every head column the page needs has been copied by here, so the accessor is released before
    // the row statement runs.
    head.reset();

    const Fetched<std::vector<Row>> rows = RowsOf(s, id);
    if (rows.failed())
        return failedWith(rows.error());
    if (rows->empty())
        return {CollectedInvoice::NoRows, {}};
    doc.rows.reserve(rows->size());
    // Each price is converted first, so the VAT and the other tax are computed on the converted
    // amount. For example, a price of 100 at inps 0.04 and iva 0.22 gives other tax 4 and tax (100
    // + 4) × 0.22 = 22.88.
    for (const Row& r : *rows) {
        // A row without a price counts as zero; a missing rate adds nothing.
        const Amounts a = RowAmounts(doc.currency.convert(r.prezzo.isValid() ? r.prezzo : Money::fromUnits(0)),
                                     r.iva, r.inps, r.ritAcc);
        doc.rows.push_back({r.descrizione, a});
        // The totals are the sum of the row amounts as printed, so the footer agrees with the
        // rows.
        doc.totals += a;
    }
    const Fetched<std::optional<DocumentParty>> customer = ReadDocumentParty(s, idCliFor);
    if (customer.failed())
        return failedWith(customer.error());
    doc.customer = *customer;
    out.status = CollectedInvoice::Ok;
    return out;
}

Fetched<Budget> CollectBudget(const Session& s, const Period& period)
{
    Budget b;
    b.period = period;
    CBilancioAccessor rows;
    rows.m_paramFrom = period.begin;
    rows.m_paramTo = period.end;
    if (FAILED(rows.OpenRowset(s)))
        return rows.failure();
    HRESULT hr = rows.MoveFirst();
    // MoveFirst or MoveNext returning any success other than S_OK ends the loop; the FAILED check
    // after the loop separates an error from the end of the rows.
    for (; hr == S_OK; hr = rows.MoveNext()) {
        // An invoice without rows gives one line without a price.
        b.invoices = true;
        // A skipped line has already set the invoices flag, so a period with priceless invoices
        // still prints the table.
        if (rows.m_Tipo.isNull() || rows.m_Prezzo.isNull())
            continue;
        // Only Tipo equal to Sale is revenue; every other type goes to outputs.
        BudgetSide& side = rows.m_Tipo.value == Sale ? b.revenue : b.outputs;
        const Amounts a = RowAmounts(rows.m_Prezzo.value, rate(rows.m_Iva), rate(rows.m_Inps), std::nullopt);
        side.value += a.price;
        side.otherTax += a.otherTax;
        side.tax += a.tax;
    }
    if (FAILED(hr))
        return rows.failure();
    // The invoice rowset is closed before the journal statement opens on the same session.
    rows.Close();

    // The journal summed by the database, one row per side: a period holds
    // tens of thousands of entries. SQLite keeps amounts as doubles: each is
    // made whole units first exactly as Money::fromDouble makes it (scaled,
    // nudged the way its decimal text shows, halves away from zero), so the
    // sum is exact and the same as adding the entries one by one.
    const bool pg = s.dialect() == Dialect::PostgreSQL;
    // On PostgreSQL the column is summed directly. On SQLite each scaled amount is nudged by 1e-7
    // away from zero before ROUND: a product that lands at x.4999999 instead of x.5 is pushed over
    // the half.
    const auto sum = [pg](const char* column) {
        const QString c = QLatin1String(column);
        return pg ? QStringLiteral("SUM(%1)").arg(c)
                  : QStringLiteral("SUM(CAST(ROUND(%1 * %2 + CASE WHEN %1 * %2 >= 0 THEN 1e-7 ELSE -1e-7 END) "
                                   "AS INTEGER))")
                        .arg(c)
                        .arg(Money::kScale);
    };
    Command journal(s);
    // Side is 1 for an entry whose DarAve is non-zero and 0 otherwise; the query selects Side, the
    // count, and the sums of Importo and Iva, in that order.
    if (!journal.open(QStringLiteral("SELECT CASE WHEN COALESCE(DarAve, 0) <> 0 THEN 1 ELSE 0 END AS Side, COUNT(*), "
                                     "%1, %2 FROM PrimaNota WHERE Data BETWEEN ? AND ? "
                                     "GROUP BY CASE WHEN COALESCE(DarAve, 0) <> 0 THEN 1 ELSE 0 END")
                          .arg(sum("Importo"), sum("Iva")),
                      {period.begin, period.end}))
        return journal.error();
    for (bool row = journal.moveFirst(); row; row = journal.moveNext()) {
        // A group with at least one entry marks the period as holding journal entries.
        if (journal.intValue(2).value_or(0) > 0)
            b.journal = true;
        // A sale's entry is revenue; a load's or a return's is an output.
        BudgetSide& side = journal.intValue(1).value_or(0) != 0 ? b.outputs : b.revenue;
        // A null sum adds an empty Money. On SQLite the sum is in whole units, so it is rebuilt
        // with fromUnits.
        const auto amount = [&](int ordinal) {
            if (journal.isNull(ordinal))
                return Money();
            return pg ? journal.moneyValue(ordinal) : Money::fromUnits(journal.int64Value(ordinal).value_or(0));
        };
        side.value += amount(3);
        side.tax += amount(4);
    }
    if (journal.failed())
        return journal.error();
    return b;
}

}

using page::Box;
using page::Font;

namespace {
const QString kViewTitle = QStringLiteral("Invoices - Vorna");
const QString kPreviewTitle = QStringLiteral("Print Preview - Vorna");

// An unset setter is skipped, so a job with no title callback still prints.
void setTitle(const PrintTitleSetter& set, const QString& title)
{
    if (set)
        set(title);
}

// Company data is loaded on every call, once per page for the grid and once more for the footer.
CountryTaxLabels taxLabels()
{
    return GetCountryTaxLabels(CompanyData::Load().country);
}
}

// ---- invoice ----

void CFatturaPrintJob::beginPrinting(bool preview)
{
    // Only a preview changes the title; endPrinting always restores the view title, whichever mode
    // ran.
    if (preview)
        setTitle(m_setTitle, kPreviewTitle);
}

void CFatturaPrintJob::endPrinting(bool)
{
    setTitle(m_setTitle, kViewTitle);
}

// The header is drawn before the grid on every page.
void CFatturaPrintJob::printHeader(PageCanvas& c, int page, int pageCount)
{
    PrintFatturaHeader(c, page, pageCount);
    PrintFatturaGrid(c);
}

void CFatturaPrintJob::PrintFatturaHeader(PageCanvas& c, int page, int pageCount)
{
    PrintDocumentLetterhead(c);
    PrintDocumentBox(c, {true, m_doc.numero, m_doc.data, page, pageCount, m_doc.customer});
    // An empty title falls back to the default heading; otherwise the invoice's own title is
    // wrapped inside the same area.
    if (m_doc.titolo.isEmpty()) {
        PrintDocumentTitle(c, QStringLiteral("INVOICE"));
    } else {
        c.setFont(Font::bold(70));
        c.drawTextInBox({1250, -100, 1970, -300}, m_doc.titolo, page::WrappedCentred);
    }
}

// Y values fall going down the page, so −597 is the top edge of the grid and −2450 is its bottom.
void CFatturaPrintJob::PrintFatturaGrid(PageCanvas& c)
{
    // The bottom edge of the document box runs on to the right edge.
    c.drawLine(1240, -597, 1980, -597);
    c.drawLine(1980, -597, 1980, -2450);
    c.drawLine(50, -597, 50, -2450);
    c.drawLine(50, -650, 1980, -650);
    // These three vertical lines separate the four caption boxes below, each of which is inset by
    // 10 units.
    for (int x : {1000, 1300, 1600})
        c.drawLine(x, -597, x, -2450);
    c.setFont(Font::bold(30));
    c.drawTextInBox({60, -605, 990, -645}, QStringLiteral("Description"), page::Caption);
    c.drawTextInBox({1010, -605, 1290, -645}, QStringLiteral("Amount"), page::Caption);
    // The tax column's caption depends on the company's country.
    c.drawTextInBox({1310, -605, 1590, -645}, taxLabels().rowsColumn, page::Caption);
    c.drawTextInBox({1610, -605, 1970, -645}, QStringLiteral("Total"), page::Caption);
}

void CFatturaPrintJob::PrintFatturaRow(PageCanvas& c, int row, int top)
{
    const invoice::PrintedRow& r = m_doc.rows[size_t(row)];
    const PrintCurrency& cur = m_doc.currency;
    // A row's box is 40 units tall, measured downward from top.
    const int bottom = top - 40;
    const Font small = Font::pt(6);
    c.setFont(Font::bold(30));
    if (!r.description.isEmpty())
        DrawFitted(c, {60, top, 990, bottom}, r.description, 920, page::LeftLine, small);
    DrawFitted(c, {1010, top, 1290, bottom}, cur.money(r.amounts.price), 270, page::CentredLine, small);
    DrawFitted(c, {1310, top, 1590, bottom}, cur.money(r.amounts.tax), 270, page::CentredLine, small);
    // The row total is price plus VAT only; the other tax appears only in the footer's first
    // total.
    DrawFitted(c, {1610, top, 1970, bottom}, cur.money(r.amounts.price + r.amounts.tax), 350, page::CentredLine, small);
}

void CFatturaPrintJob::PrintFatturaFooter(PageCanvas& c)
{
    // White-filled: it covers the lower end of the rows grid.
    c.drawBox({50, -2350, 1980, -2800});
    // These lines split the footer into three bands; the vertical line at x 1500 separates the
    // text fields on the left from the totals on the right.
    c.drawLine(50, -2500, 1500, -2500);
    c.drawLine(50, -2650, 1500, -2650);
    c.drawLine(1500, -2350, 1500, -2800);
    c.drawLine(1500, -2500, 1980, -2500);
    c.drawLine(1500, -2650, 1980, -2650);
    c.setFont(Font::bold(30));
    c.drawText(60, -2360, QStringLiteral("Payment"));
    c.drawText(60, -2510, QStringLiteral("Bank"));
    c.drawText(60, -2660, QStringLiteral("IBAN"));
    c.drawText(1510, -2360, QStringLiteral("Total"));
    c.drawText(1510, -2510, taxLabels().total);
    c.drawText(1510, -2660, QStringLiteral("Total Invoice"));
    c.setFont(Font::pt(9));
    // Empty fields draw nothing.
    const auto wrapped = [&c](const Box& box, const QString& s) {
        if (!s.isEmpty())
            c.drawTextInBox(box, s, page::WrappedLeft);
    };
    wrapped({70, -2410, 1490, -2490}, m_doc.condPag);
    wrapped({70, -2560, 1490, -2640}, m_doc.banca);
    wrapped({70, -2710, 1490, -2790}, m_doc.iban);
    const invoice::Amounts& t = m_doc.totals;
    const PrintCurrency& cur = m_doc.currency;
    // This first total is price plus other tax, which is the base the VAT was computed on.
    c.drawTextInBox({1510, -2410, 1960, -2480}, cur.money(t.price + t.otherTax), page::RightLine);
    c.drawTextInBox({1510, -2550, 1960, -2640}, cur.money(t.tax), page::RightLine);
    // total() is taken from Amounts as defined elsewhere; here it labels the whole invoice.
    c.drawTextInBox({1510, -2680, 1960, -2790}, cur.money(t.total()), page::RightLine);
}

// ---- business budget ----

void CBilancioPrintJob::beginPrinting(bool preview)
{
    if (preview)
        setTitle(m_setTitle, kPreviewTitle);
}

void CBilancioPrintJob::endPrinting(bool)
{
    setTitle(m_setTitle, kViewTitle);
}

// Ignores the page and page count, because preparePrinting always reports a single page.
void CBilancioPrintJob::printPage(PageCanvas& c, int, int)
{
    PrintReportLetterhead(c, QStringLiteral("Business Budget"));
    c.setFont(Font::pt(12));
    c.drawText(1300, -250, QStringLiteral("Budget in the Period"));
    c.drawText(1250, -300, FormatLongDate(m_budget.period.begin));
    c.drawText(1250, -350, FormatLongDate(m_budget.period.end));
    c.drawLine(100, -500, 1950, -500);
    // A period holding neither invoices nor journal entries prints only its dates and the rule
    // line.
    if (!m_budget.hasTable())
        return;
    c.setFont(Font::bold(45));
    c.drawText(500, -600, QStringLiteral("Revenue"));
    c.drawText(1000, -600, QStringLiteral("Outputs"));
    c.drawText(1500, -600, QStringLiteral("Balance"));
    using Figure = Money (*)(const invoice::BudgetSide&);
    struct Line { const char* label; Figure figure; };
    // Each line maps a side to one figure. Gain uses value, which equals gross minus total tax,
    // since gross is value + otherTax + tax.
    const Line lines[] = {
        {"Gross:", [](const invoice::BudgetSide& s) { return s.gross(); }},
        {"Value:", [](const invoice::BudgetSide& s) { return s.value; }},
        {"Tax:", [](const invoice::BudgetSide& s) { return s.tax; }},
        {"Other Tax:", [](const invoice::BudgetSide& s) { return s.otherTax; }},
        {"Total Tax:", [](const invoice::BudgetSide& s) { return s.totalTax(); }},
        // The gross less the total tax.
        {"Gain:", [](const invoice::BudgetSide& s) { return s.value; }},
    };
    // Six lines at 100-unit steps run from −700 down to −1200.
    int y = -700;
    for (const Line& l : lines) {
        const Money revenue = l.figure(m_budget.revenue);
        const Money outputs = l.figure(m_budget.outputs);
        c.setFont(Font::bold(45));
        c.drawText(100, y, QString::fromLatin1(l.label));
        c.setFont(Font::pt(12));
        c.drawText(500, y, FormatCurrency(revenue));
        c.drawText(1000, y, FormatCurrency(outputs));
        // The balance column is revenue minus outputs for the same figure.
        c.drawText(1500, y, FormatCurrency(revenue - outputs));
        y -= 100;
    }
}
