#include "AgendaView.h"
#include "CommandIds.h"
#include <QtCore/QLocale>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

CAgendaView::CAgendaView(QWidget* parent) : CViewBase(parent), m_dayLabel(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_dayLabel);
    layout->addStretch(1);
    QFont f = m_dayLabel->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    m_dayLabel->setFont(f);
    LoadDay(QDate::currentDate());
}

void CAgendaView::LoadDay(const QDate& day)
{
    ++m_nLoads;
    m_day = day;
    m_dayLabel->setText(QLocale().toString(day, QLocale::LongFormat));
}

LRESULT CAgendaView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        SetFrameTitle(QStringLiteral("Diary - Vorna"));
        return 1;
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_AGENDA, 0);
    case WM_REFRESH_ALL_VIEWS:
        LoadDay(m_day);
        return 1;
    case WM_CALENDAR_DATE: {
        const auto* day = reinterpret_cast<const QDate*>(lParam);
        if (!day || !day->isValid())
            return 0;
        LoadDay(*day);
        return 1;
    }
    default:
        return CViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CAgendaView::OnCommand(int id)
{
    if (id == ID_UPDATE) {
        LoadDay(m_day);
        return true;
    }
    return false;
}

void CAgendaView::OnUpdateCommand(CCmdUI& cmd)
{
    if (cmd.id == ID_UPDATE)
        cmd.Enable(true);
}
