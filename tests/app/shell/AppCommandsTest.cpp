/*
 * Tests the application's connection, reader, company and web commands on the global theApp. The
 * fixture clears the profile and the app-data folder. It also replaces theApp's upgrade, refresh,
 * exit and download hooks with recorders, so a command's effects show up as counters. Modal
 * dialogs are driven through WhenModal callbacks that click their buttons by object name.
 * OnConnData is the central path: on Cancel it reopens the saved connection, or keeps the open one
 * if none is saved, runs the upgrade hook and refreshes the views, while failures report and close
 * the connection.
 */
#include "ConnDataDlg.h"
#include "ConnOptionsDlg.h"
#include "DbFixture.h"
#include "MainApp.h"
#include "ModalHelper.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadOnlyPath.h"
#include "WebLinks.h"
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

namespace {
void clickButton(QWidget* dlg, const char* name)
{
    // Finds the push button by object name. ASSERT_TRUE in a void helper only returns from the
    // helper, so a missing button fails the test without a click.
    auto* b = dlg->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickOk(QWidget* dlg)
{
    // Uses the dialog's first button box and clicks its OK button.
    auto* box = dlg->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}
}

// The application's commands on theApp, with its hooks counted.
class AppCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        QDir(Paths::appDataFolder()).removeRecursively();
        Profile::writeString(keys::Settings, keys::Directory, QStringLiteral(VORNA_BUILD_DIR "/"));
        // The upgrade hook records whether the session was already open and which connection type
        // the profile held when it ran. It then returns m_upgradeResult: 0 lets the command go on,
        // while 1 and 2 produce the messages tested in UpgradeResultsCloseTheConnection.
        theApp.m_upgradeDatabase = [this] {
            ++m_upgrades;
            m_upgradedOpen = theApp.m_session.isOpen();
            m_typeAtUpgrade = Profile::getInt(keys::Settings, keys::TypeConnection, -1);
            return m_upgradeResult;
        };
        theApp.m_refreshAllViews = [this] { ++m_refreshes; };
        theApp.m_exitProgram = [this](int code) { m_exitCodes << code; };
        theApp.m_downloadSetup = [this] { ++m_downloads; return true; };
    }
    void TearDown() override
    {
        // theApp outlives the fixture, so every hook capturing this is emptied here; a hook left
        // in place would call into a destroyed test object.
        theApp.ReleaseConnection();
        theApp.m_upgradeDatabase = {};
        theApp.m_refreshAllViews = {};
        theApp.m_exitProgram = {};
        theApp.m_downloadSetup = {};
        theApp.m_runReaderDialog = {};
        theApp.m_runCompanyData = {};
        ClearProfile();
    }
    // The command with its dialog closed by Cancel.
    void connDataCancel()
    {
        // The handler runs on the connection dialog once it is shown modally and presses Cancel,
        // after which OnConnData still reopens the connection.
        auto armed = WhenModal<CConnDataDlg>([](CConnDataDlg* d) { clickButton(d, "btnCancel"); });
        theApp.OnConnData();
    }
    // The command through "Advanced" with a chosen connection string.
    void connDataAdvanced(const QString& provider, const QString& dataSource)
    {
        auto armed = WhenModal<CConnDataDlg>([](CConnDataDlg* d) { clickButton(d, "btnAdvanced"); });
        // The second handler fills the options dialog opened by Advanced: provider, then Data
        // Source, then OK.
        auto armed2 = WhenModal<CConnOptionsDlg>([provider, dataSource](CConnOptionsDlg* d) {
            d->findChild<QComboBox*>("provider")->setCurrentText(provider);
            d->SetValue("Data Source", dataSource);
            clickOk(d);
        });
        theApp.OnConnData();
    }

    int m_upgradeResult = 0;
    int m_upgrades = 0;
    bool m_upgradedOpen = false;
    int m_typeAtUpgrade = -1;
    int m_refreshes = 0;
    int m_downloads = 0;
    QList<int> m_exitCodes;
};

