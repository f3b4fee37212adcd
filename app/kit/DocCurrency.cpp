/*
 * Formats, reads and converts amounts for a document in its own currency settings: the rate
 * valCambio, money decimals, symbol and separators, and separate number separators. Money uses the
 * money separators and symbol; quantities and percentages use the number ones. rate() guards the
 * rate, while the two AsStored conversions use valCambio unchanged.
 */
#include "DocCurrency.h"
#include "Format.h"
#include "Profile.h"
#include "ProfileKeys.h"

double DocumentCurrency::rate() const
{
    return valCambio > 0 ? valCambio : 1.0;
}

QString DocumentCurrency::money(const Money& amount) const
{
    return FormatCurrency(amount, decVal, simbVal, sepDecVal, sepMigVal);
}

QString DocumentCurrency::number(double value) const
{
    return FormatNumber(value, decNum, sepDecNum, sepMigNum);
}

QString DocumentCurrency::percent(double fraction) const
{
    return FormatNumber(fraction, decNum, sepDecNum, sepMigNum, true);
}

Money DocumentCurrency::toDocument(const Money& base) const
{
    return MultiplyCurrency(base, rate());
}

Money DocumentCurrency::toBase(const Money& document) const
{
    return DivideCurrency(document, rate());
}

std::optional<double> DocumentCurrency::readQuantity(const QString& text) const
{
    // The third argument reads signs as ignored, for both quantities and percentages.
    return ReadNumber(text, false, true, sepDecNum, sepMigNum);
}

std::optional<double> DocumentCurrency::readPercent(const QString& text) const
{
    return ReadNumber(text, true, true, sepDecNum, sepMigNum);
}

std::optional<Money> DocumentCurrency::readMoney(const QString& text) const
{
    return ReadCurrency(text, sepDecVal, sepMigVal, simbVal);
}

Money DocumentCurrency::toDocumentAsStored(const Money& base) const
{
    // valCambio is used as stored, without the fallback of rate().
    return MultiplyCurrency(base, valCambio);
}

Money DocumentCurrency::toBaseAsStored(const Money& document) const
{
    return DivideCurrency(document, valCambio);
}

int DocumentCurrency::moneyDecimals() const
{
    // A set value is capped at kMaxDecimals; a negative one takes the company's money decimals, 2
    // by default.
    if (decVal >= 0)
        return std::min(decVal, kMaxDecimals);
    return CompanyDecimals(keys::NDecVal, 2);
}

int DocumentCurrency::unitPriceDecimals() const
{
    const int d = moneyDecimals();
    // One or two money decimals give prices one more (1→2, 2→3); any other count is kept.
    return d == 1 || d == 2 ? d + 1 : d;
}

QString DocumentCurrency::unitPrice(const Money& amount) const
{
    return FormatCurrency(amount, unitPriceDecimals(), simbVal, sepDecVal, sepMigVal);
}

Money DocumentCurrency::parseMoney(const QString& text) const
{
    // Unreadable text gives Money::invalid() instead of an empty optional.
    return readMoney(text).value_or(Money::invalid());
}

QString DocumentCurrency::numberExample() const
{
    return FormatNumber(1234.5, 2, sepDecNum, sepMigNum);
}

QString DocumentCurrency::moneyExample() const
{
    return FormatCurrency(Money::fromUnits(12345000), decVal, simbVal, sepDecVal, sepMigVal);
}
