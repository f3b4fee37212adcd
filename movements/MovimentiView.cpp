/*
 * Shows the stock movements as a sortable list and runs the commands that create, open, delete,
 * search and print them. CMovimentiModel holds only each row's movement id. It reads the full list
 * lines from the database in blocks of kFirstBlock rows the first time a row is painted, and keeps
 * them in m_lines. CMovimentiView builds the list statement from the settings (period, type
 * filter, sort), loads the ids, restores the selection, and fills the pane of the selected
 * movement's rows. The editors run inside a TransactionGuard: Save commits it or aborts it. After
 * a commit the view patches its own row, refreshes the touched items and parties through the main
 * frame, and may go straight to printing. Each print command prepares one of five print jobs,
 * chosen by m_nPrintKind. A later Print from a preview reuses what was prepared, without reading
 * it again.
 */
#include "FitWidth.h"
#include "MovimentiView.h"
#include "DocumentFlows.h"
#include "AppContext.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "DocumentStore.h"
#include "Format.h"
#include "MessageBox.h"
#include "MovRowBar.h"
#include "MovimentiDialog.h"
#include "RappMovDialog.h"
#include "PaneBase.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <unordered_set>

using namespace movimenti;

namespace {
// Six columns: date, number, party, price, tax and total. The key, width and default arrays below
// are indexed by these column numbers.
constexpr int kColumns = CMovimentiModel::kColumns;
// The lines read at a time: a screen and the ones scrolled to next.
constexpr int kFirstBlock = 256;
// Shown when a document to print belongs to a movement that no longer exists; the view then
// reloads.
const QString kMovementGoneText =
    QStringLiteral("Another user deleted this stock movement: there is nothing to print; the list is read again.");
// Settings keys for the saved widths, one per column, in column order.
constexpr const char* kWidthKeys[kColumns] = {"ColMov1", "ColMov2", "ColMov3", "ColMov4", "ColMov5", "ColMov6"};
// The least widths: the date column and the headings widen to show their text whole.
constexpr int kDefaultWidths[kColumns] = {200, 100, 200, 100, 100, 100};
// Settings keys: the type filter, the two stored period bounds, the signed sort column and its
// direction, the two stored secondary-order strings, and the id selected when the view closed.
constexpr char kFilterMov[] = "FilterMov";
constexpr char kMovInitFilter[] = "MovInitFilter";
constexpr char kMovEndFilter[] = "MovEndFilter";
constexpr char kLastMovSort[] = "LastMovSort";
constexpr char kLastMovAsc[] = "LastMovAsc";
constexpr char kSort2MovAct[] = "Sort2MovAct";
constexpr char kSort2DataMov[] = "Sort2DataMov";
constexpr char kLastMov[] = "LastMov";

// The row pictures: a box with an arrow in (load), out (sale), back
// (return), and a sale not yet paid with a red mark.
QIcon movementImage(const QColor& colour, int kind)
{
    // The pixmap starts transparent, so only the box and the arrow show over the row's background.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 40), 1));
    p.setBrush(QColor(222, 190, 130));
    p.drawRect(QRectF(1.5, 7.5, 9, 7));
    p.setPen(QPen(colour, 2));
    // Kind 0 draws an arrow pointing into the box, kind 2 a curled arrow, and any other kind an
    // arrow leaving it. Kind 3 therefore gets the outgoing arrow plus the red dot below.
    if (kind == 0) {          // in
        p.drawLine(QPointF(12, 2), QPointF(7, 7));
        p.drawLine(QPointF(7, 7), QPointF(7, 4));
        p.drawLine(QPointF(7, 7), QPointF(10, 7));
    } else if (kind == 2) {   // back
        p.drawArc(QRectF(7, 1, 7, 7), 90 * 16, -270 * 16);
        p.drawLine(QPointF(10.5, 1), QPointF(8.5, 3));
    } else {                  // out
        p.drawLine(QPointF(7, 7), QPointF(13, 1));
        p.drawLine(QPointF(13, 1), QPointF(10, 1));
        p.drawLine(QPointF(13, 1), QPointF(13, 4));
    }
    // Kind 3 adds a red dot over the bottom-right corner, on top of the outgoing arrow drawn
    // above.
    if (kind == 3) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(QRectF(10, 10, 5.5, 5.5));
    }
    return QIcon(pm);
}

// A stored period bound: ISO text, or the locale text older versions wrote.
Money amountOf(const ListLine& l, int column)
{
    // Column 3 is the price, 4 the tax and any other column the total. An invalid stored amount
    // becomes a default Money, so the cell is formatted from that value rather than from invalid
    // data.
    const Money m = column == 3 ? l.prezzo : column == 4 ? l.imposta : l.totale;
    return m.isValid() ? m : Money();
}

// The messages of a command by the movement's type: a check that failed,
// a save that failed.
struct CommandTexts {
    // String resource ids, passed to LoadString when the message is shown.
    int checkFailed;
    int saveFailed;
};
// Only Carico and Reso have their own texts. Every other type, sales and receipts included, uses
// the unload texts.
CommandTexts textsOf(int tipo)
{
    switch (tipo) {
    case Carico: return {IDS_MOV_NEW_LOAD_FAILED, IDS_MOV_SAVE_LOAD_FAILED};
    case Reso: return {IDS_MOV_NEW_RETURN_FAILED, IDS_MOV_SAVE_RETURN_FAILED};
    default: return {IDS_MOV_NEW_UNLOAD_FAILED, IDS_MOV_SAVE_UNLOAD_FAILED};
    }
}

// Copies a stored header into the editor's fields. An invalid date leaves the date the dialog
// already holds, and the currency goes through the dialog's setter rather than a field.
void fieldsFromHeader(const Header& h, CMovimentiDialog& dlg)
{
    dlg.m_strNumero = h.numero;
    if (h.data.isValid())
        dlg.m_dtData = h.data;
    dlg.m_nIDCliFor = h.idCliFor;
    dlg.m_nTipo = h.tipo;
    dlg.m_bContabilizzato = h.contabilizzato ? 1 : 0;
    dlg.setCurrency(h.currency);
}

// Reads the editor's fields back into a header, together with the transport texts the dialog
// edited through m_pDdtData.
void headerFromFields(const CMovimentiDialog& dlg, const QStringList& ddt, Header& h)
{
    h.numero = dlg.m_strNumero;
    h.data = dlg.m_dtData;
    // A receipt carries no party, so its party id is stored as 0 whatever the dialog holds.
    h.idCliFor = dlg.m_nTipo == Ricevuta ? 0 : dlg.m_nIDCliFor;
    h.tipo = dlg.m_nTipo;
    h.ddt = ddt;
    h.contabilizzato = dlg.m_bContabilizzato != 0;
    h.currency = dlg.currency();
    h.heldPartyName = dlg.heldPartyName();
}
}

// ---- model ---------------------------------------------------------------------------------