TEST_F(AppCommandsTest, CancelReopensUpgradesAndReloadsEveryView)
{
    // Needs a reachable PostgreSQL test server; ok() fails the test otherwise.
    TestDatabase server(Engine::PostgreSQL);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connection::saveMyConnection(server.connectionString()));
    ASSERT_TRUE(theApp.OpenConnection());
    Profile::writeInt(keys::Settings, keys::TypeConnection, 0);   // made stale on purpose

    MessageRecorder messages;
    connDataCancel();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(m_upgrades, 1);
    EXPECT_TRUE(m_upgradedOpen);
    EXPECT_EQ(m_typeAtUpgrade, 1);   // set before the upgrade runs
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_TRUE(m_exitCodes.isEmpty());
    // The reopened data source is the saved PostgreSQL choice, not a fallback file.
    EXPECT_EQ(theApp.m_dataSource.dialect(), Dialect::PostgreSQL);
    EXPECT_EQ(theApp.m_dataSource.connectionString(), server.connectionString());
    theApp.ReleaseConnection();
}

TEST_F(AppCommandsTest, ADatabaseThatCanOnlyBeReadIsWarnedAboutWhenChosen)
{
    TestDatabase file(Engine::SQLite);
    ASSERT_TRUE(file.ok());
    {
        // Side files of a WAL database cannot be made beside a read-only file.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file.sqliteFile(), QStringLiteral("PRAGMA journal_mode=DELETE")});
        ASSERT_TRUE(p.waitForFinished() && p.exitCode() == 0);
    }
    ASSERT_TRUE(theApp.OpenConnection());
    ASSERT_TRUE(connection::saveMyConnection(file.connectionString()));
    // ReadOnly makes the database file read-only; where that cannot be done, the test is skipped
    // rather than failed.
    ReadOnly readOnly(file.sqliteFile());
    if (!readOnly.ok())
        GTEST_SKIP() << "cannot make a read-only file here";
    MessageRecorder messages;
    connDataCancel();
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join("|").toStdString();
    // A read-only database is only warned about: exactly one warning, whose text begins with this
    // prefix.
    EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("Changes cannot be saved: ")))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(theApp.m_session.isOpen());   // reading goes on
    theApp.ReleaseConnection();
}

TEST_F(AppCommandsTest, CancelWithNoSavedChoiceKeepsWorkingOnTheOpenDatabase)
{
    ASSERT_TRUE(theApp.OpenConnection());   // falls back to the per-user file
    // Records the per-user file's connection string so the test can check that Cancel keeps it.
    const QString opened = Profile::getString(keys::Settings, keys::Connection);
    MessageRecorder messages;
    connDataCancel();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(m_exitCodes.isEmpty());
    EXPECT_TRUE(theApp.m_session.isOpen());
    EXPECT_EQ(theApp.m_dataSource.connectionString(), opened);
    EXPECT_EQ(m_refreshes, 1);
    // Cancel must not save the fallback file as the user's choice.
    EXPECT_FALSE(Profile::contains(keys::Settings, keys::MyConnection));
}

