#pragma once
#include "InvoiceStore.h"
#include "PrintKit.h"
#include <functional>
#include <optional>
#include <vector>

// The two printouts of the invoices view, each in three steps: the view asks
// the options, a collect function below reads everything the pages show once,
// and a print job draws only what was collected, so the preview and the paper
// printed from it agree.
namespace invoice {

// A sale invoice as printed; amounts are in the print currency.
struct PrintedRow {
    QString description;
    Amounts amounts;
};
struct PrintableInvoice {
    int id = 0;
    QString numero;
    DateTime data = DateTime::null();
    QString titolo;                        // empty: "INVOICE"
    QString condPag, banca, iban;
    std::optional<DocumentParty> customer; // none when the party cannot be read
    PrintCurrency currency;
    std::vector<PrintedRow> rows;
    Amounts totals;                        // of every row
};
inline constexpr int kInvoiceRowsPerPage = 34;

// Whether the invoice has a currency of its own (a symbol), so that the
// print-currency question applies; false for an invoice that is gone.
Fetched<bool> HasOwnCurrency(const Session& s, int id);

// Reads a sale invoice for printing, in the base currency or in the
// invoice's own. NotASale: a purchase (never printed); Gone: no such
// invoice (another user deleted it).
struct CollectedInvoice {
    enum Status { Ok, NotASale, Gone, NoRows, Failed } status = Failed;
    PrintableInvoice invoice;
    DbError error{};   // what a failed read met
};
CollectedInvoice CollectInvoice(const Session& s, int id, bool baseCurrency);

// One side of the business budget, in the company currency.
struct BudgetSide {
    Money value = Money::fromUnits(0);
    Money otherTax = Money::fromUnits(0);
    Money tax = Money::fromUnits(0);
    Money totalTax() const { return otherTax + tax; }
    Money gross() const { return value + otherTax + tax; }
};
struct Budget {
    Period period;
    BudgetSide revenue, outputs;
    bool invoices = false;   // the period holds an invoice (with rows or without)
    bool journal = false;    // the period holds a journal entry
    // The table is printed when the period holds anything to sum.
    bool hasTable() const { return invoices || journal; }
};
// Sums the rows of the period's invoices (sales on the revenue side,
// purchases on the outputs side; the VAT on the price plus the other tax, a
// missing rate adding nothing; the withholding takes no part) and its journal
// entries (sales on the revenue side, loads and returns on the outputs side).
// Either statement failing fails it: a budget without one of its halves
// would print wrong figures.
Fetched<Budget> CollectBudget(const Session& s, const Period& period);

}

// Sets the main window's title while a preview is shown and after a job.
using PrintTitleSetter = std::function<void(const QString&)>;

// A sale invoice: letterhead, document box and title; a grid of 34 rows a
// page (description, amount, tax, total); a footer with payment terms, bank,
// IBAN and the totals of the whole invoice on every page.
class CFatturaPrintJob : public RowsPrintJob {
public:
    void setInvoice(invoice::PrintableInvoice doc) { m_doc = std::move(doc); }
    const invoice::PrintableInvoice& invoice() const { return m_doc; }
    PrintTitleSetter m_setTitle;

    void beginPrinting(bool preview) override;
    void endPrinting(bool preview) override;

    void PrintFatturaHeader(PageCanvas& c, int page, int pageCount);
    void PrintFatturaGrid(PageCanvas& c);
    void PrintFatturaRow(PageCanvas& c, int row, int top);
    void PrintFatturaFooter(PageCanvas& c);

protected:
    Layout layout() const override { return {invoice::kInvoiceRowsPerPage, -655, 50}; }
    int collectRows() override { return int(m_doc.rows.size()); }
    void printHeader(PageCanvas& c, int page, int pageCount) override;
    void printRow(PageCanvas& c, int row, int top) override { PrintFatturaRow(c, row, top); }
    void printFooter(PageCanvas& c, int, int) override { PrintFatturaFooter(c); }

private:
    invoice::PrintableInvoice m_doc;
};

// The one-page business budget of a period: the report letterhead, the
// period, and the table of the two sides with their balance.
class CBilancioPrintJob : public PrintJob {
public:
    void setBudget(invoice::Budget b) { m_budget = std::move(b); }
    const invoice::Budget& budget() const { return m_budget; }
    PrintTitleSetter m_setTitle;

    int preparePrinting() override { return 1; }
    void beginPrinting(bool preview) override;
    void printPage(PageCanvas& c, int page, int pageCount) override;
    void endPrinting(bool preview) override;

private:
    invoice::Budget m_budget;
};