CMovimentiModel::CMovimentiModel(QObject* parent)
    : CRowListModel(
        [this] {
            // Each column is a heading plus a function from a row key to its text. Every function
            // reads the cached line through lineOf, so it shows nothing useful until line() or
            // readRange has cached it.
            std::vector<Column> columns;
            columns.push_back({LoadString(IDS_ANAMOV_COL_DATE), [this](const MovListKey& k) {
                                   // A line a read could not bring says so, not a blank date.
                                   if (!m_unreadText.isEmpty() && !m_lines.count(k.id))
                                       return m_unreadText;
                                   return FormatLongDate(lineOf(k.id).data);
                               }});
            columns.push_back({LoadString(IDS_ANAMOV_COL_NUMBER), [this](const MovListKey& k) { return lineOf(k.id).numero; }});
            columns.push_back({LoadString(IDS_MOV_COL_PARTY), [this](const MovListKey& k) {
                                   const ListLine& l = lineOf(k.id);
                                   return l.tipo == Ricevuta ? LoadString(IDS_MOV_RECEIPT) : l.cliFor;
                               }});
            // Columns 3 to 5 take their headings from this array at index c - 3 and their amounts
            // from amountOf with the same c.
            const int headings[3] = {IDS_MOV_COL_PRICE, IDS_MOV_COL_TAX, IDS_MOV_COL_TOTAL};
            for (int c = 3; c < kColumns; ++c)
                columns.push_back({LoadString(headings[c - 3]),
                                   [this, c](const MovListKey& k) { return money(amountOf(lineOf(k.id), c)); }});
            return columns;
        }(),
        parent)
{
    // Green for loads, blue for sales, orange for returns. Index 3 is the sale icon with the red
    // mark.
    m_images[0] = movementImage(QColor(38, 130, 0), 0);
    m_images[1] = movementImage(QColor(30, 80, 190), 1);
    m_images[2] = movementImage(QColor(200, 120, 0), 2);
    m_images[3] = movementImage(QColor(30, 80, 190), 3);
    // A row's key value is its movement id.
    m_key = [](const MovListKey& k) { return QVariant(k.id); };
    // The icon depends on the cached line's type. A type outside the four listed gets no icon.
    m_image = [this](const MovListKey& k) {
        const ListLine& l = lineOf(k.id);
        switch (l.tipo) {
        case Carico: return m_images[0];
        case Reso: return m_images[2];
        case Vendita:
        // The red mark appears only when contabilizzato holds a value and that value is false. An
        // empty value shows the plain sale icon.
        case Ricevuta: return l.contabilizzato && !*l.contabilizzato ? m_images[3] : m_images[1];
        default: return QIcon();
        }
    };
}

QVariant CMovimentiModel::data(const QModelIndex& index, int role) const
{
    // Calling line() first reads the row's block into m_lines, so the base class's column and icon
    // functions find the line cached.
    if (index.isValid() && index.row() < rowCount() && (role == Qt::DisplayRole || role == Qt::DecorationRole))
        line(index.row());
    return CRowListModel::data(index, role);
}

void CMovimentiModel::setIds(const std::vector<int>& ids)
{
    std::vector<MovListKey> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        keys.push_back({id});
    // A new id list drops every cached line and the last read failure: lines are read again for
    // the new rows.
    m_lines.clear();
    m_unreadText.clear();
    setRows(std::move(keys));
}

void CMovimentiModel::putLine(const ListLine& line)
{
    // Inserts or overwrites the cached line for its id. The row itself is added or replaced
    // separately by the caller.
    m_lines[line.id] = line;
}

const ListLine& CMovimentiModel::line(int row) const
{
    // A row out of range gives id 0, which is never read and comes back as the empty line.
    const int id = row >= 0 && row < rowCount() ? this->row(row).id : 0;
    if (id > 0 && !m_lines.count(id)) {
        // The block of rows around it: a screen and the ones scrolled to next.
        const int first = row / kFirstBlock * kFirstBlock;
        (void)readRange(first, std::min(rowCount(), first + kFirstBlock) - 1);
    }
    return lineOf(id);
}

// Reads in one statement the lines of rows first..last that are not yet cached. It returns the
// database error, or nullopt when the read succeeded, when nothing was missing, or when no session
// is open. A range past the end is clipped, and a negative first starts at 0.
std::optional<DbError> CMovimentiModel::readRange(int first, int last) const
{
    std::vector<int> missing;
    for (int r = std::max(first, 0); r <= last && r < rowCount(); ++r)
        if (const int id = row(r).id; id > 0 && !m_lines.count(id))
            missing.push_back(id);
    // With no open session nothing is read and no error is reported. The rows stay uncached and
    // are tried again later.
    if (missing.empty() || !App().m_session.isOpen())
        return std::nullopt;
    const Session& s = App().m_session;
    Fetched<std::vector<ListLine>> read = ReadAgainOnLostConnection(s, [&] { return ReadListLines(s, missing); });
    // One that could not be read is asked for again when next shown.
    if (read.failed()) {
        // This text is what the date column shows for every uncached row until a later read
        // succeeds.
        m_unreadText = read.error().readText(QStringLiteral("the movement"));
        return read.error();
    }
    m_unreadText.clear();
    for (ListLine& l : *read)
        m_lines[l.id] = std::move(l);
    // A movement deleted elsewhere since the load shows an empty row.
    for (int id : missing) {
        ListLine gone;
        gone.id = id;
        // try_emplace leaves the lines just read untouched and gives only the ids the read did not
        // return an empty line. That entry also stops them from being read again.
        m_lines.try_emplace(id, std::move(gone));
    }
    return std::nullopt;
}

const ListLine& CMovimentiModel::lineOf(int id) const
{
    // Ids never cached (0, unread or failed) share this one static empty line, so callers always
    // get a valid reference.
    static const ListLine none;
    const auto it = m_lines.find(id);
    return it == m_lines.end() ? none : it->second;
}

QString CMovimentiModel::text(int row, int column) const
{
    // Goes through data(), so the row's block is read first. FindText relies on this for the texts
    // it compares.
    return data(index(row, column), Qt::DisplayRole).toString();
}

QString CMovimentiModel::money(const Money& amount) const
{
    return FormatCurrency(amount);
}

// ---- view: creation, loading ------------------------------------------------------------

CMovimentiView::CMovimentiView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_MOVEMENTS), LIST_MOVIMENTI, {}, VIEW_MOVIMENTI, parent),
      m_view(new QTreeView(this)), m_model(new CMovimentiModel(this))
{
    // The base's item list is replaced by a view over the in-memory model.
    UseModelView(m_view, m_model, QStringLiteral("MovimentiList"), false, true);
    // Double-click, the Enter key and the context menu's Open all end in OnOpenMovimento.
    connect(m_view, &QWidget::customContextMenuRequested, this, &CMovimentiView::ShowContextMenu);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &CMovimentiView::OnColumnClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { OnOpenMovimento(); });
    // Selection changes while the application is starting do not fill the rows pane.
    // WM_VIEW_ACTIVATE fills it later.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!App().m_bStarting)
            UpdateRowsBar();
    });
    for (int i = 0; i < kColumns; ++i)
        m_view->setColumnWidth(i, ListColumnWidth(m_view, i, kDefaultWidths[i], kWidthKeys[i]));
    // Column 2 (the party) takes the width the other columns leave, and its width is kept under
    // its own key.
    GiveSpareWidth(m_view, 2, kWidthKeys[2]);
    // The five print jobs share one title setter, which writes into this view's frame title.
    const PrintWindowTitle title{[this](const QString& t) { SetFrameTitle(t); }, LoadString(IDS_TITLE_MOVEMENTS)};
    for (PrintWindowTitle* t : {&m_invoicePrint.m_title, &m_ddtPrint.m_title, &m_receiptPrint.m_title,
                                &m_rappPrint.m_title, &m_listPrint.m_title})
        *t = title;
}

