/*
 * Prints the registry in one of two forms: a list of parties, 38 to a page, or a situation report
 * that gives each party one or more pages of the items its movements hold in a period.
 * preparePrinting reads everything the pages need into m_list or m_situation and returns the page
 * count. printPage then only draws from those maps, using m_arrPages to find the party of each
 * situation page, and endPrinting drops them. CStampaAnaDialog collects the period and the
 * all-or-selected choice, and refuses a period shorter than one day.
 */
#include "AnaPrint.h"
#include "Format.h"
#include "MessageBox.h"
#include "PrintKit.h"
#include "QueryRecords.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <unordered_map>

namespace {
using page::Box;
using page::Font;

// Fonts by point size; kFont5 is the fallback for text too wide for its cell.
const Font kFont12 = Font::pt(12);
const Font kFont10 = Font::pt(10);
const Font kFont8 = Font::pt(8);
const Font kFont6 = Font::pt(6);
const Font kFont5 = Font::pt(5);
const Font kTitleFont = Font::bold(70);
const QColor kCustomer(38, 82, 0);
const QColor kOther(159, 0, 0);
constexpr int kCellFlags = page::WordWrap | page::EndEllipsis;

// A null column reads as an empty text, and a null or zero flag reads as false.
QString text(const Column<QString>& c) { return c.isNull() ? QString() : c.value; }
bool flag(const Column<std::int16_t>& c) { return !c.isNull() && c.value != 0; }

// A text at its place in the current font, or in 5 points wrapped into its
// cell when it is wider than the cell allows.
void drawFitted(PageCanvas& c, const QString& s, int left, int right, int top, int maxWidth)
{
    // The cell is 50 units tall, from top down to top - 50, and the text is centred in it
    // vertically.
    DrawFitted(c, Box{left, top, right, top - 50}, s, maxWidth, page::LeftText, kFont5, kCellFlags | page::VCenter);
}
}

int CAnaPrintJob::preparePrinting()
{
    // Earlier data is dropped first, so a job prepared again never mixes two runs.
    m_arrPages.clear();
    m_situation.clear();
    m_list.clear();
    // Every page's rows are read before the first is drawn: a read that
    // fails prints nothing (failed() tells why), never a page without its rows.
    m_failure.reset();
    // Any failure empties all three containers and reports zero pages.
    const auto failed = [this](const DbError& error) {
        m_failure = error;
        m_arrPages.clear();
        m_situation.clear();
        m_list.clear();
        return 0;
    };
    if (m_nPrintKind == Situazione) {
        const Fetched<std::unordered_map<int, int>> items = itemsPerParty();
        if (items.failed())
            return failed(items.error());
        // Pages follow the items the period's movements hold: a party whose
        // movements fall outside the period gets no page, and no page is blank.
        for (int id : m_parties) {
            const auto it = items->find(id);
            // Each party's pages are pushed one after another, which PrintSituazioneRows relies on
            // when it counts back to find a page's place within its party.
            const int pages = it == items->end() ? 0 : PageCount(it->second, kRowsPerPage);
            for (int p = 0; p < pages; ++p)
                m_arrPages.push_back(id);
        }
        // Read only after m_arrPages is filled, since readSituation takes its parties from it.
        Fetched<std::unordered_map<int, SituationParty>> situation = readSituation();
        if (situation.failed())
            return failed(situation.error());
        m_situation = std::move(situation).value();
        return int(m_arrPages.size());
    }
    Fetched<std::unordered_map<int, ListRow>> list = readList();
    if (list.failed())
        return failed(list.error());
    m_list = std::move(list).value();
    // The list needs no page plan: page n shows the m_parties entries from 38*(n-1) onward, looked
    // up in m_list.
    return PageCount(int(m_parties.size()), kRowsPerPage);
}

