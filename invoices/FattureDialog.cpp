/*
 * Edits one invoice, sale or purchase by m_nTipo: its head fields, its party, its rows through a
 * row editor, and the totals. The constructor builds the widgets and wires the signals, and
 * OnInitDialog fills them from the member fields, makes the toolbars and loads an InvoiceDocument
 * when the caller has not. After that every row, currency and import change goes through m_doc,
 * and the list and totals are redrawn from it. m_bNotify is turned off around each change made in
 * code, so selection and code handlers only act on the user's own moves. m_partyEntries matches
 * the party combo index for index, and m_partiesUnread holds the parties listed without their bank
 * and IBAN read. On accept, DoDataExchange copies the fields back into the members, but only after
 * every check has passed.
 */
#include "FattureDialog.h"
#include "RowLimits.h"
#include "IdTextModel.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "DocumentStore.h"
#include "Format.h"
#include "MessageBox.h"
#include "PrintKit.h"
#include "RecordDialogs.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "ValutaDialog.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

using namespace invoice;

namespace {
// Columns of the rows list: SetLineTexts fills them with the description followed by the first
// kColumns - 1 amount texts.
constexpr int kColumns = 6;

// The ids shared by the toolbars, the Ctrl key filter and setCommand and setCommandIds.
enum Command : int {
    ID_INSERT_ROW = 2924, ID_DELETE_ROW = 2925, ID_SAVE_ROW = 2926, ID_IMPORT = 2927,
    ID_NEW_CLIFOR = 2928, ID_EDIT_CLIFOR = 2929, ID_FIND_CLIFOR = 2930, ID_VALUTA = 2931,
};

// The tax word of the company's country, as the editor's label and totals show it.
QString companyCountry()
{
    // Read from the company settings at each call, not kept here, both for the editor's tax label
    // and for the totals.
    return Profile::getString(keys::Azienda, keys::Paese);
}

// The label's mnemonic (the character after &) moves the focus to the buddy field.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}
}