CMovimentiView::~CMovimentiView()
{
    SaveSettings();
}

void CMovimentiView::SaveSettings()
{
    // A view never loaded keeps what the settings hold.
    if (m_bSettingsSaved || !isLoaded())
        return;
    // Set before writing, so the destructor's call after an earlier explicit save writes nothing
    // twice.
    m_bSettingsSaved = true;
    Profile::Batch batch;
    for (int i = 0; i < kColumns; ++i)
        StoreColumnWidth(m_view, i, kWidthKeys[i]);
    Profile::writeInt(keys::Settings, kFilterMov, m_nFilterMov);
    const std::vector<int> rows = selectedRows();
    // Stores the id of the first selected row, or 0, which OnFirstLoad passes to SelectAfterLoad
    // to select the same movement next time.
    Profile::writeInt(keys::Settings, kLastMov, rows.empty() ? 0 : GetMovimentoID(rows.front()));
}

int CMovimentiView::rowCount() const
{
    return m_model->rowCount();
}

void CMovimentiView::BuildStatement()
{
    // A period applies only when both stored bounds are valid dates. Otherwise the whole list's
    // period is used.
    const DateTime begin = StoredPeriodBound(kMovInitFilter);
    const DateTime end = StoredPeriodBound(kMovEndFilter);
    m_bPeriod = begin.isValid() && end.isValid();
    m_params = m_bPeriod ? Period{begin, end} : WholeListPeriod();

    // Date, newest first, until a column is clicked.
    m_nSort = Profile::getInt(keys::Settings, kLastMovSort, -1);
    // A stored 0 is not a valid signed column, so it becomes 2 (the number column). With nothing
    // stored the default -1 gives column 1, the date, descending.
    if (m_nSort == 0)
        m_nSort = 2;
    // The stored direction is inverted: 0 means ascending. OnColumnClick writes it the same way.
    m_bAsc = Profile::getInt(keys::Settings, kLastMovAsc, 1) == 0;
    const QString clause = SortClause(std::abs(m_nSort), m_bAsc);
    ListOrder order;
    if (!clause.isEmpty()) {
        const QString storedAct = Profile::getString(keys::Settings, kSort2MovAct);
        const QString storedData = Profile::getString(keys::Settings, kSort2DataMov);
        QString act = storedAct, data = storedData;
        // ChooseOrder may rewrite act and data. They are written back to the settings only when
        // they changed, so an unchanged choice costs no write.
        order = ChooseOrder(clause, act, data);
        if (act != storedAct || data != storedData) {
            Profile::Batch batch;
            Profile::writeString(keys::Settings, kSort2MovAct, act);
            Profile::writeString(keys::Settings, kSort2DataMov, data);
        }
    }
    // The statement depends on the database dialect, whether a period applies, the type filter and
    // the order. Its parameters are in m_params.
    m_strSql = ListSql(App().m_session.dialect(), m_bPeriod, m_nFilterMov, order);
    // The model's sort column is signed the same way: for example column 3 descending is -3.
    m_model->setSortColumn(m_bAsc ? std::abs(m_nSort) : -std::abs(m_nSort));
}

int CMovimentiView::LoadList()
{
    // Without an open session the list loads as empty rather than as failed.
    Fetched<std::vector<int>> ids = std::vector<int>();
    if (const Session& s = App().m_session; s.isOpen())
        ids = ReadAgainOnLostConnection(s, [&] { return LoadIds(s, m_strSql, m_params); });
    std::optional<DbError> failed;
    if (ids.failed())
        failed = ids.error();
    // The sort column is saved because setIds replaces the rows, and it is put back after them.
    const int sortColumn = m_model->sortColumn();
    m_model->setIds(failed ? std::vector<int>() : *ids);
    // The first screen's lines are read at once: a list whose lines cannot
    // be read is told as one that cannot, and keeps no rows without them.
    if (!failed && (failed = m_model->readRange(0, std::min(rowCount(), kFirstBlock) - 1)))
        m_model->setIds({});
    // Restores the sort column that BuildStatement set, after the rows were replaced.
    m_model->setSortColumn(sortColumn);
    // The count slot is written only when it is a valid index into the application's count array.
    if (m_nCountSlot >= 0 && m_nCountSlot < int(App().m_arrListCount.size()))
        App().m_arrListCount[m_nCountSlot] = rowCount();
    // A failure shows its cause. Otherwise the other overload is called with true.
    if (failed)
        ReportUnreadableList(*failed);
    else
        ReportUnreadableList(true);
    return rowCount();
}

void CMovimentiView::setHeaderArrow()
{
    // m_nSort is 1-based and signed: -1 means column 0, and 0 means no column, which gives -1 and
    // clears the indicator.
    const int column = std::abs(m_nSort) - 1;
    // An up arrow when sorted upwards; Qt draws its "descending" indicator so.
    if (column >= 0 && column < kColumns)
        m_view->header()->setSortIndicator(column, m_bAsc ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->viewport()->update();
}

void CMovimentiView::SelectAfterLoad(int idMovimento)
{
    if (rowCount() == 0) {
        UpdateRowsBar();
        return;
    }
    const int found = FindMovimentoIndex(idMovimento);
    // A movement no longer in the list (or id 0) falls back to the first row.
    const int row = found >= 0 ? found : 0;
    selectOnly(row);
    m_view->scrollTo(m_model->index(row, 0));
    UpdateRowsBar();
}

void CMovimentiView::OnFirstLoad()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The type filter is read only here and in SelectMovimento. Later filter changes live in
    // m_nFilterMov and reach the settings in SaveSettings.
    m_nFilterMov = Profile::getInt(keys::Settings, kFilterMov, AllTypes);
    BuildStatement();
    LoadList();
    setHeaderArrow();
    // Selects the movement remembered at the last close, or the first row.
    SelectAfterLoad(Profile::getInt(keys::Settings, kLastMov, 0));
    QApplication::restoreOverrideCursor();
    ReportListCount(LIST_MOVIMENTI, rowCount());
}

void CMovimentiView::OnUpdateList()
{
    if (!isLoaded()) {
        // Asked before it was ever shown: its first load is the reload.
        EnsureLoaded();
        // Counted even when the reload is the first load.
        ++m_nReloads;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_nReloads;
    const std::vector<int> rows = selectedRows();
    // The id is taken before the reload so the same movement can be selected again even if its row
    // index moves.
    const int remembered = rows.empty() ? 0 : GetMovimentoID(rows.front());
    BuildStatement();
    LoadList();
    setHeaderArrow();
    SelectAfterLoad(remembered);
    QApplication::restoreOverrideCursor();
    // Only the active view speaks to the status bar.
    if (isVisible())
        ReportListCount(LIST_MOVIMENTI, rowCount());
}

int CMovimentiView::GetMovimentoID(int index) const
{
    // -1 for an out-of-range row. Callers treat any id below 1 as no movement.
    if (index < 0 || index >= rowCount())
        return -1;
    return m_model->row(index).id;
}

int CMovimentiView::FindMovimentoIndex(int idMovimento) const
{
    // Ids are positive, so 0 or below is never searched. The search is a linear scan of the row
    // keys and needs no lines read.
    if (idMovimento <= 0)
        return -1;
    const auto& rows = m_model->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == idMovimento)
            return int(i);
    return -1;
}

