#include "CliForStore.h"
#include "Format.h"
#include "QueryRecords.h"
#include "ReadAgain.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <algorithm>
#include <set>

namespace clifor {
namespace {
bool pg(Dialect d) { return d == Dialect::PostgreSQL; }

// The columns the list leaves out are not read at all: a shop may have tens of
// thousands of parties with long notes.
void bindListColumns(CCliForAccessor& r)
{
    for (const char* c : {"Web", "Codice", "Sconto", "Notes", "Banca", "IBAN"})
        r.setColumnBound(c, false);
}

QString text(const Column<QString>& c) { return c.isNull() ? QString() : c.value; }
bool flag(const Column<std::int16_t>& c) { return !c.isNull() && c.value != 0; }

// Whether another party holds the code.
Fetched<bool> codeTaken(const Session& s, const QString& code, int excludeId)
{
    Command cmd(s);
    const QString sql = pg(s.dialect())
        ? QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE lower(Codice) = lower(?) AND IDCliFor <> ?")
        : QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE Codice = ? COLLATE NOCASE AND IDCliFor <> ?");
    if (!cmd.open(sql, {code, excludeId}) || !cmd.moveFirst())
        return cmd.error();
    return cmd.intValue(1).value_or(0) > 0;
}

Fetched<std::optional<QString>> proposeCode(const Session& s, const QString& typed)
{
    using Proposal = std::optional<QString>;
    // Codes are matched without regard to case on both engines; on the server
    // through lower(), which its index on lower(Codice) serves.
    const QString like = pg(s.dialect()) ? QStringLiteral("lower(Codice) LIKE lower(?) ESCAPE '!'")
                                         : QStringLiteral("Codice LIKE ? ESCAPE '!'");
    const QString pattern = LikePrefixPattern(typed);
    Command count(s);
    if (!count.open(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE ") + like, {pattern}) || !count.moveFirst())
        return count.error();
    const int n = count.intValue(1).value_or(0);
    count.close();
    if (n <= 0)
        return Proposal();
    Command top(s);
    if (!top.open(QStringLiteral("SELECT Codice FROM CliFor WHERE %1 ORDER BY lower(Codice) DESC, Codice DESC LIMIT 1")
                      .arg(like),
                  {pattern})
        || !top.moveFirst())
        return top.error();
    const QString code = top.textValue(1).value_or(QString()).left(20);
    top.close();
    // The count names a free code only while no code was deleted: with C001
    // gone, C002 alone would propose C002 again. Count on to the first free one;
    // each taken proposal is one of the n matching codes, so n + 1 tries suffice.
    for (int c = n; c <= 2 * n; ++c) {
        const Proposal proposal = ProposalFrom(code, c, typed);
        if (!proposal)
            return proposal;
        const Fetched<bool> taken = codeTaken(s, *proposal, 0);
        if (taken.failed())
            return taken.error();
        if (!*taken)
            return proposal;
    }
    return Proposal();
}
}

int NormalizeFilter(int stored)
{
    return stored >= Customers && stored <= Everybody ? stored : Everybody;
}

int ImageOf(bool cliFor, bool operaio)
{
    return operaio ? ImageWorker : cliFor ? ImageCustomer : ImageSupplier;
}

QString ListStatement(int filter, Dialect)
{
    CCliForAccessor r;
    bindListColumns(r);
    // Flags are tested against 0: a database that came from Access holds -1.
    QString where;
    switch (NormalizeFilter(filter)) {
    case Customers: where = QStringLiteral(" AND CliFor <> 0 AND Operaio = 0"); break;
    case Suppliers: where = QStringLiteral(" AND CliFor = 0 AND Operaio = 0"); break;
    case Workers: where = QStringLiteral(" AND CliFor = 0 AND Operaio <> 0"); break;
    default: break;
    }
    return QStringLiteral("SELECT %1 FROM CliFor WHERE IDCliFor > ?%2 ORDER BY RagSoc").arg(r.selectList(), where);
}

ListRow RowOf(const CCliForAccessor& r)
{
    ListRow row;
    row.id = r.m_IDCliFor.valueOr(0);
    row.customer = flag(r.m_CliFor);
    row.image = ImageOf(row.customer, flag(r.m_Operaio));
    row.setTexts({text(r.m_RagSoc), text(r.m_Indirizzo), text(r.m_Comune), text(r.m_Telefono), text(r.m_Cellulare),
                  text(r.m_EMail), text(r.m_CodFisc), text(r.m_PartIva)});
    return row;
}

QString ListRow::text(int i) const
{
    if (i < 0 || i >= int(m_ends.size()))
        return {};
    const int begin = i == 0 ? 0 : m_ends[size_t(i - 1)];
    return QString::fromUtf8(m_texts.constData() + begin, m_ends[size_t(i)] - begin);
}

void ListRow::setTexts(const QString (&texts)[8])
{
    QByteArray all;
    std::array<quint16, 8> ends{};
    for (size_t i = 0; i < ends.size(); ++i) {
        const QByteArray t = texts[i].toUtf8();
        // The columns hold far less than a row can keep; a text beyond it is left out.
        if (all.size() + t.size() <= 0xFFFF)
            all += t;
        ends[i] = quint16(all.size());
    }
    all.squeeze();
    m_texts = std::move(all);
    m_ends = ends;
}

Fetched<std::vector<ListRow>> LoadList(const Session& s, int filter)
{
    std::vector<ListRow> rows;
    // A plain statement read forward only: the rows pass one at a time, never
    // all of them at once in the driver's memory beside the list. A server
    // connection lost meanwhile is made again first, as for any statement;
    // one found lost only by this read is tried once more, outside a
    // transaction, on a new one.
    QSqlQuery q;
    bool opened = false;
    StatementRun statement(s, ListStatement(filter, s.dialect()));
    for (int attempt = 0; attempt < 2 && !opened && statement.mayRun(); ++attempt) {
        if (!s.ensureConnected())
            break;
        q = QSqlQuery(s.database());
        q.setForwardOnly(true);
        opened = q.prepare(ListStatement(filter, s.dialect()));
        if (opened) {
            q.addBindValue(0);
            opened = q.exec();
        }
        if (!opened) {
            DatabaseErrorText(q.lastError());   // told as busy, full disk or lost
            if (!s.checkConnection() || s.isTransactionActive())
                break;
        }
    }
    if (!opened) {
        statement.finish(false);
        return Fetched<std::vector<ListRow>>::failedNow();
    }
    const QSqlRecord rec = q.record();
    const auto column = [&](const char* name) { return rec.indexOf(QLatin1String(name)); };
    const int id = column("IDCliFor"), cliFor = column("CliFor"), operaio = column("Operaio");
    const int texts[8] = {column("RagSoc"), column("Indirizzo"), column("Comune"), column("Telefono"),
                          column("Cellulare"), column("EMail"), column("CodFisc"), column("PartIva")};
    if (id < 0 || cliFor < 0 || operaio < 0 || std::find(std::begin(texts), std::end(texts), -1) != std::end(texts)) {
        statement.fail({DbFailure::Other, QStringLiteral("The list of parties lacks a column.")});
        return Fetched<std::vector<ListRow>>::failedNow();
    }
    // The rows may come from the server as they are read: the statement
    // ends with them, so that one failing among them is undone alone.
    statement.streaming();
    const auto flag = [&](int c) { return !q.isNull(c) && q.value(c).toInt() != 0; };
    QString values[8];
    while (q.next()) {
        ListRow row;
        row.id = q.value(id).toInt();
        row.customer = flag(cliFor);
        row.image = ImageOf(row.customer, flag(operaio));
        for (int i = 0; i < 8; ++i)
            values[i] = q.isNull(texts[i]) ? QString() : q.value(texts[i]).toString();
        row.setTexts(values);
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        DatabaseErrorText(q.lastError());
        s.checkConnection();
        const DbError error = DbError::last();
        statement.finish(false);
        return error;
    }
    q.finish();
    statement.finish(true);
    // Name order as the database sorts text, without regard to case, the same
    // on both engines whatever their collation; equal names by key. Each name
    // is folded once.
    std::vector<std::pair<QString, int>> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = {rows[i].text(0).toCaseFolded(), int(i)};
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        return c != 0 ? c < 0 : rows[size_t(a.second)].id < rows[size_t(b.second)].id;
    });
    std::vector<ListRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(rows[size_t(k.second)]));
    return sorted;
}

