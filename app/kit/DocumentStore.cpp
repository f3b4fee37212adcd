/*
 * Reads the editors' lists (parties, units, products, a document's row keys) and takes the holds
 * and locks a save needs. Every query goes through Command, with its result wrapped in Fetched, so
 * a database error comes back instead of a partial list. On PostgreSQL inside a transaction,
 * parties and items are held with FOR KEY SHARE, and a held party is remembered in the session so
 * that HoldParty sends no second statement. Lock waits are shortened by setting lock_timeout for
 * one statement (lockWithin, LockAtOnce) or for a scope (BriefLockWait). LinkRows attaches rows to
 * their document in batches of keys written into the statement.
 */
#include "DocumentStore.h"
#include "RowLimits.h"
#include <algorithm>

namespace docstore {

namespace {
// Every record a statement gives, each made by `from`.
template <class T, class From>
Fetched<std::vector<T>> readAll(const Session& s, const QString& sql, const SqlParams& params, From from)
{
    std::vector<T> out;
    Command c(s);
    if (!c.open(sql, params))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        out.push_back(from(c));
    // A failure met while walking the records is checked after the loop, and its error is returned
    // instead of the records read so far.
    if (c.failed())
        return c.error();
    return out;
}
}

Fetched<std::vector<IdText>> LoadList(const Session& s, const QString& sql, const SqlParams& params)
{
    return readAll<IdText>(s, sql, params, [](const Command& c) {
        // Column 1 is the key and column 2 the text. A null in either becomes 0 or an empty string
        // rather than failing the read.
        return IdText{c.intValue(1).value_or(0), c.textValue(2).value_or(QString())};
    });
}

Fetched<std::vector<int>> LoadKeys(const Session& s, const QString& sql, const SqlParams& params)
{
    return readAll<int>(s, sql, params, [](const Command& c) { return c.intValue(1).value_or(0); });
}

Fetched<std::vector<int>> RowKeysOf(const Session& s, const RowTable& t, int documentId)
{
    // The table and column names come from the RowTable and are written into the text; only the
    // document key is a parameter. Keys come back ordered by the row key itself.
    return LoadKeys(s, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                           .arg(QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.document)),
                    {documentId});
}

QString PartyKindCondition(bool customers)
{
    // Customers are the parties with a non-zero CliFor, suppliers those with zero or null. A null
    // CliFor fails `<> 0`, so such a party is only ever listed as a supplier.
    return customers ? QStringLiteral("CliFor <> 0") : QStringLiteral("COALESCE(CliFor, 0) = 0");
}

Fetched<std::vector<IdText>> LoadParties(const Session& s, bool customers)
{
    // IDCliFor > 0 leaves out keys of zero and below. Ties in the case-insensitive name order are
    // broken by key, so the order stays stable.
    return LoadList(s, QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > 0 AND %1 ORDER BY %2, IDCliFor")
                           .arg(PartyKindCondition(customers), OrderNoCase(s, "RagSoc")));
}

Fetched<std::vector<IdText>> LoadUnits(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDUM, Sigla FROM UnMis WHERE IDUM > 0 ORDER BY %1, IDUM")
                           .arg(OrderNoCase(s, "Sigla")));
}

Fetched<std::vector<IdText>> LoadProducts(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli WHERE IDArticolo > 0 "
                                      "ORDER BY %1, IDArticolo").arg(OrderNoCase(s, "Descrizione")));
}

namespace {
QString heldPartyKey(int idCliFor)
{
    // One session memory key per party key, under which a hold taken in this transaction is noted.
    return QStringLiteral("party held %1").arg(idCliFor);
}
}

QString HoldingParty(const Session& s)
{
    // The lock only lasts while a transaction keeps it. Outside one, or on another dialect,
    // nothing is appended and the read holds nothing.
    return s.dialect() == Dialect::PostgreSQL && s.isTransactionActive() ? QStringLiteral(" FOR KEY SHARE") : QString();
}

void NoteHeldParty(const Session& s, int idCliFor)
{
    // Keys of zero or below are never noted, matching HoldParty, which returns true for them
    // without a query.
    if (idCliFor > 0)
        s.remember(heldPartyKey(idCliFor), true);
}

