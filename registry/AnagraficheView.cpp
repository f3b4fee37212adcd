/*
 * Lists customers, suppliers and workers in a tree view backed by an in-memory row model, with a
 * side pane showing the selected party's last movements. It also drives creating, editing,
 * deleting, finding, filtering and printing parties. LoadRows reads the rows when the view is
 * first shown and on each reload. After that, single changes are patched into the model without a
 * reread: a new party is appended, an edited one replaced, a deleted one removed. A refresh
 * message that carries a party key rereads only that party. A failed list read is kept in
 * m_listFailure, so Find and the list prints report the cause instead of acting on an empty list.
 * The filter and column widths go to the profile once, in SaveSettings.
 */
#include "FitWidth.h"
#include "AnagraficheView.h"
#include "StartTrace.h"
#include "PartyOpener.h"
#include "AnagraficaDialog.h"
#include "AnaMovBar.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace {
// One count shared by the width keys, default widths and headings; registryColumns maps column i
// to text(i) of a row, so these arrays must follow the row's text order.
constexpr int kColumns = 8;
constexpr const char* kWidthKeys[kColumns] = {"ColAna1", "ColAna2", "ColAna3", "ColAna4",
                                              "ColAna5", "ColAna6", "ColAna7", "ColAna8"};
// Fallback widths, passed through FitColumnWidth and used only when the profile holds no stored
// width for the column.
constexpr int kDefaultWidths[kColumns] = {150, 200, 100, 100, 100, 100, 100, 100};
constexpr int kHeadings[kColumns] = {IDS_ANA_COL_NAME, IDS_ANA_COL_ADDRESS, IDS_ANA_COL_CITY,
                                     IDS_ANA_COL_TELEPHONE, IDS_ANA_COL_CELLULAR, IDS_ANA_COL_EMAIL,
                                     IDS_ANA_COL_COMPANY, IDS_ANA_COL_VAT};
// Profile key under keys::Settings for the filter; it is read in the constructor and written only
// by SaveSettings.
constexpr char kFilterAna[] = "FilterAna";

// The party images: a small figure in the colour of its kind.
QIcon partyImage(const QColor& colour)
{
    // A transparent fill, so only the round head and the rounded body drawn below carry the
    // colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(5, 1, 6, 6));
    p.drawRoundedRect(QRectF(2, 8, 12, 7), 3, 3);
    return QIcon(pm);
}

// Each lambda captures i by value, so every column keeps its own index rather than the loop's
// final one.
std::vector<CAnagraficheModel::Column> registryColumns()
{
    std::vector<CAnagraficheModel::Column> columns;
    for (int i = 0; i < kColumns; ++i)
        columns.push_back({LoadString(kHeadings[i]), [i](const clifor::ListRow& r) { return r.text(i); }});
    return columns;
}
}

// ---- model ----

CAnagraficheModel::CAnagraficheModel(QObject* parent) : CRowListModel(registryColumns(), parent)
{
    // Image slots: 0 for customers, 2 for workers, and 1 for every other kind, suppliers included.
    m_images[0] = partyImage(QColor(38, 120, 0));
    m_images[1] = partyImage(QColor(170, 30, 30));
    m_images[2] = partyImage(QColor(40, 80, 170));
    // A row's key is its id, handed out as a QVariant.
    m_key = [](const clifor::ListRow& r) { return QVariant(r.id); };
    m_image = [this](const clifor::ListRow& r) {
        return m_images[r.image == clifor::ImageCustomer ? 0 : r.image == clifor::ImageWorker ? 2 : 1];
    };
}

// ---- view ----

