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

class QTreeView;

// The longest text of the lists' long dates ("Wednesday, September 30, 2026").
QString LongestListDateText();

// The width a list column needs to show its heading (with the sort arrow) and
// each of the given texts whole, in the view's fonts and cell margins, with
// room for the picture the first column carries; never less than least.
int FitColumnWidth(const QTreeView* view, int column, int least, const QStringList& texts = {});

// A column's width in a list whose first column is the long date: the one
// stored under key in the list settings, else what its heading (and, for the
// date, the longest date) needs, never less than least.
int ListColumnWidth(const QTreeView* view, int column, int least, const char* key);

// Gives a column the room the other columns leave empty in the view's width,
// as the width changes, so that a list never cuts its names while blank space
// stays at the right; a column the user sizes by hand ends it.
void GiveSpareWidth(QTreeView* view, int column);
