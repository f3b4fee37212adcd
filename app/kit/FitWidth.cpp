#include "FitWidth.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>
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
// The name of the object that fits a column to the spare room, found by it.
QString spareWidthName(int column)
{
    return QStringLiteral("SpareWidth%1").arg(column);
}

// Gives its column the room the other columns leave whenever the view's width
// or another column's changes, until the user sizes that column.
class SpareWidthKeeper : public QObject {
public:
    SpareWidthKeeper(QTreeView* view, int column)
        : QObject(view), m_view(view), m_column(column), m_least(view->columnWidth(column))
    {
        setObjectName(spareWidthName(column));
        QHeaderView* header = view->header();
        // A stretched last section would take the room first.
        header->setStretchLastSection(false);
        // A fill that brings the scroll bar narrows the viewport: a resize too.
        view->viewport()->installEventFilter(this);
        // Only the user sizes the column besides this: his width from then on.
        connect(header, &QHeaderView::sectionResized, this, [this](int section) {
            if (m_adjusting)
                return;
            if (section == m_column)
                end();
            else
                adjust();
        });
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { adjust(); });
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
        if (m_column >= header->count())
            return;
        int others = 0;
        for (int i = 0; i < header->count(); ++i)
            if (i != m_column && !header->isSectionHidden(i))
                others += header->sectionSize(i);
        const int width = qMax(m_least, m_view->viewport()->width() - others);
        if (width == header->sectionSize(m_column))
            return;
        m_adjusting = true;
        m_view->setColumnWidth(m_column, width);
        m_adjusting = false;
    }
    // The user's width from now on: kept, and stored.
    void end()
    {
        setObjectName(QString());
        disconnect(m_view->header(), nullptr, this, nullptr);
        m_view->viewport()->removeEventFilter(this);
        deleteLater();
    }
    QTreeView* m_view;
    int m_column;
    int m_least;
    bool m_adjusting = false;
};

// Answers the viewport's tooltip event with the whole text of a cut cell.
class CutTextTips : public QObject {
public:
    explicit CutTextTips(QAbstractItemView* view) : QObject(view), m_view(view)
    {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<const QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        const QVariant own = index.data(Qt::ToolTipRole);
        if (own.isValid() && own.toString() != index.data(Qt::DisplayRole).toString())
            return false;
        const QString whole = CutCellText(m_view, index);
        if (whole.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), whole, m_view->viewport(), m_view->visualRect(index));
        return true;
    }

private:
    QAbstractItemView* m_view;
};
}

void GiveSpareWidth(QTreeView* view, int column, const char* key)
{
    if (!Profile::contains(keys::List, key)
        && !view->findChild<QObject*>(spareWidthName(column), Qt::FindDirectChildrenOnly))
        new SpareWidthKeeper(view, column);
}

void StoreColumnWidth(const QTreeView* view, int column, const char* key)
{
    if (!view->findChild<QObject*>(spareWidthName(column), Qt::FindDirectChildrenOnly))
        Profile::writeInt(keys::List, key, qMax(20, view->columnWidth(column)));
}

QString CutCellText(const QAbstractItemView* view, const QModelIndex& index)
{
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    // The delegate's hint is the width the cell needs: text, margins, picture.
    if (text.isEmpty() || view->sizeHintForIndex(index).width() <= view->visualRect(index).width())
        return {};
    return text;
}

void ShowCutTextTips(QAbstractItemView* view)
{
    new CutTextTips(view);
}
