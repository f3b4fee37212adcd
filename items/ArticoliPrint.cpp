/*
 * Prints the items view's five reports: item list, item history, warehouse value, stickers and
 * price list, each for a fixed set of item keys. SetJob sets the kind and keys and drops all data
 * read before. gather reads that kind's data once and keeps it only when the whole read succeeded.
 * preparePrinting gathers when needed and gives the page count, and printPage draws each page from
 * header, rows and footer routines; page y coordinates are negative, growing downwards from the
 * top. CArticoliPrintCommands turns menu commands into an options dialog, a job and Run, which
 * gathers, warns, then previews or prints.
 */
#include "ArticoliPrint.h"
#include "AppContext.h"
#include "ArtStoricoDialog.h"
#include "BarCodeWnd.h"
#include "Barcode.h"
#include "CommandIds.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "MessageBox.h"
#include "PrintKit.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtGui/QGuiApplication>
#include <cstring>

using namespace artprint;

namespace {
using page::Box;
using page::Font;

const Font kFont12 = Font::pt(12);
const Font kFont10 = Font::pt(10);
const Font kFont9 = Font::pt(9);
const Font kFont8 = Font::pt(8);
const Font kFont6 = Font::pt(6);
// Light grey for the stickers' rounded outlines, so they guide cutting without dominating the
// print.
const QColor kOutline(196, 196, 196);

// A cell at its row: in 8 points at (x, top) when it fits the width limit,
// else in 6 points wrapped into the box down to right and top - 50.
void drawCell(PageCanvas& c, int x, int right, int top, double limit, const QString& text)
{
    // An empty cell draws nothing at all.
    if (text.isEmpty())
        return;
    // The box is one 50-unit row high, so wrapped 6-point text stays within its own row.
    DrawFitted(c, Box{x, top, right, top - 50}, text, limit, page::LeftText, kFont6, page::WrappedLeft);
}

QString quantityText(double q, const QString& unit)
{
    // Without a unit the number stands alone, with no trailing space.
    return unit.isEmpty() ? FormatNumber(q) : QStringLiteral("%1 %2").arg(FormatNumber(q), unit);
}

QString money(const Money& m)
{
    // A null amount is formatted as a default-constructed Money rather than passed on as null.
    return FormatCurrency(m.isNull() ? Money() : m);
}

// The job's rows of page p at perPage a page.
std::pair<size_t, size_t> pageSlice(size_t count, int page, int perPage)
{
    // Pages count from 1, and a page below 1 is treated as the first. With 95 rows at 40 a page,
    // page 3 gives rows 80 to 95; page 4 starts at 120, clamped to 95, so its slice is empty.
    const size_t first = size_t(std::max(0, page - 1)) * size_t(perPage);
    return {std::min(first, count), std::min(first + size_t(perPage), count)};
}
}

void CArticoliPrintJob::SetJob(int kind, std::vector<int> ids)
{
    // Every collected result, the sticker warnings and the failure flag are dropped, so the next
    // preparePrinting reads this job afresh.
    m_nPrintKind = kind;
    m_items = JobItems(std::move(ids));
    m_bGathered = false;
    m_list.clear();
    m_values = {};
    m_stickers.clear();
    m_prices.clear();
    m_history = {};
    m_unencodable.clear();
    m_bFailed = false;
}

