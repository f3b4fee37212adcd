#include "AppWiring.h"
#include "DialogUtil.h"
#include "MainApp.h"
#include "SplashWnd.h"
#include "TermSignals.h"
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(CreateAppStyle());
    if (app.arguments().contains(QStringLiteral("--nosplash")))
        CSplashWnd::s_bEnabled = false;

    // A log-out or Ctrl+C closes the program as File -> Exit does.
    termsignals::watch([](int) { theApp.RequestExit(); });
    InstallFieldGuards();
    ConnectApplication();
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    // An end asked for during start-up (in the wizard, say) skips the run.
    const int rc = theApp.m_bExitRequested ? 0 : app.exec();
    theApp.ExitInstance();
    return rc;
}
