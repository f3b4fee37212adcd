#include "FattureDialog.h"
#include "IdTextModel.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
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
constexpr int kColumns = 6;
constexpr const char* kWidthKeys[kColumns] = {"ColFattX1", "ColFattX2", "ColFattX3",
                                              "ColFattX4", "ColFattX5", "ColFattX6"};
constexpr int kDefaultWidths[kColumns] = {150, 100, 100, 100, 100, 100};
const QStringList kRates = {QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("10%"),
                            QStringLiteral("14%"), QStringLiteral("15%"), QStringLiteral("20%")};

enum Command : int {
    ID_INSERT_ROW = 2924, ID_DELETE_ROW = 2925, ID_SAVE_ROW = 2926, ID_IMPORT = 2927,
    ID_NEW_CLIFOR = 2928, ID_EDIT_CLIFOR = 2929, ID_FIND_CLIFOR = 2930, ID_VALUTA = 2931,
};

// The tax word of the company's country, as the editor's label and totals show it.
QString companyTaxWord()
{
    return GetCountryTaxLabels(Profile::getString(keys::Azienda, keys::Paese)).rowsColumn;
}

QString taxLabel()
{
    const QString word = companyTaxWord();
    return word == u"Sales Tax" ? QStringLiteral("&Sal.Tax") : QStringLiteral("&") + word;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

QComboBox* rateCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(kRates);
    return c;
}
}

CFattureDialog::CFattureDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Invoice Management"));

    m_numero = NamedLineEdit(this, "edit1061", 20);
    SetUpperCase(m_numero);
    m_data = new QDateEdit(this);
    m_data->setObjectName(QStringLiteral("date1060"));
    m_data->setCalendarPopup(true);
    m_data->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));

    m_partyLabel = new QLabel(this);
    m_partyLabel->setObjectName(QStringLiteral("label1053"));
    m_codCliFor = NamedLineEdit(this, "edit1064", 20);
    SetUpperCase(m_codCliFor);
    m_cbCliFor = new QComboBox(this);
    m_cbCliFor->setObjectName(QStringLiteral("combo1059"));
    m_cbCliFor->setMinimumContentsLength(30);
    m_partyLabel->setBuddy(m_cbCliFor);

    m_banca = NamedLineEdit(this, "edit1066", 200);
    m_iban = NamedLineEdit(this, "edit1067", 50);
    SetUpperCase(m_iban);
    m_condPag = new QComboBox(this);
    m_condPag->setObjectName(QStringLiteral("combo1069"));
    m_condPag->setEditable(true);
    m_condPag->setInsertPolicy(QComboBox::NoInsert);
    m_condPag->addItems({QStringLiteral("Bank Transfer"), QStringLiteral("Cheque"), QStringLiteral("Cash on Delivery"),
                         QStringLiteral("Direct Debit"), QStringLiteral("Cash with Order")});
    m_condPag->lineEdit()->setMaxLength(30);
    m_titolo = NamedLineEdit(this, "edit1068", 30);
    SetUpperCase(m_titolo);

    auto* head = new QGridLayout;
    head->addWidget(buddyLabel(QStringLiteral("&Number"), m_numero, this), 0, 0);
    head->addWidget(m_numero, 0, 1);
    head->addWidget(buddyLabel(QStringLiteral("&Date"), m_data, this), 0, 2);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_data, 1);
    m_valutaBarPlace = new QHBoxLayout;
    dateRow->addLayout(m_valutaBarPlace);
    head->addLayout(dateRow, 0, 3);
    head->addWidget(m_partyLabel, 1, 0);
    auto* partyRow = new QHBoxLayout;
    partyRow->addWidget(m_codCliFor);
    partyRow->addWidget(m_cbCliFor, 1);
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

    m_lcRighe = new QTreeWidget(this);
    m_lcRighe->setObjectName(QStringLiteral("list1054"));
    m_lcRighe->setRootIsDecorated(false);
    m_lcRighe->setUniformRowHeights(true);
    m_lcRighe->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lcRighe->setAllColumnsShowFocus(true);
    m_lcRighe->header()->setSectionsClickable(false);
    m_lcRighe->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Price"), QStringLiteral("Tax"),
                                QStringLiteral("Other Tax"), QStringLiteral("Total Tax"), QStringLiteral("Total")});

    m_descrizione = NamedLineEdit(this, "edit1056", 100);
    m_prezzo = NamedLineEdit(this, "edit1057");
    m_taxWord = new QLabel(this);
    m_taxWord->setObjectName(QStringLiteral("label32917"));
    m_iva = rateCombo(this, "combo1058");
    m_taxWord->setBuddy(m_iva);
    m_inps = rateCombo(this, "combo1062");
    m_notes = NamedLineEdit(this, "edit1065", 100);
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
    for (int c : {1, 3, 5})
        editor->setColumnStretch(c, 1);

    m_taxable = new QLabel(this);
    m_taxable->setObjectName(QStringLiteral("label1010"));
    m_tax = new QLabel(this);
    m_tax->setObjectName(QStringLiteral("label1011"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("label1012"));
    auto* totals = new QHBoxLayout;
    for (QLabel* l : {m_taxable, m_tax, m_total}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        totals->addWidget(l, 1);
    }

    m_stampa = new QCheckBox(QStringLiteral("Print &Invoice"), this);
    m_stampa->setObjectName(QStringLiteral("check1132"));
    m_help = new QPushButton(QStringLiteral("&Help"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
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
    m_rowBarPlace->addStretch(1);
    m_rowBarPlace->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_lcRighe, 1);
    layout->addLayout(m_rowBarPlace);
    layout->addLayout(editor);
    layout->addLayout(totals);
    layout->addLayout(buttons);
    resize(820, 640);

    connect(m_save, &QPushButton::clicked, this, &CFattureDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CFattureDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { OpenHelpPage(QStringLiteral("invoices"), this); });
    connect(m_cbCliFor, qOverload<int>(&QComboBox::activated), this, [this] { OnCbnSelendokCliFor(); });
    connect(m_codCliFor, &QLineEdit::textEdited, this, &CFattureDialog::OnCodeEdited);
    connect(m_descrizione, &QLineEdit::textChanged, this, &CFattureDialog::UpdateRowButtons);
    connect(m_prezzo, &QLineEdit::textChanged, this, &CFattureDialog::UpdateRowButtons);
    connect(m_lcRighe, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_bNotify)
            RefreshRowEditor();
        UpdateRowButtons();
    });
    m_codCliFor->installEventFilter(this);
    // The editor's keys come before the edits' own (Ctrl+Insert copies, Ctrl+Delete deletes a word).
    qApp->installEventFilter(this);
}

