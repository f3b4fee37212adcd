#pragma once
#include "Fetched.h"
#include "ViewBase.h"
#include <functional>
#include <vector>

class QAbstractItemModel;
class QTreeView;
class QTreeWidget;

// A view whose content is one report-style list: it sets its title when
// activated, reports its row count to the status bar and reloads when asked.
class CListViewBase : public CViewBase {
    Q_OBJECT
public:
    // kind: its WM_SET_LIST_COUNT kind; countSlot: its entry in
    // CMainApp::m_arrListCount, or -1.
    CListViewBase(const QString& title, int kind, const QStringList& columns, int countSlot,
                  QWidget* parent = nullptr);

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;

    // Reloads the list and reports its new row count.
    void Reload();
    virtual int rowCount() const;
    QTreeWidget* list() const { return m_list; }
    QString title() const { return m_title; }
    int reloadCount() const { return m_nReloads; }

protected:
    void OnFirstLoad() override { Reload(); }
    // Fills the emptied list; the views that own their data fill it here.
    virtual void LoadRows() {}
    // Says so when the list could not be read: an empty list is not what
    // the database holds, and the status bar shows no count until a read
    // succeeds. A read is never told as an action not saved.
    // The views read through ReadAgainOnLostConnection: the first read after
    // a server restart meets the connection cut while idle.
    void ReportUnreadableList(bool ok);
    // The same for a read's result: true when it was read; a failure is told
    // with what it met.
    template <class T>
    bool ReportListRead(const Fetched<T>& result)
    {
        if (result.ok()) {
            m_bListUnread = false;
            return true;
        }
        ReportUnreadableList(result.error());
        return false;
    }
    void ReportUnreadableList(const DbError& why);
    // Empties the rows pane, before a list that could not be read is told:
    // what it showed belongs to a record the list no longer holds.
    virtual void ClearPane();
    // Puts `view` over the view's own model in place of the base's item
    // list, set up as every list of the program is: whole rows selected,
    // nothing edited in place, clickable headers with a sort arrow, the
    // context menu left to the view (none unless contextMenu).
    void UseModelView(QTreeView* view, QAbstractItemModel* model, const QString& objectName,
                      bool multipleSelection, bool contextMenu);
    // The list's Find: the search dialog of `kind`, then the first row from
    // the top (or after `lastSelected`) whose field 0 holds the first text,
    // else whose field 1 holds the second, without regard to case. -1 when
    // cancelled or when no row matches (said with notFound).
    int FindRow(int kind, int lastSelected, const std::function<QString(int row, int field)>& text,
                const QString& notFound);
    // The same with the search of one field left to the view: search(field,
    // text in lower case, start) gives the first row from start that holds it, or -1.
    int FindRowBy(int kind, int lastSelected, const std::function<int(int field, const QString& what, int start)>& search,
                  const QString& notFound);
    // The selected rows, in order.
    static std::vector<int> SelectedRows(const QTreeView* view);
    // Row alone selected and current; brought into sight when scroll.
    static void SelectOnlyRow(QTreeView* view, int row, bool scroll);

    QTreeWidget* m_list;
    QString m_title;
    int m_nKind;
    int m_nCountSlot;
    int m_nReloads = 0;
    // Answers WM_REFRESH_VIEW with a reload (the items and registry views).
    bool m_bRefreshOnRefreshView = false;
};