void CArticoliPrintJob::gather()
{
    // The print time is read at each gather and shown in the list and value headers.
    m_dtPrinted = DateTime::currentDateTime();
    // The country's tax word titles a column of the value report and one of its totals.
    m_strTaxWord = GetCountryTaxLabels(CompanyData::Load().country).rowsColumn;
    // What was read stays only when all of it was read.
    const auto take = [this](auto&& read, auto& into) {
        if (read.ok()) {
            into = std::move(*read);
        } else {
            m_bFailed = true;
            m_failure = read.error();
        }
    };
    m_bFailed = false;
    m_failure.reset();
    switch (m_nPrintKind) {
    case Lista: take(CollectList(m_session, m_items), m_list); break;
    case Storico:
        take(CollectHistory(m_session, m_items, {m_dtHistoryFrom, m_dtHistoryTo, m_nHistoryTipo}), m_history);
        break;
    case Valori: take(CollectValues(m_session, m_items), m_values); break;
    case Etichette:
        take(CollectStickers(m_session, m_items), m_stickers);
        // Only Code 39 barcodes are checked; each one with characters Code 39 cannot encode is
        // listed for Run's warning, and its stickers are drawn without bars.
        for (const Sticker& s : m_stickers)
            if (GetBarcodeType(s.barcode) == BARCODE_CODE39)
                if (const QString bad = Code39Unencodable(s.barcode); !bad.isEmpty())
                    m_unencodable << QStringLiteral("%1: %2").arg(s.barcode, bad);
        break;
    case Prezzi: take(CollectPrices(m_session, m_items), m_prices); break;
    // An unknown kind reads nothing and counts as gathered, so preparePrinting then returns 0.
    default: break;
    }
    // A failed read is tried again by the next print.
    m_bGathered = !m_bFailed;
}

QString CArticoliPrintJob::listQuantity(double q, const std::optional<QString>& unit)
{
    // Formatted numbers are cached by the double's exact bits, so each distinct quantity is
    // formatted once per print; 0.0 and -0.0 have different bits and get separate entries.
    quint64 bits;
    std::memcpy(&bits, &q, sizeof bits);
    auto it = m_numbers.constFind(bits);
    if (it == m_numbers.cend()) {
        // Past 100,000 distinct values the cache is emptied rather than grown further.
        if (m_numbers.size() > 100000)
            m_numbers.clear();
        it = m_numbers.insert(bits, FormatNumber(q));
    }
    return unit ? QStringLiteral("%1 %2").arg(*it, *unit) : *it;
}

int CArticoliPrintJob::preparePrinting()
{
    // The number cache starts empty for each print, so each print formats its quantities anew.
    m_numbers.clear();
    if (!m_bGathered)
        gather();
    // A failed read gives no pages at all, never a partial report.
    if (m_bFailed)
        return 0;
    switch (m_nPrintKind) {
    // List and price pages hold kListRows rows, value pages kValueRows; history pages are laid out
    // by the read itself, and each sticker fills one page.
    case Lista: return PageCount(int(m_list.size()), kListRows);
    case Storico: return int(m_history.pages.size());
    case Valori: return PageCount(int(m_values.rows.size()), kValueRows);
    case Etichette: return int(m_stickers.size());
    case Prezzi: return PageCount(int(m_prices.size()), kListRows);
    default: return 0;
    }
}

void CArticoliPrintJob::beginPrinting(bool preview)
{
    // Only a preview changes the window title; endPrinting puts m_strViewTitle back after either a
    // preview or a print.
    if (preview && m_setTitle)
        m_setTitle(QStringLiteral("Print Preview - Vorna"));
}

void CArticoliPrintJob::endPrinting(bool)
{
    if (m_setTitle)
        m_setTitle(m_strViewTitle);
}

void CArticoliPrintJob::printPage(PageCanvas& c, int page, int pageCount)
{
    // Pen and text colour are reset at every page, since sticker pages leave them changed.
    c.setPen(Qt::black, 1);
    c.setTextColor(Qt::black);
    switch (m_nPrintKind) {
    case Lista:
        PrintListHeader(c, false);
        PrintListRows(c, page);
        PrintPageFooter(c, page, pageCount);
        break;
    case Storico:
        PrintStoricoHeader(c, page);
        PrintStoricoRows(c, page);
        PrintStoricoFooter(c, page, pageCount);
        break;
    case Valori:
        PrintListHeader(c, true);
        PrintValoriRows(c, page);
        PrintPageFooter(c, page, pageCount);
        break;
    case Etichette: PrintEtichettePage(c, page); break;
    case Prezzi:
        PrintListHeader(c, false);
        PrintPrezziRows(c, page);
        PrintPageFooter(c, page, pageCount);
        break;
    default: break;
    }
}

// ---- item list and the shared header and footer ----

