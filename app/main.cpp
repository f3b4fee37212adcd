#include "MainApp.h"
#include "Strings.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));

    if (!theApp.InitInstance())
        return 1;
    theApp.m_bStarting = false;

    QMainWindow frame;
    frame.setWindowTitle(LoadString(IDS_TITLE_STOCK));
    frame.resize(1024, 700);
    frame.show();
    const int rc = app.exec();
    theApp.ReleaseConnection();
    return rc;
}
