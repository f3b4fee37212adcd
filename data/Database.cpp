#include "Database.h"
#include <malloc.h>
#include "Strings.h"
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlResult>
#include <QtSql/QSqlField>
#include <QtSql/QSqlRecord>
#include <atomic>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <list>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> g_connectionCounter{0};
thread_local DbFailure t_lastFailure = DbFailure::None;
thread_local QString t_lastFailureReason;

void recordFailure(DbFailure kind, const QString& reason)
{
    t_lastFailure = kind;
    t_lastFailureReason = reason;
}
const QString kAmountBeyond = QStringLiteral("An amount is beyond the largest the program can store.");
std::atomic<bool> g_observing{false};
std::mutex g_observerMutex;
StatementObserver g_observer;

// The prepared statements kept for one connection, most recently used first.
// A statement is in the cache only while nobody borrows it.
// A kept statement's text as the cache's key. Statements run to kilobytes
// and a look-up is made for every run: the hash takes the length and three
// slices of the text, and equal hashes are told apart by the whole text.
struct SqlKey {
    QString sql;
    bool operator==(const SqlKey& other) const { return sql == other.sql; }
};
size_t qHash(const SqlKey& key, size_t seed = 0)
{
    const QStringView t(key.sql);
    constexpr qsizetype kSlice = 48;
    if (t.size() <= 3 * kSlice)
        return qHash(t, seed);
    return qHashMulti(seed, t.size(), t.first(kSlice), t.sliced(t.size() / 2 - kSlice / 2, kSlice), t.last(kSlice));
}

struct StatementCache {
    std::mutex mutex;
    struct Entry {
        QString sql;
        std::unique_ptr<QSqlQuery> query;
    };
    std::list<Entry> entries;
    QHash<SqlKey, std::list<Entry>::iterator> bySql;
    // The statements lent out of this connection as it now stands. One lent
    // before the connection was made again belongs to the old one: it is
    // never kept again.
    QSet<const QSqlQuery*> lent;
    bool closed = false;   // the connection is gone: nothing is kept any more

    void lend(const QSqlQuery* q)
    {
        std::lock_guard lock(mutex);
        lent.insert(q);
    }
    bool isLent(const QSqlQuery* q)
    {
        std::lock_guard lock(mutex);
        return lent.contains(q);
    }

    std::unique_ptr<QSqlQuery> take(const QString& sql)
    {
        std::lock_guard lock(mutex);
        const auto it = bySql.find(SqlKey{sql});
        if (it == bySql.end())
            return nullptr;
        auto q = std::move((*it)->query);
        entries.erase(*it);
        bySql.erase(it);
        return q;
    }
    // The statements that do not fit are handed back to be destroyed outside the lock.
    std::vector<std::unique_ptr<QSqlQuery>> put(const QString& sql, std::unique_ptr<QSqlQuery> q)
    {
        std::vector<std::unique_ptr<QSqlQuery>> out;
        std::lock_guard lock(mutex);
        if (closed || !lent.remove(q.get()) || bySql.contains(SqlKey{sql})) {
            out.push_back(std::move(q));
            return out;
        }
        entries.push_front(Entry{sql, std::move(q)});
        bySql.insert(SqlKey{sql}, entries.begin());
        while (int(entries.size()) > Session::kMaxCachedStatements) {
            bySql.remove(SqlKey{entries.back().sql});
            out.push_back(std::move(entries.back().query));
            entries.pop_back();
        }
        return out;
    }
    // forget: the connection is made again, and what is lent now belongs to the old one.
    std::vector<std::unique_ptr<QSqlQuery>> clear(bool close, bool forget = false)
    {
        std::vector<std::unique_ptr<QSqlQuery>> out;
        std::lock_guard lock(mutex);
        closed = closed || close;
        if (forget)
            lent.clear();
        for (auto& e : entries)
            out.push_back(std::move(e.query));
        entries.clear();
        bySql.clear();
        return out;
    }
    int size()
    {
        std::lock_guard lock(mutex);
        return int(entries.size());
    }
};

// One cache per open connection, so that closing the data source can release
// the statements before the connection goes.
std::mutex g_cachesMutex;
QHash<QString, std::shared_ptr<StatementCache>> g_caches;

std::shared_ptr<StatementCache> cacheOf(const QString& connection)
{
    std::lock_guard lock(g_cachesMutex);
    auto& c = g_caches[connection];
    if (!c)
        c = std::make_shared<StatementCache>();
    return c;
}

void dropCache(const QString& connection)
{
    std::shared_ptr<StatementCache> c;
    {
        std::lock_guard lock(g_cachesMutex);
        const auto it = g_caches.find(connection);
        if (it == g_caches.end())
            return;
        c = std::move(it.value());
        g_caches.erase(it);
    }
    c->clear(true);
}

QString errorText(const QSqlError& e)
{
    return DatabaseErrorText(e);
}

// The driver's own handle when it is of the type named.
template <class T>
T* handleOf(const QSqlDriver* driver, std::initializer_list<const char*> typeNames)
{
    const QVariant h = driver ? driver->handle() : QVariant();
    if (!h.isValid() || !h.typeName())
        return nullptr;
    for (const char* name : typeNames)
        if (std::strcmp(h.typeName(), name) == 0)
            return *static_cast<T* const*>(h.constData());
    return nullptr;
}
PGconn* serverConnection(const QSqlDriver* driver)
{
    return handleOf<PGconn>(driver, {"pg_conn*", "PGconn*"});
}
// The driver closes itself once it sees the connection gone; the client
// library knows it first.
bool serverDriverBroken(const QSqlDriver* driver)
{
    if (!driver->isOpen())
        return true;
    const PGconn* c = serverConnection(driver);
    return c && PQstatus(c) == CONNECTION_BAD;
}

// A computer that vanishes (its power or its network gone) says nothing:
// its connection stays open on the server, with every lock it holds, until
// TCP gives up on it, by default after more than two hours. Both ends give
// up on a silent peer after two minutes: a minute of silence, then a probe
// every ten seconds, six unanswered; and data sent and not acknowledged for
// as long (a peer busy sending sends no probes).
constexpr int kSilentSeconds = 60;
constexpr int kProbeEverySeconds = 10;
constexpr int kProbes = 6;
constexpr int kUnacknowledgedMs = 120000;

// The client library's options of every server connection (the driver reads
// ';' as a separator). The user's connection string names only the server,
// the database and the login: these always apply.
QString serverConnectOptions()
{
    return QStringLiteral("connect_timeout=5;keepalives=1;keepalives_idle=%1;keepalives_interval=%2;"
                          "keepalives_count=%3;tcp_user_timeout=%4")
        .arg(kSilentSeconds)
        .arg(kProbeEverySeconds)
        .arg(kProbes)
        .arg(kUnacknowledgedMs);
}

// The settings every server connection of the program runs with.
void setUpServerConnection(QSqlDatabase& db)
{
    // The server's side of giving up on a silent client, for this session.
    QSqlQuery(db).exec(QStringLiteral("SELECT set_config('tcp_keepalives_idle', '%1', false), "
                                      "set_config('tcp_keepalives_interval', '%2', false), "
                                      "set_config('tcp_keepalives_count', '%3', false), "
                                      "set_config('tcp_user_timeout', '%4', false)")
                           .arg(kSilentSeconds)
                           .arg(kProbeEverySeconds)
                           .arg(kProbes)
                           .arg(kUnacknowledgedMs));
    // A lock held by another program ends a statement after a while
    // (reported as busy) instead of blocking the program for good.
    QSqlQuery(db).exec(QStringLiteral("SET lock_timeout = '5s'"));
    // Statements are kept prepared (see Session) and planned as the server
    // sees fit; range reads are planned per run (PlannedPerRun).
    // A shop's tables live in memory or on solid-state disks: where the
    // server keeps its untouched default for a random read (made for
    // spinning disks), the planner is told so, and looks an item's few
    // rows up by index instead of reading whole tables.
    QSqlQuery(db).exec(QStringLiteral("SELECT set_config('random_page_cost', '1.1', false) "
                                      "WHERE current_setting('random_page_cost') = '4'"));
    // The longest reads (the value of every item, the movement report) run
    // for about a second; compiling them to machine code first took longer
    // than it saved (a fifth to two fifths of the statement's time).
    QSqlQuery(db).exec(QStringLiteral("SET jit = off"));
}

