#pragma once
#include "ListViewBase.h"
#include "MovimentiPrint.h"
#include "MovimentiStore.h"
#include "RowListModel.h"
#include <unordered_map>
#include <vector>

class QTreeView;
class CMovimentiDialog;

// The movements list: date, number, party and the three totals of each
// movement, with its type's picture. A load holds the keys of its rows in
// list order; each row's columns are read, a block of rows at a time, when
// the row is first shown (a list of a few hundred thousand movements shows
// its first screen without reading them all).
struct MovListKey {
    int id = 0;
};
class CMovimentiModel : public CRowListModel<MovListKey> {
public:
    static constexpr int kColumns = 6;
    explicit CMovimentiModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // A new load: the keys in list order; the lines read before are dropped.
    void setIds(const std::vector<int>& ids);
    // A line read by whoever wrote it (a save), kept for its row.
    void putLine(const movimenti::ListLine& line);
    // The line of a row, read with its block when it is not yet.
    const movimenti::ListLine& line(int row) const;
    // Reads the lines of rows first to last that are not read yet; what the
    // read met when it failed (the lines stay unread, each saying so in
    // place of its date until a read succeeds).
    std::optional<DbError> readRange(int first, int last) const;
    // The text of a cell as shown.
    QString text(int row, int column) const;
    // An amount in the company's currency format.
    QString money(const Money& amount) const;

private:
    const movimenti::ListLine& lineOf(int id) const;

    mutable std::unordered_map<int, movimenti::ListLine> m_lines;
    // What a line not read says in place of its date after a read failed.
    mutable QString m_unreadText;
    QIcon m_images[4];
};

// The stock movements, view 1 of the main frame. The list holds the
// movements of a period and a type in the chosen order with a second key;
// new, open, delete, find and the rows pane of the selected movement.
// A save commits the movement with its rows, journal entry and the stored
// totals of its items at once; afterwards the items and the party it touched
// are refreshed, never the whole lists.
class CMovimentiView : public CListViewBase {
    Q_OBJECT
public:
    explicit CMovimentiView(QWidget* parent = nullptr);
    ~CMovimentiView() override;

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    int rowCount() const override;

    // The first load, when the view is first shown or first asked for its
    // rows: the movement selected last is selected again.
    void OnInitialUpdate() { EnsureLoaded(); }
    void OnUpdateList();
    void OnNewCarico() { NewMovimento(movimenti::Carico); }
    void OnNewScarico() { NewMovimento(movimenti::Vendita); }
    void OnNewReso() { NewMovimento(movimenti::Reso); }
    void OnOpenMovimento();
    void OnDelMovimento();
    void OnFind();
    // The first row from start whose date (field 0, written long) or number
    // (field 1) holds the text, in lower case; -1 when none does.
    Fetched<int> FindText(int field, const QString& lowerText, int start) const;
    void OnFilter();
    void OnFilterMov(int filter);
    void OnColumnClick(int column);
    // WM_SELECT_MOVIMENTO: recomputes the movement's header (one its save
    // stored already: a refused recomputation leaves it right), reloads and
    // selects it; 0 when it is gone, 1 otherwise (also when the filters leave
    // it out of the list).
    LRESULT SelectMovimento(int idMovimento);
    // Fills the rows pane with the rows of the one selected movement.
    void UpdateRowsBar();

    // Printing. Kinds: 1 the invoice of the selected sale (with or without
    // tax), 2 the movement report, 3 the transport document, 4 the receipt of
    // the selected sale with receipt, 5 the movement list. A preview asks its
    // options (the print currency, the report's period and grouping) and
    // collects what it shows; a print does the same unless it comes from the
    // preview's Print button (OnFilePrint), which prints what was previewed.
    // A committed save with the editor's print choice calls OnPrintDdt or
    // OnPrintMovFatt with the movement selected.
    void OnPreviewMovFatt();
    virtual void OnPrintMovFatt();
    void OnPreviewDdt();
    virtual void OnPrintDdt();
    void OnPreviewRappMov();
    void OnPrintRappMov();
    void OnPreviewListMov();
    void OnPrintListMov();
    void OnFilePrint();

    int m_nPrintKind = 1;
    bool m_bAskOptions = true;
    bool m_bBaseCurrency = true;   // false: the movement's own currency
    CMovFatturaPrintJob m_invoicePrint;
    CDdtPrintJob m_ddtPrint;
    CRicevutaPrintJob m_receiptPrint;
    CRappMovPrintJob m_rappPrint;
    CListMovPrintJob m_listPrint;

    // The IDMovimento of a list row (-1 for a negative row) and the row of
    // an IDMovimento (-1 when absent or not above 0).
    int GetMovimentoID(int index) const;
    int FindMovimentoIndex(int idMovimento) const;
    QTreeView* listView() const { return m_view; }
    CMovimentiModel* model() const { return m_model; }
    // Selected rows in list order.
    std::vector<int> selectedRows() const;
    void selectOnly(int row);
    // The statement and the parameters of the last load.
    QString statement() const { return m_strSql; }

    int m_nFilterMov = movimenti::AllTypes;
    int m_nSort = -1;       // 1-based sort column, negative descending
    bool m_bAsc = false;
    bool m_bPeriod = false;

protected:
    void OnFirstLoad() override;

private:
    void BuildStatement();
    int LoadList();
    void SelectAfterLoad(int idMovimento);
    void NewMovimento(int tipo);
    // Saves what the editor composed; false (reported, aborted) on failure.
    bool Save(TransactionGuard& guard, movimenti::Header& h, const std::vector<int>& righe,
              const std::vector<int>& itemsBefore, const QString& failText, movimenti::SaveResult& result);
    // After a commit: the stored totals of the items are already written;
    // their rows and the parties' are refreshed in the other views.
    void AfterCommit(const std::vector<int>& items, const std::vector<int>& parties);
    void PrintAfterSave(int tipo, int stampa);
    // The IDMovimento and the type of the first selected row (0 and -1 when none).
    std::pair<int, int> selectedMovimento() const;
    // The print currency of the selected movement; false when the user
    // cancelled or it could not be read (told).
    bool AskMovCurrency();
    // Read what the printout of the current kind shows; false (told) when it cannot.
    bool CollectDocumentPrint();
    bool ComputeRappMovPrint();
    bool CollectListPrint();
    PrintJob& currentJob();
    printing::Outcome StartPrint(bool preview);
    void RunPrint(bool preview);
    void ShowContextMenu(const QPoint& pos);
    void setHeaderArrow();
    void SaveSettings();

    QTreeView* m_view;
    CMovimentiModel* m_model;
    QString m_strSql;
    movimenti::Period m_params;
    bool m_bSettingsSaved = false;
};
