/*
 * Keeps the first context made in a file-local pointer so App() reaches it from anywhere;
 * destroying that context closes its connection and clears the pointer. DataDialogGuard counts
 * open data dialogs on that context for as long as it lives.
 */
#include "AppContext.h"
#include "DialogGuard.h"
#include "Messages.h"

namespace {
CAppContext* g_app = nullptr;
}

CAppContext::CAppContext()
{
    if (!g_app)
        g_app = this;
}

CAppContext::~CAppContext()
{
    ReleaseConnection();
    if (g_app == this)
        g_app = nullptr;
}

void CAppContext::ReleaseConnection()
{
    m_session.close();
    m_dataSource.close();
}

CAppContext& App()
{
    Q_ASSERT(g_app);
    return *g_app;
}

bool HasAppContext()
{
    return g_app != nullptr;
}

void CAppContext::RefreshAllViews()
{
    if (m_refreshAllViews)
        m_refreshAllViews();
}

LRESULT SendToMainFrame(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Returns 0 when no main frame has been set.
    return App().m_pMainWnd ? App().m_pMainWnd->SendMessage(msg, wParam, lParam) : 0;
}

DataDialogGuard::DataDialogGuard()
{
    ++App().m_bDialogOpen;
}

DataDialogGuard::~DataDialogGuard()
{
    --App().m_bDialogOpen;
}
