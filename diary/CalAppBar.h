#pragma once
#include "PaneBase.h"
#include <QtCore/QDate>
#include <utility>

class QCalendarWidget;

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
    // Reads which displayed days hold the start of an entry and shows them bold.
    void OnGetDayState();

private:
    void OnDayPicked(const QDate& day);
    QCalendarWidget* m_calendar;
};
