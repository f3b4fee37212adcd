/*
 * Edits the shop's promotions: a list of promotions, each tied to an item, above fields for the
 * item and for the promotion's period, kind and active flag. The item is chosen from a list or
 * found by typing its internal code or barcode. ItemListModel holds every item once, with an index
 * from item key to its first row that ties promotion rows to items. ShowOfferta reads a promotion
 * into the fields, and readFields turns them back into an Offerta for Insert and Update. The
 * m_bReady flag, lowered by NotReady while the code itself changes controls, keeps those changes
 * from running the user's handlers. RunPromotions wraps the dialog in one held transaction.
 */
#include "OfferteDialog.h"
#include "ArticoloOpener.h"
#include "Database.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "Format.h"
#include "FotoWnd.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

using offerte::Offerta;

namespace offerte {
// The items of the item list box, held once: a shop's whole item list
// without a widget item per entry.
class ItemListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        // The description is both the shown and the edited text; UserRole gives the item key.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_rows[size_t(index.row())].descrizione;
        if (role == Qt::UserRole)
            return m_rows[size_t(index.row())].id;
        return {};
    }
    // Replaces every row at once and rebuilds the key index inside the reset, so views never see
    // rows without their index.
    void reset(std::vector<ItemEntry> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        index();
        endResetModel();
    }
    void append(const ItemEntry& e)
    {
        // The new row goes at the end. The index changes only when the key is new, so an earlier
        // entry of the same item stays its first.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
        m_rows.push_back(e);
        if (!m_first.contains(e.id))
            m_first.insert(e.id, int(m_rows.size()) - 1);
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        index();   // the rows after it moved up
        endRemoveRows();
    }
    const ItemEntry& at(int row) const { return m_rows[size_t(row)]; }
    int size() const { return int(m_rows.size()); }
    // The first entry of an item, or -1; asked once per promotion row.
    int rowOf(int id) const { return m_first.value(id, -1); }

private:
    // Walks backwards so a lower row overwrites a higher one: a key at rows 2 and 5 leaves 2 in
    // the index.
    void index()
    {
        m_first.clear();
        m_first.reserve(qsizetype(m_rows.size()));
        for (int i = int(m_rows.size()) - 1; i >= 0; --i)
            m_first.insert(m_rows[size_t(i)].id, i);
    }
    std::vector<ItemEntry> m_rows;
    QHash<int, int> m_first;   // item key -> its first entry
};
}

namespace {
constexpr int kColumns = 5;
// The profile keys of the five column widths, in column order.
const char* const kWidthKeys[kColumns] = {keys::ColOff1, keys::ColOff2, keys::ColOff3, keys::ColOff4, keys::ColOff5};
// The item key of a promotion row; Qt::UserRole of the same row holds the promotion's key.
constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kDefaultWidths[kColumns] = {250, 200, 200, 250, 100};

QString defaultDiscountText()
{
    // 0.25 formatted as the discount field shows it. readFields reads discounts as fractions from
    // 0 to 1.
    return FormatNumber(0.25, -1, {}, {}, true);
}

QString promotionGoneText()
{
    return QStringLiteral("The promotion no longer exists: it may have been deleted by another user.");
}

// Writes into controls without the dialog taking it for the user's input.
class NotReady {
public:
    // Saves the flag and lowers it. The destructor restores the saved value rather than true, so
    // when guards are nested (ShowOfferta calling selectItem) the flag stays lowered until the
    // outermost guard ends.
    explicit NotReady(bool& ready) : m_ready(ready), m_was(ready) { m_ready = false; }
    ~NotReady() { m_ready = m_was; }
    NotReady(const NotReady&) = delete;
    NotReady& operator=(const NotReady&) = delete;

private:
    bool& m_ready;
    bool m_was;
};
}

