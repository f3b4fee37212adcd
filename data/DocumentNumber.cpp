/*
 * Reads, proposes and settles document numbers written "n/year". Read parses the text into its two
 * numbers. Next scans the year's documents and proposes one past the larger of their count and
 * their highest n. Claim runs inside the session's open transaction: it checks whether a number
 * still as proposed was taken meanwhile and, if so, takes the next one from Next.
 */
#include "DocumentNumber.h"
#include <QtCore/QRegularExpression>
#include <algorithm>

namespace docnumber {

bool Read(const QString& numero, int& n, int& year)
{
    // Compiled once; n has at most nine digits, so toInt never overflows an int.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,9})\\s*/\\s*(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = re.match(numero);
    if (!m.hasMatch())
        return false;
    n = m.captured(1).toInt();
    year = m.captured(2).toInt();
    return true;
}

Fetched<QString> Next(const Session& s, const QString& table, const QString& condition, SqlParams params, int year)
{
    // Appended after the caller's values, since the two year bounds follow the condition's own
    // placeholders in the statement.
    params.push_back(DateTime(year, 1, 1));
    params.push_back(DateTime(year, 12, 31, 23, 59, 59));
    Command c(s);
    if (!c.open(QStringLiteral("SELECT Numero FROM %1 WHERE %2 AND Data BETWEEN ? AND ?").arg(table, condition), params))
        return c.error();
    int count = 0, highest = 0;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        ++count;
        int n = 0, y = 0;
        if (Read(c.textValue(1).value_or(QString()), n, y) && y == year)
            highest = std::max(highest, n);
    }
    if (c.failed())
        return c.error();
    // For example, 3 documents left after deletes, with the highest number 7, give 8; 4 documents
    // all numbered by hand give 5.
    return QStringLiteral("%1/%2").arg(std::max(count, highest) + 1).arg(year);
}

Fetched<Claimed> Claim(const Session& s, const Kind& kind, const QString& numero, const QString& proposed)
{
    int n = 0, year = 0;
    // A number the user changed, or one not written "n/year", is kept unchecked.
    if (proposed.isEmpty() || numero != proposed || !Read(proposed, n, year))
        return Claimed{numero, false};
    const bool pg = s.dialect() == Dialect::PostgreSQL;
    if (pg) {
        Command lock(s);
        constexpr int kNumberingLock = 0x566d;   // the program's own class of advisory locks
        // Kinds have keys below 100 and years stay below 10000, so kind 3 locks 30000 + year and
        // no two kinds share a key.
        if (!lock.open(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"), {kNumberingLock, kind.lockKey * 10000 + year}))
            return lock.error();
        if (!lock.moveFirst())
            return lock.failed() ? lock.error() : DbError{DbFailure::Other, QStringLiteral("The numbering lock was not taken.")};
    }
    // Numbers compare without regard to case, as on SQLite's text columns.
    SqlParams params = kind.params;
    params.push_back(DateTime(year, 1, 1));
    params.push_back(DateTime(year, 12, 31, 23, 59, 59));
    params.push_back(numero);
    Command taken(s);
    if (!taken.open(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND Data BETWEEN ? AND ? AND %3")
                        .arg(kind.table, kind.condition,
                             pg ? QStringLiteral("lower(Numero) = lower(?)") : QStringLiteral("Numero = ?")),
                    params))
        return taken.error();
    if (!taken.moveFirst())
        return taken.failed() ? taken.error() : DbError{DbFailure::Other, QStringLiteral("No count was read.")};
    if (taken.intValue(1).value_or(0) == 0)
        return Claimed{numero, false};
    // Closed before Next runs its own statement on the session.
    taken.close();
    const Fetched<QString> next = Next(s, kind.table, kind.condition, kind.params, year);
    if (next.failed())
        return next.error();
    return Claimed{*next, true};
}

}
