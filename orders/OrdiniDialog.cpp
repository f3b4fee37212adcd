#include "OrdiniDialog.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "Format.h"
#include "IdTextModel.h"
#include "Messages.h"
#include "OrdineEditor.h"
#include "OrdineStore.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "RecordDialogs.h"
#include "Strings.h"
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace ordini;

namespace {
// Commands of the editor's toolbars.
enum : int {
    ID_INSERT_ROW = 2024, ID_DELETE_ROW = 2025, ID_SAVE_ROW = 2026, ID_NEW_CLIFOR = 2027, ID_NEW_ARTICOLO = 2028,
    ID_EDIT_CLIFOR = 2029, ID_EDIT_ARTICOLO = 2030, ID_FIND_CLIFOR = 2031, ID_FIND_ARTICOLO = 2032,
    ID_LETTORE = 2033, ID_SOTTOSCORTA = 2034, ID_VALUTA = 2035, ID_HELP_ORD = 1167,
};

bool isErase(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

// Writes a completion into an edit: the whole text, with what follows the
// typed part selected so that typing goes on over it.
void complete(QLineEdit* e, const QString& whole, int typed)
{
    e->setText(whole);
    e->setSelection(typed, int(whole.size()) - typed);
}
}

COrdiniDialog::COrdiniDialog(QWidget* parent) : CDocumentEditor(parent)
{
    setWindowTitle(QStringLiteral("Order Management"));
    setCommandIds({ID_INSERT_ROW, ID_SAVE_ROW, ID_DELETE_ROW, ID_NEW_CLIFOR, ID_EDIT_CLIFOR, ID_FIND_CLIFOR,
                   ID_NEW_ARTICOLO, ID_EDIT_ARTICOLO, ID_FIND_ARTICOLO, ID_LETTORE, ID_VALUTA});
    setCommand(ID_SOTTOSCORTA, [this] { OnSottoScorta(); });
    setCommand(ID_HELP_ORD, [this] { OnHelp(); });
    m_partyNotFoundIcon = MsgIcon::None;
    buildControls();
    // The filter serves only orders to suppliers, whatever key asks for it.
    addCtrlKey(Qt::Key_D, ID_SOTTOSCORTA, true);
    setColumnKeys({{keys::ColOrdX[0], 150}, {keys::ColOrdX[1], 100}, {keys::ColOrdX[2], 100},
                   {keys::ColOrdX[3], 100}, {keys::ColOrdX[4], 100}, {keys::ColOrdX[5], 100}});
}

COrdiniDialog::~COrdiniDialog()
{
    OnDestroy();
}

// ---- controls ----------------------------------------------------------------------------

void COrdiniDialog::buildControls()
{
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    // Head: number, date, currency, party.
    makeNumberAndDate(1013, 1014, QStringLiteral("dddd, MMMM dd, yyyy"));
    QWidget* currencyBar = addToolbar(103, {{ID_VALUTA, 14}});
    makePartyControls(1026, QStringLiteral("&Supplier"), 1027, 1015);
    QWidget* partyBar = addToolbar(101, {{ID_NEW_CLIFOR, 3}, {ID_EDIT_CLIFOR, 2}, {ID_FIND_CLIFOR, 9}});

    QGridLayout* head = makeHead(QStringLiteral("&Number"), QStringLiteral("&Date"), currencyBar, nullptr, partyBar);

    // The rows and their commands.
    QWidget* rowBar = makeRowsGrid(1016, false, 100);

    // The row editor.
    m_matricola = lineEdit(1017, 30);
    m_codBarre = lineEdit(1137, 30);
    m_cmbArticolo = new QComboBox(this);
    reg(1018, m_cmbArticolo);
    QWidget* productBar = addToolbar(102, {{ID_NEW_ARTICOLO, 3}, {ID_EDIT_ARTICOLO, 2},
                                           {ID_FIND_ARTICOLO, 9}, {ID_SOTTOSCORTA, 11}});
    commandButton(ID_SOTTOSCORTA)->setCheckable(true);
    m_cmbUnMis = new QComboBox(this);
    reg(1019, m_cmbUnMis);
    m_cmbUnMis->setEnabled(false);
    m_qt = lineEdit(1020);
    m_keptQt.watch(m_qt);
    m_prezzo = lineEdit(1021);
    m_keptPrice.watch(m_prezzo);
    m_ivaLabel = new QLabel(QStringLiteral("&VAT - GST"), this);
    reg(1143, m_ivaLabel);
    m_cmbIva = rateCombo(1022, kVatRates);
    m_keptIva.watch(m_cmbIva);
    m_ivaLabel->setBuddy(m_cmbIva);
    m_wndFoto = makePhoto(1136, 110);
    m_lstGiacenza = new QListWidget(this);
    reg(1156, m_lstGiacenza);
    m_lstGiacenza->setFocusPolicy(Qt::NoFocus);
    m_lstGiacenza->setFixedHeight(5 * m_lstGiacenza->fontMetrics().height() + 12);
    m_notes = lineEdit(1135, 100);

    auto* rowEditor = new QGridLayout;
    rowEditor->addWidget(label(QStringLiteral("C&ode"), m_matricola), 0, 0);
    rowEditor->addWidget(m_matricola, 0, 1);
    rowEditor->addWidget(label(QStringLiteral("&Barcode"), m_codBarre), 0, 2);
    rowEditor->addWidget(m_codBarre, 0, 3);
    rowEditor->addWidget(label(QStringLiteral("&Product"), m_cmbArticolo), 1, 0);
    rowEditor->addWidget(m_cmbArticolo, 1, 1, 1, 3);
    rowEditor->addWidget(productBar, 1, 4);
    rowEditor->addWidget(label(QStringLiteral("&Quantity"), m_qt), 2, 0);
    rowEditor->addWidget(m_qt, 2, 1);
    rowEditor->addWidget(label(QStringLiteral("U&nit"), m_cmbUnMis), 2, 2);
    rowEditor->addWidget(m_cmbUnMis, 2, 3);
    rowEditor->addWidget(label(QStringLiteral("P&rice"), m_prezzo), 3, 0);
    rowEditor->addWidget(m_prezzo, 3, 1);
    rowEditor->addWidget(m_ivaLabel, 3, 2);
    rowEditor->addWidget(m_cmbIva, 3, 3);
    rowEditor->addWidget(m_lstGiacenza, 4, 0, 1, 5);
    rowEditor->addWidget(label(QStringLiteral("No&tes"), m_notes), 5, 0);
    rowEditor->addWidget(m_notes, 5, 1, 1, 4);
    QHBoxLayout* editorRow = besidePhoto(rowEditor, m_wndFoto);

    // Totals and buttons.
    QHBoxLayout* totals = makeTotals(m_totals, {1023, 1024, 1025});
    QDialogButtonBox* buttons = makeSaveButtons(ID_HELP_ORD);
    auto separator = [this] {
        auto* f = new QFrame(this);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_lstRighe, 1);
    layout->addWidget(rowBar, 0, Qt::AlignHCenter);
    layout->addLayout(editorRow);
    layout->addWidget(separator());
    layout->addLayout(totals);
    layout->addWidget(separator());
    layout->addWidget(buttons);
    resize(760, 660);

    // Only the user's own edits run the handlers; the dialog's writes do not.
    connect(m_qt, &QLineEdit::textChanged, this, [this] {
        if (m_bNotify)
            UpdateRowButtons();
    });
    connectLookups();
}

// ---- opening and closing ----------------------------------------------------------------

void COrdiniDialog::OnInitDialog()
{
    if (!m_pRighe)
        m_pRighe = &m_ownRighe;
    m_editor = std::make_unique<OrdineEditor>(m_session, currency());
    m_editor->showMessage = [this](const QString& text, MsgIcon icon) { ShowMessage(text, icon, MsgButtons::Ok, this); };
    m_editor->refuseField = [this](RowField field, const QString& title, const QString& text) {
        RefuseField(fieldControl(field), title, text);
    };
    DoDataExchange(false);

    // The reader: a keyboard wedge types into the focused field; a serial
    // reader is polled every 300 ms; a port that does not open is silent.
    startReader(keys::LetBarOrd, true);

    m_partyLabel->setText(m_bCliFor ? QStringLiteral("Customer") : QStringLiteral("Supplier"));
    m_lstRighe->setHeaderLabels({LoadString(IDS_ORD_COL_PRODUCT), LoadString(IDS_ORD_COL_AMOUNT),
                                 LoadString(IDS_ORD_COL_UNIT_PRICE), LoadString(IDS_ORD_COL_PRICE),
                                 LoadString(IDS_ORD_COL_TAX), LoadString(IDS_ORD_COL_TOTAL)});
    loadColumnWidths();

    const QString party = m_bCliFor ? QStringLiteral("Customer") : QStringLiteral("Supplier");
    const std::pair<int, QString> tips[] = {
        {ID_LETTORE, QStringLiteral("Enables or disables barcode reader mode with automatic line insert")},
        {ID_INSERT_ROW, QStringLiteral("Insert Row (Ctrl+Ins)")},
        {ID_SAVE_ROW, QStringLiteral("Save Row (Ctrl+S)")},
        {ID_DELETE_ROW, QStringLiteral("Delete Row (Ctrl+Del)")},
        {ID_NEW_CLIFOR, QStringLiteral("Insert ") + party},
        {ID_EDIT_CLIFOR, QStringLiteral("Update ") + party},
        {ID_FIND_CLIFOR, QStringLiteral("Find ") + party},
        {ID_NEW_ARTICOLO, QStringLiteral("Insert Product")},
        {ID_EDIT_ARTICOLO, QStringLiteral("Update Product")},
        {ID_FIND_ARTICOLO, QStringLiteral("Find Product")},
        {ID_SOTTOSCORTA, QStringLiteral("Only show products under stock (Ctrl+D)")},
        {ID_VALUTA, QStringLiteral("Currency")},
    };
    for (const auto& [command, tip] : tips)
        commandButton(command)->setToolTip(tip);
    for (int id : {ID_INSERT_ROW, ID_SAVE_ROW, ID_DELETE_ROW})
        setButtonEnabled(id, false);
    // The under-stock filter serves orders to suppliers.
    setButtonEnabled(ID_SOTTOSCORTA, !m_bCliFor);

    // The lists, the party and the rows, all read before the editor shows.
    if (!m_start && !readStart()) {
        // Shown without exec(): it closes again at once.
        m_start = std::make_unique<EditorStart>();
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    EditorStart& start = *m_start;
    m_parties = useList(m_cmbCliFor, std::move(start.parties));
    m_units = useList(m_cmbUnMis, std::move(start.units));
    m_products = useList(m_cmbArticolo, std::move(start.products));
    m_bNotify = false;
    m_cmbCliFor->setCurrentIndex(m_parties->indexOfId(start.idCliFor));
    if (m_cmbCliFor->currentIndex() >= 0)
        m_codCliFor->setText(start.partyCode);
    m_cmbUnMis->setCurrentIndex(m_units->indexOfId(m_nIDUM));
    m_cmbArticolo->setCurrentIndex(m_products->indexOfId(m_nIDArticolo));
    m_bNotify = true;

    if (!m_pRighe->empty()) {
        // An existing order: its rows in the caller's order.
        m_bNotify = false;
        m_editor->setRows(std::move(start.rows));
        for (const OrdRow& r : m_editor->rows()) {
            if (r.shown && m_products->indexOfId(r.idArticolo) >= 0)
                setLine(m_lstRighe->topLevelItemCount(), rowTexts(r), r.id);
        }
        m_bNotify = true;
        if (m_lstRighe->topLevelItemCount() > 0)
            selectLine(0);   // loads it into the row editor
    } else {
        chooseFirstEntries();
        OnCbnSelendokArticolo();
        UpdateRowButtons();
    }
    // The product read for the opening serves it alone.
    m_start.reset();
    UpdateTotals();
    finishInit(m_bLockValuta);
}

bool COrdiniDialog::readStart()
{
    const std::vector<int>& rows = m_pRighe ? *m_pRighe : m_ownRighe;
    Fetched<EditorStart> start = ReadEditorStart(m_session, m_bCliFor, m_nIDCliFor, m_nIDArticolo, rows);
    if (start.failed()) {
        // Told right after the read that failed, with what it met.
        ShowMessage(start.error().readText(rows.empty() ? QStringLiteral("the lists of the new order")
                                                        : QStringLiteral("the order")),
                    MsgIcon::Warning, MsgButtons::Ok, isVisible() ? this : parentWidget());
        return false;
    }
    m_start = std::make_unique<EditorStart>(std::move(*start));
    return true;
}

int COrdiniDialog::exec()
{
    if (!m_initialised && !m_start && !readStart())
        return QDialog::Rejected;
    return CDocumentEditor::exec();
}

void COrdiniDialog::OnDestroy()
{
    if (!m_initialised || m_destroyed)
        return;
    m_destroyed = true;
    saveColumnWidths();
    stopReader(keys::LetBarOrd);
}

bool COrdiniDialog::DoDataExchange(bool save)
{
    if (!save) {
        showNumberAndDate();
        return true;
    }
    const QString numero = m_numero->text();
    if (numero.isEmpty())
        return refuse(LoadString(IDS_ORD_NUMBER_REQUIRED), m_numero);
    // A party no longer listed (removed meanwhile) is kept as it came in.
    const int idCliFor = m_cmbCliFor->currentIndex() >= 0 ? CurrentId(m_cmbCliFor) : m_nIDCliFor;
    if (m_pRighe->empty())
        return refuse(LoadString(IDS_ORD_ROWS_REQUIRED), m_qt);
    m_strNumero = numero;
    m_nIDCliFor = idCliFor;
    // The time of day is kept: only the date is shown.
    const QDateTime shown = m_data->dateTime();
    m_dtData = DateTime::fromDate(shown.date(), m_dtData.isValid() ? m_dtData.time() : shown.time());
    return true;
}

void COrdiniDialog::accept()
{
    // A transaction the lost connection took with it cannot be saved.
    if (closeIfCutOff())
        return;
    if (m_initialised && DoDataExchange(true))
        QDialog::accept();
}

// ---- keys ----------------------------------------------------------------------------------

bool COrdiniDialog::eventFilter(QObject* watched, QEvent* event)
{
    // In reader mode a code read replaces what the barcode field shows.
    if (event->type() == QEvent::FocusIn && watched == m_codBarre && m_bReaderMode)
        QTimer::singleShot(0, m_codBarre, &QLineEdit::selectAll);
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (w == m_matricola || w == m_codBarre || w == m_codCliFor)
                m_nLastKey = key->key();
            if (translateKey(key, w))
                return true;
        }
    }
    return CDocumentEditor::eventFilter(watched, event);
}

