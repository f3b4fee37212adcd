#include "InvoiceStore.h"
#include "BilledSales.h"
#include "BulkStatement.h"
#include "DocumentNumber.h"
#include "DocumentStore.h"
#include "Format.h"
#include "QueryRecords.h"
#include "TableRecords.h"
#include <QtCore/QLocale>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <unordered_map>

namespace invoice {
namespace {
QString text(const Column<QString>& c) { return c.isNull() ? QString() : c.value; }
void setText(Column<QString>& c, const QString& v)
{
    if (v.isEmpty())
        c.setNull();
    else
        c.set(v);
}
std::optional<double> rate(const Column<double>& c)
{
    return c.isNull() ? std::nullopt : std::optional<double>(c.value);
}
void setRate(Column<double>& c, const std::optional<double>& v)
{
    if (v)
        c.set(*v);
    else
        c.setNull();
}
std::optional<double> rateAt(const Command& c, int ordinal)
{
    return c.isNull(ordinal) ? std::nullopt : c.doubleValue(ordinal);
}
std::optional<double> rateAt(const BulkStatement& b, int row, int column)
{
    return b.isNull(row, column) ? std::nullopt : std::optional<double>(b.real(row, column));
}
// Lists of keys go a thousand at a time into one statement, well within
// every engine's limits on parameters and statement length.
constexpr size_t kKeysPerStatement = 1000;
const docstore::RowTable kRowTable{"SottoFatture", "IDSottoFattura", "IDFattura"};

// The widths of the rows' texts: a longer text is cut, as a record cuts it.
int widthOf(const char* column)
{
    const schema::TableDef* rows = schema::table(QStringLiteral("SottoFatture"));
    const schema::ColumnDef* c = rows ? rows->column(QString::fromLatin1(column)) : nullptr;
    return c ? c->width : 0;
}
int descrizioneWidth()
{
    static const int width = widthOf("Descrizione");
    return width;
}
int notesWidth()
{
    static const int width = widthOf("Notes");
    return width;
}

// Flags are tested against 0: a database that came from Access holds -1.
const char* partyKindCondition(int kind)
{
    return kind == Sale ? "CliFor <> 0" : "CliFor = 0";
}

void fromRecord(const CSottoFattureAccessor& r, Row& row)
{
    row.id = r.m_IDSottoFattura.valueOr(0);
    row.idFattura = r.m_IDFattura.valueOr(0);
    row.descrizione = text(r.m_Descrizione);
    row.prezzo = r.m_Prezzo.isNull() ? Money::null() : r.m_Prezzo.value;
    row.iva = rate(r.m_Iva);
    row.inps = rate(r.m_Inps);
    row.ritAcc = rate(r.m_RitAcc);
    row.notes = text(r.m_Notes);
    row.idMovimento = r.m_IDMovimento.valueOr(0);
}

void toRecord(const Row& row, CSottoFattureAccessor& r)
{
    r.m_IDFattura.set(row.idFattura);
    setText(r.m_Descrizione, row.descrizione);
    r.m_Prezzo.set(row.prezzo);
    setRate(r.m_Iva, row.iva);
    setRate(r.m_Inps, row.inps);
    setRate(r.m_RitAcc, row.ritAcc);
    setText(r.m_Notes, row.notes);
    if (row.idMovimento > 0)
        r.m_IDMovimento.set(row.idMovimento);
    else
        r.m_IDMovimento.setNull();
}

void toRecord(const Head& h, CFattureAccessor& r)
{
    r.m_Numero.set(h.numero);
    r.m_Data.set(h.data);
    r.m_IDCliFor.set(h.idCliFor);
    r.m_Tipo.set(std::int16_t(h.tipo));
    setText(r.m_Banca, h.banca);
    setText(r.m_IBAN, h.iban);
    setText(r.m_CondPag, h.condPag);
    setText(r.m_Titolo, h.titolo);
    WriteCurrencyColumns(r, h.currency, [](Column<QString>& c, const char*, const QString& v) { setText(c, v); },
                         false);
}

std::unique_ptr<CSottoFattureAccessor> openRow(const Session& s, int id)
{
    auto r = std::make_unique<CSottoFattureAccessor>();
    r->m_keyParam = id;
    if (FAILED(r->OpenRowset(s)))
        return {};
    return r;
}

// Whether the invoice exists, its head locked on the server to the end of
// the transaction (SQLite lets one writer at a time anyway).
Fetched<bool> lockHead(const Session& s, int id)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDFattura FROM Fatture WHERE IDFattura = ?")
                    + (s.dialect() == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString()),
                {id}))
        return c.error();
    const bool found = c.moveFirst();
    if (c.failed())
        return c.error();
    return found;
}

// The statement parts that pick the invoices of a kind and period.
QString listWhere(int kind, const std::optional<Period>& period, SqlParams& params)
{
    QStringList conditions;
    if (period) {
        conditions << QStringLiteral("Fatture.Data BETWEEN ? AND ?");
        params.push_back(period->begin);
        params.push_back(period->end);
    }
    if (kind == Sale || kind == Purchase) {
        conditions << QStringLiteral("Fatture.Tipo = ?");
        params.push_back(kind);
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The invoices numbered together: those of one kind (sale or purchase).
docnumber::Kind numberingKind(int kind)
{
    return {QStringLiteral("Fatture"), QStringLiteral("Tipo = ?"), {kind}, 10 + kind};
}
}

Amounts& Amounts::operator+=(const Amounts& o)
{
    price += o.price;
    tax += o.tax;
    otherTax += o.otherTax;
    withholding += o.withholding;
    return *this;
}

Amounts RowAmounts(const Money& price, std::optional<double> iva, std::optional<double> inps,
                   std::optional<double> ritAcc)
{
    Amounts a;
    a.price = price.isValid() ? price : Money::fromUnits(0);
    if (inps)
        a.otherTax = MultiplyCurrency(a.price, *inps);
    const Money base = a.price + a.otherTax;
    if (iva)
        a.tax = MultiplyCurrency(base, *iva);
    if (ritAcc)
        a.withholding = MultiplyCurrency(base, *ritAcc);
    return a;
}

Period YearOf(int year)
{
    return {DateTime(year, 1, 1), DateTime(year, 12, 31, 23, 59, 59)};
}

Period PreviousMonth(const QDate& date)
{
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(-1);
    return {DateTime(first.year(), first.month(), 1),
            DateTime(first.year(), first.month(), first.daysInMonth(), 23, 59, 59)};
}

Fetched<QString> ProposeNumber(const Session& s, int kind, const QDate& today)
{
    const docnumber::Kind k = numberingKind(kind);
    return docnumber::Next(s, k.table, k.condition, k.params, today.year());
}

Fetched<std::vector<PartyEntry>> LoadParties(const Session& s, int kind)
{
    std::vector<PartyEntry> out;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDCliFor, RagSoc, Codice, Banca, IBAN FROM CliFor WHERE IDCliFor > 0 AND %1")
                    .arg(QLatin1String(partyKindCondition(kind)))))
        return c.error();
    for (bool on = c.moveFirst(); on; on = c.moveNext())
        out.push_back({c.intValue(1).value_or(0), c.textValue(2).value_or(QString()),
                       c.textValue(3).value_or(QString()), c.textValue(4).value_or(QString()),
                       c.textValue(5).value_or(QString())});
    if (c.failed())
        return c.error();
    // One order on both engines, whatever their collations.
    std::stable_sort(out.begin(), out.end(),
                     [](const PartyEntry& a, const PartyEntry& b) { return a.ragSoc.compare(b.ragSoc) < 0; });
    return out;
}

