/*
 * Tests how numbers, amounts and dates are written as text and read back, and how the format is
 * chosen: explicit arguments first, then the company values in the profile, then the pinned
 * locale. Each test starts and ends with an empty profile and en_US pinned. Cases pin other
 * locales in inner scopes and write company keys through the two helpers, so later expectations in
 * a test depend on the writes made above them. Lenient parsers, which take what they can, are
 * checked beside strict readers, which accept only text the format itself writes.
 */
#include "DbFixture.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QSettings>
#include <QtWidgets/QPlainTextEdit>
#include <QtTest/QTest>
#include <climits>
#include <cmath>
#include <optional>

namespace {
// fr_FR groups thousands with this narrow no-break space, and several locales put the plain
// no-break space between an amount and its currency symbol.
const QString kNarrow = QString(QChar(0x202F));
const QString kNbsp = QString(QChar(0x00A0));

// Writes the number format's decimal count, decimal sign and grouping sign to the company section;
// setCompanyCurrency does the same for amounts and adds the symbol.
void setCompanyNumbers(int decimals, const QString& dec, const QString& grp)
{
    Profile::writeInt(keys::Azienda, keys::NDecValNum, decimals);
    Profile::writeString(keys::Azienda, keys::DecValNum, dec);
    Profile::writeString(keys::Azienda, keys::MigValNum, grp);
}
void setCompanyCurrency(const QString& sym, int decimals, const QString& dec, const QString& grp)
{
    Profile::writeString(keys::Azienda, keys::SimbVal, sym);
    Profile::writeInt(keys::Azienda, keys::NDecVal, decimals);
    Profile::writeString(keys::Azienda, keys::DecVal, dec);
    Profile::writeString(keys::Azienda, keys::MigVal, grp);
}
// Amounts are built from invariant text with a '.' decimal point, so the expected values do not
// depend on the pinned locale.
Money M(const char* text) { return Money::fromInvariantString(QString::fromLatin1(text)); }

class FormatTest : public testing::Test {
protected:
    // Clearing the profile both before and after keeps company values written by one test from
    // reaching another.
    void SetUp() override { ClearProfile(); }
    void TearDown() override { ClearProfile(); }
    // Inner pins replace this locale only while they live: the checks after each loop expect en_US
    // again.
    LocaleProvider::Pinned m_locale{QLocale(QStringLiteral("en_US"))};
};
}

// Explicit formats: the locale must not matter, so every case runs in each locale.
TEST_F(FormatTest, NumbersWithExplicitFormatsIgnoreTheLocale)
{
    struct Case { double v; int n; const char* dec; const char* grp; bool pct; QString out; };
    // The cases check rounding half away from zero (1.125 and -1.125 give 1.13 and -1.13, 1.005
    // gives 1.01, 2.5 gives 3), a kept minus on -0.001, a carry into a new group (999.999 gives
    // 1.000,00), and a fraction multiplied by 100 for a percentage.
    const Case cases[] = {
        {-1234.567, 2, ",", ".", false, "-1.234,57"},
        {0.125, 2, ",", ".", true, "12,50%"},
        {-0.001, 2, ",", ".", false, "-0,00"},
        {1.125, 2, ".", ",", false, "1.13"},
        {-1.125, 2, ".", ",", false, "-1.13"},
        {1.005, 2, ".", ",", false, "1.01"},
        {2.5, 0, ".", ",", false, "3"},
        {1234567.4, 0, ".", ",", false, "1,234,567"},
        {999.999, 2, ",", ".", false, "1.000,00"},
        {12345678.5834, 3, ",", "\u202F", false, "12" + kNarrow + "345" + kNarrow + "678,583"},
        {0.5, 1, ",", ".", false, "0,5"},
    };
    for (const char* name : {"en_US", "en_GB", "it_IT", "de_DE", "fr_FR"}) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
        for (const Case& c : cases)
            EXPECT_EQ(FormatNumber(c.v, c.n, QString::fromUtf8(c.dec), QString::fromUtf8(c.grp), c.pct), c.out)
                << name << " " << c.v;
    }
}