bool PartyHeld(const Session& s, int idCliFor)
{
    return idCliFor > 0 && s.recall(heldPartyKey(idCliFor)).has_value();
}

Fetched<std::optional<PartyMatch>> FindPartyByCode(const Session& s, const QString& typed, bool customers)
{
    // An empty code gives no match without a query, rather than every party matching a prefix of
    // nothing.
    if (typed.isEmpty())
        return std::optional<PartyMatch>();
    Command c(s);
    const QString sql = QStringLiteral("SELECT IDCliFor, Codice, Sconto FROM CliFor WHERE IDCliFor > 0 AND %1 AND %2 "
                                       "ORDER BY %3, IDCliFor LIMIT 1")
                            .arg(PartyKindCondition(customers), LikeNoCase(s, "Codice"), OrderNoCase(s, "RagSoc"));
    // Only the first party in name order whose code begins with the typed text is taken, with its
    // key, its whole code and its discount.
    return FirstRow<PartyMatch>(c, c.open(sql, {LikePrefixPattern(typed, false)}), [](const Command& c) {
        return PartyMatch{c.intValue(1).value_or(0), c.textValue(2).value_or(QString()), c.doubleValue(3).value_or(0)};
    });
}

Fetched<std::optional<PartyMatch>> ReadParty(const Session& s, int idCliFor, bool hold)
{
    if (idCliFor <= 0)
        return std::optional<PartyMatch>();
    Command c(s);
    auto p = FirstRow<PartyMatch>(c, c.open(QStringLiteral("SELECT Codice, Sconto FROM CliFor WHERE IDCliFor = ?")
                                               + (hold ? HoldingParty(s) : QString()),
                                           {idCliFor}),
                                 [idCliFor](const Command& c) {
                                     return PartyMatch{idCliFor, c.textValue(1).value_or(QString()),
                                                       c.doubleValue(2).value_or(0)};
                                 });
    // Noted only when a hold was asked for and the row came back; a missing party or a failure
    // leaves nothing remembered.
    if (hold && p.ok() && p->has_value())
        NoteHeldParty(s, idCliFor);
    return p;
}

QString RestateRefusal(Restate r, const DocumentCurrency& next)
{
    // The limit is shown formatted in the new currency, the one the refused figures would have
    // been in.
    if (r == Restate::Beyond)
        return QStringLiteral("In the new currency a price, a row's amount or the document's total would pass the "
                              "largest amount the program can store, %1: the currency was not changed.")
            .arg(next.money(rowlimits::LargestAmount()));
    return DatabaseFailureText(QStringLiteral("The prices of the rows could not be stored in the new currency: "
                                              "the currency was not changed."));
}

QString RowsSelect(const RowTable& t, const QString& columns, const QString& condition)
{
    // The left joins keep rows whose product or unit is absent. The condition follows r.<key>
    // directly, so it must begin with an operator, for example "= ?" or "IN (1,2)".
    return QStringLiteral("SELECT %1 FROM %2 r LEFT JOIN Articoli a ON a.IDArticolo = r.IDArticolo "
                          "LEFT JOIN UnMis u ON u.IDUM = r.IDUM WHERE r.%3 %4")
        .arg(columns, QLatin1String(t.table), QLatin1String(t.key), condition);
}

namespace {
bool server(const Session& s)
{
    return s.dialect() == Dialect::PostgreSQL;
}
QString LockTimeout(int ms)
{
    // Clamped to at least 1 ms, because a lock_timeout of 0 means no timeout at all in PostgreSQL,
    // the opposite of a brief wait.
    return QStringLiteral("%1ms").arg(std::max(ms, 1));
}
}

