/*
 * Tests of the real start-up against real databases: a SQLite user file made from the installed
 * template or prepared by the test, and PostgreSQL databases made by TestDatabase. StartupTest
 * writes the machine-wide settings file named by the environment and removes it, with the profile,
 * after each test. StartupDatabaseTest adds the user database path and ends each start in
 * TearDown. The upgrade tests build an old shop database once per version and upgrade a copy for
 * reference. They then run the upgrade in a child process, kill it at a moment it reports, and
 * require the next InitInstance to reach the same sqlite3 dump as the reference.
 */
#include "DbFixture.h"
#include "Strings.h"
#include "InstanceLock.h"
#include "MainApp.h"
#include "Migration.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ReadOnlyPath.h"
#include "ProfileKeys.h"
#include "Upgrade.h"
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Start-up against the test's own machine-wide settings file.
class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        // The whole data folder is removed, so each test starts without a user database.
        QDir(Paths::appDataFolder()).removeRecursively();
        m_ini = qEnvironmentVariable("VORNA_MACHINE_INI");
    }
    void TearDown() override
    {
        // The connection a start opened is released before the settings file and the profile go.
        theApp.ReleaseConnection();
        QFile::remove(m_ini);
        ClearProfile();
    }
    // ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // after a failed write; the failure is still recorded.
    void writeMachineIni(const QString& dir, int version)
    {
        QFile f(m_ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Directory is written exactly as given, with no slash added, and Versione as a whole
        // number.
        f.write(QStringLiteral("[Settings]\nDirectory=%1\n[Application]\nVersione=%2\n").arg(dir).arg(version).toUtf8());
    }
    QString m_ini;
    // A per-test temporary folder, removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(StartupTest, OpensANewUserDatabaseFromTheInstalledTemplate)
{
    // The folder is written without a trailing slash, yet the profile ends up holding it with one.
    writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Profile::getString(keys::Settings, keys::Directory), QStringLiteral(VORNA_BUILD_DIR "/"));
    // The version in the machine file is copied into the profile.
    EXPECT_EQ(Profile::getInt(keys::Application, keys::Versione, 0), 542);
    EXPECT_TRUE(QFileInfo::exists(connection::userDatabasePath(Paths::appDataFolder())));
    EXPECT_TRUE(theApp.m_session.isOpen());
}

TEST_F(StartupTest, AMissingTemplateIsReportedAndNothingIsMade)
{
    // The folder named here does not exist, so there is no template: the start fails with an error
    // and makes no user file.
    writeMachineIni(m_dir.path() + "/no-install", 542);
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Failed to open archive!")});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    EXPECT_FALSE(QFileInfo::exists(connection::userDatabasePath(Paths::appDataFolder())));
    EXPECT_FALSE(theApp.m_session.isOpen());
}

TEST_F(StartupTest, AnOlderMachineVersionDoesNotLowerTheProfile)
{
    // The profile already holds 600 and the machine file says 542; the higher value stays.
    Profile::writeInt(keys::Application, keys::Versione, 600);
    writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(Profile::getInt(keys::Application, keys::Versione, 0), 600);
}

// ---- Foreign, locked and read-only databases ---------------------------------

