#pragma once
#include "DateTime.h"
#include "Money.h"
#include "Fetched.h"
#include "PageCanvas.h"
#include "PrintJob.h"
#include <QtCore/QString>
#include <algorithm>
#include <optional>
#include <vector>

class QWidget;
class Session;

// What the printouts of the views share, on top of the page canvas
// (PageCanvas.h) and the print job (PrintJob.h).
//
// A list or report:
//   class MyListJob : public RowsPrintJob {
//       Layout layout() const override { return {38, -650, 50}; }   // rows a page, first row top, step
//       int collectRows() override { m_rows = ...; return int(m_rows.size()); }
//       void printHeader(PageCanvas& c, int, int) override { PrintReportLetterhead(c, "Items List"); ... }
//       void printRow(PageCanvas& c, int row, int top) override { ... }
//       void printFooter(PageCanvas& c, int page, int count) override { ... PageOfText(page, count) ... }
//   };
// A document: PrintDocumentLetterhead(c) draws the logo and company lines and
// tells whether the logo was there; the page draws its title and boxes.
// Cells: DrawFitted(c, box, text, limit, page::CentredLine, page::Font::pt(6))
// draws a text in its format, or smaller and wrapped when it is too wide.
// Rows with notes: rowLines() returns 2 for them; RowPager keeps a row and
// its note on one page.
// Start: printing::preview / print; reportFailure(outcome, parent) when it failed.
//
// A document (invoice, transport document, receipt, order), the same blocks in
// every view that prints one:
//   start:   if (!AskPrintCurrency(snapshotHasSymbol, parent, base)) return;   // base or the document's
//   collect: PrintCurrency cur;                       // base: the company's format, rate 1
//            if (document) cur = <the document's snapshot, each non-NULL value>;
//            row.price = cur.convert(stored price);   // then the taxes on the converted price
//   draw:    const bool logo = PrintDocumentLetterhead(c);
//            PrintDocumentTitle(c, "INVOICE");        // bold 70 at (1500, -100); orders pass 50
//            PrintDocumentBox(c, {read, number, date, page, pageCount, customer});
//            c.drawTextInBox(cell, cur.money(row.price), page::CentredLine);
//            GetCountryTaxLabels(CompanyData::Load().country).rowsColumn / .total
// A page of a document draws only what was collected: paper and preview agree.

// "Page %1 of %2".
QString PageOfText(int page, int pageCount);
// A text longer than limit characters becomes its first limit - 3 characters and "...".
QString CutPrintLine(const QString& text, int limit);
// The pages that n rows take at perPage rows a page: rounded up, and none for no rows.
int PageCount(int rows, int perPage);

// Draws text in box with flags, in the current font, when its width in that
// font is at most limit; otherwise in the smaller font with smallerFlags
// (wrapped at the top of the box unless told otherwise). The current font is
// kept. Returns whether the smaller font was used.
bool DrawFitted(PageCanvas& c, const page::Box& box, const QString& text, double limit, int flags,
                const page::Font& smaller, int smallerFlags = page::WrappedLeft);

// The company data of the letterheads (profile section Azienda, read again
// whenever the profile changed; a missing value is empty).
struct CompanyData {
    QString name, address, town, phone, mobile, email, web, country, other;
    QString taxLabel;    // the caption of the tax number, e.g. "VAT Reg No"
    QString taxNumber;
    static CompanyData Load();

private:
    static CompanyData read();
};

// The words for the tax by the company's country (compared in lower case).
struct CountryTaxLabels {
    bool webSiteLine = false;   // the letterheads print the web site instead of the tax number
    QString rowsColumn;         // over the tax column of the invoice rows: "VAT", "GST", "Sales Tax"
    QString rateColumn;         // rate column of the tax summary: "VAT", "Tax"
    QString amountColumn;       // amount column of the tax summary: "VAT Amount"
    QString total;              // "Total VAT"
};
CountryTaxLabels GetCountryTaxLabels(const QString& country);
// The tax word over the rows ("VAT", "GST", "Sales Tax") and the document
// editors' label of their tax field, shorter for "Sales Tax".
namespace doctax {
QString TaxWord(const QString& country);
QString TaxLabel(const QString& country);
}
// "Web Site <web>" or "<tax label> <tax number>", as the country wants.
QString CompanyTaxLine(const CompanyData& company);

// The report letterhead: the title in bold 70 at (800, -100), then the
// company lines in bold 45 at x 150 from y -200 every 50, each cut at 75.
void PrintReportLetterhead(PageCanvas& c, const QString& title);
// The company lines alone, for a report that places its title itself; the
// tax line is the country's or always the web site.
enum class TaxLineKind { ByCountry, WebSite };
void PrintReportCompanyLines(PageCanvas& c, TaxLineKind taxLine = TaxLineKind::ByCountry);
QStringList ReportLetterheadLines(const CompanyData& company, TaxLineKind taxLine = TaxLineKind::ByCountry);

// The document letterhead: the logo stretched into (50, -50, 430, -270) when
// the file loads, the company name in bold 40 and the contact lines in 9
// points beside it (x 450 with the logo, 50 without), the tax line and the
// free line at x 50. Leaves the 9-point font selected; returns whether the
// logo was drawn.
bool PrintDocumentLetterhead(PageCanvas& c);

// The document title in bold of the given cell height, as left text at (1500, -100).
void PrintDocumentTitle(PageCanvas& c, const QString& title, int boldHeight = 70);

// The party of a document as its box prints it (CliFor columns; a NULL one is empty).
struct DocumentParty {
    QString name;        // RagSoc
    QString address;     // Indirizzo
    QString town;        // Comune
    QString code;        // Codice
    QString vatNumber;   // PartIva
    QString taxCode;     // CodFisc
};

