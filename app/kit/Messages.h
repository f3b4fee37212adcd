#pragma once
#include <QtCore/QtGlobal>

// Private window messages between the views, the panes, the dialogs and the
// main frame. Every message is a synchronous call that returns the receiver's
// result; numbers keep their classic values so that logs and tests can name them.
using WPARAM = qintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

inline constexpr unsigned WM_USER = 0x0400;

enum : unsigned {
    WM_VIEW_ACTIVATE = WM_USER + 100,            // 0x464: view sets the frame title
    WM_UPDATE_ARTICOLO = WM_USER + 102,          // 0x466: lParam IDArticolo; the items view's result;
                                                 //        wParam 1: figures already stored, re-read the row;
                                                 //        wParam 2: an item made elsewhere, add its row
    WM_NEWS_INFO = WM_USER + 104,                // 0x468: wParam 1
    WM_SELECT_MOVIMENTO = WM_USER + 105,         // 0x469: lParam IDMovimento; nonzero when selected
    WM_SET_LIST_COUNT = WM_USER + 106,           // 0x46A: wParam list kind, lParam row count
                                                 //        (kUnknownListCount: the list could not be read)
    WM_QUERY_LIST_COUNT = WM_USER + 107,         // 0x46B: view answers with WM_SET_LIST_COUNT
    WM_REFRESH_VIEW = WM_USER + 108,             // 0x46C: wParam view index (to the frame), 0 (to the view);
                                                 //        lParam 0 reloads, else the one record to refresh
    WM_BORROW_LETTORE = WM_USER + 109,           // 0x46D: wParam 1 borrow, 0 give back
    WM_SHOW_ARTICOLO_INFO = WM_USER + 110,       // 0x46E: wParam items row, lParam IDArticolo or 0 to hide
    WM_UPDATE_ARTICOLO_ORDINATO = WM_USER + 111, // 0x46F: lParam IDArticolo
    WM_REFRESH_ALL_VIEWS = WM_USER + 112,        // 0x470: result 1
    WM_UPDATE_ARTICOLI = WM_USER + 113,          // 0x471: lParam points to the std::vector<int> of the
                                                 //        items of one save; wParam as WM_UPDATE_ARTICOLO
                                                 //        (0 recompute, 1 figures already stored)
    WM_BORROW_LETTORE_DLG = WM_USER + 1504,      // 0x9E0: as WM_BORROW_LETTORE, movement editor's port
    WM_CALENDAR_DATE = WM_USER + 2001,           // 0xBD1: lParam points to the picked QDate
};

// The row count of WM_SET_LIST_COUNT for a list that could not be read.
inline constexpr LPARAM kUnknownListCount = -1;

// List kinds of WM_SET_LIST_COUNT.
enum ListKind : int {
    LIST_ARTICOLI = 1,
    LIST_MOVIMENTI = 2,
    LIST_ORDINI = 3,
    LIST_FATTURE = 4,
    LIST_ANAGRAFICHE = 5,
    LIST_AGENDA = 7,
};

// Indexes of CMainFrame::m_arrViews, in ribbon-category order.
enum ViewIndex : int {
    VIEW_ARTICOLI = 0,
    VIEW_MOVIMENTI = 1,
    VIEW_FATTURE = 2,
    VIEW_ORDINI = 3,
    VIEW_ANAGRAFICHE = 4,
    VIEW_AGENDA = 5,
    VIEW_COUNT = 6,
};

// Anything that receives private messages: the frame, the views, dialogs.
class CMsgTarget {
public:
    virtual ~CMsgTarget() = default;
    virtual LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
};

// Sends to the application's main window; 0 while there is none.
LRESULT SendToMainFrame(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
