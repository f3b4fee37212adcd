#pragma once
#include "DialogGuard.h"
#include "CliForStore.h"
#include "KeptValue.h"
#include "RecordDialogs.h"
#include <QtWidgets/QDialog>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Customer or Supplier Information": the one dialog through which a party
// is created or edited. It edits its public members only; the caller fills
// them before exec() and writes the row itself, through m_store while the
// dialog is still up, or after Accepted.
class CAnagraficaDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAnagraficaDialog(QWidget* parent = nullptr);

    QString m_strCodice, m_strRagSoc, m_strIndirizzo, m_strComune, m_strTelefono, m_strCellulare,
        m_strEMail, m_strWeb, m_strCodFisc, m_strPartIva, m_strBanca, m_strIBAN;
    // The discount as a fraction (0.05 for 5 per cent). Kept as the stored
    // double, so that a save without an edit of the field writes it unchanged.
    double m_fSconto = 0;
    QString m_szNotes;
    qint64 m_nNotesLength = 0;
    int m_nNotesStatus = 3;   // 3 null, 0 present
    bool m_bSkipCodeCheck = true;
    bool m_bEnableSconto = false;
    // The key of the party being edited (0 for a new one) and the code it had.
    int m_nEditedId = 0;
    QString m_strOriginalCodice;
    bool m_bCodeCompletion = true;

    // What Save does once every field passes its checks, with the dialog
    // still up: Yes closes it as stored; TryAgain keeps it open with what was
    // typed (a refusal that passes, already told), so that Save can be
    // pressed again once the cause is gone; No closes it unstored. Without
    // one, Save closes it and the caller writes the row.
    using Stored = recorddialogs::Stored;
    std::function<Stored()> m_store;

    // Fills the members from a party / gives the party of the members.
    void SetParty(const clifor::Party& p);
    clifor::Party party() const;

    // The data exchange: Load fills the controls, Save reads and checks them
    // (false leaves the dialog open on the faulty control).
    bool DoDataExchange(bool save);
    void accept() override;

    QLineEdit* edit(int controlId) const;
    QPlainTextEdit* notesEdit() const { return m_notes; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnChangeCodice(const QString& text);
    // A duplicate-code check that could not be read: told, and false.
    bool CodeCheckFailed(const DbError& error);

    DataDialogGuard m_guard;
    bool m_initialised = false;
    bool m_bDeleting = false;     // Backspace or Delete is what changed the code
    bool m_bProposalUnread = false;   // the last proposal's read failed, and was said
    Stored m_checkOutcome = Stored::Yes;   // what a failed check leaves the dialog to do
    KeptValue<double> m_keptSconto;   // the discount behind its text as loaded
    QLineEdit* m_codice;
    QLineEdit* m_ragSoc;
    QLineEdit* m_indirizzo;
    QLineEdit* m_comune;
    QLineEdit* m_eMail;
    QLineEdit* m_web;
    QLineEdit* m_banca;
    QLineEdit* m_iban;
    QLineEdit* m_telefono;
    QLineEdit* m_cellulare;
    QLineEdit* m_codFisc;
    QLineEdit* m_partIva;
    QLineEdit* m_sconto;
    QPlainTextEdit* m_notes;
    QPushButton* m_ok;
};
