#include "AppWiring.h"
#include "DialogUtil.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "RibbonBar.h"
#include "ScreenFit.h"
#include "StartTrace.h"
#include "SplashWnd.h"
#include "TermSignals.h"
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    starttrace::begin();
    QApplication app(argc, argv);
    starttrace::step("application object");
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(CreateAppStyle());
    if (app.arguments().contains(QStringLiteral("--nosplash")))
        CSplashWnd::s_bEnabled = false;

    // A log-out or Ctrl+C closes the program as File -> Exit does.
    termsignals::watch([](int) { theApp.RequestExit(); });
    InstallFieldGuards();
    // Down to 800x600, every window opens within the screen.
    InstallScreenFit();
    ConnectApplication();
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    starttrace::step("start-up done, event loop next");
    starttrace::watchFirstPaint(theApp.m_pMainWindow, [](int view) {
        if (auto* frame = qobject_cast<CMainFrame*>(theApp.m_pMainWindow))
            frame->ribbon()->setActiveCategory(view);
    });
    // An end asked for during start-up (in the wizard, say) skips the run.
    const int rc = theApp.m_bExitRequested ? 0 : app.exec();
    theApp.ExitInstance();
    return rc;
}
