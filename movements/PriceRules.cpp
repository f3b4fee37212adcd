/*
 * Price arithmetic of the movement editor and the reads that feed it. The pure functions work only
 * on Money and fractions. ReadActivePromotion reads the newest promotion for a date, and the
 * session overload of ProposeUnitPrice passes it to the pure overload. ReadPriceStat picks one of
 * three queries on past stored rows and ends in WeightedAverage and NetOfDiscount.
 */
#include "PriceRules.h"
#include "QueryRecords.h"
#include <cmath>

namespace movimenti {

Money ApplyPromotion(const Money& price, const Promotion& promotion, double quantity)
{
    // A percentage wins over the piece offers, and "2 x 1" wins over "3 x 2" when a record sets
    // more than one.
    if (promotion.sconto)
        return price - MultiplyCurrency(price, *promotion.sconto);
    // A quantity that is not finite counts as 0, which falls back to the price; 2.7 and -2.7 both
    // count as 2 pieces.
    const double q = std::isfinite(quantity) ? std::trunc(std::fabs(quantity)) : 0;
    // Pieces paid for out of q: the whole price spread over every piece taken.
    double paid = 0;
    if (promotion.dueXUno) {
        if (q < 2)
            return price;
        // Each pair pays one and a leftover piece pays itself: 5 pieces pay 3, so 10.00 becomes
        // 30.00 / 5 = 6.00 each.
        paid = std::floor(q / 2) + std::fmod(q, 2);
    } else if (promotion.treXDue) {
        if (q < 3)
            return price;
        // Each three pay two, plus the leftover: 7 pieces pay 2*2 + 1 = 5, so 10.00 becomes 50.00
        // / 7 = 7.1429 each.
        paid = 2 * std::floor(q / 3) + std::fmod(q, 3);
    } else {
        return price;
    }
    const Money spread = DivideCurrency(MultiplyCurrency(price, paid), q);
    // Falls back to the undivided price when the division gives no valid amount.
    return spread.isValid() ? spread : price;
}

PriceProposal ProposeUnitPrice(const ItemPricing& item, bool markupAndPromotion,
                               const std::optional<Promotion>& promotion, double quantity)
{
    PriceProposal p;
    p.vat = item.iva.value_or(kDefaultVat);
    Money price;
    // An invalid item price leaves price at Money(), and markup applies only to a valid price; a
    // promotion is still applied to it.
    if (item.prezzo.isValid()) {
        price = item.prezzo;
        if (markupAndPromotion && item.ricarico)
            price = price + MultiplyCurrency(price, *item.ricarico);
    }
    if (markupAndPromotion && promotion)
        price = ApplyPromotion(price, *promotion, quantity);
    if (item.incIva) {
        p.gross = price;
        // A price that includes VAT is split: 12.20 at 0.22 gives a net of 10.00. When the
        // division fails, net is Money() and gross keeps the price.
        p.net = DivideCurrency(price, 1 + p.vat);
        if (!p.net.isValid())
            p.net = Money();
    } else {
        p.net = price;
        // Otherwise VAT is added: 10.00 at 0.22 gives a gross of 12.20.
        p.gross = price + MultiplyCurrency(price, p.vat);
    }
    return p;
}

double ProposeRowDiscount(std::optional<double> itemSconto, double partySconto)
{
    // A discount of 0 or below counts as none, so a negative discount is never proposed.
    const bool item = itemSconto && *itemSconto > 0;
    const bool party = partySconto > 0;
    // Successive discounts: 0.50 and 0.10 give 1 - 0.5 * 0.9 = 0.55, not 0.60.
    if (item && party)
        return 1 - (1 - *itemSconto) * (1 - partySconto);
    if (item)
        return *itemSconto;
    if (party)
        return partySconto;
    return 0;
}

Money PurchasePrice(const ItemPricing& item)
{
    Money price = item.prezzo.isValid() ? item.prezzo : Money();
    // Unlike the proposal, a missing VAT is not replaced by kDefaultVat: the price is kept whole.
    if (item.incIva && item.iva) {
        const Money net = DivideCurrency(price, 1 + *item.iva);
        price = net.isValid() ? net : Money();
    }
    return price;
}

Money NetOfDiscount(const Money& price, double discount)
{
    return price - MultiplyCurrency(price, discount);
}

Money WeightedAverage(const Money& priceTimesQuantity, double quantity)
{
    // A zero quantity or an invalid sum gives Money(); 250.00 over 20 pieces gives 12.50.
    if (!(quantity != 0) || !priceTimesQuantity.isValid())
        return Money();
    const Money m = DivideCurrency(priceTimesQuantity, quantity);
    return m.isValid() ? m : Money();
}

Money RestatePrice(const Money& stored, double oldRate, double newRate)
{
    // !(x > 0) refuses NaN as well as 0 and negatives. Example: a stored 10.00 at rate 1.5 is
    // 15.00; at rate 2 it is stored as 7.50.
    if (!(oldRate > 0) || !(newRate > 0) || !stored.isValid())
        return Money::null();
    // The figure the user saw under the old rate, taken as the new currency's.
    return DivideCurrency(MultiplyCurrency(stored, oldRate), newRate);
}

// ---- reads ----

Fetched<std::optional<Promotion>> ReadActivePromotion(const Session& s, int idArticolo, const DateTime& date)
{
    if (idArticolo <= 0)
        return std::optional<Promotion>();
    COffertaAttivaAccessor r;
    r.m_paramIDArticolo = idArticolo;
    // The date is bound twice, once for each date parameter of the accessor.
    r.m_paramData1 = date;
    r.m_paramData2 = date;
    // Only the first row counts: the newest promotion, whatever its kind.
    if (FAILED(r.OpenRowset(s)))
        return r.failure();
    // MoveFirst gives S_OK when there is a row; any other success code means there is no
    // promotion.
    const HRESULT first = r.MoveFirst();
    if (FAILED(first))
        return r.failure();
    if (first != S_OK)
        return std::optional<Promotion>();
    Promotion p;
    p.treXDue = r.m_TreXDue.valueOr(0) != 0;
    p.dueXUno = r.m_DueXUno.valueOr(0) != 0;
    if (!r.m_Sconto.isNull())
        p.sconto = r.m_Sconto.value;
    return std::optional<Promotion>(p);
}

Fetched<PriceProposal> ProposeUnitPrice(const Session& s, int idArticolo, const ItemPricing& item,
                                        bool markupAndPromotion, const DateTime& date, double quantity)
{
    std::optional<Promotion> promotion;
    // The promotion is read only when it would be applied, so a failed read cannot fail a proposal
    // that does not use it.
    if (markupAndPromotion) {
        const Fetched<std::optional<Promotion>> read = ReadActivePromotion(s, idArticolo, date);
        if (read.failed())
            return read.error();
        promotion = *read;
    }
    return ProposeUnitPrice(item, markupAndPromotion, promotion, quantity);
}

Fetched<Money> ReadPriceStat(const Session& s, int idArticolo, bool sales, PriceStat stat)
{
    if (idArticolo <= 0)
        return Money();
    // Only the type condition is pasted into the text, taken from two fixed strings; the inner
    // join leaves out rows not linked to a movement.
    const QString from = QStringLiteral(
        " FROM Movimenti m INNER JOIN SottoMovimenti s ON m.IDMovimento = s.IDMovimento WHERE %1 AND s.IDArticolo = ?")
                             .arg(sales ? QStringLiteral("(m.Tipo = 1 OR m.Tipo = 3)") : QStringLiteral("m.Tipo = 0"));
    QString sql;
    switch (stat) {
    case PriceStat::Average:
        sql = QStringLiteral("SELECT AVG(s.Prezzo), AVG(s.Sconto)") + from;
        break;
    case PriceStat::WeightedAverage:
        // A row without price weighs nothing.
        sql = QStringLiteral("SELECT SUM(s.Prezzo * s.Qt), SUM(s.Qt), AVG(s.Sconto)") + from
            + QStringLiteral(" AND s.Prezzo IS NOT NULL AND s.Qt IS NOT NULL");
        break;
    case PriceStat::Last:
        sql = QStringLiteral("SELECT s.Prezzo, s.Sconto") + from
            + QStringLiteral(" ORDER BY m.IDMovimento DESC, s.IDSottoMovimento DESC LIMIT 1");
        break;
    }
    Command c(s);
    if (!c.open(sql, {idArticolo}))
        return c.error();
    // The aggregate queries return one row even when nothing matches; only Last can return none,
    // which gives zero.
    if (!c.moveFirst())
        return c.failed() ? Fetched<Money>(c.error()) : Money();
    Money price;
    double discount = 0;
    if (stat == PriceStat::WeightedAverage) {
        const std::optional<double> sum = c.doubleValue(1);
        // The SQL sum is a double turned into Money. Sums of 250.00 and 20 with an average
        // discount of 0.1 give 12.50 less 10%, which is 11.25.
        price = WeightedAverage(sum ? Money::fromDouble(*sum) : Money(), c.doubleValue(2).value_or(0));
        discount = c.doubleValue(3).value_or(0);
    } else {
        const Money m = c.moneyValue(1);
        price = m.isValid() ? m : Money();
        discount = c.doubleValue(2).value_or(0);
    }
    // For Last, a price of 20.00 with Sconto 0.1 gives 18.00; a NULL discount takes nothing off.
    return NetOfDiscount(price, discount);
}

}
