#include "CalAppBar.h"
#include "ProfileKeys.h"
#include "ViewBase.h"
#include <QtWidgets/QCalendarWidget>

CCalAppBar::CCalAppBar(QWidget* parent)
    : CPaneBase(QStringLiteral("Calendar"), keys::CalAppBar, parent), m_calendar(new QCalendarWidget(this))
{
    m_calendar->setGridVisible(true);
    setWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &CCalAppBar::OnDayPicked);
    connect(m_calendar, &QCalendarWidget::activated, this, &CCalAppBar::OnDayPicked);
}

QWidget* CCalAppBar::ListControl() const
{
    return m_calendar;
}

void CCalAppBar::OnDayPicked(const QDate& day)
{
    if (m_pTargetView)
        m_pTargetView->SendMessage(WM_CALENDAR_DATE, 0, reinterpret_cast<LPARAM>(&day));
}
