/*
 * Builds and runs the main window. Create sets up the ribbon, the status bar, six views in a
 * stacked widget and one docked pane per view, then starts the timers, the barcode reader and a
 * 250 ms loop that refreshes the ribbon buttons. Views and panes share an index: view k and pane k
 * point at each other, and the active ribbon category selects k. A command first goes through
 * QueryCommand, which asks the active view, then the pane toggles, the looks, the frame's own ids
 * and finally theApp.m_commands; OnCommand dispatches in the same order only when that query found
 * the command enabled. SendMessage routes the views' private messages, and numbered QTimers drive
 * the update check, the news, the quick-info popup and serial polling.
 */
#include "MainFrame.h"
#include "StartTrace.h"
#include "AnaMovBar.h"
#include "AppLook.h"
#include "ArticoliView.h"
#include "AgendaView.h"
#include "CalAppBar.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "FattRowBar.h"
#include "FattureView.h"
#include "Format.h"
#include "AnagraficheView.h"
#include "InfoPopup.h"
#include "MainApp.h"
#include "MessageBox.h"
#include "MovArtBar.h"
#include "MovRowBar.h"
#include "MovimentiView.h"
#include "News.h"
#include "OrdRowBar.h"
#include "OrdiniView.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "RibbonBar.h"
#include "Strings.h"
#include "UpdateCheck.h"
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace {
// Ids for SetTimer and OnTimer; each id gets its own QTimer, made on first use.
constexpr int kTimerUpdate = 1, kTimerReader = 4, kTimerPopup = 5, kTimerNews = 6;

// Pane commands by view index.
constexpr std::array<int, VIEW_COUNT> kPaneCommands = {
    ID_VIEW_MOVARTBAR, ID_VIEW_MOVROWBAR, ID_VIEW_FATTROWBAR,
    ID_VIEW_ORDROWBAR, ID_VIEW_ANAMOVBAR, ID_VIEW_SCADBAR,
};

// Animates windowOpacity over ms. The animation is a child of w and deletes itself when it stops.
// Fading out hides w at the end and resets the opacity to 1, so a later plain show is not
// transparent.
void fade(QWidget* w, bool in, int ms)
{
    auto* anim = new QPropertyAnimation(w, "windowOpacity", w);
    anim->setDuration(ms);
    anim->setStartValue(in ? 0.0 : 1.0);
    anim->setEndValue(in ? 1.0 : 0.0);
    if (in) {
        w->setWindowOpacity(0.0);
        w->show();
    } else {
        QObject::connect(anim, &QPropertyAnimation::finished, w, [w] {
            w->hide();
            w->setWindowOpacity(1.0);
        });
    }
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
}

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
    // Read here so Create can apply the look; 215 is used when the profile has none.
    theApp.m_nAppLook = Profile::getInt(keys::Workspace, keys::ApplicationLook, 215);
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
}

