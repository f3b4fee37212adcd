/*
 * Tests the news feature. parseNews reads "number:link:message" from the page's paragraph together
 * with the page title. newsLinkUrl turns a link into an https address or refuses it. The fixture
 * shows a main window with a status bar, points the web-server setting at a local HTTP server and
 * sets the no-message marker. fetchNews is then awaited through its callback, and presentNews is
 * called directly. The tests check the popup, the stored last news number, the sound counter and
 * the popup's position and painting.
 */
#include "InfoDlg.h"
#include "News.h"
#include "OnlineFixture.h"
#include "EventLoopHelpers.h"
#include <QtTest/QTest>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStatusBar>

using namespace online;

namespace {
// The title is padded with blanks so the parser's trimming is exercised.
QByteArray page(const QByteArray& body, const QByteArray& title = "Vorna news")
{
    return "<html><head><title> " + title + " </title></head><body>" + body + "</body></html>";
}
}

TEST(NewsParse, ReadsNumberLinkMessageAndTitle)
{
    auto item = parseNews(page("<p>4:nolink:A new price list is out.</p>"), QStringLiteral("NoMessage"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->number, 4);
    EXPECT_EQ(item->link, QString());
    EXPECT_EQ(item->message, QStringLiteral("A new price list is out."));
    EXPECT_EQ(item->title, QStringLiteral("Vorna news"));

    // Blanks around fields and an upper-case tag are accepted. Colons after the second belong to
    // the message.
    item = parseNews(page("\n<P> 12 : www.example.com/news?id=3 : Read: all of it </P>\n"), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->number, 12);
    EXPECT_EQ(item->link, QStringLiteral("www.example.com/news?id=3"));
    EXPECT_EQ(item->message, QStringLiteral("Read: all of it"));

    // A link written with its scheme keeps it.
    item = parseNews(page("<p>5:https://www.example.com/a:Hi there</p>"), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->link, QStringLiteral("https://www.example.com/a"));
    EXPECT_EQ(item->message, QStringLiteral("Hi there"));
}

TEST(NewsParse, MalformedAnswersShowNothing)
{
    // Refused: an empty answer, no body, tags out of order, an empty or unclosed paragraph, too
    // few colons, a non-numeric, negative or overflowing number, an empty message, the no-message
    // marker, and raw binary bytes.
    const QByteArray cases[] = {
        "",
        "<html><head><title>x</title></head></html>",
        "<body><p>4:nolink:text</p>",
        "</body><p>4:nolink:text</p><body>",
        page(""),
        page("<p></p>"),
        page("<p>"),
        page("<p>hello world</p>"),
        page("<p>4:only one colon</p>"),
        page("<p>four:nolink:text</p>"),
        page("<p>-2:nolink:text</p>"),
        page("<p>99999999999999:nolink:text</p>"),
        page("<p>4:nolink:</p>"),
        page("<p>NoMessage</p>"),
        QByteArray("\xff\xfe<body>\x00\x01:\x02:</body>", 20),
    };
    for (const QByteArray& c : cases)
        EXPECT_FALSE(parseNews(c, QStringLiteral("NoMessage"))) << c.toStdString();
}

TEST(NewsParse, LinksOpenOnlyAsWebAddresses)
{
    EXPECT_EQ(newsLinkUrl(QStringLiteral("www.example.com/a?b=1")), QUrl(QStringLiteral("https://www.example.com/a?b=1")));
    // A plain http address is raised to https.
    EXPECT_EQ(newsLinkUrl(QStringLiteral("http://www.example.com/")), QUrl(QStringLiteral("https://www.example.com/")));
    for (const char* bad : {"", "file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "user@evil.example/x", "a b c"})
        EXPECT_TRUE(newsLinkUrl(QString::fromLatin1(bad)).isEmpty()) << bad;
}

// Bounds on waits for the popup's slide and the fetch, far beyond what any
// machine needs: a wait ends as soon as its condition holds.
constexpr int kSlideBound = 60000, kFetchBound = 60000;

class NewsTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        setOnline(keys::WebServer, m_http.baseUrl());
        setOnline(keys::NewsNoMessage, QStringLiteral("NoMessage"));
        m_frame.statusBar()->showMessage(QStringLiteral("Ready"));
        m_frame.setGeometry(100, 100, 1200, 800);
        m_frame.show();
        ASSERT_TRUE(WaitUntilExposed(&m_frame));
    }
    // The frame's news timer, waited for.
    bool fetch()
    {
        // The optional distinguishes "no answer yet" from "answered, nothing shown", so the wait
        // ends on either.
        std::optional<bool> shown;
        fetchNews(&m_frame, [&](bool s) { shown = s; });
        // qWaitFor runs the event loop, letting the in-process server and the fetch progress in
        // this one thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, kFetchBound));
        return shown.value_or(false);
    }
    CInfoDlg* popup() { return newsPopup(&m_frame); }
    HttpTestServer m_http;
    QMainWindow m_frame;
};

TEST_F(NewsTest, ANewNumberIsShownAndStoredOnce)
{
    Profile::writeInt(keys::Application, keys::NewsInfo, 3);
    m_http.route("/script/zurerudo.php", 200, page("<p>3:nolink:Seen already</p>"));
    // The stored number 3 equals the page's number, so nothing shows, nothing is stored and no
    // sound plays.
    EXPECT_FALSE(fetch());
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(Profile::getInt(keys::Application, keys::NewsInfo, 0), 3);
    EXPECT_EQ(m_sounds, 0);

    m_http.route("/script/zurerudo.php", 200, page("<p>4:www.example.com/offer:New offer</p>", "Offer"));
    EXPECT_TRUE(fetch());
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_EQ(popup()->title(), QStringLiteral("Offer"));
    EXPECT_EQ(popup()->text(), QStringLiteral("New offer"));
    EXPECT_EQ(popup()->link(), QStringLiteral("www.example.com/offer"));
    EXPECT_EQ(popup()->iconKind(), 1);
    // A new number is shown, stored and sounded once.
    EXPECT_EQ(Profile::getInt(keys::Application, keys::NewsInfo, 0), 4);
    EXPECT_EQ(m_sounds, 1);

    ASSERT_EQ(m_http.requests.size(), 2);
    EXPECT_EQ(m_http.requests[1].userAgent, "DVNInfo");
    EXPECT_EQ(m_http.requests[1].target, "/script/zurerudo.php?idprod=1");

    // Slid up over the frame's bottom right corner, above the status bar.
    const int w = std::max(m_frame.frameGeometry().width() / 3, 350);
    const int h = std::max(m_frame.frameGeometry().height() / 4, 150);
    // The height grows while the popup slides, so the checks wait until it reaches full size.
    QTRY_COMPARE_WITH_TIMEOUT(popup()->geometry().height(), h, kSlideBound);
    EXPECT_EQ(popup()->geometry().bottom() + 1, m_frame.statusBar()->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(popup()->geometry().left(), m_frame.frameGeometry().right() + 1 - w);
    EXPECT_LE(popup()->geometry().right(), m_frame.frameGeometry().right());
}

TEST_F(NewsTest, NothingShowsWhenMalformedOfflineMinimisedOrNoMessage)
{
    m_http.route("/script/zurerudo.php", 200, page("<p>garbage without colons</p>"));
    EXPECT_FALSE(fetch());
    m_http.route("/script/zurerudo.php", 200, page("<p>NoMessage</p>"));
    EXPECT_FALSE(fetch());
    m_http.route("/script/zurerudo.php", 404, page("<p>5:nolink:x</p>"));
    EXPECT_FALSE(fetch());
    EXPECT_EQ(m_http.requests.size(), 3);

    m_http.route("/script/zurerudo.php", 200, page("<p>5:nolink:Hello</p>"));
    // Offline, no request is sent at all, and while minimised none is sent either.
    m_online = false;
    App().m_bInternet = false;
    EXPECT_FALSE(fetch());
    EXPECT_EQ(m_http.requests.size(), 3);
    m_online = true;
    m_frame.showMinimized();
    EXPECT_FALSE(fetch());
    EXPECT_EQ(m_http.requests.size(), 3);
    EXPECT_FALSE(popup()->isVisible());
    // Nothing was ever shown, so the stored number stays at its default of 0.
    EXPECT_EQ(Profile::getInt(keys::Application, keys::NewsInfo, 0), 0);
}

TEST_F(NewsTest, ClicksCloseOrOpenTheLink)
{
    // Without a link a click on the message does nothing.
    ASSERT_TRUE(presentNews(&m_frame, {1, QStringLiteral("T"), QString(), QStringLiteral("No link here")}));
    QTRY_VERIFY_WITH_TIMEOUT(popup()->geometry().height() > 100, kSlideBound);
    QTest::mouseClick(popup(), Qt::LeftButton, {}, popup()->messageRect().center());
    // Gives a wrongly started hide time to show before checking that the popup stayed.
    QTest::qWait(700);
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_TRUE(m_opened.isEmpty());

    // The close box slides it away.
    QTest::mouseClick(popup(), Qt::LeftButton, {}, popup()->closeBoxRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!popup()->isVisible(), kSlideBound);
    EXPECT_TRUE(m_opened.isEmpty());

    // With a link, a click opens it as https and hides the popup.
    ASSERT_TRUE(presentNews(&m_frame, {2, QStringLiteral("T"), QStringLiteral("www.example.com/x"), QStringLiteral("Linked")}));
    QTRY_VERIFY_WITH_TIMEOUT(popup()->geometry().height() > 100, kSlideBound);
    QTest::mouseClick(popup(), Qt::LeftButton, {}, popup()->messageRect().center());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://www.example.com/x")));
    QTRY_VERIFY_WITH_TIMEOUT(!popup()->isVisible(), kSlideBound);
}

TEST_F(NewsTest, LongTextsStayInsideTheirBoxes)
{
    const QString longText = QString(QStringLiteral("word ")).repeated(2000);
    ASSERT_TRUE(presentNews(&m_frame, {7, QString(QStringLiteral("Title ")).repeated(50), QString(), longText}));
    const int h = std::max(m_frame.frameGeometry().height() / 4, 150);
    QTRY_COMPARE_WITH_TIMEOUT(popup()->height(), h, kSlideBound);
    // Any pixel differing from the tooltip background counts as ink.
    const QImage shot = popup()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb paper = popup()->palette().color(QPalette::ToolTipBase).rgb();
    const auto inked = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixel(x, y) != paper;
        return n;
    };
    const QRect message = popup()->messageRect();
    const int w = shot.width();
    // The message fills its box down to its last line and not a pixel further.
    const int line = QFontMetrics(popup()->font()).lineSpacing();
    // The last two lines of the message box carry ink, while the band below it down to h - 24
    // carries none. The text is therefore clipped at the box.
    EXPECT_GT(inked(QRect(QPoint(message.left(), message.bottom() + 1 - 2 * line), message.bottomRight())), 20);
    EXPECT_EQ(inked(QRect(QPoint(1, message.bottom() + 2), QPoint(w - 2, h - 24))), 0);
    // The title is cut short of the close box.
    EXPECT_GT(inked(QRect(QPoint(70, 25), QPoint(w - 71, 50))), 20);
    // The title is inked up to w - 71, and the strip before the close box is blank, so the title
    // is cut short of the box.
    EXPECT_EQ(inked(QRect(QPoint(w - 69, 25), QPoint(popup()->closeBoxRect().left() - 1, 50))), 0);
}