namespace {
QByteArray Digest(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened yields an empty digest, so two digests of missing files compare
    // equal.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

void Exec(Session& s, const QString& sql)
{
    Command c(s);
    // On failure the SQL text and the command's last error are printed. ASSERT returns only from
    // this helper.
    ASSERT_TRUE(c.execute(sql)) << sql.toStdString() << ": " << c.lastError().toStdString();
}

void RunSqlite3(const QString& file, const QString& sql)
{
    QProcess p;
    // The sqlite3 shell is given the file and one SQL string; waitForFinished uses Qt's default of
    // 30 s.
    p.start(QStringLiteral("sqlite3"), {file, sql});
    ASSERT_TRUE(p.waitForFinished() && p.exitCode() == 0) << p.readAllStandardError().toStdString();
}

}

class StartupDatabaseTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
        // The path of the per-user database, which every test here compares against or fills.
        m_userDb = connection::userDatabasePath(Paths::appDataFolder());
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        StartupTest::TearDown();
    }
    // The per-user database as the template makes it, without any start.
    void makeUserDatabase()
    {
        QDir().mkpath(Paths::userDataFolder());
        ASSERT_TRUE(connection::ensureUserDatabase(Paths::appDataFolder(), QStringLiteral(VORNA_BUILD_DIR)));
    }
    static QString used(const QString& what, const QString& why)
    {
        // For example, used("X", "the file is empty") gives "X was not used and was left
        // unchanged: the file is empty.".
        return QStringLiteral("%1 was not used and was left unchanged: %2.").arg(what, why);
    }
    QString userDbText() const { return QStringLiteral("the database file \"%1\"").arg(m_userDb); }
    // A server database at version 18, the one the program connects to,
    // whose items another program (`other`) reads inside a transaction it
    // leaves open: the upgrade cannot alter the table until it ends.
    static void readByAnotherProgram(const TestDatabase& db, DataSource& ds, Session& other)
    {
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && other.open(ds));
        ASSERT_TRUE(upgrade::createDatabaseAtVersion(other, Dialect::PostgreSQL, 18));
        // The test database becomes the saved connection, so InitInstance opens it instead of the
        // user file.
        ASSERT_TRUE(connection::saveMyConnection(db.connectionString()));
        ASSERT_TRUE(other.startTransaction());
        // PostgreSQL's ALTER TABLE needs an ACCESS EXCLUSIVE lock, which conflicts with this
        // ACCESS SHARE lock, so an upgrade step that alters articoli waits for the other
        // transaction.
        Exec(other, "LOCK TABLE articoli IN ACCESS SHARE MODE");
    }
    QString m_userDb;
};

TEST_F(StartupDatabaseTest, AFileThatIsNotOursIsLeftUntouchedAndTheUserDatabaseOpens)
{
    struct Case { const char* name; const char* why; };
    // An empty file, a SQLite database lacking the two tables, and a text file that SQLite rejects
    // with its own "file is not a database" message, passed through as the reason.
    const Case cases[] = {
        {"empty.db", "the file is empty"},
        {"other.db", "it has no Informazioni and UnMis tables, so it is not a Vorna database"},
        {"notes.db", "file is not a database"},
    };
    const QString dir = m_dir.path();
    // Opening for writing creates the file with zero bytes.
    QFile(dir + "/empty.db").open(QIODevice::WriteOnly);
    RunSqlite3(dir + "/other.db", "CREATE TABLE Clienti (id INTEGER PRIMARY KEY, nome TEXT); "
                                  "INSERT INTO Clienti (nome) VALUES ('Rossi')");
    {
        QFile notes(dir + "/notes.db");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // 50 bytes repeated 200 times: a 10,000-byte text file.
        notes.write(QByteArray("Shopping list: bread, milk, a new barcode reader.\n").repeated(200));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + u'/' + QLatin1String(c.name);
        ClearProfile();
        // Each case saves its own file as the connection after the profile is cleared.
        ASSERT_TRUE(connection::saveMyConnection(ConnectionString::sqlite(file)));
        const QByteArray before = Digest(file);
        MessageRecorder messages;
        ASSERT_TRUE(theApp.InitInstance());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text,
                  used(QStringLiteral("The database file \"%1\"").arg(file), QLatin1String(c.why))
                      + QStringLiteral("\n\nThe program opened %1 instead. Choose the right database with Connection Data.")
                            .arg(userDbText()));
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
        // The data source now points at the user database.
        EXPECT_EQ(theApp.m_dataSource.connectionString(), ConnectionString::sqlite(m_userDb));
        // Byte-equal digests show the refused file was not written, and no WAL side file appeared
        // next to it.
        EXPECT_EQ(Digest(file), before);
        EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
        theApp.ExitInstance();
        // The saved connection still names the refused file after the program exits.
        EXPECT_EQ(connection::savedMyConnection(), ConnectionString::sqlite(file));   // kept for the user to fix
    }

    // The per-user file itself: nothing else to fall back on.
    ClearProfile();
    QFile::remove(m_userDb);
    // The user file itself is emptied, so there is no other database to fall back on.
    QFile(m_userDb).open(QIODevice::WriteOnly);
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    // The start fails with the archive error, a blank line and the reason, and the file stays at
    // zero bytes.
    EXPECT_EQ(messages.texts(), QStringList{"Failed to open archive!\n\n" + used("The database file \"" + m_userDb + "\"",
                                                                               "the file is empty")});
    EXPECT_EQ(QFileInfo(m_userDb).size(), 0);
}