void CArticoliPrintJob::PrintListHeader(PageCanvas& c, bool valueTitle)
{
    // The value report shares this header and differs only in its title.
    PrintReportLetterhead(c, valueTitle ? QStringLiteral("Warehouse Value") : QStringLiteral("Warehouse Situation"));
    c.setFont(kFont12);
    c.drawText(1300, -250, QStringLiteral("Warehouse in Date"));
    c.drawText(1250, -300, FormatLongDate(m_dtPrinted));
    c.drawLine(100, -500, 1950, -500);
}

void CArticoliPrintJob::PrintListRows(PageCanvas& c, int page)
{
    c.setFont(kFont10);
    // Title x positions match the left edges of the cells that PrintListRows draws below them.
    const struct { int x; const char* title; } titles[] = {{100, "Code"},    {300, "Description"}, {800, "Category"},
                                                          {1020, "Load"},   {1220, "Unload"},     {1420, "Return"},
                                                          {1620, "Stock"},  {1820, "Reorder"}};
    for (const auto& t : titles)
        c.drawText(t.x, -520, QString::fromLatin1(t.title));
    c.drawLine(100, -600, 1950, -600);

    c.setFont(kFont8);
    // n counts the page's rows from 1, so the first row's top is at -650, just below the rule at
    // -600.
    const auto [first, last] = pageSlice(m_list.size(), page, kListRows);
    int n = 1;
    for (size_t i = first; i < last; ++i, ++n) {
        const ListRow& r = m_list[i];
        const int top = -600 - 50 * n;
        drawCell(c, 100, 290, top, 190, r.code);
        drawCell(c, 300, 790, top, 490, r.description);
        drawCell(c, 800, 1010, top, 200, r.category);
        drawCell(c, 1020, 1210, top, 190, listQuantity(r.carichi, r.unit));
        drawCell(c, 1220, 1410, top, 190, listQuantity(r.scarichi, r.unit));
        drawCell(c, 1420, 1610, top, 190, listQuantity(r.resi, r.unit));
        drawCell(c, 1620, 1810, top, 190, listQuantity(r.giacenza, r.unit));
        // The last cell runs to 1967, slightly past the 1950 rule, to give the reorder figure
        // room.
        drawCell(c, 1820, 1967, top, 130, listQuantity(r.riordino, r.unit));
    }
}

void CArticoliPrintJob::PrintPageFooter(PageCanvas& c, int page, int pageCount)
{
    // The footer rule at -2650 closes the row area, whose rows start below -600.
    c.drawLine(100, -2650, 1950, -2650);
    c.setFont(kFont12);
    c.drawTextInBox(Box{50, -2700, 1980, -2800}, PageOfText(page, pageCount), page::Caption);
}

// ---- warehouse value ----

void CArticoliPrintJob::PrintValoriRows(PageCanvas& c, int page)
{
    c.setFont(kFont10);
    const struct { int x; QString title; } titles[] = {
        {100, QStringLiteral("Code")},      {300, QStringLiteral("Description")}, {800, QStringLiteral("Load")},
        {1000, QStringLiteral("Unload")},   {1200, QStringLiteral("Return")},     {1400, QStringLiteral("Discount")},
        {1600, m_strTaxWord},               {1800, QStringLiteral("Value")}};
    for (const auto& t : titles)
        c.drawText(t.x, -520, t.title);
    c.drawLine(100, -600, 1950, -600);

    c.setFont(kFont8);
    const auto [first, last] = pageSlice(m_values.rows.size(), page, kValueRows);
    int n = 1;
    for (size_t i = first; i < last; ++i, ++n) {
        const ValueRow& r = m_values.rows[i];
        const ValueFigures& f = r.figures;
        // Value rows start 30 units higher than list rows, the first one's top at -620.
        const int top = -570 - 50 * n;
        drawCell(c, 100, 290, top, 240, r.code);
        drawCell(c, 300, 790, top, 440, r.description);
        drawCell(c, 800, 990, top, 190, money(f.load));
        drawCell(c, 1000, 1190, top, 190, money(f.unload));
        drawCell(c, 1200, 1390, top, 190, money(f.returns));
        drawCell(c, 1400, 1590, top, 190, money(f.discount));
        drawCell(c, 1600, 1790, top, 190, money(f.tax));
        drawCell(c, 1800, 1967, top, 140, money(f.balance));
    }

    // The totals of every item of the job, on every page.
    const ValueFigures& t = m_values.totals;
    // The totals block fills -2550 to -2645, just above the footer rule at -2650, so rows must end
    // before -2550.
    c.drawLine(100, -2550, 1950, -2550);
    c.setFont(kFont10);
    c.drawTextInBox(Box{100, -2560, 1950, -2600},
                    QStringLiteral("Loads: %1 - Unloads: %2 - Returns: %3")
                        .arg(money(t.load), money(t.unload), money(t.returns)),
                    page::LeftTopLine);
    // Only the totals line carries the stock value; no row has a stock column.
    c.drawTextInBox(Box{100, -2605, 1950, -2645},
                    QStringLiteral("Discounts: %1 - %2: %3 - Stock: %4 - Warehouse Value: %5")
                        .arg(money(t.discount), m_strTaxWord, money(t.tax), money(t.balance), money(t.stock)),
                    page::LeftTopLine);
}

