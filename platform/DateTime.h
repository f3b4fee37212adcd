#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>

// A date and time as days since 1899-12-30 (the fraction is the time of day),
// with a status. Stored in the database as "YYYY-MM-DD HH:MM:SS", never as a
// QDateTime: that keeps BETWEEN working on text and avoids time-zone shifts.
class DateTime {
public:
    enum class Status { Valid, Invalid, Null };

    DateTime() = default;   // valid, 0.0 = 1899-12-30 00:00:00
    explicit DateTime(double oleDate);
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    static DateTime null() { DateTime d; d.m_status = Status::Null; return d; }
    static DateTime invalid() { DateTime d; d.m_status = Status::Invalid; return d; }
    static DateTime fromQDateTime(const QDateTime& dt);
    static DateTime fromDate(const QDate& d, const QTime& t = QTime(0, 0));
    static DateTime fromSqlText(const QString& text);   // "YYYY-MM-DD[ HH:MM[:SS]]"; else invalid
    static DateTime currentDateTime();

    double value() const { return m_value; }
    Status status() const { return m_status; }
    bool isValid() const { return m_status == Status::Valid; }
    bool isNull() const { return m_status == Status::Null; }

    QDate date() const;
    QTime time() const;
    QDateTime toQDateTime() const;   // local, no zone conversion
    QString toSqlText() const;       // empty when not valid

    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }

    DateTime addDays(double days) const;

    friend bool operator==(const DateTime& a, const DateTime& b)
    { return a.m_status == b.m_status && (a.m_status != Status::Valid || a.m_value == b.m_value); }
    friend bool operator<(const DateTime& a, const DateTime& b) { return a.m_value < b.m_value; }

private:
    void split(QDate& d, QTime& t) const;
    double m_value = 0.0;
    Status m_status = Status::Valid;
};
