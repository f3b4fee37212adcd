/*
 * Keeps the serial codes of table Imei for one movement row. Each free function in imei runs one
 * statement: a check of a code's history against the movement type, a read by row or by key, or an
 * insert, update or delete of one code. CImeiCodes holds the row's codes as the dialog lists them,
 * the count still to enter and the caller's out lists. Its Insert, Save and Delete check and then
 * write inside one step run by alone; only on success do they add a journal entry and update the
 * lists. Rollback replays that journal backwards to take every change back.
 */
#include "ImeiStore.h"
#include "TableRecords.h"
#include <QtCore/QMap>

namespace imei {

namespace {
bool pg(const Session& s) { return s.dialect() == Dialect::PostgreSQL; }

// SQLite's text columns compare without case; PostgreSQL's are lowered.
QString codeEquals(const Session& s)
{
    return pg(s) ? QStringLiteral("lower(CodImei) = lower(?)") : QStringLiteral("CodImei = ?");
}

// Reads the columns in kColumns order, numbered from 1; a NULL key reads as 0, a NULL code as
// empty and a NULL flag as not out.
Row rowFrom(const Command& c)
{
    Row r;
    r.id = c.intValue(1).value_or(0);
    r.idSottoMovimento = c.intValue(2).value_or(0);
    r.code = c.textValue(3).value_or(QString());
    r.scaricato = c.intValue(4).value_or(0) != 0;
    return r;
}

// Shared by RowsOf and Read, so both select what rowFrom expects at each position.
const char kColumns[] = "IDImei, IDSottoMovimento, CodImei, Scaricato";
}

// Types 1 and 3 are the sale types; a code inserted for them is written as out (Scaricato 1).
bool IsSale(int tipo) { return tipo == 1 || tipo == 3; }

Fetched<Check> CheckCode(const Session& s, const QString& code, int tipo, int excludeId)
{
    // One pass over the code's history: how often it went out, and how often
    // it came in (a NULL flag counts as in, as readers test for non-zero).
    Command c(s);
    const QString sql = QStringLiteral(
        "SELECT COUNT(*), SUM(CASE WHEN Scaricato <> 0 THEN 1 ELSE 0 END) FROM Imei WHERE %1 AND IDImei <> ?")
                            .arg(codeEquals(s));
    // COUNT always returns one row, so a missing first row means the statement failed. excludeId
    // leaves out the code's own row when it is being changed; Insert passes 0.
    if (!c.open(sql, {code, excludeId}) || !c.moveFirst())
        return c.error();
    const qint64 total = c.int64Value(1).value_or(0);
    const qint64 out = c.int64Value(2).value_or(0);
    // For a code with rows in, out and in: total 3, out 1, in 2.
    const qint64 in = total - out;
    // A load needs a code never seen before: any earlier row, in or out, refuses it.
    if (tipo == 0)
        return total == 0 ? Check::Ok : Check::AlreadyLoaded;
    // A sale needs the code in stock: with one row in and one out (in 1, out 1) it is refused as
    // not loaded.
    if (IsSale(tipo))
        return in > out ? Check::Ok : Check::NotLoaded;
    // A return, or any type other than load and sale, needs the code to have gone out at least as
    // often as it came in: one in and one out passes, while a code only loaded (in 1, out 0) does
    // not.
    return out > 0 && out >= in ? Check::Ok : Check::NotUnloaded;
}

QString CheckMessage(Check c, const QString& code)
{
    switch (c) {
    case Check::AlreadyLoaded: return QStringLiteral("Serial code %1 has been already loaded!").arg(code);
    case Check::NotLoaded: return QStringLiteral("Serial code %1 is not loaded on the archive!").arg(code);
    case Check::NotUnloaded: return QStringLiteral("Serial code %1 is not unloaded on the archive!").arg(code);
    case Check::Ok: break;
    }
    // Check::Ok gives an empty string.
    return {};
}

Fetched<std::vector<Row>> RowsOf(const Session& s, int idSottoMovimento)
{
    std::vector<Row> rows;
    Command c(s);
    // Ordered by key, so the codes come in the order they were written.
    if (!c.open(QStringLiteral("SELECT %1 FROM Imei WHERE IDSottoMovimento = ? ORDER BY IDImei").arg(QLatin1String(kColumns)),
                {idSottoMovimento}))
        return c.error();
    for (bool more = c.moveFirst(); more; more = c.moveNext())
        rows.push_back(rowFrom(c));
    // moveFirst and moveNext return false both at the end and on a failure; failed() tells the two
    // apart.
    if (c.failed())
        return c.error();
    return rows;
}

Fetched<std::optional<Row>> Read(const Session& s, int idImei)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT %1 FROM Imei WHERE IDImei = ?").arg(QLatin1String(kColumns)), {idImei}))
        return c.error();
    if (c.moveFirst())
        return std::optional(rowFrom(c));
    if (c.failed())
        return c.error();
    // An empty optional means there is no such key, which callers report as a code deleted by
    // another user.
    return std::optional<Row>();
}

