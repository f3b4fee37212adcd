/*
 * Holds the shown day's entries, selection and working hours, reads and writes entry rows through
 * a Session, and maps times and entries to page pixels. LoadDay has to run first: it sets m_shown,
 * refills m_entries and sets the working hours, and GetAppuntamentoRect, hitEntry, rowTimes,
 * allDayTimes and proposedTimes all read those. Times are DateTime values counted in days, so one
 * second is 1/86400. The Easter date is cached per year and worked out again only when the shown
 * year changes.
 */
#include "DiaryDay.h"
#include "TableRecords.h"
#include <cmath>

namespace {
// Half a second in DateTime's day units: the margin for comparing a stored time with the day's
// first and last second.
constexpr double kHalfSecond = 0.5 / 86400.0;

DateTime at(const QDate& d, int secondsAfterMidnight)
{
    // Seconds become a fraction of a day, as DateTime counts: 1800 gives 1800/86400 days, half an
    // hour.
    return DateTime::fromDate(d).addDays(secondsAfterMidnight / 86400.0);
}
}

DiaryDay::DiaryDay(const DateTime& now) : m_shown(now)
{
    // An invalid now leaves the year at -1, so the first LoadDay works the date out.
    if (now.isValid()) {
        m_easterYear = now.year();
        m_easter = ComputeEaster(m_easterYear);
        ++m_easterComputations;
    }
}

QDate DiaryDay::ComputeEaster(int y)
{
    // Integer arithmetic on the year alone. For 2024: g=10, c=20, h=4, i=4, j=1, l=3, month
    // 3+43/44=3, day 3+28-0=31, so 31 March; any l of 4 or more gives April, day l-3.
    const int g = y % 19;
    const int c = y / 100;
    const int h = (c - c / 4 - (8 * c + 13) / 25 + 19 * g + 15) % 30;
    const int i = h - (h / 28) * (1 - (29 / (h + 1)) * ((21 - g) / 11));
    const int j = (y + y / 4 + i + 2 - c + c / 4) % 7;
    const int l = i - j;
    const int month = 3 + (l + 40) / 44;
    const int day = l + 28 - 31 * (month / 4);
    return QDate(y, month, day);
}

Fetched<std::size_t> DiaryDay::LoadDay(const Session& s, const DateTime& date)
{
    m_shown = date;
    const QDate day = date.date();
    // Recomputed only when the year differs from the cached one, so paging through one year costs
    // one computation, as easterComputations counts.
    if (day.year() != m_easterYear) {
        m_easterYear = day.year();
        m_easter = ComputeEaster(m_easterYear);
        ++m_easterComputations;
    }
    // Cleared before the read, so a failed read leaves the day empty, not showing the previous
    // day's entries.
    m_entries.clear();
    // Days 6 and 7 are Saturday and Sunday and get no working hours; other days 9:00 to 18:00 with
    // a break from 13:00 to 14:00.
    if (day.dayOfWeek() >= 6) {
        workStart = workEnd = breakStart = breakEnd = std::nullopt;
    } else {
        workStart = QTime(9, 0);
        workEnd = QTime(18, 0);
        breakStart = QTime(13, 0);
        breakEnd = QTime(14, 0);
    }
    const DateTime dayStart = DateTime::fromDate(day);
    const DateTime dayEnd = DateTime::fromDate(day, QTime(23, 59, 59));

    bool found = false;
    std::vector<CAppuntamento> entries;
    Command c(s);
    // Every entry that touches the day, so one crossing midnight is shown on
    // each day it covers.
    if (!c.open(QStringLiteral("SELECT IDScadenza, DataInit, DataEnd, Oggetto, Descrizione, Tipo "
                               "FROM Scadenze WHERE DataInit <= ? AND DataEnd >= ?"),
                {dayEnd, dayStart}))
        return c.error();
    // Columns are numbered from 1 in the SELECT's order; a row without a valid start, a valid end
    // or a subject is left off the page.
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        const int key = c.intValue(1).value_or(0);
        if (key == selectedKey)
            found = true;
        const DateTime start = c.dateValue(2), end = c.dateValue(3);
        const auto subject = c.textValue(4);
        if (!start.isValid() || !end.isValid() || !subject)
            continue;
        entries.push_back({start, end, *subject, c.textValue(5).value_or(QString()), key, c.intValue(6).value_or(0)});
    }
    // A read that failed says nothing of the selected entry: it is kept for
    // the read made again after a server restart.
    if (c.failed())
        return c.error();
    // A complete read that no longer holds the selected key drops the selection.
    if (!found)
        selectedKey = -1;
    m_entries = std::move(entries);
    return m_entries.size();
}