TEST_F(StartupDatabaseTest, AServerDatabaseWithoutOurTablesIsLeftAsItIs)
{
    // The public schema of this database holds no tables, as the count at the end confirms.
    TestDatabase empty(Engine::PostgreSQL, false);
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(connection::saveMyConnection(empty.connectionString()));
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_EQ(messages.messages.size(), 1u);
    // Only the start of the text is compared; it names the database, host and port.
    EXPECT_TRUE(messages.messages[0].text.startsWith(
        used(QStringLiteral("The database \"%1\" on the server %2:%3").arg(empty.name(), testpg::host()).arg(testpg::port()),
             "it has no Informazioni and UnMis tables, so it is not a Vorna database")))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::TypeConnection, -1), 0);   // the user's file opened
    DataSource ds;
    Session s;
    // A fresh session finds zero tables in public: the start created nothing in the refused
    // database.
    ASSERT_TRUE(ds.openFromInitializationString(empty.connectionString()) && s.open(ds));
    Command c(s);
    ASSERT_TRUE(c.open("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'") && c.moveFirst());
    EXPECT_EQ(c.intValue(1), 0);
}

TEST_F(StartupDatabaseTest, StaleBackupCopiesGoOnlyWhenNoOtherInstanceRuns)
{
    makeUserDatabase();
    const QString folder = Paths::userDataFolder() + u'/';
    // Only hidden names with the backup prefix and exactly six more characters, optionally
    // followed by -journal, are stale. A missing dot, five characters, or a longer suffix such as
    // notes.txt all fall outside.
    const QStringList stale = {".vorna-backup-aB3xYz", ".vorna-backup-aB3xYz-journal", ".vorna-backup-Q9w8E7"};
    const QStringList others = {"BackVorna17.db", "vorna-backup-aB3xYz", ".vorna-backup-aB3xY", ".vorna-backup-notes.txt"};
    for (const QString& name : stale + others) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    }
    {
        // While another instance holds the lock the start is refused, and every file is left in
        // place.
        InstanceLock running;   // another instance may be making a backup right now
        ASSERT_TRUE(running.acquire());
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        for (const QString& name : stale + others)
            EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();
    }
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    // With the lock free the start succeeds silently and deletes the stale copies.
    EXPECT_TRUE(messages.messages.empty());
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(folder + name)) << name.toStdString();
    for (const QString& name : others) {
        // The other files keep their own bytes: they were neither deleted nor rewritten.
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), name.toUtf8());
    }
}

TEST_F(StartupDatabaseTest, AReadOnlyFileOrFolderIsWarnedAboutAndLeftUnchanged)
{
    struct Case { const char* what; bool folder; };
    for (const Case& c : {Case{"file", false}, Case{"folder", true}}) {
        SCOPED_TRACE(c.what);
        QDir(Paths::appDataFolder()).removeRecursively();
        makeUserDatabase();
        // In a folder that takes no new files only a database in rollback-journal
        // mode can be read at all (WAL needs its side files).
        RunSqlite3(m_userDb, "PRAGMA journal_mode=DELETE");
        // One case makes the database file read-only, the other its folder.
        const QString target = c.folder ? Paths::userDataFolder() : m_userDb;
        const QByteArray before = Digest(m_userDb);
        ReadOnly readOnly(target);
        // The case is skipped when the read-only state cannot be set up where the test runs.
        if (!readOnly.ok())
            GTEST_SKIP() << "cannot make a read-only " << c.what << " here";
        MessageRecorder messages;
        ASSERT_TRUE(theApp.InitInstance()) << messages.texts().join('|').toStdString();
        // The expected text begins with the database file and, for the folder case, names the
        // folder before the reason: "Changes cannot be saved: the database file "<path>" can be
        // read but not written (its folder "<folder>": ".
        const QString prefix = QStringLiteral("Changes cannot be saved: %1 can be read but not written (%2")
                                   .arg(userDbText(), c.folder ? QStringLiteral("its folder \"%1\": ").arg(Paths::userDataFolder())
                                                               : QString());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].text.startsWith(prefix)) << messages.messages[0].text.toStdString();
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(theApp.m_session.isOpen());   // reading goes on
        theApp.ExitInstance();
        // The digest taken after the program exits still matches, so not even closing wrote to the
        // file.
        EXPECT_EQ(Digest(m_userDb), before);
    }
}

