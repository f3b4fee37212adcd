#include "ViewBase.h"
#include "StartTrace.h"
#include "AppContext.h"
#include <QtWidgets/QWidget>

CViewBase::CViewBase(QWidget* parent) : QWidget(parent) {}

LRESULT CViewBase::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return OnMessage(msg, wParam, lParam);
}

LRESULT CViewBase::OnMessage(unsigned, WPARAM, LPARAM)
{
    return 0;
}

void CViewBase::EnsureLoaded()
{
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    starttrace::step(qPrintable(QStringLiteral("first load of %1").arg(metaObject()->className())));
    OnFirstLoad();
    // A list read whole passes every page of its table through SQLite's
    // cache, and leaves the read's buffers free: both go back to the system.
    ReleaseSpareMemory(App().m_session);
    starttrace::step(qPrintable(QStringLiteral("first load of %1 done").arg(metaObject()->className())));
}

void CViewBase::showEvent(QShowEvent* event)
{
    EnsureLoaded();
    QWidget::showEvent(event);
}

void CViewBase::SetFrameTitle(const QString& title)
{
    if (QWidget* frame = App().m_pMainWindow ? App().m_pMainWindow : window())
        frame->setWindowTitle(title);
}

LRESULT CViewBase::ReportListCount(int kind, int count)
{
    // The status bar speaks of the view on show: a view reloading behind
    // another (after the company data or a dialog) keeps its count to itself.
    if (isHidden())
        return 0;
    return SendToMainFrame(WM_SET_LIST_COUNT, kind, m_bListUnread ? kUnknownListCount : count);
}
