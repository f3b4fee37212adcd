#pragma once
#include "AnaPrint.h"
#include "CliForStore.h"
#include "ListViewBase.h"
#include "RowListModel.h"
#include <optional>
#include <vector>

class QTreeView;
class QModelIndex;

// The registry's rows: eight text columns, the party's picture and its key.
class CAnagraficheModel : public CRowListModel<clifor::ListRow> {
public:
    explicit CAnagraficheModel(QObject* parent = nullptr);

private:
    QIcon m_images[3];
};

// The customer and supplier registry, view 4 of the main frame.
class CAnagraficheView : public CListViewBase {
    Q_OBJECT
public:
    explicit CAnagraficheView(QWidget* parent = nullptr);
    ~CAnagraficheView() override;

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id) override;
    void OnUpdateCommand(CCmdUI& cmd) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    int rowCount() const override;

    void OnUpdateList();
    void OnNewCliente() { NewParty(true); }
    void OnNewFornitore() { NewParty(false); }
    void OnOpenAna();
    void OnDelAna();
    void OnFind();
    void OnFilter(int commandId);
    void OnColumnClick(int column);
    void FillMovimentiBar();
    // One party's row read again (appended when it is new and the filter
    // shows it); its movements too when it is the selected one.
    void RefreshParty(int id);
    // Printing: kind 2 the list, kind 1 the situation report.
    void OnPrintListAna(bool preview);
    void OnPrintRappAna(bool preview);
    void OnFilePrint();

    QTreeView* listView() const { return m_view; }
    CAnagraficheModel* model() const { return m_model; }
    // Selected rows in list order.
    std::vector<int> selectedRows() const;
    void selectOnly(int row);
    // The list's cell colours (striped, the sorted column tinted).
    QColor CellBackground(int row, int column) const;

    int m_nSortColumn = 1;
    bool m_bSortAscending = true;
    int m_nFilter = clifor::Everybody;
    // The print choices of the last job; Print from the preview repeats it.
    bool m_bPrintAll = true;
    CAnaPrintJob m_print;

protected:
    void LoadRows() override;

private:
    void OnFirstLoad() override;
    void NewParty(bool customer);
    void SaveSettings();
    void setHeaderArrow();
    void runPrint(bool preview);
    printing::Outcome startPrint(bool preview);
    int selectedCount() const;
    // Tells, when the list's last read failed, why it shows nothing; true then.
    bool TellUnreadList();

    QTreeView* m_view;
    CAnagraficheModel* m_model;
    bool m_bPrintPreview = false;
    bool m_bSettingsSaved = false;
    // What the list's last read met, when it failed.
    std::optional<DbError> m_listFailure;
};