Fetched<std::optional<CAppuntamento>> DiaryDay::ReadEntry(const Session& s, int key)
{
    CScadenzeAccessor r;
    r.m_keyParam = key;
    if (FAILED(r.OpenRowset(s)))
        return Fetched<std::optional<CAppuntamento>>::failedNow();
    const HRESULT hr = r.MoveFirst();
    if (FAILED(hr))
        return Fetched<std::optional<CAppuntamento>>::failedNow();
    // A success code other than S_OK, such as no row for the key, means the entry is gone: an
    // empty optional, not a failure.
    if (hr != S_OK)
        return std::optional<CAppuntamento>();
    CAppuntamento a;
    a.key = key;
    // Null columns become an invalid date, empty text or type 0.
    a.start = r.m_DataInit.valueOr(DateTime::invalid());
    a.end = r.m_DataEnd.valueOr(DateTime::invalid());
    a.subject = r.m_Oggetto.valueOr({});
    a.description = r.m_Descrizione.valueOr({});
    a.type = r.m_Tipo.valueOr(0);
    return std::optional<CAppuntamento>(a);
}

Fetched<std::vector<QDate>> DiaryDay::ReadStartDays(const Session& s, const QDate& from, const QDate& to)
{
    CScadenzeRangeAccessor r;
    r.m_dataInit = DateTime::fromDate(from);
    r.m_dataEnd = DateTime::fromDate(to, QTime(23, 59, 59));
    if (FAILED(r.OpenRowset(s)))
        return Fetched<std::vector<QDate>>::failedNow();
    std::vector<QDate> days;
    HRESULT hr = r.MoveFirst();
    // Stops at the first code other than S_OK; only a failure code then discards the days
    // gathered. A day appears once for each entry starting on it.
    for (; hr == S_OK; hr = r.MoveNext())
        if (!r.m_DataInit.isNull())
            days.push_back(r.m_DataInit.value.date());
    if (FAILED(hr))
        return Fetched<std::vector<QDate>>::failedNow();
    return days;
}

DiaryDay::Write DiaryDay::UpdateEntry(const Session& s, const CAppuntamento& a)
{
    // One statement whose count of rows tells a row deleted meanwhile: a read
    // first would leave a moment for the delete between it and the write.
    Command c(s);
    if (!c.execute(QStringLiteral("UPDATE Scadenze SET DataInit = ?, DataEnd = ?, Oggetto = ?, Descrizione = ?, "
                                  "Tipo = ? WHERE IDScadenza = ?"),
                   {a.start, a.end, a.subject, a.description, a.type, a.key}))
        return Write::Failed;
    // Zero rows changed means no row holds the key.
    return c.rowsAffected() > 0 ? Write::Stored : Write::Gone;
}

bool DiaryDay::replaceEntry(const CAppuntamento& a)
{
    // Only the first entry with the key is replaced, and false leaves the page as it was.
    for (auto& e : m_entries)
        if (e.key == a.key) {
            e = a;
            return true;
        }
    return false;
}

bool DiaryDay::removeEntry(int key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->key == key) {
            m_entries.erase(it);
            return true;
        }
    return false;
}

