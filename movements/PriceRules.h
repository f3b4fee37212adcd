#pragma once
#include "Database.h"
#include "DateTime.h"
#include "Money.h"
#include <optional>

// How the movement editor prices a row: the price it proposes for an item
// (markup, the newest active promotion, the VAT split), the discount it
// proposes, the prices of the price-sources menu and what a change of the
// document's exchange rate does to a stored price. Amounts are in the base
// currency; every product or quotient of money goes through
// MultiplyCurrency / DivideCurrency and keeps the money type's four decimals.
namespace movimenti {

// The VAT proposed for an item that has none.
inline constexpr double kDefaultVat = 0.22;

// What the price rules take from an item record; NULL columns are empty.
struct ItemPricing {
    Money prezzo = Money::null();
    std::optional<double> ricarico;
    std::optional<double> iva;
    std::optional<double> sconto;
    bool incIva = false;   // the price includes VAT
};

// A promotion of an item (table Offerte): a percentage, "3 x 2" or "2 x 1".
struct Promotion {
    bool treXDue = false;
    bool dueXUno = false;
    std::optional<double> sconto;
};

// The price after a promotion, for a quantity counted in whole pieces
// (truncated toward zero). A percentage ignores the quantity; "2 x 1" and
// "3 x 2" spread the pieces paid for over the pieces taken, so that the row's
// amount is the promoted amount (3 x 2 at 10.00 for 30 pieces: 200.00).
Money ApplyPromotion(const Money& price, const Promotion& promotion, double quantity);

struct PriceProposal {
    Money net;     // without VAT
    Money gross;   // with VAT
    double vat = kDefaultVat;
};
// The proposed unit price: the item's price (NULL: zero, no markup), with
// markup and promotion when they apply, split into net and gross by the
// item's VAT (NULL: the default; 0 stays 0).
PriceProposal ProposeUnitPrice(const ItemPricing& item, bool markupAndPromotion,
                               const std::optional<Promotion>& promotion, double quantity);

// The discount proposed for a row: the item's and the party's discounts as
// successive discounts (0.10 and 0.20 give 0.28); either alone as it is.
double ProposeRowDiscount(std::optional<double> itemSconto, double partySconto);

// "Purchase Price": the item's price without its VAT (taken out only when the
// price includes it and the item has a VAT).
Money PurchasePrice(const ItemPricing& item);

// A price less a discount fraction.
Money NetOfDiscount(const Money& price, double discount);

// Sum of price x quantity over the sum of quantities, with the money type's
// precision; zero when the quantities sum to zero.
Money WeightedAverage(const Money& priceTimesQuantity, double quantity);

// A stored price re-stated when the rate changes from oldRate to newRate so
// that the figure shown stays what it was. Null when a rate is not above 0.
Money RestatePrice(const Money& stored, double oldRate, double newRate);

// ---- reads ----

// The newest active promotion of an item on a date (or marked to apply
// always); nothing when there is none.
Fetched<std::optional<Promotion>> ReadActivePromotion(const Session& s, int idArticolo, const DateTime& date);

// ProposeUnitPrice with the item's promotion read from the database when
// markup and promotion apply.
// Without its promotion the price would be another: a promotion that
// cannot be read fails the proposal.
Fetched<PriceProposal> ProposeUnitPrice(const Session& s, int idArticolo, const ItemPricing& item,
                                        bool markupAndPromotion, const DateTime& date, double quantity);

// The prices of past rows of an item: of loads (type 0) or of sales (types 1
// and 3), only rows of stored movements, each net of the (average or last)
// row discount. Zero when there are none.
enum class PriceStat { Average, WeightedAverage, Last };
Fetched<Money> ReadPriceStat(const Session& s, int idArticolo, bool sales, PriceStat stat);

}