namespace {
// The lock's statement with lock_timeout set for it alone: the setting is
// read and set by one statement before it and put back by one after it, all
// in one step, so that a failure takes the setting back with it.
RowLock lockWithin(const Session& s, const QString& lockingSelect, const SqlParams& params, const QString& timeout)
{
    Savepoint sp(s);
    if (!sp.active())
        return RowLock::Failed;
    Command setting(s);
    // The old value is read and the new one set in one SELECT. The true third argument makes
    // set_config local to the transaction.
    if (!setting.open(QStringLiteral("SELECT current_setting('lock_timeout'), set_config('lock_timeout', ?, true)"),
                      {timeout})
        || !setting.moveFirst())
        return RowLock::Failed;
    // A null setting falls back to "0", PostgreSQL's "no timeout".
    const QString usual = setting.textValue(1).value_or(QStringLiteral("0"));
    setting.close();
    Command lock(s);
    RowLock got = RowLock::Failed;
    if (lock.open(lockingSelect, params))
        got = lock.moveFirst() ? RowLock::Taken : RowLock::Missing;
    else if (LastFailureWasBusy())
        got = RowLock::Held;
    lock.close();
    if (got == RowLock::Held || got == RowLock::Failed)
        return got;   // undone with the savepoint, the setting too
    // Taken and Missing go on to put the setting back and release the savepoint, so the row lock
    // stays with the transaction.
    Command back(s);
    // A failure to restore the setting or to release the savepoint turns even a taken lock into
    // Failed.
    if (!back.open(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {usual}) || !sp.release())
        return RowLock::Failed;
    return got;
}
}

QString ForUpdate(const Session& s)
{
    return server(s) ? QStringLiteral(" FOR UPDATE") : QString();
}

RowLock LockAtOnce(const Session& s, const QString& lockingSelect, const SqlParams& params)
{
    // Outside a transaction a lock ends with its statement: no wait to shorten.
    if (!server(s) || !s.isTransactionActive()) {
        // Here the lock waits as long as the server's usual setting allows; a failure the server
        // reports as busy still counts as Held.
        Command lock(s);
        if (!lock.open(lockingSelect, params))
            return LastFailureWasBusy() ? RowLock::Held : RowLock::Failed;
        return lock.moveFirst() ? RowLock::Taken : RowLock::Missing;
    }
    const RowLock got = lockWithin(s, lockingSelect, params, LockTimeout(kBriefLockWaitMs));
    // Any result but a failure from a cancelled statement is final: Taken, Missing, Held, or a
    // failure of another cause.
    if (got != RowLock::Failed || LastFailure() != DbFailure::Cancelled)
        return got;
    // The server stopped the brief wait (a statement timeout shorter than
    // it, an administrator's cancel): the lock is asked for again without
    // waiting, for the row (NOWAIT) nor for the table (a lock timeout of a
    // moment), so that a document another user holds, or whose table
    // another program holds whole, is told held, never as a document that
    // cannot be read.
    const bool waitless = lockingSelect.endsWith(QLatin1String("NOWAIT"))
        || lockingSelect.endsWith(QLatin1String("SKIP LOCKED"));
    // A statement that already does not wait cannot be tried again with NOWAIT, so the cancel
    // stands as a failure.
    if (waitless)
        return RowLock::Failed;
    // For example, "SELECT ... FOR UPDATE" becomes "SELECT ... FOR UPDATE NOWAIT" under a 1 ms
    // lock_timeout. A busy row or table then fails at once and can come back as Held through
    // LastFailureWasBusy.
    return lockWithin(s, lockingSelect + QStringLiteral(" NOWAIT"), params, LockTimeout(1));
}

Fetched<QString> SetLockTimeout(const Session& s, int ms)
{
    // An empty string means nothing was set; PutLockTimeout and BriefLockWait then have nothing to
    // put back.
    if (!server(s) || !s.isTransactionActive())
        return QString();
    Command setting(s);
    if (!setting.open(QStringLiteral("SELECT current_setting('lock_timeout'), set_config('lock_timeout', ?, true)"),
                      {LockTimeout(ms)}))
        return setting.error();
    if (!setting.moveFirst())
        return setting.failed() ? setting.error() : DbError{DbFailure::Other, QStringLiteral("no setting read")};
    return setting.textValue(1).value_or(QStringLiteral("0"));
}

bool PutLockTimeout(const Session& s, const QString& usual)
{
    // An empty usual value is nothing to restore, and outside a server transaction nothing was
    // set.
    if (usual.isEmpty() || !server(s) || !s.isTransactionActive())
        return true;
    return Command(s).open(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {usual});
}

BriefLockWait::BriefLockWait(const Session& s, int ms) : m_session(s)
{
    const Fetched<QString> usual = SetLockTimeout(s, ms);
    m_ok = usual.ok();
    // m_ok says whether the setting could be read. m_set holds only when a value was actually
    // changed, and the destructor restores only then.
    m_set = m_ok && !usual->isEmpty();
    if (m_set)
        m_usual = *usual;
}

