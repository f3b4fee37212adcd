#pragma once
#include "Money.h"
#include <QtCore/QString>
#include <optional>

// The currency snapshot a document (a movement, an order, an invoice) keeps
// with it: its money and number formats and its exchange rate, the units of
// the document currency worth one unit of the base currency. Empty texts and
// -1 take the company's settings. Amounts are stored in the base currency;
// the snapshot is only how they are shown and typed.
struct DocumentCurrency {
    QString simbVal;
    int decVal = -1;
    QString sepDecVal;
    QString sepMigVal;
    int decNum = -1;
    QString sepDecNum;
    QString sepMigNum;
    double valCambio = 1.0;

    // The rate in force: a rate that is not above 0 (which the currency
    // dialog never gives) counts as 1, so no amount is lost to it.
    double rate() const;

    QString money(const Money& amount) const;
    QString number(double value) const;
    QString percent(double fraction) const;

    Money toDocument(const Money& base) const;
    Money toBase(const Money& document) const;

    // Strict reading as the document's format writes (see ReadNumber):
    // nothing for text that format cannot read. Quantities drop a sign;
    // empty text is 0 for numbers and percentages and a null amount for money.
    std::optional<double> readQuantity(const QString& text) const;
    std::optional<double> readPercent(const QString& text) const;
    std::optional<Money> readMoney(const QString& text) const;

    friend bool operator==(const DocumentCurrency&, const DocumentCurrency&) = default;
};