// Builds the widgets and the layouts and wires the signals; the fields get their values and the
// toolbars their buttons only in OnInitDialog.
CFattureDialog::CFattureDialog(QWidget* parent) : CDocumentEditor(parent)
{
    setWindowTitle(QStringLiteral("Invoice Management"));

    m_numero = NamedLineEdit(this, "edit1061", 20);
    reg(1061, m_numero);
    SetUpperCase(m_numero);
    m_data = new QDateEdit(this);
    m_data->setObjectName(QStringLiteral("date1060"));
    reg(1060, m_data);
    m_data->setCalendarPopup(true);
    // Shows the weekday and the month by name; the time of day stays in m_dtData and is joined
    // back to the date in DoDataExchange.
    m_data->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));

    m_partyLabel = new QLabel(this);
    m_partyLabel->setObjectName(QStringLiteral("label1053"));
    reg(1053, m_partyLabel);
    m_codCliFor = NamedLineEdit(this, "edit1064", 20);
    reg(1064, m_codCliFor);
    SetUpperCase(m_codCliFor);
    m_cmbCliFor = new QComboBox(this);
    m_cmbCliFor->setObjectName(QStringLiteral("combo1059"));
    reg(1059, m_cmbCliFor);
    m_cmbCliFor->setMinimumContentsLength(30);
    // The party label's mnemonic goes to the combo, not to the code field before it.
    m_partyLabel->setBuddy(m_cmbCliFor);

    m_banca = NamedLineEdit(this, "edit1066", 200);
    reg(1066, m_banca);
    m_iban = NamedLineEdit(this, "edit1067", 50);
    reg(1067, m_iban);
    SetUpperCase(m_iban);
    m_condPag = new QComboBox(this);
    m_condPag->setObjectName(QStringLiteral("combo1069"));
    reg(1069, m_condPag);
    // Editable, so that any terms can be typed. NoInsert keeps typed text out of the item list,
    // and the 30-character limit matches what DoDataExchange accepts.
    m_condPag->setEditable(true);
    m_condPag->setInsertPolicy(QComboBox::NoInsert);
    m_condPag->addItems({QStringLiteral("Bank Transfer"), QStringLiteral("Cheque"), QStringLiteral("Cash on Delivery"),
                         QStringLiteral("Direct Debit"), QStringLiteral("Cash with Order")});
    m_condPag->lineEdit()->setMaxLength(30);
    m_titolo = NamedLineEdit(this, "edit1068", 30);
    reg(1068, m_titolo);
    SetUpperCase(m_titolo);

    auto* head = new QGridLayout;
    head->addWidget(buddyLabel(QStringLiteral("&Number"), m_numero, this), 0, 0);
    head->addWidget(m_numero, 0, 1);
    head->addWidget(buddyLabel(QStringLiteral("&Date"), m_data, this), 0, 2);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_data, 1);
    // An empty slot beside the date, which CreateToolbars fills with the currency toolbar.
    m_valutaBarPlace = new QHBoxLayout;
    dateRow->addLayout(m_valutaBarPlace);
    head->addLayout(dateRow, 0, 3);
    head->addWidget(m_partyLabel, 1, 0);
    auto* partyRow = new QHBoxLayout;
    partyRow->addWidget(m_codCliFor);
    partyRow->addWidget(m_cmbCliFor, 1);
    // The slot for the customer or supplier toolbar, filled in CreateToolbars.
    m_partyBarPlace = new QHBoxLayout;
    partyRow->addLayout(m_partyBarPlace);
    head->addLayout(partyRow, 1, 1, 1, 3);
    head->addWidget(buddyLabel(QStringLiteral("&Bank"), m_banca, this), 2, 0);
    head->addWidget(m_banca, 2, 1);
    head->addWidget(buddyLabel(QStringLiteral("IB&AN"), m_iban, this), 2, 2);
    head->addWidget(m_iban, 2, 3);
    head->addWidget(buddyLabel(QStringLiteral("Terms Pa&y."), m_condPag, this), 3, 0);
    head->addWidget(m_condPag, 3, 1);
    head->addWidget(buddyLabel(QStringLiteral("Title"), m_titolo, this), 3, 2);
    head->addWidget(m_titolo, 3, 3);

    setUpGrid(new QTreeWidget(this), false, false);
    m_lstRighe->setObjectName(QStringLiteral("list1054"));
    reg(1054, m_lstRighe);
    m_lstRighe->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Price"), QStringLiteral("Tax"),
                                QStringLiteral("Other Tax"), QStringLiteral("Total Tax"), QStringLiteral("Total")});

    m_descrizione = NamedLineEdit(this, "edit1056", 100);
    reg(1056, m_descrizione);
    m_prezzo = NamedLineEdit(this, "edit1057");
    reg(1057, m_prezzo);
    // Pairs the price field with the stored value that showLineValues puts behind its rounded
    // text; editorText hands that value on, and OnValuta forgets it.
    m_keptPrice.watch(m_prezzo);
    m_taxWord = new QLabel(this);
    m_taxWord->setObjectName(QStringLiteral("label32917"));
    reg(32917, m_taxWord);
    // Tax and other tax offer the same list of rates.
    m_iva = rateCombo(1058, kVatRates);
    m_iva->setObjectName(QStringLiteral("combo1058"));
    m_keptIva.watch(m_iva);
    m_taxWord->setBuddy(m_iva);
    m_inps = rateCombo(1062, kVatRates);
    m_inps->setObjectName(QStringLiteral("combo1062"));
    m_keptInps.watch(m_inps);
    m_notes = NamedLineEdit(this, "edit1065", 100);
    reg(1065, m_notes);
    auto* editor = new QGridLayout;
    editor->addWidget(buddyLabel(QStringLiteral("D&escription"), m_descrizione, this), 0, 0);
    editor->addWidget(m_descrizione, 0, 1, 1, 5);
    editor->addWidget(buddyLabel(QStringLiteral("P&rice"), m_prezzo, this), 1, 0);
    editor->addWidget(m_prezzo, 1, 1);
    editor->addWidget(m_taxWord, 1, 2);
    editor->addWidget(m_iva, 1, 3);
    editor->addWidget(buddyLabel(QStringLiteral("&Other Tax"), m_inps, this), 1, 4);
    editor->addWidget(m_inps, 1, 5);
    editor->addWidget(buddyLabel(QStringLiteral("Notes"), m_notes, this), 2, 0);
    editor->addWidget(m_notes, 2, 1, 1, 5);
    // Only the field columns stretch, and the label columns keep their own width.
    for (int c : {1, 3, 5})
        editor->setColumnStretch(c, 1);

    m_taxable = new QLabel(this);
    m_taxable->setObjectName(QStringLiteral("label1010"));
    reg(1010, m_taxable);
    m_tax = new QLabel(this);
    m_tax->setObjectName(QStringLiteral("label1011"));
    reg(1011, m_tax);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("label1012"));
    reg(1012, m_total);
    auto* totals = new QHBoxLayout;
    // The totals can be selected with the mouse for copying, and they are right-aligned like
    // amounts.
    for (QLabel* l : {m_taxable, m_tax, m_total}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        totals->addWidget(l, 1);
    }

    m_stampa = new QCheckBox(QStringLiteral("Print &Invoice"), this);
    m_stampa->setObjectName(QStringLiteral("check1132"));
    reg(1132, m_stampa);
    m_help = new QPushButton(QStringLiteral("&Help"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    // Save is the default button, so Enter in a field that does not use the key itself accepts the
    // dialog.
    m_save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stampa);
    buttons->addStretch(1);
    buttons->addWidget(m_help);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);

    // The toolbars are made at set-up, once the kind of invoice is known.
    m_rowBarPlace = new QHBoxLayout;
    // Two stretches, so that the row toolbar, which CreateToolbars inserts at index 1, sits
    // centred between them.
    m_rowBarPlace->addStretch(1);
    m_rowBarPlace->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_lstRighe, 1);
    layout->addLayout(m_rowBarPlace);
    layout->addLayout(editor);
    layout->addLayout(totals);
    layout->addLayout(buttons);
    resize(820, 640);

    // Save goes through the overridden accept, which checks the connection and the fields before
    // the dialog closes.
    connect(m_save, &QPushButton::clicked, this, &CFattureDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CFattureDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { OpenHelpPage(QStringLiteral("invoices"), this); });
    // activated fires only on a user's choice, never on setCurrentIndex, so choices made in code
    // never read the party again.
    connect(m_cmbCliFor, qOverload<int>(&QComboBox::activated), this, [this] { OnCbnSelendokCliFor(); });
    // textEdited skips setText, so only typing starts the code search in OnCodeEdited.
    connect(m_codCliFor, &QLineEdit::textEdited, this, &CFattureDialog::OnCodeEdited);
    // Only the description and the price decide the row buttons while the user types.
    connect(m_descrizione, &QLineEdit::textChanged, this, &CFattureDialog::UpdateRowButtons);
    connect(m_prezzo, &QLineEdit::textChanged, this, &CFattureDialog::UpdateRowButtons);
    // A selection made with m_bNotify off, while filling or inserting, leaves the row editor as it
    // is; the buttons follow every selection.
    connect(m_lstRighe, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_bNotify)
            RefreshRowEditor();
        UpdateRowButtons();
    });
    // The filter records whether the last key on the code field was Backspace or Delete, for
    // OnCodeEdited.
    m_codCliFor->installEventFilter(this);
    // The editor's keys come before the edits' own (Ctrl+Insert copies, Ctrl+Delete deletes a word).
    watchKeys();
    setCommandIds({ID_INSERT_ROW, ID_SAVE_ROW, ID_DELETE_ROW, ID_NEW_CLIFOR, ID_EDIT_CLIFOR, ID_FIND_CLIFOR});
    setCommand(ID_IMPORT, [this] { OnImportaMovimenti(); });
    setCommand(ID_VALUTA, [this] { OnValuta(); });
    // Settings keys and default widths of the six list columns; loadColumnWidths reads them in
    // OnInitDialog and saveColumnWidths in the destructor.
    setColumnKeys({{"ColFattX1", 150}, {"ColFattX2", 100}, {"ColFattX3", 100},
                   {"ColFattX4", 100}, {"ColFattX5", 100}, {"ColFattX6", 100}});
}

