/*
 * Google Test cases for DateTime, a value type whose value() is a day count and which converts to
 * and from calendar fields, Qt dates and times, and SQL text. Each test builds values from fields,
 * doubles, strings or QDateTime and checks them through value(), date(), time(), toSqlText() and
 * isValid(). The tests share no state and can run in any order.
 */
#include "DateTime.h"
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

TEST(DateTime, OleValuesOfKnownDates)
{
    struct Case { int y, mo, d, h, mi, s; double ole; };
    // Day zero is 1899-12-30 at midnight, so 1900-01-01 12:00 is two days plus half a day, giving
    // 2.5.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 31, 0, 0, 0, 1.0},
        {1900, 1, 1, 12, 0, 0, 2.5},
        {1899, 12, 29, 6, 0, 0, -1.25},   // before the epoch the time still counts up
        {2015, 3, 6, 0, 0, 0, 42069.0},
        {2000, 2, 29, 18, 0, 0, 36585.75},
    };
    for (const auto& c : cases) {
        const DateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_TRUE(dt.isValid());
        EXPECT_DOUBLE_EQ(dt.value(), c.ole) << c.y << '-' << c.mo << '-' << c.d;
        // Converting the expected double back must give the same fields, so each case checks both
        // directions.
        const DateTime back(c.ole);
        EXPECT_EQ(back.date(), QDate(c.y, c.mo, c.d));
        EXPECT_EQ(back.time(), QTime(c.h, c.mi, c.s));
    }
}

TEST(DateTime, SqlTextIsExactAndRoundTrips)
{
    const DateTime dt(2023, 12, 31, 23, 59, 59);
    EXPECT_EQ(dt.toSqlText(), QStringLiteral("2023-12-31 23:59:59"));
    EXPECT_EQ(DateTime::fromSqlText(dt.toSqlText()), dt);
    EXPECT_EQ(DateTime::fromSqlText(QStringLiteral("2024-01-02")).toSqlText(),
              QStringLiteral("2024-01-02 00:00:00"));
    EXPECT_EQ(DateTime::fromSqlText(QStringLiteral("2024-01-02T10:11:12.345")).toSqlText(),
              QStringLiteral("2024-01-02 10:11:12"));
    EXPECT_EQ(DateTime::fromSqlText(QStringLiteral("2024-02-29 07:08:09")), DateTime(2024, 2, 29, 7, 8, 9));
    // Each string fails a different check: empty, month 13, plain words, hour 25, February 29 in a
    // non-leap year, and a letter inside the month.
    for (const char* bad : {"", "2024-13-01", "yesterday", "2024-01-01 25:00:00", "2023-02-29 10:00:00",
                            "2024-0a-01 10:00:00"})
        EXPECT_FALSE(DateTime::fromSqlText(QString::fromLatin1(bad)).isValid()) << bad;
    EXPECT_EQ(DateTime::null().toSqlText(), QString());
    EXPECT_FALSE(DateTime(2024, 2, 30).isValid());
}

TEST(DateTime, AddDaysCrossesMidnightYearsAndTheEpoch)
{
    EXPECT_EQ(DateTime(2023, 12, 31, 23, 30).addDays(1.0 / 24).toSqlText(), QStringLiteral("2024-01-01 00:30:00"));
    EXPECT_EQ(DateTime(1900, 1, 1).addDays(-3).toSqlText(), QStringLiteral("1899-12-29 00:00:00"));
    // Adding two hours to 23:00 crosses midnight onto day zero itself.
    EXPECT_EQ(DateTime(1899, 12, 29, 23, 0).addDays(2.0 / 24).toSqlText(), QStringLiteral("1899-12-30 01:00:00"));
    // Rounding to the second never shows 24:00.
    EXPECT_EQ(DateTime(45000.99999999).toSqlText(), QStringLiteral("2023-03-16 00:00:00"));
}

TEST(DateTime, AWallClockTimeInADaylightSavingGapIsKept)
{
    // The server engine hands back local date-times; 02:30 does not exist on
    // that night in Rome, but it is what the column holds.
    const QDateTime gap(QDate(2024, 3, 31), QTime(2, 30), QTimeZone("Europe/Rome"));
    const QDateTime local(QDate(2024, 3, 31), QTime(2, 30));
    // The if skips any value where Qt did not keep 02:30, so the result does not depend on the
    // machine's local zone.
    for (const QDateTime& dt : {gap, local})
        if (dt.date().isValid() && dt.time() == QTime(2, 30))
            EXPECT_EQ(DateTime::fromQDateTime(dt).toSqlText(), QStringLiteral("2024-03-31 02:30:00"));
    EXPECT_TRUE(DateTime::fromQDateTime(QDateTime()).isNull());
}