// ---- the rows list --------------------------------------------------------------------------

QStringList COrdiniDialog::rowTexts(const OrdRow& row) const
{
    const auto texts = GridTexts(row, currency());
    return QStringList(texts.begin(), texts.end());
}

bool COrdiniDialog::readRowInput(RowInput& in)
{
    const DocumentCurrency c = currency();
    in.idArticolo = CurrentId(m_cmbArticolo);
    in.descrizione = m_cmbArticolo->currentText();
    in.idUM = CurrentId(m_cmbUnMis);
    in.sigla = m_cmbUnMis->currentText();
    // A field the user has not edited gives the value behind it whole; only
    // a typed one is read, as the document's format writes it. Either goes
    // through the editor's checks.
    if (const std::optional<double> kept = m_keptQt.kept()) {
        in.qt = *kept;
    } else if (m_qt->text().trimmed().isEmpty()) {
        in.qt.reset();
    } else {
        double qt = 0;
        if (!GetDlgItemNumber(m_qt, qt, QStringLiteral("Error in Quantity"), false, true, c.sepDecNum, c.sepMigNum))
            return false;
        in.qt = qt;
    }
    if (const std::optional<Money> kept = m_keptPrice.kept()) {
        in.prezzo = *kept;
    } else {
        Money price = Money::null();
        if (!GetDlgItemCurrency(m_prezzo, price, QStringLiteral("Error in Price"), c.sepDecVal, c.sepMigVal, c.simbVal))
            return false;
        // A price the rate takes beyond the money type stays invalid: the editor refuses it.
        in.prezzo = price.isValid() ? c.toBase(price) : Money::null();
    }
    if (const std::optional<std::optional<double>> kept = m_keptIva.kept()) {
        in.iva = *kept;
    } else {
        double iva = 0;
        if (!GetDlgItemNumber(m_cmbIva->lineEdit(), iva,
                              QStringLiteral("Error in %1").arg(TaxWord(Profile::getString(keys::Azienda, keys::Paese))),
                              true, true, c.sepDecNum, c.sepMigNum))
            return false;
        in.iva = iva;
    }
    in.notes = m_notes->text();
    return true;
}

