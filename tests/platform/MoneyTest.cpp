#include "Money.h"
#include <gtest/gtest.h>

TEST(Money, FromDoubleRoundsHalfAwayFromZeroAtFourDecimals)
{
    struct Case { double in; int64_t units; };
    const Case cases[] = {
        {1.0, 10000}, {1.00005, 10001}, {-1.00005, -10001}, {1.00004, 10000},
        {0.1 + 0.2, 3000}, {-0.00005, -1}, {1234.5678, 12345678}, {0.0, 0},
    };
    for (const auto& c : cases) {
        const Money m = Money::fromDouble(c.in);
        EXPECT_TRUE(m.isValid()) << c.in;
        EXPECT_EQ(m.units(), c.units) << c.in;
    }
    EXPECT_FALSE(Money::fromDouble(1e300).isValid());
    EXPECT_FALSE(Money::fromDouble(std::nan("")).isValid());
}

TEST(Money, InvariantTextRoundTrips)
{
    struct Case { const char* in; int64_t units; const char* out; };
    const Case cases[] = {
        {"12.34", 123400, "12.3400"},
        {"-0.0001", -1, "-0.0001"},
        {"5", 50000, "5.0000"},
        {".5", 5000, "0.5000"},
        {"1.23456", 12346, "1.2346"},
        {"1.23454", 12345, "1.2345"},
        {"-1.23455", -12346, "-1.2346"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
        {" 7.1 ", 71000, "7.1000"},
    };
    for (const auto& c : cases) {
        const Money m = Money::fromInvariantString(QString::fromLatin1(c.in));
        ASSERT_TRUE(m.isValid()) << c.in;
        EXPECT_EQ(m.units(), c.units) << c.in;
        EXPECT_EQ(m.toInvariantString(), QString::fromLatin1(c.out)) << c.in;
    }
    // Digits of other scripts are no digits here ("\u0661" is an Arabic-Indic one).
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "-", "1e5", "\u0661", "1.\u0665", "\uFF11"})
        EXPECT_TRUE(Money::fromInvariantString(QString::fromUtf8(bad)).isNull()) << bad;
    EXPECT_EQ(Money::fromUnits(INT64_MIN).toInvariantString(), QStringLiteral("-922337203685477.5808"));
}

TEST(Money, ArithmeticKeepsStatus)
{
    const Money a = Money::fromUnits(15000);
    EXPECT_EQ((a + Money::fromUnits(5000)).units(), 20000);
    EXPECT_EQ((a - Money::fromUnits(20000)).units(), -5000);
    EXPECT_EQ((a + Money::null()).units(), 15000);     // null counts as zero
    EXPECT_EQ((Money::null() + a).units(), 15000);
    EXPECT_FALSE((a + Money::invalid()).isValid());
    EXPECT_FALSE((Money::fromUnits(INT64_MAX) + a).isValid());   // overflow is not a number
    EXPECT_EQ(Money::null().toInvariantString(), QString());
}