Fetched<std::optional<PartyEntry>> ReadParty(const Session& s, int id, bool hold)
{
    if (id <= 0)
        return std::optional<PartyEntry>();
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDCliFor, RagSoc, Codice, Banca, IBAN FROM CliFor WHERE IDCliFor = ?")
                    + (hold ? docstore::HoldingParty(s) : QString()),
                {id}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<std::optional<PartyEntry>>(c.error()) : std::optional<PartyEntry>();
    if (hold)
        docstore::NoteHeldParty(s, id);
    return std::optional<PartyEntry>(PartyEntry{id, c.textValue(2).value_or(QString()), c.textValue(3).value_or(QString()),
                                                c.textValue(4).value_or(QString()), c.textValue(5).value_or(QString())});
}

docstore::RowLock LockForEditor(const Session& s, int id)
{
    return docstore::LockAtOnce(s, QStringLiteral("SELECT IDFattura FROM Fatture WHERE IDFattura = ?") + docstore::ForUpdate(s),
                                {id});
}

Fetched<Opening> OpenForEditor(const Session& s, int id, Head& h, std::vector<int>& rowIds)
{
    rowIds.clear();
    switch (LockForEditor(s, id)) {
    case docstore::RowLock::Taken: break;
    case docstore::RowLock::Held: return Opening::InUse;
    // Deleted, or deleted by the other user the lock waited for.
    case docstore::RowLock::Missing: return Opening::Gone;
    case docstore::RowLock::Failed: return DbError::last();
    }
    // The head and only the keys of its rows (the editor reads the rows by
    // them as it loads), as one step.
    std::optional<DbError> failed;
    bool found = false;
    const bool read = RunReads(s, [&] {
        const Fetched<std::optional<Head>> head = ReadHead(s, id);
        if (head.failed()) {
            failed = head.error();
            return false;
        }
        if (!*head)
            return true;
        found = true;
        h = **head;
        const Fetched<std::vector<int>> keys = docstore::RowKeysOf(s, kRowTable, id);
        if (keys.failed()) {
            failed = keys.error();
            return false;
        }
        rowIds = *keys;
        return true;
    }, [](bool ok) { return ok; });
    // Never an editor without the invoice's rows.
    if (!read) {
        rowIds.clear();
        return failed ? *failed : DbError::last();
    }
    // Found gone under the lock: deleted by the user the lock waited for.
    return found ? Opening::Opened : Opening::Gone;
}

Fetched<std::optional<Head>> ReadHead(const Session& s, int id)
{
    if (id <= 0)
        return std::optional<Head>();
    auto r = std::make_unique<CFattureAccessor>();
    r->m_keyParam = id;
    if (FAILED(r->OpenRowset(s)))
        return r->failure();
    const HRESULT first = r->MoveFirst();
    if (FAILED(first))
        return r->failure();
    if (first != S_OK)
        return std::optional<Head>();
    Head h;
    h.id = id;
    ReadHeadColumns(*r, h);
    if (!r->m_Banca.isNull()) h.banca = r->m_Banca.value;
    if (!r->m_IBAN.isNull()) h.iban = r->m_IBAN.value;
    if (!r->m_CondPag.isNull()) h.condPag = r->m_CondPag.value;
    if (!r->m_Titolo.isNull()) h.titolo = r->m_Titolo.value;
    return std::optional<Head>(std::move(h));
}

Fetched<std::optional<Row>> ReadRow(const Session& s, int id)
{
    if (id <= 0)
        return std::optional<Row>();
    auto r = openRow(s, id);
    if (!r)
        return DbError::last();
    const HRESULT first = r->MoveFirst();
    if (FAILED(first))
        return r->failure();
    if (first != S_OK)
        return std::optional<Row>();
    Row row;
    fromRecord(*r, row);
    return std::optional<Row>(std::move(row));
}

Fetched<std::vector<Row>> RowsOf(const Session& s, int idFattura)
{
    std::vector<Row> out;
    auto r = std::make_unique<CSottoFattureAccessor>();
    r->m_keyParam = idFattura;
    if (FAILED(r->OpenRowset(s, QStringLiteral("SELECT * FROM SottoFatture WHERE IDFattura = ? ORDER BY IDSottoFattura"))))
        return r->failure();
    HRESULT hr = r->MoveFirst();
    for (; hr == S_OK; hr = r->MoveNext()) {
        Row row;
        fromRecord(*r, row);
        out.push_back(std::move(row));
    }
    if (FAILED(hr))
        return r->failure();
    return out;
}

Fetched<std::vector<Row>> RowsByKey(const Session& s, const std::vector<int>& ids)
{
    std::unordered_map<int, Row> found;
    for (size_t from = 0; from < ids.size(); from += kKeysPerStatement) {
        const std::span<const int> part =
            std::span(ids).subspan(from, std::min(kKeysPerStatement, ids.size() - from));
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDSottoFattura, IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc, Notes, "
                                   "IDMovimento FROM SottoFatture WHERE IDSottoFattura IN (%1)")
                        .arg(KeyList(part))))
            return c.error();
        for (bool on = c.moveFirst(); on; on = c.moveNext()) {
            Row r;
            r.id = c.intValue(1).value_or(0);
            r.idFattura = c.intValue(2).value_or(0);
            r.descrizione = c.textValue(3).value_or(QString());
            r.prezzo = c.isNull(4) ? Money::null() : c.moneyValue(4);
            r.iva = rateAt(c, 5);
            r.inps = rateAt(c, 6);
            r.ritAcc = rateAt(c, 7);
            r.notes = c.textValue(8).value_or(QString());
            r.idMovimento = c.intValue(9).value_or(0);
            found.emplace(r.id, std::move(r));
        }
        if (c.failed())
            return c.error();
    }
    std::vector<Row> out;
    out.reserve(found.size());
    for (int id : ids)
        if (const auto it = found.find(id); it != found.end())
            out.push_back(it->second);
    return out;
}

int InsertRow(const Session& s, const Row& row)
{
    // Written straight away, its key given back by the insert itself.
    Command c(s);
    if (!c.open(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc, Notes, "
                               "IDMovimento) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING IDSottoFattura"),
                {row.idFattura, TextOrNull(row.descrizione, descrizioneWidth()), MoneyOrNull(row.prezzo),
                 RealOrNull(row.iva), RealOrNull(row.inps), RealOrNull(row.ritAcc),
                 TextOrNull(row.notes, notesWidth()), KeyOrNull(row.idMovimento)})
        || !c.moveFirst())
        return 0;
    return c.intValue(1).value_or(0);
}

bool UpdateRow(const Session& s, const Row& row)
{
    auto r = openRow(s, row.id);
    if (row.id <= 0 || !r || r->MoveFirst() != S_OK)
        return false;
    toRecord(row, *r);
    return SUCCEEDED(r->SetData());
}

namespace {
// The sales the rows picked by `where` (one parameter, on SottoFatture r)
// hold: the sale a row keeps, else by its note or text.
Fetched<std::set<int>> salesOfRows(const Session& s, const QString& where, int key)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT r.Notes, r.Descrizione, f.IDCliFor, f.Tipo, r.IDMovimento FROM SottoFatture r "
                               "LEFT JOIN Fatture f ON f.IDFattura = r.IDFattura WHERE ")
                    + where,
                {key}))
        return c.error();
    std::vector<billedsales::HoldingRow> rows;
    for (bool on = c.moveFirst(); on; on = c.moveNext()) {
        const bool stored = !c.isNull(3);
        rows.push_back({c.textValue(1).value_or(QString()), c.textValue(2).value_or(QString()),
                        !stored ? 0 : c.intValue(4).value_or(Sale) == Sale ? c.intValue(3).value_or(0) : -1,
                        c.intValue(5).value_or(0)});
    }
    // A sale left out would keep its bill when its row goes.
    if (c.failed())
        return c.error();
    c.close();
    return billedsales::SalesHeldBy(s, rows);
}