bool CMainFrame::Create()
{
    // A second call changes nothing, so the app pointers and widgets are made only once.
    if (m_bCreated)
        return true;
    theApp.m_pMainWindow = this;
    theApp.m_pMainWnd = this;
    theApp.m_refreshAllViews = [this] { SendMessage(WM_REFRESH_ALL_VIEWS); };
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    // Ribbon
    m_wndRibbonBar = new CRibbonBar(this);
    setMenuWidget(m_wndRibbonBar);
    connect(m_wndRibbonBar, &CRibbonBar::categoryChanged, this, [this] { OnChangeRibbonCategory(); });
    connect(m_wndRibbonBar, &CRibbonBar::commandTriggered, this, &CMainFrame::OnCommand);
    // Decided once, from the category active now. If it is 0, category n is view n; otherwise
    // OnChangeRibbonCategory maps category n to view n-1.
    m_bFirstCategoryAtZero = (m_wndRibbonBar->activeCategory() == 0);
    starttrace::step("frame: ribbon");
    OnApplicationLook(theApp.m_nAppLook);
    starttrace::step("frame: look");

    // Status bar
    QStatusBar* bar = statusBar();
    // Placeholder text, replaced when the first view reports its count at the end of Create.
    m_statusCount = new QLabel(QStringLiteral("We are conducting the count data ..."), bar);
    m_statusCount->setObjectName(QStringLiteral("Count Data"));
    m_statusHelp = new QLabel(LoadString(IDS_HELP_ONLINE), bar);
    m_statusVorna = new QLabel(LoadString(IDS_STATUS_VORNA), bar);
    bar->addWidget(m_statusCount, 1);
    bar->addWidget(m_statusHelp);
    bar->addPermanentWidget(m_statusVorna);

    // Views
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    // This order fixes each view's index. It must match m_arrPanes, kPaneCommands and the help
    // pages in OnCommand.
    m_arrViews = {new CArticoliView, new CMovimentiView, new CFattureView,
                  new COrdiniView, new CAnagraficheView, new CAgendaView};
    for (CViewBase* v : m_arrViews)
        m_stack->addWidget(v);
    starttrace::step("frame: views made");

    // Panes, paired both ways with their views
    m_wndMovArtBar = new CMovArtBar(this);
    m_wndMovRowBar = new CMovRowBar(this);
    m_wndFattRowBar = new CFattRowBar(this);
    m_wndOrdRowBar = new COrdRowBar(this);
    m_wndAnaMovBar = new CAnaMovBar(this);
    m_wndCalAppBar = new CCalAppBar(this);
    m_arrPanes = {m_wndMovArtBar, m_wndMovRowBar, m_wndFattRowBar,
                  m_wndOrdRowBar, m_wndAnaMovBar, m_wndCalAppBar};
    // Links pane k and view k both ways: the pane's target view, and the view's pane list control.
    for (int k = 0; k < VIEW_COUNT; ++k) {
        CPaneBase* p = m_arrPanes[k];
        p->setWindowIcon(QApplication::windowIcon());
        p->m_pTargetView = m_arrViews[k];
        m_arrViews[k]->m_pPaneList = p->ListControl();
    }
    // Every pane docks at the bottom except the calendar pane, which goes on the left.
    for (CPaneBase* p : {static_cast<CPaneBase*>(m_wndMovArtBar), static_cast<CPaneBase*>(m_wndMovRowBar),
                         static_cast<CPaneBase*>(m_wndOrdRowBar), static_cast<CPaneBase*>(m_wndAnaMovBar),
                         static_cast<CPaneBase*>(m_wndFattRowBar)})
        addDockWidget(Qt::BottomDockWidgetArea, p);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndCalAppBar);
    // Only the items pane stays shown, matching the items view made current below.
    for (int k = 1; k < VIEW_COUNT; ++k)
        m_arrPanes[k]->hide();
    m_wndMovArtBar->show();
    resizeDocks({m_wndMovArtBar}, {150}, Qt::Vertical);
    resizeDocks({m_wndCalAppBar}, {250}, Qt::Horizontal);
    m_stack->setCurrentIndex(VIEW_ARTICOLI);
    m_nActiveView = VIEW_ARTICOLI;

    starttrace::step("frame: panes made");
    if (theApp.m_showSplash)
        theApp.m_showSplash(this);

    // Enter key-downs that reach the frame are dropped (the views get the
    // first word, see eventFilter).
    qApp->installEventFilter(this);

    // Timers and the reader
    SetTimer(kTimerUpdate, 300000);
    SetTimer(kTimerNews, 420000);
    // The holder lives as long as the frame, also while the reader is off; OnBorrowLettore and
    // PollReader test it.
    m_phSerial = new SerialHolder;
    // The reader state carries over from the last run: FindBarcode 1 opens the port now.
    m_bFindBarcode = Profile::getInt(keys::Settings, keys::FindBarcode, 0) == 1;
    if (m_bFindBarcode)
        OpenReader();

    // Ribbon buttons follow the state of the active view.
    m_uiUpdate = new QTimer(this);
    connect(m_uiUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    m_uiUpdate->start(250);

    RestorePlacement();
    // Keeps at least 1024x700 even after a smaller saved placement.
    resize(size().expandedTo(QSize(1024, 700)));
    m_bCreated = true;
    // The first view's count replaces the start-up text.
    m_arrViews[m_nActiveView]->SendMessage(WM_QUERY_LIST_COUNT);
    UpdateCommandUI();
    return true;
}

void CMainFrame::RestorePlacement()
{
    // Both Left and Bottom must be stored. Right and Bottom are saved one past the edge, hence the
    // -1: Left 10 and Right 1034 give a width of 1024. A placement under 200x150 is ignored.
    if (!Profile::contains(keys::Settings, keys::Left) || !Profile::contains(keys::Settings, keys::Bottom))
        return;
    const QRect r(QPoint(Profile::getInt(keys::Settings, keys::Left, 0), Profile::getInt(keys::Settings, keys::Top, 0)),
                  QPoint(Profile::getInt(keys::Settings, keys::Right, 0) - 1,
                         Profile::getInt(keys::Settings, keys::Bottom, 0) - 1));
    if (r.width() >= 200 && r.height() >= 150)
        setGeometry(r);
}

