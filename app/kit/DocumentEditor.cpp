/*
 * A base dialog for document editors. It builds the shared head (number, date and party), the rows
 * grid with its toolbar, the totals labels and the Save, Cancel and Help buttons, and it keeps
 * each control and toolbar button in a map under its id. Toolbar clicks, Ctrl keys and Help all go
 * through runCommand, which looks the handler up in m_commands. The document currency is held as
 * eight separate fields that currency() packs into a snapshot for formatting and parsing.
 * m_bNotify is cleared around the dialog's own selection and text changes so that
 * rowSelectionChanged does not reload the row editor. Before an accepted close, done takes a
 * database lock on the chosen party, and a lost connection closes the editor once.
 */
#include "DocumentEditor.h"
#include "DocumentStore.h"
#include "FitWidth.h"
#include "PrintKit.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReaderSettings.h"
#include "RecordDialogs.h"
#include "SerialReader.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "ValutaDialog.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <utility>

// Nothing is built here. OnInitDialog runs from the first showEvent, after construction has
// finished.
CDocumentEditor::CDocumentEditor(QWidget* parent) : QDialog(parent) {}

CDocumentEditor::~CDocumentEditor()
{
    // This pairs with watchKeys: the application-wide filter is removed only when it was
    // installed.
    if (m_watchingKeys)
        qApp->removeEventFilter(this);
}

DocumentCurrency CDocumentEditor::currency() const
{
    // The snapshot is built afresh on every call. A setCurrency call is therefore seen by the next
    // formatting or parsing call.
    DocumentCurrency c;
    c.simbVal = m_strSimbVal;
    c.decVal = m_nDecVal;
    c.sepDecVal = m_strSepDecVal;
    c.sepMigVal = m_strSepMigVal;
    c.decNum = m_nDecNum;
    c.sepDecNum = m_strSepDecNum;
    c.sepMigNum = m_strSepMigNum;
    c.valCambio = m_fValCambio;
    return c;
}

void CDocumentEditor::setCurrency(const DocumentCurrency& c)
{
    // Only the fields change. Texts already shown keep their old format until the caller writes
    // them again.
    m_strSimbVal = c.simbVal;
    m_nDecVal = c.decVal;
    m_strSepDecVal = c.sepDecVal;
    m_strSepMigVal = c.sepMigVal;
    m_nDecNum = c.decNum;
    m_strSepDecNum = c.sepDecNum;
    m_strSepMigNum = c.sepMigNum;
    m_fValCambio = c.valCambio;
}

