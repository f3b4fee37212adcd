/*
 * Runs the application object's start-up and shut-down. InitInstance takes the per-computer lock,
 * copies install info into the profile, prepares the user data folder, checks the screen, and
 * opens and upgrades the database. It then builds, shows and focuses the main frame. Any failing
 * step tells the user and returns false. Each hook the object holds either adds a step or replaces
 * a built-in one; an empty hook is skipped or falls back to the built-in step. ExitInstance undoes
 * start-up in reverse order: frame, info popup, connection, and the lock last.
 */
#include "MainApp.h"
#include "StartTrace.h"
#include "MessageBox.h"
#include "Strings.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "CommentiDialog.h"
#include "SetupDownload.h"
#include "UpdateCheck.h"
#include "ReadAgain.h"
#include "Upgrade.h"
#include <QtWidgets/QApplication>
#include "InfoPopup.h"
#include "InstanceLock.h"
#include "Messages.h"
#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

// The single application object; the frame reaches the shared session, hooks, command table and
// window pointers through it.
CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

bool CMainApp::InitInstance()
{
    // A lock set before InitInstance is kept, so its file can sit elsewhere. acquire is also true
    // when the lock is already held, so a repeated InitInstance on the same object does not fail
    // here.
    if (!m_instanceLock)
        m_instanceLock = std::make_unique<InstanceLock>();
    // False means another process holds the lock on the same file. Start-up stops before the
    // profile or database is touched.
    if (!m_instanceLock->acquire()) {
        ShowMessage(QStringLiteral("For synchronization data only one instance of the application per computer can be started!"),
                    MsgIcon::Error);
        return false;
    }
    starttrace::step("instance lock");
    // Done only once the lock is held, so a single running instance writes these profile values.
    CopyInstallInfo();
    // The per-user data folder; no application-data folder at all is tolerated.
    const QString appData = Paths::appDataFolder();
    if (!appData.isEmpty()) {
        QString why;
        // A folder that cannot be made or used ends start-up; why carries the text shown.
        if (!Paths::ensureUserDataFolder(appData, &why)) {
            ShowMessage(why, MsgIcon::Error);
            return false;
        }
        // Copies that an interrupted backup left; no other instance is running.
        upgrade::RemoveStaleBackupCopies(Paths::userDataFolder());
    }
    // Below 800x600, or under 16 bits per pixel, the start stops here, before any database is
    // opened.
    if (!CheckScreen())
        return false;
    starttrace::step("user folder and screen");
    connection::OpenReport report;
    if (!OpenConnection(&report)) {
        // busy picks the busy text. Each refused candidate follows after a blank line, one per
        // line.
        const QString text = report.busy ? LoadString(IDS_DATABASE_BUSY) : LoadString(IDS_FAILED_OPEN_ARCHIVE);
        ShowMessage(report.refused.isEmpty() ? text : text + QStringLiteral("\n\n") + report.refused.join(u'\n'),
                    MsgIcon::Error);
        return false;
    }
    // Opening worked, but not on the databases that were refused. The run goes on with a warning
    // naming the one actually opened.
    if (!report.refused.isEmpty())
        ShowMessage(report.refused.join(u'\n') + QStringLiteral("\n\nThe program opened %1 instead. Choose the right "
                                                                "database with Connection Data.")
                                                     .arg(connection::DescribeDatabase(m_dataSource.connectionString())),
                    MsgIcon::Warning);
    starttrace::step("database opened");
    WarnIfReadOnly();
    // A set m_upgradeDatabase replaces UpgradeDatabase. Any non-zero result ends start-up after
    // AcceptUpgradeResult has released the connection and told the user why.
    if (!AcceptUpgradeResult(m_upgradeDatabase ? m_upgradeDatabase() : UpgradeDatabase()))
        return false;
    starttrace::step("database version checked");
    // Without the hook no frame is made here, and the show step below runs only if m_pMainWindow
    // is already set.
    if (m_createMainFrame && !m_createMainFrame())
        return false;
    starttrace::step("main frame made");
    // Cleared before show, because CMainFrame::setVisible ignores show requests while m_bStarting
    // is true.
    m_bStarting = false;
    if (m_pMainWindow) {
        // The frame writes Style on close as 2 minimized, 3 maximized or 1 normal. A missing key
        // gives 1, and any other value also gives a normal window.
        switch (Profile::getInt(keys::Settings, keys::Style, 1)) {
        case 2: m_pMainWindow->showMinimized(); break;
        case 3: m_pMainWindow->showMaximized(); break;
        default: m_pMainWindow->show(); break;   // 0 would leave no window to use
        }
        m_pMainWindow->setWindowTitle(LoadString(IDS_TITLE_STOCK));
        starttrace::step("main frame shown");
        if (m_createPopups)
            m_createPopups();
        starttrace::step("popups made");
        m_pMainWindow->activateWindow();
        m_pMainWindow->setFocus();
    }
    // A signal handled during the start leaves no window to wait for.
    if (m_bExitRequested)
        return true;
    // With no company name stored and a wizard hook set, a wizard ended with Finish makes every
    // view reload through the frame.
    if (Profile::getString(keys::Azienda, keys::RagSoc).isEmpty() && m_runCompanyWizard) {
        if (m_runCompanyWizard())
            SendToMainFrame(WM_REFRESH_ALL_VIEWS);
    }
    ReleaseNotesStep();
    return true;
}

