#pragma once
#include "ArticoliStore.h"
#include "ListViewBase.h"
#include <memory>
#include <vector>

class CArticoliListModel;
class CArticoliPrintCommands;
class CMovArtLoader;
class QModelIndex;
class QTreeView;
class QTreeWidget;

// The items list, view 0 of the main frame: the items with their stored
// stock figures, filtered and sorted by two keys, read once per reload and
// answered from memory. Its pane shows the latest movements of the one
// selected item, read off the user-interface thread.
class CArticoliView : public CListViewBase {
    Q_OBJECT
public:
    explicit CArticoliView(QWidget* parent = nullptr);
    ~CArticoliView() override;

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    int rowCount() const override;

    // Starts reading the list as its first load will, on a connection of its
    // own, while the program builds its window; the first load then fills the
    // view when the rows are read, not before the window shows.
    static void StartReadAhead();
    // The first load still waits for the list read ahead.
    bool fillPending() const { return m_bFillPending; }
    // Reloads the list keeping the selected item selected when it is still listed.
    void OnUpdateList();
    void OnColumnClick(int column);
    // Clears an active filter, else asks for one.
    void OnFilter();
    // Applies a filter as the filter dialog gives it; an empty one changes nothing.
    void ApplyFilter(const artlist::Filter& filter);
    void OnFind();
    void OnAddArticolo();
    void OnSaveArticolo();
    void OnDeleteArticolo();
    void OnVarCatRep();
    void OnOfferte();
    void OnExport();
    void OnImport();

    // Selects the row of the item whose barcode is code and shows its
    // movements; false for an empty code, no such item, or an item not in
    // the list (its movements are shown all the same); failed, with what it
    // met, when the item could not be looked up.
    Fetched<bool> SelectArticoloByBarcode(const QString& code);
    // Recomputes an item's stored totals and shows them in its row; false
    // when the key is not positive or the totals could not be stored. A row
    // that cannot be read again leaves the list saying it cannot be read
    // (no row kept that the list could not read whole), and gives false.
    bool UpdateArticolo(int idArticolo);
    bool RefreshArticolo(int idArticolo);   // figures already stored: show the row again
    bool AddArticolo(int idArticolo);       // made elsewhere: its row joins the list's end
    // The items of one save: their figures recomputed unless already stored,
    // and their listed rows read again, a few hundred items per statement.
    bool UpdateArticoli(const std::vector<int>& idArticoli, bool recompute);

    // The row's label rectangle in the list's viewport coordinates (empty
    // when no such row).
    QRect RowLabelRect(int row) const;
    int GetArticoloID(int row) const;
    int FindArticoloIndex(int idArticolo) const;

    QTreeView* listView() const { return m_view; }
    CArticoliListModel* model() const { return m_model; }
    CMovArtLoader* loader() const { return m_loader; }
    // Selected rows in list order.
    std::vector<int> selectedRows() const;
    // The items of every row and of the selected rows, in list order.
    std::vector<int> allItems() const;
    std::vector<int> selectedItems() const;
    // The printouts: kinds, job data and the preview's Print button.
    CArticoliPrintCommands& printing() const { return *m_print; }
    void selectOnly(int row);
    QColor CellBackground(int row, int column) const;

    // Sort column 1 to 9, its sign the direction of the last click; m_bAsc
    // the direction the list is sorted in.
    int m_nSort = 2;
    bool m_bAsc = true;
    bool m_bFilter = false;
    // While false, selection changes start no movements read.
    bool m_bNotifySel = true;

protected:
    // The first load: the item selected when the view was last closed.
    void OnFirstLoad() override;
    // The movements pane also drops a read still under way.
    void ClearPane() override { ClearMovimenti(); }

private:
    void FillFirst();
    void OnListReadAhead();
    void LoadList();
    void SelectAfterLoad(int idArticolo);
    // Selects a found item's row (none when it is not listed) and shows its movements.
    void SelectFound(int idArticolo, int row);
    void OnSelectionChanged();
    void OnClicked(const QModelIndex& index);
    void ShowContextMenu(const QPoint& pos);
    void ShowMovimenti(int idArticolo);
    void ClearMovimenti();
    void OnMovimentiLoaded(int idArticolo, const Fetched<artlist::ItemMovements>& movements);
    // A read after a change (an item saved, figures recomputed) failed: the
    // rows go, and the list says it cannot be read.
    void ListUnreadable(const DbError& error);
    // New figures of the item the pane shows come with new movements: read them again.
    void PaneFollows(const std::vector<int>& idArticoli);
    void setHeaderArrow();
    void SaveSettings();
    QTreeWidget* paneList() const;
    void reportCount();

    QTreeView* m_view;
    CArticoliListModel* m_model;
    CMovArtLoader* m_loader;
    std::unique_ptr<CArticoliPrintCommands> m_print;
    // The item whose movements the pane shows or is about to show.
    int m_nPaneArticolo = 0;
    bool m_bSettingsSaved = false;
    bool m_bFillPending = false;
};
