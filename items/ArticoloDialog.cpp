/*
 * Edits one item's record. The constructor builds the controls and toolbars, and the first show
 * runs OnInitDialog, which loads the member fields into the controls and fills the unit, lookup
 * and supplier lists read through m_session. Save (accept) reads the controls back through
 * DoDataExchange(true), checks the code and barcode against the database, and only then writes the
 * members and stores any newly typed lookup names. Number fields go through KeptValue holders, so
 * a field the user has not touched gives back the stored value unrounded. Code that changes a
 * control itself clears m_bNotify, so the handlers that propose codes, complete lookups or look up
 * suppliers ignore that change, and an event filter on every child routes Enter, F2, Backspace and
 * Delete.
 */
#include "ArticoloDialog.h"
#include "BarCodeWnd.h"
#include "Barcode.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "Format.h"
#include "FotoWnd.h"
#include "ItemPrices.h"
#include "Messages.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "RecordDialogs.h"
#include "RicaricoDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "UniMisDialog.h"
#include <algorithm>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using articoli::Lookup;

namespace {
// Shared text for both price labels when prices::Compute reports the figures as not computable.
const QString kUnableToCompute = QStringLiteral("Unable to compute!");

// The object name "edit<id>" is how CArticoloDialog::edit(id) finds the control again; for
// example, id 1001 gives "edit1001".
QLineEdit* makeEdit(QWidget* parent, int id, int maxLength, bool upper = false)
{
    auto* e = NamedLineEdit(parent, QStringLiteral("edit%1").arg(id).toLatin1().constData(), maxLength);
    if (upper)
        SetUpperCase(e);
    return e;
}

// Named "combo<id>" for CArticoloDialog::combo(id). On editable boxes, NoInsert stops Enter from
// appending the typed text as a new entry, and with no completer OnEditChangeLookup's prefix match
// is the only completion.
QComboBox* makeCombo(QWidget* parent, int id, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("combo%1").arg(id));
    c->setEditable(editable);
    if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);   // the dialog does its own type-ahead
    }
    return c;
}

// The object name is set only for a non-zero id, so label(id) finds only those labels. The buddy
// makes the label's "&" mnemonic move focus to its control.
QLabel* makeLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr, int id = 0)
{
    auto* l = new QLabel(text, parent);
    if (id)
        l->setObjectName(QStringLiteral("label%1").arg(id));
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Per-country texts: the tax label, the "in price" checkbox text, and the rate a new item starts
// with. "&" marks the mnemonic letter.
struct CountryTexts { const char* country; const char* label; const char* check; const char* rate; };
constexpr CountryTexts kCountries[] = {
    {"australia", "&GST", "GS&T in price", "10%"},
    {"canada", "&HST", "HS&T in price", "5%"},
    {"new zealand", "&GST", "GS&T in price", "15%"},
    {"united states", "&Sales Tax", "Sales &Tax in price", "0%"},
    {"south africa", "&VAT", "VA&T in price", "14%"},
};
// Used by ApplyCountryTexts when the profile's country matches no kCountries entry. Its country
// field is never compared, because the matching loop only walks kCountries.
constexpr CountryTexts kOtherCountries = {"", "&VAT", "VA&T in price", "20%"};

// A number field as Save reads it: the value behind it while the user has not
// edited it, else the text as the format in use writes it, refused on the
// field ("Error in <name>") when that cannot read it.
bool ReadFigure(QLineEdit* e, const KeptValue<double>& kept, bool percent, bool ignoreSign, const char* name,
                double& out)
{
    if (const std::optional<double> k = kept.kept()) {
        out = *k;
        return true;
    }
    // The message title is built from name: for example, "VAT" gives "Error in VAT". The percent
    // and ignoreSign flags go to GetDlgItemNumber unchanged.
    return GetDlgItemNumber(e, out, QStringLiteral("Error in %1").arg(QLatin1String(name)), percent, ignoreSign);
}

// A row of a grid: label, control, and the toolbar beside it when there is one.
void addRow(QGridLayout* grid, int row, int col, QLabel* label, QWidget* control, QWidget* side = nullptr)
{
    // A null label leaves column col empty, as the supplier combo's row does.
    if (label)
        grid->addWidget(label, row, col);
    // With a side widget, the control gets stretch 1 and the toolbar keeps its own width, both in
    // column col + 1.
    if (side) {
        auto* box = new QHBoxLayout;
        box->setSpacing(5);
        box->addWidget(control, 1);
        box->addWidget(side);
        grid->addLayout(box, row, col + 1);
    } else {
        grid->addWidget(control, row, col + 1);
    }
}
}

