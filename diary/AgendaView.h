#pragma once
#include "AppDialog.h"
#include "DiaryDay.h"
#include "ViewBase.h"
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <functional>

class QPainter;
class QScrollBar;

// The diary's day page, view 5 of the main frame: 48 half-hour rows under a
// header with the date, the day line and the all-day band.
class CAgendaView : public CViewBase {
    Q_OBJECT
public:
    explicit CAgendaView(QWidget* parent = nullptr);
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;

    // Shows the day's page, read afresh from the database.
    void LoadDay(const QDate& day);
    QDate shownDay() const { return m_day.shownDate().date(); }
    int loadCount() const { return m_nLoads; }
    // What the page says in place of the day it could not read; empty when read.
    QString unreadText() const { return m_unread; }
    const DiaryDay& day() const { return m_day; }
    DiaryDay& day() { return m_day; }

    void OnNewScadenza();
    void OnOpenScadenza();
    void OnDelScadenza();

    // The page: its widget (mouse input), its scroll position and the drawing.
    QWidget* page() const { return m_page; }
    int scrollPos() const;
    void setScrollPos(int pos);
    int scrollLimit() const;
    void paintPage(QPainter& p, int right, int bottom);

    // Mouse and keys in page-widget coordinates (the page widget forwards here).
    void mousePressAt(int x, int y);
    void mouseMoveAt(int x, int y);
    void mouseReleaseAt(int x, int y);
    void mouseDoubleClickAt(int x, int y);
    bool keyDown(int key);

    // Runs the appointment dialog (true for Save); tests answer in place of
    // the user, and answer again when a Save was refused for a reason that
    // passes.
    static std::function<bool(CAppDialog&)> s_runDialog;
    // The current moment; tests pin it.
    static std::function<QDateTime()> s_now;

protected:
    void OnFirstLoad() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadDay(const DateTime& date);
    void repaintPage();
    void refreshCalendar();
    int clientRight() const;
    int clientHeight() const;
    void firstPaint();
    // The entry dialog for a new entry; on Save the entry is written and shown.
    void newEntry(const DateTime& start, const DateTime& end);
    // Scrolls the page so that an entry of the shown day is in sight.
    void scrollToEntry(const CAppuntamento& a);
    // Writes an entry; a failure is told, and it tells whether Save may be
    // pressed again (a refusal that passes).
    CAppDialog::Stored insertEntry(CAppuntamento& a);
    CAppDialog::Stored updateEntry(const CAppuntamento& a);
    // Runs the entry dialog on `a`; its Save writes `edited` through `store`
    // while the dialog is up, which stays open after a refusal that passes.
    enum class Edit { Saved, Failed, Cancelled };
    Edit editEntry(const CAppuntamento& a, CAppuntamento& edited,
                   const std::function<CAppDialog::Stored(CAppuntamento&)>& store);
    void drawEntries(QPainter& p, int right, int s);

    DiaryDay m_day;
    QWidget* m_page;
    QScrollBar* m_scroll;
    int m_nLoads = 0;
    QString m_unread;
};