CFattureDialog::~CFattureDialog()
{
    qApp->removeEventFilter(this);
    if (m_initialised) {
        Profile::Batch batch;
        for (int i = 0; i < kColumns; ++i)
            Profile::writeInt(keys::List, kWidthKeys[i], std::max(20, m_lcRighe->columnWidth(i)));
    }
}

CDialogToolButton* CFattureDialog::button(int commandId) const
{
    for (CDialogToolbar* t : {m_hToolRighe, m_hToolCliFor, m_hToolValuta})
        if (CDialogToolButton* b = t ? t->button(commandId) : nullptr)
            return b;
    return nullptr;
}

void CFattureDialog::EnableButton(int id, bool on)
{
    if (CDialogToolButton* b = button(id))
        b->setEnabled(on);
}

void CFattureDialog::RunCommand(int id)
{
    switch (id) {
    case ID_INSERT_ROW: OnInsertRow(); break;
    case ID_DELETE_ROW: OnDeleteRow(); break;
    case ID_SAVE_ROW: OnSaveRow(); break;
    case ID_IMPORT: OnImportaMovimenti(); break;
    case ID_NEW_CLIFOR: OnNewCliFor(); break;
    case ID_EDIT_CLIFOR: OnEditCliFor(); break;
    case ID_FIND_CLIFOR: OnFindCliFor(); break;
    case ID_VALUTA: OnValuta(); break;
    default: break;
    }
}