bool CMainApp::AcceptUpgradeResult(int result)
{
    // Example: result 2 releases the connection and asks about the newer setup; on Yes it runs
    // m_downloadSetup, or DownloadSetup when that hook is empty. The method still returns false.
    if (result == 0)
        return true;
    // The program never works on a database it could not bring to its own
    // version. A step the server stopped (a statement timeout set for the
    // database) fails the same way every time: its reason is told.
    const QString failed = LastFailure() == DbFailure::Cancelled ? DatabaseFailureText(LoadString(IDS_UPGRADE_FAILED))
                                                                 : LoadString(IDS_UPGRADE_FAILED);
    // Released for every non-zero result, so nothing later runs on a database at the wrong
    // version.
    ReleaseConnection();
    if (result == 2) {
        if (ShowMessage(LoadString(IDS_DATABASE_NEWER), MsgIcon::Question, MsgButtons::YesNo) == IDYES) {
            if (m_downloadSetup)
                m_downloadSetup();
            else
                DownloadSetup();
        }
    } else if (result == upgrade::VersionStopped || result == upgrade::VersionLost) {
        // No upgrade was tried: the next start reads the version again.
        ShowMessage(ReadFailureText(result == upgrade::VersionLost ? DbFailure::ConnectionLost : DbFailure::Cancelled,
                                    QStringLiteral("the version of the database"))
                        + QStringLiteral("; try again later."),
                    MsgIcon::Error);
    } else {
        // upgrade::Busy gets the busy text; 1 and any other code get the upgrade-failed text.
        ShowMessage(result == upgrade::Busy ? LoadString(IDS_DATABASE_BUSY) : failed, MsgIcon::Error);
    }
    return false;
}

int CMainApp::ExitInstance()
{
    if (m_pMainWindow) {
        delete m_pMainWindow;   // the frame saves its placement as it goes
        m_pMainWindow = nullptr;
        m_pMainWnd = nullptr;
    }
    delete m_wndInfoList;   // before the session it reads from
    m_wndInfoList = nullptr;
    // The lock goes last, so another instance can start only after the frame, popup and connection
    // are gone.
    ReleaseConnection();
    if (m_instanceLock)
        m_instanceLock->release();
    return 0;
}

void CMainApp::RequestExit()
{
    // Lets InitInstance return true at once when the exit came during start-up, which skips the
    // wizard and the release notes.
    m_bExitRequested = true;
    // Leaves every event loop, the open dialogs' included.
    QCoreApplication::exit(0);
}

bool CMainApp::CheckScreen()
{
    std::optional<ScreenMode> mode;
    if (m_screenMode) {
        mode = m_screenMode();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Counted in physical pixels: a 1280x720 screen at ratio 1.5 counts as 1920x1080.
        const QSize px = screen->size() * screen->devicePixelRatio();
        mode = ScreenMode{px.width(), px.height(), screen->depth()};
    }
    // No screen mode at all ends start-up without a message.
    if (!mode)
        return false;
    if (mode->width < 800 || mode->height < 600) {
        ShowMessage(LoadString(IDS_LOW_RESOLUTION).arg(mode->width).arg(mode->height), MsgIcon::Error);
        return false;
    }
    if (mode->bitsPerPixel < 16) {
        // Colour count for the message: 8 bits gives 1 << 8 = 256. The shift is kept within 0..62
        // to fit a qlonglong.
        const qlonglong colours = qlonglong(1) << qBound(0, mode->bitsPerPixel, 62);
        ShowMessage(LoadString(IDS_LOW_COLORS).arg(QLocale().toString(colours)), MsgIcon::Error);
        return false;
    }
    return true;
}

void CMainApp::ReleaseNotesStep()
{
    // A missing key reads as 100. Example: seen 541 with kVersion 542 shows the notes and writes
    // 542, so the next start returns at once. Seen 100 writes 542 without showing anything.
    const int seen = Profile::getInt(keys::Settings, keys::LastVerRelNotes, 100);
    if (seen >= kVersion)
        return;
    // 100 or less: a first installation, nothing to tell about.
    if (seen > 100 && m_showReleaseNotes)
        m_showReleaseNotes();
    Profile::writeInt(keys::Settings, keys::LastVerRelNotes, kVersion);
}

bool CMainApp::OpenConnection(connection::OpenReport* report)
{
    return connection::OpenConnection(m_dataSource, m_session, Paths::appDataFolder(), report);
}

void CMainApp::CopyInstallInfo()
{
    // The directory is overwritten whenever the machine value is non-empty and differs. The
    // version only moves upward, so a larger profile number is kept.
    const QString machineDir = MachineSettings::directory();
    const QString profileDir = Profile::getString(keys::Settings, keys::Directory);
    if (!machineDir.isEmpty() && machineDir != profileDir)
        Profile::writeString(keys::Settings, keys::Directory, machineDir);
    const int machineVersion = MachineSettings::version();
    if (machineVersion > Profile::getInt(keys::Application, keys::Versione, 0))
        Profile::writeInt(keys::Application, keys::Versione, machineVersion);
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

void CMainApp::WarnIfReadOnly()
{
    QString readOnly;
    // CanWrite fills readOnly with the reason shown in brackets.
    if (!connection::CanWrite(m_dataSource, m_session, &readOnly))
        ShowMessage(QStringLiteral("Changes cannot be saved: %1 can be read but not written (%2).")
                        .arg(connection::DescribeDatabase(m_dataSource.connectionString()), readOnly),
                    MsgIcon::Warning);
}
