#pragma once
#include "Database.h"
#include "MessageBox.h"
#include <QtCore/QTemporaryDir>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

enum class Engine { SQLite, PostgreSQL };
inline void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::SQLite ? "SQLite" : "PostgreSQL"); }
inline void PrintTo(const Money& m, std::ostream* os)
{
    *os << (m.isValid() ? m.toInvariantString().toStdString() : m.isNull() ? "NULL" : "invalid");
}
std::string EngineName(const testing::TestParamInfo<Engine>& info);
Dialect DialectOf(Engine e);

// The throw-away PostgreSQL server that the test command started.
namespace testpg {
bool available();
QString host();
int port();
QString adminUser();
// Runs a statement on the server's maintenance database as the superuser;
// on the server at `port` when one is given.
bool adminExec(const QString& sql, QString* error = nullptr, int port = 0);
QString uniqueName(const char* prefix);
// Waits until a session of the watching session's database waits for a lock
// (a race test holds one session before its commit while the other acts);
// false only if none does for a minute.
bool waitForLockWaiter(Session& watch);
// An administrator's cancel (pg_cancel_backend) of every statement of the
// watching session's database that waits for a lock, once one does; false
// if none waits within a minute. Run it Elsewhere while the test's own
// thread waits in the statement.
bool cancelLockWaiter(Session& watch);
// Ends the server process of a session on the shared server, as a restart
// does, and waits until it has gone; on failure, why.
testing::AssertionResult CutConnection(Session& s);

// A server of the test's own, which the test may stop at once and start again
// while every other test goes on using the shared one.
class PrivateServer {
public:
    // Started: ok() tells. Given an address with its network's prefix
    // ("10.1.2.1/30"), it listens there too and lets that network in.
    explicit PrivateServer(const QString& alsoListenOn = {});
    ~PrivateServer();  // stopped and removed
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // Stops it as a crash would (pg_ctl stop -m immediate): every connection
    // is cut; what was not committed is gone.
    bool halt();
    // Starts it again on its port.
    bool resume();

private:
    bool run(const QString& command, QString* out = nullptr, const QStringList& more = {});
    QTemporaryDir m_dir;
    int m_port = 0;
};
}

// Runs work(session) on a connection of its own to the database, in a thread
// of its own: the other computer of a race test. On SQLite this second writer
// waits only a moment for the file before it is told busy.
template <class F>
auto Elsewhere(const QString& connectionString, F work)
{
    return std::async(std::launch::async, [connectionString, work] {
        DataSource ds;
        Session s;
        EXPECT_TRUE(ds.openFromInitializationString(connectionString) && s.open(ds)) << ds.lastError().toStdString();
        if (s.isOpen() && s.dialect() == Dialect::SQLite)
            Command(s).execute(QStringLiteral("PRAGMA busy_timeout = 300"));
        auto out = work(s);
        s.close();
        return out;
    });
}

// Another user on the test's database, on the test's own thread: a
// connection of its own in a transaction that holds what it locks until the
// user goes (an editor kept open while the code under test acts).
class OtherUser {
public:
    explicit OtherUser(const QString& connectionString)
    {
        EXPECT_TRUE(m_ds.openFromInitializationString(connectionString) && m_session.open(m_ds)) << m_ds.lastError().toStdString();
        EXPECT_TRUE(m_session.startTransaction());
    }
    Session& session() { return m_session; }

private:
    DataSource m_ds;
    Session m_session;   // closed first: its transaction is aborted
};

// The single number a statement reads, on a connection of its own: what is
// stored, whatever state the test's session is in; -1 if it cannot be read.
int CountApart(const QString& connectionString, const QString& sql);

// Another user holds a server table whole: an exclusive lock taken in a
// transaction of `holder` left open (holder.abort() lets it go). A statement
// of `s` on the table then waits a moment and is told busy.
testing::AssertionResult HoldServerTable(Session& s, Session& holder, const char* table);