void FromRecord(const CCliForAccessor& r, Party& p)
{
    p.codice = text(r.m_Codice);
    p.ragSoc = text(r.m_RagSoc);
    p.indirizzo = text(r.m_Indirizzo);
    p.comune = text(r.m_Comune);
    p.telefono = text(r.m_Telefono);
    p.cellulare = text(r.m_Cellulare);
    p.eMail = text(r.m_EMail);
    p.web = text(r.m_Web);
    p.codFisc = text(r.m_CodFisc);
    p.partIva = text(r.m_PartIva);
    p.banca = text(r.m_Banca);
    p.iban = text(r.m_IBAN);
    p.sconto = r.m_Sconto.valueOr(0);
    p.notesNull = r.m_Notes.isNull() || r.m_Notes.value.isEmpty();
    p.notes = p.notesNull ? QString() : r.m_Notes.value;
}

void ToRecord(const Party& p, CCliForAccessor& r)
{
    SetTextOrNull(r.m_Codice, p.codice);
    SetTextOrNull(r.m_RagSoc, p.ragSoc);
    SetTextOrNull(r.m_Indirizzo, p.indirizzo);
    SetTextOrNull(r.m_Comune, p.comune);
    SetTextOrNull(r.m_Telefono, p.telefono);
    SetTextOrNull(r.m_Cellulare, p.cellulare);
    SetTextOrNull(r.m_EMail, p.eMail);
    SetTextOrNull(r.m_Web, p.web);
    SetTextOrNull(r.m_CodFisc, p.codFisc);
    SetTextOrNull(r.m_PartIva, p.partIva);
    SetTextOrNull(r.m_Banca, p.banca);
    SetTextOrNull(r.m_IBAN, p.iban);
    if (p.sconto > 0)
        r.m_Sconto.set(p.sconto);
    else
        r.m_Sconto.setNull();
    if (p.notesNull || p.notes.isEmpty())
        r.m_Notes.setNull();
    else
        r.m_Notes.set(p.notes);
}

