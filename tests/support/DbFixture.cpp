#include "DbFixture.h"
#include "Schema.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <atomic>

std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

Dialect DialectOf(Engine e)
{
    return e == Engine::SQLite ? Dialect::SQLite : Dialect::PostgreSQL;
}

namespace testpg {
bool available() { return !qEnvironmentVariableIsEmpty("VORNA_TEST_PG_PORT"); }
QString host() { return qEnvironmentVariable("VORNA_TEST_PG_HOST", QStringLiteral("127.0.0.1")); }
int port() { return qEnvironmentVariableIntValue("VORNA_TEST_PG_PORT"); }
QString adminUser() { return qEnvironmentVariable("VORNA_TEST_PG_USER", QStringLiteral("postgres")); }

bool adminExec(const QString& sql, QString* error)
{
    const QString name = QStringLiteral("vorna_test_admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isOpen()) {
            db.setHostName(host());
            db.setPort(port());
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
    }
    return ok;
}

QString uniqueName(const char* prefix)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(++counter);
}
}

TestDatabase::TestDatabase(Engine e, bool withSchema) : m_engine(e)
{
    if (e == Engine::SQLite) {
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
        if (!testpg::adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_name), &err)) {
            ADD_FAILURE() << "CREATE DATABASE failed: " << err.toStdString();
            return;
        }
        m_connectionString = ConnectionString::postgres(testpg::host(), testpg::port(), m_name,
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
        for (const QString& sql : schema::createDatabaseSql(DialectOf(e))) {
            if (!c.execute(sql)) {
                ADD_FAILURE() << sql.toStdString() << ": " << c.lastError().toStdString();
                return;
            }
        }
    }
    m_ok = true;
}

TestDatabase::~TestDatabase()
{
    if (m_engine == Engine::PostgreSQL && !m_name.isEmpty())
        testpg::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

void EngineTest::SetUp()
{
    m_db = std::make_unique<TestDatabase>(GetParam());
    ASSERT_TRUE(m_db->ok());
    ASSERT_TRUE(m_ds.openFromInitializationString(m_db->connectionString())) << m_ds.lastError().toStdString();
    ASSERT_TRUE(m_session.open(m_ds));
}

void EngineTest::TearDown()
{
    m_session.close();
    m_ds.close();
    m_db.reset();
}

void EngineTest::exec(const QString& sql, const SqlParams& params)
{
    Command c(m_session);
    ASSERT_TRUE(c.execute(sql, params)) << sql.toStdString() << ": " << c.lastError().toStdString();
}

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
    m_previous = SetMessageHandler([this](const QString& text, MsgIcon icon, MsgButtons buttons) {
        messages.push_back({text, icon, buttons});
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
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dorvane"), QStringLiteral("Vorna"));
    s.clear();
    s.sync();
}
