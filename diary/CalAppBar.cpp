#include "CalAppBar.h"
#include "AppContext.h"
#include "DiaryDay.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "ViewBase.h"
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

CCalAppBar::CCalAppBar(QWidget* parent)
    : CPaneBase(QStringLiteral("Calendar"), keys::CalAppBar, parent), m_calendar(new QCalendarWidget),
      m_unread(new QLabel)
{
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Under the calendar, only while its marks could not be read: days
    // without a mark would read as days without an entry.
    m_unread->setWordWrap(true);
    m_unread->hide();
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    layout->addWidget(m_unread);
    layout->addStretch();
    setWidget(content);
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
    m_unread->clear();
    m_unread->hide();
    const Session& s = App().m_session;
    if (!s.isOpen())
        return;
    const auto [from, to] = displayedRange();
    const Fetched<std::vector<QDate>> days =
        ReadAgainOnLostConnection(s, [&] { return DiaryDay::ReadStartDays(s, from, to); });
    if (days.failed()) {
        m_unread->setText(days.error().readText(QStringLiteral("the days of the diary's entries")));
        m_unread->show();
        return;
    }
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (const QDate& day : *days)
        m_calendar->setDateTextFormat(day, bold);
}

QString CCalAppBar::unreadText() const
{
    return m_unread->text();
}