Fetched<std::unordered_map<int, int>> CAnaPrintJob::itemsPerParty() const
{
    // The items of every party are counted by one statement, as the report's
    // rows group them: one row per item that still exists. The server joins
    // the items at little cost; SQLite would look one up per row, so there
    // the items that rows name but that are gone (normally none) are found
    // first and left out by key.
    QString from =
        QStringLiteral("(Articoli INNER JOIN SottoMovimenti ON Articoli.IDArticolo = SottoMovimenti.IDArticolo) "
                       "INNER JOIN Movimenti ON SottoMovimenti.IDMovimento = Movimenti.IDMovimento "
                       "WHERE Movimenti.Data BETWEEN ? AND ?");
    if (m_session.dialect() == Dialect::SQLite) {
        // Only a help: when the gone items cannot be read, the join counts
        // the same items.
        QStringList gone;
        Command missing(m_session);
        if (missing.open(QStringLiteral(
                "SELECT d.IDArticolo FROM (SELECT DISTINCT IDArticolo FROM SottoMovimenti) d "
                "WHERE d.IDArticolo IS NOT NULL AND NOT EXISTS "
                "(SELECT 1 FROM Articoli WHERE Articoli.IDArticolo = d.IDArticolo)"))) {
            bool row = missing.moveFirst();
            // Collects at most 1001 ids; reaching 1001 means too many for a NOT IN list, so the
            // join text stays. Example: three gone items a, b, c add " AND
            // SottoMovimenti.IDArticolo NOT IN (a,b,c)".
            for (; row && gone.size() <= 1000; row = missing.moveNext())
                gone << QString::number(missing.intValue(1).value_or(0));
            // The join is also kept when the read stops with an error part way through.
            if (gone.size() <= 1000 && !missing.failed())
                from = QStringLiteral("Movimenti INNER JOIN SottoMovimenti ON "
                                      "SottoMovimenti.IDMovimento = Movimenti.IDMovimento "
                                      "WHERE Movimenti.Data BETWEEN ? AND ?")
                    + (gone.isEmpty() ? QString()
                                      : QStringLiteral(" AND SottoMovimenti.IDArticolo NOT IN (%1)")
                                            .arg(gone.join(u',')));
        }
    }
    std::unordered_map<int, int> items;
    Command count(m_session);
    // The two dates bind in order to the BETWEEN marks, so m_dtFrom and m_dtTo both belong to the
    // period.
    if (!count.open(QStringLiteral("SELECT Movimenti.IDCliFor, COUNT(DISTINCT SottoMovimenti.IDArticolo) FROM %1 "
                                   "GROUP BY Movimenti.IDCliFor").arg(from),
                    {m_dtFrom, m_dtTo}))
        return count.error();
    // Columns are numbered from 1; rows whose IDCliFor is null are left out, and a null count
    // reads as 0.
    for (bool row = count.moveFirst(); row; row = count.moveNext())
        if (const auto party = count.intValue(1))
            items[*party] = count.intValue(2).value_or(0);
    // A fetch that ends in an error is reported even after some rows were read.
    if (count.failed())
        return count.error();
    return items;
}

Fetched<std::unordered_map<int, CAnaPrintJob::SituationParty>> CAnaPrintJob::readSituation() const
{
    // The parties' rows, those of a group of parties by one statement, in page order.
    std::unordered_map<int, SituationParty> situation;
    // try_emplace succeeds only on a party's first page, so ids lists each party once in page
    // order; situation also starts with an empty entry for each party, which the groups then
    // overwrite.
    std::vector<int> ids;
    for (int id : m_arrPages)
        if (situation.try_emplace(id).second)
            ids.push_back(id);
    // Parties are read in groups of m_partiesPerRead, never fewer than 1. Example: 100 parties at
    // 64 a read make two reads, at first = 0 and first = 64; the second holds 36 ids and 28 zero
    // keys.
    for (size_t first = 0; first < ids.size(); first += size_t(std::max(1, m_partiesPerRead))) {
        Fetched<std::unordered_map<int, SituationParty>> group = readSituationGroup(ids, first);
        if (group.failed())
            return group.error();
        for (auto& [id, party] : group.value())
            situation[id] = std::move(party);
    }
    return situation;
}

// Only a preview sets the window title; printing to paper leaves it alone.
void CAnaPrintJob::beginPrinting(bool preview)
{
    if (preview && m_setTitle)
        m_setTitle(QStringLiteral("Print Preview - Vorna"));
}

void CAnaPrintJob::endPrinting(bool)
{
    // The read data is dropped and the registry title set back, whether or not a preview ran.
    m_arrPages.clear();
    m_situation.clear();
    m_list.clear();
    if (m_setTitle)
        m_setTitle(LoadString(IDS_TITLE_REGISTRY));
}

