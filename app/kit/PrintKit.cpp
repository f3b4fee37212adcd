#include "PrintKit.h"
#include "CompanyLogo.h"
#include "Profile.h"
#include "ProfileKeys.h"

QString PageOfText(int page, int pageCount)
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
}

QString CutPrintLine(const QString& text, int limit)
{
    return text.size() > limit ? text.left(std::max(0, limit - 3)) + QStringLiteral("...") : text;
}

int PageCount(int rows, int perPage)
{
    if (rows <= 0 || perPage <= 0)
        return 0;
    return (rows + perPage - 1) / perPage;
}

bool DrawFitted(PageCanvas& c, const page::Box& box, const QString& text, double limit, int flags,
                const page::Font& smaller, int smallerFlags)
{
    if (c.textWidth(text) <= limit) {
        c.drawTextInBox(box, text, flags);
        return false;
    }
    const page::Font previous = c.font();
    c.setFont(smaller);
    c.drawTextInBox(box, text, smallerFlags);
    c.setFont(previous);
    return true;
}

// ---- company data and letterheads ----

CompanyData CompanyData::Load()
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
    d.taxLabel = az(keys::PIVA);
    d.taxNumber = az(keys::PartIva);
    return d;
}

CountryTaxLabels GetCountryTaxLabels(const QString& country)
{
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
    if (GetCountryTaxLabels(company.country).webSiteLine)
        return QStringLiteral("Web Site %1").arg(company.web);
    return QStringLiteral("%1 %2").arg(company.taxLabel, company.taxNumber);
}

QStringList ReportLetterheadLines(const CompanyData& company, TaxLineKind taxLine)
{
    const QString tax = taxLine == TaxLineKind::WebSite ? QStringLiteral("Web Site %1").arg(company.web)
                                                        : CompanyTaxLine(company);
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

// ---- row paging ----

void RowPager::add(int lines)
{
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
    if (page < 1 || page > pageCount())
        return out;
    const int first = m_pageStart[size_t(page - 1)];
    const int end = page < pageCount() ? m_pageStart[size_t(page)] : rowCount();
    for (int r = first; r < end; ++r)
        out.push_back({r, m_firstLine[size_t(r)]});
    return out;
}

int RowsPrintJob::preparePrinting()
{
    m_pager = RowPager(layout().linesPerPage);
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
