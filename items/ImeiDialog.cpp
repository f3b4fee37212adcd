/*
 * Runs the dialog in which the serial codes of one movement row are entered, changed and deleted.
 * Run copies the editor's request into the dialog and its out lists. exec calls Start once: Start
 * reads the reader mode, borrows the parent's reader port, loads the item's name and the row's
 * stored codes into a CImeiCodes, and fills the list. Every command hands its work to that
 * CImeiCodes and then redraws the list and the count from it. accept and reject end in Finish,
 * which writes the reader mode back and releases the port.
 */
#include "ImeiDialog.h"
#include "AppContext.h"
#include "ArticoloOpener.h"
#include "BarCodeWnd.h"
#include "Barcode.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "Format.h"
#include "Messages.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "ReaderSettings.h"
#include "SerialCodes.h"
#include "SerialReader.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// Command ids that the toolbar passes back through its command signal; the lambda below dispatches
// them to the On... handlers.
enum : int { ID_INSERT = 2524, ID_DELETE = 2525, ID_SAVE = 2526, ID_READER = 2527 };
}

CImeiDialog::CImeiDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Unique Barcoded"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("codes"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    m_remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Redrawn from the code field's text in OnEnChangeCode on every change, typed or set by the
    // code.
    m_preview = new CBarCodeWnd(this);
    m_preview->setMinimumSize(330, 100);
    m_code = NamedLineEdit(this, "code", imei::kMaxCodeLength);
    m_code->setMinimumWidth(240);

    m_toolbar = new CDialogToolbar(this);
    CDialogToolButton* reader = m_toolbar->addButton(
        ID_READER, 10, QStringLiteral("Enables or disables barcode reader mode with automatic code insert"),
        QStringLiteral("&Reader"));
    // Checkable so its pressed state shows m_bReaderMode; Start and OnToggleReader keep the two in
    // step.
    reader->setCheckable(true);
    m_toolbar->addButton(ID_INSERT, 0, QStringLiteral("Insert Code"), QStringLiteral("&Insert"));
    m_toolbar->addButton(ID_SAVE, 2, QStringLiteral("Save Code"), QStringLiteral("&Save"), false);
    m_toolbar->addButton(ID_DELETE, 1, QStringLiteral("Delete Code"), QStringLiteral("&Delete"), false);
    // The buttons only emit an id, so the handlers stay callable directly as public methods as
    // well.
    connect(m_toolbar, &CDialogToolbar::command, this, [this](int id) {
        switch (id) {
        case ID_INSERT: OnInsertCode(); break;
        case ID_SAVE: OnSaveCode(); break;
        case ID_DELETE: OnDeleteCode(); break;
        case ID_READER: OnToggleReader(); break;
        default: break;
        }
    });

    auto* grid = new QGridLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(m_toolbar);
    bar->addStretch();
    left->addLayout(bar);
    // The list and its toolbar take column 0 across all five rows; the description, the code, the
    // preview and the count fill columns 1 and 2, and row 4 takes the spare height.
    grid->addLayout(left, 0, 0, 5, 1);
    grid->addWidget(m_description, 0, 1, 1, 2);
    auto* codeLabel = new QLabel(QStringLiteral("&Code:"), this);
    codeLabel->setBuddy(m_code);
    grid->addWidget(codeLabel, 1, 1);
    grid->addWidget(m_code, 1, 2);
    grid->addWidget(m_preview, 2, 1, 1, 2);
    m_remainingCaption = new QLabel(this);
    grid->addWidget(m_remainingCaption, 3, 1);
    grid->addWidget(m_remaining, 3, 2);
    grid->setRowStretch(4, 1);

    auto* box = new QDialogButtonBox(this);
    QPushButton* save = box->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("OK"));
    m_cancel = box->addButton(QDialogButtonBox::Cancel);
    QPushButton* help = box->addButton(QDialogButtonBox::Help);
    // Says so when no browser answers.
    connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(QStringLiteral("imei-code.php"), this); });
    // accept and reject are overridden: Save first checks that the codes are complete, and Cancel
    // first takes the changes back.
    connect(box, &QDialogButtonBox::accepted, this, &CImeiDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CImeiDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(box);

    // Owned by the dialog; Start opens it on a serial port and Finish closes it, while a keyboard
    // reader leaves it closed.
    m_reader = std::make_unique<CSerialBarcodePoller>(this);
    // While a message is up over the dialog, what the reader sends waits.
    m_reader->paused = [this] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal != this;
    };
    m_reader->onCode = [this](const QString& code) {
        // A scanned code is whole: no check character is proposed for it,
        // and in reader mode it is entered exactly as read.
        setCodeQuietly(code);
        if (m_bReaderMode)
            insert(code);
    };
    // Both handlers test m_bReady; refreshList and setCodeQuietly clear it, so a row selected or
    // text set by the code is not taken for the user's choice or typing.
    connect(m_list, &QListWidget::currentRowChanged, this, &CImeiDialog::OnSelchangeCodes);
    connect(m_code, &QLineEdit::textChanged, this, &CImeiDialog::OnEnChangeCode);
    // Enter never presses Save, from whatever control: a keyboard-wedge
    // reader ends every code with it, and in the code field it inserts.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