// Both tables every database of the program has had since its first version.
bool hasProgramTables(QSqlDatabase& db, Dialect d)
{
    QSqlQuery q(db);
    const bool ok = d == Dialect::SQLite
        ? q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                "AND lower(name) IN ('informazioni', 'unmis')"))
        : q.exec(QStringLiteral("SELECT (to_regclass('informazioni') IS NOT NULL)::int "
                                "+ (to_regclass('unmis') IS NOT NULL)::int"));
    return ok && q.next() && q.value(0).toInt() == 2;
}
}

DbFailure FailureKindOf(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    if (code.isEmpty())
        return DbFailure::Other;
    // PostgreSQL gives the five characters of an SQLSTATE, some of them all
    // digits; SQLite a result code, extended ones included, of four digits at most.
    if (code.size() == 5) {
        // lock_not_available (the lock timeout) and deadlock_detected
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
            return DbFailure::Busy;
        // query_canceled: a statement timeout or an administrator's cancel.
        // Only a caller that set the timeout itself knows it bounded a wait
        // for a lock; to everyone else it is the server's refusal.
        if (code == QLatin1String("57014"))
            return DbFailure::Cancelled;
        if (code == QLatin1String("53100"))   // disk_full
            return DbFailure::DiskFull;
        // connection_exception, and the server ending the connection
        // (administrator or immediate shutdown, crash of another process)
        if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
            || code == QLatin1String("57P03"))
            return DbFailure::ConnectionLost;
        return DbFailure::Other;
    }
    bool numeric = false;
    const int n = code.toInt(&numeric);
    if (!numeric)
        return DbFailure::Other;
    switch (n & 0xff) {
    case 5:    // SQLITE_BUSY
    case 6:    // SQLITE_LOCKED
        return DbFailure::Busy;
    case 13:   // SQLITE_FULL
        return DbFailure::DiskFull;
    default: return DbFailure::Other;
    }
}

bool IsBusyError(const QSqlError& e)
{
    return FailureKindOf(e) == DbFailure::Busy;
}

DbFailure LastFailure()
{
    return t_lastFailure;
}

bool LastFailureWasBusy()
{
    return t_lastFailure == DbFailure::Busy;
}

bool IsPassing(DbFailure kind)
{
    return kind == DbFailure::Busy || kind == DbFailure::Cancelled;
}

bool LastFailurePasses()
{
    return IsPassing(t_lastFailure);
}

QString DatabaseErrorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    recordFailure(FailureKindOf(e), t);
    return t;
}

namespace {
// The thread's last failure when it is of `kind`.
DbError lastOfKind(DbFailure kind)
{
    return {kind, kind == t_lastFailure ? t_lastFailureReason : QString()};
}
}

DbError DbError::last()
{
    return {t_lastFailure == DbFailure::None ? DbFailure::Other : t_lastFailure, t_lastFailureReason};
}

bool DbError::passes() const
{
    return IsPassing(kind);
}

void DbError::restore() const
{
    recordFailure(kind, reason);
}

QString DbError::reasonLine() const
{
    // The server's message alone: its first line, without the severity the
    // client library puts before it ("ERROR:  ") or the code after it.
    QString line = reason.section(u'\n', 0, 0).trimmed();
    for (const QLatin1String severity : {QLatin1String("ERROR:"), QLatin1String("FATAL:")})
        if (line.startsWith(severity))
            line = line.mid(severity.size()).trimmed();
    return line;
}

QString DbError::text(const QString& usual) const
{
    switch (kind) {
    case DbFailure::Busy: return LoadString(IDS_DATABASE_BUSY);
    case DbFailure::DiskFull:
        return LoadString(IDS_DATABASE_DISK_FULL).arg(reason.isEmpty() ? QStringLiteral("no space left") : reason);
    case DbFailure::ConnectionLost: return LoadString(IDS_DATABASE_CONNECTION_LOST);
    case DbFailure::CommitUnknown: return LoadString(IDS_DATABASE_COMMIT_UNKNOWN);
    case DbFailure::AmountBeyond: return kAmountBeyond;
    case DbFailure::Cancelled: {
        const QString line = reasonLine();
        return usual + u'\n'
            + LoadString(IDS_DATABASE_CANCELLED).arg(line.isEmpty() ? QStringLiteral("canceling statement") : line);
    }
    default: return usual;
    }
}

QString DbError::readText(const QString& what) const
{
    switch (kind) {
    case DbFailure::ConnectionLost:
        return QStringLiteral("Unable to read %1: the connection to the database server was lost").arg(what);
    case DbFailure::Busy:
        return QStringLiteral("Unable to read %1: the database is in use by another user or program").arg(what);
    case DbFailure::Cancelled: {
        const QString line = reasonLine();
        return QStringLiteral("Unable to read %1: the database server stopped the read (%2)")
            .arg(what, line.isEmpty() ? QStringLiteral("canceling statement") : line);
    }
    default: return QStringLiteral("Unable to read %1 from the database!").arg(what);
    }
}

QString DatabaseFailureText(DbFailure kind, const QString& usual)
{
    return lastOfKind(kind).text(usual);
}

QString FailureReason(DbFailure kind)
{
    return lastOfKind(kind).reasonLine();
}

QString DatabaseFailureText(const QString& usual)
{
    return DatabaseFailureText(t_lastFailure, usual);
}

// ---- DataSource -------------------------------------------------------------

DataSource::DataSource() = default;

DataSource::~DataSource()
{
    close();
}