COfferteDialog::COfferteDialog(const Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Promotions Management"));
    // An empty stored port or Keyboard means a keyboard-wedge reader. This decides the Save (F2)
    // label and whether eventFilter swallows Enter.
    const QString port = Profile::getString(keys::Hardware, keys::LettPort);
    m_bKeyboardReader = port.isEmpty() || port == u"Keyboard";

    m_list = new QTreeWidget;
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("Product"), QStringLiteral("Begin"), QStringLiteral("End"),
                             QStringLiteral("Promotion"), QStringLiteral("Active")});
    for (int c = 0; c < kColumns; ++c) {
        const int w = Profile::getInt(keys::List, kWidthKeys[c], kDefaultWidths[c]);
        // A stored width below 20 is raised to 20, so no column is lost to a tiny saved value.
        m_list->setColumnWidth(c, std::max(w, 20));
    }

    m_toolbarOfferte = new CDialogToolbar(this);
    m_toolbarOfferte->addButton(ID_INSERT_OFFERTA, 0, QStringLiteral("Insert Promotion (Ctrl+Ins)"),
                                QStringLiteral("&Insert"), false);
    m_toolbarOfferte->addButton(ID_SAVE_OFFERTA, 2, QStringLiteral("Save Promotion (Ctrl+S)"), QStringLiteral("&Save"),
                                false);
    m_toolbarOfferte->addButton(ID_DELETE_OFFERTA, 1, QStringLiteral("Delete Promotion (Ctrl+Del)"),
                                QStringLiteral("&Delete"), false);
    m_toolbarArticoli = new CDialogToolbar(this);
    m_toolbarArticoli->addButton(ID_NEW_ARTICOLO, 3, QStringLiteral("Insert Product"));
    m_toolbarArticoli->addButton(ID_OPEN_ARTICOLO, 2, QStringLiteral("Open Product"), {}, false);
    m_toolbarArticoli->addButton(ID_FIND_ARTICOLO, 9, QStringLiteral("Search Product"), {}, false);
    // Both toolbars send their command ids to onCommand, which acts only when the matching button
    // is enabled.
    for (CDialogToolbar* bar : {m_toolbarOfferte, m_toolbarArticoli})
        connect(bar, &CDialogToolbar::command, this, &COfferteDialog::onCommand);

    m_items = new offerte::ItemListModel(this);
    m_cbArticoli = new QComboBox;
    // The combo box index equals the model row, so currentIndex is used directly as an entry of
    // m_items.
    m_cbArticoli->setModel(m_items);
    // Measuring every description of a large shop would take seconds.
    m_cbArticoli->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbArticoli->setMinimumContentsLength(25);
    if (auto* view = qobject_cast<QListView*>(m_cbArticoli->view()))
        view->setUniformItemSizes(true);
    m_matricola = NamedLineEdit(this, "Matricola", 30);
    m_codBarre = NamedLineEdit(this, "CodBarre", 30);
    m_wndFoto = new CFotoWnd;
    m_wndFoto->m_bMenu = false;
    m_wndFoto->m_bNoHint = true;
    m_wndFoto->setMinimumSize(120, 120);
    m_begin = new QDateEdit;
    m_end = new QDateEdit;
    for (QDateEdit* d : {m_begin, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));
    }
    m_sempre = new QCheckBox(QStringLiteral("&Always"));
    m_discount = new QRadioButton(QStringLiteral("&Discount"));
    m_sconto = NamedLineEdit(this, "Sconto", 20);
    m_keptSconto.watch(m_sconto);
    m_treXDue = new QRadioButton(QStringLiteral("&3 x 2"));
    m_dueXUno = new QRadioButton(QStringLiteral("&2 x 1"));
    auto* kinds = new QButtonGroup(this);
    // Grouped so that the three kinds exclude one another.
    for (QRadioButton* b : {m_discount, m_treXDue, m_dueXUno})
        kinds->addButton(b);
    m_attivo = new QCheckBox(QStringLiteral("A&ctive"));

    // Ignored while m_bReady is down, that is while the dialog selects rows itself. A user's
    // choice shows the promotion; an empty selection only updates the toolbar.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_bReady)
            return;
        if (QTreeWidgetItem* row = selectedRow())
            showRow(row);
        else
            UpdateToolbar();
    });
    connect(m_cbArticoli, &QComboBox::activated, this, [this] {
        OnSelendokArticolo();
        UpdateToolbar();
    });
    // textEdited fires only on the user's typing, not on setText, so completing a code in
    // OnChangeCode does not start another search.
    connect(m_matricola, &QLineEdit::textEdited, this, [this] { OnChangeCode(false); });
    connect(m_codBarre, &QLineEdit::textEdited, this, [this] { OnChangeCode(true); });
    connect(m_discount, &QRadioButton::clicked, this, &COfferteDialog::OnDiscount);
    connect(m_treXDue, &QRadioButton::clicked, this, &COfferteDialog::OnMultiBuy);
    connect(m_dueXUno, &QRadioButton::clicked, this, &COfferteDialog::OnMultiBuy);
    connect(m_sempre, &QCheckBox::clicked, this, &COfferteDialog::OnSempre);

    // Layout: the list with its toolbar, then the item and the promotion.
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_list, 1);
    main->addWidget(m_toolbarOfferte, 0, Qt::AlignHCenter);
    auto* itemBox = new QGroupBox(QStringLiteral("Product"));
    auto* itemGrid = new QGridLayout(itemBox);
    auto* itemRow = new QHBoxLayout;
    itemRow->addWidget(m_cbArticoli, 1);
    itemRow->addWidget(m_toolbarArticoli);
    itemGrid->addLayout(itemRow, 0, 0, 1, 2);
    auto* codeLabel = new QLabel(QStringLiteral("Internal &code"));
    codeLabel->setBuddy(m_matricola);
    auto* barcodeLabel = new QLabel(QStringLiteral("&Barcode"));
    barcodeLabel->setBuddy(m_codBarre);
    itemGrid->addWidget(codeLabel, 1, 0);
    itemGrid->addWidget(m_matricola, 1, 1);
    itemGrid->addWidget(barcodeLabel, 2, 0);
    itemGrid->addWidget(m_codBarre, 2, 1);
    itemGrid->addWidget(m_wndFoto, 0, 2, 4, 1);
    itemGrid->setColumnStretch(1, 1);

    auto* promoBox = new QGroupBox(QStringLiteral("Promotion"));
    auto* promoGrid = new QGridLayout(promoBox);
    auto* period = new QLabel(QStringLiteral("Pe&riod"));
    period->setBuddy(m_begin);
    promoGrid->addWidget(period, 0, 0);
    promoGrid->addWidget(m_begin, 0, 1);
    promoGrid->addWidget(m_sempre, 0, 2);
    promoGrid->addWidget(m_end, 1, 1);
    promoGrid->addWidget(m_discount, 2, 0);
    promoGrid->addWidget(m_sconto, 2, 1);
    promoGrid->addWidget(m_treXDue, 3, 0);
    promoGrid->addWidget(m_dueXUno, 4, 0);
    promoGrid->addWidget(m_attivo, 4, 2);
    promoGrid->setColumnStretch(1, 1);
    auto* fields = new QHBoxLayout;
    fields->addWidget(itemBox, 1);
    fields->addWidget(promoBox, 1);
    main->addLayout(fields);

    auto* buttons = new QDialogButtonBox;
    // F2 saves when a keyboard-wedge reader is set, since eventFilter swallows Enter for it.
    m_ok = buttons->addButton(m_bKeyboardReader ? QStringLiteral("Save (F2)") : QStringLiteral("Save"),
                              QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &COfferteDialog::OnHelp);
    connect(buttons, &QDialogButtonBox::accepted, this, &COfferteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COfferteDialog::reject);
    main->addWidget(buttons);

    // Each shortcut works anywhere in the window. The toolbar shortcuts pass through onCommand, so
    // a disabled command does nothing.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { onCommand(ID_INSERT_OFFERTA); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { onCommand(ID_SAVE_OFFERTA); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { onCommand(ID_DELETE_OFFERTA); });
    shortcut(QKeySequence(Qt::Key_F2), [this] { m_ok->click(); });
    // The text fields and date pickers take Ctrl+Ins (Copy) and Ctrl+Del for
    // themselves before any shortcut sees them: their key presses come here
    // first (see eventFilter). So does the Enter of a keyboard-wedge reader.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    // The columns' stored widths may add up to more than a small screen holds;
    // the list scrolls instead.
    m_list->setMinimumWidth(400);
    // The width is capped at 940 pixels; the list's minimum of 400 keeps the layout usable when
    // stored widths are large.
    resize(std::min(sizeHint().width(), 940), sizeHint().height());

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // fillList runs only if fillItems succeeded. m_read stays false when either fails, and
    // RunPromotions then shows m_readFailure instead of the dialog.
    m_read = fillItems() && fillList();
    QGuiApplication::restoreOverrideCursor();
}

