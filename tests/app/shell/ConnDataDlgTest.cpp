/*
 * Tests the connection dialog through its own widgets: each test clears the profile, shows a fresh
 * dialog, and works it by object name with real mouse and key events. The results checked are the
 * messages it raised (taken by MessageRecorder), its result code and what the profile stored under
 * MyConnection. File mode gets its file through the static s_chooseFile hook, which TearDown
 * clears. Server mode types the test server's address, user, password and database. Databases come
 * from TestDatabase on SQLite and PostgreSQL, and a test that makes a role or a database on the
 * server drops it at its end.
 */
#include "ConnDataDlg.h"
#include "DbFixture.h"
#include "NewServerDatabase.h"
#include "OpenConnection.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

namespace {
// The tables the probes read, but no UnMis: a database of some other program.
void makeForeignTables(const QString& cs)
{
    // A connection of its own through the data layer, apart from the dialog, so the tables exist
    // before the dialog probes the file or server. A failed ASSERT here ends only this helper, not
    // the calling test.
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(cs) && s.open(ds)) << ds.lastError().toStdString();
    Command c(s);
    // With these tables present but no UnMis, the probe fails on UnMis itself, which is why the
    // refusal test looks for that name in the engine's text.
    ASSERT_TRUE(c.execute("CREATE TABLE CliFor (IDCliFor INTEGER, Web VARCHAR(50), PartIva VARCHAR(20))"));
    ASSERT_TRUE(c.execute("CREATE TABLE SottoMovimenti (IDMovimento INTEGER, IDUM INTEGER, Qt REAL)"));
}
}

class ConnDataDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before and after each test, so a connection saved by one test is never read by
        // the next.
        ClearProfile();
        m_dlg = std::make_unique<CConnDataDlg>();
        m_dlg->show();
    }
    void TearDown() override
    {
        // The hook is static: left set, it would answer the file chooser in later tests too.
        CConnDataDlg::s_chooseFile = {};
        m_dlg.reset();
        ClearProfile();
    }
    template <class T> T* child(const char* name) { return m_dlg->findChild<T*>(QLatin1String(name)); }
    void click(const char* name)
    {
        auto* b = child<QAbstractButton>(name);
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    void type(QWidget* w, const QString& text)
    {
        // Ctrl+A then Delete empties the field first, so the text replaces what it held (the spin
        // box's default port) rather than being appended.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
    }
    // Server mode with the test server's address typed in.
    void typeServer(const QString& user, const QString& password, const QString& database)
    {
        // Server mode first: in file mode these fields are disabled and would ignore the keys.
        click("radioServer");
        type(child<QLineEdit>("server"), testpg::host());
        type(child<QSpinBox>("port"), QString::number(testpg::port()));
        type(child<QLineEdit>("user"), user);
        type(child<QLineEdit>("password"), password);
        // The database field is an editable combo box, typed into through its line edit.
        type(child<QComboBox>("database")->lineEdit(), database);
    }
    void chooseFile(const QString& file)
    {
        // Every call to the chooser returns `file`, whatever its parent and prompt, so clicking
        // Open picks it with no user.
        CConnDataDlg::s_chooseFile = [file](QWidget*, const QString&) { return file; };
        click("btnOpen");
    }

    std::unique_ptr<CConnDataDlg> m_dlg;
};

TEST_F(ConnDataDlgTest, OpensInFileModeAndSwitchesTheFields)
{
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Connection to Database"));
    EXPECT_TRUE(child<QRadioButton>("radioFile")->isChecked());
    EXPECT_TRUE(child<QPushButton>("btnOpen")->isEnabled());
    for (const char* name : {"server", "port", "user", "password", "database", "btnInstall"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QLineEdit>("password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QToolButton>("btnInstall")->toolTip(), QStringLiteral("Install new empty Vorna Database on Server"));

    // Switching to server mode turns the field states round: Open off, the server fields and
    // Install on.
    click("radioServer");
    EXPECT_EQ(m_dlg->m_nMode, CConnDataDlg::ModeServer);
    EXPECT_FALSE(child<QPushButton>("btnOpen")->isEnabled());
    for (const char* name : {"server", "port", "user", "password", "database", "btnInstall"})
        EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
}

TEST_F(ConnDataDlgTest, SaveWithNoFileChosenFailsAndSavesNothing)
{
    // A connection stored beforehand, so the test sees the failed Save leave it as it was rather
    // than clear it.
    ASSERT_TRUE(connection::saveMyConnection(QStringLiteral("Provider=SQLite;Data Source=/kept.db")));
    MessageRecorder messages;
    click("btnSave");
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("No database file was chosen: choose it with \"Open...\" first.")});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(connection::savedMyConnection(), QStringLiteral("Provider=SQLite;Data Source=/kept.db"));
}

TEST_F(ConnDataDlgTest, ADatabaseOfAnotherProgramIsRefused)
{
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL}) {
        SCOPED_TRACE(e == Engine::SQLite ? "SQLite" : "PostgreSQL");
        // Cleared per pass, so nothing the SQLite pass stored can make the PostgreSQL pass's check
        // pass or fail.
        ClearProfile();
        TestDatabase db(e, false);
        ASSERT_TRUE(db.ok());
        makeForeignTables(db.connectionString());
        if (e == Engine::SQLite) {
            // File mode chosen again, whatever mode an earlier pass left the shared dialog in.
            click("radioFile");
            chooseFile(db.sqliteFile());
            EXPECT_EQ(child<QLabel>("filePath")->text(), db.sqliteFile());
        } else {
            typeServer(testpg::adminUser(), QString(), db.name());
        }
        MessageRecorder messages;
        click("btnSave");
        // One message only: the refusal is told once, not once per failed probe.
        ASSERT_EQ(messages.messages.size(), 1u);
        // Our words first, then what the engine said about the missing table.
        EXPECT_TRUE(messages.messages[0].text.startsWith(
            QStringLiteral("Failed to open archive!\n\nThe database does not hold the tables of this program.\n\n")));
        EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("unmis"), Qt::CaseInsensitive));
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_FALSE(Profile::contains(keys::Settings, keys::MyConnection));
    }
}

