#pragma once
#include "Database.h"
#include "DocCurrency.h"
#include "IdTextModel.h"
#include <QtCore/QString>
#include <map>
#include <optional>
#include <vector>

// The reads and writes the document editors' stores share (movements,
// orders): the picking lists, a party found by its code, the rows of a
// document in the order kept and their linking to the document once it is
// stored. Every value a user typed travels as a statement parameter.
namespace docstore {

// Records by key with their text.
Fetched<std::vector<IdText>> LoadList(const Session& s, const QString& sql, const SqlParams& params = {});
// The keys (first column) a statement gives, in its order.
Fetched<std::vector<int>> LoadKeys(const Session& s, const QString& sql, const SqlParams& params = {});

// The condition picking customers or suppliers in CliFor. Flags are tested
// against 0: a database that came from Access holds -1, and one without the
// flag is a supplier.
QString PartyKindCondition(bool customers);

// Customers (or suppliers) by name, units by abbreviation, items by
// description.
Fetched<std::vector<IdText>> LoadParties(const Session& s, bool customers);
Fetched<std::vector<IdText>> LoadUnits(const Session& s);
Fetched<std::vector<IdText>> LoadProducts(const Session& s);

// The first party of the kind, by name, whose code begins with the text
// typed (taken literally, any letter case).
struct PartyMatch {
    int id = 0;
    QString codice;
    double sconto = 0;   // NULL reads 0
};
// Nothing when no party's code begins so.
Fetched<std::optional<PartyMatch>> FindPartyByCode(const Session& s, const QString& typed, bool customers);
// A party by its key; nothing when there is none. Held (as HoldParty holds
// it, in the same statement) only when asked: a party shown while the user
// passes over the list is no party chosen; the one an editor opens on is.
Fetched<std::optional<PartyMatch>> ReadParty(const Session& s, int idCliFor, bool hold = false);

// A table of document rows: its name, its key and the column that links a
// row to its document (0 until the document is stored).
struct RowTable {
    const char* table;
    const char* key;
    const char* document;
};

// Rows by key, in the order given, each read by `from` from a statement
// that selects `columns` of the rows (alias r) with their item (a) and unit
// (u); a key that names no row is left out.
template <class Row, class From>
Fetched<std::vector<Row>> ReadRows(const Session& s, const RowTable& t, const QString& columns,
                                   const std::vector<int>& ids, From from);
// Nothing when no such row.
template <class Row, class From>
Fetched<std::optional<Row>> ReadRow(const Session& s, const RowTable& t, const QString& columns, int id, From from);

// The keys of a stored document's rows, in key order.
Fetched<std::vector<int>> RowKeysOf(const Session& s, const RowTable& t, int documentId);

// A row of a statement on the columns every document row has, in this
// order: key, document, item, unit, quantity, price, VAT, then `extra`
// columns of the row's own (read by the caller, from column 8), its notes,
// the item's key (NULL: the item is gone), its description and the unit's
// abbreviation.
template <class Row>
Row RowFrom(const Command& c, int Row::*document, int extra = 0);

// Writes every row given (write(place, values) for a row's place and its
// new values), or none: on a refusal the rows written so far are undone by
// the savepoint, or where none could be taken by writing back their old
// values (old(place)).
template <class Row, class Write, class Old>
bool WriteEveryRowOrNone(const Session& s, const std::vector<std::pair<size_t, Row>>& rows, Write write, Old old);

// ---- locks ----
// A document's head, locked for its editor, its delete or the processing of
// an order. An editor holds its document's head from its opening to its end,
// so whoever comes second learns at once that another user is working on it
// (Held) instead of waiting the usual lock timeout, or meeting the editor in
// a deadlock at its save. `lockingSelect` selects the head FOR UPDATE on the
// server (the clause is the caller's); on SQLite, where one writer at a time
// holds the whole file, it only tells whether the record exists. Missing: no
// such record (deleted meanwhile). Held and Failed leave the transaction
// usable. Where the server stops the brief wait (a statement timeout of the
// database or the login shorter than it, an administrator's cancel), the
// lock is asked for again at once: one another user holds is still Held.
enum class RowLock { Taken, Missing, Held, Failed };
RowLock LockAtOnce(const Session& s, const QString& lockingSelect, const SqlParams& params);

// How long LockAtOnce waits for a lock another user holds: long enough for a
// save or a delete under way to end, short enough to be "at once" to the
// user.
constexpr int kBriefLockWaitMs = 1000;

// The lock timeout of the transaction set to `ms` by one statement, which
// gives the connection's usual one to put back (PutLockTimeout). Nothing to
// do on SQLite or outside a transaction (an empty text). Set inside a step,
// it goes back with the step when undone.
Fetched<QString> SetLockTimeout(const Session& s, int ms);
bool PutLockTimeout(const Session& s, const QString& usual);

// LockAtOnce's brief wait (or another, in milliseconds) for a run of locks,
// each taken by LockOn: set once for the transaction, the connection's usual
// timeout put back when it goes. Made outside the savepoints of the locks,
// which would otherwise take the setting back.
class BriefLockWait {
public:
    explicit BriefLockWait(const Session& s, int ms = kBriefLockWaitMs);
    ~BriefLockWait();
    BriefLockWait(const BriefLockWait&) = delete;
    BriefLockWait& operator=(const BriefLockWait&) = delete;
    bool ok() const { return m_ok; }

private:
    Session m_session;
    QString m_usual;
    bool m_set = false;
    bool m_ok = true;
};
// A lock under a BriefLockWait, taken inside the caller's savepoint, which
// the caller rolls back after Held or Failed. Taken leaves `c` on the locked
// record, whose columns the select may read at once.
RowLock LockOn(Command& c, const QString& lockingSelect, const SqlParams& params);
// The clause that locks a head for its editor on the server ("" on SQLite).
QString ForUpdate(const Session& s);

// The item a row written now names: on the server its record is
// share-locked to the end of the transaction (FOR KEY SHARE), so that an
// item delete waits for, and is refused by, a document not yet saved that
// uses it, while the item's other columns (its stored totals) stay free to
// change. False when the item no longer exists. A key not above 0 names no
// item (true).
Fetched<bool> HoldItem(const Session& s, int idArticolo);
// The party a document being saved names, held the same way (FOR KEY SHARE
// on the server, to the end of the transaction): a delete of parties locks
// their rows before it checks their uses, so it waits for this save and then
// sees the document, or this save waits for the delete and finds the party
// gone. False when the party no longer exists. A key not above 0 names no
// party (true). Held once in a transaction, it is not read again.
Fetched<bool> HoldParty(const Session& s, int idCliFor);
// The same, with the party's name as it is now (another user may have
// renamed it since it was chosen): nothing when the party is gone.
Fetched<std::optional<QString>> HoldPartyNamed(const Session& s, int idCliFor);
// The locking clause of a read of a party that holds it (" FOR KEY SHARE"
// inside a transaction on the server, "" otherwise), and the note of a
// party so held, for HoldParty.
QString HoldingParty(const Session& s);
void NoteHeldParty(const Session& s, int idCliFor);
bool PartyHeld(const Session& s, int idCliFor);

// The session's transaction was ended by a lost connection to the server:
// what it wrote is gone, and it can write nothing more. An editor that
// writes its rows as the user works tells the user so once and closes,
// rather than fail every later command with a "try again". Asked after a
// failure.
bool LostWithConnection(const Session& s);

// What a new exchange rate that restates a document's stored prices (so
// that the figures shown stay) came to.
enum class Restate {
    Done,
    Beyond,   // a restated price, a row's amount or a total would pass the largest amount: none was written
    Failed,   // a price could not be written: none was
};
// Every restated row written, or none: first refused whole when a restated
// price (price(row)) is not an amount the database can store, or when the
// amounts the document computes from the restated rows are not
// (amountsFit(rows), the editor's own sums: a row's amount, its total with
// its taxes, the document's totals). Refused then rather than written, the
// prices would leave a document that cannot be saved.
template <class Row, class Price, class Fit, class Write, class Old>
Restate RestateEveryRowOrNone(const Session& s, const std::vector<std::pair<size_t, Row>>& rows, Price price,
                              Fit amountsFit, Write write, Old old);
// The message of a restate that did not happen, in the new currency's format.
QString RestateRefusal(Restate r, const DocumentCurrency& next);

// Links the rows to the stored document, a thousand rows a statement; each
// must be found (RowGone when any is not, the others linked). The database's
// text of a failed statement goes to error.
enum class LinkResult { Linked, Failed, RowGone };
LinkResult LinkRows(const Session& s, const RowTable& t, int documentId, const std::vector<int>& rowIds,
                    QString* error = nullptr);

// ---- templates ----
template <class Row>
Row RowFrom(const Command& c, int Row::*document, int extra)
{
    Row r;
    r.id = c.intValue(1).value_or(0);
    r.*document = c.intValue(2).value_or(0);
    r.idArticolo = c.intValue(3).value_or(0);
    r.idUM = c.intValue(4).value_or(0);
    r.qt = c.doubleValue(5);
    r.prezzo = c.moneyValue(6);
    r.iva = c.doubleValue(7);
    const int n = 8 + extra;
    r.notes = c.textValue(n).value_or(QString());
    r.shown = !c.isNull(n + 1);
    r.descrizione = c.textValue(n + 2).value_or(QString());
    r.sigla = c.textValue(n + 3).value_or(QString());
    return r;
}

template <class Row, class Write, class Old>
bool WriteEveryRowOrNone(const Session& s, const std::vector<std::pair<size_t, Row>>& rows, Write write, Old old)
{
    Savepoint sp(s);
    for (size_t k = 0; k < rows.size(); ++k) {
        if (write(rows[k].first, rows[k].second))
            continue;
        if (sp.active()) {
            sp.rollback();
        } else {
            for (size_t j = 0; j < k; ++j)
                write(rows[j].first, old(rows[j].first));
        }
        return false;
    }
    return sp.release();
}

template <class Row, class Price, class Fit, class Write, class Old>
Restate RestateEveryRowOrNone(const Session& s, const std::vector<std::pair<size_t, Row>>& rows, Price price,
                              Fit amountsFit, Write write, Old old)
{
    for (const auto& row : rows)
        if (!price(row.second).isStorable())
            return Restate::Beyond;
    if (!amountsFit(rows))
        return Restate::Beyond;
    return WriteEveryRowOrNone(s, rows, write, old) ? Restate::Done : Restate::Failed;
}

QString RowsSelect(const RowTable& t, const QString& columns, const QString& condition);

template <class Row, class From>
Fetched<std::vector<Row>> ReadRows(const Session& s, const RowTable& t, const QString& columns,
                                   const std::vector<int>& ids, From from)
{
    std::vector<Row> out;
    if (ids.empty())
        return out;
    // At most a few hundred keys, all numbers the program holds: one statement.
    Command c(s);
    if (!c.open(RowsSelect(t, columns, QStringLiteral("IN (%1)").arg(KeyList(ids)))))
        return c.error();
    std::map<int, Row> found;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        Row r = from(c);
        found.emplace(r.id, std::move(r));
    }
    if (c.failed())
        return c.error();
    for (int id : ids) {
        if (auto it = found.find(id); it != found.end())
            out.push_back(it->second);
    }
    return out;
}

template <class Row, class From>
Fetched<std::optional<Row>> ReadRow(const Session& s, const RowTable& t, const QString& columns, int id, From from)
{
    if (id <= 0)
        return std::optional<Row>();
    Command c(s);
    if (!c.open(RowsSelect(t, columns, QStringLiteral("= ?")), {id}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<std::optional<Row>>(c.error()) : std::optional<Row>();
    return std::optional<Row>(from(c));
}

}