bool DataSource::isOpen() const
{
    return !m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

void DataSource::close()
{
    if (m_name.isEmpty())
        return;
    // Kept statements are released while the connection can still hear it.
    dropCache(m_name);
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid()) {
            if (m_dialect == Dialect::SQLite && m_programTables && db.isOpen()) {
                // Closing is when the engine's own advice is to refresh its
                // statistics; it does so only where the plans would gain.
                // Another program's file is left as it is, and a database
                // another program is writing is not waited for.
                QSqlQuery q(db);
                q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
                q.exec(QStringLiteral("PRAGMA optimize"));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_connectionString.clear();
}

bool DataSource::openFromInitializationString(const QString& text)
{
    close();
    m_error.clear();
    m_programTables = false;
    recordFailure(DbFailure::None, QString());
    bool ok = false;
    const ConnectionString cs = ConnectionString::parse(text, &ok);
    if (!ok) {
        m_error = QStringLiteral("The connection string cannot be read.");
        return false;
    }
    const QString provider = cs.provider();
    const QString name = QStringLiteral("vorna_%1").arg(++g_connectionCounter);
    bool opened = false;
    {
        QSqlDatabase db;
        if (provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) {
            const QString file = cs.value(QStringLiteral("Data Source"));
            // QSQLITE would quietly create a missing file; a missing archive is an error.
            if (file.isEmpty() || !QFileInfo(file).isFile()) {
                m_error = QStringLiteral("The database file \"%1\" does not exist.").arg(file);
                return false;
            }
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            opened = db.open();
            if (opened) {
                QSqlQuery q(db);
                // Reading the catalogue proves the file is a database at all.
                opened = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
                if (opened) {
                    m_programTables = hasProgramTables(db, Dialect::SQLite);
                    // Another program's file (or an empty one) is left as it is.
                    if (m_programTables)
                        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                    // A page cache that holds a small shop whole and the busy part
                    // of a large one (the default is 2 MB), filled only as pages
                    // are read: a cache the size of a large file kept hundreds of
                    // megabytes after one long report, and bought little, since
                    // the system keeps the file's pages too.
                    q.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(SqlitePageCacheKiB(QFileInfo(file).size())));
                } else {
                    m_error = errorText(q.lastError());
                }
            } else {
                m_error = errorText(db.lastError());
            }
        } else if (provider.compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) == 0) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(cs.value(QStringLiteral("Host")));
            const int port = cs.value(QStringLiteral("Port")).toInt();
            if (port > 0)
                db.setPort(port);
            db.setDatabaseName(cs.value(QStringLiteral("Database")));
            db.setUserName(cs.value(QStringLiteral("User ID")));
            db.setPassword(cs.value(QStringLiteral("Password")));
            db.setConnectOptions(serverConnectOptions());
            // Exact NUMERIC text for amounts.
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            opened = db.open();
            if (opened) {
                setUpServerConnection(db);
                m_programTables = hasProgramTables(db, Dialect::PostgreSQL);
            } else {
                m_error = errorText(db.lastError());
            }
        } else {
            m_error = QStringLiteral("Unknown provider \"%1\".").arg(provider);
            return false;
        }
        if (!opened)
            db.close();
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    m_name = name;
    m_connectionString = text;
    m_dialect = cs.dialect();
    return true;
}

// ---- Session ----------------------------------------------------------------

struct Session::State {
    QString connection;
    QString connectionString;
    Dialect dialect = Dialect::SQLite;
    bool transaction = false;
    // The engine ended the open transaction on its own: the server connection
    // broke, or SQLite rolled it all back after a full disk or an I/O error.
    // Until it is ended here every statement fails with what ended it: run
    // on its own, a statement would be kept without the ones before it.
    bool gone = false;
    DbFailure goneKind = DbFailure::Other;
    QString goneReason;
    // It was closed to be made again, and could not be yet.
    bool reopen = false;
    QString error;
    std::shared_ptr<StatementCache> cache;
    QPointer<QSqlDriver> driver;   // gone once the data source is closed
    // Statements of an old connection given back inside a transaction.
    std::vector<std::unique_ptr<QSqlQuery>> stale;
    std::vector<std::function<void()>> afterCommit;
    bool held = false;     // the transaction is held while the user works
    // The savepoints open in the transaction, outermost first.
    struct Level {
        bool covers = true;    // a step: its statements have no savepoint of their own
        bool spoiled = false;  // a statement failed in it on the server
        DbFailure kind = DbFailure::Other;
        QString reason;
        quint64 id = 0;        // the savepoint's own name
    };
    std::vector<Level> levels;
    // The transaction itself, as the level a statement outside any
    // savepoint spoils (a whole transaction on the server).
    Level whole;
    quint64 lastPoint = 0;     // savepoints are named by a count that never repeats
    // The level a statement runs in: the innermost savepoint, or the
    // transaction itself.
    Level& innermost() { return levels.empty() ? whole : levels.back(); }
    // What remember() keeps, with the number of savepoints open when it was
    // learned.
    QHash<QString, std::pair<QVariant, int>> memo;
    // A savepoint kept (a statement's own after it ran, a step's) whose
    // RELEASE goes with the next savepoint statement, in the same round
    // trip, or with the COMMIT that releases it anyway. Releasing the
    // outermost releases those inside it: one name at most.
    QString pendingRelease;
    // Counts the transactions begun and ended: a savepoint belongs to one.
    quint64 generation = 0;
    int running = 0;   // statements under way (one may run inside another's call)

    void beginTransaction(bool isHeld)
    {
        transaction = true;
        held = isHeld;
        whole = Level{};
        levels.clear();
        pendingRelease.clear();
        memo.clear();
        ++generation;
    }
    void endTransaction()
    {
        transaction = false;
        held = false;
        whole = Level{};
        gone = false;
        levels.clear();
        pendingRelease.clear();
        memo.clear();
        ++generation;
    }
};

bool Session::open(const DataSource& ds)
{
    if (!ds.isOpen())
        return false;
    m_state = std::make_shared<State>();
    m_state->connection = ds.connectionName();
    m_state->connectionString = ds.connectionString();
    m_state->dialect = ds.dialect();
    m_state->cache = cacheOf(m_state->connection);
    m_state->driver = database().driver();
    return true;
}

void Session::close()
{
    if (m_state && m_state->transaction)
        abort();
    m_state.reset();
}

bool Session::isOpen() const
{
    if (!m_state)
        return false;
    const QSqlDatabase db = database();
    // A server connection that broke is still the program's: it is made
    // again for the next command. Only closing the data source ends it.
    return db.isOpen() || (m_state->dialect == Dialect::PostgreSQL && db.isValid());
}

bool Session::connectionBroken() const
{
    if (!m_state || m_state->dialect != Dialect::PostgreSQL)
        return false;
    if (m_state->reopen)
        return true;
    // The driver kept at open: asked before every statement, the look-up of
    // the connection by its name would cost more than a short read.
    const QSqlDriver* driver = m_state->driver.data();
    if (!driver)
        return false;   // the data source was closed: nothing is made again
    return serverDriverBroken(driver);
}

bool Session::checkConnection() const
{
    if (!m_state)
        return false;
    const bool lost = connectionBroken();
    if (lost)   // with the reason the failed statement gave
        recordFailure(DbFailure::ConnectionLost, t_lastFailureReason);
    if (m_state->transaction && !m_state->gone) {
        const sqlite3* file = m_state->dialect == Dialect::SQLite ? SqliteHandleOf(database()) : nullptr;
        if (lost || (file && sqlite3_get_autocommit(const_cast<sqlite3*>(file)))) {
            m_state->gone = true;
            m_state->goneKind = LastFailure() == DbFailure::None ? DbFailure::Other : LastFailure();
            m_state->goneReason = t_lastFailureReason;
        }
    }
    return lost;
}

void Session::reconnect() const
{
    {
        // The kept statements and those lent out belong to the old connection:
        // the kept ones go while it is still there.
        const auto dropped = m_state->cache->clear(false, true);
    }
    QSqlDatabase db = database();
    db.close();
    m_state->reopen = !db.open();
    if (m_state->reopen) {
        m_state->error = errorText(db.lastError());
        recordFailure(DbFailure::ConnectionLost, t_lastFailureReason);
        return;
    }
    setUpServerConnection(db);
}

bool Session::ensureConnected() const
{
    if (!m_state)
        return true;
    if (m_state->transaction) {
        if (!m_state->gone)
            return true;
        m_state->error = QStringLiteral("The transaction was ended by the database: %1").arg(m_state->goneReason);
        recordFailure(m_state->goneKind, m_state->goneReason);
        return false;
    }
    if (!connectionBroken())
        return true;
    reconnect();
    return !m_state->reopen;
}

QSqlDatabase Session::database() const
{
    if (!m_state)
        return {};
    return QSqlDatabase::database(m_state->connection, false);
}

Dialect Session::dialect() const
{
    return m_state ? m_state->dialect : Dialect::SQLite;
}

