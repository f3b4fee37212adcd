#pragma once
#include "PrintKit.h"
#include <functional>
#include <optional>
#include <vector>

// The printed documents of a sale: the invoice (with a tax column and a tax
// summary, or without tax), the transport document and the receipt. Their
// pages draw only a saledoc::Document: the movements view collects one from
// a stored movement, and any other view that prints a sale can fill one the
// same way. Amounts are already in the print currency; the pages format them
// with doc.currency.
namespace saledoc {

struct Row {
    // The row's item was read: its cells print. A row without one keeps an
    // empty line, and still its notes.
    bool item = false;
    QString code;                     // Matricola
    QString product;                  // Descrizione
    // The item's unit was read and the row has a quantity: "<Sigla> <Qt>"
    // prints (empty when the unit has no abbreviation).
    bool unitRead = false;
    QString sigla;
    std::optional<double> qt;
    Money price = Money::null();      // unit price; null: none printed
    double discount = 0;              // fraction (NULL reads 0)
    std::optional<double> vat;        // fraction
    // With a quantity: price x quantity less the discount (0 without a
    // price), and that with its tax (none without a rate).
    Money net;
    Money total;
    // Not NULL: a second line under the row, also for an empty text.
    std::optional<QString> notes;
};

// One line of the invoice's tax summary: the rows of one rate above 0.
struct TaxLine {
    double rate = 0;
    Money taxable;
    Money tax;
};

struct Document {
    int id = 0;
    int tipo = -1;                    // 1 sale (invoice, transport document), 3 sale with receipt
    QString numero;
    DateTime data = DateTime::null();
    QString titolo;                   // empty: "INVOICE"
    QString condPag, banca, iban;
    QString causale, vettore, aspetto, colli, peso, porto;
    // Footer lines; an empty text is no line.
    QString riga1SX, riga1DX, riga2, riga3, riga4;
    QString riga1Min, riga2Min, riga3Min;   // only on the invoice without tax
    // A different destination of the goods.
    QString ragSocDiv, indirizzoDiv, comuneDiv;
    std::optional<DocumentParty> party;     // none when it cannot be read
    PrintCurrency currency;
    std::vector<Row> rows;
    // Of every row: goods (price x quantity), discount, amount (goods less
    // discount), tax and the whole invoice.
    Money goods, discount, amount, tax, invoice;
    std::vector<TaxLine> taxLines;    // ascending rate
    // No row carries a rate above 0: the invoice without tax.
    bool noTax = false;
};

// Empty footer lines of the invoice: each lowers the footer by a line and
// gives the rows one more line. Riga1 is empty when both of its halves are;
// the invoice without tax counts its three small lines too.
int EmptyFooterLines(const Document& d);
// Printed lines a page of the invoice holds (27 and the empty footer lines),
// of the transport document (30) and of the receipt (42).
int InvoiceLinesPerPage(const Document& d);
inline constexpr int kDdtLinesPerPage = 30;
inline constexpr int kReceiptLinesPerPage = 42;

// The tax summary of the rows: per rate above 0, in ascending order, the
// rows' amounts and their tax.
std::vector<TaxLine> TaxSummary(const std::vector<Row>& rows);

// A stored sale or sale with receipt read for its documents. NotASale: no
// such movement, or a load or a return (never printed as a document).
struct CollectedDocument {
    enum Status { Ok, NotASale, NoRows, Failed } status = Failed;
    Document doc;
    DbError error{};   // what a failed read met
};
// Reading a stored movement is the movements subsystem's; the shell registers
// it for a view that prints a movement it did not list (an order just
// processed into a sale).
using Collector = std::function<CollectedDocument(const Session& s, int idMovimento, bool baseCurrency)>;
void SetCollector(Collector collector);
// Failed when no collector is registered.
CollectedDocument Collect(const Session& s, int idMovimento, bool baseCurrency);
}

// The main window's title around a job: "Print Preview - Vorna" while a
// preview shows, the view's own title after any job.
struct PrintWindowTitle {
    std::function<void(const QString&)> set;
    QString viewTitle;
    void begin(bool preview) const;
    void end() const;
};