TEST_F(ConnDataDlgTest, SaveStoresAProvedFileConnection)
{
    TestDatabase db(Engine::SQLite);
    ASSERT_TRUE(db.ok());
    chooseFile(db.sqliteFile());
    MessageRecorder messages;
    click("btnSave");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_EQ(connection::savedMyConnection(), ConnectionString::sqlite(db.sqliteFile()));
}

TEST_F(ConnDataDlgTest, APasswordWithSemicolonRoundTripsThroughSaveAndReopen)
{
    // Semicolon, equals sign and both quotes all mean something in a connection string or an SQL
    // literal, so saving and parsing must keep them intact.
    const QString password = QStringLiteral("pa;ss=w\"o'rd");
    ASSERT_TRUE(testpg::adminExec("DROP ROLE IF EXISTS vorna_dlg_user"));
    // Single quotes doubled to fit inside the SQL string literal.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("CREATE ROLE vorna_dlg_user LOGIN PASSWORD '%1'")
                                      .arg(QString(password).replace("'", "''"))));
    TestDatabase db(Engine::PostgreSQL);
    ASSERT_TRUE(db.ok());
    {
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
        Command c(s);
        ASSERT_TRUE(c.execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO vorna_dlg_user"));
    }
    typeServer("vorna_dlg_user", password, db.name());
    MessageRecorder messages;
    click("btnSave");
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);

    // Flushed to the native settings file, whose raw bytes must not hold the password's text.
    Profile::sync();
    QFile f(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("pa;ss"));

    const QString saved = connection::savedMyConnection();
    EXPECT_EQ(ConnectionString::parse(saved).value("Password"), password);
    EXPECT_EQ(ConnectionString::parse(saved).value("User ID"), QStringLiteral("vorna_dlg_user"));
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(saved) && s.open(ds)) << ds.lastError().toStdString();
    EXPECT_EQ(ds.dialect(), Dialect::PostgreSQL);
    s.close();
    ds.close();
    // Database first, then role: the GRANT gave the role privileges in that database, and
    // PostgreSQL refuses to drop a role that still holds them.
    testpg::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db.name()));
    testpg::adminExec("DROP ROLE IF EXISTS vorna_dlg_user");
}

TEST_F(ConnDataDlgTest, TheDatabaseListComesFromTheServerAndSelectsTheFirst)
{
    TestDatabase db(Engine::PostgreSQL, false);
    ASSERT_TRUE(db.ok());
    // A typed name that the server's list must replace, since the first listed database ends up
    // selected.
    typeServer(testpg::adminUser(), QString(), "typed before");
    auto* combo = child<QComboBox>("database");
    MessageRecorder messages;
    // Opening the popup is what reads the list from the server.
    combo->showPopup();
    combo->hidePopup();
    EXPECT_TRUE(messages.messages.empty());
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    EXPECT_TRUE(names.contains(db.name()));
    EXPECT_FALSE(names.contains("template0"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), names.value(0));

    // An unreachable server: the engine's own text, and the list stays empty.
    type(child<QSpinBox>("port"), "1");
    combo->showPopup();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    const QString ours = QStringLiteral("The list of databases could not be read from the server %1:1.\n\nThe server said: ")
                             .arg(testpg::host());
    EXPECT_TRUE(messages.messages[0].text.startsWith(ours)) << messages.messages[0].text.toStdString();
    // More than ten characters past our own text: the server's words are really there, not an
    // empty tail.
    EXPECT_GT(messages.messages[0].text.size(), ours.size() + 10);   // and the server's own words
    EXPECT_EQ(combo->count(), 0);
}

TEST_F(ConnDataDlgTest, AdvancedEndsWithFourAndSavesNothing)
{
    // Advanced ends the dialog at once with its own result code, before anything is stored.
    click("btnAdvanced");
    EXPECT_EQ(m_dlg->result(), int(CConnDataDlg::ResultAdvanced));
    EXPECT_FALSE(Profile::contains(keys::Settings, keys::MyConnection));
}

TEST_F(ConnDataDlgTest, InstallMakesANewDatabaseOnceAndRefusesItsNameAfterwards)
{
    const QString name = testpg::uniqueName("VornaDlg");
    typeServer(testpg::adminUser(), QString(), name);
    {
        // No install folder: nothing happens and nothing is said.
        MessageRecorder messages;
        click("btnInstall");
        EXPECT_TRUE(messages.messages.empty());
    }
    // With an install folder set, Install goes ahead on the server.
    Profile::writeString(keys::Settings, keys::Directory, QStringLiteral(VORNA_BUILD_DIR "/"));
    const QString server = QStringLiteral("%1:%2").arg(testpg::host()).arg(testpg::port());
    {
        MessageRecorder messages;
        click("btnInstall");
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("Database %1 on %2 successfully created!").arg(name, server)});
    }
    {
        MessageRecorder messages;
        // The same name a second time is refused.
        click("btnInstall");
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("A database named %1 already exists").arg(name)));
    }
    // The new database is one of ours: Save proves and stores it.
    MessageRecorder messages;
    click("btnSave");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_EQ(ConnectionString::parse(connection::savedMyConnection()).value("Database"), name);
    // Quoted because the name has capitals, which PostgreSQL would fold to lower case in an
    // unquoted identifier.
    testpg::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(newdb::quotedIdentifier(name)));
}
