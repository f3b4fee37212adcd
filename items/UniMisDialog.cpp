/*
 * A dialog lists the units of measure with their symbol and description, and edits them in place.
 * Two edit fields show the selected row, and toolbar buttons or Ctrl+Ins, Ctrl+S and Ctrl+Del
 * insert, update or delete a unit. On the first show, a scope savepoint is opened in m_written and
 * the units are read, unless m_units was filled beforehand. The list is then filled and m_nIDUM's
 * row selected. Each write runs as its own step; accepting releases the scope savepoint and any
 * other close rolls it back. m_bNotify gates OnSelectionChanged, so selections made by the code
 * itself do not rewrite the edits.
 */
#include "UniMisDialog.h"
#include "ArticoloStore.h"
#include "Database.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "RecordDialogs.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {
// Command ids are shared by the toolbar buttons and the dispatch lambda in the constructor.
constexpr int kInsert = 1224, kSave = 1225, kDelete = 1226;

// The override cursor is restored on every return path of the method that holds one.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
}

CUniMisDialog::CUniMisDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Units of Measurement"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1203"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Description")});
    m_list->header()->setStretchLastSection(false);
    // A minimum of 1 lets widths read from the profile apply as stored; StoreColumnWidths keeps
    // them at 20 or more.
    m_list->header()->setMinimumSectionSize(1);

    m_toolbar = new CDialogToolbar(this, false);
    m_toolbar->addButton(kInsert, 0, QStringLiteral("Insert Unit of Measure (Ctrl+Ins)"), QStringLiteral("&Insert"));
    m_toolbar->addButton(kSave, 2, QStringLiteral("Save Unit of Measure (Ctrl+S)"), QStringLiteral("&Save"), false);
    m_toolbar->addButton(kDelete, 1, QStringLiteral("Delete Unit of Measure (Ctrl+Del)"), QStringLiteral("&Delete"),
                         false);
    connect(m_toolbar, &CDialogToolbar::command, this, [this](int id) {
        if (id == kInsert) OnInsert();
        else if (id == kSave) OnSave();
        else if (id == kDelete) OnDelete();
    });

    m_sigla = NamedLineEdit(this, "edit1201", 5);
    SetUpperCase(m_sigla);
    m_descrizione = NamedLineEdit(this, "edit1202", 20);
    auto* form = new QFormLayout;
    auto* siglaLabel = new QLabel(QStringLiteral("&Abbreviation"), this);
    siglaLabel->setBuddy(m_sigla);
    auto* descrLabel = new QLabel(QStringLiteral("&Description"), this);
    descrLabel->setBuddy(m_descrizione);
    form->addRow(siglaLabel, m_sigla);
    form->addRow(descrLabel, m_descrizione);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(QStringLiteral("units"), this); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addSpacing(5);
    layout->addWidget(m_toolbar, 0, Qt::AlignHCenter);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(360, 420);

    // Ctrl+Ins, Ctrl+S and Ctrl+Del reach the dialog before any control (an
    // edit would take Ctrl+Del and Ctrl+Ins for itself).
    installEventFilter(this);
    // Only widgets that already exist get the filter, so this must stay after every control is
    // built.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
        // With whole-row selection each row appears once per column; keeping column 0 counts it
        // once.
        auto rows = [this](const QItemSelection& s) {
            QList<QTreeWidgetItem*> out;
            for (const QModelIndex& i : s.indexes())
                if (i.column() == 0)
                    out << m_list->topLevelItem(i.row());
            return out;
        };
        OnSelectionChanged(rows(deselected), rows(selected));
    });
}

CUniMisDialog::~CUniMisDialog()
{
    // Widths are stored only after the first show, because only then were they set from the
    // profile.
    if (m_initialised)
        StoreColumnWidths();
}

QLineEdit* CUniMisDialog::edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

