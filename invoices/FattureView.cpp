/*
 * Lists invoices in a tree view over an in-memory model, shows the selected invoice's rows in a
 * side pane, and runs the filters, printing, new, open and delete commands on them. LoadRows reads
 * the list through LoadList, filtered by a kind stored under kFilterFat and a period whose two
 * bounds must both read valid, then selects the first line; every selection change refills the
 * rows pane. New and open each run a CFattureDialog inside one transaction: the dialog's Load,
 * then exec, then SaveEdited under a savepoint with an offered retry, then the commit, and only
 * then is the model line appended or replaced. Printing keeps the last kind in m_nPrintKind (1
 * invoice, 2 budget); m_bAskOptions is cleared only by OnFilePrint, so that path reprints what was
 * last collected without asking again. The kind filter and column widths are written once, by
 * SaveSettings, when the view is destroyed.
 */
#include "FitWidth.h"
#include "FattureView.h"
#include "DocumentFlows.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "DocumentStore.h"
#include "FattureDialog.h"
#include "Format.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "PaneBase.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SBDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

using namespace invoice;

namespace {
// The three arrays below are indexed by column and must each hold exactly this many entries.
constexpr int kColumns = CFattureModel::kColumns;
constexpr const char* kWidthKeys[kColumns] = {"ColFatt1", "ColFatt2", "ColFatt3", "ColFatt4",
                                              "ColFatt5", "ColFatt6", "ColFatt7", "ColFatt8"};
// Used only when no width is stored; the party column (2) then takes the spare width.
constexpr int kDefaultWidths[kColumns] = {150, 100, 200, 100, 100, 100, 100, 100};
constexpr const char* kHeadings[kColumns] = {"Date", "Number", "Customer / Supplier", "Price",
                                             "Tax", "Other tax", "Total Tax", "Total"};
// The kind filter: 1 lists sales, 2 purchases, and any other value lists all of them.
constexpr char kFilterFat[] = "FilterFat";
// The period bounds are stored as text; the period filter is on only while both read back as valid
// dates.
constexpr char kFattInitFilter[] = "FattInitFilter";
constexpr char kFattEndFilter[] = "FattEndFilter";

// A sheet with a corner folded, in the colour of its kind.
QIcon invoiceImage(const QColor& colour)
{
    // A 16x16 transparent pixmap: the sheet is outlined in a darker shade, and its three text
    // lines are drawn in the colour itself.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(Qt::white);
    // The edge from (10,1) to (13,4) cuts off the top-right corner, which is what reads as the
    // fold.
    p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(10, 1), QPointF(13, 4), QPointF(13, 15), QPointF(3, 15)}));
    p.setPen(QPen(colour, 1.5));
    for (int y : {6, 9, 12})
        p.drawLine(QPointF(5, y), QPointF(11, y));
    return QIcon(pm);
}

// A stored period bound: ISO text, or the locale text older versions wrote.
Money amountOf(const ListLine& l, int column)
{
    // Maps the money columns 3 to 7 onto the line's sums; 6 is the summed tax and any other column
    // gets the total. For example, column 5 returns otherTax.
    switch (column) {
    case 3: return l.sums.price;
    case 4: return l.sums.tax;
    case 5: return l.sums.otherTax;
    case 6: return l.sums.totalTax();
    default: return l.sums.total();
    }
}

}

// ---- model ----