const CAppuntamento* DiaryDay::entry(int key) const
{
    for (const auto& e : m_entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

int DiaryDay::yOnPage(const QTime& t)
{
    // 40 px an hour and 2/3 px a minute, so a half-hour row is 20 px; each term is truncated
    // alone, and seconds stay below 90, so they add 0. 9:45 gives 80+360+30 = 470.
    return kGridTop + 40 * t.hour() + int(std::trunc(t.minute() * 2.0 / 3.0)) + int(std::trunc(t.second() / 90.0));
}

int DiaryDay::yForEntry(const QTime& t)
{
    // Seconds and minutes are summed before truncating, so seconds can move an entry by a pixel:
    // 0:01:59 gives 0.656+0.667, 1.32, y 81, where yOnPage gives 80.
    const float a = float(t.second() * 0.011111111);
    const float b = float(t.minute() * 0.6666667);
    return kGridTop + 40 * t.hour() + int(std::trunc(double(a) + double(b)));
}

DiaryDay::EntryBox DiaryDay::GetAppuntamentoRect(int key, const DateTime& s, const DateTime& e, int right,
                                                 int scroll) const
{
    const double dayStart = DateTime::fromDate(m_shown.date()).value();
    const double dayEnd = DateTime::fromDate(m_shown.date(), QTime(23, 59, 59)).value();
    const auto allDay = [&](const DateTime& x, const DateTime& y) {
        return x.value() <= dayStart + kHalfSecond && y.value() >= dayEnd - kHalfSecond;
    };
    // nA counts all-day entries and nO the timed ones overlapping the asked span, the asked entry
    // included; p and pA become its place among each, in list order.
    int nA = 0, nO = 0, p = 0, pA = 0;
    for (const auto& a : m_entries) {
        if (allDay(a.start, a.end))
            ++nA;
        else if (a.key == key || (s.value() <= a.end.value() && e.value() >= a.start.value()))
            ++nO;
        if (a.key == key) {
            p = nO - 1;
            pA = nA - 1;
        }
    }
    EntryBox b;
    if (allDay(s, e)) {
        b.allDay = true;
        // Tied to the scroll position, so the all-day band stays put in the window while the grid
        // scrolls.
        b.top = scroll + 48;
        b.bottom = scroll + 73;
        if (nA < 2) {
            b.left = kGridLeft;
            b.right = right - 10;
        } else {
            // The band is shared: right=770 and nA=3 give t≈233.3; the second (pA=1) spans 293 to
            // 526, less a 5 px gap, 521; the last keeps its full width.
            const double t = double(right - 70) / nA;
            b.left = kGridLeft + int(std::trunc(t * pA));
            b.right = b.left + int(std::trunc(t));
            if (pA != nA - 1)
                b.right -= 5;
        }
        return b;
    }
    if (s.date() == e.date()) {
        b.top = yForEntry(s.time());
        b.bottom = yForEntry(e.time());
    } else {
        // An entry crossing midnight starts at the grid top if it began by the day's start, and
        // runs down to 1040 if it goes on past the day's end.
        b.top = s.value() <= dayStart + kHalfSecond ? kGridTop : yForEntry(s.time());
        b.bottom = e.value() >= dayEnd - kHalfSecond ? 1040 : yForEntry(e.time());
    }
    // right=770, nO=2, p=1: w=350, left 410 and then 420 after the 10 px shift, right 760. The max
    // calls cover nO of 0 and p of -1 when the key is not on the page.
    const int w = (right - 70) / std::max(1, nO);
    b.left = kGridLeft + w * std::max(0, p);
    b.right = b.left + w;
    if (p > 0)
        b.left += 10;
    return b;
}

const CAppuntamento* DiaryDay::hitEntry(int x, int docY, int right, int scroll) const
{
    // Entries are tried in list order, and the first box holding the point wins; scroll puts the
    // all-day band in document coordinates, like docY.
    for (const auto& a : m_entries) {
        EntryBox b = GetAppuntamentoRect(a.key, a.start, a.end, right, scroll);
        // An entry that ends where it starts on this day (the last half hour of
        // the day before, seen the next day) still needs something to click.
        if (b.bottom <= b.top)
            b.bottom = b.top + 30;
        if (b.contains(x, docY))
            return &a;
    }
    return nullptr;
}

int DiaryDay::HitTestRow(int x, int docY, int right) const
{
    // Row r covers y 80+20r to 99+20r; docY 125 gives row 2. A point left of the grid or beyond it
    // gives -1.
    for (int r = 0; r < kRows; ++r)
        if (GetRowRect(r, right).contains(x, docY) && x < right)
            return r;
    return -1;
}

QRect DiaryDay::GetRowRect(int row, int right)
{
    return QRect(QPoint(kGridLeft, kGridTop + kRowHeight * row), QPoint(right - 1, kGridTop + kRowHeight * row + 19));
}

std::pair<DateTime, DateTime> DiaryDay::rowTimes(int row) const
{
    // Row r starts r half hours after midnight: row 19 is 9:30 to 10:00.
    const DateTime start = at(m_shown.date(), row * 1800);
    return {start, start.addDays(1800 / 86400.0)};
}

std::pair<DateTime, DateTime> DiaryDay::allDayTimes() const
{
    // The same bounds the all-day test in GetAppuntamentoRect accepts, so an entry made with them
    // draws in the all-day band.
    return {DateTime::fromDate(m_shown.date()), DateTime::fromDate(m_shown.date(), QTime(23, 59, 59))};
}

std::optional<std::pair<DateTime, DateTime>> DiaryDay::proposedTimes(const QTime& now) const
{
    DateTime start, end;
    if (anchorRow < 0) {
        // From 23:30 on, the proposal is the first half hour of the day after the shown one;
        // otherwise it is the current half hour: 10:47 gives 10:30 to 11:00.
        if (now.hour() == 23 && now.minute() >= 30) {
            start = DateTime::fromDate(m_shown.date().addDays(1));
        } else {
            start = at(m_shown.date(), now.hour() * 3600 + (now.minute() < 30 ? 0 : 1800));
        }
        end = start.addDays(1800 / 86400.0);
    } else {
        // The rows count in either order: anchor 20 and current 18 give 9:00 to 10:30; no current
        // row means the anchor row alone.
        const int a = anchorRow, c = currentRow < 0 ? anchorRow : currentRow;
        const int lo = std::min(a, c), hi = std::max(a, c);
        start = at(m_shown.date(), lo * 1800);
        end = at(m_shown.date(), hi * 1800 + 1800);
    }
    // An invalid shown date gives invalid times, and so nothing.
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    return std::make_pair(start, end);
}