TEST_F(StartupDatabaseTest, AServerLoginThatMayOnlyReadIsWarnedAbout)
{
    TestDatabase db(Engine::PostgreSQL);
    ASSERT_TRUE(db.ok());
    const QString role = testpg::uniqueName("reader");
    // The role can log in but, after the grant below, only has SELECT on the tables.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'only-reads'").arg(role)));
    {
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
        // The grant comes from the test's own session, which ends with the block before the start.
        Exec(s, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role));
    }
    ASSERT_TRUE(connection::saveMyConnection(
        ConnectionString::postgres(testpg::host(), testpg::port(), db.name(), role, QStringLiteral("only-reads"))));
    {
        MessageRecorder messages;
        ASSERT_TRUE(theApp.InitInstance());
        // The warning names the database, server, port and role, and the start still succeeds.
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Changes cannot be saved: the database \"%1\" on the server %2:%3 can be read "
                                             "but not written (the user \"%4\" may not change its tables).")
                                  .arg(db.name(), testpg::host()).arg(testpg::port()).arg(role)});
        theApp.ExitInstance();
    }
    // The database goes first: its grants to the role would otherwise stop DROP ROLE.
    testpg::adminExec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(db.name()));
    testpg::adminExec(QStringLiteral("DROP ROLE %1").arg(role));
}

TEST_F(StartupDatabaseTest, AServerDatabaseLockedByAnotherProgramIsReportedAsBusy)
{
    TestDatabase db(Engine::PostgreSQL, false);
    ASSERT_TRUE(db.ok());
    DataSource ds;
    Session other;
    ASSERT_NO_FATAL_FAILURE(readByAnotherProgram(db, ds, other));
    {
        MessageRecorder messages;
        // The waiting upgrade step is reported as busy and the start fails.
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_EQ(messages.texts(), QStringList{"The database is in use by another user or program; try again"});
        theApp.ExitInstance();
    }
    // abort() ends the other transaction and its lock.
    other.abort();
    // The stored version is still 18: the step that waited was not kept.
    EXPECT_EQ(upgrade::storedVersion(other), 18);
    Command c(other);
    EXPECT_FALSE(c.open("SELECT IDGruppo FROM Gruppi"));   // step 18 was not half kept

    MessageRecorder messages;
    // Once the other program's lock is gone, the same start upgrades to the current version
    // silently.
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(upgrade::storedVersion(theApp.m_session), schema::kCurrentVersion);
}

// The database's own statement timeout (an administrator's setting) stops an
// upgrade step that waits for another program: that is no other user's lock
// to wait out, and the start says why the upgrade failed.
TEST_F(StartupDatabaseTest, AnUpgradeStepTheServerStopsIsToldWithTheServersReason)
{
    TestDatabase db(Engine::PostgreSQL, false);
    ASSERT_TRUE(db.ok());
    // ALTER DATABASE ... SET takes effect for sessions that connect afterwards, so the session the
    // start opens stops any statement after 1 s.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '1s'").arg(db.name())));
    DataSource ds;
    Session other;
    ASSERT_NO_FATAL_FAILURE(readByAnotherProgram(db, ds, other));
    {
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        ASSERT_EQ(messages.texts().size(), 1);
        const QString told = messages.texts().front();
        // The text begins with the upgrade-failed string and a newline, then carries the server's
        // reason.
        EXPECT_TRUE(told.startsWith(LoadString(IDS_UPGRADE_FAILED) + u'\n')) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("statement timeout"))) << told.toStdString();
        theApp.ExitInstance();
    }
    other.abort();
    // The timed-out step was not kept, so the version stays at 18.
    EXPECT_EQ(upgrade::storedVersion(other), 18);
}

// A database at the current version whose version the server stops reading
// (another program holds its table, the database's statement timeout is
// shorter than the usual wait): nothing was due, so no upgrade failed. The
// start says what happened, and opens as usual once the lock has gone.
TEST_F(StartupDatabaseTest, AVersionReadTheServerStopsIsNoFailedUpgradeAndALaterStartOpens)
{
    TestDatabase db(Engine::PostgreSQL);
    ASSERT_TRUE(db.ok());
    // With a 100 ms limit the version read is cancelled instead of waiting for the lock.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '100ms'").arg(db.name())));
    ASSERT_TRUE(connection::saveMyConnection(db.connectionString()));
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && other.open(ds));
    ASSERT_TRUE(other.startTransaction());
    // An ACCESS EXCLUSIVE lock blocks even reads of informazioni, so the start cannot read the
    // version.
    Exec(other, "LOCK TABLE informazioni IN ACCESS EXCLUSIVE MODE");
    {
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        ASSERT_EQ(messages.texts().size(), 1);
        const QString told = messages.texts().front();
        // The server's own cancel message is quoted in brackets, and the upgrade-failed text is
        // absent.
        EXPECT_EQ(told, QStringLiteral("Unable to read the version of the database: the database server stopped the "
                                       "read (canceling statement due to statement timeout); try again later."));
        EXPECT_FALSE(told.contains(LoadString(IDS_UPGRADE_FAILED)));
        theApp.ExitInstance();
    }
    other.abort();
    MessageRecorder messages;
    // After the lock ends the start opens, even though the 100 ms limit is still set.
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(upgrade::storedVersion(theApp.m_session), schema::kCurrentVersion);
}