TEST_F(FormatTest, NumbersFollowTheCompanyFormatElseTheLocale)
{
    setCompanyNumbers(3, ",", ".");
    EXPECT_EQ(FormatNumber(1234.5), "1.234,500");
    EXPECT_EQ(FormatNumber(1234.5, 1), "1.234,5");
    // A count of -1 takes the company's three decimals while the given signs replace the
    // company's: 1234.5 becomes 1'234/500.
    EXPECT_EQ(FormatNumber(1234.5, -1, "/", "'"), "1'234/500");
    EXPECT_EQ(FormatInteger(1234567), "1.234.567");
    EXPECT_EQ(FormatInteger(-123456), "-123.456");
    // The smallest int is grouped correctly, with its sign kept in front.
    EXPECT_EQ(FormatInteger(INT_MIN, "."), "-2.147.483.648");

    // A missing grouping separator hands the whole number to the locale, with
    // the locale's own decimal count whatever the caller asked for.
    Profile::writeString(keys::Azienda, keys::MigValNum, QString());
    // Each locale case gives the number with its decimals, a percentage, an integer and a
    // locale-only number.
    struct Case { const char* locale; QString number; QString percent; QString integer; };
    const Case cases[] = {
        {"en_US", "-1,234.57", "12.50%", "1,234,567"},
        {"en_GB", "-1,234.57", "12.50%", "1,234,567"},
        {"it_IT", "-1.234,57", "12,50%", "1.234.567"},
        {"de_DE", "-1.234,57", "12,50%", "1.234.567"},
        {"fr_FR", "-1" + kNarrow + "234,57", "12,50%", "1" + kNarrow + "234" + kNarrow + "567"},
    };
    for (const Case& c : cases) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        // Four decimals are asked for, but the locale's own two appear: -1234.567 becomes
        // -1,234.57 in en_US.
        EXPECT_EQ(FormatNumber(-1234.567, 4), c.number) << c.locale;
        EXPECT_EQ(FormatNumber(0.125, 0, {}, {}, true), c.percent) << c.locale;
        EXPECT_EQ(FormatInteger(1234567), c.integer) << c.locale;
        // Only the two English locales write a '.' decimal point; 1.125 rounds up to 1.13 in all
        // of them.
        EXPECT_EQ(FormatLocaleNumber(1.125), c.locale[0] == 'e' ? "1.13" : "1,13") << c.locale;
    }
}

TEST_F(FormatTest, Currency)
{
    // The company form is the symbol, one space, then the signed number: -1234.5 with ',' decimals
    // and '.' grouping becomes € -1.234,50.
    EXPECT_EQ(FormatCurrency(M("-1234.5"), 2, "€", ",", "."), "€ -1.234,50");
    EXPECT_EQ(FormatCurrency(M("0.996"), 2, "€", ",", "."), "€ 1,00");
    EXPECT_EQ(FormatCurrency(M("1.125"), 2, "$", ".", ","), "$ 1.13");
    // A negative amount that rounds to zero keeps its minus, and a null or invalid amount gives
    // empty text.
    EXPECT_EQ(FormatCurrency(M("-0.004"), 2, "$", ".", ","), "$ -0.00");
    EXPECT_EQ(FormatCurrency(M("99999.9999"), 0, "$", ".", ","), "$ 100,000");
    EXPECT_EQ(FormatCurrency(M("12.5"), 6, "$", ".", ","), "$ 12.500000");
    EXPECT_EQ(FormatCurrency(Money::null(), 2, "€", ",", "."), "");
    EXPECT_EQ(FormatCurrency(Money::invalid(), 2, "€", ",", "."), "");

    setCompanyCurrency("£", 2, ".", ",");
    EXPECT_EQ(FormatCurrency(M("12345.24")), "£ 12,345.24");
    // An explicit count and symbol replace only those two parts; the company's '.' and ',' still
    // apply.
    EXPECT_EQ(FormatCurrency(M("12345.24"), 1, "€"), "€ 12,345.2");

    // Without a company symbol the locale's own currency format applies.
    Profile::writeString(keys::Azienda, keys::SimbVal, QString());
    // Each case gives the locale's display of a positive and a negative amount, and the display
    // with an explicit symbol.
    struct Case { const char* locale; QString plain; QString negative; QString withSymbol; };
    const Case cases[] = {
        {"en_US", "$12,345.24", "($1,234.50)", "EUR -1,234.50"},
        {"en_GB", "£12,345.24", "(£1,234.50)", "EUR -1,234.50"},
        {"it_IT", "12.345,24" + kNbsp + "€", "-1.234,50" + kNbsp + "€", "EUR -1.234,50"},
        {"de_DE", "12.345,24" + kNbsp + "€", "-1.234,50" + kNbsp + "€", "EUR -1.234,50"},
        {"fr_FR", "12" + kNarrow + "345,24" + kNbsp + "€", "(1" + kNarrow + "234,50" + kNbsp + "€)",
         "EUR -1" + kNarrow + "234,50"},
    };
    for (const Case& c : cases) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(FormatCurrency(M("12345.24")), c.plain) << c.locale;
        EXPECT_EQ(FormatCurrency(M("-1234.5")), c.negative) << c.locale;
        // Given a symbol, the locale display drops its own pattern for symbol, space and signed
        // number with the locale's signs.
        EXPECT_EQ(FormatCurrencyLocale(M("-1234.5"), "EUR"), c.withSymbol) << c.locale;
        // Counting the digit 1 checks the rounding whatever pattern, symbol or separators the
        // locale uses.
        EXPECT_EQ(FormatCurrencyLocale(M("0.005")).count(u'1'), 1) << c.locale;   // rounds up to 0.01
        EXPECT_EQ(FormatCurrency(Money::null()), "") << c.locale;
    }
}