COfferteDialog::~COfferteDialog() = default;

QAbstractButton* COfferteDialog::commandButton(int id) const
{
    // Looks in the promotions toolbar first, then the items toolbar. An id in neither gives
    // nullptr, which isCommandEnabled treats as off.
    if (QAbstractButton* b = m_toolbarOfferte->button(id))
        return b;
    return m_toolbarArticoli->button(id);
}

bool COfferteDialog::isCommandEnabled(int id) const
{
    const QAbstractButton* b = commandButton(id);
    return b && b->isEnabled();
}

void COfferteDialog::onCommand(int id)
{
    // A shortcut reaches a command as its button would: not while it is off.
    if (!isCommandEnabled(id))
        return;
    switch (id) {
    case ID_INSERT_OFFERTA: OnInsertOfferta(); break;
    case ID_SAVE_OFFERTA: OnSaveOfferta(); break;
    case ID_DELETE_OFFERTA: OnDeleteOfferta(); break;
    case ID_NEW_ARTICOLO: OnNewArticolo(); break;
    case ID_OPEN_ARTICOLO: OnOpenArticolo(); break;
    case ID_FIND_ARTICOLO: OnFindArticolo(); break;
    default: break;
    }
}

void COfferteDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("promotions"), this);
}

bool COfferteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Ctrl counts, so Ctrl+Shift+S and similar combinations pass on.
        if (key->modifiers() == Qt::ControlModifier) {
            // Reaches here only where a control claimed the keys (a shortcut
            // of the dialog would have run otherwise).
            switch (key->key()) {
            case Qt::Key_Insert: onCommand(ID_INSERT_OFFERTA); return true;
            case Qt::Key_S: onCommand(ID_SAVE_OFFERTA); return true;
            case Qt::Key_Delete: onCommand(ID_DELETE_OFFERTA); return true;
            default: break;
            }
        }
        // Set on each key press in the code fields, so the textEdited that follows a Backspace or
        // Delete does not complete the code again and undo the deletion.
        if (watched == m_matricola || watched == m_codBarre)
            m_deleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        // The Enter that ends a code from a keyboard wedge is eaten, so it neither presses Save
        // nor closes the dialog.
        if (m_bKeyboardReader && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Widths are saved on every close, accepted or not, each at least 20.
void COfferteDialog::done(int result)
{
    {
        Profile::Batch batch;   // the profile file written once, not once a width
        for (int c = 0; c < kColumns; ++c)
            Profile::writeInt(keys::List, kWidthKeys[c], std::max(m_list->columnWidth(c), 20));
    }
    QDialog::done(result);
}

bool COfferteDialog::fillItems()
{
    // The guard keeps the combo box reset from reaching OnSelendokArticolo.
    NotReady guard(m_bReady);
    Fetched<std::vector<offerte::ItemEntry>> items = offerte::LoadItems(m_session);
    if (items.failed()) {
        // The failure text is kept for RunPromotions to show; the dialog will not open.
        m_readFailure = items.error().text(QStringLiteral("Unable to read the promotions!"));
        return false;
    }
    m_items->reset(std::move(*items));
    const bool any = m_items->size() > 0;
    // Open and Search need at least one item to act on.
    m_toolbarArticoli->setButtonEnabled(ID_OPEN_ARTICOLO, any);
    m_toolbarArticoli->setButtonEnabled(ID_FIND_ARTICOLO, any);
    // No item is selected until a promotion or the defaults are shown.
    m_cbArticoli->setCurrentIndex(-1);
    return true;
}

bool COfferteDialog::fillList()
{
    const auto unread = [this](const DbError& error) {
        m_readFailure = error.text(QStringLiteral("Unable to read the promotions!"));
        return false;
    };
    {
        NotReady guard(m_bReady);
        const Fetched<std::vector<Offerta>> all = offerte::LoadAll(m_session);
        if (all.failed())
            return unread(all.error());
        // Promotions whose item is not in the item list are left out, since their row would have
        // no description.
        for (const Offerta& o : *all)
            if (m_items->rowOf(o.idArticolo) >= 0)
                addRow(o);
    }
    // The first promotion is shown. One deleted since the list was read is
    // passed over; one that cannot be read keeps the dialog from opening,
    // as a list that cannot be read does.
    while (QTreeWidgetItem* first = m_list->topLevelItem(0)) {
        // The first row is selected before it is read. A promotion that exists shows with its row
        // highlighted; one read as missing is deleted, and the next row becomes first.
        selectRow(first);
        const Fetched<bool> shown = ShowOfferta(first->data(0, Qt::UserRole).toInt());
        if (shown.failed())
            return unread(shown.error());
        if (*shown)
            break;
        NotReady guard(m_bReady);
        // Deleted under the guard so the selection change it causes does not run showRow.
        delete first;
    }
    // With no promotions left, id 0 shows the first item and default values.
    if (m_list->topLevelItemCount() == 0)
        if (const Fetched<bool> shown = ShowOfferta(0); shown.failed())
            return unread(shown.error());
    UpdateToolbar();
    return true;
}

QTreeWidgetItem* COfferteDialog::addRow(const Offerta& o)
{
    // Appended at the end of the list, with the promotion key in UserRole.
    auto* row = new QTreeWidgetItem(m_list);
    row->setData(0, Qt::UserRole, o.id);
    setRowTexts(row, o);
    return row;
}

void COfferteDialog::setRowTexts(QTreeWidgetItem* row, const Offerta& o)
{
    // A promotion whose item is not in the list leaves the row untouched.
    const int entry = m_items->rowOf(o.idArticolo);
    if (entry < 0)
        return;
    const offerte::RowTexts t = offerte::Texts(o);
    row->setData(0, kItemRole, o.idArticolo);
    row->setText(0, m_items->at(entry).descrizione);
    row->setText(1, t.begin);
    row->setText(2, t.end);
    row->setText(3, t.promotion);
    row->setText(4, t.active);
}

QTreeWidgetItem* COfferteDialog::selectedRow() const
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    // The list allows a single selection, so the first selected item is the only one.
    return rows.isEmpty() ? nullptr : rows.first();
}