// What the three documents share: the document, paging by printed lines (a
// row with notes takes two and keeps them on one page) and the title.
class CSaleDocumentPrintJob : public RowsPrintJob {
public:
    void setDocument(saledoc::Document doc) { m_doc = std::move(doc); }
    const saledoc::Document& document() const { return m_doc; }
    PrintWindowTitle m_title;
    // The font of the rows' cells; a text wider than its cell drops to 6 points.
    page::Font m_rowFont = page::Font::pt(7.5);
    // "2.00 pcs" rather than "pcs 2.00".
    bool m_bQuantityFirst = false;

    void beginPrinting(bool preview) override { m_title.begin(preview); }
    void endPrinting(bool) override { m_title.end(); }

protected:
    int collectRows() override { return int(m_doc.rows.size()); }
    int rowLines(int row) const override { return m_doc.rows[size_t(row)].notes ? 2 : 1; }
    saledoc::Document m_doc;
};

// The invoice of a sale: letterhead, box with number, date, page, codes and
// terms, the buyer and the receiver; the rows grid (with a tax column, or
// without when the document has no tax); the footer with the transport data,
// the tax summary, the totals of the whole invoice and the footer lines.
class CMovFatturaPrintJob : public CSaleDocumentPrintJob {
public:
    void PrintFatturaHeader(PageCanvas& c, int page, int pageCount);
    void PrintFatturaRows(PageCanvas& c);                 // the grid of the variant with tax
    void PrintFatturaRowsNoTax(PageCanvas& c);
    void PrintFatturaRow(PageCanvas& c, int row, int top);
    void PrintFatturaFooter(PageCanvas& c);
    void PrintFatturaFooterNoTax(PageCanvas& c);

protected:
    Layout layout() const override;
    void printHeader(PageCanvas& c, int page, int pageCount) override;
    void printRow(PageCanvas& c, int row, int top) override { PrintFatturaRow(c, row, top); }
    void printFooter(PageCanvas& c, int, int) override;

    // Where the rows grid starts under the header: a shorter header gives
    // the rows a line more for every 50 units.
    int m_gridTop = -747;
    // Empty footer lines lower the footer and give the rows their room; a
    // fixed footer keeps its place whichever lines are empty.
    bool m_bFixedFooter = false;

private:
    int footerShift() const;
    void PrintFooterLines(PageCanvas& c, int emptyLines);
};

// The transport document: sender, receiver and different destination; code,
// product and quantity of each row; the transport data with the tick boxes
// and the fields for signatures.
class CDdtPrintJob : public CSaleDocumentPrintJob {
public:
    CDdtPrintJob() { m_bQuantityFirst = true; }
    void PrintDdtHeader(PageCanvas& c, int page, int pageCount);
    void PrintDdtRows(PageCanvas& c);
    void PrintDdtRow(PageCanvas& c, int row, int top);
    void PrintDdtFooter(PageCanvas& c);

protected:
    Layout layout() const override { return {saledoc::kDdtLinesPerPage, -655, 50}; }
    void printHeader(PageCanvas& c, int page, int pageCount) override;
    void printRow(PageCanvas& c, int row, int top) override { PrintDdtRow(c, row, top); }
    void printFooter(PageCanvas& c, int, int) override { PrintDdtFooter(c); }
};

// The receipt of a sale with receipt: no customer; code, product, quantity,
// price and amount with tax of each row; the total to pay of the whole receipt.
class CRicevutaPrintJob : public CSaleDocumentPrintJob {
public:
    void PrintRicevutaHeader(PageCanvas& c, int page, int pageCount);
    void PrintRicevutaRows(PageCanvas& c);
    void PrintRicevutaRow(PageCanvas& c, int row, int top);
    void PrintRicevutaFooter(PageCanvas& c);

protected:
    Layout layout() const override { return {saledoc::kReceiptLinesPerPage, -555, 50}; }
    void printHeader(PageCanvas& c, int page, int pageCount) override;
    void printRow(PageCanvas& c, int row, int top) override { PrintRicevutaRow(c, row, top); }
    void printFooter(PageCanvas& c, int, int) override { PrintRicevutaFooter(c); }
};