CFattureModel::CFattureModel(QObject* parent)
    : CRowListModel(
        [this] {
            // The columns are built by a lambda run inside the base initializer, so the base
            // receives the whole list; the amount columns format through this model's money().
            std::vector<Column> columns;
            // An invoice without a readable date sorts before every dated one.
            columns.push_back({QString::fromLatin1(kHeadings[0]), [](const ListLine& l) { return FormatLongDate(l.data); },
                               [](const ListLine& a, const ListLine& b) {
                                   // Comparators return -1, 0 or 1. With a dated and an undated
                                   // invoice, the dated one compares as greater, e.g. a valid and
                                   // b invalid gives 1.
                                   if (a.data.isValid() != b.data.isValid())
                                       return a.data.isValid() ? 1 : -1;
                                   return a.data < b.data ? -1 : b.data < a.data ? 1 : 0;
                               }});
            // Numbers go through CompareNumbers rather than plain text order.
            columns.push_back({QString::fromLatin1(kHeadings[1]), [](const ListLine& l) { return l.numero; },
                               [](const ListLine& a, const ListLine& b) { return CompareNumbers(a.numero, b.numero); }});
            // No comparator is passed for the party column.
            columns.push_back({QString::fromLatin1(kHeadings[2]), [](const ListLine& l) { return l.ragSoc; }});
            // Columns 3 to 7 each capture their own c, so every column reads and compares its own
            // amount.
            for (int c = 3; c < kColumns; ++c)
                columns.push_back({QString::fromLatin1(kHeadings[c]),
                                   [this, c](const ListLine& l) { return money(amountOf(l, c)); },
                                   [c](const ListLine& a, const ListLine& b) {
                                       const Money x = amountOf(a, c), y = amountOf(b, c);
                                       return x < y ? -1 : y < x ? 1 : 0;
                                   }});
            return columns;
        }(),
        parent)
{
    // Slot 0 is green and slot 1 red; m_image picks slot 1 only for Purchase, so any other kind
    // shows slot 0.
    m_images[0] = invoiceImage(QColor(38, 120, 0));
    m_images[1] = invoiceImage(QColor(170, 30, 30));
    // Lines are keyed by invoice id.
    m_key = [](const ListLine& l) { return QVariant(l.id); };
    m_image = [this](const ListLine& l) { return m_images[l.tipo == Purchase ? 1 : 0]; };
}

QString CFattureModel::text(int row, int column) const
{
    // Reads through the display role, so a search matches the text the user sees, currency
    // formatting included.
    return data(index(row, column), Qt::DisplayRole).toString();
}

QString CFattureModel::money(const Money& amount) const
{
    return FormatCurrency(amount);
}

// ---- view ----

CFattureView::CFattureView(QWidget* parent)
    : CListViewBase(QStringLiteral("Invoices - Vorna"), LIST_FATTURE, {}, -1, parent), m_view(new QTreeView(this)),
      m_model(new CFattureModel(this))
{
    // The base's item list is replaced by a view over the in-memory model.
    UseModelView(m_view, m_model, QStringLiteral("FattureList"), false, false);
    // A header click sorts, a double click opens the invoice, and a selection change refills the
    // rows pane.
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &CFattureView::OnColumnClick);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { OnOpenFattura(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { FillRowsPane(); });

    // Both print jobs show their titles in the frame's title.
    m_invoicePrint.m_setTitle = [this](const QString& t) { SetFrameTitle(t); };
    m_budgetPrint.m_setTitle = [this](const QString& t) { SetFrameTitle(t); };
    // Restored from the profile; 0 when nothing is stored, which lists every kind.
    m_nFilterFat = Profile::getInt(keys::Settings, kFilterFat, 0);
    for (int i = 0; i < kColumns; ++i)
        m_view->setColumnWidth(i, ListColumnWidth(m_view, i, kDefaultWidths[i], kWidthKeys[i]));
    // The party column absorbs whatever width the other columns leave.
    GiveSpareWidth(m_view, 2, kWidthKeys[2]);
}

void CFattureView::OnFirstLoad()
{
    // The rows are read when the view is first shown, not at start-up.
    LoadRows();
    ReportListCount(LIST_FATTURE, rowCount());
}

CFattureView::~CFattureView()
{
    // SaveSettings writes only on its first call, because m_bSettingsSaved is set before anything
    // is written.
    SaveSettings();
}

void CFattureView::SaveSettings()
{
    if (m_bSettingsSaved)
        return;
    m_bSettingsSaved = true;
    Profile::Batch batch;
    Profile::writeInt(keys::Settings, kFilterFat, m_nFilterFat);
    for (int i = 0; i < kColumns; ++i)
        StoreColumnWidth(m_view, i, kWidthKeys[i]);
}

int CFattureView::rowCount() const
{
    return m_model->rowCount();
}

void CFattureView::LoadRows()
{
    // If either bound is missing or unreadable the whole period filter is off, even when the other
    // bound is set.
    const DateTime begin = StoredPeriodBound(kFattInitFilter);
    const DateTime end = StoredPeriodBound(kFattEndFilter);
    m_bPeriodFilter = begin.isValid() && end.isValid();
    // -1 asks LoadList for every kind.
    const int kind = m_nFilterFat == 1 ? Sale : m_nFilterFat == 2 ? Purchase : -1;
    // Starts as an empty read, so with no open session the list shows nothing.
    Fetched<std::vector<ListLine>> rows = std::vector<ListLine>();
    const std::optional<Period> period = m_bPeriodFilter ? std::optional<Period>({begin, end}) : std::nullopt;
    if (const Session& s = App().m_session; s.isOpen())
        rows = ReadAgainOnLostConnection(s, [&] { return LoadList(s, kind, period); });
    // A list that could not be read keeps no rows of the one before.
    m_model->setRows(rows.ok() ? std::move(*rows) : std::vector<ListLine>());
    ReportListRead(rows);
    ResetSortState();
    // Selecting the first line refills the pane through selectionChanged; with no line to select,
    // the pane is refilled by a direct call.
    if (rowCount() > 0)
        selectOnly(0);
    else
        FillRowsPane();
}

