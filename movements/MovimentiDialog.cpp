#include "MovimentiDialog.h"
#include "DdtDataDialog.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "DocumentStore.h"
#include "Format.h"
#include "IdTextModel.h"
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "PriceRules.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "RecordDialogs.h"
#include "Strings.h"
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace movimenti;

namespace {
// Commands of the editor's toolbars.
enum : int {
    ID_INSERT_ROW = 1924, ID_DELETE_ROW = 1925, ID_SAVE_ROW = 1926, ID_DDT_DATA = 1927,
    ID_NEW_CLIFOR = 1928, ID_NEW_ARTICOLO = 1929, ID_EDIT_CLIFOR = 1930, ID_EDIT_ARTICOLO = 1931,
    ID_FIND_CLIFOR = 1932, ID_FIND_ARTICOLO = 1933, ID_LETTORE = 1934, ID_RICEVUTA = 1935,
    ID_PREZZO_PEZZO = 1936, ID_PREZZO_ACQUISTO = 1937, ID_PREZZO_VENDITA = 1938, ID_PREZZO_MEDIO_ACQUISTO = 1939,
    ID_PREZZO_MEDIO_VENDITA = 1940, ID_PREZZO_POND_ACQUISTO = 1941, ID_PREZZO_POND_VENDITA = 1942,
    ID_ULTIMO_PREZZO_ACQUISTO = 1943, ID_ULTIMO_PREZZO_VENDITA = 1944, ID_VALUTA = 1945, ID_HELP_MOV = 32925,
};

QString tooltipFor(int command, int tipo)
{
    const bool supplier = tipo == Carico;
    switch (command) {
    case ID_INSERT_ROW: return QStringLiteral("Insert Row (Ctrl+Ins)");
    case ID_DELETE_ROW: return QStringLiteral("Delete Row (Ctrl+Del)");
    case ID_SAVE_ROW: return QStringLiteral("Save Row (Ctrl+S)");
    case ID_DDT_DATA: return QStringLiteral("Allows you to enter the cause, the carrier, etc... (Ctrl+D)");
    case ID_NEW_CLIFOR: return supplier ? QStringLiteral("Insert Supplier") : QStringLiteral("Insert Customer");
    case ID_EDIT_CLIFOR: return supplier ? QStringLiteral("Update Supplier") : QStringLiteral("Update Customer");
    case ID_FIND_CLIFOR: return supplier ? QStringLiteral("Find Supplier") : QStringLiteral("Find Customer");
    case ID_NEW_ARTICOLO: return QStringLiteral("Insert Product");
    case ID_EDIT_ARTICOLO: return QStringLiteral("Update Product");
    case ID_FIND_ARTICOLO: return QStringLiteral("Find Product");
    case ID_LETTORE: return QStringLiteral("Enables or disables barcode reader mode with automatic line insert");
    case ID_RICEVUTA: return QStringLiteral("Allows you to insert a receipt instead of an invoice (Ctrl+R)");
    case ID_PREZZO_PEZZO: return QStringLiteral("Price for each piece");
    case ID_VALUTA: return QStringLiteral("Currency");
    default: return {};
    }
}

// The price-sources menu, in menu order.
struct PriceSourceDef { int command; const char* text; };
constexpr PriceSourceDef kPriceSources[] = {
    {ID_PREZZO_ACQUISTO, "Purchase Price"},
    {ID_PREZZO_VENDITA, "Selling Price"},
    {ID_PREZZO_MEDIO_ACQUISTO, "Average Purchase Price"},
    {ID_PREZZO_MEDIO_VENDITA, "Average Selling Price"},
    {ID_PREZZO_POND_ACQUISTO, "Weighted Average Purchase Price"},
    {ID_PREZZO_POND_VENDITA, "Weighted Average Selling Price"},
    {ID_ULTIMO_PREZZO_ACQUISTO, "last Purchase Price Used"},
    {ID_ULTIMO_PREZZO_VENDITA, "last Selling Price Used"},
};

// "Price for each piece" with the arrow that opens the price sources: the
// dialog toolbars' button, 15 pixels wider, its arrow drawn where the style
// takes the press that opens the menu.
class PriceMenuButton : public CDialogToolButton {
public:
    PriceMenuButton(int command, QWidget* parent) : CDialogToolButton(command, parent, true)
    {
        setPopupMode(QToolButton::MenuButtonPopup);
    }
    QSize sizeHint() const override { return {22 + 15, 22}; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        CDialogToolButton::paintEvent(e);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        const QRect menu = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, this);
        if (menu.isEmpty())
            return;
        QPainter p(this);
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        if (isHot() || isDown()) {
            p.setPen(palette().color(QPalette::Active, QPalette::Dark));
            p.drawLine(menu.left(), menu.top() + 2, menu.left(), menu.bottom() - 2);
        }
        // A small downward triangle in the middle of the arrow part.
        const QPoint c = menu.center();
        const QPolygon arrow({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)});
        p.setPen(ink);
        p.setBrush(ink);
        p.drawPolygon(arrow);
    }
};

}

CMovimentiDialog::CMovimentiDialog(QWidget* parent) : CDocumentEditor(parent)
{
    setWindowTitle(QStringLiteral("Management-Moving Inventories"));
    setCommandIds({ID_INSERT_ROW, ID_SAVE_ROW, ID_DELETE_ROW, ID_NEW_CLIFOR, ID_EDIT_CLIFOR, ID_FIND_CLIFOR,
                   ID_NEW_ARTICOLO, ID_EDIT_ARTICOLO, ID_FIND_ARTICOLO, ID_LETTORE, ID_VALUTA});
    setCommand(ID_DDT_DATA, [this] { OnDdtData(); });
    setCommand(ID_HELP_MOV, [this] { OnHelp(); });
    setCommand(ID_RICEVUTA, [this] { OnRicevuta(); });
    setCommand(ID_PREZZO_PEZZO, [this] { OnPrezzoPezzo(); });
    for (const PriceSourceDef& d : kPriceSources)
        setCommand(d.command, [this, id = d.command] { OnPriceSource(id); });
    buildControls();
    addCtrlKey(Qt::Key_R, ID_RICEVUTA);
    addCtrlKey(Qt::Key_D, ID_DDT_DATA);
    setColumnKeys({{keys::ColMovX[0], 150}, {keys::ColMovX[1], 100}, {keys::ColMovX[2], 100},
                   {keys::ColMovX[3], 100}, {keys::ColMovX[6], 100}, {keys::ColMovX[4], 100},
                   {keys::ColMovX[5], 100}});
    m_beep = [] { QApplication::beep(); };
}

CMovimentiDialog::~CMovimentiDialog()
{
    OnDestroy();
}

// ---- controls ------------------------------------------------------------------------