namespace {
// forWrite: on the server, inside a transaction, the row is locked as it is
// read (as an update locks it), so that a delete under way is waited for and
// then found, rather than the write meeting no row and storing nothing.
Fetched<bool> readParty(const Session& s, int id, CCliForAccessor& r, bool forWrite)
{
    if (id <= 0)
        return false;
    r.m_keyParam = id;
    const bool lock = forWrite && pg(s.dialect()) && s.isTransactionActive();
    if (FAILED(r.OpenRowset(s, lock ? r.defaultSql(s.dialect()) + QStringLiteral(" FOR NO KEY UPDATE") : QString())))
        return Fetched<bool>::failedNow();
    const HRESULT hr = r.MoveFirst();
    if (FAILED(hr))
        return Fetched<bool>::failedNow();
    // The statement ran: no row is no such party.
    return hr == S_OK;
}
}

Fetched<bool> Read(const Session& s, int id, CCliForAccessor& r)
{
    return readParty(s, id, r, false);
}

int Insert(const Session& s, const Party& p, bool customer)
{
    CCliForAccessor r;
    if (FAILED(r.OpenForInsert(s)))
        return 0;
    ToRecord(p, r);
    if (!customer)
        r.m_Sconto.setNull();
    r.m_CliFor.set(customer ? 1 : 0);
    r.m_Operaio.set(0);
    if (FAILED(r.Insert()) || FAILED(r.GetData(0)))
        return 0;
    return r.m_IDCliFor.valueOr(0);
}

bool Update(const Session& s, int id, const Party& p, CCliForAccessor* saved, bool* gone)
{
    if (gone)
        *gone = false;
    CCliForAccessor own;
    CCliForAccessor& r = saved ? *saved : own;
    const Fetched<bool> found = readParty(s, id, r, true);
    if (found.failed())
        return false;
    if (!*found) {
        if (gone)
            *gone = true;
        return false;
    }
    ToRecord(p, r);
    return SUCCEEDED(r.SetData());
}

int Store(const Session& s, int id, const Party& p, bool customer, CCliForAccessor& saved, bool* gone)
{
    if (gone)
        *gone = false;
    WholeWrite write(s);
    if (!write.ok())
        return 0;
    int key = id > 0 ? (Update(s, id, p, &saved, gone) ? id : 0) : Insert(s, p, customer);
    if (key > 0 && id <= 0) {
        const Fetched<bool> read = Read(s, key, saved);
        if (read.failed() || !*read)
            key = 0;
    }
    saved.Close();
    if (key <= 0 || !write.commit()) {
        write.undo();
        return 0;
    }
    return key;
}

Fetched<bool> IsCodeTaken(const Session& s, const QString& code, int excludeId)
{
    // Inside an editor's transaction a refused read must not spoil it.
    return ReadAgainOnLostConnection(s, [&] { return RunStep(s, [&] { return codeTaken(s, code, excludeId); }); });
}

std::optional<QString> ProposalFrom(const QString& top, int count, const QString& typed)
{
    const QString n = QString::number(count + 1);
    if (top.isEmpty() || top.size() <= typed.size())
        return std::nullopt;
    if (top.size() > n.size())
        return top.left(top.size() - n.size()) + n;
    return top + n;
}

Fetched<std::optional<QString>> ProposeCode(const Session& s, const QString& typed)
{
    if (typed.isEmpty())
        return std::optional<QString>();
    const ushort first = typed.at(0).unicode() & 0x7F;
    if (first >= '1' && first <= '9')
        return std::optional<QString>();
    // Typed inside an editor's transaction: a refused read must not spoil it.
    return RunStep(s, [&] { return proposeCode(s, typed); });
}