CArticoloDialog::CArticoloDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Product"));
    setObjectName(QStringLiteral("CArticoloDialog"));

    // The maximum lengths of code (30), description (100), barcode (30) and supplier code (30)
    // match the limits DoDataExchange passes to GetDlgItemTextMax when saving.
    m_matricola = makeEdit(this, 1000, 30, true);
    m_descrizione = makeEdit(this, 1001, 100);
    m_codBarre = makeEdit(this, 1004, 30);
    m_preview = new CBarCodeWnd(this);
    m_preview->setObjectName(QStringLiteral("static1045"));
    m_preview->m_nModule = 1;
    m_preview->setMinimumSize(200, 90);
    m_unit = makeCombo(this, 1002, false);
    m_prezzo = makeEdit(this, 1003, 0);
    m_scortaMin = makeEdit(this, 1005, 0);
    m_giacInit = makeEdit(this, 1158, 0);
    // Each holder is tied to its field, so a user edit lets go of the stored value and ReadFigure,
    // ReadPrice and PriceInputs then read the text instead.
    m_keptPrezzo.watch(m_prezzo);
    m_keptScortaMin.watch(m_scortaMin);
    m_keptGiacInit.watch(m_giacInit);
    m_categoria = makeCombo(this, 1164, true);
    m_gruppo = makeCombo(this, 1168, true);
    m_iva = makeCombo(this, 1179, true);
    // A rate chosen from the list recomputes the prices; Enter on the one shown is no choice.
    m_keptIva.watch(m_iva, [this](int i) { OnSelEndOkIva(i); });
    // Every default rate in kCountries and kOtherCountries is one of these entries, so a new
    // item's country rate always matches a list entry.
    m_iva->addItems({QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("10%"), QStringLiteral("14%"),
                     QStringLiteral("15%"), QStringLiteral("20%")});
    m_ivaLabel = makeLabel(this, QStringLiteral("&VAT"), m_iva, 1141);
    m_incIva = new QCheckBox(QStringLiteral("VA&T in price"), this);
    m_incIva->setObjectName(QStringLiteral("check1096"));
    m_label1 = makeLabel(this, QString(), nullptr, 1184);
    m_photo = new CFotoWnd(this);
    m_photo->setObjectName(QStringLiteral("photo1166"));
    m_reparto = makeCombo(this, 1165, true);
    m_scaffale = makeCombo(this, 1167, true);
    m_sconto = makeEdit(this, 1157, 0);
    m_ricarico = makeEdit(this, 1009, 0);
    m_keptSconto.watch(m_sconto);
    m_keptRicarico.watch(m_ricarico);
    m_label2 = makeLabel(this, QString(), nullptr, 1186);
    m_codiceFornitore = makeEdit(this, 1266, 20, true);
    m_fornitore = makeCombo(this, 1265, false);
    m_fornitore->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fornitore->setMinimumContentsLength(16);
    m_codForn = makeEdit(this, 1006, 30, true);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("edit1262"));
    m_notes->setPlaceholderText(
        QStringLiteral("Insert here the product notes. Press Ctrl+Enter to insert a new row"));
    m_notes->setTabChangesFocus(true);
    m_imei = new QCheckBox(QStringLiteral("Di&fferent barcode for each item like IMEI code of the smartphones"), this);
    m_imei->setObjectName(QStringLiteral("check1150"));

    // The seven toolbars beside their controls.
    struct Tool { int command; int image; const char* tip; };
    // The array index decides placement: 0 Raise, 1 Unit, 2 Category, 3 Ward, 4 Rack, 5 Group, 6
    // Supplier. Only the supplier toolbar has three buttons.
    const std::array<std::vector<Tool>, 7> tools = {{
        {{3124, 4, "Calculate Raise"}},
        {{3125, 3, "Manage Unit of Measurement"}},
        {{3126, 13, "Delete Unused Categories"}},
        {{3127, 13, "Delete Unused Wards"}},
        {{3128, 13, "Delete Unused Racks"}},
        {{3129, 13, "Delete Unused Groups"}},
        {{3130, 3, "Insert Supplier"}, {3131, 2, "Update Supplier"}, {3132, 9, "Find Supplier"}},
    }};
    for (size_t i = 0; i < tools.size(); ++i) {
        m_toolbars[i] = new CDialogToolbar(this, true);
        // The object names run "toolbar1" to "toolbar7", one more than the array index.
        m_toolbars[i]->setObjectName(QStringLiteral("toolbar%1").arg(i + 1));
        // The last argument is false only for 3131 and 3132. These are the two buttons whose
        // enabled state UpdateSupplierButtons sets later.
        for (const Tool& t : tools[i])
            m_toolbars[i]->addButton(t.command, t.image, QString::fromLatin1(t.tip), {},
                                     t.command != 3131 && t.command != 3132);
        // All seven toolbars feed one shared switch. A command id outside 3124 to 3132 is ignored.
        connect(m_toolbars[i], &CDialogToolbar::command, this, [this](int id) {
            switch (id) {
            case 3124: OnCalcRicarico(); break;
            case 3125: OnUniMis(); break;
            case 3126: OnDeleteUnused(Lookup::Categorie); break;
            case 3127: OnDeleteUnused(Lookup::Reparti); break;
            case 3128: OnDeleteUnused(Lookup::Scaffali); break;
            case 3129: OnDeleteUnused(Lookup::Gruppi); break;
            case 3130: OnInsertFornitore(); break;
            case 3131: OnEditFornitore(); break;
            case 3132: OnFindFornitore(); break;
            default: break;
            }
        });
    }

    // r post-increments, so each addRow takes the next grid row; the barcode preview sits under
    // the barcode field in the control column.
    auto* left = new QGridLayout;
    int r = 0;
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Inter. Code"), m_matricola), m_matricola);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Description"), m_descrizione), m_descrizione);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Barcode"), m_codBarre), m_codBarre);
    left->addWidget(m_preview, r++, 1);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Unit of Meas."), m_unit), m_unit, m_toolbars[1]);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Purch.Price"), m_prezzo), m_prezzo);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("&Min. Stock"), m_scortaMin), m_scortaMin);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("Init.Stoc&k"), m_giacInit), m_giacInit);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("C&ategory"), m_categoria), m_categoria, m_toolbars[2]);
    addRow(left, r++, 0, makeLabel(this, QStringLiteral("Group"), m_gruppo), m_gruppo, m_toolbars[5]);
    addRow(left, r++, 0, m_ivaLabel, m_iva);
    left->addWidget(m_incIva, r++, 1);
    // m_label1 spans both columns and shows the purchase price text written by ComputeLabels when
    // its first argument is true.
    left->addWidget(m_label1, r++, 0, 1, 2);

    auto* right = new QGridLayout;
    r = 0;
    right->addWidget(m_photo, r++, 0, 1, 2, Qt::AlignHCenter);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("&Ward"), m_reparto), m_reparto, m_toolbars[3]);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("&Rack"), m_scaffale), m_scaffale, m_toolbars[4]);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("Di&scount"), m_sconto), m_sconto);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("Rais&e"), m_ricarico), m_ricarico, m_toolbars[0]);
    // m_label2 shows the sale total that every ComputeLabels call rewrites.
    right->addWidget(m_label2, r++, 0, 1, 2);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("Com.Supplier"), m_codiceFornitore), m_codiceFornitore);
    // The supplier combo has no label of its own; its toolbar holds the insert, update and find
    // buttons.
    addRow(right, r++, 0, nullptr, m_fornitore, m_toolbars[6]);
    addRow(right, r++, 0, makeLabel(this, QStringLiteral("Supplier Code"), m_codForn), m_codForn);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(12);
    columns->addLayout(right, 1);

    auto* buttons = new QDialogButtonBox(this);
    // Save is the default button. The accepted signal goes to the overridden accept(), so no Save
    // closes the dialog before DoDataExchange and the store step have succeeded.
    m_ok = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("IDOK"));
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    m_help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CArticoloDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArticoloDialog::reject);
    connect(m_help, &QPushButton::clicked, this, &CArticoloDialog::OnHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_notes, 1);
    layout->addWidget(m_imei);
    layout->addWidget(buttons);
    m_notes->setMinimumHeight(60);
    resize(760, 580);

    // What the user types: proposals and type-ahead answer only to it.
    connect(m_matricola, &QLineEdit::textEdited, this, &CArticoloDialog::OnChangeMatricola);
    // The field's own text: a proposal written while the user types arrives
    // before the change notice of the typed text itself.
    connect(m_codBarre, &QLineEdit::textChanged, this, [this] { SetBarcodePreview(m_codBarre->text()); });
    // Proposals run only on textEdited, so the check character written by SetTextQuietly does not
    // start another proposal, while the textChanged link above still redraws the preview for both
    // kinds of change.
    connect(m_codBarre, &QLineEdit::textEdited, this, &CArticoloDialog::OnChangeCodBarre);
    // Only category, ward and rack get type-ahead; the group combo has no textEdited link.
    for (QComboBox* c : {m_categoria, m_reparto, m_scaffale})
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c](const QString& t) { OnEditChangeLookup(c, t); });
    connect(m_imei, &QCheckBox::clicked, this, &CArticoloDialog::OnClickedImei);
    // Prices: every change recomputes the labels.
    connect(m_prezzo, &QLineEdit::textChanged, this, &CArticoloDialog::UpdatePriceLabels);
    connect(m_iva->lineEdit(), &QLineEdit::textEdited, this, &CArticoloDialog::UpdatePriceLabels);
    connect(m_incIva, &QCheckBox::clicked, this, &CArticoloDialog::UpdatePriceLabels);
    // Discount and raise changes recompute only the sale label: OnChangeSconto passes first =
    // false.
    connect(m_sconto, &QLineEdit::textChanged, this, &CArticoloDialog::OnChangeSconto);
    connect(m_ricarico, &QLineEdit::textChanged, this, &CArticoloDialog::OnChangeSconto);
    // activated fires only on a user choice, not on setCurrentIndex calls made by this class.
    connect(m_fornitore, &QComboBox::activated, this, &CArticoloDialog::OnSelEndOkFornitore);
    connect(m_codiceFornitore, &QLineEdit::textEdited, this, &CArticoloDialog::OnChangeCodiceFornitore);

    // Every key typed into the dialog passes through it first.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