void CMovimentiDialog::buildControls()
{
    // Head: number, date, currency, receipt, party.
    makeNumberAndDate(1102, 1007, QStringLiteral("dd/MM/yyyy HH:mm"));
    QWidget* currencyBar = addToolbar(0, {{ID_VALUTA, 14}});
    QWidget* receiptBar = addToolbar(0, {{ID_RICEVUTA, 12, "R&ECEIPT"}});
    commandButton(ID_RICEVUTA)->setCheckable(true);
    makePartyControls(1008, QStringLiteral("&Customer"), 1107, 1104);
    QWidget* partyBar = addToolbar(0, {{ID_NEW_CLIFOR, 3}, {ID_EDIT_CLIFOR, 2}, {ID_FIND_CLIFOR, 9}});

    QGridLayout* head = makeHead(QStringLiteral("N&umber"), QStringLiteral("Da&te"), currencyBar, receiptBar, partyBar);

    // The rows grid and its commands.
    QWidget* rowBar = makeRowsGrid(1183, true, 100);

    // The row editor.
    m_matricola = lineEdit(1098, 30);
    m_codForn = lineEdit(1099, 30);
    m_codBarre = lineEdit(1103, 30);
    m_cmbArticolo = new QComboBox(this);
    reg(1188, m_cmbArticolo);
    QWidget* productBar = addToolbar(0, {{ID_NEW_ARTICOLO, 3}, {ID_EDIT_ARTICOLO, 2}, {ID_FIND_ARTICOLO, 9}});
    m_wndFoto = makePhoto(1076, 96);
    m_cmbUnMis = new QComboBox(this);
    reg(1100, m_cmbUnMis);
    m_cmbUnMis->setEnabled(false);
    m_qt = lineEdit(1190);
    m_keptQt.watch(m_qt);
    m_giacenza = lineEdit(1148);
    m_giacenza->setReadOnly(true);
    auto* priceBar = new QWidget(this);
    priceBar->setObjectName(QStringLiteral("toolbar105"));
    {
        auto* l = new QHBoxLayout(priceBar);
        l->setContentsMargins(0, 0, 0, 0);
        auto* b = new PriceMenuButton(ID_PREZZO_PEZZO, priceBar);
        b->setIcon(DialogToolbarImage(4));
        l->addWidget(b);
        priceBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_priceMenu = new QMenu(b);
        for (const PriceSourceDef& d : kPriceSources) {
            QAction* a = m_priceMenu->addAction(QString::fromUtf8(d.text));
            a->setData(d.command);
            connect(a, &QAction::triggered, this, [this, id = d.command] { runCommand(id); });
        }
        b->setMenu(m_priceMenu);
        connect(b, &QToolButton::clicked, this, [this] { runCommand(ID_PREZZO_PEZZO); });
        addButton(b);
    }
    m_prezzo = lineEdit(1105);
    m_prices.watch(m_prezzo);
    m_prezzoIvato = lineEdit(1198);
    m_ivaLabel = new QLabel(QStringLiteral("&VAT - GST"), this);
    reg(1142, m_ivaLabel);
    m_cmbIva = rateCombo(1106, kVatRates);
    // A rate chosen from the list, or the box's completion of a typed one, is
    // the user's; Enter on the one shown is not.
    m_keptIva.watch(m_cmbIva,
                    [this](int i) { OnIvaChanged(i >= 0 ? m_cmbIva->itemText(i) : m_cmbIva->currentText()); });
    m_ivaLabel->setBuddy(m_cmbIva);
    m_cmbSconto = rateCombo(1108, {QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("10%"), QStringLiteral("19%"),
                                   QStringLiteral("25%"), QStringLiteral("30%"), QStringLiteral("50%"),
                                   QStringLiteral("70%")});
    m_keptSconto.watch(m_cmbSconto);
    QWidget* ddtBar = addToolbar(0, {{ID_DDT_DATA, 8, "&Other Data"}});
    m_notes = lineEdit(1110, 100);

    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    auto* rowEditor = new QGridLayout;
    auto* codes = new QHBoxLayout;
    codes->addWidget(m_matricola);
    codes->addWidget(m_codForn);
    codes->addWidget(m_codBarre);
    rowEditor->addLayout(codes, 0, 0, 1, 6);
    rowEditor->addWidget(label("&Product", m_cmbArticolo), 1, 0);
    rowEditor->addWidget(m_cmbArticolo, 1, 1, 1, 4);
    rowEditor->addWidget(productBar, 1, 5);
    rowEditor->addWidget(label("U&nit", m_cmbUnMis), 2, 0);
    rowEditor->addWidget(m_cmbUnMis, 2, 1);
    rowEditor->addWidget(label("&Quantity", m_qt), 2, 2);
    rowEditor->addWidget(m_qt, 2, 3);
    rowEditor->addWidget(m_giacenza, 2, 4);
    rowEditor->addWidget(priceBar, 2, 5);
    rowEditor->addWidget(label("Unit Pri&ce", m_prezzo), 3, 0);
    rowEditor->addWidget(m_prezzo, 3, 1);
    rowEditor->addWidget(label("Price &incl. tax", m_prezzoIvato), 3, 2);
    rowEditor->addWidget(m_prezzoIvato, 3, 3);
    rowEditor->addWidget(m_ivaLabel, 4, 0);
    rowEditor->addWidget(m_cmbIva, 4, 1);
    rowEditor->addWidget(label("Disc&ount", m_cmbSconto), 4, 2);
    rowEditor->addWidget(m_cmbSconto, 4, 3);
    rowEditor->addWidget(ddtBar, 4, 4, 1, 2);
    rowEditor->addWidget(label("No&tes", m_notes), 5, 0);
    rowEditor->addWidget(m_notes, 5, 1, 1, 5);
    QHBoxLayout* editorRow = besidePhoto(rowEditor, m_wndFoto);

    // Totals, print choices, buttons.
    QHBoxLayout* totals = makeTotals(m_totals, {1010, 1159, 1011, 1012});
    m_stampaMov = new QCheckBox(QStringLiteral("Print &Movement"), this);
    reg(1177, m_stampaMov);
    m_stampaFatt = new QCheckBox(QStringLiteral("Print Inv&oice"), this);
    reg(1093, m_stampaFatt);
    m_pagato = new QCheckBox(QStringLiteral("Pa&id"), this);
    reg(1094, m_pagato);
    connect(m_stampaMov, &QCheckBox::clicked, this, &CMovimentiDialog::OnBnClickedStampaMov);
    connect(m_stampaFatt, &QCheckBox::clicked, this, &CMovimentiDialog::OnBnClickedStampaFatt);
    QDialogButtonBox* buttons = makeSaveButtons(ID_HELP_MOV);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_stampaMov);
    bottom->addWidget(m_stampaFatt);
    bottom->addWidget(m_pagato);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_lstRighe, 1);
    layout->addWidget(rowBar, 0, Qt::AlignHCenter);
    layout->addLayout(editorRow);
    layout->addLayout(totals);
    layout->addLayout(bottom);
    resize(760, 640);

    // Only the user's own edits run the handlers; the dialog's writes do not.
    connect(m_prezzo, &QLineEdit::textEdited, this, [this] { OnEnChangePrezzo(); });
    connect(m_prezzoIvato, &QLineEdit::textEdited, this, [this] { OnEnChangePrezzoIvato(); });
    connect(m_cmbIva->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { OnIvaChanged(t); });
    connect(m_qt, &QLineEdit::textChanged, this, [this] { OnEnChangeQt(); });
    connect(m_codForn, &QLineEdit::textEdited, this, [this] { OnEnChangeCodForn(); });
    connectLookups();
}

