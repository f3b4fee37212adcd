#pragma once
#include "DocumentEditor.h"
#include "MovimentoDoc.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QMenu;
class QPushButton;
namespace movimenti {
class MovimentoEditor;
struct Opening;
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
class CMovimentiDialog : public CDocumentEditor, public CMsgTarget {
    Q_OBJECT
public:
    explicit CMovimentiDialog(QWidget* parent = nullptr);
    ~CMovimentiDialog() override;

    // The caller contract beyond the editors' own (number: required, at most
    // 20 characters; party: not for type 3).
    int m_nTipo = movimenti::Carico;     // in/out: 0 load, 1 sale, 2 return, 3 sale with receipt
    int m_nStampa = 0;                   // out: 1 print the transport document, 2 the invoice or receipt
    bool m_bExisting = true;             // in: a stored movement; callers of a new one clear it
    int m_bContabilizzato = 1;           // in/out: "Paid"
    QStringList* m_pDdtData = nullptr;   // in/out: the 21 document texts

    // Reads what the editor shows (its lists, the party it opens on, the
    // stored rows) before it opens: when a read fails it tells which and why
    // and does not open (Rejected), so no editor shows an empty list whose
    // Save would store the emptied value. The caller gives its transaction
    // back, as after Cancel.
    int exec() override;
    // The same reads alone, for an editor shown another way: false when one
    // failed, told by openingFailure().
    bool readContents();
    QString openingFailure() const { return m_openingFailure; }

    // The row commands and the routines other commands build on (the party
    // and product commands beside their lists and reader mode are the base's).
    void OnInsertRow() override;
    void OnSaveRow() override;
    void OnDeleteRow() override;
    void OnDdtData();
    void UpdateRowButtons();
    void RefreshRowEditor() override;
    void UpdateTotals();
    // The party and the product chosen in their lists.
    void OnCbnSelendokCliFor() override;
    void OnCbnSelendokArticolo() override;
    // The receipt toggle, the document currency.
    void OnRicevuta();
    void OnValuta() override;
    // "Price for each piece" and the eight price sources (commands 1937-1944).
    void OnPrezzoPezzo();
    void OnPriceSource(int command);
    // WM_BORROW_LETTORE_DLG from the serial codes dialog: 1 lends the port,
    // 0 takes it back.
    LRESULT OnReopenLettore(WPARAM wParam);
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) override;

    // Validates the fields (false keeps the dialog open on the faulty
    // control) and copies them out.
    bool DoDataExchange(bool save) override;
    void accept() override;
    // The party's name as the hold Save took read it (accept): nothing when
    // the party was held before, or none is named, or the hold failed (the
    // base's hold then meets it again and tells it).
    std::optional<QString> heldPartyName() const { return m_heldPartyName; }

    movimenti::MovimentoEditor& editor() const { return *m_editor; }

    QTreeWidget* grid() const { return m_lstRighe; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QMenu* priceMenu() const { return m_priceMenu; }
    // The discount of the party chosen (0 with none), proposed for rows.
    double partyDiscount() const { return m_fScontoCliFor; }
    // The warning sound of reader mode for a code that names no product.
    std::function<void()> m_beep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnInitDialog() override;
    void readerCode(const QString& code) override;
    void barcodeEnter() override { OnBarcodeEnter(); }
    void fieldEnter(QWidget* field) override;
    bool customersListed() const override;
    int cutOffText() const override;
    void partyListed() override;
    void productDialogClosed(bool saved) override;

private:
    void OnDestroy();
    void OnEnChangePrezzo();
    void OnEnChangePrezzoIvato();
    void OnIvaChanged(const QString& vatText);
    void OnEnChangeQt();
    void OnEnChangeMatricola() override;
    void OnEnChangeCodForn();
    void OnEnChangeCodBarre() override;
    void OnEnChangeCodCliFor() override;
    // How the product of the row was named.
    enum class Lookup { Combo, Matricola, CodForn, CodBarre };
    // What a read that failed met; nothing when it was read.
    using ReadFailure = std::optional<DbError>;
    // A failure, with the combo's product cleared, when the stock or the
    // price proposal cannot be read.
    ReadFailure fillFromItem(const movimenti::ItemRecord& item, Lookup how, int typedLength);
    void codeTyped(Lookup how);
    // insert: a product found adds its row, and the barcode field is ready
    // for the next code.
    void lookupBarcode(const QString& code, bool fromReader, bool exact, bool insert);
    void readyForNextCode();
    // A product read that failed: the database failure is told.
    void itemReadFailed(const DbError& why);
    // A step that reads (read() gives what a statement that failed met) runs
    // under a savepoint of its own: a read refused by another program's lock
    // or stopped by the server is undone alone and told once (by tell, or as
    // a product read), and the editor's transaction stays whole for the next
    // try. False when it was refused.
    bool readStep(const std::function<ReadFailure()>& read, const std::function<void(const DbError&)>& tell = {});
    void OnBarcodeEnter();
    ReadFailure writeProposal(const movimenti::ItemRecord& item, bool markupAndPromotion, bool writeVat);
    void writeUnitPrice(const Money& base);
    // A stored row's quantity, prices, rates and notes in the row editor, kept.
    void showRowValues(const movimenti::MovRow& row);
    ReadFailure proposeDiscountForSelected();
    void showPhoto(const QByteArray& bytes);
    int selectedPartyId() const;
    int selectedProductId() const;
    DateTime documentDate() const;
    void OnBnClickedStampaMov();
    void OnBnClickedStampaFatt();
    void OnHelp();
    void buildControls();
    QStringList rowTexts(const movimenti::MovRow& row) const;
    ReadFailure writeStockText(int idArticolo);
    void showStock(std::optional<double> stock);
    QWidget* fieldControl(int field) const;
    void focusField(int field);
    movimenti::RowInput rowInput() const;
    void enterReceiptMode();

    bool m_destroyed = false;
    std::unique_ptr<movimenti::MovimentoEditor> m_editor;
    // What readContents() read for the opening to show; gone once shown.
    std::unique_ptr<movimenti::Opening> m_opening;
    QString m_openingFailure;
    std::optional<QString> m_heldPartyName;
    movimenti::RowPrices m_prices;
    // The stored or proposed VAT and discount behind their rounded texts
    // (empty for a stored row's own empty one).
    KeptValue<std::optional<double>> m_keptIva, m_keptSconto;
    // The kept discount is the stored row's shown, not a proposal.
    bool m_scontoOfRow = false;
    // The VAT the row editor holds: the kept one until the user edits it.
    std::optional<double> editedVat() const;

    // Internal state.
    double m_fScontoCliFor = 0;   // the party's discount, proposed for rows
    int m_nCliForSel = -1;        // party kept while a receipt clears it
    bool m_bDaLettore = false;    // the barcode edit is being written by the reader poll
    bool m_bDeleteKey = false;    // Backspace or Delete is down: typing completes nothing
    QMenu* m_priceMenu = nullptr;

    QLineEdit* m_codForn = nullptr;
    QLabel* m_wndFoto = nullptr;
    QLineEdit* m_giacenza = nullptr;
    QLineEdit* m_prezzo = nullptr;
    QLineEdit* m_prezzoIvato = nullptr;
    QComboBox* m_cmbSconto = nullptr;
    QLineEdit* m_notes = nullptr;
    QLabel* m_totals[4] = {};
    QCheckBox* m_stampaMov = nullptr;
    QCheckBox* m_stampaFatt = nullptr;
    QCheckBox* m_pagato = nullptr;
};
