/*
 * Checks the fixed-point amount type, whose units are ten-thousandths (1.0 is 10000 units). It
 * covers conversion from doubles and from invariant text, formatting back, arithmetic, and
 * behaviour at the int64 limits. Three states are kept apart: a valid figure, a null amount (from
 * empty or unparsable text, which sums treat as zero) and an invalid one (from overflow, NaN or
 * out-of-range input, which carries through arithmetic). The last test checks the scaling
 * functions against a reference that formats the product to six decimals and parses it back.
 */
#include "Money.h"
#include <QtCore/QString>
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <random>

TEST(Money, FromDoubleRoundsHalfAwayFromZeroAtFourDecimals)
{
    // Each case scales to units and rounds a half away from zero: 1.00005 is 10000.5 units and
    // becomes 10001, -1.00005 becomes -10001, and 0.1 + 0.2, a double a little above 0.3, still
    // lands on 3000.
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
    // A magnitude beyond the int64 unit range, or NaN, gives an invalid amount, neither a wrapped
    // nor a null one.
    EXPECT_FALSE(Money::fromDouble(1e300).isValid());
    EXPECT_FALSE(Money::fromDouble(std::nan("")).isValid());
}

TEST(Money, InvariantTextRoundTrips)
{
    // Each case gives the text, the units it must parse to and the four-decimal text it formats
    // back to. Surrounding spaces are trimmed, a missing integer part reads as zero, and a fifth
    // decimal rounds half away from zero, so -1.23455 becomes -12346 units.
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
    // INT64_MIN's magnitude is one more than INT64_MAX's, so this is the one unit count whose
    // negation does not fit in int64; its text must still come out whole.
    EXPECT_EQ(Money::fromUnits(INT64_MIN).toInvariantString(), QStringLiteral("-922337203685477.5808"));
}

TEST(Money, ArithmeticKeepsStatus)
{
    // 15000 units is 1.5.
    const Money a = Money::fromUnits(15000);
    EXPECT_EQ((a + Money::fromUnits(5000)).units(), 20000);
    EXPECT_EQ((a - Money::fromUnits(20000)).units(), -5000);
    EXPECT_EQ((a + Money::null()).units(), 15000);     // null counts as zero
    EXPECT_EQ((Money::null() + a).units(), 15000);
    EXPECT_FALSE((a + Money::invalid()).isValid());
    EXPECT_FALSE((Money::fromUnits(INT64_MAX) + a).isValid());   // overflow is not a number
    // A null amount formats as a null QString, not as 0.0000.
    EXPECT_EQ(Money::null().toInvariantString(), QString());
}

// Every way an amount is made or combined either gives the exact figure or an
// invalid amount at the edges of the type: never a wrapped one (a price typed
// "922337203685479" once came back as -922337203685476.1).
TEST(Money, LimitsGiveInvalidNeverWrapped)
{
    // Valid cases give their exact units, and every case, valid or not, must be non-null:
    // out-of-range digits are still a number, just one that does not fit.
    struct TextCase { const char* in; bool valid; int64_t units; };
    const TextCase texts[] = {
        {"922337203685477.5807", true, INT64_MAX},
        {"922337203685477.58074", true, INT64_MAX},
        {"922337203685477.58075", false, 0},        // rounds past the top
        {"922337203685477.5808", false, 0},
        {"922337203685478", false, 0},
        {"922337203685479", false, 0},
        {"9223372036854775807", false, 0},
        {"99999999999999999999999999", false, 0},
        {"-922337203685477.5808", true, INT64_MIN},
        {"-922337203685477.5809", false, 0},
        {"-922337203685478", false, 0},
        {"92233720368547", true, 922337203685470000},
    };
    // The top is 922337203685477.5807. A fifth decimal of 4 rounds down onto it, while a 5 rounds
    // up to ...5808 and fails. 92233720368547 lies well inside, at 922337203685470000 units.
    for (const auto& c : texts) {
        const Money m = Money::fromInvariantString(QString::fromLatin1(c.in));
        EXPECT_EQ(m.isValid(), c.valid) << c.in;
        EXPECT_FALSE(m.isNull()) << c.in;
        if (c.valid) {
            EXPECT_EQ(m.units(), c.units) << c.in;
        }
    }

    const Money top = Money::fromUnits(INT64_MAX);
    const Money bottom = Money::fromUnits(INT64_MIN);
    const Money one = Money::fromUnits(1);
    // Each result is computed when the table is built. Ops that leave the range, negating
    // INT64_MIN among them, must come out invalid, while -max, max - max and min - -1 stay in
    // range.
    struct OpCase { const char* what; Money result; bool valid; int64_t units; };
    // 1 / 1e-14 is 1e14, or 1e18 units, under INT64_MAX's roughly 9.22e18, while 1 / 1e-15 would
    // be 1e19 units. In the same way, 9e14 from a double fits as 9e18 units and 1e15 does not.
    const OpCase ops[] = {
        {"max + 1", top + one, false, 0},
        {"min - 1", bottom - one, false, 0},
        {"min + -1", bottom + (-one), false, 0},
        {"0 - min", Money::fromUnits(0) - bottom, false, 0},
        {"-min", -bottom, false, 0},
        {"-max", -top, true, -INT64_MAX},
        {"max - max", top - top, true, 0},
        {"min - -1", bottom - (-one), true, INT64_MIN + 1},
        {"null - min", Money::null() - bottom, false, 0},
        {"max * 2", MultiplyCurrency(top, 2), false, 0},
        {"min * 1e300", MultiplyCurrency(bottom, 1e300), false, 0},
        {"1 * inf", MultiplyCurrency(Money::fromUnits(10000), INFINITY), false, 0},
        {"1 * nan", MultiplyCurrency(Money::fromUnits(10000), NAN), false, 0},
        {"1e12 * 1e9", MultiplyCurrency(Money::fromDouble(1e12), 1e9), false, 0},
        {"1 / 1e-300", DivideCurrency(Money::fromUnits(10000), 1e-300), false, 0},
        {"1 / 1e-14", DivideCurrency(Money::fromUnits(10000), 1e-14), true, 1000000000000000000},
        {"1 / 1e-15", DivideCurrency(Money::fromUnits(10000), 1e-15), false, 0},
        {"1e10 / 1e-5", DivideCurrency(Money::fromDouble(1e10), 1e-5), false, 0},
        {"-1e10 * 10", MultiplyCurrency(Money::fromDouble(-1e10), 10), true, -1000000000000000},
        {"9e14 from double", Money::fromDouble(9e14), true, 9000000000000000000},
        {"-9e14 from double", Money::fromDouble(-9e14), true, -9000000000000000000},
        {"1e15 from double", Money::fromDouble(1e15), false, 0},
        {"-1e15 from double", Money::fromDouble(-1e15), false, 0},
    };
    for (const auto& c : ops) {
        EXPECT_EQ(c.result.isValid(), c.valid) << c.what;
        // Overflow must give invalid, never null, because a null is read as zero by later
        // additions and the failure would vanish.
        EXPECT_FALSE(c.result.isNull()) << c.what;
        if (c.valid) {
            EXPECT_EQ(c.result.units(), c.units) << c.what;
        }
    }
}

