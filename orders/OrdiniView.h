#pragma once
#include "ListViewBase.h"
#include "OrdinePrint.h"
#include "OrdineStore.h"
#include "RowListModel.h"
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

    // Printing. Kind 1 is the selected order with prices, 2 without; 11, 12
    // and 13 the transport document, invoice or receipt of the movement the
    // last "Do Processed" made (m_nIDMovimento), printed at once. A preview
    // asks the print currency; a print asks it too unless it comes from the
    // preview's Print button (OnFilePrint), which prints what was previewed.
    // The processed movement's documents follow the currency choice the last
    // order print made, and are printed only by the job "Do Processed" starts.
    void OnPreviewOrdine() { PreviewOrder(1); }
    void OnPreviewOrdex() { PreviewOrder(2); }
    void OnPrintOrdine() { PrintOrder(1); }
    void OnPrintOrdex() { PrintOrder(2); }
    void OnFilePrint();
    int m_nIDMovimento = 0;
    int m_nPrintKind = 1;
    bool m_bAskOptions = true;
    bool m_bBaseCurrency = true;
    bool m_bNoTax = false;
    COrdinePrintJob m_orderPrint;
    COrdineDdtPrintJob m_ddtPrint;
    COrdineFatturaPrintJob m_invoicePrint;
    COrdineRicevutaPrintJob m_receiptPrint;

protected:
    void OnFirstLoad() override;
    void LoadRows() override;

private:
    void NewOrder(bool customer);
    // Saves the order the editor composed; a refusal that passes asks
    // whether to save it again, and No gives it up (the transaction aborted).
    ordini::SaveResult storeOrder(TransactionGuard& tx, const Session& s, ordini::OrderHead& head,
                                  const std::vector<int>& righe, const std::vector<int>& itemsBefore);
    int selectedOrder() const;
    // The print currency of the selected order; false when the user cancelled.
    bool AskOrderCurrency();
    // Reads the selected order for kind 1 or 2; false (told) when it cannot.
    bool CollectOrderPrint(int kind);
    void PreviewOrder(int kind);
    void PrintOrder(int kind);
    // Prints the document of kind 11 to 13 of m_nIDMovimento, then forgets the movement.
    void PrintProcessed();
    void RunPrint(PrintJob& job, bool preview);
    void setHeaderArrow();
    void refreshRow(int idOrdine);
    void saveColumnWidths();
    // Recomputes the items' stored totals inside the command's transaction.
    static bool updateItems(const std::vector<int>& idArticoli);
    // Tells the items view, after the commit, which items changed: their
    // figures stored already, it reads their rows again.
    static void itemsChanged(const std::vector<int>& idArticoli);

    QTreeView* m_view;
    COrdiniModel* m_model;
    bool m_bWidthsSaved = false;
};
