#include "MovRowBar.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtGui/QPalette>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
constexpr int kDefaultWidths[6] = {350, 150, 150, 150, 150, 150};
// Column -> RowMov value: the discount column came last.
constexpr int kColumnKey[6] = {0, 1, 2, 5, 3, 4};

// Paints the tint from the row's place in the list, so a refilled list is
// tinted the same whoever fills it.
class TintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = CListPane::RowBackground(option->palette, index.row());
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::WindowText));
    }
};
}

CMovRowBar::CMovRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Movement's rows"), keys::MovRowBar,
                {LoadString(IDS_MOV_COL_PRODUCT), LoadString(IDS_MOV_COL_AMOUNT), LoadString(IDS_MOV_COL_PRICE),
                 LoadString(IDS_MOV_COL_DISCOUNT), LoadString(IDS_MOV_COL_TAX), LoadString(IDS_MOV_COL_TOTAL)},
                false, parent)
{
    QTreeWidget* l = list();
    l->setObjectName(QStringLiteral("ctl1424"));
    l->setAllColumnsShowFocus(true);
    l->setItemDelegate(new TintDelegate(l));
    l->header()->setStretchLastSection(false);
    l->header()->setMinimumSectionSize(1);
    for (int i = 0; i < 6; ++i)
        l->setColumnWidth(i, Profile::getInt(keys::List, columnKey(i).toLatin1().constData(), kDefaultWidths[i]));
}

CMovRowBar::~CMovRowBar()
{
    // A pane never shown in this run keeps the stored widths.
    if (!m_bShown)
        return;
    Profile::Batch batch;
    for (int i = 0; i < 6; ++i)
        Profile::writeInt(keys::List, columnKey(i).toLatin1().constData(), std::max(20, list()->columnWidth(i)));
}

QString CMovRowBar::columnKey(int i) const
{
    return i >= 0 && i < 6 ? QString::fromLatin1(keys::RowMov[kColumnKey[i]]) : QString();
}

void CMovRowBar::FillList(QWidget* paneList, const std::vector<Row>& rows)
{
    auto* l = qobject_cast<QTreeWidget*>(paneList);
    if (!l)
        return;
    l->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const Row& r : rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < 6; ++c)
            item->setText(c, r.texts[c]);
        item->setData(0, Qt::UserRole, r.id);
        items.push_back(item);
    }
    l->addTopLevelItems(items);
}
