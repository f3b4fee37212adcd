/*
 * Sets up a QTreeView as a flat, read-only list of whole rows, and reads or sets its selection by
 * row number.
 */
#include "RowTableModel.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

namespace reportlist {
void SetUp(QTreeView* view, QAbstractItemModel* model, bool multiSelection)
{
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    // Ctrl and Shift multi-selection only when asked; otherwise one row at a time.
    view->setSelectionMode(multiSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorShown(true);
    view->header()->setStretchLastSection(false);
    view->header()->setMinimumSectionSize(8);
    view->setContextMenuPolicy(Qt::NoContextMenu);
}

std::vector<int> SelectedRows(const QTreeView* view)
{
    std::vector<int> rows;
    // selectedRows gives one index per fully selected row, in selection order; the sort turns rows
    // 5 and 2 selected into {2, 5}.
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SelectOnly(QTreeView* view, int row)
{
    // ClearAndSelect with Rows drops the previous selection and selects every column of the row
    // while making it current.
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
}
