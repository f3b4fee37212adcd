#pragma once
#include "Database.h"
#include "DialogGuard.h"
#include "ImeiStore.h"
#include <QtWidgets/QDialog>
#include <memory>

class CSerialBarcodePoller;
namespace serialcodes { struct Request; }

class CBarCodeWnd;
class CDialogToolbar;
class CMsgTarget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Unique Barcoded": the serial (IMEI) codes of one movement row, one per
// unit. Each code is checked against the code's history for the movement
// type and written to table Imei at once; Save closes only when the row holds
// exactly one code per unit (a row whose quantity went down lists more: the
// user deletes the ones to give back). Cancel, Esc and the close button are
// always a way out and take back every code entered, changed or deleted.
// Enter in the code field inserts what was typed, as a keyboard-wedge reader
// sends it, and clears the field for the next code; Enter never presses Save.
//
// The movement editor opens it (insert and save of a row whose item has its
// Imei flag set) with exec() after setting the members below. It is the
// parent (m_pParentDlg): while the dialog is open it lends its reader port
// through WM_BORROW_LETTORE_DLG (wParam 1 at the start, answering non-zero
// when it closed an open port; wParam 0 at the end, only after a lend). On
// Accepted the editor writes the row and links m_pImeiIds to it with
// imei::AttachToRow; on Rejected it abandons the row.
class CImeiDialog : public QDialog {
    Q_OBJECT
public:
    explicit CImeiDialog(QWidget* parent = nullptr);
    ~CImeiDialog() override;

    // The dialog on a request of the movement editor (the shell registers it
    // with serialcodes::SetSerialCodesOpener); true when the codes are complete.
    static bool Run(serialcodes::Request& request);

    Session m_session;
    int m_nIDSottoMovimento = 0;   // 0 while the row is being inserted
    int m_nIDArticolo = 0;
    int m_nRemaining = 0;          // the row quantity truncated to a whole number
    int m_nTipo = 0;               // 0 load, 1 sale, 2 return, 3 sale with receipt
    CMsgTarget* m_pParentDlg = nullptr;
    QStringList* m_pCodes = nullptr;   // out: codes entered or changed (after what was there)
    QList<int>* m_pImeiIds = nullptr;  // out: their IDImei, at the same index

    // Rejected at once when there is nothing to enter or the item cannot be read.
    int exec() override;
    void accept() override;
    void reject() override;

    void OnInsertCode();
    void OnSaveCode();
    void OnDeleteCode();
    void OnToggleReader();
    // Reads what the reader sent (the dialog's timer does it every 300 ms).
    void OnTimer();

    bool readerMode() const { return m_bReaderMode; }
    bool isPortOpen() const;
    QListWidget* codeList() const { return m_list; }
    QLineEdit* codeField() const { return m_code; }
    QLabel* remainingLabel() const { return m_remaining; }
    QLabel* remainingCaption() const { return m_remainingCaption; }
    QLabel* descriptionLabel() const { return m_description; }
    CBarCodeWnd* preview() const { return m_preview; }
    CDialogToolbar* toolbar() const { return m_toolbar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Start();
    void Finish();
    void OnSelchangeCodes();
    void OnEnChangeCode(const QString& text);
    void setCodeQuietly(const QString& code);
    void tell(const CImeiCodes::Outcome& o);
    void insert(const QString& code);
    void refreshList(int select);
    void showRemaining();

    DataDialogGuard m_guard;
    std::unique_ptr<CImeiCodes> m_doc;
    std::unique_ptr<CSerialBarcodePoller> m_reader;
    bool m_bReaderMode = false;
    bool m_bKeyboardReader = false;
    bool m_bBorrowed = false;
    bool m_bReady = true;
    bool m_bStarted = false;
    bool m_bFinished = false;
    int m_nCurSel = -1;

    QListWidget* m_list;
    QLabel* m_description;
    QLabel* m_remaining;
    QLabel* m_remainingCaption;
    CBarCodeWnd* m_preview;
    QLineEdit* m_code;
    CDialogToolbar* m_toolbar;
    QPushButton* m_cancel;
};
