/*
 * Tests the update check in two parts. First come the helpers that compare version texts and that
 * write, read and judge the stored moment of the last check. Then come the silent and interactive
 * checks, run against a local HTTP server that serves the version file. The UpdateCheckTest
 * fixture sets that file's address and serves the program's own version by default, so only tests
 * that change the route see an upgrade offer. Answers queued on a MessageRecorder are consumed in
 * order by the message boxes shown.
 */
#include "OnlineFixture.h"
#include "UpdateCheck.h"
#include <QtCore/QLocale>

using namespace online;

TEST(VersionCompare, ComponentByComponentAgainstTheProgramVersion)
{
    struct Case { const char* text; bool newer; };
    const Case cases[] = {
        {"5.4.2", false}, {"5.4.3", true}, {"5.4.10", true}, {"6.0", true}, {"6.0.0", true},
        {"5.4", false}, {"5.4.1", false}, {"4.9.99", false}, {"5.5", true}, {"5.4.2.1", true},
        {"1.0.0", false}, {"7", false}, {"", false}, {"v6.0", false}, {"6.0.x", false},
        {"<html>6.0</html>", false}, {"99999999.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.text)), c.newer) << c.text;
}

TEST(VersionCompare, TheFileTextIsItsFirstLineTrimmed)
{
    // Only the first line counts, with surrounding spaces and the CR of a CRLF ending trimmed;
    // empty input gives an empty string.
    EXPECT_EQ(versionTextOf("5.4.3\r\n"), QStringLiteral("5.4.3"));
    EXPECT_EQ(versionTextOf("  6.0.1 \nrelease notes follow"), QStringLiteral("6.0.1"));
    EXPECT_TRUE(isNewerVersion(versionTextOf("5.4.3\r\n")));
    EXPECT_EQ(versionTextOf(""), QString());
}

class CheckMoment : public testing::Test {
protected:
    // A fixed locale makes the formatted text predictable; TearDown restores the system locale so
    // later tests are not affected.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    const QDateTime now{QDate(2026, 3, 10), QTime(14, 30, 15)};
};

TEST_F(CheckMoment, WrittenInTheUserLocaleAndReadBack)
{
    EXPECT_EQ(formatCheckMoment(now), QStringLiteral("3/10/2026 14:30:15"));
    // A moment at exactly midnight is written as the date alone, and reading a date alone gives
    // midnight.
    EXPECT_EQ(formatCheckMoment(QDateTime(QDate(2026, 3, 10), QTime(0, 0))), QStringLiteral("3/10/2026"));
    EXPECT_EQ(parseCheckMoment(formatCheckMoment(now)), now);
    EXPECT_EQ(parseCheckMoment(QStringLiteral("3/10/2026")), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    // Switched to another locale, a moment formatted there must still read back to the same value.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(parseCheckMoment(formatCheckMoment(now)), now);
    EXPECT_FALSE(parseCheckMoment(QStringLiteral("yesterday")));
}

TEST_F(CheckMoment, DueAfterOneDayOrWhenFutureOrUnreadable)
{
    struct Case { QString stored; bool due; };
    // 23 hours ago and one hour ago are not due, but 25 hours ago is; a moment in the future,
    // unreadable text and an empty value all make the check due.
    const Case cases[] = {
        {formatCheckMoment(now.addSecs(-23 * 3600)), false},
        {formatCheckMoment(now.addSecs(-25 * 3600)), true},
        {formatCheckMoment(now.addDays(1)), true},
        {formatCheckMoment(now.addSecs(-3600)), false},
        {QStringLiteral("31/31/31 99:99"), true},
        {QString(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUpdateCheckDue(c.stored, now), c.due) << c.stored.toStdString();
}

class UpdateCheckTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Serves 5.4.2 by default, the version that is not newer in the comparisons above, so no
        // upgrade is offered unless a test changes the route.
        setOnline(keys::VersionFile, m_http.baseUrl() + QStringLiteral("/version.txt"));
        m_http.route("/version.txt", 200, "5.4.2\r\n");
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        OnlineTest::TearDown();
    }
    QString stored() const { return Profile::getString(keys::Settings, keys::DtUpdShow); }
    HttpTestServer m_http;
};

TEST_F(UpdateCheckTest, SilentCheckRunsOnlyWhenTheLastOneIsADayOld)
{
    // Milliseconds are dropped because the stored moment has whole seconds, so the formatted now
    // compares equal with what the check writes back.
    const QDateTime now = QDateTime::currentDateTime().addMSecs(-QDateTime::currentDateTime().time().msec());
    struct Case { const char* name; QString stored; bool checks; };
    const Case cases[] = {
        {"23 hours old", formatCheckMoment(now.addSecs(-23 * 3600)), false},
        {"25 hours old", formatCheckMoment(now.addSecs(-25 * 3600)), true},
        {"tomorrow", formatCheckMoment(now.addDays(1)), true},
        {"unreadable", QStringLiteral("not a date"), true},
        {"missing", QString(), true},
    };
    for (const Case& c : cases) {
        // Requests are cleared per case so the count reflects this case alone.
        m_http.requests.clear();
        if (c.stored.isEmpty())
            Profile::remove(keys::Settings, keys::DtUpdShow);
        else
            Profile::writeString(keys::Settings, keys::DtUpdShow, c.stored);
        MessageRecorder messages;
        runSilentUpdateCheck(nullptr, now);
        EXPECT_EQ(m_http.requests.size(), c.checks ? 1 : 0) << c.name;
        // A check that runs stores now as the last moment; one that does not leaves the stored
        // text exactly as it was.
        EXPECT_EQ(stored(), c.checks ? formatCheckMoment(now) : c.stored) << c.name;
        EXPECT_TRUE(messages.messages.empty()) << c.name;
    }
    ASSERT_FALSE(m_http.requests.isEmpty());
    // The last request must carry this user agent and ask for the version file's path.
    EXPECT_EQ(m_http.requests.last().userAgent, "DVNUpdate");
    EXPECT_EQ(m_http.requests.last().target, "/version.txt");
}

TEST_F(UpdateCheckTest, SilentCheckWaitsWhenOfflineOrADataDialogIsOpen)
{
    m_online = false;
    // Offline, the internet flag stays false. Online but with a data dialog open, the flag is set,
    // yet no request is made and no moment is stored.
    runSilentUpdateCheck(nullptr);
    EXPECT_FALSE(App().m_bInternet);
    m_online = true;
    App().m_bDialogOpen = true;
    runSilentUpdateCheck(nullptr);
    EXPECT_TRUE(App().m_bInternet);
    EXPECT_TRUE(m_http.requests.isEmpty());
    EXPECT_FALSE(Profile::contains(keys::Settings, keys::DtUpdShow));

    // Once reachable, the flag stays set for the run.
    m_online = false;
    App().m_bDialogOpen = false;
    // The hook now reports offline, yet the check runs because App().m_bInternet is already true.
    runSilentUpdateCheck(nullptr);
    EXPECT_EQ(m_http.requests.size(), 1);
}

TEST_F(UpdateCheckTest, SilentCheckOffersANewerVersion)
{
    m_http.route("/version.txt", 200, "5.4.10\n");
    MessageRecorder messages;
    // No declines the offer, so no download starts and no exit code is recorded.
    messages.answer(IDNO);
    runSilentUpdateCheck(nullptr);
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral(
        "Available upgrade to version 5.4.10 of the program. Do you want to install it?")});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(m_exitCodes.isEmpty());
}

TEST_F(UpdateCheckTest, InteractiveCheckTellsTheOutcome)
{
    struct Case { const char* name; bool online; int status; QByteArray body; QString message; };
    const QString latest = QStringLiteral("You are using the latest version of the program!");
    const Case cases[] = {
        {"offline", false, 200, "6.0", QStringLiteral("It should be connected to the Internet to check for updates!")},
        {"same version", true, 200, "5.4.2", latest},
        {"older", true, 200, "5.3.9", latest},
        {"server error", true, 500, "6.0", QStringLiteral("It was not possible to check for updates: the server did not answer.")},
        {"garbage", true, 200, "<html><body>oops</body></html>", latest},
        {"newer", true, 200, "6.0\r\n", QStringLiteral("Available upgrade to version 6.0 of the program. Do you want to install it?")},
    };
    for (const Case& c : cases) {
        // Each case starts with the internet flag clear and no stored moment, so the outcome
        // depends only on the case's connection and server answer.
        App().m_bInternet = false;
        m_online = c.online;
        Profile::remove(keys::Settings, keys::DtUpdShow);
        m_http.route("/version.txt", c.status, c.body);
        MessageRecorder messages;
        // Two answers are queued, OK for an information box and No for an offer; each case expects
        // exactly one message.
        messages.answer(IDOK);
        messages.answer(IDNO);
        runInteractiveUpdateCheck(nullptr);
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.name;
        // Only a found upgrade records the moment.
        EXPECT_EQ(Profile::contains(keys::Settings, keys::DtUpdShow), c.message.startsWith("Available")) << c.name;
    }
    EXPECT_TRUE(m_exitCodes.isEmpty());
}

TEST_F(UpdateCheckTest, InteractiveCheckStopsQuietlyWhileADataDialogIsOpen)
{
    // With a data dialog open, the interactive check neither asks the server nor shows anything.
    App().m_bDialogOpen = true;
    MessageRecorder messages;
    runInteractiveUpdateCheck(nullptr);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(m_http.requests.isEmpty());
}

TEST_F(UpdateCheckTest, UnconfiguredServicesSaySoAndNothingEnds)
{
    // With the version file address removed, the check reports that it is not configured.
    Profile::remove(keys::Online, keys::VersionFile);
    MessageRecorder messages;
    runInteractiveUpdateCheck(nullptr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The update check is not configured for this installation.")});

    // Yes to a newer version with no download configured: told, program goes on.
    setOnline(keys::VersionFile, m_http.baseUrl() + QStringLiteral("/version.txt"));
    m_http.route("/version.txt", 200, "6.0.0");
    MessageRecorder answers;
    answers.answer(IDYES);
    runInteractiveUpdateCheck(nullptr);
    // The base fixture sets no FTP settings, so Yes to the 6.0.0 offer leads to a second message,
    // and nothing is opened or ended.
    ASSERT_EQ(answers.texts().size(), 2);
    EXPECT_EQ(answers.texts()[1], QStringLiteral("The setup download is not configured for this installation."));
    EXPECT_TRUE(m_exitCodes.isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
}