// ---- stickers ----

void CArticoliPrintJob::PrintEtichettePage(PageCanvas& c, int page)
{
    // A page outside the sticker list draws nothing.
    if (page < 1 || page > int(m_stickers.size()))
        return;
    const Sticker& s = m_stickers[size_t(page - 1)];
    const int kind = GetBarcodeType(s.barcode);
    // A barcode that is neither EAN nor encodable Code 39 still gets its code and description,
    // only without bars.
    const bool drawable = kind == BARCODE_EAN || (kind == BARCODE_CODE39 && Code39Unencodable(s.barcode).isEmpty());
    // Six rows of 450 units, each with two stickers, give twelve copies of the same sticker on a
    // page.
    for (int r = 0; r < 6; ++r) {
        const int top = -50 - 450 * r;
        for (int side = 0; side < 2; ++side) {
            // The right sticker sits 1000 units on, its outline 50 units narrower.
            const int dx = 1000 * side;
            c.setPen(kOutline, 1);
            // The left outline ends at 950 and the right one at 1900.
            c.drawRoundBox(Box{50 + dx, top, side ? 1900 : 950, top - 430}, 100, 100);
            c.setPen(Qt::black, 1);
            // Text stops 5 units inside each outline: at 945 on the left sticker and 1895 on the
            // right.
            const int right = 945 + 950 * side;
            c.setFont(kFont10);
            if (!s.code.isEmpty())
                c.drawTextInBox(Box{55 + dx, top - 5, right, top - 95}, s.code, page::CentredBottomLine);
            if (!s.description.isEmpty())
                c.drawTextInBox(Box{55 + dx, top - 105, right, top - 195}, s.description, page::CentredLines);
            if (!drawable)
                continue;
            c.setFont(kFont8);
            // EAN bars start 350 units into the sticker and Code 39 bars 250, leaving Code 39 the
            // wider box.
            if (kind == BARCODE_EAN)
                PrintEanBarcode(c, s.barcode, Box{350 + dx, top - 205, right, top - 380});
            else
                PrintCode39Barcode(c, s.barcode, Box{250 + dx, top - 205, right, top - 380});
        }
    }
}

void CArticoliPrintJob::PrintEanBarcode(PageCanvas& c, const QString& code, const Box& box)
{
    // The layout runs downwards from the page's top edge: distances are -y.
    barcode::Geometry g;
    g.left = box.left;
    g.barTop = -box.top;
    // Bars stop 40 units above the box bottom, guard bars reach 15 units lower, and the digits
    // fill the last 40 units.
    g.dataBottom = -(box.bottom + 40);
    g.guardBottom = -(box.bottom + 25);
    g.digitTop = -(box.bottom + 40);
    g.digitBottom = -box.bottom;
    // The leading digit sits in the 30 units left of the box, with bars shifted 2 units and a
    // 3-unit module.
    g.leadLeft = box.left - 30;
    g.leadRight = box.left;
    g.leftShift = 2;
    g.module = 3;
    DrawBarcode(c, barcode::LayOut(code, g), 0, 0);
}

