#include "DocumentStore.h"
#include "RowLimits.h"
#include <algorithm>

namespace docstore {

namespace {
// Every record a statement gives, each made by `from`.
template <class T, class From>
std::vector<T> readAll(const Session& s, const QString& sql, const SqlParams& params, bool* ok, From from)
{
    std::vector<T> out;
    Command c(s);
    const bool opened = c.open(sql, params);
    if (ok)
        *ok = opened;
    if (!opened)
        return out;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        out.push_back(from(c));
    return out;
}
}

std::vector<IdText> LoadList(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    return readAll<IdText>(s, sql, params, ok, [](const Command& c) {
        return IdText{c.intValue(1).value_or(0), c.textValue(2).value_or(QString())};
    });
}

std::vector<int> LoadKeys(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    return readAll<int>(s, sql, params, ok, [](const Command& c) { return c.intValue(1).value_or(0); });
}

std::vector<int> RowKeysOf(const Session& s, const RowTable& t, int documentId, bool* ok)
{
    return LoadKeys(s, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                           .arg(QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.document)),
                    {documentId}, ok);
}

QString PartyKindCondition(bool customers)
{
    return customers ? QStringLiteral("CliFor <> 0") : QStringLiteral("COALESCE(CliFor, 0) = 0");
}

std::vector<IdText> LoadParties(const Session& s, bool customers)
{
    return LoadList(s, QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > 0 AND %1 ORDER BY %2, IDCliFor")
                           .arg(PartyKindCondition(customers), OrderNoCase(s, "RagSoc")));
}

std::vector<IdText> LoadUnits(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDUM, Sigla FROM UnMis WHERE IDUM > 0 ORDER BY %1, IDUM")
                           .arg(OrderNoCase(s, "Sigla")));
}

std::vector<IdText> LoadProducts(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli WHERE IDArticolo > 0 "
                                      "ORDER BY %1, IDArticolo").arg(OrderNoCase(s, "Descrizione")));
}

namespace {
// Opens the read; false only when the statement failed.
bool openRead(Command& c, const QString& sql, const SqlParams& params, bool* ok)
{
    const bool opened = c.open(sql, params);
    if (ok)
        *ok = opened;
    return opened;
}
}

std::optional<PartyMatch> FindPartyByCode(const Session& s, const QString& typed, bool customers, bool* ok)
{
    if (ok)
        *ok = true;
    if (typed.isEmpty())
        return std::nullopt;
    Command c(s);
    const QString sql = QStringLiteral("SELECT IDCliFor, Codice, Sconto FROM CliFor WHERE IDCliFor > 0 AND %1 AND %2 "
                                       "ORDER BY %3, IDCliFor LIMIT 1")
                            .arg(PartyKindCondition(customers), LikeNoCase(s, "Codice"), OrderNoCase(s, "RagSoc"));
    if (!openRead(c, sql, {LikePrefixPattern(typed, false)}, ok) || !c.moveFirst())
        return std::nullopt;
    return PartyMatch{c.intValue(1).value_or(0), c.textValue(2).value_or(QString()), c.doubleValue(3).value_or(0)};
}

std::optional<PartyMatch> ReadParty(const Session& s, int idCliFor, bool* ok)
{
    if (ok)
        *ok = true;
    if (idCliFor <= 0)
        return std::nullopt;
    Command c(s);
    if (!openRead(c, QStringLiteral("SELECT Codice, Sconto FROM CliFor WHERE IDCliFor = ?"), {idCliFor}, ok)
        || !c.moveFirst())
        return std::nullopt;
    return PartyMatch{idCliFor, c.textValue(1).value_or(QString()), c.doubleValue(2).value_or(0)};
}

QString RestateRefusal(Restate r, const DocumentCurrency& next)
{
    if (r == Restate::Beyond)
        return QStringLiteral("In the new currency a price, a row's amount or the document's total would pass the "
                              "largest amount the program can store, %1: the currency was not changed.")
            .arg(next.money(rowlimits::LargestAmount()));
    return DatabaseFailureText(QStringLiteral("The prices of the rows could not be stored in the new currency: "
                                              "the currency was not changed."));
}

QString RowsSelect(const RowTable& t, const QString& columns, const QString& condition)
{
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
    return QStringLiteral("%1ms").arg(std::max(ms, 1));
}
}