QString Session::connectionString() const
{
    return m_state ? m_state->connectionString : QString();
}

QString Session::lastError() const
{
    return m_state ? m_state->error : QString();
}

bool Session::isTransactionActive() const
{
    return m_state && m_state->transaction;
}

bool Session::isHeld() const
{
    return m_state && m_state->transaction && m_state->held;
}

bool Session::startTransaction(TransactionKind kind)
{
    if (!m_state || m_state->transaction)
        return false;
    if (!ensureConnected())
        return false;
    QSqlDatabase db = database();
    NoteStatement(QStringLiteral("BEGIN"));
    if (!db.isOpen()) {
        m_state->error = errorText(db.lastError());
        return false;
    }
    if (m_state->dialect == Dialect::SQLite) {
        // Every transaction here writes: it takes the file's write lock at
        // once. Begun deferred, it would read first (a number proposal) and
        // then find, at its first write, that another program has committed
        // since: every write would fail until the whole document was given
        // up. Now a second writer waits the busy timeout before anything is
        // composed and is told the database is busy.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            m_state->error = errorText(q.lastError());
            return false;
        }
    } else if (!db.transaction()) {
        m_state->error = errorText(db.lastError());
        // A connection found broken as a command starts has lost nothing yet:
        // the transaction is begun on a new one.
        if (!checkConnection() || !ensureConnected())
            return false;
        db = database();
        if (!db.transaction()) {
            m_state->error = errorText(db.lastError());
            checkConnection();
            return false;
        }
    }
    m_state->beginTransaction(kind == TransactionKind::Held);
    recordFailure(DbFailure::None, QString());
    return true;
}

namespace {
// The server's id of the open transaction and the server process that runs
// it; no id when the transaction wrote nothing (or has already failed), so
// that no COMMIT of it can store anything.
struct ServerTransaction {
    quint64 xid = 0;
    int backend = 0;
};
ServerTransaction serverTransactionOf(const QSqlDatabase& db)
{
    const PGconn* c = serverConnection(db.driver());
    if (!c || PQtransactionStatus(c) != PQTRANS_INTRANS)
        return {};
    const QString sql = QStringLiteral("SELECT pg_current_xact_id_if_assigned()");
    NoteStatement(sql);
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        errorText(q.lastError());
        return {};
    }
    if (!q.next() || q.isNull(0))
        return {};
    return {q.value(0).toString().toULongLong(), PQbackendPID(c)};
}
}

bool Session::commit()
{
    if (!m_state || !m_state->transaction)
        return false;
    if (m_state->whole.spoiled && !m_state->gone) {
        // The server would answer its COMMIT with a rollback: nothing of it
        // is stored, and what failed is told.
        const DbError failed{m_state->whole.kind, m_state->whole.reason};
        abort();
        failed.restore();
        return false;
    }
    QSqlDatabase db = database();
    bool ok = false;
    checkConnection();
    // Asked before the COMMIT is sent: should the connection break before
    // the server answers it, the id tells on a new connection whether the
    // server stored the transaction. A connection found broken here has sent
    // no COMMIT.
    ServerTransaction sent;
    if (m_state->dialect == Dialect::PostgreSQL && ensureConnected()) {
        sent = serverTransactionOf(db);
        checkConnection();
    }
    NoteStatement(QStringLiteral("COMMIT"));
    bool unanswered = false;
    if (!ensureConnected()) {
        // Already undone by the engine: nothing is committed.
    } else if (!(ok = db.commit())) {
        m_state->error = errorText(db.lastError());
        unanswered = checkConnection();
        if (!m_state->gone)
            db.rollback();
    }
    m_state->endTransaction();
    m_state->stale.clear();
    if (unanswered && sent.xid != 0)
        ok = settleUnanswered(sent.xid, sent.backend);
    std::vector<std::function<void()>> notices;
    notices.swap(m_state->afterCommit);
    if (ok)
        for (const auto& notice : notices)
            notice();
    return ok;
}

bool Session::settleUnanswered(quint64 xid, int backend) const
{
    const QString reason = t_lastFailureReason;
    reconnect();
    if (!m_state->reopen) {
        QSqlDatabase db = database();
        for (int asked = 0; asked < 2; ++asked) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT pg_xact_status('%1'::xid8)").arg(xid)) || !q.next())
                break;
            const QString status = q.value(0).toString();
            if (status == QLatin1String("committed")) {
                recordFailure(DbFailure::None, QString());
                return true;
            }
            if (status == QLatin1String("aborted")) {
                recordFailure(DbFailure::ConnectionLost, reason);
                return false;
            }
            if (status != QLatin1String("in progress") || asked > 0)
                break;
            // Its server process has not yet found the connection gone (or is
            // storing it right now), and holds the transaction's locks until
            // it does; nobody can use it any more. It is ended, only while it
            // still runs that transaction, and the outcome read once it has gone.
            QSqlQuery end(db);
            if (!end.exec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                         "WHERE pid = %1 AND backend_xid = xid('%2'::xid8)")
                              .arg(backend)
                              .arg(xid)))
                break;
        }
    }
    recordFailure(DbFailure::CommitUnknown, reason);
    return false;
}

void Session::abort()
{
    if (!m_state || !m_state->transaction)
        return;
    NoteStatement(QStringLiteral("ROLLBACK"));
    // What the engine ended on its own has nothing left to roll back.
    checkConnection();
    if (!m_state->gone)
        database().rollback();
    m_state->endTransaction();
    m_state->stale.clear();
    m_state->afterCommit.clear();
}

void Session::remember(const QString& key, const QVariant& value) const
{
    if (m_state && m_state->transaction && !m_state->gone)
        m_state->memo.insert(key, {value, int(m_state->levels.size())});
}

std::optional<QVariant> Session::recall(const QString& key) const
{
    if (!m_state || !m_state->transaction)
        return std::nullopt;
    const auto it = m_state->memo.constFind(key);
    if (it == m_state->memo.constEnd())
        return std::nullopt;
    return it->first;
}

void Session::afterCommit(std::function<void()> notice) const
{
    if (!notice)
        return;
    if (m_state && m_state->transaction)
        m_state->afterCommit.push_back(std::move(notice));
    else
        notice();
}

bool Session::executeTolerant(const QString& sql)
{
    if (!m_state)
        return false;
    if (ChangesSchema(sql))
        clearStatementCache();
    // A step of its own, inside a step too: its failure spoils nothing.
    return RunStep(*this, [&] {
        Command c(*this);
        const bool ok = c.execute(sql);
        if (!ok)
            m_state->error = c.lastError();
        return ok;
    });
}

bool Session::control(const QString& sql, bool tell) const
{
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (tell)
            recordFailure(DbFailure::ConnectionLost, QStringLiteral("The database is not open."));
        return false;
    }
    NoteStatement(sql);
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    const QSqlError e = q.lastError();
    m_state->error = e.databaseText().trimmed().isEmpty() ? e.driverText().trimmed() : e.databaseText().trimmed();
    if (tell) {
        DatabaseErrorText(e);
        checkConnection();
        return false;
    }
    // Only a broken connection is worth telling over the failure before it.
    const DbFailure before = t_lastFailure;
    const QString reason = t_lastFailureReason;
    if (!checkConnection())
        recordFailure(before, reason);
    return false;
}

namespace {
const QString kStatementPoint = QStringLiteral("vorna_statement");
}

QString Session::takePendingRelease() const
{
    if (!m_state || m_state->pendingRelease.isEmpty())
        return QString();
    const QString sql = QStringLiteral("RELEASE SAVEPOINT %1; ").arg(m_state->pendingRelease);
    m_state->pendingRelease.clear();
    return sql;
}

