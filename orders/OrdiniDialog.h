#pragma once
#include "DocumentEditor.h"
#include "OrdineDoc.h"
#include <memory>
#include <vector>

class QListWidget;
class QPushButton;
namespace ordini {
class OrdineEditor;
struct EditorStart;
struct Product;
struct RowInput;
enum class RowField;
}

// "Order Management": composes one order to a supplier or from a customer.
// The caller fills the public fields, starts a transaction, runs exec() and
// after Accepted writes the head and links the rows; it aborts the
// transaction after Rejected. The dialog never writes the head; each row is
// written to SottoOrdini as the user inserts, saves or deletes it, with
// IDOrdine 0, inside that transaction. Parties and items created or edited
// here are written inside it too.
class COrdiniDialog : public CDocumentEditor {
    Q_OBJECT
public:
    explicit COrdiniDialog(QWidget* parent = nullptr);
    ~COrdiniDialog() override;

    // The caller contract beyond the editors' own (number: required, at most
    // 20 characters).
    int m_nIDUM = 0;                    // in: unit to preselect
    int m_nIDArticolo = 0;              // in: product to preselect
    bool m_bCliFor = false;             // in: an order from a customer; false: to a supplier
    bool m_bLockValuta = true;          // in: the currency cannot be changed

    // The commands and the routines other commands build on (the party and
    // product commands beside their lists and reader mode are the base's).
    void OnInsertRow() override;
    void OnSaveRow() override;
    void OnDeleteRow() override;
    void UpdateRowButtons();
    void RefreshRowEditor() override;
    void UpdateTotals();
    void OnCbnSelendokArticolo() override;
    void OnCbnSelendokCliFor() override;
    void OnEnChangeMatricola() override;
    void OnEnChangeCodBarre() override;
    void OnEnChangeCodCliFor() override;
    void OnSottoScorta();
    void ShowStockInfo();
    void OnValuta() override;
    void OnHelp();
    // A barcode read by the serial reader, as the poll hands it over.
    void OnReaderCode(const QString& code);

    // Validates (false keeps the dialog open on the faulty control) and
    // copies the fields out.
    bool DoDataExchange(bool save) override;
    void accept() override;
    // Reads all the editor shows before it shows: when a read fails the
    // user is told why and it does not open (Rejected).
    int exec() override;

    ordini::OrdineEditor& editor() const { return *m_editor; }

    QTreeWidget* rowList() const { return m_lstRighe; }
    QListWidget* stockList() const { return m_lstGiacenza; }
    QLabel* photo() const { return m_wndFoto; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool readerMode() const { return m_bReaderMode; }
    bool underStockFilter() const { return m_bSottoScorta; }
    // The key of a line of the rows list.
    using CDocumentEditor::lineRowId;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnInitDialog() override;
    void readerCode(const QString& code) override { OnReaderCode(code.trimmed()); }
    void barcodeEnter() override { OnBarcodeEnter(); }
    bool customersListed() const override;
    int cutOffText() const override;
    void productRenamed(int id, const QString& description) override;
    void productDialogClosed(bool saved) override;

private:
    // The reads of the opening (ordini::ReadEditorStart); false, told, when one failed.
    bool readStart();
    // A product read that failed: the database failure is told.
    void productReadFailed(const DbError& why);
    // No product in the row editor, nor anything of one: code, barcode,
    // unit, price, rate, stock and photo emptied.
    void clearProduct();
    // A look-up by a code typed whose read failed: told, and no product
    // chosen before stays to be inserted under that code; the code typed stays.
    void codeLookupFailed(QLineEdit* typedIn, const DbError& why);
    void buildControls();
    void OnDestroy();
    void OnBarcodeEnter();
    QStringList rowTexts(const ordini::OrdRow& row) const;
    bool readRowInput(ordini::RowInput& in);
    // The control of a row field, where its refusal shows.
    QWidget* fieldControl(ordini::RowField field) const;
    void proposeProduct(const ordini::Product& p, bool firstUnitWhenNone, bool setQuantity);
    // Writes a quantity, a price (base currency) and a rate into the row
    // editor, each kept whole behind its rounded text.
    void writeQuantity(double qt);
    // A stored row's quantity, price, rate and notes in the row editor.
    void showRowValues(const ordini::OrdRow& row);
    void writePrice(const Money& base);
    // A rate stored empty shows 0 %, which it counts as, and stays empty.
    void writeRate(std::optional<double> iva);
    void loadPhoto(const QByteArray& jpeg);
    void setProducts(std::vector<IdText> entries);

    bool m_destroyed = false;
    std::unique_ptr<ordini::OrdineEditor> m_editor;
    // What the opening read, until the opening has shown it.
    std::unique_ptr<ordini::EditorStart> m_start;

    // Internal state.
    bool m_bSottoScorta = false;    // the product list shows only products under stock
    bool m_bFromReader = false;     // the barcode edit is being written by the serial reader
    int m_nLastKey = 0;             // the last key pressed in an edit with completion

    // The stored or proposed values behind the row editor's price (base
    // currency; null for none) and rate (empty for none); the quantity's is
    // the base's.
    KeptValue<Money> m_keptPrice;
    KeptValue<std::optional<double>> m_keptIva;

    QLineEdit* m_prezzo = nullptr;
    QLabel* m_wndFoto = nullptr;
    QListWidget* m_lstGiacenza = nullptr;
    QLineEdit* m_notes = nullptr;
    QLabel* m_totals[3] = {};
};