bool releaseSales(const Session& s, const std::set<int>& sales)
{
    for (int sale : sales)
        if (!billedsales::Release(s, sale))
            return false;
    return true;
}
}

bool DeleteRow(const Session& s, int id)
{
    if (id <= 0)
        return false;
    // The row and the bill of its sale go together.
    return RunStep(s, [&] {
        const Fetched<std::set<int>> sales = salesOfRows(s, QStringLiteral("r.IDSottoFattura = ?"), id);
        if (sales.failed())
            return false;
        Command c(s);
        return c.execute(QStringLiteral("DELETE FROM SottoFatture WHERE IDSottoFattura = ?"), {id})
            && releaseSales(s, *sales);
    });
}

SaveResult SaveInvoice(const Session& s, Head& h, const std::vector<int>& rowIds)
{
    SaveResult out;
    const auto failed = [&out](const DbError& why, SaveResult::Status status = SaveResult::HeadFailed) {
        out.status = status;
        out.failure = why;
        return out;
    };
    // An edit waits for a delete of the invoice under way elsewhere, and then
    // finds it gone, rather than link rows to a deleted invoice.
    if (h.id > 0) {
        const Fetched<bool> exists = lockHead(s, h.id);
        if (exists.failed())
            return failed(exists.error());
        if (!*exists) {
            out.gone = true;
            return out;
        }
    }
    // The party's row is held before anything is written: a delete of the
    // party under way is waited for, and one that went through refuses the save.
    const Fetched<bool> held = docstore::HoldParty(s, h.idCliFor);
    if (held.failed())
        return failed(held.error());
    if (!*held) {
        out.partyGone = true;
        return out;
    }
    auto head = std::make_unique<CFattureAccessor>();
    head->m_keyParam = std::max(h.id, 0);
    const bool isNew = h.id <= 0;
    if (FAILED(isNew ? head->OpenForInsert(s) : head->OpenRowset(s)))
        return failed(head->failure());
    if (!isNew) {
        const HRESULT first = head->MoveFirst();
        if (FAILED(first))
            return failed(head->failure());
        // Locked above: not found now, it was deleted by the user the lock waited for.
        if (first != S_OK) {
            out.gone = true;
            return out;
        }
    }
    if (isNew) {
        const Fetched<docnumber::Claimed> claimed =
            docnumber::Claim(s, numberingKind(h.tipo), h.numero, h.proposedNumero);
        if (claimed.failed())
            return failed(claimed.error());
        h.numero = claimed->numero;
        out.renumbered = claimed->renumbered;
    }
    toRecord(h, *head);
    if (isNew) {
        if (FAILED(head->Insert()) || FAILED(head->GetData(0)) || head->m_IDFattura.isNull())
            return failed(DbError::last());
        h.id = head->m_IDFattura.value;
    } else if (FAILED(head->SetData())) {
        return failed(DbError::last());
    }
    head->Close();

    // Every listed row linked: a row deleted meanwhile is simply not found,
    // and rows that cannot be linked fail the save rather than leave the
    // invoice without them.
    std::vector<int> ids;
    for (int id : rowIds)
        if (id > 0)
            ids.push_back(id);
    if (docstore::LinkRows(s, kRowTable, h.id, ids) == docstore::LinkResult::Failed)
        return failed(DbError::last(), SaveResult::RowFailed);
    // The sums of every row the invoice now holds, read by one statement: of
    // a new one the rows just linked, of an edit also those another user's
    // edit linked since this editor read it.
    BulkStatement sums(s, QStringLiteral("SELECT Prezzo, Iva, Inps, RitAcc FROM SottoFatture WHERE IDFattura = ?"), true);
    QString error;
    if (!sums.exec({h.id}, &error))
        return failed(DbError::last(), SaveResult::RowFailed);
    for (int i = 0; i < sums.rowCount(); ++i)
        if (!sums.isNull(i, 0))
            out.sums += RowAmounts(sums.money(i, 0), rateAt(sums, i, 1), rateAt(sums, i, 2), rateAt(sums, i, 3));
    out.status = SaveResult::Saved;
    return out;
}

bool DeleteInvoice(Session& s, int id, bool* inUse)
{
    if (inUse)
        *inUse = false;
    if (id <= 0)
        return false;
    TransactionGuard guard(s);
    if (!guard.ok())
        return false;
    // The head first, as its editor locks it: a save under way elsewhere is
    // waited for a moment, and every row it linked is then deleted.
    const docstore::RowLock lock = LockForEditor(s, id);
    if (lock == docstore::RowLock::Held || lock == docstore::RowLock::Failed) {
        if (inUse)
            *inUse = lock == docstore::RowLock::Held;
        guard.abort();
        return false;
    }
    // Its sales go back to the import.
    const Fetched<std::set<int>> sales = salesOfRows(s, QStringLiteral("r.IDFattura = ?"), id);
    Command c(s);
    if (sales.failed() || !c.execute(QStringLiteral("DELETE FROM SottoFatture WHERE IDFattura = ?"), {id})
        || !c.execute(QStringLiteral("DELETE FROM Fatture WHERE IDFattura = ?"), {id}) || !releaseSales(s, *sales)) {
        guard.abort();
        return false;
    }
    return guard.commit();
}

QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data)
{
    return billedsales::ReferenceText(read, numero, data);
}

Fetched<std::vector<int>> UnbilledSales(const Session& s, int idCliFor, const Period& p)
{
    // The statement leaves out every sale a row keeps the key of; its keys
    // are read straight from the statement, a thousand sales or more.
    const CMovContabAccessor q;
    Command c(s);
    if (!c.open(q.defaultSql(s.dialect()), {idCliFor, 0, p.begin, p.end}))
        return c.error();
    std::vector<int> found;
    for (bool on = c.moveFirst(); on; on = c.moveNext())
        if (const std::optional<int> id = c.intValue(1))
            found.push_back(*id);
    if (c.failed())
        return c.error();
    c.close();
    // Rows made before keys were kept hold theirs by note or text.
    const Fetched<std::set<int>> held = billedsales::HeldByOldRows(s, idCliFor, found);
    if (held.failed())
        return held.error();
    std::vector<int> out;
    for (int id : found)
        if (held->count(id) == 0)
            out.push_back(id);
    return out;
}

