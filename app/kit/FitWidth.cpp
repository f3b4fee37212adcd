#include "FitWidth.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>
#include "Format.h"
#include "Profile.h"
#include "ProfileKeys.h"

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

QString LongestListDateText()
{
    return FormatLongDate(DateTime::fromQDateTime(LongestDate(QLocale::c())));
}

int FitColumnWidth(const QTreeView* view, int column, int least, const QStringList& texts)
{
    const_cast<QTreeView*>(view)->ensurePolished();
    // The heading's own hint counts its margins and the sort arrow.
    int width = qMax(least, view->header()->sectionSizeHint(column));
    const QStyle* style = view->style();
    // A cell's text has a focus margin on each side; the first column's
    // picture takes its size and a margin more.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int extra = 2 * margin + 2;
    if (column == 0) {
        const QSize icon = view->iconSize().isValid()
                               ? view->iconSize()
                               : QSize(style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view), 0);
        extra += icon.width() + 2 * margin;
    }
    const QFontMetrics fm = view->fontMetrics();
    for (const QString& text : texts)
        width = qMax(width, fm.horizontalAdvance(text) + extra);
    return width;
}

int ListColumnWidth(const QTreeView* view, int column, int least, const char* key)
{
    return Profile::getInt(keys::List, key,
                           FitColumnWidth(view, column, least,
                                          column == 0 ? QStringList{LongestListDateText()} : QStringList{}));
}

namespace {
// Widens its column whenever the view's width changes, until the user sizes a
// column by hand: from then on his widths hold.
class SpareWidthKeeper : public QObject {
public:
    SpareWidthKeeper(QTreeView* view, int column)
        : QObject(view), m_view(view), m_column(column), m_least(view->columnWidth(column))
    {
        view->viewport()->installEventFilter(this);
        connect(view->header(), &QHeaderView::sectionResized, this, [this] {
            if (!m_adjusting)
                deleteLater();
        });
        adjust();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            adjust();
        return false;
    }

private:
    void adjust()
    {
        const QHeaderView* header = m_view->header();
        int others = 0;
        for (int i = 0; i < header->count(); ++i)
            if (i != m_column && !header->isSectionHidden(i))
                others += header->sectionSize(i);
        // Room is kept for the vertical scroll bar the list shows once it grows.
        const int room = m_view->viewport()->width() - others - m_view->verticalScrollBar()->sizeHint().width();
        m_adjusting = true;
        m_view->setColumnWidth(m_column, qMax(m_least, room));
        m_adjusting = false;
    }
    QTreeView* m_view;
    int m_column;
    int m_least;
    bool m_adjusting = false;
};
}

void GiveSpareWidth(QTreeView* view, int column)
{
    new SpareWidthKeeper(view, column);
}
