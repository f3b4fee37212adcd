/*
 * Supplies the drawing helpers that printouts share: cutting text and counting pages, the cached
 * company data and the report and document letterheads built from it, the tax wording by country,
 * the document box and its party lookup, print-currency formatting, and the row pager.
 * RowsPrintJob ties the pager to a job. preparePrinting collects the rows and lays them out on
 * pages before any printPage call. Each printPage then draws the header, the rows placed on that
 * page and the footer.
 */
#include "PrintKit.h"
#include "CompanyLogo.h"
#include "Format.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SharedDialogs.h"
#include "TableRecords.h"
#include <mutex>
#include <optional>

QString PageOfText(int page, int pageCount)
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
}

QString CutPrintLine(const QString& text, int limit)
{
    // For example, a 10-character text with limit 8 gives its first 5 characters plus "...", 8 in
    // all; a limit below 3 gives "..." alone.
    return text.size() > limit ? text.left(std::max(0, limit - 3)) + QStringLiteral("...") : text;
}

int PageCount(int rows, int perPage)
{
    if (rows <= 0 || perPage <= 0)
        return 0;
    // Rounds up: 38 rows at 20 a page give (38 + 19) / 20 = 2 pages.
    return (rows + perPage - 1) / perPage;
}

bool DrawFitted(PageCanvas& c, const page::Box& box, const QString& text, double limit, int flags,
                const page::Font& smaller, int smallerFlags)
{
    if (c.fitsWithin(text, limit)) {
        c.drawTextInBox(box, text, flags);
        return false;
    }
    // The font changes only for the fallback draw and is restored afterwards, so later text keeps
    // the caller's font.
    const page::Font previous = c.font();
    c.setFont(smaller);
    c.drawTextInBox(box, text, smallerFlags);
    c.setFont(previous);
    return true;
}

// ---- company data and letterheads ----

CompanyData CompanyData::Load()
{
    // Every page's letterhead asks: read once, and again when the profile changed.
    static std::mutex mutex;
    static std::optional<CompanyData> kept;
    static quint64 keptStamp = 0;
    // Data is read again on the first call, or when the profile's change stamp differs from the
    // one kept with the cached copy; the mutex guards the cache across threads.
    const quint64 stamp = Profile::changeStamp();
    std::lock_guard lock(mutex);
    if (!kept || stamp != keptStamp) {
        kept = read();
        keptStamp = stamp;
    }
    // A copy is returned, so each caller holds its own data after the lock is released.
    return *kept;
}

CompanyData CompanyData::read()
{
    const auto az = [](const char* key) { return Profile::getString(keys::Azienda, key); };
    CompanyData d;
    d.name = az(keys::RagSoc);
    d.address = az(keys::Indirizzo);
    d.town = az(keys::Comune);
    d.phone = az(keys::Telefono);
    d.mobile = az(keys::Cellulare);
    d.email = az(keys::EMail);
    d.web = az(keys::Web);
    d.country = az(keys::Paese);
    d.other = az(keys::Altro);
    // PIVA gives the caption of the tax number, and PartIva the number itself.
    d.taxLabel = az(keys::PIVA);
    d.taxNumber = az(keys::PartIva);
    return d;
}

QString doctax::TaxWord(const QString& country)
{
    return GetCountryTaxLabels(country).rowsColumn;
}

QString doctax::TaxLabel(const QString& country)
{
    const QString word = TaxWord(country);
    // Only "Sales Tax" gets the shortened label; any other word just gets an & in front, such as
    // "&VAT", marking its mnemonic letter.
    return word == u"Sales Tax" ? QStringLiteral("&Sal.Tax") : u'&' + word;
}