// ---- opening ----------------------------------------------------------------------------

bool CMovimentiDialog::readContents()
{
    if (m_editor)
        return m_opening != nullptr || m_initialised;
    if (!m_pRighe)
        m_pRighe = &m_ownRighe;
    m_editor = std::make_unique<MovimentoEditor>(m_session, m_nTipo, currency());
    m_editor->showMessage = [this](const QString& text, MsgIcon icon) { ShowMessage(text, icon, MsgButtons::Ok, this); };
    m_editor->askYesNo = [this](const QString& q) {
        return ShowMessage(q, MsgIcon::Question, MsgButtons::YesNo, this) == IDYES;
    };
    m_editor->refuseField = [this](RowField field, const QString& title, const QString& text) {
        RefuseField(fieldControl(int(field)), title, text);
    };
    m_editor->m_parentWindow = this;
    m_editor->m_lender = this;
    QString unread;
    Fetched<Opening> read = m_editor->readOpening(m_nIDCliFor, *m_pRighe, &unread);
    if (read.failed()) {
        m_openingFailure = read.error().readText(unread);
        return false;
    }
    m_opening = std::make_unique<Opening>(std::move(*read));
    return true;
}

int CMovimentiDialog::exec()
{
    if (!m_initialised && !readContents()) {
        // Told over the caller's window: the editor never shows.
        ShowMessage(m_openingFailure, MsgIcon::Warning, MsgButtons::Ok, parentWidget());
        setResult(Rejected);
        return Rejected;
    }
    return CDocumentEditor::exec();
}

void CMovimentiDialog::OnInitDialog()
{
    if (!readContents() || !m_opening) {
        // Shown without exec(): told, and closed as after Cancel, its lists
        // left empty meanwhile.
        m_parties = useList(m_cmbCliFor, {});
        m_units = useList(m_cmbUnMis, {});
        m_products = useList(m_cmbArticolo, {});
        ShowMessage(m_openingFailure, MsgIcon::Warning, MsgButtons::Ok, this);
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    const std::unique_ptr<Opening> opening = std::move(m_opening);
    DoDataExchange(false);
    m_wndFoto->clear();

    // The reader: a keyboard wedge types into the focused field; a serial
    // reader is polled every 300 ms, its port opened with the four line
    // settings alone.
    startReader(keys::LetBarMov, false);

    switch (m_nTipo) {
    case Carico:
        setWindowTitle(QStringLiteral("Load Data"));
        m_partyLabel->setText(QStringLiteral("&Supplier"));
        break;
    case Vendita:
        setWindowTitle(QStringLiteral("Unload Data"));
        m_partyLabel->setText(QStringLiteral("&Customer"));
        break;
    case Reso:
        setWindowTitle(QStringLiteral("Return Data"));
        m_partyLabel->setText(QStringLiteral("&Customer"));
        break;
    default:
        break;
    }

    const QStringList headers = {LoadString(IDS_MOV_COL_PRODUCT), LoadString(IDS_MOV_COL_AMOUNT),
                                 LoadString(IDS_MOV_COL_UNIT_PRICE), LoadString(IDS_MOV_COL_PRICE),
                                 LoadString(IDS_MOV_COL_DISCOUNT), LoadString(IDS_MOV_COL_TAX),
                                 LoadString(IDS_MOV_COL_TOTAL)};
    m_lstRighe->setHeaderLabels(headers);
    loadColumnWidths();
    for (int command : {ID_INSERT_ROW, ID_DELETE_ROW, ID_SAVE_ROW, ID_DDT_DATA, ID_NEW_CLIFOR, ID_NEW_ARTICOLO,
                        ID_EDIT_CLIFOR, ID_EDIT_ARTICOLO, ID_FIND_CLIFOR, ID_FIND_ARTICOLO, ID_LETTORE, ID_RICEVUTA,
                        ID_PREZZO_PEZZO, ID_VALUTA})
        commandButton(command)->setToolTip(tooltipFor(command, m_nTipo));

    // Button states at opening.
    for (int id : {ID_INSERT_ROW, ID_SAVE_ROW, ID_DELETE_ROW, ID_EDIT_CLIFOR, ID_FIND_CLIFOR, ID_EDIT_ARTICOLO,
                   ID_FIND_ARTICOLO})
        setButtonEnabled(id, false);
    if (m_bExisting) {
        setButtonEnabled(ID_RICEVUTA, false);
        commandButton(ID_RICEVUTA)->setChecked(m_nTipo == Ricevuta);
    } else {
        setButtonEnabled(ID_RICEVUTA, m_nTipo == Vendita);
    }

    // The lists: parties of the movement's side, units, products.
    m_parties = useList(m_cmbCliFor, std::move(opening->parties));
    m_units = useList(m_cmbUnMis, std::move(opening->units));
    m_products = useList(m_cmbArticolo, std::move(opening->products));
    m_bNotify = false;
    if (const int i = m_parties->indexOfId(m_nIDCliFor); m_nIDCliFor > 0 && i >= 0) {
        m_cmbCliFor->setCurrentIndex(i);
        if (opening->party) {
            m_codCliFor->setText(opening->party->codice);
            m_fScontoCliFor = opening->party->sconto;
        }
    }
    m_bNotify = true;

    if (!m_pRighe->empty()) {
        m_bNotify = false;
        int index = 0;
        for (const MovRow& r : m_editor->rows()) {
            if (r.shown && m_products->indexOfId(r.idArticolo) >= 0)
                setLine(index++, rowTexts(r), r.id);
        }
        m_bNotify = true;
        selectLine(0);
    } else {
        chooseFirstEntries();
        m_cmbSconto->setCurrentIndex(0);
        OnCbnSelendokArticolo();
        UpdateRowButtons();
    }
    UpdateTotals();

    if (m_nTipo != Vendita) {
        m_stampaMov->hide();
        m_stampaFatt->hide();
    }
    m_codForn->setPlaceholderText(QStringLiteral("Supplier Num."));
    finishInit(m_bExisting);

    if (m_nTipo == Ricevuta) {
        // Receipt mode: no party, always paid, no document texts.
        enterReceiptMode();
        m_stampaMov->show();
        m_stampaFatt->show();
        m_fScontoCliFor = 0;
    }
}

void CMovimentiDialog::OnDestroy()
{
    if (!m_initialised || m_destroyed)
        return;
    m_destroyed = true;
    Profile::Batch batch;
    saveColumnWidths();
    stopReader(keys::LetBarMov);
}

bool CMovimentiDialog::DoDataExchange(bool save)
{
    if (!save) {
        showNumberAndDate();
        m_pagato->setChecked(m_bContabilizzato != 0);
        return true;
    }
    const QString numero = m_numero->text();
    if (numero.isEmpty())
        return refuse(LoadString(IDS_MOV_NUMBER_REQUIRED), m_numero);
    int idCliFor = m_nIDCliFor;
    if (m_nTipo != Ricevuta) {
        const QVariant party = m_cmbCliFor->currentIndex() >= 0 ? m_cmbCliFor->currentData() : QVariant();
        if (!party.isValid() || party.toInt() <= 0)
            return refuse(LoadString(IDS_MOV_PARTY_REQUIRED), m_cmbCliFor);
        idCliFor = party.toInt();
    }
    if (!m_pRighe || m_pRighe->empty())
        return refuse(LoadString(IDS_MOV_ROWS_REQUIRED), m_qt);
    m_strNumero = numero;
    m_dtData = DateTime::fromQDateTime(m_data->dateTime());
    m_nIDCliFor = idCliFor;
    if (IsSale(m_nTipo)) {
        if (m_stampaMov->isChecked())
            m_nStampa = 1;
        else if (m_stampaFatt->isChecked())
            m_nStampa = 2;
    }
    m_bContabilizzato = m_pagato->isChecked() ? 1 : 0;
    return true;
}

void CMovimentiDialog::accept()
{
    // A transaction the lost connection took with it cannot be saved.
    if (closeIfCutOff())
        return;
    // No list is asked to reload here: what the editor wrote is not committed
    // yet, and a refused Save changes nothing.
    if (!DoDataExchange(true))
        return;
    // Save holds the party shown (the base's done()) unless the choice held
    // it already. One not held yet is held here, and its name read by the
    // same statement: the movement's save stores that name instead of
    // reading it once more. A party gone or a failed read is left to the
    // base's hold, which tells it while the editor still holds its rows.
    m_heldPartyName.reset();
    const int party = m_cmbCliFor && !m_cmbCliFor->isEnabled() ? 0 : m_nIDCliFor;
    if (party > 0 && m_session.isOpen() && m_session.isTransactionActive() && !docstore::PartyHeld(m_session, party)) {
        const Fetched<std::optional<QString>> named = docstore::HoldPartyNamed(m_session, party);
        if (named.ok() && named->has_value())
            m_heldPartyName = **named;
    }
    QDialog::accept();
}

// ---- keys ------------------------------------------------------------------------------------

bool CMovimentiDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool deleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
            if (type == QEvent::KeyRelease) {
                if (deleting)
                    m_bDeleteKey = false;
            } else {
                // Characters removed never complete a code.
                m_bDeleteKey = deleting;
                if (translateKey(key, w))
                    return true;
            }
        }
    }
    return CDocumentEditor::eventFilter(watched, event);
}

