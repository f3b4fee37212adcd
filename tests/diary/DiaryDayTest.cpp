/*
 * Tests DiaryDay: Easter dates, the boxes of entries on the day page, the times proposed from
 * selected half-hour rows or from a clock time, and row hit-testing and page positions.
 * DiaryLoadTest runs against each database engine and checks which entries LoadDay reads for a day
 * and how the selected key survives reloads and failed reads.
 */
#include "DbFixture.h"
#include "DiaryDay.h"

namespace {
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTime(y, mo, d, h, mi, s); }
// Each entry gets the subject "S" followed by its key, so entries are told apart.
CAppuntamento entry(int key, DateTime s, DateTime e) { return {s, e, QStringLiteral("S%1").arg(key), {}, key, 0}; }
}

TEST(DiaryDay, EasterDates)
{
    struct Case { int year; int month, day; };
    // The list takes in the earliest possible Easter (22 March, 2285) and the latest (25 April,
    // 2038).
    const Case cases[] = {{2000, 4, 23}, {2015, 4, 5}, {2016, 3, 27}, {2038, 4, 25}, {2285, 3, 22}};
    for (const auto& c : cases)
        EXPECT_EQ(DiaryDay::ComputeEaster(c.year), QDate(c.year, c.month, c.day)) << c.year;
}

TEST(DiaryDay, OverlappingEntriesShareTheWidth)
{
    DiaryDay day(dt(2015, 4, 7, 8));
    // With R = 870 each of two columns is w = 400, so the boxes span 60–460 and 470–860, with 10
    // pixels between them.
    const int R = 870, w = (R - 70) / 2;
    day.AddAppuntamento(entry(1, dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)));
    day.AddAppuntamento(entry(2, dt(2015, 4, 7, 10, 30), dt(2015, 4, 7, 11, 30)));
    const auto a = day.GetAppuntamentoRect(1, dt(2015, 4, 7, 10), dt(2015, 4, 7, 11), R, 0);
    const auto b = day.GetAppuntamentoRect(2, dt(2015, 4, 7, 10, 30), dt(2015, 4, 7, 11, 30), R, 0);
    EXPECT_EQ(a.left, 60);
    EXPECT_EQ(a.right, 60 + w);
    EXPECT_EQ(b.left, 70 + w);
    EXPECT_EQ(b.right, 60 + 2 * w);
    // The page starts at y = 80 and an hour takes 40 pixels, so 10:00 is at 480 and 11:00 at 520.
    EXPECT_EQ(a.top, 80 + 400);
    EXPECT_EQ(a.bottom, 80 + 440);
    // Touching counts as overlapping.
    const auto c = day.GetAppuntamentoRect(3, dt(2015, 4, 7, 11), dt(2015, 4, 7, 12), R, 0);
    EXPECT_LT(c.right - c.left, R - 70);
}

TEST(DiaryDay, AllDayEntriesDivideTheBand)
{
    DiaryDay day(dt(2015, 4, 7));
    const int R = 800;
    for (int k = 1; k <= 3; ++k)
        day.AddAppuntamento(entry(k, dt(2015, 4, 7), dt(2015, 4, 7, 23, 59, 59)));
    // t = 730 / 3 ≈ 243.33, so the lefts are 60, 303 and 546; the first two boxes are 238 wide,
    // leaving 5-pixel gaps, and the last takes its full 243.
    const double t = (R - 70) / 3.0;
    for (int i = 0; i < 3; ++i) {
        const auto b = day.GetAppuntamentoRect(i + 1, dt(2015, 4, 7), dt(2015, 4, 7, 23, 59, 59), R, 100);
        EXPECT_TRUE(b.allDay);
        EXPECT_EQ(b.top, 148);
        EXPECT_EQ(b.left, 60 + int(t * i));
        EXPECT_EQ(b.right - b.left, int(t) - (i < 2 ? 5 : 0));
    }
}

