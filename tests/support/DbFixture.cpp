/*
 * Test support for both engines: TestDatabase makes a fresh database and drops it again, either as
 * an SQLite file in a temporary folder or as a PostgreSQL database created over a superuser
 * connection on the shared server or a PrivateServer. EngineTest builds one per test in SetUp,
 * opens its data source and session, and closes them in reverse order in TearDown. The testpg
 * helpers drive lock races on the server: they wait for a lock waiter, cancel it, end a session's
 * server process or hold a table. PrivateServer runs an outside script with start, stop, halt and
 * resume. MessageRecorder swaps the message handler for its lifetime, and the catalog functions
 * compare the open database with the schema description.
 */
#include "DbFixture.h"
#include "Profile.h"
#include "Schema.h"
#include <set>

using schema::ColKind;
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <atomic>

// This is the suffix gtest gives each engine's instance of a test, and any value but SQLite is
// named PostgreSQL.
std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

Dialect DialectOf(Engine e)
{
    return e == Engine::SQLite ? Dialect::SQLite : Dialect::PostgreSQL;
}

namespace testpg {
// The port variable alone decides whether a server is present; the host and the user fall back to
// defaults.
bool available() { return !qEnvironmentVariableIsEmpty("VORNA_TEST_PG_PORT"); }
QString host() { return qEnvironmentVariable("VORNA_TEST_PG_HOST", QStringLiteral("127.0.0.1")); }
// This is 0 when the variable is unset or not a number.
int port() { return qEnvironmentVariableIntValue("VORNA_TEST_PG_PORT"); }
QString adminUser() { return qEnvironmentVariable("VORNA_TEST_PG_USER", QStringLiteral("postgres")); }

bool adminExec(const QString& sql, QString* error, int serverPort)
{
    // A serverPort of 0 or less means the shared server's port.
    const int p = serverPort > 0 ? serverPort : port();
    // The connection is named per port, so the shared server and each private one keep their own
    // admin connection, and it is reused across calls while it stays open.
    const QString name = QStringLiteral("vorna_test_admin_%1").arg(p);
    bool ok = false;
    {
        // Passing false to database() leaves the connection as it is; it is configured and opened
        // below only when it is closed.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isOpen()) {
            db.setHostName(host());
            db.setPort(p);
            db.setUserName(adminUser());
            db.setDatabaseName(QStringLiteral("postgres"));
            if (!db.open()) {
                if (error)
                    *error = db.lastError().text();
                return false;
            }
        }
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
        // A private server stopped meanwhile: the next call connects afresh.
        if (!ok && serverPort > 0)
            db.close();
    }
    return ok;
}

QString uniqueName(const char* prefix)
{
    // The process id together with a counter shared by all threads keeps names apart across
    // concurrent test processes, e.g. "vt_4242_3" for the third call in process 4242. The name is
    // used unquoted in SQL, so the prefix must be a plain identifier.
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

bool waitForLockWaiter(Session& watch)
{
    QElapsedTimer waited;
    waited.start();
    // This polls every 5 ms for up to 60 s.
    do {
        Command c(watch);
        // Inside a transaction the activity view is read once: read it afresh.
        c.execute(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        // Columns are numbered from 1, and a NULL count is taken as no waiter.
        if (c.open(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND wait_event_type = 'Lock'"))
            && c.moveFirst() && c.intValue(1).value_or(0) > 0)
            return true;
        QThread::msleep(5);
    } while (waited.elapsed() < 60000);
    return false;
}

bool cancelLockWaiter(Session& watch)
{
    if (!waitForLockWaiter(watch))
        return false;
    // The waiters first: a cancel in the same condition would be run for
    // every process the planner meets first, this one's too.
    Command c(watch);
    if (!c.open(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                               "AND wait_event_type = 'Lock'")))
        return false;
    // All pids are read and the query is closed first, so the same Command can be reused for each
    // cancel.
    std::vector<int> waiting;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        waiting.push_back(c.intValue(1).value_or(0));
    c.close();
    int cancelled = 0;
    for (int pid : waiting)
        if (c.open(QStringLiteral("SELECT pg_cancel_backend(?)"), {pid}) && c.moveFirst() && c.value(1).toBool())
            ++cancelled;
    // This is true only if the server reported at least one cancel as sent.
    return cancelled > 0;
}

testing::AssertionResult CutConnection(Session& s)
{
    Command c(s);
    // The pid is read through the session itself; the admin connection on the shared server then
    // ends that process.
    if (!c.open(QStringLiteral("SELECT pg_backend_pid()")) || !c.moveFirst())
        return testing::AssertionFailure() << "the session's server process is unknown: " << c.lastError().toStdString();
    const int pid = c.intValue(1).value_or(0);
    c.close();
    QString error;
    // With a 60000 ms timeout, pg_terminate_backend waits until the process has gone instead of
    // returning at once.
    if (!adminExec(QStringLiteral("SELECT pg_terminate_backend(%1, 60000)").arg(pid), &error))
        return testing::AssertionFailure() << error.toStdString();
    return testing::AssertionSuccess();
}
}

int CountApart(const QString& connectionString, const QString& sql)
{
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(connectionString) || !s.open(ds))
        return -1;
    Command c(s);
    // This returns -1 for an open failure, a failed query, no row or a NULL value alike.
    return c.open(sql) && c.moveFirst() ? c.intValue(1).value_or(-1) : -1;
}

