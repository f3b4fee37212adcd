#include "Money.h"
#include <algorithm>
#include <cmath>

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return invalid();
    const double scaled = value * double(kScale);
    if (std::fabs(scaled) >= 9.2e18)
        return invalid();
    // std::round rounds halves away from zero; the small bias keeps values like
    // 1.00005 (stored as 1.0000499999...) on the side their decimal text shows.
    const double r = std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7));
    return fromUnits(int64_t(r));
}

Money Money::fromInvariantString(const QString& text)
{
    const QString t = text.trimmed();
    // Only ASCII digits count: QChar::isDigit() takes any script's.
    if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() > 0x7F; }))
        return null();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
        if (whole > (INT64_MAX / 10 - 9) / kScale)
            return null();
        whole = whole * 10 + (t[i].unicode() - u'0');
    }
    int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        for (; i < t.size() && t[i].isDigit(); ++i, ++fracDigits) {
            const int d = t[i].unicode() - u'0';
            if (fracDigits < 4)
                frac = frac * 10 + d;
            else if (fracDigits == 4)
                roundUp = d >= 5;
        }
    }
    if (i != t.size() || (digits == 0 && fracDigits == 0))
        return null();
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    int64_t units = whole * kScale + frac + (roundUp ? 1 : 0);
    return fromUnits(negative ? -units : units);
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
    return *this += -o;
}

namespace {
Money scaleMoney(const Money& amount, double factor, bool divide)
{
    const Money a = amount.isValid() ? amount : Money::fromUnits(0);
    const double magnitude = std::fabs(a.toDouble());
    double r = divide ? magnitude / factor : magnitude * factor;
    if (!std::isfinite(r))
        return Money::null();
    if (a.units() < 0)
        r = -r;
    // Six decimals first, as the text conversion does, then four.
    const QString six = QString::number(r, 'f', 6);
    return Money::fromInvariantString(six);
}
}

Money MultiplyCurrency(const Money& amount, double factor) { return scaleMoney(amount, factor, false); }
Money DivideCurrency(const Money& amount, double divisor) { return scaleMoney(amount, divisor, true); }
