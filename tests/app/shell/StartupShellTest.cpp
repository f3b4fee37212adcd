/*
 * Tests of the start-up sequence in theApp.InitInstance, with its outside steps replaced by test
 * lambdas through the hooks m_screenMode, m_upgradeDatabase, m_downloadSetup, m_createMainFrame,
 * m_runCompanyWizard, m_showReleaseNotes and m_refreshAllViews. Before each test the fixture
 * clears the profile and the data folder, writes the machine-wide settings file, reports a
 * 1280x800x32 screen and drops any instance lock an earlier test left. After each test it calls
 * ExitInstance and resets the hooks, because theApp is one global object that every test reuses.
 * Each test checks what InitInstance returns, the messages it raised, whether the session opened
 * and what the hooks were called with.
 */
#include "CompanyDialogs.h"
#include "DbFixture.h"
#include "InstanceLock.h"
#include "MainApp.h"
#include "Messages.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cerrno>
#include <cstring>

// The start-up sequence around the database: lock, screen, upgrade, frame,
// wizard and release notes, with every outside step replaced by a stand-in.
class StartupShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        QDir(Paths::appDataFolder()).removeRecursively();
        // The machine-wide settings file is named by the environment. It is truncated and
        // rewritten with the build folder and version 542, which the release-notes cases below
        // compare against.
        QFile f(qEnvironmentVariable("VORNA_MACHINE_INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Settings]\nDirectory=%1/\n[Application]\nVersione=542\n")
                    .arg(QStringLiteral(VORNA_BUILD_DIR)).toUtf8());
        // The lambda reads m_screen at each call, so a test can change m_screen between starts, as
        // ScreenCheckBoundaries does.
        theApp.m_screenMode = [this] { return std::optional<ScreenMode>(m_screen); };
        // Reset to true before every test; several tests check whether InitInstance cleared it.
        theApp.m_bStarting = true;
        // An earlier start-up test of this process may still hold the lock.
        theApp.m_instanceLock.reset();
    }
    void TearDown() override
    {
        // ExitInstance runs first, so the session and lock are released before the hooks they may
        // have used are cleared.
        theApp.ExitInstance();
        theApp.m_screenMode = nullptr;
        theApp.m_upgradeDatabase = nullptr;
        theApp.m_downloadSetup = nullptr;
        theApp.m_createMainFrame = nullptr;
        theApp.m_runCompanyWizard = nullptr;
        theApp.m_showReleaseNotes = nullptr;
        theApp.m_pMainWnd = nullptr;
        theApp.m_refreshAllViews = nullptr;
        ClearProfile();
    }
    // 1280x800 at 32 bits passes the screen check, so only tests that change it see a screen
    // message.
    ScreenMode m_screen{1280, 800, 32};
};

TEST_F(StartupShellTest, ASecondInstanceIsRefusedUntilTheFirstEnds)
{
    InstanceLock first;   // another program already running
    ASSERT_TRUE(first.acquire());
    MessageRecorder messages;
    // While another lock object holds the lock, the start is refused with an error and the
    // database is never opened.
    EXPECT_FALSE(theApp.InitInstance());
    ASSERT_EQ(messages.texts(),
              QStringList{"For synchronization data only one instance of the application per computer can be started!"});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    EXPECT_FALSE(theApp.m_session.isOpen());
    // The refusing start did not take or free the other holder's lock.
    EXPECT_TRUE(first.held());

    first.release();
    MessageRecorder again;
    EXPECT_TRUE(theApp.InitInstance());
    // Once the lock is free, a new start succeeds silently: the refused start left nothing behind
    // that blocks the next one.
    EXPECT_TRUE(again.messages.empty());
}

