#pragma once
#include "InvoicePrint.h"
#include "InvoiceStore.h"
#include "ListViewBase.h"
#include "RowListModel.h"
#include <vector>

class QTreeView;
class CFattureDialog;

// The invoices list: date, number, party and the five sums of each invoice.
class CFattureModel : public CRowListModel<invoice::ListLine> {
public:
    static constexpr int kColumns = 8;
    explicit CFattureModel(QObject* parent = nullptr);
    // The text of a cell as shown.
    QString text(int row, int column) const;

private:
    QString money(const Money& amount) const;

    QIcon m_images[2];
};

// The other purchase and sale invoices, view 2 of the main frame.
class CFattureView : public CListViewBase {
    Q_OBJECT
public:
    explicit CFattureView(QWidget* parent = nullptr);
    ~CFattureView() override;

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    int rowCount() const override;

    void OnUpdate();
    void OnNewFattCli() { NewInvoice(invoice::Sale); }
    void OnNewFattForn() { NewInvoice(invoice::Purchase); }
    void OnOpenFattura();
    void OnDelFattura();
    void OnFind();
    void OnFilter();
    void OnKindFilter(int filter);
    void OnColumnClick(int column);
    void FillRowsPane();
    // Printing. Kind 1 is the sale invoice of the selected line, kind 2 the
    // business budget of a period. A preview asks its options (the print
    // currency, the period), a print asks them too unless it comes from the
    // preview's Print button (OnFilePrint), which prints what was previewed.
    // A save with "Print Invoice" ticked calls OnPrintFattura with the saved
    // invoice selected.
    void OnPreviewFattura();
    virtual void OnPrintFattura();
    void OnPreviewBilancio();
    void OnPrintBilancio();
    void OnFilePrint();

    int m_nPrintKind = 1;
    bool m_bAskOptions = true;
    bool m_bBaseCurrency = true;
    DateTime m_dtBilancioInit = DateTime::null();
    DateTime m_dtBilancioEnd = DateTime::null();
    CFatturaPrintJob m_invoicePrint;
    CBilancioPrintJob m_budgetPrint;

    QTreeView* listView() const { return m_view; }
    CFattureModel* model() const { return m_model; }
    std::vector<int> selectedRows() const;
    void selectOnly(int row);
    int selectedInvoice() const;   // the IDFattura of the one selected line, else 0

    int m_nSortColumn = -1;        // 1-based, negative descending; -1 is Date, newest first
    bool m_bSortAscending = false;
    bool m_bPeriodFilter = false;
    int m_nFilterFat = 0;          // 0 all, 1 sales, 2 purchases

protected:
    void OnFirstLoad() override;
    void LoadRows() override;

private:
    void NewInvoice(int kind);
    // Writes the edited invoice in the transaction of the guard and commits
    // what it owns; false (reported, aborted) when anything failed.
    bool SaveEdited(const CFattureDialog& dlg, invoice::Head& h, const std::vector<int>& rows,
                    TransactionGuard& guard, invoice::SaveResult& result);
    // An invoice's line gone from the list, and the one selected then shown.
    void removeLine(int line);
    void ResetSortState();
    void SaveSettings();
    // The print currency of the selected invoice; false when the user
    // cancelled or it could not be read (told).
    bool AskInvoiceCurrency();
    // Reads what the printout of the current options shows; false (told) when it cannot.
    bool CollectInvoicePrint();
    bool CollectBudgetPrint();
    printing::Outcome StartPrint(bool preview);
    void RunPrint(bool preview);
    bool m_bBudgetCollected = false;

    QTreeView* m_view;
    CFattureModel* m_model;
    bool m_bSettingsSaved = false;
};
