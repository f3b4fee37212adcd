/*
 * Reads sale documents and movement lists from the database and draws the pages of the movement
 * list and the movement report. CollectDocument reads a movement's header, then its rows joined to
 * their items and units. It computes each row with ComputeRow and the whole with ComputeTotals,
 * then reads the party; any read that fails returns a Failed document rather than a partial one.
 * CollectList puts freshly read lines back into the caller's key order, and SumList gives the
 * totals that CListMovPrintJob keeps from setLines and prints in every footer. CRappMovPrintJob
 * draws its report on a fixed grid of seven columns.
 */
#include "MovimentiPrint.h"
#include "Format.h"
#include "MovimentoDoc.h"
#include "Strings.h"
#include "TableRecords.h"
#include <unordered_map>

namespace movimenti {
namespace {
// A NULL column and an empty one both become an empty string, so the document's texts cannot tell
// them apart.
QString text(const Column<QString>& c) { return c.isNull() ? QString() : c.value; }
}

Fetched<bool> HasOwnCurrency(const Session& s, int idMovimento)
{
    // A key of zero or below names no stored movement and is answered false without a query.
    if (idMovimento <= 0)
        return false;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT SimbVal FROM Movimenti WHERE IDMovimento = ?"), {idMovimento}))
        return c.error();
    // No row read: a failed step is returned as the error, while a movement that is not there is
    // simply false.
    if (!c.moveFirst())
        return c.failed() ? Fetched<bool>(c.error()) : false;
    // A SimbVal that is not NULL is what marks a currency of the movement's own.
    return !c.isNull(1);
}

namespace {
// The document part stays default-built; only the status and the database error are filled in.
CollectedDocument failedWith(const DbError& why)
{
    CollectedDocument d;
    d.status = CollectedDocument::Failed;
    d.error = why;
    return d;
}
}

CollectedDocument CollectDocument(const Session& s, int idMovimento, bool baseCurrency)
{
    if (idMovimento <= 0)
        return {CollectedDocument::NotASale, {}};
    auto head = std::make_unique<CMovimentiAccessor>();
    head->m_keyParam = idMovimento;
    if (FAILED(head->OpenRowset(s)))
        return failedWith(head->failure());
    const HRESULT found = head->MoveFirst();
    if (FAILED(found))
        return failedWith(head->failure());
    // Gone: no id, so that it is told apart from a load or a return.
    if (found != S_OK)
        return {CollectedDocument::NotASale, {}};
    // A load, a return or a NULL type comes back as NotASale with its id and its type, -1 for
    // NULL. Because the id is nonzero, Gone() tells this apart from a deleted movement.
    if (head->m_Tipo.isNull() || !IsSale(head->m_Tipo.value)) {
        CollectedDocument other{CollectedDocument::NotASale, {}};
        other.doc.id = idMovimento;
        other.doc.tipo = head->m_Tipo.valueOr(-1);
        return other;
    }
    CollectedDocument out;
    saledoc::Document& d = out.doc;
    d.id = idMovimento;
    d.tipo = head->m_Tipo.value;
    d.numero = text(head->m_Numero);
    if (!head->m_Data.isNull())
        d.data = head->m_Data.value;
    d.titolo = text(head->m_Titolo);
    d.condPag = text(head->m_CondPag);
    d.banca = text(head->m_Banca);
    d.iban = text(head->m_IBAN);
    d.causale = text(head->m_Causale);
    d.vettore = text(head->m_Vettore);
    d.aspetto = text(head->m_Aspetto);
    d.colli = text(head->m_Colli);
    d.peso = text(head->m_Peso);
    d.porto = text(head->m_Porto);
    d.riga1SX = text(head->m_Riga1SX);
    d.riga1DX = text(head->m_Riga1DX);
    d.riga2 = text(head->m_Riga2);
    d.riga3 = text(head->m_Riga3);
    d.riga4 = text(head->m_Riga4);
    d.riga1Min = text(head->m_Riga1Min);
    d.riga2Min = text(head->m_Riga2Min);
    d.riga3Min = text(head->m_Riga3Min);
    d.ragSocDiv = text(head->m_RagSocDiv);
    d.indirizzoDiv = text(head->m_IndirizzoDiv);
    d.comuneDiv = text(head->m_ComuneDiv);
    // Only a print in the movement's own currency sets d.currency; otherwise every row price below
    // goes through the default currency's convert.
    if (!baseCurrency)
        d.currency = PrintCurrencyOf(*head);
    // The party key is taken before reset() ends the header accessor, which happens before the
    // rows statement opens.
    const int idCliFor = head->m_IDCliFor.valueOr(0);
    head.reset();

    // The rows in their order, each with its item and the item's unit as they are now.
    Command c(s);
    if (!c.open(QStringLiteral(
                    "SELECT SottoMovimenti.Qt, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto, "
                    "SottoMovimenti.Notes, Articoli.IDArticolo, Articoli.Matricola, Articoli.Descrizione, "
                    "UnMis.IDUM, UnMis.Sigla FROM (SottoMovimenti LEFT JOIN Articoli ON Articoli.IDArticolo = "
                    "SottoMovimenti.IDArticolo) LEFT JOIN UnMis ON UnMis.IDUM = Articoli.IDUM "
                    "WHERE SottoMovimenti.IDMovimento = ? ORDER BY SottoMovimenti.IDSottoMovimento"),
                {idMovimento}))
        return failedWith(c.error());
    std::vector<MovRow> amounts;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        MovRow m;
        m.qt = c.doubleValue(1);
        const Money stored = c.moneyValue(2);
        // The stored price is converted before ComputeRow, so each row's net and total are in the
        // printed currency; a NULL price stays null.
        m.prezzo = stored.isNull() ? Money::null() : d.currency.convert(stored);
        m.iva = c.doubleValue(3);
        m.sconto = c.doubleValue(4);
        const RowAmounts a = ComputeRow(m);

        saledoc::Row r;
        // A row whose item was deleted has no joined IDArticolo, so it prints without a code or
        // product name.
        r.item = !c.isNull(6);
        r.code = c.textValue(7).value_or(QString());
        r.product = c.textValue(8).value_or(QString());
        // The unit counts as read only when a unit row was joined and the row has a quantity.
        r.unitRead = !c.isNull(9) && m.qt.has_value();
        r.sigla = c.textValue(10).value_or(QString());
        r.qt = m.qt;
        r.price = m.prezzo;
        // A missing discount prints as 0, while the amounts keep it unset for ComputeRow and
        // ComputeTotals.
        r.discount = m.sconto.value_or(0);
        r.vat = m.iva;
        r.net = a.net;
        r.total = a.total;
        r.notes = c.textValue(5);
        d.rows.push_back(std::move(r));
        amounts.push_back(std::move(m));
    }
    // Never a document printed with some of its rows.
    if (c.failed())
        return failedWith(c.error());
    if (d.rows.empty())
        return {CollectedDocument::NoRows, {}};
    // noTax holds when no row has a rate above zero. For example, rates {NULL, 0} give true, while
    // {0, 22} give false.
    d.noTax = std::none_of(amounts.begin(), amounts.end(), [](const MovRow& m) { return m.iva && *m.iva > 0; });
    const MovTotals t = ComputeTotals(amounts);
    d.goods = t.amount;
    d.discount = t.discount;
    d.amount = t.net;
    d.tax = t.tax;
    d.invoice = t.total;
    d.taxLines = saledoc::TaxSummary(d.rows);
    // A party read that fails fails the whole document, so no document is printed without its
    // party.
    const Fetched<std::optional<DocumentParty>> party = ReadDocumentParty(s, idCliFor);
    if (party.failed())
        return failedWith(party.error());
    d.party = *party;
    out.status = CollectedDocument::Ok;
    return out;
}