TEST(DiaryDay, SelectedRowsProposeTheirTimes)
{
    DiaryDay day(dt(2015, 4, 7));
    struct Case { int anchor, current; const char* start; const char* end; };
    // Rows are half hours and anchor and current may come in either order: rows 2 to 4 give
    // 01:00–02:30, a lone anchor row 5 gives 02:30–03:00, and row 47 ends at the next midnight.
    const Case cases[] = {
        {4, 2, "2015-04-07 01:00:00", "2015-04-07 02:30:00"},
        {5, -1, "2015-04-07 02:30:00", "2015-04-07 03:00:00"},
        {47, -1, "2015-04-07 23:30:00", "2015-04-08 00:00:00"},
    };
    for (const auto& c : cases) {
        day.anchorRow = c.anchor;
        day.currentRow = c.current;
        const auto p = day.proposedTimes(QTime(12, 0));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->first.toSqlText(), QString::fromLatin1(c.start));
        EXPECT_EQ(p->second.toSqlText(), QString::fromLatin1(c.end));
    }
    // With no anchor, the proposal comes from the clock time: 14:29 gives a 14:00 start and 14:31
    // a 15:00 end.
    day.anchorRow = -1;
    EXPECT_EQ(day.proposedTimes(QTime(14, 29))->first.toSqlText(), QStringLiteral("2015-04-07 14:00:00"));
    EXPECT_EQ(day.proposedTimes(QTime(14, 31))->second.toSqlText(), QStringLiteral("2015-04-07 15:00:00"));
    DiaryDay monthEnd(dt(2015, 4, 30));
    // 23:40 on the last day of April moves into 1 May, so the proposal crosses both the day and
    // the month.
    EXPECT_EQ(monthEnd.proposedTimes(QTime(23, 40))->first.toSqlText(), QStringLiteral("2015-05-01 00:00:00"));
    EXPECT_EQ(monthEnd.proposedTimes(QTime(23, 40))->second.toSqlText(), QStringLiteral("2015-05-01 00:30:00"));
}

TEST(DiaryDay, RowsAndPagePositions)
{
    DiaryDay day;
    // x = 61 is just inside the left edge at 60, and rows are 20 pixels from y = 80. x = 59 misses
    // to the left, and y = 1040 = 80 + 48 × 20 lies past the last row.
    EXPECT_EQ(day.HitTestRow(61, 80, 800), 0);
    EXPECT_EQ(day.HitTestRow(61, 99, 800), 0);
    EXPECT_EQ(day.HitTestRow(61, 100, 800), 1);
    EXPECT_EQ(day.HitTestRow(59, 100, 800), -1);
    EXPECT_EQ(day.HitTestRow(61, 1040, 800), -1);
    EXPECT_EQ(DiaryDay::yOnPage(QTime(9, 0)), 440);
    // 13:45:50 maps to 520 + 30 below the page top; the seconds are dropped.
    EXPECT_EQ(DiaryDay::yOnPage(QTime(13, 45, 50)), 80 + 520 + 30);
    // Ten minutes come to 6.67 pixels, truncated to 6.
    EXPECT_EQ(DiaryDay::yForEntry(QTime(10, 10)), 80 + 400 + 6);
}

class DiaryLoadTest : public EngineTest {
protected:
    int add(DateTime s, DateTime e, const char* subject = "Meeting")
    {
        exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, ?, NULL, 1)",
             {s, e, subject});
        // The new key is read as the largest one, so this relies on keys growing with each insert.
        return scalar("SELECT MAX(IDScadenza) FROM Scadenze").toInt();
    }
    // The entries a day shows once loaded; -1 when its read failed.
    int loaded(DiaryDay& day, const DateTime& date)
    {
        const Fetched<std::size_t> read = day.LoadDay(m_session, date);
        if (read.failed()) {
            // ADD_FAILURE records the reason but lets the test go on, with -1 failing the caller's
            // count check.
            ADD_FAILURE() << read.error().reason.toStdString();
            return -1;
        }
        return int(*read);
    }
};