std::vector<int> CMovimentiView::selectedRows() const
{
    return SelectedRows(m_view);
}

void CMovimentiView::selectOnly(int row)
{
    SelectOnlyRow(m_view, row, false);
}

// ---- messages and commands ------------------------------------------------------------

LRESULT CMovimentiView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        // The view is loaded on its first activation, then the pane paired with it is filled.
        OnInitialUpdate();
        // The pane was paired after the first load.
        UpdateRowsBar();
        return CListViewBase::OnMessage(msg, wParam, lParam);
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_MOVIMENTI, rowCount());
    case WM_REFRESH_ALL_VIEWS:
        // A view never shown reads the new data when it first is.
        if (isLoaded())
            OnUpdateList();
        return 1;
    case WM_REFRESH_VIEW:
        // A single-view refresh is not acted on here; only the refresh for all views reloads.
        return 0;
    case WM_SELECT_MOVIMENTO:
        // The return value is SelectMovimento's: 0 when no session is open or the movement is
        // gone, otherwise 1.
        return SelectMovimento(int(lParam));
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CMovimentiView::OnCommand(int id)
{
    switch (id) {
    case ID_NEW_CARICO: OnNewCarico(); return true;
    case ID_NEW_SCARICO: OnNewScarico(); return true;
    case ID_NEW_RESO: OnNewReso(); return true;
    case ID_OPEN_MOVIMENTO: OnOpenMovimento(); return true;
    case ID_DEL_MOVIMENTO: OnDelMovimento(); return true;
    case ID_FIND: OnFind(); return true;
    case ID_UPDATE: OnUpdateList(); return true;
    case ID_FILTER: OnFilter(); return true;
    case ID_FILMOV_CARICHI: OnFilterMov(LoadsOnly); return true;
    case ID_FILMOV_SCARICHI: OnFilterMov(SalesOnly); return true;
    case ID_FILMOV_RESE: OnFilterMov(ReturnsOnly); return true;
    case ID_FILMOV_ALL: OnFilterMov(AllTypes); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("movements"), this); return true;
    case ID_PREVIEW_MOVFATT: OnPreviewMovFatt(); return true;
    case ID_PRINT_MOVFATT: OnPrintMovFatt(); return true;
    case ID_PREVIEW_DDT: OnPreviewDdt(); return true;
    case ID_PRINT_DDT: OnPrintDdt(); return true;
    case ID_PREVIEW_RAPPMOV: OnPreviewRappMov(); return true;
    case ID_PRINT_RAPPMOV: OnPrintRappMov(); return true;
    case ID_PREVIEW_LISTMOV: OnPreviewListMov(); return true;
    case ID_PRINT_LISTMOV: OnPrintListMov(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    default: return CListViewBase::OnCommand(id);
    }
}

void CMovimentiView::OnUpdateCommand(CCmdUI& cmd)
{
    // Counted once for the whole update pass. The cases below enable by this count or by the
    // cached line's type.
    const size_t selected = selectedRows().size();
    switch (cmd.id) {
    case ID_NEW_CARICO:
    case ID_NEW_SCARICO:
    case ID_NEW_RESO:
    case ID_UPDATE:
    case ID_FIND:
    case ID_HELP:
        cmd.Enable(true);
        break;
    case ID_OPEN_MOVIMENTO: cmd.Enable(selected == 1); break;
    case ID_DEL_MOVIMENTO: cmd.Enable(selected >= 1); break;
    case ID_FILTER: cmd.Enable(true); cmd.SetCheck(m_bPeriod); break;
    case ID_FILMOV_CARICHI: cmd.Enable(true); cmd.SetCheck(m_nFilterMov == LoadsOnly); break;
    case ID_FILMOV_SCARICHI: cmd.Enable(true); cmd.SetCheck(m_nFilterMov == SalesOnly); break;
    case ID_FILMOV_RESE: cmd.Enable(true); cmd.SetCheck(m_nFilterMov == ReturnsOnly); break;
    case ID_FILMOV_ALL: cmd.Enable(true); cmd.SetCheck(m_nFilterMov == AllTypes); break;
    // Only a sale or a sale with receipt prints as a document; the line knows
    // its type, so no statement on every update pass.
    case ID_PREVIEW_MOVFATT:
    case ID_PRINT_MOVFATT:
    case ID_PREVIEW_DDT:
    case ID_PRINT_DDT: cmd.Enable(IsSale(selectedMovimento().second)); break;
    case ID_PREVIEW_RAPPMOV:
    case ID_PRINT_RAPPMOV:
    case ID_FILE_PRINT: cmd.Enable(true); break;
    case ID_PREVIEW_LISTMOV:
    // The list prints only when it has rows. CollectListPrint checks the same thing again.
    case ID_PRINT_LISTMOV: cmd.Enable(rowCount() > 0); break;
    default: CListViewBase::OnUpdateCommand(cmd); break;
    }
}

bool CMovimentiView::PreTranslateKey(QKeyEvent* event)
{
    // Only a plain Enter opens the movement; with any modifier the key is left for the default
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OnOpenMovimento();
        return true;
    }
    return false;
}

