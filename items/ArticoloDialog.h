#pragma once
#include "ArticoloStore.h"
#include "DialogGuard.h"
#include "ItemPrices.h"
#include "KeptValue.h"
#include "ReaderBurst.h"
#include "RecordDialogs.h"
#include "SerialReader.h"
#include <QtWidgets/QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class CBarCodeWnd;
class CDialogToolbar;
class CFotoWnd;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Data Product": creates or edits one item. It edits its public record
// members only; the caller fills them before exec() and, after Accepted,
// writes the Articoli row itself (articoli::Save), or stores it from Save
// with m_store. A lookup value typed into a combo that is no entry of its
// list goes with the item (m_typedNames); without m_store the dialog stores
// those names itself. It writes the suppliers made or changed through its
// supplier commands and the units changed in the units editor.
class CArticoloDialog : public QDialog, public articoli::ArticoloRecord {
    Q_OBJECT
public:
    explicit CArticoloDialog(QWidget* parent = nullptr);
    ~CArticoloDialog() override;

    // The session every command runs on (a copy of the application's, so it
    // shares its transaction).
    Session m_session;
    // The record is a stored item: no uniqueness checks, no default rate, the
    // serial-code option locked.
    bool m_bEdit = true;
    // The stored item being edited: its code and barcode are checked against
    // every other item's. 0 with m_bEdit set: no checks.
    int m_nEditedId = 0;
    // More than 2,500 items: no uniqueness checks and no code proposal.
    bool m_bLargeArchive = false;
    // A barcode for a new item's barcode field (a code just read elsewhere).
    QString m_strNewCodBarre;
    // False while the dialog itself writes into a control.
    bool m_bNotify = true;
    // The reader: a keyboard wedge (or none), whether the frame lent its
    // port, and this dialog's own port.
    bool m_bKeyboardReader = false;
    bool m_bBorrowedReader = false;
    std::unique_ptr<CSerialBarcodePoller> m_phSerial;

    // What Save does once every field passes its checks, with the dialog
    // still up: Yes closes it as stored; TryAgain keeps it open with what was
    // typed (a refusal that passes, already told), so that Save can be
    // pressed again once the cause is gone; No closes it unstored. Without
    // one, Save closes it and the caller writes the row.
    using Stored = recorddialogs::Stored;
    std::function<Stored()> m_store;
    // The names Save read from the lookup combos that are no entry of their
    // lists, stored with the item (articoli::Store).
    articoli::TypedNames m_typedNames;

    // Reads what the dialog lists (units, categories, wards, racks, groups,
    // suppliers) before it opens; failed, with what could not be read, when a
    // list cannot be read: the dialog must not open without it. A dialog
    // shown without its lists reads them as it opens, and closes, told, when
    // that fails.
    Fetched<bool> ReadLists(QString* what = nullptr);

    // Load fills the controls; Save reads and checks them (false leaves the
    // dialog open with the focus on the faulty control, or after telling a
    // check or a value the database refused for a reason that passes).
    bool DoDataExchange(bool save);
    void accept() override;
    void done(int r) override;

    // Handlers, run by the controls; public so that tests can call them.
    void OnChangeMatricola(const QString& text);
    void OnChangeCodBarre(const QString& text);
    void OnEditChangeLookup(QComboBox* combo, const QString& text);
    void OnDeleteUnused(articoli::Lookup kind);
    void OnClickedImei(bool checked);
    void OnHelp();
    void UpdatePriceLabels();
    void OnSelEndOkIva(int index);
    void OnChangeSconto();
    void OnCalcRicarico();
    void OnUniMis();
    void OnSelEndOkFornitore();
    void OnChangeCodiceFornitore(const QString& text);
    void OnInsertFornitore();
    void OnEditFornitore();
    void OnFindFornitore();
    void OnTimer();

    // The name of the supplier chosen, as the list shows it ("" for none).
    QString SupplierName() const;