CountryTaxLabels GetCountryTaxLabels(const QString& country)
{
    // Matching is case-insensitive through the lower-cased copy; any country not listed, an empty
    // one included, falls to VAT.
    const QString c = country.toLower();
    if (c == u"australia" || c == u"new zealand")
        return {c == u"new zealand", QStringLiteral("GST"), QStringLiteral("GST"), QStringLiteral("GST Amount"),
                QStringLiteral("Total GST")};
    if (c == u"canada")
        return {false, QStringLiteral("HST"), QStringLiteral("HST"), QStringLiteral("HST Amount"),
                QStringLiteral("Total HST")};
    if (c == u"united states")
        return {true, QStringLiteral("Sales Tax"), QStringLiteral("Tax"), QStringLiteral("Tax Amount"),
                QStringLiteral("Total Tax")};
    return {c == u"south africa", QStringLiteral("VAT"), QStringLiteral("VAT"), QStringLiteral("VAT Amount"),
            QStringLiteral("Total VAT")};
}

QString CompanyTaxLine(const CompanyData& company)
{
    // New Zealand, the United States and South Africa print the web site instead of the tax
    // number.
    if (GetCountryTaxLabels(company.country).webSiteLine)
        return QStringLiteral("Web Site %1").arg(company.web);
    return QStringLiteral("%1 %2").arg(company.taxLabel, company.taxNumber);
}

QStringList ReportLetterheadLines(const CompanyData& company, TaxLineKind taxLine)
{
    // WebSite forces the web line whatever the country; ByCountry leaves the choice to
    // CompanyTaxLine.
    const QString tax = taxLine == TaxLineKind::WebSite ? QStringLiteral("Web Site %1").arg(company.web)
                                                        : CompanyTaxLine(company);
    // The lines come in a fixed order, with the tax or web line between the e-mail and the phone.
    QStringList lines{company.name, company.address, company.town,
                      QStringLiteral("E-Mail %1").arg(company.email), tax,
                      QStringLiteral("Tel. %1").arg(company.phone)};
    for (QString& l : lines)
        l = CutPrintLine(l, 75);
    return lines;
}

void PrintReportCompanyLines(PageCanvas& c, TaxLineKind taxLine)
{
    c.setFont(page::Font::bold(45));
    const QStringList lines = ReportLetterheadLines(CompanyData::Load(), taxLine);
    for (int i = 0; i < lines.size(); ++i)
        c.drawText(150, -200 - 50 * i, lines[i]);
}

void PrintReportLetterhead(PageCanvas& c, const QString& title)
{
    c.setFont(page::Font::bold(70));
    c.drawText(800, -100, title);
    PrintReportCompanyLines(c);
}

bool PrintDocumentLetterhead(PageCanvas& c)
{
    const CompanyData d = CompanyData::Load();
    const QImage logo = CompanyLogo::load();
    const bool withLogo = !logo.isNull();
    if (withLogo)
        c.drawImage({50, -50, 430, -270}, logo);
    const int x0 = withLogo ? 450 : 50;
    c.setFont(page::Font::bold(40));
    // Lines beside the logo are cut at 45 characters; the tax and free lines below it, which start
    // at x 50, are cut at 95.
    c.drawText(x0, -50, CutPrintLine(d.name, 45));
    c.setFont(page::Font::pt(9));
    c.drawText(x0, -100, CutPrintLine(d.address, 45));
    c.drawText(x0, -140, CutPrintLine(d.town, 45));
    c.drawText(x0, -180, CutPrintLine(QStringLiteral("Tel. %1 - Cell. %2").arg(d.phone, d.mobile), 45));
    c.drawText(x0, -220, CutPrintLine(QStringLiteral("%1 - %2").arg(d.email, d.web), 45));
    c.drawText(50, -300, CutPrintLine(CompanyTaxLine(d), 95));
    c.drawText(50, -340, CutPrintLine(d.other, 95));
    return withLogo;
}

// ---- documents ----

void PrintDocumentTitle(PageCanvas& c, const QString& title, int boldHeight)
{
    c.setFont(page::Font::bold(boldHeight));
    c.drawText(1500, -100, title);
}

