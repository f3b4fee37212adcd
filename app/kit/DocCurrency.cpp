#include "DocCurrency.h"
#include "Format.h"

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