int Insert(const Session& s, const Row& row)
{
    // Every failure, including an empty code or one longer than kMaxCodeLength, returns 0, so
    // callers take a key above 0 as success.
    if (row.code.isEmpty() || row.code.size() > kMaxCodeLength)
        return 0;
    CImeiAccessor r;
    if (FAILED(r.OpenForInsert(s)))
        return 0;
    r.m_IDSottoMovimento.set(row.idSottoMovimento);
    r.m_CodImei.set(row.code);
    r.m_Scaricato.set(row.scaricato ? 1 : 0);
    // GetData reads the inserted row back so that its new IDImei is known.
    if (FAILED(r.Insert()) || FAILED(r.GetData(0)))
        return 0;
    return r.m_IDImei.valueOr(0);
}

bool Update(const Session& s, const Row& row)
{
    // The same limits as Insert, and a key is required.
    if (row.id <= 0 || row.code.isEmpty() || row.code.size() > kMaxCodeLength)
        return false;
    Command c(s);
    // Exactly one row must change, so an update of a deleted key counts as a failure.
    return c.execute(QStringLiteral("UPDATE Imei SET IDSottoMovimento = ?, CodImei = ?, Scaricato = ? WHERE IDImei = ?"),
                     {row.idSottoMovimento, row.code, row.scaricato ? 1 : 0, row.id})
           && c.rowsAffected() == 1;
}

bool Delete(const Session& s, int idImei)
{
    Command c(s);
    // As with Update, deleting a key that is already gone reports false.
    return c.execute(QStringLiteral("DELETE FROM Imei WHERE IDImei = ?"), {idImei}) && c.rowsAffected() == 1;
}

bool AttachToRow(const Session& s, const QList<int>& ids, int idSottoMovimento)
{
    // Stops at the first key that fails; the keys before it keep the new row.
    for (int id : ids) {
        Command c(s);
        if (!c.execute(QStringLiteral("UPDATE Imei SET IDSottoMovimento = ? WHERE IDImei = ?"), {idSottoMovimento, id})
            || c.rowsAffected() != 1)
            return false;
    }
    return true;
}

bool DeleteForRow(const Session& s, int idSottoMovimento)
{
    if (idSottoMovimento <= 0)
        return false;   // rows of 0 belong to rows still being entered
    Command c(s);
    // Succeeds even when the row had no codes.
    return c.execute(QStringLiteral("DELETE FROM Imei WHERE IDSottoMovimento = ?"), {idSottoMovimento});
}
}

// ---- CImeiCodes ----

CImeiCodes::CImeiCodes(const Session& s, int tipo, int idSottoMovimento, int remaining, QStringList* codes,
                       QList<int>* ids)
    : m_session(s), m_tipo(tipo), m_idSottoMovimento(idSottoMovimento), m_remaining(remaining), m_codes(codes),
      m_ids(ids)
{
    // Snapshots of the caller's lists, which Rollback restores.
    if (m_codes)
        m_codesAtStart = *m_codes;
    if (m_ids)
        m_idsAtStart = *m_ids;
}

Fetched<bool> CImeiCodes::LoadExisting()
{
    // A row still being inserted has no stored codes.
    if (m_idSottoMovimento <= 0)
        return true;
    const Fetched<std::vector<imei::Row>> rows = imei::RowsOf(m_session, m_idSottoMovimento);
    if (rows.failed())
        return rows.error();
    // Empty codes are skipped; each other stored code counts against the quantity, so 3 units with
    // 5 stored codes leave remaining at -2, and CheckComplete then asks for two deletions.
    for (const imei::Row& r : *rows) {
        if (r.code.isEmpty())
            continue;
        m_entries.push_back({r.code, r.id});
        --m_remaining;
    }
    return true;
}

int CImeiCodes::indexOf(const QString& code) const
{
    // Compared without case, as the database compares codes, so a code that differs only in case
    // counts as already used.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].code.compare(code, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace {
CImeiCodes::Outcome refuse(const QString& text, MsgIcon icon = MsgIcon::Information)
{
    // A refusal defaults to the Information icon: the user's input is at fault, not the database.
    return {false, text, icon};
}

// A failed statement, told with its cause when it is not the user's doing.
CImeiCodes::Outcome failed(const QString& usual)
{
    return refuse(DatabaseFailureText(usual), MsgIcon::Warning);
}

CImeiCodes::Outcome failed(const DbError& error, const QString& usual)
{
    return refuse(error.text(usual), MsgIcon::Warning);
}

QString codeGone()
{
    return QStringLiteral("The serial code no longer exists: it may have been deleted by another user.");
}

// One step: inside the editor's transaction a step the database refuses
// goes alone, the codes before it kept, and may be tried again.
template <class Step>
CImeiCodes::Outcome alone(const Session& s, Step step)
{
    // The predicate tells RunStep which outcomes count as success.
    return RunStep(s, std::move(step), [](const CImeiCodes::Outcome& o) { return o.done; });
}
}

