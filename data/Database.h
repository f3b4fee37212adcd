#pragma once
#include "ConnectionString.h"
#include "DateTime.h"
#include "Fetched.h"
#include "Money.h"
#include "Schema.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

class QSqlError;

// The open database: one QtSql connection made from a connection string.
class DataSource {
public:
    DataSource();
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Opens the provider named by the string. An SQLite file must already exist
    // and be a database; a server must answer within a few seconds.
    bool openFromInitializationString(const QString& connectionString);
    void close();   // safe on a closed source
    bool isOpen() const;

    QString connectionString() const { return m_connectionString; }
    Dialect dialect() const { return m_dialect; }
    // Whether the open database holds this program's Informazioni and UnMis
    // tables. A SQLite file without them is opened as it is: nothing in it is
    // changed (no switch to WAL).
    bool holdsProgramTables() const { return m_programTables; }
    QString connectionName() const { return m_name; }
    QString lastError() const { return m_error; }

private:
    QString m_name;
    QString m_connectionString;
    QString m_error;
    Dialect m_dialect = Dialect::SQLite;
    bool m_programTables = false;
};

// What the last database call that failed on this thread ran into. Every
// failure through this library sets it; a transaction that starts clears it,
// so that it never speaks of an earlier command.
enum class DbFailure {
    None,
    Other,
    Busy,             // another connection held a lock it needed (SQLite busy or
                      // locked, a PostgreSQL lock timeout or deadlock)
    DiskFull,         // the engine found no room to write
    ConnectionLost,   // the connection to the server broke
    CommitUnknown,    // it broke before the server answered a COMMIT, and
                      // whether the server stored the transaction cannot be read
    AmountBeyond,     // a statement refused an amount beyond what it may store
    Cancelled,        // the server stopped the statement: a statement timeout set
                      // for the database or the login, or an administrator's cancel
};
DbFailure LastFailure();
bool LastFailureWasBusy();
// A refusal that passes: another program's lock past the wait (Busy), or a
// statement the server stopped (Cancelled). Neither is the work's fault:
// undone to its savepoint, the same work may be done again once the cause
// is gone, and is told with the busy text or the server's reason.
bool IsPassing(DbFailure kind);
bool LastFailurePasses();
bool IsBusyError(const QSqlError& e);
// The kind of a database error by its code; a lost connection that the
// engine gave no code for is found by the session (Session::checkConnection).
DbFailure FailureKindOf(const QSqlError& e);
// The text of a database error; also records what kind of failure it was.
QString DatabaseErrorText(const QSqlError& e);
// The message for a failed command: the usual text, or what the engine ran
// into when it is not the user's doing (the busy text when another program
// held the lock, a full disk with the engine's reason, a lost connection).
QString DatabaseFailureText(const QString& usual);
QString DatabaseFailureText(DbFailure kind, const QString& usual);
// The engine's own words for the last failure of this thread when it was of
// `kind` (why a statement was stopped, say), its first line without the
// severity; empty otherwise.
QString FailureReason(DbFailure kind);

struct sqlite3;
struct pg_conn;
// The engines' own connections under a QtSql one: null for the other engine,
// another driver or a connection that is gone.
sqlite3* SqliteHandleOf(const QSqlDatabase& db);
pg_conn* ServerHandleOf(const QSqlDatabase& db);
// A server connection of the calling thread that broke: the driver closed
// it, or the client library saw it go (as a session finds its own). Never a
// SQLite connection.
bool ConnectionBroken(const QSqlDatabase& db);

// A connection of the calling thread, `name`, made as the connection `source`
// of another thread was and with the same settings; false, and no
// connection added, when it cannot be opened.
bool OpenConnectionLike(const QString& source, const QString& name);

// What a transaction is for. Whole: stored whole or not at all (an import,
// a delete of many, an upgrade, a save): on the server the first statement
// that fails spoils it, every later one fails unsent with what failed, and
// its commit is refused; a caller that would go on past a refusal runs that
// part as a step (RunStep). Held: open while the user works (an editor's,
// and the dialogs run inside it): on the server every statement no step
// covers runs under a savepoint of its own, so a refusal spoils nothing
// before it and the user's work goes on.
enum class TransactionKind { Whole, Held };

