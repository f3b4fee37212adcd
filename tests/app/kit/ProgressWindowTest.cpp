#include "EventLoopHelpers.h"
#include "ProgressWindow.h"
#include <QtWidgets/QApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

namespace {
// Runs the event loop until a timer started now has fired: one the window
// started earlier with the same delay has had its turn by then.
void letDueTimersFire()
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return fired; }));
    QCoreApplication::processEvents();
}

int visibleProgressWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            ++n;
    return n;
}
}

// The work ends before the window's moment to show has come (a delay of
// nothing, so that the moment is the next turn of the event loop): whatever
// runs next never sees the window.
TEST(ProgressWindow, AWindowFinishedBeforeItsMomentNeverShows)
{
    QWidget parent;
    parent.show();
    {
        CProgressWindow progress(&parent, QStringLiteral("Import"), QStringLiteral("Importing..."), 1000, 0);
        EXPECT_TRUE(progress.setValue(0));
        progress.finish();
        EXPECT_EQ(progress.dialog(), nullptr);
        letDueTimersFire();
        EXPECT_EQ(visibleProgressWindows(), 0);
        EXPECT_FALSE(progress.wasCanceled());
    }
    letDueTimersFire();
    EXPECT_EQ(visibleProgressWindows(), 0);
}

// Work that lasts shows the window; its Cancel stops the work, and the
// window goes when the work ends.
TEST(ProgressWindow, LongWorkShowsTheWindowAndItsCancelStopsTheWork)
{
    QWidget parent;
    parent.show();
    CProgressWindow progress(&parent, QStringLiteral("Import"), QStringLiteral("Importing..."), 1000, 0);
    QPointer<QProgressDialog> dialog = progress.dialog();
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog->isVisible(); }));
    EXPECT_TRUE(progress.setValue(10));
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(progress.setValue(20));
    EXPECT_TRUE(progress.wasCanceled());
    progress.finish();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(progress.wasCanceled());
    letDueTimersFire();
    EXPECT_EQ(visibleProgressWindows(), 0);
}