CImeiCodes::Outcome CImeiCodes::checkType(const QString& code, int excludeId, const QString& usual) const
{
    // excludeId is 0 for a new code and the code's own key when it is changed, so its own row does
    // not count in its history.
    const Fetched<imei::Check> c = imei::CheckCode(m_session, code, m_tipo, excludeId);
    // A check that could not be made is told with its cause: no code is
    // written on a check it did not pass.
    if (c.failed())
        return failed(c.error(), usual);
    if (*c == imei::Check::Ok)
        return {true, {}, MsgIcon::Information};
    // A check that fails is the user's matter, hence the Information icon.
    return {false, imei::CheckMessage(*c, code), MsgIcon::Information};
}

namespace {
QString tooLong(const QString& code)
{
    return QStringLiteral("Serial code %1 is longer than %2 characters!").arg(code).arg(imei::kMaxCodeLength);
}
}

CImeiCodes::Outcome CImeiCodes::Insert(const QString& code)
{
    // The count, empty, length and duplicate checks all refuse before any database access; with
    // remaining 0, even a valid new code is refused.
    if (m_remaining <= 0)
        return refuse(QStringLiteral("Number of items to be handled equal to zero!"));
    if (code.isEmpty())
        return refuse(QStringLiteral("You must insert the barcode!"));
    if (code.size() > imei::kMaxCodeLength)
        return refuse(tooLong(code));
    if (indexOf(code) >= 0)
        return refuse(QStringLiteral("Serial code %1 has already been used!").arg(code));
    const QString usual = QStringLiteral("Can not insert the bar code!");
    // The new row: no key yet, this row's IDSottoMovimento (0 while the row is being inserted),
    // and marked out for a sale type.
    imei::Row row{0, m_idSottoMovimento, code, imei::IsSale(m_tipo)};
    const Outcome written = alone(m_session, [&] {
        // The history check and the insert run in the same step, so a code is written only after
        // its check passed in that step.
        if (Outcome c = checkType(code, 0, usual); !c.done)
            return c;
        row.id = imei::Insert(m_session, row);
        return row.id > 0 ? Outcome{true, {}, MsgIcon::Information} : failed(usual);
    });
    if (!written.done)
        return written;
    // Reached only after the step succeeded: the journal, entries and out lists record the change
    // with its new key, and one unit fewer remains.
    m_journal.push_back({Change::Inserted, row});
    m_entries.push_back({code, row.id});
    if (m_codes)
        m_codes->append(code);
    if (m_ids)
        m_ids->append(row.id);
    --m_remaining;
    return {true, {}, MsgIcon::Information};
}

void CImeiCodes::dropFromLists(const QString& code)
{
    if (!m_codes)
        return;
    // QStringList::indexOf matches exactly and finds the first match; a code loaded from the
    // database is not in the out list and is left alone.
    const qsizetype at = m_codes->indexOf(code);
    if (at < 0)
        return;
    m_codes->removeAt(at);
    // A key sits at the same index as its code.
    if (m_ids && at < m_ids->size())
        m_ids->removeAt(at);
}

CImeiCodes::Outcome CImeiCodes::Save(int index, const QString& code)
{
    // An index out of range, or one without a stored key, gives an outcome with no message.
    if (index < 0 || index >= int(m_entries.size()) || m_entries[size_t(index)].id <= 0)
        return {};
    if (code.isEmpty())
        return refuse(QStringLiteral("You must insert the barcode!"));
    if (code.size() > imei::kMaxCodeLength)
        return refuse(tooLong(code));
    if (const int at = indexOf(code); at >= 0)
        return at == index ? Outcome{} : refuse(QStringLiteral("Serial code %1 has already been used!").arg(code));
    const Entry old = m_entries[size_t(index)];
    const QString usual = QStringLiteral("Can not save the bar code!");
    std::optional<imei::Row> before;
    const Outcome written = alone(m_session, [&] {
        if (Outcome c = checkType(code, old.id, usual); !c.done)
            return c;
        // The row as stored before the update is what Rollback writes back.
        const Fetched<std::optional<imei::Row>> read = imei::Read(m_session, old.id);
        if (read.failed())
            return failed(read.error(), usual);
        if (!*read)
            return refuse(codeGone(), MsgIcon::Warning);
        before = *read;
        const imei::Row row{old.id, m_idSottoMovimento, code, imei::IsSale(m_tipo)};
        return imei::Update(m_session, row) ? Outcome{true, {}, MsgIcon::Information} : failed(usual);
    });
    if (!written.done)
        return written;
    // The changed code keeps its key and moves to the end of the entries and of the out lists,
    // like a newly entered one.
    m_journal.push_back({Change::Updated, *before});
    m_entries.erase(m_entries.begin() + index);
    dropFromLists(old.code);
    m_entries.push_back({code, old.id});
    if (m_codes)
        m_codes->append(code);
    if (m_ids)
        m_ids->append(old.id);
    return {true, {}, MsgIcon::Information};
}

