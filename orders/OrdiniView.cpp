/*
 * Backs the orders list: a model holds the list's rows in memory, gives each of its seven columns
 * a text and, for most, a comparator, and pictures each order by direction. The view loads the
 * list from the open session, keeps a second pane filled with the selected order's rows, and runs
 * the commands. New and open run COrdiniDialog inside a transaction and then save through
 * storeOrder, while delete, processing and printing work on the selection. After each change,
 * refreshRow reads one line again rather than the whole list. Preview, print and the printing
 * after processing share the print kind, the ask-options flag, the currency choice and the
 * movement id.
 */
#include "FitWidth.h"
#include "OrdiniView.h"
#include "DocumentFlows.h"
#include "AppContext.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "Format.h"
#include "ItemTotals.h"
#include "MessageBox.h"
#include "MovementEditorLink.h"
#include "OrdiniDialog.h"
#include "PaneBase.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QDate>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

using namespace ordini;

namespace {
constexpr int kColumns = 7;
// Column -> List value: the Processed column came later and keeps ColOrd7.
constexpr int kWidthKey[kColumns] = {0, 1, 2, 6, 3, 4, 5};
// Default pixel widths by column, used when the profile holds none; the order matches
// orderColumns.
constexpr int kDefaultWidths[kColumns] = {150, 100, 100, 50, 100, 100, 100};

// An order's picture: a sheet with a corner arrow, green coming in from a
// customer, brown going out to a supplier.
QIcon orderImage(const QColor& colour, bool incoming)
{
    // A 16 by 16 transparent pixmap: the list's icon size, with nothing painted outside the sheet
    // and arrow.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    // Half-pixel coordinates put the one-pixel border on whole pixels under antialiasing.
    p.drawRect(QRectF(2.5, 1.5, 9, 12));
    p.setPen(QPen(colour, 2));
    // Incoming points from the lower-right corner (15,13) in to (8,9); outgoing swaps the ends, so
    // the arrow points out at the corner.
    const QPointF tip = incoming ? QPointF(8, 9) : QPointF(15, 13);
    const QPointF tail = incoming ? QPointF(15, 13) : QPointF(8, 9);
    p.drawLine(tail, tip);
    // The two three-pixel strokes form the head: right and down from an incoming tip, left and up
    // from an outgoing one.
    p.drawLine(tip, tip + (incoming ? QPointF(3, 0) : QPointF(-3, 0)));
    p.drawLine(tip, tip + (incoming ? QPointF(0, 3) : QPointF(0, -3)));
    return QIcon(pm);
}

// Three-way result from operator< alone: equal when neither is less.
int compareMoney(const Money& a, const Money& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The Processed column's text.
QString yesNo(bool evaso)
{
    return evaso ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Each column gives a header, a text function and, where sorting needs more than text, a
// comparator; the party and Processed columns give none. The order must match kColumns, kWidthKey
// and kDefaultWidths.
std::vector<COrdiniModel::Column> orderColumns()
{
    using R = ListRow;
    return {
        {LoadString(IDS_ANAMOV_COL_DATE), [](const R& r) { return r.dateText; },
         [](const R& a, const R& b) {
             // An order without a date sorts before every dated one, as the
             // list loads it after them when newest first.
             if (a.data.isValid() != b.data.isValid())
                 return a.data.isValid() ? 1 : -1;
             // Both dated, or both undated (equal): compared by date.
             return a.data < b.data ? -1 : (b.data < a.data ? 1 : 0);
         }},
        {LoadString(IDS_ANAMOV_COL_NUMBER), [](const R& r) { return r.numero; },
         [](const R& a, const R& b) { return COrdiniModel::CompareNumbers(a.numero, b.numero); }},
        {LoadString(IDS_ORD_COL_PARTY), [](const R& r) { return r.party; }},
        {LoadString(IDS_ORD_PROCESSED), [](const R& r) { return yesNo(r.evaso); }},
        {LoadString(IDS_ORD_COL_PRICE), [](const R& r) { return FormatCurrency(r.sums.price); },
         [](const R& a, const R& b) { return compareMoney(a.sums.price, b.sums.price); }},
        {LoadString(IDS_ORD_COL_TAX), [](const R& r) { return FormatCurrency(r.sums.tax); },
         [](const R& a, const R& b) { return compareMoney(a.sums.tax, b.sums.tax); }},
        {LoadString(IDS_ORD_COL_TOTAL), [](const R& r) { return FormatCurrency(r.sums.total()); },
         [](const R& a, const R& b) { return compareMoney(a.sums.total(), b.sums.total()); }},
    };
}

// An empty text means the operation had nothing to tell.
void showNotice(const Notice& n, QWidget* parent)
{
    if (!n.text.isEmpty())
        ShowMessage(n.text, n.icon, MsgButtons::Ok, parent);
}
}

// ---- model ----

COrdiniModel::COrdiniModel(QObject* parent) : CRowListModel(orderColumns(), parent)
{
    // Index 0 is a customer's order and index 1 a supplier's, as m_image picks them.
    m_images[0] = orderImage(QColor(38, 120, 0), true);
    m_images[1] = orderImage(QColor(150, 80, 20), false);
    // A line's key is its order id.
    m_key = [](const ListRow& r) { return QVariant(r.id); };
    m_image = [this](const ListRow& r) { return m_images[r.customer ? 0 : 1]; };
}

// Compares order numbers by their digits alone, ignoring letters and signs. For example, "A-12"
// against "B-007" keeps "12" and "007", trims them to "12" and "7", and the longer wins, so the
// result is 1. If either has no digits, the digit strings are compared as they are: an
// undated-looking "ABC" sorts before "5", and "ABC" and "XYZ" compare equal.
int COrdiniModel::CompareNumbers(const QString& a, const QString& b)
{
    const auto digits = [](const QString& s) {
        QString d;
        for (QChar c : s)
            if (c >= u'0' && c <= u'9')
                d += c;
        return d;
    };
    const QString da = digits(a), db = digits(b);
    if (da.isEmpty() || db.isEmpty())
        return da.compare(db);
    // As integers of any length: without leading zeros, the longer is larger.
    const auto significant = [](const QString& d) {
        int i = 0;
        // Stops before the last character, so "000" becomes "0" rather than empty.
        while (i < d.size() - 1 && d[i] == u'0')
            ++i;
        return d.mid(i);
    };
    const QString ta = significant(da), tb = significant(db);
    if (ta.size() != tb.size())
        return ta.size() < tb.size() ? -1 : 1;
    // Same length and no leading zeros: text order equals numeric order. The sign is what matters,
    // not the size.
    return ta.compare(tb);
}

// ---- view ----

COrdiniView::COrdiniView(QWidget* parent)
    : CListViewBase(LoadString(IDS_ORD_TITLE), LIST_ORDINI, {}, -1, parent), m_view(new QTreeView(this)),
      m_model(new COrdiniModel(this))
{
    // Money is formatted for the cells shown, not for every order at load.
    // The base's item list is replaced by a view over the in-memory model.
    UseModelView(m_view, m_model, QStringLiteral("OrdiniList"), false, false);
    // Each column's width comes from its profile key, mapped through kWidthKey, or from its
    // default.
    for (int i = 0; i < kColumns; ++i)
        m_view->setColumnWidth(i, ListColumnWidth(m_view, i, kDefaultWidths[i], keys::ColOrd[kWidthKey[i]]));
    // Column 2 (the party) takes the width left over.
    GiveSpareWidth(m_view, 2, keys::ColOrd[kWidthKey[2]]);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &COrdiniView::OnColumnClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { OnOpenOrdine(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { FillRowsPane(); });
    setHeaderArrow();
    // One title setter serves all four print jobs, so each can put its title on the frame.
    const PrintWindowTitle title{[this](const QString& t) { SetFrameTitle(t); }, m_title};
    m_orderPrint.m_title = title;
    m_ddtPrint.m_title = title;
    m_invoicePrint.m_title = title;
    m_receiptPrint.m_title = title;
}

COrdiniView::~COrdiniView()
{
    // Also called elsewhere; m_bWidthsSaved makes the store happen once.
    saveColumnWidths();
}

void COrdiniView::saveColumnWidths()
{
    if (m_bWidthsSaved)
        return;
    m_bWidthsSaved = true;
    for (int i = 0; i < kColumns; ++i)
        StoreColumnWidth(m_view, i, keys::ColOrd[kWidthKey[i]]);
}

int COrdiniView::rowCount() const
{
    return m_model->rowCount();
}

void COrdiniView::OnFirstLoad()
{
    LoadRows();
    ReportListCount(LIST_ORDINI, rowCount());
}

void COrdiniView::LoadRows()
{
    // Marked loaded before the read, so isLoaded is true even after a read that fails.
    markLoaded();
    // Starts as an empty, successful read: with no open session the list empties without a failure
    // to report.
    Fetched<std::vector<ListRow>> rows = std::vector<ListRow>();
    if (const Session& s = App().m_session; s.isOpen())
        rows = ReadAgainOnLostConnection(s, [&] { return LoadList(s); });
    // A list that could not be read keeps no rows of the one before.
    m_model->setRows(rows.ok() ? std::move(*rows) : std::vector<ListRow>());
    ReportListRead(rows);
    // The list comes newest first: sorted by date, descending.
    m_nSortColumn = -1;
    m_model->setSortColumn(-1);
    setHeaderArrow();
    // Selecting the first, newest line fills the pane through the selection signal; an empty list
    // clears the pane directly.
    if (rowCount() > 0)
        selectOnly(0);
    else
        FillRowsPane();
}

void COrdiniView::OnUpdate()
{
    Reload();
}

void COrdiniView::setHeaderArrow()
{
    // The sign gives the direction and the absolute value less one gives the column: 3 is column 2
    // ascending, -1 is column 0 descending.
    m_view->header()->setSortIndicator(std::abs(m_nSortColumn) - 1,
                                       m_nSortColumn > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_view->viewport()->update();
}

LRESULT COrdiniView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Activation loads the list the first time it is shown.
    case WM_VIEW_ACTIVATE:
        EnsureLoaded();
        // The pane was paired after the first load: show the selected order's rows.
        FillRowsPane();
        SetFrameTitle(m_title);
        return 1;
    case WM_QUERY_LIST_COUNT:
        EnsureLoaded();
        return ReportListCount(LIST_ORDINI, rowCount());
    case WM_REFRESH_ALL_VIEWS:
        // A list never shown waits for its first showing.
        if (isLoaded())
            OnUpdate();
        return 1;
    case WM_REFRESH_VIEW:
        return 0;
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

std::vector<int> COrdiniView::selectedRows() const
{
    return SelectedRows(m_view);
}

void COrdiniView::selectOnly(int row)
{
    SelectOnlyRow(m_view, row, true);
}

// Linear search through the model; -1 when the order is not listed.
int COrdiniView::rowOfOrder(int idOrdine) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (m_model->row(i).id == idOrdine)
            return i;
    return -1;
}

bool COrdiniView::OnCommand(int id)
{
    switch (id) {
    case ID_NEW_ORDINE: OnNewOrdine(); return true;
    case ID_NEW_CLIORD: OnNewCliOrd(); return true;
    case ID_OPEN_ORDINE: OnOpenOrdine(); return true;
    case ID_DEL_ORDINE: OnDelOrdine(); return true;
    case ID_EVADI_ORDINE: OnEvadiOrdine(); return true;
    case ID_UPDATE: OnUpdate(); return true;
    case ID_FIND: OnFind(); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("orders"), this); return true;
    case ID_PREVIEW_ORDINE: OnPreviewOrdine(); return true;
    case ID_PREVIEW_ORDEX: OnPreviewOrdex(); return true;
    case ID_PRINT_ORDINE: OnPrintOrdine(); return true;
    case ID_PRINT_ORDEX: OnPrintOrdex(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    default: return CListViewBase::OnCommand(id);
    }
}

void COrdiniView::OnUpdateCommand(CCmdUI& cmd)
{
    // Read once for every case below.
    const std::vector<int> rows = selectedRows();
    switch (cmd.id) {
    case ID_NEW_ORDINE:
    case ID_NEW_CLIORD:
    case ID_UPDATE:
    case ID_FIND:
    case ID_HELP:
    case ID_FILE_PRINT:
        cmd.Enable(true);
        break;
    case ID_OPEN_ORDINE:
    case ID_PREVIEW_ORDINE:
    case ID_PREVIEW_ORDEX:
    case ID_PRINT_ORDINE:
    case ID_PRINT_ORDEX:
        // Open, preview and print act on exactly one order.
        cmd.Enable(rows.size() == 1);
        break;
    case ID_DEL_ORDINE: cmd.Enable(!rows.empty()); break;
    // Processing needs one order that is not yet processed.
    case ID_EVADI_ORDINE: cmd.Enable(rows.size() == 1 && !m_model->row(rows.front()).evaso); break;
    default: CListViewBase::OnUpdateCommand(cmd); break;
    }
}

bool COrdiniView::PreTranslateKey(QKeyEvent* event)
{
    // Enter without modifiers opens the selected order; returning true consumes the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OnOpenOrdine();
        return true;
    }
    return false;
}

// Passed as the items hook to SaveOrder and DeleteOrders: it recomputes the given items' figures
// in the session's current transaction.
bool COrdiniView::updateItems(const std::vector<int>& idArticoli)
{
    return itemtotals::Update(App().m_session, idArticoli);
}

void COrdiniView::itemsChanged(const std::vector<int>& idArticoli)
{
    // The save, the delete and the processing stored the items' figures
    // before their commit (updateItems, the movement's save): the items list
    // reads their rows again, all in one go, and tells a read that fails. No
    // second recomputation runs after the commit, outside any transaction.
    if (!idArticoli.empty())
        SendToMainFrame(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&idArticoli));
}

void COrdiniView::refreshRow(int idOrdine)
{
    const int row = rowOfOrder(idOrdine);
    // Four cases: listed and read, so replaced; listed but no longer found, so removed; not listed
    // but found, so appended; neither, so nothing changes. The pane is refilled in every case.
    const Fetched<std::optional<ListRow>> read = ReadListRow(App().m_session, idOrdine);
    // A line that cannot be read now (another program, the server) stays as
    // it was, and says why: it is not gone.
    if (read.failed()) {
        ShowMessage(read.error().readText(QStringLiteral("the order's line in the list")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        FillRowsPane();
        return;
    }
    const std::optional<ListRow>& fresh = *read;
    if (row >= 0 && fresh)
        m_model->replaceRow(row, *fresh);
    else if (row >= 0)
        m_model->removeRowAt(row);
    else if (fresh)
        m_model->appendRow(*fresh);
    FillRowsPane();
}

// ---- new, open, delete ----

SaveResult COrdiniView::storeOrder(TransactionGuard& tx, const Session& s, OrderHead& head, const std::vector<int>& righe,
                                   const std::vector<int>& itemsBefore)
{
    // saveagain::Run repeats the save while the failure passes the second function, asking the
    // user each time through the third; r.passing marks a failure worth another try.
    auto saved = saveagain::Run(
        [&] {
            // The wait cursor covers only the save, not the question that may follow.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            SaveResult r = SaveOrder(tx, s, head, righe, itemsBefore, &COrdiniView::updateItems);
            QApplication::restoreOverrideCursor();
            return r;
        },
        // The order is still whole in the editor's transaction: once the
        // cause is gone the same order is saved again, or given up whole.
        [](const SaveResult& r) { return r.passing ? std::optional(r.failure) : std::nullopt; },
        [this](const DbError& why) { return saveagain::Ask(this, why, QStringLiteral("the order")); });
    // Giving up aborts the whole transaction, which also drops the rows, parties and items the
    // dialog wrote.
    if (saved.givenUp)
        tx.abort();
    return saved.result;
}

void COrdiniView::NewOrder(bool customer)
{
    EnsureLoaded();
    Session s = App().m_session;
    // No database open: nothing was read, and nothing was lost either.
    if (!s.isOpen()) {
        ShowMessage(LoadString(IDS_ORD_UNABLE_INSERT), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // Refuses early when there are no items, units or parties to build an order from, each with
    // its own message.
    const Fetched<NewOrderCheck> check = CheckNewOrder(s, customer);
    if (check.failed()) {
        ShowMessage(check.error().text(LoadString(IDS_ORD_UNABLE_INSERT)), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    switch (*check) {
    case NewOrderCheck::Ok: break;
    case NewOrderCheck::NoItems:
        ShowMessage(LoadString(IDS_ORD_NO_ITEMS), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    case NewOrderCheck::NoUnits:
        ShowMessage(LoadString(IDS_ORD_NO_UNITS), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    case NewOrderCheck::NoParties:
        ShowMessage(LoadString(customer ? IDS_ORD_NO_CUSTOMERS : IDS_ORD_NO_SUPPLIERS), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    // NewDocument proposes the number for today and holds the transaction the dialog works in;
    // when it fails it reports the problem itself, so only the return follows.
    NewDocument doc(
        this, s, [&] { return ProposeNumber(s, customer, DateTime::currentDateTime()); },
        [](const DbError& why) { return why.readText(QStringLiteral("the next order number")); });
    if (!doc.ok())
        return;
    TransactionGuard& tx = doc.guard();
    const QString proposed = doc.number();
    std::vector<int> righe;
    COrdiniDialog dlg(this);
    dlg.m_session = s;
    // The dialog adds the keys of the rows it writes to righe, and the save links them to the
    // head.
    dlg.m_pRighe = &righe;
    // A new order may change its currency.
    dlg.m_bLockValuta = false;
    dlg.m_bCliFor = customer;
    dlg.m_strNumero = proposed;
    // The abort undoes every row, party and item the dialog wrote under IDOrdine 0.
    if (dlg.exec() != QDialog::Accepted) {
        tx.abort();
        return;
    }
    OrderHead head;
    head.numero = dlg.m_strNumero;
    // The save compares against the proposed number: if it stored another, renumbered is set and
    // both are shown.
    head.proposedNumero = proposed;
    head.data = dlg.m_dtData;
    head.idCliFor = dlg.m_nIDCliFor;
    head.customer = dlg.m_bCliFor;
    head.currency = dlg.currency();
    // Read before the save, which may end the transaction; the items list is told only when this
    // guard owned it.
    const bool owned = tx.owns();
    // A new order held no items before.
    const SaveResult saved = storeOrder(tx, s, head, righe, {});
    showNotice(saved.notice, this);
    if (!saved.saved)
        return;
    if (saved.renumbered)
        ShowMessage(LoadString(IDS_ORD_RENUMBERED).arg(proposed, head.numero), MsgIcon::Information, MsgButtons::Ok, this);
    if (owned)
        itemsChanged(saved.items);
    // Only the new line is read, appended at the end whatever the sort, and selected; a line not
    // found adds nothing.
    const Fetched<std::optional<ListRow>> row = ReadListRow(s, saved.id);
    if (row.failed()) {
        ShowMessage(row.error().readText(QStringLiteral("the order's line in the list")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
    } else if (*row) {
        m_model->appendRow(**row);
        selectOnly(rowCount() - 1);
    }
    ReportListCount(LIST_ORDINI, rowCount());
}

void COrdiniView::OnOpenOrdine()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1)
        return;
    const int id = m_model->row(rows.front()).id;
    // Ids below 1 are not stored orders.
    if (id < 1)
        return;
    Session s = App().m_session;
    // A held transaction spans the dialog, so its writes and the save commit together or not at
    // all.
    TransactionGuard tx(s, TransactionKind::Held);
    if (!tx.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_UNABLE_START_TRANSACTION)), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    // The head is this editor's until it closes: another user's editor,
    // delete or processing of the order is told so at once, and so is this
    // user when another holds it.
    const docstore::RowLock lock = LockForEditor(s, id);
    if (lock == docstore::RowLock::Held) {
        tx.abort();
        ShowMessage(LoadString(IDS_ORD_IN_USE), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // The head, the keys of its rows and their items, read as one step.
    // Never an editor without the order's rows: a read that fails is told
    // with what it met.
    std::optional<OrderHead> head;
    std::vector<int> righe, itemsBefore;
    std::optional<DbError> failed;
    // Captured at once, while the last error is still the lock's.
    if (lock == docstore::RowLock::Failed)
        failed = DbError::last();
    // Records what failed and returns false, so RunReads sees the step fail.
    const auto met = [&failed](const DbError& why) {
        failed = why;
        return false;
    };
    // The reads run only when the lock was Taken; on Failed they are skipped and failed already
    // says why.
    const bool read = lock != docstore::RowLock::Taken || RunReads(s, [&] {
        const Fetched<std::optional<OrderHead>> stored = ReadHead(s, id);
        if (stored.failed())
            return met(stored.error());
        head = *stored;
        // No head: no rows are read, and the missing order is handled below.
        if (!head)
            return true;
        const Fetched<std::vector<int>> rows = RowIdsOfOrder(s, id);
        if (rows.failed())
            return met(rows.error());
        righe = *rows;
        const Fetched<std::vector<int>> items = ItemsOfOrder(s, id);
        if (items.failed())
            return met(items.error());
        itemsBefore = *items;
        return true;
    }, [](bool ok) { return ok; });
    if (!read || failed) {
        tx.abort();
        ShowMessage((failed ? *failed : DbError::last()).readText(QStringLiteral("the order")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    if (!head) {
        // Gone (no statement failed): said, and its line goes.
        tx.abort();
        ShowMessage(LoadString(IDS_ORD_CANNOT_READ), MsgIcon::Warning, MsgButtons::Ok, this);
        refreshRow(id);
        return;
    }
    COrdiniDialog dlg(this);
    dlg.m_session = s;
    dlg.m_pRighe = &righe;
    dlg.m_strNumero = head->numero;
    // An invalid stored date leaves the dialog's own date.
    if (head->data.isValid())
        dlg.m_dtData = head->data;
    dlg.m_nIDCliFor = head->idCliFor;
    dlg.m_bCliFor = head->customer;
    // The stored currency goes into the dialog field by field.
    const DocumentCurrency& k = head->currency;
    dlg.m_strSimbVal = k.simbVal;
    dlg.m_nDecVal = k.decVal;
    dlg.m_strSepDecVal = k.sepDecVal;
    dlg.m_strSepMigVal = k.sepMigVal;
    dlg.m_nDecNum = k.decNum;
    dlg.m_strSepDecNum = k.sepDecNum;
    dlg.m_strSepMigNum = k.sepMigNum;
    dlg.m_fValCambio = k.valCambio;
    // The currency of a stored order stays as it is.
    dlg.m_bLockValuta = true;
    if (dlg.exec() != QDialog::Accepted) {
        tx.abort();
        return;
    }
    // The dialog's fields replace the head read, which keeps the rest of what was stored.
    head->numero = dlg.m_strNumero;
    head->data = dlg.m_dtData;
    head->idCliFor = dlg.m_nIDCliFor;
    head->customer = dlg.m_bCliFor;
    head->currency = dlg.currency();
    const bool owned = tx.owns();
    // The items the order held before editing go to the save together with its rows.
    const SaveResult saved = storeOrder(tx, s, *head, righe, itemsBefore);
    showNotice(saved.notice, this);
    if (saved.saved && owned)
        itemsChanged(saved.items);
    // The line shows what the database holds now, saved or not.
    refreshRow(id);
}

void COrdiniView::OnDelOrdine()
{
    std::vector<int> ids;
    // Lines with an id below 1 are skipped.
    for (int row : selectedRows())
        if (m_model->row(row).id >= 1)
            ids.push_back(m_model->row(row).id);
    if (!ids.empty()) {
        if (ShowMessage(LoadString(IDS_ORD_CONFIRM_DELETE), MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
            return;
        // Only the orders the result lists as deleted lose their lines; any others stay in the
        // list.
        const DeleteResult result = DeleteOrders(App().m_session, ids, &COrdiniView::updateItems);
        showNotice(result.notice, this);
        itemsChanged(result.items);
        for (int id : result.deleted)
            if (const int row = rowOfOrder(id); row >= 0)
                m_model->removeRowAt(row);
    }
    // Something stays selected when lines remain.
    if (rowCount() > 0 && selectedRows().empty())
        selectOnly(0);
    FillRowsPane();
    ReportListCount(LIST_ORDINI, rowCount());
}

// ---- processing ----

void COrdiniView::OnEvadiOrdine()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1)
        return;
    const int id = m_model->row(rows.front()).id;
    if (id < 1)
        return;
    // Processing needs both opening and writing a movement; without either, nothing is read.
    if (!movementeditor::HasOpener() || !movementeditor::HasWriter()) {
        ShowMessage(LoadString(IDS_ORD_NO_MOVEMENT_EDITOR), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const Session s = App().m_session;
    ProcessHooks hooks;
    // The hooks let ProcessOrder propose a movement number for today, run the editor, write the
    // draft and ask before saving again.
    hooks.proposeNumber = [s](int tipo) { return movementeditor::ProposeNumber(s, tipo, QDate::currentDate()); };
    hooks.runEditor = [this, s](movementeditor::Draft& d) { return movementeditor::Run(this, s, d); };
    hooks.writeMovement = [s](const movementeditor::Draft& d, const std::vector<int>& itemsBefore) {
        return movementeditor::Write(s, d, itemsBefore);
    };
    hooks.saveAgain = [this](const DbError& why) { return saveagain::Ask(this, why, QStringLiteral("the movement")); };
    const ProcessResult result = ProcessOrder(s, id, hooks);
    showNotice(result.notice, this);
    // An order already processed or gone is refreshed to show that; any other outcome that is not
    // Done leaves the line as it is.
    if (result.outcome == ProcessOutcome::AlreadyProcessed || result.outcome == ProcessOutcome::Gone)
        refreshRow(id);
    if (result.outcome != ProcessOutcome::Done)
        return;
    refreshRow(id);
    if (result.renumbered)
        ShowMessage(LoadString(IDS_MOV_RENUMBERED).arg(result.proposedNumero, result.numero), MsgIcon::Information,
                    MsgButtons::Ok, this);
    if (SendToMainFrame(WM_SELECT_MOVIMENTO, 0, result.idMovimento) == 0)
        ShowMessage(LoadString(IDS_ORD_UNABLE_SELECT_MOVEMENT), MsgIcon::Warning, MsgButtons::Ok, this);
    itemsChanged(result.items);
    // Kept for PrintProcessed, which clears it.
    m_nIDMovimento = result.idMovimento;
    // A transport document, an invoice or a receipt is printed at once; a load is not.
    if (result.printKind > 0 && result.printKind != 10) {
        // The print options are asked, and the kind decides which document job prints.
        m_bAskOptions = true;
        m_nPrintKind = result.printKind;
        PrintProcessed();
    }
}

// ---- printing ----

int COrdiniView::selectedOrder() const
{
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? 0 : m_model->row(rows.front()).id;
}

bool COrdiniView::AskOrderCurrency()
{
    // Base currency unless the question chooses otherwise; with no order selected nothing is
    // asked.
    m_bBaseCurrency = true;
    const int id = selectedOrder();
    if (id <= 0)
        return true;
    const Fetched<bool> own = HasOwnCurrency(App().m_session, id);
    if (own.failed()) {
        ShowMessage(own.error().text(LoadString(IDS_ORD_CANNOT_READ)), MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    return AskPrintCurrency(*own, this, m_bBaseCurrency);
}

bool COrdiniView::CollectOrderPrint(int kind)
{
    // Cleared before collecting, so a collect that fails leaves no earlier order in the job.
    m_orderPrint.setOrder({}, kind == 1);
    const int id = selectedOrder();
    if (id <= 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CollectedOrder got = CollectOrder(App().m_session, id, m_bBaseCurrency);
    QApplication::restoreOverrideCursor();
    switch (got.status) {
    case CollectedOrder::Ok:
        m_orderPrint.setOrder(std::move(got.order), kind == 1);
        return true;
    case CollectedOrder::NoRows:
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    case CollectedOrder::NotFound:
        ShowMessage(LoadString(IDS_ORD_CANNOT_READ), MsgIcon::Warning, MsgButtons::Ok, this);
        // The order is gone, so its line is refreshed away.
        refreshRow(id);
        return false;
    case CollectedOrder::Failed:
        break;
    }
    // Only Failed reaches this point.
    ShowMessage(got.error.text(LoadString(IDS_ORD_CANNOT_READ)), MsgIcon::Warning, MsgButtons::Ok, this);
    return false;
}

void COrdiniView::RunPrint(PrintJob& job, bool preview)
{
    printing::reportFailure(StartPrintJob(job, this, preview, m_bAskOptions), this);
}

void COrdiniView::PreviewOrder(int kind)
{
    if (!AskOrderCurrency())
        return;
    // Remembers the kind and asks options, so the preview's own Print button can reuse what it
    // shows.
    m_bAskOptions = true;
    m_nPrintKind = kind;
    if (CollectOrderPrint(kind))
        RunPrint(m_orderPrint, true);
}

void COrdiniView::PrintOrder(int kind)
{
    // From the preview's Print button: what was previewed, as it was.
    if (!m_bAskOptions && m_nPrintKind == kind && m_orderPrint.order().id > 0) {
        RunPrint(m_orderPrint, false);
        return;
    }
    if (!AskOrderCurrency())
        return;
    m_nPrintKind = kind;
    if (CollectOrderPrint(kind))
        RunPrint(m_orderPrint, false);
}

void COrdiniView::OnFilePrint()
{
    // Cleared for the call so PrintOrder can take its shortcut, then set back. Only order kinds 1
    // and 2 print here; processed documents do not.
    m_bAskOptions = false;
    if (m_nPrintKind == 1 || m_nPrintKind == 2)
        PrintOrder(m_nPrintKind);
    m_bAskOptions = true;
}

void COrdiniView::PrintProcessed()
{
    // The movement's documents follow the currency the last order print chose.
    CSaleDocumentPrintJob* job = nullptr;
    // Kinds 11, 12 and 13 pick a job; any other kind collects and prints nothing.
    switch (m_nPrintKind) {
    case 11: job = &m_ddtPrint; break;
    case 12: job = &m_invoicePrint; break;
    case 13: job = &m_receiptPrint; break;
    default: break;
    }
    m_bNoTax = false;
    saledoc::CollectedDocument got;
    if (job && m_nIDMovimento > 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        got = saledoc::Collect(App().m_session, m_nIDMovimento, m_bBaseCurrency);
        QApplication::restoreOverrideCursor();
    }
    // Cleared before the outcome is known, so a movement prints at most once from here.
    const int idMovimento = m_nIDMovimento;
    m_nIDMovimento = 0;
    switch (got.status) {
    case saledoc::CollectedDocument::Ok:
        break;
    case saledoc::CollectedDocument::NotASale:
        // A load or a return has no document; a movement another user deleted
        // since it was made is said to be gone.
        if (got.doc.id == 0)
            ShowMessage(QStringLiteral("Another user deleted the movement made of the order: there is nothing to print."),
                        MsgIcon::Information, MsgButtons::Ok, this);
        return;
    case saledoc::CollectedDocument::NoRows:
        // A sale without rows has nothing to print.
        return;
    case saledoc::CollectedDocument::Failed:
        if (job && idMovimento > 0)
            ShowMessage(got.error.text(LoadString(IDS_ORD_CANNOT_READ_MOVEMENT)), MsgIcon::Warning, MsgButtons::Ok,
                        this);
        return;
    }
    // Set only while this job prints, then cleared.
    m_bNoTax = got.doc.noTax;
    job->setDocument(ProcessedDocument(std::move(got.doc)));
    RunPrint(*job, false);
    m_bNoTax = false;
}

// ---- find, sort, pane ----

void COrdiniView::OnFind()
{
    EnsureLoaded();
    const std::vector<int> rows = selectedRows();
    // The date, else the number.
    const int found = FindRow(5, rows.empty() ? -1 : rows.back(),
                              [this](int row, int field) {
                                  const ListRow& r = m_model->row(row);
                                  return field == 0 ? r.dateText : r.numero;
                              },
                              LoadString(IDS_ORD_NOT_FOUND));
    if (found < 0)
        return;
    selectOnly(found);
    m_view->scrollTo(m_model->index(found, 0), QAbstractItemView::EnsureVisible);
}

void COrdiniView::OnColumnClick(int column)
{
    // A new column starts ascending as column+1, and the same column flips sign. After a load
    // (-1), clicking column 0 gives 1, ascending; clicking column 2 twice gives 3, then -3.
    int state = column + 1;
    if (std::abs(m_nSortColumn) == column + 1)
        state = -m_nSortColumn;
    m_nSortColumn = state;
    m_bSortAscending = state > 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->sortBy(state);
    QApplication::restoreOverrideCursor();
    setHeaderArrow();
}

void COrdiniView::FillRowsPane()
{
    // No pane, or one that is not a tree: nothing to fill.
    auto* pane = qobject_cast<QTreeWidget*>(m_pPaneList);
    if (!pane)
        return;
    pane->clear();
    const std::vector<int> rows = selectedRows();
    // The cleared pane stays empty unless exactly one order is selected and a session is open.
    if (rows.size() != 1 || !App().m_session.isOpen())
        return;
    const Session& s = App().m_session;
    const int id = m_model->row(rows.front()).id;
    const Fetched<std::vector<PaneRow>> lines = ReadAgainOnLostConnection(s, [&] { return PaneRows(s, id); });
    if (lines.failed()) {
        CListPane::ShowUnreadable(pane, lines.error().readText(QStringLiteral("the rows of this order")));
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const PaneRow& r : *lines) {
        // The line's price is the unit price times the quantity, for example 2.50 by 4 gives
        // 10.00; the tax applies the rate to that price, and the total adds both.
        const Money price = MultiplyCurrency(r.prezzo, r.qt);
        const Money tax = MultiplyCurrency(price, r.iva);
        const QString qt = FormatNumber(r.qt);
        auto* item = new QTreeWidgetItem(QStringList{
            r.descrizione, r.sigla.isEmpty() ? qt : QStringLiteral("%1 %2").arg(r.sigla, qt), FormatCurrency(price),
            FormatCurrency(tax), FormatCurrency(price + tax)});
        // The row's id is kept on column 0 for whatever acts on the pane.
        item->setData(0, Qt::UserRole, r.id);
        // The background is chosen by the line's position and set on all five columns.
        const QColor bg = CListPane::RowBackground(pane->palette(), int(items.size()));
        for (int c = 0; c < 5; ++c)
            item->setBackground(c, bg);
        items.push_back(item);
    }
    // All the lines are added in one call.
    pane->addTopLevelItems(items);
}