TEST_F(FormatTest, ParsingNumbers)
{
    // The parsers here are lenient: text and a currency prefix are skipped, reading stops at a
    // second decimal sign (1,2,3 gives 1.2), unreadable text gives 0, noSign drops a minus, and
    // pct divides by 100.
    struct Case { const char* text; bool pct; bool noSign; const char* dec; double out; };
    const Case cases[] = {
        {"1.234,5", false, false, ",", 1234.5},
        {",5", false, false, ",", 0.5},
        {",50", false, false, ",", 0.5},
        {"-,5", false, false, ",", -0.5},
        {"12,5 %", true, false, ",", 0.125},
        {"-3", false, true, ",", 3},
        {"-3", false, false, ",", -3},
        {"€ 1.234,56", false, false, ",", 1234.56},
        {"Rs.12", false, false, ".", 12},
        {"abc", false, false, ",", 0},
        {"1,2,3", false, false, ",", 1.2},
        {"1 234.5", false, false, ".", 1234.5},
    };
    // The decimal sign is always passed, so both locales must give the same values.
    for (const char* name : {"en_US", "fr_FR"}) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(name))};
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(ParseNumber(QString::fromUtf8(c.text), c.pct, c.noSign, c.dec), c.out)
                << name << " " << c.text;
    }
    setCompanyNumbers(2, ",", ".");
    EXPECT_DOUBLE_EQ(ParseNumber("1.000,25"), 1000.25);
    // The integer parser truncates toward zero, -12,9 giving -12, and clamps a value beyond int to
    // INT_MAX.
    EXPECT_EQ(ParseNumberSep("-12,9"), -12);
    EXPECT_EQ(ParseNumberSep("-12,9", {}, true), 12);
    EXPECT_EQ(ParseNumberSep("99999999999"), INT_MAX);

    // No company separator: the locale's separators, learned from its own output.
    Profile::writeString(keys::Azienda, keys::DecValNum, QString());
    struct LocaleCase { const char* locale; QString text; double out; };
    const LocaleCase lc[] = {
        {"en_US", "-1,234.5", -1234.5},
        {"en_GB", "12.5 %", 12.5},
        {"it_IT", "-1.234,5", -1234.5},
        {"de_DE", "12,5 %", 12.5},
        {"fr_FR", "-1 234,5", -1234.5},
        {"fr_FR", "-1" + kNarrow + "234,5", -1234.5},
    };
    for (const LocaleCase& c : lc) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.out) << c.locale;
        // With pct and noSign set, -1,234.5 reads as 12.345: its size divided by 100.
        EXPECT_DOUBLE_EQ(ParseLocaleNumber(c.text, true, true), std::fabs(c.out) / 100) << c.locale;
        // int() truncates toward zero, so -1234.5 is expected as -1234.
        EXPECT_EQ(ParseNumberSep(c.text), int(c.out)) << c.locale;
        // What the locale writes, it reads back.
        EXPECT_DOUBLE_EQ(ParseLocaleNumber(FormatLocaleNumber(-9876543.21)), -9876543.21) << c.locale;
    }
}

