/*
 * Edits one customer or supplier record. The caller fills the dialog with SetParty before showing
 * it, and the first show copies those values into the fields. Save runs DoDataExchange(true),
 * which checks every field and the code's uniqueness before writing back to the members, then
 * calls the optional m_store callback to decide whether the dialog closes. party() hands the
 * edited values back. While the user types a code, OnChangeCodice completes it from the codes
 * already in use and selects the added tail.
 */
#include "AnagraficaDialog.h"
#include "DialogUtil.h"
#include "Format.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "RecordDialogs.h"
#include "Strings.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// The fields of the record dialog: control id, label, limit, upper case.
struct Field { int id; const char* label; int limit; bool upper; };
// Listed in display order; the constructor takes the edits by index, so moving an entry here
// changes which member it lands in.
constexpr Field kFields[] = {
    {158, "N&umber", 20, true},       {116, "&Name", 100, false},     {157, "&Address", 100, false},
    {161, "&City", 100, false},       {162, "&E-Mail", 50, false},    {163, "&Website", 50, false},
    {164, "&Bank", 200, false},       {166, "IBAN", 50, true},        {156, "&Telephone", 20, false},
    {165, "Ce&llular Phone", 20, false}, {1046, "C&ompany Code", 16, true}, {1165, "&VAT Reg No", 30, true},
    {1191, "&Discount", 32, false},
};

void makeUpperCase(QLineEdit* e)
{
    // setText does not emit textEdited, so uppercasing does not trigger itself again; the cursor
    // is put back where the user left it.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        const QString up = t.toUpper();
        if (up == t)
            return;
        const int pos = e->cursorPosition();
        e->setText(up);
        e->setCursorPosition(pos);
    });
}
}

CAnagraficaDialog::CAnagraficaDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Customer or Supplier Information"));
    auto* grid = new QGridLayout;
    QLineEdit* edits[std::size(kFields)];
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field& f = kFields[i];
        auto* e = new QLineEdit(this);
        // edit() looks fields up by this object name, edit followed by the id.
        e->setObjectName(QStringLiteral("edit%1").arg(f.id));
        e->setMaxLength(f.limit);
        if (f.upper)
            makeUpperCase(e);
        auto* label = new QLabel(QString::fromUtf8(f.label), this);
        label->setBuddy(e);
        // Two columns of label + edit.
        const int row = int(i) / 2, col = (int(i) % 2) * 2;
        grid->addWidget(label, row, col);
        grid->addWidget(e, row, col + 1);
        edits[i] = e;
    }
    m_codice = edits[0];
    m_ragSoc = edits[1];
    m_indirizzo = edits[2];
    m_comune = edits[3];
    m_eMail = edits[4];
    m_web = edits[5];
    m_banca = edits[6];
    m_iban = edits[7];
    m_telefono = edits[8];
    m_cellulare = edits[9];
    m_codFisc = edits[10];
    m_partIva = edits[11];
    m_sconto = edits[12];
    m_keptSconto.watch(m_sconto);
    // Set after the table's limit of 32, so the discount field accepts up to 32767 characters.
    m_sconto->setMaxLength(32767);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("edit1264"));
    m_notes->setPlaceholderText(
        QStringLiteral("Insert here the product notes. Press Ctrl+Enter to insert a new row"));
    // The filter turns Enter into Save and Ctrl+Enter into a new line.
    m_notes->installEventFilter(this);
    m_notes->setTabChangesFocus(true);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAnagraficaDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAnagraficaDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_notes, 1);
    layout->addWidget(buttons);
    resize(720, 420);

    // Only the user's own typing proposes a code: textEdited is not sent when
    // the dialog writes the field itself.
    m_codice->installEventFilter(this);
    connect(m_codice, &QLineEdit::textEdited, this, &CAnagraficaDialog::OnChangeCodice);
}

QLineEdit* CAnagraficaDialog::edit(int controlId) const
{
    // Returns null when no line edit has that id.
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(controlId));
}

void CAnagraficaDialog::SetParty(const clifor::Party& p)
{
    m_strCodice = p.codice;
    // The original code is kept so a save can tell whether the code was changed.
    m_strOriginalCodice = p.codice;
    m_strRagSoc = p.ragSoc;
    m_strIndirizzo = p.indirizzo;
    m_strComune = p.comune;
    m_strTelefono = p.telefono;
    m_strCellulare = p.cellulare;
    m_strEMail = p.eMail;
    m_strWeb = p.web;
    m_strCodFisc = p.codFisc;
    m_strPartIva = p.partIva;
    m_strBanca = p.banca;
    m_strIBAN = p.iban;
    m_fSconto = p.sconto;
    // Empty notes are treated as null, with status 3 and no length; otherwise the length is
    // counted at two bytes per UTF-16 unit.
    if (p.notesNull || p.notes.isEmpty()) {
        m_szNotes.clear();
        m_nNotesLength = 0;
        m_nNotesStatus = 3;
    } else {
        m_szNotes = p.notes;
        m_nNotesLength = qint64(p.notes.size()) * 2;
        m_nNotesStatus = 0;
    }
}