// Scaling reads the product's six-decimal text back to four decimals; the
// quick path that skips the text gives the same amount on every value,
// ties at the seventh decimal and negative amounts included.
TEST(Money, ScalingAgreesWithTheSixDecimalText)
{
    // The reference scales the magnitude as a double, puts the sign back from the units, formats
    // to six decimals and lets the text parser round to four. A negative amount therefore rounds
    // as the mirror of its positive one.
    const auto byText = [](const Money& a, double factor, bool divide) {
        const double m = std::fabs(a.toDouble());
        double r = divide ? m / factor : m * factor;
        if (a.units() < 0)
            r = -r;
        return Money::fromInvariantString(QString::number(r, 'f', 6));
    };
    // A fixed seed keeps the 200000 random cases the same on every run.
    std::mt19937_64 random(7);
    std::vector<std::pair<Money, double>> cases = {
        {Money::fromUnits(78125), 0.1},   // exact ties at the seventh decimal
        {Money::fromUnits(10000), 0.0078125},
        {Money::fromUnits(-10000), 0.0078125},
        {Money::fromUnits(5), 0.1},
        {Money::fromUnits(15), 0.01},
        {Money::fromUnits(125000), 0.22},
        {Money::fromUnits(-125000), 0.05},
        {Money::fromUnits(0), 3.0},
        {Money::fromUnits(999999999999), 1.0},   // beyond the quick path's range
    };
    const double factors[] = {0.22, 0.1, 0.04, 0.05, 0.15, 1.0 / 3.0, 0.0078125, 1.22, 2.5};
    for (int i = 0; i < 200000; ++i) {
        // random() % 2000000001 is 0 to 2000000000, so units span -1000000000 to 1000000000
        // inclusive, that is up to 100000.0000 either side of zero.
        const int64_t units = int64_t(random() % 2000000001) - 1000000000;
        // Odd passes take a factor from the table. Even passes build one of up to six digits with
        // zero to five decimals, which can be 0.
        const double factor = i % 2 ? factors[random() % std::size(factors)]
                                    : double(random() % 1000000) / std::pow(10.0, double(random() % 6));
        cases.push_back({Money::fromUnits(units), factor});
    }
    for (const auto& [amount, factor] : cases) {
        // ASSERT stops at the first mismatch, rather than reporting one failure for each of 200000
        // cases.
        ASSERT_EQ(MultiplyCurrency(amount, factor), byText(amount, factor, false))
            << amount.units() << " x " << factor;
        // A factor of 0 is only multiplied; dividing by it is skipped.
        if (factor != 0)
            ASSERT_EQ(DivideCurrency(amount, factor), byText(amount, factor, true)) << amount.units() << " / " << factor;
    }
}