void COfferteDialog::selectRow(QTreeWidgetItem* row)
{
    // Selecting under the guard does not trigger the selection handler; callers show the promotion
    // themselves.
    NotReady guard(m_bReady);
    m_list->setCurrentItem(row);
    row->setSelected(true);
    m_list->scrollToItem(row);
}

int COfferteDialog::selectedItemId() const
{
    const int row = m_cbArticoli->currentIndex();
    // Gives 0 when nothing is selected or the index lies beyond the model; callers treat only a
    // key above 0 as an item.
    return row >= 0 && row < m_items->size() ? m_items->at(row).id : 0;
}

void COfferteDialog::selectItem(int row)
{
    NotReady guard(m_bReady);
    m_cbArticoli->setCurrentIndex(row);
}

void COfferteDialog::UpdateToolbar()
{
    const bool item = selectedItemId() > 0;
    // Save and Delete act on the selected promotion only once the fields
    // show what was read of it.
    const QTreeWidgetItem* row = selectedRow();
    // If promotion 7 is selected but its read failed, m_shown is 0, so Save and Delete stay off
    // although a row is selected.
    const bool shown = row && m_shown > 0 && row->data(0, Qt::UserRole).toInt() == m_shown;
    m_toolbarOfferte->setButtonEnabled(ID_INSERT_OFFERTA, item);
    m_toolbarOfferte->setButtonEnabled(ID_DELETE_OFFERTA, shown);
    // Save also needs an item, since readFields stores the selected item's key.
    m_toolbarOfferte->setButtonEnabled(ID_SAVE_OFFERTA, item && shown);
}