// The session on an open data source. Copies share one state, so a transaction
// started through any copy is seen by all of them.
class Session {
public:
    Session() = default;
    bool open(const DataSource& ds);
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;
    Dialect dialect() const;
    QString lastError() const;
    // The string the data source was opened from: a worker thread opens a
    // connection of its own with it.
    QString connectionString() const;

    // A server connection that broke is made again once no transaction is
    // open: before the next statement or transaction. A transaction the
    // engine ended on its own (its connection broke, or SQLite rolled it back
    // after a full disk) is lost whole: each of its later statements fails
    // with what ended it, until it is ended here. Called after a failed
    // statement: true when the connection is gone (the failure is then
    // recorded as a lost connection).
    bool checkConnection() const;
    // Before a statement: false, with the session's error, inside a
    // transaction the engine ended, or while a lost connection cannot be made
    // again (outside a transaction it is made again here).
    bool ensureConnected() const;

    bool isTransactionActive() const;
    // Read committed; on SQLite it takes the file's write lock at once (a
    // writer that holds it makes this wait the busy timeout, then fail as
    // busy). False when one is active or it fails.
    bool startTransaction(TransactionKind kind = TransactionKind::Whole);
    // Whether the open transaction is held while the user works.
    bool isHeld() const;
    // On the server, a connection that breaks before COMMIT is answered
    // leaves the outcome open: it is read on a new connection. True when the
    // transaction was stored; false with a lost connection when it was not,
    // or with CommitUnknown when that cannot be read. A transaction a failed
    // statement spoiled is undone, and false tells what failed.
    bool commit();
    void abort();
    // What the open transaction learned that lasts as long as what made it
    // (a row it locked, say): forgotten when the savepoint it was learned
    // under is undone and when the transaction ends. Nothing is kept outside
    // a transaction.
    void remember(const QString& key, const QVariant& value) const;
    std::optional<QVariant> recall(const QString& key) const;

    // Runs `notice` once what was written so far is for good: after the
    // transaction's commit, or at once when none is active. An abort or a
    // failed commit drops it. For telling others of records made inside a
    // transaction that may still be undone.
    void afterCommit(std::function<void()> notice) const;

    // Runs a statement whose failure the caller tolerates: inside a transaction
    // it runs under a savepoint, so a failure does not spoil the transaction
    // (PostgreSQL aborts the whole transaction after any failed statement).
    bool executeTolerant(const QString& sql);

    // Statements with parameters are prepared once per connection and kept:
    // a repeated statement then costs one round trip, not a prepare, an
    // execute and a release. execPrepared borrows the kept statement for `sql`
    // (or prepares it), lets `bind` add the values and runs it; null, with the
    // engine's message, when it cannot be prepared or run. The borrower gives
    // it back with returnPrepared once its rows are read.
    std::unique_ptr<QSqlQuery> execPrepared(const QString& sql, const std::function<void(QSqlQuery&)>& bind,
                                            QString* error) const;
    // Borrows the kept statement for `sql` (or prepares it) without running it;
    // `reused` tells which. Null, with the engine's message, when it cannot be prepared.
    std::unique_ptr<QSqlQuery> takePrepared(const QString& sql, QString* error, bool* reused = nullptr) const;
    void returnPrepared(const QString& sql, std::unique_ptr<QSqlQuery> q) const;
    // Drops every kept statement; done after any change of the schema, whose
    // old statements may no longer fit the tables.
    void clearStatementCache() const;
    int cachedStatementCount() const;
    static constexpr int kMaxCachedStatements = 128;

private:
    friend class Savepoint;
    friend class StatementRun;
    bool connectionBroken() const;
    void reconnect() const;
    bool settleUnanswered(quint64 xid, int backend) const;
    // Runs a statement of the transaction's own bookkeeping (savepoints):
    // it leaves the thread's last failure as it was, unless the connection
    // broke or `tell` asks that its own failure be recorded.
    bool control(const QString& sql, bool tell = false) const;
    // The release of a savepoint kept but not yet released on the server,
    // to send before the next savepoint statement ("" when none waits).
    QString takePendingRelease() const;
    struct State;
    std::shared_ptr<State> m_state;
};