TEST_F(AppCommandsTest, TheDialogsOpenOnTheConnectionInUse)
{
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL}) {
        SCOPED_TRACE(e == Engine::SQLite ? "SQLite" : "PostgreSQL");
        TestDatabase db(e);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(connection::saveMyConnection(db.connectionString()));
        ASSERT_TRUE(theApp.OpenConnection());
        const ConnectionString cs = ConnectionString::parse(db.connectionString());
        // shown collects what the connection dialog displays and advanced what the options dialog
        // builds; both are compared after OnConnData returns.
        QStringList shown, advanced;
        auto armed = WhenModal<CConnDataDlg>([&](CConnDataDlg* d) {
            const auto text = [d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text(); };
            if (e == Engine::SQLite) {
                // Checked states are recorded with QString::number, so "1" below means the
                // matching radio button was selected.
                shown << QString::number(d->findChild<QRadioButton*>("radioFile")->isChecked())
                      << d->findChild<QLabel*>("filePath")->text();
            } else {
                shown << QString::number(d->findChild<QRadioButton*>("radioServer")->isChecked()) << text("server")
                      << QString::number(d->findChild<QSpinBox*>("port")->value())
                      << d->findChild<QComboBox*>("database")->currentText() << text("user") << text("password");
            }
            clickButton(d, "btnAdvanced");
        });
        // "Advanced" goes on with the engine and the entries chosen.
        auto armed2 = WhenModal<CConnOptionsDlg>([&](CConnOptionsDlg* d) {
            const ConnectionString chosen = ConnectionString::parse(d->BuildConnectionString());
            advanced << chosen.provider() << chosen.value(e == Engine::SQLite ? "Data Source" : "Database");
            d->reject();
        });
        theApp.OnConnData();
        if (e == Engine::SQLite)
            EXPECT_EQ(shown, (QStringList{"1", db.sqliteFile()}));
        else
            EXPECT_EQ(shown, (QStringList{"1", cs.value("Host"), cs.value("Port"), db.name(), cs.value("User ID"),
                                          cs.value("Password")}));
        // For SQLite the options carry the file as Data Source; for PostgreSQL they carry the
        // database name.
        EXPECT_EQ(advanced, (QStringList{e == Engine::SQLite ? "SQLite" : "PostgreSQL",
                                         e == Engine::SQLite ? db.sqliteFile() : db.name()}));
        // Released per engine so the next iteration starts with no open connection.
        theApp.ReleaseConnection();
    }
}

TEST_F(AppCommandsTest, AChoiceThatNoLongerOpensIsReportedAndKept)
{
    ASSERT_TRUE(theApp.OpenConnection());
    // Port 1 on loopback gives a connection that cannot open; the password is then checked to stay
    // out of the error text.
    const QString unreachable = ConnectionString::postgres("127.0.0.1", 1, "gone", "nobody", "secret");
    ASSERT_TRUE(connection::saveMyConnection(unreachable));
    MessageRecorder messages;
    connDataCancel();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("Failed to open archive!"));
    EXPECT_FALSE(messages.messages[0].text.contains("secret"));
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    // The failure ends the program with code 0 and runs no upgrade.
    EXPECT_EQ(m_exitCodes, QList<int>{0});
    EXPECT_EQ(m_upgrades, 0);
    EXPECT_FALSE(theApp.m_session.isOpen());
    // The user's server connection is not replaced by the per-user file.
    EXPECT_EQ(connection::savedMyConnection(), unreachable);
}