// ---- rows ------------------------------------------------------------------------------------

RowInput CMovimentiDialog::rowInput() const
{
    RowInput in;
    in.idArticolo = CurrentId(m_cmbArticolo);
    in.idUM = CurrentId(m_cmbUnMis);
    in.unitText = m_cmbUnMis->currentText();
    in.qtText = m_qt->text();
    in.prezzo = m_prices.baseForRow(m_prezzo->text(), currency());
    in.prezzoText = m_prezzo->text();
    in.ivaText = m_cmbIva->currentText();
    in.scontoText = m_cmbSconto->currentText();
    in.notes = m_notes->text();
    in.keptQt = m_keptQt.kept();
    in.keptIva = m_keptIva.kept();
    in.keptSconto = m_keptSconto.kept();
    return in;
}

QStringList CMovimentiDialog::rowTexts(const MovRow& row) const
{
    const auto texts = GridTexts(row, currency());
    return QStringList(texts.begin(), texts.end());
}

CMovimentiDialog::ReadFailure CMovimentiDialog::writeStockText(int idArticolo)
{
    if (!m_editor) {
        showStock(0.0);
        return std::nullopt;
    }
    const Fetched<double> stock = m_editor->GetGiacenza(idArticolo, 0);
    if (stock.failed()) {
        showStock(std::nullopt);
        return stock.error();
    }
    showStock(*stock);
    return std::nullopt;
}

void CMovimentiDialog::showStock(std::optional<double> stock)
{
    // A stock that cannot be read is not shown as a figure.
    m_giacenza->setText(QStringLiteral("Stock %1").arg(stock ? currency().number(*stock) : QStringLiteral("-")));
}

bool CMovimentiDialog::readStep(const std::function<ReadFailure()>& read,
                                const std::function<void(const DbError&)>& tell)
{
    ReadFailure failed;
    if (RunStep(m_session, [&] {
            failed = read();
            return !failed;
        }))
        return true;
    // No failure of its own: the step's savepoint could not be taken or kept.
    const DbError why = failed ? *failed : DbError::last();
    if (tell)
        tell(why);
    else
        itemReadFailed(why);
    return false;
}

QWidget* CMovimentiDialog::fieldControl(int field) const
{
    switch (RowField(field)) {
    case RowField::Quantity: return m_qt;
    case RowField::Product: return m_cmbArticolo;
    case RowField::Price: return m_prezzo;
    case RowField::Vat: return m_cmbIva;
    case RowField::Discount: return m_cmbSconto;
    case RowField::None: break;
    }
    return nullptr;
}