void CAnaPrintJob::printPage(PageCanvas& canvas, int page, int pageCount)
{
    // Pen and text colour are reset on every page, since list rows change the text colour.
    canvas.setPen(Qt::black, 1);
    canvas.setTextColor(Qt::black);
    if (m_nPrintKind == Situazione) {
        PrintSituazioneHeader(canvas, page);
        PrintSituazioneRows(canvas, page);
    } else {
        PrintListHeader(canvas);
        PrintListRows(canvas, page);
    }
    PrintPageFooter(canvas, page, pageCount);
}

void CAnaPrintJob::PrintPageFooter(PageCanvas& c, int page, int pageCount)
{
    c.setFont(kFont12);
    // Coordinates grow more negative down the page; the footer rule sits at -2650 with the page
    // text below it.
    c.drawLine(100, -2650, 1950, -2650);
    c.drawText(900, -2700, PageOfText(page, pageCount));
}

Fetched<std::unordered_map<int, CAnaPrintJob::SituationParty>>
CAnaPrintJob::readSituationGroup(const std::vector<int>& ids, size_t first) const
{
    // Always as many keys (0 names no party): one statement text for every read.
    const int perRead = std::max(1, m_partiesPerRead);
    SqlParams keys;
    std::unordered_map<int, SituationParty> group;
    // Example: perRead 3 with two ids left gives the keys id1, id2, 0 and the marks "?,?,?"; only
    // the listed ids get entries in group.
    for (int k = 0; k < perRead; ++k) {
        const bool listed = first + size_t(k) < ids.size();
        keys.push_back(listed ? ids[first + size_t(k)] : 0);
        if (listed)
            group.try_emplace(ids[first + size_t(k)]);
    }
    const QString marks = QStringLiteral("?,").repeated(perRead - 1) + u'?';

    Command who(m_session);
    if (!who.open(QStringLiteral("SELECT IDCliFor, RagSoc, Operaio, CliFor FROM CliFor WHERE IDCliFor IN (%1)").arg(marks),
                  keys))
        return who.error();
    for (bool row = who.moveFirst(); row; row = who.moveNext()) {
        // A row whose key is not one of this group's ids is skipped.
        const auto it = group.find(who.intValue(1).value_or(0));
        if (it == group.end())
            continue;
        SituationParty& p = it->second;
        p.found = true;
        // A null name is kept apart from an empty one, so the header can print "-" for it.
        p.ragSocNull = who.isNull(2);
        p.ragSoc = who.textValue(2).value_or(QString());
        p.operaio = who.intValue(3).value_or(0) != 0;
        p.cliFor = who.intValue(4).value_or(0) != 0;
    }
    if (who.failed())
        return who.error();

    // Each party's rows with everything they show, in the report's order: the
    // item, its category and unit, the quantity and what came back as returns.
    const bool pg = m_session.dialect() == Dialect::PostgreSQL;
    // The party keys come first, then the two dates, matching the IN marks that precede the
    // BETWEEN.
    SqlParams params = keys;
    params.push_back(m_dtFrom);
    params.push_back(m_dtTo);
    Command rows(m_session);
    // .arg with two texts fills %1 with the order and %2 with the key marks. On PostgreSQL,
    // descriptions sort by their lower-case form; elsewhere they sort as the database compares
    // them, with IDArticolo breaking ties.
    if (!rows.open(PlannedPerRun(QStringLiteral(
                       "SELECT Movimenti.IDCliFor, Articoli.IDArticolo, Articoli.Descrizione, SUM(SottoMovimenti.Qt) AS Totale, "
                       "Articoli.Matricola, Articoli.IDCategoria, Categorie.Categoria, Articoli.IDUM, UnMis.Sigla, "
                       "SUM(CASE WHEN Movimenti.Tipo = 2 THEN SottoMovimenti.Qt END) AS Resi "
                       "FROM (((Articoli INNER JOIN SottoMovimenti ON Articoli.IDArticolo = SottoMovimenti.IDArticolo) "
                       "INNER JOIN Movimenti ON SottoMovimenti.IDMovimento = Movimenti.IDMovimento) "
                       "LEFT JOIN Categorie ON Categorie.IDCategoria = Articoli.IDCategoria) "
                       "LEFT JOIN UnMis ON UnMis.IDUM = Articoli.IDUM "
                       "WHERE Movimenti.IDCliFor IN (%2) AND (Movimenti.Data BETWEEN ? AND ?) "
                       "GROUP BY Movimenti.IDCliFor, Articoli.Descrizione, Articoli.IDArticolo, Articoli.Matricola, "
                       "Articoli.IDCategoria, Categorie.Categoria, Articoli.IDUM, UnMis.Sigla "
                       "ORDER BY Movimenti.IDCliFor, %1")
                       .arg(pg ? QStringLiteral("lower(Articoli.Descrizione), Articoli.IDArticolo")
                               : QStringLiteral("Articoli.Descrizione, Articoli.IDArticolo"),
                            marks)),
                   params))
        return rows.error();
    for (bool row = rows.moveFirst(); row; row = rows.moveNext()) {
        // Rows come ordered by party, so each party's vector fills in report order.
        const auto it = group.find(rows.intValue(1).value_or(0));
        if (it == group.end())
            continue;
        SituationRow r;
        r.code = rows.textValue(5).value_or(QString());
        r.description = rows.textValue(3).value_or(QString());
        // An item without a category is "Standard"; one whose category is gone shows nothing.
        r.category = rows.isNull(6) ? QStringLiteral("Standard") : rows.textValue(7).value_or(QString());
        // A missing unit key, or a key whose UnMis row is gone, prints "XX.".
        r.unit = rows.isNull(8) || rows.isNull(9) ? QStringLiteral("XX.") : *rows.textValue(9);
        r.total = rows.doubleValue(4).value_or(0);
        // Resi is null when the item had no movement of type 2, and it then counts as 0.
        r.returns = rows.doubleValue(10).value_or(0);
        it->second.rows.push_back(std::move(r));
    }
    if (rows.failed())
        return rows.error();
    return group;
}