clifor::Party CAnagraficaDialog::party() const
{
    clifor::Party p;
    p.codice = m_strCodice;
    p.ragSoc = m_strRagSoc;
    p.indirizzo = m_strIndirizzo;
    p.comune = m_strComune;
    p.telefono = m_strTelefono;
    p.cellulare = m_strCellulare;
    p.eMail = m_strEMail;
    p.web = m_strWeb;
    p.codFisc = m_strCodFisc;
    p.partIva = m_strPartIva;
    p.banca = m_strBanca;
    p.iban = m_strIBAN;
    p.sconto = m_fSconto;
    // Any status other than 0 hands the notes back as null.
    p.notesNull = m_nNotesStatus != 0;
    p.notes = p.notesNull ? QString() : m_szNotes;
    return p;
}

void CAnagraficaDialog::showEvent(QShowEvent* e)
{
    if (!m_initialised) {
        m_initialised = true;
        m_ragSoc->setPlaceholderText(LoadString(IDS_CUE_REQUIRED));
        m_indirizzo->setPlaceholderText(LoadString(IDS_CUE_ADDRESS));
        m_comune->setPlaceholderText(LoadString(IDS_CUE_CITY));
        // The discount field is enabled from m_bEnableSconto, which the caller sets before the
        // first show.
        m_sconto->setEnabled(m_bEnableSconto);
        // Its label greys with it, so the field does not invite typing.
        for (QLabel* l : findChildren<QLabel*>())
            if (l->buddy() == m_sconto)
                l->setEnabled(m_bEnableSconto);
        // Runs once, so values set before the first show load into the fields and later shows keep
        // the user's edits.
        DoDataExchange(false);
    }
    QDialog::showEvent(e);
}

bool CAnagraficaDialog::DoDataExchange(bool save)
{
    if (!save) {
        // Completion is switched off while the dialog writes the code itself.
        m_bCodeCompletion = false;
        m_codice->setText(m_strCodice);
        m_bCodeCompletion = true;
        m_ragSoc->setText(m_strRagSoc);
        m_indirizzo->setText(m_strIndirizzo);
        m_comune->setText(m_strComune);
        m_telefono->setText(m_strTelefono);
        m_cellulare->setText(m_strCellulare);
        m_eMail->setText(m_strEMail);
        m_web->setText(m_strWeb);
        m_codFisc->setText(m_strCodFisc);
        m_partIva->setText(m_strPartIva);
        m_banca->setText(m_strBanca);
        m_iban->setText(m_strIBAN);
        // The discount goes through m_keptSconto, which DoDataExchange(true) consults again on
        // save.
        m_keptSconto.show(m_fSconto, FormatNumber(m_fSconto, -1, {}, {}, true));
        bool isNull = m_nNotesStatus != 0;
        ValidateTextLength(Exchange::Load, m_notes, m_szNotes, m_nNotesLength, isNull);
        return true;
    }

    QString codice, ragSoc;
    // Code and name are read first, because the uniqueness and empty-name checks need them.
    if (!GetDlgItemTextMax(m_codice, codice, 20) || !GetDlgItemTextMax(m_ragSoc, ragSoc, 100))
        return false;
    // A new party is always checked; an existing one when its code was changed
    // to another party's, which would leave two parties with one code.
    const bool changedCode = m_nEditedId > 0 && !codice.isEmpty()
        && codice.compare(m_strOriginalCodice, Qt::CaseInsensitive) != 0;
    if (!m_bSkipCodeCheck || changedCode) {
        const Fetched<bool> taken = clifor::IsCodeTaken(App().m_session, codice, m_nEditedId);
        // A check that cannot be made goes to CodeCheckFailed, which also decides whether accept
        // closes the dialog.
        if (taken.failed())
            return CodeCheckFailed(taken.error());
        if (*taken)
            return RefuseField(m_codice, QStringLiteral("Error in Code"),
                               QStringLiteral("The code is duplicated, choose another value!"));
    }
    // The empty-name check comes after the code check, so a duplicate code is reported first.
    if (ragSoc.isEmpty())
        return RefuseField(m_ragSoc, QStringLiteral("Error Name"), QStringLiteral("The name can not have a zero value!"));
    // The shown discount is rounded to the company's decimals; reading it back
    // would round the stored value, so only a field the user edited is read.
    // What the number format cannot read is refused, never guessed at.
    double sconto = 0;
    if (const std::optional<double> kept = m_keptSconto.kept())
        sconto = *kept;
    else if (!GetDlgItemNumber(m_sconto, sconto, QStringLiteral("Error in Discount"), true))
        return false;

    QString indirizzo, comune, telefono, cellulare, eMail, web, codFisc, partIva, banca, iban;
    if (!GetDlgItemTextMax(m_indirizzo, indirizzo, 100) || !GetDlgItemTextMax(m_comune, comune, 100)
        || !GetDlgItemTextMax(m_telefono, telefono, 20) || !GetDlgItemTextMax(m_cellulare, cellulare, 20)
        || !GetDlgItemTextMax(m_eMail, eMail, 50) || !GetDlgItemTextMax(m_web, web, 50)
        || !GetDlgItemTextMax(m_codFisc, codFisc, 16) || !GetDlgItemTextMax(m_partIva, partIva, 30))
        return false;
    QString notes;
    qint64 notesLength = 0;
    bool notesNull = true;
    // A notes field that this check refuses stops the save like any other field.
    if (!ValidateTextLength(Exchange::Save, m_notes, notes, notesLength, notesNull))
        return false;
    if (!GetDlgItemTextMax(m_banca, banca, 200) || !GetDlgItemTextMax(m_iban, iban, 50))
        return false;

    // Members are written only after every check has passed; any refusal leaves them as they were
    // and the dialog open.
    m_strCodice = codice;
    m_strRagSoc = ragSoc;
    m_fSconto = sconto;
    m_strIndirizzo = indirizzo;
    m_strComune = comune;
    m_strTelefono = telefono;
    m_strCellulare = cellulare;
    m_strEMail = eMail;
    m_strWeb = web;
    m_strCodFisc = codFisc;
    m_strPartIva = partIva;
    m_szNotes = notesNull ? QString() : notes;
    m_nNotesLength = notesNull ? 0 : notesLength;
    m_nNotesStatus = notesNull ? 3 : 0;
    m_strBanca = banca;
    m_strIBAN = iban;
    return true;
}

