#pragma once
#include "Database.h"
#include "MovimentiStore.h"
#include "RappMov.h"
#include "SaleDocumentPrint.h"
#include <vector>

// The printouts of the movements view, each in three steps: the view asks
// the options, a collect function reads everything the pages show once, and
// a print job draws only what was collected, so that the preview and the
// paper printed from it agree.
namespace movimenti {

// Whether the movement keeps a currency of its own (a symbol), so that the
// print-currency question applies; false for a movement that is gone.
Fetched<bool> HasOwnCurrency(const Session& s, int idMovimento);

// Reads a sale or a sale with receipt for its invoice, transport document or
// receipt, in the base currency or the movement's own. Every row counts in
// the totals with the editor's arithmetic: a row without a rate has no tax.
// NotASale for a load or a return, the document's id and type given; for a
// movement that is gone (another user deleted it), with no id (Gone()).
using saledoc::CollectedDocument;
inline bool Gone(const CollectedDocument& d)
{
    return d.status == CollectedDocument::NotASale && d.doc.id == 0;
}
CollectedDocument CollectDocument(const Session& s, int idMovimento, bool baseCurrency);

// The movements of the list for its printout, read afresh in the order of
// the keys given; a movement deleted meanwhile is left out.
Fetched<std::vector<ListLine>> CollectList(const Session& s, const std::vector<int>& ids);

// "Load", "Unload", "Return", "Receipt"; empty for any other type.
QString TipoText(int tipo);

// The figures under the movement list: its count and the totals by type, of
// the whole list (a sale with receipt is an unload).
struct ListTotals {
    int count = 0;
    Money loads, unloads, returns;
    Money profit() const { return unloads - (loads + returns); }
};
ListTotals SumList(const std::vector<ListLine>& lines);

}

// The movement list: 38 movements a page in the list's order, under the
// report letterhead; every page's footer counts and sums the whole list.
class CListMovPrintJob : public RowsPrintJob {
public:
    void setLines(std::vector<movimenti::ListLine> lines);
    const std::vector<movimenti::ListLine>& lines() const { return m_lines; }
    PrintWindowTitle m_title;

    void beginPrinting(bool preview) override { m_title.begin(preview); }
    void endPrinting(bool) override { m_title.end(); }

    void PrintListHeader(PageCanvas& c);
    void PrintListRow(PageCanvas& c, int row, int top);
    void PrintListFooter(PageCanvas& c, int page, int pageCount);

protected:
    Layout layout() const override { return {38, -650, 50}; }
    int collectRows() override { return int(m_lines.size()); }
    void printHeader(PageCanvas& c, int, int) override { PrintListHeader(c); }
    void printRow(PageCanvas& c, int row, int top) override { PrintListRow(c, row, top); }
    void printFooter(PageCanvas& c, int page, int pageCount) override { PrintListFooter(c, page, pageCount); }

private:
    std::vector<movimenti::ListLine> m_lines;
    movimenti::ListTotals m_totals;
};

// The movement report: 38 groups a page with their stock and balance at the
// start and the end of the period and the change between; every page's
// footer totals the whole report.
class CRappMovPrintJob : public RowsPrintJob {
public:
    void setReport(movimenti::RappMov report) { m_report = std::move(report); }
    const movimenti::RappMov& report() const { return m_report; }
    void clear() { m_report = {}; }
    PrintWindowTitle m_title;

    void beginPrinting(bool preview) override { m_title.begin(preview); }
    void endPrinting(bool) override { m_title.end(); }

    void PrintRappMovHeader(PageCanvas& c);
    void PrintRappMovRow(PageCanvas& c, int row, int top);
    void PrintRappMovFooter(PageCanvas& c, int page, int pageCount);

protected:
    Layout layout() const override { return {38, -600, 50}; }
    int collectRows() override { return int(m_report.rows.size()); }
    void printHeader(PageCanvas& c, int, int) override { PrintRappMovHeader(c); }
    void printRow(PageCanvas& c, int row, int top) override { PrintRappMovRow(c, row, top); }
    void printFooter(PageCanvas& c, int page, int pageCount) override { PrintRappMovFooter(c, page, pageCount); }

private:
    movimenti::RappMov m_report;
};