// A transaction that starts only when none is active and that commits or
// aborts only what it started. Left unfinished, it aborts its own.
class TransactionGuard {
public:
    explicit TransactionGuard(Session& s, TransactionKind kind = TransactionKind::Whole);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    bool ok() const { return m_ok; }        // false: one was needed and could not start
    bool owns() const { return m_owns; }
    bool commit();   // true when nothing is owned or the commit succeeded
    void abort();

private:
    Session m_session;
    bool m_ok = false;
    bool m_owns = false;
};

// A savepoint inside the session's transaction: what follows it can be
// undone alone, and on the server a failed statement no longer spoils the
// transaction once rolled back. A step (the default) covers the statements
// run inside it: they get no savepoint of their own, and the first that
// fails on the server ends the step (every later statement of it fails the
// same way without being sent) until the step is undone. A scope only
// marks where an undo goes back to (a dialog's Cancel): each statement
// inside it still runs alone. Left without release() it is undone, never
// kept half; it does nothing outside a transaction, nor once the
// transaction it was made in has ended.
class Savepoint {
public:
    enum Kind { Step, Scope };
    explicit Savepoint(const Session& s, Kind kind = Step);
    ~Savepoint();   // undoes, unless released
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    bool active() const { return m_active; }
    void rollback();
    // Keeps what followed it. A step a statement failed in cannot be kept
    // on the server: it is undone, and release() gives false.
    bool release();

private:
    bool stands() const;
    Session m_session;
    bool m_active = false;
    quint64 m_generation = 0;
    quint64 m_id = 0;    // its own name: it never acts on another's
    int m_level = 0;
};

// One step inside the caller's transaction (an editor's, while the user
// works) that must be whole: a row with its stock, a unit, a promotion, a
// write of several statements. It runs under a savepoint kept when it gives
// something true (or what `kept` accepts) and undone otherwise, so a step the
// database refuses goes alone and the work before it stands. Outside a
// transaction it runs as it is. A savepoint that cannot be taken inside a
// transaction gives a default (false) result without running it.
namespace stepdetail {
template <class R>
struct IsFetched : std::false_type {};
template <class T>
struct IsFetched<Fetched<T>> : std::true_type {};
// What a step gives when it was not done: a read's result tells why.
template <class R>
R notDone()
{
    if constexpr (IsFetched<R>::value)
        return R::failedNow();
    else
        return R{};
}
}
template <class F, class Kept>
auto RunStep(const Session& s, F step, Kept kept) -> decltype(step())
{
    using R = decltype(step());
    Savepoint point(s);
    if (s.isTransactionActive() && !point.active())
        return stepdetail::notDone<R>();
    auto done = step();
    if (kept(done) && point.release())
        return done;
    point.rollback();
    if (kept(done))   // kept by the step, refused by the database: not done
        return stepdetail::notDone<R>();
    return done;
}
// Kept when it gives something true; a read's result when it was read.
template <class F>
auto RunStep(const Session& s, F step) -> decltype(step())
{
    return RunStep(s, std::move(step), [](const auto& done) {
        if constexpr (stepdetail::IsFetched<std::decay_t<decltype(done)>>::value)
            return done.ok();
        else
            return bool(done);
    });
}
// Reads after which the caller goes on whatever they met (a dialog that
// tells and stays, an editor that does not open): inside a transaction on
// the server, one savepoint for all of them, undone when one fails, so that
// a refusal spoils nothing of the transaction (in a held one each read
// would otherwise take a savepoint of its own); as they are anywhere else:
// SQLite undoes a refused read alone.
template <class F, class Kept>
auto RunReads(const Session& s, F step, Kept kept) -> decltype(step())
{
    if (s.dialect() != Dialect::PostgreSQL || !s.isTransactionActive())
        return step();
    return RunStep(s, std::move(step), std::move(kept));
}
template <class F>
auto RunReads(const Session& s, F step) -> decltype(step())
{
    if (s.dialect() != Dialect::PostgreSQL || !s.isTransactionActive())
        return step();
    return RunStep(s, std::move(step));
}