void CArticoliPrintJob::PrintCode39Barcode(PageCanvas& c, const QString& code, const Box& box)
{
    barcode::Geometry g;
    g.left = box.left;
    g.barTop = -box.top;
    g.dataBottom = -(box.bottom + 40);
    g.textTop = -(box.bottom + 35);
    g.textBottom = -box.bottom;
    // Elements of 0.3 and 0.9 mm where the code fits its box; a longer code
    // gets thinner elements (never thinner than 0.1 mm, wide twice narrow).
    const int symbols = int(EncodeCode39Ext(code, true).size()) + 2;
    const std::pair<int, int> sizes[] = {{3, 9}, {2, 6}, {2, 5}, {1, 3}, {1, 2}};
    for (const auto& [narrow, wide] : sizes) {
        g.narrow = narrow;
        g.wide = wide;
        // Each symbol has three wide and six narrow elements, plus one narrow gap between symbols.
        // With 12 symbols at 3 and 9: 12 × 45 + 11 × 3 = 573. When no size fits, the last one, 1
        // and 2, is kept.
        if (symbols * (3 * wide + 6 * narrow) + (symbols - 1) * narrow <= box.width())
            break;
    }
    DrawBarcode(c, barcode::LayOut(code, g), 0, 0);
}

// ---- item history ----

void CArticoliPrintJob::PrintStoricoHeader(PageCanvas& c, int page)
{
    // Header, rows and footer each ignore a page outside the history's laid-out pages.
    if (page < 1 || page > int(m_history.pages.size()))
        return;
    const HistoryPage& p = m_history.pages[size_t(page - 1)];
    // A page names its item by index, so one item's movements can span several tabs.
    const HistoryItem& item = m_history.items[size_t(p.item)];
    c.setFont(Font::bold(70));
    c.drawTextInBox(Box{50, -100, 1950, -200},
                    item.description ? QStringLiteral("Historical of %1").arg(*item.description)
                                     : QStringLiteral("Historical Product not Found"),
                    page::CentredLine);
    PrintReportCompanyLines(c);
    c.setFont(kFont12);
    c.drawTextInBox(Box{1100, -250, 1950, -320}, QStringLiteral("From day %1").arg(FormatLongDate(m_dtHistoryFrom)),
                    page::CentredLine);
    c.drawTextInBox(Box{1100, -320, 1950, -390}, QStringLiteral("To day %1").arg(FormatLongDate(m_dtHistoryTo)),
                    page::CentredLine);
    // p.tab of p.tabs numbers this page among the item's own pages.
    c.drawTextInBox(Box{1100, -390, 1950, -450}, QStringLiteral("Tab number %1 of %2").arg(p.tab).arg(p.tabs),
                    page::CentredLine);
    c.drawLine(100, -500, 1950, -500);
}

void CArticoliPrintJob::PrintStoricoRows(PageCanvas& c, int page)
{
    if (page < 1 || page > int(m_history.pages.size()))
        return;
    c.setFont(kFont10);
    const struct { int x; const char* title; } titles[] = {{100, "Date"},      {350, "Registry"}, {850, "Type"},
                                                          {1050, "Quantity"}, {1300, "Price"},   {1550, "Value"},
                                                          {1750, "Total"}};
    for (const auto& t : titles)
        c.drawText(t.x, -520, QString::fromLatin1(t.title));
    c.drawLine(100, -580, 1950, -580);

    const HistoryPage& p = m_history.pages[size_t(page - 1)];
    // Every quantity on the page takes the unit of the page's item.
    const QString& unit = m_history.items[size_t(p.item)].unit;
    const QLocale locale = LocaleProvider::current();
    c.setFont(kFont8);
    int y = -600;
    for (const HistoryRow& r : p.rows) {
        // An invalid date leaves the cell blank; valid ones use the current locale's short format.
        c.drawText(100, y, r.data.isValid() ? locale.toString(r.data.date(), QLocale::ShortFormat) : QString());
        if (r.party) {
            QString who = *r.party;
            // C marks a customer and F anything else; when it is unknown which, no mark is added.
            if (r.customer)
                who += *r.customer ? QStringLiteral(" (C)") : QStringLiteral(" (F)");
            c.drawText(350, y, CutPrintLine(who, 40));
        }
        // Type 0 prints as Load and 2 as Return; any other value prints as Unload.
        c.drawText(850, y, r.tipo == 0   ? QStringLiteral("Load")
                           : r.tipo == 2 ? QStringLiteral("Return")
                                         : QStringLiteral("Unload"));
        // A missing quantity prints as 0, but no value is worked out for it.
        c.drawText(1050, y, quantityText(r.qt.value_or(0), unit));
        c.drawText(1300, y, money(r.prezzo));
        Money value, net, gross;
        // Value and total are worked out only with both a quantity and a price; otherwise they
        // print as default Money.
        if (r.qt && !r.prezzo.isNull()) {
            value = MultiplyCurrency(r.prezzo, *r.qt);
            // Valuate applies the row's discount and tax; only the gross result is printed here.
            Valuate(r.prezzo, *r.qt, r.sconto, r.iva, false, &net, &gross);
        }
        c.drawText(1550, y, money(value));
        c.drawText(1750, y, money(gross));
        y -= 50;
    }
}