std::unique_ptr<QSqlQuery> Session::takePrepared(const QString& sql, QString* error, bool* reused) const
{
    if (reused)
        *reused = false;
    if (!m_state)
        return nullptr;
    if (!ensureConnected()) {
        if (error)
            *error = m_state->error;
        return nullptr;
    }
    // A kept statement's own driver tells whether the connection is open:
    // the look-up of the connection by its name costs more than a short run.
    if (auto q = m_state->cache ? m_state->cache->take(sql) : nullptr) {
        if (q->driver() && q->driver()->isOpen()) {
            if (reused)
                *reused = true;
            m_state->cache->lend(q.get());
            return q;
        }
    }
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("The database is not open.");
        return nullptr;
    }
    auto q = std::make_unique<QSqlQuery>(db);
    // The PostgreSQL driver streams forward-only results row by row and
    // loses them when another statement runs on the connection, as nested
    // loops do: there a result is fetched whole.
    q->setForwardOnly(m_state->dialect == Dialect::SQLite);
    if (!q->prepare(sql)) {
        if (error)
            *error = errorText(q->lastError());
        checkConnection();
        return nullptr;
    }
    if (m_state->cache)
        m_state->cache->lend(q.get());
    return q;
}

std::unique_ptr<QSqlQuery> Session::execPrepared(const QString& sql, const std::function<void(QSqlQuery&)>& bind,
                                                QString* error) const
{
    StatementRun statement(*this, sql);
    if (!statement.mayRun()) {
        if (error)
            *error = statement.error();
        return nullptr;
    }
    bool reused = false;
    std::unique_ptr<QSqlQuery> q = takePrepared(sql, error, &reused);
    if (!q)
        return nullptr;
    bind(*q);
    if (StatementsObserved())
        NoteStatement(sql, q->boundValues());
    if (q->exec()) {
        statement.finish(true);
        return q;
    }
    // A kept statement that another program's change of the schema has
    // outdated is made again once, where no transaction has been spoiled
    // (a busy database is not tried again: it has waited already, as has a
    // statement the server stopped; nor one whose connection broke: a write
    // may have been done before it did).
    const QSqlError failed = q->lastError();
    const QString failedText = errorText(failed);
    if (checkConnection()) {
        if (error)
            *error = failedText;
        returnPrepared(sql, std::move(q));
        return nullptr;
    }
    if (reused && !m_state->transaction && !IsBusyError(failed) && FailureKindOf(failed) != DbFailure::Cancelled) {
        q.reset();
        q = takePrepared(sql, error);
        if (!q)
            return nullptr;
        bind(*q);
        if (q->exec()) {
            statement.finish(true);
            return q;
        }
    }
    if (error)
        *error = errorText(q->lastError());
    // Kept for the next caller: the statement itself is sound.
    returnPrepared(sql, std::move(q));
    return nullptr;
}

void Session::returnPrepared(const QString& sql, std::unique_ptr<QSqlQuery> q) const
{
    if (!q)
        return;
    // Ends the read (SQLite releases its snapshot) but keeps the statement.
    q->finish();
    if (m_state && m_state->cache && !m_state->cache->isLent(q.get())) {
        // Prepared on a connection since made again: going, it asks the new
        // one to release a name it never had, which would spoil an open
        // transaction there. It goes once none is open.
        if (m_state->transaction)
            m_state->stale.push_back(std::move(q));
        return;
    }
    if (!m_state || !m_state->cache || !q->driver() || !q->driver()->isOpen() || !IsKeepable(sql)
        || (m_state->dialect == Dialect::PostgreSQL && IsPlannedPerRun(sql)))
        return;
    // Destroyed here, outside the cache's lock.
    const auto dropped = m_state->cache->put(sql, std::move(q));
    (void)dropped;
}

void Session::clearStatementCache() const
{
    if (m_state && m_state->cache)
        m_state->cache->clear(false);
}

int Session::cachedStatementCount() const
{
    return m_state && m_state->cache ? m_state->cache->size() : 0;
}

// ---- TransactionGuard -------------------------------------------------------

TransactionGuard::TransactionGuard(Session& s, TransactionKind kind) : m_session(s)
{
    if (m_session.isTransactionActive()) {
        m_ok = true;
        return;
    }
    m_ok = m_owns = m_session.startTransaction(kind);
}

TransactionGuard::~TransactionGuard()
{
    abort();
}

bool TransactionGuard::commit()
{
    if (!m_owns)
        return true;
    m_owns = false;
    return m_session.commit();
}

void TransactionGuard::abort()
{
    if (!m_owns)
        return;
    m_owns = false;
    m_session.abort();
}

// ---- Savepoint ------------------------------------------------------------

namespace {
// Each savepoint its own name: a release or a rollback takes exactly its
// own, never a later one made at the same depth.
QString savepointName(quint64 id)
{
    return QStringLiteral("vorna_part%1").arg(id);
}
}

Savepoint::Savepoint(const Session& s, Kind kind) : m_session(s)
{
    Session::State* st = m_session.m_state.get();
    if (!st || !st->transaction)
        return;
    if (st->gone) {
        recordFailure(st->goneKind, st->goneReason);
        return;
    }
    // A step or transaction the server already refused a statement of takes
    // no savepoint: the statement would fail as aborted.
    if (st->dialect == Dialect::PostgreSQL && st->innermost().spoiled) {
        recordFailure(st->innermost().kind, st->innermost().reason);
        return;
    }
    const quint64 id = ++st->lastPoint;
    const QString make = QStringLiteral("SAVEPOINT ") + savepointName(id);
    // One that cannot be taken tells why, not an earlier failure.
    m_active = m_session.control(m_session.takePendingRelease() + make, true);
    if (!m_active)
        return;
    m_generation = st->generation;
    m_id = id;
    m_level = int(st->levels.size()) + 1;
    Session::State::Level l;
    l.covers = kind == Step;
    l.id = id;
    st->levels.push_back(l);
}

Savepoint::~Savepoint()
{
    rollback();
}

// Whether the savepoint is still the session's: its transaction goes on and
// its level is open.
bool Savepoint::stands() const
{
    const Session::State* st = m_session.m_state.get();
    return st && st->transaction && !st->gone && st->generation == m_generation && int(st->levels.size()) >= m_level
        && st->levels[size_t(m_level - 1)].id == m_id;
}