PartyNameLines SplitPartyName(const QString& name, int limit)
{
    // The text before the last blank within the first `limit` characters, and what follows it.
    const auto cut = [limit](const QString& text, QString& head, QString& tail) {
        // Searching backward from limit - 1 finds a blank at that index or lower, so head is at
        // most limit - 1 characters.
        const int space = text.lastIndexOf(u' ', limit - 1);
        if (space < 0)
            return false;
        head = text.left(space);
        tail = text.mid(space + 1);
        return true;
    };
    PartyNameLines out;
    out.rest = name;
    // A short name, or one with no blank among its first limit characters, stays whole in rest and
    // leaves first empty.
    if (name.size() <= limit || !cut(name, out.first, out.rest))
        return out;
    // Example with limit 10: "Alpha Beta Gamma Delta" gives first "Alpha", then its 16-character
    // remainder gives second "Beta" and rest "Gamma Delta". If the remainder had no blank in
    // reach, second would stay empty and rest would keep it whole.
    if (out.rest.size() > limit) {
        QString tail;
        if (cut(out.rest, out.second, tail))
            out.rest = tail;
    }
    return out;
}

void PrintDocumentBox(PageCanvas& c, const DocumentBoxData& d)
{
    using page::Box;
    // A horizontal line at -500 and vertical lines at 450 and 850 split the frame into two rows of
    // three cells; each label sits 20 units in and 10 units down from its cell's corner.
    c.drawBox({50, -400, 1247, -597});
    c.drawLine(50, -500, 1247, -500);
    c.drawLine(450, -400, 450, -597);
    c.drawLine(850, -400, 850, -597);
    c.setFont(page::Font::bold(30));
    c.drawText(70, -410, QStringLiteral("Number"));
    c.drawText(470, -410, QStringLiteral("Date"));
    c.drawText(870, -410, QStringLiteral("Page"));
    c.drawText(70, -510, QStringLiteral("Customer Code"));
    c.drawText(470, -510, QStringLiteral("Customer VAT"));
    c.drawText(870, -510, QStringLiteral("Customer Company"));
    if (!d.read)
        return;
    // Empty texts are skipped, so a NULL column, which is read as empty, leaves its cell blank.
    const auto put = [&c](const Box& box, const QString& text, int flags) {
        if (!text.isEmpty())
            c.drawTextInBox(box, text, flags);
    };
    c.setFont(page::Font::pt(9));
    put({55, -435, 445, -495}, d.number, page::CentredLine);
    put({455, -435, 845, -495}, FormatShortDate(d.date), page::CentredLine);
    put({855, -435, 1245, -495}, QStringLiteral("%1 of %2").arg(d.page).arg(d.pageCount), page::CentredLine);
    if (!d.party)
        return;
    const DocumentParty& p = *d.party;
    if (d.partyName) {
        c.setFont(page::Font::bold(40));
        const PartyNameLines name = SplitPartyName(p.name, 40);
        // A second line starts the name one line higher, at -280, so first, second and rest stack;
        // otherwise first takes the slot just above rest.
        if (!name.second.isEmpty()) {
            put({1200, -280, 1970, -330}, name.first, page::CentredPlainLine);
            put({1200, -330, 1970, -380}, name.second, page::CentredPlainLine);
        } else {
            put({1200, -330, 1970, -380}, name.first, page::CentredPlainLine);
        }
        put({1250, -380, 1970, -430}, name.rest, page::CentredTopLine);
        put({1250, -440, 1970, -490}, p.address, page::CentredTopLine);
        put({1250, -500, 1970, -580}, p.town, page::CentredTopLine);
    }
    // The 9-point font is set again because the name block may have left bold 40 selected.
    c.setFont(page::Font::pt(9));
    put({55, -545, 445, -595}, p.code, page::CentredTopLine);
    put({455, -545, 845, -595}, p.vatNumber, page::CentredTopLine);
    put({855, -545, 1245, -595}, p.taxCode, page::CentredTopLine);
}