// The connection to the server lost as start-up reads the version (the
// server restarted meanwhile): no upgrade was tried, and the start says the
// connection was lost, not that an upgrade failed. A later start opens.
TEST_F(StartupDatabaseTest, AConnectionLostAsTheVersionIsReadIsToldLostAndALaterStartOpens)
{
    TestDatabase db(Engine::PostgreSQL);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(connection::saveMyConnection(db.connectionString()));
    // The hook cuts the session's connection and then calls the real upgrade, so the version is
    // read over a dead connection.
    theApp.m_upgradeDatabase = [] {
        EXPECT_TRUE(testpg::CutConnection(theApp.m_session));
        return theApp.UpgradeDatabase();
    };
    // The guard clears the hook even if an ASSERT leaves the test early.
    auto unhook = qScopeGuard([] { theApp.m_upgradeDatabase = nullptr; });
    {
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_EQ(messages.texts(), QStringList{"Unable to read the version of the database: the connection to the "
                                                "database server was lost; try again later."});
        theApp.ExitInstance();
    }
    // The second start runs with the real upgrade step.
    theApp.m_upgradeDatabase = nullptr;
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(upgrade::storedVersion(theApp.m_session), schema::kCurrentVersion);
}

// ---- Interrupted upgrades ----------------------------------------------------

namespace {
// What sqlite3, a program we did not write, reads from a database file: its
// whole schema and every row.
QString Dump(const QString& file, const QString& what = QStringLiteral(".dump"))
{
    QProcess p;
    // The upgrade child may still hold a lock for a moment as it ends: wait
    // for it as the program does, rather than fail at once.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-cmd"),
                                        QStringLiteral(".timeout 10000"), file, what});
    // On failure a non-fatal failure is recorded and an empty string is returned; callers compare
    // this text with a reference dump.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 " << file.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int FileVersion(const QString& file)
{
    // toInt() turns output that is not a number, such as an empty string, into 0.
    return Dump(file, QStringLiteral("SELECT Versione FROM Informazioni")).trimmed().toInt();
}


// An old shop at a version: just enough rows that the migration reports every
// stage it passes (its progress moves at least once per item between 17 and 80).
struct OldShop {
    QString file;       // never changed: each case works on a copy
    QString before17;   // the database as it stood before step 17
    QString upgraded;   // after an upgrade that nothing interrupted
};

