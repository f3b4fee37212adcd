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
    return SendToMainFrame(WM_SET_LIST_COUNT, kind, count);
}