void CMainFrame::OnDestroy()
{
    // Runs its work once, however often it is called.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    qApp->removeEventFilter(this);
    if (m_bCreated) {
        Profile::Batch batch;
        // A maximized or minimized frame saves its normal geometry, so the next run does not
        // restore a full-screen size. Style records 2, 3 or 1 for InitInstance.
        const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        Profile::writeInt(keys::Settings, keys::Left, r.left());
        Profile::writeInt(keys::Settings, keys::Top, r.top());
        Profile::writeInt(keys::Settings, keys::Right, r.left() + r.width());
        Profile::writeInt(keys::Settings, keys::Bottom, r.top() + r.height());
        Profile::writeInt(keys::Settings, keys::Style, isMinimized() ? 2 : isMaximized() ? 3 : 1);
        Profile::writeInt(keys::Settings, keys::FindBarcode, m_bFindBarcode ? 1 : 0);
    }
    if (m_phSerial) {
        CloseReader();
        delete m_phSerial;
        m_phSerial = nullptr;
    }
    // With the list empty, SendMessage returns 0 and articoliView returns null from here on.
    m_arrViews.clear();
    // The app's pointers are cleared only while they still point at this frame.
    if (theApp.m_pMainWnd == this) {
        theApp.m_pMainWnd = nullptr;
        theApp.m_pMainWindow = nullptr;
        theApp.m_refreshAllViews = nullptr;
    }
}

