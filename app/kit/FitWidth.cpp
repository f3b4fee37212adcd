#include "FitWidth.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QDateTimeEdit>

QDateTime LongestDate(const QLocale& locale)
{
    // Day and month names are picked by length in characters; the widest in
    // pixels is nearly always the longest, and the callers add a margin.
    int longDay = 1, longMonth = 1;
    for (int d = 1; d <= 7; ++d)
        if (locale.dayName(d).size() > locale.dayName(longDay).size())
            longDay = d;
    for (int m = 1; m <= 12; ++m)
        if (locale.monthName(m).size() > locale.monthName(longMonth).size())
            longMonth = m;
    // A day of the longest month that falls on the longest day name, in a
    // year of four digits, with two-digit day and hour fields.
    QDate date(2000, longMonth, 28);
    while (date.dayOfWeek() != longDay)
        date = date.addYears(1);
    return QDateTime(date, QTime(23, 58, 58));
}

QString LongestDateText(const QString& format, const QLocale& locale)
{
    return locale.toString(LongestDate(locale), format);
}

void FitDateEdit(QDateTimeEdit* edit)
{
    // The field's own size hint measures only the texts of its first and
    // last dates: swap the wider of them for the longest date.
    edit->ensurePolished();
    const QString format = edit->displayFormat();
    const QLocale locale = edit->locale();
    const QFontMetrics fm = edit->fontMetrics();
    const auto advance = [&](const QString& text) { return fm.horizontalAdvance(text + QLatin1Char(' ')); };
    const int measured = qMax(advance(locale.toString(edit->minimumDateTime(), format)),
                              advance(locale.toString(edit->maximumDateTime(), format)));
    const int longest = advance(LongestDateText(format, locale));
    if (longest > measured)
        edit->setMinimumWidth(edit->sizeHint().width() + longest - measured);
}