const CAnaPrintJob::SituationParty* CAnaPrintJob::situationParty(int page) const
{
    // page is 1-based; a page out of range, or a party with no read data, gives null.
    if (page < 1 || page > int(m_arrPages.size()))
        return nullptr;
    const auto it = m_situation.find(m_arrPages[size_t(page - 1)]);
    return it == m_situation.end() ? nullptr : &it->second;
}

void CAnaPrintJob::PrintSituazioneHeader(PageCanvas& c, int page)
{
    const SituationParty* party = situationParty(page);
    // A party whose CliFor row was not found gets neither a header nor rows.
    if (!party || !party->found)
        return;
    c.setFont(kTitleFont);
    QString title = QStringLiteral("Situation of ") + (party->ragSocNull ? QStringLiteral("-") : party->ragSoc);
    // CutPrintLine shortens the title with the limit 50 before it is centred in the title box.
    c.drawTextInBox(Box{100, -100, 1950, -170}, CutPrintLine(title, 50), page::CentredPlainLine);
    // This report always names the web site where the list names the tax number.
    PrintReportCompanyLines(c, TaxLineKind::WebSite);
    c.setFont(kFont12);
    // The worker flag wins over the customer flag; a party with neither is a supplier.
    const QString type = party->operaio ? QStringLiteral("Worker")
                         : party->cliFor ? QStringLiteral("Customer")
                                         : QStringLiteral("Supplier");
    c.drawText(1250, -300, QStringLiteral("Type: ") + type);
    c.drawText(1100, -350, QStringLiteral("From Date: %1").arg(FormatLongDate(m_dtFrom)));
    c.drawText(1100, -400, QStringLiteral("Until to Date: %1").arg(FormatLongDate(m_dtTo)));
    c.drawLine(100, -500, 1950, -500);
}

void CAnaPrintJob::PrintSituazioneRows(PageCanvas& c, int page)
{
    c.setFont(kFont10);
    c.drawText(100, -520, QStringLiteral("Code"));
    c.drawText(450, -520, QStringLiteral("Description"));
    c.drawText(1400, -520, QStringLiteral("Category"));
    c.drawText(1750, -520, QStringLiteral("Quantity"));
    // Column headings are drawn even when the party is missing, so the page keeps its frame.
    c.drawLine(100, -600, 1950, -600);
    const SituationParty* party = situationParty(page);
    if (!party || !party->found)
        return;
    // s: the pages of the same party before this one.
    int s = 0;
    // Example: pages [7,7,7,9] and page 3 give s = 2, because pages 1 and 2 also show party 7, so
    // rows 76 to 113 are drawn.
    for (int p = page - 2; p >= 0 && m_arrPages[size_t(p)] == m_arrPages[size_t(page - 1)]; --p)
        ++s;
    // Only customers that are not workers have their returns taken out.
    const bool customer = party->cliFor && !party->operaio;
    const size_t first = size_t(kRowsPerPage) * size_t(s);
    const size_t last = std::min(party->rows.size(), first + kRowsPerPage);
    for (size_t n = first; n < last; ++n) {
        const SituationRow& r = party->rows[n];
        // Each row is drawn 50 units below the previous one, starting at -600 for the page's first
        // row.
        const int top = -600 - 50 * int(n - first);
        c.setFont(kFont10);
        drawFitted(c, r.code, 100, 440, top, 340);
        drawFitted(c, r.description, 450, 1390, top, 940);
        drawFitted(c, r.category, 1400, 1740, top, 340);
        double qty = r.total;
        if (customer) {
            // What the customer sent back in the period was counted with the
            // sales; take it out twice to leave the net quantity sold.
            qty -= 2 * r.returns;
        }
        c.setFont(kFont8);
        // The unit and quantity share a narrower cell in 8 points.
        drawFitted(c, QStringLiteral("%1 %2").arg(r.unit, FormatNumber(qty)), 1750, 1970, top, 210);
        c.setFont(kFont10);
    }
}

