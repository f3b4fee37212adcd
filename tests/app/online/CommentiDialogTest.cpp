/*
 * Tests the comments and suggestions dialog against a local HTTP server. The fixture points the
 * web-server setting at that server and routes both scripts to a 200 answer before showing the
 * dialog. The answer list holds 24 entries: index 0 means no answer, and only the last enables the
 * free-text suggestion. A suggestion goes to one script with its text, and any other answer goes
 * to the other script with its index. Refusals and failed requests leave the dialog open.
 */
#include "CommentiDialog.h"
#include "OnlineFixture.h"
#include "EventLoopHelpers.h"
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

class CommentiTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        setOnline(keys::WebServer, m_http.baseUrl());
        m_http.route("/utility/writesuggestion.php", 200, "ok");
        m_http.route("/utility/writesond.php", 200, "ok");
        m_dlg.show();
        // Clicks are only delivered reliably once the dialog is on screen.
        ASSERT_TRUE(WaitUntilExposed(&m_dlg));
    }
    void send() { QTest::mouseClick(m_dlg.sendButton(), Qt::LeftButton); }
    HttpTestServer m_http;
    CCommentiDialog m_dlg;
};

TEST_F(CommentiTest, OpensWithNoAnswerAndADisabledSuggestion)
{
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("Send comments or suggestions..."));
    ASSERT_EQ(m_dlg.answers()->count(), 24);
    EXPECT_EQ(m_dlg.answers()->currentIndex(), 0);
    EXPECT_EQ(m_dlg.answers()->itemText(0), QStringLiteral("No Answer"));
    EXPECT_EQ(m_dlg.answers()->itemText(23), QStringLiteral("More... I want to make a suggestion..."));
    EXPECT_FALSE(m_dlg.suggestion()->isEnabled());
}

TEST_F(CommentiTest, RefusesNoAnswerAndAnEmptyTip)
{
    MessageRecorder messages;
    send();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Select an answer!")});
    EXPECT_TRUE(m_dlg.isVisible());

    m_dlg.answers()->setCurrentIndex(23);
    EXPECT_TRUE(m_dlg.suggestion()->isEnabled());
    // A tip of blanks alone counts as empty.
    QTest::keyClicks(m_dlg.suggestion(), QStringLiteral("   "));
    send();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Write a tip!"));
    EXPECT_EQ(m_dlg.answers()->currentIndex(), 23);
    EXPECT_TRUE(m_dlg.isVisible());
    // Neither refusal sends a request.
    EXPECT_TRUE(m_http.requests.isEmpty());
}

TEST_F(CommentiTest, ASuggestionArrivesAsOneValue)
{
    m_dlg.answers()->setCurrentIndex(23);
    // "&" and "+" would split or alter the query if sent raw. Coming back whole through queryValue
    // shows they were percent-encoded and the blank arrived as a blank.
    QTest::keyClicks(m_dlg.suggestion(), QStringLiteral("a b&c+d"));
    MessageRecorder messages;
    send();
    ASSERT_EQ(m_http.requests.size(), 1);
    const auto& req = m_http.requests[0];
    EXPECT_EQ(req.path(), "/utility/writesuggestion.php");
    EXPECT_EQ(req.userAgent, "DVNSugg");
    // Exactly two keys, in this order.
    EXPECT_EQ(req.queryKeys(), (QList<QByteArray>{"orig", "value"}));
    EXPECT_EQ(req.queryValue("orig"), QStringLiteral("1"));
    EXPECT_EQ(req.queryValue("value"), QStringLiteral("a b&c+d"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Thanks for sending us your comments or suggestions about the program!")});
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(m_dlg.isVisible());
}

TEST_F(CommentiTest, AnAnswerAfterTheSuggestionSendsOnlyItsIndex)
{
    m_dlg.answers()->setCurrentIndex(23);
    QTest::keyClicks(m_dlg.suggestion(), QStringLiteral("not sent"));
    m_dlg.answers()->setCurrentIndex(5);
    EXPECT_FALSE(m_dlg.suggestion()->isEnabled());
    MessageRecorder messages;
    send();
    ASSERT_EQ(m_http.requests.size(), 1);
    // Leaving the last answer disables the suggestion and drops its text, so only index 5 goes
    // out.
    EXPECT_EQ(m_http.requests[0].target, "/utility/writesond.php?orig=1&value=5");
}

TEST_F(CommentiTest, AFailedRequestKeepsTheDialogOpenSilently)
{
    // Replaces the 200 route set in SetUp for this path.
    m_http.route("/utility/writesond.php", 500, "error");
    m_dlg.answers()->setCurrentIndex(3);
    MessageRecorder messages;
    send();
    EXPECT_EQ(m_http.requests.size(), 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(m_dlg.isVisible());

    // Nobody listening at all.
    setOnline(keys::WebServer, QStringLiteral("http://127.0.0.1:1"));
    send();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(m_dlg.isVisible());
}