namespace {
// A sale's row as billing reads it: price, quantity, discount and VAT rate,
// read from `first` on.
struct SaleRow {
    Money prezzo = Money::null();
    std::optional<double> qt, sconto, iva;
};
std::optional<double> numberAt(const Command& c, int ordinal)
{
    return c.isNull(ordinal) ? std::nullopt : std::optional<double>(c.doubleValue(ordinal).value_or(0));
}
SaleRow saleRowAt(const Command& c, int first)
{
    return {c.isNull(first) ? Money::null() : c.moneyValue(first), numberAt(c, first + 1), numberAt(c, first + 2),
            numberAt(c, first + 3)};
}
SaleRow saleRowAt(const BulkStatement& b, int row, int first)
{
    return {b.money(row, first), rateAt(b, row, first + 1), rateAt(b, row, first + 2), rateAt(b, row, first + 3)};
}

// The invoice rows that bill a sale, whichever way it is billed: one per VAT
// rate of its rows (rows without a rate count at 0), in ascending order of
// rate, each with the net amount of those rows in the company currency, the
// sale's reference and key and no note. A row's net amount counts in the
// document currency (`rate`): the price times the rate, times the quantity,
// less the discount. An amount beyond the money type stays invalid, so that
// the row is refused rather than stored as 0.
std::vector<Row> billingRows(int idMovimento, const QString& reference, const std::vector<SaleRow>& rows, double rate)
{
    const double r = rate > 0 ? rate : 1.0;
    std::map<double, Money> byRate;
    for (const SaleRow& row : rows) {
        Money amount = Money::fromUnits(0);
        if (!row.prezzo.isNull())
            amount = row.prezzo.isValid() ? MultiplyCurrency(row.prezzo, r) : Money::invalid();
        if (row.qt && amount.isValid())
            amount = MultiplyCurrency(amount, *row.qt);
        if (row.sconto && amount.isValid())
            amount -= MultiplyCurrency(amount, *row.sconto);
        byRate.try_emplace(row.iva.value_or(0.0), Money::fromUnits(0)).first->second += amount;
    }
    std::vector<Row> out;
    for (const auto& [iva, amount] : byRate) {
        Row row;
        row.descrizione = reference;
        row.prezzo = amount.isValid() ? DivideCurrency(amount, r) : Money::invalid();
        row.iva = iva;
        row.inps = 0.0;
        row.ritAcc = 0.0;
        row.idMovimento = idMovimento;
        out.push_back(std::move(row));
    }
    return out;
}

// The one wait of an import on the server, for the one statement that met
// another's lock: just before it runs, its lock timeout is set to the
// moment, and so is its statement timeout (a lock timeout counts each lock,
// and a statement of a thousand held sales would otherwise wait a moment
// for each); just after it, the connection's own are put back. Nothing else
// of the import has its waits shortened: once its locks are held, its
// writes wait as any write of the program does, for the brief locks of
// other users' ordinary work (two sessions inserting into one table wait
// for each other to extend it). Nothing on SQLite or outside a transaction.
class ImportMoment {
public:
    ImportMoment(const Session& s, int ms) : m_session(s), m_ms(std::max(ms, 1)) {}
    ~ImportMoment()
    {
        // Every path takes it back, or rolls back the savepoint it was given
        // under (undone): this is a safety net.
        if (m_given && m_session.isTransactionActive())
            takeBack();
    }
    ImportMoment(const ImportMoment&) = delete;
    ImportMoment& operator=(const ImportMoment&) = delete;

    // Before the statement.
    bool give()
    {
        if (m_session.dialect() != Dialect::PostgreSQL || !m_session.isTransactionActive())
            return true;
        if (!m_read) {
            Command own(m_session);
            // The statement timeout in milliseconds too: a shorter one of the
            // database's or the login's own stays the bound.
            // A setting not read (no row, or the statement refused) gives no moment.
            if (!own.open(QStringLiteral("SELECT current_setting('lock_timeout'), current_setting('statement_timeout'), "
                                         "CAST(setting AS BIGINT) FROM pg_settings WHERE name = 'statement_timeout'"))
                || !own.moveFirst())
                return false;
            m_lock = own.textValue(1).value_or(QStringLiteral("0"));
            m_statement = own.textValue(2).value_or(QStringLiteral("0"));
            m_statementMs = own.int64Value(3).value_or(0);
            m_read = true;
        }
        const QString moment = QStringLiteral("%1ms").arg(m_ms);
        m_given = set(moment, m_statementMs > 0 && m_statementMs < m_ms ? m_statement : moment);
        return m_given;
    }
    // After it.
    bool takeBack()
    {
        if (!m_given)
            return true;
        m_given = false;
        return set(m_lock, m_statement);
    }
    // The savepoint the moment was given under was rolled back, and took the
    // setting back with it.
    void undone() { m_given = false; }
    // The statement given the moment failed for it: a lock not had within
    // it, or the statement stopped by its timeout.
    static bool ranOut() { return LastFailureWasBusy() || LastFailure() == DbFailure::Cancelled; }

private:
    bool set(const QString& lock, const QString& statement)
    {
        return Command(m_session).open(QStringLiteral("SELECT set_config('lock_timeout', ?, true), "
                                                      "set_config('statement_timeout', ?, true)"),
                                       {lock, statement});
    }
    Session m_session;
    int m_ms;
    QString m_lock, m_statement;   // the connection's own
    qint64 m_statementMs = 0;
    bool m_read = false;
    bool m_given = false;
};

// The tables an import writes (the sales and the invoice rows), in the mode
// its writes take anyway: another program that holds either whole (LOCK
// TABLE, CREATE INDEX, REINDEX) is met here, at once or within the moment
// given, not by each statement in turn.
bool lockWrittenTables(const Session& s, bool wait)
{
    return Command(s).execute(QStringLiteral("LOCK TABLE Movimenti, SottoFatture IN ROW EXCLUSIVE MODE")
                              + (wait ? QString() : QStringLiteral(" NOWAIT")));
}

// The statement that failed just now was stopped by the server (a statement
// timeout, an administrator's cancel). Asked only where it was not the one
// given the import's moment, whose stop is that moment running out.
bool stoppedNow()
{
    return LastFailure() == DbFailure::Cancelled;
}

// Bills one sale (BillSale), its lock's brief wait set by the caller; with
// `noWait` a sale another user holds is named in use at once. With
// `moment`, the lock of the sale's header alone waits that moment, and
// nothing after it waits otherwise than it usually does.
BilledSale billOne(const Session& s, int idMovimento, double rate, const std::optional<SaleWanted>& wanted,
                   bool noWait = false, ImportMoment* moment = nullptr, int briefWaitMs = 0)
{
    BilledSale out;
    // The mark and the rows go together: a sale is never left billed without
    // its rows, nor its rows written for a sale left unbilled. One savepoint
    // for all of it, the lock's and its wait's too.
    Savepoint sp(s);
    bool marked = false;
    const auto fail = [&] {
        out.failed = true;
        out.busy = LastFailureWasBusy();
        out.stopped = LastFailure() == DbFailure::Cancelled;
        if (sp.active()) {
            sp.rollback();
            if (moment)
                moment->undone();
        } else {
            for (const Row& row : out.rows)
                DeleteRow(s, row.id);
            if (marked)
                Command(s).execute(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ?"),
                                   {idMovimento});
        }
        out.billed = false;
        out.rows.clear();
        return out;
    };
    // A sale not billed here keeps no lock: another user may go on editing it.
    const auto leave = [&] {
        if (sp.active()) {
            sp.rollback();
            if (moment)
                moment->undone();
        }
        return out;
    };
    // Set inside the savepoint: undone with it.
    QString usualWait;
    if (briefWaitMs > 0) {
        const Fetched<QString> usual = docstore::SetLockTimeout(s, briefWaitMs);
        if (usual.failed())
            return fail();
        usualWait = *usual;
    }

    // The sale's header first, locked on the server and read by the same
    // statement, and everything read after it and before the sale is marked:
    // another user's save of the sale under way is waited for a moment, and
    // what it committed is what is billed. A sale whose lock is not had by
    // then is open in another user's editor: it is left out, named, for an
    // import once that user has saved.
    {
        // Inside the savepoint: a lock not had takes the moment back with it.
        if (moment && !moment->give())
            return fail();
        Command head(s);
        docstore::RowLock lock = docstore::LockOn(
            head,
            QStringLiteral("SELECT Numero, Data, IDCliFor FROM Movimenti WHERE IDMovimento = ?") + docstore::ForUpdate(s)
                + (noWait && s.dialect() == Dialect::PostgreSQL ? QStringLiteral(" NOWAIT") : QString()),
            {idMovimento});
        // Stopped by the moment's own statement timeout: not had within it.
        if (moment && lock == docstore::RowLock::Failed && ImportMoment::ranOut())
            lock = docstore::RowLock::Held;
        if (moment && lock == docstore::RowLock::Taken && !moment->takeBack())
            return fail();
        if (lock == docstore::RowLock::Failed)
            return fail();
        if (lock == docstore::RowLock::Missing)   // deleted meanwhile: nothing to bill
            return leave();
        if (lock == docstore::RowLock::Held) {
            leave();
            out.inUse = true;
            // Under a savepoint of its own: a lock met by the read (no wait
            // left) spoils nothing of the caller's transaction.
            Savepoint named(s);
            Command name(s);
            // A name that cannot be read names the sale by the bare words.
            const bool read = named.active()
                && name.open(QStringLiteral("SELECT Numero, Data FROM Movimenti WHERE IDMovimento = ?"), {idMovimento})
                && name.moveFirst();
            out.name = billedsales::SaleName(read ? name.textValue(1) : std::nullopt,
                                             read ? name.dateValue(2) : DateTime::null());
            name.close();
            if (read)
                named.release();
            return out;
        }
        const std::optional<QString> numero = head.textValue(1);
        const DateTime data = head.dateValue(2);
        out.reference = ReferenceText(true, numero, data);
        out.name = billedsales::SaleName(numero, data);
        // Another user's edit may have given the sale another customer or
        // date since the import listed it: then it is not this bill's.
        if (wanted
            && (head.intValue(3).value_or(0) != wanted->idCliFor || !data.isValid() || data < wanted->period.begin
                || wanted->period.end < data))
            return leave();
    }
    std::vector<SaleRow> saleRows;
    {
        Command rows(s);
        if (!rows.open(QStringLiteral("SELECT Prezzo, Qt, Sconto, Iva FROM SottoMovimenti WHERE IDMovimento = ? "
                                      "ORDER BY IDSottoMovimento"),
                       {idMovimento}))
            return fail();
        for (bool on = rows.moveFirst(); on; on = rows.moveNext())
            saleRows.push_back(saleRowAt(rows, 1));
        // Never billed by some of its rows.
        if (rows.failed())
            return fail();
    }

    // Only an unbilled sale is taken: another user may have billed it since
    // the list was read, and then it changes no row here. A sale the
    // import's list offered was free of the rows made before keys were kept,
    // which nobody writes any more: since then only another import's rows,
    // which keep its key, can have billed it.
    const Fetched<bool> held = wanted ? billedsales::HeldByKey(s, idMovimento) : billedsales::Held(s, idMovimento);
    if (held.failed()) {
        held.error().restore();
        return fail();
    }
    if (*held)
        return leave();
    Command mark(s);
    if (!mark.execute(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE IDMovimento = ? AND Tipo = 1 "
                                     "AND Contabilizzato = 0"),
                      {idMovimento}))
        return fail();
    if (mark.rowsAffected() != 1)
        return leave();
    marked = true;
    out.billed = true;