// Another program holding what a save writes, until it lets go: on SQLite a
// write transaction on the file (the session under test waits a moment for
// it), on the server the table held whole.
class HeldWrites {
public:
    testing::AssertionResult hold(Session& s, const QString& connectionString, const char* table)
    {
        if (!m_ds.openFromInitializationString(connectionString) || !m_holder.open(m_ds))
            return testing::AssertionFailure() << m_ds.lastError().toStdString();
        if (s.dialect() == Dialect::PostgreSQL)
            return HoldServerTable(s, m_holder, table);
        if (!Command(s).execute(QStringLiteral("PRAGMA busy_timeout = 300")) || !m_holder.startTransaction())
            return testing::AssertionFailure() << m_holder.lastError().toStdString();
        return testing::AssertionSuccess();
    }
    void release() { m_holder.abort(); }

private:
    DataSource m_ds;
    Session m_holder;   // closed first: what it holds goes with it
};

// The held session commits once the other is seen waiting for its locks on
// the server, or, on SQLite (one writer at a time), once the other has given
// up; then the other's outcome.
template <class R>
R CommitWhile(Session& held, std::future<R>& other)
{
    if (held.dialect() == Dialect::PostgreSQL)
        EXPECT_TRUE(testpg::waitForLockWaiter(held));
    else
        other.wait();
    EXPECT_TRUE(held.commit());
    return other.get();
}

// A fresh database of one engine, dropped again at the end.
class TestDatabase {
public:
    // withSchema: the current tables, indexes, version row and units.
    // serverPort: a private server's (0: the shared one).
    explicit TestDatabase(Engine e, bool withSchema = true, int serverPort = 0);
    ~TestDatabase();
    bool ok() const { return m_ok; }
    QString connectionString() const { return m_connectionString; }
    QString sqliteFile() const { return m_file; }
    QString name() const { return m_name; }
    Engine engine() const { return m_engine; }

private:
    Engine m_engine;
    bool m_ok = false;
    QString m_connectionString;
    QString m_name;
    QString m_file;
    int m_port = 0;
    QTemporaryDir m_dir;
};

// A test run once per engine on an open database of the current version.
class EngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The server the database is made on, when not the shared one.
    virtual int serverPort() const { return 0; }
    Dialect dialect() const { return DialectOf(GetParam()); }
    // Runs a statement that must succeed.
    void exec(const QString& sql, const SqlParams& params = {});
    QVariant scalar(const QString& sql, const SqlParams& params = {});

    std::unique_ptr<TestDatabase> m_db;
    DataSource m_ds;
    Session m_session;
};

// A suite of Base on a server of its own, made at its first test, which the
// tests may halt and resume while every other test uses the shared one. A
// SQLite file has no server to stop and start again: skipped there.
template <class Base>
class OnPrivateServer : public Base {
protected:
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (this->GetParam() != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite file has no server to stop and start again";
        if (!s_server)
            s_server = new testpg::PrivateServer;
        ASSERT_TRUE(s_server->ok());
        Base::SetUp();
    }
    int serverPort() const override { return s_server->port(); }
    static inline testpg::PrivateServer* s_server = nullptr;
};

#define VORNA_INSTANTIATE_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, \
                             testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName)

// Records every message box shown while it lives and answers each with the
// next prepared answer (IDOK when none is left).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answer(int result) { m_answers.push_back(result); }
    struct Entry { QString text; MsgIcon icon; MsgButtons buttons; };
    // Runs while each message is up, before it is answered: what the user's
    // reading lets happen meanwhile (another program letting go of a lock).
    void whileShown(std::function<void(const Entry&)> action) { m_whileShown = std::move(action); }
    std::vector<Entry> messages;
    QStringList texts() const;

private:
    std::vector<int> m_answers;
    std::function<void(const Entry&)> m_whileShown;
    MessageHandler m_previous;
};

// Every table of the open database with its columns (lower-case name, type as
// the engine's catalog reports it), keyed by lower-case table name.
using Catalog = std::map<QString, std::vector<std::pair<QString, QString>>>;
Catalog ReadCatalog(Session& s, Engine e);
// The catalog type each engine reports for a column of the description.
QString ExpectedCatalogType(const schema::ColumnDef& c, Engine e);
// Checks that the database holds exactly the current tables and columns.
void ExpectCurrentSchema(Session& s, Engine e);

// A clean profile for each test that asks for one.
void ClearProfile();