BriefLockWait::~BriefLockWait()
{
    // A transaction that failed meanwhile takes the setting with it.
    if (m_set)
        PutLockTimeout(m_session, m_usual);
}

RowLock LockOn(Command& c, const QString& lockingSelect, const SqlParams& params)
{
    // Runs on the caller's Command, so the caller can read the locked row's columns from it
    // afterwards.
    if (!c.open(lockingSelect, params))
        return LastFailureWasBusy() ? RowLock::Held : RowLock::Failed;
    return c.moveFirst() ? RowLock::Taken : RowLock::Missing;
}

Fetched<bool> HoldItem(const Session& s, int idArticolo)
{
    // No item is nothing to hold, so this returns true without a query.
    if (idArticolo <= 0)
        return true;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo = ?")
                    + (server(s) ? QStringLiteral(" FOR KEY SHARE") : QString()),
                {idArticolo}))
        return c.error();
    if (c.moveFirst())
        return true;
    // No row means the item is gone (false), unless moving to it failed, in which case that error
    // is returned.
    return c.failed() ? Fetched<bool>(c.error()) : false;
}

Fetched<std::optional<QString>> HoldPartyNamed(const Session& s, int idCliFor)
{
    // A key of zero or below gives an empty name rather than "not found", so having no party
    // counts as held.
    if (idCliFor <= 0)
        return std::optional<QString>(QString());
    Command c(s);
    auto name = FirstRow<QString>(c, c.open(QStringLiteral("SELECT RagSoc FROM CliFor WHERE IDCliFor = ?") + HoldingParty(s),
                                           {idCliFor}),
                                 [](const Command& c) { return c.textValue(1).value_or(QString()); });
    if (name.ok() && name->has_value())
        NoteHeldParty(s, idCliFor);
    return name;
}

Fetched<bool> HoldParty(const Session& s, int idCliFor)
{
    if (idCliFor <= 0)
        return true;
    // Held already in this transaction, and not undone since: no second
    // statement.
    if (PartyHeld(s, idCliFor))
        return true;
    const auto named = HoldPartyNamed(s, idCliFor);
    if (named.failed())
        return named.error();
    // True when the party exists and is now held; false when it is gone.
    return named->has_value();
}

bool LostWithConnection(const Session& s)
{
    // Without an active transaction there is nothing that a lost connection could have taken with
    // it.
    if (!s.isTransactionActive())
        return false;
    // This session's own connection: a failure another connection of the
    // thread met leaves this one's transaction whole. One whose failure
    // nothing has asked about yet is found here.
    return s.checkConnection();
}

LinkResult LinkRows(const Session& s, const RowTable& t, int documentId, const std::vector<int>& rowIds, QString* error)
{
    // Keys only, all written into the text, a thousand a statement: a round
    // trip each, within every engine's limit on a statement's length, and no
    // statement kept for a list of keys that comes once.
    constexpr size_t kKeysPerStatement = 1000;
    LinkResult out = LinkResult::Linked;
    for (size_t from = 0; from < rowIds.size(); from += kKeysPerStatement) {
        const size_t n = std::min(kKeysPerStatement, rowIds.size() - from);
        // For example, 2500 keys run as batches of 1000, 1000 and 500.
        const std::vector<int> keys(rowIds.begin() + qsizetype(from), rowIds.begin() + qsizetype(from + n));
        Command link(s);
        // The first arg call fills %1 to %4, and the second fills the remaining %5 with the
        // document key.
        if (!link.execute(QStringLiteral("UPDATE %1 SET %2 = %5 WHERE %3 IN (%4)")
                              .arg(QLatin1String(t.table), QLatin1String(t.document), QLatin1String(t.key), KeyList(keys))
                              .arg(documentId))) {
            if (error)
                *error = link.lastError();
            return LinkResult::Failed;
        }
        // Fewer rows updated than keys sent means some row no longer exists. The result becomes
        // RowGone, but the remaining batches still run.
        if (link.rowsAffected() != int(n))
            out = LinkResult::RowGone;
    }
    return out;
}

}