    for (Row& row : billingRows(idMovimento, out.reference, saleRows, rate)) {
        row.id = InsertRow(s, row);
        if (row.id <= 0)
            return fail();
        out.rows.push_back(std::move(row));
    }
    if (!docstore::PutLockTimeout(s, usualWait) || !sp.release())
        return fail();
    return out;
}

constexpr int kRowsPerInsert = 1000;

// The new rows of the sales billed together, inserted by a few statements
// of many rows each. On the server one statement, sent with its values in
// one round trip, takes the values of all the rows as four arrays and
// returns their keys: a statement of a thousand rows of values took the
// server longer to plan than to run, for every run. On SQLite statements of
// a thousand rows of values, prepared once for each count of rows; the keys
// are read back by the rows' sales, which cost less than an insert that
// returns them.
class RowInserts {
public:
    explicit RowInserts(const Session& s) : m_session(s), m_server(s.dialect() == Dialect::PostgreSQL) {}

    // Writes the rows of the sales given, which no other row holds, each
    // given its new key; false when any is refused (refused() then tells
    // whether the database refused a statement).
    bool write(const std::vector<Row*>& rows, const std::vector<int>& sales)
    {
        m_refused = false;
        if (rows.empty())
            return true;
        QString error;
        if (m_server) {
            std::optional<SqlParams> arrays = asArrays(rows);
            if (!arrays)
                return false;
            BulkStatement& insert = statement(0);
            if (!insert.exec(*arrays, &error)) {
                m_refused = true;
                return false;
            }
            return assignKeys(rows, insert);
        }
        for (size_t from = 0; from < rows.size(); from += kRowsPerInsert) {
            const size_t n = std::min(rows.size() - from, size_t(kRowsPerInsert));
            SqlParams values;
            values.reserve(n * 4);
            for (const Row* r : std::span(rows).subspan(from, n))
                values.insert(values.end(), {TextOrNull(r->descrizione, descrizioneWidth()), MoneyOrNull(r->prezzo),
                                             RealOrNull(r->iva), KeyOrNull(r->idMovimento)});
            if (!statement(int(n)).exec(values, &error)) {
                m_refused = true;
                return false;
            }
        }
        BulkStatement back(m_session,
                           QStringLiteral("SELECT IDSottoFattura, IDMovimento, Iva FROM SottoFatture "
                                          "WHERE IDMovimento IN (%1)")
                               .arg(KeyList(sales)),
                           true);
        if (!back.exec({}, &error)) {
            m_refused = true;
            return false;
        }
        return assignKeys(rows, back);
    }
    bool refused() const { return m_refused; }

private:
    // Each new key (column 0) goes to the row of its sale (1) and rate (2),
    // whatever the order the rows come in; every row must get one.
    static bool assignKeys(const std::vector<Row*>& rows, const BulkStatement& keys)
    {
        std::map<std::pair<int, double>, Row*> waiting;
        for (Row* r : rows)
            waiting.emplace(std::make_pair(r->idMovimento, r->iva.value_or(0)), r);
        if (waiting.size() != rows.size() || keys.rowCount() != int(rows.size()))
            return false;
        for (int i = 0; i < keys.rowCount(); ++i) {
            const auto it = waiting.find({int(keys.integer(i, 1)), keys.real(i, 2)});
            if (it == waiting.end() || keys.integer(i, 0) <= 0)
                return false;
            it->second->id = int(keys.integer(i, 0));
            waiting.erase(it);
        }
        return true;
    }

    // The rows' texts, prices, rates and sales as the server's array texts,
    // each value written as a parameter of its own would be sent; nothing
    // when a price is one no statement may store.
    static std::optional<SqlParams> asArrays(const std::vector<Row*>& rows)
    {
        QString texts, prices, rates, sales;
        for (const Row* r : rows) {
            const QChar comma = texts.isEmpty() ? u'{' : u',';
            texts += comma;
            prices += comma;
            rates += comma;
            sales += comma;
            const QString text = r->descrizione.left(descrizioneWidth());
            if (text.isEmpty()) {
                texts += QStringLiteral("NULL");
            } else {
                // Quoted, with its quotes and backslashes escaped.
                texts += u'"';
                for (const QChar c : text) {
                    if (c == u'"' || c == u'\\')
                        texts += u'\\';
                    texts += c;
                }
                texts += u'"';
            }
            if (r->prezzo.isNull())
                prices += QStringLiteral("NULL");
            else if (r->prezzo.isStorable())
                prices += r->prezzo.toInvariantString();
            else
                return std::nullopt;
            rates += r->iva ? QString::number(*r->iva, 'g', QLocale::FloatingPointShortest) : QStringLiteral("NULL");
            sales += r->idMovimento > 0 ? QString::number(r->idMovimento) : QStringLiteral("NULL");
        }
        for (QString* a : {&texts, &prices, &rates, &sales})
            *a += u'}';
        return SqlParams{texts, prices, rates, sales};
    }

