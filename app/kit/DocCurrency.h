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

    // At rate(): a stored rate of 0 (older data) counts as 1 in every editor,
    // as the printouts take it.
    Money toDocument(const Money& base) const;
    Money toBase(const Money& document) const;

    // The money decimals in force: decVal, else the company's (2 when unset).
    int moneyDecimals() const;
    // Unit prices show one decimal more when money has one or two.
    int unitPriceDecimals() const;
    QString unitPrice(const Money& amount) const;
    // Null for an empty text, invalid for one that holds no amount ("-").
    Money parseMoney(const QString& text) const;
    // How a number and an amount are written, for a refusal that says so.
    QString numberExample() const;
    QString moneyExample() const;

    // Strict reading as the document's format writes (see ReadNumber):
    // nothing for text that format cannot read. Quantities drop a sign;
    // empty text is 0 for numbers and percentages and a null amount for money.
    std::optional<double> readQuantity(const QString& text) const;
    std::optional<double> readPercent(const QString& text) const;
    std::optional<Money> readMoney(const QString& text) const;

    friend bool operator==(const DocumentCurrency&, const DocumentCurrency&) = default;
};

// A document head's number, date, party and type as a table record holds
// them, with its currency; a NULL column leaves the head's value.
template <class Record, class Head>
void ReadHeadColumns(const Record& r, Head& h);

// The eight currency columns of a document's head (SimbVal, DecVal,
// SepDecVal, SepMigVal, DecNum, SepDecNum, SepMigNum, ValCambio) as a table
// record holds them: a NULL column leaves the snapshot's value.
template <class Record>
void ReadCurrencyColumns(const Record& r, DocumentCurrency& c)
{
    if (!r.m_SimbVal.isNull()) c.simbVal = r.m_SimbVal.value;
    if (!r.m_DecVal.isNull()) c.decVal = r.m_DecVal.value;
    if (!r.m_SepDecVal.isNull()) c.sepDecVal = r.m_SepDecVal.value;
    if (!r.m_SepMigVal.isNull()) c.sepMigVal = r.m_SepMigVal.value;
    if (!r.m_DecNum.isNull()) c.decNum = r.m_DecNum.value;
    if (!r.m_SepDecNum.isNull()) c.sepDecNum = r.m_SepDecNum.value;
    if (!r.m_SepMigNum.isNull()) c.sepMigNum = r.m_SepMigNum.value;
    if (!r.m_ValCambio.isNull()) c.valCambio = r.m_ValCambio.value;
}

template <class Record, class Head>
void ReadHeadColumns(const Record& r, Head& h)
{
    if (!r.m_Numero.isNull()) h.numero = r.m_Numero.value;
    if (!r.m_Data.isNull()) h.data = r.m_Data.value;
    if (!r.m_IDCliFor.isNull()) h.idCliFor = r.m_IDCliFor.value;
    if (!r.m_Tipo.isNull()) h.tipo = r.m_Tipo.value;
    ReadCurrencyColumns(r, h.currency);
}

// Writes them: the texts through setText(field, columnName, text); only "not
// set" (-1) decimals are NULL, so a currency without decimals keeps its 0; a
// rate below 0 is NULL, and so is 0 unless zeroRateStored.
template <class Record, class SetText>
void WriteCurrencyColumns(Record& r, const DocumentCurrency& c, SetText setText, bool zeroRateStored)
{
    setText(r.m_SimbVal, "SimbVal", c.simbVal);
    setText(r.m_SepDecVal, "SepDecVal", c.sepDecVal);
    setText(r.m_SepMigVal, "SepMigVal", c.sepMigVal);
    setText(r.m_SepDecNum, "SepDecNum", c.sepDecNum);
    setText(r.m_SepMigNum, "SepMigNum", c.sepMigNum);
    c.decVal >= 0 ? r.m_DecVal.set(c.decVal) : r.m_DecVal.setNull();
    c.decNum >= 0 ? r.m_DecNum.set(c.decNum) : r.m_DecNum.setNull();
    c.valCambio > 0 || (zeroRateStored && c.valCambio == 0) ? r.m_ValCambio.set(c.valCambio) : r.m_ValCambio.setNull();
}