void CArticoliPrintJob::PrintStoricoFooter(PageCanvas& c, int page, int pageCount)
{
    if (page < 1 || page > int(m_history.pages.size()))
        return;
    c.drawLine(100, -2550, 1950, -2550);
    c.setFont(kFont9);
    const struct { int x; const char* title; } titles[] = {{200, "Initial Stock"}, {450, "Initial Value"},
                                                          {700, "End Stock"},      {950, "End Value"},
                                                          {1200, "Sold"},          {1450, "Proceeds"},
                                                          {1700, "Profit"}};
    for (const auto& t : titles)
        c.drawText(t.x, -2580, QString::fromLatin1(t.title));
    c.setFont(kFont12);
    c.drawTextInBox(Box{50, -2800, 1980, -2900}, PageOfText(page, pageCount), page::CentredLine);

    const HistoryItem& item = m_history.items[size_t(m_history.pages[size_t(page - 1)].item)];
    const Summary& a = item.start;
    const Summary& b = item.end;
    c.setFont(Font::pt(9, 700));
    // Sold is start stock minus end stock, so 10 at the start and 4 at the end print 6. Proceeds
    // and profit are the gross and net differences, end minus start.
    const QString cells[] = {quantityText(a.stock, item.unit), money(a.gross),
                             quantityText(b.stock, item.unit), money(b.gross),
                             quantityText(a.stock - b.stock, item.unit), money(b.gross - a.gross),
                             money(b.net - a.net)};
    // Cell i is drawn under title i: seven titles, seven cells.
    for (size_t i = 0; i < std::size(cells); ++i)
        c.drawText(titles[i].x, -2660, cells[i]);
    c.drawLine(100, -2750, 1950, -2750);
}

// ---- price list ----