Fetched<std::vector<ListLine>> CollectList(const Session& s, const std::vector<int>& ids)
{
    Fetched<std::vector<ListLine>> fetched = ReadListLines(s, ids);
    if (fetched.failed())
        return fetched.error();
    std::vector<ListLine>& read = *fetched;
    // Maps each key read to its position in the result. For example, with ids {7, 3, 9}, where 9
    // has been deleted and the read returns 3 then 7, the lines come out as 7, 3.
    std::unordered_map<int, size_t> at;
    at.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        at.emplace(read[i].id, i);
    std::vector<ListLine> lines;
    lines.reserve(read.size());
    for (int id : ids)
        if (const auto it = at.find(id); it != at.end())
            lines.push_back(std::move(read[it->second]));
    return lines;
}

QString TipoText(int tipo)
{
    switch (tipo) {
    // Receipt is a fixed literal, while the other three types are loaded through LoadString.
    case Carico: return LoadString(IDS_MOV_LOAD);
    case Vendita: return LoadString(IDS_MOV_UNLOAD);
    case Reso: return LoadString(IDS_MOV_RETURN);
    case Ricevuta: return QStringLiteral("Receipt");
    default: return QString();
    }
}

ListTotals SumList(const std::vector<ListLine>& lines)
{
    ListTotals t;
    for (const ListLine& l : lines) {
        // Every line is counted, but one with a NULL total adds to no sum, and neither does one of
        // an unknown type. A sale with receipt is added to the unloads.
        ++t.count;
        if (l.totale.isNull())
            continue;
        switch (l.tipo) {
        case Carico: t.loads += l.totale; break;
        case Vendita:
        case Ricevuta: t.unloads += l.totale; break;
        case Reso: t.returns += l.totale; break;
        default: break;
        }
    }
    return t;
}

}

