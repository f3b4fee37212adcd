#pragma once
#include "Database.h"
#include "SaleDocumentPrint.h"
#include <optional>
#include <vector>

// The order printouts of the orders view in three steps: the view asks the
// print currency, CollectOrder reads everything the pages show once, and the
// print job draws only what was collected, so that the preview and the paper
// printed from it agree.
namespace ordini {

// A row of a printed order; money in the print currency.
struct PrintedRow {
    // The row's item was read: its cells print. A row without one keeps an empty band.
    bool item = false;
    QString code;                          // the item's Matricola
    QString product;                       // the item's Descrizione
    // "<Sigla> <Qt>" when the item's unit was read and the row has a
    // quantity (empty when the unit has no abbreviation); none otherwise.
    std::optional<QString> quantity;
    Money price = Money::null();           // unit price; null: none printed
    std::optional<Money> amount;           // with a quantity: the price (0 without one) times it
    std::optional<double> iva;
};

// The rows of one rate above 0 in a tax summary.
struct RateLine {
    double rate = 0;
    Money taxable;
    Money tax;
};

// Every priced row with a quantity counts in the goods; a row without a rate
// counts with no tax, as one at 0 does. The summary lists the rates above 0,
// lowest first, each taxed on its rows' sum.
struct PrintedTotals {
    Money goods;
    Money tax;
    std::vector<RateLine> rates;
    Money invoice() const { return goods + tax; }
};
// Sums (rate, amount) pairs for the order's footer.
class RateSummer {
public:
    void add(const std::optional<double>& rate, const Money& amount);
    PrintedTotals totals() const;

private:
    std::vector<std::pair<double, Money>> m_rows;
};

struct PrintableOrder {
    int id = 0;
    QString numero;
    DateTime data = DateTime::null();
    bool customer = false;                 // an order from a customer; false: to a supplier
    std::optional<DocumentParty> party;    // none when it cannot be read
    PrintCurrency currency;
    std::vector<PrintedRow> rows;
    PrintedTotals totals;                  // of every row
};

// Rows a page of the order with prices (all above the footer) and without.
inline constexpr int kOrderRowsPerPage = 34;
inline constexpr int kOrderRowsNoPricesPerPage = 44;

// Whether the order keeps a currency of its own (a symbol), so that the
// print-currency question applies; false for an order that is gone.
Fetched<bool> HasOwnCurrency(const Session& s, int idOrdine);

// Reads an order for printing, in the base currency or the order's own.
struct CollectedOrder {
    enum Status { Ok, NotFound, NoRows, Failed } status = Failed;
    PrintableOrder order;
    DbError error{};   // what a failed read met
};
CollectedOrder CollectOrder(const Session& s, int idOrdine, bool baseCurrency);

// A processed order's sale as its documents print it: the rows without
// their notes (30 rows a page for the invoice and the transport document,
// 42 for the receipt) and no different destination.
saledoc::Document ProcessedDocument(saledoc::Document doc);

}

// An order with prices (34 rows a page, the totals and the tax summary of
// the whole order in every page's footer) or without (44 rows a page, code,
// product and quantity only). Both carry the letterhead with the title
// "PURCHASE ORDER", the number, date and page, the party's codes and the
// RECEIVER block with the party.
class COrdinePrintJob : public RowsPrintJob {
public:
    void setOrder(ordini::PrintableOrder order, bool withPrices);
    const ordini::PrintableOrder& order() const { return m_order; }
    bool withPrices() const { return m_bPrices; }
    PrintWindowTitle m_title;

    void beginPrinting(bool preview) override { m_title.begin(preview); }
    void endPrinting(bool) override { m_title.end(); }

    void PrintOrdineHeader(PageCanvas& c, int page, int pageCount);
    void PrintOrdineRows(PageCanvas& c);              // the grid with prices
    void PrintOrdineRow(PageCanvas& c, int row, int top);
    void PrintOrdineFooter(PageCanvas& c);
    void PrintOrdineRowsNoPrices(PageCanvas& c);      // the grid without
    void PrintOrdineRowNoPrices(PageCanvas& c, int row, int top);

protected:
    Layout layout() const override;
    int collectRows() override { return int(m_order.rows.size()); }
    void printHeader(PageCanvas& c, int page, int pageCount) override;
    void printRow(PageCanvas& c, int row, int top) override;
    void printFooter(PageCanvas& c, int page, int pageCount) override;

private:
    ordini::PrintableOrder m_order;
    bool m_bPrices = true;
};

// The documents of the sale a processed order made, printed at once: the
// kit's sale documents with the rows in bold 30. The transport document and
// the receipt are otherwise the movements' own.
class COrdineDdtPrintJob : public CDdtPrintJob {
public:
    COrdineDdtPrintJob()
    {
        m_rowFont = page::Font::bold(30);
        m_bQuantityFirst = false;
    }
};
class COrdineRicevutaPrintJob : public CRicevutaPrintJob {
public:
    COrdineRicevutaPrintJob() { m_rowFont = page::Font::bold(30); }
};
// The invoice's header is a document's usual one: the letterhead with the
// title "INVOICE", the box with number, date, page and the customer; so the
// rows start right under it, 30 a page, and the footer keeps its place.
class COrdineFatturaPrintJob : public CMovFatturaPrintJob {
public:
    COrdineFatturaPrintJob();
    void PrintOrdineFatturaHeader(PageCanvas& c, int page, int pageCount);

protected:
    void printHeader(PageCanvas& c, int page, int pageCount) override;
};