TEST_F(AppCommandsTest, UpgradeResultsCloseTheConnection)
{
    struct Case { int result; int answer; const char* text; int downloads; };
    // Result 1 is a fatal error answered with OK; result 2 asks about a newer archive, and only
    // Yes calls the download hook. In every case the connection ends closed and no view is
    // refreshed.
    const Case cases[] = {
        {1, IDOK, "Error updating the database to the current version of the program, it can not continue!", 0},
        {2, IDYES, "The data archive is a newer version so you must update the program, would you like to continue?", 1},
        {2, IDNO, "The data archive is a newer version so you must update the program, would you like to continue?", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // Each case reopens first, since the previous case left the connection closed.
        ASSERT_TRUE(theApp.OpenConnection());
        m_upgradeResult = c.result;
        m_downloads = 0;
        m_refreshes = 0;
        MessageRecorder messages;
        messages.answer(c.answer);
        connDataCancel();
        EXPECT_EQ(messages.texts(), QStringList{QLatin1String(c.text)});
        EXPECT_FALSE(theApp.m_session.isOpen());
        EXPECT_FALSE(theApp.m_dataSource.isOpen());
        EXPECT_EQ(m_downloads, c.downloads);
        EXPECT_EQ(m_refreshes, 0);
    }
}

TEST_F(AppCommandsTest, AdvancedRefusesAForeignDatabaseAndSavesAGoodOne)
{
    ASSERT_TRUE(theApp.OpenConnection());
    ASSERT_TRUE(connection::saveMyConnection(QStringLiteral("Provider=SQLite;Data Source=/previous.db")));
    // A second SQLite database, given a single table below, which the command must refuse.
    TestDatabase foreign(Engine::SQLite, false);
    ASSERT_TRUE(foreign.ok());
    {
        // The scope closes the command, session and data source before the dialog opens the same
        // file.
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(foreign.connectionString()) && s.open(ds));
        Command c(s);
        ASSERT_TRUE(c.execute("CREATE TABLE CliFor (IDCliFor INTEGER, Web TEXT, PartIva TEXT)"));
    }
    {
        MessageRecorder messages;
        connDataAdvanced("SQLite", foreign.sqliteFile());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Failed to open archive!")});
        // The refused file is not saved, so the previous choice stays.
        EXPECT_EQ(connection::savedMyConnection(), QStringLiteral("Provider=SQLite;Data Source=/previous.db"));
        EXPECT_EQ(m_upgrades, 0);
    }
    TestDatabase good(Engine::SQLite);
    ASSERT_TRUE(good.ok());
    // TypeConnection is set to 1 first, so the 0 seen at upgrade time shows the command rewrote it
    // for the SQLite choice.
    Profile::writeInt(keys::Settings, keys::TypeConnection, 1);
    MessageRecorder messages;
    connDataAdvanced("SQLite", good.sqliteFile());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(ConnectionString::parse(connection::savedMyConnection()).value("Data Source"), good.sqliteFile());
    EXPECT_EQ(m_typeAtUpgrade, 0);
    EXPECT_EQ(m_refreshes, 1);
    // The open data source uses exactly the saved connection string.
    EXPECT_EQ(theApp.m_dataSource.connectionString(), connection::savedMyConnection());
}

TEST_F(AppCommandsTest, ReaderAndCompanyCommandsWriteOnlyAfterOk)
{
    // Only the port is set; baud and parity stay at their defaults and read back as 0.
    ReaderSettings before;
    before.port = "Keyboard";
    before.save();
    for (bool ok : {false, true}) {
        // The hook sees the saved settings, changes three fields and returns whether the dialog
        // was accepted; only an accepted dialog may write them.
        theApp.m_runReaderDialog = [ok](ReaderSettings& s) {
            EXPECT_EQ(s.port, QStringLiteral("Keyboard"));
            s.port = "/dev/ttyUSB0";
            s.baud = 9600;
            s.parity = 2;
            return ok;
        };
        theApp.OnViewLettore();
        const ReaderSettings after = ReaderSettings::load();
        EXPECT_EQ(after.port, ok ? QStringLiteral("/dev/ttyUSB0") : QStringLiteral("Keyboard"));
        EXPECT_EQ(after.baud, ok ? 9600 : 0);
        EXPECT_EQ(after.parity, ok ? 2 : 0);
        if (ok)
            break;
    }

    for (bool ok : {false, true}) {
        m_refreshes = 0;
        // The company-data command refreshes all views only when its dialog returns true.
        theApp.m_runCompanyData = [ok] { return ok; };
        theApp.OnViewDataz();
        EXPECT_EQ(m_refreshes, ok ? 1 : 0);
    }
}

TEST_F(AppCommandsTest, WebCommandsOpenConfiguredAddresses)
{
    QStringList opened;
    // The opener is swapped for a recorder and put back before any ASSERT, since an early return
    // would leave an opener that captures the local list.
    const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
    // With no UrlWeb setting, the web command opens its built-in default address; once the setting
    // is written, it opens the configured one.
    theApp.OnViewWeb();
    Profile::writeString(keys::Settings, keys::UrlWeb, "https://shop.example/vorna");
    theApp.OnViewWeb();
    theApp.OnManuale();
    SetWebOpener(previous);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QStringLiteral("https://www.dorvane.com/"));
    EXPECT_EQ(opened[1], QStringLiteral("https://shop.example/vorna"));
    EXPECT_TRUE(opened[2].startsWith("https://"));

    MessageRecorder messages;
    // The forum command shows a single message.
    theApp.OnViewForum();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Do not we still have a forum in English")});
}