void CFattureDialog::CreateToolbars()
{
    const bool sale = m_nTipo == Sale;
    m_hToolRighe = new CDialogToolbar(this, true);
    m_hToolRighe->setObjectName(QStringLiteral("toolbar100"));
    m_hToolRighe->addButton(ID_INSERT_ROW, 0, QStringLiteral("Insert Row (Ctrl+Ins)"), QStringLiteral("&Insert"), false);
    m_hToolRighe->addButton(ID_SAVE_ROW, 2, QStringLiteral("Save Row (Ctrl+S)"), QStringLiteral("&Save"), false);
    m_hToolRighe->addButton(ID_DELETE_ROW, 1, QStringLiteral("Delete Row (Ctrl+Del)"), QStringLiteral("&Delete"), false);
    if (sale)
        m_hToolRighe->addButton(ID_IMPORT, 3, QStringLiteral("Import Movements"), QStringLiteral("&Acquire"), false);
    m_rowBarPlace->insertWidget(1, m_hToolRighe);

    m_hToolCliFor = new CDialogToolbar(this, true);
    m_hToolCliFor->setObjectName(QStringLiteral("toolbar101"));
    m_hToolCliFor->addButton(ID_NEW_CLIFOR, 3, sale ? QStringLiteral("Insert Customer") : QStringLiteral("Insert Supplier"));
    m_hToolCliFor->addButton(ID_EDIT_CLIFOR, 2, sale ? QStringLiteral("Update Customer") : QStringLiteral("Update Supplier"),
                             {}, false);
    m_hToolCliFor->addButton(ID_FIND_CLIFOR, 9, sale ? QStringLiteral("Find Customer") : QStringLiteral("Find Supplier"),
                             {}, false);
    m_partyBarPlace->addWidget(m_hToolCliFor);

    m_hToolValuta = new CDialogToolbar(this, true);
    m_hToolValuta->setObjectName(QStringLiteral("toolbar102"));
    m_hToolValuta->addButton(ID_VALUTA, 14, QStringLiteral("Currency"));
    m_valutaBarPlace->addWidget(m_hToolValuta);
    for (CDialogToolbar* t : {m_hToolRighe, m_hToolCliFor, m_hToolValuta})
        connect(t, &CDialogToolbar::command, this, &CFattureDialog::RunCommand);
}

QWidget* CFattureDialog::control(int controlId) const
{
    for (const char* prefix : {"edit", "combo", "date", "label", "list", "check", "toolbar"})
        if (auto* w = findChild<QWidget*>(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(controlId)))
            return w;
    return nullptr;
}

void CFattureDialog::showEvent(QShowEvent* e)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

