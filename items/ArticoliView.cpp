#include "ArticoliView.h"
#include "AppContext.h"
#include "ArticoliExport.h"
#include "ArticoliImport.h"
#include "ArticoliListModel.h"
#include "FitWidth.h"
#include "ArticoliPrint.h"
#include "ArticoloOpener.h"
#include "ArticoloTotals.h"
#include "CommandIds.h"
#include "Database.h"
#include "DialogUtil.h"
#include "FiltroArtDialog.h"
#include "MovArtBar.h"
#include "MovArtLoader.h"
#include "OfferteDialog.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include "StartTrace.h"
#include "Strings.h"
#include "VarArtDialog.h"
#include "VarOtherDialog.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QPointer>
#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {
// Width settings of the columns in list order: the category keeps its width
// under ColArt8, the figures under ColArt3 to ColArt7 and ColArt9.
constexpr const char* kWidthKeys[artlist::ColumnCount] = {"ColArt1", "ColArt2", "ColArt8", "ColArt3", "ColArt4",
                                                          "ColArt5", "ColArt6", "ColArt7", "ColArt9"};
constexpr int kDefaultWidths[artlist::ColumnCount] = {150, 200, 100, 100, 100, 100, 100, 100, 100};
constexpr char kArtFilter[] = "ArtFilter";
constexpr char kLastArtSort[] = "LastArtSort";
constexpr char kLastArtAsc[] = "LastArtAsc";
constexpr char kLastProduct[] = "LastProduct";
constexpr char kSort2DataAct[] = "Sort2DataAct";
constexpr char kSort2DataArt[] = "Sort2DataArt";

// The sort column (1 to 9, signed) and direction the list was left in.
std::pair<int, bool> SavedSort()
{
    const int sort = Profile::getInt(keys::Settings, kLastArtSort, 2);
    return {sort == 0 || std::abs(sort) > artlist::ColumnCount ? 2 : sort,
            Profile::getInt(keys::Settings, kLastArtAsc, 0) == 0};
}

// The keys of a load sorted by that column, the second key as the settings
// keep it; `store` writes what the load changes of them.
artlist::SortKeys LoadKeys(int sort, bool ascending, bool store)
{
    const artlist::SortKey primary{std::abs(sort) - 1, ascending};
    QString act = Profile::getString(keys::Settings, kSort2DataAct);
    QString art = Profile::getString(keys::Settings, kSort2DataArt);
    const QString oldAct = act, oldArt = art;
    const artlist::SortKeys keys = artlist::TwoKeySort(primary, act, art);
    if (store && act != oldAct)
        Profile::writeString(keys::Settings, kSort2DataAct, act);
    if (store && art != oldArt)
        Profile::writeString(keys::Settings, kSort2DataArt, art);
    return keys;
}

// The view whose first load waits for the list read ahead.
QPointer<CArticoliView> g_waitingForList;
}

CArticoliView::CArticoliView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_STOCK), LIST_ARTICOLI, {}, VIEW_ARTICOLI, parent),
      m_view(new QTreeView(this)), m_model(new CArticoliListModel(this)), m_loader(new CMovArtLoader(this)),
      m_print(std::make_unique<CArticoliPrintCommands>())
{
    m_bRefreshOnRefreshView = true;
    m_print->m_pParent = this;
    m_print->m_allItems = [this] { return allItems(); };
    m_print->m_selectedItems = [this] { return selectedItems(); };
    m_print->m_job.m_strViewTitle = m_title;
    m_print->m_job.m_setTitle = [this](const QString& t) { SetFrameTitle(t); };
    // The base's item list is replaced by a view over the in-memory model.
    UseModelView(m_view, m_model, QStringLiteral("ArticoliList"), true, true);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &CArticoliView::OnColumnClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { OnSaveArticolo(); });
    connect(m_view, &QAbstractItemView::clicked, this, &CArticoliView::OnClicked);
    connect(m_view, &QWidget::customContextMenuRequested, this, &CArticoliView::ShowContextMenu);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CArticoliView::OnSelectionChanged);
    connect(m_loader, &CMovArtLoader::loaded, this, &CArticoliView::OnMovimentiLoaded);

    std::tie(m_nSort, m_bAsc) = SavedSort();
    for (int i = 0; i < artlist::ColumnCount; ++i)
        m_view->setColumnWidth(i, Profile::getInt(keys::List, kWidthKeys[i], kDefaultWidths[i]));
    GiveSpareWidth(m_view, 1, kWidthKeys[1]);
    // The rows are read when the view is first shown.
}