testing::AssertionResult HoldServerTable(Session& s, Session& holder, const char* table)
{
    // This is set on s before the lock is taken, so a statement of s on the table fails after 200
    // ms instead of waiting for the holder.
    if (!Command(s).execute(QStringLiteral("SET lock_timeout = '200ms'")))
        return testing::AssertionFailure() << "lock_timeout not set";
    if (!holder.startTransaction())
        return testing::AssertionFailure() << holder.lastError().toStdString();
    Command lock(holder);
    // The table name goes into the statement unquoted.
    if (!lock.execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(table))))
        return testing::AssertionFailure() << lock.lastError().toStdString();
    return testing::AssertionSuccess();
}

namespace testpg {
PrivateServer::PrivateServer(const QString& alsoListenOn)
{
    // Without a folder, m_port stays 0 and ok() is false.
    if (!m_dir.isValid())
        return;
    // The server runs as its own user, who must reach the folder.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther
                                            | QFileDevice::ExeGroup | QFileDevice::ReadGroup);
    QString out;
    // Durable commits: what was committed before a halt is there after it.
    QStringList more{QStringLiteral("durable")};
    if (!alsoListenOn.isEmpty())
        more << alsoListenOn;
    if (!run(QStringLiteral("start"), &out, more)) {
        ADD_FAILURE() << "the private PostgreSQL server did not start: " << out.toStdString();
        return;
    }
    // The port is read from the script's combined output, e.g. "VORNA_TEST_PG_PORT=54321"; if none
    // is found, m_port is 0 and the server counts as not started.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VORNA_TEST_PG_PORT=(\\d+)")).match(out);
    m_port = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (m_port <= 0)
        ADD_FAILURE() << "no port in: " << out.toStdString();
}

PrivateServer::~PrivateServer()
{
    // The admin connection kept for this port is removed, so a later server on the same port
    // doesn't reuse it.
    if (m_port > 0)
        QSqlDatabase::removeDatabase(QStringLiteral("vorna_test_admin_%1").arg(m_port));
    run(QStringLiteral("stop"));
}

bool PrivateServer::halt()
{
    return run(QStringLiteral("halt"));
}

bool PrivateServer::resume()
{
    return run(QStringLiteral("resume"));
}