namespace {
// Keys written into a statement a few hundred at a time.
constexpr size_t kKeysPerStatement = 500;

template <class F>
bool forEachPart(const std::vector<int>& ids, F part)
{
    for (size_t first = 0; first < ids.size(); first += kKeysPerStatement)
        if (!part(KeyList(std::span(ids).subspan(first, std::min(ids.size() - first, kKeysPerStatement)))))
            return false;
    return true;
}
}

Fetched<DeleteBlock> CheckDeletable(const Session& s, int id)
{
    return CheckDeletable(s, std::vector<int>{id});
}

Fetched<DeleteBlock> CheckDeletable(const Session& s, const std::vector<int>& ids)
{
    // Every use of the listed parties by one statement a part, then the
    // first in the order the parties were given.
    static const DeleteBlock kinds[] = {DeleteBlock::Movements, DeleteBlock::Orders, DeleteBlock::Invoices,
                                        DeleteBlock::Items};
    std::set<std::pair<int, int>> used;   // (kind, party)
    std::optional<DbError> failure;
    forEachPart(ids, [&](const QString& keys) {
        Command c(s);
        if (c.open(QStringLiteral("SELECT 0, IDCliFor FROM Movimenti WHERE IDCliFor IN (%1) "
                                  "UNION SELECT 1, IDCliFor FROM Ordini WHERE IDCliFor IN (%1) "
                                  "UNION SELECT 2, IDCliFor FROM Fatture WHERE IDCliFor IN (%1) "
                                  "UNION SELECT 3, IDFornitore FROM Articoli WHERE IDFornitore IN (%1)")
                        .arg(keys))) {
            for (bool row = c.moveFirst(); row; row = c.moveNext())
                used.emplace(c.intValue(1).value_or(-1), c.intValue(2).value_or(0));
        }
        // Rows that ended on a refusal are not every use.
        if (c.failed())
            failure = c.error();
        return !failure;
    });
    if (failure)
        return *failure;
    for (int id : ids)
        for (int k = 0; k < int(std::size(kinds)); ++k)
            if (used.count({k, id}))
                return kinds[k];
    return DeleteBlock::None;
}

bool Delete(const Session& s, int id)
{
    Command cmd(s);
    return cmd.execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {id});
}

Fetched<DeleteBlock> DeleteAll(const Session& s, const std::vector<int>& ids)
{
    WholeWrite write(s);
    if (!write.ok())
        return Fetched<DeleteBlock>::failedNow();
    Command cmd(s);
    // Locked in key order, as any other delete of parties locks them. On
    // SQLite the transaction holds the file's write lock already: no save
    // of another program is under way.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    if (pg(s.dialect())
        && !forEachPart(sorted, [&](const QString& keys) {
               return cmd.execute(
                   QStringLiteral("SELECT IDCliFor FROM CliFor WHERE IDCliFor IN (%1) ORDER BY IDCliFor FOR UPDATE")
                       .arg(keys));
           }))
        return cmd.error();
    // A document saved meanwhile is seen now: the check reads after the locks.
    const Fetched<DeleteBlock> block = CheckDeletable(s, ids);
    if (block.failed() || *block != DeleteBlock::None)
        return block;
    if (!forEachPart(sorted, [&](const QString& keys) {
            return cmd.execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor IN (%1)").arg(keys));
        }))
        return cmd.error();
    if (!write.commit())
        return Fetched<DeleteBlock>::failedNow();
    return DeleteBlock::None;
}

QString MovementTypeLabel(int tipo)
{
    switch (tipo) {
    case 0: return LoadString(IDS_MOV_LOAD);
    case 1:
    case 3: return LoadString(IDS_MOV_UNLOAD);
    case 2: return LoadString(IDS_MOV_RETURN);
    default: return {};
    }
}

Fetched<std::vector<MovementRow>> LastMovements(const Session& s, int idCliFor)
{
    return ReadAgainOnLostConnection(s, [&]() -> Fetched<std::vector<MovementRow>> {
        std::vector<MovementRow> rows;
        CMovCliForAccessor r;
        r.m_paramIDCliFor = idCliFor;
        if (FAILED(r.OpenRowset(s)))
            return Fetched<std::vector<MovementRow>>::failedNow();
        HRESULT hr = r.MoveFirst();
        for (; hr == S_OK; hr = r.MoveNext()) {
            MovementRow m;
            m.id = r.m_IDMovimento.valueOr(0);
            m.numero = r.m_Numero.valueOr(QString());
            m.date = r.m_Data.isNull() ? QString() : FormatLongDate(r.m_Data.value);
            m.type = r.m_Tipo.isNull() ? QString() : MovementTypeLabel(r.m_Tipo.value);
            rows.push_back(m);
        }
        if (FAILED(hr))
            return Fetched<std::vector<MovementRow>>::failedNow();
        r.Close();
        return rows;
    });
}

}