// A write stored whole or not at all: in a transaction of its own, or
// inside the caller's under a step's savepoint, so that undoing it leaves
// the caller's work (an editor's rows) as it was. Left neither committed
// nor undone, it is undone.
class WholeWrite {
public:
    explicit WholeWrite(const Session& s);
    ~WholeWrite();
    WholeWrite(const WholeWrite&) = delete;
    WholeWrite& operator=(const WholeWrite&) = delete;
    bool ok() const { return m_transaction.ok() && (!m_point || m_point->active()); }
    // Commits its own transaction, or keeps what followed the savepoint.
    bool commit();
    void undo();

private:
    Session m_session;
    TransactionGuard m_transaction;
    std::optional<Savepoint> m_point;
};

// Every statement of this library runs inside one of these, made before
// the statement is prepared and finished with its outcome (a cursor's once
// its rows are read). It keeps the rule of an open transaction on the
// server: in a held one a statement that no step covers runs under a
// savepoint of its own, undone alone when the statement fails, so that
// everything before it stands (its release goes with the next savepoint
// statement or the COMMIT, costing no round trip of its own); in a whole
// one a failed statement spoils the transaction. A statement inside a step
// or transaction that failed already fails at once with what failed there.
// And the last failure of the thread is set afresh: cleared by a statement
// that ran, so that nobody is told of an earlier one.
class StatementRun {
public:
    StatementRun(const Session& s, const QString& sql);
    ~StatementRun();   // finished as failed when not finished
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;
    // False: the statement must not run (its step failed already, or a
    // test refuses it); the failure is recorded, its text in error().
    bool mayRun() const { return m_mayRun; }
    QString error() const { return m_error; }
    // sent: false when the statement was refused before it reached the
    // engine (a value it may not store): nothing of the step is spoiled.
    // A failure is recorded from `error` when given, else left as the
    // statement's code recorded it.
    void finish(bool ran, bool sent = true);
    // Finished as failed with `error` recorded as the thread's failure.
    void fail(const DbError& error);
    // For a statement whose rows come one at a time after it ran (a cursor
    // the server streams to): others may run once they are read, but its
    // savepoint stays until finish() tells how the rows ended, so that a
    // failure among them is undone alone.
    void streaming();

private:
    Session m_session;
    quint64 m_generation = 0;
    bool m_outer = false;
    bool m_mayRun = true;
    bool m_finished = false;
    bool m_streaming = false;
    bool m_ownPoint = false;
    bool m_refused = false;
    QString m_error;
};

// For tests: the statements `refuse` answers true for (any thread, its
// text as given) are refused by the server in their place, as a statement
// timeout would stop them; null stops. Inside a transaction the refusal
// spoils it as any failed statement does.
void RefuseStatementsForTest(std::function<bool(const QString& sql)> refuse, DbFailure kind = DbFailure::Cancelled);

// A LIKE pattern (with ESCAPE '!') for text that begins with what the user
// typed, taken literally, except that "*" stands for any run of characters
// when starIsWildcard.
QString LikePrefixPattern(const QString& typed, bool starIsWildcard = true);

// Text conditions and order without regard to case, alike on both engines:
// SQLite's text columns compare without case already (and keep their index);
// the server's go through lower(), which its lower-case indexes serve.
QString EqualsNoCase(const Session& s, const QString& column);   // column = ?
QString LikeNoCase(const Session& s, const QString& column);     // column LIKE ? ESCAPE '!'
QString OrderNoCase(const Session& s, const QString& column);    // for ORDER BY
// Keys the program holds (never user text), written into a statement: "1,2,3".
QString KeyList(std::span<const int> ids);

