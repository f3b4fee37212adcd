/*
 * Computes an order's amounts and the texts built from them. DocumentAmounts converts one row to
 * the document currency; DocumentTotals and GridTexts both go through it, so the list lines and
 * the totals under them come from the same figures. Sums instead accumulates in the base currency.
 * StockInfoLines formats the product's stock panel, and ProcessingDdtData fills the document texts
 * from the profile settings.
 */
#include "OrdineDoc.h"
#include "Format.h"
#include "PrintKit.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"

namespace ordini {

RowAmounts DocumentAmounts(const OrdRow& row, const DocumentCurrency& c)
{
    RowAmounts a;
    // A null or invalid price leaves priced false and every amount at its default, so the row
    // shows empty money cells and adds nothing to the totals.
    if (row.prezzo.isNull() || !row.prezzo.isValid())
        return a;
    a.priced = true;
    a.unit = c.toDocument(row.prezzo);
    // A missing quantity counts as 0. For example, a unit price of 10.00, quantity 3 and rate 0.22
    // give amount 30.00, tax 6.60 and total 36.60.
    a.amount = MultiplyCurrency(a.unit, row.qt.value_or(0));
    a.tax = MultiplyCurrency(a.amount, row.iva.value_or(0));
    a.total = a.amount + a.tax;
    return a;
}

Totals DocumentTotals(const std::vector<OrdRow>& rows, const DocumentCurrency& c)
{
    Totals t;
    for (const OrdRow& r : rows) {
        const RowAmounts a = DocumentAmounts(r, c);
        if (!a.priced)
            continue;
        t.taxable += a.amount;
        t.tax += a.tax;
    }
    // The total is taken from the summed taxable and tax, not from the row totals.
    t.total = t.taxable + t.tax;
    return t;
}

std::array<QString, 6> GridTexts(const OrdRow& row, const DocumentCurrency& c)
{
    std::array<QString, 6> t;
    t[0] = row.descrizione;
    const QString qt = c.number(row.qt.value_or(0));
    // The unit abbreviation comes before the number, as in "kg 3".
    t[1] = row.sigla.isEmpty() ? qt : QStringLiteral("%1 %2").arg(row.sigla, qt);
    const RowAmounts a = DocumentAmounts(row, c);
    if (a.priced) {
        t[2] = c.money(a.unit);
        t[3] = c.money(a.amount);
        t[4] = c.money(a.tax);
        t[5] = c.money(a.total);
    }
    return t;
}

std::array<QString, 3> TotalsTexts(const Totals& t, const DocumentCurrency& c, const QString& country)
{
    return {QStringLiteral("Taxable: ") + c.money(t.taxable), TaxWord(country) + QStringLiteral(": ") + c.money(t.tax),
            QStringLiteral("Total: ") + c.money(t.total)};
}

void Sums::add(const Money& prezzo, const std::optional<double>& qt, const std::optional<double>& iva)
{
    // Without a valid price or a quantity the row adds nothing; without a rate it adds its price
    // but no tax.
    if (!prezzo.isValid() || !qt)
        return;
    const Money amount = MultiplyCurrency(prezzo, *qt);
    price += amount;
    if (iva)
        tax += MultiplyCurrency(amount, *iva);
}

QStringList StockInfoLines(const StockInfo& info, const DocumentCurrency& c)
{
    const auto quantity = [&](double v) {
        const QString n = c.number(v);
        return info.unit.isEmpty() ? n : QStringLiteral("%1 %2").arg(info.unit, n);
    };
    QString last = QStringLiteral("Last Supplier:");
    last += info.lastSupplier.isEmpty() ? QStringLiteral(" -") : QStringLiteral(" ") + info.lastSupplier;
    // The date appears only when the product was loaded at least once.
    if (info.lastLoad)
        last += QStringLiteral(" date %1").arg(FormatLongDate(info.lastDate));
    QString best = QStringLiteral("Best Supplier:");
    best += info.bestSupplier.isEmpty() ? QStringLiteral(" -") : QStringLiteral(" ") + info.bestSupplier;
    // The load's price is shown in the document's currency, as every price of the editor.
    if (info.bestLoad)
        best += QStringLiteral(" with price %1").arg(c.money(c.toDocument(info.bestPrice)));
    return {QStringLiteral("Current stock: ") + quantity(info.stock),
            QStringLiteral("Minimum quantity in stock: ") + quantity(info.minimum),
            QStringLiteral("Quantity in order: ") + quantity(info.onOrder), last, best};
}

QStringList ProcessingDdtData(bool customer)
{
    QStringList texts;
    // The list always has kDdtCount entries, so any slot can be indexed; an order to a supplier
    // gets them all empty.
    for (int i = 0; i < kDdtCount; ++i)
        texts << QString();
    if (!customer)
        return texts;
    // With RowsSaved 1 the eight saved lines go to slots 10 to 17; otherwise only slot 10 gets the
    // thank-you text.
    if (Profile::getInt(keys::Settings, keys::RowsSaved, 0) == 1) {
        const char* const saved[] = {keys::Riga1SX, keys::Riga1DX, keys::Riga2, keys::Riga3,
                                     keys::Riga4, keys::Riga1Min, keys::Riga2Min, keys::Riga3Min};
        for (int i = 0; i < 8; ++i)
            texts[kDdtRiga1SX + i] = Profile::getString(keys::Settings, saved[i]);
    } else {
        texts[kDdtRiga1SX] = LoadString(IDS_ORD_THANK_YOU);
    }
    return texts;
}

}