bool Savepoint::release()
{
    if (!m_active)
        return true;
    Session::State* st = m_session.m_state.get();
    if (!stands()) {
        m_active = false;
        return st && st->generation == m_generation && st->transaction;
    }
    const auto& l = st->levels[size_t(m_level - 1)];
    if (l.spoiled && st->dialect == Dialect::PostgreSQL) {
        const DbFailure kind = l.kind;
        const QString reason = l.reason;
        rollback();
        recordFailure(kind, reason);
        return false;
    }
    m_active = false;
    st->levels.resize(size_t(m_level - 1));
    // What was learned under it is the parent's now.
    for (auto& fact : st->memo)
        fact.second = std::min(fact.second, m_level - 1);
    if (st->dialect == Dialect::SQLite)
        return m_session.control(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_id));
    // Sent with the next savepoint statement or the COMMIT. Releasing it
    // releases the savepoints made after it too.
    st->pendingRelease = savepointName(m_id);
    return true;
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    Session::State* st = m_session.m_state.get();
    if (!stands())
        return;
    // What was made after it goes with it, kept or not, and what was
    // learned under it.
    st->pendingRelease.clear();
    st->levels.resize(size_t(m_level - 1));
    st->memo.removeIf([this](const auto& fact) { return fact.value().second >= m_level; });
    const QString name = savepointName(m_id);
    if (st->dialect == Dialect::PostgreSQL) {
        m_session.control(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(name));
    } else if (m_session.control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name)) {
        m_session.control(QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
}

// ---- WholeWrite -------------------------------------------------------------

WholeWrite::WholeWrite(const Session& s) : m_session(s), m_transaction(m_session)
{
    if (m_transaction.ok() && !m_transaction.owns())
        m_point.emplace(m_session);
}

WholeWrite::~WholeWrite()
{
    undo();
}

bool WholeWrite::commit()
{
    if (m_point) {
        const bool kept = m_point->release();
        m_point.reset();
        return kept;
    }
    return m_transaction.commit();
}

void WholeWrite::undo()
{
    if (m_point) {
        m_point->rollback();
        m_point.reset();
    }
    m_transaction.abort();
}

// ---- StatementRun -----------------------------------------------------------

namespace {
std::mutex g_refuseMutex;
std::function<bool(const QString&)> g_refuse;
DbFailure g_refuseKind = DbFailure::Cancelled;
std::atomic<bool> g_refusing{false};
}

void RefuseStatementsForTest(std::function<bool(const QString& sql)> refuse, DbFailure kind)
{
    std::lock_guard lock(g_refuseMutex);
    g_refuse = std::move(refuse);
    g_refuseKind = kind;
    g_refusing = bool(g_refuse);
}

StatementRun::StatementRun(const Session& s, const QString& sql) : m_session(s)
{
    Session::State* st = m_session.m_state.get();
    if (!st)
        return;
    m_generation = st->generation;
    m_outer = st->running++ == 0;
    if (!m_outer)
        return;
    const bool server = st->dialect == Dialect::PostgreSQL;
    if (st->transaction && !st->gone && server) {
        const Session::State::Level& in = st->innermost();
        if (in.spoiled) {
            // On the server every statement of a step or transaction that
            // failed fails as aborted: it is not sent, and tells what failed
            // first.
            recordFailure(in.kind, in.reason);
            m_error = in.reason;
            m_mayRun = false;
            return;
        }
        // Only a held transaction gives each statement a savepoint of its
        // own: a whole one is undone whole on any failure.
        if (st->held && !(!st->levels.empty() && st->levels.back().covers))
            m_ownPoint = m_session.control(m_session.takePendingRelease() + QStringLiteral("SAVEPOINT ")
                                           + kStatementPoint);
    }
    if (g_refusing.load(std::memory_order_relaxed)) {
        DbFailure kind;
        bool refuse = false;
        {
            std::lock_guard lock(g_refuseMutex);
            kind = g_refuseKind;
            refuse = g_refuse && g_refuse(sql);
        }
        if (refuse) {
            m_mayRun = false;
            m_refused = true;
            const bool busy = kind == DbFailure::Busy;
            const QString text = busy ? QStringLiteral("canceling statement due to lock timeout")
                                      : QStringLiteral("canceling statement due to statement timeout");
            if (server && st->transaction && !st->gone) {
                // Refused by the server itself, so that the transaction is
                // spoiled as by any failed statement.
                QSqlQuery q(m_session.database());
                NoteStatement(sql);
                q.exec(QStringLiteral("DO $$BEGIN RAISE EXCEPTION '%1' USING ERRCODE = '%2'; END$$")
                           .arg(text, busy ? QStringLiteral("lock_not_available") : QStringLiteral("query_canceled")));
                m_error = DatabaseErrorText(q.lastError());
            } else {
                recordFailure(busy ? DbFailure::Busy : DbFailure::Cancelled, text);
                m_error = text;
            }
        }
    }
}

StatementRun::~StatementRun()
{
    finish(false);
}

void StatementRun::finish(bool ran, bool sent)
{
    if (m_finished)
        return;
    m_finished = true;
    Session::State* st = m_session.m_state.get();
    if (!st)
        return;
    if (!m_streaming)
        --st->running;
    if (!m_outer)
        return;
    // The transaction it ran in, should it still be open.
    const bool inIt = st->transaction && !st->gone && st->generation == m_generation;
    if (ran && m_mayRun) {
        recordFailure(DbFailure::None, QString());
        if (m_ownPoint && inIt)
            st->pendingRelease = kStatementPoint;
        return;
    }
    if (!inIt)
        return;
    if (m_ownPoint) {
        st->pendingRelease.clear();
        m_session.control(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(kStatementPoint));
    } else if (st->dialect == Dialect::PostgreSQL && !st->innermost().spoiled && sent && (m_mayRun || m_refused)) {
        // The server aborted what the statement ran in: the step, or the
        // whole transaction.
        auto& l = st->innermost();
        l.spoiled = true;
        l.kind = t_lastFailure == DbFailure::None ? DbFailure::Other : t_lastFailure;
        l.reason = t_lastFailureReason;
    }
}

void StatementRun::streaming()
{
    Session::State* st = m_session.m_state.get();
    if (m_finished || m_streaming || !st)
        return;
    m_streaming = true;
    --st->running;
}

void StatementRun::fail(const DbError& error)
{
    error.restore();
    m_error = error.reason;
    finish(false);
}

// ---- SqlParam ---------------------------------------------------------------

SqlParam::SqlParam(const Money& v)
    : m_kind(schema::ColKind::Currency), m_value(QVariant::fromValue(v.units())), m_null(!v.isValid()),
      m_invalidAmount(!v.isNull() && !v.isStorable())
{
}

SqlParam::SqlParam(const DateTime& v)
    : m_kind(schema::ColKind::DateTime), m_value(v.toSqlText()), m_null(!v.isValid())
{
}

SqlParam SqlParam::null(schema::ColKind kind)
{
    return SqlParam(kind, QVariant(), true);
}

SqlParam KeyOrNull(int key)
{
    return key > 0 ? SqlParam(key) : SqlParam::null(schema::ColKind::Int);
}

SqlParam RealOrNull(const std::optional<double>& v)
{
    return v ? SqlParam(*v) : SqlParam::null(schema::ColKind::Real);
}

SqlParam MoneyOrNull(const Money& m)
{
    return m.isNull() ? SqlParam::null(schema::ColKind::Currency) : SqlParam(m);
}

SqlParam TextOrNull(const QString& t, int width)
{
    if (t.isEmpty())
        return SqlParam::null(schema::ColKind::Text);
    return SqlParam(width > 0 ? t.left(width) : t);
}

QVariant SqlParam::toVariant(Dialect d) const
{
    using schema::ColKind;
    if (m_null) {
        switch (m_kind) {
        case ColKind::Key:
        case ColKind::Int:
        case ColKind::SmallInt:
        case ColKind::Bit: return QVariant(QMetaType::fromType<int>());
        case ColKind::Real: return QVariant(QMetaType::fromType<double>());
        case ColKind::Currency:
            return d == Dialect::PostgreSQL ? QVariant(QMetaType::fromType<QString>())
                                            : QVariant(QMetaType::fromType<double>());
        case ColKind::Binary: return QVariant(QMetaType::fromType<QByteArray>());
        default: return QVariant(QMetaType::fromType<QString>());
        }
    }
    if (m_kind == ColKind::Currency) {
        const Money m = Money::fromUnits(m_value.toLongLong());
        return d == Dialect::PostgreSQL ? QVariant(m.toInvariantString()) : QVariant(m.toDouble());
    }
    return m_value;
}

// ---- Command ----------------------------------------------------------------

Command::Command(const Session& s) : m_session(s) {}

Command::~Command()
{
    close();
}

void Command::close()
{
    if (m_query && !m_preparedSql.isEmpty())
        m_session.returnPrepared(m_preparedSql, std::move(m_query));
    m_query.reset();
    m_preparedSql.clear();
    m_onRow = false;
    m_started = false;
    m_rowsAffected = -1;
    m_columnCount = 0;
}

bool Command::failedWith(const QString& error)
{
    m_error = error;
    m_failed = true;
    m_failure = DbError::last();
    return false;
}

bool Command::run(const QString& sql, const SqlParams& params, bool forwardOnly)
{
    close();
    m_error.clear();
    m_failed = false;
    QString error;
    if (!AmountsStorable(params, &error))
        return failedWith(error);
    if (!m_session.ensureConnected())
        return failedWith(m_session.lastError());
    QSqlDatabase db = m_session.database();
    if (!db.isOpen()) {
        recordFailure(DbFailure::ConnectionLost, QStringLiteral("The database is not open."));
        return failedWith(QStringLiteral("The database is not open."));
    }
    StatementRun statement(m_session, sql);
    if (!statement.mayRun())
        return failedWith(statement.error());
    bool ok;
    if (params.empty()) {
        // A text without parameters is run as it stands (one round trip).
        m_query = std::make_unique<QSqlQuery>(db);
        // The PostgreSQL driver streams forward-only results row by row and loses
        // them when another statement runs on the connection, as nested loops do:
        // there a result is fetched whole.
        m_query->setForwardOnly(forwardOnly && m_session.dialect() == Dialect::SQLite);
        NoteStatement(sql);
        ok = m_query->exec(sql);
        if (!ok) {
            m_error = errorText(m_query->lastError());
            m_session.checkConnection();
            m_query.reset();
        }
    } else {
        const Dialect d = m_session.dialect();
        m_query = m_session.execPrepared(sql, [&](QSqlQuery& q) {
            for (const auto& p : params)
                q.addBindValue(p.toVariant(d));
        }, &m_error);
        ok = m_query != nullptr;
        if (ok)
            m_preparedSql = sql;
    }
    statement.finish(ok);
    if (!ok)
        return failedWith(m_error);
    if (ChangesSchema(sql))
        m_session.clearStatementCache();
    // Every read of a value checks its ordinal: the count is taken once, not
    // by building the result's record on each read.
    m_columnCount = m_query->record().count();
    return true;
}

bool Command::open(const QString& sql, const SqlParams& params)
{
    return run(sql, params, true);
}

bool Command::execute(const QString& sql, const SqlParams& params)
{
    const bool ok = run(sql, params, true);
    // Keep the count of changed rows; release the statement itself.
    if (m_query) {
        m_rowsAffected = m_query->numRowsAffected();
        m_query->finish();
    }
    return ok;
}

bool Command::moveFirst()
{
    if (!m_query || !m_query->isSelect())
        return m_onRow = false;
    if (m_started && !m_query->isForwardOnly()) {
        // A whole result (the server engine) goes back to its first row.
        return m_onRow = m_query->first();
    }
    if (m_started) {
        StatementRun statement(m_session, m_query->lastQuery());
        if (!statement.mayRun()) {
            failedWith(statement.error());
            return m_onRow = false;
        }
        if (StatementsObserved())
            NoteStatement(m_query->lastQuery(), m_query->boundValues());
        if (!m_query->exec()) {
            const QString error = errorText(m_query->lastError());
            m_session.checkConnection();
            statement.finish(false);
            failedWith(error);
            return m_onRow = false;
        }
        statement.finish(true);
    }
    m_started = true;
    return step();
}

bool Command::moveNext()
{
    if (!m_query || !m_query->isSelect())
        return m_onRow = false;
    m_started = true;
    return step();
}

bool Command::step()
{
    m_onRow = m_query->next();
    // SQLite steps through its rows as they are asked for: a step it refuses
    // (a file it cannot read further) ends them early, which is no end.
    if (!m_onRow && m_query->isForwardOnly() && m_query->lastError().isValid()) {
        const QString error = errorText(m_query->lastError());
        m_session.checkConnection();
        failedWith(error);
    }
    return m_onRow;
}

int Command::columnCount() const
{
    return m_query ? m_columnCount : 0;
}

QString Command::columnName(int ordinal) const
{
    return hasColumn(ordinal) ? m_query->record().fieldName(ordinal - 1) : QString();
}

QMetaType Command::columnType(int ordinal) const
{
    return hasColumn(ordinal) ? m_query->record().field(ordinal - 1).metaType() : QMetaType();
}

bool Command::isNull(int ordinal) const
{
    return !m_onRow || !hasColumn(ordinal) || m_query->isNull(ordinal - 1);
}

QVariant Command::value(int ordinal) const
{
    if (isNull(ordinal))
        return {};
    return m_query->value(ordinal - 1);
}

std::optional<int> Command::intValue(int ordinal) const
{
    if (isNull(ordinal))
        return std::nullopt;
    bool ok = false;
    const int v = m_query->value(ordinal - 1).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<qint64> Command::int64Value(int ordinal) const
{
    if (isNull(ordinal))
        return std::nullopt;
    bool ok = false;
    const qint64 v = m_query->value(ordinal - 1).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> Command::doubleValue(int ordinal) const
{
    if (isNull(ordinal))
        return std::nullopt;
    bool ok = false;
    const double v = m_query->value(ordinal - 1).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> Command::textValue(int ordinal) const
{
    if (isNull(ordinal))
        return std::nullopt;
    return m_query->value(ordinal - 1).toString();
}

std::optional<QByteArray> Command::bytesValue(int ordinal) const
{
    if (isNull(ordinal))
        return std::nullopt;
    return m_query->value(ordinal - 1).toByteArray();
}

Money Command::moneyValue(int ordinal) const
{
    return isNull(ordinal) ? Money::null() : sqlvalue::toMoney(m_query->value(ordinal - 1));
}

DateTime Command::dateValue(int ordinal) const
{
    return isNull(ordinal) ? DateTime::null() : sqlvalue::dateAt(*m_query, ordinal - 1);
}

int Command::rowsAffected() const
{
    if (m_rowsAffected >= 0)
        return m_rowsAffected;
    return m_query && m_query->isActive() ? m_query->numRowsAffected() : -1;
}

bool ReadKeyRanges(const Session& session, int lo, int hi, int parts,
                   const std::function<bool(const Session&, int, int, int)>& part)
{
    const QString connection = session.connectionString();
    if (parts <= 1 || qint64(hi) - lo < 4 * qint64(parts) || connection.isEmpty() || session.isTransactionActive())
        return part(session, 0, lo, hi);
    // Key ranges of about the same size, taken in turn by the session and by
    // connections of its own: where the rows crowd into some keys, the others
    // meanwhile take the remaining ranges. More SQLite connections, each
    // starting with a cold cache, only crowd the processors of a busy machine.
    std::vector<std::pair<int, int>> ranges;
    const qint64 span = qint64(hi) - lo + 1;
    for (int p = 0; p < parts; ++p)
        ranges.emplace_back(int(lo + span * p / parts), int(lo + span * (p + 1) / parts - 1));
    std::vector<char> ok(static_cast<size_t>(parts), 0), done(static_cast<size_t>(parts), 0);
    std::atomic<int> next{0};
    const auto take = [&](const Session& on) {
        for (int p = next++; p < parts; p = next++) {
            ok[size_t(p)] = part(on, p, ranges[size_t(p)].first, ranges[size_t(p)].second);
            done[size_t(p)] = 1;
        }
    };
    const int asides = session.dialect() == Dialect::PostgreSQL
                           ? std::clamp(int(std::thread::hardware_concurrency() / 2) - 1, 1, 3)
                           : 1;
    std::vector<std::thread> aside;
    for (int i = 0; i < asides; ++i)
        aside.emplace_back([&] {
            DataSource ds;
            Session own;
            if (ds.openFromInitializationString(connection) && own.open(ds)) {
                UseReaderPageCache(own);
                take(own);
                own.close();
            }
            ds.close();
        });
    take(session);
    for (std::thread& t : aside)
        t.join();
    return std::find(ok.begin(), ok.end(), 0) == ok.end() && std::find(done.begin(), done.end(), 0) == done.end();
}

bool AmountsStorable(const SqlParams& params, QString* error)
{
    // A figure that left the amount type is not stored as NULL (which every
    // total would count as zero).
    for (const SqlParam& p : params)
        if (p.isInvalidAmount()) {
            *error = RefuseAmount();
            return false;
        }
    return true;
}

QString RefuseAmount()
{
    recordFailure(DbFailure::AmountBeyond, kAmountBeyond);
    return kAmountBeyond;
}

bool OpenConnectionLike(const QString& source, const QString& name)
{
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
        opened = db.isValid() && db.open();
        if (opened && db.driverName() == QLatin1String("QPSQL"))
            setUpServerConnection(db);
    }
    if (!opened)
        QSqlDatabase::removeDatabase(name);
    return opened;
}

sqlite3* SqliteHandleOf(const QSqlDatabase& db)
{
    return db.isValid() ? handleOf<sqlite3>(db.driver(), {"sqlite3*"}) : nullptr;
}

pg_conn* ServerHandleOf(const QSqlDatabase& db)
{
    return db.isValid() ? serverConnection(db.driver()) : nullptr;
}

bool ConnectionBroken(const QSqlDatabase& db)
{
    return db.isValid() && db.driverName() == QLatin1String("QPSQL") && serverDriverBroken(db.driver());
}

namespace {
constexpr int kReaderPageCacheKiB = 16 * 1024;
}

int SqlitePageCacheKiB(qint64 fileBytes)
{
    const qint64 kib = fileBytes / 1024 + fileBytes / 4096;   // the file and a quarter more for growth
    return int(std::clamp<qint64>(kib, kReaderPageCacheKiB, 64 * 1024));
}

void UseReaderPageCache(const Session& s, ReaderPass pass)
{
    if (s.isOpen() && s.dialect() == Dialect::SQLite)
        QSqlQuery(s.database()).exec(QStringLiteral("PRAGMA cache_size = -%1").arg(pass == ReaderPass::Scan ? 2000 : kReaderPageCacheKiB));
}

void ObserveStatements(StatementObserver observer)
{
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
    g_observing = bool(g_observer);
}

bool StatementsObserved()
{
    return g_observing.load(std::memory_order_relaxed);
}

void NoteStatement(const QString& sql, const QVariantList& values)
{
    if (!g_observing.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(g_observerMutex);
    if (g_observer)
        g_observer(sql, values);
}

namespace {
const QString kPlannedPerRun = QStringLiteral("/* planned per run */ ");
}

QString PlannedPerRun(const QString& sql)
{
    return IsPlannedPerRun(sql) ? sql : kPlannedPerRun + sql;
}

bool IsPlannedPerRun(const QString& sql)
{
    return sql.startsWith(kPlannedPerRun);
}

void ReleaseSpareMemory(const Session& s)
{
    if (s.isOpen() && s.dialect() == Dialect::SQLite && !s.isTransactionActive())
        QSqlQuery(s.database()).exec(QStringLiteral("PRAGMA shrink_memory"));
    malloc_trim(0);
}

bool IsKeepable(const QString& sql)
{
    // "SELECT *" (or "t.*") returns as many columns as the table has now; the
    // SQLite driver does not survive a kept statement whose columns change.
    static const QRegularExpression star(QStringLiteral("\\bSELECT\\s+(DISTINCT\\s+)?\\*|\\.\\*"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Asked at every run of a kept statement: most texts hold no "*" at all.
    return !sql.contains(u'*') || !star.match(sql).hasMatch();
}

bool ChangesSchema(const QString& sql)
{
    const QStringView t = QStringView(sql).trimmed();
    for (const char* word : {"CREATE", "ALTER", "DROP"}) {
        const QLatin1String w(word);
        if (t.size() > w.size() && t.startsWith(w, Qt::CaseInsensitive) && t[w.size()].isSpace())
            return true;
    }
    return false;
}

namespace sqlvalue {
Money toMoney(const QVariant& v)
{
    if (v.isNull())
        return Money::null();
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return Money::fromInvariantString(v.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Money::fromUnits(v.toLongLong() * Money::kScale);
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? Money::fromDouble(d) : Money::invalid();
    }
    }
}

DateTime toDateTime(const QVariant& v)
{
    if (v.isNull())
        return DateTime::null();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return DateTime::fromQDateTime(v.toDateTime());
    case QMetaType::QDate: return DateTime::fromDate(v.toDate());
    case QMetaType::Double: return DateTime(v.toDouble());
    default: return DateTime::fromSqlText(v.toString());
    }
}

DateTime dateAt(const QSqlQuery& q, int index)
{
    const QSqlResult* r = q.result();
    const QVariant h = r ? r->handle() : QVariant();
    const char* type = h.isValid() ? h.typeName() : nullptr;
    if (type && (std::strcmp(type, "PGresult*") == 0 || std::strcmp(type, "pg_result*") == 0)) {
        const PGresult* res = *static_cast<PGresult* const*>(h.constData());
        constexpr Oid kTimestamp = 1114;   // TIMESTAMP without time zone, as the schema makes them
        // A forward-only query holds one row at a time.
        const int rows = res ? PQntuples(res) : 0;
        const int row = rows == 1 ? 0 : q.at();
        if (res && index >= 0 && index < PQnfields(res) && PQftype(res, index) == kTimestamp && row >= 0
            && row < rows) {
            if (PQgetisnull(res, row, index))
                return DateTime::null();
            const char* text = PQgetvalue(res, row, index);
            return DateTime::fromSqlText(QString::fromLatin1(text, qsizetype(std::strlen(text))));
        }
    }
    return toDateTime(q.value(index));
}
}

namespace {
bool onServer(const Session& s)
{
    return s.dialect() == Dialect::PostgreSQL;
}
}

QString EqualsNoCase(const Session& s, const QString& column)
{
    return onServer(s) ? QStringLiteral("lower(%1) = lower(?)").arg(column) : QStringLiteral("%1 = ?").arg(column);
}

QString LikeNoCase(const Session& s, const QString& column)
{
    return onServer(s) ? QStringLiteral("lower(%1) LIKE lower(?) ESCAPE '!'").arg(column)
                       : QStringLiteral("%1 LIKE ? ESCAPE '!'").arg(column);
}

QString OrderNoCase(const Session& s, const QString& column)
{
    return onServer(s) ? QStringLiteral("lower(%1), %1").arg(column) : column;
}

QString KeyList(std::span<const int> ids)
{
    QStringList keys;
    keys.reserve(qsizetype(ids.size()));
    for (int id : ids)
        keys << QString::number(id);
    return keys.join(u',');
}

QString LikePrefixPattern(const QString& typed, bool starIsWildcard)
{
    QString out;
    for (QChar c : typed) {
        if (starIsWildcard && c == u'*')
            out += u'%';
        else if (c == u'%' || c == u'_' || c == u'!')
            out += u'!', out += c;
        else
            out += c;
    }
    return out + u'%';
}