Fetched<std::optional<DocumentParty>> ReadDocumentParty(const Session& s, int idCliFor)
{
    // A key of 0 or below means no party, without any query.
    if (idCliFor <= 0)
        return std::optional<DocumentParty>();
    auto r = std::make_unique<CCliForAccessor>();
    r->m_keyParam = idCliFor;
    // A failed open becomes E_FAIL, so both kinds of failure report through failure(); a success
    // code other than S_OK is taken as no such party.
    const HRESULT hr = FAILED(r->OpenRowset(s)) ? E_FAIL : r->MoveFirst();
    if (FAILED(hr))
        return r->failure();
    if (hr != S_OK)
        return std::optional<DocumentParty>();
    const auto text = [](const Column<QString>& c) { return c.isNull() ? QString() : c.value; };
    return std::optional<DocumentParty>(DocumentParty{text(r->m_RagSoc), text(r->m_Indirizzo), text(r->m_Comune),
                                                      text(r->m_Codice), text(r->m_PartIva), text(r->m_CodFisc)});
}

printing::Outcome StartPrintJob(PrintJob& job, QWidget* parent, bool preview, bool& askOptions)
{
    // Without a preview this is a plain print with no callback.
    if (!preview)
        return printing::print(job, parent);
    // askOptions drops to false only while the preview's own Print runs, and is set back to true
    // after that print and after the preview closes.
    const printing::Outcome o = printing::preview(job, parent, [&job, parent, &askOptions] {
        askOptions = false;
        const printing::Outcome printed = printing::print(job, parent);
        askOptions = true;
        return printed;
    });
    askOptions = true;
    return o;
}

QString PrintCurrency::money(const Money& printed) const
{
    return FormatCurrency(printed, decimals, symbol, decimalSep, groupSep);
}

QString PrintCurrency::number(double value, bool percent) const
{
    return FormatNumber(value, numDecimals, numDecimalSep, numGroupSep, percent);
}

bool AskPrintCurrency(bool documentHasCurrency, QWidget* parent, bool& baseCurrency)
{
    // baseCurrency is set before any return, so it is defined on every path; a cancelled dialog
    // leaves it true.
    baseCurrency = true;
    if (!documentHasCurrency)
        return true;
    CSceltaValuta dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Choice 1 means the document's own currency; any other choice keeps the base currency.
    baseCurrency = dlg.m_nChoice != 1;
    return true;
}

// ---- row paging ----

void RowPager::add(int lines)
{
    // A row takes at least one line and at most a whole page, so an overlong row gets a page of
    // its own instead of never fitting.
    lines = std::clamp(lines, 1, m_linesPerPage);
    if (m_pageStart.empty() || m_used + lines > m_linesPerPage) {
        m_pageStart.push_back(rowCount());
        m_used = 0;
    }
    m_firstLine.push_back(m_used);
    m_used += lines;
}

std::vector<RowPager::Placed> RowPager::page(int page) const
{
    std::vector<Placed> out;
    // A page outside 1 to pageCount gives no rows.
    if (page < 1 || page > pageCount())
        return out;
    const int first = m_pageStart[size_t(page - 1)];
    // The last page runs to the last row; any other page ends where the next page starts.
    const int end = page < pageCount() ? m_pageStart[size_t(page)] : rowCount();
    for (int r = first; r < end; ++r)
        out.push_back({r, m_firstLine[size_t(r)]});
    return out;
}

int RowsPrintJob::preparePrinting()
{
    // The pager is rebuilt each time, so preparing again does not add to the previous layout.
    m_pager = RowPager(layout().linesPerPage);
    // rowLines is asked only after collectRows, so it may read what was collected.
    const int rows = collectRows();
    for (int r = 0; r < rows; ++r)
        m_pager.add(rowLines(r));
    return m_pager.pageCount();
}

void RowsPrintJob::printPage(PageCanvas& canvas, int page, int pageCount)
{
    const Layout l = layout();
    printHeader(canvas, page, pageCount);
    for (const RowPager::Placed& p : m_pager.page(page))
        printRow(canvas, p.row, l.firstTop - l.lineStep * p.line);
    printFooter(canvas, page, pageCount);
}