void CMovimentiDialog::focusField(int field)
{
    if (QWidget* w = fieldControl(field)) {
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

void CMovimentiDialog::OnInsertRow()
{
    // An editor closing on a lost connection takes no more rows.
    if (!m_editor || m_cutOff)
        return;
    m_editor->setTipo(m_nTipo);
    m_editor->currency() = currency();
    const RowInput in = rowInput();
    const RowResult r = m_editor->insertRow(in, m_bReaderMode, m_pRighe);
    if (r.outcome == RowOutcome::Lost)
        return closeCutOff();
    if (r.quantityTakenAsOne)
        writeQuantityOne();
    if (r.outcome == RowOutcome::Refused)
        focusField(int(r.field));
    if (r.outcome != RowOutcome::Done)
        return;
    showInsertedRow(rowTexts(*m_editor->row(r.id)), r.id);
    // The editor shows what was stored, kept: nothing of another row stays behind it.
    showRowValues(*m_editor->row(r.id));
    UpdateTotals();
    showStock(r.stock);
    if (m_bReaderMode)
        writeQuantityOne();
}

void CMovimentiDialog::OnSaveRow()
{
    const int id = selectedRowId();
    if (!m_editor || m_cutOff || id <= 0)
        return;
    m_editor->setTipo(m_nTipo);
    m_editor->currency() = currency();
    const RowInput in = rowInput();
    const RowResult r = m_editor->saveRow(id, in);
    if (r.outcome == RowOutcome::Lost)
        return closeCutOff();
    if (r.outcome == RowOutcome::Refused)
        focusField(int(r.field));
    // The serial codes were left: the row stays as stored, and so does its editor.
    if (r.codesLeft)
        RefreshRowEditor();
    if (r.outcome != RowOutcome::Done)
        return;
    showSavedRow(rowTexts(*m_editor->row(id)), id);
    showRowValues(*m_editor->row(id));
    UpdateTotals();
    readStep([&] { return writeStockText(in.idArticolo); });
}

void CMovimentiDialog::OnDeleteRow()
{
    const int id = selectedRowId();
    if (!m_editor || m_cutOff || id <= 0)
        return;
    m_editor->setTipo(m_nTipo);
    const RowOutcome outcome = m_editor->deleteRow(id, m_pRighe).outcome;
    if (outcome == RowOutcome::Lost)
        return closeCutOff();
    if (outcome != RowOutcome::Done)
        return;
    readStep([&] { return writeStockText(CurrentId(m_cmbArticolo)); });
    m_bNotify = false;
    if (showDeletedRow(id))
        RefreshRowEditor();
    m_bNotify = true;
    UpdateTotals();
    UpdateRowButtons();
}

// ---- row editor ------------------------------------------------------------------------------

void CMovimentiDialog::UpdateRowButtons()
{
    const bool canInsert = m_cmbUnMis->currentIndex() >= 0 && m_cmbArticolo->currentIndex() >= 0
        && editedQuantity().value_or(0) > 0;
    enableRowButtons(canInsert, !m_lstRighe->selectedItems().isEmpty());
}

void CMovimentiDialog::RefreshRowEditor()
{
    const int id = selectedRowId();
    const MovRow* row = m_editor && id > 0 ? m_editor->row(id) : nullptr;
    if (!row)
        return;
    const DocumentCurrency c = currency();
    m_cmbArticolo->setCurrentIndex(m_products->indexOfId(row->idArticolo));
    OnCbnSelendokArticolo();
    m_bNotify = false;
    // The row's own unit, whatever the item's unit is today.
    if (const int u = m_units->indexOfId(row->idUM); row->idUM > 0 && u >= 0)
        m_cmbUnMis->setCurrentIndex(u);
    m_bNotify = true;
    showRowValues(*row);
    UpdateRowButtons();
}

void CMovimentiDialog::showRowValues(const MovRow& row)
{
    const DocumentCurrency c = currency();
    const bool notify = m_bNotify;
    m_bNotify = false;
    // A row stored without a quantity shows none, and keeps none.
    if (row.qt)
        m_keptQt.show(*row.qt, c.number(*row.qt));
    else
        m_keptQt.showText(QString());
    // An empty VAT or discount reads as 0 %, which it counts as, and stays empty.
    const double vat = row.iva.value_or(0);
    m_prices.load(row.prezzo, vat, c);
    m_keptIva.show(row.iva, c.percent(vat));
    m_prezzoIvato->setText(m_prices.grossText());
    m_keptSconto.show(row.sconto, c.percent(row.sconto.value_or(0)));
    m_scontoOfRow = true;
    m_notes->setText(row.notes);
    m_bNotify = notify;
}

std::optional<double> CMovimentiDialog::editedVat() const
{
    if (const std::optional<std::optional<double>> kept = m_keptIva.kept())
        return kept->value_or(0);
    return currency().readPercent(m_cmbIva->currentText());
}

void CMovimentiDialog::OnEnChangePrezzo()
{
    if (!m_bNotify)
        return;
    const DocumentCurrency c = currency();
    const std::optional<double> vat = editedVat();
    const QString gross = m_prices.netTyped(m_prezzo->text(), vat.value_or(0), c);
    m_bNotify = false;
    m_prezzoIvato->setText(vat ? gross : QStringLiteral("-"));
    m_bNotify = true;
}

void CMovimentiDialog::OnEnChangePrezzoIvato()
{
    if (!m_bNotify)
        return;
    const DocumentCurrency c = currency();
    // Without a readable VAT no net price follows from the gross one.
    const std::optional<double> vat = editedVat();
    const QString net = m_prices.grossTyped(vat ? m_prezzoIvato->text() : QStringLiteral("-"), vat.value_or(0), c);
    m_bNotify = false;
    m_prezzo->setText(net);
    m_bNotify = true;
}

void CMovimentiDialog::OnIvaChanged(const QString& vatText)
{
    if (!m_bNotify)
        return;
    // The user's own edit or choice: read as it reads.
    const DocumentCurrency c = currency();
    m_keptIva.forget();
    const std::optional<double> vat = c.readPercent(vatText);
    const QString gross = m_prices.vatChanged(m_prezzo->text(), vat.value_or(0), c);
    m_bNotify = false;
    m_prezzoIvato->setText(vat ? gross : QStringLiteral("-"));
    m_bNotify = true;
}

void CMovimentiDialog::OnEnChangeQt()
{
    if (!m_bNotify)
        return;
    // A sale's promotion depends on the quantity: the price follows it.
    if (IsSale(m_nTipo)) {
        readStep([&]() -> ReadFailure {
            const auto item = ReadItem(m_session, selectedProductId(), false);
            if (item.failed())
                return item.error();
            return *item ? writeProposal(**item, true, false) : std::nullopt;
        });
    }
    UpdateRowButtons();
}

void CMovimentiDialog::UpdateTotals()
{
    if (!m_editor)
        return;
    const auto texts = TotalsTexts(m_editor->totals(), currency(), Profile::getString(keys::Azienda, keys::Paese));
    writeTotals(m_totals, QStringList(texts.begin(), texts.end()));
}

void CMovimentiDialog::OnBnClickedStampaMov()
{
    if (m_stampaMov->isChecked())
        m_stampaFatt->setChecked(false);
}

void CMovimentiDialog::OnBnClickedStampaFatt()
{
    if (m_stampaFatt->isChecked())
        m_stampaMov->setChecked(false);
}

// ---- party and product chosen ------------------------------------------------------------------

int CMovimentiDialog::selectedPartyId() const
{
    return CurrentId(m_cmbCliFor);
}

int CMovimentiDialog::selectedProductId() const
{
    return CurrentId(m_cmbArticolo);
}

DateTime CMovimentiDialog::documentDate() const
{
    return DateTime::fromQDateTime(m_data->dateTime());
}

void CMovimentiDialog::OnCbnSelendokCliFor()
{
    const int id = selectedPartyId();
    if (id < 1)
        return;
    bool partyRead = true;
    readStep([&]() -> ReadFailure {
        // Shown, not chosen: the party is held once the choice settles on it.
        const auto p = ReadParty(m_session, id);
        partyRead = p.ok();
        const docstore::PartyMatch* shown = partyRead && *p ? &**p : nullptr;
        // Neither the previous party's code nor its discount stays: a party that
        // could not be read shows no code and gives no discount.
        const bool notify = m_bNotify;
        m_bNotify = false;
        m_codCliFor->setText(shown ? shown->codice : QString());
        m_bNotify = notify;
        m_fScontoCliFor = shown ? shown->sconto : 0;
        if (!partyRead)
            return p.error();
        return proposeDiscountForSelected();
    }, [&](const DbError& why) { partyRead ? itemReadFailed(why) : partyReadFailed(why); });
}

CMovimentiDialog::ReadFailure CMovimentiDialog::proposeDiscountForSelected()
{
    const auto item = ReadItem(m_session, selectedProductId(), false);
    if (item.failed())
        return item.error();
    if (!*item)
        return std::nullopt;
    const double sconto = ProposeRowDiscount((*item)->pricing.sconto, m_fScontoCliFor);
    m_keptSconto.show(sconto, currency().percent(sconto));
    m_scontoOfRow = false;
    return std::nullopt;
}

void CMovimentiDialog::OnEnChangeCodCliFor()
{
    if (!m_bNotify || m_bDeleteKey)
        return;
    const auto found = choosePartyByTypedCode();
    if (!found)
        return;
    // The discount follows the party however it is chosen.
    m_fScontoCliFor = found->sconto;
    readStep([this] { return proposeDiscountForSelected(); });
}

void CMovimentiDialog::OnCbnSelendokArticolo()
{
    if (!m_bNotify || m_cmbArticolo->currentIndex() < 0)
        return;
    const int id = selectedProductId();
    if (id < 1) {
        UpdateRowButtons();
        return;
    }
    bool found = false;
    const bool read = readStep([&]() -> ReadFailure {
        const auto item = ReadItem(m_session, id, true);
        if (item.failed())
            return item.error();
        found = item->has_value();
        return found ? fillFromItem(**item, Lookup::Combo, 0) : std::nullopt;
    });
    if (!read) {
        // Nothing of the product shown before stays to be stored under this one.
        m_cmbArticolo->setCurrentIndex(-1);
    }
    if (read && !found)
        return;
    UpdateRowButtons();
}

void CMovimentiDialog::itemReadFailed(const DbError& why)
{
    if (closeIfCutOff())
        return;
    // Said as what it is: the product is not missing, the database failed.
    ShowMessage(why.text(LoadString(IDS_MOV_ITEM_READ_FAILED)), MsgIcon::Warning, MsgButtons::Ok, this);
}

CMovimentiDialog::ReadFailure CMovimentiDialog::writeProposal(const ItemRecord& item, bool markupAndPromotion,
                                                              bool writeVat)
{
    const DocumentCurrency c = currency();
    const double quantity = editedQuantity().value_or(0);
    const Fetched<PriceProposal> p =
        ProposeUnitPrice(m_session, item.id, item.pricing, markupAndPromotion, documentDate(), quantity);
    // Without its promotion the price would be another.
    if (p.failed())
        return p.error();
    if (!writeVat) {
        writeUnitPrice(p->net);
        return std::nullopt;
    }
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_keptIva.show(p->vat, c.percent(p->vat));
    m_bNotify = notify;
    writeUnitPrice(p->net);
    return std::nullopt;
}

void CMovimentiDialog::writeUnitPrice(const Money& base)
{
    // The gross price follows the VAT shown; none readable, none follows.
    const DocumentCurrency c = currency();
    const std::optional<double> vat = editedVat();
    m_prices.proposeBase(base, vat.value_or(0), c);
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_prezzo->setText(m_prices.netText());
    m_prezzoIvato->setText(vat ? m_prices.grossText() : QStringLiteral("-"));
    m_bNotify = notify;
}

void CMovimentiDialog::showPhoto(const QByteArray& bytes)
{
    QPixmap picture;
    if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
        m_wndFoto->setPixmap(picture.scaled(m_wndFoto->contentsRect().size(), Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
    } else {
        m_wndFoto->clear();
    }
}

CMovimentiDialog::ReadFailure CMovimentiDialog::fillFromItem(const ItemRecord& item, Lookup how, int typedLength)
{
    const DocumentCurrency c = currency();
    m_bNotify = false;
    // The codes not typed.
    if (how != Lookup::Matricola)
        m_matricola->setText(item.matricola);
    if (how != Lookup::CodForn)
        m_codForn->setText(item.codForn);
    if (how != Lookup::CodBarre)
        m_codBarre->setText(item.codBarre);
    if (item.idUM) {
        if (const int u = m_units->indexOfId(*item.idUM); u >= 0)
            m_cmbUnMis->setCurrentIndex(u);
    } else if (how != Lookup::Combo && m_cmbUnMis->count() > 0) {
        m_cmbUnMis->setCurrentIndex(0);
    }
    // A product named by a code starts a new row of one piece; a code read in
    // reader mode keeps the quantity typed for it. Nothing kept from the row
    // shown before stays behind a field the product does not write: its row
    // stores what the field shows.
    if (how == Lookup::Matricola || how == Lookup::CodForn || (how == Lookup::CodBarre && !m_bReaderMode))
        m_keptQt.show(1, c.number(1));
    else
        m_keptQt.forget();
    const bool sale = IsSale(m_nTipo);
    ReadFailure failed = writeStockText(item.id);
    if (!failed)
        failed = writeProposal(item, sale, true);
    if (failed) {
        // Half filled: nothing of it is stored under the product chosen before.
        m_cmbArticolo->setCurrentIndex(-1);
        m_bNotify = true;
        return failed;
    }
    if (sale) {
        const double sconto = ProposeRowDiscount(item.pricing.sconto, m_fScontoCliFor);
        m_keptSconto.show(sconto, c.percent(sconto));
        m_scontoOfRow = false;
    } else if (m_scontoOfRow) {
        // A purchase proposes no discount of the product's: the party's
        // proposal stands, the stored row's does not.
        m_keptSconto.forget();
        m_scontoOfRow = false;
    }
    if (how != Lookup::Combo) {
        m_cmbArticolo->setCurrentIndex(m_products->indexOfId(item.id));
        QLineEdit* typedIn = how == Lookup::Matricola ? m_matricola : how == Lookup::CodForn ? m_codForn : m_codBarre;
        const QString full = how == Lookup::Matricola ? item.matricola
                             : how == Lookup::CodForn ? item.codForn : item.codBarre;
        typedIn->setText(full);
        // The part not typed stays selected: typing on replaces it.
        if (how != Lookup::CodBarre || !m_bReaderMode)
            typedIn->setSelection(typedLength, int(full.size()) - typedLength);
    }
    showPhoto(item.foto);
    m_bNotify = true;
    return std::nullopt;
}

void CMovimentiDialog::codeTyped(Lookup how)
{
    if (!m_bNotify || m_bDeleteKey)
        return;
    QLineEdit* e = how == Lookup::Matricola ? m_matricola : m_codForn;
    const QString typed = e->text();
    bool found = false;
    const bool read = readStep([&]() -> ReadFailure {
        const auto item = FindItemByCode(m_session, how == Lookup::Matricola ? ItemCode::Matricola : ItemCode::CodForn,
                                         typed, false);
        if (item.failed())
            return item.error();
        // Nothing found: the typed text and the product chosen before stay.
        if (!*item)
            return std::nullopt;
        found = true;
        if (m_products->indexOfId((*item)->id) < 0)
            return std::nullopt;
        return fillFromItem(**item, how, int(typed.size()));
    });
    if (!read) {
        // The product chosen before is not the one the code names: none
        // stays to be inserted under it. The code typed stays.
        m_bNotify = false;
        m_cmbArticolo->setCurrentIndex(-1);
        m_bNotify = true;
    }
    if (read && !found)
        return;
    UpdateRowButtons();
}

void CMovimentiDialog::OnEnChangeMatricola()
{
    codeTyped(Lookup::Matricola);
}

void CMovimentiDialog::OnEnChangeCodForn()
{
    codeTyped(Lookup::CodForn);
}

void CMovimentiDialog::OnEnChangeCodBarre()
{
    const bool fromReader = std::exchange(m_bDaLettore, false);
    if (!m_bNotify || (m_bDeleteKey && !fromReader))
        return;
    // A keyboard wedge types a code one character at a time: in reader mode
    // it is taken on its Enter, whole, so that a code that begins another
    // never inserts the other's row.
    if (m_bReaderMode && m_bKeyboardReader && !fromReader)
        return;
    // A code from the serial reader is complete: matched exactly.
    lookupBarcode(m_codBarre->text(), fromReader, m_bReaderMode || fromReader, m_bReaderMode);
}

void CMovimentiDialog::OnBarcodeEnter()
{
    if (!m_bNotify)
        return;
    QString code = m_codBarre->text();
    // A completion proposed while typing is not part of the code.
    if (m_codBarre->hasSelectedText() && m_codBarre->selectionEnd() == code.size())
        code.truncate(m_codBarre->selectionStart());
    // The Enter a wedge sends after a code adds the row, in reader mode or not.
    lookupBarcode(code, false, true, true);
}

void CMovimentiDialog::fieldEnter(QWidget* field)
{
    // After a product's number or supplier code, or its quantity, Enter adds
    // the row as Insert would; elsewhere it does nothing.
    if (field != m_qt && field != m_matricola && field != m_codForn)
        return;
    if (!m_bNotify || !commandButton(ID_INSERT_ROW)->isEnabled())
        return;
    const int before = int(m_pRighe ? m_pRighe->size() : 0);
    OnInsertRow();
    if (m_pRighe && int(m_pRighe->size()) > before)
        readyForNextCode();
}

void CMovimentiDialog::readyForNextCode()
{
    const bool notify = m_bNotify;
    m_bNotify = false;
    // A wedge types into the barcode field, a serial reader leaves the
    // keyboard to the quantity.
    QLineEdit* next = m_bKeyboardReader ? m_codBarre : m_qt;
    next->setFocus();
    next->selectAll();
    m_bNotify = notify;
}

void CMovimentiDialog::lookupBarcode(const QString& code, bool fromReader, bool exact, bool insert)
{
    if (code.isEmpty() || m_inReaderCode)
        return;
    // While a code is handled (a question, the new-product dialog, the stock
    // question of its row) the reader poll waits.
    m_inReaderCode = true;
    std::optional<ItemRecord> item;
    bool listed = false;
    // The look-up and the row editor's fill; the row's insert has a savepoint of its own.
    const bool read = readStep([&]() -> ReadFailure {
        auto found = FindItemByCode(m_session, ItemCode::CodBarre, code, exact);
        if (found.failed())
            return found.error();
        item = std::move(*found);
        if (!item)
            return std::nullopt;
        listed = m_products->indexOfId(item->id) >= 0;
        if (!listed)
            return std::nullopt;
        return fillFromItem(*item, Lookup::CodBarre, exact ? int(item->codBarre.size()) : int(code.size()));
    });
    if (!read) {
        // A code that could not be looked up is never offered as a new
        // product: it may well exist. Nor does the product chosen before
        // stay to be inserted under it.
        m_bNotify = false;
        m_cmbArticolo->setCurrentIndex(-1);
        m_bNotify = true;
        UpdateRowButtons();
        m_inReaderCode = false;
        return;
    }
    if (!item) {
        if (fromReader) {
            const QString q = QStringLiteral("The product with a bar code %1 is not present in the archive, "
                                             "would you like to add it now?").arg(code);
            if (ShowMessage(q, MsgIcon::Question, MsgButtons::YesNo, this) == IDYES) {
                m_strNewCodBarre = code;
                OnNewArticolo();
            }
            m_strNewCodBarre.clear();
        } else if (m_bReaderMode && m_beep) {
            m_beep();
        }
        m_inReaderCode = false;
        return;
    }
    UpdateRowButtons();
    if (listed && insert) {
        OnInsertRow();
        readyForNextCode();
    }
    m_inReaderCode = false;
}

// ---- party and product commands --------------------------------------------------------------

bool CMovimentiDialog::customersListed() const
{
    return m_nTipo != Carico;
}

void CMovimentiDialog::partyListed()
{
    // A new or changed party's discount applies at once.
    OnCbnSelendokCliFor();
}

void CMovimentiDialog::productDialogClosed(bool saved)
{
    // The row editor shows the product's price, VAT and photo.
    if (saved)
        OnCbnSelendokArticolo();
}

// ---- reader mode, receipt, currency -------------------------------------------------------

void CMovimentiDialog::OnRicevuta()
{
    // Only a new sale turns into a receipt and back.
    if (!commandButton(ID_RICEVUTA)->isEnabled() || m_bExisting)
        return;
    if (m_nTipo == Vendita) {
        commandButton(ID_RICEVUTA)->setChecked(true);
        enterReceiptMode();
        m_nTipo = Ricevuta;
        // No party, no party discount.
        m_fScontoCliFor = 0;
        readStep([this] { return proposeDiscountForSelected(); });
    } else if (m_nTipo == Ricevuta) {
        commandButton(ID_RICEVUTA)->setChecked(false);
        setButtonEnabled(ID_NEW_CLIFOR, true);
        setButtonEnabled(ID_EDIT_CLIFOR, m_cmbCliFor->count() > 0);
        setButtonEnabled(ID_FIND_CLIFOR, m_cmbCliFor->count() > 0);
        m_codCliFor->setEnabled(true);
        m_bNotify = false;
        m_cmbCliFor->setCurrentIndex(m_nCliForSel);
        m_nCliForSel = -1;
        m_bNotify = true;
        m_cmbCliFor->setEnabled(true);
        m_stampaMov->setEnabled(true);
        m_stampaFatt->setText(QStringLiteral("Print Inv&oice"));
        m_pagato->setEnabled(true);
        setButtonEnabled(ID_DDT_DATA, true);
        m_nTipo = Vendita;
        OnCbnSelendokCliFor();
    }
}

void CMovimentiDialog::enterReceiptMode()
{
    for (int id : {ID_NEW_CLIFOR, ID_EDIT_CLIFOR, ID_FIND_CLIFOR})
        setButtonEnabled(id, false);
    m_codCliFor->setEnabled(false);
    m_bNotify = false;
    m_nCliForSel = m_cmbCliFor->currentIndex();
    m_cmbCliFor->setCurrentIndex(-1);
    m_codCliFor->clear();
    m_bNotify = true;
    m_cmbCliFor->setEnabled(false);
    // A receipt prints no transport document.
    m_stampaMov->setChecked(false);
    m_stampaMov->setEnabled(false);
    m_stampaFatt->setText(QStringLiteral("Print Receipt"));
    m_pagato->setChecked(true);
    m_pagato->setEnabled(false);
    setButtonEnabled(ID_DDT_DATA, false);
}

void CMovimentiDialog::OnValuta()
{
    if (!m_editor || !commandButton(ID_VALUTA)->isEnabled())
        return;
    const std::optional<CurrencyChoice> chosen = askCurrency();
    if (!chosen)
        return;
    // Without refresh the figures shown stay: each stored price is re-stated
    // from the old rate to the new one, every row or none.
    if (!chosen->refresh) {
        if (const docstore::Restate r = m_editor->restatePrices(currency().rate(), chosen->currency.rate());
            r != docstore::Restate::Done) {
            if (r == docstore::Restate::Failed && closeIfCutOff())
                return;
            ShowMessage(docstore::RestateRefusal(r, chosen->currency), MsgIcon::Warning, MsgButtons::Ok, this);
            return;
        }
    }
    setCurrency(chosen->currency);
    m_editor->currency() = currency();
    m_bNotify = false;
    for (int i = 0; i < m_lstRighe->topLevelItemCount(); ++i) {
        if (const MovRow* row = m_editor->row(lineRowId(i)))
            setLine(i, rowTexts(*row), row->id);
    }
    m_bNotify = true;
    // The product's price proposed again in the new currency, for one piece.
    writeQuantityOne();
    OnCbnSelendokArticolo();
    RefreshRowEditor();
    UpdateTotals();
    setButtonEnabled(ID_VALUTA, false);
}

// ---- price sources -----------------------------------------------------------------------------

void CMovimentiDialog::OnPrezzoPezzo()
{
    const DocumentCurrency c = currency();
    const std::optional<double> q = editedQuantity();
    // The exact price behind the text, so that dividing loses nothing shown.
    const Money price = m_prices.baseForRow(m_prezzo->text(), c);
    if (!q || !(*q > 0) || !price.isValid() || !(price > Money()))
        return;
    writeUnitPrice(DivideCurrency(price, *q));
}

void CMovimentiDialog::OnPriceSource(int command)
{
    const int id = selectedProductId();
    if (id < 1)
        return;
    switch (command) {
    case ID_PREZZO_ACQUISTO:
    case ID_PREZZO_VENDITA:
        readStep([&]() -> ReadFailure {
            const auto item = ReadItem(m_session, id, false);
            if (item.failed())
                return item.error();
            if (!*item)
                return std::nullopt;
            if (command == ID_PREZZO_ACQUISTO) {
                writeUnitPrice(PurchasePrice((*item)->pricing));
                return std::nullopt;
            }
            const double quantity = editedQuantity().value_or(0);
            const Fetched<PriceProposal> p =
                ProposeUnitPrice(m_session, id, (*item)->pricing, true, documentDate(), quantity);
            if (p.failed())
                return p.error();
            writeUnitPrice(p->net);
            return std::nullopt;
        });
        return;
    default:
        break;
    }
    const bool sales = command == ID_PREZZO_MEDIO_VENDITA || command == ID_PREZZO_POND_VENDITA
        || command == ID_ULTIMO_PREZZO_VENDITA;
    const PriceStat stat = command == ID_PREZZO_MEDIO_ACQUISTO || command == ID_PREZZO_MEDIO_VENDITA ? PriceStat::Average
        : command == ID_PREZZO_POND_ACQUISTO || command == ID_PREZZO_POND_VENDITA ? PriceStat::WeightedAverage
                                                                                  : PriceStat::Last;
    Money price;
    const bool read = readStep([&]() -> ReadFailure {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Fetched<Money> value = ReadPriceStat(m_session, id, sales, stat);
        QApplication::restoreOverrideCursor();
        if (value.failed())
            return value.error();
        price = *value;
        return std::nullopt;
    });
    // A price that could not be read is not written as 0.
    if (read)
        writeUnitPrice(price);
}

// ---- document texts, help ----------------------------------------------------------------------

void CMovimentiDialog::OnDdtData()
{
    if (!m_pDdtData || m_pDdtData->size() != DdtCount)
        return;
    CDdtDataDialog dlg(this);
    dlg.m_texts = *m_pDdtData;
    dlg.m_bInvoiceMode = m_nTipo == Vendita;
    if (dlg.exec() == QDialog::Accepted)
        *m_pDdtData = dlg.m_texts;
}

void CMovimentiDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("movement"), this);
}

// ---- serial reader -------------------------------------------------------------------------------

void CMovimentiDialog::readerCode(const QString& code)
{
    // Written and handled even when it repeats the code shown.
    const bool notify = m_bNotify;
    m_bNotify = false;
    m_codBarre->setText(code);
    m_bNotify = notify;
    m_bDaLettore = true;
    OnEnChangeCodBarre();
}

LRESULT CMovimentiDialog::OnReopenLettore(WPARAM wParam)
{
    return lendReader(wParam != 0);
}

LRESULT CMovimentiDialog::SendMessage(unsigned msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_BORROW_LETTORE_DLG)
        return OnReopenLettore(wParam);
    return 0;
}

int CMovimentiDialog::cutOffText() const
{
    return IDS_MOV_EDITOR_CONNECTION_LOST;
}
