#include "MainApp.h"
#include "MessageBox.h"
#include "Strings.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));

    theApp.CopyInstallInfo();
    if (!theApp.OpenConnection()) {
        ShowMessage(LoadString(IDS_FAILED_OPEN_ARCHIVE), MsgIcon::Error);
        return 1;
    }
    theApp.m_bStarting = false;

    QMainWindow frame;
    frame.setWindowTitle(LoadString(IDS_TITLE_STOCK));
    frame.resize(1024, 700);
    frame.show();
    const int rc = app.exec();
    theApp.ReleaseConnection();
    return rc;
}
