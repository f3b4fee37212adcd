#include "ViewBase.h"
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
    OnFirstLoad();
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
    return SendToMainFrame(WM_SET_LIST_COUNT, kind, count);
}
