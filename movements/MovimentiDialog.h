#pragma once
#include "Database.h"
#include "DateTime.h"
#include "DialogGuard.h"
#include "Messages.h"
#include "MovimentoDoc.h"
#include <QtWidgets/QDialog>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class CIdTextModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class SerialHolder;
class BarcodeLineBuffer;
namespace movimenti {
class MovimentoEditor;
struct RowInput;
struct ItemRecord;
}

// "Management-Moving Inventories": composes one stock movement (a load, a
// sale, a return or a sale with receipt). The caller fills the public fields,
// starts a transaction, runs exec() and after Accepted writes the header and
// links the rows; it aborts the transaction after Rejected. The dialog never
// writes the header; each row is written to SottoMovimenti as the user
// inserts, saves or deletes it, with IDMovimento 0, inside that transaction.
// The dialog asks no list to reload: the caller does that after its commit.
class CMovimentiDialog : public QDialog, public CMsgTarget {
    Q_OBJECT
public:
    explicit CMovimentiDialog(QWidget* parent = nullptr);
    ~CMovimentiDialog() override;

    // The caller contract.
    Session m_session;                   // in: where every command is opened
    QString m_strNumero;                 // in/out: document number, required, at most 20 characters
    DateTime m_dtData;                   // in/out: now at construction
    int m_nIDCliFor = 0;                 // in: party to preselect; out: the party chosen (not for type 3)
    int m_nTipo = movimenti::Carico;     // in/out: 0 load, 1 sale, 2 return, 3 sale with receipt
    int m_nStampa = 0;                   // out: 1 print the transport document, 2 the invoice or receipt
    bool m_bExisting = true;             // in: a stored movement; callers of a new one clear it
    int m_bContabilizzato = 1;           // in/out: "Paid"
    QString m_strSimbVal;                // in/out: the document currency (empty, -1: company's)
    int m_nDecVal = -1;
    QString m_strSepDecVal;
    QString m_strSepMigVal;
    int m_nDecNum = -1;
    QString m_strSepDecNum;
    QString m_strSepMigNum;
    double m_fValCambio = 1.0;           // units of the document currency per base unit
    QStringList* m_pDdtData = nullptr;   // in/out: the 21 document texts
    std::vector<int>* m_pRighe = nullptr;   // in/out: IDSottoMovimento of the rows, in order

