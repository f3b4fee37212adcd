#include "OrdRowBar.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
constexpr int kDefaultWidths[5] = {300, 200, 200, 200, 200};
}

COrdRowBar::COrdRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Order's rows"), keys::OrdRowBar,
                {LoadString(IDS_ORD_COL_PRODUCT), LoadString(IDS_ORD_COL_AMOUNT), LoadString(IDS_ORD_COL_PRICE),
                 LoadString(IDS_ORD_COL_TAX), LoadString(IDS_ORD_COL_TOTAL)},
                false, parent)
{
    list()->setObjectName(QStringLiteral("OrdRowList"));
    // Columns keep the widths the user gives them, however narrow.
    list()->header()->setMinimumSectionSize(1);
    list()->header()->setStretchLastSection(false);
    for (int i = 0; i < 5; ++i)
        list()->setColumnWidth(i, Profile::getInt(keys::List, keys::RowOrd[i], kDefaultWidths[i]));
}

COrdRowBar::~COrdRowBar()
{
    // Widths that were never laid out on screen are not the user's.
    if (!m_bShown)
        return;
    for (int i = 0; i < 5; ++i)
        Profile::writeInt(keys::List, keys::RowOrd[i], std::max(20, list()->columnWidth(i)));
}

QString COrdRowBar::columnKey(int i) const
{
    return i >= 0 && i < 5 ? QLatin1String(keys::RowOrd[i]) : QString();
}