bool CAnagraficaDialog::CodeCheckFailed(const DbError& error)
{
    // Nothing is stored on a check that could not be made. Told as a failed
    // store would be: a refusal that passes keeps what was typed for Save
    // again; anything else closes the dialog, unless an editor tells its
    // lost connection itself.
    m_checkOutcome = recorddialogs::Unstored(this, App().m_session, error, LoadString(IDS_ANA_SAVE_FAILED));
    // Always returns false, so DoDataExchange stops; accept then reads m_checkOutcome.
    return false;
}

void CAnagraficaDialog::accept()
{
    // Reset first, so only a failed code check can turn a refusal into closing the dialog.
    m_checkOutcome = Stored::Yes;
    if (!DoDataExchange(true)) {
        if (m_checkOutcome == Stored::No)
            QDialog::reject();
        return;
    }
    // Without a store callback, a valid form closes as stored; TryAgain keeps the dialog open for
    // another Save.
    switch (m_store ? m_store() : Stored::Yes) {
    case Stored::Yes: QDialog::accept(); break;
    case Stored::TryAgain: break;
    case Stored::No: QDialog::reject(); break;
    }
}

bool CAnagraficaDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Recorded on every key press in the code field, before the edit emits textEdited, so
        // OnChangeCodice sees whether this key deleted.
        if (watched == m_codice)
            m_bDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        if (watched == m_notes && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter presses Save; Ctrl+Enter starts a new line of the note.
            if (key->modifiers() & Qt::ControlModifier)
                m_notes->insertPlainText(QStringLiteral("\n"));
            else
                m_ok->click();
            // Consuming the key keeps the text edit from also handling it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CAnagraficaDialog::OnChangeCodice(const QString& text)
{
    // The user is deleting, not typing: a proposal would put the tail back.
    if (!m_bCodeCompletion || m_bDeleting || text.isEmpty())
        return;
    // The proposal is requested for the whole current text.
    const Fetched<std::optional<QString>> read = clifor::ProposeCode(App().m_session, m_codice->text());
    if (read.failed()) {
        // Said on the field, once while the codes cannot be read: typing goes on.
        if (!m_bProposalUnread)
            ShowBalloonTip(m_codice, QStringLiteral("No code proposed"),
                           read.error().readText(QStringLiteral("the codes of the other customers and suppliers")),
                           MsgIcon::Information);
        m_bProposalUnread = true;
        return;
    }
    // A successful read clears the flag, so a later failure is shown again.
    m_bProposalUnread = false;
    const std::optional<QString>& proposal = *read;
    if (!proposal)
        return;
    // Example: typed "AB" and the proposal "AB001" give a selection starting at 2 with length 3,
    // so the next key typed replaces the proposed tail.
    const int typed = m_codice->text().size();
    // Guarded so the completion's own setText is not taken for typing.
    m_bCodeCompletion = false;
    m_codice->setText(*proposal);
    m_codice->setSelection(typed, int(proposal->size()) - typed);
    m_bCodeCompletion = true;
}