    BulkStatement& statement(int rows)
    {
        std::unique_ptr<BulkStatement>& insert = m_inserts[rows];
        if (insert)
            return *insert;
        const QString columns = QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, "
                                               "RitAcc, Notes, IDMovimento) ");
        if (m_server) {
            insert = std::make_unique<BulkStatement>(
                m_session, columns
                               + QStringLiteral("SELECT 0, d, p, i, 0, 0, NULL, m FROM unnest(CAST(? AS TEXT[]), "
                                                "CAST(? AS NUMERIC[]), CAST(? AS DOUBLE PRECISION[]), "
                                                "CAST(? AS INTEGER[])) AS v(d, p, i, m) "
                                                "RETURNING IDSottoFattura, IDMovimento, Iva"),
                true);
        } else {
            QStringList tuples;
            for (int i = 0; i < rows; ++i)
                tuples << QStringLiteral("(0, ?, ?, ?, 0, 0, NULL, ?)");
            insert = std::make_unique<BulkStatement>(m_session,
                                                     columns + QStringLiteral("VALUES ") + tuples.join(QStringLiteral(", ")));
        }
        return *insert;
    }

    Session m_session;
    bool m_server;
    bool m_refused = false;
    std::map<int, std::unique_ptr<BulkStatement>> m_inserts;
};

// How the import takes its locks on the server. First the tables it writes
// (lockWrittenTables). Then the sales' records, a thousand at a time, each
// thousand in key order, so that two imports of one party queue on the same
// first sale instead of sharing the sales out between them.
struct LockPlan {
    // Every thousand takes what is free (SKIP LOCKED) and names the rest.
    bool skip = false;
    // The tables wait the moment for another program's locks.
    bool waitTables = false;
    // The thousand that waits the moment for another user's locks; those
    // before it take theirs at once or not at all (NOWAIT), those after it
    // take what is free. None: every thousand NOWAIT.
    std::optional<size_t> waitAt;
    // The waiting statement's moment, given just before it and taken back
    // just after it, inside the try's savepoint.
    ImportMoment* moment = nullptr;
};
struct Together {
    enum Status {
        Done,
        Failed,      // a statement failed or changed other than it meant to
        Busy,        // a lock was not had at once, or not within the wait (at `chunk`, the tables or a read)
        Shortfall,   // the waiting thousand, after its wait, found sales no longer to bill
        Stopped,     // the server stopped a statement other than the one given the moment
    } status = Failed;
    size_t chunk = 0;
    bool tables = false;     // Busy: the tables' locks were not had
    bool read = false;       // Busy: the sales' rows could not be read (their table held against reads)
    bool waited = false;     // the waiting statement ran
    bool timedOut = false;   // Busy: it was that statement's wait that ran out
};

// Bills together the listed sales that are still to bill: a few statements
// for each thousand of them. A sale no longer an unbilled sale of the party
// in the period is left out (not billed, not failed); on the server, where
// the plan takes what is free, a sale another user holds is left out in use,
// named. Anything but Done: the caller undoes everything done here.
Together billTogether(const Session& s, const std::vector<int>& sales, double rate, const SaleWanted& wanted,
                      const LockPlan& plan, std::vector<BilledSale>& out)
{
    const bool server = s.dialect() == Dialect::PostgreSQL;
    std::fill(out.begin(), out.end(), BilledSale{});
    // The moment given to one statement, and taken back once it has run.
    const auto waitFor = [&plan] { return !plan.moment || plan.moment->give(); };
    const auto waited = [&plan] { return !plan.moment || plan.moment->takeBack(); };
    if (server) {
        if (plan.waitTables && !waitFor())
            return stoppedNow() ? Together{Together::Stopped} : Together{};
        if (!lockWrittenTables(s, plan.waitTables)) {
            Together t;
            const bool busy = LastFailureWasBusy() || (plan.waitTables && ImportMoment::ranOut());
            t.status = busy ? Together::Busy : stoppedNow() ? Together::Stopped : Together::Failed;
            t.tables = true;
            t.waited = plan.waitTables;
            t.timedOut = plan.waitTables && busy;
            return t;
        }
        if (plan.waitTables && !waited())
            return stoppedNow() ? Together{Together::Stopped} : Together{};
    }
    std::unordered_map<int, size_t> positions;
    RowInserts inserts(s);
    billedsales::SaleNames names;
    size_t chunk = 0;
    bool waitedSoFar = plan.waitTables;
    // Busy at this thousand; `at` the waiting statement itself.
    const auto busy = [&](bool at) {
        Together t;
        t.status = Together::Busy;
        t.chunk = chunk;
        t.waited = waitedSoFar;
        t.timedOut = at;
        return t;
    };
    const auto failed = [&] {
        Together t;
        t.chunk = chunk;
        t.waited = waitedSoFar;
        return t;
    };
    // A statement the database refused just now: stopped by the server, or
    // failed.
    const auto refused = [&] {
        Together t = failed();
        if (stoppedNow())
            t.status = Together::Stopped;
        return t;
    };
    for (size_t from = 0; from < sales.size(); from += kKeysPerStatement, ++chunk) {
        const size_t to = std::min(sales.size(), from + kKeysPerStatement);
        std::vector<int> keys;
        // A sale listed twice is billed once, at its first place.
        for (size_t i = from; i < to; ++i)
            if (positions.emplace(sales[i], i).second)
                keys.push_back(sales[i]);
        if (keys.empty())
            continue;
        const bool skipping = plan.skip || (plan.waitAt && chunk > *plan.waitAt);
        const bool waiting = !plan.skip && plan.waitAt && chunk == *plan.waitAt;
        // Locked, checked again and marked billed by one statement, the
        // import's list condition repeated; on SQLite, one writer at a time,
        // no lock is taken. Every sale marked is billed here, or the whole
        // is undone.
        const auto stillOf = [](const std::vector<int>& among) {
            return QStringLiteral("IDMovimento IN (%1) AND Tipo = 1 AND IDCliFor = ? AND Contabilizzato = 0 "
                                  "AND (Data BETWEEN ? AND ?) AND NOT EXISTS (SELECT 1 FROM SottoFatture "
                                  "WHERE SottoFatture.IDMovimento = Movimenti.IDMovimento)")
                .arg(KeyList(among));
        };
        const QString still = stillOf(keys);
        const SqlParams stillParams{wanted.idCliFor, wanted.period.begin, wanted.period.end};
        std::set<int> taken;
        {
            const QString clause = skipping ? QStringLiteral("FOR UPDATE SKIP LOCKED")
                                   : waiting ? QStringLiteral("FOR UPDATE")
                                             : QStringLiteral("FOR UPDATE NOWAIT");
            BulkStatement mark(s,
                               QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE %1 "
                                              "RETURNING IDMovimento, Numero, Data")
                                   .arg(server ? QStringLiteral("IDMovimento IN (SELECT IDMovimento FROM Movimenti "
                                                                "WHERE %1 ORDER BY IDMovimento %2)")
                                                     .arg(still, clause)
                                               : still),
                               true);
            QString error;
            if (waiting && !waitFor())
                return refused();
            const bool marked = mark.exec(stillParams, &error);
            waitedSoFar = waitedSoFar || waiting;
            if (!marked)
                return server && (LastFailureWasBusy() || (waiting && ImportMoment::ranOut())) ? busy(waiting) : refused();
            if (waiting && !waited())
                return refused();
            for (int i = 0; i < mark.rowCount(); ++i) {
                const auto it = positions.find(int(mark.integer(i, 0)));
                if (it == positions.end() || it->second < from || !taken.insert(it->first).second)
                    return failed();
                BilledSale& b = out[it->second];
                b.name = names(mark.isNull(i, 1) ? std::nullopt : std::optional(mark.text(i, 1)), mark.date(i, 2));
                b.reference = billedsales::ReferenceTo(b.name);
            }
        }
        // A record another user's commit changed during the wait stays locked
        // here though it is not billed: undone, and taken again without
        // waiting, so that no sale left out keeps a lock.
        if (server && waiting && taken.size() != keys.size()) {
            Together t = failed();
            t.status = Together::Shortfall;
            return t;
        }
        if (server && skipping && taken.size() != keys.size()) {
            // What was skipped and is still to bill is another user's: in
            // use, named at once. The rest is no longer to bill.
            std::vector<int> skipped;
            for (int k : keys)
                if (taken.count(k) == 0)
                    skipped.push_back(k);
            BulkStatement held(s,
                               QStringLiteral("SELECT IDMovimento, Numero, Data FROM Movimenti WHERE %1")
                                   .arg(stillOf(skipped)),
                               true);
            QString error;
            if (!held.exec(stillParams, &error))
                return refused();
            for (int i = 0; i < held.rowCount(); ++i) {
                const auto it = positions.find(int(held.integer(i, 0)));
                if (it == positions.end() || it->second < from || taken.count(it->first) != 0)
                    return failed();
                BilledSale& b = out[it->second];
                b.inUse = true;
                b.name = names(held.isNull(i, 1) ? std::nullopt : std::optional(held.text(i, 1)), held.date(i, 2));
            }
        }
        if (taken.empty())
            continue;

        // Their rows, read once the sales are locked: as their last save
        // committed them.
        std::unordered_map<int, std::vector<SaleRow>> saleRows;
        {
            BulkStatement rows(s,
                               QStringLiteral("SELECT IDMovimento, Prezzo, Qt, Sconto, Iva FROM SottoMovimenti "
                                              "WHERE IDMovimento IN (%1) ORDER BY IDMovimento, IDSottoMovimento")
                                   .arg(KeyList(std::vector<int>(taken.begin(), taken.end()))),
                               true);
            QString error;
            if (!rows.exec({}, &error)) {
                Together t = refused();
                if (server && LastFailureWasBusy()) {
                    t.status = Together::Busy;
                    t.read = true;
                }
                return t;
            }
            for (int i = 0; i < rows.rowCount(); ++i)
                saleRows[int(rows.integer(i, 0))].push_back(saleRowAt(rows, i, 1));
        }

        std::vector<Row*> newRows;
        for (size_t i = from; i < to; ++i) {
            if (taken.count(sales[i]) == 0 || positions[sales[i]] != i)
                continue;
            BilledSale& b = out[i];
            b.billed = true;
            b.rows = billingRows(sales[i], b.reference, saleRows[sales[i]], rate);
            for (Row& r : b.rows)
                newRows.push_back(&r);
        }
        if (!inserts.write(newRows, std::vector<int>(taken.begin(), taken.end())))
            return inserts.refused() ? refused() : failed();
    }
    Together done = failed();
    done.status = Together::Done;
    return done;
}
}