// A statement parameter. Dates travel as "YYYY-MM-DD HH:MM:SS" text and amounts
// as exact decimal text on PostgreSQL, so neither engine converts them.
class SqlParam {
public:
    SqlParam(int v) : m_kind(schema::ColKind::Int), m_value(v) {}
    SqlParam(qint64 v) : m_kind(schema::ColKind::Int), m_value(v) {}
    SqlParam(double v) : m_kind(schema::ColKind::Real), m_value(v) {}
    SqlParam(const QString& v) : m_kind(schema::ColKind::Text), m_value(v) {}
    SqlParam(const char* v) : m_kind(schema::ColKind::Text), m_value(QString::fromUtf8(v)) {}
    SqlParam(const QByteArray& v) : m_kind(schema::ColKind::Binary), m_value(v) {}
    SqlParam(const Money& v);
    SqlParam(const DateTime& v);
    SqlParam(bool) = delete;   // booleans are bound as integers 1/0
    static SqlParam null(schema::ColKind kind);

    QVariant toVariant(Dialect d) const;
    // An amount beyond the type, or beyond what both engines store to the
    // unit (Money::isStorable): a statement refuses it rather than store NULL
    // or a rounded figure.
    bool isInvalidAmount() const { return m_invalidAmount; }

private:
    SqlParam(schema::ColKind k, QVariant v, bool isNull) : m_kind(k), m_value(std::move(v)), m_null(isNull) {}
    schema::ColKind m_kind;
    QVariant m_value;
    bool m_null = false;
    bool m_invalidAmount = false;
};

using SqlParams = std::vector<SqlParam>;
// False, with the reason, when a value is an amount no statement may store.
// Every binding of values asks it (or RefuseAmount for a record's buffer)
// before a statement runs.
bool AmountsStorable(const SqlParams& params, QString* error);
// The refusal of an amount no statement may store, recorded as the last
// failure (DatabaseFailureText then tells it); gives its text.
QString RefuseAmount();

// NULL for what a column leaves empty: a key that is not above 0, a missing
// number, a null amount, an empty text (cut to width when given). An invalid
// amount stays invalid: the statement refuses it.
SqlParam KeyOrNull(int key);
SqlParam RealOrNull(const std::optional<double>& v);
SqlParam MoneyOrNull(const Money& m);
SqlParam TextOrNull(const QString& t, int width = 0);

// A statement on the session with bound parameters; when it returns rows,
// they are read one at a time and column n (from 1) with its NULL status.
class Command {
public:
    explicit Command(const Session& s);
    ~Command();

    bool open(const QString& sql, const SqlParams& params = {});
    // A statement that returns no rows; the command is closed afterwards.
    bool execute(const QString& sql, const SqlParams& params = {});
    void close();

    bool moveFirst();   // true when a row is current
    bool moveNext();
    // After a move gave false: whether the rows ended on a failure (a step
    // the engine refused), rather than at their end. Also true when the
    // statement did not run.
    bool failed() const { return m_failed; }
    DbError error() const { return m_failure; }

    int columnCount() const;
    QString columnName(int ordinal) const;
    QMetaType columnType(int ordinal) const;
    bool isNull(int ordinal) const;
    bool hasColumn(int ordinal) const { return ordinal >= 1 && ordinal <= columnCount(); }

    QVariant value(int ordinal) const;   // null QVariant for NULL
    std::optional<int> intValue(int ordinal) const;
    std::optional<qint64> int64Value(int ordinal) const;
    std::optional<double> doubleValue(int ordinal) const;
    std::optional<QString> textValue(int ordinal) const;
    std::optional<QByteArray> bytesValue(int ordinal) const;
    Money moneyValue(int ordinal) const;        // null status for NULL
    DateTime dateValue(int ordinal) const;      // null status for NULL; invalid when unreadable