void CFattureView::ResetSortState()
{
    // Each load is newest first; the direction flag stays until the next click.
    m_nSortColumn = -1;
    m_model->setSortColumn(m_nSortColumn);
    m_view->header()->setSortIndicator(0, Qt::DescendingOrder);
}

void CFattureView::OnUpdate()
{
    // A full reload; both filter commands and the refresh command come through here.
    Reload();
}

LRESULT CFattureView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        // The pane was paired after the first load.
        FillRowsPane();
        return CListViewBase::OnMessage(msg, wParam, lParam);
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_FATTURE, rowCount());
    // Only a view that has already loaded reloads; one not yet shown reads its rows at first
    // showing. Either way the message returns 1.
    case WM_REFRESH_ALL_VIEWS:
        if (isLoaded())
            OnUpdate();
        return 1;
    // A single-view refresh is not handled by this view and returns 0.
    case WM_REFRESH_VIEW:
        return 0;
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CFattureView::OnCommand(int id)
{
    switch (id) {
    case ID_NEW_FATTCLI: OnNewFattCli(); return true;
    case ID_NEW_FATTFORN: OnNewFattForn(); return true;
    case ID_OPEN_FATTURA: OnOpenFattura(); return true;
    case ID_DEL_FATTURA: OnDelFattura(); return true;
    case ID_UPDATE: OnUpdate(); return true;
    case ID_FIND: OnFind(); return true;
    case ID_FILTER: OnFilter(); return true;
    case ID_FILFAT_VENDITE: OnKindFilter(1); return true;
    case ID_FILFAT_ACQUISTI: OnKindFilter(2); return true;
    case ID_FILFAT_ALL: OnKindFilter(0); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("invoices"), this); return true;
    case ID_PREVIEW_FATTURA: OnPreviewFattura(); return true;
    case ID_PRINT_FATTURA: OnPrintFattura(); return true;
    case ID_PREVIEW_BILANCIO: OnPreviewBilancio(); return true;
    case ID_PRINT_BILANCIO: OnPrintBilancio(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    default: return CListViewBase::OnCommand(id);
    }
}

void CFattureView::OnUpdateCommand(CCmdUI& cmd)
{
    const size_t selected = selectedRows().size();
    switch (cmd.id) {
    case ID_NEW_FATTCLI:
    case ID_NEW_FATTFORN:
    case ID_UPDATE:
    case ID_FIND:
    case ID_HELP:
    case ID_PREVIEW_BILANCIO:
    case ID_PRINT_BILANCIO:
    case ID_FILE_PRINT:
        cmd.Enable(true);
        break;
    // Only the first selected line is looked at, even when several are selected; a purchase there
    // turns printing off.
    case ID_PREVIEW_FATTURA:
    case ID_PRINT_FATTURA: {
        // Only a sale prints; the line knows its kind, so no statement on every update pass.
        const std::vector<int> rows = selectedRows();
        cmd.Enable(!rows.empty() && m_model->row(rows.front()).tipo == Sale);
        break;
    }
    // Opening needs exactly one line, while deleting takes one or more.
    case ID_OPEN_FATTURA: cmd.Enable(selected == 1); break;
    case ID_DEL_FATTURA: cmd.Enable(selected >= 1); break;
    // Checked while a period filter is active; choosing the command again clears it (see
    // OnFilter).
    case ID_FILTER: cmd.Enable(true); cmd.SetCheck(m_bPeriodFilter); break;
    case ID_FILFAT_VENDITE: cmd.Enable(true); cmd.SetCheck(m_nFilterFat == 1); break;
    case ID_FILFAT_ACQUISTI: cmd.Enable(true); cmd.SetCheck(m_nFilterFat == 2); break;
    // "All" is checked for any stored value other than 1 or 2.
    case ID_FILFAT_ALL: cmd.Enable(true); cmd.SetCheck(m_nFilterFat != 1 && m_nFilterFat != 2); break;
    default: CListViewBase::OnUpdateCommand(cmd); break;
    }
}