BilledSale BillSale(const Session& s, int idMovimento, double rate, const std::optional<SaleWanted>& wanted)
{
    return billOne(s, idMovimento, rate, wanted, false, nullptr, docstore::kBriefLockWaitMs);
}

namespace {
// The sales to bill: read under the savepoint of the import's first try.
using SaleList = std::function<Fetched<std::vector<int>>()>;

// BillSales of the sales `list` reads; the failure, with the caller's
// transaction as it was, when they cannot be read.
Fetched<std::vector<BilledSale>> billListed(const Session& s, const SaleList& list, double rate,
                                            const SaleWanted& wanted, LockWaiting* waiting)
{
    LockWaiting spent;
    if (waiting)
        spent.ms = waiting->ms;
    const int ms = spent.ms > 0 ? spent.ms : docstore::kBriefLockWaitMs;
    std::vector<int> sales;
    std::vector<BilledSale> out;
    const auto report = [&] {
        if (waiting)
            *waiting = spent;
        return out;
    };
    // Outside the caller's transaction, one of its own: what the set path
    // wrote can then be undone whole.
    Session session = s;
    TransactionGuard guard(session);
    if (!guard.ok())
        return DbError::last();
    const bool server = session.dialect() == Dialect::PostgreSQL;
    // Other users' locks are waited for once, whatever the number of sales,
    // whatever holds them: first every lock is taken at once (the tables',
    // then the sales'). Where one is held, the statement that met it is
    // tried again and waits the moment (a table another program holds, or
    // the thousand that met a held sale); and if the wait runs out, or
    // changed what there is to bill, what is free is taken and the rest
    // named, without waiting again.
    ImportMoment moment(session, ms);
    // Each try runs under a savepoint of its own: anything but Done is undone.
    const auto attempt = [&](const LockPlan& plan) {
        Savepoint sp(session);
        if (!sp.active())
            return Together{};
        const Together t = billTogether(session, sales, rate, wanted, plan, out);
        if (t.status != Together::Done) {
            sp.rollback();
            moment.undone();
        } else {
            sp.release();
        }
        return t;
    };
    Together t;
    {
        // The first try reads the list under its savepoint: a read refused
        // (a table held against reads beyond the connection's usual wait)
        // leaves the caller's transaction, and what it holds, as it was.
        Savepoint sp(session);
        if (!sp.active())
            return DbError::last();
        Fetched<std::vector<int>> listed = list();
        if (listed.failed()) {
            sp.rollback();
            return listed.error();
        }
        sales = std::move(*listed);
        out.resize(sales.size());
        if (sales.empty())
            return report();
        t = billTogether(session, sales, rate, wanted, LockPlan{}, out);
        if (t.status != Together::Done)
            sp.rollback();
        else
            sp.release();
    }
    // A statement the server stopped (other than the one given the moment)
    // ends the import: nothing billed, none tried again, so that no stopped
    // statement runs a second time and the user hears why at once.
    const auto stop = [&] {
        for (BilledSale& b : out) {
            b = BilledSale{};
            b.failed = b.stopped = true;
        }
        return report();
    };
    if (t.status == Together::Stopped)
        return stop();
    if (t.status == Together::Busy && t.read) {
        // The sales' rows, which it only reads, are held against reads
        // (VACUUM FULL, ALTER TABLE): that read waited the connection's
        // own time, the one wait.
        ++spent.waits;
        ++spent.timeouts;
    } else if (t.status == Together::Busy) {
        LockPlan plan;
        if (t.tables)
            plan.waitTables = true;
        else
            plan.waitAt = t.chunk;
        plan.moment = &moment;
        t = attempt(plan);
        // Not reached when a lock before it was not had at once.
        spent.waits += t.waited ? 1 : 0;
        spent.timeouts += t.timedOut ? 1 : 0;
    }
    if ((t.status == Together::Busy && !t.read) || t.status == Together::Shortfall) {
        LockPlan free;
        free.skip = true;
        t = attempt(free);
    }
    if (t.status == Together::Stopped)
        return stop();
    // Another program holds a table the import uses: no sale can be billed
    // now, and none is tried one by one.
    bool refused = t.status == Together::Busy && (t.tables || t.read);
    if (!refused && t.status != Together::Done) {
        // Sale by sale, as it was listed: each that cannot be billed is told
        // apart from the others, which are billed. The tables first, as a
        // try takes them, to the end of the transaction (a try that failed
        // let them go): at once, or within the wait if it is not spent yet.
        // A sale another user holds is waited for once, if the wait is not
        // spent yet; nothing else waits but as every statement does, and
        // after a sale held up that long (a table held against reads), or
        // stopped by the server (a statement timeout of its own), the sales
        // after it are not tried: each would wait as long.
        std::fill(out.begin(), out.end(), BilledSale{});
        // Under one savepoint: a sale stopped by the server undoes the
        // sales billed before it too.
        Savepoint whole(session);
        bool stopped = false;
        const auto takeTables = [&](bool wait) {
            Savepoint sp(session);
            if (!sp.active())
                return false;
            const bool taken = (!wait || moment.give()) && lockWrittenTables(session, wait) && (!wait || moment.takeBack());
            if (!taken) {
                sp.rollback();
                moment.undone();
            } else {
                sp.release();
            }
            return taken;
        };
        if (server && !takeTables(false)) {
            const bool busy = LastFailureWasBusy();
            if (busy && spent.waits == 0) {
                ++spent.waits;
                if (!takeTables(true)) {
                    refused = ImportMoment::ranOut();
                    spent.timeouts += refused ? 1 : 0;
                }
            } else {
                refused = busy;
                stopped = stoppedNow();
            }
        }
        for (size_t i = 0; i < sales.size() && !refused && !stopped; ++i) {
            out[i] = billOne(session, sales[i], rate, wanted, true);
            if (out[i].inUse && spent.waits == 0) {
                ++spent.waits;
                out[i] = billOne(session, sales[i], rate, wanted, false, &moment);
                if (out[i].inUse)
                    ++spent.timeouts;
            }
            if (out[i].failed && out[i].stopped) {
                stopped = true;
                break;
            }
            if (out[i].failed && out[i].busy) {
                for (size_t j = i + 1; j < sales.size(); ++j) {
                    out[j].failed = true;
                    out[j].busy = true;
                }
                break;
            }
        }
        if (stopped) {
            whole.rollback();
            moment.undone();
            return stop();
        }
        whole.release();
    }
    if (refused)
        for (BilledSale& b : out) {
            b = BilledSale{};
            b.failed = b.busy = true;
        }
    if (guard.owns() && !guard.commit())
        for (BilledSale& b : out)
            if (b.billed) {
                b = BilledSale{};
                b.failed = true;
                b.busy = LastFailureWasBusy();
            }
    return report();
}
}