Fetched<bool> COfferteDialog::showItem(int id)
{
    const Fetched<std::optional<offerte::ItemInfo>> info = offerte::ReadItem(m_session, id);
    // A failed read clears the codes and photo, so the fields never keep those of another item. A
    // missing item returns false and leaves the fields as they are.
    if (info.failed()) {
        clearItem();
        return info.error();
    }
    if (!*info)
        return false;
    NotReady guard(m_bReady);
    m_matricola->setText((*info)->matricola);
    m_codBarre->setText((*info)->codBarre);
    m_wndFoto->SetPhotoBytes((*info)->foto.valueOr({}));
    return true;
}

void COfferteDialog::clearItem()
{
    NotReady guard(m_bReady);
    m_matricola->clear();
    m_codBarre->clear();
    m_wndFoto->SetPhotoBytes({});
}

void COfferteDialog::OnSelendokArticolo()
{
    // Ignored during programmatic selection; the code doing that selection shows the item itself.
    if (!m_bReady)
        return;
    const int id = selectedItemId();
    if (id <= 0)
        return;
    // Another item's codes and photo never stay beside this one.
    if (const Fetched<bool> shown = showItem(id); shown.failed())
        ShowMessage(shown.error().readText(QStringLiteral("the item")), MsgIcon::Warning, MsgButtons::Ok, this);
}

void COfferteDialog::showRow(QTreeWidgetItem* row)
{
    const Fetched<bool> shown = ShowOfferta(row->data(0, Qt::UserRole).toInt());
    // There are three outcomes: the promotion is shown, it was deleted since the list was read, or
    // it could not be read.
    if (shown.ok() && *shown) {
        UpdateToolbar();
        return;
    }
    if (shown.ok()) {
        ShowMessage(promotionGoneText(), MsgIcon::Warning, MsgButtons::Ok, this);
        // The row is removed, and dropRow shows the first remaining one.
        dropRow(row);
        return;
    }
    // Nothing of the promotion shown before may stay to be saved over this one.
    const QString why = shown.error().readText(QStringLiteral("the promotion"));
    // With m_shown at 0, the toolbar keeps Save and Delete off until a promotion is shown again.
    m_shown = 0;
    {
        NotReady guard(m_bReady);
        selectItem(-1);
    }
    clearItem();
    showDefaults();
    UpdateToolbar();
    ShowMessage(why, MsgIcon::Warning, MsgButtons::Ok, this);
}

