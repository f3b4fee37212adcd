#pragma once
#include <QtCore/QString>

class QDateTime;
class QDateTimeEdit;
class QLocale;

// The longest text a date format gives in a locale: the longest day and month
// names, two-digit days, four-digit years. Fields and columns sized by it show
// every date whole.
QString LongestDateText(const QString& format, const QLocale& locale);
QDateTime LongestDate(const QLocale& locale);

// Widens a date field so that its longest date fits, whatever its range.
void FitDateEdit(QDateTimeEdit* edit);
