#pragma once
#include "ViewBase.h"
#include <QtCore/QDate>

class QLabel;

// The diary's day page, view 5 of the main frame.
class CAgendaView : public CViewBase {
    Q_OBJECT
public:
    explicit CAgendaView(QWidget* parent = nullptr);
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;

    // Shows the day's page.
    void LoadDay(const QDate& day);
    QDate shownDay() const { return m_day; }
    int loadCount() const { return m_nLoads; }

private:
    QLabel* m_dayLabel;
    QDate m_day;
    int m_nLoads = 0;
};