bool CUniMisDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift combinations pass through. A handled
        // key returns true and goes no further.
        if (key->modifiers() == Qt::ControlModifier) {
            // The commands check the selection themselves, whatever the buttons show.
            switch (key->key()) {
            case Qt::Key_Insert: OnInsert(); return true;
            case Qt::Key_S: OnSave(); return true;
            case Qt::Key_Delete: OnDelete(); return true;
            default: break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CUniMisDialog::showEvent(QShowEvent* e)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

void CUniMisDialog::done(int r)
{
    // The scope savepoint is settled before QDialog::done ends exec(). Accept keeps everything
    // written in the dialog; every other result undoes it.
    if (m_written) {
        if (r == QDialog::Accepted)
            m_written->release();
        else
            m_written->rollback();
    }
    QDialog::done(r);
}

Fetched<bool> CUniMisDialog::ReadUnits()
{
    Fetched<std::vector<articoli::Unit>> units = articoli::LoadUnits(m_session);
    // On failure m_units keeps its previous value, and the error becomes the Fetched<bool> result.
    if (units.failed())
        return units.error();
    m_units = std::move(*units);
    return true;
}

void CUniMisDialog::OnInitDialog()
{
    WaitCursor wait;
    // Where Cancel goes back to; each step inside it still runs alone.
    m_written.emplace(m_session, Savepoint::Scope);
    m_list->setColumnWidth(0, Profile::getInt(keys::List, keys::ColUMis0, 100));
    m_list->setColumnWidth(1, Profile::getInt(keys::List, keys::ColUMis1, 150));
    // A caller that filled m_units beforehand spares the read.
    if (!m_units) {
        if (const Fetched<bool> read = ReadUnits(); read.failed()) {
            // An empty list would pass for no units. Opened by an editor whose
            // connection is gone, the editor tells, once. Closed once exec()
            // runs its loop.
            if (!recorddialogs::CutOffToldByCaller(m_session))
                ShowMessage(read.error().readText(QStringLiteral("the units of measure")), MsgIcon::Warning,
                            MsgButtons::Ok, this);
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
    }
    // Rows are added and the current row selected with notifications off; ShowUnit is then called
    // directly for that row.
    m_bNotify = false;
    QTreeWidgetItem* current = nullptr;
    for (const articoli::Unit& u : *m_units) {
        auto* row = new QTreeWidgetItem(m_list, {u.sigla, u.descrizione});
        row->setData(0, Qt::UserRole, u.id);
        // An m_nIDUM of 0 or less matches no row.
        if (u.id == m_nIDUM && m_nIDUM > 0)
            current = row;
    }
    if (current) {
        SelectOnly(current, false);
        ShowUnit(current);
    }
    m_bNotify = true;
    // Without a matching row, the first row is selected with notifications on, so the selection
    // signal runs ShowUnit and sets m_nIDUM. For example, an m_nIDUM of 7 that is not listed
    // becomes the first row's id; with an empty list it becomes 0.
    if (!current && m_list->topLevelItemCount() > 0)
        SelectOnly(m_list->topLevelItem(0), true);
    else if (!current)
        m_nIDUM = 0;
}

void CUniMisDialog::failed(const QString& text)
{
    // Inside an editor whose connection went, the editor tells: this dialog,
    // and the one that opened it, close without a word.
    if (recorddialogs::CutOffToldByCaller(m_session)) {
        // Closes this dialog as Cancel would, which rolls back the scope savepoint in done().
        reject();
        return;
    }
    ShowMessage(DatabaseFailureText(text), MsgIcon::Warning, MsgButtons::Ok, this);
}

QTreeWidgetItem* CUniMisDialog::selectedRow() const
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.front();
}

// The notify value applies while the selection is cleared and set. Clearing emits a deselection
// that blanks the edits, and setting emits a selection that refills them. Scrolling always runs
// with notifications off, and the caller's m_bNotify is restored at the end.
void CUniMisDialog::SelectOnly(QTreeWidgetItem* row, bool notify)
{
    const bool before = m_bNotify;
    m_bNotify = notify;
    m_list->clearSelection();
    m_list->setCurrentItem(row);
    row->setSelected(true);
    m_bNotify = false;
    m_list->scrollToItem(row);
    m_bNotify = before;
}

void CUniMisDialog::ShowUnit(QTreeWidgetItem* row)
{
    // A null row clears the edits, sets m_nIDUM to 0 and disables Save and Delete.
    m_nIDUM = row ? row->data(0, Qt::UserRole).toInt() : 0;
    m_sigla->setText(row ? row->text(0) : QString());
    m_descrizione->setText(row ? row->text(1) : QString());
    m_toolbar->setButtonEnabled(kSave, row != nullptr);
    m_toolbar->setButtonEnabled(kDelete, row != nullptr);
}

void CUniMisDialog::OnSelectionChanged(const QList<QTreeWidgetItem*>& deselected,
                                       const QList<QTreeWidgetItem*>& selected)
{
    if (!m_bNotify)
        return;
    // The row that loses the selection is told first, then the one that gains it.
    if (!deselected.isEmpty())
        ShowUnit(nullptr);
    if (!selected.isEmpty())
        ShowUnit(selected.front());
}

void CUniMisDialog::OnInsert()
{
    const QString sigla = m_sigla->text();
    // The symbol is checked before any database work; the description may be empty.
    if (sigla.isEmpty()) {
        ShowMessage(QStringLiteral("The value of the symbol can not be null!"), MsgIcon::Warning, MsgButtons::Ok, this);
        m_sigla->setFocus();
        return;
    }
    const QString descrizione = m_descrizione->text();
    // Refused, the step goes alone: the units written before stay, and it may be tried again.
    const int id = RunStep(m_session, [&] { return articoli::InsertUnit(m_session, sigla, descrizione); },
                           [](int id) { return id > 0; });
    // An id of 0 or less counts as a failed insert.
    if (id <= 0) {
        failed(QStringLiteral("Failed to save unit of measure!"));
        return;
    }
    m_bNotify = false;
    // The list shows at most 5 characters of the symbol and 20 of the description.
    auto* row = new QTreeWidgetItem(m_list, {sigla.left(5), descrizione.left(20)});
    row->setData(0, Qt::UserRole, id);
    // Selected without notification, so the edits keep the text just typed.
    SelectOnly(row, false);
    m_nIDUM = id;
    m_bNotify = true;
    m_toolbar->setButtonEnabled(kSave, true);
    m_toolbar->setButtonEnabled(kDelete, true);
}

void CUniMisDialog::OnSave()
{
    QTreeWidgetItem* row = selectedRow();
    const int id = row ? row->data(0, Qt::UserRole).toInt() : 0;
    // The id comes from the selected row, not from m_nIDUM, so a row with no id is refused as
    // well.
    if (id <= 0) {
        ShowMessage(QStringLiteral("Select the unit of measure to edit!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QString sigla = m_sigla->text();
    if (sigla.isEmpty()) {
        ShowMessage(QStringLiteral("The value of the symbol can not be null!"), MsgIcon::Information, MsgButtons::Ok,
                    this);
        m_sigla->setFocus();
        return;
    }
    const QString descrizione = m_descrizione->text();
    if (!RunStep(m_session, [&] { return articoli::UpdateUnit(m_session, id, sigla, descrizione); })) {
        failed(QStringLiteral("Failed to save unit of measure!"));
        return;
    }
    m_bNotify = false;
    row->setText(0, sigla.left(5));
    // Only the row's text changes; its id and the selection stay as they are.
    row->setText(1, descrizione.left(20));
    m_bNotify = true;
}

void CUniMisDialog::OnDelete()
{
    QTreeWidgetItem* row = selectedRow();
    if (!row)
        return;
    WaitCursor wait;
    const int id = row->data(0, Qt::UserRole).toInt();
    const QString name = row->text(1);
    // Use is checked before the user is asked to confirm, so a unit still in use never reaches the
    // confirmation.
    const Fetched<articoli::UnitUse> use = articoli::CheckUnitUse(m_session, id);
    if (use.failed()) {
        // A use that could not be read is no unit unused.
        if (recorddialogs::CutOffToldByCaller(m_session))
            reject();
        else
            ShowMessage(use.error().text(QStringLiteral("Failed to delete unit of measure!")), MsgIcon::Warning,
                        MsgButtons::Ok, this);
        return;
    }
    // Any result other than None stops here with a message naming where the unit is used.
    switch (*use) {
    case articoli::UnitUse::None:
        break;
    case articoli::UnitUse::Items:
        ShowMessage(QStringLiteral("%1 currently used in items, failed to continue!").arg(name), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    case articoli::UnitUse::MovementRows:
        ShowMessage(QStringLiteral("%1 currently used in stock movements, failed to continue!").arg(name),
                    MsgIcon::Information, MsgButtons::Ok, this);
        return;
    case articoli::UnitUse::OrderRows:
        ShowMessage(QStringLiteral("%1 currently used in orders, failed to continue!").arg(name), MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    if (ShowMessage(QStringLiteral("Permanently delete the unit of measure: %1?").arg(name), MsgIcon::Question,
                    MsgButtons::YesNo, this) != IDYES)
        return;
    if (!RunStep(m_session, [&] { return articoli::DeleteUnit(m_session, id); })) {
        failed(QStringLiteral("Failed to delete unit of measure!"));
        return;
    }
    // The index is taken before the row is removed, so the row above it can be found next.
    const int index = m_list->indexOfTopLevelItem(row);
    m_bNotify = false;
    delete m_list->takeTopLevelItem(index);
    if (m_list->topLevelItemCount() == 0) {
        // The edits keep what they show; nothing is selected to save or delete.
        m_nIDUM = 0;
        m_toolbar->setButtonEnabled(kSave, false);
        m_toolbar->setButtonEnabled(kDelete, false);
        m_bNotify = true;
        return;
    }
    // The row above the deleted one is selected, or the new first row when row 0 was deleted:
    // deleting row 3 selects row 2, and deleting row 0 selects the new row 0.
    QTreeWidgetItem* next = m_list->topLevelItem(std::max(0, index - 1));
    m_nIDUM = next->data(0, Qt::UserRole).toInt();
    // Selected with notifications on, so ShowUnit refills the edits from the new row.
    SelectOnly(next, true);
    m_bNotify = true;
}

void CUniMisDialog::StoreColumnWidths()
{
    Profile::Batch batch;
    // A floor of 20 keeps a column dragged to almost nothing visible the next time.
    Profile::writeInt(keys::List, keys::ColUMis0, std::max(20, m_list->columnWidth(0)));
    Profile::writeInt(keys::List, keys::ColUMis1, std::max(20, m_list->columnWidth(1)));
}
