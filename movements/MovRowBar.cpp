/*
 * The movement's rows pane: six columns with titles, profile width keys and default widths, a
 * delegate that tints each row by its position, and FillList, which rebuilds the tree's items from
 * Row values.
 */
#include "MovRowBar.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtGui/QPalette>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
// Paints the tint from the row's place in the list, so a refilled list is
// tinted the same whoever fills it.
class TintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The tint depends only on index.row(), so it follows the row's position and not the item.
        // Text is drawn in the palette's window-text colour.
        option->backgroundBrush = CListPane::RowBackground(option->palette, index.row());
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::WindowText));
    }
};
}

CMovRowBar::CMovRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Movement's rows"), keys::MovRowBar,
                // The discount column came last: its width is RowMov6.
                {{LoadString(IDS_MOV_COL_PRODUCT), QLatin1String(keys::RowMov[0]), 350},
                 {LoadString(IDS_MOV_COL_AMOUNT), QLatin1String(keys::RowMov[1]), 150},
                 {LoadString(IDS_MOV_COL_PRICE), QLatin1String(keys::RowMov[2]), 150},
                 {LoadString(IDS_MOV_COL_DISCOUNT), QLatin1String(keys::RowMov[5]), 150},
                 {LoadString(IDS_MOV_COL_TAX), QLatin1String(keys::RowMov[3]), 150},
                 {LoadString(IDS_MOV_COL_TOTAL), QLatin1String(keys::RowMov[4]), 150}},
                parent)
{
    QTreeWidget* l = list();
    l->setObjectName(QStringLiteral("ctl1424"));
    l->setAllColumnsShowFocus(true);
    l->setItemDelegate(new TintDelegate(l));
    // A minimum section size of 1 lets a saved width as narrow as one pixel be applied as stored
    // instead of being raised to the style's minimum.
    l->header()->setStretchLastSection(false);
    l->header()->setMinimumSectionSize(1);
    LoadColumnWidths(0);
}

void CMovRowBar::FillList(QWidget* paneList, const std::vector<Row>& rows)
{
    // A null widget, or one that is not a QTreeWidget, is ignored.
    auto* l = qobject_cast<QTreeWidget*>(paneList);
    if (!l)
        return;
    l->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const Row& r : rows) {
        auto* item = new QTreeWidgetItem;
        // Column c shows texts[c], and the row id is stored on column 0 under Qt::UserRole.
        for (int c = 0; c < 6; ++c)
            item->setText(c, r.texts[c]);
        item->setData(0, Qt::UserRole, r.id);
        items.push_back(item);
    }
    // All items are added in a single call after they are built.
    l->addTopLevelItems(items);
}
