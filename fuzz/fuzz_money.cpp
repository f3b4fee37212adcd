// The amount type: its invariant text, sums, differences, negation, products
// and quotients, each against exact 128-bit arithmetic. An amount is exact or
// refused; it never wraps.
#include "FuzzInit.h"
#include "FuzzInput.h"
#include "Money.h"
#include <cmath>
#include <optional>

namespace {
using i128 = __int128;
constexpr i128 kMin = INT64_MIN;
constexpr i128 kMax = INT64_MAX;

QString str(i128 v)
{
    const bool neg = v < 0;
    unsigned __int128 m = neg ? -(unsigned __int128)v : (unsigned __int128)v;
    QString s;
    do {
        s.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    } while (m);
    return neg ? u'-' + s : s;
}

bool fits(i128 v)
{
    return v >= kMin && v <= kMax;
}

// "[-|+]digits[.digits]" after trimming, ASCII digits only, more than four
// decimals rounded half away from zero: the exact count of ten-thousandths,
// or nothing for text of another form. Past 30 integer digits the value is
// out of range anyway; it is kept there.
std::optional<i128> referenceUnits(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    const auto digit = [&](int k) { return k < t.size() && t[k] >= u'0' && t[k] <= u'9'; };
    i128 whole = 0;
    int digits = 0;
    for (; digit(i); ++i, ++digits)
        whole = std::min<i128>(whole * 10 + (t[i].unicode() - u'0'), i128(1) << 100);
    i128 frac = 0;
    int fracDigits = 0;
    bool up = false;
    if (i < t.size() && t[i] == u'.') {
        for (++i; digit(i); ++i, ++fracDigits) {
            if (fracDigits < 4)
                frac = frac * 10 + (t[i].unicode() - u'0');
            else if (fracDigits == 4)
                up = t[i] >= u'5';
        }
    }
    if (i != t.size() || (digits == 0 && fracDigits == 0))
        return std::nullopt;
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    const i128 units = whole * 10000 + frac + (up ? 1 : 0);
    return negative ? -units : units;
}

QString show(const Money& m)
{
    switch (m.status()) {
    case Money::Status::Null: return QStringLiteral("null");
    case Money::Status::Invalid: return QStringLiteral("invalid");
    default: return str(m.units());
    }
}

// A result against the exact one: equal when it fits, refused when not. The
// smallest amount has no opposite, so where the exact result is that very
// value a refusal is allowed too.
void exactOrRefused(const char* what, const Money& got, i128 exact, const QString& operands)
{
    const QString detail = QStringLiteral("%1 %2: got %3, exact %4").arg(QLatin1String(what), operands, show(got), str(exact));
    if (!fits(exact)) {
        FUZZ_CHECK(!got.isValid(), detail);
        return;
    }
    if (got.isValid())
        FUZZ_CHECK(got.units() == exact, detail);
    else
        FUZZ_CHECK(exact == kMin, detail);
}

Money amountFrom(FuzzInput& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return Money::fromUnits(in.ConsumeIntegral<int64_t>());
    case 1: return Money::fromUnits(in.PickValueInArray<int64_t>({INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX}));
    case 2: return Money::null();
    default: {
        const Money m = Money::fromInvariantString(QString::fromUtf8(in.ConsumeRandomLengthString(40)));
        return m.isValid() ? m : Money::fromUnits(in.ConsumeIntegral<int32_t>());
    }
    }
}

int sign(long double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// amount x factor (or / divisor) as the program multiplies money: a result
// that fits has the sign of its factors and is near the exact one; one that
// does not fit is invalid, never null, since a null amount adds as zero and a
// total would then leave the row out.
void scaled(const Money& a, double factor, bool divide)
{
    const Money got = divide ? DivideCurrency(a, factor) : MultiplyCurrency(a, factor);
    const long double base = a.isValid() ? (long double)a.units() : 0.0L;
    const long double exact = divide ? base / factor : base * factor;
    const QString detail = QStringLiteral("%1 %2 %3: got %4 (exact %5 units)")
                               .arg(show(a), QLatin1String(divide ? "/" : "x"), QString::number(factor, 'g', 17), show(got),
                                    QString::number(double(exact), 'g', 17));
    if (divide && factor == 0) {
        // No result: null, which callers refuse (a document rate of 0).
        FUZZ_CHECK(got.isNull(), detail);
        return;
    }
    if (!std::isfinite(double(exact)) || std::fabs(double(exact)) >= 9.3e18) {
        FUZZ_CHECK(!got.isValid(), detail);
        FUZZ_CHECK(!(Money::fromUnits(0) + got).isValid(), detail);
        return;
    }
    if (std::fabs(double(exact)) > 9.0e18)
        return;   // near the limit the double's rounding decides
    FUZZ_CHECK(got.isValid(), detail);
    const int s = sign(exact);
    FUZZ_CHECK(got.units() == 0 || sign(got.units()) == s, detail);
    // The magnitude goes through a double and six decimals: a unit plus the
    // double's own precision.
    const long double err = std::fabs((long double)got.units() - exact);
    FUZZ_CHECK(err <= 1.0L + std::fabs(exact) * 1e-15L, detail);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        // Invariant text, as the database and the number readers hand it over.
        const QString text = QString::fromUtf8(in.ConsumeRemainingBytesAsString());
        const Money m = Money::fromInvariantString(text);
        const std::optional<i128> ref = referenceUnits(text);
        FUZZ_CHECK(m.status() != Money::Status::Invalid || ref, text);
        if (!ref) {
            FUZZ_CHECK(!m.isValid(), QStringLiteral("\"%1\" read as %2").arg(text, show(m)));
            return 0;
        }
        exactOrRefused("text", m, *ref, QStringLiteral("\"%1\"").arg(text));
        if (m.isValid()) {
            const Money back = Money::fromInvariantString(m.toInvariantString());
            FUZZ_CHECK(back == m, m.toInvariantString());
        }
        return 0;
    }
    case 1: {
        const Money a = amountFrom(in), b = amountFrom(in);
        const QString ops = show(a) + u' ' + show(b);
        if (a.isValid() && b.isValid()) {
            exactOrRefused("sum", a + b, i128(a.units()) + b.units(), ops);
            exactOrRefused("difference", a - b, i128(a.units()) - b.units(), ops);
            exactOrRefused("negation", -a, -i128(a.units()), ops);
            const Money back = Money::fromInvariantString(a.toInvariantString());
            FUZZ_CHECK(back == a || (a.units() == INT64_MIN && !back.isValid()), ops);
        } else {
            // A null amount adds as zero.
            const Money sum = a + b;
            const Money& other = a.isNull() ? b : a;
            FUZZ_CHECK(sum == other || (!a.isValid() && !b.isValid()), ops);
        }
        return 0;
    }
    default: {
        const Money a = amountFrom(in);
        const double factor = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>()
                                               : double(in.ConsumeIntegral<int64_t>()) / std::pow(10.0, in.ConsumeIntegralInRange(0, 8));
        scaled(a, factor, in.ConsumeBool());
        return 0;
    }
    }
}