CFattureDialog::~CFattureDialog()
{
    // Saved only when m_initialised is set, so that widths are written only for a dialog that was
    // set up.
    if (m_initialised)
        saveColumnWidths();
}

// Makes the row, party and currency toolbars. The party tooltips and the Import button depend on
// m_nTipo, so this runs from OnInitDialog once the kind of invoice is set.
void CFattureDialog::CreateToolbars()
{
    CDialogToolbar* rows = addToolbar(100, {{ID_INSERT_ROW, 0, "&Insert", "Insert Row (Ctrl+Ins)", false},
                                            {ID_SAVE_ROW, 2, "&Save", "Save Row (Ctrl+S)", false},
                                            {ID_DELETE_ROW, 1, "&Delete", "Delete Row (Ctrl+Del)", false}});
    if (m_nTipo == Sale) {
        // Only sale invoices get the Import Movements button, and OnImportaMovimenti also returns
        // at once for any other kind.
        addButton(rows->addButton(ID_IMPORT, 3, QStringLiteral("Import Movements"), QStringLiteral("&Acquire"), false));
        m_partyBarPlace->addWidget(addToolbar(101, {{ID_NEW_CLIFOR, 3, nullptr, "Insert Customer"},
                                                    {ID_EDIT_CLIFOR, 2, nullptr, "Update Customer", false},
                                                    {ID_FIND_CLIFOR, 9, nullptr, "Find Customer", false}}));
    } else {
        m_partyBarPlace->addWidget(addToolbar(101, {{ID_NEW_CLIFOR, 3, nullptr, "Insert Supplier"},
                                                    {ID_EDIT_CLIFOR, 2, nullptr, "Update Supplier", false},
                                                    {ID_FIND_CLIFOR, 9, nullptr, "Find Supplier", false}}));
    }
    // Index 1 puts the row toolbar between the two stretches made in the constructor.
    m_rowBarPlace->insertWidget(1, rows);
    m_valutaBarPlace->addWidget(addToolbar(102, {{ID_VALUTA, 14, nullptr, "Currency"}}));
}

// Makes a new document over the caller's rows, or over the dialog's own empty m_noRows when
// m_pRighe is null, and gives it the currency before it loads. m_loaded records the outcome, so
// OnInitDialog does not load a second time.
Fetched<int> CFattureDialog::Load()
{
    m_doc = std::make_unique<InvoiceDocument>(m_session, m_nTipo, m_pRighe ? m_pRighe : &m_noRows);
    m_doc->setCurrency(currency());
    Fetched<int> lines = m_doc->load(m_nIDCliFor);
    m_loaded = lines.ok();
    return lines;
}