TEST_F(FormatTest, ParsingAmounts)
{
    struct Case { const char* text; const char* dec; Money out; };
    // The sign is dropped (-12,30 reads as 12.30), a fifth decimal rounds to four (1,23456 gives
    // 1.2346), and empty, unreadable or doubly decimal text gives a null amount instead of a
    // partial value.
    const Case cases[] = {
        {"", ",", Money::null()},
        {"-12,30", ",", M("12.30")},
        {"€ 1.234,56", ",", M("1234.56")},
        {",50", ",", M("0.50")},
        {"1,23456", ",", M("1.2346")},
        {"abc", ",", Money::null()},
        {"1,2,3", ",", Money::null()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCurrency(QString::fromUtf8(c.text), c.dec), c.out) << c.text;
    }
    Profile::writeString(keys::Azienda, keys::DecVal, ".");
    // With a '.' company decimal sign the ',' in this text groups, and the leading symbol is
    // skipped.
    EXPECT_EQ(ParseCurrency("$ 1,234.5"), M("1234.5"));

    Profile::writeString(keys::Azienda, keys::DecVal, QString());
    struct LocaleCase { const char* locale; QString text; Money out; };
    const LocaleCase lc[] = {
        {"en_US", "$1,234.56", M("1234.56")},
        {"en_GB", "-£12.5", M("12.5")},
        {"it_IT", "1.234,56 €", M("1234.56")},
        {"de_DE", "-12,5", M("12.5")},
        {"fr_FR", "1" + kNarrow + "234,56 €", M("1234.56")},
    };
    for (const LocaleCase& c : lc) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(ParseCurrency(c.text), c.out) << c.locale;
        // With false as the second argument the sign is kept, and the decimal sign follows the
        // locale: '.' for the English ones, ',' for the rest.
        EXPECT_EQ(ParseCurrencyLocale("-12" + QString(c.locale[0] == 'e' ? "." : ",") + "5", false), M("-12.5"))
            << c.locale;
        EXPECT_EQ(ParseCurrencyLocale(""), Money::null()) << c.locale;
    }
}