std::vector<BilledSale> BillSales(const Session& s, const std::vector<int>& sales, double rate, const SaleWanted& wanted,
                                  LockWaiting* waiting)
{
    if (sales.empty()) {
        if (waiting)
            *waiting = LockWaiting{waiting->ms};
        return {};
    }
    Fetched<std::vector<BilledSale>> out = billListed(
        s, [&sales] { return Fetched<std::vector<int>>(sales); }, rate, wanted, waiting);
    if (out.ok())
        return std::move(*out);
    // No transaction or savepoint to bill in: every sale failed.
    std::vector<BilledSale> failed(sales.size());
    for (BilledSale& b : failed) {
        b.failed = true;
        b.busy = out.error().kind == DbFailure::Busy;
        b.stopped = out.error().kind == DbFailure::Cancelled;
    }
    return failed;
}

Fetched<std::vector<BilledSale>> BillUnbilledSales(const Session& s, const SaleWanted& wanted, double rate,
                                                   LockWaiting* waiting)
{
    return billListed(
        s, [&] { return UnbilledSales(s, wanted.idCliFor, wanted.period); }, rate, wanted, waiting);
}

Fetched<std::vector<ListLine>> LoadList(const Session& s, int kind, const std::optional<Period>& period)
{
    std::vector<ListLine> out;
    SqlParams params;
    const QString where = listWhere(kind, period, params);
    Command heads(s);
    if (!heads.open(QStringLiteral("SELECT Fatture.IDFattura, Fatture.Tipo, Fatture.Data, Fatture.Numero, CliFor.RagSoc "
                                   "FROM Fatture LEFT JOIN CliFor ON Fatture.IDCliFor = CliFor.IDCliFor")
                        + where,
                    params))
        return heads.error();
    std::unordered_map<int, size_t> index;
    for (bool on = heads.moveFirst(); on; on = heads.moveNext()) {
        ListLine l;
        l.id = heads.intValue(1).value_or(0);
        l.tipo = heads.intValue(2).value_or(Sale);
        l.data = heads.dateValue(3);
        l.numero = heads.textValue(4).value_or(QString());
        l.ragSoc = heads.textValue(5).value_or(QString());
        index.emplace(l.id, out.size());
        out.push_back(std::move(l));
    }
    if (heads.failed())
        return heads.error();
    heads.close();
    Command rows(s);
    // Without their rows the invoices would show sums of nothing.
    if (!rows.open(QStringLiteral("SELECT SottoFatture.IDFattura, SottoFatture.Prezzo, SottoFatture.Iva, SottoFatture.Inps, "
                                  "SottoFatture.RitAcc FROM SottoFatture INNER JOIN Fatture "
                                  "ON SottoFatture.IDFattura = Fatture.IDFattura")
                       + where,
                   params))
        return rows.error();
    for (bool on = rows.moveFirst(); on; on = rows.moveNext()) {
        const auto it = index.find(rows.intValue(1).value_or(0));
        // A row without a price counts in no sum.
        if (it == index.end() || rows.isNull(2))
            continue;
        out[it->second].sums += RowAmounts(rows.moneyValue(2), rateAt(rows, 3), rateAt(rows, 4), rateAt(rows, 5));
    }
    if (rows.failed())
        return rows.error();
    // Newest first on both engines; an invoice without a date last.
    std::stable_sort(out.begin(), out.end(), [](const ListLine& a, const ListLine& b) {
        if (a.data.isValid() != b.data.isValid())
            return a.data.isValid();
        return b.data < a.data;
    });
    return out;
}

Fetched<std::optional<ListLine>> ReadListLine(const Session& s, int id)
{
    if (id <= 0)
        return std::optional<ListLine>();
    Command c(s);
    if (!c.open(QStringLiteral("SELECT Fatture.IDFattura, Fatture.Tipo, Fatture.Data, Fatture.Numero, CliFor.RagSoc "
                               "FROM Fatture LEFT JOIN CliFor ON Fatture.IDCliFor = CliFor.IDCliFor "
                               "WHERE Fatture.IDFattura = ?"),
                {id}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<std::optional<ListLine>>(c.error()) : std::optional<ListLine>();
    ListLine l;
    l.id = id;
    l.tipo = c.intValue(2).value_or(Sale);
    l.data = c.dateValue(3);
    l.numero = c.textValue(4).value_or(QString());
    l.ragSoc = c.textValue(5).value_or(QString());
    c.close();
    const Fetched<std::vector<Row>> rows = RowsOf(s, id);
    if (rows.failed())
        return rows.error();
    for (const Row& r : *rows)
        if (r.prezzo.isValid())
            l.sums += RowAmounts(r.prezzo, r.iva, r.inps, r.ritAcc);
    return std::optional<ListLine>(std::move(l));
}

int CompareNumbers(const QString& a, const QString& b)
{
    // The digits compared where they stand, without copying them: the list
    // sorts on this.
    const auto significant = [](const QString& t, qsizetype& first, int& count, bool& any) {
        first = -1;
        count = 0;
        any = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                continue;
            any = true;
            if (first < 0 && t[i] == u'0')
                continue;
            if (first < 0)
                first = i;
            ++count;
        }
    };
    qsizetype fa, fb;
    int na, nb;
    bool anyA, anyB;
    significant(a, fa, na, anyA);
    significant(b, fb, nb, anyB);
    // A number of zeros only is 0, one digit long.
    if (anyA && na == 0)
        na = 1;
    if (anyB && nb == 0)
        nb = 1;
    if (na != nb)
        return na < nb ? -1 : 1;
    if (na == 0 || (fa < 0 && fb < 0))
        return 0;
    if (fa < 0 || fb < 0)   // 0 against a one-digit number
        return fa < 0 ? -1 : 1;
    for (qsizetype i = fa, j = fb;; ++i, ++j) {
        while (i < a.size() && (a[i] < u'0' || a[i] > u'9'))
            ++i;
        while (j < b.size() && (b[j] < u'0' || b[j] > u'9'))
            ++j;
        if (i >= a.size() || j >= b.size())
            return 0;
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
    }
}

}
