// Typed numbers, amounts, percentages, rates and dates in every format the
// company page and a document's currency allow (separators empty or one sign,
// not equal; up to three symbol characters; 0-9 decimals; the user locale
// where a value is left empty), read as the editors read them. What a field
// shows reads back as the value shown; what is read is never negative where
// the sign is dropped.
#include "DateTime.h"
#include "DocCurrency.h"
#include "Format.h"
#include "FuzzFormats.h"
#include "FuzzInit.h"
#include "FuzzInput.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SharedDialogs.h"
#include <cmath>

namespace {
// A document's snapshot: the company's (empty, -1: the currency dialog never
// stored one) or the dialog's, which stores every value at once.
DocumentCurrency documentFormat(FuzzInput& in)
{
    DocumentCurrency c;
    if (in.ConsumeBool())
        return c;
    c.simbVal = symbol(in);
    c.decVal = decimals(in);
    separators(in, c.sepDecVal, c.sepMigVal);
    c.decNum = decimals(in);
    separators(in, c.sepDecNum, c.sepMigNum);
    return c;
}

QString describe(const DocumentCurrency& c)
{
    using namespace keys;
    const auto co = [](const char* k) { return Profile::getString(Azienda, k); };
    return QStringLiteral("locale %1; document [%2|%3|%4|%5] [%6|%7|%8]; company [%9|%10|%11|%12] [%13|%14|%15]")
        .arg(LocaleProvider::current().name(), c.simbVal, QString::number(c.decVal), c.sepDecVal, c.sepMigVal,
             QString::number(c.decNum), c.sepDecNum, c.sepMigNum)
        .arg(co(SimbVal), co(NDecVal), co(DecVal), co(MigVal), co(NDecValNum), co(DecValNum), co(MigValNum));
}

void amounts(const DocumentCurrency& c, const QString& typed)
{
    const std::optional<Money> m = c.readMoney(typed);
    if (!m || !m->isValid())
        return;
    const QString where = QStringLiteral("typed \"%1\" read %2; %3").arg(typed, m->toInvariantString(), describe(c));
    FUZZ_CHECK(m->units() >= 0, where);   // amounts are typed without sign
    // Beyond what a store keeps the editors refuse the amount on its field,
    // so it is never shown; near the type's end a display rounded up would
    // leave the type.
    if (!m->isStorable())
        return;
    for (auto view : {&DocumentCurrency::money, &DocumentCurrency::unitPrice}) {
        const QString shown = (c.*view)(*m);
        const std::optional<Money> back = c.readMoney(shown);
        const QString at = where + QStringLiteral("; shown \"%1\"").arg(shown);
        FUZZ_CHECK(back && back->isValid(), at);
        // At most half a unit of the last decimal shown: 0.5 at no decimals.
        FUZZ_CHECK(std::llabs(back->units() - m->units()) <= 5000, at + QStringLiteral(" back ") + back->toInvariantString());
        const QString again = (c.*view)(*back);
        FUZZ_CHECK(again == shown, at + QStringLiteral(" shown again \"") + again + u'"');
    }
    // Four decimals or more in the format's own form (not the locale's
    // pattern, which has its own count) show the amount whole.
    const auto co = [](const char* k) { return Profile::getString(keys::Azienda, k); };
    const QString sym = c.simbVal.isEmpty() ? co(keys::SimbVal) : c.simbVal;
    const QString dec = c.sepDecVal.isEmpty() ? co(keys::DecVal) : c.sepDecVal;
    const QString grp = c.sepMigVal.isEmpty() ? co(keys::MigVal) : c.sepMigVal;
    if (c.decVal >= 4 && !sym.isEmpty() && !dec.isEmpty() && !grp.isEmpty() && dec != grp)
        FUZZ_CHECK(c.readMoney(c.money(*m)) == m, where);
}

void numbers(const DocumentCurrency& c, const QString& typed, bool percent)
{
    const std::optional<double> v = percent ? c.readPercent(typed) : c.readQuantity(typed);
    if (!v)
        return;
    const QString where = QStringLiteral("typed \"%1\" read %2; %3").arg(typed, QString::number(*v, 'g', 17), describe(c));
    FUZZ_CHECK(std::isfinite(*v) && *v >= 0, where);   // quantities and rates drop a sign
    const QString shown = percent ? c.percent(*v) : c.number(*v);
    const std::optional<double> back = percent ? c.readPercent(shown) : c.readQuantity(shown);
    const QString at = where + QStringLiteral("; shown \"%1\"").arg(shown);
    FUZZ_CHECK(back, at);
    const QString again = percent ? c.percent(*back) : c.number(*back);
    FUZZ_CHECK(again == shown, at + QStringLiteral(" shown again \"") + again + u'"');
    if (c.decNum < 0 && Profile::getInt(keys::Azienda, keys::NDecValNum, -1) > 9) {
        DocumentCurrency nine = c;
        nine.decNum = 9;
        FUZZ_CHECK(shown == (percent ? nine.percent(*v) : nine.number(*v)), at);
    }
}

void rates(const QString& typed)
{
    const std::optional<double> r = ReadRate(typed);
    if (!r)
        return;
    const QString shown = FormatRate(*r);
    const std::optional<double> back = ReadRate(shown);
    FUZZ_CHECK(back && *back == *r, QStringLiteral("typed \"%1\" read %2, shown \"%3\"; locale %4")
                                        .arg(typed, QString::number(*r, 'g', 17), shown, LocaleProvider::current().name()));
}

void dates(FuzzInput& in, const QString& typed)
{
    const DateTime d = DateTime::fromSqlText(typed);
    if (d.isValid()) {
        const QString sql = d.toSqlText();
        FUZZ_CHECK(DateTime::fromSqlText(sql) == d, typed + QStringLiteral(" -> ") + sql);
        // The stored form of a valid date is its own fields.
        if (typed.size() == 19 && typed[10] == u' ')
            FUZZ_CHECK(sql == typed, typed + QStringLiteral(" -> ") + sql);
        const QString shown = FormatShortDate(d);
        FUZZ_CHECK(!shown.isEmpty(), typed);
    }
    // A period bound kept in the settings, as the user's locale wrote it or as stored.
    Profile::writeString(keys::Settings, "FuzzBound", in.ConsumeBool() ? typed : FormatShortDate(DateTime(
        in.ConsumeIntegralInRange(100, 9999), in.ConsumeIntegralInRange(1, 12), in.ConsumeIntegralInRange(1, 28))));
    const DateTime bound = StoredPeriodBound("FuzzBound");
    FUZZ_CHECK(bound.isValid() || bound.status() == DateTime::Status::Invalid, typed);
    if (bound.isValid())
        FUZZ_CHECK(DateTime::fromSqlText(bound.toSqlText()) == bound, typed + QStringLiteral(" -> ") + bound.toSqlText());
}

// The lenient readers (item prices, the import's preview, counts).
void lenient(FuzzInput& in, const QString& typed)
{
    const QString sep = separator(in);
    const Money m = ParseCurrency(typed, sep);
    FUZZ_CHECK(!m.isValid() || m.units() >= 0, QStringLiteral("\"%1\" sep \"%2\" read %3").arg(typed, sep, m.toInvariantString()));
    const double v = ParseNumber(typed, in.ConsumeBool(), true, sep);
    FUZZ_CHECK(std::isfinite(v) && v >= 0, typed);
    ParseNumberSep(typed, sep, in.ConsumeBool());
    ParseCountText(typed);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const LocaleProvider::Pinned locale(fuzzLocale(in));
    companyFormat(in);
    const DocumentCurrency doc = documentFormat(in);
    const int what = in.ConsumeIntegralInRange(0, 5);
    const QString typed = text(in);
    switch (what) {
    case 0: amounts(doc, typed); break;
    case 1: numbers(doc, typed, false); break;
    case 2: numbers(doc, typed, true); break;
    case 3: rates(typed); break;
    case 4: dates(in, typed); break;
    default: lenient(in, typed); break;
    }
    return 0;
}