void CMainFrame::setVisible(bool visible)
{
    // The frame stays hidden until start-up has finished.
    if (visible && theApp.m_bStarting)
        return;
    QMainWindow::setVisible(visible);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the whole application, so it sees every widget's keys but takes only Return and
    // Enter inside this window. The active view gets them through PreTranslateKey, and true stops
    // further delivery, even when no view is active.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && w->window() == this) {
            if (m_nActiveView >= 0 && m_nActiveView < int(m_arrViews.size()))
                m_arrViews[m_nActiveView]->PreTranslateKey(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

CArticoliView* CMainFrame::articoliView() const
{
    return m_arrViews.empty() ? nullptr : static_cast<CArticoliView*>(m_arrViews[VIEW_ARTICOLI]);
}

// ---- view switch and panes ----

void CMainFrame::OnChangeRibbonCategory()
{
    if (!m_wndRibbonBar || m_arrViews.empty())
        return;
    const int category = m_wndRibbonBar->activeCategory();
    if (category < 0)
        return;
    // Example: with m_bFirstCategoryAtZero false, category 1 gives view 0, while category 0 gives
    // -1 and is ignored.
    const int k = m_bFirstCategoryAtZero ? category : category - 1;
    // A category that names no view changes nothing.
    if (k < 0 || k >= VIEW_COUNT)
        return;
    // The quick-info popup is hidden on every view switch.
    if (theApp.m_wndInfoList)
        theApp.m_wndInfoList->hide();

    CViewBase* view = m_arrViews[k];
    // The view's first rows are read now, when it is first shown.
    view->EnsureLoaded();
    m_stack->setCurrentWidget(view);
    view->SendMessage(WM_QUERY_LIST_COUNT);

    // Only pane k can show, and only when its visibility key is 1 (missing counts as 1); every
    // other pane is hidden.
    for (int i = 0; i < VIEW_COUNT; ++i) {
        CPaneBase* p = m_arrPanes[i];
        if (i == k && Profile::getInt(keys::Settings, p->visibilityKey(), 1) == 1) {
            p->show();
            p->raise();
        } else {
            p->hide();
        }
    }
    // Panes of views from VIEW_MOVIMENTI to VIEW_ANAGRAFICHE are CListPane. m_bShown is set on the
    // switch even if the pane stays hidden.
    if (k >= VIEW_MOVIMENTI && k <= VIEW_ANAGRAFICHE)
        static_cast<CListPane*>(m_arrPanes[k])->m_bShown = true;

    // The reader follows the items view. On it, a saved FindBarcode 1 reopens the port through
    // OnBorrowLettore(0); any other view closes the port, and m_bFindBarcode is left unchanged.
    if (k == VIEW_ARTICOLI) {
        if (Profile::getInt(keys::Settings, keys::FindBarcode, 0) == 1)
            OnBorrowLettore(0);
    } else {
        CloseReader();
    }

    m_nActiveView = k;
    view->setFocus();
    view->SendMessage(WM_VIEW_ACTIVATE);
    UpdateCommandUI();
}

void CMainFrame::OnViewPane(int k)
{
    CPaneBase* p = m_arrPanes.at(k);
    // isHidden: what the pane was told, also while the frame itself is not shown.
    if (!p->isHidden())
        p->hide();
    else {
        p->show();
        p->raise();
    }
    // Saved under the pane's own key, which OnChangeRibbonCategory reads the next time the view is
    // shown.
    Profile::writeInt(keys::Settings, p->visibilityKey(), p->isHidden() ? 0 : 1);
    UpdateCommandUI();
}

void CMainFrame::OnApplicationLook(int id)
{
    // A wait cursor covers the palette change and is restored at the end. The id is also the
    // ribbon command id checked in QueryCommand, and it is saved for the next run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theApp.m_nAppLook = id;
    const AppLook look = AppLookFor(id);
    QApplication::setPalette(look.palette);
    setPalette(look.palette);
    if (m_wndRibbonBar) {
        m_wndRibbonBar->setStyleSheet(look.ribbonStyleSheet);
        m_wndRibbonBar->setWindows7Look(look.windows7);
    }
    update();
    Profile::writeInt(keys::Workspace, keys::ApplicationLook, id);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::OnViewUnmis()
{
    // No database open: nothing failed that could be told.
    if (!theApp.m_session.isOpen()) {
        ShowMessage(LoadString(IDS_FAILED_OPEN_UNITS), MsgIcon::Warning);
        return;
    }
    // Held transaction around the units dialog: OK commits the dialog's changes, anything else
    // aborts them.
    TransactionGuard transaction(theApp.m_session, TransactionKind::Held);
    if (!transaction.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_OPEN_UNITS)), MsgIcon::Warning);
        return;
    }
    bool ok = false;
    if (theApp.m_runUnitsDialog)
        ok = theApp.m_runUnitsDialog(theApp.m_session);
    else
        ShowMessage(QStringLiteral("The units of measurement editor is not available in this version."),
                    MsgIcon::Information);
    // No dialog hook leaves ok false, so the transaction is aborted.
    if (!ok) {
        transaction.abort();
        return;
    }
    if (!transaction.commit())
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_SAVE_TRANSACTION)), MsgIcon::Warning);
}

// ---- commands ----

CCmdUI CMainFrame::QueryCommand(int id) const
{
    CCmdUI cmd;
    cmd.id = id;
    // The active view answers first; only an id it leaves unhandled reaches the frame's own
    // checks.
    if (m_nActiveView >= 0 && m_nActiveView < int(m_arrViews.size()))
        m_arrViews[m_nActiveView]->OnUpdateCommand(cmd);
    if (cmd.handled)
        return cmd;
    for (int k = 0; k < VIEW_COUNT; ++k) {
        if (kPaneCommands[k] == id) {
            cmd.Enable(true);
            // A pane command is checked while its pane is not hidden.
            cmd.SetCheck(m_arrPanes[k] && !m_arrPanes[k]->isHidden());
            return cmd;
        }
    }
    // The look ids form a range; only the one equal to m_nAppLook shows as checked.
    if (id >= ID_VIEW_APPLOOK_WIN_2000 && id <= ID_VIEW_APPLOOK_WINDOWS_7) {
        cmd.Enable(true);
        cmd.SetCheck(theApp.m_nAppLook == id);
        return cmd;
    }
    switch (id) {
    case ID_VIEW_UNMIS:
    case ID_APP_EXIT:
    case ID_HELP:   // every view has its page of the manual
        cmd.Enable(true);
        return cmd;
    case ID_FIND_BARCODE: {
        // No port configured disables the reader command, and a keyboard reader also unchecks it.
        // A real port enables it and shows whether reading is on.
        const QString port = Profile::getString(keys::Hardware, keys::LettPort);
        if (port.isEmpty()) {
            cmd.Enable(false);
        } else if (port.toLower() == QLatin1String("keyboard")) {
            cmd.Enable(false);
            cmd.SetCheck(false);
        } else {
            cmd.Enable(true);
            cmd.SetCheck(m_bFindBarcode);
        }
        return cmd;
    }
    default:
        break;
    }
    // Last comes the app's command table. An entry counts only with run set; its update decides
    // the state, otherwise it is enabled.
    const auto it = theApp.m_commands.find(id);
    if (it != theApp.m_commands.end() && it->second.run) {
        if (it->second.update)
            it->second.update(cmd);
        else
            cmd.Enable(true);
    }
    return cmd;
}