// Puts the members into the fields, loads the document if needed, lists the parties, and then
// either fills the rows or sets up a new row's defaults.
void CFattureDialog::OnInitDialog()
{
    const bool sale = m_nTipo == Sale;
    m_numero->setText(m_strNumero);
    // An invoice without a date shows today's date.
    m_data->setDate(m_dtData.isValid() ? m_dtData.date() : QDate::currentDate());
    m_banca->setText(m_strBanca);
    m_iban->setText(m_strIBAN);
    m_condPag->setCurrentText(m_strCondPag);
    m_titolo->setText(m_strTitolo);
    m_partyLabel->setText(sale ? QStringLiteral("&Customer") : QStringLiteral("&Supplier"));
    loadColumnWidths();
    CreateToolbars();
    if (!m_loaded) {
        if (const Fetched<int> loaded = Load(); loaded.failed()) {
            // Never an editor without what it shows: told, and closed at once.
            ShowMessage(loaded.error().text(QStringLiteral("Unable to read the selected invoice!")), MsgIcon::Warning,
                        MsgButtons::Ok, this);
            // Queued, so the reject runs after OnInitDialog has returned and not in the middle of
            // set-up.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
    }

    // The parties; the invoice's own is selected, its bank and IBAN not taken
    // over: an existing invoice keeps its own.
    m_partyEntries = m_doc->parties();
    m_bNotify = false;
    // Each combo item's index is the index of its entry in m_partyEntries; ListParty, PartyGone
    // and OnEditCliFor keep the two in step.
    for (const PartyEntry& p : m_partyEntries)
        m_cmbCliFor->addItem(p.ragSoc, p.id);
    // findData gives -1 when the invoice's party is not listed, which leaves no selection, no code
    // and m_partyShown unchanged.
    m_cmbCliFor->setCurrentIndex(m_cmbCliFor->findData(m_nIDCliFor));
    if (const int i = m_cmbCliFor->currentIndex(); i >= 0) {
        m_codCliFor->setText(m_partyEntries[size_t(i)].codice);
        m_partyShown = m_nIDCliFor;
    }
    m_bNotify = true;

    if (m_doc->lineCount() > 0) {
        FillRows(0);
    } else {
        // The first party with its bank and IBAN as the list has just read them.
        if (m_cmbCliFor->count() > 0 && m_cmbCliFor->currentIndex() < 0) {
            m_cmbCliFor->setCurrentIndex(0);
            ShowParty(m_partyEntries.front(), true);
        }
        // A new row starts from the document's default texts for tax, other tax and price.
        const InvoiceDocument::RowText t = m_doc->newRowText();
        m_iva->setCurrentText(t.iva);
        m_inps->setCurrentText(t.inps);
        m_prezzo->setText(t.price);
    }
    UpdateRowButtons();
    UpdateTotals();
    // Editing or finding a party needs at least one party in the list.
    setButtonEnabled(ID_EDIT_CLIFOR, m_cmbCliFor->count() > 0);
    setButtonEnabled(ID_FIND_CLIFOR, m_cmbCliFor->count() > 0);
    m_stampa->setVisible(sale);
    m_taxWord->setText(doctax::TaxLabel(companyCountry()));
    m_condPag->lineEdit()->setPlaceholderText(QStringLiteral("Select or write..."));
    // The currency button stays off when the caller locked the currency.
    setButtonEnabled(ID_VALUTA, !m_bValutaBloccata);
}

// Records deletion keys on the code field, and turns Ctrl+Insert, Ctrl+S and Ctrl+Delete in any
// widget of this window into the row commands.
bool CFattureDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // ShortcutOverride is taken too, so that an edit's own Ctrl shortcut never claims the key
    // first; the command itself runs only on KeyPress.
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_codCliFor && type == QEvent::KeyPress)
            m_bDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        auto* w = qobject_cast<QWidget*>(watched);
        // Only Ctrl alone: a combination such as Ctrl+Shift passes through to the widget.
        if (w && w->window() == this && key->modifiers() == Qt::ControlModifier) {
            const int id = key->key() == Qt::Key_Insert ? ID_INSERT_ROW
                : key->key() == Qt::Key_S             ? ID_SAVE_ROW
                : key->key() == Qt::Key_Delete        ? ID_DELETE_ROW
                                                      : 0;
            if (id) {
                CDialogToolButton* b = commandButton(id);
                // A disabled button still takes the key, so the field does not act on it either.
                if (type == QEvent::KeyPress && b && b->isEnabled())
                    runCommand(id);
                event->accept();
                return true;
            }
        }
    }
    return CDocumentEditor::eventFilter(watched, event);
}

// ---- party ----

int CFattureDialog::selectedPartyId() const
{
    const int i = m_cmbCliFor->currentIndex();
    // The id stored with the current combo item, or -1 when nothing is selected; callers treat any
    // id of 0 or less as no party.
    return i >= 0 ? m_cmbCliFor->itemData(i).toInt() : -1;
}

// Shows a party's bank and IBAN, and its code when withCode, records it as m_partyShown, replaces
// its copy in m_partyEntries and marks it as read.
void CFattureDialog::ShowParty(const PartyEntry& p, bool withCode)
{
    // m_bNotify is off around the texts set in code, so that the code search does not run.
    m_bNotify = false;
    if (withCode)
        m_codCliFor->setText(p.codice);
    m_banca->setText(p.banca);
    m_iban->setText(p.iban);
    m_bNotify = true;
    m_partyShown = p.id;
    // What was read now is what the list knows of it.
    for (PartyEntry& e : m_partyEntries)
        if (e.id == p.id)
            e = p;
    m_partiesUnread.erase(p.id);
}

// Reads the chosen party afresh. If the read fails, the combo goes back to the party whose bank is
// shown; a party no longer stored is taken off the list.
void CFattureDialog::ShowChosenParty(bool withCode)
{
    const int id = selectedPartyId();
    // There is nothing to read when no party, or a party without a stored id, is chosen.
    if (id <= 0)
        return;
    // Shown, not chosen: the party is held once the choice settles on it.
    const Fetched<std::optional<PartyEntry>> p = ReadParty(m_session, id);
    if (p.failed()) {
        ChooseShownPartyAgain();
        partyReadFailed(p.error());
        return;
    }
    if (*p)
        ShowParty(**p, withCode);
    else
        PartyGone(id);
}

// Takes the party off the combo and off m_partyEntries at the same index, updates the party
// buttons, chooses the shown party again and warns.
void CFattureDialog::PartyGone(int id)
{
    if (const int i = m_cmbCliFor->findData(id); i >= 0) {
        m_bNotify = false;
        m_cmbCliFor->removeItem(i);
        m_partyEntries.erase(m_partyEntries.begin() + i);
        m_bNotify = true;
    }
    m_partiesUnread.erase(id);
    setButtonEnabled(ID_EDIT_CLIFOR, m_cmbCliFor->count() > 0);
    setButtonEnabled(ID_FIND_CLIFOR, m_cmbCliFor->count() > 0);
    // If the party that is gone was the one shown, findData gives -1 here, and the combo and the
    // code are cleared while the bank and IBAN stay.
    ChooseShownPartyAgain();
    ShowMessage(LoadString(IDS_DOC_PARTY_GONE), MsgIcon::Warning, MsgButtons::Ok, this);
}