CImeiCodes::Outcome CImeiCodes::CheckDelete(int index)
{
    if (index < 0 || index >= int(m_entries.size()) || m_entries[size_t(index)].id <= 0)
        return {};
    // Only checks: nothing is read out and nothing is written.
    return alone(m_session, [&] { return checkDelete(m_entries[size_t(index)].id, nullptr); });
}

CImeiCodes::Outcome CImeiCodes::checkDelete(int id, std::optional<imei::Row>* read) const
{
    const Fetched<std::optional<imei::Row>> stored = imei::Read(m_session, id);
    if (stored.failed())
        return failed(stored.error(), QStringLiteral("Can not delete the bar code!"));
    if (!*stored)
        return refuse(codeGone(), MsgIcon::Warning);
    const std::optional<imei::Row>& row = *stored;
    // For a type that is not a sale, a code marked out is refused.
    if (!imei::IsSale(m_tipo) && row->scaricato)
        return refuse(QStringLiteral("Bar code unloaded, can not delete!"), MsgIcon::Warning);
    if (read)
        *read = row;
    return {true, {}, MsgIcon::Information};
}

CImeiCodes::Outcome CImeiCodes::Delete(int index)
{
    if (index < 0 || index >= int(m_entries.size()) || m_entries[size_t(index)].id <= 0)
        return {};
    const Entry old = m_entries[size_t(index)];
    std::optional<imei::Row> before;
    const Outcome deleted = alone(m_session, [&] {
        // Checked again inside the step, so the delete acts on the row as read there; before keeps
        // that row for the journal.
        if (Outcome c = checkDelete(old.id, &before); !c.done)
            return c;
        return imei::Delete(m_session, old.id) ? Outcome{true, {}, MsgIcon::Information}
                                               : failed(QStringLiteral("Can not delete the bar code!"));
    });
    if (!deleted.done)
        return deleted;
    m_journal.push_back({Change::Deleted, *before});
    dropFromLists(old.code);
    m_entries.erase(m_entries.begin() + index);
    // The unit is free again, so remaining goes up by one.
    ++m_remaining;
    return {true, {}, MsgIcon::Information};
}

CImeiCodes::Outcome CImeiCodes::CheckComplete() const
{
    // Done only at exactly one code per unit: remaining 2 asks for at least 2 more codes, and -1
    // asks for one code to be deleted.
    if (m_remaining == 0)
        return {true, {}, MsgIcon::Information};
    if (m_remaining > 0)
        return refuse(QStringLiteral("You must enter at least %1 barcode!").arg(m_remaining), MsgIcon::Warning);
    // A code left on a row that no longer moves its unit would count the
    // unit as moved: the user says which codes go.
    return refuse(QStringLiteral("The row has %1 more codes than units: select the codes to give back and delete "
                                 "them!").arg(-m_remaining),
                  MsgIcon::Warning);
}

bool CImeiCodes::Rollback()
{
    bool ok = true;
    // A row deleted and written back gets a new key: later undo steps on
    // the old key follow it.
    QMap<int, int> moved;
    // Newest change first, so each undo finds the row as the later changes left it.
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
        imei::Row row = it->before;
        // After an update and then a delete of key 5, the delete is undone first and writes the
        // row back as, say, key 9; moved[5] = 9, so the update's undo then targets key 9.
        row.id = moved.value(row.id, row.id);
        switch (it->kind) {
        // The call comes before && ok, so every step runs even after an earlier one failed.
        case Change::Inserted: ok = imei::Delete(m_session, row.id) && ok; break;
        case Change::Updated: ok = imei::Update(m_session, row) && ok; break;
        case Change::Deleted: {
            const int id = imei::Insert(m_session, row);
            ok = id > 0 && ok;
            moved[it->before.id] = id;
            break;
        }
        }
    }
    // Cleared so a second Rollback touches nothing in the database; the out lists go back to the
    // snapshots taken at construction.
    m_journal.clear();
    if (m_codes)
        *m_codes = m_codesAtStart;
    if (m_ids)
        *m_ids = m_idsAtStart;
    return ok;
}
