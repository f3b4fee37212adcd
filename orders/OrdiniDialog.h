#pragma once
#include "Database.h"
#include "DateTime.h"
#include "DialogGuard.h"
#include "IdTextModel.h"
#include "OrdineDoc.h"
#include <QtWidgets/QDialog>
#include <map>
#include <memory>
#include <vector>

class BarcodeLineBuffer;
class CDialogToolButton;
class CDialogToolbar;
class CIdTextModel;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class SerialHolder;
namespace ordini {
class OrdineEditor;
struct Product;
struct RowInput;
}

// "Order Management": composes one order to a supplier or from a customer.
// The caller fills the public fields, starts a transaction, runs exec() and
// after Accepted writes the head and links the rows; it aborts the
// transaction after Rejected. The dialog never writes the head; each row is
// written to SottoOrdini as the user inserts, saves or deletes it, with
// IDOrdine 0, inside that transaction. Parties and items created or edited
// here are written inside it too.
class COrdiniDialog : public QDialog {
    Q_OBJECT
public:
    explicit COrdiniDialog(QWidget* parent = nullptr);
    ~COrdiniDialog() override;

    // The caller contract.
    Session m_session;                  // in: where every command is opened
    QString m_strNumero;                // in/out: order number, required, at most 20 characters
    DateTime m_dtData;                  // in/out: now at construction
    int m_nIDCliFor = 0;                // in: party to preselect; out: the party chosen
    int m_nIDUM = 0;                    // in: unit to preselect
    int m_nIDArticolo = 0;              // in: product to preselect
    bool m_bCliFor = false;             // in: an order from a customer; false: to a supplier
    QString m_strSimbVal;               // in/out: the document currency (empty, -1: the company's)
    int m_nDecVal = -1;
    QString m_strSepDecVal;
    QString m_strSepMigVal;
    int m_nDecNum = -1;
    QString m_strSepDecNum;
    QString m_strSepMigNum;
    double m_fValCambio = 1.0;          // units of the document currency per base unit
    bool m_bLockValuta = true;          // in: the currency cannot be changed
    std::vector<int>* m_pRighe = nullptr;   // in/out: IDSottoOrdine of the rows, in order

    // The commands and the routines other commands build on.
    void OnInsertRow();
    void OnSaveRow();
    void OnDeleteRow();
    void UpdateRowButtons();
    void RefreshRowEditor();
    void UpdateTotals();
    void OnCbnSelendokArticolo();
    void OnCbnSelendokCliFor();
    void OnEnChangeMatricola();
    void OnEnChangeCodBarre();
    void OnEnChangeCodCliFor();
    void OnToggleLettore();
    void OnSottoScorta();
    void ShowStockInfo();
    void OnNewCliFor();
    void OnEditCliFor();
    void OnFindCliFor();
    void OnNewArticolo();
    void OnEditArticolo();
    void OnFindArticolo();
    void OnValuta();
    void OnHelp();
    // A barcode read by the serial reader, as the poll hands it over.
    void OnReaderCode(const QString& code);

    // Validates (false keeps the dialog open on the faulty control) and
    // copies the fields out.
    bool DoDataExchange(bool save);
    void accept() override;

    // The document's currency snapshot as the fields hold it.
    DocumentCurrency currency() const;
    ordini::OrdineEditor& editor() const { return *m_editor; }

    // Controls by resource id, toolbar buttons by command id.
    QWidget* control(int id) const;
    CDialogToolButton* commandButton(int id) const;
    QLineEdit* edit(int id) const;
    QComboBox* combo(int id) const;
    QTreeWidget* rowList() const { return m_lstRighe; }
    QListWidget* stockList() const { return m_lstGiacenza; }
    QLabel* photo() const { return m_wndFoto; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool readerIsKeyboard() const { return m_bKeyboardReader; }
    bool readerMode() const { return m_bReaderMode; }
    bool underStockFilter() const { return m_bSottoScorta; }
    bool serialPortOpen() const;
    // The key of a line of the rows list.
    int lineRowId(int line) const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void OnInitDialog();
    void OnDestroy();
    bool PreTranslateKey(QKeyEvent* key, QWidget* target);
    void runCommand(int id);
    void OnTimer();
    void OnBarcodeEnter();
    void OnLvnItemchangedRighe();
    void fillLine(int line, const ordini::OrdRow& row);
    int selectedRowId() const;
    int lineOfRow(int id) const;
    void selectLine(int line);
    bool readRowInput(ordini::RowInput& in);
    void proposeProduct(const ordini::Product& p, bool firstUnitWhenNone, bool setQuantity);
    void loadPhoto(const QByteArray& jpeg);
    void writeQuantityOne();
    void setProducts(std::vector<IdText> entries);
    bool findInCombo(QComboBox* combo, const QString& text, bool fromTop);
    void openReader();
    void closeReader();

    DataDialogGuard m_guard;
    std::vector<int> m_ownRighe;   // when the caller gave no list
    bool m_initialised = false;
    bool m_destroyed = false;
    std::unique_ptr<ordini::OrdineEditor> m_editor;

    // Internal state.
    bool m_bNotify = true;          // the change handlers act
    bool m_bReaderMode = false;     // every code read inserts a row
    bool m_bKeyboardReader = false; // the reader types like a keyboard
    bool m_bSottoScorta = false;    // the product list shows only products under stock
    bool m_bFromReader = false;     // the barcode edit is being written by the serial reader
    QString m_strNewCodBarre;       // a code read that named no product, for a new item
    int m_nLastKey = 0;             // the last key pressed in an edit with completion
    std::unique_ptr<SerialHolder> m_phSerial;
    bool m_bBorrowedFrameReader = false;   // the frame closed its port for the editor
    bool m_inReaderCode = false;           // a code read is being handled: the poll waits
    std::unique_ptr<BarcodeLineBuffer> m_readerLines;
    QTimer* m_timer = nullptr;

    std::map<int, QWidget*> m_controls;
    std::map<int, CDialogToolButton*> m_buttons;
    std::map<int, CDialogToolbar*> m_toolbars;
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
    QLineEdit* m_codBarre = nullptr;
    QComboBox* m_cmbArticolo = nullptr;
    QComboBox* m_cmbUnMis = nullptr;
    QLineEdit* m_qt = nullptr;
    QLineEdit* m_prezzo = nullptr;
    QLabel* m_ivaLabel = nullptr;
    QComboBox* m_cmbIva = nullptr;
    QLabel* m_wndFoto = nullptr;
    QListWidget* m_lstGiacenza = nullptr;
    QLineEdit* m_notes = nullptr;
    QLabel* m_totals[3] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};
