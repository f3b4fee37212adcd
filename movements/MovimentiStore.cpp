#include "MovimentiStore.h"
#include "BilledSales.h"
#include "DocumentNumber.h"
#include "DocumentStore.h"
#include "Format.h"
#include "ItemTotals.h"
#include "MovimentoStore.h"
#include "QueryRecords.h"
#include "TableRecords.h"
#include <algorithm>

namespace movimenti {
namespace {
bool pg(const Session& s) { return s.dialect() == Dialect::PostgreSQL; }
bool pg(Dialect d) { return d == Dialect::PostgreSQL; }

struct SortColumn {
    const char* name;
    bool text;
};
constexpr SortColumn kSortColumns[6] = {{"Data", false},   {"Numero", true},   {"CliFor", true},
                                        {"Prezzo", false}, {"Imposta", false}, {"Totale", false}};

const SortColumn* sortColumn(const QString& name)
{
    for (const SortColumn& c : kSortColumns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// A clause's words: its column and whether it sorts descending.
struct ParsedClause {
    const SortColumn* column = nullptr;
    bool descending = false;
};
ParsedClause parseClause(const QString& clause)
{
    ParsedClause p;
    QStringList rest;
    for (const QString& w : clause.split(u' ', Qt::SkipEmptyParts)) {
        if (w.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            p.descending = true;
        else if (w.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            rest << w;
    }
    p.column = sortColumn(rest.join(u' '));
    return p;
}

// A clause as the engine is to sort it: texts without regard to case (the
// file's text columns compare so already), NULLs as the smallest values.
QString renderClause(Dialect d, const ParsedClause& p)
{
    QString t = pg(d) && p.column->text ? QStringLiteral("lower(%1)").arg(QLatin1String(p.column->name))
                                        : QString::fromLatin1(p.column->name);
    if (p.descending)
        t += QStringLiteral(" DESC");
    if (pg(d))
        t += p.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return t;
}

const QString kListColumns = QStringLiteral(
    "IDMovimento, Data, Numero, CliFor, Tipo, Contabilizzato, Prezzo, Imposta, Totale");

ListLine lineFrom(const Command& c)
{
    ListLine l;
    l.id = c.intValue(1).value_or(0);
    l.data = c.dateValue(2);
    l.numero = c.textValue(3).value_or(QString());
    l.cliFor = c.textValue(4).value_or(QString());
    l.tipo = c.intValue(5).value_or(-1);
    if (const std::optional<int> paid = c.intValue(6))
        l.contabilizzato = *paid != 0;
    l.prezzo = c.moneyValue(7);
    l.imposta = c.moneyValue(8);
    l.totale = c.moneyValue(9);
    return l;
}

Fetched<QString> proposeForYear(const Session& s, int tipo, int year)
{
    return docnumber::Next(s, QStringLiteral("Movimenti"), QStringLiteral("Tipo = ?"), {tipo}, year);
}

// The party's name as the header stores it: empty for none or a party gone;
// a read that failed stores no header without it.
Fetched<QString> partyName(const Session& s, int idCliFor)
{
    if (idCliFor <= 0)
        return QString();
    Command c(s);
    if (!c.open(QStringLiteral("SELECT RagSoc FROM CliFor WHERE IDCliFor = ?"), {idCliFor}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<QString>(c.error()) : QString();
    return c.textValue(1).value_or(QString());
}

// The header's texts, in the order of the 21 document texts.
using TextMember = Column<QString> CMovimentiAccessor::*;
constexpr TextMember kDdtMembers[DdtCount] = {
    &CMovimentiAccessor::m_Causale,   &CMovimentiAccessor::m_Vettore,      &CMovimentiAccessor::m_Aspetto,
    &CMovimentiAccessor::m_Porto,     &CMovimentiAccessor::m_Colli,        &CMovimentiAccessor::m_Peso,
    &CMovimentiAccessor::m_Banca,     &CMovimentiAccessor::m_IBAN,         &CMovimentiAccessor::m_CondPag,
    &CMovimentiAccessor::m_Titolo,    &CMovimentiAccessor::m_Riga1SX,      &CMovimentiAccessor::m_Riga1DX,
    &CMovimentiAccessor::m_Riga2,     &CMovimentiAccessor::m_Riga3,        &CMovimentiAccessor::m_Riga4,
    &CMovimentiAccessor::m_Riga1Min,  &CMovimentiAccessor::m_Riga2Min,     &CMovimentiAccessor::m_Riga3Min,
    &CMovimentiAccessor::m_RagSocDiv, &CMovimentiAccessor::m_IndirizzoDiv, &CMovimentiAccessor::m_ComuneDiv,
};

// An empty text is stored NULL; one longer than its column (which the
// editor does not let through) is cut to it rather than refused by a server.
void setText(Column<QString>& c, const char* column, const QString& v)
{
    static const schema::TableDef* table = schema::table(QStringLiteral("Movimenti"));
    const schema::ColumnDef* def = table ? table->column(QString::fromLatin1(column)) : nullptr;
    SetTextOrNull(c, def && def->width > 0 ? v.left(def->width) : v);
}

void toRecord(const Header& h, const QString& cliFor, const MovTotals& t, CMovimentiAccessor& r)
{
    setText(r.m_Numero, "Numero", h.numero);
    h.data.isValid() ? r.m_Data.set(h.data) : r.m_Data.setNull();
    if (h.tipo != Ricevuta && h.idCliFor > 0)
        r.m_IDCliFor.set(h.idCliFor);
    else
        r.m_IDCliFor.setNull();
    r.m_Tipo.set(h.tipo);
    for (int i = 0; i < DdtCount; ++i) {
        const bool stored = h.allTexts || i <= DdtPeso;
        setText(r.*kDdtMembers[i], DdtColumn(i), stored ? h.ddt.value(i) : QString());
    }
    r.m_Contabilizzato.set(std::int16_t(h.contabilizzato ? 1 : 0));
    setText(r.m_CliFor, "CliFor", r.m_IDCliFor.isNull() ? QString() : cliFor);
    r.m_Prezzo.set(t.net);
    r.m_Imposta.set(t.tax);
    r.m_Totale.set(t.net + t.tax);
    WriteCurrencyColumns(r, h.currency, setText, true);
}

bool writeHeader(const Session& s, Header& h, const QString& cliFor, const MovTotals& t, QString& error)
{
    auto r = std::make_unique<CMovimentiAccessor>();
    r->m_keyParam = std::max(h.id, 0);
    if (FAILED(h.id > 0 ? r->OpenRowset(s) : r->OpenForInsert(s))) {
        error = r->lastError();
        return false;
    }
    if (h.id > 0) {
        const HRESULT found = r->MoveFirst();
        if (FAILED(found)) {
            error = r->lastError();
            return false;
        }
        if (found != S_OK) {
            error = QStringLiteral("The movement no longer exists.");
            return false;
        }
    }
    toRecord(h, cliFor, t, *r);
    if (h.id > 0) {
        if (FAILED(r->SetData())) {
            error = r->lastError();
            return false;
        }
        return true;
    }
    if (FAILED(r->Insert()) || FAILED(r->GetData(0)) || r->m_IDMovimento.isNull()) {
        error = r->lastError();
        return false;
    }
    h.id = r->m_IDMovimento.value;
    return true;
}

// Whether the movement exists and is stored as paid, its header locked on the
// server to the end of the transaction (SQLite lets one writer at a time
// anyway); nothing when the statement failed.
struct LockedHeader {
    bool exists = false;
    bool paid = false;
};
std::optional<LockedHeader> lockHeader(const Session& s, int id, QString& error)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?")
                    + (pg(s) ? QStringLiteral(" FOR UPDATE") : QString()),
                {id})) {
        error = c.lastError();
        return std::nullopt;
    }
    LockedHeader l;
    l.exists = c.moveFirst();
    if (c.failed()) {
        error = c.lastError();
        return std::nullopt;
    }
    l.paid = l.exists && c.intValue(1).value_or(0) != 0;
    return l;
}

bool writeHeaderTotals(const Session& s, int id, const MovTotals& t, QString& error)
{
    Command c(s);
    const bool ok = c.execute(QStringLiteral("UPDATE Movimenti SET Prezzo = ?, Imposta = ?, Totale = ? WHERE IDMovimento = ?"),
                              {MoneyOrNull(t.net), MoneyOrNull(t.tax), MoneyOrNull(t.net + t.tax), id});
    if (!ok)
        error = c.lastError();
    return ok;
}

// Loads and returns are payments out (DarAve 1), sales revenue (0).
int darAve(int tipo)
{
    return tipo == Carico || tipo == Reso ? 1 : 0;
}

// The journal entry follows the "Paid" box: cleared, the movement's entries
// go; kept ticked, an entry there takes the new date and totals; ticked now,
// one entry is written. A movement stored as paid without an entry (a sale
// the invoice import marked, data older than the journal) gets none when it
// is saved unchanged, and neither does a sale an invoice holds (held, asked
// before the header took the save's number, date and party): the invoice
// counts it, and the budget would count it twice.
bool writeJournal(const Session& s, const Header& h, bool isNew, bool wasPaid, bool held, const MovTotals& t,
                  QString& error)
{
    Command c(s);
    bool ok = true;
    if (!h.contabilizzato) {
        ok = isNew || c.execute(QStringLiteral("DELETE FROM PrimaNota WHERE IDMovimento = ?"), {h.id});
    } else {
        std::optional<int> first;
        if (!isNew) {
            if (!c.open(QStringLiteral("SELECT IDPrimaNota FROM PrimaNota WHERE IDMovimento = ? ORDER BY IDPrimaNota"),
                        {h.id})) {
                error = c.lastError();
                return false;
            }
            if (c.moveFirst())
                first = c.intValue(1);
            if (c.failed()) {
                error = c.lastError();
                return false;
            }
            c.close();
        }
        const SqlParam data = h.data.isValid() ? SqlParam(h.data) : SqlParam::null(schema::ColKind::DateTime);
        if (!first && !isNew) {
            if (wasPaid || held)
                return true;
        }
        if (first)
            ok = c.execute(QStringLiteral("UPDATE PrimaNota SET Data = ?, Importo = ?, Iva = ? WHERE IDPrimaNota = ?"),
                           {data, MoneyOrNull(t.net), MoneyOrNull(t.tax), *first});
        else
            ok = c.execute(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, Iva, DarAve) "
                                          "VALUES (?, ?, ?, ?, ?)"),
                           {data, h.id, MoneyOrNull(t.net), MoneyOrNull(t.tax), darAve(h.tipo)});
    }
    if (!ok)
        error = c.lastError();
    return ok;
}

// The stored totals of the items that still exist: those the rows read
// found (a row whose item is gone is read without it) and those the stored
// rows named when the editor opened (ItemsOf). The items' routine locks
// their rows on the server first, in key order, so that a save running at
// the same time for one of them waits and then sums the rows this one
// committed; the lock leaves the key alone, so the rows other users' editors
// hold of the items (docstore::HoldItem) do not stand in its way. No
// statement of its own comes first: the rows' items are held, and an item
// with movement rows is not deleted.
bool updateItemTotals(const Session& s, std::vector<int> existing, QString& error)
{
    std::sort(existing.begin(), existing.end());
    existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
    if (existing.empty())
        return true;
    return itemtotals::Update(s, existing, &error);
}

void say(const SaveMoment& moment, const char* what)
{
    if (moment)
        moment(what);
}
}

// ---- the list -----------------------------------------------------------------------------

Period YearPeriod(int year)
{
    return {DateTime(year, 1, 1), DateTime(year, 12, 31, 23, 59, 59)};
}

Period WholeListPeriod()
{
    return {DateTime(1900, 1, 1), DateTime(1900, 1, 1)};
}

QString SortClause(int column, bool ascending)
{
    if (column < 1 || column > 6)
        return {};
    const QString name = QString::fromLatin1(kSortColumns[column - 1].name);
    return ascending ? name : name + QStringLiteral(" DESC");
}

QString ClauseColumn(const QString& clause)
{
    const ParsedClause p = parseClause(clause);
    return p.column ? QString::fromLatin1(p.column->name) : QString();
}

ListOrder ChooseOrder(const QString& clause, QString& act, QString& data)
{
    ListOrder o{clause, {}};
    const QString column = ClauseColumn(clause);
    if (act.isEmpty()) {
        act = data = clause;
        return o;
    }
    // A new column keeps the one before as its second key.
    if (ClauseColumn(act) != column)
        data = act;
    act = clause;
    if (!ClauseColumn(data).isEmpty() && ClauseColumn(data) != column)
        o.secondary = data;
    return o;
}

QString ListSql(Dialect d, bool period, int typeFilter, const ListOrder& order)
{
    QString sql = QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE ");
    sql += period ? QStringLiteral("Data BETWEEN ? AND ?") : QStringLiteral("Data > ? AND Data > ?");
    switch (typeFilter) {
    case LoadsOnly: sql += QStringLiteral(" AND Tipo = 0"); break;
    case SalesOnly: sql += QStringLiteral(" AND (Tipo = 1 OR Tipo = 3)"); break;
    case ReturnsOnly: sql += QStringLiteral(" AND Tipo = 2"); break;
    default: break;
    }
    QStringList keys;
    const ParsedClause primary = parseClause(order.primary);
    if (primary.column) {
        keys << renderClause(d, primary);
        const ParsedClause second = parseClause(order.secondary);
        if (second.column && second.column != primary.column)
            keys << renderClause(d, second);
    }
    // Equal rows in the order they were written, the same on both engines.
    keys << (primary.descending ? QStringLiteral("IDMovimento DESC") : QStringLiteral("IDMovimento"));
    return sql + QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
}

Fetched<std::vector<int>> LoadIds(const Session& s, const QString& sql, const Period& params)
{
    return docstore::LoadKeys(s, sql, {params.begin, params.end});
}

Fetched<std::vector<ListLine>> ReadListLines(const Session& s, const std::vector<int>& ids)
{
    std::vector<ListLine> out;
    // A few hundred keys at a time, written in: one-off texts.
    constexpr size_t kChunk = 500;
    for (size_t first = 0; first < ids.size(); first += kChunk) {
        const std::vector<int> part(ids.begin() + long(first), ids.begin() + long(std::min(ids.size(), first + kChunk)));
        Command c(s);
        if (!c.open(QStringLiteral("SELECT %1 FROM Movimenti WHERE IDMovimento IN (%2)").arg(kListColumns, KeyList(part))))
            return c.error();
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            out.push_back(lineFrom(c));
        // No half-read list: a step refused ends it as a failure.
        if (c.failed())
            return c.error();
    }
    return out;
}

Fetched<std::optional<ListLine>> ReadListLine(const Session& s, int id)
{
    if (id <= 0)
        return std::optional<ListLine>();
    Command c(s);
    if (!c.open(QStringLiteral("SELECT %1 FROM Movimenti WHERE IDMovimento = ?").arg(kListColumns), {id}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<std::optional<ListLine>>(c.error()) : std::optional<ListLine>();
    return std::optional<ListLine>(lineFrom(c));
}

// ---- find -------------------------------------------------------------------------------

Fetched<std::optional<std::vector<int>>> FindByLongDate(const Session& s, const QString& lowerText)
{
    using Found = std::optional<std::vector<int>>;
    if (lowerText.isEmpty())
        return Found(std::vector<int>());
    // The list holds no movement dated before 1900 (its statement's bound).
    const DateTime floor(1900, 1, 1);
    Command span(s);
    if (!span.open(QStringLiteral("SELECT MIN(Data), MAX(Data) FROM Movimenti WHERE Data > ?"), {floor}))
        return span.error();
    if (!span.moveFirst()) {
        if (span.failed())
            return span.error();
        return Found(std::vector<int>());
    }
    if (!span.dateValue(1).isValid() || !span.dateValue(2).isValid())
        return Found(std::vector<int>());
    const QDate first = span.dateValue(1).date();
    const QDate last = span.dateValue(2).date();
    span.close();
    // A date typed far off (year 9999) would have every day of centuries
    // written out; beyond a century or so the caller compares the shown texts.
    constexpr qint64 kMaxDays = 40000;
    if (first.daysTo(last) > kMaxDays)
        return Found();
    // Runs of matching days, each [from, to) at midnight.
    std::vector<std::pair<QDate, QDate>> runs;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (!FormatLongDate(DateTime::fromDate(d)).toLower().contains(lowerText))
            continue;
        if (!runs.empty() && runs.back().second == d)
            runs.back().second = d.addDays(1);
        else
            runs.push_back({d, d.addDays(1)});
    }
    std::vector<int> ids;
    constexpr size_t kRunsPerStatement = 200;
    for (size_t i = 0; i < runs.size(); i += kRunsPerStatement) {
        QStringList ranges;
        SqlParams params{floor};
        for (size_t k = i; k < std::min(runs.size(), i + kRunsPerStatement); ++k) {
            params.push_back(DateTime::fromDate(runs[k].first));
            // No date is stored past the last day; after 9999-12-31 none can
            // be written at all, so a run reaching it has no upper bound.
            if (runs[k].second > last) {
                ranges << QStringLiteral("(Data >= ?)");
                continue;
            }
            ranges << QStringLiteral("(Data >= ? AND Data < ?)");
            params.push_back(DateTime::fromDate(runs[k].second));
        }
        const Fetched<std::vector<int>> part = docstore::LoadKeys(
            s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE Data > ? AND (%1)").arg(ranges.join(QStringLiteral(" OR "))),
            params);
        if (part.failed())
            return part.error();
        ids.insert(ids.end(), part->begin(), part->end());
    }
    return Found(std::move(ids));
}

Fetched<std::optional<std::vector<int>>> FindByNumber(const Session& s, const QString& lowerText)
{
    using Found = std::optional<std::vector<int>>;
    if (lowerText.isEmpty())
        return Found(std::vector<int>());
    // SQLite's LIKE knows the case of ASCII letters only, the server's lower()
    // that of its collation: other letters are left to the caller.
    for (QChar c : lowerText)
        if (c.unicode() > 0x7F)
            return Found();
    Fetched<std::vector<int>> ids = docstore::LoadKeys(
        s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE ") + LikeNoCase(s, QStringLiteral("Numero")),
        {u'%' + LikePrefixPattern(lowerText, false)});
    if (ids.failed())
        return ids.error();
    return Found(std::move(*ids));
}

// ---- numbering --------------------------------------------------------------------------

Fetched<QString> ProposeNumber(const Session& s, int tipo, const QDate& today)
{
    return proposeForYear(s, tipo, today.year());
}

// ---- saving -----------------------------------------------------------------------------

Fetched<std::optional<Header>> ReadHeader(const Session& s, int id)
{
    auto r = std::make_unique<CMovimentiAccessor>();
    r->m_keyParam = id;
    if (id <= 0)
        return std::optional<Header>();
    if (FAILED(r->OpenRowset(s)))
        return r->failure();
    const HRESULT found = r->MoveFirst();
    if (FAILED(found))
        return r->failure();
    if (found != S_OK)
        return std::optional<Header>();
    Header h;
    h.id = id;
    ReadHeadColumns(*r, h);
    for (int i = 0; i < DdtCount; ++i)
        h.ddt << (r.get()->*kDdtMembers[i]).valueOr(QString());
    if (!r->m_Contabilizzato.isNull()) h.contabilizzato = r->m_Contabilizzato.value != 0;
    return std::optional<Header>(std::move(h));
}

docstore::RowLock LockForEditor(const Session& s, int id)
{
    return docstore::LockAtOnce(
        s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDMovimento = ?") + docstore::ForUpdate(s), {id});
}

Fetched<std::vector<int>> RowIdsOf(const Session& s, int idMovimento)
{
    return docstore::RowKeysOf(s, kRows, idMovimento);
}

Fetched<std::vector<int>> ItemsOf(const Session& s, int idMovimento)
{
    return docstore::LoadKeys(s, QStringLiteral("SELECT DISTINCT s.IDArticolo FROM SottoMovimenti s "
                                                "INNER JOIN Articoli a ON a.IDArticolo = s.IDArticolo "
                                                "WHERE s.IDMovimento = ? ORDER BY s.IDArticolo"),
                              {idMovimento});
}

SaveResult WriteMovimento(const Session& s, Header& h, const std::vector<int>& righe,
                          const std::vector<int>& itemsBefore, const SaveMoment& moment)
{
    SaveResult out;
    // Outside a transaction its statements could not be undone together.
    if (!s.isTransactionActive()) {
        out.status = SaveResult::NoTransaction;
        return out;
    }
    const Header before = h;
    Savepoint sp(s);
    // A failed statement tells whether another connection held its lock; a
    // failure found by the program itself (no statement's) never is.
    const auto fail = [&](SaveResult::Status status, const QString& error,
                          const std::optional<DbError>& why = DbError::last()) {
        out.status = status;
        out.error = error;
        out.failure = why.value_or(DbError{DbFailure::None, {}});
        out.busy = out.failure.kind == DbFailure::Busy;
        out.stopped = out.failure.kind == DbFailure::Cancelled;
        sp.rollback();
        h = before;
        return out;
    };
    if (!sp.active())
        return fail(SaveResult::HeaderFailed, QStringLiteral("The save cannot set its savepoint."));

    QString error;
    const bool isNew = h.id <= 0;
    // An edit takes the header's lock before it reads anything: a save or a
    // delete of the movement under way elsewhere is waited for, and what it
    // committed is what this save then reads.
    bool wasPaid = false;
    if (!isNew) {
        const std::optional<LockedHeader> locked = lockHeader(s, h.id, error);
        if (!locked)
            return fail(SaveResult::HeaderFailed, error);
        if (!locked->exists) {
            out.gone = true;
            return fail(SaveResult::HeaderFailed, QStringLiteral("The movement no longer exists."), std::nullopt);
        }
        wasPaid = locked->paid;
    }
    // The party's row is held, and its name read, before anything is
    // written: a delete of the party under way is waited for, and one that
    // went through refuses the save. The editor's Save may have held it just
    // now and read its name by the same statement: that name is stored.
    const int idParty = h.tipo == Ricevuta ? 0 : h.idCliFor;
    QString party;
    if (h.heldPartyName && idParty > 0 && docstore::PartyHeld(s, idParty)) {
        party = *h.heldPartyName;
    } else {
        const Fetched<std::optional<QString>> holding = docstore::HoldPartyNamed(s, idParty);
        if (holding.failed())
            return fail(SaveResult::HeaderFailed, QStringLiteral("The customer or supplier cannot be read."),
                        holding.error());
        if (!*holding) {
            out.partyGone = true;
            return fail(SaveResult::HeaderFailed, QStringLiteral("The customer or supplier no longer exists."),
                        std::nullopt);
        }
        party = **holding;
    }
    // Loads, sales and returns are numbered; a receipt's number is its own.
    if (isNew && h.tipo >= Carico && h.tipo <= Reso) {
        const Fetched<docnumber::Claimed> claimed = docnumber::Claim(
            s, {QStringLiteral("Movimenti"), QStringLiteral("Tipo = ?"), {h.tipo}, h.tipo}, h.numero, h.proposedNumero);
        if (claimed.failed())
            return fail(SaveResult::HeaderFailed, claimed.error().reason, claimed.error());
        h.numero = claimed->numero;
        out.renumbered = claimed->renumbered;
    }

    const Fetched<std::vector<MovRow>> read = ReadRows(s, righe);
    if (read.failed())
        return fail(SaveResult::RowFailed, QStringLiteral("The rows cannot be read."), read.error());
    const std::vector<MovRow>& rows = *read;
    out.totals = ComputeTotals(rows);
    // The items the save touches, and those of them that exist.
    std::vector<int> existing;
    const auto touch = [&](int id, bool exists) {
        if (id <= 0)
            return;
        if (std::find(out.items.begin(), out.items.end(), id) == out.items.end())
            out.items.push_back(id);
        if (exists)
            existing.push_back(id);
    };
    for (const MovRow& r : rows)
        touch(r.idArticolo, r.shown);
    for (int id : itemsBefore)
        touch(id, true);

    // A row imported before the invoice note knows the sale by the number,
    // date and party stored now, which the header is about to overwrite.
    bool held = false;
    if (!isNew && !wasPaid && h.contabilizzato && h.tipo == Vendita) {
        const Fetched<bool> answer = billedsales::Held(s, h.id);
        if (answer.failed())
            return fail(SaveResult::JournalFailed, answer.error().reason, answer.error());
        held = *answer;
    }
    if (!writeHeader(s, h, party, out.totals, error))
        return fail(SaveResult::HeaderFailed, error);
    say(moment, "header");

    if (!rows.empty()) {
        std::vector<int> ids;
        for (const MovRow& r : rows)
            ids.push_back(r.id);
        QString linkError;
        const docstore::LinkResult linked = docstore::LinkRows(s, kRows, h.id, ids, &linkError);
        if (linked == docstore::LinkResult::Failed)
            return fail(SaveResult::RowFailed, linkError);
        if (linked == docstore::LinkResult::RowGone)
            return fail(SaveResult::RowFailed, QStringLiteral("A row of the movement no longer exists."), std::nullopt);
    }
    // The totals of the rows the movement holds now, also those another
    // user's edit linked to it since this editor read it.
    if (!isNew) {
        const Fetched<std::vector<int>> keys = docstore::RowKeysOf(s, kRows, h.id);
        if (keys.failed())
            return fail(SaveResult::RowFailed, QStringLiteral("The rows cannot be read."), keys.error());
        const Fetched<std::vector<MovRow>> stored = ReadRows(s, *keys);
        if (stored.failed())
            return fail(SaveResult::RowFailed, QStringLiteral("The rows cannot be read."), stored.error());
        const std::vector<MovRow>& all = *stored;
        const MovTotals t = ComputeTotals(all);
        if (!(t.net == out.totals.net && t.tax == out.totals.tax) && !writeHeaderTotals(s, h.id, t, error))
            return fail(SaveResult::HeaderFailed, error);
        out.totals = t;
        for (const MovRow& r : all)
            touch(r.idArticolo, r.shown);
    }
    say(moment, "rows");

    if (!writeJournal(s, h, isNew, wasPaid, held, out.totals, error))
        return fail(SaveResult::JournalFailed, error);
    say(moment, "journal");

    if (!updateItemTotals(s, std::move(existing), error))
        return fail(SaveResult::TotalsFailed, error);
    say(moment, "totals");

    if (!sp.release())
        return fail(SaveResult::TotalsFailed, s.lastError());
    out.status = SaveResult::Saved;
    out.id = h.id;
    out.numero = h.numero;
    return out;
}

SaveResult SaveMovimento(Session& s, TransactionGuard& guard, Header& h, const std::vector<int>& righe,
                         const std::vector<int>& itemsBefore, const SaveMoment& moment)
{
    SaveResult r = WriteMovimento(s, h, righe, itemsBefore, moment);
    if (!r.ok()) {
        if (!r.passes())
            guard.abort();
        return r;
    }
    say(moment, "commit");
    if (!guard.commit()) {
        r.status = SaveResult::CommitFailed;
        r.failure = DbError::last();
        r.busy = r.failure.kind == DbFailure::Busy;
        r.error = s.lastError();
        return r;
    }
    say(moment, "committed");
    return r;
}

Fetched<NewChecks> CheckBeforeNew(const Session& s, int tipo)
{
    // Whether a row exists is all that is asked, no count over every item,
    // and the three are asked by one statement. Flags are tested against 0:
    // a database that came from Access holds -1.
    const auto any = [](const char* from) {
        return QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM %1) THEN 1 ELSE 0 END").arg(QLatin1String(from));
    };
    Command c(s);
    if (!c.open(QStringLiteral("SELECT %1, %2, %3")
                    .arg(any("Articoli"), any("UnMis"),
                         any(tipo == Carico ? "CliFor WHERE CliFor = 0" : "CliFor WHERE CliFor <> 0"))))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? c.error() : DbError{DbFailure::Other, QStringLiteral("no row read")};
    return NewChecks{c.intValue(1).value_or(0) != 0, c.intValue(2).value_or(0) != 0, c.intValue(3).value_or(0) != 0};
}

// ---- deleting, recomputing ---------------------------------------------------------------

DeleteResult DeleteMovimenti(Session& s, const std::vector<int>& ids)
{
    DeleteResult out;
    TransactionGuard guard(s);
    if (!guard.ok()) {
        out.failure = DbError::last();
        out.busy = out.failure.kind == DbFailure::Busy;
        return out;
    }
    // Also inside a caller's transaction a failure leaves every movement whole.
    Savepoint sp(s);
    const auto fail = [&] {
        out.failure = DbError::last();
        out.busy = out.failure.kind == DbFailure::Busy;
        sp.rollback();
        guard.abort();
        out.deleted.clear();
        out.items.clear();
        out.parties.clear();
        return out;
    };
    std::vector<int> distinctItems;
    for (int id : ids) {
        if (id < 1)
            continue;
        // The header first, locked on the server as its editor locks it: a
        // save or delete under way elsewhere is waited for a moment, and
        // every row it linked is then read, rather than only the rows seen
        // before; a movement open in another user's editor is not deleted.
        const docstore::RowLock lock = LockForEditor(s, id);
        if (lock == docstore::RowLock::Missing)
            continue;   // gone already
        if (lock != docstore::RowLock::Taken) {
            DeleteResult refused = fail();
            refused.inUse = lock == docstore::RowLock::Held;
            refused.busy = false;
            return refused;
        }
        Command head(s);
        if (!head.open(QStringLiteral("SELECT Tipo, IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {id})
            || !head.moveFirst())
            return fail();
        const int tipo = head.intValue(1).value_or(-1);
        const int party = head.intValue(2).value_or(0);
        head.close();
        Command rows(s);
        if (!rows.open(QStringLiteral("SELECT IDArticolo FROM SottoMovimenti WHERE IDMovimento = ? "
                                      "ORDER BY IDSottoMovimento"),
                       {id}))
            return fail();
        for (bool row = rows.moveFirst(); row; row = rows.moveNext()) {
            if (const std::optional<int> item = rows.intValue(1)) {
                out.items.push_back(*item);
                if (std::find(distinctItems.begin(), distinctItems.end(), *item) == distinctItems.end())
                    distinctItems.push_back(*item);
            }
        }
        // Without every item its stored totals would keep the rows deleted.
        if (rows.failed())
            return fail();
        rows.close();
        if (!ReleaseMovementCodes(s, id, tipo))
            return fail();
        Command c(s);
        if (!c.execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDMovimento = ?"), {id})
            || !c.execute(QStringLiteral("DELETE FROM PrimaNota WHERE IDMovimento = ?"), {id})
            || !c.execute(QStringLiteral("DELETE FROM Movimenti WHERE IDMovimento = ?"), {id}))
            return fail();
        out.deleted.push_back(id);
        if (party > 0 && std::find(out.parties.begin(), out.parties.end(), party) == out.parties.end())
            out.parties.push_back(party);
    }
    QString error;
    if (!updateItemTotals(s, distinctItems, error) || !sp.release())
        return fail();
    if (!guard.commit()) {
        out.failure = DbError::last();
        out.busy = out.failure.kind == DbFailure::Busy;
        out.deleted.clear();
        out.items.clear();
        out.parties.clear();
        return out;
    }
    out.ok = true;
    return out;
}

Fetched<bool> RicalcolaMovimento(const Session& s, int id)
{
    if (id <= 0)
        return false;
    Command head(s);
    if (!head.open(QStringLiteral("SELECT IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {id}))
        return head.error();
    if (!head.moveFirst())
        return head.failed() ? Fetched<bool>(head.error()) : false;
    const std::optional<int> idCliFor = head.intValue(1);
    head.close();
    Command rows(s);
    if (!rows.open(QStringLiteral("SELECT Qt, Prezzo, Sconto, Iva FROM SottoMovimenti WHERE IDMovimento = ?"), {id}))
        return rows.error();
    std::vector<MovRow> all;
    for (bool row = rows.moveFirst(); row; row = rows.moveNext()) {
        MovRow r;
        r.qt = rows.doubleValue(1);
        r.prezzo = rows.moneyValue(2);
        r.sconto = rows.doubleValue(3);
        r.iva = rows.doubleValue(4);
        all.push_back(r);
    }
    // Totals of some rows would be wrong ones.
    if (rows.failed())
        return rows.error();
    rows.close();
    const MovTotals t = ComputeTotals(all);
    const auto positive = [](const Money& m) {
        // Not above zero is NULL; an invalid total stays invalid, which the statement refuses.
        return m.isValid() && !(m > Money()) ? SqlParam::null(schema::ColKind::Currency) : SqlParam(m);
    };
    const Fetched<QString> name = partyName(s, idCliFor.value_or(0));
    if (name.failed())
        return name.error();
    Command write(s);
    if (!write.execute(QStringLiteral("UPDATE Movimenti SET CliFor = ?, Prezzo = ?, Imposta = ?, Totale = ? "
                                      "WHERE IDMovimento = ?"),
                       {name->isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(name->left(100)),
                        positive(t.net), positive(t.tax), positive(t.total), id}))
        return write.error();
    return write.rowsAffected() == 1;
}

// ---- the rows pane -----------------------------------------------------------------------

Fetched<std::vector<PaneRow>> PaneRows(const Session& s, int idMovimento)
{
    std::vector<PaneRow> out;
    CRigheMovimentoAccessor r;
    r.m_paramIDMovimento = idMovimento;
    if (idMovimento <= 0)
        return out;
    if (FAILED(r.OpenRowset(s)))
        return r.failure();
    HRESULT hr = r.MoveFirst();
    for (; hr == S_OK; hr = r.MoveNext()) {
        PaneRow p;
        p.id = r.m_IDSottoMovimento.valueOr(0);
        p.descrizione = r.m_Descrizione.valueOr(QString());
        p.sigla = r.m_Sigla.valueOr(QString());
        if (!r.m_Qt.isNull()) p.qt = r.m_Qt.value;
        if (!r.m_Prezzo.isNull()) p.prezzo = r.m_Prezzo.value;
        if (!r.m_Sconto.isNull()) p.sconto = r.m_Sconto.value;
        if (!r.m_Iva.isNull()) p.iva = r.m_Iva.value;
        out.push_back(std::move(p));
    }
    // A pane keeps no half-read rows.
    if (FAILED(hr))
        return r.failure();
    return out;
}

}
