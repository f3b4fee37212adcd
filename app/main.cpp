/*
 * Starts the Qt application, sets the organisation and application names and the Fusion style, and
 * installs a factory for the main frame. It then runs the event loop between InitInstance and
 * ExitInstance.
 */
#include "MainApp.h"
#include "MainFrame.h"
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    theApp.m_createMainFrame = [] {
        auto* frame = new CMainFrame;
        if (frame->Create())
            return true;
        // A frame whose Create fails is freed here, and the factory reports false.
        delete frame;
        return false;
    };
    if (!theApp.InitInstance()) {
        // ExitInstance runs even when start-up fails, and the program then ends with code 1.
        theApp.ExitInstance();
        return 1;
    }
    const int rc = app.exec();
    theApp.ExitInstance();
    return rc;
}
