/*
 * Each refusal function returns empty text for an allowed value and otherwise a message naming the
 * bounds in the document's formats. RowAmountFailure replays a row's money arithmetic step by step
 * and names the first step whose figure the money type cannot store.
 */
#include "RowLimits.h"
#include "Format.h"
#include <climits>
#include <cmath>

namespace rowlimits {

QString QuantityRefusal(double quantity, const DocumentCurrency& c)
{
    // isfinite turns away NaN and both infinities before the range test.
    if (std::isfinite(quantity) && quantity >= 0 && quantity <= kMaxQuantity)
        return {};
    return QStringLiteral("The quantity must be between %1 and %2!").arg(c.number(0), c.number(kMaxQuantity));
}

QString SerialCountRefusal(double quantity, const DocumentCurrency& c)
{
    if (std::isfinite(quantity) && quantity >= 0 && quantity <= kMaxSerialCount)
        return {};
    // The limit is shown as INT_MAX with the currency's thousands separator, the same figure as
    // kMaxSerialCount.
    return QStringLiteral("An item with serial codes takes at most %1 pieces in one row!")
        .arg(FormatInteger(INT_MAX, c.sepMigNum));
}

QString DiscountRefusal(double fraction, const DocumentCurrency& c)
{
    if (std::isfinite(fraction) && fraction >= 0 && fraction <= 1)
        return {};
    // Both ends are allowed: 0 and 1 show as the percent texts of 0 % and 100 %.
    return QStringLiteral("The discount must be between %1 and %2!").arg(c.percent(0), c.percent(1));
}

QString RateRefusal(double fraction, const DocumentCurrency& c)
{
    // Rates have a lower bound only.
    if (std::isfinite(fraction) && fraction >= 0)
        return {};
    return QStringLiteral("The rate must be %1 or more!").arg(c.percent(0));
}

QString ExchangeRateRefusal(double rate)
{
    if (std::isfinite(rate) && rate >= kMinExchangeRate)
        return {};
    return QStringLiteral("The exchange rate must be at least %1!").arg(FormatRate(kMinExchangeRate));
}

AmountStep RowAmountFailure(const Money& price, double quantity, double discount, std::initializer_list<double> rates)
{
    // A null price has nothing to compute, so no step fails.
    if (price.isNull())
        return AmountStep::None;
    // Each intermediate is tested as soon as it exists, so the step returned is the first to fail.
    // Example: price 10, quantity 3 gives amount 30; discount 0.1 cuts 3 to net 27; a rate of 0.22
    // adds tax 5.94, total 32.94.
    const Money amount = MultiplyCurrency(price, quantity);
    if (!price.isStorable() || !amount.isStorable())
        return AmountStep::Amount;
    const Money cut = MultiplyCurrency(amount, discount);
    const Money net = amount - cut;
    if (!cut.isStorable() || !net.isStorable())
        return AmountStep::Discount;
    Money total = net;
    // Every tax is taken on the net, not on the running total; the total is tested after each
    // addition, so an overflow reached only with the second rate still reports Rate.
    for (double r : rates) {
        const Money tax = MultiplyCurrency(net, r);
        total += tax;
        if (!tax.isStorable() || !total.isStorable())
            return AmountStep::Rate;
    }
    return AmountStep::None;
}

Money LargestAmount()
{
    return Money::fromUnits(Money::kMaxStoredUnits);
}

QString AmountRefusal(const DocumentCurrency& c)
{
    return QStringLiteral("The row's amount (quantity times price, with its discount and taxes) or the document's "
                          "total would pass the largest amount, %1!")
        .arg(c.money(LargestAmount()));
}

}