void CAnaPrintJob::PrintListHeader(PageCanvas& c)
{
    // The list header prints today's date, not the period.
    PrintReportLetterhead(c, QStringLiteral("Business Register"));
    c.setFont(kFont12);
    c.drawText(1300, -250, QStringLiteral("Registry in Date"));
    c.drawText(1250, -300, FormatLongDate(DateTime::currentDateTime()));
    c.drawLine(100, -500, 1950, -500);
}

void CAnaPrintJob::PrintListRows(PageCanvas& c, int page)
{
    c.setFont(kFont10);
    const struct { int x; const char* text; } headings[] = {
        {100, "Code"}, {300, "Type"}, {400, "Name"}, {900, "Address"}, {1400, "Company Code"}, {1700, "VAT Reg No"}};
    for (const auto& h : headings)
        c.drawText(h.x, -520, QString::fromLatin1(h.text));
    c.drawLine(100, -600, 1950, -600);

    // Page n shows the m_parties entries from 38*(n-1) onward. A party without a read row is
    // skipped and the next one moves up, since k counts only drawn rows.
    const size_t first = size_t(kRowsPerPage) * size_t(page - 1);
    const size_t last = std::min(m_parties.size(), first + kRowsPerPage);
    // The page's text colour is saved so that each row's colour change is undone after the row.
    const QColor pageColor = c.textColor();
    int k = 0;
    for (size_t n = first; n < last; ++n) {
        const auto found = m_list.find(m_parties[n]);
        if (found == m_list.end())
            continue;
        const ListRow& r = found->second;
        const int top = -650 - 50 * k, bottom = top - 45;
        c.setTextColor(r.customer ? kCustomer : kOther);
        c.setFont(kFont6);
        c.drawTextInBox(Box{100, top, 290, bottom}, r.codice, kCellFlags);
        // "C" marks a customer and "V" any other party.
        c.drawTextInBox(Box{310, top, 390, bottom}, r.customer ? QStringLiteral("C") : QStringLiteral("V"), kCellFlags);
        // Name and address fall back to 5 points when wider than 470 units.
        DrawFitted(c, Box{410, top, 890, bottom}, r.ragSoc, 470, kCellFlags, kFont5, kCellFlags);
        QStringList parts;
        // Null address or city parts are left out of the joined text rather than adding a blank.
        if (r.hasIndirizzo)
            parts << r.indirizzo;
        if (r.hasComune)
            parts << r.comune;
        DrawFitted(c, Box{910, top, 1390, bottom}, parts.join(u' '), 470, kCellFlags, kFont5, kCellFlags);
        c.drawTextInBox(Box{1410, top, 1690, bottom}, r.codFisc, kCellFlags);
        c.drawTextInBox(Box{1710, top, 1970, bottom}, r.partIva, kCellFlags);
        c.setTextColor(pageColor);
        c.setFont(kFont10);
        ++k;
    }
}

