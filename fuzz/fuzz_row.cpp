// A document row as the editors take it: price, quantity, discount and tax
// typed in the document's format and currency, checked against the row
// bounds, then computed as the save computes it. A row the bounds let through
// has every amount valid, storable and not negative, a net within its amount
// and a total within reach of the net; the document's totals count it.
#include "FuzzFormats.h"
#include "FuzzInit.h"
#include "MovimentoDoc.h"
#include "RowLimits.h"
#include <cmath>

namespace {
using namespace rowlimits;

QString show(const Money& m)
{
    return m.isValid() ? m.toInvariantString() : m.isNull() ? QStringLiteral("null") : QStringLiteral("invalid");
}

bool sound(const Money& m)
{
    return m.isStorable() && m.units() >= 0;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const LocaleProvider::Pinned locale(fuzzLocale(in));
    companyFormat(in);
    DocumentCurrency c;
    if (in.ConsumeBool()) {
        c.simbVal = symbol(in);
        c.decVal = decimals(in);
        separators(in, c.sepDecVal, c.sepMigVal);
        c.decNum = decimals(in);
        separators(in, c.sepDecNum, c.sepMigNum);
        c.valCambio = in.ConsumeBool() ? in.PickValueInArray({1.0, 0.000001, 1e-7, 0.5, 1936.27, 1e12})
                                       : in.ConsumeFloatingPoint<double>();
    }
    const QString priceText = text(in, 30), qtText = text(in, 30), discountText = text(in, 16), taxText = text(in, 16);

    // Each field read, then held to its bounds; a refusal ends the row.
    if (!ExchangeRateRefusal(c.valCambio).isEmpty())
        return 0;
    const std::optional<Money> typed = c.readMoney(priceText);
    const std::optional<double> qt = c.readQuantity(qtText);
    const std::optional<double> discount = c.readPercent(discountText);
    const std::optional<double> tax = c.readPercent(taxText);
    if (!typed || !typed->isValid() || !qt || !discount || !tax)
        return 0;
    if (!QuantityRefusal(*qt, c).isEmpty() || !DiscountRefusal(*discount, c).isEmpty() || !RateRefusal(*tax, c).isEmpty())
        return 0;
    const Money price = c.toBase(*typed);
    if (!price.isStorable())
        return 0;
    if (RowAmountFailure(price, *qt, *discount, {*tax}) != AmountStep::None)
        return 0;

    movimenti::MovRow row;
    row.prezzo = price;
    row.qt = *qt;
    row.sconto = *discount;
    row.iva = *tax;
    const movimenti::RowAmounts a = movimenti::ComputeRow(row);
    const QString where = QStringLiteral("price \"%1\" (%2) qt \"%3\" discount \"%4\" tax \"%5\" rate %6: amount %7 "
                                         "discount %8 net %9 tax %10 total %11")
        .arg(priceText, show(price), qtText, discountText, taxText, QString::number(c.valCambio, 'g', 17))
        .arg(show(a.amount), show(a.discount), show(a.net), show(a.tax), show(a.total));
    FUZZ_CHECK(a.priced, where);
    for (const Money* m : {&a.amount, &a.discount, &a.net, &a.tax, &a.total})
        FUZZ_CHECK(sound(*m), where);
    FUZZ_CHECK(a.net.units() <= a.amount.units() && a.total.units() >= a.net.units(), where);
    // A whole discount leaves nothing; no discount leaves the amount.
    if (*discount == 0)
        FUZZ_CHECK(a.net == a.amount, where);

    // The document's totals count the row with another one of 10.00.
    movimenti::MovRow ten;
    ten.prezzo = Money::fromUnits(100000);
    ten.qt = 1;
    const movimenti::MovTotals t = movimenti::ComputeTotals({row, ten});
    FUZZ_CHECK(t.total == a.total + Money::fromUnits(100000), where + u' ' + show(t.total));
    return 0;
}
