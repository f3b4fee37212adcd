/*
 * Sets up the order-rows pane: a five-column list whose header labels come from string resources,
 * with stored widths under keys RowOrd[0] to RowOrd[4].
 */
#include "OrdRowBar.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

COrdRowBar::COrdRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Order's rows"), keys::OrdRowBar,
                {{LoadString(IDS_ORD_COL_PRODUCT), QLatin1String(keys::RowOrd[0]), 300},
                 {LoadString(IDS_ORD_COL_AMOUNT), QLatin1String(keys::RowOrd[1]), 200},
                 {LoadString(IDS_ORD_COL_PRICE), QLatin1String(keys::RowOrd[2]), 200},
                 {LoadString(IDS_ORD_COL_TAX), QLatin1String(keys::RowOrd[3]), 200},
                 {LoadString(IDS_ORD_COL_TOTAL), QLatin1String(keys::RowOrd[4]), 200}},
                parent)
{
    list()->setObjectName(QStringLiteral("OrdRowList"));
    // Columns keep the widths the user gives them, however narrow.
    list()->header()->setMinimumSectionSize(1);
    // Without stretching, the last column also keeps its stored width instead of filling the pane.
    list()->header()->setStretchLastSection(false);
    LoadColumnWidths(0);
}