void COrdiniDialog::showRowValues(const OrdRow& row)
{
    const bool notify = m_bNotify;
    m_bNotify = false;
    writeQuantity(row.qt.value_or(0));
    writePrice(row.prezzo);
    writeRate(row.iva);
    m_notes->setText(row.notes);
    m_bNotify = notify;
}

void COrdiniDialog::writeQuantity(double qt)
{
    m_keptQt.show(qt, currency().number(qt));
}

void COrdiniDialog::writePrice(const Money& base)
{
    // A price stored or proposed empty shows empty and stays so.
    const DocumentCurrency c = currency();
    m_keptPrice.show(base.isValid() ? base : Money::null(), base.isValid() ? c.money(c.toDocument(base)) : QString());
}

void COrdiniDialog::writeRate(std::optional<double> iva)
{
    m_keptIva.show(iva, currency().percent(iva.value_or(0)));
}

QWidget* COrdiniDialog::fieldControl(RowField field) const
{
    switch (field) {
    case RowField::Product: return m_cmbArticolo;
    case RowField::Price: return m_prezzo;
    case RowField::Vat: return m_cmbIva->lineEdit();
    default: return m_qt;
    }
}

void COrdiniDialog::OnInsertRow()
{
    // An editor closing on a lost connection takes no more row commands.
    if (!m_editor || m_cutOff)
        return;
    m_editor->currency() = currency();
    RowInput in;
    if (!readRowInput(in))
        return;
    const RowResult r = m_editor->insertRow(in, m_bReaderMode, m_pRighe);
    if (r.outcome == RowOutcome::Lost)
        return closeCutOff();
    if (r.quantityTakenAsOne)
        writeQuantityOne();
    if (r.outcome == RowOutcome::Refused)
        fieldControl(r.field)->setFocus();
    if (r.outcome != RowOutcome::Done)
        return;
    showInsertedRow(rowTexts(*m_editor->row(r.id)), r.id);
    // The editor shows what was stored, kept: nothing of another row stays behind it.
    showRowValues(*m_editor->row(r.id));
    UpdateTotals();
    if (m_bReaderMode)
        writeQuantityOne();
}