bool PrivateServer::run(const QString& command, QString* out, const QStringList& more)
{
    QProcess p;
    // The script's path is fixed at build time; it gets the command, the server's folder and any
    // extra arguments.
    p.start(QStringLiteral(VORNA_PG_TEST_SERVER), QStringList{command, m_dir.path()} + more);
    // Bounds for a hung server only.
    if (!p.waitForStarted(120000) || !p.waitForFinished(300000))
        return false;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // Success requires a normal exit with code 0; a timeout returns false and leaves out
    // untouched.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}

TestDatabase::TestDatabase(Engine e, bool withSchema, int serverPort) : m_engine(e), m_port(serverPort)
{
    if (e == Engine::SQLite) {
        // The empty file is created first; if it can't be, the constructor returns with m_ok
        // false.
        m_file = m_dir.path() + QStringLiteral("/test.db");
        QFile f(m_file);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.close();
        m_connectionString = ConnectionString::sqlite(m_file);
    } else {
        if (!testpg::available()) {
            ADD_FAILURE() << "no PostgreSQL test server: run the tests through scripts/test.sh";
            return;
        }
        m_name = testpg::uniqueName("vt");
        QString err;
        if (!testpg::adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_name), &err, m_port)) {
            ADD_FAILURE() << "CREATE DATABASE failed: " << err.toStdString();
            return;
        }
        // This uses the same port fallback as adminExec, so the database is opened on the server
        // it was created on.
        m_connectionString = ConnectionString::postgres(testpg::host(), m_port > 0 ? m_port : testpg::port(), m_name,
                                                        testpg::adminUser(), QString());
    }
    if (withSchema) {
        DataSource ds;
        Session s;
        if (!ds.openFromInitializationString(m_connectionString) || !s.open(ds)) {
            ADD_FAILURE() << "cannot open the test database: " << ds.lastError().toStdString();
            return;
        }
        Command c(s);
        // The dialect's statements run in order; the first failure stops the rest and leaves m_ok
        // false.
        for (const QString& sql : schema::createDatabaseSql(DialectOf(e))) {
            if (!c.execute(sql)) {
                ADD_FAILURE() << sql.toStdString() << ": " << c.lastError().toStdString();
                return;
            }
        }
    }
    // This is reached only when every step above succeeded.
    m_ok = true;
}

TestDatabase::~TestDatabase()
{
    if (m_engine == Engine::PostgreSQL && !m_name.isEmpty())
        testpg::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), nullptr, m_port);
}

void EngineTest::SetUp()
{
    // serverPort() is virtual, so a derived suite can place the database on a private server.
    m_db = std::make_unique<TestDatabase>(GetParam(), true, serverPort());
    ASSERT_TRUE(m_db->ok());
    ASSERT_TRUE(m_ds.openFromInitializationString(m_db->connectionString())) << m_ds.lastError().toStdString();
    ASSERT_TRUE(m_session.open(m_ds));
}

void EngineTest::TearDown()
{
    // The session closes before its data source, and both close before the database is dropped.
    m_session.close();
    m_ds.close();
    m_db.reset();
}

void EngineTest::exec(const QString& sql, const SqlParams& params)
{
    Command c(m_session);
    ASSERT_TRUE(c.execute(sql, params)) << sql.toStdString() << ": " << c.lastError().toStdString();
}

// This returns the first column of the first row. An empty QVariant means either a failed query,
// which is also reported, or no row at all.
QVariant EngineTest::scalar(const QString& sql, const SqlParams& params)
{
    Command c(m_session);
    if (!c.open(sql, params)) {
        ADD_FAILURE() << sql.toStdString() << ": " << c.lastError().toStdString();
        return {};
    }
    if (!c.moveFirst())
        return {};
    return c.value(1);
}