namespace {
// The lock asked for again without waiting, after the server stopped the
// wait for it (a statement timeout shorter than the brief wait, an
// administrator's cancel): a lock another user holds is then told held, as
// the wait would have, never as a document that cannot be read.
RowLock askAtOnce(const Session& s, const QString& lockingSelect, const SqlParams& params)
{
    const bool waitless = lockingSelect.endsWith(QLatin1String("NOWAIT"))
        || lockingSelect.endsWith(QLatin1String("SKIP LOCKED"));
    Savepoint sp(s);
    if (waitless || !sp.active())
        return RowLock::Failed;
    Command lock(s);
    RowLock got = RowLock::Failed;
    if (lock.open(lockingSelect + QStringLiteral(" NOWAIT"), params))
        got = lock.moveFirst() ? RowLock::Taken : RowLock::Missing;
    else if (LastFailureWasBusy())
        got = RowLock::Held;
    lock.close();
    if (got == RowLock::Held || got == RowLock::Failed)
        sp.rollback();
    else
        sp.release();
    return got;
}
}

QString ForUpdate(const Session& s)
{
    return server(s) ? QStringLiteral(" FOR UPDATE") : QString();
}

RowLock LockAtOnce(const Session& s, const QString& lockingSelect, const SqlParams& params)
{
    const auto run = [&]() -> RowLock {
        Command lock(s);
        if (!lock.open(lockingSelect, params))
            return LastFailureWasBusy() ? RowLock::Held : RowLock::Failed;
        return lock.moveFirst() ? RowLock::Taken : RowLock::Missing;
    };
    // Outside a transaction a lock ends with its statement: no wait to shorten.
    if (!server(s) || !s.isTransactionActive())
        return run();
    // The brief wait lasts for this statement alone: the connection's usual
    // timeout is put back, and a failure is undone with its savepoint.
    Command setting(s);
    if (!setting.open(QStringLiteral("SELECT current_setting('lock_timeout')")) || !setting.moveFirst())
        return RowLock::Failed;
    const QString usual = setting.textValue(1).value_or(QStringLiteral("0"));
    setting.close();
    Savepoint sp(s);
    if (!sp.active())
        return RowLock::Failed;
    const auto wait = [&s](const QString& timeout) {
        Command c(s);
        return c.open(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {timeout});
    };
    if (!wait(LockTimeout(kBriefLockWaitMs))) {
        sp.rollback();
        return RowLock::Failed;
    }
    const RowLock got = run();
    if (got == RowLock::Held || got == RowLock::Failed || !wait(usual)) {
        const bool held = got == RowLock::Held;
        const bool stopped = got == RowLock::Failed && LastFailure() == DbFailure::Cancelled;
        sp.rollback();
        if (stopped)
            return askAtOnce(s, lockingSelect, params);
        return held ? RowLock::Held : RowLock::Failed;
    }
    sp.release();
    return got;
}

BriefLockWait::BriefLockWait(const Session& s, int ms) : m_session(s)
{
    if (!server(s) || !s.isTransactionActive())
        return;
    Command setting(s);
    m_ok = setting.open(QStringLiteral("SELECT current_setting('lock_timeout')")) && setting.moveFirst();
    if (!m_ok)
        return;
    m_usual = setting.textValue(1).value_or(QStringLiteral("0"));
    setting.close();
    m_ok = m_set = setting.open(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {LockTimeout(ms)});
}

BriefLockWait::~BriefLockWait()
{
    // A transaction that failed meanwhile takes the setting with it.
    if (m_set && m_session.isTransactionActive())
        Command(m_session).open(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {m_usual});
}

RowLock LockOn(Command& c, const QString& lockingSelect, const SqlParams& params)
{
    if (!c.open(lockingSelect, params))
        return LastFailureWasBusy() ? RowLock::Held : RowLock::Failed;
    return c.moveFirst() ? RowLock::Taken : RowLock::Missing;
}

bool HoldItem(const Session& s, int idArticolo, bool* gone)
{
    if (gone)
        *gone = false;
    if (idArticolo <= 0)
        return true;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo = ?")
                    + (server(s) ? QStringLiteral(" FOR KEY SHARE") : QString()),
                {idArticolo}))
        return false;
    if (c.moveFirst())
        return true;
    if (gone)
        *gone = true;
    return false;
}

bool LostWithConnection(const Session& s)
{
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
        const std::vector<int> keys(rowIds.begin() + qsizetype(from), rowIds.begin() + qsizetype(from + n));
        Command link(s);
        if (!link.execute(QStringLiteral("UPDATE %1 SET %2 = %5 WHERE %3 IN (%4)")
                              .arg(QLatin1String(t.table), QLatin1String(t.document), QLatin1String(t.key), KeyList(keys))
                              .arg(documentId))) {
            if (error)
                *error = link.lastError();
            return LinkResult::Failed;
        }
        if (link.rowsAffected() != int(n))
            out = LinkResult::RowGone;
    }
    return out;
}

}
