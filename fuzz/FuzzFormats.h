#pragma once
// The number and currency formats a user can set, drawn from the fuzzer's
// input: the company page's (kept in the profile) and the user locale.
#include "Format.h"
#include "FuzzInput.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <vector>

namespace {
QString text(FuzzInput& in, size_t max = 48)
{
    return QString::fromUtf8(in.ConsumeRandomLengthString(max));
}

// Empty, a common sign or any character the separator check lets through.
QString separator(FuzzInput& in)
{
    static const char16_t common[] = {u'.', u',', u' ', u'\'', 0x00A0, 0x202F, 0x2019, u'_', u'/', u'-', u'+', u'%', u'$'};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return {};
    case 1: {
        // One a user can type: printable.
        const QChar c(in.ConsumeIntegral<char16_t>());
        return c.isPrint() && IsSeparatorText(QString(c)) ? QString(c) : QString();
    }
    default: return QString(QChar(in.PickValueInArray(common)));
    }
}

void separators(FuzzInput& in, QString& dec, QString& grp)
{
    dec = separator(in);
    grp = separator(in);
    if (dec == grp)
        grp.clear();
}

QString symbol(FuzzInput& in)
{
    static const char16_t* const common[] = {u"", u"\u20AC", u"$", u"EUR", u"Fr.", u"kr", u"R$", u"\u20B9", u"z\u0142"};
    if (in.ConsumeBool())
        return QString::fromUtf16(in.PickValueInArray(common));
    return text(in, 6).left(3);
}

// The one-digit count the company page and the currency dialog store.
int decimals(FuzzInput& in)
{
    return in.ConsumeIntegralInRange(0, 9);
}

// A user locale of a few kinds: point or comma decimals, point, blank,
// narrow blank or apostrophe grouping, symbol before or after.
QLocale fuzzLocale(FuzzInput& in)
{
    static const std::vector<QLocale> locales = [] {
        std::vector<QLocale> l;
        for (const char* name : {"C", "en_US", "it_IT", "de_DE", "fr_FR", "de_CH", "en_IN", "sv_SE", "pt_BR", "ja_JP"})
            l.emplace_back(QString::fromLatin1(name));
        return l;
    }();
    return locales[in.ConsumeIntegralInRange<size_t>(0, locales.size() - 1)];
}

// The company page's values, or none (the locale's on first use).
void companyFormat(FuzzInput& in)
{
    using namespace keys;
    if (in.ConsumeBool()) {
        for (const char* k : {SimbVal, DecVal, MigVal, DecValNum, MigValNum, NDecVal, NDecValNum})
            Profile::remove(Azienda, k);
        return;
    }
    QString dec, grp;
    Profile::writeString(Azienda, SimbVal, symbol(in));
    separators(in, dec, grp);
    Profile::writeString(Azienda, DecVal, dec);
    Profile::writeString(Azienda, MigVal, grp);
    // A count as the settings file may hold it, edited by hand: beyond the
    // page's one digit it must count as nine.
    const auto count = [&in] { return in.ConsumeIntegralInRange(0, 7) ? decimals(in) : in.ConsumeIntegral<int16_t>(); };
    Profile::writeInt(Azienda, NDecVal, count());
    separators(in, dec, grp);
    Profile::writeString(Azienda, DecValNum, dec);
    Profile::writeString(Azienda, MigValNum, grp);
    Profile::writeInt(Azienda, NDecValNum, count());
}

}