void CDocumentEditor::showEvent(QShowEvent* e)
{
    // The flag makes initialisation run once, even though the dialog may be hidden and shown
    // again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

// ---- controls and commands ---------------------------------------------------------------

void CDocumentEditor::setCommandIds(const CommandIds& ids)
{
    // The ids are kept first, because makeRowsGrid and the enable helpers later look the buttons
    // up by m_ids.
    m_ids = ids;
    const std::pair<int, std::function<void()>> commands[] = {
        {ids.insertRow, [this] { OnInsertRow(); }},
        {ids.saveRow, [this] { OnSaveRow(); }},
        {ids.deleteRow, [this] { OnDeleteRow(); }},
        {ids.newParty, [this] { OnNewCliFor(); }},
        {ids.editParty, [this] { OnEditCliFor(); }},
        {ids.findParty, [this] { OnFindCliFor(); }},
        {ids.newProduct, [this] { OnNewArticolo(); }},
        {ids.editProduct, [this] { OnEditArticolo(); }},
        {ids.findProduct, [this] { OnFindArticolo(); }},
        {ids.reader, [this] { OnToggleLettore(); }},
        {ids.currency, [this] { OnValuta(); }},
    };
    // An id of 0 means the editor has no such command, so no handler is bound under 0.
    for (const auto& [id, run] : commands)
        if (id != 0)
            setCommand(id, run);
    // This binds Ctrl+Insert, Ctrl+S and Ctrl+Delete. translateKey checks each with the button's
    // enabled state when onlyWhenEnabled is set.
    addCtrlKey(Qt::Key_Insert, ids.insertRow);
    addCtrlKey(Qt::Key_S, ids.saveRow);
    addCtrlKey(Qt::Key_Delete, ids.deleteRow);
}

QWidget* CDocumentEditor::reg(int id, QWidget* w)
{
    // An unnamed widget gets a name from its id; for example, id 1042 becomes "ctl1042".
    // Registering the same id again replaces the earlier widget in the map.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("ctl%1").arg(id));
    m_controls[id] = w;
    return w;
}

QLineEdit* CDocumentEditor::lineEdit(int id, int maxLength)
{
    // The widget is parented to the dialog, so the dialog deletes it. A maxLength of 0 or less
    // leaves Qt's default.
    auto* e = new QLineEdit(this);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    reg(id, e);
    return e;
}

CDialogToolbar* CDocumentEditor::addToolbar(int number, std::initializer_list<ToolButtonDef> defs, bool parentBackground)
{
    auto* bar = new CDialogToolbar(this, parentBackground);
    // Toolbar numbers share m_controls with the control ids. A number of 0 or less leaves the bar
    // out of the map.
    if (number > 0) {
        bar->setObjectName(QStringLiteral("toolbar%1").arg(number));
        m_controls[number] = bar;
    }
    for (const ToolButtonDef& d : defs)
        m_buttons[d.command] = bar->addButton(d.command, d.image, d.tooltip ? QString::fromUtf8(d.tooltip) : QString(),
                                              d.text ? QString::fromUtf8(d.text) : QString(), d.enabled);
    // A click on any button of the bar runs the command registered under the button's id. A click
    // with no registered command does nothing.
    connect(bar, &CDialogToolbar::command, this, [this](int id) { runCommand(id); });
    return bar;
}

void CDocumentEditor::addButton(CDialogToolButton* b)
{
    // This registers a button built outside addToolbar, so that setButtonEnabled and translateKey
    // can find it.
    m_buttons[b->command()] = b;
}

void CDocumentEditor::setCommand(int id, std::function<void()> run)
{
    m_commands[id] = std::move(run);
}

void CDocumentEditor::runCommand(int id)
{
    // An unknown id, or an empty function, does nothing.
    auto it = m_commands.find(id);
    if (it != m_commands.end() && it->second)
        it->second();
}

void CDocumentEditor::setButtonEnabled(int id, bool on)
{
    if (CDialogToolButton* b = commandButton(id))
        b->setEnabled(on);
}

void CDocumentEditor::addCtrlKey(int key, int command, bool onlyWhenEnabled)
{
    // A later call for the same key replaces the earlier binding.
    m_ctrlKeys[key] = {command, onlyWhenEnabled};
}

QWidget* CDocumentEditor::control(int id) const
{
    // Returns nullptr for an id that was never registered.
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CDialogToolButton* CDocumentEditor::commandButton(int id) const
{
    // Returns nullptr for a command with no button.
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QLineEdit* CDocumentEditor::edit(int id) const
{
    // Returns null when the id is unknown or the widget is not a QLineEdit.
    return qobject_cast<QLineEdit*>(control(id));
}

QComboBox* CDocumentEditor::combo(int id) const
{
    // Returns null when the id is unknown or the widget is not a QComboBox.
    return qobject_cast<QComboBox*>(control(id));
}

// ---- the shared controls ------------------------------------------------------------------

void CDocumentEditor::makePartyControls(int labelId, const QString& label, int codeId, int comboId)
{
    // The label's buddy is the combo, so the label's mnemonic focuses the party list and not the
    // code field.
    m_partyLabel = new QLabel(label, this);
    reg(labelId, m_partyLabel);
    m_codCliFor = lineEdit(codeId, 20);
    m_cmbCliFor = new QComboBox(this);
    reg(comboId, m_cmbCliFor);
    m_partyLabel->setBuddy(m_cmbCliFor);
}

void CDocumentEditor::makeNumberAndDate(int numberId, int dateId, const QString& format)
{
    // The number field takes at most 20 characters. The date format is a Qt display-format string.
    m_numero = lineEdit(numberId, 20);
    m_data = new QDateTimeEdit(this);
    reg(dateId, m_data);
    m_data->setCalendarPopup(true);
    m_data->setDisplayFormat(format);
}

// This lays out two rows. Row 0 holds the number, the date, the currency bar in column 4 and an
// optional widget in column 5. Row 1 holds the party label and code, with the combo spanning up to
// the party bar in the last column. With besideCurrency, last is 5, so the combo spans columns 2–4
// and the bar sits in column 5. Without it, the combo spans columns 2–3 and the bar sits in column
// 4.
QGridLayout* CDocumentEditor::makeHead(const QString& numberLabel, const QString& dateLabel, QWidget* currencyBar,
                                       QWidget* besideCurrency, QWidget* partyBar)
{
    auto* head = new QGridLayout;
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    const int last = besideCurrency ? 5 : 4;
    head->addWidget(label(numberLabel, m_numero), 0, 0);
    head->addWidget(m_numero, 0, 1);
    head->addWidget(label(dateLabel, m_data), 0, 2);
    head->addWidget(m_data, 0, 3);
    head->addWidget(currencyBar, 0, 4);
    if (besideCurrency)
        head->addWidget(besideCurrency, 0, 5);
    head->addWidget(m_partyLabel, 1, 0);
    head->addWidget(m_codCliFor, 1, 1);
    head->addWidget(m_cmbCliFor, 1, 2, 1, last - 2);
    head->addWidget(partyBar, 1, last);
    head->setColumnStretch(3, 1);
    return head;
}

// setUpGrid stores the new grid in m_lstRighe before reg, so the grid is registered and connected
// under gridId. A toolbarNumber of 0 or less makes no rows toolbar and returns null.
QWidget* CDocumentEditor::makeRowsGrid(int gridId, bool clickableHeader, int toolbarNumber)
{
    setUpGrid(new QTreeWidget(this), clickableHeader);
    reg(gridId, m_lstRighe);
    connect(m_lstRighe, &QTreeWidget::itemSelectionChanged, this, [this] { rowSelectionChanged(); });
    if (toolbarNumber <= 0)
        return nullptr;
    QWidget* bar = addToolbar(toolbarNumber, {{m_ids.reader, 10, "&Reader"}, {m_ids.insertRow, 0, "&Insert"},
                                              {m_ids.saveRow, 2, "&Save"}, {m_ids.deleteRow, 1, "&Delete"}});
    // addToolbar has just added the reader button under m_ids.reader, so the lookup finds it.
    // Being checkable lets it show the reader mode.
    commandButton(m_ids.reader)->setCheckable(true);
    return bar;
}

void CDocumentEditor::rowSelectionChanged()
{
    // Selections that the dialog makes itself (inserted, deleted or found rows) run with m_bNotify
    // cleared, so they do not reload the row editor.
    if (m_bNotify)
        RefreshRowEditor();
}

QComboBox* CDocumentEditor::rateCombo(int id, const QStringList& rates)
{
    auto* c = new QComboBox(this);
    reg(id, c);
    c->setEditable(true);
    // With NoInsert, a rate the user types stays as the combo's text and is never added to the
    // list.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(rates);
    return c;
}

QLabel* CDocumentEditor::makePhoto(int id, int side)
{
    auto* photo = new QLabel(this);
    reg(id, photo);
    // The photo is a fixed square of side × side.
    photo->setFixedSize(side, side);
    photo->setFrameShape(QFrame::StyledPanel);
    photo->setAlignment(Qt::AlignCenter);
    return photo;
}

// The labels array must have room for as many pointers as there are ids. They are written in the
// order of ids, and each takes an equal stretch in the row.
QHBoxLayout* CDocumentEditor::makeTotals(QLabel** labels, std::initializer_list<int> ids)
{
    auto* totals = new QHBoxLayout;
    for (int id : ids) {
        auto* l = new QLabel(this);
        l->setAlignment(Qt::AlignCenter);
        reg(id, l);
        totals->addWidget(l, 1);
        *labels++ = l;
    }
    return totals;
}

QDialogButtonBox* CDocumentEditor::makeSaveButtons(int helpId)
{
    auto* buttons = new QDialogButtonBox(this);
    // Save goes through accept to done(Accepted), which holds the party before the dialog can
    // close.
    m_ok = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    reg(helpId, m_help);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDocumentEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDocumentEditor::reject);
    // Help is both a registered control under helpId and the command run under the same id.
    connect(m_help, &QPushButton::clicked, this, [this, helpId] { runCommand(helpId); });
    return buttons;
}

QHBoxLayout* CDocumentEditor::besidePhoto(QGridLayout* rowEditor, QLabel* photo)
{
    // Columns 1 and 3 of the row editor take the spare width. The photo sits at the right, aligned
    // to the top, and does not stretch.
    rowEditor->setColumnStretch(1, 1);
    rowEditor->setColumnStretch(3, 1);
    auto* row = new QHBoxLayout;
    row->addLayout(rowEditor, 1);
    row->addWidget(photo, 0, Qt::AlignTop);
    return row;
}

// This connects the lookups to user signals only. textEdited and activated fire on user input but
// not on setText or setCurrentIndex.
void CDocumentEditor::connectLookups()
{
    // Only the user's own edits run the handlers; the dialog's writes do not.
    connect(m_matricola, &QLineEdit::textEdited, this, [this] { OnEnChangeMatricola(); });
    connect(m_codBarre, &QLineEdit::textEdited, this, [this] { OnEnChangeCodBarre(); });
    connect(m_codCliFor, &QLineEdit::textEdited, this, [this] { OnEnChangeCodCliFor(); });
    connect(m_cmbArticolo, &QComboBox::activated, this, [this] { OnCbnSelendokArticolo(); });
    connect(m_cmbCliFor, &QComboBox::activated, this, [this] { OnCbnSelendokCliFor(); });
}

// ---- opening ------------------------------------------------------------------------------

void CDocumentEditor::chooseFirstEntries()
{
    // The first party is chosen silently, and its handler is then called once explicitly. The
    // default party is therefore set up exactly as if the user had chosen it.
    if (m_cmbCliFor->count() > 0 && m_cmbCliFor->currentIndex() < 0) {
        m_bNotify = false;
        m_cmbCliFor->setCurrentIndex(0);
        m_bNotify = true;
        OnCbnSelendokCliFor();
    }
    // The unit and the product are chosen silently, with no handler run. The tax combo is always
    // set to index 2.
    m_bNotify = false;
    if (m_cmbUnMis->count() > 0 && m_cmbUnMis->currentIndex() < 0)
        m_cmbUnMis->setCurrentIndex(0);
    if (m_cmbArticolo->count() > 0 && m_cmbArticolo->currentIndex() < 0)
        m_cmbArticolo->setCurrentIndex(0);
    m_cmbIva->setCurrentIndex(2);
    m_bNotify = true;
}

void CDocumentEditor::writeQuantityOne()
{
    // The previous state of m_bNotify is restored rather than set to true, so the call may be made
    // inside a block that is already silent.
    const bool notify = m_bNotify;
    m_bNotify = false;
    // The value 1 is passed together with its text in the document's number format.
    m_keptQt.show(1, currency().number(1));
    m_bNotify = notify;
}

std::optional<double> CDocumentEditor::editedQuantity() const
{
    // A kept value takes precedence over the field's text. Otherwise the text is read strictly in
    // the document's number format: text that format cannot read gives nothing, and empty text
    // gives 0.
    if (const std::optional<double> kept = m_keptQt.kept())
        return kept;
    return currency().readQuantity(m_qt->text());
}

void CDocumentEditor::showNumberAndDate()
{
    m_numero->setText(m_strNumero);
    // An invalid stored date leaves the date control as it was.
    if (m_dtData.isValid())
        m_data->setDateTime(m_dtData.toQDateTime());
}

bool CDocumentEditor::refuse(const QString& text, QWidget* field)
{
    ShowMessage(text, MsgIcon::Warning, MsgButtons::Ok, this);
    field->setFocus();
    // This always returns false, so a check can end with return refuse(...), which shows the
    // warning and puts the focus on the field to correct.
    return false;
}

void CDocumentEditor::done(int result)
{
    // Only an accepted close needs the party lock. After a cut-off, reject has already been
    // called, and any close passes straight through.
    if (result == Accepted && !m_cutOff && !holdParty())
        return;
    QDialog::done(result);
}

bool CDocumentEditor::holdParty()
{
    // A receipt's party field is off: it names no party.
    const int id = m_cmbCliFor && !m_cmbCliFor->isEnabled() ? 0 : m_nIDCliFor;
    // There is nothing to hold with no party or no open session, so the save goes ahead.
    if (id <= 0 || !m_session.isOpen())
        return true;
    // Held from here to the end of the caller's transaction, which the save
    // commits: a delete of the party waits for it. One another user deleted
    // meanwhile is told while the editor still holds its rows, for another
    // party to be chosen.
    const Fetched<bool> held = docstore::HoldParty(m_session, id);
    if (held.ok()) {
        // true means the party row is now locked.
        if (*held)
            return true;
        // false means the row no longer exists. The dialog stays open with its rows so that
        // another party can be chosen.
        return refuse(LoadString(IDS_DOC_PARTY_GONE), m_cmbCliFor);
    }
    // If the connection was lost, the editor is already rejected. false stops the accepted close
    // from going on.
    if (closeIfCutOff())
        return false;
    // Any other failure the save meets again, and tells as it always has.
    if (!held.error().passes())
        return true;
    // Another program's lock or a stopped read passes: Save may be pressed again.
    ShowMessage(held.error().text(QStringLiteral("Unable to read the customer or supplier from the database!")),
                MsgIcon::Warning, MsgButtons::Ok, this);
    // false keeps the editor open, and Save may be pressed again.
    return false;
}

void CDocumentEditor::holdShownParty()
{
    // The early lock is taken only on PostgreSQL inside an open transaction, and never after a
    // cut-off.
    if (!m_cmbCliFor || !m_cmbCliFor->isEnabled() || !m_session.isOpen() || !m_session.isTransactionActive()
        || m_session.dialect() != Dialect::PostgreSQL || m_cutOff)
        return;
    const int id = CurrentId(m_cmbCliFor);
    // An already held party is not queried again when the focus moves out more than once. The
    // result of HoldParty is not used here, because holdParty checks again at save.
    if (id <= 0 || docstore::PartyHeld(m_session, id))
        return;
    (void)docstore::HoldParty(m_session, id);
}

bool CDocumentEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the application, so it sees the focus-out of every widget. Only
    // the two party fields are acted on, and the event always continues to its target.
    if (event->type() == QEvent::FocusOut && watched && (watched == m_cmbCliFor || watched == m_codCliFor)) {
        // Settled when the focus moves on to another field of the editor: not
        // between the party's own fields, nor to a popup or a message.
        QWidget* next = QApplication::focusWidget();
        if (next && next != m_cmbCliFor && next != m_codCliFor && isAncestorOf(next))
            holdShownParty();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- a lost connection ---------------------------------------------------------------------

void CDocumentEditor::closeCutOff()
{
    // The exchange makes this run once. A second lost connection shows no second message.
    if (std::exchange(m_cutOff, true))
        return;
    ShowMessage(LoadString(cutOffText()), MsgIcon::Warning, MsgButtons::Ok, this);
    // reject goes through done with Rejected, which passes without the party lock.
    reject();
}

bool CDocumentEditor::closeIfCutOff()
{
    // true means the editor is closed or closing, and the caller must stop. false means the
    // session is still usable.
    if (m_cutOff)
        return true;
    if (!docstore::LostWithConnection(m_session))
        return false;
    closeCutOff();
    return true;
}

void CDocumentEditor::finishInit(bool lockCurrency)
{
    enableListButtons();
    // The reader button shows the mode that startReader read from the profile.
    commandButton(m_ids.reader)->setChecked(m_bReaderMode);
    // An empty quantity field starts at 1, so a row can be inserted at once, and Insert is enabled
    // for it.
    if (m_qt->text().isEmpty()) {
        writeQuantityOne();
        setButtonEnabled(m_ids.insertRow, true);
    }
    // The tax label comes from the company's country in the profile.
    m_ivaLabel->setText(doctax::TaxLabel(Profile::getString(keys::Azienda, keys::Paese)));
    // With a keyboard reader, Enter is taken by the reader, so the Save label names F2.
    if (m_bKeyboardReader)
        m_ok->setText(QStringLiteral("Save (F2)"));
    m_matricola->setPlaceholderText(QStringLiteral("Number"));
    m_codBarre->setPlaceholderText(QStringLiteral("Barcode"));
    if (lockCurrency)
        setButtonEnabled(m_ids.currency, false);
    // Keys are translated before any control sees them.
    watchKeys();
}

// ---- keys ----------------------------------------------------------------------------------

void CDocumentEditor::watchKeys()
{
    // The exchange means the filter is installed once, however often this is called. The
    // destructor removes it.
    if (!std::exchange(m_watchingKeys, true))
        qApp->installEventFilter(this);
}

// Returns true when the key was consumed. The modifiers are masked to Ctrl, Shift and Alt, so
// other flags such as the keypad do not change the match.
bool CDocumentEditor::translateKey(QKeyEvent* key, QWidget* target)
{
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // A keyboard-wedge reader ends every code with Enter, which must not
    // press Save: F2 saves instead. In the barcode field Enter ends the code;
    // the editor says what it does in the others.
    if (m_bKeyboardReader && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        if (target && target == m_codBarre)
            barcodeEnter();
        else if (target)
            fieldEnter(target);
        // Enter is consumed even with no target, so it never reaches the default Save button.
        return true;
    }
    if (mods == Qt::NoModifier && k == Qt::Key_F2) {
        accept();
        return true;
    }
    // Only Ctrl alone matches the table, so Ctrl+Shift+S does nothing here.
    if (mods != Qt::ControlModifier)
        return false;
    auto it = m_ctrlKeys.find(k);
    if (it == m_ctrlKeys.end())
        return false;
    const CDialogToolButton* b = commandButton(it->second.command);
    if (!it->second.onlyWhenEnabled || (b && b->isEnabled()))
        runCommand(it->second.command);
    // A mapped key is consumed even when its command does not run. For example, Ctrl+Delete with
    // Delete disabled and onlyWhenEnabled set runs nothing and still returns true, so the key
    // never reaches the focused control.
    return true;
}

// ---- the document currency ----------------------------------------------------------------

std::optional<CDocumentEditor::CurrencyChoice> CDocumentEditor::askCurrency()
{
    // The dialog starts from the editor's current fields. The choice is returned and not applied:
    // the caller decides whether to call setCurrency and redraw.
    CValutaDialog dlg(this);
    dlg.m_strSimbVal = m_strSimbVal;
    dlg.m_nDecVal = m_nDecVal;
    dlg.m_strSepDecVal = m_strSepDecVal;
    dlg.m_strSepMigVal = m_strSepMigVal;
    dlg.m_nDecNum = m_nDecNum;
    dlg.m_strSepDecNum = m_strSepDecNum;
    dlg.m_strSepMigNum = m_strSepMigNum;
    dlg.m_dValCambio = m_fValCambio;
    // Cancel gives nullopt, and the currency is left unchanged.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    CurrencyChoice choice;
    DocumentCurrency& c = choice.currency;
    c.simbVal = dlg.m_strSimbVal;
    c.decVal = dlg.m_nDecVal;
    c.sepDecVal = dlg.m_strSepDecVal;
    c.sepMigVal = dlg.m_strSepMigVal;
    c.decNum = dlg.m_nDecNum;
    c.sepDecNum = dlg.m_strSepDecNum;
    c.sepMigNum = dlg.m_strSepMigNum;
    c.valCambio = dlg.m_dValCambio;
    // refresh is true for any non-zero value of the dialog's flag.
    choice.refresh = dlg.m_bRefresh != 0;
    return choice;
}

// ---- lists of records ------------------------------------------------------------------------

CIdTextModel* CDocumentEditor::useList(QComboBox* combo, std::vector<IdText> entries)
{
    // The model is parented to the dialog.
    auto* model = new CIdTextModel(this);
    model->setEntries(std::move(entries));
    UseIdTextModel(combo, model);
    // An index of -1 leaves nothing chosen until chooseFirstEntries runs or the user picks an
    // entry.
    combo->setCurrentIndex(-1);
    return model;
}

// The completion after the typed text is selected, so further typing replaces it. For example,
// typing "AB" and finding "ABC12" selects 3 characters from index 2, which is "C12".
void CDocumentEditor::choosePartyByCode(int index, const QString& code, int typedLength)
{
    m_bNotify = false;
    m_cmbCliFor->setCurrentIndex(index);
    m_codCliFor->setText(code);
    m_codCliFor->setSelection(typedLength, int(code.size()) - typedLength);
    m_bNotify = true;
}

std::optional<docstore::PartyMatch> CDocumentEditor::choosePartyByTypedCode()
{
    const QString typed = m_codCliFor->text();
    // Empty text runs no query and leaves the selection as it is.
    if (typed.isEmpty())
        return std::nullopt;
    const Fetched<std::optional<docstore::PartyMatch>> read =
        docstore::FindPartyByCode(m_session, typed, customersListed());
    // A database failure is reported once and gives nullopt, like a missing code, but it also
    // leaves the chosen party in place.
    if (read.failed()) {
        partyReadFailed(read.error());
        return std::nullopt;
    }
    const std::optional<docstore::PartyMatch>& found = *read;
    if (!found)
        return std::nullopt;
    // A party found in the database but missing from the loaded list also gives nullopt, with
    // nothing chosen.
    const int index = m_parties->indexOfId(found->id);
    if (index < 0)
        return std::nullopt;
    // The code found begins with the text typed.
    choosePartyByCode(index, found->codice, int(typed.size()));
    return found;
}

void CDocumentEditor::partyReadFailed(const DbError& why)
{
    // After a lost connection, only the cut-off message is shown.
    if (closeIfCutOff())
        return;
    // Not "no such code": the database failed, and what is chosen stays.
    ShowMessage(why.text(QStringLiteral("Unable to read the customer or supplier from the database!")),
                MsgIcon::Warning, MsgButtons::Ok, this);
}

void CDocumentEditor::OnNewCliFor()
{
    const recorddialogs::CallerTellsCutOff tells;
    // An id of 0 or less counts as not saved.
    const auto saved = recorddialogs::NewParty(this, m_session, customersListed());
    if (!saved || saved->id <= 0) {
        closeIfCutOff();   // its save may have met the lost connection
        return;
    }
    // The new party is appended, chosen and given its code. The partyListed hook then runs.
    listParty(saved->id, saved->ragSoc, saved->codice, false);
    partyListed();
}

void CDocumentEditor::OnEditCliFor()
{
    const int id = CurrentId(m_cmbCliFor);
    if (id <= 0)
        return;
    const recorddialogs::CallerTellsCutOff tells;
    const auto saved = recorddialogs::EditParty(this, m_session, id);
    if (!saved) {
        closeIfCutOff();
        return;
    }
    // replaceCurrent removes the edited entry and appends it again. The renamed party therefore
    // moves to the end of the list and stays chosen.
    listParty(id, saved->ragSoc, saved->codice, true);
    partyListed();
}

void CDocumentEditor::OnFindCliFor()
{
    // The find dialog's kind and its not-found message follow whether customers or suppliers are
    // listed. On success, the selection was made silently, so the handler is called here.
    const bool customers = customersListed();
    if (findInList(m_cmbCliFor, customers ? 7 : 8,
                   customers ? QStringLiteral("Customer not found!") : QStringLiteral("Supplier not found!"),
                   m_partyNotFoundIcon))
        OnCbnSelendokCliFor();
}

void CDocumentEditor::OnNewArticolo()
{
    const recorddialogs::CallerTellsCutOff tells;
    const auto saved = recorddialogs::NewItem(this, m_session, m_strNewCodBarre);
    // An id of 0 or less counts as not saved.
    const bool stored = saved && saved->id > 0;
    // Unless the connection was lost, productDialogClosed runs after both a save and a cancel.
    if (!stored && closeIfCutOff())
        return;
    if (stored)
        listProduct(saved->id, saved->descrizione, false);
    productDialogClosed(stored);
}

void CDocumentEditor::OnEditArticolo()
{
    const int id = CurrentId(m_cmbArticolo);
    if (id < 1)
        return;
    // The item's stored totals are recomputed by the opener after its store.
    const recorddialogs::CallerTellsCutOff tells;
    const auto saved = recorddialogs::EditItem(this, m_session, id);
    if (!saved && closeIfCutOff())
        return;
    if (saved) {
        listProduct(id, saved->descrizione, true);
        // The row texts of the renamed item are updated by the productRenamed hook.
        productRenamed(id, saved->descrizione);
    }
    productDialogClosed(saved.has_value());
}

void CDocumentEditor::OnFindArticolo()
{
    // The selection was made silently, so the product handler is called explicitly.
    if (findInList(m_cmbArticolo, 6, QStringLiteral("Product not found!")))
        OnCbnSelendokArticolo();
}

void CDocumentEditor::listParty(int id, const QString& name, const QString& code, bool replaceCurrent)
{
    m_bNotify = false;
    if (replaceCurrent)
        m_parties->removeRowAt(m_cmbCliFor->currentIndex());
    // append returns the index of the new entry, which becomes the current one without running any
    // handler.
    m_cmbCliFor->setCurrentIndex(m_parties->append({id, name}));
    m_codCliFor->setText(code);
    m_bNotify = true;
    // The list now has at least one entry, so Edit and Find are enabled.
    setButtonEnabled(m_ids.editParty, true);
    setButtonEnabled(m_ids.findParty, true);
}

void CDocumentEditor::listProduct(int id, const QString& description, bool replaceCurrent)
{
    m_bNotify = false;
    if (replaceCurrent)
        m_products->removeRowAt(m_cmbArticolo->currentIndex());
    // As in listParty, a replaced entry moves to the end of the list and stays selected.
    m_cmbArticolo->setCurrentIndex(m_products->append({id, description}));
    m_bNotify = true;
    setButtonEnabled(m_ids.editProduct, true);
    setButtonEnabled(m_ids.findProduct, true);
}

bool CDocumentEditor::findInList(QComboBox* combo, int kind, const QString& notFound, MsgIcon icon)
{
    CTrovaDialog dlg(this);
    dlg.m_nKind = kind;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The search starts at the first row when the dialog's flag is non-zero.
    const int found = FindInCombo(combo, dlg.m_strFirst, dlg.m_bFromFirstRow != 0);
    if (found < 0) {
        ShowMessage(notFound, icon, MsgButtons::Ok, this);
        return false;
    }
    // true is returned only after this silent change, so the caller runs the combo's handler
    // itself.
    m_bNotify = false;
    combo->setCurrentIndex(found);
    m_bNotify = true;
    return true;
}

void CDocumentEditor::enableListButtons()
{
    // A combo that is not built counts as empty, so its buttons are disabled.
    const bool parties = m_cmbCliFor && m_cmbCliFor->count() > 0;
    const bool products = m_cmbArticolo && m_cmbArticolo->count() > 0;
    setButtonEnabled(m_ids.editParty, parties);
    setButtonEnabled(m_ids.findParty, parties);
    setButtonEnabled(m_ids.editProduct, products);
    setButtonEnabled(m_ids.findProduct, products);
}

// ---- the rows grid -------------------------------------------------------------------------

void CDocumentEditor::setUpGrid(QTreeWidget* grid, bool clickableHeader, bool fixedColumns)
{
    // m_lstRighe is set before anything else, because makeRowsGrid registers and connects it right
    // after this call.
    m_lstRighe = grid;
    grid->setRootIsDecorated(false);
    grid->setUniformRowHeights(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAllColumnsShowFocus(true);
    ShowCutTextTips(grid);
    if (!clickableHeader)
        grid->header()->setSectionsClickable(false);
    // With fixed columns, the last column does not stretch, and a minimum section size of 1 keeps
    // small stored widths from being raised.
    if (fixedColumns) {
        grid->header()->setStretchLastSection(false);
        grid->header()->setMinimumSectionSize(1);
    }
}

void CDocumentEditor::setColumnKeys(std::vector<std::pair<const char*, int>> keysAndDefaults)
{
    // The index in this vector is the column: each pair holds the column's profile key and its
    // default width.
    m_columnKeys = std::move(keysAndDefaults);
}

void CDocumentEditor::loadColumnWidths()
{
    for (int c = 0; c < int(m_columnKeys.size()); ++c) {
        const auto& [key, width] = m_columnKeys[size_t(c)];
        // A column with no stored width takes the default paired with its key.
        m_lstRighe->setColumnWidth(c, Profile::getInt(keys::List, key, width));
    }
    // Each grid's first column is the row's description.
    if (!m_columnKeys.empty())
        GiveSpareWidth(m_lstRighe, 0, m_columnKeys.front().first);
}

void CDocumentEditor::saveColumnWidths()
{
    Profile::Batch batch;
    // Each width is stored under the same key that loadColumnWidths reads.
    for (int c = 0; c < int(m_columnKeys.size()); ++c)
        StoreColumnWidth(m_lstRighe, c, m_columnKeys[size_t(c)].first);
}

void CDocumentEditor::setLine(int line, const QStringList& texts, int rowId)
{
    QTreeWidgetItem* item = m_lstRighe->topLevelItem(line);
    // A line at or past the end creates a new item. An existing line is overwritten, and columns
    // beyond texts keep their old text.
    if (!item) {
        item = new QTreeWidgetItem;
        m_lstRighe->insertTopLevelItem(line, item);
    }
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
    // The row's id rides in column 0's UserRole. lineRowId, lineOfRow and selectedRowId read it
    // from there.
    item->setData(0, Qt::UserRole, rowId);
}

int CDocumentEditor::lineRowId(int line) const
{
    const QTreeWidgetItem* item = m_lstRighe->topLevelItem(line);
    // A missing line gives 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int CDocumentEditor::lineOfRow(int rowId) const
{
    // This is a linear scan. -1 means the row is not shown.
    for (int i = 0; i < m_lstRighe->topLevelItemCount(); ++i)
        if (lineRowId(i) == rowId)
            return i;
    return -1;
}

int CDocumentEditor::selectedRowId() const
{
    const QList<QTreeWidgetItem*> sel = m_lstRighe->selectedItems();
    // With SingleSelection, the first selected item is the only one. No selection gives 0.
    return sel.isEmpty() ? 0 : sel.front()->data(0, Qt::UserRole).toInt();
}

void CDocumentEditor::selectLine(int line)
{
    QTreeWidgetItem* item = m_lstRighe->topLevelItem(line);
    if (!item)
        return;
    // Clearing first leaves exactly one selected row, which is also current and scrolled into
    // view.
    m_lstRighe->clearSelection();
    m_lstRighe->setCurrentItem(item);
    item->setSelected(true);
    m_lstRighe->scrollToItem(item);
}

void CDocumentEditor::enableRowButtons(bool insertable, bool selected)
{
    setButtonEnabled(m_ids.insertRow, insertable);
    // Save needs both an insertable state and a selected row. Delete needs only a selected row.
    setButtonEnabled(m_ids.saveRow, insertable && selected);
    setButtonEnabled(m_ids.deleteRow, selected);
}

void CDocumentEditor::showInsertedRow(const QStringList& texts, int rowId)
{
    m_bNotify = false;
    // The row is appended and selected silently, so the row editor is not reloaded from it.
    setLine(m_lstRighe->topLevelItemCount(), texts, rowId);
    setButtonEnabled(m_ids.saveRow, true);
    setButtonEnabled(m_ids.deleteRow, true);
    selectLine(m_lstRighe->topLevelItemCount() - 1);
    m_bNotify = true;
}

void CDocumentEditor::showSavedRow(const QStringList& texts, int rowId)
{
    m_bNotify = false;
    // A row id not shown in the grid changes nothing.
    if (const int line = lineOfRow(rowId); line >= 0)
        setLine(line, texts, rowId);
    m_bNotify = true;
}

bool CDocumentEditor::showDeletedRow(int rowId)
{
    const bool notify = m_bNotify;
    // The caller's m_bNotify state is restored at the end, not forced to true.
    m_bNotify = false;
    if (const int line = lineOfRow(rowId); line >= 0)
        delete m_lstRighe->takeTopLevelItem(line);
    const bool any = m_lstRighe->topLevelItemCount() > 0;
    if (any)
        selectLine(0);
    m_bNotify = notify;
    return any;
}

void CDocumentEditor::writeTotals(QLabel* const* labels, const QStringList& texts)
{
    // labels must hold at least texts.size() entries. Extra labels keep their text.
    for (int i = 0; i < texts.size(); ++i)
        labels[i]->setText(texts[i]);
}

// ---- the barcode reader ------------------------------------------------------------------------

void CDocumentEditor::startReader(const char* modeKey, bool withFlowControl)
{
    // The mode is on only when the stored value is exactly 1.
    m_bReaderMode = Profile::getInt(keys::Settings, modeKey, 0) == 1;
    m_bKeyboardReader = ReaderSettings::load().isKeyboard();
    // A keyboard reader needs no port, and its codes arrive as keys through translateKey.
    if (m_bKeyboardReader)
        return;
    m_readerFlow = withFlowControl;
    m_reader = std::make_unique<CSerialBarcodePoller>(this);
    // While a code is being handled, or another window is modal over the
    // editor, what the reader sends waits in the port.
    m_reader->paused = [this] {
        // paused is checked by the poller. While it holds, codes wait in the port instead of
        // reaching a dialog or a half-handled code.
        QWidget* modal = QApplication::activeModalWidget();
        return m_inReaderCode || (modal && modal != this);
    };
    m_reader->onCode = [this](const QString& code) { readerCode(code); };
    // The frame may hold the same port for its barcode search: borrowed
    // until the editor closes.
    m_bBorrowedFrameReader = SendToMainFrame(WM_BORROW_LETTORE, 1) != 0;
    openReader();
}

void CDocumentEditor::openReader()
{
    ReaderSettings s = ReaderSettings::load();
    // Without flow control requested, the stored flow setting is cleared for this port only.
    if (!m_readerFlow)
        s.flow = 0;
    m_reader->open(s);
}

void CDocumentEditor::stopReader(const char* modeKey)
{
    // The reader mode is written back under the same key startReader read.
    Profile::writeInt(keys::Settings, modeKey, m_bReaderMode ? 1 : 0);
    if (m_reader)
        m_reader->close();
    // The exchange releases a borrow only once, and only when one was taken.
    if (std::exchange(m_bBorrowedFrameReader, false))
        SendToMainFrame(WM_BORROW_LETTORE, 0);
}

bool CDocumentEditor::serialPortOpen() const
{
    return m_reader && m_reader->isOpen();
}

// The reply to the frame's request to use the port. Lending closes an open port and gives 1.
// Taking it back reopens the port with the stored settings and gives 1 only if it opened. Without
// a poller, the reply is 0.
LRESULT CDocumentEditor::lendReader(bool lend)
{
    if (!m_reader)
        return 0;
    if (lend) {
        if (!m_reader->isOpen())
            return 0;
        m_reader->close();
        return 1;
    }
    openReader();
    return serialPortOpen() ? 1 : 0;
}

void CDocumentEditor::toggleReaderMode()
{
    // The button is kept in step with the mode. The message is shown only when the mode is turned
    // on.
    m_bReaderMode = !m_bReaderMode;
    if (CDialogToolButton* b = commandButton(m_ids.reader))
        b->setChecked(m_bReaderMode);
    if (m_bReaderMode)
        ShowMessage(LoadString(IDS_ORD_READER_MODE), MsgIcon::Information, MsgButtons::Ok, this);
}