// A long party name broken at blanks for a box whose lines hold `limit`
// characters: first is the text before the last blank at index limit - 1 or
// lower, and what follows that blank is cut the same way into second when it
// is still longer than limit; rest is what remains. A name of at most limit
// characters, or one without a blank in reach, is all rest (printed whole,
// ended with "..." where it does not fit its box).
struct PartyNameLines {
    QString first, second, rest;
};
PartyNameLines SplitPartyName(const QString& name, int limit);

// The document box under the letterhead: number, date and "page of count" in
// the upper cells; the party's code, VAT number and tax code in the lower
// ones; the party's name (split at 40), address and town at its right.
// Nothing but the frame and labels when the document was not read; a null
// date or an empty text leaves its cell empty; no party leaves its fields empty.
struct DocumentBoxData {
    bool read = false;
    QString number;
    DateTime date = DateTime::null();   // printed as its date part, the user's short format
    int page = 0, pageCount = 0;
    std::optional<DocumentParty> party;
    // False: the page places the party's name, address and town itself
    // (the box still prints its codes).
    bool partyName = true;
};
void PrintDocumentBox(PageCanvas& c, const DocumentBoxData& box);
// The party of a document by its key; none for no key or no such party.
Fetched<std::optional<DocumentParty>> ReadDocumentParty(const Session& s, int idCliFor);

// The money and number format of a printed document. Amounts are stored in the
// company currency: a document printed in its own currency multiplies each
// by the rate and formats it with the document's symbol and separators; an
// empty text or -1 takes the company's setting. Default: the company's, rate 1.
struct PrintCurrency {
    QString symbol;
    QString decimalSep;
    QString groupSep;
    int decimals = -1;
    double rate = 1.0;
    // Quantities and percentages.
    int numDecimals = -1;
    QString numDecimalSep;
    QString numGroupSep;

    // A stored amount in the print currency.
    Money convert(const Money& stored) const { return MultiplyCurrency(stored, rate); }
    // An amount already in the print currency, as printed.
    QString money(const Money& printed) const;
    QString number(double value, bool percent = false) const;
};

// The print currency of a document record that keeps a currency snapshot
// (SimbVal, SepDecVal, SepMigVal, DecVal, DecNum, SepDecNum, SepMigNum,
// ValCambio): each value that is not NULL replaces the company's.
template <class Record>
PrintCurrency PrintCurrencyOf(const Record& r)
{
    PrintCurrency c;
    if (!r.m_SimbVal.isNull()) c.symbol = r.m_SimbVal.value;
    if (!r.m_SepDecVal.isNull()) c.decimalSep = r.m_SepDecVal.value;
    if (!r.m_SepMigVal.isNull()) c.groupSep = r.m_SepMigVal.value;
    if (!r.m_DecVal.isNull()) c.decimals = r.m_DecVal.value;
    if (!r.m_DecNum.isNull()) c.numDecimals = r.m_DecNum.value;
    if (!r.m_SepDecNum.isNull()) c.numDecimalSep = r.m_SepDecNum.value;
    if (!r.m_SepMigNum.isNull()) c.numGroupSep = r.m_SepMigNum.value;
    // A rate that cannot be one (the editors refuse them) leaves the amounts as stored.
    if (!r.m_ValCambio.isNull() && r.m_ValCambio.value > 0) c.rate = r.m_ValCambio.value;
    return c;
}

// Whether a document prints in the base (company) currency or its own, into
// baseCurrency. A document without its own currency (no symbol) prints in the
// base currency without a question; otherwise the print-currency dialog asks,
// and closing it in any other way than OK abandons the print (false).
bool AskPrintCurrency(bool documentHasCurrency, QWidget* parent, bool& baseCurrency);

// Prints a job, or shows its preview, whose Print button prints what the
// preview showed: askOptions is false while that print runs, so that the
// view's print commands take what was collected instead of asking again.
printing::Outcome StartPrintJob(PrintJob& job, QWidget* parent, bool preview, bool& askOptions);

// Lays rows out on pages of linesPerPage printed lines. A row takes one line,
// or more (a row with notes takes two); a row never splits across pages, so a
// page may end a line short, and no page is left blank.
class RowPager {
public:
    explicit RowPager(int linesPerPage = 1) : m_linesPerPage(std::max(1, linesPerPage)) {}
    void add(int lines = 1);
    int rowCount() const { return int(m_firstLine.size()); }
    int pageCount() const { return int(m_pageStart.size()); }
    struct Placed { int row; int line; };   // line: 0-based on its page
    std::vector<Placed> page(int page) const;   // page from 1

private:
    int m_linesPerPage;
    std::vector<int> m_firstLine;   // per row: its first line on its page
    std::vector<int> m_pageStart;   // per page: its first row
    int m_used = 0;                 // lines used on the last page
};

// A printout of rows under a header and above a footer repeated on every page.
class RowsPrintJob : public PrintJob {
public:
    int preparePrinting() override;
    void printPage(PageCanvas& canvas, int page, int pageCount) override;
    const RowPager& pager() const { return m_pager; }

protected:
    struct Layout {
        int linesPerPage;
        int firstTop;        // top of the first line
        int lineStep = 50;   // page units from one line to the next
    };
    virtual Layout layout() const = 0;
    // Gathers what the rows print; returns how many rows there are (none prints nothing).
    virtual int collectRows() = 0;
    virtual int rowLines(int row) const { (void)row; return 1; }
    virtual void printHeader(PageCanvas& c, int page, int pageCount) = 0;
    // top is the top of the row's first line.
    virtual void printRow(PageCanvas& c, int row, int top) = 0;
    virtual void printFooter(PageCanvas& c, int page, int pageCount) = 0;

private:
    RowPager m_pager;
};
