#pragma once
#include <QtCore/QString>
#include <cstdint>

// Fixed-point amount: a signed 64-bit count of ten-thousandths with a status.
// Amounts are never held in floating point between reads and writes.
class Money {
public:
    enum class Status { Valid, Invalid, Null };
    static constexpr int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(int64_t tenThousandths) { Money m; m.m_units = tenThousandths; return m; }
    static Money fromDouble(double value);            // rounded half away from zero to 4 decimals
    static constexpr Money null() { Money m; m.m_status = Status::Null; return m; }
    static constexpr Money invalid() { Money m; m.m_status = Status::Invalid; return m; }
    // "[-]digits[.digits]" with a point, no grouping; more than four decimals round
    // half away from zero. Anything else gives a null amount; a number beyond
    // the type an invalid one.
    static Money fromInvariantString(const QString& text);

    // The largest magnitude a store keeps to the unit on both engines: SQLite
    // holds amounts as doubles, exact up to 2^53 ten-thousandths
    // (900,719,925,474.0992).
    static constexpr int64_t kMaxStoredUnits = int64_t(1) << 53;
    // Valid and within kMaxStoredUnits.
    constexpr bool isStorable() const
    { return isValid() && m_units <= kMaxStoredUnits && m_units >= -kMaxStoredUnits; }

    constexpr int64_t units() const { return m_units; }
    constexpr Status status() const { return m_status; }
    constexpr bool isValid() const { return m_status == Status::Valid; }
    constexpr bool isNull() const { return m_status == Status::Null; }
    double toDouble() const { return double(m_units) / double(kScale); }
    // Point, no grouping, exactly four decimals ("-12.3400"); empty when not valid.
    QString toInvariantString() const;

    // Every operation gives an invalid amount where the result leaves the type
    // (the smallest amount has no positive twin).
    Money operator-() const;
    Money& operator+=(const Money& o);
    Money& operator-=(const Money& o);
    friend Money operator+(Money a, const Money& b) { return a += b; }
    friend Money operator-(Money a, const Money& b) { return a -= b; }
    friend constexpr bool operator==(const Money& a, const Money& b)
    { return a.m_status == b.m_status && (a.m_status != Status::Valid || a.m_units == b.m_units); }
    friend constexpr bool operator<(const Money& a, const Money& b) { return a.m_units < b.m_units; }
    friend constexpr bool operator>(const Money& a, const Money& b) { return a.m_units > b.m_units; }

private:
    int64_t m_units = 0;
    Status m_status = Status::Valid;
};

// An amount times a factor, as the program multiplies money everywhere: the
// magnitude as a double times the factor, the sign put back, rounded to six
// decimals and then to the amount's four. A null or invalid amount counts as
// zero; a division by zero gives a null amount, a result beyond the type (or
// not a number) an invalid one.
Money MultiplyCurrency(const Money& amount, double factor);
Money DivideCurrency(const Money& amount, double divisor);
