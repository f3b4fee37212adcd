#include "Money.h"
#include <climits>
#include <cmath>

namespace {
// QChar::isDigit also takes other scripts' digits, which are not ours to read.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return invalid();
    const double scaled = value * double(kScale);
    // std::round rounds halves away from zero; the small bias keeps values like
    // 1.00005 (stored as 1.0000499999...) on the side their decimal text shows.
    const double r = std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7));
    // 2^63 is exact as a double; every double below it converts without loss.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(r < kLimit && r >= -kLimit))
        return invalid();
    return fromUnits(int64_t(r));
}

Money Money::fromInvariantString(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    // The magnitude in ten-thousandths, built with every step checked: an
    // amount beyond the type is not a number, never a wrapped one.
    uint64_t mag = 0;
    bool overflow = false;
    auto push = [&](int d) {
        overflow = overflow || __builtin_mul_overflow(mag, uint64_t(10), &mag)
            || __builtin_add_overflow(mag, uint64_t(d), &mag);
    };
    int digits = 0;
    for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++digits)
        push(t[i].unicode() - u'0');
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++fracDigits) {
            const int d = t[i].unicode() - u'0';
            if (fracDigits < 4)
                push(d);
            else if (fracDigits == 4)
                roundUp = d >= 5;
        }
    }
    if (i != t.size() || (digits == 0 && fracDigits == 0))
        return null();
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        push(0);
    if (roundUp)
        overflow = overflow || __builtin_add_overflow(mag, uint64_t(1), &mag);
    // The negative side holds one unit more than the positive one.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (overflow || mag > limit)
        return invalid();
    return fromUnits(negative ? int64_t(0 - mag) : int64_t(mag));
}

QString Money::toInvariantString() const
{
    if (!isValid())
        return {};
    const uint64_t mag = m_units < 0 ? uint64_t(-(m_units + 1)) + 1 : uint64_t(m_units);
    QString s = QString::number(mag / kScale) + u'.'
        + QString::number(mag % kScale).rightJustified(4, u'0');
    return m_units < 0 ? u'-' + s : s;
}

Money& Money::operator+=(const Money& o)
{
    if (!isValid() || !o.isValid()) {
        // A null operand counts as zero; an invalid one spoils the sum.
        if (m_status == Status::Invalid || o.m_status == Status::Invalid) {
            m_status = Status::Invalid;
            return *this;
        }
        if (isNull()) { *this = o; return *this; }
        return *this;
    }
    if (__builtin_add_overflow(m_units, o.m_units, &m_units))
        m_status = Status::Invalid;
    return *this;
}

Money& Money::operator-=(const Money& o)
{
    if (!isValid() || !o.isValid()) {
        if (m_status == Status::Invalid || o.m_status == Status::Invalid) {
            m_status = Status::Invalid;
            return *this;
        }
        if (isNull()) { *this = -o; return *this; }
        return *this;
    }
    if (__builtin_sub_overflow(m_units, o.m_units, &m_units))
        m_status = Status::Invalid;
    return *this;
}

Money Money::operator-() const
{
    Money m = *this;
    if (m.isValid() && __builtin_sub_overflow(int64_t(0), m_units, &m.m_units))
        m.m_status = Status::Invalid;
    return m;
}

namespace {
Money scaleMoney(const Money& amount, double factor, bool divide)
{
    const Money a = amount.isValid() ? amount : Money::fromUnits(0);
    const double magnitude = std::fabs(a.toDouble());
    // A division by zero has no result (null); any other result that is not a
    // finite number left the type's range (invalid), as a too large one does.
    if (divide && factor == 0)
        return Money::null();
    double r = divide ? magnitude / factor : magnitude * factor;
    if (!std::isfinite(r))
        return Money::invalid();
    if (a.units() < 0)
        r = -r;
    // Six decimals first, as the text conversion does, then four.
    const QString six = QString::number(r, 'f', 6);
    return Money::fromInvariantString(six);
}
}

Money MultiplyCurrency(const Money& amount, double factor) { return scaleMoney(amount, factor, false); }
Money DivideCurrency(const Money& amount, double divisor) { return scaleMoney(amount, divisor, true); }
