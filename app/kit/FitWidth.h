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

// Gives a column the room the other columns leave in the view's width, so
// that a list never cuts its names while blank space stays at the right. It is
// fitted anew as the view is resized or filled and as the other columns change;
// it is never narrower than its width now. A width stored under key in the list
// settings wins; so does the one the user gives the column by hand.
void GiveSpareWidth(QTreeView* view, int column, const char* key);

// Keeps a column's width under key in the list settings; not the width of a
// column that takes the spare room: that one is fitted anew at each start.
void StoreColumnWidth(const QTreeView* view, int column, const char* key);

class QAbstractItemView;
class QModelIndex;

// The whole text of a cell the view shows cut, else an empty text.
QString CutCellText(const QAbstractItemView* view, const QModelIndex& index);

// Shows the whole text of a cut cell as its tooltip, and no tooltip over a
// cell whose text is whole (a tooltip of the model's own, other than the
// text, is left to the view).
void ShowCutTextTips(QAbstractItemView* view);
