#pragma once
#include "PageCanvas.h"
#include "PrintJob.h"
#include <QtCore/QString>
#include <algorithm>
#include <vector>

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

// The company data of the letterheads (profile section Azienda, read afresh;
// a missing value is empty).
struct CompanyData {
    QString name, address, town, phone, mobile, email, web, country, other;
    QString taxLabel;    // the caption of the tax number, e.g. "VAT Reg No"
    QString taxNumber;
    static CompanyData Load();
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