void CArticoliPrintJob::PrintPrezziRows(PageCanvas& c, int page)
{
    // Titles and cells have separate edges; the description cells start 10 units right of their
    // title.
    struct Column { int titleLeft, titleRight, left, right; double limit; const char* title; };
    static const Column columns[] = {
        {100, 290, 100, 290, 190, "Code"},
        {300, 690, 310, 690, 390, "Description"},
        {710, 910, 710, 890, 190, "Purchase Price"},
        {930, 1110, 930, 1110, 190, "Selling Price"},
        {1130, 1310, 1130, 1310, 190, "Average Purchase Price"},
        {1330, 1510, 1330, 1510, 190, "Average Selling Price"},
        {1530, 1710, 1530, 1710, 190, "Regular Supplier"},
        {1730, 1940, 1730, 1967, 190, "Best Supplier"},
    };
    c.setFont(kFont10);
    c.drawText(100, -520, QStringLiteral("Code"));
    c.drawText(300, -520, QStringLiteral("Description"));
    // The code and description titles, drawn above at 10 points, are skipped here.
    for (size_t k = 2; k < std::size(columns); ++k) {
        // A title that needs a third line at 8 points is drawn smaller, never cut.
        const Box box{columns[k].titleLeft, -520, columns[k].titleRight, -595};
        const QString title = QString::fromLatin1(columns[k].title);
        c.setFont(kFont8);
        // If the two lines at 8 points lose any word, the joined lines differ from the title, and
        // the title is drawn at 6 points instead.
        const std::vector<QString> lines = c.layoutLines(box, title, page::WrappedLeft);
        if (QStringList(lines.begin(), lines.end()).join(u' ') != title)
            c.setFont(kFont6);
        c.drawTextInBox(box, title, page::WrappedLeft);
    }
    c.setFont(kFont10);
    c.drawLine(100, -600, 1950, -600);

    c.setFont(kFont8);
    const auto [first, last] = pageSlice(m_prices.size(), page, kListRows);
    int n = 1;
    for (size_t i = first; i < last; ++i, ++n) {
        const PriceRow& r = m_prices[i];
        const int y = -600 - 50 * n;
        const QString cells[] = {r.code,           r.description,      money(r.purchase), money(r.selling),
                                 money(r.avgPurchase), money(r.avgSelling), r.regularSupplier, r.bestSupplier};
        for (size_t k = 0; k < std::size(columns); ++k) {
            const Column& col = columns[k];
            // A cell wider than its limit is wrapped at 6 points over the full row, then the font
            // goes back to 8 points. The code column draws at a point, the others in a box 5 units
            // in.
            if (c.textWidth(cells[k]) > col.limit) {
                c.setFont(kFont6);
                c.drawTextInBox(Box{col.left, y, col.right, y - 50}, cells[k], page::WrappedLeft);
                c.setFont(kFont8);
            } else if (k == 0) {
                c.drawText(col.left, y, cells[k]);
            } else {
                c.drawTextInBox(Box{col.left, y - 5, col.right, y - 45}, cells[k], page::WrappedLeft);
            }
        }
    }
}

// ---- commands ----

bool CArticoliPrintCommands::IsPrintCommand(int id)
{
    // These commands are what IsEnabled treats as print commands; any other id is never enabled
    // here.
    switch (id) {
    case ID_PREVIEW_LISTA: case ID_PRINT_LISTA: case ID_PREVIEW_STORICO: case ID_PRINT_STORICO:
    case ID_PREVIEW_VALORI: case ID_PRINT_VALORI: case ID_PREVIEW_ETICHETTA: case ID_PRINT_ETICHETTA:
    case ID_PREVIEW_PREZZI: case ID_PRINT_PREZZI: case ID_FILE_PRINT:
        return true;
    default:
        return false;
    }
}

bool CArticoliPrintCommands::IsEnabled(int id, bool rowSelected)
{
    switch (id) {
    // History and File Print stay enabled with no row selected; the other print commands need a
    // selection.
    case ID_PREVIEW_STORICO: case ID_PRINT_STORICO: case ID_FILE_PRINT:
        return true;
    default:
        return IsPrintCommand(id) && rowSelected;
    }
}

bool CArticoliPrintCommands::OnCommand(int id)
{
    switch (id) {
    case ID_PREVIEW_LISTA: OnPreview(CArticoliPrintJob::Lista, true); return true;
    case ID_PRINT_LISTA: OnPreview(CArticoliPrintJob::Lista, false); return true;
    case ID_PREVIEW_VALORI: OnPreview(CArticoliPrintJob::Valori, true); return true;
    case ID_PRINT_VALORI: OnPreview(CArticoliPrintJob::Valori, false); return true;
    case ID_PREVIEW_ETICHETTA: OnPreview(CArticoliPrintJob::Etichette, true); return true;
    case ID_PRINT_ETICHETTA: OnPreview(CArticoliPrintJob::Etichette, false); return true;
    case ID_PREVIEW_PREZZI: OnPreview(CArticoliPrintJob::Prezzi, true); return true;
    case ID_PRINT_PREZZI: OnPreview(CArticoliPrintJob::Prezzi, false); return true;
    case ID_PREVIEW_STORICO: OnStorico(true); return true;
    case ID_PRINT_STORICO: OnStorico(false); return true;
    case ID_FILE_PRINT:
        // The current job as gathered, without asking again.
        if (m_job.m_nPrintKind != CArticoliPrintJob::None) {
            m_bAskOptions = false;
            Run(false);
            m_bAskOptions = true;
        }
        return true;
    default:
        return false;
    }
}