void CMainFrame::UpdateCommandUI()
{
    if (!m_wndRibbonBar)
        return;
    for (int id : m_wndRibbonBar->commandIds()) {
        const CCmdUI cmd = QueryCommand(id);
        for (QAction* a : m_wndRibbonBar->actions(id)) {
            // An action is enabled only when something handled its id and enabled it.
            a->setEnabled(cmd.handled && cmd.enabled);
            if (a->isCheckable())
                a->setChecked(cmd.checked);
        }
    }
}

void CMainFrame::OnCommand(int id)
{
    // The same query the buttons use gates the command: a disabled command never runs, whatever
    // triggered it, and the buttons are refreshed instead.
    const CCmdUI state = QueryCommand(id);
    if (!state.handled || !state.enabled) {
        UpdateCommandUI();
        return;
    }
    // A view that handles the command itself ends the dispatch.
    if (m_nActiveView >= 0 && m_nActiveView < int(m_arrViews.size()) && m_arrViews[m_nActiveView]->OnCommand(id)) {
        UpdateCommandUI();
        return;
    }
    for (int k = 0; k < VIEW_COUNT; ++k) {
        if (kPaneCommands[k] == id) {
            OnViewPane(k);
            return;
        }
    }
    if (id >= ID_VIEW_APPLOOK_WIN_2000 && id <= ID_VIEW_APPLOOK_WINDOWS_7) {
        OnApplicationLook(id);
    } else if (id == ID_VIEW_UNMIS) {
        OnViewUnmis();
    } else if (id == ID_FIND_BARCODE) {
        OnFindBarcode();
    } else if (id == ID_APP_EXIT) {
        close();
    } else if (id == ID_HELP) {
        // Indexed by the active view, in the order of m_arrViews.
        static const char* const pages[VIEW_COUNT] = {"items", "movements", "invoices", "orders", "registry", "diary"};
        OpenHelpPage(QLatin1String(pages[m_nActiveView]), this);
    } else {
        const auto it = theApp.m_commands.find(id);
        if (it != theApp.m_commands.end() && it->second.run)
            it->second.run();
    }
    UpdateCommandUI();
}

// ---- private messages ----

LRESULT CMainFrame::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Once the views list is cleared, every message returns 0.
    if (m_arrViews.empty())
        return 0;
    switch (msg) {
    case WM_UPDATE_ARTICOLO:
        return m_arrViews[VIEW_ARTICOLI]->SendMessage(WM_UPDATE_ARTICOLO, wParam, lParam);
    case WM_UPDATE_ARTICOLO_ORDINATO:
    case WM_UPDATE_ARTICOLI:
        return m_arrViews[VIEW_ARTICOLI]->SendMessage(msg, wParam, lParam);
    case WM_SELECT_MOVIMENTO:
        return m_arrViews[VIEW_MOVIMENTI]->SendMessage(msg, wParam, lParam);
    case WM_NEWS_INFO:
        return online::showNews(this, int(wParam)) ? 1 : 0;
    case WM_SET_LIST_COUNT:
        return OnSetListCount(wParam, lParam);
    case WM_REFRESH_VIEW:
        return OnRefreshView(wParam, lParam);
    case WM_REFRESH_ALL_VIEWS:
        return OnRefreshAllViews();
    case WM_BORROW_LETTORE:
        return OnBorrowLettore(wParam);
    case WM_SHOW_ARTICOLO_INFO:
        return OnShowArticoloInfo(wParam, lParam);
    default:
        return 0;
    }
}

