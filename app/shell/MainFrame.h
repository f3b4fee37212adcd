#pragma once
#include "Messages.h"
#include "SerialReader.h"
#include <QtCore/QHash>
#include <QtWidgets/QMainWindow>
#include <array>
#include <vector>

class CAnaMovBar;
class CArticoliView;
class CCalAppBar;
class CFattRowBar;
class CListPane;
class CMovArtBar;
class CMovRowBar;
class COrdRowBar;
class CPaneBase;
class CRibbonBar;
class CViewBase;
struct CCmdUI;
class QLabel;
class QStackedWidget;
class QTimer;

// The main window: the ribbon, the six views in a stack (one per ribbon
// category), one docking pane per view, the status bar, the frame's timers
// and the barcode reader of the items list.
class CMainFrame : public QMainWindow, public CMsgTarget {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds bars, panes and views, applies the saved style and starts the
    // timers; false when a part could not be made.
    bool Create();

    // The private messages the frame receives; each returns its result.
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) override;

    // The view switch, run when the ribbon's category changes.
    void OnChangeRibbonCategory();
    // A ribbon, menu or shortcut command: the active view first, then the
    // frame, then the application. Disabled commands do nothing.
    void OnCommand(int id);
    // Brings every ribbon command's enabled and checked state up to date.
    void UpdateCommandUI();
    CCmdUI QueryCommand(int id) const;

    void OnApplicationLook(int id);
    void OnViewPane(int k);
    void OnViewUnmis();
    void OnFindBarcode();
    LRESULT OnBorrowLettore(WPARAM wParam);
    LRESULT OnShowArticoloInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetListCount(WPARAM kind, LPARAM count);
    // lParam names one record of the view to refresh (0: the whole list).
    LRESULT OnRefreshView(WPARAM k, LPARAM id = 0);
    LRESULT OnRefreshAllViews();
    void OnTimer(int id);

    // Timers by their classic ids (1 update check, 4 reader poll, 5 popup
    // fade-out, 6 news).
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    bool isTimerActive(int id) const;
    int timerInterval(int id) const;

    CRibbonBar* ribbon() const { return m_wndRibbonBar; }
    CViewBase* view(int k) const { return m_arrViews.at(k); }
    CArticoliView* articoliView() const;
    CPaneBase* pane(int k) const { return m_arrPanes.at(k); }
    int activeView() const { return m_nActiveView; }
    QLabel* statusCountPane() const { return m_statusCount; }
    SerialHolder* serialHolder() const { return m_phSerial; }
    bool findBarcodeMode() const { return m_bFindBarcode; }

    // Index of the view in ribbon-category order.
    std::vector<CViewBase*> m_arrViews;
    bool m_bFirstCategoryAtZero = false;
    bool m_bFindBarcode = false;
    SerialHolder* m_phSerial = nullptr;

protected:
    void setVisible(bool visible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpenReader();
    void CloseReader();
    void PollReader();
    void OnDestroy();
    void RestorePlacement();

    CRibbonBar* m_wndRibbonBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_statusCount = nullptr;
    QLabel* m_statusHelp = nullptr;
    QLabel* m_statusVorna = nullptr;
    CMovArtBar* m_wndMovArtBar = nullptr;
    CMovRowBar* m_wndMovRowBar = nullptr;
    COrdRowBar* m_wndOrdRowBar = nullptr;
    CAnaMovBar* m_wndAnaMovBar = nullptr;
    CFattRowBar* m_wndFattRowBar = nullptr;
    CCalAppBar* m_wndCalAppBar = nullptr;
    std::array<CPaneBase*, VIEW_COUNT> m_arrPanes{};
    int m_nActiveView = 0;
    BarcodeLineBuffer m_readerBuffer;
    QHash<int, QTimer*> m_timers;
    QTimer* m_uiUpdate = nullptr;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};
