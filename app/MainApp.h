#pragma once
#include "Database.h"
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
    void MigrateData();
    bool BackupToFile(const QString& path);
    static QString UpgradeBackupPath();
    void OnBackupDati();
    // Replaces the setup download offered at start (tests).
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
};

extern CMainApp theApp;