TEST_F(StartupShellTest, TheKernelFreesTheLockOfAProcessThatDies)
{
    // A child holds the lock and is killed: its lock goes with it.
    InstanceLock probe;
    QProcess child;
    // The shell becomes the sleeping holder itself, so killing it ends the
    // holder. It says so once flock(1), which shares its open file and so
    // its lock, has ended: until then killing the shell would free nothing.
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock -n 9 && echo held && exec sleep 30"),
                 probe.path()});
    if (!child.waitForStarted())
        GTEST_SKIP() << "flock(1) not available";
    // The loop waits until a whole line can be read, or until 120 s pass with no output.
    while (!child.canReadLine() && child.waitForReadyRead(120000)) {
    }
    ASSERT_EQ(child.readLine().trimmed(), "held");
    // The probe fails while the child holds the lock. After SIGKILL, which gives the child no
    // clean-up, and waitForFinished, the probe succeeds.
    EXPECT_FALSE(probe.acquire());
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(probe.acquire());
}

struct ScreenCase {
    int width, height, bits;
    const char* message;   // nullptr: the start goes on
};

TEST_F(StartupShellTest, ScreenCheckBoundaries)
{
    // 800x600 is the smallest accepted size and one pixel less in either direction is refused. 16
    // bits are accepted, while 15 and 8 are refused. The messages give colours as 2^bits: 2^15 =
    // 32,768 and 2^8 = 256, against 2^16 = 65,536.
    const ScreenCase cases[] = {
        {800, 600, 16, nullptr},
        {799, 600, 32, "Current resolution of the video is 799x600 pixels. The minimum resolution of the program to run is 800x600 pixels!"},
        {800, 599, 32, "Current resolution of the video is 800x599 pixels. The minimum resolution of the program to run is 800x600 pixels!"},
        {1024, 768, 15, "Video card is set to 32,768 colors per pixel. It is recommended to set it to at least 65,536 colors!"},
        {1024, 768, 8, "Video card is set to 256 colors per pixel. It is recommended to set it to at least 65,536 colors!"},
    };
    // US English grouping puts the commas into 32,768 and 65,536 as the expected texts have them;
    // the C locale is restored after the loop.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        m_screen = {c.width, c.height, c.bits};
        MessageRecorder messages;
        // The start succeeds exactly when no message is expected.
        EXPECT_EQ(theApp.InitInstance(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
            EXPECT_FALSE(theApp.m_session.isOpen());   // checked before the database opens
        }
        // Each case ends its own start, so the next case finds the lock and session free.
        theApp.ExitInstance();
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(StartupShellTest, NoScreenEndsTheStartSilently)
{
    // A screen hook that returns no value ends the start without a message.
    theApp.m_screenMode = [] { return std::optional<ScreenMode>(); };
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(StartupShellTest, UpgradeResults)
{
    {   // an error closes the database and ends the start
        // An upgrade result of 1 gives the error message and leaves the session closed.
        theApp.m_upgradeDatabase = [] { return 1; };
        MessageRecorder messages;
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_EQ(messages.texts(), QStringList{"Error updating the database to the current version of the program, it can not continue!"});
        EXPECT_FALSE(theApp.m_session.isOpen());
        theApp.ExitInstance();
    }
    // A result of 2 asks a Yes/No question. The download hook runs only on Yes, and both answers
    // fail the start with m_bStarting still set.
    for (int answer : {IDYES, IDNO}) {   // a newer database ends the start whatever the answer
        int downloads = 0;
        theApp.m_upgradeDatabase = [] { return 2; };
        theApp.m_downloadSetup = [&] { ++downloads; return true; };
        MessageRecorder messages;
        messages.answer(answer);
        EXPECT_FALSE(theApp.InitInstance());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(downloads, answer == IDYES ? 1 : 0);
        EXPECT_TRUE(theApp.m_bStarting);
        theApp.ExitInstance();
    }
}

TEST_F(StartupShellTest, AFrameThatCannotBeMadeEndsTheStart)
{
    // A frame hook that fails ends the start without a message, and m_bStarting stays set.
    theApp.m_createMainFrame = [] { return false; };
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(theApp.m_bStarting);
    EXPECT_TRUE(messages.messages.empty());
}

// A stand-in main window that counts the messages it receives.
struct CountingFrame : CMsgTarget {
    std::vector<unsigned> received;
    // Each message id is appended in the order received, and the return value is always 1.
    LRESULT SendMessage(unsigned msg, WPARAM, LPARAM) override
    {
        received.push_back(msg);
        return 1;
    }
};

TEST_F(StartupShellTest, TheCompanyWizardRunsUntilANameIsSavedAndRefreshesOnlyOnFinish)
{
    CountingFrame frame;
    // The frame hook installs the counting frame as m_pMainWnd, so the refresh that InitInstance
    // sends lands in received.
    theApp.m_createMainFrame = [&] { theApp.m_pMainWnd = &frame; return true; };
    bool finish = false;
    int runs = 0;
    // The wizard hook counts its runs and returns finish, which the test flips between starts.
    theApp.m_runCompanyWizard = [&] { ++runs; return finish; };

    // A cancelled wizard still lets the start succeed and clears m_bStarting, but sends no
    // refresh.
    ASSERT_TRUE(theApp.InitInstance());   // cancelled: no refresh
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(frame.received.empty());
    EXPECT_FALSE(theApp.m_bStarting);
    theApp.ExitInstance();

    finish = true;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(runs, 2);
    // A finished wizard makes exactly one refresh message reach the frame.
    EXPECT_EQ(frame.received, std::vector<unsigned>{WM_REFRESH_ALL_VIEWS});
    theApp.ExitInstance();

    // Once the company name key has a value the wizard is skipped: runs stays at 2.
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Rossi s.r.l."));
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(runs, 2);
}

TEST_F(StartupShellTest, TheRealWizardsFinishReloadsEveryViewOnce)
{
    CountingFrame frame;
    theApp.m_createMainFrame = [&] {
        theApp.m_pMainWnd = &frame;
        theApp.m_refreshAllViews = [&] { frame.SendMessage(WM_REFRESH_ALL_VIEWS, 0, 0); };   // as the frame does
        return true;
    };
    // The real wizard runs as a modal dialog with no parent.
    theApp.m_runCompanyWizard = [] { return RunCompanyWizard(nullptr); };
    // singleShot(0) queues the clicks so they run inside the wizard's modal loop once it is shown.
    // They type a name into the line edit named by the key, press Next, then OK.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CCompanySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->companyPage()->findChild<QLineEdit*>(keys::RagSoc), "Bottega");
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(Profile::getString(keys::Azienda, keys::RagSoc), QStringLiteral("Bottega"));
    // Exactly one refresh reaches the frame, and the typed name is in the profile.
    EXPECT_EQ(frame.received, std::vector<unsigned>{WM_REFRESH_ALL_VIEWS});
}

TEST_F(StartupShellTest, ReleaseNotesAreShownOnceAfterAnUpdate)
{
    struct Case { int stored; bool shown; int after; };
    // With version 542 in the machine file, the notes are shown only for a stored value from 101
    // to 541. 100, an equal value and a missing value show nothing. A lower or missing value is
    // raised to 542, while a higher one such as 600 is kept.
    const Case cases[] = {
        {-1, false, 542},    // missing: a first installation
        {100, false, 542},
        {101, true, 542},
        {541, true, 542},
        {542, false, 542},
        {600, false, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The profile is cleared for each case, so a case's stored value does not carry into the
        // next.
        ClearProfile();
        if (c.stored >= 0)
            Profile::writeInt(keys::Settings, keys::LastVerRelNotes, c.stored);
        int shown = 0;
        theApp.m_showReleaseNotes = [&] { ++shown; };
        ASSERT_TRUE(theApp.InitInstance());
        EXPECT_EQ(shown, c.shown ? 1 : 0);
        // Reading with a default of -1 tells a missing key apart from any stored version.
        EXPECT_EQ(Profile::getInt(keys::Settings, keys::LastVerRelNotes, -1), c.after);
        theApp.ExitInstance();
    }
}

TEST_F(StartupShellTest, ADataFolderThatCannotBeMadeIsNamedWithTheReason)
{
    // A plain file is made where the first subfolder of the data folder must go, so creating that
    // folder fails with ENOTDIR.
    QDir().mkpath(Paths::appDataFolder());
    QFile blocker(Paths::appDataFolder() + QStringLiteral("/Dorvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("The data folder \"%1\" cannot be created: %2.")
                              .arg(blocker.fileName(), QString::fromLocal8Bit(std::strerror(ENOTDIR)))});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    EXPECT_FALSE(theApp.m_session.isOpen());
    QFile::remove(blocker.fileName());
}