TEST_P(DiaryLoadTest, ADayShowsWhatTouchesItAndKeepsTheSelectionWhileLoaded)
{
    const int inside = add(dt(2015, 4, 7, 10), dt(2015, 4, 7, 11));
    const int lastHalfHour = add(dt(2015, 4, 7, 23, 30), dt(2015, 4, 8, 0, 0));
    const int days = add(dt(2015, 4, 6, 9), dt(2015, 4, 9, 18));
    add(dt(2015, 4, 8, 10), dt(2015, 4, 8, 11));
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto) VALUES ('2015-04-07 12:00:00', '2015-04-07 13:00:00', NULL)");
    const int noSubject = scalar("SELECT MAX(IDScadenza) FROM Scadenze").toInt();

    DiaryDay day(dt(2015, 4, 1));
    day.selectedKey = noSubject;
    // On 7 April the NULL-subject entry and the 8 April entry are left out, which leaves 3.
    ASSERT_EQ(loaded(day, dt(2015, 4, 7, 15)), 3);
    std::vector<int> keys;
    for (const auto& e : day.entries())
        keys.push_back(e.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{inside, lastHalfHour, days}));
    EXPECT_EQ(day.selectedKey, noSubject);   // matched before the NULL test
    EXPECT_TRUE(day.entry(inside)->description.isEmpty());
    EXPECT_EQ(day.entry(inside)->type, 1);
    EXPECT_EQ(day.workStart, QTime(9, 0));

    // The next day still shows the entry that ended at its midnight, and it can be clicked.
    ASSERT_EQ(loaded(day, dt(2015, 4, 8)), 3);
    EXPECT_NE(day.entry(lastHalfHour), nullptr);
    EXPECT_EQ(day.selectedKey, -1);
    const auto box = day.GetAppuntamentoRect(lastHalfHour, dt(2015, 4, 7, 23, 30), dt(2015, 4, 8), 800, 0);
    // The part before midnight is cut off, so the box starts at the page top.
    EXPECT_EQ(box.top, 80);
    EXPECT_FALSE(box.allDay);
    EXPECT_EQ(day.hitEntry(box.left + 5, 85, 800, 0)->key, lastHalfHour);

    // A Saturday has no working hours; another year recomputes Easter once.
    const int before = day.easterComputations();
    // 11 April 2015 is a Saturday; as it falls in the same year, Easter is not computed again.
    ASSERT_EQ(loaded(day, dt(2015, 4, 11)), 0);
    EXPECT_FALSE(day.workStart.has_value());
    EXPECT_EQ(day.easterComputations(), before);
    ASSERT_EQ(loaded(day, dt(2016, 1, 4)), 0);
    EXPECT_EQ(day.easter(), QDate(2016, 3, 27));
    EXPECT_EQ(day.easterComputations(), before + 1);
}

// A read that failed says nothing of the selected entry: it stays selected
// for the read made again, and goes only once a read finds it gone.
TEST_P(DiaryLoadTest, AFailedReadKeepsTheSelection)
{
    const int entry = add(dt(2015, 4, 7, 10), dt(2015, 4, 7, 11));
    DiaryDay day(dt(2015, 4, 1));
    day.selectedKey = entry;
    // Renaming the table makes the read fail without touching the stored rows.
    exec("ALTER TABLE Scadenze RENAME TO ScadenzeAway");
    EXPECT_TRUE(day.LoadDay(m_session, dt(2015, 4, 7)).failed());
    // A failed read leaves no entries shown.
    EXPECT_TRUE(day.entries().empty());
    EXPECT_EQ(day.selectedKey, entry);
    exec("ALTER TABLE ScadenzeAway RENAME TO Scadenze");
    ASSERT_EQ(loaded(day, dt(2015, 4, 7)), 1);
    EXPECT_EQ(day.selectedKey, entry);
    // With the rows deleted, a successful read finds the selected key gone and clears it to -1.
    exec("DELETE FROM Scadenze");
    ASSERT_EQ(loaded(day, dt(2015, 4, 7)), 0);
    EXPECT_EQ(day.selectedKey, -1);
}

// Every DiaryLoadTest case runs once for each database engine.
VORNA_INSTANTIATE_ENGINES(DiaryLoadTest);
