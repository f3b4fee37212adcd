#pragma once
#include "PaneBase.h"

class QCalendarWidget;

// The diary's pane: a month calendar; picking a day shows it on the day page.
class CCalAppBar : public CPaneBase {
    Q_OBJECT
public:
    explicit CCalAppBar(QWidget* parent = nullptr);
    QWidget* ListControl() const override;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    void OnDayPicked(const QDate& day);
    QCalendarWidget* m_calendar;
};
