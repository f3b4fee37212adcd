/*
 * Holds the price arithmetic of the item dialog and the markup calculator, with no window. It
 * reads the typed texts into Inputs, derives the purchase and sale figures, converts between a
 * markup and a selling price, and picks the markup decimals from the company profile. Money keeps
 * ten-thousandths, as the division by 10000 in MarkupFromSellingPrice shows, and the rates are
 * fractions.
 */
#include "ItemPrices.h"
#include "Format.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <cmath>

namespace prices {

double ReadPercent(const QString& text)
{
    return text.isEmpty() ? 0.0 : ParseNumber(text, true, true);
}

Inputs ReadInputs(const QString& price, const QString& rate, bool taxIncluded, const QString& discount,
                  const QString& markup)
{
    Inputs in;
    in.taxIncluded = taxIncluded;
    const std::optional<Money> p = ReadCurrency(price);
    const std::optional<double> r = ReadNumber(rate, true, true), d = ReadNumber(discount, true, true),
                                m = ReadNumber(markup, true, true);
    // One unreadable field invalidates the whole input: the price becomes invalid and the rates
    // stay 0.
    if (!p || !r || !d || !m) {
        in.price = Money::invalid();
        return in;
    }
    in.price = *p;
    in.rate = *r;
    in.discount = *d;
    in.markup = *m;
    return in;
}

Figures Compute(const Inputs& in)
{
    Figures f;
    if (!in.price.isValid())
        return f;
    f.computable = true;
    const Money p = in.price;
    Money net = p;
    if (in.taxIncluded) {
        // Example: price 122, rate 0.22, tax included: net and purchase are 100. A markup of 0.5
        // gives 150, a discount of 0.1 gives 135, and the tax brings the sale to 164.70.
        net = DivideCurrency(p, 1 + in.rate);
        f.purchase = net;
    } else {
        f.purchase = p + MultiplyCurrency(p, in.rate);
    }
    Money s = net + MultiplyCurrency(net, in.markup);
    s = s - MultiplyCurrency(s, in.discount);
    s = s + MultiplyCurrency(s, in.rate);
    f.sale = s;
    return f;
}

Money CalculatorPrice(const Inputs& in)
{
    // No valid price counts as 0, so the result is 0.
    Money p = in.price.isValid() ? in.price : Money::fromUnits(0);
    if (!in.taxIncluded)
        p = p + MultiplyCurrency(p, in.rate);
    return p - MultiplyCurrency(p, in.discount);
}

Money SellingPrice(const Money& purchase, double markup)
{
    return purchase + MultiplyCurrency(purchase, markup);
}

double MarkupFromSellingPrice(const Money& purchase, const Money& selling)
{
    const double p = purchase.isValid() ? double(purchase.units()) / 10000.0 : 0.0;
    const double s = selling.isValid() ? double(selling.units()) / 10000.0 : 0.0;
    // A purchase price of 0 would divide by zero; isfinite also covers a huge ratio.
    if (p == 0)
        return 0;
    const double r = s / p - 1;
    return std::isfinite(r) ? r : 0.0;
}

int MarkupDecimals(bool zeroGetsOne)
{
    const int n = CompanyDecimals(keys::NDecValNum, 2);
    // NDecValNum 2 gives 3 and 3 gives -1. A value of 0 gives 1 only when zeroGetsOne is true;
    // otherwise it gives -1.
    if (n >= (zeroGetsOne ? 0 : 1) && n <= 2)
        return n + 1;
    return -1;
}

QString FormatMarkup(double markup, bool zeroGetsOne)
{
    return FormatNumber(markup, MarkupDecimals(zeroGetsOne), {}, {}, true);
}
}