bool CFattureView::PreTranslateKey(QKeyEvent* event)
{
    // Enter with any modifier held is passed on, because false is returned.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OnOpenFattura();
        return true;
    }
    return false;
}

std::vector<int> CFattureView::selectedRows() const
{
    return SelectedRows(m_view);
}

void CFattureView::selectOnly(int row)
{
    SelectOnlyRow(m_view, row, false);
}

int CFattureView::selectedInvoice() const
{
    const std::vector<int> rows = selectedRows();
    // Gives 0 when no line or several lines are selected; callers treat an id of 0 or less as no
    // invoice.
    return rows.size() == 1 ? m_model->row(rows.front()).id : 0;
}

void CFattureView::OnKindFilter(int filter)
{
    // Kept in memory here and written to the profile only by SaveSettings.
    m_nFilterFat = filter;
    OnUpdate();
}

void CFattureView::OnFilter()
{
    // Acts as a toggle: when the filter is on, both bounds are cleared and the reload lists every
    // date.
    if (m_bPeriodFilter) {
        Profile::writeString(keys::Settings, kFattInitFilter, QString());
        Profile::writeString(keys::Settings, kFattEndFilter, QString());
        OnUpdate();
        return;
    }
    CFiltroMovDialog dlg(this);
    // A cancelled dialog leaves the filter off and the list as it was.
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Stored in one form whatever the locale, so a later run reads it back.
    Profile::writeString(keys::Settings, kFattInitFilter, dlg.m_dtBegin.toSqlText());
    Profile::writeString(keys::Settings, kFattEndFilter, dlg.m_dtEnd.toSqlText());
    OnUpdate();
}