CArticoliView::~CArticoliView()
{
    SaveSettings();
}

void CArticoliView::SaveSettings()
{
    if (m_bSettingsSaved)
        return;
    m_bSettingsSaved = true;
    Profile::Batch batch;   // the profile file written once, not once a value
    for (int i = 0; i < artlist::ColumnCount; ++i)
        StoreColumnWidth(m_view, i, kWidthKeys[i]);
    // A list closed before it filled keeps the item it was to select.
    const std::vector<int> rows = selectedRows();
    if (!m_bFillPending)
        Profile::writeInt(keys::Settings, kLastProduct, rows.empty() ? 0 : GetArticoloID(rows.front()));
    Profile::writeInt(keys::Settings, kLastArtSort, m_nSort);
    Profile::writeInt(keys::Settings, kLastArtAsc, m_bAsc ? 0 : 1);
}

// ---- loading ----

void CArticoliView::OnFirstLoad()
{
    markLoaded();
    // The list read ahead while the window was built fills the view once it
    // is read: the window shows and answers meanwhile.
    const artlist::Filter filter = artlist::Filter::fromSetting(Profile::getString(keys::Settings, kArtFilter));
    if (artlist::ListReadAheadPending(App().m_session, filter)) {
        m_bFillPending = true;
        g_waitingForList = this;
        starttrace::hold();
        return;
    }
    FillFirst();
}

void CArticoliView::FillFirst()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_nReloads;
    LoadList();
    SelectAfterLoad(Profile::getInt(keys::Settings, kLastProduct, 0));
    QApplication::restoreOverrideCursor();
    reportCount();
    // What the read and the sort freed goes back to the system.
    ReleaseSpareMemory(App().m_session);
    starttrace::step("items list filled");
}

void CArticoliView::OnListReadAhead()
{
    if (m_bFillPending)   // else a reload took the list meanwhile
        FillFirst();
}

void CArticoliView::OnUpdateList()
{
    markLoaded();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_nReloads;
    const std::vector<int> rows = selectedRows();
    const int remembered = rows.empty() ? 0 : GetArticoloID(rows.front());
    LoadList();
    SelectAfterLoad(remembered);
    QApplication::restoreOverrideCursor();
    // Only the active view speaks to the status bar.
    if (isVisible())
        reportCount();
    else if (App().m_arrListCount.size() > VIEW_ARTICOLI)
        App().m_arrListCount[VIEW_ARTICOLI] = rowCount();
}

void CArticoliView::StartReadAhead()
{
    const auto [sort, ascending] = SavedSort();
    artlist::StartListReadAhead(App().m_session,
                                artlist::Filter::fromSetting(Profile::getString(keys::Settings, kArtFilter)),
                                LoadKeys(sort, ascending, false), [] {
                                    // Told on the reading thread: the view hears it on its own.
                                    QMetaObject::invokeMethod(qApp, [] {
                                        if (g_waitingForList)
                                            g_waitingForList->OnListReadAhead();
                                    }, Qt::QueuedConnection);
                                });
}

