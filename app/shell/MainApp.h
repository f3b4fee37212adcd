#pragma once
#include "AppContext.h"
#include "CmdUI.h"
#include "ReaderSettings.h"
#include "Upgrade.h"
#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace connection { struct OpenReport; }
class InstanceLock;
class QWidget;

// The display as the start-up check sees it.
struct ScreenMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// The application object: start-up and shut-down, the application's own
// commands and the hooks the rest of the shell connects. What views and
// dialogs see of it is its CAppContext.
class CMainApp : public CAppContext {
public:
    CMainApp();
    ~CMainApp();

    // Start-up up to an open database; false after telling the user why.
    bool InitInstance();
    // Opens the database for this run (see connection::OpenConnection).
    bool OpenConnection(connection::OpenReport* report = nullptr);
    // Copies the install folder and version from the machine-wide settings
    // into the profile.
    void CopyInstallInfo();

    // Schema upgrade to the current version: 0 done, 1 error, 2 newer than the
    // program, 3 locked by another program (upgrade::Result).
    int UpgradeDatabase();
    // Acts on an upgrade result: true for 0; otherwise releases the connection,
    // says why (and offers the update for a newer database) and returns false.
    bool AcceptUpgradeResult(int result);
    // Warns when the open database can be read but not written.
    void WarnIfReadOnly();
    void MigrateData();
    upgrade::BackupResult BackupToFile(const QString& path);
    static QString UpgradeBackupPath();
    void OnBackupDati();
    // Online services: the update command, the comments command and the setup
    // download (true when the installer was started; the caller then ends
    // the program).
    void OnAggiornamento();
    void OnCommenti();
    bool DownloadSetup();

    // The program's own version (compared with the release notes seen and
    // the maker's latest version).
    static constexpr int kVersion = 542;

    // Shut-down: popups, database, the single-instance lock.
    int ExitInstance();
    // Ends the run as File -> Exit does, from wherever the user is (an open
    // dialog ends as cancelled); main() then runs ExitInstance.
    void RequestExit();
    bool m_bExitRequested = false;
    // The screen check of start-up; false after telling the user why.
    bool CheckScreen();
    // Shows the release notes once after an update; records the version seen.
    void ReleaseNotesStep();

    // Start-up steps that other parts of the program supply. Each may stay
    // empty: start-up then skips it.
    std::function<bool()> m_createMainFrame;     // creates the frame hidden; false ends the start
    std::function<int()> m_upgradeDatabase;      // upgrade::Result; default UpgradeDatabase()
    std::function<bool()> m_downloadSetup;       // replaces DownloadSetup() (tests)
    std::function<bool()> m_runCompanyWizard;    // true when the wizard ended with Finish
    std::function<void()> m_showReleaseNotes;
    std::function<void()> m_createPopups;        // the quick-info and news popups, hidden
    std::function<void(QWidget*)> m_showSplash;  // the splash over the frame being created
    std::function<std::optional<ScreenMode>()> m_screenMode;   // the primary screen by default
    // Online services, run by the frame's timers.
    std::function<void()> m_runUpdateCheck;      // replaces online::runSilentUpdateCheck (tests)
    std::function<void()> m_startNewsFetch;      // starts the news fetch in the background
    // The units-of-measure editor, run inside the frame's transaction; true for OK.
    std::function<bool(Session&)> m_runUnitsDialog;
    // Commands of the application object, by command id; the ribbon enables
    // a command once something handles it.
    std::map<int, AppCommand> m_commands;

    // The single-instance lock; its file can be moved for tests.
    std::unique_ptr<InstanceLock> m_instanceLock;

    // The visual style, 205 to 219 (ApplicationLook).
    int m_nAppLook = 215;

    // ---- Application commands (AppCommands.cpp) ----
    void OnAppAbout();
    void OnViewFacebook();
    void OnViewGoogle();
    void OnViewTwitter();
    void OnViewForum();
    void OnViewWeb();
    void OnManuale();
    void OnViewLettore();
    void OnViewDataz();
    // Lets the user choose the connection, re-opens the application's
    // connection from MyConnection, upgrades it and reloads every view.
    void OnConnData();

    // Hooks the other parts of the program connect. Each has a safe default.
    // Runs the reader dialog on the settings; true when it ended with OK.
    std::function<bool(ReaderSettings&)> m_runReaderDialog;
    // Runs the company-data sheet; true when it ended with OK.
    std::function<bool()> m_runCompanyData;
    // Ends the program with an exit code (default: leaves the event loop).
    std::function<void(int)> m_exitProgram;
};

extern CMainApp theApp;