    int rowsAffected() const;
    QString lastError() const { return m_error; }
    const Session& session() const { return m_session; }

private:
    bool run(const QString& sql, const SqlParams& params, bool forwardOnly);
    bool failedWith(const QString& error);
    bool step();
    Session m_session;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_preparedSql;   // the kept statement borrowed, empty for a one-off text
    QString m_error;
    DbError m_failure{};
    bool m_failed = false;
    bool m_onRow = false;
    bool m_started = false;
    int m_rowsAffected = -1;
    int m_columnCount = 0;
};

// The first row a statement gives, made by `from`; nothing without one, or
// what the statement met when it failed (opened: what open() answered).
template <class T, class From>
Fetched<std::optional<T>> FirstRow(Command& c, bool opened, From from)
{
    if (!opened)
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<std::optional<T>>(c.error()) : std::optional<T>();
    return std::optional<T>(from(c));
}

// Reads key ranges at once: lo..hi is cut into `parts` ranges, and
// part(session, index, from, to) runs for each, on the session and on
// connections of its own opened from the session's string (one on SQLite,
// whose connections each fill their own cache; up to three on a server, up to
// half the processors), each taking the next range when done (readers wait
// for no one on either engine). Inside a
// transaction, whose writes other connections cannot see, without a
// connection string, or for few keys, one part covers lo..hi on the session
// itself. Parts run at the same time: each must keep to its own data. False
// when a part answered false.
bool ReadKeyRanges(const Session& session, int lo, int hi, int parts,
                   const std::function<bool(const Session&, int index, int from, int to)>& part);

// The page cache of an SQLite connection for a file of this size, in KiB:
// the whole file and room to grow, from 16 MiB up to 64 MiB.
int SqlitePageCacheKiB(qint64 fileBytes);
// A connection of a reader's own, opened for one pass over many rows (a
// range of keys): on SQLite its page cache holds 16 MiB at most, the busy
// indexes of a large shop. Each page of a larger cache is filled from empty
// memory, which cost more than reading again the few pages it would have
// kept. A table read once from start to end (a list read ahead) looks
// nothing up again: the engine's default of 2 MiB recycles its pages.
enum class ReaderPass { Lookups, Scan };
void UseReaderPageCache(const Session& s, ReaderPass pass = ReaderPass::Lookups);
// After a read of a great many rows: SQLite drops the pages it cached on the
// way (the file stays in the system's cache), and the memory freed goes back
// to the system.
void ReleaseSpareMemory(const Session& s);

// False for a statement that selects "*": its columns follow the table, so it
// is prepared for each use and never kept.
bool IsKeepable(const QString& sql);

// Benchmarks replay what an operation ran: the observer hears every statement
// run through this library, with its values, as it runs (on any thread;
// "BEGIN", "COMMIT" and "ROLLBACK" for the sessions' transactions). Null stops.
using StatementObserver = std::function<void(const QString& sql, const QVariantList& values)>;
void ObserveStatements(StatementObserver observer);
// Tells the observer, when there is one, of a statement about to run.
void NoteStatement(const QString& sql, const QVariantList& values = {});
// Whether an observer listens (callers skip gathering the values when not).
bool StatementsObserved();

// A statement that PostgreSQL plans for the values of each run: one that reads
// a range (of dates or of keys) that may hold a few rows or the whole shop.
// Kept statements are planned once for unknown values after their first five
// runs, which is what a look-up by key wants (planning would cost more than
// the run); for a range read that plan was measured two to three times
// slower. Such a statement is prepared afresh for each run on the server.
QString PlannedPerRun(const QString& sql);
bool IsPlannedPerRun(const QString& sql);

// True for a statement that changes the schema (CREATE, ALTER, DROP).
bool ChangesSchema(const QString& sql);

// Column values read from any engine, as the program's own types.
namespace sqlvalue {
Money toMoney(const QVariant& v);
DateTime toDateTime(const QVariant& v);
// The date of column `index` of the query's current row. A server timestamp
// is taken from the text the server sent: through the driver it would become
// a local QDateTime first, which asks the C library for the time zone (a
// stat() of /etc/localtime) for every value.
DateTime dateAt(const QSqlQuery& q, int index);
}