void CArticoliView::LoadList()
{
    const Session& s = App().m_session;
    // The first read after a server restart meets the connection cut while
    // idle: read once more on a new one.
    std::optional<DbError> failure;
    QHash<int, QString> categories;
    if (s.isOpen()) {
        Fetched<QHash<int, QString>> read = ReadAgainOnLostConnection(s, [&] { return artlist::LoadCategories(s); });
        if (read.failed())
            failure = read.error();
        else
            categories = std::move(*read);
    }
    const artlist::Filter filter = artlist::Filter::fromSetting(Profile::getString(keys::Settings, kArtFilter));
    m_bFilter = !filter.isEmpty();

    const artlist::SortKeys keys = LoadKeys(m_nSort, m_bAsc, true);

    // This load takes the list read ahead, when there is one.
    if (std::exchange(m_bFillPending, false))
        starttrace::release();
    artlist::List list;
    bool sorted = false;
    if (std::optional<artlist::List> ahead = artlist::TakeListReadAhead(s, filter, keys, &sorted)) {
        list = std::move(*ahead);
    } else if (s.isOpen() && !failure) {
        Fetched<artlist::List> read = ReadAgainOnLostConnection(s, [&] { return artlist::LoadRows(s, filter); });
        if (read.failed())
            failure = read.error();
        else
            list = std::move(*read);
    }
    // Rows without their categories would show every category blank.
    if (failure) {
        list = {};
        categories.clear();
    }
    m_model->m_categories = std::move(categories);
    starttrace::step("items list: rows read", (long long)list.rows.size());
    if (!sorted)
        artlist::SortRows(list, keys);
    starttrace::step("items list: rows sorted");
    m_model->setList(std::move(list));
    starttrace::step("items list: rows in the model");
    m_model->setSortColumn(m_bAsc ? std::abs(m_nSort) : -std::abs(m_nSort));
    setHeaderArrow();
    if (failure)
        ReportUnreadableList(*failure);
    else
        ReportUnreadableList(true);
}

void CArticoliView::ListUnreadable(const DbError& error)
{
    // No row is kept that was not read with the others: the list is empty
    // until the next reload reads it whole.
    m_bNotifySel = false;
    m_model->setList({});
    m_bNotifySel = true;
    m_model->m_categories.clear();
    if (App().m_arrListCount.size() > VIEW_ARTICOLI)
        App().m_arrListCount[VIEW_ARTICOLI] = 0;
    ReportUnreadableList(error);
}

void CArticoliView::SelectAfterLoad(int idArticolo)
{
    m_bNotifySel = false;
    m_view->clearSelection();
    m_bNotifySel = true;
    if (rowCount() == 0) {
        ClearMovimenti();
        return;
    }
    int row = FindArticoloIndex(idArticolo);
    if (row < 0)
        row = 0;
    m_bNotifySel = false;
    selectOnly(row);
    m_bNotifySel = true;
    App().m_nCurArticolo = GetArticoloID(row);
    ShowMovimenti(App().m_nCurArticolo);
}

void CArticoliView::reportCount()
{
    if (App().m_arrListCount.size() > VIEW_ARTICOLI)
        App().m_arrListCount[VIEW_ARTICOLI] = rowCount();
    ReportListCount(LIST_ARTICOLI, rowCount());
}

void CArticoliView::setHeaderArrow()
{
    // An up arrow when sorted upwards; Qt draws its "descending" indicator so.
    m_view->header()->setSortIndicator(std::abs(m_nSort) - 1, m_bAsc ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_view->viewport()->update();
}

int CArticoliView::rowCount() const
{
    return m_model->rowCount();
}

int CArticoliView::GetArticoloID(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_model->row(row).id;
}

int CArticoliView::FindArticoloIndex(int idArticolo) const
{
    return m_model->rowOf(idArticolo);
}

QColor CArticoliView::CellBackground(int row, int column) const
{
    return m_model->cellBackground(row, column);
}

QRect CArticoliView::RowLabelRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return m_view->visualRect(m_model->index(row, 0));
}

std::vector<int> CArticoliView::allItems() const
{
    std::vector<int> ids;
    ids.reserve(size_t(rowCount()));
    for (int r = 0; r < rowCount(); ++r)
        ids.push_back(m_model->row(r).id);
    return ids;
}

std::vector<int> CArticoliView::selectedItems() const
{
    std::vector<int> ids;
    for (int r : selectedRows())
        ids.push_back(m_model->row(r).id);
    return ids;
}

void CArticoliView::OnExport()
{
    artexport::RunExport(this, App().m_session, allItems(), selectedItems());
}