using page::Box;
using page::Font;

// ---- movement list ----

void CListMovPrintJob::setLines(std::vector<movimenti::ListLine> lines)
{
    // The totals are worked out once here, so that each page's footer reuses them instead of
    // summing again.
    m_lines = std::move(lines);
    m_totals = movimenti::SumList(m_lines);
}

void CListMovPrintJob::PrintListHeader(PageCanvas& c)
{
    PrintReportLetterhead(c, QStringLiteral("Movements List"));
    c.setFont(Font::pt(12));
    c.drawText(1300, -250, QStringLiteral("Movements in Date"));
    c.drawText(1250, -300, FormatLongDate(DateTime::currentDateTime()));
    c.drawLine(100, -500, 1950, -500);
    c.setFont(Font::pt(10));
    const std::pair<int, const char*> titles[] = {{100, "Date"},  {300, "Number"}, {600, "Type"},
                                                  {750, "Customer/Supplier"}, {1300, "Price"},
                                                  {1500, "Tax"},  {1700, "Total"}};
    for (const auto& [x, title] : titles)
        c.drawText(x, -520, QString::fromLatin1(title));
    c.drawLine(100, -600, 1950, -600);
}

void CListMovPrintJob::PrintListRow(PageCanvas& c, int row, int top)
{
    const movimenti::ListLine& l = m_lines[size_t(row)];
    c.setFont(Font::pt(8));
    if (l.data.isValid())
        c.drawText(100, top, FormatShortDate(l.data));
    // A number longer than 10 characters is cut to 10 and followed by "...", so "ABCDEFGHIJKL"
    // prints as "ABCDEFGHIJ...".
    c.drawText(300, top, l.numero.size() > 10 ? l.numero.left(10) + QStringLiteral("...") : l.numero);
    c.drawText(600, top, movimenti::TipoText(l.tipo));
    // The party wraps in a box 50 units high that ends at x 1290, just left of the Price column at
    // 1300.
    if (!l.cliFor.isEmpty())
        c.drawTextInBox({750, top, 1290, top - 50}, l.cliFor, page::AlignLeft | page::WordWrap);
    const std::pair<int, const Money*> amounts[] = {{1300, &l.prezzo}, {1500, &l.imposta}, {1700, &l.totale}};
    for (const auto& [x, amount] : amounts)
        if (!amount->isNull())
            c.drawText(x, top, FormatCurrency(*amount));
}

void CListMovPrintJob::PrintListFooter(PageCanvas& c, int page, int pageCount)
{
    c.setFont(Font::bold(40));
    c.drawLine(100, -2650, 1950, -2650);
    // These figures are of the whole list and are the same on every page. Profit is unloads less
    // loads and returns: loads 100, unloads 250 and returns 20 give 130.
    c.drawText(100, -2680, QStringLiteral("Movements: %1").arg(FormatInteger(m_totals.count)));
    c.drawText(450, -2680, QStringLiteral("Loads: %1").arg(FormatCurrency(m_totals.loads)));
    c.drawText(800, -2680, QStringLiteral("Unloads: %1").arg(FormatCurrency(m_totals.unloads)));
    c.drawText(1150, -2680, QStringLiteral("Returns: %1").arg(FormatCurrency(m_totals.returns)));
    c.drawText(1500, -2680, QStringLiteral("Profit: %1").arg(FormatCurrency(m_totals.profit())));
    c.setFont(Font::pt(10));
    c.drawTextInBox({50, -2750, 1980, -2850}, QStringLiteral("Page %1 of %2").arg(page).arg(pageCount),
                    page::CentredLine);
}