void CFattureView::OnColumnClick(int column)
{
    // The state is the column plus one, so that column 0 can still carry a sign: positive means
    // ascending, negative descending. Clicking column 2 gives 3 (ascending); a second click, since
    // m_nSortColumn is 3, gives -3; a third, since -3 is not 3, gives 3 again.
    const int c = column + 1;
    const int state = m_nSortColumn == c ? -c : c;
    // Follows the state's sign on the same column; a new column always starts ascending.
    if (std::abs(m_nSortColumn) == c)
        m_bSortAscending = state > 0;
    else
        m_bSortAscending = true;
    m_nSortColumn = state;
    // A wait cursor is shown for the length of the sort.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->sortBy(state);
    m_view->header()->setSortIndicator(column, state > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    QApplication::restoreOverrideCursor();
}

void CFattureView::OnFind()
{
    const std::vector<int> rows = selectedRows();
    // The search starts after the last selected line, or from -1 when nothing is selected.
    const int found = FindRow(4, rows.empty() ? -1 : rows.back(), [this](int row, int field) { return m_model->text(row, field); },
                              QStringLiteral("Invoice not found!"));
    // When nothing is found the selection stays as it was.
    if (found < 0)
        return;
    selectOnly(found);
    m_view->scrollTo(m_model->index(found, 0), QAbstractItemView::EnsureVisible);
}

void CFattureView::FillRowsPane()
{
    // With no pane, or a pane that is not a tree widget, there is nothing to fill.
    auto* pane = qobject_cast<QTreeWidget*>(m_pPaneList);
    if (!pane)
        return;
    // Cleared first, so no selection, several selected lines or a closed database all leave the
    // pane empty.
    pane->clear();
    const int id = selectedInvoice();
    if (id <= 0 || !App().m_session.isOpen())
        return;
    const Session& s = App().m_session;
    const Fetched<std::vector<Row>> rows = ReadAgainOnLostConnection(s, [&] { return RowsOf(s, id); });
    if (rows.failed()) {
        CListPane::ShowUnreadable(pane, rows.error().readText(QStringLiteral("the rows of this invoice")));
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const Row& r : *rows) {
        // Rows without a description are skipped, even when they carry a price.
        if (r.descrizione.isEmpty())
            continue;
        QStringList texts{r.descrizione};
        // A row without a price shows its description only.
        if (r.prezzo.isValid()) {
            // The same five amounts as the list's money columns, worked out from the row's price
            // and rates.
            const Amounts a = RowAmounts(r.prezzo, r.iva, r.inps, r.ritAcc);
            texts << FormatCurrency(a.price) << FormatCurrency(a.tax) << FormatCurrency(a.otherTax)
                  << FormatCurrency(a.totalTax()) << FormatCurrency(a.total());
        }
        auto* item = new QTreeWidgetItem(texts);
        // The row id is kept in the user role of the first column.
        item->setData(0, Qt::UserRole, r.id);
        // Stripes follow the position among the items shown, so skipped rows do not break the
        // alternation.
        const QColor bg = CListPane::RowBackground(pane->palette(), int(items.size()));
        // Six columns: the description and the five amounts.
        for (int c = 0; c < 6; ++c)
            item->setBackground(c, bg);
        items.push_back(item);
    }
    pane->addTopLevelItems(items);
}

// ---- printing ----

bool CFattureView::AskInvoiceCurrency()
{
    // Reset to the base currency first; with no selection the answer is true and
    // CollectInvoicePrint then stops.
    m_bBaseCurrency = true;
    const int id = selectedInvoice();
    if (id <= 0)
        return true;
    // AskPrintCurrency gets whether the invoice has its own currency and writes its choice into
    // m_bBaseCurrency; its result decides whether printing goes on.
    const Fetched<bool> own = HasOwnCurrency(App().m_session, id);
    if (own.failed()) {
        ShowMessage(own.error().text(QStringLiteral("Unable to read the selected invoice!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return false;
    }
    return AskPrintCurrency(*own, this, m_bBaseCurrency);
}

bool CFattureView::CollectInvoicePrint()
{
    // Cleared first, so a failed collection leaves no earlier invoice behind, and OnPrintFattura's
    // reprint test (id > 0) fails.
    m_invoicePrint.setInvoice({});
    const int id = selectedInvoice();
    if (id <= 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CollectedInvoice got = CollectInvoice(App().m_session, id, m_bBaseCurrency);
    QApplication::restoreOverrideCursor();
    switch (got.status) {
    case CollectedInvoice::Ok:
        m_invoicePrint.setInvoice(std::move(got.invoice));
        return true;
    case CollectedInvoice::NotASale:
        // The commands are off for purchases; a purchase never prints.
        return false;
    case CollectedInvoice::Gone:
        // Deleted by another user: said, and its line goes.
        ShowMessage(LoadString(IDS_FAT_DELETED_ELSEWHERE), MsgIcon::Information, MsgButtons::Ok, this);
        // The line is removed only if the selection still shows that same invoice.
        if (const std::vector<int> rows = selectedRows(); rows.size() == 1 && m_model->row(rows.front()).id == id)
            removeLine(rows.front());
        return false;
    case CollectedInvoice::NoRows:
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    case CollectedInvoice::Failed:
        break;
    }
    ShowMessage(got.error.text(QStringLiteral("Unable to read the selected invoice!")), MsgIcon::Warning,
                MsgButtons::Ok, this);
    return false;
}

bool CFattureView::CollectBudgetPrint()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Fetched<Budget> b = CollectBudget(App().m_session, {m_dtBilancioInit, m_dtBilancioEnd});
    QApplication::restoreOverrideCursor();
    // Records whether a budget was read, which OnPrintBilancio's reprint test depends on.
    m_bBudgetCollected = b.ok();
    if (b.failed()) {
        ShowMessage(b.error().text(QStringLiteral("Unable to read the business budget!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return false;
    }
    m_budgetPrint.setBudget(*b);
    return true;
}

printing::Outcome CFattureView::StartPrint(bool preview)
{
    // Kind 2 prints the budget; any other kind prints the invoice.
    PrintJob& job = m_nPrintKind == 2 ? static_cast<PrintJob&>(m_budgetPrint) : m_invoicePrint;
    // The preview's Print button prints what it showed, asking only for the printer.
    return StartPrintJob(job, this, preview, m_bAskOptions);
}

void CFattureView::RunPrint(bool preview)
{
    printing::reportFailure(StartPrint(preview), this);
}

void CFattureView::OnPreviewFattura()
{
    if (!AskInvoiceCurrency())
        return;
    // Marks the normal command path; only OnFilePrint clears it, and only for the length of its
    // call.
    m_bAskOptions = true;
    m_nPrintKind = 1;
    if (CollectInvoicePrint())
        RunPrint(true);
}

void CFattureView::OnPrintFattura()
{
    // From the preview's Print button: what was previewed, as it was.
    if (!m_bAskOptions && m_nPrintKind == 1 && m_invoicePrint.invoice().id > 0) {
        RunPrint(false);
        return;
    }
    // Otherwise the currency is asked again and the current selection is collected afresh.
    if (!AskInvoiceCurrency())
        return;
    m_nPrintKind = 1;
    if (CollectInvoicePrint())
        RunPrint(false);
}

// The period comes from the dialog and is stored, so a later File Print reprints that same budget.
void CFattureView::OnPreviewBilancio()
{
    CSBDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_dtBilancioInit = dlg.m_dtInit;
    m_dtBilancioEnd = dlg.m_dtEnd;
    m_bAskOptions = true;
    m_nPrintKind = 2;
    if (CollectBudgetPrint())
        RunPrint(true);
}

void CFattureView::OnPrintBilancio()
{
    if (!m_bAskOptions && m_nPrintKind == 2 && m_bBudgetCollected) {
        RunPrint(false);
        return;
    }
    CSBDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_dtBilancioInit = dlg.m_dtInit;
    m_dtBilancioEnd = dlg.m_dtEnd;
    m_nPrintKind = 2;
    if (CollectBudgetPrint())
        RunPrint(false);
}

// With m_bAskOptions false, the handlers below reprint the last collected document without asking
// anything; it is set back to true afterwards. After previewing invoice 42, for instance, File
// Print goes straight to RunPrint(false). When nothing has been printed yet (kind 0), nothing
// happens.
void CFattureView::OnFilePrint()
{
    m_bAskOptions = false;
    if (m_nPrintKind == 1)
        OnPrintFattura();
    else if (m_nPrintKind == 2)
        OnPrintBilancio();
    m_bAskOptions = true;
}

// ---- new, open, delete ----

namespace {
// The head's fields are copied into the dialog's public fields. headFromFields copies them back
// and must list the same fields.
void fieldsFromHead(const Head& h, CFattureDialog& dlg)
{
    dlg.m_strNumero = h.numero;
    dlg.m_dtData = h.data;
    dlg.m_nIDCliFor = h.idCliFor;
    dlg.m_nTipo = h.tipo;
    dlg.m_strBanca = h.banca;
    dlg.m_strIBAN = h.iban;
    dlg.m_strCondPag = h.condPag;
    dlg.m_strTitolo = h.titolo;
    dlg.m_strSimbVal = h.currency.simbVal;
    dlg.m_nDecVal = h.currency.decVal;
    dlg.m_strSepDecVal = h.currency.sepDecVal;
    dlg.m_strSepMigVal = h.currency.sepMigVal;
    dlg.m_nDecNum = h.currency.decNum;
    dlg.m_strSepDecNum = h.currency.sepDecNum;
    dlg.m_strSepMigNum = h.currency.sepMigNum;
    dlg.m_fValCambio = h.currency.valCambio;
}

// The id is not copied; SaveEdited sets it on each attempt.
void headFromFields(const CFattureDialog& dlg, Head& h)
{
    h.numero = dlg.m_strNumero;
    h.data = dlg.m_dtData;
    h.idCliFor = dlg.m_nIDCliFor;
    h.tipo = dlg.m_nTipo;
    h.banca = dlg.m_strBanca;
    h.iban = dlg.m_strIBAN;
    h.condPag = dlg.m_strCondPag;
    h.titolo = dlg.m_strTitolo;
    h.currency.simbVal = dlg.m_strSimbVal;
    h.currency.decVal = dlg.m_nDecVal;
    h.currency.sepDecVal = dlg.m_strSepDecVal;
    h.currency.sepMigVal = dlg.m_strSepMigVal;
    h.currency.decNum = dlg.m_nDecNum;
    h.currency.sepDecNum = dlg.m_strSepDecNum;
    h.currency.sepMigNum = dlg.m_strSepMigNum;
    h.currency.valCambio = dlg.m_fValCambio;
}

const QString kSaveFailed = QStringLiteral("Error saving invoice!");
}

bool CFattureView::SaveEdited(const CFattureDialog& dlg, Head& h, const std::vector<int>& rows,
                              TransactionGuard& guard, SaveResult& r)
{
    // The id the head had on entry. It is put back before every attempt, so a retry saves with
    // that id whatever a failed attempt left in h.
    const int stored = h.id;
    Session& s = App().m_session;
    struct Attempt {
        SaveResult saved;
        bool lost = false;    // the connection went, and the editor's work with it
        bool again = false;   // refused for a reason that passes, undone alone
    };
    // An attempt is offered again only when the second lambda returns a failure; the third lambda
    // puts that failure to the user through saveagain::Ask.
    auto outcome = saveagain::Run(
        [&] {
            headFromFields(dlg, h);
            h.id = stored;
            // Under a savepoint: a save refused for a reason that passes
            // leaves the editor's transaction, with its rows, as it was.
            Savepoint point(s);
            Attempt a{SaveInvoice(s, h, rows)};
            // Success needs both a saved status and a released savepoint. A refused release turns
            // the result into HeadFailed carrying the database's last error.
            if (a.saved.status == SaveResult::Saved && point.release())
                return a;
            if (a.saved.status == SaveResult::Saved) {   // kept by the save, refused by the database
                a.saved.status = SaveResult::HeadFailed;
                a.saved.failure = DbError::last();
            }
            // Before its commit the save cannot have been stored: everything
            // the editor wrote went with the connection. Its own connection
            // is asked: a failure another connection met says nothing of it.
            a.lost = docstore::LostWithConnection(s);
            // A retry needs four things: a failure that passes, a live connection, an invoice not
            // deleted, and a savepoint still active to roll back to.
            a.again = a.saved.failure.passes() && !a.lost && !a.saved.gone && point.active();
            point.rollback();
            return a;
        },
        [](const Attempt& a) { return a.again ? std::optional(a.saved.failure) : std::nullopt; },
        [this](const DbError& why) { return saveagain::Ask(this, why, QStringLiteral("the invoice")); });
    r = outcome.result.saved;
    if (r.status != SaveResult::Saved) {
        // Any failure aborts the whole transaction, so the editor's rows and any parties it wrote
        // go as well.
        guard.abort();
        // When the user declined the retry, nothing more is said.
        if (outcome.givenUp)
            return false;
        if (r.gone)
            ShowMessage(LoadString(IDS_FAT_GONE), MsgIcon::Information, MsgButtons::Ok, this);
        else
            ShowMessage(outcome.result.lost ? LoadString(IDS_FAT_EDITOR_CONNECTION_LOST) : r.failure.text(kSaveFailed),
                        MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    // A commit that fails is rolled back, so nothing of the invoice stays.
    if (!guard.commit()) {
        ShowMessage(DatabaseFailureText(kSaveFailed), MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    return true;
}

void CFattureView::NewInvoice(int kind)
{
    // No database open: nothing was read, and nothing was lost either.
    if (!App().m_session.isOpen()) {
        ShowMessage(QStringLiteral("Can not insert a new invoice!"), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // doc supplies the transaction and the number proposed for today; the second lambda gives the
    // text shown when that fails.
    NewDocument doc(
        this, App().m_session, [&] { return ProposeNumber(App().m_session, kind, QDate::currentDate()); },
        [](const DbError& why) { return why.text(QStringLiteral("Can not insert a new invoice!")); });
    if (!doc.ok())
        return;
    TransactionGuard& guard = doc.guard();
    const QString proposed = doc.number();
    std::vector<int> rows;
    CFattureDialog dlg(this);
    // The dialog writes its rows on this same session, so they fall inside doc's transaction.
    dlg.m_session = App().m_session;
    // The dialog fills the local rows, and SaveInvoice links them to the head.
    dlg.m_pRighe = &rows;
    dlg.m_nTipo = kind;
    dlg.m_strNumero = proposed;
    // The currency can be edited only for a new invoice.
    dlg.m_bValutaBloccata = false;
    // Never an editor without its parties: one whose Save would store a
    // party not chosen.
    const Fetched<int> loaded = dlg.Load();
    if (loaded.failed()) {
        guard.abort();
        ShowMessage(loaded.error().text(QStringLiteral("Can not insert a new invoice!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    // The parties the editor lists, read as it opens: none, no invoice.
    if (dlg.document()->parties().empty()) {
        guard.abort();
        ShowMessage(kind == Sale ? QStringLiteral("There are no customers in database!")
                                 : QStringLiteral("There are no suppliers in database!"),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (dlg.exec() != QDialog::Accepted) {
        // The rows, parties and billed sales of the editor go with it.
        guard.abort();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Head h;
    // Passed so the save can detect that the proposed number was taken and report it as
    // renumbered.
    h.proposedNumero = proposed;
    SaveResult result;
    const bool saved = SaveEdited(dlg, h, rows, guard, result);
    QApplication::restoreOverrideCursor();
    if (!saved)
        return;
    // The number proposed was kept, but another invoice took it meanwhile.
    if (result.renumbered)
        ShowMessage(LoadString(IDS_FAT_RENUMBERED).arg(proposed, h.numero), MsgIcon::Information, MsgButtons::Ok, this);
    // At the end whatever the order: the next reload puts it in place. The
    // party by the name the editor showed for it.
    m_model->appendRow({h.id, h.tipo, h.data, h.numero, dlg.partyCombo()->currentText(), result.sums});
    selectOnly(rowCount() - 1);
    m_view->scrollTo(m_model->index(rowCount() - 1, 0));
    ReportListCount(LIST_FATTURE, rowCount());
    // By now the new line is selected, so the print works on the invoice just saved.
    if (kind == Sale && dlg.m_bStampa == 1)
        OnPrintFattura();
}

void CFattureView::OnOpenFattura()
{
    const std::vector<int> selected = selectedRows();
    if (selected.size() != 1)
        return;
    const int line = selected.front();
    const int id = m_model->row(line).id;
    if (id <= 0)
        return;
    // A held transaction: the editor's rows and the head all stay inside it until commit or abort.
    TransactionGuard guard(App().m_session, TransactionKind::Held);
    if (!guard.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_UNABLE_START_TRANSACTION)), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    // The head is this editor's until it closes: another user's editor or
    // delete of the invoice is told so at once, and so is this user when
    // another holds it.
    Head h;
    std::vector<int> rows;
    // Fills h and rows and says whether the invoice opened, is held by another user, or is gone.
    const Fetched<Opening> opening = OpenForEditor(App().m_session, id, h, rows);
    CFattureDialog dlg(this);
    dlg.m_session = App().m_session;
    dlg.m_pRighe = &rows;
    fieldsFromHead(h, dlg);
    const bool opened = opening.ok() && *opening == Opening::Opened;
    // If the opening read failed, its error becomes loaded's; the dialog is read only once the
    // invoice has opened; otherwise loaded is an empty success.
    const Fetched<int> loaded = !opening.ok() ? Fetched<int>(opening.error()) : opened ? dlg.Load() : Fetched<int>(0);
    if (!opened || loaded.failed()) {
        // Told with what the read met.
        guard.abort();
        if (loaded.failed()) {
            ShowMessage(loaded.error().text(QStringLiteral("Unable to read the selected invoice!")), MsgIcon::Warning,
                        MsgButtons::Ok, this);
        } else if (*opening == Opening::InUse) {
            ShowMessage(LoadString(IDS_FAT_IN_USE), MsgIcon::Information, MsgButtons::Ok, this);
        } else {
            // Deleted by another user, maybe while this one waited for it:
            // said, and its line goes.
            ShowMessage(LoadString(IDS_FAT_DELETED_ELSEWHERE), MsgIcon::Information, MsgButtons::Ok, this);
            removeLine(line);
        }
        return;
    }
    if (dlg.exec() != QDialog::Accepted) {
        guard.abort();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SaveResult result;
    // h already carries the invoice's id from OpenForEditor.
    const bool saved = SaveEdited(dlg, h, rows, guard, result);
    QApplication::restoreOverrideCursor();
    if (!saved) {
        // Deleted elsewhere while it was being edited: its line goes too.
        if (result.gone)
            removeLine(line);
        return;
    }
    // The party by the name the editor showed for it.
    m_model->replaceRow(line, {h.id, h.tipo, h.data, h.numero, dlg.partyCombo()->currentText(), result.sums});
    // Re-read, because the saved rows may have changed.
    FillRowsPane();
    if (h.tipo == Sale && dlg.m_bStampa == 1)
        OnPrintFattura();
}

void CFattureView::removeLine(int line)
{
    // If the removal left nothing selected, the first line is selected, which keeps the pane and
    // the commands on a line.
    m_model->removeRowAt(line);
    if (rowCount() > 0 && selectedRows().empty())
        selectOnly(0);
    FillRowsPane();
    ReportListCount(LIST_FATTURE, rowCount());
}

void CFattureView::OnDelFattura()
{
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    if (ShowMessage(LoadString(IDS_ANA_CONFIRM_DELETE), MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        return;
    // The first refusal is told, with what its own statement met.
    QString refusal;
    // Walked from the back, so that with positions in ascending order, removing one does not shift
    // the positions still to visit.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int id = m_model->row(*it).id;
        if (id <= 0)
            continue;
        bool held = false;
        // Each invoice is deleted by its own call. A refused one stays listed, and held reports
        // whether another user holds it.
        if (DeleteInvoice(App().m_session, id, &held))
            m_model->removeRowAt(*it);
        else if (refusal.isEmpty())
            refusal = held ? LoadString(IDS_FAT_IN_USE)
                           : DatabaseFailureText(QStringLiteral("Unable to delete the selected invoice!"));
    }
    if (!refusal.isEmpty())
        ShowMessage(refusal, MsgIcon::Warning, MsgButtons::Ok, this);
    if (rowCount() > 0 && selectedRows().empty())
        selectOnly(0);
    ReportListCount(LIST_FATTURE, rowCount());
}