CAnagraficheView::CAnagraficheView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_REGISTRY), LIST_ANAGRAFICHE, {}, -1, parent),
      m_view(new QTreeView(this)), m_model(new CAnagraficheModel(this))
{
    m_bRefreshOnRefreshView = true;
    // The base's item list is replaced by a view over the in-memory model.
    UseModelView(m_view, m_model, QStringLiteral("AnagraficheList"), true, false);
    // Header clicks toggle the sort through OnColumnClick; selection changes below refill the
    // movements pane.
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &CAnagraficheView::OnColumnClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { OnOpenAna(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FillMovimentiBar(); });
    m_print.m_setTitle = [this](const QString& t) { SetFrameTitle(t); };
    // The settings now, the rows when the view is first shown.
    m_nFilter = clifor::NormalizeFilter(Profile::getInt(keys::Settings, kFilterAna, clifor::Everybody));
    // Each column takes its stored width, or else its fitted default.
    for (int i = 0; i < kColumns; ++i)
        m_view->setColumnWidth(i, Profile::getInt(keys::List, kWidthKeys[i], FitColumnWidth(m_view, i, kDefaultWidths[i])));
    GiveSpareWidth(m_view, 0, kWidthKeys[0]);
}

CAnagraficheView::~CAnagraficheView()
{
    // The flag in SaveSettings makes this a no-op when settings were already saved earlier.
    SaveSettings();
}

// Runs on first show: reads the rows, sets the sort arrow and reports the list count.
void CAnagraficheView::OnFirstLoad()
{
    LoadRows();
    setHeaderArrow();
    ReportListCount(LIST_ANAGRAFICHE, rowCount());
}

void CAnagraficheView::SaveSettings()
{
    // The flag is set before anything is written, so a second call writes nothing even if the
    // first was cut short.
    if (m_bSettingsSaved)
        return;
    m_bSettingsSaved = true;
    Profile::Batch batch;
    Profile::writeInt(keys::Settings, kFilterAna, m_nFilter);
    for (int i = 0; i < kColumns; ++i)
        StoreColumnWidth(m_view, i, kWidthKeys[i]);
}

int CAnagraficheView::rowCount() const
{
    return m_model->rowCount();
}

void CAnagraficheView::LoadRows()
{
    std::vector<clifor::ListRow> rows;
    // Cleared before the read, so an earlier failure never outlives a good read.
    m_listFailure.reset();
    // With no open session the list is empty, and no failure is recorded.
    if (App().m_session.isOpen()) {
        Fetched<std::vector<clifor::ListRow>> read = clifor::LoadList(App().m_session, m_nFilter);
        if (read.ok())
            rows = std::move(read).value();
        else
            m_listFailure = read.error();
    }
    starttrace::step("registry: rows read", (long long)rows.size());
    // The model always takes the rows, so a failed read leaves it empty instead of holding stale
    // rows.
    m_model->setRows(std::move(rows));
    starttrace::step("registry: rows in the model");
    // Told by what failed here, whatever a read since has left behind.
    if (m_listFailure)
        ReportUnreadableList(*m_listFailure);
    else
        ReportUnreadableList(true);
    // The sort state is a 1-based column whose sign gives the direction, so 1 means the first
    // column ascending; it is reset without calling sortBy.
    m_nSortColumn = 1;
    m_bSortAscending = true;
    setHeaderArrow();
    // Selecting row 0 refills the pane through selectionChanged; an empty list that read fine
    // clears the pane directly; a failed read leaves the pane untouched.
    if (rowCount() > 0)
        selectOnly(0);
    else if (!m_listFailure)
        FillMovimentiBar();
}

// Returns true once the failure has been shown, so callers stop.
bool CAnagraficheView::TellUnreadList()
{
    // A list that could not be read holds nothing to find or print: said
    // with why, never "not found" or "nothing to print".
    if (!m_listFailure)
        return false;
    ShowMessage(m_listFailure->readText(QStringLiteral("the list")), MsgIcon::Warning, MsgButtons::Ok, this);
    return true;
}

void CAnagraficheView::OnUpdateList()
{
    Reload();
}