void CMovimentiView::ShowContextMenu(const QPoint& pos)
{
    const size_t selected = selectedRows().size();
    QMenu menu(this);
    const auto add = [&](const char* text, int command, bool enabled = true) {
        // Each action runs the same command id through OnCommand, as the menu bar does.
        QAction* a = menu.addAction(QString::fromLatin1(text), this, [this, command] { OnCommand(command); });
        a->setEnabled(enabled);
        return a;
    };
    menu.setDefaultAction(add("New Load", ID_NEW_CARICO));
    add("New Unload", ID_NEW_SCARICO);
    add("New Return", ID_NEW_RESO);
    add("Open", ID_OPEN_MOVIMENTO, selected == 1);
    add("Delete", ID_DEL_MOVIMENTO, selected >= 1);
    menu.addSeparator();
    // Only the Filter entry is checkable. It is the last action added so far, so
    // menu.actions().last() on the next line is that action.
    add("Filter", ID_FILTER)->setCheckable(true);
    menu.actions().last()->setChecked(m_bPeriod);
    add("Search", ID_FIND);
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

void CMovimentiView::OnFilterMov(int filter)
{
    // The filter is not written to the settings here; SaveSettings stores it when the view closes.
    m_nFilterMov = filter;
    OnUpdateList();
}

void CMovimentiView::OnFilter()
{
    // Filter toggles: with a period active it clears the stored bounds and reloads, with no
    // dialog.
    if (m_bPeriod) {
        {
            Profile::Batch batch;
            Profile::writeString(keys::Settings, kMovInitFilter, QString());
            Profile::writeString(keys::Settings, kMovEndFilter, QString());
        }
        OnUpdateList();
        return;
    }
    CFiltroMovDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    {
        // Stored in one form whatever the locale, so a later run reads it back.
        Profile::Batch batch;
        Profile::writeString(keys::Settings, kMovInitFilter, dlg.m_dtBegin.toSqlText());
        Profile::writeString(keys::Settings, kMovEndFilter, dlg.m_dtEnd.toSqlText());
    }
    OnUpdateList();
}

void CMovimentiView::OnColumnClick(int column)
{
    if (column < 0 || column >= kColumns)
        return;
    // Clicking the sorted column flips the sign, and any other column sorts it ascending. For
    // example, m_nSort 3 and a click on column 2 gives -3, descending; a click on column 0 then
    // gives 1, ascending.
    if (column + 1 == std::abs(m_nSort))
        m_nSort = -m_nSort;
    else
        m_nSort = column + 1;
    m_bAsc = m_nSort > 0;
    Profile::Batch batch;
    Profile::writeInt(keys::Settings, kLastMovSort, m_nSort);
    // Stored inverted (0 for ascending), as BuildStatement reads it back.
    Profile::writeInt(keys::Settings, kLastMovAsc, m_bAsc ? 0 : 1);
    OnUpdateList();
}

void CMovimentiView::OnFind()
{
    OnInitialUpdate();
    const std::vector<int> rows = selectedRows();
    // The search dialog as every list's Find shows it; a search whose read
    // fails is told with its cause, never as a movement not found.
    CTrovaDialog dlg(this);
    // Kind 1 selects the dialog's movement search.
    dlg.m_nKind = 1;
    if (dlg.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString first = dlg.m_strFirst.toLower();
    const QString second = dlg.m_strSecond.toLower();
    // The search continues after the last selected row unless the dialog asks to start at the
    // first row.
    const int start = dlg.m_bFromFirstRow || rows.empty() ? 0 : rows.back() + 1;
    Fetched<int> found = -1;
    // The first text is searched in the date column (field 0). An empty text or a start past the
    // end leaves found at -1.
    if (!first.isEmpty() && start < rowCount())
        found = FindText(0, first, start);
    // The number column (field 1) is searched only when the date search succeeded and found
    // nothing. A failed first read stops the search with its error.
    if (found.ok() && *found < 0 && !second.isEmpty() && start < rowCount())
        found = FindText(1, second, start);
    QApplication::restoreOverrideCursor();
    if (found.failed()) {
        ShowMessage(found.error().text(QStringLiteral("Unable to search the movements!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    if (*found < 0) {
        ShowMessage(LoadString(IDS_MOV_NOT_FOUND), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    selectOnly(*found);
    m_view->scrollTo(m_model->index(*found, 0));
}

Fetched<int> CMovimentiView::FindText(int field, const QString& lowerText, int start) const
{
    // The database names the movements that match; the list is walked once
    // for the first of them. Where it cannot say (a text beyond ASCII, dates
    // over centuries), the shown texts are compared.
    const Fetched<std::optional<std::vector<int>>> ids = field == 0 ? FindByLongDate(App().m_session, lowerText)
                                                                    : FindByNumber(App().m_session, lowerText);
    // The database answered with an error: the search reports it rather than falling back to the
    // texts.
    if (ids.failed())
        return ids.error();
    // An engaged optional means the database gave the matching ids. Only row keys are compared, so
    // no line needs to be read.
    if (*ids) {
        const std::unordered_set<int> matching((*ids)->begin(), (*ids)->end());
        const auto& keys = m_model->rows();
        for (size_t i = size_t(std::max(start, 0)); i < keys.size(); ++i)
            if (matching.count(keys[i].id))
                return int(i);
        return -1;
    }
    // Every uncached line from start to the end is read in one statement before the texts are
    // compared. A failed read ends the search with its error.
    if (const std::optional<DbError> failed = m_model->readRange(start, rowCount() - 1))
        return *failed;
    // Compares lowercase texts, matching the lowercased input. The first row at or after start
    // that contains the text wins.
    for (int i = std::max(start, 0); i < rowCount(); ++i)
        if (m_model->text(i, field).toLower().contains(lowerText))
            return i;
    return -1;
}

LRESULT CMovimentiView::SelectMovimento(int idMovimento)
{
    if (!App().m_session.isOpen())
        return 0;
    // Asked before the view was ever shown, the view builds its statement here without the first
    // load, because LoadList below does the loading.
    if (!isLoaded()) {
        markLoaded();
        m_nFilterMov = Profile::getInt(keys::Settings, kFilterMov, AllTypes);
        BuildStatement();
        setHeaderArrow();
    }
    const std::vector<int> rows = selectedRows();
    const int remembered = rows.empty() ? 0 : GetMovimentoID(rows.front());
    // The header first, so that the list shows what it now holds. A
    // recomputation refused leaves the header as its save stored it, which
    // the same rows gave: the list shows and selects it all the same.
    const Fetched<bool> recomputed = RicalcolaMovimento(App().m_session, idMovimento);
    // The movement counts as gone only when the recomputation succeeded and reported false. A
    // failed recomputation still selects the movement.
    const bool gone = recomputed.ok() && !*recomputed;
    ++m_nReloads;
    LoadList();
    if (isVisible())
        ReportListCount(LIST_MOVIMENTI, rowCount());
    // A gone movement is not searched for in the list.
    const int row = gone ? -1 : FindMovimentoIndex(idMovimento);
    if (row < 0) {
        // Not there (another period or type is shown, or the list could not
        // be read, which it told): the selection stays.
        SelectAfterLoad(remembered);
        // 0 tells the caller the movement is gone. 1 means it exists, even when this list does not
        // show it.
        return gone ? 0 : 1;
    }
    selectOnly(row);
    m_view->scrollTo(m_model->index(row, 0));
    UpdateRowsBar();
    return 1;
}

void CMovimentiView::UpdateRowsBar()
{
    // Without a paired pane there is nothing to fill.
    if (!m_pPaneList)
        return;
    std::vector<CMovRowBar::Row> out;
    const std::vector<int> rows = selectedRows();
    // The pane lists rows only for exactly one selected movement with an open session. Otherwise
    // the empty list below clears it.
    if (const Session& s = App().m_session; rows.size() == 1 && s.isOpen()) {
        const int id = GetMovimentoID(rows.front());
        const Fetched<std::vector<PaneRow>> lines = ReadAgainOnLostConnection(s, [&] { return PaneRows(s, id); });
        // On a failed read the pane shows the cause and is not cleared or filled.
        if (lines.failed()) {
            if (auto* list = qobject_cast<QTreeWidget*>(m_pPaneList))
                CListPane::ShowUnreadable(list, lines.error().readText(QStringLiteral("the rows of this movement")));
            return;
        }
        for (const PaneRow& p : *lines) {
            MovRow row;
            row.qt = p.qt;
            row.prezzo = p.prezzo;
            row.sconto = p.sconto;
            row.iva = p.iva;
            // The editor's arithmetic; a row without price or quantity shows 0.
            const RowAmounts a = ComputeRow(row);
            CMovRowBar::Row r;
            r.id = p.id;
            r.texts[0] = p.descrizione;
            // Quantity and unit symbol together. A row with no quantity shows 0.
            r.texts[1] = QStringLiteral("%1 %2").arg(FormatNumber(p.qt.value_or(0)), p.sigla);
            r.texts[2] = m_model->money(a.amount);
            r.texts[3] = m_model->money(a.discount);
            r.texts[4] = m_model->money(a.tax);
            r.texts[5] = m_model->money(a.total);
            out.push_back(std::move(r));
        }
    }
    // Replaces the pane's contents with the rows built above, or with none.
    CMovRowBar::FillList(m_pPaneList, out);
}

// ---- new, open, save -----------------------------------------------------------------

bool CMovimentiView::Save(TransactionGuard& guard, Header& h, const std::vector<int>& righe,
                          const std::vector<int>& itemsBefore, const QString& failText, SaveResult& result)
{
    // Runs the save, then keeps asking the user whether to try again while the failure can be
    // retried. The override cursor is set and restored around each attempt.
    auto saved = saveagain::Run(
        [&] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            SaveResult r = SaveMovimento(App().m_session, guard, h, righe, itemsBefore);
            QApplication::restoreOverrideCursor();
            return r;
        },
        // A lock another user holds for a moment, or a statement the
        // server stopped: the movement is still whole in the open
        // transaction and may be saved again.
        [](const SaveResult& r) {
            // A failure can be retried only when it passes() and it is not a failed commit. After
            // a failed commit the transaction is no longer open to save again.
            return !r.ok() && r.passes() && r.status != SaveResult::CommitFailed ? std::optional(r.failure)
                                                                                 : std::nullopt;
        },
        [&](const DbError& why) {
            const bool again = saveagain::Ask(this, why, QStringLiteral("the movement"));
            // Asked again later: the party's name is read again, as it is then.
            if (again)
                h.heldPartyName.reset();
            return again;
        });
    // After the retries, result holds the last attempt.
    result = std::move(saved.result);
    if (result.ok())
        return true;
    // The user declined another attempt: the transaction is rolled back without another message.
    if (saved.givenUp) {
        guard.abort();
        return false;
    }
    // Only the save's own connection is checked, and only when the failure came before the commit.
    const bool commit = result.status == SaveResult::CommitFailed;
    // Before its commit the save cannot have been stored: everything the
    // editor wrote went with the connection. Its own connection is asked
    // (the save has ended the transaction already, and nothing has made
    // the connection again yet): a failure another connection met says
    // nothing of it.
    const bool lost = !commit && App().m_session.checkConnection();
    // The transaction is rolled back in every failure path from here on.
    guard.abort();
    if (result.gone || lost) {
        ShowMessage(lost ? LoadString(IDS_MOV_EDITOR_CONNECTION_LOST) : LoadString(IDS_MOV_GONE),
                    lost ? MsgIcon::Warning : MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    }
    // A full disk or a lost server connection is named, as a busy database is.
    ShowMessage(result.busy ? LoadString(IDS_DATABASE_BUSY)
                            : result.failure.text(commit ? LoadString(IDS_FAILED_SAVE_TRANSACTION) : failText),
                commit ? MsgIcon::Information : MsgIcon::Error, MsgButtons::Ok, this);
    return false;
}

void CMovimentiView::AfterCommit(const std::vector<int>& items, const std::vector<int>& parties)
{
    // The save stored the items' figures before its commit: the items list
    // reads their rows again, all in one go.
    if (!items.empty())
        SendToMainFrame(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&items));
    // Only real parties are refreshed: a receipt's party id 0 is skipped.
    for (int id : parties)
        if (id > 0)
            SendToMainFrame(WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, id);
}

void CMovimentiView::PrintAfterSave(int tipo, int stampa)
{
    // Only sales print straight after saving.
    if (!IsSale(tipo))
        return;
    // The editor's print choice: 1 prints the transport document, 2 the invoice or receipt, and
    // any other value prints nothing.
    if (stampa == 1)
        OnPrintDdt();
    else if (stampa == 2)
        OnPrintMovFatt();
}

// ---- printing -------------------------------------------------------------------------

namespace {
// The value of m_nPrintKind. Any other value, 0 included, makes currentJob fall back to the
// invoice job.
enum PrintKind : int { KindInvoice = 1, KindReport = 2, KindDdt = 3, KindReceipt = 4, KindList = 5 };
}

std::pair<int, int> CMovimentiView::selectedMovimento() const
{
    const std::vector<int> rows = selectedRows();
    // With nothing selected the id is 0 and the type -1, which no type case matches.
    if (rows.empty())
        return {0, -1};
    return {GetMovimentoID(rows.front()), m_model->line(rows.front()).tipo};
}

bool CMovimentiView::AskMovCurrency()
{
    // Reset before asking, so a missing selection or a cancelled read still prints in the base
    // currency.
    m_bBaseCurrency = true;
    const int id = selectedMovimento().first;
    // With no selection there is nothing to ask, and printing goes on.
    if (id <= 0)
        return true;
    const Fetched<bool> own = HasOwnCurrency(App().m_session, id);
    if (own.failed()) {
        ShowMessage(own.error().text(QStringLiteral("Unable to read the selected movement!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return false;
    }
    // The user's choice is written into m_bBaseCurrency, which CollectDocumentPrint and later DDT
    // prints use.
    return AskPrintCurrency(*own, this, m_bBaseCurrency);
}

bool CMovimentiView::CollectDocumentPrint()
{
    // m_nPrintKind must already be invoice, receipt or DDT here, because those jobs are the sale
    // document jobs.
    CSaleDocumentPrintJob& job = static_cast<CSaleDocumentPrintJob&>(currentJob());
    // Cleared first, so a failed collect leaves no document behind with an id that a later Print
    // would reuse.
    job.setDocument({});
    const int id = selectedMovimento().first;
    if (id <= 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CollectedDocument got = CollectDocument(App().m_session, id, m_bBaseCurrency);
    QApplication::restoreOverrideCursor();
    // Only Ok fills the job. The other outcomes return false after their message; Failed breaks
    // out to the generic read error below.
    switch (got.status) {
    case CollectedDocument::Ok:
        job.setDocument(std::move(got.doc));
        return true;
    case CollectedDocument::NotASale:
        // The commands are off for loads and returns; they never print as
        // documents. One another user deleted is said to be gone, and the
        // list shows what is left.
        if (Gone(got)) {
            ShowMessage(kMovementGoneText, MsgIcon::Information, MsgButtons::Ok, this);
            OnUpdateList();
        }
        return false;
    case CollectedDocument::NoRows:
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    case CollectedDocument::Failed:
        break;
    }
    ShowMessage(got.error.text(QStringLiteral("Unable to read the selected movement!")), MsgIcon::Warning,
                MsgButtons::Ok, this);
    return false;
}

bool CMovimentiView::ComputeRappMovPrint()
{
    // Cleared before the dialog, so a cancelled or failed report leaves no rows for a later Print
    // to reuse.
    m_rappPrint.clear();
    CRappMovDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The report covers the dialog's start and end dates and its grouping.
    const Fetched<RappMov> report = ComputeRappMov(App().m_session, {dlg.m_dtStart, dlg.m_dtEnd, dlg.m_nGroup});
    QApplication::restoreOverrideCursor();
    if (report.failed()) {
        ShowMessage(report.error().text(QStringLiteral("Unable to compute the movement report!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return false;
    }
    // An empty report is not kept: the report job stays cleared.
    if (report->rows.empty()) {
        ShowMessage(QStringLiteral("There are no data to print!"), MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    }
    m_rappPrint.setReport(*report);
    return true;
}

bool CMovimentiView::CollectListPrint()
{
    // Cleared first, for the same reason as the other collect methods.
    m_listPrint.setLines({});
    if (rowCount() == 0) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<int> ids;
    ids.reserve(size_t(rowCount()));
    // The ids are taken in the list's current row order, so that order is passed to CollectList.
    for (const MovListKey& k : m_model->rows())
        ids.push_back(k.id);
    // All the lines are read again, so the print is not limited to the lines cached for the
    // screen.
    const Fetched<std::vector<ListLine>> lines = CollectList(App().m_session, ids);
    QApplication::restoreOverrideCursor();
    if (lines.failed()) {
        ShowMessage(lines.error().text(QStringLiteral("Unable to read the movements of the list!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return false;
    }
    if (lines->empty()) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    m_listPrint.setLines(*lines);
    return true;
}

PrintJob& CMovimentiView::currentJob()
{
    // Picks the job that the last preview or print command prepared.
    switch (m_nPrintKind) {
    case KindReport: return m_rappPrint;
    case KindDdt: return m_ddtPrint;
    case KindReceipt: return m_receiptPrint;
    case KindList: return m_listPrint;
    default: return m_invoicePrint;
    }
}

printing::Outcome CMovimentiView::StartPrint(bool preview)
{
    // m_bAskOptions is false only during OnFilePrint, which is when the print options are not
    // asked for.
    return StartPrintJob(currentJob(), this, preview, m_bAskOptions);
}

void CMovimentiView::RunPrint(bool preview)
{
    printing::reportFailure(StartPrint(preview), this);
}

void CMovimentiView::OnPreviewMovFatt()
{
    if (!AskMovCurrency())
        return;
    m_bAskOptions = true;
    // A receipt prints with the receipt job and any other sale with the invoice job.
    m_nPrintKind = selectedMovimento().second == Ricevuta ? KindReceipt : KindInvoice;
    if (CollectDocumentPrint())
        RunPrint(true);
}

void CMovimentiView::OnPrintMovFatt()
{
    // From the preview's Print button: what was previewed, as it was.
    if (!m_bAskOptions && (m_nPrintKind == KindInvoice || m_nPrintKind == KindReceipt)
        && static_cast<CSaleDocumentPrintJob&>(currentJob()).document().id > 0) {
        RunPrint(false);
        return;
    }
    // A direct Print asks the currency and collects the document again, like a preview does.
    if (!AskMovCurrency())
        return;
    m_nPrintKind = selectedMovimento().second == Ricevuta ? KindReceipt : KindInvoice;
    if (CollectDocumentPrint())
        RunPrint(false);
}

void CMovimentiView::OnPreviewDdt()
{
    // No question: the quantities follow the currency chosen last.
    m_bAskOptions = true;
    m_nPrintKind = KindDdt;
    if (CollectDocumentPrint())
        RunPrint(true);
}

void CMovimentiView::OnPrintDdt()
{
    // The prepared transport document is reused only from the preview's Print and only when it
    // holds a movement.
    if (!m_bAskOptions && m_nPrintKind == KindDdt && m_ddtPrint.document().id > 0) {
        RunPrint(false);
        return;
    }
    m_nPrintKind = KindDdt;
    if (CollectDocumentPrint())
        RunPrint(false);
}

void CMovimentiView::OnPreviewRappMov()
{
    m_bAskOptions = true;
    m_nPrintKind = KindReport;
    if (ComputeRappMovPrint())
        RunPrint(true);
}

void CMovimentiView::OnPrintRappMov()
{
    // The computed report is reused only when it has rows. Otherwise the dialog asks for the
    // period again.
    if (!m_bAskOptions && m_nPrintKind == KindReport && !m_rappPrint.report().rows.empty()) {
        RunPrint(false);
        return;
    }
    m_nPrintKind = KindReport;
    if (ComputeRappMovPrint())
        RunPrint(false);
}

void CMovimentiView::OnPreviewListMov()
{
    m_bAskOptions = true;
    m_nPrintKind = KindList;
    if (CollectListPrint())
        RunPrint(true);
}

void CMovimentiView::OnPrintListMov()
{
    // The collected lines are reused as previewed, even if the list has been reloaded since.
    if (!m_bAskOptions && m_nPrintKind == KindList && !m_listPrint.lines().empty()) {
        RunPrint(false);
        return;
    }
    m_nPrintKind = KindList;
    if (CollectListPrint())
        RunPrint(false);
}

void CMovimentiView::OnFilePrint()
{
    // Turns off the option questions for this one dispatch. The Print methods read this flag to
    // reuse the job the last preview prepared.
    m_bAskOptions = false;
    switch (m_nPrintKind) {
    case KindInvoice:
    case KindReceipt: OnPrintMovFatt(); break;
    case KindReport: OnPrintRappMov(); break;
    case KindDdt: OnPrintDdt(); break;
    case KindList: OnPrintListMov(); break;
    default: break;
    }
    // Restored so menu and toolbar commands collect again and ask their options.
    m_bAskOptions = true;
}

void CMovimentiView::NewMovimento(int tipo)
{
    OnInitialUpdate();
    // The item info pane is shown before the editor opens.
    SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0);
    Session& s = App().m_session;
    const CommandTexts texts = textsOf(tipo);
    // No database open: nothing was read, and nothing was lost either.
    if (!s.isOpen()) {
        ShowMessage(LoadString(texts.checkFailed), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const Fetched<NewChecks> checks = CheckBeforeNew(s, tipo);
    if (checks.failed()) {
        ShowMessage(checks.error().text(LoadString(texts.checkFailed)), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // Missing products only warn, and the editor still opens. Missing units stop the command.
    if (!checks->products)
        ShowMessage(LoadString(IDS_MOV_NO_PRODUCTS), MsgIcon::Information, MsgButtons::Ok, this);
    if (!checks->units) {
        ShowMessage(LoadString(IDS_MOV_NO_UNITS), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    if (!checks->parties)
        ShowMessage(LoadString(tipo == Carico ? IDS_MOV_NO_SUPPLIERS : IDS_MOV_NO_CUSTOMERS), MsgIcon::Information,
                    MsgButtons::Ok, this);

    // Opens the transaction and proposes the next number for today. A failure is reported with the
    // read text, and doc.ok() is then false.
    NewDocument doc(
        this, s, [&] { return ProposeNumber(s, tipo, QDate::currentDate()); },
        [](const DbError& why) { return why.readText(QStringLiteral("the number of the new movement")); });
    if (!doc.ok())
        return;
    // The guard belongs to doc. Save commits it or aborts it, and every other exit path aborts it.
    TransactionGuard& guard = doc.guard();
    const QString proposed = doc.number();
    std::vector<int> righe;
    QStringList ddt = NewDdtData(tipo);
    CMovimentiDialog dlg(this);
    dlg.m_session = s;
    // The editor fills the row ids and the transport texts through these pointers.
    dlg.m_pRighe = &righe;
    dlg.m_pDdtData = &ddt;
    dlg.m_nTipo = tipo;
    dlg.m_bExisting = false;
    dlg.m_strNumero = proposed;
    if (dlg.exec() != QDialog::Accepted) {
        // Every row the editor wrote goes with the transaction.
        guard.abort();
        return;
    }
    Header h;
    headerFromFields(dlg, ddt, h);
    // The proposed number goes with the header, so a save that had to take another number reports
    // it through r.renumbered.
    h.proposedNumero = proposed;
    // A new load or return keeps only the transport texts.
    h.allTexts = IsSale(h.tipo);
    // Read before Save, which ends the transaction.
    const bool owned = guard.owns();
    SaveResult r;
    if (!Save(guard, h, righe, {}, LoadString(texts.saveFailed), r))
        return;
    // In a transaction of someone else's the movement is not committed yet:
    // nothing is shown or printed of it here.
    if (!owned)
        return;
    // Tells the user the number changed from the proposed one to the one stored.
    if (r.renumbered)
        ShowMessage(LoadString(IDS_MOV_RENUMBERED).arg(proposed, r.numero), MsgIcon::Information, MsgButtons::Ok, this);
    // At the end whatever the order, until the next reload.
    const Fetched<std::optional<ListLine>> line = ReadListLine(s, r.id);
    if (line.failed())
        ShowMessage(line.error().readText(QStringLiteral("the movement just saved")), MsgIcon::Warning, MsgButtons::Ok,
                    this);
    else if (*line) {
        m_model->putLine(**line);
        // The new row goes at the end of the list without reloading it.
        m_model->appendRow({r.id});
        selectOnly(rowCount() - 1);
        m_view->scrollTo(m_model->index(rowCount() - 1, 0));
        ReportListCount(LIST_MOVIMENTI, rowCount());
    }
    // Refreshes the items the save touched and the movement's party.
    AfterCommit(r.items, {h.idCliFor});
    PrintAfterSave(h.tipo, dlg.m_nStampa);
}

void CMovimentiView::OnOpenMovimento()
{
    const std::vector<int> selected = selectedRows();
    // Opens only one selected movement, and only with an open session.
    if (selected.size() != 1 || !App().m_session.isOpen())
        return;
    const int line = selected.front();
    const int id = GetMovimentoID(line);
    if (id <= 0)
        return;
    SendToMainFrame(WM_SHOW_ARTICOLO_INFO, 1, 0);
    Session& s = App().m_session;
    // A Held transaction keeps the header locked for as long as the editor is open.
    TransactionGuard guard(s, TransactionKind::Held);
    if (!guard.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_UNABLE_START_TRANSACTION)), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    // The header is this editor's until it closes: another user's editor or
    // delete of the movement is told so at once, and so is this user when
    // another holds it.
    const docstore::RowLock lock = LockForEditor(s, id);
    // Another editor holds the row: the transaction is rolled back and the user is told.
    if (lock == docstore::RowLock::Held) {
        guard.abort();
        ShowMessage(LoadString(IDS_MOV_IN_USE), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // The header, the keys of its rows and the items they name (those the
    // editor deletes or moves to another item are recomputed too), read as
    // one step. Not gone when a read fails: the database failed (or the
    // server stopped the read), and says why.
    const auto unreadable = [&](const DbError& why) {
        guard.abort();
        ShowMessage(why.text(QStringLiteral("Unable to read the selected movement!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
    };
    // A lock that failed is reported with the database's last error.
    if (lock == docstore::RowLock::Failed)
        return unreadable(DbError::last());
    std::optional<Header> stored;
    std::vector<int> righe, itemsBefore;
    std::optional<DbError> failed;
    const auto met = [&failed](const DbError& why) {
        failed = why;
        return false;
    };
    // Only a lock taken here runs the reads. Any other lock result skips them and leaves stored
    // empty, so it takes the deleted path below. met records the first error and stops the reads.
    const bool read = lock != docstore::RowLock::Taken || RunReads(s, [&] {
        const Fetched<std::optional<Header>> head = ReadHeader(s, id);
        if (head.failed())
            return met(head.error());
        stored = *head;
        if (!stored)
            return true;
        const Fetched<std::vector<int>> rows = RowIdsOf(s, id);
        if (rows.failed())
            return met(rows.error());
        righe = *rows;
        const Fetched<std::vector<int>> items = ItemsOf(s, id);
        if (items.failed())
            return met(items.error());
        itemsBefore = *items;
        return true;
    }, [](bool done) { return done; });
    // When the reads stopped without recording an error, the database's last error is shown
    // instead.
    if (!read)
        return unreadable(failed ? *failed : DbError::last());
    if (!stored) {
        // Deleted elsewhere meanwhile: said, and the list shows what is left.
        guard.abort();
        ShowMessage(LoadString(IDS_MOV_READ_FAILED), MsgIcon::Information, MsgButtons::Ok, this);
        OnUpdateList();
        return;
    }
    Header h = *stored;
    QStringList ddt = h.ddt;
    CMovimentiDialog dlg(this);
    dlg.m_session = s;
    dlg.m_pRighe = &righe;
    dlg.m_pDdtData = &ddt;
    fieldsFromHeader(h, dlg);
    if (dlg.exec() != QDialog::Accepted) {
        guard.abort();
        UpdateRowsBar();
        return;
    }
    // Kept so that a change of party also refreshes the party the movement had before.
    const int oldParty = h.idCliFor;
    headerFromFields(dlg, ddt, h);
    // Unlike a new load or return, an edited movement saves all its texts.
    h.allTexts = true;
    // Read before Save, which ends the transaction.
    const bool owned = guard.owns();
    SaveResult r;
    if (!Save(guard, h, righe, itemsBefore, LoadString(IDS_MOV_SAVE_FAILED), r)) {
        // Deleted elsewhere while it was being edited: the list shows what is left.
        if (r.gone)
            OnUpdateList();
        return;
    }
    // The row is read again after the save. If it is no longer found, the list keeps the old line.
    const Fetched<std::optional<ListLine>> updated = ReadListLine(s, id);
    if (updated.failed())
        ShowMessage(updated.error().readText(QStringLiteral("the movement just saved")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
    else if (*updated) {
        m_model->putLine(**updated);
        // The same row index is replaced, so the selection and the scroll stay as they were.
        m_model->replaceRow(line, {id});
    }
    UpdateRowsBar();
    // Only a transaction this editor owned has been committed here. Otherwise the items and
    // parties are not refreshed yet.
    if (owned) {
        std::vector<int> parties{h.idCliFor};
        if (oldParty != h.idCliFor)
            parties.push_back(oldParty);
        AfterCommit(r.items, parties);
    }
    PrintAfterSave(h.tipo, dlg.m_nStampa);
}

// ---- delete ------------------------------------------------------------------------------

void CMovimentiView::OnDelMovimento()
{
    const std::vector<int> selected = selectedRows();
    // With nothing to delete or no session, the list is just reloaded.
    if (selected.empty() || !App().m_session.isOpen()) {
        OnUpdateList();
        return;
    }
    if (ShowMessage(LoadString(IDS_MOV_CONFIRM_DELETE), MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        return;
    std::vector<int> ids;
    // Only real ids (1 or above) are passed to the delete.
    for (int row : selected)
        if (const int id = GetMovimentoID(row); id >= 1)
            ids.push_back(id);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DeleteResult r = DeleteMovimenti(App().m_session, ids);
    QApplication::restoreOverrideCursor();
    // A movement held by another editor and a busy database get their own texts. Any other failure
    // shows its cause under the delete heading.
    if (!r.ok)
        ShowMessage(r.inUse  ? LoadString(IDS_MOV_IN_USE)
                    : r.busy ? LoadString(IDS_DATABASE_BUSY)
                             : r.failure.text(LoadString(IDS_MOV_DELETE_FAILED)),
                    MsgIcon::Warning, MsgButtons::Ok, this);
    else
        AfterCommit(r.items, r.parties);
    // Reloaded whether or not the delete worked, so the list shows what the database now holds.
    OnUpdateList();
}
