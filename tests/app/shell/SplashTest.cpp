/*
 * Tests of the splash window, the text-fitting draw routine, the release-notes dialog and the
 * about box, each driving the real widget in this process and checking its size, timing, drawn
 * pixels or the messages it raised. The splash tests read the static s_pSplashWnd pointer and
 * s_bEnabled flag of CSplashWnd, which all tests in the process share, and put the flag back when
 * done. The release-notes tests point the profile's install-folder key at a folder they control,
 * clear the profile before and after each test, and capture the dialog's messages with
 * MessageRecorder instead of showing them.
 */
#include "AboutDlg.h"
#include "DbFixture.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "RelNotesDialog.h"
#include "SplashWnd.h"
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include "EventLoopHelpers.h"
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(Splash, SizeIsTheDisplayDividedByTwoAndAHalf)
{
    struct Case { QSize display, splash; };
    // Each expected size is the display divided by 2.5 with the fraction dropped: 1920x1080
    // divides exactly to 768x432, while 1366/2.5 = 546.4 gives 546 and 768/2.5 = 307.2 gives 307.
    const Case cases[] = {
        {{1920, 1080}, {768, 432}},
        {{800, 600}, {320, 240}},
        {{1366, 768}, {546, 307}},   // truncated, not rounded
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSplashWnd::SplashSize(c.display), c.splash) << c.display.width();
}

TEST(Splash, ShowsOnceAndClosesItselfAfter750ms)
{
    QWidget owner;
    owner.show();
    QElapsedTimer shown;
    // The clock starts before the splash is shown, so the elapsed time measured later covers the
    // splash's whole life.
    shown.start();
    CSplashWnd::ShowSplashScreen(&owner);
    CSplashWnd* splash = CSplashWnd::s_pSplashWnd;
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    // The expected size comes from whatever screen the platform reports, so the check holds under
    // the offscreen platform as well as on a real display.
    EXPECT_EQ(splash->size(), CSplashWnd::SplashSize(QGuiApplication::primaryScreen()->geometry().size()));
    CSplashWnd::ShowSplashScreen(&owner);   // one at a time
    // A second call while a splash is up neither replaces the window nor adds another: the static
    // pointer is unchanged.
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, splash);

    // The title card: the band colour across row 2, the picture at its right.
    const QImage card = splash->grab().toImage();
    // grab() renders the widget, and the colour is sampled at one tenth of the width and half the
    // height; the test requires that exact colour there.
    EXPECT_EQ(card.pixelColor(card.width() / 10, card.height() / 2), QColor(206, 163, 134));

    // It goes by itself after three quarters of a second: never sooner
    // (a coarse timer may fire 5% early), however late a busy machine runs it.
    QTRY_VERIFY_WITH_TIMEOUT(CSplashWnd::s_pSplashWnd == nullptr, 60000);
    // 5% of 750 ms is 37.5 ms, so an early timer fires no sooner than about 712 ms; 700 ms leaves
    // room for that, and the 60 s wait above leaves room for a slow machine.
    EXPECT_GE(shown.elapsed(), 700);

    // With the static flag cleared, no window is made at all. The flag is process-wide, so it is
    // set back for the tests that follow.
    CSplashWnd::s_bEnabled = false;
    CSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CSplashWnd::s_pSplashWnd, nullptr);
    CSplashWnd::s_bEnabled = true;
}

TEST(Splash, ATextThatDoesNotFitIsDrawnSmallerInStepsOfTwo)
{
    QImage img(400, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect box(0, 0, 120, 40);
    QFont font;
    font.setPixelSize(40);
    // DrawFittedText takes the font by reference and lowers its pixel size in place, which is how
    // the test reads the size that was finally used.
    DrawFittedText(p, box, font, QStringLiteral("Inventory Software"), Qt::AlignCenter);
    EXPECT_LT(font.pixelSize(), 40);
    // Starting from 40 and stepping down by two, the chosen size stays even.
    EXPECT_EQ(font.pixelSize() % 2, 0);
    QRect need = QFontMetrics(font).boundingRect(box, Qt::AlignCenter, "Inventory Software");
    EXPECT_LE(need.width(), box.width());
    // The next larger size would not have fitted.
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() + 2);
    need = QFontMetrics(larger).boundingRect(box, Qt::AlignCenter, "Inventory Software");
    // The size two pixels larger must overflow in width or height: the loop stopped at the largest
    // even size that fits, not at some smaller one.
    EXPECT_TRUE(need.width() > box.width() || need.height() > box.height());

    QFont fits;
    fits.setPixelSize(12);
    DrawFittedText(p, QRect(0, 0, 400, 200), fits, QStringLiteral("Vorna"), Qt::AlignCenter);
    // A short text inside a 400x200 box already fits, so the font keeps its pixel size of 12.
    EXPECT_EQ(fits.pixelSize(), 12);
}

class RelNotesTest : public testing::Test {
protected:
    // Each test writes the install-folder key, so the profile is cleared on both sides to keep
    // that value from reaching other tests.
    void SetUp() override { ClearProfile(); }
    void TearDown() override { ClearProfile(); }
};

