/*
 * Tests how connection strings are built and parsed, and how connection::OpenConnection chooses
 * between the saved strings and a per-user SQLite file copied from the installed template. The
 * ConnectionString tests check that quoted values stay whole and that the dialect follows only the
 * Provider key. The OpenConnectionTest fixture gives each test its own temporary application-data
 * and install folders and writes the install folder into the profile. On teardown it closes the
 * session before the data source. The server cases need a live PostgreSQL test database.
 */
#include "ConnectionString.h"
#include "DbFixture.h"
#include "OpenConnection.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

TEST(ConnectionString, QuotedValuesCannotAddKeys)
{
    // The password holds semicolons, an equals sign and both kinds of quote, so only correct
    // quoting by postgres() keeps its text from being read as further keys such as Provider or
    // Data Source.
    const QString evil = QStringLiteral("p;Provider=SQLite;Data Source=/tmp/x\"'=");
    const QString cs = ConnectionString::postgres("db.example", 5432, "shop", "anna", evil);
    bool ok = false;
    const ConnectionString parsed = ConnectionString::parse(cs, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(parsed.provider(), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(parsed.value("Password"), evil);
    // Data Source comes back empty, which shows the text inside the password added no key of its
    // own.
    EXPECT_EQ(parsed.value("Data Source"), QString());
    EXPECT_EQ(parsed.dialect(), Dialect::PostgreSQL);

    struct Case { const char* text; bool ok; const char* key; const char* value; };
    // The cases are: a bare value with a space; a single-quoted value holding a semicolon; a
    // doubled double quote inside double quotes, which reads as one quote; an unclosed quote; and
    // a key with no equals sign. The last two fail. Keys are looked up without regard to case.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/home/a b/Vorna.db", true, "data source", "/home/a b/Vorna.db"},
        {"Provider=SQLite;Data Source='/x;y.db'", true, "Data Source", "/x;y.db"},
        {"Provider=PostgreSQL;Password=\"a\"\"b\";", true, "password", "a\"b"},
        {"Provider=SQLite;Data Source=\"/x.db", false, "", ""},
        {"Provider", false, "", ""},
    };
    for (const auto& c : cases) {
        const ConnectionString p = ConnectionString::parse(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The value is compared only when the parse was expected to succeed.
        if (c.ok)
            EXPECT_EQ(p.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.text;
    }
}

TEST(ConnectionString, DialectComesFromTheParsedProvider)
{
    struct Case { const char* text; Dialect d; };
    // Only the Provider key decides the dialect. A provider name inside Database or inside a
    // quoted Application Name leaves it at PostgreSQL, and the Provider value itself matches
    // without regard to case.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/x.db", Dialect::SQLite},
        {"Provider=sqlite;Data Source=/x.db", Dialect::SQLite},
        {"Provider=PostgreSQL;Host=h;Database=SQLite", Dialect::PostgreSQL},
        {"Provider=PostgreSQL;Database=Microsoft.Jet.OLEDB.4.0", Dialect::PostgreSQL},
        {"Provider=PostgreSQL;Application Name=\"Provider=SQLite\"", Dialect::PostgreSQL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialectOf(QString::fromLatin1(c.text)), c.d) << c.text;
}

// A private application-data folder and install folder for each test.
class OpenConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        m_appData = m_dir.path() + "/appdata";
        m_install = m_dir.path() + "/install/";
        QDir().mkpath(m_install + "Database");
        // The template is copied from the build folder, and the test stops at once if that copy
        // fails.
        ASSERT_TRUE(QFile::copy(VORNA_BUILD_DIR "/Database/Vorna.db", m_install + "Database/Vorna.db"));
        // Installed templates are read-only.
        QFile::setPermissions(m_install + "Database/Vorna.db", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // The install folder reaches OpenConnection only through this profile key.
        // FailuresLeaveEverythingClosed changes the key to make the template missing.
        Profile::writeString(keys::Settings, keys::Directory, m_install);
    }
    void TearDown() override
    {
        m_session.close();
        m_ds.close();
        ClearProfile();
    }
    bool open() { return connection::OpenConnection(m_ds, m_session, m_appData); }
    QString userFile() const { return connection::userDatabasePath(m_appData); }
    // This is the string the profile holds after OpenConnection falls back to the per-user SQLite
    // file.
    QString defaultString() const { return ConnectionString::sqlite(userFile()); }
    QString unreachableServer() const
    {
        // Port 1 on the loopback address, so the connect attempt fails without any server being
        // there.
        return ConnectionString::postgres("127.0.0.1", 1, "nowhere", "nobody", "x");
    }

    QTemporaryDir m_dir;
    QString m_appData, m_install;
    DataSource m_ds;
    Session m_session;
};

TEST_F(OpenConnectionTest, FirstRunMakesTheUserFileFromTheTemplate)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(QFileInfo(userFile()).isFile());
    // The copy must be writable even though SetUp made the template read-only.
    EXPECT_TRUE(QFileInfo(userFile()).isWritable());
    EXPECT_EQ(Profile::getString(keys::Settings, keys::Connection), defaultString());
    // TypeConnection 0 goes with the SQLite user file; SavedStringsAreTriedInOrder compares the
    // same number with the opened Dialect.
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::TypeConnection, -1), 0);
    Command c(m_session);
    // An insert proves the opened file accepts writes, not just reads.
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES ('written')"));
}

