#pragma once
#include "Database.h"
#include "ReaderSettings.h"
#include <QtCore/QString>
#include <functional>

// The application object: owns the one data source and session that every
// view and dialog opens its commands on.
class CMainApp {
public:
    CMainApp();
    ~CMainApp();

    // Start-up up to an open database; false after telling the user why.
    bool InitInstance();
    // Opens the database for this run (see connection::OpenConnection).
    bool OpenConnection();
    // Copies the install folder and version from the machine-wide settings
    // into the profile.
    void CopyInstallInfo();
    void ReleaseConnection();

    // Schema upgrade to the current version: 0 done, 1 error, 2 newer than the program.
    int UpgradeDatabase();
    // Acts on an upgrade result: true for 0; otherwise releases the connection,
    // says why (and offers the update for a newer database) and returns false.
    bool AcceptUpgradeResult(int result);
    void MigrateData();
    bool BackupToFile(const QString& path);
    static QString UpgradeBackupPath();
    void OnBackupDati();
    // Replaces the setup download offered for a newer database (tests).
    std::function<void()> m_downloadSetup;
    // Every view reloads its list (after the company data or the connection changed).
    void RefreshAllViews();

    // Online services: the update command, the comments command and the setup
    // download (true when the installer was started; the caller then ends
    // the program).
    void OnAggiornamento();
    void OnCommenti();
    bool DownloadSetup();

    // Set by the main frame; until it exists there is nothing to reload.
    std::function<void()> m_refreshAllViews;

    DataSource m_dataSource;
    Session m_session;

    bool m_bInternet = false;
    // Set while a data dialog is open; the silent update check waits then.
    bool m_bDialogOpen = false;
    bool m_bStarting = true;
    int m_nCurArticolo = 0;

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
    // The schema upgrade of the re-opened database: 0 up to date, 1 error,
    // 2 the database is newer than the program. Default: UpgradeDatabase().
    std::function<int()> m_upgradeDatabase;
    // Runs the reader dialog on the settings; true when it ended with OK.
    std::function<bool(ReaderSettings&)> m_runReaderDialog;
    // Runs the company-data sheet; true when it ended with OK.
    std::function<bool()> m_runCompanyData;
    // Ends the program with an exit code (default: leaves the event loop).
    std::function<void(int)> m_exitProgram;
};

extern CMainApp theApp;