LRESULT CMainFrame::OnSetListCount(WPARAM kind, LPARAM count)
{
    if (!m_statusCount)
        return 0;
    // Formats the count with FormatInteger before it goes into the text.
    const QString n = FormatInteger(int(count));
    QString text;
    switch (kind) {
    case LIST_ARTICOLI: text = QStringLiteral("Number of items in the list: %1").arg(n); break;
    case LIST_MOVIMENTI: text = QStringLiteral("Number of movements in the list: %1").arg(n); break;
    case LIST_ORDINI: text = QStringLiteral("Number of orders in the list: %1").arg(n); break;
    case LIST_FATTURE: text = QStringLiteral("Number of invoices in the list: %1").arg(n); break;
    case LIST_ANAGRAFICHE: text = QStringLiteral("Number of registry items in the list: %1").arg(n); break;
    case LIST_AGENDA: text = QStringLiteral("Events calendar"); break;
    default: break;
    }
    // A list that could not be read has no count to show.
    if (count == kUnknownListCount && kind != LIST_AGENDA)
        text.clear();
    m_statusCount->setText(text);
    // repaint draws the label at once instead of queuing an update.
    m_statusCount->repaint();
    return 1;
}

LRESULT CMainFrame::OnRefreshView(WPARAM k, LPARAM id)
{
    if (k < 0 || k >= VIEW_COUNT)
        return 0;
    return m_arrViews[k]->SendMessage(WM_REFRESH_VIEW, 0, id);
}

LRESULT CMainFrame::OnRefreshAllViews()
{
    for (CViewBase* v : m_arrViews)
        v->SendMessage(WM_REFRESH_ALL_VIEWS, 0, 0);
    // After every view reloads, the active one reports its count again for the status bar.
    m_arrViews[m_nActiveView]->SendMessage(WM_QUERY_LIST_COUNT);
    return 1;
}

// ---- the barcode reader ----

bool CMainFrame::OpenReader()
{
    // Settings are reloaded on each open, so a changed setting applies at the next open. The line
    // buffer is emptied so no partial code from before survives.
    const ReaderSettings s = ReaderSettings::load();
    m_readerBuffer.clear();
    if (!OpenSerialPort(s, m_phSerial))
        return false;
    // Polls every 300 ms; only PollReader reads the port.
    SetTimer(kTimerReader, 300);
    return true;
}

void CMainFrame::CloseReader()
{
    // Polling stops before the port closes. The holder stays for a later reopen.
    KillTimer(kTimerReader);
    if (m_phSerial)
        m_phSerial->close();
    m_readerBuffer.clear();
}

void CMainFrame::OnFindBarcode()
{
    // Toggles the reader. Turning it off closes the port and saves 0; turning it on saves 1 only
    // when the port opened.
    if (m_bFindBarcode) {
        m_bFindBarcode = false;
        CloseReader();
        Profile::writeInt(keys::Settings, keys::FindBarcode, 0);
        return;
    }
    if (OpenReader()) {
        m_bFindBarcode = true;
        Profile::writeInt(keys::Settings, keys::FindBarcode, 1);
    } else {
        ShowMessage(QStringLiteral("Unable to activate the barcode reader, see the device configuration in the main menu of this software."),
                    MsgIcon::Warning);
    }
}

LRESULT CMainFrame::OnBorrowLettore(WPARAM wParam)
{
    // Non-zero wParam lends the port away: polling stops and the port closes, returning 1 only if
    // it was open. Zero takes it back by reopening, returning 0 with no holder or a failed open.
    // m_bFindBarcode is unchanged either way.
    if (wParam != 0) {
        KillTimer(kTimerReader);
        if (!m_phSerial || !m_phSerial->isOpen())
            return 0;
        CloseReader();
        return 1;
    }
    if (!m_phSerial)
        return 0;
    return OpenReader() ? 1 : 0;
}