void CArticoliView::OnImport()
{
    if (artimport::RunImport(this, App().m_session))
        OnUpdateList();
}

std::vector<int> CArticoliView::selectedRows() const
{
    return SelectedRows(m_view);
}

void CArticoliView::selectOnly(int row)
{
    SelectOnlyRow(m_view, row, true);
}

// ---- messages and commands ----

LRESULT CArticoliView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_ARTICOLI, rowCount());
    case WM_REFRESH_VIEW:
    case WM_REFRESH_ALL_VIEWS:
        // A view never shown reads its rows when it first is.
        if (isLoaded())
            OnUpdateList();
        return 1;
    case WM_UPDATE_ARTICOLO:
    case WM_UPDATE_ARTICOLO_ORDINATO:
        // A save that stored the figures in its own transaction only needs
        // the row shown again.
        if (msg == WM_UPDATE_ARTICOLO && wParam == 1)
            return RefreshArticolo(int(lParam)) ? 1 : 0;
        // An item made from another editor: it joins the list at its end.
        if (msg == WM_UPDATE_ARTICOLO && wParam == 2)
            return AddArticolo(int(lParam)) ? 1 : 0;
        // Every item is recomputed, also one tracked by serial codes or not
        // in the list: its stored figures are what reports and other
        // computers read.
        return UpdateArticolo(int(lParam)) ? 1 : 0;
    case WM_UPDATE_ARTICOLI:
        return lParam && UpdateArticoli(*reinterpret_cast<const std::vector<int>*>(lParam), wParam != 1) ? 1 : 0;
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CArticoliView::OnCommand(int id)
{
    switch (id) {
    case ID_ADD_ARTICOLO: OnAddArticolo(); return true;
    case ID_SAVE_ARTICOLO: OnSaveArticolo(); return true;
    case ID_DELETE_ARTICOLO: OnDeleteArticolo(); return true;
    case ID_FIND: OnFind(); return true;
    case ID_UPDATE: OnUpdateList(); return true;
    case ID_FILTER: OnFilter(); return true;
    case ID_BUTTON_VARCATREP: OnVarCatRep(); return true;
    case ID_BUTTON_OFFERTE: OnOfferte(); return true;
    case ID_BUTTON_VARIAZIONI: RunQuickChange(this, App().m_session); return true;
    case ID_EXPORT: OnExport(); return true;
    case ID_IMPORT: OnImport(); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("items"), this); return true;
    default: return m_print->OnCommand(id) || CListViewBase::OnCommand(id);
    }
}

void CArticoliView::OnUpdateCommand(CCmdUI& cmd)
{
    switch (cmd.id) {
    case ID_ADD_ARTICOLO:
    case ID_FIND:
    case ID_UPDATE:
    case ID_BUTTON_VARCATREP:
    case ID_BUTTON_VARIAZIONI:
    case ID_EXPORT:
    case ID_IMPORT:
        cmd.Enable(true);
        break;
    case ID_SAVE_ARTICOLO: cmd.Enable(m_view->selectionModel()->selectedRows().size() == 1); break;
    case ID_DELETE_ARTICOLO: cmd.Enable(m_view->selectionModel()->hasSelection()); break;
    case ID_BUTTON_OFFERTE: cmd.Enable(rowCount() > 0); break;
    case ID_FILTER:
        cmd.Enable(true);
        cmd.SetCheck(m_bFilter);
        break;
    case ID_HELP: cmd.Enable(true); break;
    default:
        if (CArticoliPrintCommands::IsPrintCommand(cmd.id))
            cmd.Enable(CArticoliPrintCommands::IsEnabled(cmd.id, m_view->selectionModel()->hasSelection()));
        else
            CListViewBase::OnUpdateCommand(cmd);
        break;
    }
}

bool CArticoliView::PreTranslateKey(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OnSaveArticolo();
        return true;
    }
    return false;
}