TEST_F(FormatTest, EntryIsReadOnlyAsTheFormatWritesIt)
{
    // The strict reader returns no value for any text its format could not have written; the
    // expected nullopt cases mark those refusals.
    struct Case { QString text; bool pct; bool noSign; const char* dec; QString grp; std::optional<double> out; };
    const Case cases[] = {
        {"5,5", true, false, ".", ",", std::nullopt},   // not 55 %: "," groups threes here
        {"5.5", true, false, ".", ",", 0.055},
        {"5,5", true, false, ",", ".", 0.055},
        {"5.5", true, false, ",", ".", std::nullopt},
        {"12.5 %", true, false, ".", ",", 0.125},
        {"1,234,567.25", false, false, ".", ",", 1234567.25},
        {"1234567.25", false, false, ".", ",", 1234567.25},
        {"12,34.5", false, false, ".", ",", std::nullopt},
        {"1,2345", false, false, ".", ",", std::nullopt},
        {"1.2.3", false, false, ".", ",", std::nullopt},
        {"1,234.5.6", false, false, ".", ",", std::nullopt},
        {",5", false, false, ",", ".", 0.5},
        {"7.", false, false, ".", ",", 7},
        {"  -3  ", false, false, ".", ",", -3},
        {"-3", false, true, ".", ",", 3},
        {"--3", false, false, ".", ",", std::nullopt},
        {"3-", false, false, ".", ",", std::nullopt},
        {"", false, false, ".", ",", 0},
        {".", false, false, ".", ",", std::nullopt},
        {"abc", false, false, ".", ",", std::nullopt},
        {"1e5", false, false, ".", ",", std::nullopt},
        {"inf", false, false, ".", ",", std::nullopt},
        {"12%", false, false, ".", ",", std::nullopt},   // "%" only on a percentage
        {"1 234,5", false, false, ",", " ", 1234.5},
        {"1" + kNbsp + "234,5", false, false, ",", " ", 1234.5},
        {QString(400, u'9'), false, false, ".", ",", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = ReadNumber(c.text, c.pct, c.noSign, QString::fromUtf8(c.dec), c.grp);
        // The assertion stops the case before a missing value could be read below.
        ASSERT_EQ(v.has_value(), c.out.has_value()) << c.text.toStdString();
        if (v)
            EXPECT_DOUBLE_EQ(*v, *c.out) << c.text.toStdString();
    }
    // Without separators of its own: the company format, else the locale's, as FormatNumber writes.
    EXPECT_EQ(ReadNumber("1,234.5"), 1234.5);
    EXPECT_FALSE(ReadNumber("1.234,5"));
    setCompanyNumbers(2, ",", ".");
    EXPECT_EQ(ReadNumber("1.234,5"), 1234.5);
    EXPECT_FALSE(ReadNumber("1,234.5"));
    // FormatNumber with the company's two decimals writes each of these values exactly, so each
    // must read back unchanged.
    for (double v : {-1234567.89, 0.5, 1e9})
        EXPECT_EQ(ReadNumber(FormatNumber(v)), v);

    struct MoneyCase { QString text; const char* dec; const char* grp; std::optional<Money> out; };
    // The given symbol may stand before or after the amount, a minus is dropped, empty text is a
    // null amount, and any other symbol text or wrong decimal sign is refused.
    const MoneyCase amounts[] = {
        {"€ 1.234,56", ",", ".", M("1234.56")},
        {"1.234,56 €", ",", ".", M("1234.56")},
        {"-12,30", ",", ".", M("12.30")},
        {"", ",", ".", Money::null()},
        {"12.5", ",", ".", std::nullopt},
        {"1,2,3", ",", ".", std::nullopt},
        {"12 EUR", ",", ".", std::nullopt},
    };
    for (const MoneyCase& c : amounts)
        EXPECT_EQ(ReadCurrency(c.text, c.dec, c.grp, QStringLiteral("€")), c.out) << c.text.toStdString();

    // Empty text and single signs are accepted as separators; letters, digits and two characters
    // are not.
    for (const char* ok : {"", ".", ",", " ", "'", "\u00A0"})
        EXPECT_TRUE(IsSeparatorText(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"F", "7", "\u00E9", "..", "ab"})
        EXPECT_FALSE(IsSeparatorText(QString::fromUtf8(bad))) << bad;
}

// Whatever mix of document, company and locale format an amount or number
// shows in, the text shown reads back as that value: the reader takes the
// same format the display fell back to.
TEST_F(FormatTest, WhatIsShownReadsBackWhateverTheFormatsMix)
{
    // Each case sets a locale, company and document format, the text expected on display, and
    // checks that reading it with the document's values gives the amount back.
    struct Case {
        const char* name;
        const char* locale;
        QString coSym, coDec, coGrp;      // company currency (two decimals)
        QString docSym, docDec, docGrp;   // a document's own, "" for the company's
        QString shown;
    };
    const Case cases[] = {
        // The company left its decimal sign to the locale: the locale's pattern, symbol and all.
        {"company decimal sign left empty", "sv_SE", "\u20AC", "", ",", "", "", "", "1\u00A0234,50\u00A0kr"},
        // No symbol anywhere: the locale's pattern, though the document has separators.
        {"no symbol, document separators", "de_DE", "", "", "", "", ";", "_", "1.234,50\u00A0\u20AC"},
        // A document's grouping sign that is the company's decimal sign: no grouping.
        {"document grouping is the company's decimal", "en_US", "EUR", ",", ".", "", "", ",", "EUR 1234,50"},
        // The document names its symbol but leaves its signs: the locale's signs after it.
        {"document symbol, no signs", "it_IT", "", "", "", "CHF", "", "", "CHF 1.234,50"},
        // Blanks around a symbol are not typed back.
        {"symbol with blanks", "en_US", " $ ", ".", ",", "", "", "", " $  1,234.50"},
    };
    const Money amount = M("1234.5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        // Every case rewrites all four company currency values with two decimals, so nothing is
        // left over from the case before.
        setCompanyCurrency(c.coSym, 2, c.coDec, c.coGrp);
        const QString shown = FormatCurrency(amount, 2, c.docSym, c.docDec, c.docGrp);
        EXPECT_EQ(shown, c.shown);
        // The reader gets the same document arguments as the display, so it falls back to the same
        // company or locale format.
        EXPECT_EQ(ReadCurrency(shown, c.docDec, c.docGrp, c.docSym), amount) << shown.toStdString();
    }
    // A symbol of digits the locale's pattern does not show is not cut from the number.
    {
        LocaleProvider::Pinned pin{QLocale::c()};
        setCompanyCurrency(QStringLiteral(" 5"), 2, QString(), QStringLiteral("."));
        // The company's empty decimal sign hands the display to the C locale's pattern, which
        // shows no symbol.
        EXPECT_EQ(FormatCurrency(M("55")), "55.00");
        EXPECT_EQ(ReadCurrency(FormatCurrency(M("55"))), M("55"));
    }
    // Numbers: the same clash of a document's grouping with the company's decimal sign.
    setCompanyNumbers(2, ".", ",");
    // The document's '.' grouping equals the company's '.' decimal sign, so no grouping is
    // written: 1234.50, not 1.234.50.
    const QString shown = FormatNumber(1234.5, 2, QString(), QStringLiteral("."));
    EXPECT_EQ(shown, "1234.50");
    EXPECT_EQ(ReadNumber(shown, false, false, QString(), QStringLiteral(".")), 1234.5);
    // Here '.' is only the decimal sign, so a second one is refused.
    EXPECT_FALSE(ReadNumber("1.234.50", false, false, QString(), QStringLiteral(".")));

    // A count the settings lack, or hold negative, is the company page's two:
    // the company's signs still apply, on the display and in the reading.
    setCompanyCurrency(QStringLiteral("\u20AC"), -5, QStringLiteral(","), QStringLiteral("."));
    setCompanyNumbers(-5, QStringLiteral(","), QStringLiteral("."));
    // Two decimals with the company's signs give € 1.234,50.
    EXPECT_EQ(FormatCurrency(M("1234.5")), "\u20AC 1.234,50");
    EXPECT_EQ(ReadCurrency(FormatCurrency(M("1234.5"))), M("1234.5"));
    EXPECT_EQ(FormatNumber(1234.5), "1.234,50");
    EXPECT_EQ(ReadNumber(FormatNumber(1234.5)), 1234.5);
}

// A decimal count in the settings file is held to what the company sheet
// accepts (one digit): NDecValNum 100000000 once made one number 100 MB long.
TEST_F(FormatTest, DecimalCountsFromTheSettingsAreHeldToOneDigit)
{
    struct Case { int stored; int numberDecimals; int missingAs; };
    // Each case holds the stored count, the count used for numbers, and the count used for amounts
    // when 2 is the default: values above 9 become 9, and -5 becomes -1 for numbers and 2 for
    // amounts.
    const Case cases[] = {{100000000, 9, 9}, {INT_MAX, 9, 9}, {10, 9, 9}, {9, 9, 9}, {3, 3, 3}, {0, 0, 0}, {-5, -1, 2}};
    for (const Case& c : cases) {
        setCompanyNumbers(c.stored, ".", ",");
        setCompanyCurrency("$", c.stored, ".", ",");
        EXPECT_EQ(CompanyDecimals(keys::NDecValNum), c.numberDecimals) << c.stored;
        EXPECT_EQ(CompanyDecimals(keys::NDecVal, 2), c.missingAs) << c.stored;
        EXPECT_EQ(CompanyNumberFormat().decimals, c.numberDecimals) << c.stored;
        // The negative case is left out of the length checks; the previous test shows its display
        // with two decimals.
        if (c.numberDecimals >= 0) {
            // 1.5 shows as "2" with no decimals and as "1.5" followed by zeros otherwise; the
            // currency text adds two characters, "$ ", so nine decimals give 13.
            EXPECT_EQ(FormatNumber(1.5).size(), 1 + (c.numberDecimals ? 1 + c.numberDecimals : 0)) << c.stored;
            EXPECT_EQ(FormatCurrency(M("1.5")).size(), 3 + (c.numberDecimals ? 1 + c.numberDecimals : 0)) << c.stored;
        }
    }
    // A document's own count is held the same way.
    EXPECT_EQ(FormatNumber(1.5, 100000000, ".", ","), "1.500000000");
    EXPECT_EQ(FormatCurrency(M("1.5"), 100000000, "$", ".", ","), "$ 1.500000000");
}

TEST_F(FormatTest, MultiplyAndDivide)
{
    // Products round to four decimals, and a null amount is multiplied as zero, giving a valid 0.
    EXPECT_EQ(MultiplyCurrency(M("-10"), 1.22), M("-12.20"));
    EXPECT_EQ(MultiplyCurrency(M("3.3333"), 3), M("9.9999"));
    // 0.0001 * 0.5 = 0.00005, which rounds away from zero to 0.0001.
    EXPECT_EQ(MultiplyCurrency(M("0.0001"), 0.5), M("0.0001"));   // half away from zero
    EXPECT_EQ(MultiplyCurrency(Money::null(), 2.5), M("0"));
    EXPECT_TRUE(MultiplyCurrency(Money::null(), 2.5).isValid());
    EXPECT_EQ(DivideCurrency(M("10"), 4), M("2.5"));
    // A quotient rounds to four decimals (-10 / 3 gives -3.3333), and division by zero, even of
    // zero, gives a null amount.
    EXPECT_EQ(DivideCurrency(M("-10"), 3), M("-3.3333"));
    EXPECT_EQ(DivideCurrency(M("10"), 0), Money::null());
    EXPECT_EQ(DivideCurrency(M("0"), 0), Money::null());
    // A product beyond the type is not a number, never null (added as zero).
    EXPECT_EQ(MultiplyCurrency(M("900000000000"), 1e9), Money::invalid());
}

TEST_F(FormatTest, LongDatesAreEnglishWhateverTheLocale)
{
    LocaleProvider::Pinned pin{QLocale(QStringLiteral("it_IT"))};
    // The month and weekday are English although it_IT is pinned, and the day keeps two digits.
    EXPECT_EQ(FormatLongDate(DateTime(2015, 3, 6, 14, 30)), "Friday, March 06, 2015");
    EXPECT_EQ(FormatLongDate(DateTime(1899, 12, 30)), "Saturday, December 30, 1899");
    // A null date gives empty text, while an invalid one gives a fixed message.
    EXPECT_EQ(FormatLongDate(DateTime::null()), "");
    EXPECT_EQ(FormatLongDate(DateTime::invalid()), "Invalid DateTime");
}

// A short date one computer wrote is read back on another, whatever locale
// wrote it: every locale's format gives the date back, alone where day and
// month cannot be taken the other way round, and first on the computer that
// wrote it where they can.
TEST_F(FormatTest, ShortDatesAreReadWhateverLocaleWroteThem)
{
    // Day 14 and day 31 cannot be read as months, so those dates must have one reading; in
    // 2026-03-04 day and month can swap.
    const QDate plain(2026, 12, 14), swappable(2026, 3, 4), endOfYear(1999, 12, 31);
    // Every locale Qt knows writes the dates, so each of its short formats must read back.
    for (const QLocale& l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        LocaleProvider::Pinned pin{l};
        for (const QDate& d : {plain, endOfYear}) {
            // The time of day is set to check that it does not disturb the date read back.
            const QString text = FormatShortDate(DateTime(d.year(), d.month(), d.day(), 18, 30));
            EXPECT_EQ(ShortDateReadings(text), std::vector<QDate>{d}) << l.name().toStdString() << " " << text.toStdString();
        }
        const QString text = FormatShortDate(DateTime(swappable.year(), swappable.month(), swappable.day()));
        const std::vector<QDate> read = ShortDateReadings(text);
        ASSERT_FALSE(read.empty()) << l.name().toStdString();
        EXPECT_EQ(read.front(), swappable) << l.name().toStdString() << " " << text.toStdString();
        // A swappable date may also give its swapped reading, but never more than two.
        EXPECT_LE(read.size(), 2u);
    }
    // Refused: empty text, a missing day, a two-digit year, out-of-range day or month, extra
    // parts, an unknown month name, a five-digit year, and a number too large for any field.
    for (const char* notADate : {"", "-", "12/2026", "3/4/26", "2026/13/40", "31/31/2026", "1/2/3/2026", "4 Foo 2026",
                                 "20260/1/2", "99999999999999999999/1/2026"})
        EXPECT_TRUE(ShortDateReadings(QString::fromUtf8(notADate)).empty()) << notADate;
    // Day and month either way round where both could be either, this
    // computer's own order first.
    {
        LocaleProvider::Pinned dayFirst{QLocale(QStringLiteral("en_GB"))};
        EXPECT_EQ(ShortDateReadings(QStringLiteral("3/4/2026")), (std::vector<QDate>{QDate(2026, 4, 3), swappable}));
    }
    {
        LocaleProvider::Pinned monthFirst{QLocale(QStringLiteral("en_US"))};
        EXPECT_EQ(ShortDateReadings(QStringLiteral("3/4/2026")), (std::vector<QDate>{swappable, QDate(2026, 4, 3)}));
    }
    // A month name leaves only one order possible, so one reading is expected.
    EXPECT_EQ(ShortDateReadings(QStringLiteral("4 Mar 2026")), std::vector<QDate>{swappable});
}

TEST_F(FormatTest, LongNotes)
{
    QPlainTextEdit edit;
    QString text = "old";
    qint64 length = 6;
    bool isNull = true;
    // Loading a value marked null clears the edit and ignores the old text.
    ASSERT_TRUE(ValidateTextLength(Exchange::Load, &edit, text, length, isNull));
    EXPECT_EQ(edit.toPlainText(), "");
    // Saving an empty edit gives length 0 and marks the value null.
    ASSERT_TRUE(ValidateTextLength(Exchange::Save, &edit, text, length, isNull));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(isNull);

    text = "line one\nline two";
    isNull = false;
    ASSERT_TRUE(ValidateTextLength(Exchange::Load, &edit, text, length, isNull));
    EXPECT_EQ(edit.toPlainText(), text);
    edit.appendPlainText("three");
    ASSERT_TRUE(ValidateTextLength(Exchange::Save, &edit, text, length, isNull));
    EXPECT_EQ(text, "line one\nline two\nthree");
    // The length is two bytes a character, text.size() * 2.
    EXPECT_EQ(length, text.size() * 2);
    EXPECT_FALSE(isNull);

    // The edit takes no more than the limit; a longer paste is cut.
    edit.setPlainText(QString(kMaxNoteLength - 2, u'x'));
    // The cursor is moved to the end so the insertion comes after the x's; only two of the five
    // characters fit.
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText("12345");
    EXPECT_EQ(edit.toPlainText().size(), kMaxNoteLength);
    EXPECT_TRUE(edit.toPlainText().endsWith("x12"));
}

TEST_F(FormatTest, ANoteOverTheLimitIsRefused)
{
    // A control without the limit (filled before loading) still cannot save too much.
    QPlainTextEdit edit;
    edit.setPlainText(QString(kMaxNoteLength + 1, u'y'));
    QString text = "kept";
    qint64 length = 8;
    bool isNull = false;
    // The recorder collects the messages shown, so the refusal's text can be checked without a
    // dialog.
    MessageRecorder messages;
    EXPECT_FALSE(ValidateTextLength(Exchange::Save, &edit, text, length, isNull));
    EXPECT_EQ(messages.texts(), QStringList{"The field can not be longer than 150000 characters!"});
    EXPECT_EQ(text, "kept");
    // A refused save leaves the text and length as they were.
    EXPECT_EQ(length, 8);
}

TEST_F(FormatTest, LocaleFormatsAreLearned)
{
    struct Case { const char* locale; QString sym; QString dec; QString grp; QString numDec; QString numGrp; };
    const Case cases[] = {
        {"en_US", "$", ".", ",", ".", ","},
        {"en_GB", "£", ".", ",", ".", ","},
        {"it_IT", "€", ",", ".", ",", "."},
        {"de_DE", "€", ",", ".", ",", "."},
        {"fr_FR", "€", ",", kNarrow, ",", kNarrow},
    };
    for (const Case& c : cases) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        // Each locale's currency and number formats are taken from its own output; both keep two
        // decimals in every case.
        const CurrencyFormat cf = LocaleCurrencyFormat();
        EXPECT_EQ(cf.symbol, c.sym) << c.locale;
        EXPECT_EQ(cf.decimals, 2) << c.locale;
        EXPECT_EQ(cf.decimalSep, c.dec) << c.locale;
        EXPECT_EQ(cf.groupSep, c.grp) << c.locale;
        const NumberFormat nf = LocaleNumberFormat();
        EXPECT_EQ(nf.decimals, 2) << c.locale;
        EXPECT_EQ(nf.decimalSep, c.numDec) << c.locale;
        EXPECT_EQ(nf.groupSep, c.numGrp) << c.locale;
    }
}