void COrdiniDialog::OnSaveRow()
{
    const int id = selectedRowId();
    const OrdRow* row = m_editor && !m_cutOff && id > 0 ? m_editor->row(id) : nullptr;
    if (!row)
        return;
    // The row editor shows the row's product only while the list holds it:
    // a row whose product the filter hid is not pointed at another one.
    if (m_products->indexOfId(row->idArticolo) < 0) {
        ShowMessage(LoadString(IDS_ORD_PRODUCT_NOT_LISTED), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    m_editor->currency() = currency();
    RowInput in;
    if (!readRowInput(in))
        return;
    const RowResult r = m_editor->saveRow(id, in);
    if (r.outcome == RowOutcome::Lost)
        return closeCutOff();
    if (r.outcome == RowOutcome::Refused)
        fieldControl(r.field)->setFocus();
    if (r.outcome != RowOutcome::Done)
        return;
    showSavedRow(rowTexts(*m_editor->row(id)), id);
    showRowValues(*m_editor->row(id));
    UpdateTotals();
}

void COrdiniDialog::OnDeleteRow()
{
    const int id = selectedRowId();
    if (!m_editor || m_cutOff || id <= 0)
        return;
    const RowOutcome outcome = m_editor->deleteRow(id, m_pRighe).outcome;
    if (outcome == RowOutcome::Lost)
        return closeCutOff();
    if (outcome != RowOutcome::Done)
        return;
    m_bNotify = false;
    showDeletedRow(id);
    m_bNotify = true;
    // The row editor shows the new first row whole: product, unit, stock and photo.
    RefreshRowEditor();
    UpdateTotals();
    UpdateRowButtons();
}

void COrdiniDialog::UpdateRowButtons()
{
    const std::optional<double> qt = editedQuantity();
    const bool insertable = m_cmbUnMis->currentIndex() >= 0 && m_cmbArticolo->currentIndex() >= 0 && qt && *qt > 0;
    enableRowButtons(insertable, !m_lstRighe->selectedItems().isEmpty());
}

void COrdiniDialog::RefreshRowEditor()
{
    const int id = selectedRowId();
    const OrdRow* row = m_editor && id > 0 ? m_editor->row(id) : nullptr;
    if (!row)
        return;
    const OrdRow shown = *row;
    const bool notify = m_bNotify;
    if (const int i = m_products->indexOfId(shown.idArticolo); i >= 0) {
        m_bNotify = false;
        m_cmbArticolo->setCurrentIndex(i);
        m_bNotify = true;
        OnCbnSelendokArticolo();
    } else {
        // The product is not in the list (the under-stock filter hid it):
        // show none rather than another product.
        m_bNotify = false;
        m_cmbArticolo->setCurrentIndex(-1);
        m_matricola->clear();
        m_codBarre->clear();
        m_lstGiacenza->clear();
        loadPhoto({});
    }
    m_bNotify = false;
    // The row's own unit, whatever the product's unit is today.
    if (const int u = m_units->indexOfId(shown.idUM); shown.idUM > 0 && u >= 0)
        m_cmbUnMis->setCurrentIndex(u);
    m_bNotify = notify;
    showRowValues(shown);
    UpdateRowButtons();
    m_qt->setFocus();
}

void COrdiniDialog::UpdateTotals()
{
    if (!m_editor)
        return;
    m_editor->currency() = currency();
    const auto texts = TotalsTexts(m_editor->totals(), currency(), Profile::getString(keys::Azienda, keys::Paese));
    writeTotals(m_totals, QStringList(texts.begin(), texts.end()));
}

// ---- the product -----------------------------------------------------------------------------

void COrdiniDialog::loadPhoto(const QByteArray& jpeg)
{
    m_wndFoto->clear();
    if (jpeg.isEmpty())
        return;
    const QImage image = QImage::fromData(jpeg);
    if (image.isNull())
        return;
    m_wndFoto->setPixmap(QPixmap::fromImage(image.scaled(m_wndFoto->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
}

void COrdiniDialog::proposeProduct(const Product& p, bool firstUnitWhenNone, bool setQuantity)
{
    if (p.idUM) {
        if (const int u = m_units->indexOfId(*p.idUM); u >= 0)
            m_cmbUnMis->setCurrentIndex(u);
    } else if (firstUnitWhenNone && m_cmbUnMis->count() > 0) {
        m_cmbUnMis->setCurrentIndex(0);
    }
    writePrice(p.prezzo);
    writeRate(p.iva.value_or(0));
    // Without one piece proposed (a code read in reader mode keeps the
    // quantity typed for it), nothing kept from the row shown before stays
    // behind the quantity: the product's row stores what it shows.
    if (setQuantity)
        writeQuantity(1);
    else
        m_keptQt.forget();
}

void COrdiniDialog::OnCbnSelendokArticolo()
{
    if (!m_bNotify || m_cmbArticolo->currentIndex() < 0)
        return;
    const int id = CurrentId(m_cmbArticolo);
    if (id > 0) {
        const Fetched<std::optional<Product>> read = m_start && m_start->product && m_start->product->id == id
            ? Fetched<std::optional<Product>>(std::exchange(m_start->product, std::nullopt))
            : ReadProduct(m_session, id);
        if (read.failed()) {
            // Nothing of the product shown before stays to be stored under
            // this one: its price above all.
            clearProduct();
            productReadFailed(read.error());
            return;
        }
        const std::optional<Product>& p = *read;
        if (!p)
            return;
        m_nLastKey = 0;
        m_bNotify = false;
        m_matricola->setText(p->matricola.value_or(QString()));
        m_codBarre->setText(p->codBarre.value_or(QString()));
        proposeProduct(*p, false, true);
        m_qt->setFocus();
        loadPhoto(p->foto);
        m_bNotify = true;
    }
    UpdateRowButtons();
    ShowStockInfo();
}

void COrdiniDialog::clearProduct()
{
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_cmbArticolo->setCurrentIndex(-1);
    m_cmbUnMis->setCurrentIndex(-1);
    m_matricola->clear();
    m_codBarre->clear();
    writePrice(Money::null());
    m_keptIva.forget();
    m_cmbIva->setEditText(QString());
    m_lstGiacenza->clear();
    loadPhoto({});
    m_bNotify = notify;
    UpdateRowButtons();
}

void COrdiniDialog::codeLookupFailed(QLineEdit* typedIn, const DbError& why)
{
    const QString typed = typedIn->text();
    clearProduct();
    const bool notify = m_bNotify;
    m_bNotify = false;
    typedIn->setText(typed);
    m_bNotify = notify;
    productReadFailed(why);
}

void COrdiniDialog::productReadFailed(const DbError& why)
{
    if (closeIfCutOff())
        return;
    // Said as what it is: the product is not missing, the database failed.
    ShowMessage(why.text(LoadString(IDS_MOV_ITEM_READ_FAILED)), MsgIcon::Warning, MsgButtons::Ok, this);
}

void COrdiniDialog::OnEnChangeMatricola()
{
    if (!m_bNotify || isErase(m_nLastKey))
        return;
    const QString typed = m_matricola->text();
    const Fetched<std::optional<Product>> read = FindProductByCode(m_session, typed);
    if (read.failed()) {
        codeLookupFailed(m_matricola, read.error());
        return;
    }
    const std::optional<Product>& p = *read;
    if (!p || !p->matricola)
        return;
    const int i = m_products->indexOfId(p->id);
    if (i < 0) {
        UpdateRowButtons();
        return;
    }
    m_bNotify = false;
    m_codBarre->setText(p->codBarre.value_or(QString()));
    proposeProduct(*p, true, true);
    m_cmbArticolo->setCurrentIndex(i);
    complete(m_matricola, *p->matricola, int(typed.size()));
    loadPhoto(p->foto);
    m_bNotify = true;
    UpdateRowButtons();
    ShowStockInfo();
}

void COrdiniDialog::OnEnChangeCodBarre()
{
    if (!m_bNotify || (!m_bFromReader && isErase(m_nLastKey))) {
        m_bFromReader = false;
        return;
    }
    // A keyboard wedge types its code a key at a time: in reader mode the
    // code is looked up whole, on the Enter that ends it.
    if (m_bReaderMode && m_bKeyboardReader && !m_bFromReader)
        return;
    const QString typed = m_codBarre->text();
    const bool fromReader = m_bFromReader;
    m_bFromReader = false;
    const Fetched<std::optional<Product>> read = FindProductByBarcode(m_session, typed, m_bReaderMode);
    if (read.failed()) {
        // Never offered as a new product: it may well exist.
        codeLookupFailed(m_codBarre, read.error());
        return;
    }
    const std::optional<Product>& p = *read;
    if (!p) {
        if (fromReader) {
            const QString question = LoadString(IDS_ORD_UNKNOWN_BARCODE).arg(typed);
            if (ShowMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) == IDYES) {
                m_strNewCodBarre = typed;
                OnNewArticolo();
                m_strNewCodBarre.clear();
            }
        } else if (m_bReaderMode) {
            QApplication::beep();
            if (m_bKeyboardReader)
                m_codBarre->selectAll();
        }
        return;
    }
    // A product without a code is found all the same: its code shows empty.
    bool selected = false;
    if (const int i = m_products->indexOfId(p->id); i >= 0) {
        m_bNotify = false;
        m_matricola->setText(p->matricola.value_or(QString()));
        proposeProduct(*p, true, !m_bReaderMode);
        m_cmbArticolo->setCurrentIndex(i);
        if (p->codBarre)
            complete(m_codBarre, *p->codBarre, int(typed.size()));
        loadPhoto(p->foto);
        m_bNotify = true;
        ShowStockInfo();
        selected = true;
    }
    if (!m_bReaderMode) {
        UpdateRowButtons();
        return;
    }
    if (!selected)
        return;
    UpdateRowButtons();
    OnInsertRow();
    writeQuantityOne();
    QLineEdit* next = m_bKeyboardReader ? m_codBarre : m_qt;
    next->setFocus();
    next->selectAll();
}

void COrdiniDialog::OnBarcodeEnter()
{
    if (!m_bReaderMode || m_codBarre->text().isEmpty())
        return;
    // The code is whole now: it is looked up exactly, as a code read is.
    const Fetched<std::optional<Product>> read = FindProductByBarcode(m_session, m_codBarre->text(), true);
    if (read.failed() || !*read) {
        if (read.failed())
            productReadFailed(read.error());
        else
            QApplication::beep();
        m_codBarre->selectAll();
        return;
    }
    m_bFromReader = true;
    OnEnChangeCodBarre();
}

void COrdiniDialog::OnReaderCode(const QString& code)
{
    m_inReaderCode = true;
    m_bFromReader = true;
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_codBarre->setText(code);
    m_bNotify = notify;
    OnEnChangeCodBarre();
    m_inReaderCode = false;
}

// ---- stock information and the under-stock filter ----------------------------------------------

void COrdiniDialog::ShowStockInfo()
{
    m_lstGiacenza->clear();
    const int id = CurrentId(m_cmbArticolo);
    if (id <= 0)
        return;
    const Fetched<StockInfo> info = ReadStockInfo(m_session, id);
    // Figures that could not be read say why in their place.
    if (info.failed())
        m_lstGiacenza->addItem(info.error().readText(QStringLiteral("the stock of this product")));
    else
        m_lstGiacenza->addItems(StockInfoLines(*info, currency()));
}

void COrdiniDialog::setProducts(std::vector<IdText> entries)
{
    const int current = CurrentId(m_cmbArticolo);
    m_bNotify = false;
    m_products->setEntries(std::move(entries));
    // The product asked for keeps its place; else the one shown stays when listed.
    int i = m_nIDArticolo > 0 ? m_products->indexOfId(m_nIDArticolo) : -1;
    if (i < 0)
        i = m_products->indexOfId(current);
    m_cmbArticolo->setCurrentIndex(i);
    m_bNotify = true;
    if (m_cmbArticolo->count() > 0 && m_cmbArticolo->currentIndex() < 0) {
        m_bNotify = false;
        m_cmbArticolo->setCurrentIndex(0);
        m_bNotify = true;
        OnCbnSelendokArticolo();
    }
    enableListButtons();
}

void COrdiniDialog::OnSottoScorta()
{
    if (!m_bSottoScorta) {
        Fetched<std::vector<IdText>> under = UnderStockProducts(m_session);
        if (under.failed() && closeIfCutOff())
            return;
        if (under.failed() || under->empty()) {
            ShowMessage(under.failed() ? under.error().text(LoadString(IDS_ORD_UNDER_STOCK_READ_FAILED))
                                       : LoadString(IDS_ORD_NO_UNDER_STOCK),
                        MsgIcon::Warning, MsgButtons::Ok, this);
            commandButton(ID_SOTTOSCORTA)->setChecked(false);
            return;
        }
        m_bSottoScorta = true;
        setProducts(std::move(*under));
    } else {
        Fetched<std::vector<IdText>> all = LoadProducts(m_session);
        if (all.failed()) {
            // The filtered list stays, with the row shown: nothing is lost.
            const QString why = all.error().readText(QStringLiteral("the products"));
            commandButton(ID_SOTTOSCORTA)->setChecked(true);
            if (!closeIfCutOff())
                ShowMessage(why, MsgIcon::Warning, MsgButtons::Ok, this);
            return;
        }
        m_bSottoScorta = false;
        setProducts(std::move(*all));
    }
    commandButton(ID_SOTTOSCORTA)->setChecked(m_bSottoScorta);
}

// ---- parties ------------------------------------------------------------------------------------

void COrdiniDialog::OnCbnSelendokCliFor()
{
    const int id = CurrentId(m_cmbCliFor);
    if (id <= 0)
        return;
    // Shown, not chosen: the party is held once the choice settles on it.
    const Fetched<std::optional<QString>> code = PartyCode(m_session, id);
    // The code shown is this party's, or none: never the one chosen before.
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_codCliFor->setText(code.ok() && *code ? **code : QString());
    m_bNotify = notify;
    if (code.failed())
        partyReadFailed(code.error());
}

void COrdiniDialog::OnEnChangeCodCliFor()
{
    if (!m_bNotify || isErase(m_nLastKey))
        return;
    choosePartyByTypedCode();
}

bool COrdiniDialog::customersListed() const
{
    return m_bCliFor;
}

// ---- products ------------------------------------------------------------------------------------

void COrdiniDialog::productRenamed(int id, const QString& description)
{
    // Lines of the item show its new description.
    for (int line = 0; line < m_lstRighe->topLevelItemCount(); ++line) {
        const OrdRow* r = m_editor->row(lineRowId(line));
        if (r && r->idArticolo == id)
            m_lstRighe->topLevelItem(line)->setText(0, description);
    }
}

void COrdiniDialog::productDialogClosed(bool)
{
    // The product is read again, changed or not.
    OnCbnSelendokArticolo();
}

// ---- currency, help ------------------------------------------------------------------------------

void COrdiniDialog::OnValuta()
{
    const std::optional<CurrencyChoice> chosen = askCurrency();
    if (!chosen)
        return;
    // Every row's price in the new currency or none: the order keeps its
    // currency when one could not be stored.
    if (const docstore::Restate r = m_editor->changeCurrency(chosen->currency, chosen->refresh);
        r != docstore::Restate::Done) {
        if (r == docstore::Restate::Failed && closeIfCutOff())
            return;
        ShowMessage(docstore::RestateRefusal(r, chosen->currency), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    setCurrency(chosen->currency);
    // The price text no longer stands for a stored price of this currency.
    m_keptPrice.forget();
    m_bNotify = false;
    for (int line = 0; line < m_lstRighe->topLevelItemCount(); ++line) {
        if (const OrdRow* r = m_editor->row(lineRowId(line)))
            setLine(line, rowTexts(*r), r->id);
    }
    m_bNotify = true;
    // The row editor shows its prices in the new currency.
    if (selectedRowId() > 0) {
        RefreshRowEditor();
    } else {
        OnCbnSelendokArticolo();
    }
    UpdateTotals();
    // The currency changes once in an editing.
    setButtonEnabled(ID_VALUTA, false);
}

void COrdiniDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("order"), this);
}

int COrdiniDialog::cutOffText() const
{
    return IDS_ORD_EDITOR_CONNECTION_LOST;
}