void CArticoliView::ShowContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    const auto add = [&](int id, const QString& text) {
        CCmdUI state;
        state.id = id;
        OnUpdateCommand(state);
        QAction* a = menu.addAction(text, this, [this, id] { OnCommand(id); });
        a->setEnabled(state.enabled);
        return a;
    };
    QAction* first = add(ID_ADD_ARTICOLO, QStringLiteral("New Product"));
    QFont bold = first->font();
    bold.setBold(true);
    first->setFont(bold);
    menu.setDefaultAction(first);
    add(ID_SAVE_ARTICOLO, QStringLiteral("Open"));
    add(ID_DELETE_ARTICOLO, QStringLiteral("Delete"));
    menu.addSeparator();
    add(ID_FILTER, QStringLiteral("Filter"));
    add(ID_FIND, QStringLiteral("Search"));
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

// ---- sort and filter ----

void CArticoliView::OnColumnClick(int column)
{
    if (column < 0 || column >= artlist::ColumnCount)
        return;
    const int clicked = column + 1;
    const bool same = std::abs(m_nSort) == clicked;
    m_nSort = m_nSort == clicked ? -clicked : clicked;
    m_bAsc = same ? m_nSort > 0 : true;
    OnUpdateList();
}

void CArticoliView::OnFilter()
{
    if (m_bFilter) {
        m_bFilter = false;
        Profile::writeString(keys::Settings, kArtFilter, QString());
        OnUpdateList();
        return;
    }
    CFiltroArtDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ApplyFilter({.matricola = dlg.m_strMatricola,
                 .descrizione = dlg.m_strDescrizione,
                 .categoria = dlg.m_strCategoria,
                 .giacenza = dlg.m_nGiacenza});
}

void CArticoliView::ApplyFilter(const artlist::Filter& filter)
{
    if (filter.isEmpty())
        return;
    // Kept for the next start too.
    Profile::writeString(keys::Settings, kArtFilter, filter.toSetting());
    OnUpdateList();
}

// ---- selection and the movements pane ----

QTreeWidget* CArticoliView::paneList() const
{
    return qobject_cast<QTreeWidget*>(m_pPaneList);
}

void CArticoliView::OnSelectionChanged()
{
    if (App().m_bStarting || !m_bNotifySel)
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (rows.size() > 1) {
        ClearMovimenti();
        return;
    }
    const int id = GetArticoloID(rows.front().row());
    App().m_nCurArticolo = id;
    ShowMovimenti(id);
}

void CArticoliView::ShowMovimenti(int idArticolo)
{
    QTreeWidget* pane = paneList();
    if (!pane)
        return;
    // What the pane shows belongs to the selected item or to none.
    if (m_nPaneArticolo != idArticolo)
        pane->clear();
    m_nPaneArticolo = idArticolo;
    m_loader->request(App().m_session, idArticolo);
}

void CArticoliView::ClearMovimenti()
{
    m_loader->cancel();
    m_nPaneArticolo = 0;
    if (QTreeWidget* pane = paneList())
        pane->clear();
}

void CArticoliView::OnMovimentiLoaded(int idArticolo, const Fetched<artlist::ItemMovements>& movements)
{
    if (idArticolo != m_nPaneArticolo)
        return;
    CMovArtBar::ShowMovements(paneList(), movements);
}

void CArticoliView::OnClicked(const QModelIndex& index)
{
    // A click on the code itself only selects.
    if (!index.isValid() || index.column() == 0)
        return;
    const int id = GetArticoloID(index.row());
    if (id > 0)
        SendToMainFrame(WM_SHOW_ARTICOLO_INFO, index.row(), id);
}

// ---- find and barcode ----

