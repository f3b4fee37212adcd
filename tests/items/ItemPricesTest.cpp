/*
 * Checks the price helpers from typed text to shown result. ReadInputs turns the typed price, tax
 * rate, tax-included flag, discount and markup into inputs. Compute derives the purchase and sale
 * figures, and FormatCurrency shows them. Further tests cover CalculatorPrice, SellingPrice,
 * MarkupFromSellingPrice and FormatMarkup. Each test starts and ends on a cleared profile with the
 * company formats, so "." reads as the decimal separator and "," as the thousands separator.
 */
#include "Format.h"
#include "ItemPrices.h"
#include "ItemsFixture.h"

class ItemPricesTest : public testing::Test {
protected:
    // Clearing first keeps settings left by another test out of the formats written next.
    void SetUp() override
    {
        ClearProfile();
        SetCompanyFormats();
    }
    // Cleared again so the "$" formats do not reach tests that run later.
    void TearDown() override { ClearProfile(); }
};

TEST_F(ItemPricesTest, LabelsFromTheTypedFields)
{
    struct Case {
        const char *price, *rate;
        bool included;
        const char *discount, *markup;
        const char *purchase, *sale;   // empty: nothing to compute
    };
    const Case cases[] = {
        // 100, then 150 with the markup, 135 less the discount, 164.70 with the tax.
        {"100", "22%", false, "10%", "50%", "$ 122.00", "$ 164.70"},
        // With the tax included the net price 81.9672 is the base.
        {"100", "22%", true, "10%", "50%", "$ 81.97", "$ 135.00"},
        {"100", "", false, "", "", "$ 100.00", "$ 100.00"},
        {"1,000.50", "-10%", false, "", "", "$ 1,100.55", "$ 1,100.55"},   // the sign is dropped
        {"", "22%", false, "10%", "50%", "", ""},
        {"abc", "22%", false, "", "", "", ""},
        // Read as Save reads them: with "." as the decimal separator "12,5%"
        // is no figure (not 125 %), and leaves nothing to compute.
        {"2.40", "20%", false, "", "12,5%", "", ""},
        {"2.40", "20%", false, "12,5%", "", "", ""},
        {"2.40", "5,5%", false, "", "", "", ""},
        {"2,40", "20%", false, "", "", "", ""},
        {"2.40", "20%", false, "", "12.5%", "$ 2.88", "$ 3.24"},
    };
    for (const Case& c : cases) {
        const prices::Figures f = prices::Compute(
            prices::ReadInputs(c.price, c.rate, c.included, c.discount, c.markup));
        // A case expects a result only when its sale text is non-empty; for the other cases only
        // the computable flag is compared, since they have no figures to format.
        const bool computable = *c.sale != 0;
        EXPECT_EQ(f.computable, computable) << c.price;
        if (!computable)
            continue;
        EXPECT_EQ(FormatCurrency(f.purchase), QString::fromUtf8(c.purchase)) << c.price;
        EXPECT_EQ(FormatCurrency(f.sale), QString::fromUtf8(c.sale)) << c.price;
    }
}

TEST_F(ItemPricesTest, MarkupCalculatorPricesAndMarkups)
{
    // 100 plus 22 % less 10 %: the calculator starts from 109.80.
    const prices::Inputs in = prices::ReadInputs("100", "22%", false, "10%", "50%");
    const Money start = prices::CalculatorPrice(in);
    // Money counts 10000 units per currency unit here: 109.80 is 1098000, and 50 % on top gives
    // 164.70, which is 1647000.
    EXPECT_EQ(start, Money::fromUnits(1098000));
    EXPECT_EQ(prices::SellingPrice(start, 0.5), Money::fromUnits(1647000));
    // An empty price gives a zero start, not a null one.
    EXPECT_EQ(prices::CalculatorPrice(prices::ReadInputs("", "22%", false, "", "")), Money::fromUnits(0));
    // With the tax already included and no discount, the typed 122 comes back unchanged as
    // 1220000.
    EXPECT_EQ(prices::CalculatorPrice(prices::ReadInputs("122", "22%", true, "", "")), Money::fromUnits(1220000));

    struct Case { Money purchase; Money selling; double markup; };
    const Case cases[] = {
        {Money::fromUnits(1098000), Money::fromUnits(2196000), 1.0},
        {Money::fromUnits(1098000), Money::fromUnits(1098000), 0.0},
        {Money::fromUnits(1098000), Money::fromUnits(0), -1.0},   // an empty selling price
        {Money::fromUnits(0), Money::fromUnits(500000), 0.0},     // nothing to mark up: 0, not infinity
        {Money::fromUnits(0), Money::fromUnits(0), 0.0},          // not NaN
        {Money::null(), Money::fromUnits(10000), 0.0},
    };
    // The expected markup is selling over purchase less one, so 2196000 / 1098000 − 1 = 1; a zero
    // or null purchase is expected to give 0 instead of a division.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(prices::MarkupFromSellingPrice(c.purchase, c.selling), c.markup);
}

TEST_F(ItemPricesTest, MarkupsShowOneDecimalMoreThanNumbers)
{
    struct Case { int decimals; bool zeroGetsOne; QString shown; };
    // The expected digits after the point are the number decimals plus one, at most three; at zero
    // decimals zeroGetsOne chooses between one digit and none.
    const Case cases[] = {
        {2, true, "50.000%"}, {1, false, "50.00%"}, {0, true, "50.0%"}, {0, false, "50%"}, {3, true, "50.000%"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the formats, so only its own decimals apply.
        SetCompanyFormats(c.decimals);
        EXPECT_EQ(prices::FormatMarkup(0.5, c.zeroGetsOne), c.shown) << c.decimals;
    }
}
