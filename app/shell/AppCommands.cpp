// Commands that concern the program as a whole rather than one view.
#include "AboutDlg.h"
#include "ConnData.h"
#include "ConnDataDlg.h"
#include "ConnOptionsDlg.h"
#include "MainApp.h"
#include "CompanyDialogs.h"
#include "MessageBox.h"
#include "OpenConnection.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include "WebLinks.h"
#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

void CMainApp::OnAppAbout()
{
    CAboutDlg dlg(QApplication::activeWindow());
    dlg.exec();
}

void CMainApp::OnViewFacebook() { OpenWebAddress(WebAddress(WebLink::Facebook)); }
void CMainApp::OnViewGoogle() { OpenWebAddress(WebAddress(WebLink::Google)); }
void CMainApp::OnViewTwitter() { OpenWebAddress(WebAddress(WebLink::Twitter)); }
void CMainApp::OnViewWeb() { OpenWebAddress(WebAddress(WebLink::Web)); }
void CMainApp::OnManuale() { OpenWebAddress(WebAddress(WebLink::Manual)); }

void CMainApp::OnViewForum()
{
    ShowMessage(QStringLiteral("Do not we still have a forum in English"), MsgIcon::Information);
}

void CMainApp::OnViewLettore()
{
    if (!m_runReaderDialog)
        return;
    ReaderSettings settings = ReaderSettings::load();
    if (m_runReaderDialog(settings))
        settings.save();
}

void CMainApp::OnViewDataz()
{
    if (!m_runCompanyData) {
        RunCompanySheet(QApplication::activeWindow());   // reloads every view after OK itself
        return;
    }
    if (m_runCompanyData())
        RefreshAllViews();
}

void CMainApp::OnConnData()
{
    QWidget* owner = QApplication::activeWindow();
    int result;
    QString chosen;   // what the dialog's entries name when it ends
    {
        CConnDataDlg dlg(owner);
        dlg.LoadConnection(m_dataSource.connectionString());
        result = dlg.exec();
        chosen = dlg.BuildConnectionString();
    }

    if (result == CConnDataDlg::ResultAdvanced) {
        // Opens on the engine and the entries the user had chosen.
        CConnOptionsDlg options(owner);
        options.LoadConnection(chosen);
        if (options.exec() != QDialog::Accepted)
            return;
        DataSource ds;
        Session s;
        if (!ds.openFromInitializationString(options.m_connectionString))
            return;
        if (!s.open(ds) || !conndata::probe(s)) {
            ShowMessage(LoadString(IDS_FAILED_OPEN_ARCHIVE), MsgIcon::Information);
            return;
        }
        s.close();
        ds.close();
        if (!connection::saveMyConnection(options.m_connectionString)) {
            ShowMessage(QStringLiteral("The connection data cannot be saved: the password store does not answer."),
                        MsgIcon::Error);
            return;
        }
    }

    // Re-open the application's connection from the chosen data. A user who
    // never saved connection data works on the connection the start opened.
    ReleaseConnection();
    QString target = connection::savedMyConnection();
    if (target.isEmpty())
        target = Profile::getString(keys::Settings, keys::Connection);
    if (!m_dataSource.openFromInitializationString(target) || !m_session.open(m_dataSource)) {
        // The saved choice stays as it is: the next start tries it again and
        // falls back to the previous database when it still does not open.
        const QString error = m_dataSource.lastError();
        m_dataSource.close();
        ShowMessage(LoadString(IDS_FAILED_OPEN_ARCHIVE)
                        + (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error)
                        + QStringLiteral("\n\nThe program will now close."),
                    MsgIcon::Error);
        if (m_exitProgram)
            m_exitProgram(0);
        else
            QCoreApplication::exit(0);
        return;
    }
    Profile::writeInt(keys::Settings, keys::TypeConnection, int(DialectOf(target)));
    WarnIfReadOnly();

    if (!AcceptUpgradeResult(m_upgradeDatabase ? m_upgradeDatabase() : UpgradeDatabase()))
        return;
    RefreshAllViews();
}