// Selects m_partyShown again without setting off the handlers; an index of -1 clears both the
// selection and the code.
void CFattureDialog::ChooseShownPartyAgain()
{
    const int i = m_cmbCliFor->findData(m_partyShown);
    m_bNotify = false;
    m_cmbCliFor->setCurrentIndex(i);
    m_codCliFor->setText(i >= 0 ? m_partyEntries[size_t(i)].codice : QString());
    m_bNotify = true;
}

// Adds a party to both lists and, when choose is set, selects it in silence. A party whose fields
// were not read is marked unread, so that choosing it by code reads it first.
void CFattureDialog::ListParty(const PartyEntry& p, bool read, bool choose)
{
    m_partyEntries.push_back(p);
    if (!read)
        m_partiesUnread.insert(p.id);
    m_bNotify = false;
    m_cmbCliFor->addItem(p.ragSoc, p.id);
    if (choose)
        m_cmbCliFor->setCurrentIndex(m_cmbCliFor->count() - 1);
    m_bNotify = true;
    // A party is now listed, so the edit and find buttons turn on.
    setButtonEnabled(ID_EDIT_CLIFOR, true);
    setButtonEnabled(ID_FIND_CLIFOR, true);
}

void CFattureDialog::OnCbnSelendokCliFor()
{
    // Read afresh: the choice replaces whatever bank and IBAN were typed.
    ShowChosenParty(true);
}

// Picks the first listed party whose code starts with the typed text, ignoring case. Nothing
// happens while notifications are off, after Backspace or Delete, or when the field is empty.
void CFattureDialog::OnCodeEdited(const QString& typed)
{
    if (!m_bNotify || m_bDeleting || typed.isEmpty())
        return;
    // The first party in name order whose code starts with what was typed.
    for (size_t i = 0; i < m_partyEntries.size(); ++i) {
        const PartyEntry p = m_partyEntries[i];
        if (p.id <= 0 || !p.codice.startsWith(typed, Qt::CaseInsensitive))
            continue;
        choosePartyByCode(int(i), p.codice, int(typed.size()));
        // For example, typing "AB" with codes "ABC" and then "ABD" listed chooses "ABC". A party
        // never read is read now; one already read shows its listed bank and IBAN over what was
        // typed.
        if (m_partiesUnread.count(p.id) != 0) {
            ShowChosenParty(false);
        } else {
            m_banca->setText(p.banca);
            m_iban->setText(p.iban);
            m_partyShown = p.id;
        }
        return;
    }
}

void CFattureDialog::OnNewCliFor()
{
    const recorddialogs::CallerTellsCutOff tells;
    const std::optional<recorddialogs::PartySaved> saved = recorddialogs::NewParty(this, m_session, m_nTipo == Sale);
    // Cancelled, or saved without an id: nothing is listed.
    if (!saved || saved->id <= 0) {
        closeIfCutOff();   // its save may have met the lost connection
        return;
    }
    const Fetched<std::optional<PartyEntry>> p = ReadParty(m_session, saved->id);
    if (p.failed()) {
        // Stored, but not read back: listed by what its dialog stored, for a
        // choice once it can be read, and the party shown stays with its own
        // bank and IBAN.
        ListParty({saved->id, saved->ragSoc, saved->codice, {}, {}}, false, false);
        partyReadFailed(p.error());
        return;
    }
    // Stored, but gone by the time it is read back: PartyGone finds no item and only refreshes the
    // buttons and the choice, then warns.
    if (!*p) {
        PartyGone(saved->id);
        return;
    }
    // Chosen and shown with the bank and IBAN just read, which replace whatever was typed.
    ListParty(**p, true, true);
    ShowParty(**p, true);
}

void CFattureDialog::OnEditCliFor()
{
    const int id = selectedPartyId();
    // Only a stored party can be edited.
    if (id <= 0)
        return;
    const recorddialogs::CallerTellsCutOff tells;
    const std::optional<recorddialogs::PartySaved> saved = recorddialogs::EditParty(this, m_session, id);
    if (!saved) {
        closeIfCutOff();
        return;
    }
    const Fetched<std::optional<PartyEntry>> p = ReadParty(m_session, id);
    // The changed party moves to the end of the list, as a new one does.
    const int old = m_cmbCliFor->currentIndex();
    m_bNotify = false;
    m_cmbCliFor->removeItem(old);
    m_partyEntries.erase(m_partyEntries.begin() + old);
    m_bNotify = true;
    if (p.failed()) {
        // Still the party chosen, by the name and code its dialog stored; the
        // bank and IBAN shown stay as they were until it can be read.
        ListParty({id, saved->ragSoc, saved->codice, {}, {}}, false, true);
        m_bNotify = false;
        m_codCliFor->setText(saved->codice);
        m_bNotify = true;
        partyReadFailed(p.error());
        return;
    }
    // Deleted in the meantime: it was already taken off the list above, so PartyGone only
    // refreshes the buttons and the choice, then warns.
    if (!*p) {
        PartyGone(id);
        return;
    }
    ListParty(**p, true, true);
    ShowParty(**p, true);
}

// ---- currency ----