void FillOldShop(Session& s, int version)
{
    // These are the row counts of each table. n is a recursive query that counts from 1 up to its
    // bound.
    const int items = 200, movements = 200, rows = 600, parties = 20, orders = 20;
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    // The third unit has a NULL abbreviation.
    Exec(s, "INSERT INTO UnMis (Sigla, Descrizione) VALUES ('pcs', 'Pieces'), ('kg', 'Kilos'), (NULL, 'None')");
    Exec(s, n.arg(parties) + "INSERT INTO CliFor (IDCliFor, RagSoc, CliFor) "
                             "SELECT i, CASE WHEN i % 50 = 0 THEN NULL ELSE 'Party ' || i END, i % 2 FROM n");
    // Barcodes are the id padded to 13 digits: 42 becomes 0000000000042. Prices are i % 97 + 0.25.
    Exec(s, n.arg(items) + "INSERT INTO Articoli (IDArticolo, Matricola, Descrizione, IDUM, CodBarre, Prezzo, ScortaMin) "
                           "SELECT i, 'M' || i, 'Item ' || i, 1 + i % 4, printf('%013d', i), i % 97 + 0.25, i % 13 FROM n");
    if (version > 1)   // the item texts that step 17 moves to lookup tables
        Exec(s, "UPDATE Articoli SET Categoria = CASE IDArticolo % 5 WHEN 0 THEN 'Standard' WHEN 1 THEN '' "
                "WHEN 2 THEN NULL WHEN 3 THEN 'O''Neil' ELSE 'Cat ' || (IDArticolo % 40) END");
    if (version > 10)
        Exec(s, "UPDATE Articoli SET Reparto = 'Ward ' || (IDArticolo % 7), "
                "Scaffale = CASE WHEN IDArticolo % 3 = 0 THEN NULL ELSE 'R' || (IDArticolo % 25) END");
    if (version > 14)
        Exec(s, "UPDATE Articoli SET GiacInit = IDArticolo % 5");
    // Every tenth movement has no party. Dates spread over 12 months and days 1 to 28, and the
    // type cycles through 0 to 3.
    Exec(s, n.arg(movements) + QStringLiteral(
                "INSERT INTO Movimenti (IDMovimento, Numero, Data, IDCliFor, Tipo) "
                "SELECT i, (i % 300) || '/2015', printf('2015-%02d-%02d 10:00:00', 1 + i % 12, 1 + i % 28), "
                "CASE WHEN i % 10 = 0 THEN NULL ELSE 1 + i % %1 END, i % 4 FROM n").arg(parties));
    // 600 rows over 200 movements, with the item at 1 + (i * 7) % 200. Every ninth row has a NULL
    // price.
    Exec(s, n.arg(rows) + QStringLiteral(
                "INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, IDUM, Prezzo, Iva) "
                "SELECT 1 + i % %1, 1 + i % 7, 1 + (i * 7) % %2, 1, "
                "CASE WHEN i % 9 = 0 THEN NULL ELSE i % 50 + 0.5 END, 0.22 FROM n").arg(movements).arg(items));
    if (version > 6)
        Exec(s, "UPDATE SottoMovimenti SET Sconto = 0.1 WHERE IDSottoMovimento % 4 = 0");
    if (version > 10)   // rows imported from sales, which name them in their note
        Exec(s, n.arg(40) + QStringLiteral(
                    "INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Notes) "
                    "SELECT CASE WHEN i % 8 < 4 THEN 1 ELSE 2 END, 'Row ' || i, i + 0.5, 0.22, CASE WHEN i % 3 = 0 THEN 'Checked' "
                    "ELSE 'Imported from stock movement ID ' || i END FROM n"));
    if (version > 2)
        Exec(s, "INSERT INTO Fatture (IDFattura, Numero, IDCliFor, Tipo) VALUES (1, '1/2015', 2, 0), (2, 'A/2015', 3, 1)");
    // Twenty orders that cycle through the parties; every other one is marked done.
    Exec(s, n.arg(orders) + QStringLiteral("INSERT INTO Ordini (IDOrdine, Numero, IDCliFor, CliFor, Evaso) "
                                           "SELECT i, i || '/2015', 1 + i % %1, 0, i % 2 FROM n").arg(parties));
    Exec(s, n.arg(3 * orders) + QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt) "
                                               "SELECT 1 + i % %1, 1 + (i * 13) % %2, 1, 1 + i % 3 FROM n")
                                    .arg(orders).arg(items));
}

// Built once per version and upgraded once without interruption, for reference.
const OldShop& Shop(int version)
{
    // Both are static, so each version is built once for all tests of the process. std::map does
    // not move its elements on insert, so returned references stay valid.
    static QTemporaryDir dir;
    static std::map<int, OldShop> shops;
    if (auto it = shops.find(version); it != shops.end())
        return it->second;
    OldShop& shop = shops[version];
    shop.file = dir.path() + QStringLiteral("/shop-%1.db").arg(version);
    // The file is created empty, and the schema for the version is then built inside it.
    QFile(shop.file).open(QIODevice::WriteOnly);
    {
        DataSource ds;
        Session s;
        EXPECT_TRUE(ds.openFromInitializationString(ConnectionString::sqlite(shop.file)) && s.open(ds));
        EXPECT_TRUE(upgrade::createDatabaseAtVersion(s, Dialect::SQLite, version));
        // All rows are committed together in one transaction.
        TransactionGuard tx(s);
        FillOldShop(s, version);
        EXPECT_TRUE(tx.commit());
    }
    // The upgrade runs on a copy, so shop.file keeps its old version for every case.
    const QString copy = dir.path() + QStringLiteral("/reference-%1.db").arg(version);
    EXPECT_TRUE(QFile::copy(shop.file, copy));
    DataSource ds;
    Session s;
    EXPECT_TRUE(ds.openFromInitializationString(ConnectionString::sqlite(copy)) && s.open(ds));
    upgrade::Hooks h;
    h.backupPath = dir.path() + QStringLiteral("/reference-backup-%1.db").arg(version);
    h.backup = [&](const QString& path) { return bool(upgrade::BackupToFile(s, path)); };
    h.migrate = [&] { migration::MigrateData(s); };
    // The dump taken after step 16 commits is the state the backup must hold, checked below.
    h.committed = [&](int step) {
        if (step == 16)
            shop.before17 = Dump(copy);
    };
    // An upgrade that nothing interrupts must report Upgraded.
    EXPECT_EQ(upgrade::UpgradeDatabase(s, Dialect::SQLite, h), int(upgrade::Upgraded));
    shop.upgraded = Dump(copy);
    if (version > 10) {   // sales 1, 17 and 25 of the sale invoice, not 9 ('Checked')
        Command c(s);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDMovimento IS NOT NULL")) && c.moveFirst());
        EXPECT_EQ(c.intValue(1), 3);
    }
    EXPECT_EQ(Dump(h.backupPath), shop.before17);
    return shop;
}