TEST_F(FormatTest, CompanyFormatsFollowEveryChangeOfTheProfile)
{
    // Each change to the profile must be seen by the next format, with nothing cached from before.
    setCompanyNumbers(2, ",", ".");
    EXPECT_EQ(FormatNumber(1234.5), "1.234,50");
    setCompanyNumbers(1, ".", ",");
    EXPECT_EQ(FormatNumber(1234.5), "1,234.5");
    {
        // Values a batch gathers count at once.
        Profile::Batch batch;
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 0);
        // A value written inside an open batch is read at once, before the batch ends.
        EXPECT_EQ(FormatNumber(1234.5), "1,235");
    }
    {
        // The settings file changed by someone else: seen once the file's
        // watcher has noticed, however long the machine takes to tell it.
        const quint64 before = Profile::changeStamp();
        // A second settings object writes to the profile's file directly, as another program
        // would.
        QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna");
        other.setValue("Azienda/NDecValNum", 3);
        other.sync();
        // The wait lasts up to 60 seconds for the profile's change stamp to move.
        QTRY_VERIFY_WITH_TIMEOUT(Profile::changeStamp() != before, 60000);
    }
    EXPECT_EQ(FormatNumber(1234.5), "1,234.500");
    ClearProfile();   // nothing left: the locale's format
    EXPECT_EQ(FormatNumber(1234.5), "1,234.50");
    // 12345000 units give 1234.50, so one currency unit is 10000 units; -1 decimals with no
    // company values shows the locale's two.
    EXPECT_EQ(FormatCurrency(Money::fromUnits(12345000), -1, "EUR"), "EUR 1,234.50");
}
