/*
 * Starts the application: it copies install information into the profile, opens the database and
 * accepts or rejects the schema upgrade result. The global theApp holds the data source and
 * session. ReleaseConnection closes the session before the data source, on a refused upgrade and
 * again at destruction. The online commands and the comments dialog run on whichever window is
 * active.
 */
#include "MainApp.h"
#include "MessageBox.h"
#include "Strings.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "CommentiDialog.h"
#include "SetupDownload.h"
#include "UpdateCheck.h"
#include <QtWidgets/QApplication>

CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp()
{
    ReleaseConnection();
}

void CMainApp::ReleaseConnection()
{
    m_session.close();
    m_dataSource.close();
}

bool CMainApp::InitInstance()
{
    // Runs before the database is opened, so the profile is brought up to date even when opening
    // fails.
    CopyInstallInfo();
    if (!OpenConnection()) {
        ShowMessage(LoadString(IDS_FAILED_OPEN_ARCHIVE), MsgIcon::Error);
        return false;
    }
    if (!AcceptUpgradeResult(UpgradeDatabase()))
        return false;
    return true;
}

bool CMainApp::AcceptUpgradeResult(int result)
{
    if (result == 0)
        return true;
    // The program never works on a database it could not bring to its own version.
    ReleaseConnection();
    // Result 2 is a database newer than the program: the user may download the setup, through
    // m_downloadSetup when it is set, else the real download.
    if (result == 2) {
        if (ShowMessage(LoadString(IDS_DATABASE_NEWER), MsgIcon::Question, MsgButtons::YesNo) == IDYES) {
            if (m_downloadSetup)
                m_downloadSetup();
            else
                DownloadSetup();
        }
    } else {
        ShowMessage(LoadString(IDS_UPGRADE_FAILED), MsgIcon::Error);
    }
    return false;
}

bool CMainApp::OpenConnection()
{
    return connection::OpenConnection(m_dataSource, m_session, Paths::appDataFolder());
}

void CMainApp::CopyInstallInfo()
{
    const QString machineDir = MachineSettings::directory();
    const QString profileDir = Profile::getString(keys::Settings, keys::Directory);
    // An empty machine value never overwrites the profile's folder.
    if (!machineDir.isEmpty() && machineDir != profileDir)
        Profile::writeString(keys::Settings, keys::Directory, machineDir);
    const int machineVersion = MachineSettings::version();
    // The stored version only moves up: a profile at 550 with the machine at 542 keeps 550, and a
    // profile with no version takes the machine's.
    if (machineVersion > Profile::getInt(keys::Application, keys::Versione, 0))
        Profile::writeInt(keys::Application, keys::Versione, machineVersion);
}

void CMainApp::RefreshAllViews()
{
    if (m_refreshAllViews)
        m_refreshAllViews();
}

void CMainApp::OnAggiornamento()
{
    online::runInteractiveUpdateCheck(QApplication::activeWindow());
}

void CMainApp::OnCommenti()
{
    CCommentiDialog dlg(QApplication::activeWindow());
    dlg.exec();
}

bool CMainApp::DownloadSetup()
{
    return online::downloadSetup(QApplication::activeWindow());
}