CArticoloDialog::~CArticoloDialog()
{
    // ReleaseReader also runs from done(). It clears m_bBorrowedReader before sending the release
    // message, so a second call sends nothing.
    ReleaseReader();
}

// ---- controls ---------------------------------------------------------------

QLineEdit* CArticoloDialog::edit(int id) const
{
    // findChild by object name; the result is null when no control carries that id.
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

QComboBox* CArticoloDialog::combo(int id) const
{
    return findChild<QComboBox*>(QStringLiteral("combo%1").arg(id));
}

QLabel* CArticoloDialog::label(int id) const
{
    return findChild<QLabel*>(QStringLiteral("label%1").arg(id));
}

QCheckBox* CArticoloDialog::checkBox(int id) const
{
    return findChild<QCheckBox*>(QStringLiteral("check%1").arg(id));
}

// Maps each lookup kind to its combo; a value outside the four returns nullptr.
QComboBox* CArticoloDialog::lookupCombo(Lookup kind) const
{
    switch (kind) {
    case Lookup::Categorie: return m_categoria;
    case Lookup::Reparti: return m_reparto;
    case Lookup::Scaffali: return m_scaffale;
    case Lookup::Gruppi: return m_gruppo;
    }
    return nullptr;
}

// textChanged still fires, so the barcode preview follows the new text, but handlers that test
// m_bNotify return early.
void CArticoloDialog::SetTextQuietly(QLineEdit* e, const QString& text)
{
    m_bNotify = false;
    e->setText(text);
    m_bNotify = true;
}

// ---- set-up -----------------------------------------------------------------

void CArticoloDialog::showEvent(QShowEvent* e)
{
    // OnInitDialog runs on the first show rather than in the constructor, so members the caller
    // sets after construction (m_session, m_bEdit, the IDs, m_lists) are already in place.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

Fetched<bool> CArticoloDialog::ReadLists(QString* what)
{
    // On failure the error goes back to the caller and m_lists keeps its previous state.
    Fetched<articoli::DialogLists> lists = articoli::LoadDialogLists(m_session, what);
    if (lists.failed())
        return lists.error();
    m_lists = std::move(*lists);
    return true;
}

void CArticoloDialog::OnInitDialog()
{
    // A barcode handed in by the caller replaces the stored one before the controls are loaded.
    if (!m_strNewCodBarre.isEmpty())
        CodBarre = m_strNewCodBarre;
    m_bNotify = false;
    // Loading with m_bNotify false keeps the code proposal, type-ahead and supplier handlers quiet
    // while the stored values are written.
    DoDataExchange(false);
    m_bNotify = true;

    // When the caller already supplied m_lists, nothing is read here.
    if (!m_lists) {
        // Shown without its lists read: empty lists would store blanks.
        QString what;
        if (const Fetched<bool> read = RunReads(m_session, [&] { return ReadLists(&what); });
            read.failed()) {
            if (!recorddialogs::CutOffToldByCaller(m_session))
                ShowMessage(read.error().readText(what), MsgIcon::Warning, MsgButtons::Ok, this);
            // The reject is queued, so the dialog closes after showEvent has returned rather than
            // inside it.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
    }
    // IDUM selects the stored unit; FillUnits falls back to the first unit when IDUM is not found.
    FillUnits(m_lists->units, IDUM);
    SetBarcodePreview(m_codBarre->text());
    FillLookup(Lookup::Categorie, m_lists->lookups[size_t(Lookup::Categorie)], IDCategoria);
    // A category id that matches no entry falls back to index 0, the "Standard" entry with id 0
    // that FillLookup adds; the other lookups stay blank instead.
    if (m_categoria->currentIndex() < 0)
        m_categoria->setCurrentIndex(0);
    FillLookup(Lookup::Gruppi, m_lists->lookups[size_t(Lookup::Gruppi)], IDGruppo);
    FillLookup(Lookup::Reparti, m_lists->lookups[size_t(Lookup::Reparti)], IDReparto);
    FillLookup(Lookup::Scaffali, m_lists->lookups[size_t(Lookup::Scaffali)], IDScaffale);
    FillSuppliers(m_lists->suppliers);
    // This first pass uses the rate text as loaded from the record.
    UpdatePriceLabels();
    SetUpReader();
    ApplyCountryTexts();
    // The country's rate of a new item is a change of the rate: the labels follow it.
    UpdatePriceLabels();
    // The IMEI option can be set only on a new item; an edited item shows it read-only.
    m_imei->setEnabled(!m_bEdit);
    // With a keyboard reader, Enter never saves (see eventFilter), so the button names F2 as the
    // key that does.
    if (m_bKeyboardReader)
        m_ok->setText(QStringLiteral("Save (F2)"));
    for (QComboBox* c : {m_gruppo, m_reparto, m_scaffale})
        c->lineEdit()->setPlaceholderText(QStringLiteral("Type a text..."));
    m_codiceFornitore->setPlaceholderText(QStringLiteral("Supplier Code"));
    UpdateSupplierButtons();
    m_matricola->setFocus();
}

// For example, with selectId 7 and no unit 7 in the list, index 0 is chosen. An empty list leaves
// the combo at index -1, and Save then stores IDUM 0.
void CArticoloDialog::FillUnits(const std::vector<articoli::Unit>& units, int selectId)
{
    m_unit->clear();
    for (const articoli::Unit& u : units) {
        m_unit->addItem(u.sigla, u.id);
        if (u.id == selectId)
            m_unit->setCurrentIndex(m_unit->count() - 1);
    }
    if (m_unit->count() > 0 && (selectId <= 0 || m_unit->findData(selectId) < 0))
        m_unit->setCurrentIndex(0);
}

// selectId -1 selects nothing and clears the edit text. For categories, 0 selects "Standard"; for
// the other kinds, 0 selects only an entry whose id is 0. Notifications stay off, so the refill
// starts no type-ahead.
void CArticoloDialog::FillLookup(Lookup kind, const std::vector<articoli::LookupEntry>& entries, int selectId)
{
    QComboBox* c = lookupCombo(kind);
    m_bNotify = false;
    c->clear();
    if (kind == Lookup::Categorie)
        c->addItem(QStringLiteral("Standard"), 0);
    for (const articoli::LookupEntry& e : entries)
        c->addItem(e.name, e.id);
    const int at = selectId >= 0 ? c->findData(selectId) : -1;
    c->setCurrentIndex(at);
    if (at < 0)
        c->setEditText(QString());
    m_bNotify = true;
}

// "<Nobody>" with id 0 always stays at index 0. An IDFornitore that is not found selects it, and
// the supplier code field is then left as it was, because ShowSupplierCode runs only for a real
// match.
void CArticoloDialog::FillSuppliers(const std::vector<articoli::Supplier>& suppliers)
{
    m_bNotify = false;
    m_fornitore->clear();
    m_fornitore->addItem(QStringLiteral("<Nobody>"), 0);
    for (const articoli::Supplier& s : suppliers)
        m_fornitore->addItem(s.name, s.id);
    const int at = IDFornitore > 0 ? m_fornitore->findData(IDFornitore) : -1;
    m_fornitore->setCurrentIndex(at > 0 ? at : 0);
    m_bNotify = true;
    if (at > 0)
        ShowSupplierCode(IDFornitore);
}

// When the caller has already told the user the session was cut off, the dialog just closes, with
// no second message.
void CArticoloDialog::ReadAgainFailed(const DbError& error, const QString& what)
{
    // The list stays as it was: emptied, Save would store no value for it.
    if (recorddialogs::CutOffToldByCaller(m_session))
        reject();
    else
        ShowMessage(error.readText(what), MsgIcon::Warning, MsgButtons::Ok, this);
}

void CArticoloDialog::ApplyCountryTexts()
{
    // The profile value is lowercased and compared exactly; for example, "Canada" gives "&HST"
    // and, for a new item, a rate of "5%".
    const QString country = Profile::getString(keys::Azienda, keys::Paese).toLower();
    const CountryTexts* texts = &kOtherCountries;
    for (const CountryTexts& c : kCountries)
        if (country == QLatin1String(c.country))
            texts = &c;
    m_bNotify = false;
    m_ivaLabel->setText(QString::fromUtf8(texts->label));
    m_incIva->setText(QString::fromUtf8(texts->check));
    // An edited item keeps its stored rate; only a new item gets the country's default.
    if (!m_bEdit)
        m_iva->setEditText(QString::fromUtf8(texts->rate));
    m_bNotify = true;
}

// ---- data exchange ----------------------------------------------------------

bool CArticoloDialog::Refuse(QWidget* control, const QString& title, const QString& text)
{
    // Always returns false, so a check can end with return Refuse(...) and Save stops with focus
    // and selection on the refused field.
    ShowBalloonTip(control, title, text, MsgIcon::Warning);
    control->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->selectAll();
    return false;
}

bool CArticoloDialog::DoDataExchange(bool save)
{
    if (!save) {
        m_matricola->setText(Matricola);
        m_descrizione->setText(Descrizione);
        m_codBarre->setText(CodBarre);
        // Each number goes into its holder with both the exact value and its formatted text, so an
        // untouched field saves the exact value.
        m_keptPrezzo.show(Prezzo, FormatCurrency(Prezzo));
        m_keptScortaMin.show(ScortaMin, FormatNumber(ScortaMin));
        m_keptGiacInit.show(GiacInit, FormatNumber(GiacInit));
        m_keptIva.show(Iva, FormatNumber(Iva, -1, {}, {}, true));
        m_keptSconto.show(Sconto, FormatNumber(Sconto, -1, {}, {}, true));
        m_keptRicarico.show(Ricarico, prices::FormatMarkup(Ricarico));
        m_incIva->setChecked(IncIva);
        m_codForn->setText(CodForn);
        DDX_Foto(false, m_photo, Foto);
        // A null Notes column loads as empty text; isNull tells ValidateTextLength which case it
        // is.
        QString notes = Notes.isNull() ? QString() : Notes.value;
        qint64 length = 0;
        bool isNull = Notes.isNull();
        ValidateTextLength(Exchange::Load, m_notes, notes, length, isNull);
        m_imei->setChecked(Imei);
        return true;
    }

    QString matricola, descrizione;
    if (!GetDlgItemTextMax(m_matricola, matricola, 30) || !GetDlgItemTextMax(m_descrizione, descrizione, 100))
        return false;
    // With no unit selected, IDUM is saved as 0.
    const int idum = m_unit->currentIndex() >= 0 ? m_unit->currentData().toInt() : 0;
    if (matricola.isEmpty())
        return Refuse(m_matricola, QStringLiteral("Error in Code"), QStringLiteral("Register of the item can not be null!"));
    // Duplicates are checked for new items, and for edited ones only when their id is known, never
    // in a large archive. self excludes the record itself: editing id 12 with its own code does
    // not count as taken.
    const bool check = (!m_bEdit || m_nEditedId > 0) && !m_bLargeArchive;
    const int self = m_bEdit ? m_nEditedId : 0;
    // Each read a step of its own inside the caller's transaction: a refusal
    // is told and the dialog, and the editor it runs in, go on.
    const auto step = [this](auto read) { return RunReads(m_session, read); };
    const Fetched<bool> codeTaken =
        check ? step([&] { return articoli::IsCodeTaken(m_session, matricola, self); }) : Fetched<bool>(false);
    // A failed read goes to Unchecked, which either closes the dialog or shows the error; Save
    // returns false in both cases.
    if (codeTaken.failed())
        return Unchecked(codeTaken.error());
    if (*codeTaken)
        return Refuse(m_matricola, QStringLiteral("Code error"),
                      QStringLiteral("The code number is duplicated, choose another value!"));
    if (descrizione.isEmpty())
        return Refuse(m_descrizione, QStringLiteral("Error in description"),
                      QStringLiteral("Description of the item can be null!"));
    QString codBarre;
    if (!GetDlgItemTextMax(m_codBarre, codBarre, 30))
        return false;
    // An empty barcode is never checked, so any number of items may have none.
    const Fetched<bool> barcodeTaken = check && !codBarre.isEmpty()
        ? step([&] { return articoli::IsBarcodeTaken(m_session, codBarre, self); })
        : Fetched<bool>(false);
    if (barcodeTaken.failed())
        return Unchecked(barcodeTaken.error());
    if (*barcodeTaken)
        return Refuse(m_codBarre, QStringLiteral("Barcode error"),
                      QStringLiteral("Barcode is duplicated, choose another value!"));

    // A field the user has not edited keeps the stored value exactly: the
    // shown text is rounded to the company's decimals. A typed one is read as
    // the format in use writes it; what that cannot read is refused on its field.
    Money prezzo = Prezzo;
    double scortaMin = 0, giacInit = 0, iva = 0, sconto = 0, ricarico = 0;
    // || stops at the first refusal, so only that field shows a balloon and takes focus, in the
    // order price, stocks, VAT, discount, raise.
    if (!ReadPrice(prezzo) || !ReadFigure(m_scortaMin, m_keptScortaMin, false, true, "Min. Stock", scortaMin)
        || !ReadFigure(m_giacInit, m_keptGiacInit, false, false, "Init.Stock", giacInit)
        || !ReadFigure(m_iva->lineEdit(), m_keptIva, true, true, "VAT", iva)
        || !ReadFigure(m_sconto, m_keptSconto, true, true, "Discount", sconto)
        || !ReadFigure(m_ricarico, m_keptRicarico, true, true, "Raise", ricarico))
        return false;

    QString codForn;
    if (!GetDlgItemTextMax(m_codForn, codForn, 30))
        return false;
    QString notes;
    qint64 notesLength = 0;
    bool notesNull = true;
    if (!ValidateTextLength(Exchange::Save, m_notes, notes, notesLength, notesNull))
        return false;

    // Each key starts from the stored id; ReadLookupKey replaces it except when a new name is
    // typed.
    int categoria = IDCategoria, gruppo = IDGruppo, reparto = IDReparto, scaffale = IDScaffale;
    articoli::TypedNames typed;
    // Returns a reference to the slot of typed for that kind, so ReadLookupKey writes the new name
    // into it directly.
    const auto at = [&typed](Lookup kind) -> QString& { return typed[size_t(kind)]; };
    if (!ReadLookupKey(Lookup::Categorie, categoria, at(Lookup::Categorie))
        || !ReadLookupKey(Lookup::Gruppi, gruppo, at(Lookup::Gruppi))
        || !ReadLookupKey(Lookup::Reparti, reparto, at(Lookup::Reparti))
        || !ReadLookupKey(Lookup::Scaffali, scaffale, at(Lookup::Scaffali)))
        return false;

    // The members change only after every read and check above has passed, so a refused Save
    // leaves the record as it was.
    Matricola = matricola;
    Descrizione = descrizione;
    IDUM = idum;
    CodBarre = codBarre;
    Prezzo = prezzo;
    ScortaMin = scortaMin;
    GiacInit = giacInit;
    Iva = iva;
    Sconto = sconto;
    Ricarico = ricarico;
    IncIva = m_incIva->isChecked();
    CodForn = codForn;
    DDX_Foto(true, m_photo, Foto);
    // Notes goes back to null and is set only when the field gave a non-null value.
    Notes = Column<QString>();
    if (!notesNull)
        Notes.set(notes);
    IDCategoria = categoria;
    IDGruppo = gruppo;
    IDReparto = reparto;
    IDScaffale = scaffale;
    // The typed names wait here for StoreTypedNames, or for the caller's m_store, which accept()
    // calls next.
    m_typedNames = typed;
    // "<Nobody>" at index 0 saves as 0.
    IDFornitore = m_fornitore->currentIndex() > 0 ? m_fornitore->currentData().toInt() : 0;
    Imei = m_imei->isChecked();
    return true;
}

// Resolves a lookup combo to an id. For example, with "Food" (id 4) in the list, typing "food"
// gives key 4, an empty edit gives key 0, and typing "Drinks", which is not listed, keeps key's
// incoming value and puts "Drinks" into typed.
bool CArticoloDialog::ReadLookupKey(Lookup kind, int& key, QString& typed)
{
    QComboBox* c = lookupCombo(kind);
    const int at = c->currentIndex();
    // The selected entry's text still equals the edit text, so the user has not changed it.
    if (at >= 0 && c->itemText(at) == c->currentText()) {
        key = c->itemData(at).toInt();
        return true;
    }
    QString text;
    if (!GetDlgItemTextMax(c->lineEdit(), text, articoli::LookupWidth(kind)))
        return false;
    if (text.isEmpty()) {
        key = 0;
        return true;
    }
    // A name already in the list, in any letter case, is that entry.
    for (int i = 0; i < c->count(); ++i) {
        if (c->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            key = c->itemData(i).toInt();
            return true;
        }
    }
    // Any other is stored with the item, whole with it.
    typed = text;
    return true;
}

// Always returns false for Save. When the caller has already reported the cut-off, the dialog
// closes instead of showing a message.
bool CArticoloDialog::Unchecked(const DbError& error)
{
    if (recorddialogs::CutOffToldByCaller(m_session)) {
        reject();
        return false;
    }
    ShowMessage(error.text(QStringLiteral("Unable to save the data of the item!")), MsgIcon::Warning, MsgButtons::Ok,
                this);
    return false;
}

CArticoloDialog::Stored CArticoloDialog::StoreTypedNames()
{
    // With no name typed for any lookup, there is nothing to write.
    if (std::all_of(m_typedNames.begin(), m_typedNames.end(), [](const QString& n) { return n.isEmpty(); }))
        return Stored::Yes;
    WholeWrite write(m_session);
    // The names go in one whole write; only a committed write clears m_typedNames.
    if (write.ok() && articoli::StoreNames(m_session, *this, m_typedNames) && write.commit()) {
        m_typedNames = {};
        return Stored::Yes;
    }
    const QString text = DatabaseFailureText(QStringLiteral("Unable to save the data of the item!"));
    write.undo();
    ShowMessage(text, MsgIcon::Warning, MsgButtons::Ok, this);
    // TryAgain keeps the dialog open with the typed names intact, so the next Save writes them
    // again.
    return Stored::TryAgain;
}

void CArticoloDialog::accept()
{
    // Save reads and checks; what it writes (the item and the names typed
    // for it) goes whole in one write, told and undone when refused.
    if (!DoDataExchange(true))
        return;
    // A store step supplied by the caller replaces StoreTypedNames. No closes the dialog as
    // rejected, TryAgain leaves it open.
    switch (m_store ? m_store() : StoreTypedNames()) {
    case Stored::Yes: QDialog::accept(); break;
    case Stored::TryAgain: break;
    case Stored::No: QDialog::reject(); break;
    }
}

// Every way of closing (Save, Cancel, rejecting on a cut-off) passes here, so the serial reader is
// given back when the dialog closes.
void CArticoloDialog::done(int r)
{
    ReleaseReader();
    QDialog::done(r);
}

// ---- code, barcode and lookups ----------------------------------------------

void CArticoloDialog::OnChangeMatricola(const QString& text)
{
    // Deleting keys do not re-propose, so Backspace can shorten a code. Empty text and large
    // archives get no proposal either.
    if (!m_bNotify || m_bLargeArchive || m_bDeleting || text.isEmpty())
        return;
    const Fetched<std::optional<QString>> proposal = articoli::ProposeCode(m_session, text);
    if (proposal.failed()) {
        // No proposal is no free code: said beside the field, the typing goes on.
        ShowBalloonTip(m_matricola, QStringLiteral("No code proposed"),
                       proposal.error().readText(QStringLiteral("the codes in use")), MsgIcon::Warning);
        return;
    }
    if (!*proposal)
        return;
    const QString& code = **proposal;
    // For example, typed "AB" with proposal "AB0012" sets that text and selects from 2 for 4
    // characters, so the next typed key replaces the proposed tail.
    SetTextQuietly(m_matricola, code);
    m_matricola->setSelection(int(text.size()), int(code.size() - text.size()));
}

void CArticoloDialog::SetBarcodePreview(const QString& text)
{
    const qsizetype n = text.size();
    // Texts of 8 or 13 characters, and all-digit texts, are drawn as they are; any other text,
    // such as "AB-1", is drawn through EncodeCode39Ext.
    const QString shown = (n != 8 && n != 13 && !IsAllDigits(text)) ? EncodeCode39Ext(text, true) : text;
    // The preview repaints explicitly only when SetBarcodeText returns false.
    if (!SetBarcodeText(m_preview, shown))
        m_preview->update();
}

void CArticoloDialog::OnChangeCodBarre(const QString& text)
{
    // Cleared on every edit, so RetractProposal acts only on a proposal made by the latest
    // keystroke.
    m_bProposalShown = false;
    // Codes from a reader are stored as read: no check character for them.
    if (!m_bNotify || m_bDeleting || m_bReaderBurst)
        return;
    // A proposal appends to the typed text; the appended tail is selected, so typing on replaces
    // it.
    const std::optional<QString> proposal = ProposeCheckCharacter(text);
    if (!proposal)
        return;
    SetTextQuietly(m_codBarre, *proposal);
    m_codBarre->setSelection(int(text.size()), int(proposal->size() - text.size()));
    m_bProposalShown = true;
}

void CArticoloDialog::RetractProposal()
{
    // RetractProposal takes back only a proposed tail that is still fully selected at the end of
    // the text.
    if (!m_bProposalShown || !m_codBarre->hasSelectedText())
        return;
    const QString text = m_codBarre->text();
    const int start = m_codBarre->selectionStart();
    // For example, with "12345670" and selection start 7 for 1 character, 7 + 1 equals the length
    // 8, so the text goes back to "1234567".
    if (start + m_codBarre->selectedText().size() != text.size())
        return;
    SetTextQuietly(m_codBarre, text.left(start));
    m_bProposalShown = false;
}

void CArticoloDialog::OnEditChangeLookup(QComboBox* c, const QString& text)
{
    if (!m_bNotify || m_bDeleting || text.isEmpty())
        return;
    // The first entry, in list order, whose start matches the typed text in any case wins: typing
    // "fo" against "Food" shows "Food" with "od" selected.
    for (int i = 0; i < c->count(); ++i) {
        const QString entry = c->itemText(i);
        if (entry.size() >= text.size() && entry.left(text.size()).compare(text, Qt::CaseInsensitive) == 0) {
            m_bNotify = false;
            c->setCurrentIndex(i);
            c->setEditText(entry);
            c->lineEdit()->setSelection(int(text.size()), int(entry.size() - text.size()));
            m_bNotify = true;
            return;
        }
    }
}

void CArticoloDialog::OnDeleteUnused(Lookup kind)
{
    QComboBox* c = lookupCombo(kind);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // For categories, -1 means no selection, since 0 is "Standard"; for the other kinds, 0 means
    // none.
    int key = kind == Lookup::Categorie ? -1 : 0;
    QString text;
    const int at = c->currentIndex();
    // The current choice is remembered by id when an entry is selected unchanged, otherwise by its
    // edit text, so it survives the refill.
    if (at >= 0 && c->itemText(at) == c->currentText())
        key = c->itemData(at).toInt();
    else
        text = c->currentText();
    // The delete runs directly on the session; only the list's reload goes through RunReads.
    const bool deleted = articoli::DeleteUnusedLookups(m_session, kind);
    std::optional<Fetched<std::vector<articoli::LookupEntry>>> entries;
    if (deleted)
        entries.emplace(RunReads(m_session, [&] { return articoli::LoadLookup(m_session, kind); }));
    QApplication::restoreOverrideCursor();
    if (!deleted) {
        if (recorddialogs::CutOffToldByCaller(m_session))
            reject();
        else
            ShowMessage(DatabaseFailureText(QStringLiteral("Unable to delete the values no item uses from %1!")
                                                .arg(articoli::LookupListName(kind))),
                        MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // entries is always set when deleted is true, so it is safe to dereference here.
    if (entries->failed())
        return ReadAgainFailed(entries->error(), articoli::LookupListName(kind));
    // A category passes its key as is (-1 none, 0 Standard); the other kinds pass -1 unless a real
    // id was selected.
    FillLookup(kind, **entries, kind == Lookup::Categorie || key > 0 ? key : -1);
    // Text the user had typed that matched no entry is put back after the refill.
    if (key < 1 && !text.isEmpty()) {
        m_bNotify = false;
        c->setCurrentIndex(-1);
        c->setEditText(text);
        m_bNotify = true;
    }
}

void CArticoloDialog::OnClickedImei(bool checked)
{
    // Only checking the box asks; unchecking needs no confirmation. Answering No unchecks it
    // again.
    if (!checked)
        return;
    const QString question = QStringLiteral(
        "Attention, use this feature with caution, because once saved the inventory item this value can not be "
        "changed.\nWith this option enabled in every movement of the article will be shown a window where you can "
        "enter a barcode for each part inserted.\nFor example, if we put 4 as quantities should be included 4 "
        "different bar codes for this article. Do you want to continue anyway?");
    if (ShowMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        m_imei->setChecked(false);
}

void CArticoloDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("items"), this);   // says so when no browser answers
}

// ---- prices -----------------------------------------------------------------

bool CArticoloDialog::ReadPrice(Money& out) const
{
    // An untouched price gives back the stored Money exactly; a typed one is parsed as currency.
    if (const std::optional<Money> kept = m_keptPrezzo.kept()) {
        out = *kept;
        return true;
    }
    return GetDlgItemCurrency(m_prezzo, out, QStringLiteral("Error in Purch.Price"));
}

void CArticoloDialog::ComputeLabels(bool first, std::optional<double> rate, bool fromList)
{
    prices::Inputs in = PriceInputs();
    if (rate)
        in.rate = *rate;
    const prices::Figures f = prices::Compute(in);
    if (!f.computable) {
        // With first false, label1 keeps its last text even when the figures cannot be computed.
        if (first)
            m_label1->setText(kUnableToCompute);
        m_label2->setText(kUnableToCompute);
        return;
    }
    if (first) {
        // fromList is true only when a rate is chosen from the list (OnSelEndOkIva); the text
        // depends on the included-tax checkbox first.
        const QString format = in.taxIncluded ? QStringLiteral("Purchase price: %1")
                             : fromList       ? QStringLiteral("Purchase total price: %1")
                                              : QStringLiteral("Total purchase price: %1");
        m_label1->setText(format.arg(FormatCurrency(f.purchase)));
    }
    m_label2->setText(QStringLiteral("Sale total price: %1").arg(FormatCurrency(f.sale)));
}

prices::Inputs CArticoloDialog::PriceInputs() const
{
    const QString rateText = m_iva->currentText();
    // The texts are parsed first, then each field that still holds a kept value overrides the
    // parsed figure.
    prices::Inputs in = prices::ReadInputs(m_prezzo->text(), rateText, m_incIva->isChecked(), m_sconto->text(),
                                           m_ricarico->text());
    // The rounded texts of stored values would compute other figures.
    if (const std::optional<Money> p = m_keptPrezzo.kept())
        in.price = *p;
    // The kept rate is used only while the rate box shows text; with an empty box, the rate
    // ReadInputs gave stands.
    if (!rateText.isEmpty())
        in.rate = m_keptIva.kept().value_or(in.rate);
    in.discount = m_keptSconto.kept().value_or(in.discount);
    in.markup = m_keptRicarico.kept().value_or(in.markup);
    return in;
}

bool CArticoloDialog::ReadCalculatorInputs(prices::Inputs& in) const
{
    // What Save would refuse is refused here, in the order Save reads: the
    // calculator's markup is written back, and must not come from a misread
    // figure ("12,5%" read as 125 % where "." is the decimal separator).
    in = prices::Inputs{};
    in.taxIncluded = m_incIva->isChecked();
    if (!ReadPrice(in.price))
        return false;
    // VAT is read only when the price field has text, so an unreadable rate does not block the
    // calculator when there is no price; in.rate then keeps its default.
    if (!m_prezzo->text().isEmpty() && !ReadFigure(m_iva->lineEdit(), m_keptIva, true, true, "VAT", in.rate))
        return false;
    return ReadFigure(m_sconto, m_keptSconto, true, true, "Discount", in.discount)
        && ReadFigure(m_ricarico, m_keptRicarico, true, true, "Raise", in.markup);
}

void CArticoloDialog::UpdatePriceLabels()
{
    ComputeLabels(true, std::nullopt, false);
}

void CArticoloDialog::OnSelEndOkIva(int index)
{
    // The entry being chosen, not the edit's text, gives the rate; a text
    // the box completed to no entry is read as it reads.
    if (index < 0) {
        // A text completed to no entry falls back to reading the edit text, as typing would.
        UpdatePriceLabels();
        return;
    }
    // The chosen entry's text is parsed here, because the edit text may not yet show the new
    // choice.
    ComputeLabels(true, prices::ReadPercent(m_iva->itemText(index)), true);
}

void CArticoloDialog::OnChangeSconto()
{
    ComputeLabels(false, std::nullopt, false);
}

void CArticoloDialog::OnCalcRicarico()
{
    prices::Inputs in;
    if (!ReadCalculatorInputs(in))
        return;
    CRicaricoDialog dlg(this);
    dlg.m_curPrezzo = prices::CalculatorPrice(in);
    dlg.m_fIva = in.rate;
    dlg.m_fSconto = in.discount;
    dlg.m_fRicarico = in.markup;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The markup the calculator gives, or the one it was given when nothing
    // was typed there, stays whole behind its rounded text.
    const double markup = dlg.m_fRicarico > 0 ? dlg.m_fRicarico : 0.0;
    m_keptRicarico.show(markup, prices::FormatMarkup(markup, false));
}

void CArticoloDialog::OnUniMis()
{
    const int current = m_unit->currentIndex() >= 0 ? m_unit->currentData().toInt() : 0;
    // The transaction is held on a copy of the session, so the unit dialog's changes are committed
    // or aborted as one.
    Session session = m_session;
    TransactionGuard transaction(session, TransactionKind::Held);
    if (!transaction.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_OPEN_UNITS)), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    CUniMisDialog dlg(this);
    dlg.m_session = m_session;
    dlg.m_nIDUM = current > 0 ? current : 0;
    // A failed read aborts the transaction before the user is told or the dialog closes.
    if (const Fetched<bool> read = dlg.ReadUnits(); read.failed()) {
        const QString why = read.error().readText(QStringLiteral("the units of measure"));
        transaction.abort();
        if (recorddialogs::CutOffToldByCaller(m_session))
            reject();
        else
            ShowMessage(why, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (dlg.exec() != QDialog::Accepted) {
        transaction.abort();
        // It closed on the editor's lost connection: so does this dialog.
        closeIfCutOff();
        return;
    }
    // When the commit fails, the list is not reloaded and the combo keeps its previous units.
    if (!transaction.commit()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_FAILED_SAVE_TRANSACTION)), MsgIcon::Warning, MsgButtons::Ok,
                    this);
        return;
    }
    const Fetched<std::vector<articoli::Unit>> units =
        RunReads(m_session, [&] { return articoli::LoadUnits(m_session); });
    if (units.failed())
        return ReadAgainFailed(units.error(), QStringLiteral("the units of measure"));
    // The reload selects the unit chosen in the unit dialog, or falls back to the first.
    FillUnits(*units, dlg.m_nIDUM);
}

// ---- supplier ---------------------------------------------------------------

QString CArticoloDialog::SupplierName() const
{
    // "<Nobody>" gives an empty name.
    return m_fornitore->currentIndex() > 0 ? m_fornitore->currentText() : QString();
}

void CArticoloDialog::UpdateSupplierButtons()
{
    CDialogToolbar* tb = m_toolbars[6];
    // Update is enabled only for a real supplier with an id above 0; Find only when the list holds
    // more than "<Nobody>".
    tb->setButtonEnabled(3131, m_fornitore->currentIndex() > 0 && m_fornitore->currentData().toInt() > 0);
    tb->setButtonEnabled(3132, m_fornitore->count() > 1);
}

void CArticoloDialog::ShowSupplierCode(int id)
{
    // A supplier without a code empties the field rather than leave another's.
    if (id <= 0) {
        SetTextQuietly(m_codiceFornitore, QString());
        return;
    }
    const Fetched<std::optional<QString>> code =
        RunReads(m_session, [&] { return articoli::SupplierCode(m_session, id); });
    if (code.failed()) {
        // Emptied too: the field never shows another supplier's code. Said
        // beside it, the choice itself stands.
        SetTextQuietly(m_codiceFornitore, QString());
        ShowBalloonTip(m_codiceFornitore, QStringLiteral("Supplier code"),
                       code.error().readText(QStringLiteral("the supplier's code")), MsgIcon::Warning);
        return;
    }
    // A supplier without a code gives an empty field.
    SetTextQuietly(m_codiceFornitore, *code ? **code : QString());
}

void CArticoloDialog::OnSelEndOkFornitore()
{
    if (!m_bNotify)
        return;
    const int index = m_fornitore->currentIndex();
    // Choosing "<Nobody>" clears the supplier code field.
    ShowSupplierCode(index > 0 ? m_fornitore->currentData().toInt() : 0);
    UpdateSupplierButtons();
}

void CArticoloDialog::OnChangeCodiceFornitore(const QString& text)
{
    if (!m_bNotify || m_bDeleting)
        return;
    // Each typed character looks the supplier up by the code typed so far.
    const Fetched<std::optional<articoli::CodeMatch>> found =
        RunReads(m_session, [&] { return articoli::FindSupplierByCode(m_session, text); });
    if (found.failed()) {
        // No supplier found is not what this is: said beside the field.
        ShowBalloonTip(m_codiceFornitore, QStringLiteral("Supplier code"),
                       found.error().readText(QStringLiteral("the suppliers' codes")), MsgIcon::Warning);
        return;
    }
    if (!*found)
        return;
    const articoli::CodeMatch* match = &**found;
    const int at = m_fornitore->findData(match->id);
    // A supplier id missing from the combo, or one at index 0, is ignored and the typed text stays
    // as it is.
    if (at <= 0)
        return;
    m_bNotify = false;
    m_fornitore->setCurrentIndex(at);
    if (match->codice) {
        m_codiceFornitore->setText(*match->codice);
        // The completed code is written with its untyped tail selected, as the other proposals do.
        m_codiceFornitore->setSelection(int(text.size()), int(match->codice->size() - text.size()));
    }
    m_bNotify = true;
    UpdateSupplierButtons();
}

int CArticoloDialog::InsertSupplierEntry(const QString& name, int id)
{
    // The list is sorted by name after its first entry, "<Nobody>".
    int at = 1;
    // Linear scan from index 1: for example, with [<Nobody>, Alfa, Delta], "Beta" goes in at 2. A
    // name equal to an existing one goes after it.
    while (at < m_fornitore->count() && m_fornitore->itemText(at).compare(name, Qt::CaseInsensitive) <= 0)
        ++at;
    m_fornitore->insertItem(at, name, id);
    return at;
}

void CArticoloDialog::closeIfCutOff()
{
    if (recorddialogs::CutOffToldByCaller(m_session))
        reject();
}

void CArticoloDialog::OnInsertFornitore()
{
    const std::optional<recorddialogs::PartySaved> saved = recorddialogs::NewParty(this, m_session, false);
    if (!saved) {
        closeIfCutOff();
        return;
    }
    m_bNotify = false;
    // The saved code is written even when the name is empty and no entry is added.
    m_codiceFornitore->setText(saved->codice);
    if (!saved->ragSoc.isEmpty())
        m_fornitore->setCurrentIndex(InsertSupplierEntry(saved->ragSoc, saved->id));
    m_bNotify = true;
    UpdateSupplierButtons();
}

void CArticoloDialog::OnEditFornitore()
{
    const int index = m_fornitore->currentIndex();
    const int id = index >= 0 ? m_fornitore->currentData().toInt() : 0;
    if (index < 0 || id < 1)
        return;
    const std::optional<recorddialogs::PartySaved> saved = recorddialogs::EditParty(this, m_session, id);
    if (!saved) {
        closeIfCutOff();
        return;
    }
    m_bNotify = false;
    m_codiceFornitore->setText(saved->codice);
    if (!saved->ragSoc.isEmpty()) {
        // Removing and reinserting moves the renamed supplier to its sorted place and keeps its
        // id.
        m_fornitore->removeItem(index);
        m_fornitore->setCurrentIndex(InsertSupplierEntry(saved->ragSoc, id));
    }
    m_bNotify = true;
    UpdateSupplierButtons();
}

void CArticoloDialog::OnFindFornitore()
{
    CTrovaDialog dlg(this);
    dlg.m_nKind = 8;
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString text = dlg.m_strFirst.toLower();
    if (text.isEmpty()) {
        ShowMessage(QStringLiteral("Supplier not found!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // From the entry after the selection (or from the top), around the end.
    const int count = m_fornitore->count();
    // For example, with 5 entries and entry 3 current, indexes 4, 0, 1, 2, 3 are tried in that
    // order; from the first row, start -1 gives 0 to 4. "<Nobody>" is searched too.
    const int start = dlg.m_bFromFirstRow ? -1 : m_fornitore->currentIndex();
    int found = -1;
    for (int k = 1; k <= count && found < 0; ++k) {
        const int i = ((start + k) % count + count) % count;
        if (m_fornitore->itemText(i).startsWith(text, Qt::CaseInsensitive))
            found = i;
    }
    if (found < 0) {
        ShowMessage(QStringLiteral("Supplier not found!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    m_bNotify = false;
    m_fornitore->setCurrentIndex(found);
    m_bNotify = true;
    // Called directly, because a selection made here emits no activated signal; it shows the
    // supplier's code and updates the buttons.
    OnSelEndOkFornitore();
}

// ---- reader and keys --------------------------------------------------------

void CArticoloDialog::SetUpReader()
{
    const ReaderSettings settings = ReaderSettings::load();
    m_bKeyboardReader = settings.isKeyboard();
    // A keyboard-wedge reader types into the focused field, so nothing has to be opened for it.
    if (m_bKeyboardReader)
        return;
    // The result is kept so ReleaseReader gives the reader back only if it was borrowed.
    m_bBorrowedReader = SendToMainFrame(WM_BORROW_LETTORE, 1) != 0;
    m_phSerial = std::make_unique<CSerialBarcodePoller>(this);
    // Codes that are not 8 or 13 characters long are encoded before display. Writing the text
    // quietly leaves no check-character proposal on a read code.
    m_phSerial->onCode = [this](QString code) {
        if (code.size() != 8 && code.size() != 13)
            code = EncodeCode39Ext(code, false);
        SetTextQuietly(m_codBarre, code);
    };
    m_phSerial->open(settings);
}

void CArticoloDialog::ReleaseReader()
{
    m_phSerial.reset();
    if (m_bBorrowedReader) {
        m_bBorrowedReader = false;
        SendToMainFrame(WM_BORROW_LETTORE, 0);
    }
}

void CArticoloDialog::OnTimer()
{
    // Does nothing while no serial reader is open, as with a keyboard reader or after
    // ReleaseReader.
    if (m_phSerial)
        m_phSerial->poll();
}

bool CArticoloDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on widgets inside this dialog's own window are handled; every other event
    // passes on.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);

    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (widget == m_codBarre) {
        // The flag is set before the key reaches the field, so OnChangeCodBarre, run by the
        // resulting textEdited, already knows whether a reader burst is typing.
        const bool fast = m_barcodeKeys.key();
        if (enter && fast)
            RetractProposal();   // a reader's Enter right after its last character
        m_bReaderBurst = fast;
    }
    // Every key other than Enter updates m_bDeleting, so it stays true only while Backspace or
    // Delete is the latest key.
    if (!enter)
        m_bDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;

    // F2 saves only with no modifier held, whatever widget has focus.
    if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
        m_ok->click();
        return true;
    }
    if (enter) {
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // In the notes, Ctrl+Enter adds a line and plain Enter saves unless a keyboard reader is
        // set; the key is consumed either way.
        if (widget == m_notes) {
            if (ctrl)
                m_notes->insertPlainText(QStringLiteral("\n"));
            else if (!m_bKeyboardReader)
                m_ok->click();
            return true;
        }
        // A keyboard-wedge reader ends each code with Enter: it must not save.
        if (m_bKeyboardReader)
            return true;
        // Enter on a button is passed on, so the focused button handles it itself.
        if (!qobject_cast<QAbstractButton*>(widget)) {
            m_ok->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