void CAnagraficheView::setHeaderArrow()
{
    // The header wants a 0-based section, so a state of -3 gives section 2, descending.
    m_view->header()->setSortIndicator(std::abs(m_nSortColumn) - 1,
                                       m_nSortColumn > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_view->viewport()->update();
}

LRESULT CAnagraficheView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        // The pane was paired after the first load: show the selected party's movements.
        FillMovimentiBar();
        return CListViewBase::OnMessage(msg, wParam, lParam);
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_ANAGRAFICHE, rowCount());
    // A positive lParam is a party key; anything else reloads, but only when the rows were already
    // loaded, since the first show loads them anyway.
    case WM_REFRESH_VIEW:
        // A party's key: only that party changed (a movement of it was saved).
        if (lParam > 0)
            RefreshParty(int(lParam));
        else if (isLoaded())
            OnUpdateList();
        return 1;
    case WM_REFRESH_ALL_VIEWS:
        if (isLoaded())
            OnUpdateList();
        return 1;
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

int CAnagraficheView::selectedCount() const
{
    return int(m_view->selectionModel()->selectedRows().size());
}

std::vector<int> CAnagraficheView::selectedRows() const
{
    return SelectedRows(m_view);
}

void CAnagraficheView::selectOnly(int row)
{
    SelectOnlyRow(m_view, row, false);
}

// Returns true for commands handled here; all others go to the base.
bool CAnagraficheView::OnCommand(int id)
{
    switch (id) {
    case ID_NEW_CLIENTE: OnNewCliente(); return true;
    case ID_NEW_FORNITORE: OnNewFornitore(); return true;
    case ID_OPEN_ANA: OnOpenAna(); return true;
    case ID_DEL_ANA: OnDelAna(); return true;
    case ID_UPDATE: OnUpdateList(); return true;
    case ID_FIND: OnFind(); return true;
    case ID_FILTER_LAVORATORI:
    case ID_FILTER_CLIENTI:
    case ID_FILTER_FORNITORI:
    case ID_FILTER_ALL: OnFilter(id); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("registry"), this); return true;
    case ID_PREVIEW_LISTANA: OnPrintListAna(true); return true;
    case ID_PRINT_LISTANA: OnPrintListAna(false); return true;
    case ID_PREVIEW_RAPPANA: OnPrintRappAna(true); return true;
    case ID_PRINT_RAPPANA: OnPrintRappAna(false); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    default: return CListViewBase::OnCommand(id);
    }
}

void CAnagraficheView::OnUpdateCommand(CCmdUI& cmd)
{
    // Read once and shared by all the cases below.
    const int selected = selectedCount();
    switch (cmd.id) {
    case ID_NEW_CLIENTE:
    case ID_NEW_FORNITORE:
    case ID_UPDATE:
    case ID_FIND:
    case ID_FILE_PRINT:
        cmd.Enable(true);
        break;
    case ID_HELP:
        cmd.Enable(true);
        break;
    // Exactly one row, matching the check at the start of OnOpenAna.
    case ID_OPEN_ANA: cmd.Enable(selected == 1); break;
    case ID_DEL_ANA:
    case ID_PREVIEW_LISTANA:
    case ID_PRINT_LISTANA: cmd.Enable(selected >= 1); break;
    // Needs only rows in the list; whether a selection is needed is checked after the dialog, in
    // OnPrintRappAna.
    case ID_PREVIEW_RAPPANA:
    case ID_PRINT_RAPPANA: cmd.Enable(rowCount() > 0); break;
    case ID_FILTER_LAVORATORI: cmd.Enable(true); cmd.SetCheck(m_nFilter == clifor::Workers); break;
    case ID_FILTER_CLIENTI: cmd.Enable(true); cmd.SetCheck(m_nFilter == clifor::Customers); break;
    case ID_FILTER_FORNITORI: cmd.Enable(true); cmd.SetCheck(m_nFilter == clifor::Suppliers); break;
    case ID_FILTER_ALL: cmd.Enable(true); cmd.SetCheck(m_nFilter == clifor::Everybody); break;
    default: CListViewBase::OnUpdateCommand(cmd); break;
    }
}

bool CAnagraficheView::PreTranslateKey(QKeyEvent* event)
{
    // Enter with no modifier opens the selected party and is consumed; any modified Enter passes
    // on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OnOpenAna();
        return true;
    }
    return false;
}