Fetched<bool> COfferteDialog::ShowOfferta(int id)
{
    // Reset first, so any failure below leaves no promotion counted as shown.
    m_shown = 0;
    if (id > 0) {
        const Fetched<std::optional<Offerta>> read = offerte::Read(m_session, id);
        if (read.failed())
            return read.error();
        if (!*read)
            return false;
        const Offerta* o = &**read;
        // rowOf gives -1 for an item not in the list, which clears the combo box. selectedItemId
        // is then 0 and the item fields are not read.
        selectItem(m_items->rowOf(o->idArticolo));
        if (const int item = selectedItemId(); item > 0)
            if (const Fetched<bool> shown = showItem(item); shown.failed())
                return shown.error();
        // Set only after the item was read, so a failed item read leaves the promotion counted as
        // unshown.
        m_shown = id;
        NotReady guard(m_bReady);
        m_sempre->setChecked(o->sempre);
        m_begin->setEnabled(!o->sempre);
        m_end->setEnabled(!o->sempre);
        if (!o->sempre) {
            // A null stored date leaves the picker on the date it showed before.
            if (!o->dataInit.isNull())
                m_begin->setDate(o->dataInit.date());
            if (!o->dataEnd.isNull())
                m_end->setDate(o->dataEnd.date());
        }
        if (o->sconto) {
            m_discount->setChecked(true);
            m_sconto->setEnabled(true);
            // Gives the field both the stored value and its formatted text; readFields takes the
            // kept value whole rather than reading the rounded text.
            m_keptSconto.show(*o->sconto, FormatNumber(*o->sconto, -1, {}, {}, true));
        } else {
            (o->dueXUno && !o->treXDue ? m_dueXUno : m_treXDue)->setChecked(true);
            // Nothing of the promotion shown before may stay to be saved for
            // this one: "Discount" proposes its own.
            m_keptSconto.showText(QString());
            m_sconto->setEnabled(false);
        }
        m_attivo->setChecked(o->attivo);
        return true;
    }
    // With an id of 0 or less and items present, the first item is selected and shown; with no
    // items, only the defaults are shown.
    if (m_items->size() > 0) {
        selectItem(0);
        if (const Fetched<bool> shown = showItem(selectedItemId()); shown.failed())
            return shown.error();
    }
    showDefaults();
    return true;
}

// Shows the values of a new promotion: the default discount, dated rather than Always, and active.
void COfferteDialog::showDefaults()
{
    NotReady guard(m_bReady);
    m_discount->setChecked(true);
    m_keptSconto.showText(defaultDiscountText());
    m_sconto->setEnabled(true);
    m_sempre->setChecked(false);
    m_begin->setEnabled(true);
    m_end->setEnabled(true);
    m_attivo->setChecked(true);
    // The default period runs 15 days from today: a begin date of the 1st gives an end date of the
    // 16th.
    const QDate today = QDate::currentDate();
    m_begin->setDate(today);
    m_end->setDate(today.addDays(15));
}

void COfferteDialog::OnDiscount()
{
    if (!m_bReady)
        return;
    // Choosing Discount again refills an empty field with the default, so there is a value to
    // save.
    if (m_sconto->text().isEmpty())
        m_sconto->setText(defaultDiscountText());
    m_sconto->setEnabled(true);
    m_sconto->setFocus();
    m_sconto->selectAll();
}

void COfferteDialog::OnMultiBuy()
{
    // 3 x 2 and 2 x 1 take no discount value, so the field is disabled; its text stays.
    if (m_bReady)
        m_sconto->setEnabled(false);
}

void COfferteDialog::OnSempre()
{
    if (!m_bReady)
        return;
    // With Always checked both dates are disabled, and readFields then stores null dates.
    m_begin->setEnabled(!m_sempre->isChecked());
    m_end->setEnabled(!m_sempre->isChecked());
}

void COfferteDialog::OnChangeCode(bool barcode)
{
    QLineEdit* edit = barcode ? m_codBarre : m_matricola;
    QLineEdit* other = barcode ? m_matricola : m_codBarre;
    // Skipped when the user was deleting, so an erased completed tail is not filled in again at
    // once.
    if (!m_bReady || m_deleting)
        return;
    const QString typed = edit->text();
    if (typed.isEmpty())
        return;
    // Searches by prefix in the barcode or the internal code, as barcode chooses.
    const Fetched<std::optional<offerte::ItemMatch>> found = offerte::FindByPrefix(m_session, barcode, typed);
    if (found.failed()) {
        // No item found is not what this is: said beside the field, the typing goes on.
        ShowBalloonTip(edit, QStringLiteral("Product"), found.error().readText(QStringLiteral("the items' codes")),
                       MsgIcon::Warning);
    } else if (const std::optional<offerte::ItemMatch>& match = *found; match && match->id > 0) {
        const int entry = m_items->rowOf(match->id);
        // A match whose item is not in the list changes nothing in the fields.
        if (entry >= 0) {
            selectItem(entry);
            NotReady guard(m_bReady);
            const std::optional<QString>& otherText = barcode ? match->matricola : match->codBarre;
            other->setText(otherText ? *otherText : QString());
            if (const std::optional<QString>& whole = barcode ? match->codBarre : match->matricola) {
                edit->setText(*whole);
                // Completes the field and selects the added tail. Typing "12" that matches "12345"
                // selects 3 characters from position 2, so the next key replaces them.
                edit->setSelection(int(typed.size()), int(whole->size() - typed.size()));
            }
            // Never another item's photo beside this one.
            const Fetched<std::optional<offerte::ItemInfo>> info = offerte::ReadItem(m_session, match->id);
            // The photo is cleared on a failed or empty read, so no previous photo remains beside
            // this item.
            m_wndFoto->SetPhotoBytes(info.ok() && *info ? (*info)->foto.valueOr({}) : QByteArray());
            if (info.failed())
                ShowBalloonTip(edit, QStringLiteral("Product"),
                               info.error().readText(QStringLiteral("the item's photo")), MsgIcon::Warning);
        }
    }
    if (barcode)
        UpdateToolbar();
}