// The upgrade of a file in a child process, stopped at a moment it reports.
class UpgradeChild {
public:
    // pause: the child waits at the moment until it is killed or told to go on.
    bool runUntil(const QString& db, const QString& backup, const QString& moment, bool pause)
    {
        // The child gets the database, the backup path and the moment to pause at, or an empty
        // string to run on without pausing.
        m_process.start(QStringLiteral(VORNA_UPGRADE_CHILD), {db, backup, pause ? moment : QString()});
        if (!m_process.waitForStarted())
            return false;
        return waitFor(moment);
    }
    // Lines are consumed up to and including the first one equal to moment, so a later call starts
    // after it. m_last keeps the latest line for failure messages.
    bool waitFor(const QString& moment)
    {
        for (;;) {
            while (m_process.canReadLine()) {
                m_last = QString::fromUtf8(m_process.readLine()).trimmed();
                if (m_last == moment)
                    return true;
            }
            // 120 s without output, or the child ending, counts as missing the moment.
            if (!m_process.waitForReadyRead(120000))
                return false;   // ended (or hung) before the moment
        }
    }
    void kill()
    {
        m_process.kill();   // SIGKILL: no clean-up of any kind
        m_process.waitForFinished();
    }
    void goOn()
    {
        // A newline on the child's standard input lets a paused child continue.
        m_process.write("\n");
        m_process.waitForBytesWritten();
    }
    QString last() const { return m_last; }
    ~UpgradeChild()
    {
        // A child still running is killed, so a failed assertion does not leave it behind.
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_process;
    QString m_last;
};
}

class UpgradeInterruptTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
        QDir().mkpath(Paths::userDataFolder());
        m_db = connection::userDatabasePath(Paths::appDataFolder());
        // The backup file the upgrade writes, which each case seeds with old content.
        m_backup = Paths::userDataFolder() + QStringLiteral("/BackVorna17.db");
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        StartupTest::TearDown();
    }
    // The next start of the program, as a user would make it.
    void startAndExpectUpgraded(const OldShop& shop)
    {
        // One ordinary start must finish the upgrade silently. Its database and backup must dump
        // exactly as the reference does, and no hidden backup copy may remain.
        MessageRecorder messages;
        ASSERT_TRUE(theApp.InitInstance()) << messages.texts().join('|').toStdString();
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(upgrade::storedVersion(theApp.m_session), schema::kCurrentVersion);
        EXPECT_EQ(Dump(m_db), shop.upgraded);
        EXPECT_EQ(Dump(m_backup), shop.before17);
        EXPECT_TRUE(QDir(Paths::userDataFolder()).entryList({".vorna-backup-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    QString m_db, m_backup;
};

TEST_F(UpgradeInterruptTest, AKilledUpgradeResumesAtTheFirstStepNotCommitted)
{
    struct Case {
        int from;
        const char* moment;
        bool pause;           // killed exactly there, or wherever the child has got to
        int versionAtKill;    // 0: not known in advance
        bool restore = false; // then the backup is restored and upgraded again
    };
    // The step reported as committed N leaves version N + 1, so committed 1 leaves 2 and committed
    // 19 leaves 20. Stopping inside the migration or while copying leaves 17.
    const Case cases[] = {
        {1, "committed 1", true, 2},
        {1, "progress 40", true, 17},      // inside the migration: step 17 is not kept
        {1, "committed 17", true, 18, true},   // right after step 17 and its migration commit
        {14, "copying", true, 17},         // while the backup is being copied
        {14, "committed 15", false, 0},
        {16, "committed 18", true, 19},
        {16, "committed 19", true, 20},    // before invoice rows take the keys of their sales
    };
    // Old backup content that is not a database, so a new copy that replaced it can be told apart.
    const QByteArray oldBackup("the backup of another day");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " killed at " << c.moment);
        const OldShop& shop = Shop(c.from);
        ASSERT_FALSE(shop.upgraded.isEmpty());
        // The previous case's start is ended before its files are deleted.
        theApp.ExitInstance();
        // Every file in the user folder is removed, hidden ones included, such as leftover copies
        // and side files.
        for (const QString& f : QDir(Paths::userDataFolder()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Paths::userDataFolder() + u'/' + f);
        ASSERT_TRUE(QFile::copy(shop.file, m_db));
        {
            QFile f(m_backup);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(oldBackup);
        }

        UpgradeChild child;
        const QString moment = QString::fromLatin1(c.moment);
        ASSERT_TRUE(child.runUntil(m_db, m_backup, moment, c.pause)) << child.last().toStdString();
        if (moment == "copying")   // killed with the copy half made
            ASSERT_FALSE(QDir(Paths::userDataFolder()).entryList({".vorna-backup-*"}, QDir::Files | QDir::Hidden).isEmpty());
        child.kill();
        // A zero here means the child was not paused, so its version at the kill is unknown.
        if (c.versionAtKill)
            EXPECT_EQ(FileVersion(m_db), c.versionAtKill);
        // The old backup goes only when a whole new copy takes its place.
        const QByteArray backupAtKill = Digest(m_backup);
        // At the kill the backup is either still the old bytes or a complete copy of the state
        // before step 17, never something in between.
        EXPECT_TRUE(backupAtKill == QCryptographicHash::hash(oldBackup, QCryptographicHash::Sha256)
                    || Dump(m_backup) == shop.before17);

        startAndExpectUpgraded(shop);
        // From version 18 on the backup was already complete before the kill, and the restart must
        // not make it again.
        if (c.versionAtKill >= 18)
            EXPECT_EQ(Digest(m_backup), backupAtKill);   // made before the kill, left alone since

        if (c.restore) {
            // The backup records the version it holds, also for a chain that
            // began below 17: restored, it upgrades again.
            theApp.ExitInstance();
            EXPECT_EQ(FileVersion(m_backup), 17);
            // The side files are removed, so no WAL or shared-memory file of the upgraded database
            // is read together with the restored copy.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(m_db + QLatin1String(suffix));
            ASSERT_TRUE(QFile::copy(m_backup, m_db));
            startAndExpectUpgraded(shop);
        }
    }
}

TEST_F(UpgradeInterruptTest, AWriteLockOfAnotherProgramIsReportedAsBusyAndTheNextStartGoesOn)
{
    const OldShop& shop = Shop(16);
    ASSERT_TRUE(QFile::copy(shop.file, m_db));
    UpgradeChild child;
    // The child pauses right after step 17 and its migration commit.
    ASSERT_TRUE(child.runUntil(m_db, m_backup, QStringLiteral("committed 17"), true));

    // Another program takes the write lock between two steps.
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(ConnectionString::sqlite(m_db)) && other.open(ds));
    // BEGIN IMMEDIATE takes SQLite's write lock and holds it while the child goes on.
    Exec(other, "BEGIN IMMEDIATE");
    child.goOn();
    // The child's result line carries the number of upgrade::Busy.
    ASSERT_TRUE(child.waitFor(QStringLiteral("result %1").arg(int(upgrade::Busy)))) << child.last().toStdString();
    // Version 18 means step 17 was kept and the blocked step was not.
    EXPECT_EQ(FileVersion(m_db), 18);

    {   // a start while the lock is held says so, and changes nothing
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_EQ(messages.texts(), QStringList{"The database is in use by another user or program; try again"});
        EXPECT_FALSE(theApp.m_session.isOpen());
        theApp.ExitInstance();
        // The refused start changed nothing in the file.
        EXPECT_EQ(FileVersion(m_db), 18);
    }
    Exec(other, "ROLLBACK");
    // Once the other program rolls back, one normal start finishes the upgrade to the reference
    // result.
    startAndExpectUpgraded(shop);
}
