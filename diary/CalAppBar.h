#pragma once
#include "PaneBase.h"
#include <QtCore/QDate>
#include <utility>

class QCalendarWidget;
class QLabel;

// The diary's pane: a month calendar; picking a day shows it on the day page,
// and the days on which an entry starts are bold.
class CCalAppBar : public CPaneBase {
    Q_OBJECT
public:
    explicit CCalAppBar(QWidget* parent = nullptr);
    QWidget* ListControl() const override;
    QCalendarWidget* calendar() const { return m_calendar; }

    // The first and last day the calendar shows, partly shown weeks included.
    std::pair<QDate, QDate> displayedRange() const;
    // Reads which displayed days hold the start of an entry and shows them
    // bold. A read that fails marks none and says so under the calendar.
    void OnGetDayState();
    // What the pane says in place of the marks it could not read; empty when read.
    QString unreadText() const;

private:
    void OnDayPicked(const QDate& day);
    QCalendarWidget* m_calendar;
    QLabel* m_unread;
};