// ---- movement report ----

namespace {
// Indexed by options.group; a group outside 0 to 4 gets an empty heading.
const QString kGroupTitles[] = {QStringLiteral("Category"), QStringLiteral("Product"),
                                QStringLiteral("Customer/Supplier"), QStringLiteral("Ward"), QStringLiteral("Rack")};
// The seven columns of the report, across.
constexpr std::pair<int, int> kRappColumns[] = {{60, 490},    {510, 740},   {760, 990},  {1010, 1240},
                                                {1260, 1490}, {1510, 1740}, {1760, 1970}};
}

void CRappMovPrintJob::PrintRappMovHeader(PageCanvas& c)
{
    PrintReportLetterhead(c, QStringLiteral("Movements State"));
    c.setFont(Font::pt(12));
    c.drawText(1400, -250, QStringLiteral("Movements in Date"));
    c.drawText(1250, -300, QStringLiteral("From day %1").arg(FormatLongDate(m_report.options.start)));
    c.drawText(1250, -350, QStringLiteral("To day %1").arg(FormatLongDate(m_report.options.end)));
    c.drawLine(50, -500, 1980, -500);

    c.setFont(Font::bold(30));
    c.drawLine(50, -600, 1980, -600);
    // Eight rules bound the seven columns, running from the header line at -500 to the footer line
    // at -2650.
    for (int x : {50, 500, 750, 1000, 1250, 1500, 1750, 1980})
        c.drawLine(x, -500, x, -2650);
    const int group = m_report.options.group;
    const QString headings[] = {group >= 0 && group <= 4 ? kGroupTitles[group] : QString(),
                                QStringLiteral("Initial Stock"), QStringLiteral("Initial Value"),
                                QStringLiteral("Final Stock"),   QStringLiteral("Final Value"),
                                QStringLiteral("Eventful Amount"), QStringLiteral("Eventful Value")};
    for (int i = 0; i < 7; ++i)
        c.drawTextInBox({kRappColumns[i].first, -505, kRappColumns[i].second, -595}, headings[i], page::Caption);
}

void CRappMovPrintJob::PrintRappMovRow(PageCanvas& c, int row, int top)
{
    const movimenti::RappRow& r = m_report.rows[size_t(row)];
    // The unit text is set before the number, as r.unit followed by the formatted quantity.
    const auto qty = [&r](double q) { return r.unit + FormatNumber(q); };
    const QString texts[] = {r.name,
                             qty(r.qtyStart),
                             FormatCurrency(r.valueStart),
                             qty(r.qtyEnd),
                             FormatCurrency(r.valueEnd),
                             qty(r.qtyEnd - r.qtyStart),
                             FormatCurrency(r.valueEnd - r.valueStart)};
    c.setFont(Font::bold(30));
    for (int i = 0; i < 7; ++i)
        c.drawTextInBox({kRappColumns[i].first, top, kRappColumns[i].second, top - 50}, texts[i], page::LeftLine);
}

void CRappMovPrintJob::PrintRappMovFooter(PageCanvas& c, int page, int pageCount)
{
    c.setFont(Font::pt(10));
    c.drawLine(50, -2650, 1980, -2650);
    c.drawTextInBox({50, -2750, 1980, -2800}, QStringLiteral("Page %1 of %2").arg(page).arg(pageCount),
                    page::CentredLine);
    c.setFont(Font::pt(10, 700));
    // Both figures come from qtyChange and valueChange over the whole report, so they repeat
    // unchanged on every page.
    c.drawTextInBox({50, -2670, 1000, -2740},
                    QStringLiteral("Total Loaded: X.%1").arg(FormatNumber(m_report.qtyChange())), page::CentredLine);
    c.drawTextInBox({1050, -2670, 1980, -2740},
                    QStringLiteral("Total Earned: %1").arg(FormatCurrency(m_report.valueChange())), page::CentredLine);
}
