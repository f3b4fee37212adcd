#pragma once
#include "Database.h"
#include <functional>
#include <vector>

class CInfoPopup;
class CMsgTarget;
class QWidget;

// What views, panes and dialogs need of the running application: the one
// session every command is opened on, the application-wide flags, the row
// counts of the lists and the way to the main frame. The shell's application
// object is one of these and fills it in at start-up; nothing here knows the
// shell.
class CAppContext {
public:
    // The first context made is the one App() returns; a program has one.
    CAppContext();
    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Closes the session, then the data source.
    void ReleaseConnection();
    // Every view reloads its list (after the company data or the connection changed).
    void RefreshAllViews();

    DataSource m_dataSource;
    Session m_session;

    // The number of data dialogs open (DataDialogGuard); the update check
    // waits while any is.
    int m_bDialogOpen = 0;
    // Set once a test of the internet connection succeeded.
    bool m_bInternet = false;
    // Until start-up has finished the frame stays hidden and the lists ignore
    // selection changes.
    bool m_bStarting = true;
    // IDArticolo of the row last selected in the items list.
    int m_nCurArticolo = 0;
    // Row count per view, in ribbon-category order.
    std::vector<int> m_arrListCount = std::vector<int>(6, 0);

    // The main window and its message interface, set by the frame;
    // SendToMainFrame (Messages.h) goes through m_pMainWnd.
    QWidget* m_pMainWindow = nullptr;
    CMsgTarget* m_pMainWnd = nullptr;
    // Set by the main frame; until it exists there is nothing to reload.
    std::function<void()> m_refreshAllViews;
    // The item quick-info popup; null until the item tools create it.
    CInfoPopup* m_wndInfoList = nullptr;
};

// The running application's context.
CAppContext& App();
bool HasAppContext();