DocumentCurrency CFattureDialog::currencyFields() const
{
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

void CFattureDialog::OnInitDialog()
{
    const bool sale = m_nTipo == Sale;
    m_doc = std::make_unique<InvoiceDocument>(m_session, m_nTipo, m_pRighe ? m_pRighe : &m_noRows);
    m_doc->setCurrency(currencyFields());

    m_numero->setText(m_strNumero);
    m_data->setDate(m_dtData.isValid() ? m_dtData.date() : QDate::currentDate());
    m_banca->setText(m_strBanca);
    m_iban->setText(m_strIBAN);
    m_condPag->setCurrentText(m_strCondPag);
    m_titolo->setText(m_strTitolo);
    m_partyLabel->setText(sale ? QStringLiteral("&Customer") : QStringLiteral("&Supplier"));
    for (int i = 0; i < kColumns; ++i)
        m_lcRighe->setColumnWidth(i, Profile::getInt(keys::List, kWidthKeys[i], kDefaultWidths[i]));
    CreateToolbars();

    // The parties; the invoice's own is selected, its bank and IBAN not taken
    // over: an existing invoice keeps its own.
    m_parties = LoadParties(m_session, m_nTipo);
    m_bNotify = false;
    for (const PartyEntry& p : m_parties)
        m_cbCliFor->addItem(p.ragSoc, p.id);
    m_cbCliFor->setCurrentIndex(m_cbCliFor->findData(m_nIDCliFor));
    if (const int i = m_cbCliFor->currentIndex(); i >= 0)
        m_codCliFor->setText(m_parties[size_t(i)].codice);
    m_bNotify = true;

    m_doc->load();
    if (m_doc->lineCount() > 0) {
        FillRows(0);
    } else {
        if (m_cbCliFor->count() > 0 && m_cbCliFor->currentIndex() < 0) {
            m_cbCliFor->setCurrentIndex(0);
            OnCbnSelendokCliFor();
        }
        const InvoiceDocument::RowText t = m_doc->newRowText();
        m_iva->setCurrentText(t.iva);
        m_inps->setCurrentText(t.inps);
        m_prezzo->setText(t.price);
    }
    UpdateRowButtons();
    UpdateTotals();
    EnableButton(ID_EDIT_CLIFOR, m_cbCliFor->count() > 0);
    EnableButton(ID_FIND_CLIFOR, m_cbCliFor->count() > 0);
    m_stampa->setVisible(sale);
    m_taxWord->setText(taxLabel());
    m_condPag->lineEdit()->setPlaceholderText(QStringLiteral("Select or write..."));
    EnableButton(ID_VALUTA, !m_bValutaBloccata);
}

bool CFattureDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_codCliFor && type == QEvent::KeyPress)
            m_bDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && key->modifiers() == Qt::ControlModifier) {
            const int id = key->key() == Qt::Key_Insert ? ID_INSERT_ROW
                : key->key() == Qt::Key_S             ? ID_SAVE_ROW
                : key->key() == Qt::Key_Delete        ? ID_DELETE_ROW
                                                      : 0;
            if (id) {
                CDialogToolButton* b = button(id);
                if (type == QEvent::KeyPress && b && b->isEnabled())
                    RunCommand(id);
                event->accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- party ----

int CFattureDialog::selectedPartyId() const
{
    const int i = m_cbCliFor->currentIndex();
    return i >= 0 ? m_cbCliFor->itemData(i).toInt() : -1;
}

void CFattureDialog::ShowParty(const PartyEntry& p, bool withCode)
{
    m_bNotify = false;
    if (withCode)
        m_codCliFor->setText(p.codice);
    m_banca->setText(p.banca);
    m_iban->setText(p.iban);
    m_bNotify = true;
}

void CFattureDialog::OnCbnSelendokCliFor()
{
    const int id = selectedPartyId();
    if (id <= 0)
        return;
    // Read afresh: the choice replaces whatever bank and IBAN were typed.
    if (const std::optional<PartyEntry> p = ReadParty(m_session, id))
        ShowParty(*p, true);
}

void CFattureDialog::OnCodeEdited(const QString& typed)
{
    if (!m_bNotify || m_bDeleting || typed.isEmpty())
        return;
    // The first party in name order whose code starts with what was typed.
    for (size_t i = 0; i < m_parties.size(); ++i) {
        const PartyEntry& p = m_parties[i];
        if (p.id <= 0 || !p.codice.startsWith(typed, Qt::CaseInsensitive))
            continue;
        m_bNotify = false;
        m_cbCliFor->setCurrentIndex(int(i));
        m_codCliFor->setText(p.codice);
        m_codCliFor->setSelection(int(typed.size()), int(p.codice.size() - typed.size()));
        m_banca->setText(p.banca);
        m_iban->setText(p.iban);
        m_bNotify = true;
        return;
    }
}

void CFattureDialog::OnNewCliFor()
{
    const std::optional<recorddialogs::PartySaved> saved = recorddialogs::NewParty(this, m_session, m_nTipo == Sale);
    const std::optional<PartyEntry> p = saved ? ReadParty(m_session, saved->id) : std::nullopt;
    if (!p)
        return;
    m_parties.push_back(*p);
    m_bNotify = false;
    m_cbCliFor->addItem(p->ragSoc, p->id);
    m_cbCliFor->setCurrentIndex(m_cbCliFor->count() - 1);
    m_bNotify = true;
    ShowParty(*p, true);
    EnableButton(ID_EDIT_CLIFOR, true);
    EnableButton(ID_FIND_CLIFOR, true);
}

void CFattureDialog::OnEditCliFor()
{
    const int id = selectedPartyId();
    if (id <= 0 || !recorddialogs::EditParty(this, m_session, id))
        return;
    const std::optional<PartyEntry> p = ReadParty(m_session, id);
    if (!p)
        return;
    // The changed party moves to the end of the list, as a new one does.
    const int old = m_cbCliFor->currentIndex();
    m_bNotify = false;
    m_cbCliFor->removeItem(old);
    m_parties.erase(m_parties.begin() + old);
    m_parties.push_back(*p);
    m_cbCliFor->addItem(p->ragSoc, p->id);
    m_cbCliFor->setCurrentIndex(m_cbCliFor->count() - 1);
    m_bNotify = true;
    ShowParty(*p, true);
}

void CFattureDialog::OnFindCliFor()
{
    const bool sale = m_nTipo == Sale;
    CTrovaDialog dlg(this);
    dlg.m_nKind = sale ? 7 : 8;
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int found = FindInCombo(m_cbCliFor, dlg.m_strFirst, dlg.m_bFromFirstRow != 0);
    if (found < 0) {
        ShowMessage(sale ? QStringLiteral("Customer not found!") : QStringLiteral("Supplier not found!"),
                    MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    m_bNotify = false;
    m_cbCliFor->setCurrentIndex(found);
    m_bNotify = true;
    OnCbnSelendokCliFor();
}

// ---- currency ----

void CFattureDialog::OnValuta()
{
    CValutaDialog dlg(this);
    const DocumentCurrency now = m_doc->currency();
    dlg.m_strSimbVal = now.simbVal;
    dlg.m_nDecVal = now.decVal;
    dlg.m_strSepDecVal = now.sepDecVal;
    dlg.m_strSepMigVal = now.sepMigVal;
    dlg.m_nDecNum = now.decNum;
    dlg.m_strSepDecNum = now.sepDecNum;
    dlg.m_strSepMigNum = now.sepMigNum;
    dlg.m_dValCambio = now.valCambio;
    if (dlg.exec() != QDialog::Accepted)
        return;
    DocumentCurrency c;
    c.simbVal = dlg.m_strSimbVal;
    c.decVal = dlg.m_nDecVal;
    c.sepDecVal = dlg.m_strSepDecVal;
    c.sepMigVal = dlg.m_strSepMigVal;
    c.decNum = dlg.m_nDecNum;
    c.sepDecNum = dlg.m_strSepDecNum;
    c.sepMigNum = dlg.m_strSepMigNum;
    c.valCambio = dlg.m_dValCambio;
    const int remembered = std::max(selectedLine(), 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const InvoiceDocument::CurrencyResult r = m_doc->changeCurrency(c, dlg.m_bRefresh != 0);
    QApplication::restoreOverrideCursor();
    if (r == InvoiceDocument::CurrencyResult::BadRate) {
        ShowMessage(QStringLiteral("The exchange rate must be greater than zero!"), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (r == InvoiceDocument::CurrencyResult::WriteFailed) {
        ShowMessage(DatabaseFailureText(QStringLiteral("The prices of the rows could not be stored in the new currency: "
                                                       "the currency was not changed.")),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    m_strSimbVal = c.simbVal;
    m_nDecVal = c.decVal;
    m_strSepDecVal = c.sepDecVal;
    m_strSepMigVal = c.sepMigVal;
    m_nDecNum = c.decNum;
    m_strSepDecNum = c.sepDecNum;
    m_strSepMigNum = c.sepMigNum;
    m_fValCambio = c.valCambio;
    FillRows(m_doc->lineCount() > 0 ? std::min(remembered, m_doc->lineCount() - 1) : -1);
    RefreshRowEditor();
    UpdateTotals();
    // Once per run, and callers lock it for stored invoices.
    EnableButton(ID_VALUTA, false);
}

// ---- rows ----

int CFattureDialog::selectedLine() const
{
    const QList<QTreeWidgetItem*> sel = m_lcRighe->selectedItems();
    return sel.isEmpty() ? -1 : m_lcRighe->indexOfTopLevelItem(sel.front());
}

void CFattureDialog::SetLineTexts(int line)
{
    QTreeWidgetItem* item = m_lcRighe->topLevelItem(line);
    const InvoiceDocument::Line& l = m_doc->lines().at(size_t(line));
    item->setText(0, l.row.descrizione);
    item->setData(0, Qt::UserRole, l.row.id);
    const QStringList amounts = m_doc->amountTexts(line);
    for (int c = 1; c < kColumns; ++c)
        item->setText(c, amounts[c - 1]);
}

void CFattureDialog::AppendLine(int line)
{
    m_lcRighe->addTopLevelItem(new QTreeWidgetItem);
    SetLineTexts(line);
}

void CFattureDialog::SelectLine(int line)
{
    QTreeWidgetItem* item = m_lcRighe->topLevelItem(line);
    if (!item)
        return;
    m_lcRighe->setCurrentItem(item);
    item->setSelected(true);
    m_lcRighe->scrollToItem(item);
}

void CFattureDialog::FillRows(int select)
{
    m_bNotify = false;
    m_lcRighe->clear();
    for (int i = 0; i < m_doc->lineCount(); ++i)
        AppendLine(i);
    m_bNotify = true;
    // Selecting loads the line into the row editor.
    if (select >= 0)
        SelectLine(select);
}

InvoiceDocument::RowText CFattureDialog::editorText() const
{
    return {m_descrizione->text(), m_prezzo->text(), m_iva->currentText(), m_inps->currentText(), m_notes->text()};
}

void CFattureDialog::ShowRowError(InvoiceDocument::RowError e)
{
    using Err = InvoiceDocument::RowError;
    const DocumentCurrency& c = m_doc->currency();
    Money price;
    double rate = 0;
    // A value the format cannot read: a balloon on its field that shows how to write it.
    switch (e) {
    case Err::PriceUnreadable:
        GetDlgItemCurrency(m_prezzo, price, QStringLiteral("Error in price"), c.sepDecVal, c.sepMigVal, c.simbVal);
        return;
    case Err::VatUnreadable:
        GetDlgItemNumber(m_iva->lineEdit(), rate, QStringLiteral("Error in tax"), true, false, c.sepDecNum, c.sepMigNum);
        return;
    case Err::OtherTaxUnreadable:
        GetDlgItemNumber(m_inps->lineEdit(), rate, QStringLiteral("Error in other tax"), true, false, c.sepDecNum,
                         c.sepMigNum);
        return;
    default:
        ShowMessage(InvoiceDocument::message(e), MsgIcon::Information, MsgButtons::Ok, this);
    }
}

void CFattureDialog::OnInsertRow()
{
    InvoiceDocument::RowError e = m_doc->insertRow(editorText());
    if (e == InvoiceDocument::RowError::WriteFailed) {
        ShowMessage(QStringLiteral("Error inserting new row!"), MsgIcon::Information, MsgButtons::Ok, this);
    } else if (e != InvoiceDocument::RowError::None) {
        ShowRowError(e);
    } else {
        // The editor keeps what was typed, so the same row can go in again.
        m_bNotify = false;
        AppendLine(m_doc->lineCount() - 1);
        m_lcRighe->clearSelection();
        SelectLine(m_doc->lineCount() - 1);
        m_bNotify = true;
        UpdateRowButtons();
    }
    UpdateTotals();
}

void CFattureDialog::OnSaveRow()
{
    const int line = selectedLine();
    if (line < 0 || m_doc->lines().at(size_t(line)).row.id <= 0)
        return;
    const InvoiceDocument::RowError e = m_doc->saveRow(line, editorText());
    if (e != InvoiceDocument::RowError::None) {
        ShowRowError(e);
        return;
    }
    m_bNotify = false;
    SetLineTexts(line);
    m_bNotify = true;
    UpdateTotals();
}

void CFattureDialog::OnDeleteRow()
{
    const int line = selectedLine();
    if (line < 0)
        return;
    if (!m_doc->deleteRow(line)) {
        ShowMessage(QStringLiteral("Failed to delete selected row!"), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    m_bNotify = false;
    delete m_lcRighe->takeTopLevelItem(line);
    m_bNotify = true;
    if (m_doc->lineCount() > 0) {
        m_bNotify = false;
        SelectLine(0);
        m_bNotify = true;
        RefreshRowEditor();
    }
    UpdateRowButtons();
    // The totals follow the rows at once.
    UpdateTotals();
}

void CFattureDialog::UpdateRowButtons()
{
    const bool valid = m_doc && m_doc->validate(editorText()) == InvoiceDocument::RowError::None;
    const bool selected = selectedLine() >= 0;
    EnableButton(ID_INSERT_ROW, valid);
    EnableButton(ID_DELETE_ROW, selected);
    EnableButton(ID_SAVE_ROW, selected && valid);
    EnableButton(ID_IMPORT, true);
}

void CFattureDialog::RefreshRowEditor()
{
    const int line = selectedLine();
    if (line < 0 || m_doc->lines().at(size_t(line)).row.id <= 0)
        return;
    const InvoiceDocument::RowText t = m_doc->textOf(line);
    m_descrizione->setText(t.descrizione);
    m_prezzo->setText(t.price);
    m_iva->setCurrentText(t.iva);
    m_inps->setCurrentText(t.inps);
    m_notes->setText(t.notes);
    m_descrizione->setFocus();
}

void CFattureDialog::UpdateTotals()
{
    const Amounts sum = m_doc->totals();
    m_taxable->setText(QStringLiteral("Taxable: ") + m_doc->money(sum.price));
    m_tax->setText(companyTaxWord() + QStringLiteral(": ") + m_doc->money(sum.totalTax()));
    m_total->setText(QStringLiteral("Total: ") + m_doc->money(sum.total()));
}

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
    for (int i = before; i < m_doc->lineCount(); ++i)
        AppendLine(i);
    m_bNotify = true;
    QApplication::restoreOverrideCursor();
    if (m_doc->lineCount() > before) {
        m_lcRighe->clearSelection();
        SelectLine(m_doc->lineCount() - 1);
    }
    UpdateTotals();
    if (r.status == InvoiceDocument::ImportResult::QueryFailed)
        ShowMessage(QStringLiteral("Unable to read the sales to bill!"), MsgIcon::Warning, MsgButtons::Ok, this);
    else if (r.status == InvoiceDocument::ImportResult::NoSales)
        ShowMessage(QStringLiteral("There are no sales to bill for this customer in the chosen period!"),
                    MsgIcon::Information, MsgButtons::Ok, this);
    else if (r.failedSales > 0)
        ShowMessage(r.busy ? LoadString(IDS_DATABASE_BUSY)
                           : QStringLiteral("Some sales could not be billed: they were left unbilled, "
                                            "without rows in the invoice."),
                    MsgIcon::Warning, MsgButtons::Ok, this);
}

// ---- save ----

bool CFattureDialog::DoDataExchange(bool save)
{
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
    if (party <= 0) {
        ShowMessage(m_nTipo == Sale ? QStringLiteral("You must choose the customer of the invoice!")
                                    : QStringLiteral("You must choose the supplier of the invoice!"),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        m_cbCliFor->setFocus();
        return false;
    }
    if (m_doc->rowIds().empty()) {
        ShowMessage(QStringLiteral("You must enter at least one row in the stock movement!"), MsgIcon::Warning,
                    MsgButtons::Ok, this);
        m_descrizione->setFocus();
        return false;
    }
    QString banca, iban, condPag, titolo;
    if (!GetDlgItemTextMax(m_banca, banca, 200) || !GetDlgItemTextMax(m_iban, iban, 50)
        || !GetDlgItemTextMax(m_condPag->lineEdit(), condPag, 30) || !GetDlgItemTextMax(m_titolo, titolo, 30))
        return false;
    m_strNumero = numero;
    const QTime time = m_dtData.isValid() ? m_dtData.time() : QTime::currentTime();
    m_dtData = DateTime::fromDate(m_data->date(), time);
    m_nIDCliFor = party;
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
    if (DoDataExchange(true))
        QDialog::accept();
}
