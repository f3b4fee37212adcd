#pragma once
#include "ListViewBase.h"
#include "OrdineStore.h"
#include "RowListModel.h"
#include <functional>
#include <vector>

class QTreeView;

// The orders list's rows: date, number, party, processed and the three sums,
// the order's key and its picture (from a customer, to a supplier).
class COrdiniModel : public CRowListModel<ordini::ListRow> {
public:
    explicit COrdiniModel(QObject* parent = nullptr);
    // The sort rule of the number column: the digits of each number as one
    // integer (12/2015 is 122015); texts without digits by their digits.
    static int CompareNumbers(const QString& a, const QString& b);

private:
    QIcon m_images[2];
};

// The orders list, view 3 of the main frame. New, open, delete and "Do
// Processed" write through the order store inside one transaction each; the
// docking pane shows the rows of the selected order.
class COrdiniView : public CListViewBase {
    Q_OBJECT
public:
    explicit COrdiniView(QWidget* parent = nullptr);
    ~COrdiniView() override;

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    int rowCount() const override;

    void OnNewOrdine() { NewOrder(false); }
    void OnNewCliOrd() { NewOrder(true); }
    void OnOpenOrdine();
    void OnDelOrdine();
    void OnEvadiOrdine();
    void OnUpdate();
    void OnFind();
    void OnColumnClick(int column);
    void FillRowsPane();

    QTreeView* listView() const { return m_view; }
    COrdiniModel* model() const { return m_model; }
    std::vector<int> selectedRows() const;
    void selectOnly(int row);
    int rowOfOrder(int idOrdine) const;

    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    // The movement of the last order processed and the document to print of
    // it: 11 transport document, 12 invoice, 13 receipt (0 and 10 print
    // nothing). m_printProcessed, when set, prints it at once.
    int m_nIDMovimento = 0;
    int m_nPrintKind = 0;
    bool m_bAskOptions = false;
    std::function<void(int idMovimento, int printKind)> m_printProcessed;

protected:
    void OnFirstLoad() override;
    void LoadRows() override;

private:
    void NewOrder(bool customer);
    void setHeaderArrow();
    void refreshRow(int idOrdine);
    void saveColumnWidths();
    // Recomputes the items' stored totals inside the command's transaction.
    static bool updateItems(const std::vector<int>& idArticoli);
    // Tells the items view, after the commit, which items changed.
    static void itemsChanged(const std::vector<int>& idArticoli);

    QTreeView* m_view;
    COrdiniModel* m_model;
    bool m_bWidthsSaved = false;
};