CImeiDialog::~CImeiDialog()
{
    // Finish acts only once (m_bFinished), so a dialog destroyed without accept or reject still
    // closes its port and releases a borrowed one.
    Finish();
}

bool CImeiDialog::Run(serialcodes::Request& r)
{
    // r.session must point to a session. The codes and keys are copied into locals that the dialog
    // edits through m_pCodes and m_pImeiIds; the request gets them back only on Accepted.
    CImeiDialog dlg(r.parent);
    dlg.m_session = *r.session;
    dlg.m_nIDSottoMovimento = r.idSottoMovimento;
    dlg.m_nIDArticolo = r.idArticolo;
    dlg.m_nRemaining = r.count;
    dlg.m_nTipo = r.tipo;
    dlg.m_pParentDlg = r.lender;
    QStringList codes = r.codes;
    QList<int> ids(r.imeiIds.begin(), r.imeiIds.end());
    dlg.m_pCodes = &codes;
    dlg.m_pImeiIds = &ids;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    r.codes = codes;
    r.imeiIds.assign(ids.begin(), ids.end());
    return true;
}

bool CImeiDialog::isPortOpen() const
{
    return m_reader->isOpen();
}

// ---- opening and closing ----

int CImeiDialog::exec()
{
    // Start runs only once. When it refuses (nothing to enter, no item, a failed read), Finish
    // still writes the reader mode back, because Start set m_bStarted first, and the dialog is
    // never shown.
    if (!m_bStarted && !Start()) {
        Finish();
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

bool CImeiDialog::Start()
{
    m_bStarted = true;
    // Read before anything can end the dialog: Finish writes the mode back.
    m_bReaderMode = Profile::getInt(keys::Settings, keys::LetBarImei, 0) == 1;
    m_toolbar->button(ID_READER)->setChecked(m_bReaderMode);
    // Checked before the port is borrowed, so a dialog with nothing to do leaves the parent's
    // reader alone; a row of 0 units, for example, returns here.
    if (m_nRemaining <= 0 || m_nIDArticolo <= 0)
        return false;
    if (m_pParentDlg)
        m_bBorrowed = m_pParentDlg->SendMessage(WM_BORROW_LETTORE_DLG, 1) != 0;

    const ReaderSettings settings = ReaderSettings::load();
    // A keyboard reader types into the code field like a keyboard, so no port is opened and its
    // codes arrive as key presses through eventFilter.
    m_bKeyboardReader = settings.isKeyboard();
    // A port that will not open leaves the dialog without a reader, silently.
    if (!m_bKeyboardReader)
        m_reader->open(settings);

    // The item's name and the row's codes, read as one step: when either
    // cannot be read the dialog says why and does not open without them.
    m_doc = std::make_unique<CImeiCodes>(m_session, m_nTipo, m_nIDSottoMovimento, m_nRemaining, m_pCodes, m_pImeiIds);
    // False: the item is gone.
    const Fetched<bool> read = RunReads(m_session, [&]() -> Fetched<bool> {
        // The getters number columns from 1. No first row without a failure means the item was
        // deleted, which yields false rather than an error.
        Command item(m_session);
        if (!item.open(QStringLiteral("SELECT Descrizione FROM Articoli WHERE IDArticolo = ?"), {m_nIDArticolo}))
            return item.error();
        if (!item.moveFirst()) {
            if (item.failed())
                return item.error();
            return false;
        }
        m_description->setText(item.textValue(1).value_or(QString()));
        return m_doc->LoadExisting();
    });
    // read.ok() with a false value can only come from the missing item, because LoadExisting
    // returns either true or an error.
    if (read.failed() || !*read) {
        const QString why = read.ok() ? articoli::ItemGoneText()
                                      : read.error().readText(QStringLiteral("the serial codes of this item"));
        // m_doc is dropped, so accept and the commands, which test it, do nothing; the port opened
        // above is closed again.
        m_doc.reset();
        m_reader->close();
        ShowMessage(why, MsgIcon::Warning, MsgButtons::Ok, parentWidget());
        return false;
    }
    // The list opens on its first stored code, or with nothing selected when the row has none.
    refreshList(m_doc->entries().empty() ? -1 : 0);
    showRemaining();
    // The first code listed is shown selected: a code typed or scanned replaces it.
    m_code->setFocus();
    m_code->selectAll();
    return true;
}

void CImeiDialog::Finish()
{
    // Acts only once, and only after Start began, so a dialog that was built but never executed
    // writes no mode to the profile.
    if (m_bFinished || !m_bStarted)
        return;
    m_bFinished = true;
    Profile::writeInt(keys::Settings, keys::LetBarImei, m_bReaderMode ? 1 : 0);
    m_reader->close();
    if (m_bBorrowed && m_pParentDlg) {
        m_bBorrowed = false;
        m_pParentDlg->SendMessage(WM_BORROW_LETTORE_DLG, 0);
    }
}

void CImeiDialog::accept()
{
    // m_doc is null only after Start failed; Save then does nothing.
    if (!m_doc)
        return;
    const CImeiCodes::Outcome o = m_doc->CheckComplete();
    if (!o.done) {
        tell(o);
        return;
    }
    // The final count, 0 here because CheckComplete passed, is left in m_nRemaining for the
    // caller.
    m_nRemaining = m_doc->remaining();
    QDialog::accept();
    // Finish comes after QDialog::accept, so the dialog is already hidden when the port goes back
    // to the parent.
    Finish();
}

void CImeiDialog::reject()
{
    // Always a way out (Cancel, Esc, the close button): codes entered,
    // changed or deleted here do not stay behind, and the editor leaves the
    // row as it was.
    if (m_doc && !m_doc->Rollback())
        ShowMessage(QStringLiteral("Not every code entered could be removed again."), MsgIcon::Warning,
                    MsgButtons::Ok, this);
    QDialog::reject();
    Finish();
}

// ---- the list and the code field ----

void CImeiDialog::tell(const CImeiCodes::Outcome& o)
{
    // Outcomes with no message, such as saving a code over itself, show nothing.
    if (!o.message.isEmpty())
        ShowMessage(o.message, o.icon, MsgButtons::Ok, this);
}

void CImeiDialog::refreshList(int select)
{
    // Clearing and refilling the list fire currentRowChanged, and OnSelchangeCodes must not copy
    // those rows into the field; m_nCurSel is set here instead.
    m_bReady = false;
    m_list->clear();
    for (const CImeiCodes::Entry& e : m_doc->entries()) {
        auto* item = new QListWidgetItem(e.code, m_list);
        // Each item carries its IDImei under Qt::UserRole.
        item->setData(Qt::UserRole, e.id);
    }
    const bool any = m_list->count() > 0;
    // Save and Delete act on a selected code, so they are enabled only while the list has one.
    m_toolbar->setButtonEnabled(ID_SAVE, any);
    m_toolbar->setButtonEnabled(ID_DELETE, any);
    if (select >= 0 && select < m_list->count()) {
        m_list->setCurrentRow(select);
        setCodeQuietly(m_list->item(select)->text());
        m_nCurSel = select;
    } else {
        m_nCurSel = -1;
    }
    m_bReady = true;
}

void CImeiDialog::showRemaining()
{
    // After a failed Start there is no m_doc, so the count the caller gave is shown.
    const int remaining = m_doc ? m_doc->remaining() : m_nRemaining;
    // A row whose quantity went down lists more codes than units.
    m_remainingCaption->setText(remaining < 0 ? QStringLiteral("Codes to give back:")
                                              : QStringLiteral("Codes still to enter:"));
    // Shown without its sign: a count of -2 reads "Codes to give back:" with 2.
    m_remaining->setText(FormatInteger(remaining < 0 ? -remaining : remaining));
}

void CImeiDialog::setCodeQuietly(const QString& code)
{
    // The previous m_bReady is restored rather than set to true, so a call made inside refreshList
    // leaves it false until refreshList ends.
    const bool was = m_bReady;
    m_bReady = false;
    m_code->setText(code);
    m_bReady = was;
}

void CImeiDialog::OnSelchangeCodes()
{
    const int row = m_list->currentRow();
    // Skips the row already shown in the field, which refreshList records in m_nCurSel.
    if (!m_bReady || row < 0 || row == m_nCurSel)
        return;
    m_nCurSel = row;
    setCodeQuietly(m_list->item(row)->text());
}

void CImeiDialog::OnEnChangeCode(const QString& text)
{
    SetBarcodeText(m_preview, text);
    m_preview->update();
    if (!m_bReady)
        return;
    // Only typed text gets a proposal; a code set through setCodeQuietly, such as a scanned or
    // listed one, does not.
    const std::optional<QString> proposal = ProposeCheckCharacter(text);
    if (!proposal)
        return;
    setCodeQuietly(*proposal);
    // The added characters are selected so the next key typed replaces them: 14 typed characters
    // and a 15-character proposal select 1 character from position 14.
    m_code->setSelection(int(text.size()), int(proposal->size() - text.size()));
}

bool CImeiDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on any other child is swallowed, so no button takes it as the default.
            if (watched != m_code)
                return true;
            // The check character proposed while a code was typed is no
            // part of what was entered with Enter.
            if (m_code->hasSelectedText()
                && m_code->selectionStart() + m_code->selectedText().size() == m_code->text().size())
                setCodeQuietly(m_code->text().left(m_code->selectionStart()));
            // The listed code shown in the field was not typed: nothing to insert.
            const bool shown = m_nCurSel >= 0 && m_nCurSel < m_list->count()
                               && m_list->item(m_nCurSel)->text() == m_code->text();
            // Enter on an empty field does nothing.
            if (!m_code->text().isEmpty() && !shown)
                insert(m_code->text());
            // Consumed in every case, so the dialog itself never sees Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- commands ----

void CImeiDialog::insert(const QString& code)
{
    if (!m_doc)
        return;
    // Insert writes the code to the database before it reports done; on a refusal the field keeps
    // the text so the user can correct it.
    const CImeiCodes::Outcome o = m_doc->Insert(code);
    if (!o.done) {
        tell(o);
        return;
    }
    // The new code is the last entry; refreshList shows it in the field, and the field is then
    // cleared below.
    refreshList(int(m_doc->entries().size()) - 1);
    showRemaining();
    // Ready for the next code.
    setCodeQuietly(QString());
    m_code->setFocus();
}

void CImeiDialog::OnInsertCode()
{
    insert(m_code->text());
}

void CImeiDialog::OnSaveCode()
{
    // The list's order is the entries' order, as refreshList builds it, so the row indexes m_doc
    // directly.
    const int row = m_list->currentRow();
    if (!m_doc || row < 0)
        return;
    const CImeiCodes::Outcome o = m_doc->Save(row, m_code->text());
    if (!o.done) {
        tell(o);
        return;
    }
    // Save moves the changed code to the end of the entries, so the last row is selected; the
    // number of codes does not change, so the count is not redrawn.
    refreshList(int(m_doc->entries().size()) - 1);
}

void CImeiDialog::OnDeleteCode()
{
    const int row = m_list->currentRow();
    if (!m_doc || row < 0)
        return;
    // Checked before the question, so the user is not asked about a code that cannot go; Delete
    // checks again because the code may change while the question is up.
    if (const CImeiCodes::Outcome o = m_doc->CheckDelete(row); !o.done) {
        tell(o);
        return;
    }
    if (ShowMessage(QStringLiteral("Do you want to delete selected barcode?"), MsgIcon::Question, MsgButtons::YesNo,
                    this)
        != IDYES)
        return;
    const CImeiCodes::Outcome o = m_doc->Delete(row);
    if (!o.done) {
        tell(o);
        return;
    }
    // After a delete the first remaining code is selected.
    refreshList(m_doc->entries().empty() ? -1 : 0);
    showRemaining();
}

void CImeiDialog::OnToggleReader()
{
    // Only the flag changes here; Finish writes it to the profile.
    m_bReaderMode = !m_bReaderMode;
    m_toolbar->button(ID_READER)->setChecked(m_bReaderMode);
}

void CImeiDialog::OnTimer()
{
    m_reader->poll();
}
