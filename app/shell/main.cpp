#include "AppWiring.h"
#include "MainApp.h"
#include "SplashWnd.h"
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (app.arguments().contains(QStringLiteral("--nosplash")))
        CSplashWnd::s_bEnabled = false;

    ConnectApplication();
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    const int rc = app.exec();
    theApp.ExitInstance();
    return rc;
}
