#pragma once
#include "Money.h"
#include <QtCore/QString>

// The price figures of the item dialog and the markup calculator, computed
// from the typed texts without a window. Rates are fractions (0.22 for 22 %).
namespace prices {

// What the price, tax, discount and markup fields hold.
struct Inputs {
    Money price = Money::null();   // null or invalid: nothing to compute
    double rate = 0;
    bool taxIncluded = false;
    double discount = 0;
    double markup = 0;
};

// Reads the fields as the dialog's Save does, as the format in use writes
// them (the percentages without sign; an empty one gives 0): a field that
// cannot be read so leaves nothing to compute (an invalid price), rather than
// figures from another reading of it ("12,5%" as 125 % where "." is the
// decimal separator).
Inputs ReadInputs(const QString& price, const QString& rate, bool taxIncluded, const QString& discount,
                  const QString& markup);
double ReadPercent(const QString& text);

struct Figures {
    bool computable = false;
    // With the tax included: the price without tax; otherwise the price with it.
    Money purchase;
    // The selling price with tax: net price, plus markup, less the discount
    // taken on the marked-up price, plus the tax on the discounted price.
    Money sale;
};
Figures Compute(const Inputs& in);

// The purchase price the markup calculator starts from: tax and discount
// included; 0 when no price was typed.
Money CalculatorPrice(const Inputs& in);
// The selling price a markup gives on a purchase price.
Money SellingPrice(const Money& purchase, double markup);
// The markup that turns a purchase price into a selling price. A purchase
// price of 0 has no markup: 0, never infinity or NaN.
double MarkupFromSellingPrice(const Money& purchase, const Money& selling);

// Decimals of a markup on screen: one more than the company's number decimals
// (NDecValNum, 2 when missing) while those are at most 2, otherwise the
// company's own (-1). zeroGetsOne: 0 decimals also get one more.
int MarkupDecimals(bool zeroGetsOne = true);
// A markup for its field: a percentage with those decimals.
QString FormatMarkup(double markup, bool zeroGetsOne = true);
}