bool COfferteDialog::readFields(Offerta& o)
{
    o.idArticolo = selectedItemId();
    o.sempre = m_sempre->isChecked();
    if (o.sempre) {
        o.dataInit = DateTime::null();
        o.dataEnd = DateTime::null();
    } else {
        // Period gives nothing when it refuses the dates; the message then asks for a begin date
        // earlier than the end date.
        const auto period = offerte::Period(m_begin->date(), m_end->date());
        if (!period) {
            ShowMessage(QStringLiteral("Initial date must be earlier than final one!"), MsgIcon::Information,
                        MsgButtons::Ok, this);
            m_end->setFocus();
            return false;
        }
        o.dataInit = period->first;
        o.dataEnd = period->second;
    }
    o.attivo = m_attivo->isChecked();
    o.treXDue = m_treXDue->isChecked();
    o.dueXUno = m_dueXUno->isChecked();
    // Cleared first so that a multi-buy promotion is saved with no discount.
    o.sconto.reset();
    if (m_discount->isChecked()) {
        // A discount must be stated: an empty one would be no promotion at all.
        // Not edited by the user, the stored discount is taken whole, not its rounded text.
        const QString text = m_sconto->text().trimmed();
        std::optional<double> value = m_keptSconto.kept();
        if (!value && !text.isEmpty())
            value = ReadNumber(text, true);
        // Only values from 0 to 1 are accepted, which the message presents as a percentage from 0
        // to 100. An empty field gets the enter-a-discount message, and any other refused value
        // gets the range message.
        if (!value || *value < 0 || *value > 1)
            return RefuseField(m_sconto, QStringLiteral("Error in Discount"),
                               text.isEmpty() ? QStringLiteral("Enter the discount of the promotion!")
                                              : QStringLiteral("The discount must be a percentage from 0 to 100!"));
        o.sconto = *value;
        // A discount excludes the multi-buy kinds, whatever their buttons show.
        o.treXDue = o.dueXUno = false;
    }
    return true;
}

void COfferteDialog::OnInsertOfferta()
{
    if (selectedItemId() <= 0)
        return;
    Offerta o;
    if (!readFields(o))
        return;
    // Insert returns the new key, or 0 or less on failure.
    o.id = offerte::Insert(m_session, o);
    if (o.id <= 0) {
        ShowMessage(DatabaseFailureText(QStringLiteral("Unable to enter the promotion!")), MsgIcon::Warning, MsgButtons::Ok, this);
        UpdateToolbar();
        return;
    }
    // The new row goes to the end of the list and is selected under the guard.
    selectRow(addRow(o));
    m_shown = o.id;   // the fields hold what was stored
    UpdateToolbar();
}