Fetched<std::unordered_map<int, CAnaPrintJob::ListRow>> CAnaPrintJob::readList() const
{
    // Each page's parties in one statement, always of the same text: the
    // keys a page lacks are 0, which names no party.
    std::unordered_map<int, ListRow> list;
    CCliForAccessor r;
    // These columns are not selected, so the list reads only what it draws.
    for (const char* col : {"Web", "Notes", "Banca", "IBAN", "Sconto", "Operaio", "Telefono", "Cellulare", "EMail"})
        r.setColumnBound(col, false);
    QStringList marks;
    for (int k = 0; k < kRowsPerPage; ++k)
        marks << QStringLiteral("?");
    // There are always 38 marks: the first is bound through m_keyParam and the other 37 through
    // keys.
    const QString sql =
        QStringLiteral("SELECT %1 FROM CliFor WHERE IDCliFor IN (%2)").arg(r.selectList(), marks.join(QStringLiteral(", ")));
    for (size_t first = 0; first < m_parties.size(); first += kRowsPerPage) {
        const size_t last = std::min(m_parties.size(), first + kRowsPerPage);
        SqlParams keys;
        // Example: a last page of 5 parties binds m_parties[first] as the key parameter, then 4
        // more ids, then 33 zeros.
        for (size_t k = 1; k < size_t(kRowsPerPage); ++k)
            keys.push_back(first + k < last ? m_parties[first + k] : 0);
        r.m_keyParam = m_parties[first];
        if (FAILED(r.OpenRowset(m_session, sql, keys)))
            return Fetched<std::unordered_map<int, ListRow>>::failedNow();
        HRESULT hr = r.MoveFirst();
        for (; hr == S_OK; hr = r.MoveNext()) {
            ListRow row;
            row.codice = text(r.m_Codice);
            row.ragSoc = text(r.m_RagSoc);
            row.indirizzo = text(r.m_Indirizzo);
            row.comune = text(r.m_Comune);
            row.hasIndirizzo = !r.m_Indirizzo.isNull();
            row.hasComune = !r.m_Comune.isNull();
            row.codFisc = text(r.m_CodFisc);
            row.partIva = text(r.m_PartIva);
            row.customer = flag(r.m_CliFor);
            // Rows are keyed by their IDCliFor, so the printed order comes from m_parties, not
            // from the query.
            list[r.m_IDCliFor.valueOr(0)] = std::move(row);
        }
        // A fetch error ends the whole read with a failure.
        if (FAILED(hr))
            return Fetched<std::unordered_map<int, ListRow>>::failedNow();
    }
    return list;
}

// ---- CStampaAnaDialog ----

CStampaAnaDialog::CStampaAnaDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Settings"));
    const DateTime now = DateTime::currentDateTime();
    m_dtTo = now;
    // The period defaults to the last seven days, with both ends keeping the current time of day.
    m_dtFrom = now.addDays(-7);
    m_from = new QDateEdit(this);
    m_to = new QDateEdit(this);
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));
    }
    m_all = new QRadioButton(QStringLiteral("&Print all rows"), this);
    m_selected = new QRadioButton(QStringLiteral("P&rint only selected rows"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&From"), m_from);
    form->addRow(QStringLiteral("&To"), m_to);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStampaAnaDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStampaAnaDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_all);
    layout->addWidget(m_selected);
    layout->addWidget(buttons);
}

void CStampaAnaDialog::showEvent(QShowEvent* e)
{
    // Values the caller sets after construction reach the pickers on the first show only; later
    // shows keep what the user left.
    if (!m_initialised) {
        m_initialised = true;
        m_from->setDate(m_dtFrom.date());
        m_to->setDate(m_dtTo.date());
        (m_nPrintRows == 1 ? m_selected : m_all)->setChecked(true);
    }
    QDialog::showEvent(e);
}

void CStampaAnaDialog::accept()
{
    // The pickers keep the time of day the dialog started with.
    const DateTime from = DateTime::fromDate(m_from->date(), m_dtFrom.time());
    const DateTime to = DateTime::fromDate(m_to->date(), m_dtTo.time());
    const int rows = m_selected->isChecked() ? 1 : 0;
    // Equal ends get their own message before the day count is checked.
    if (from == to) {
        ShowMessage(QStringLiteral("The end date must be greater than the start date!"), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    const double diff = to.value() - from.value();
    const double half = 0.5 / 86400.0;
    // diff is nudged away from zero by half of 1/86400 and then truncated, so a difference a hair
    // below a whole number counts as that number. Anything under one whole unit, or negative, is
    // refused.
    const long days = long(diff < 0 ? diff - half : diff + half);
    if (days <= 0) {
        ShowMessage(QStringLiteral("The end date must be greater than at least one day of the start date!"),
                    MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // Members change only when both checks pass; a refusal keeps the dialog open with the previous
    // values.
    m_dtFrom = from;
    m_dtTo = to;
    m_nPrintRows = rows;
    QDialog::accept();
}