void CMainFrame::PollReader()
{
    if (!m_phSerial || !m_phSerial->isOpen())
        return;
    char buffer[256];
    const int n = ReadSerialPort(m_phSerial, buffer);
    if (n <= 0)
        return;
    int tooLong = 0;
    // feed keeps partial data across polls, returns the codes completed so far and counts the
    // over-long ones in tooLong.
    const QStringList codes = m_readerBuffer.feed(QByteArray(buffer, n), &tooLong);
    if (tooLong > 0) {
        // Polling stops for the message and restarts afterwards only if the port is still open.
        KillTimer(kTimerReader);
        ShowMessage(QStringLiteral("The barcode reader sent a code longer than %1 characters; it was ignored.")
                        .arg(BarcodeLineBuffer::kMaxCode),
                    MsgIcon::Warning);
        if (!m_phSerial || !m_phSerial->isOpen())
            return;   // lent or closed while the message was up
        SetTimer(kTimerReader, 300);
    }
    // A code found in the items view is selected and the loop moves on. A missing product or a
    // refused look-up stops polling for its message.
    for (const QString& code : codes) {
        CArticoliView* items = articoliView();
        // With no items view, the code counts as not found.
        const Fetched<bool> found = items ? items->SelectArticoloByBarcode(code) : Fetched<bool>(false);
        if (found.ok() && *found)
            continue;
        KillTimer(kTimerReader);
        // A look-up the database refused is no product missing from the archive.
        if (found.failed())
            ShowMessage(found.error().text(QStringLiteral("Unable to search the product with a bar code %1!").arg(code)),
                        MsgIcon::Warning);
        else
            ShowMessage(QStringLiteral("The product with a bar code %1 is not present in the archive!").arg(code),
                        MsgIcon::Information);
        if (!m_phSerial || !m_phSerial->isOpen())
            return;   // lent or closed while the message was up
        SetTimer(kTimerReader, 300);
    }
}

// ---- quick-info popup ----

LRESULT CMainFrame::OnShowArticoloInfo(WPARAM wParam, LPARAM lParam)
{
    CInfoPopup* popup = theApp.m_wndInfoList;
    // lParam 0 hides the popup; otherwise lParam is the item id and wParam the row. A minimized
    // frame shows no popup.
    if (!popup || isMinimized())
        return 0;
    if (lParam == 0) {
        popup->hide();
        return 1;
    }
    CArticoliView* items = articoliView();
    const QRect label = items ? items->RowLabelRect(int(wParam)) : QRect();
    // Just below the row, clear of the list's own text.
    const QPoint pos = items ? items->listView()->viewport()->mapToGlobal(label.bottomLeft()) : QPoint();
    popup->resize(400, 150);
    // Same item with the popup already up: it only follows the row.
    if (lParam == popup->m_nIDArticolo && popup->isVisible()) {
        popup->move(pos);
        return 1;
    }
    // A new item sets the mode and id before LoadFromData, then fades in over 500 ms. The 3.5 s
    // timer restarts so the fade-out check counts from now.
    popup->m_nMode = 1;
    popup->m_nIDArticolo = int(lParam);
    popup->LoadFromData();
    KillTimer(kTimerPopup);
    popup->move(pos);
    popup->update();
    fade(popup, true, 500);
    SetTimer(kTimerPopup, 3500);
    return 1;
}

// ---- timers ----

void CMainFrame::SetTimer(int id, int ms)
{
    // The reference into m_timers lets the first call store the new timer under id; later calls
    // only restart it with the new interval.
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    t->start(ms);
}

void CMainFrame::KillTimer(int id)
{
    // An id never set gives no timer, so nothing happens.
    if (QTimer* t = m_timers.value(id))
        t->stop();
}

bool CMainFrame::isTimerActive(int id) const
{
    QTimer* t = m_timers.value(id);
    return t && t->isActive();
}

int CMainFrame::timerInterval(int id) const
{
    QTimer* t = m_timers.value(id);
    // 0 for an id never set.
    return t ? t->interval() : 0;
}

void CMainFrame::OnTimer(int id)
{
    switch (id) {
    case kTimerUpdate:
        // Once a run: the check itself waits for the internet and for every
        // data dialog to close, and runs at most once a day. Its question
        // never comes up over a dialog or menu the user is working in: the
        // timer then simply fires again later.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            break;
        KillTimer(kTimerUpdate);
        if (theApp.m_runUpdateCheck)
            theApp.m_runUpdateCheck();
        else
            online::runSilentUpdateCheck(this);
        break;
    case kTimerReader:
        PollReader();
        break;
    case kTimerPopup: {
        CInfoPopup* popup = theApp.m_wndInfoList;
        // Each tick fades the popup out unless the mouse is over it; then it waits for the next
        // tick.
        if (popup && popup->isVisible() && !popup->frameGeometry().contains(QCursor::pos())) {
            fade(popup, false, 500);
            KillTimer(kTimerPopup);
        }
        break;
    }
    case kTimerNews:
        // Wait while the user is busy with a menu, a dialog or the mouse.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()
            || QApplication::mouseButtons() != Qt::NoButton)
            break;
        // Once a run, like the update check.
        KillTimer(kTimerNews);
        if (theApp.m_startNewsFetch)
            theApp.m_startNewsFetch();
        break;
    default:
        break;
    }
}