void CFattureDialog::OnValuta()
{
    // The fields hold the document's currency.
    const std::optional<CurrencyChoice> chosen = askCurrency();
    if (!chosen)
        return;
    // The line to select again afterwards; 0 when no line is selected.
    const int remembered = std::max(selectedLine(), 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const InvoiceDocument::CurrencyResult r = m_doc->changeCurrency(chosen->currency, chosen->refresh);
    QApplication::restoreOverrideCursor();
    // A refused exchange rate returns before the editor or the totals change.
    if (r == InvoiceDocument::CurrencyResult::BadRate) {
        ShowMessage(rowlimits::ExchangeRateRefusal(chosen->currency.valCambio), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // When closeIfCutOff reports true, the dialog does nothing more here.
    if (r == InvoiceDocument::CurrencyResult::WriteFailed && closeIfCutOff())
        return;
    // Beyond, and every other result that is not Changed, get the restate refusal for the chosen
    // currency.
    if (r != InvoiceDocument::CurrencyResult::Changed) {
        ShowMessage(docstore::RestateRefusal(r == InvoiceDocument::CurrencyResult::Beyond ? docstore::Restate::Beyond
                                                                                         : docstore::Restate::Failed,
                                             chosen->currency),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    setCurrency(chosen->currency);
    // The editor's texts no longer stand for stored values of this currency.
    m_keptPrice.forget();
    m_keptIva.forget();
    m_keptInps.forget();
    FillRows(m_doc->lineCount() > 0 ? std::min(remembered, m_doc->lineCount() - 1) : -1);
    RefreshRowEditor();
    UpdateTotals();
    // Once per run, and callers lock it for stored invoices.
    setButtonEnabled(ID_VALUTA, false);
}

// ---- rows ----

int CFattureDialog::selectedLine() const
{
    const QList<QTreeWidgetItem*> sel = m_lstRighe->selectedItems();
    // The top-level index of the first selected item, or -1 when nothing is selected.
    return sel.isEmpty() ? -1 : m_lstRighe->indexOfTopLevelItem(sel.front());
}

void CFattureDialog::SetLineTexts(int line)
{
    const InvoiceDocument::Line& l = m_doc->lines().at(size_t(line));
    // The description, then the amount texts cut to five, with the row id attached to the item.
    setLine(line, QStringList{l.row.descrizione} + m_doc->amountTexts(line).mid(0, kColumns - 1), l.row.id);
}

void CFattureDialog::AppendLine(int line)
{
    // Called for each line index in order by FillRows, OnInsertRow and the import.
    SetLineTexts(line);
}

void CFattureDialog::FillRows(int select)
{
    // Notifications are off while the list is cleared and rebuilt, so the row editor is not loaded
    // once for each item.
    m_bNotify = false;
    m_lstRighe->clear();
    for (int i = 0; i < m_doc->lineCount(); ++i)
        AppendLine(i);
    m_bNotify = true;
    // Selecting loads the line into the row editor.
    if (select >= 0)
        selectLine(select);
}

InvoiceDocument::RowText CFattureDialog::editorText() const
{
    // The row editor's texts together with the kept stored values, for validate, insertRow and
    // saveRow.
    InvoiceDocument::RowText t{m_descrizione->text(), m_prezzo->text(), m_iva->currentText(), m_inps->currentText(),
                               m_notes->text()};
    t.keptPrice = m_keptPrice.kept();
    t.keptIva = m_keptIva.kept();
    t.keptInps = m_keptInps.kept();
    return t;
}

// Unreadable values run the field's reader again for its balloon, values beyond their bounds get a
// refusal on the field, and the other errors a message box.
void CFattureDialog::ShowRowError(InvoiceDocument::RowError e)
{
    using Err = InvoiceDocument::RowError;
    const DocumentCurrency& c = m_doc->currency();
    Money price;
    double rate = 0;
    // A value the format cannot read: a balloon on its field that shows how to write it.
    switch (e) {
    case Err::PriceUnreadable:
        // price and rate only receive what these readers produce; the calls are made for their
        // balloons.
        GetDlgItemCurrency(m_prezzo, price, QStringLiteral("Error in price"), c.sepDecVal, c.sepMigVal, c.simbVal);
        return;
    case Err::VatUnreadable:
        GetDlgItemNumber(m_iva->lineEdit(), rate, QStringLiteral("Error in tax"), true, false, c.sepDecNum, c.sepMigNum);
        return;
    case Err::OtherTaxUnreadable:
        GetDlgItemNumber(m_inps->lineEdit(), rate, QStringLiteral("Error in other tax"), true, false, c.sepDecNum,
                         c.sepMigNum);
        return;
    // A value beyond its bounds: a balloon on its field that names them.
    case Err::VatNegative:
        RefuseField(m_iva, QStringLiteral("Error in tax"), rowlimits::RateRefusal(-1, c));
        return;
    case Err::OtherTaxNegative:
        RefuseField(m_inps, QStringLiteral("Error in other tax"), rowlimits::RateRefusal(-1, c));
        return;
    case Err::AmountTooLarge:
        RefuseField(m_prezzo, QStringLiteral("Error in price"), rowlimits::AmountRefusal(c));
        return;
    default:
        // A write the database refused says what the engine met.
        ShowMessage(e == InvoiceDocument::RowError::WriteFailed ? DatabaseFailureText(InvoiceDocument::message(e))
                                                                : InvoiceDocument::message(e),
                    MsgIcon::Information, MsgButtons::Ok, this);
    }
}

void CFattureDialog::OnInsertRow()
{
    // On success the document has added the row at the end, which is where AppendLine and
    // selectLine look for it below.
    InvoiceDocument::RowError e = m_doc->insertRow(editorText());
    if (e == InvoiceDocument::RowError::WriteFailed && closeIfCutOff())
        return;
    // A failed write that did not close the dialog gets its own message here, not ShowRowError's.
    if (e == InvoiceDocument::RowError::WriteFailed) {
        ShowMessage(DatabaseFailureText(QStringLiteral("Error inserting new row!")), MsgIcon::Information,
                    MsgButtons::Ok, this);
    } else if (e != InvoiceDocument::RowError::None) {
        ShowRowError(e);
    } else {
        // The editor shows the row as stored, kept, so the same row can go
        // in again and nothing of the row selected before stays behind it.
        m_bNotify = false;
        // Added and selected in silence, then shown from the stored values, so the editor holds
        // the row as stored.
        AppendLine(m_doc->lineCount() - 1);
        selectLine(m_doc->lineCount() - 1);
        m_bNotify = true;
        showLineValues(m_doc->lineCount() - 1);
        UpdateRowButtons();
    }
    // The totals are refreshed after every outcome, failures included.
    UpdateTotals();
}

void CFattureDialog::OnSaveRow()
{
    const int line = selectedLine();
    // Nothing happens with no selection, or when the selected line has no stored row id.
    if (line < 0 || m_doc->lines().at(size_t(line)).row.id <= 0)
        return;
    const InvoiceDocument::RowError e = m_doc->saveRow(line, editorText());
    if (e == InvoiceDocument::RowError::WriteFailed && closeIfCutOff())
        return;
    if (e != InvoiceDocument::RowError::None) {
        ShowRowError(e);
        return;
    }
    m_bNotify = false;
    // Only this line's texts are redrawn, with notifications off.
    SetLineTexts(line);
    m_bNotify = true;
    showLineValues(line);
    UpdateTotals();
}

void CFattureDialog::OnDeleteRow()
{
    const int line = selectedLine();
    if (line < 0)
        return;
    // When the delete fails, the connection is checked first and the failure is reported after.
    if (!m_doc->deleteRow(line)) {
        if (closeIfCutOff())
            return;
        ShowMessage(DatabaseFailureText(QStringLiteral("Failed to delete selected row!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    m_bNotify = false;
    // takeTopLevelItem detaches the item and delete frees it; with notifications off, the change
    // of selection loads no row.
    delete m_lstRighe->takeTopLevelItem(line);
    m_bNotify = true;
    // The first remaining line is selected and shown; when no lines are left, the editor keeps its
    // texts.
    if (m_doc->lineCount() > 0) {
        m_bNotify = false;
        selectLine(0);
        m_bNotify = true;
        RefreshRowEditor();
    }
    UpdateRowButtons();
    // The totals follow the rows at once.
    UpdateTotals();
}

void CFattureDialog::UpdateRowButtons()
{
    // The buttons follow the description and the price only, whose edits
    // call this: a rate the format cannot read or a value beyond its bounds
    // leaves them on, and pressing one says why on the field.
    using Err = InvoiceDocument::RowError;
    // Without a document, before Load, the row counts as having no description.
    const Err e = m_doc ? m_doc->validate(editorText(), selectedLine()) : Err::NoDescription;
    // Only these four errors, on the description or the price, turn the buttons off.
    const bool valid = e != Err::NoDescription && e != Err::NoPrice && e != Err::PriceUnreadable
        && e != Err::PriceNotPositive;
    enableRowButtons(valid, selectedLine() >= 0);
    // Import stays on whatever the row editor holds.
    setButtonEnabled(ID_IMPORT, true);
}

void CFattureDialog::RefreshRowEditor()
{
    const int line = selectedLine();
    // Nothing happens with no selection, or with a row not yet stored.
    if (line < 0 || m_doc->lines().at(size_t(line)).row.id <= 0)
        return;
    showLineValues(line);
    m_descrizione->setFocus();
}

void CFattureDialog::showLineValues(int line)
{
    // Each kept watcher receives the stored value together with the rounded text shown for it.
    const InvoiceDocument::RowText t = m_doc->textOf(line);
    const Row& r = m_doc->lines().at(size_t(line)).row;
    // The texts are rounded; the stored values stay behind them.
    m_descrizione->setText(t.descrizione);
    m_keptPrice.show(r.prezzo, t.price);
    m_keptIva.show(r.iva, t.iva);
    m_keptInps.show(r.inps, t.inps);
    m_notes->setText(t.notes);
}

void CFattureDialog::UpdateTotals()
{
    // Taxable, tax and total come from the document's totals, written in the document's currency.
    const Amounts sum = m_doc->totals();
    m_taxable->setText(QStringLiteral("Taxable: ") + m_doc->money(sum.price));
    m_tax->setText(doctax::TaxWord(companyCountry()) + QStringLiteral(": ") + m_doc->money(sum.totalTax()));
    m_total->setText(QStringLiteral("Total: ") + m_doc->money(sum.total()));
}

QString CFattureDialog::NoSalesToBillText()
{
    // Paid sales are counted by their journal entries: billing them would count them twice.
    return QStringLiteral("There are no sales to bill for this customer in the chosen period!\n"
                          "Sales marked \"Paid\" and sales already billed are left out.");
}

QString CFattureDialog::SalesInUseText(const QStringList& names)
{
    // One sale name on each line.
    return QStringLiteral("Another user is working on these sales, so they were not billed and are not in this "
                          "invoice:\n%1\nAcquire them again once that user has saved them.")
        .arg(names.join(u'\n'));
}

QString CFattureDialog::ImportFailureText(const InvoiceDocument::ImportResult& r)
{
    // A busy database has its own message; any other failure names how many sales were left
    // unbilled.
    if (r.busy)
        return LoadString(IDS_DATABASE_BUSY);
    // sales == 0 means that no sale was billed at all; otherwise only some failed.
    const QString failed = r.sales == 0 ? QStringLiteral("No sale was billed: the sales were left unbilled, "
                                                         "without rows in the invoice.")
                                        : QStringLiteral("Some sales could not be billed: they were left "
                                                         "unbilled, without rows in the invoice.");
    if (!r.stopped)
        return failed;
    // The server's words, read as the import ended.
    return failed + u'\n'
        + LoadString(IDS_DATABASE_CANCELLED)
              .arg(r.stopReason.isEmpty() ? QStringLiteral("canceling statement") : r.stopReason);
}

// Proposes the month before the invoice date, or before today, lets the filter dialog change it,
// imports through the document, then lists the new lines and reports.
void CFattureDialog::OnImportaMovimenti()
{
    if (m_nTipo != Sale)
        return;
    const int party = selectedPartyId();
    if (party <= 0)
        return;
    const QDate shown = m_data->date();
    const Period proposed = PreviousMonth(shown.isValid() ? shown : QDate::currentDate());
    CFiltroMovDialog dlg(this);
    dlg.m_dtBegin = proposed.begin;
    dlg.m_dtEnd = proposed.end;
    if (dlg.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int before = m_doc->lineCount();
    const InvoiceDocument::ImportResult r = m_doc->importSales(party, {dlg.m_dtBegin, dlg.m_dtEnd});
    m_bNotify = false;
    // The lines from before onward are the new ones, because importSales adds them at the end.
    for (int i = before; i < m_doc->lineCount(); ++i)
        AppendLine(i);
    m_bNotify = true;
    QApplication::restoreOverrideCursor();
    // Sales billed before the connection went are unbilled with it.
    if ((r.status == InvoiceDocument::ImportResult::QueryFailed || r.failedSales > 0) && closeIfCutOff())
        return;
    // The last imported line is selected, which loads it into the row editor.
    if (m_doc->lineCount() > before) {
        selectLine(m_doc->lineCount() - 1);
    }
    UpdateTotals();
    // At most one of these three messages is shown; the sales in use are named after it in every
    // case.
    if (r.status == InvoiceDocument::ImportResult::QueryFailed)
        ShowMessage(r.failure.text(QStringLiteral("Unable to read the sales to bill!")), MsgIcon::Warning,
                    MsgButtons::Ok, this);
    else if (r.status == InvoiceDocument::ImportResult::NoSales)
        ShowMessage(NoSalesToBillText(), MsgIcon::Information, MsgButtons::Ok, this);
    else if (r.failedSales > 0)
        ShowMessage(ImportFailureText(r), MsgIcon::Warning, MsgButtons::Ok, this);
    // Named, so that the user knows which sales this invoice still lacks.
    if (!r.inUse.isEmpty())
        ShowMessage(SalesInUseText(r.inUse), MsgIcon::Warning, MsgButtons::Ok, this);
}

// ---- save ----

bool CFattureDialog::DoDataExchange(bool save)
{
    // Loading does nothing here: OnInitDialog fills the fields.
    if (!save)
        return true;
    QString numero;
    if (!GetDlgItemTextMax(m_numero, numero, 20))
        return false;
    if (numero.isEmpty()) {
        ShowMessage(QStringLiteral("The number of the stock movement is required!"), MsgIcon::Warning, MsgButtons::Ok, this);
        m_numero->setFocus();
        m_numero->selectAll();
        return false;
    }
    // An invoice without its party could not be printed or listed with a name.
    const int party = selectedPartyId();
    if (party <= 0)
        return refuse(m_nTipo == Sale ? QStringLiteral("You must choose the customer of the invoice!")
                                      : QStringLiteral("You must choose the supplier of the invoice!"),
                      m_cmbCliFor);
    // At least one row must have been stored.
    if (m_doc->rowIds().empty())
        return refuse(QStringLiteral("You must enter at least one row in the stock movement!"), m_descrizione);
    QString banca, iban, condPag, titolo;
    if (!GetDlgItemTextMax(m_banca, banca, 200) || !GetDlgItemTextMax(m_iban, iban, 50)
        || !GetDlgItemTextMax(m_condPag->lineEdit(), condPag, 30) || !GetDlgItemTextMax(m_titolo, titolo, 30))
        return false;
    // The members change only after every check has passed, so a refused save leaves them as they
    // were.
    m_strNumero = numero;
    // The stored time of day is kept, and an invoice without a date takes the current time.
    const QTime time = m_dtData.isValid() ? m_dtData.time() : QTime::currentTime();
    m_dtData = DateTime::fromDate(m_data->date(), time);
    m_nIDCliFor = party;
    // m_bStampa is only ever set here, never cleared.
    if (m_nTipo == Sale && m_stampa->isChecked())
        m_bStampa = 1;
    m_strBanca = banca;
    m_strIBAN = iban;
    m_strCondPag = condPag;
    m_strTitolo = titolo;
    return true;
}

void CFattureDialog::accept()
{
    // A transaction the lost connection took with it cannot be saved.
    if (closeIfCutOff())
        return;
    // Closes only when every field passes DoDataExchange's checks.
    if (DoDataExchange(true))
        QDialog::accept();
}

int CFattureDialog::cutOffText() const
{
    // The text id for a lost connection, specific to this editor.
    return IDS_FAT_EDITOR_CONNECTION_LOST;
}