void CAnagraficheView::OnFilter(int commandId)
{
    // Any id other than the three named ones falls back to Everybody; the list is then reloaded
    // under the new filter.
    switch (commandId) {
    case ID_FILTER_LAVORATORI: m_nFilter = clifor::Workers; break;
    case ID_FILTER_CLIENTI: m_nFilter = clifor::Customers; break;
    case ID_FILTER_FORNITORI: m_nFilter = clifor::Suppliers; break;
    default: m_nFilter = clifor::Everybody; break;
    }
    OnUpdateList();
}

void CAnagraficheView::NewParty(bool customer)
{
    // A false return means nothing was saved, so nothing is added.
    CCliForAccessor saved;
    if (!clifor::RunNewParty(this, App().m_session, customer, saved))
        return;
    // At the end whatever the filter and the sort: the next reload puts it in place.
    m_model->appendRow(clifor::RowOf(saved));
    // The new row is selected and scrolled into view, and the count reported, without a reload.
    selectOnly(rowCount() - 1);
    m_view->scrollTo(m_model->index(rowCount() - 1, 0));
    ReportListCount(LIST_ANAGRAFICHE, rowCount());
}

void CAnagraficheView::OnOpenAna()
{
    const std::vector<int> rows = selectedRows();
    // Opens only with exactly one row selected, so multi-selection does nothing.
    if (rows.size() != 1)
        return;
    const int row = rows.front();
    CCliForAccessor saved;
    bool gone = false;
    if (clifor::RunEditParty(this, App().m_session, m_model->row(row).id, saved, &gone)) {
        // The row is replaced in place, and the current sort is not reapplied.
        m_model->replaceRow(row, clifor::RowOf(saved));
        return;
    }
    // Deleted by another user since the list was read: it no longer shows it.
    if (gone) {
        m_model->removeRowAt(row);
        // If the removal left no selection, the first row is selected so the pane and commands
        // stay meaningful.
        if (rowCount() > 0 && selectedCount() == 0)
            selectOnly(0);
        ReportListCount(LIST_ANAGRAFICHE, rowCount());
    }
}

namespace {
// The message of a party in use.
QString usedText(clifor::DeleteBlock block)
{
    // None gives an empty string; callers only ask for a real block.
    switch (block) {
    case clifor::DeleteBlock::Movements: return LoadString(IDS_ANA_USED_BY_MOVEMENTS);
    case clifor::DeleteBlock::Orders: return LoadString(IDS_ANA_USED_BY_ORDERS);
    case clifor::DeleteBlock::Invoices: return LoadString(IDS_ANA_USED_BY_INVOICES);
    case clifor::DeleteBlock::Items: return LoadString(IDS_ANA_USED_BY_ITEMS);
    case clifor::DeleteBlock::None: break;
    }
    return {};
}
}

