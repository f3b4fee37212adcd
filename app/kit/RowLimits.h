#pragma once
#include "DocCurrency.h"
#include "Money.h"
#include <QtCore/QString>
#include <initializer_list>

// The bounds of what a document row, an import line or a bulk change takes,
// checked before any figure is computed or stored: a value outside them would
// wrap, turn into NULL or give a negative amount nobody asked for. Each check
// gives the text of the refusal, naming the allowed range in the document's
// own formats, or empty text when the value is allowed.
namespace rowlimits {

// The largest quantity: the largest whole amount the money type holds.
inline constexpr double kMaxQuantity = 922337203685477.0;
// Items tracked by serial code are counted one code a piece in an int.
inline constexpr double kMaxSerialCount = 2147483647.0;
// The smallest exchange rate: below it one unit of the base currency is
// worth so little that a price becomes a figure beyond the money type.
inline constexpr double kMinExchangeRate = 0.000001;

QString QuantityRefusal(double quantity, const DocumentCurrency& c);
QString SerialCountRefusal(double quantity, const DocumentCurrency& c);
// A discount is a fraction from 0 to 1 (0 % to 100 %).
QString DiscountRefusal(double fraction, const DocumentCurrency& c);
// A tax or other rate is a fraction of 0 or more.
QString RateRefusal(double fraction, const DocumentCurrency& c);
QString ExchangeRateRefusal(double rate);

// Where a row's arithmetic leaves the money type, in the order the stores
// compute it: price x quantity, less the discount, plus each rate on the net.
enum class AmountStep { None, Amount, Discount, Rate };
AmountStep RowAmountFailure(const Money& price, double quantity, double discount,
                            std::initializer_list<double> rates);
// The largest amount a document or an item stores (Money::kMaxStoredUnits).
Money LargestAmount();
// The refusal of a row whose amounts (or the document's totals with it)
// cannot be computed or stored.
QString AmountRefusal(const DocumentCurrency& c);

}
