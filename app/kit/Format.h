#pragma once
#include "DateTime.h"
#include "Money.h"
#include <QtCore/QString>
#include <optional>
#include <vector>

class QPlainTextEdit;

// Display and entry of numbers, amounts and dates.
//
// Amounts follow the company currency format and every other number the
// company number format (profile section Azienda, read once and again
// whenever the profile changes, see Profile::changeStamp). A caller showing a
// document passes the document's own values; an empty string or a negative
// count takes the company value, and whatever is still missing then falls
// back to the user locale (LocaleProvider). Ties round half away
// from zero on the shortest decimal text of the value (1.125 -> 1.13).

QString FormatNumber(double value, int decimals = -1, const QString& decimalSep = {},
                     const QString& groupSep = {}, bool percent = false);
QString FormatLocaleNumber(double value, bool percent = false);
QString FormatInteger(int value, const QString& groupSep = {});
QString FormatLocaleInt(int value);
QString FormatCurrency(const Money& amount, int decimals = -1, const QString& symbol = {},
                       const QString& decimalSep = {}, const QString& groupSep = {});
QString FormatCurrencyLocale(const Money& amount, const QString& symbol = {});

double ParseNumber(const QString& text, bool percent = false, bool ignoreSign = false,
                   const QString& decimalSep = {});
double ParseLocaleNumber(const QString& text, bool percent = false, bool ignoreSign = false);
int ParseNumberSep(const QString& text, const QString& decimalSep = {}, bool ignoreSign = false);
// Amounts typed by the user are read without sign.
Money ParseCurrency(const QString& text, const QString& decimalSep = {});
Money ParseCurrencyLocale(const QString& text, bool ignoreSign = true);

// Strict entry: reads text exactly as the format in use writes it, so that a
// value typed with another format's separators is refused instead of read as
// a different number ("5,5" where "." is the decimal separator is not 55).
// Accepted: blanks around, a sign (dropped with ignoreSign), digits either
// ungrouped or grouped in threes by the grouping separator, one decimal
// separator and its digits, and with the percent flag a trailing "%". Empty
// text reads as 0. The separators come from the arguments, else the company
// number format, else the user locale, exactly as FormatNumber chooses them.
std::optional<double> ReadNumber(const QString& text, bool percent = false, bool ignoreSign = false,
                                 const QString& decimalSep = {}, const QString& groupSep = {});
// The same for an amount (read without sign, as ParseCurrency); the currency
// symbol may stand before or after the number. Empty text is a null amount; a
// figure beyond the money type an invalid one.
std::optional<Money> ReadCurrency(const QString& text, const QString& decimalSep = {},
                                  const QString& groupSep = {}, const QString& symbol = {});
// A separator of a number format: empty (the locale's applies) or one
// character that is neither a digit nor a letter.
bool IsSeparatorText(const QString& separator);

// MultiplyCurrency and DivideCurrency live with the money type (Money.h).

// "Friday, March 06, 2015" in English whatever the locale.
QString FormatLongDate(const DateTime& date);
// The date without its time in the user's short date format, the year always
// with four digits (a two-digit year reads back a century off). Empty for a
// date that is not valid.
QString FormatShortDate(const DateTime& date);
// The dates a text FormatShortDate wrote may be, whatever locale wrote it:
// one, two where day and month could be either way round (the reading in
// this computer's own order first), none when the text is no such date. Another computer reads it without knowing the
// writer's locale.
std::vector<QDate> ShortDateReadings(const QString& text);

// Long note fields: loading fills the control (at most kMaxNoteLength
// characters); saving refuses a longer text with a message and the focus on
// the control, else stores the text, its length in bytes (two per character)
// and NULL for an empty text.
enum class Exchange { Load, Save };
inline constexpr int kMaxNoteLength = 150000;
bool ValidateTextLength(Exchange direction, QPlainTextEdit* control, QString& text,
                        qint64& lengthBytes, bool& isNull);

// A currency or number format as the company pages and the document currency
// dialog keep it.
struct CurrencyFormat {
    QString symbol;
    int decimals = -1;
    QString decimalSep;
    QString groupSep;
};
struct NumberFormat {
    int decimals = -1;
    QString decimalSep;
    QString groupSep;
};
// Learned from how the user locale writes 12345.24 as an amount and 1000.5 as
// a number. Members that cannot be learned stay empty / -1.
CurrencyFormat LocaleCurrencyFormat();
NumberFormat LocaleNumberFormat();
// The company values (empty strings / -1 where missing).
CurrencyFormat CompanyCurrencyFormat();
NumberFormat CompanyNumberFormat();
// The most decimals a format shows: the company sheet's count fields take one
// digit. A count read from the settings file (which anyone may edit) or a
// document is held to this, so one number never becomes megabytes of text.
inline constexpr int kMaxDecimals = 9;
// A decimal count of section Azienda (NDecVal, NDecValNum): `missing` when
// absent or negative, else at most kMaxDecimals.
int CompanyDecimals(const char* key, int missing = -1);
// Reads a one-digit count field: text that is not a number gives 0.
int ParseCountText(const QString& text);

// An exchange rate as shown for editing: the company number separators (else
// the locale's), at least six decimals and as many more as keep the value, so
// that reading the text back gives the same double.
QString FormatRate(double rate);
double ParseRate(const QString& text);
// A rate as typed, read strictly (see ReadNumber); nothing when unreadable.
std::optional<double> ReadRate(const QString& text);
