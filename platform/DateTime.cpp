/*
 * Converts between a day count held as a double (whole days from kEpoch, the fraction the time of
 * day) and Qt dates and times, and reads and writes the "yyyy-MM-dd HH:mm:ss" text form. A value
 * that is not finite or lies outside years 100 to 9999 marks the object invalid, and the readers
 * then return empty Qt values. encode builds the number and split takes it apart; the readers,
 * toSqlText and addDays all go through split.
 */
#include "DateTime.h"
#include <cmath>

namespace {
// Constant-initialised, so that dates made while other files initialise their statics are right.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019);   // 1899-12-30
constexpr double kMin = -657434.0;        // 0100-01-01
constexpr double kMax = 2958465.99999999; // 9999-12-31 23:59:59

// For example, 1899-12-29 12:00 gives days -1 and frac 0.5, so the result is -1.5.
double encode(const QDate& d, const QTime& t)
{
    const double days = double(kEpoch.daysTo(d));
    const double frac = double(QTime(0, 0).secsTo(t)) / 86400.0;
    // Before the epoch the whole part counts down and the time still counts up.
    return days >= 0 ? days + frac : days - frac;
}
}

DateTime::DateTime(double oleDate) : m_value(oleDate)
{
    // A NaN fails both range comparisons, so without isfinite it would pass as valid.
    if (!std::isfinite(oleDate) || oleDate < kMin || oleDate > kMax)
        m_status = Status::Invalid;
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // QDate accepts years outside 100 to 9999, so the range that kMin and kMax bound is checked
    // here.
    if (!d.isValid() || !t.isValid() || year < 100 || year > 9999) {
        m_status = Status::Invalid;
        return;
    }
    m_value = encode(d, t);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    // A wall-clock time in a daylight-saving gap makes the QDateTime invalid
    // while its date and time are fine; those are all a stored date is.
    if (dt.date().isValid() && dt.time().isValid())
        return fromDate(dt.date(), dt.time());
    // A null QDateTime stays null; anything else unusable becomes invalid.
    return dt.isNull() ? null() : invalid();
}

DateTime DateTime::fromDate(const QDate& d, const QTime& t)
{
    if (!d.isValid() || !t.isValid())
        return invalid();
    return DateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

DateTime DateTime::fromSqlText(const QString& text)
{
    // The form the program stores, read without the general date parser:
    // lists read it for every row.
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' && text[13] == u':'
        && text[16] == u':') {
        const auto number = [&text](int from, int digits, int& out) {
            out = 0;
            for (int i = from; i < from + digits; ++i) {
                const char16_t c = text[i].unicode();
                if (c < u'0' || c > u'9')
                    return false;
                out = out * 10 + (c - u'0');
            }
            return true;
        };
        int y, mo, d, h, mi, se;
        // If any field holds a non-digit, the fast path is left and the general parser below
        // decides.
        if (number(0, 4, y) && number(5, 2, mo) && number(8, 2, d) && number(11, 2, h) && number(14, 2, mi)
            && number(17, 2, se)) {
            const QDate date(y, mo, d);
            // All fields are digits but out of range here, for example month 13, so the text is
            // invalid without trying the slower parser.
            if (!date.isValid() || !QTime::isValid(h, mi, se))
                return invalid();
            return fromDate(date, QTime(h, mi, se));
        }
    }
    const QString s = text.trimmed();
    if (s.size() < 10)
        return invalid();
    const QDate d = QDate::fromString(s.left(10), u"yyyy-MM-dd");
    QTime t(0, 0);
    if (s.size() > 10) {
        // Skips the separator, which is checked below, and drops fractional seconds at the dot:
        // "14:30" is read as HH:mm and "14:30:15.250" as 14:30:15.
        QString rest = s.mid(11);
        const int dot = rest.indexOf(u'.');
        if (dot >= 0)
            rest.truncate(dot);
        t = QTime::fromString(rest, rest.size() > 5 ? u"HH:mm:ss" : u"HH:mm");
        if (!t.isValid() || (s[10] != u' ' && s[10] != u'T'))
            return invalid();
    }
    return fromDate(d, t);
}

DateTime DateTime::currentDateTime()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

void DateTime::split(QDate& d, QTime& t) const
{
    double whole = std::trunc(m_value);
    // The fraction is taken as a positive count of seconds, which matches how encode subtracts it
    // below the epoch: -1.5 gives whole -1 and 43200 seconds, so 1899-12-29 12:00.
    int secs = int(std::llround(std::fabs(m_value - whole) * 86400.0));
    d = kEpoch.addDays(qint64(whole));
    // Rounding can reach a full day, for example a fraction of 0.999999999, which becomes midnight
    // of the next day.
    if (secs >= 86400) {
        secs -= 86400;
        d = d.addDays(1);
    }
    t = QTime(0, 0).addSecs(secs);
}

QDate DateTime::date() const
{
    if (!isValid())
        return {};
    QDate d; QTime t;
    split(d, t);
    return d;
}

QTime DateTime::time() const
{
    if (!isValid())
        return {};
    QDate d; QTime t;
    split(d, t);
    return t;
}

QDateTime DateTime::toQDateTime() const
{
    if (!isValid())
        return {};
    QDate d; QTime t;
    split(d, t);
    return QDateTime(d, t);
}

QString DateTime::toSqlText() const
{
    if (!isValid())
        return {};
    QDate d; QTime t;
    split(d, t);
    return d.toString(u"yyyy-MM-dd") + u' ' + t.toString(u"HH:mm:ss");
}

DateTime DateTime::addDays(double days) const
{
    if (!isValid())
        return *this;
    QDate d; QTime t;
    split(d, t);
    // Work on a linear count of seconds so that crossing the epoch stays right.
    const double linear = double(kEpoch.daysTo(d)) * 86400.0 + QTime(0, 0).secsTo(t)
        + std::llround(days * 86400.0);
    const qint64 total = qint64(std::floor(linear));
    // Floor division for negative totals: total -1 gives dayPart -1 and secPart 86399, which is
    // 23:59:59 on the day before the epoch.
    const qint64 dayPart = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    const int secPart = int(total - dayPart * 86400);
    const QDate nd = kEpoch.addDays(dayPart);
    return fromDate(nd, QTime(0, 0).addSecs(secPart));
}
