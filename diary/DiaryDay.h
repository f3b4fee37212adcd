#pragma once
#include "Database.h"
#include "DateTime.h"
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <optional>
#include <utility>
#include <vector>

// One diary entry of the shown day.
struct CAppuntamento {
    DateTime start;
    DateTime end;
    QString subject;
    QString description;
    int key = 0;
    int type = 0;   // 0 appointment, 1 deadline, 2 payment
};

// The day page without its window: the shown day, its entries, the working
// hours, the selections, and where everything lies on the page (pixels; y is a
// document coordinate and s the vertical scroll position).
class DiaryDay {
public:
    static constexpr int kRows = 48;
    static constexpr int kGridTop = 80;
    static constexpr int kRowHeight = 20;
    static constexpr int kGridLeft = 60;
    static constexpr int kPageHeight = 1037;

    explicit DiaryDay(const DateTime& now = DateTime::currentDateTime());

    // Loads every entry that covers any part of the day, also one that starts
    // on an earlier day or ends on a later one: how many the day shows, or
    // what the read met (the day then shows nothing, never some of its
    // entries, and the selected entry stays selected).
    Fetched<std::size_t> LoadDay(const Session& s, const DateTime& date);
    // One stored entry (an empty date invalid); nothing when another user
    // deleted it.
    static Fetched<std::optional<CAppuntamento>> ReadEntry(const Session& s, int key);
    // The start day of each entry that lies within `from` to `to`.
    static Fetched<std::vector<QDate>> ReadStartDays(const Session& s, const QDate& from, const QDate& to);
    void AddAppuntamento(const CAppuntamento& a) { m_entries.push_back(a); }
    bool replaceEntry(const CAppuntamento& a);   // by key; false when not on the page
    bool removeEntry(int key);                   // the first with the key

    static QDate ComputeEaster(int year);

    // What writing an edited entry over its stored row came to. Gone:
    // another user deleted it meanwhile, and nothing was written. Failed:
    // the database refused (LastFailure tells why).
    enum class Write { Stored, Gone, Failed };
    static Write UpdateEntry(const Session& s, const CAppuntamento& a);

    const std::vector<CAppuntamento>& entries() const { return m_entries; }
    const CAppuntamento* entry(int key) const;
    DateTime shownDate() const { return m_shown; }
    QDate easter() const { return m_easter; }
    int easterYear() const { return m_easterYear; }
    int easterComputations() const { return m_easterComputations; }

    // Working hours of the shown day; empty on Saturdays and Sundays.
    std::optional<QTime> workStart, workEnd, breakStart, breakEnd;

    int selectedKey = -1;
    int anchorRow = -1;
    int currentRow = -1;
    bool dragging = false;
    bool allDaySelected = false;
    bool firstPaintDone = false;

    // Page geometry.
    static int yOnPage(const QTime& t);     // working hours, current-time marker
    static int yForEntry(const QTime& t);   // entries
    struct EntryBox {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool allDay = false;
        bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };
    EntryBox GetAppuntamentoRect(int key, const DateTime& start, const DateTime& end, int clientRight,
                                 int scroll) const;
    // The entry under a document point, for clicks; nullptr when none.
    const CAppuntamento* hitEntry(int x, int docY, int clientRight, int scroll) const;
    int HitTestRow(int x, int docY, int clientRight) const;
    static QRect GetRowRect(int row, int clientRight);

    // The start and end a new entry gets: the selected rows, or the half hour
    // now. Nothing when a date would be invalid.
    std::optional<std::pair<DateTime, DateTime>> proposedTimes(const QTime& now) const;
    std::pair<DateTime, DateTime> rowTimes(int row) const;
    std::pair<DateTime, DateTime> allDayTimes() const;

private:
    DateTime m_shown;
    int m_easterYear = -1;
    QDate m_easter;
    int m_easterComputations = 0;
    std::vector<CAppuntamento> m_entries;
};