MessageRecorder::MessageRecorder()
{
    // Each message is recorded and whileShown runs first. Then it is answered from the prepared
    // answers in order, or with IDYES for yes/no boxes and IDOK otherwise when none are left.
    m_previous = SetMessageHandler([this](const QString& text, MsgIcon icon, MsgButtons buttons) {
        messages.push_back({text, icon, buttons});
        if (m_whileShown)
            m_whileShown(messages.back());
        if (m_answers.empty())
            return int(buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? IDYES : IDOK);
        const int a = m_answers.front();
        m_answers.erase(m_answers.begin());
        return a;
    });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageHandler(m_previous);
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

void ClearProfile()
{
    // This clears the application's native per-user settings and writes them at once. Profile is
    // told the store changed outside it.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dorvane"), QStringLiteral("Vorna"));
    s.clear();
    s.sync();
    Profile::noteOutsideWrite();
}

// Reads every table and its columns (name -> type) from the engine's catalog.
Catalog ReadCatalog(Session& s, Engine e)
{
    Catalog out;
    Command t(s);
    if (e == Engine::SQLite) {
        // Tables whose names start with sqlite_ are the engine's internal ones. In table_info,
        // column 2 is the name and column 3 the declared type, which is upper-cased to match
        // ExpectedCatalogType.
        EXPECT_TRUE(t.open("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (bool ok = t.moveFirst(); ok; ok = t.moveNext()) {
            const QString table = *t.textValue(1);
            Command c(s);
            EXPECT_TRUE(c.open(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
            for (bool r = c.moveFirst(); r; r = c.moveNext())
                out[table.toLower()].push_back({c.textValue(2)->toLower(), c.textValue(3)->toUpper()});
        }
    } else {
        // Types are rebuilt to match ExpectedCatalogType: length 40 gives "character varying(40)",
        // precision 19 with scale 4 gives "numeric(19,4)", precision 0 gives "timestamp(0) without
        // time zone", and an identity column gives "integer identity".
        EXPECT_TRUE(t.open("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"));
        for (bool ok = t.moveFirst(); ok; ok = t.moveNext()) {
            const QString table = *t.textValue(1);
            Command c(s);
            EXPECT_TRUE(c.open("SELECT column_name, data_type, character_maximum_length, numeric_precision, "
                               "numeric_scale, datetime_precision, is_identity FROM information_schema.columns "
                               "WHERE table_schema = 'public' AND table_name = ? ORDER BY ordinal_position",
                               {table}));
            for (bool r = c.moveFirst(); r; r = c.moveNext()) {
                QString type = *c.textValue(2);
                if (type == "character varying")
                    type += QStringLiteral("(%1)").arg(*c.intValue(3));
                else if (type == "numeric")
                    type += QStringLiteral("(%1,%2)").arg(*c.intValue(4)).arg(*c.intValue(5));
                else if (type.startsWith("timestamp"))
                    type.replace("timestamp", QStringLiteral("timestamp(%1)").arg(*c.intValue(6)));
                if (c.textValue(7) == QStringLiteral("YES"))
                    type += " identity";
                out[table.toLower()].push_back({c.textValue(1)->toLower(), type});
            }
        }
    }
    return out;
}


// What each engine's catalog reports for a column of the description.
QString ExpectedCatalogType(const schema::ColumnDef& c, Engine e)
{
    // SQLite reports the declared type names, so text width shows up only on the server.
    if (e == Engine::SQLite) {
        switch (c.kind) {
        case ColKind::Key: case ColKind::Int: case ColKind::SmallInt: case ColKind::Bit: return "INTEGER";
        case ColKind::Real: case ColKind::Currency: return "REAL";
        case ColKind::DateTime: case ColKind::Text: case ColKind::Memo: return "TEXT";
        case ColKind::Binary: return "BLOB";
        }
    }
    switch (c.kind) {
    case ColKind::Key: return "integer identity";
    case ColKind::Int: return "integer";
    case ColKind::SmallInt: case ColKind::Bit: return "smallint";
    case ColKind::Real: return "double precision";
    case ColKind::Currency: return "numeric(19,4)";
    case ColKind::DateTime: return "timestamp(0) without time zone";
    case ColKind::Text: return QStringLiteral("character varying(%1)").arg(c.width);
    case ColKind::Memo: return "text";
    case ColKind::Binary: return "bytea";
    }
    // This is reached only for a kind that neither switch names.
    return {};
}


void ExpectCurrentSchema(Session& s, Engine e)
{
    const Catalog catalog = ReadCatalog(s, e);
    std::set<QString> expectedTables, actualTables;
    for (const auto& t : schema::tables()) {
        SCOPED_TRACE(t.name);
        const QString name = QString::fromLatin1(t.name).toLower();
        expectedTables.insert(name);
        // ASSERT returns from the whole function, so one missing table ends the check there.
        ASSERT_TRUE(catalog.count(name));
        const auto& cols = catalog.at(name);
        ASSERT_EQ(cols.size(), t.columns.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].first, QString::fromLatin1(t.columns[i].name).toLower());
            EXPECT_EQ(cols[i].second, ExpectedCatalogType(t.columns[i], e)) << t.columns[i].name;
        }
    }
    for (const auto& [name, cols] : catalog)
        actualTables.insert(name);
    // The comparison runs in both directions: the loop above checks each described table in column
    // order, and this line catches tables the description does not have.
    EXPECT_EQ(actualTables, expectedTables);
}
