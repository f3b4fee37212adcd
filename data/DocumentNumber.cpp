#include "DocumentNumber.h"
#include <QtCore/QRegularExpression>
#include <algorithm>

namespace docnumber {

bool Read(const QString& numero, int& n, int& year)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,9})\\s*/\\s*(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = re.match(numero);
    if (!m.hasMatch())
        return false;
    n = m.captured(1).toInt();
    year = m.captured(2).toInt();
    return true;
}

std::optional<QString> Next(const Session& s, const QString& table, const QString& condition, SqlParams params,
                            int year)
{
    params.push_back(DateTime(year, 1, 1));
    params.push_back(DateTime(year, 12, 31, 23, 59, 59));
    Command c(s);
    if (!c.open(QStringLiteral("SELECT Numero FROM %1 WHERE %2 AND Data BETWEEN ? AND ?").arg(table, condition), params))
        return std::nullopt;
    int count = 0, highest = 0;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        ++count;
        int n = 0, y = 0;
        if (Read(c.textValue(1).value_or(QString()), n, y) && y == year)
            highest = std::max(highest, n);
    }
    return QStringLiteral("%1/%2").arg(std::max(count, highest) + 1).arg(year);
}

}