void COfferteDialog::OnSaveOfferta()
{
    QTreeWidgetItem* row = selectedRow();
    const int id = row ? row->data(0, Qt::UserRole).toInt() : 0;
    if (selectedItemId() <= 0 || id <= 0)
        return;
    const QString failed = QStringLiteral("Unable to insert the promotion!");
    // Deleted by another user meanwhile: said once, and its row goes.
    const auto gone = [&] {
        ShowMessage(promotionGoneText(), MsgIcon::Warning, MsgButtons::Ok, this);
        dropRow(row);
    };
    // Read again first, so a promotion deleted by another user is reported as gone rather than as
    // a failed save.
    const Fetched<std::optional<Offerta>> stored = offerte::Read(m_session, id);
    if (stored.failed()) {
        ShowMessage(stored.error().text(failed), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (!*stored) {
        gone();
        return;
    }
    Offerta o;
    o.id = id;
    if (!readFields(o))
        return;
    // A refused save leaves the fields as the user set them, to save again.
    switch (offerte::Update(m_session, o)) {
    case offerte::Updated::Done: break;
    case offerte::Updated::Missing: gone(); return;
    case offerte::Updated::Failed:
        ShowMessage(DatabaseFailureText(failed), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // The row shows the new values only after a successful update.
    setRowTexts(row, o);
    UpdateToolbar();
}

void COfferteDialog::OnDeleteOfferta()
{
    QTreeWidgetItem* row = selectedRow();
    const int id = row ? row->data(0, Qt::UserRole).toInt() : 0;
    // Keys start at 1, so no row, or a row without a key, does nothing.
    if (id < 1)
        return;
    if (!offerte::Delete(m_session, id)) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_DELETE_ROW)), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    dropRow(row);
}

void COfferteDialog::dropRow(QTreeWidgetItem* row)
{
    {
        NotReady guard(m_bReady);
        // Deleted under the guard; the selection change it causes does not show another row here.
        delete row;
    }
    if (m_list->topLevelItemCount() == 0) {
        ShowOfferta(0);
        // With the last row gone there is nothing left to save or delete.
        UpdateToolbar();
    } else {
        QTreeWidgetItem* first = m_list->topLevelItem(0);
        selectRow(first);
        // showRow may find the new first promotion gone too and call dropRow again, removing rows
        // until one shows or none is left.
        showRow(first);
    }
}

void COfferteDialog::addItemEntry(int id, const QString& descrizione)
{
    NotReady guard(m_bReady);
    // The entry goes to the end and becomes the selection, at index size minus one.
    m_items->append({id, descrizione});
    m_cbArticoli->setCurrentIndex(m_items->size() - 1);
    m_toolbarArticoli->setButtonEnabled(ID_OPEN_ARTICOLO, true);
    m_toolbarArticoli->setButtonEnabled(ID_FIND_ARTICOLO, true);
}

void COfferteDialog::OnNewArticolo()
{
    const std::optional<recorddialogs::ItemSaved> saved = articoli::NewItemFromDialog(this, m_session, {});
    if (!saved)
        return;
    addItemEntry(saved->id, saved->descrizione);
    OnSelendokArticolo();
}

void COfferteDialog::OnOpenArticolo()
{
    // The index is taken before the edit dialog runs, because removeAt needs the entry that was
    // selected.
    const int entry = m_cbArticoli->currentIndex();
    const int id = selectedItemId();
    if (id < 1)
        return;
    const std::optional<recorddialogs::ItemSaved> saved = articoli::EditItemFromDialog(this, m_session, id);
    if (!saved)
        return;
    {
        NotReady guard(m_bReady);
        // The entry is removed and added again at the end with the saved description, so the combo
        // box shows the new text.
        m_items->removeAt(entry);
    }
    addItemEntry(saved->id, saved->descrizione);
    // The rows of the item's promotions show its new description.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->data(0, kItemRole).toInt() == saved->id)
            row->setText(0, saved->descrizione);
    }
    OnSelendokArticolo();
}

void COfferteDialog::OnFindArticolo()
{
    CTrovaDialog find(this);
    find.m_nKind = 6;
    if (find.exec() != QDialog::Accepted)
        return;
    const QString text = find.m_strFirst.toLower();
    int found = -1;
    const int count = m_items->size();
    if (!text.isEmpty() && count > 0) {
        // The search starts after the current item unless asked to start from the first row, and
        // it wraps around. With 10 items and item 8 selected, entries 9, 0, 1 and so on are each
        // tried once.
        const int start = find.m_bFromFirstRow || m_cbArticoli->currentIndex() < 0 ? 0 : m_cbArticoli->currentIndex() + 1;
        for (int n = 0; n < count && found < 0; ++n) {
            const int i = (start + n) % count;
            // A prefix match without regard to case.
            if (m_items->at(i).descrizione.startsWith(text, Qt::CaseInsensitive))
                found = i;
        }
    }
    if (found < 0) {
        ShowMessage(QStringLiteral("Product not found!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    selectItem(found);
    OnSelendokArticolo();
}

bool RunPromotions(QWidget* parent, const Session& session)
{
    Session s = session;
    // Every insert, save and delete made in the dialog stays inside this transaction until the
    // dialog ends.
    TransactionGuard transaction(s, TransactionKind::Held);
    if (!transaction.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_UNABLE_START_TRANSACTION)), MsgIcon::Information, MsgButtons::Ok, parent);
        return false;
    }
    COfferteDialog dlg(s, parent);
    // Promotions that could not be read are not shown as if there were none.
    if (!dlg.isRead()) {
        ShowMessage(dlg.readFailure(), MsgIcon::Warning, MsgButtons::Ok, parent);
        // A dialog that could not read the promotions is never shown, and the transaction is
        // aborted.
        transaction.abort();
        return false;
    }
    if (dlg.exec() != QDialog::Accepted) {
        // Cancel discards every change made in the dialog, including inserted and deleted
        // promotions.
        transaction.abort();
        return false;
    }
    // Save commits all changes together; a failed commit is reported and returns false.
    if (!transaction.commit()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_SAVE_TRANSACTION)), MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    }
    return true;
}
