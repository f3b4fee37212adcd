/*
 * A list pane of three columns (number, date, type) whose widths are stored under AnaMov1 to
 * AnaMov3 and restored by LoadColumnWidths once the columns exist.
 */
#include "AnaMovBar.h"
#include "DrawUtil.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtGui/QPalette>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

CAnaMovBar::CAnaMovBar(QWidget* parent)
    : CListPane(QStringLiteral("Last 250 stock movements"), keys::AnaMovBar,
                {{LoadString(IDS_ANAMOV_COL_NUMBER), QStringLiteral("AnaMov1"), 200},
                 {LoadString(IDS_ANAMOV_COL_DATE), QStringLiteral("AnaMov2"), 300},
                 {LoadString(IDS_ANAMOV_COL_TYPE), QStringLiteral("AnaMov3"), 200}},
                parent)
{
    LoadColumnWidths();
}

QColor CAnaMovBar::RowBackground(int row, const QPalette& palette)
{
    // Only forwards to the pane's shared row colours.
    return CListPane::RowBackground(palette, row);
}