TEST_F(OpenConnectionTest, AnExistingUserFileIsNeverOverwritten)
{
    ASSERT_TRUE(open());
    {
        Command c(m_session);
        // The Command lives in its own block, so it is gone before the session is closed below.
        ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES ('kept')"));
    }
    m_session.close();
    m_ds.close();
    // The second open finds the existing user file and must keep the row written through the first
    // open.
    ASSERT_TRUE(open());
    Command c(m_session);
    ASSERT_TRUE(c.open("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'kept'"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), 1);
}

TEST_F(OpenConnectionTest, SavedStringsAreTriedInOrder)
{
    TestDatabase server(Engine::PostgreSQL);
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* what;
        QString myConnection, connection;
        int typeConnection;
        bool myConnectionKept;
    };
    // Each case sets MyConnection and Connection, then checks three things: the dialect opened,
    // the TypeConnection written, and whether MyConnection survived. A lower-case provider key
    // makes the saved string be erased. An unreachable server string is kept, and a Connection
    // string is tried after it.
    const Case cases[] = {
        {"a working server string opens", server.connectionString(), QString(), 1, true},
        {"a lower-case provider keyword is erased", "provider=PostgreSQL;Host=127.0.0.1", QString(), 0, false},
        {"an unreachable server is skipped and kept", unreachableServer(), QString(), 0, true},
        {"Connection is tried after MyConnection", unreachableServer(), server.connectionString(), 1, true},
        {"a Connection without Provider is skipped, not erased", QString(), "Data Source=x", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Saving an empty string in the last case leaves no MyConnection behind from the case
        // before.
        ASSERT_TRUE(connection::saveMyConnection(c.myConnection));
        Profile::writeString(keys::Settings, keys::Connection, c.connection);
        ASSERT_TRUE(open());
        EXPECT_EQ(m_ds.dialect(), Dialect(c.typeConnection));
        EXPECT_EQ(Profile::getInt(keys::Settings, keys::TypeConnection, -1), c.typeConnection);
        EXPECT_EQ(connection::savedMyConnection(), c.myConnectionKept ? c.myConnection : QString());
        // When nothing opened from the saved strings and no Connection was given, Connection is
        // rewritten to the default user-file string.
        if (c.typeConnection == 0 && c.connection.isEmpty())
            EXPECT_EQ(Profile::getString(keys::Settings, keys::Connection), defaultString());
        if (QString(c.what).contains("without Provider"))
            EXPECT_EQ(Profile::getString(keys::Settings, keys::Connection), defaultString());
        // Both are closed at the end of each case, because the next case opens into the same
        // members.
        m_session.close();
        m_ds.close();
    }
}