void CArticoliPrintCommands::OnPreview(int kind, bool preview)
{
    // A missing callback counts as an empty list and gives the nothing-to-print warning.
    const std::vector<int> all = m_allItems ? m_allItems() : std::vector<int>();
    if (all.empty()) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Warning, MsgButtons::Ok, m_pParent);
        return;
    }
    const std::vector<int> selected = m_selectedItems ? m_selectedItems() : std::vector<int>();
    CStampaDialog dlg(m_pParent);
    // The dialog opens on choice 0, all items; the selection is offered only when something is
    // selected.
    dlg.m_nChoice = 0;
    dlg.m_bSelectionAllowed = !selected.empty();
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Choice 0 prints every item; any other choice prints the selection.
    m_bAllRows = dlg.m_nChoice == 0;
    m_job.setSession(App().m_session);
    // The job keeps its own copy of the keys: a reload of the list changes nothing printed.
    m_job.SetJob(kind, m_bAllRows ? all : selected);
    Run(preview);
}

void CArticoliPrintCommands::OnStorico(bool preview)
{
    const std::vector<int> all = m_allItems ? m_allItems() : std::vector<int>();
    if (all.empty()) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Warning, MsgButtons::Ok, m_pParent);
        return;
    }
    const std::vector<int> selected = m_selectedItems ? m_selectedItems() : std::vector<int>();
    CArtStoricoDialog dlg(m_pParent);
    dlg.m_bCanSelect = !selected.empty();
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_bAllRows = dlg.m_nRows == 0;
    // The range runs from 00:00:00 of the first day to 23:59:59 of the last, so the whole end day
    // is included.
    m_job.m_dtHistoryFrom = DateTime::fromDate(dlg.m_dtBegin.date(), QTime(0, 0, 0));
    m_job.m_dtHistoryTo = DateTime::fromDate(dlg.m_dtEnd.date(), QTime(23, 59, 59));
    m_job.m_nHistoryTipo = dlg.m_nTipo;
    m_job.setSession(App().m_session);
    m_job.SetJob(CArticoliPrintJob::Storico, m_bAllRows ? all : selected);
    Run(preview);
}

void CArticoliPrintCommands::Run(bool preview)
{
    // Gathering happens only when the job has not been gathered yet, so File Print after a
    // successful print reuses the data already read.
    if (!m_job.gathered()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_job.preparePrinting();
        QGuiApplication::restoreOverrideCursor();
        if (m_job.failed()) {
            // Never a short list or values without their movements.
            m_lastOutcome = {printing::Outcome::Failed, QString()};
            const QString usual = QStringLiteral("Unable to read the data to print!");
            ShowMessage(m_job.failure() ? m_job.failure()->text(usual) : usual, MsgIcon::Warning, MsgButtons::Ok,
                        m_pParent);
            return;
        }
        // The barcode warning comes only after a successful read, before the preview or print
        // starts.
        if (!m_job.m_unencodable.isEmpty())
            ShowMessage(QStringLiteral("These barcodes hold characters that Code 39 cannot encode, so their stickers "
                                       "are printed without bars:\n%1")
                            .arg(m_job.m_unencodable.join(u'\n')),
                        MsgIcon::Warning, MsgButtons::Ok, m_pParent);
    }
    if (preview)
        // The preview's Print button prints what it showed, asking only for the printer.
        m_lastOutcome = printing::preview(m_job, m_pParent, [this] { return printing::print(m_job, m_pParent); });
    else
        m_lastOutcome = printing::print(m_job, m_pParent);
    // A job whose items give no page (a history without movements) says so.
    if (m_lastOutcome.status == printing::Outcome::NothingToPrint)
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, m_pParent);
    // Every outcome goes to reportFailure, even when nothing failed.
    printing::reportFailure(m_lastOutcome, m_pParent);
}
