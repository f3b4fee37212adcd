/*
 * Writes and reads the stored moment of the last update check, decides whether a new check is due,
 * and reduces the maker's version text to a number to compare with the program's own.
 */
#include "UpdateSchedule.h"
#include <QtCore/QLocale>

namespace update {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString stamp(const QDateTime& moment)
{
    return moment.toString(kFormat);
}

QDateTime parseStamp(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, kFormat);
    if (dt.isValid())
        return dt;
    const QLocale locale;
    // The locale forms are tried only after the fixed format fails, short form before long.
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        dt = locale.toDateTime(t, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

bool checkDue(const QString& stored, const QDateTime& now)
{
    QDateTime last = parseStamp(stored);
    if (!last.isValid())
        return true;
    // A record in the future becomes two days before now, so the check is due at once.
    if (last > now)
        last = now.addDays(-2);
    return now > last.addDays(1);
}

MakerVersion parseVersion(const QString& raw, int ownVersion)
{
    MakerVersion v;
    const int dot = raw.lastIndexOf(QLatin1Char('.'));
    // Keeps one character after the last dot: "1.2.34" gives "1.2.3", number 123, not newer than
    // 542.
    v.text = dot < 0 ? QStringLiteral("1.0.0") : raw.left(dot + 2);
    QString digits = v.text;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    v.number = digits.trimmed().toInt(&ok);
    // Text that is not a number counts as 0, so it is never newer than a positive own version.
    if (!ok)
        v.number = 0;
    v.newer = v.number > ownVersion;
    return v;
}

}