void CAnagraficheView::OnDelAna()
{
    std::vector<int> rows, ids;
    // Only rows with a positive id are collected; rows and ids stay parallel, one entry each.
    for (int row : selectedRows())
        if (const int id = m_model->row(row).id; id > 0) {
            rows.push_back(row);
            ids.push_back(id);
        }
    if (ids.empty())
        return;
    // A check or a delete the database refused is told with why (another
    // program, the server), and deletes nothing.
    const auto refused = [this](const DbError& error) {
        ShowMessage(error.text(LoadString(IDS_ANA_DELETE_FAILED)), MsgIcon::Warning, MsgButtons::Ok, this);
    };
    // One party in use keeps every selected party, and is told before the
    // question.
    const Fetched<clifor::DeleteBlock> uses = clifor::CheckDeletable(App().m_session, ids);
    if (uses.failed())
        return refused(uses.error());
    if (*uses != clifor::DeleteBlock::None) {
        ShowMessage(usedText(*uses), MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    if (ShowMessage(LoadString(IDS_ANA_CONFIRM_DELETE), MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        return;
    // All of them or none, checked again with the delete: a document another
    // user saved meanwhile for one of them keeps them all.
    const Fetched<clifor::DeleteBlock> block = clifor::DeleteAll(App().m_session, ids);
    if (block.failed())
        refused(block.error());
    else if (*block != clifor::DeleteBlock::None)
        ShowMessage(usedText(*block), MsgIcon::Error, MsgButtons::Ok, this);
    else
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            m_model->removeRowAt(*it);
    // Runs whatever the outcome, including a refusal.
    if (rowCount() > 0 && selectedCount() == 0)
        selectOnly(0);
    ReportListCount(LIST_ANAGRAFICHE, rowCount());
}

void CAnagraficheView::OnFind()
{
    if (TellUnreadList())
        return;
    const std::vector<int> rows = selectedRows();
    // The name, else the company name.
    const int found = FindRow(3, rows.empty() ? -1 : rows.back(),
                              [this](int row, int field) { return m_model->row(row).text(field == 0 ? 0 : 6); },
                              LoadString(IDS_ANA_NOT_FOUND));
    if (found < 0)
        return;
    selectOnly(found);
    m_view->scrollTo(m_model->index(found, 0), QAbstractItemView::EnsureVisible);
}

void CAnagraficheView::OnColumnClick(int column)
{
    // Clicking the sorted column flips the sign; any other column starts ascending. From state 2,
    // clicking column 1 gives -2, and clicking column 3 gives 4.
    int state = column + 1;
    if (std::abs(m_nSortColumn) == column + 1)
        state = -m_nSortColumn;
    m_nSortColumn = state;
    m_bSortAscending = state > 0;
    m_model->sortBy(state);
    setHeaderArrow();
}

QColor CAnagraficheView::CellBackground(int row, int column) const
{
    return m_model->cellBackground(row, column);
}

void CAnagraficheView::RefreshParty(int id)
{
    // A list not read yet reads the party with the rest when first shown.
    if (!isLoaded() || !App().m_session.isOpen())
        return;
    CCliForAccessor r;
    // A failed fetch is a read error, while a false value means the party was not found.
    const Fetched<bool> read = clifor::Read(App().m_session, id, r);
    if (read.failed()) {
        // The list would show the party as it was: read whole again, which
        // says so in place if it cannot be read either.
        r.Close();
        OnUpdateList();
        return;
    }
    // Party not found: the list is left as it is.
    if (!*read)
        return;
    const clifor::ListRow now = clifor::RowOf(r);
    const auto& rows = m_model->rows();
    // A linear search by id over the model's rows.
    const auto it = std::find_if(rows.begin(), rows.end(), [id](const clifor::ListRow& l) { return l.id == id; });
    if (it != rows.end()) {
        const int row = int(it - rows.begin());
        m_model->replaceRow(row, now);
        const std::vector<int> selected = selectedRows();
        // The pane follows one selected party, so it is refilled only when that party is the sole
        // selection.
        if (selected.size() == 1 && selected.front() == row)
            FillMovimentiBar();
        return;
    }
    // A party made meanwhile joins the list at its end when the filter shows it.
    const bool shown = m_nFilter == clifor::Everybody
                       || (m_nFilter == clifor::Customers && now.image == clifor::ImageCustomer)
                       || (m_nFilter == clifor::Suppliers && now.image == clifor::ImageSupplier)
                       || (m_nFilter == clifor::Workers && now.image == clifor::ImageWorker && !now.customer);
    if (!shown)
        return;
    m_model->appendRow(now);
    // The count is reported only while the view is visible.
    if (isVisible())
        ReportListCount(LIST_ANAGRAFICHE, rowCount());
}

void CAnagraficheView::FillMovimentiBar()
{
    // With no pane, or a pane that is not a QTreeWidget, there is nothing to fill.
    auto* pane = qobject_cast<QTreeWidget*>(m_pPaneList);
    if (!pane)
        return;
    // Cleared first, so zero or several selected rows, or a closed session, leave it empty.
    pane->clear();
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1 || !App().m_session.isOpen())
        return;
    const Fetched<std::vector<clifor::MovementRow>> movements =
        clifor::LastMovements(App().m_session, m_model->row(rows.front()).id);
    if (movements.failed()) {
        // Said in the pane: an empty one would read as "no movements".
        CListPane::ShowUnreadable(
            pane, movements.error().readText(QStringLiteral("the movements of this customer or supplier")));
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const clifor::MovementRow& m : *movements) {
        auto* item = new QTreeWidgetItem(QStringList{m.numero, m.date, m.type});
        // Column 0 carries the movement's id under Qt::UserRole.
        item->setData(0, Qt::UserRole, m.id);
        // The background comes from the row's position and the pane's palette, and is set on all
        // three columns.
        const QColor bg = CAnaMovBar::RowBackground(int(items.size()), pane->palette());
        for (int c = 0; c < 3; ++c)
            item->setBackground(c, bg);
        items.push_back(item);
    }
    pane->addTopLevelItems(items);
}

// ---- printing ----

printing::Outcome CAnagraficheView::startPrint(bool preview)
{
    // The party list is rebuilt on every call from m_bPrintAll and the current selection.
    m_print.setSession(App().m_session);
    m_print.m_parties.clear();
    const std::vector<int> rows = [&] {
        if (!m_bPrintAll)
            return selectedRows();
        // Print all: every model row index, in model order.
        std::vector<int> all(static_cast<size_t>(rowCount()));
        for (int i = 0; i < rowCount(); ++i)
            all[size_t(i)] = i;
        return all;
    }();
    for (int r : rows)
        m_print.m_parties.push_back(m_model->row(r).id);
    // Kept so that later code knows whether this run was a preview.
    m_bPrintPreview = preview;
    if (preview)
        // The preview's Print button prints what it showed, asking only for the printer.
        return printing::preview(m_print, this, [this] { return startPrint(false); });
    return printing::print(m_print, this);
}

void CAnagraficheView::runPrint(bool preview)
{
    const printing::Outcome outcome = startPrint(preview);
    // A read that failed is told with its cause, never as nothing to print.
    if (m_print.failed()) {
        ShowMessage(m_print.failure().text(QStringLiteral("Unable to read the data to print!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    // Parties without movements in the period give no page: say so, never nothing.
    if (outcome.status == printing::Outcome::NothingToPrint)
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, this);
    // Called after either message above, with the same outcome.
    printing::reportFailure(outcome, this);
}

void CAnagraficheView::OnPrintListAna(bool preview)
{
    if (TellUnreadList())
        return;
    // An empty list never opens the print dialog.
    if (rowCount() == 0) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    CStampaDialog dlg(this);
    // Choice 0 means the whole list, and is preselected; the selection option is offered only when
    // rows are selected.
    dlg.m_nChoice = 0;
    dlg.m_bSelectionAllowed = selectedCount() > 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_bPrintAll = dlg.m_nChoice == 0;
    m_print.m_nPrintKind = CAnaPrintJob::Lista;
    runPrint(preview);
}

void CAnagraficheView::OnPrintRappAna(bool preview)
{
    if (TellUnreadList())
        return;
    CStampaAnaDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Checked after the dialog: m_nPrintRows 1 means the selected rows, which then must exist.
    if (rowCount() == 0 || (dlg.m_nPrintRows == 1 && selectedCount() == 0)) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // Keeps the date and sets the given time; an invalid date stays invalid.
    const auto day = [](const DateTime& d, const QTime& t) {
        return d.isValid() ? DateTime::fromDate(d.date(), t) : DateTime::invalid();
    };
    // From midnight to 23:59:59, so both end days are included whole.
    m_print.m_dtFrom = day(dlg.m_dtFrom, QTime(0, 0, 0));
    m_print.m_dtTo = day(dlg.m_dtTo, QTime(23, 59, 59));
    m_bPrintAll = dlg.m_nPrintRows == 0;
    m_print.m_nPrintKind = CAnaPrintJob::Situazione;
    runPrint(preview);
}

// Always a real print, never a preview; the job's kind and party choice are whatever the last job
// left in m_print and m_bPrintAll.
void CAnagraficheView::OnFilePrint()
{
    // The current kind with the current choices, as the last job set them.
    if (!TellUnreadList())
        runPrint(false);
}