    // The row commands and the routines other commands build on.
    void OnInsertRow();
    void OnSaveRow();
    void OnDeleteRow();
    void OnDdtData();
    void UpdateRowButtons();
    void RefreshRowEditor();
    void UpdateTotals();
    double GetGiacenza(int idArticolo, int excludeRow = 0) const;
    // The party and the product chosen in their lists.
    void OnCbnSelendokCliFor();
    void OnCbnSelendokArticolo();
    // The party and product commands beside their lists.
    void OnNewCliFor();
    void OnEditCliFor();
    void OnFindCliFor();
    void OnNewArticolo();
    void OnEditArticolo();
    void OnFindArticolo();
    // Reader mode, the receipt toggle, the document currency.
    void OnToggleLettore();
    void OnRicevuta();
    void OnValuta();
    // "Price for each piece" and the eight price sources (commands 1937-1944).
    void OnPrezzoPezzo();
    void OnPriceSource(int command);
    void runCommand(int id);
    // WM_BORROW_LETTORE_DLG from the serial codes dialog: 1 lends the port,
    // 0 takes it back.
    LRESULT OnReopenLettore(WPARAM wParam);
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) override;

    // Validates the fields (false keeps the dialog open on the faulty
    // control) and copies them out.
    bool DoDataExchange(bool save);
    void accept() override;

    // The document's currency snapshot as the fields hold it.
    DocumentCurrency currency() const;
    // The currency fields from a document's snapshot (before the dialog runs).
    void setCurrency(const DocumentCurrency& c);
    movimenti::MovimentoEditor& editor() const { return *m_editor; }

    // Controls by resource id, command buttons by command id.
    QWidget* control(int id) const;
    QToolButton* commandButton(int id) const;
    QLineEdit* edit(int id) const;
    QComboBox* combo(int id) const;
    QTreeWidget* grid() const { return m_lstRighe; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool readerIsKeyboard() const { return m_bLettoreTastiera; }
    bool serialPortOpen() const;
    QMenu* priceMenu() const { return m_priceMenu; }
    // The discount of the party chosen (0 with none), proposed for rows.
    double partyDiscount() const { return m_fScontoCliFor; }
    // The warning sound of reader mode for a code that names no product.
    std::function<void()> m_beep;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnDestroy();
    bool PreTranslateKey(QKeyEvent* key);
    void OnTimer();
    void OnLvnItemchangedRighe();
    void OnEnChangePrezzo();
    void OnEnChangePrezzoIvato();
    void OnIvaChanged(const QString& vatText);
    void OnEnChangeQt();
    void OnEnChangeMatricola();
    void OnEnChangeCodForn();
    void OnEnChangeCodBarre();
    void OnEnChangeCodCliFor();
    // How the product of the row was named.
    enum class Lookup { Combo, Matricola, CodForn, CodBarre };
    void fillFromItem(const movimenti::ItemRecord& item, Lookup how, int typedLength);
    void codeTyped(Lookup how);
    void lookupBarcode(const QString& code, bool fromReader, bool exact);
    void OnBarcodeEnter();
    void writeProposal(const movimenti::ItemRecord& item, bool markupAndPromotion, bool writeVat);
    void writeUnitPrice(const Money& base);
    void proposeDiscountForSelected();
    void showPhoto(const QByteArray& bytes);
    // The search dialog over a list: true when an entry was selected.
    bool findInList(QComboBox* combo, int kind, const QString& notFound);
    int selectedPartyId() const;
    int selectedProductId() const;
    DateTime documentDate() const;
    void OnBnClickedStampaMov();
    void OnBnClickedStampaFatt();
    void OnHelp();
    void buildControls();
    void fillGridRow(int index, const movimenti::MovRow& row);
    int selectedRowId() const;
    void writeStockText(int idArticolo);
    void writeQuantityOne();
    QWidget* fieldControl(int field) const;
    void focusField(int field);
    movimenti::RowInput rowInput() const;
    void openReader();
    void closeReader();

    DataDialogGuard m_guard;
    std::vector<int> m_ownRighe;   // when the caller gave no list
    bool m_initialised = false;
    bool m_destroyed = false;
    std::unique_ptr<movimenti::MovimentoEditor> m_editor;
    movimenti::RowPrices m_prices;

    // Internal state.
    double m_fScontoCliFor = 0;   // the party's discount, proposed for rows
    int m_nCliForSel = -1;        // party kept while a receipt clears it
    bool m_bDaLettore = false;    // the barcode edit is being written by the reader poll
    QString m_strCodLettore;      // a code read that named no product
    bool m_bDeleteKey = false;    // Backspace or Delete is down: typing completes nothing
    bool m_inReaderCode = false;  // a code read is being handled: the poll waits
    bool m_bNotify = true;        // the change handlers act
    bool m_bModoLettore = false;  // reader mode: each code read inserts a row
    bool m_bLettoreTastiera = false;   // the reader is a keyboard wedge
    bool m_bBorrowedFrameReader = false;   // the frame closed its port for the editor
    std::unique_ptr<SerialHolder> m_phSerial;
    std::unique_ptr<BarcodeLineBuffer> m_readerLines;
    QTimer* m_timer = nullptr;
    QMenu* m_priceMenu = nullptr;

    std::map<int, QWidget*> m_controls;
    std::map<int, QToolButton*> m_buttons;
    std::map<int, std::function<void()>> m_commands;
    CIdTextModel* m_parties = nullptr;
    CIdTextModel* m_units = nullptr;
    CIdTextModel* m_products = nullptr;

    QLineEdit* m_numero = nullptr;
    QDateTimeEdit* m_data = nullptr;
    QLabel* m_partyLabel = nullptr;
    QLineEdit* m_codCliFor = nullptr;
    QComboBox* m_cmbCliFor = nullptr;
    QTreeWidget* m_lstRighe = nullptr;
    QLineEdit* m_matricola = nullptr;
    QLineEdit* m_codForn = nullptr;
    QLineEdit* m_codBarre = nullptr;
    QComboBox* m_cmbArticolo = nullptr;
    QLabel* m_wndFoto = nullptr;
    QComboBox* m_cmbUnMis = nullptr;
    QLineEdit* m_qt = nullptr;
    QLineEdit* m_giacenza = nullptr;
    QLineEdit* m_prezzo = nullptr;
    QLineEdit* m_prezzoIvato = nullptr;
    QLabel* m_ivaLabel = nullptr;
    QComboBox* m_cmbIva = nullptr;
    QComboBox* m_cmbSconto = nullptr;
    QLineEdit* m_notes = nullptr;
    QLabel* m_totals[4] = {};
    QCheckBox* m_stampaMov = nullptr;
    QCheckBox* m_stampaFatt = nullptr;
    QCheckBox* m_pagato = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};
