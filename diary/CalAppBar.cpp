#include "CalAppBar.h"
#include "AppContext.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "TableRecords.h"
#include "ViewBase.h"
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>

CCalAppBar::CCalAppBar(QWidget* parent)
    : CPaneBase(QStringLiteral("Calendar"), keys::CalAppBar, parent), m_calendar(new QCalendarWidget(this))
{
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setWidget(m_calendar);
    // Every change of the selected day counts: a click, the arrow keys, or
    // the month buttons moving the selection along.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { OnDayPicked(m_calendar->selectedDate()); });
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this] { OnGetDayState(); });
    OnGetDayState();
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

std::pair<QDate, QDate> CCalAppBar::displayedRange() const
{
    // Six weeks; a month that starts on the first weekday shows the week before it too.
    const QDate first(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    int offset = (first.dayOfWeek() - int(m_calendar->firstDayOfWeek()) + 7) % 7;
    if (offset == 0)
        offset = 7;
    const QDate start = first.addDays(-offset);
    return {start, start.addDays(41)};
}

void CCalAppBar::OnGetDayState()
{
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());   // clears every day
    const auto [from, to] = displayedRange();
    CScadenzeRangeAccessor r;
    r.m_dataInit = DateTime::fromDate(from);
    r.m_dataEnd = DateTime::fromDate(to, QTime(23, 59, 59));
    const Session& s = App().m_session;
    if (!ReadAgainOnLostConnection(s, [&] { return SUCCEEDED(r.OpenRowset(s)); }))
        return;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (HRESULT hr = r.MoveFirst(); hr == S_OK; hr = r.MoveNext())
        if (!r.m_DataInit.isNull())
            m_calendar->setDateTextFormat(r.m_DataInit.value.date(), bold);
    r.Close();
}