TEST_F(RelNotesTest, ShowsTheNotesOfTheInstallFolder)
{
    // The key holds the folder with a trailing slash; the dialog reads RelNotes.html from it, as
    // the path in the missing-file message below shows.
    Profile::writeString(keys::Settings, keys::Directory, QStringLiteral(VORNA_BUILD_DIR "/"));
    MessageRecorder messages;
    CRelNotesDialog dlg;
    // No message means the file was found and read.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Updates Vorna"));
    EXPECT_TRUE(dlg.m_richNotes->isReadOnly());
    EXPECT_TRUE(dlg.m_richNotes->toPlainText().contains("Dorvane Vorna 5.4"));
}

TEST_F(RelNotesTest, AMissingFileIsReportedAndTheWindowStaysEmpty)
{
    QTemporaryDir dir;
    // The temporary folder is empty, so the notes file is missing; the message names the folder
    // followed by RelNotes.html.
    Profile::writeString(keys::Settings, keys::Directory, dir.path() + "/");
    {
        MessageRecorder messages;
        CRelNotesDialog dlg;
        EXPECT_EQ(messages.texts(), QStringList{dir.path() + "/RelNotes.html was not found."});
        EXPECT_TRUE(dlg.m_richNotes->toPlainText().isEmpty());
    }
    // No install folder: nothing to read and nothing to say.
    Profile::writeString(keys::Settings, keys::Directory, QString());
    MessageRecorder messages;
    CRelNotesDialog dlg;
    // An empty folder key gives neither a message nor text, yet the window still gets its title.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(dlg.m_richNotes->toPlainText().isEmpty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Updates Vorna"));
}

TEST_F(RelNotesTest, OnlyARegularFileOfASaneSizeIsRead)
{
    QTemporaryDir dir;
    Profile::writeString(keys::Settings, keys::Directory, dir.path() + "/");
    const QString notes = dir.path() + "/RelNotes.html";
    // make builds the object at the notes path and returns whether that worked; message is the
    // reason phrase the dialog must put in its report.
    struct Case { const char* what; std::function<bool()> make; const char* message; };
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(notes).constData(), 0644) == 0; }, "is not a regular file"},
        {"a device", [&] { return QFile::link("/dev/null", notes); }, "is not a regular file"},
        {"a folder", [&] { return QDir().mkdir(notes); }, "is not a regular file"},
        {"a huge file", [&] {
             // qint64(1) << 30 is 1,073,741,824 bytes.
             QFile f(notes);
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30);   // sparse: no disk used
         }, "is too large to be the release notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a file, a link or a folder: remove() does nothing to a
        // folder and rmdir() nothing to a file, so one of the two calls clears it.
        QFile::remove(notes);
        QDir().rmdir(notes);
        ASSERT_TRUE(c.make());
        // Should the dialog wait for a writer, this one comes after a while
        // (its open succeeds only while a reader waits) and sets it free.
        std::atomic<bool> done{false}, freed{false};
        // The watchdog waits at most 1200 x 50 ms = 60 s. A non-blocking write-only open of a FIFO
        // fails when no reader has it open, so it succeeds only while the dialog is blocked
        // opening the FIFO for reading.
        std::thread watchdog([&] {
            // Long enough that only a dialog stuck waiting meets it.
            for (int i = 0; i < 1200 && !done; ++i)
                QThread::msleep(50);
            const int fd = done ? -1 : ::open(QFile::encodeName(notes).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // freed is set only when the dialog was stuck; EXPECT_FALSE(freed) below then
                // turns a hang into a failure instead of a test that never ends.
                freed = true;
                ::close(fd);
            }
        });
        MessageRecorder messages;
        {
            // The dialog is built and destroyed inside its own scope before done is set, so the
            // watchdog gives up before trying its open in every case that does not hang.
            CRelNotesDialog dlg;
            EXPECT_TRUE(dlg.m_richNotes->toPlainText().isEmpty());
        }
        done = true;
        // join() comes before freed is read, so the watchdog has stopped writing it.
        watchdog.join();
        EXPECT_FALSE(freed);
        EXPECT_EQ(messages.texts(), QStringList{notes + " " + c.message + ", so it is not shown."});
    }
}

TEST(AboutBox, ShowsThePictureAndTheWholeVersionText)
{
    CAboutDlg dlg;
    dlg.show();
    // The test waits until the window is exposed, so grab() and contentsRect() reflect a laid-out
    // window.
    ASSERT_TRUE(WaitUntilExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Information about ..."));
    auto* version = dlg.findChild<QLabel*>("version");
    EXPECT_EQ(version->text(), QStringLiteral("Dorvane Vorna version 5.4"));
    // The label is at least as wide as its text's advance, so no part of the version text is cut
    // off.
    EXPECT_GE(version->contentsRect().width(), version->fontMetrics().horizontalAdvance(version->text()));

    // The picture is drawn on its white square: most of it is not white, and
    // it keeps a margin inside the square.
    auto* picture = dlg.findChild<QLabel*>("picture");
    // Converting to RGB32 makes every pixel opaque, so white compares equal to qRgb(255, 255,
    // 255).
    const QImage shot = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(72, 72));
    int drawn = 0, edge = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x) {
            const bool white = shot.pixel(x, y) == qRgb(255, 255, 255);
            drawn += !white;
            // For coordinates 0 to 71, x < 3 or x > 68 selects columns 0-2 and 69-71: a band three
            // pixels wide on each side.
            if (x < 3 || y < 3 || x > 68 || y > 68)
                edge += !white;
        }
    // 64 * 64 / 4 = 1024, so more than 1024 of the 5184 pixels must not be white.
    EXPECT_GT(drawn, 64 * 64 / 4);
    EXPECT_EQ(edge, 0);
}
