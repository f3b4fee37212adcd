/*
 * Hosts one list: a QTreeWidget by default, or a model-backed QTreeView swapped in by
 * UseModelView. Reload empties it, lets LoadRows refill it under a wait cursor, then publishes the
 * row count to the count slot and the status bar. Frame messages and ID_UPDATE funnel into Reload;
 * helpers report unreadable reads, select rows and drive the Find dialog.
 */
#include "ListViewBase.h"
#include <algorithm>
#include "CommandIds.h"
#include "AppContext.h"
#include "Database.h"
#include "FitWidth.h"
#include "MessageBox.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

CListViewBase::CListViewBase(const QString& title, int kind, const QStringList& columns, int countSlot,
                             QWidget* parent)
    : CViewBase(parent), m_list(new QTreeWidget(this)), m_title(title), m_nKind(kind), m_nCountSlot(countSlot)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels(columns);
}

int CListViewBase::rowCount() const
{
    return m_list->topLevelItemCount();
}

void CListViewBase::Reload()
{
    // Marked loaded before reading, so the refresh messages below reload this view from now on.
    markLoaded();
    ++m_nReloads;
    // Reading a long list takes a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_list->clear();
    LoadRows();
    QApplication::restoreOverrideCursor();
    // A slot of -1, or one past the array's end, skips the stored count; the status bar is told
    // either way.
    if (m_nCountSlot >= 0 && m_nCountSlot < int(App().m_arrListCount.size()))
        App().m_arrListCount[m_nCountSlot] = rowCount();
    ReportListCount(m_nKind, rowCount());
}

LRESULT CListViewBase::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        SetFrameTitle(m_title);
        return 1;
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(m_nKind, rowCount());
    case WM_REFRESH_ALL_VIEWS:
        // A view never loaded is left for its first load rather than read now.
        if (isLoaded())
            Reload();
        return 1;
    case WM_REFRESH_VIEW:
        // 0 tells the sender that this view does not reload on WM_REFRESH_VIEW; only views that
        // set m_bRefreshOnRefreshView do.
        if (!m_bRefreshOnRefreshView)
            return 0;
        if (isLoaded())
            Reload();
        return 1;
    default:
        return CViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CListViewBase::OnCommand(int id)
{
    if (id == ID_UPDATE) {
        Reload();
        return true;
    }
    return false;
}

void CListViewBase::OnUpdateCommand(CCmdUI& cmd)
{
    if (cmd.id == ID_UPDATE)
        cmd.Enable(true);
}

void CListViewBase::ReportUnreadableList(bool ok)
{
    if (ok)
        m_bListUnread = false;
    else
        ReportUnreadableList(DbError::last());
}

void CListViewBase::ReportUnreadableList(const DbError& why)
{
    m_bListUnread = true;
    // The status bar and the pane drop what they showed before the message is read.
    ReportListCount(m_nKind, 0);
    ClearPane();
    ShowMessage(why.readText(QStringLiteral("the list")), MsgIcon::Warning, MsgButtons::Ok, this);
}

void CListViewBase::ClearPane()
{
    if (auto* pane = qobject_cast<QTreeWidget*>(m_pPaneList))
        pane->clear();
}

void CListViewBase::UseModelView(QTreeView* view, QAbstractItemModel* model, const QString& objectName,
                                 bool multipleSelection, bool contextMenu)
{
    // The base list is only hidden and taken out of the layout, not deleted, so m_list stays a
    // live child of the view.
    layout()->removeWidget(m_list);
    m_list->hide();
    layout()->addWidget(view);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorShown(true);
    view->header()->setStretchLastSection(false);
    view->header()->setMinimumSectionSize(8);
    view->setContextMenuPolicy(contextMenu ? Qt::CustomContextMenu : Qt::NoContextMenu);
    ShowCutTextTips(view);
}

std::vector<int> CListViewBase::SelectedRows(const QTreeView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model's rows come in no set order; sorting gives them ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CListViewBase::SelectOnlyRow(QTreeView* view, int row, bool scroll)
{
    const QModelIndex idx = view->model()->index(row, 0);
    // ClearAndSelect with Rows drops any earlier selection and selects the whole row while making
    // it current.
    view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll)
        view->scrollTo(idx);
}

int CListViewBase::FindRow(int kind, int lastSelected, const std::function<QString(int row, int field)>& text,
                           const QString& notFound)
{
    return FindRowBy(
        kind, lastSelected,
        [&](int field, const QString& what, int start) {
            // The text sought is already lower case from FindRowBy, so only the row's text is
            // lowered before the substring test.
            for (int i = start; i < rowCount(); ++i)
                if (text(i, field).toLower().contains(what))
                    return i;
            return -1;
        },
        notFound);
}

int CListViewBase::FindRowBy(int kind, int lastSelected,
                             const std::function<int(int field, const QString& what, int start)>& search,
                             const QString& notFound)
{
    CTrovaDialog dlg(this);
    dlg.m_nKind = kind;
    if (dlg.exec() != QDialog::Accepted)
        return -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString first = dlg.m_strFirst.toLower();
    const QString second = dlg.m_strSecond.toLower();
    // The search starts after the last selected row unless the dialog asks for the top:
    // lastSelected 4 starts at row 5.
    const int start = dlg.m_bFromFirstRow || lastSelected < 0 ? 0 : lastSelected + 1;
    // An empty first text, or a start past the last row, skips field 0; field 1 is tried only when
    // field 0 found nothing.
    int found = first.isEmpty() || start >= rowCount() ? -1 : search(0, first, start);
    if (found < 0 && !second.isEmpty() && start < rowCount())
        found = search(1, second, start);
    QApplication::restoreOverrideCursor();
    // Shown after the cursor is restored; an accepted dialog with both texts empty also ends here.
    if (found < 0)
        ShowMessage(notFound, MsgIcon::Information, MsgButtons::Ok, this);
    return found;
}