TEST_F(OpenConnectionTest, FailuresLeaveEverythingClosed)
{
    TestDatabase server(Engine::PostgreSQL);
    ASSERT_TRUE(server.ok());
    // No install folder and no user file: fails even though MyConnection works.
    Profile::writeString(keys::Settings, keys::Directory, QString());
    ASSERT_TRUE(connection::saveMyConnection(server.connectionString()));
    EXPECT_FALSE(open());
    EXPECT_FALSE(m_ds.isOpen());
    EXPECT_FALSE(m_session.isOpen());

    // A missing template.
    Profile::writeString(keys::Settings, keys::Directory, m_dir.path() + "/elsewhere/");
    EXPECT_FALSE(open());
    // The failed open must leave no user file behind when the template is missing.
    EXPECT_FALSE(QFileInfo::exists(userFile()));

    // A per-user folder that cannot be made: a file stands in its place.
    Profile::writeString(keys::Settings, keys::Directory, m_install);
    QDir(m_appData).removeRecursively();
    QDir().mkpath(m_appData);
    QFile blocker(m_appData + "/Dorvane");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(open());
    EXPECT_FALSE(m_ds.isOpen());
}

TEST_F(OpenConnectionTest, AFileThatIsNotADatabaseDoesNotOpen)
{
    // The folder chain matches userDatabasePath, so the 4096 bytes of 'z' sit exactly where
    // OpenConnection looks for the user file.
    QDir().mkpath(m_appData + "/Dorvane/Vorna");
    QFile f(userFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    EXPECT_FALSE(open());
    EXPECT_FALSE(m_ds.isOpen());
    // And a data source never creates a file it was pointed at.
    DataSource ds;
    EXPECT_FALSE(ds.openFromInitializationString(ConnectionString::sqlite(m_dir.path() + "/none.db")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/none.db"));
    // An empty Data Source is refused as well.
    EXPECT_FALSE(ds.openFromInitializationString("Provider=SQLite;Data Source="));
}

TEST_F(OpenConnectionTest, ASavedPasswordNeverStandsInTheSettingsFile)
{
    const QString password = QStringLiteral("s3cr;et=\"x'");
    // The role is dropped first, so a role left by an earlier run does not make CREATE ROLE fail.
    ASSERT_TRUE(testpg::adminExec("DROP ROLE IF EXISTS vorna_pw_user"));
    // Single quotes in the password are doubled to fit inside the SQL string literal.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("CREATE ROLE vorna_pw_user LOGIN PASSWORD '%1'")
                                      .arg(QString(password).replace("'", "''"))));
    TestDatabase server(Engine::PostgreSQL);
    ASSERT_TRUE(server.ok());
    const QString cs = ConnectionString::postgres(testpg::host(), testpg::port(), server.name(),
                                                  "vorna_pw_user", password);
    ASSERT_TRUE(connection::saveMyConnection(cs));

    // The raw settings file is read after Profile::sync, so the checks see what reached the disk.
    const QString settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName();
    Profile::sync();
    QFile f(settingsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_TRUE(stored.contains("MyConnection"));
    // The key name must appear in the raw file while the start of the password must not.
    EXPECT_FALSE(stored.contains("s3cr"));

    // savedMyConnection still returns the full string, password included.
    EXPECT_EQ(connection::savedMyConnection(), cs);
    ASSERT_TRUE(open());
    EXPECT_EQ(m_ds.dialect(), Dialect::PostgreSQL);
    m_session.close();
    m_ds.close();

    // The wrong password is refused by the server, so the string really carried it.
    ASSERT_TRUE(connection::saveMyConnection(ConnectionString::postgres(
        testpg::host(), testpg::port(), server.name(), "vorna_pw_user", "wrong")));
    ASSERT_TRUE(open());
    // With the wrong password the server refuses the login, and OpenConnection still returns true
    // by falling back to the SQLite user file.
    EXPECT_EQ(m_ds.dialect(), Dialect::SQLite);
    m_session.close();
    m_ds.close();
    // WITH (FORCE) drops the database even while a connection to it is still open.
    testpg::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.name()));
    testpg::adminExec("DROP ROLE IF EXISTS vorna_pw_user");
}