void CArticoliView::OnFind()
{
    CTrovaDialog dlg(this);
    dlg.m_nKind = 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fetched<std::vector<int>> matches =
        App().m_session.isOpen()
            ? artlist::FindItems(App().m_session, dlg.m_strFirst, dlg.m_strSecond, dlg.m_strThird)
            : Fetched<std::vector<int>>(std::vector<int>());
    if (matches.failed()) {
        // An item whose read was refused is no item not found.
        QApplication::restoreOverrideCursor();
        ShowMessage(matches.error().text(QStringLiteral("Unable to search the stock items!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    const std::vector<int>& found = *matches;
    // The first match in list order, in one walk of the rows; one that is not
    // listed only shows its movements.
    int id = found.empty() ? 0 : found.front();
    int row = -1;
    if (!found.empty()) {
        const std::unordered_set<int> matching(found.begin(), found.end());
        const auto& rows = m_model->rows();
        for (size_t i = 0; i < rows.size() && row < 0; ++i)
            if (matching.count(rows[i].id)) {
                row = int(i);
                id = rows[i].id;
            }
    }
    QApplication::restoreOverrideCursor();
    if (id <= 0) {
        ShowMessage(LoadString(IDS_ART_NOT_FOUND), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    SelectFound(id, row);
}

void CArticoliView::SelectFound(int idArticolo, int row)
{
    // The selection itself reads nothing: the movements are asked for once.
    m_bNotifySel = false;
    m_view->clearSelection();
    if (row >= 0)
        selectOnly(row);
    m_bNotifySel = true;
    App().m_nCurArticolo = idArticolo;
    ShowMovimenti(idArticolo);
}

Fetched<bool> CArticoliView::SelectArticoloByBarcode(const QString& code)
{
    if (code.isEmpty() || !App().m_session.isOpen())
        return false;
    const Fetched<int> id = artlist::FindByBarcode(App().m_session, code);
    if (id.failed())
        return id.error();
    if (*id <= 0)
        return false;
    const int row = FindArticoloIndex(*id);
    SelectFound(*id, row);
    return row >= 0;
}

// ---- stored totals ----

bool CArticoliView::UpdateArticolo(int idArticolo)
{
    if (idArticolo <= 0 || !App().m_session.isOpen())
        return false;
    if (!UpdateArticoloTotals(App().m_session, idArticolo))
        return false;
    return RefreshArticolo(idArticolo);
}

bool CArticoliView::RefreshArticolo(int idArticolo)
{
    if (idArticolo <= 0 || !App().m_session.isOpen())
        return false;
    if (const Fetched<bool> read = m_model->refreshArticolo(App().m_session, FindArticoloIndex(idArticolo));
        read.failed()) {
        ListUnreadable(read.error());
        return false;
    }
    PaneFollows({idArticolo});
    return true;
}

bool CArticoliView::UpdateArticoli(const std::vector<int>& idArticoli, bool recompute)
{
    if (!App().m_session.isOpen())
        return false;
    if (idArticoli.empty())
        return true;
    if (recompute && !UpdateArticoliTotals(App().m_session, idArticoli))
        return false;
    if (const Fetched<bool> read = m_model->refreshArticoli(App().m_session, idArticoli); read.failed()) {
        ListUnreadable(read.error());
        return false;
    }
    PaneFollows(idArticoli);
    return true;
}

void CArticoliView::PaneFollows(const std::vector<int>& idArticoli)
{
    if (m_nPaneArticolo > 0 && m_nPaneArticolo == App().m_nCurArticolo
        && std::find(idArticoli.begin(), idArticoli.end(), m_nPaneArticolo) != idArticoli.end())
        ShowMovimenti(m_nPaneArticolo);
}

bool CArticoliView::AddArticolo(int idArticolo)
{
    // A list not read yet reads the item with the rest when first shown.
    if (idArticolo <= 0 || !isLoaded() || !App().m_session.isOpen())
        return false;
    if (FindArticoloIndex(idArticolo) >= 0)
        return RefreshArticolo(idArticolo);
    const Fetched<bool> appended = m_model->appendArticolo(App().m_session, idArticolo);
    if (appended.failed()) {
        ListUnreadable(appended.error());
        return false;
    }
    if (!*appended)
        return false;
    reportCount();
    return true;
}

// ---- item commands ----

void CArticoliView::OnAddArticolo()
{
    SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0);
    const Session& s = App().m_session;
    // Written in one transaction with its stored figures by the stock formula.
    const auto saved = articoli::NewItemFromDialog(this, s, QString());
    if (!saved)
        return;
    // The parties list may show a supplier the dialog added, whatever this list reads.
    SendToMainFrame(WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, 0);
    // The dialog may have added a category. Without the categories or the new
    // item's row the list would show every category blank, or leave the item
    // out: it says it cannot be read instead.
    Fetched<QHash<int, QString>> categories = artlist::LoadCategories(s);
    if (categories.failed())
        return ListUnreadable(categories.error());
    m_model->m_categories = std::move(*categories);
    // At the end whatever the sort and the filter, until the next reload;
    // selecting it shows its movements.
    const Fetched<bool> appended = m_model->appendArticolo(s, saved->id);
    if (appended.failed())
        return ListUnreadable(appended.error());
    if (*appended)
        selectOnly(rowCount() - 1);
    reportCount();
}

void CArticoliView::OnSaveArticolo()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1 || GetArticoloID(rows.front()) <= 0)
        return;
    const int row = rows.front();
    const int id = GetArticoloID(row);
    SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0);
    const Session& s = App().m_session;
    const int oldCategoria = m_model->row(row).hasCategoria ? m_model->row(row).idCategoria : 0;
    if (!articoli::EditItemFromDialog(this, s, id))
        return;
    SendToMainFrame(WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, 0);
    Fetched<QHash<int, QString>> categories = artlist::LoadCategories(s);
    if (categories.failed())
        return ListUnreadable(categories.error());
    m_model->m_categories = std::move(*categories);
    if (const Fetched<bool> read = m_model->refreshArticolo(s, row); read.failed())
        return ListUnreadable(read.error());
    // A category that no item uses any more after the item moved to another
    // one goes; clearing the category keeps it for the items to come.
    const artlist::Row& now = m_model->row(row);
    if (oldCategoria > 0 && now.hasCategoria && now.idCategoria > 0 && now.idCategoria != oldCategoria
        && artlist::DeleteCategoryIfUnused(s, oldCategoria))
        m_model->m_categories.remove(oldCategoria);
}

void CArticoliView::OnDeleteArticolo()
{
    std::vector<int> ids;
    for (int row : selectedRows())
        if (const int id = GetArticoloID(row); id > 0)
            ids.push_back(id);
    if (ids.empty() || !App().m_session.isOpen())
        return;
    SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0);
    const auto refuse = [this](artlist::DeleteBlock block) {
        QString text;
        if (block == artlist::DeleteBlock::Movements)
            text = LoadString(IDS_ART_USED_BY_MOVEMENTS);
        else if (block == artlist::DeleteBlock::Orders)
            text = LoadString(IDS_ART_USED_BY_ORDERS);
        else if (block == artlist::DeleteBlock::InUseElsewhere)
            text = LoadString(IDS_ART_IN_USE_ELSEWHERE);
        else   // a failed statement: another program may hold the database
            text = DatabaseFailureText(LoadString(IDS_ART_DELETE_FAILED));
        ShowMessage(text, MsgIcon::Error, MsgButtons::Ok, this);
    };
    // One item in use keeps every selected item; a use that could not be
    // read keeps them too.
    const Fetched<artlist::DeleteBlock> block = artlist::CheckDeletable(App().m_session, ids);
    if (block.failed()) {
        ShowMessage(block.error().text(LoadString(IDS_ART_DELETE_FAILED)), MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    if (*block != artlist::DeleteBlock::None) {
        refuse(*block);
        return;
    }
    if (ShowMessage(LoadString(IDS_ART_CONFIRM_DELETE), MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        return;
    if (const artlist::DeleteBlock block = artlist::DeleteItems(App().m_session, ids);
        block != artlist::DeleteBlock::None) {
        refuse(block);
        return;
    }
    const std::vector<int> rows = selectedRows();
    m_bNotifySel = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_model->removeRowAt(*it);
    m_bNotifySel = true;
    SelectAfterLoad(0);
    reportCount();
}

void CArticoliView::OnVarCatRep()
{
    // The list shows category names only.
    if (RunOtherValues(this, App().m_session))
        OnUpdateList();
}

void CArticoliView::OnOfferte()
{
    // Items created or renamed from the promotions show in the list.
    if (RunPromotions(this, App().m_session))
        OnUpdateList();
}