    // Controls by their classic ids (edits, combos, labels, check boxes).
    QLineEdit* edit(int id) const;
    QComboBox* combo(int id) const;
    QLabel* label(int id) const;
    QCheckBox* checkBox(int id) const;
    QPlainTextEdit* notesEdit() const { return m_notes; }
    CBarCodeWnd* preview() const { return m_preview; }
    CFotoWnd* photo() const { return m_photo; }
    QPushButton* okButton() const { return m_ok; }
    // Toolbar 1 to 7.
    CDialogToolbar* toolbar(int n) const { return m_toolbars.at(n - 1); }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void SetUpReader();
    void ReleaseReader();
    void FillUnits(const std::vector<articoli::Unit>& units, int selectId);
    void FillLookup(articoli::Lookup kind, const std::vector<articoli::LookupEntry>& entries, int selectId);
    void FillSuppliers(const std::vector<articoli::Supplier>& suppliers);
    // A list read again after a command that changed it (units, unused
    // values deleted) could not be read: told (the list stays as it was).
    void ReadAgainFailed(const DbError& error, const QString& what);
    void UpdateSupplierButtons();
    void SelectSupplier(int index);
    void ShowSupplierCode(int id);
    int InsertSupplierEntry(const QString& name, int id);
    void SetBarcodePreview(const QString& text);
    void ApplyCountryTexts();
    void SetTextQuietly(QLineEdit* e, const QString& text);
    bool Refuse(QWidget* control, const QString& title, const QString& text);
    // A check of Save that could not be read: told with its cause, and Save
    // stops (a check not made is no check passed), so that it may be pressed
    // again once the cause is gone.
    bool Unchecked(const DbError& error);
    // The key of the combo's entry, or the name typed for a new one.
    bool ReadLookupKey(articoli::Lookup kind, int& key, QString& typed);
    // Without m_store: the typed names stored alone.
    Stored StoreTypedNames();
    QComboBox* lookupCombo(articoli::Lookup kind) const;
    void RetractProposal();
    void ComputeLabels(bool first, std::optional<double> rate, bool fromList);
    // The price figures as the fields give them, the values behind unchanged
    // fields whole; for the labels, which follow every keystroke.
    prices::Inputs PriceInputs() const;
    // The price field as Save reads it: the value behind it whole while the
    // user has not edited it, a typed text as the format in use writes it;
    // what that cannot read is refused on the field (false).
    bool ReadPrice(Money& out) const;
    // The figures the markup calculator starts from, read as Save reads
    // them; the rate only with a price.
    bool ReadCalculatorInputs(prices::Inputs& in) const;
    // A supplier's store that met the lost connection of the editor this
    // dialog runs in: the dialog closes and the editor tells.
    void closeIfCutOff();

    DataDialogGuard m_guard;
    bool m_initialised = false;
    std::optional<articoli::DialogLists> m_lists;
    bool m_bDeleting = false;      // Backspace or Delete made the last change
    bool m_bReaderBurst = false;   // the last key came as fast as only a reader types
    bool m_bProposalShown = false; // the barcode field ends with a proposed check character
    ReaderBurst m_barcodeKeys;
    // The stored values behind the number fields: a field the user has not
    // edited keeps its value exactly.
    KeptValue<Money> m_keptPrezzo;
    KeptValue<double> m_keptScortaMin, m_keptGiacInit, m_keptIva, m_keptSconto, m_keptRicarico;

    QLineEdit* m_matricola;
    QLineEdit* m_descrizione;
    QLineEdit* m_codBarre;
    CBarCodeWnd* m_preview;
    QComboBox* m_unit;
    QLineEdit* m_prezzo;
    QLineEdit* m_scortaMin;
    QLineEdit* m_giacInit;
    QComboBox* m_categoria;
    QComboBox* m_gruppo;
    QLabel* m_ivaLabel;
    QComboBox* m_iva;
    QCheckBox* m_incIva;
    QLabel* m_label1;
    CFotoWnd* m_photo;
    QComboBox* m_reparto;
    QComboBox* m_scaffale;
    QLineEdit* m_sconto;
    QLineEdit* m_ricarico;
    QLabel* m_label2;
    QLineEdit* m_codiceFornitore;
    QComboBox* m_fornitore;
    QLineEdit* m_codForn;
    QPlainTextEdit* m_notes;
    QCheckBox* m_imei;
    QPushButton* m_ok;
    QPushButton* m_help;
    std::array<CDialogToolbar*, 7> m_toolbars{};
};
