/*
 * Builds the invoice-lines pane as a list pane of six columns; each column has its caption, a
 * settings key from RowFatt1 to RowFatt6 and a default width.
 */
#include "FattRowBar.h"
#include "ProfileKeys.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

CFattRowBar::CFattRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Lines of the invoice"), keys::FattRowBar,
                {{QStringLiteral("Description"), QStringLiteral("RowFatt1"), 250},
                 {QStringLiteral("Price"), QStringLiteral("RowFatt2"), 150},
                 {QStringLiteral("Tax"), QStringLiteral("RowFatt3"), 150},
                 {QStringLiteral("Other Tax"), QStringLiteral("RowFatt4"), 150},
                 {QStringLiteral("Total Tax"), QStringLiteral("RowFatt5"), 150},
                 {QStringLiteral("Total"), QStringLiteral("RowFatt6"), 150}},
                parent)
{
    list()->setObjectName(QStringLiteral("FattRowList"));
    // Lets a column be dragged as narrow as 8 pixels before the column widths are read back.
    list()->header()->setMinimumSectionSize(8);
    LoadColumnWidths(0);
}

