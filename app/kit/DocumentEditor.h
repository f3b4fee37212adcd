#pragma once
#include "Database.h"
#include "DateTime.h"
#include "DialogGuard.h"
#include "DialogToolbar.h"
#include "DocCurrency.h"
#include "IdTextModel.h"
#include "KeptValue.h"
#include "MessageBox.h"
#include "Messages.h"
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CSerialBarcodePoller;

// The rates the editors' VAT lists offer.
inline const QStringList kVatRates = {QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("10%"),
                                      QStringLiteral("14%"), QStringLiteral("15%"), QStringLiteral("20%")};

class QComboBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
namespace docstore {
struct PartyMatch;
}

// The base of the document editors (the stock movement, the order and the
// invoice): what they share of the frame and the row editor. The caller's
// fields and the document currency, the controls and command buttons by id,
// the party combo with its code field, the product and unit lists, the rows
// grid with its row buttons and totals, the keys and the serial or
// keyboard-wedge barcode reader.
//
// A subclass supplies:
// - the ids of its commands (setCommandIds): the row, party, product,
//   reader and currency buttons then run the handlers below, and Ctrl+Ins,
//   Ctrl+S and Ctrl+Del the row commands; other commands with setCommand();
// - its controls, made in its constructor with reg(), lineEdit(),
//   addToolbar() and the makers of the shared ones (makeNumberAndDate,
//   makePartyControls, makeHead, makeRowsGrid, rateCombo, makePhoto,
//   makeTotals, makeSaveButtons), then connectLookups() for the handlers of
//   the party and product fields;
// - OnInitDialog(), run once when the editor is first shown (startReader,
//   loadColumnWidths, chooseFirstEntries and finishInit help), and
//   DoDataExchange() (showNumberAndDate and refuse help); what it keeps when
//   it closes, in its destructor (saveColumnWidths, stopReader);
// - the row commands, RefreshRowEditor() and the handlers of its lists and
//   fields; customersListed() for the side of its parties;
// - with a reader: readerCode() for a code the serial reader sends and
//   barcodeEnter() for the Enter that ends a keyboard wedge's code, and
//   fieldEnter() for an Enter typed in another field.
class CDocumentEditor : public QDialog {
    Q_OBJECT
public:
    explicit CDocumentEditor(QWidget* parent);
    ~CDocumentEditor() override;

    // The caller contract the editors share.
    Session m_session;                  // in: where every command is opened
    QString m_strNumero;                // in/out: the document number
    DateTime m_dtData = DateTime::currentDateTime();   // in/out
    int m_nIDCliFor = 0;                // in: party to preselect; out: the party chosen
    QString m_strSimbVal;               // in/out: the document currency (empty, -1: the company's)
    int m_nDecVal = -1;
    QString m_strSepDecVal;
    QString m_strSepMigVal;
    int m_nDecNum = -1;
    QString m_strSepDecNum;
    QString m_strSepMigNum;
    double m_fValCambio = 1.0;          // units of the document currency per base unit
    std::vector<int>* m_pRighe = nullptr;   // in/out: the keys of the rows, in order

    // The document's currency snapshot as the fields hold it, and back.
    DocumentCurrency currency() const;
    void setCurrency(const DocumentCurrency& c);

    virtual bool DoDataExchange(bool save) = 0;
    // Save closes the editor only once the party it names is held for the
    // save (docstore::HoldParty); one gone meanwhile keeps it open.
    void done(int result) override;

    // The commands the editors share.
    virtual void OnInsertRow() = 0;
    virtual void OnSaveRow() = 0;
    virtual void OnDeleteRow() = 0;
    virtual void RefreshRowEditor() = 0;
    virtual void OnCbnSelendokCliFor() = 0;
    virtual void OnCbnSelendokArticolo() {}
    virtual void OnNewCliFor();
    virtual void OnEditCliFor();
    void OnFindCliFor();
    void OnNewArticolo();
    void OnEditArticolo();
    void OnFindArticolo();
    void OnToggleLettore() { toggleReaderMode(); }
    virtual void OnValuta() {}

    // Controls by resource id, command buttons by command id.
    QWidget* control(int id) const;
    CDialogToolButton* commandButton(int id) const;
    QLineEdit* edit(int id) const;
    QComboBox* combo(int id) const;
    bool readerIsKeyboard() const { return m_bKeyboardReader; }
    bool serialPortOpen() const;

protected:
    void showEvent(QShowEvent* e) override;
    // The party fields' focus leaving them settles the choice (holdShownParty).
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void OnInitDialog() = 0;

    // ---- controls and commands ----
    struct CommandIds {
        int insertRow, saveRow, deleteRow;
        int newParty, editParty, findParty;
        int newProduct = 0, editProduct = 0, findProduct = 0;
        int reader = 0;
        int currency = 0;
    };
    void setCommandIds(const CommandIds& ids);
    // Registers a control under its id (named "ctl<id>" unless named already).
    QWidget* reg(int id, QWidget* w);
    QLineEdit* lineEdit(int id, int maxLength = 0);
    struct ToolButtonDef {
        int command;
        int image;
        const char* text = nullptr;      // beside the picture; none when null
        const char* tooltip = nullptr;
        bool enabled = true;
    };
    // A small dialog toolbar whose buttons run their commands; number > 0
    // names it "toolbar<number>" and registers it as a control.
    CDialogToolbar* addToolbar(int number, std::initializer_list<ToolButtonDef> defs, bool parentBackground = true);
    void addButton(CDialogToolButton* b);
    void setCommand(int id, std::function<void()> run);
    void runCommand(int id);
    void setButtonEnabled(int id, bool on);
    // Ctrl+key runs the command; onlyWhenEnabled: only while its button is
    // enabled (the key is taken all the same).
    void addCtrlKey(int key, int command, bool onlyWhenEnabled = false);

    // The shared controls: the party's label, code field and combo; the rows
    // grid (a selection runs rowSelectionChanged) with, when toolbarNumber
    // > 0, the reader and row buttons under it; an editable combo of rates;
    // the product's photo; the totals; Save, Cancel and Help (helpId runs).
    void makePartyControls(int labelId, const QString& label, int codeId, int comboId);
    // The number field and the date (shown in `format`, with a calendar).
    void makeNumberAndDate(int numberId, int dateId, const QString& format);
    // The head: number, date, currency bar and what goes beside it (none
    // when null) over the party's label, code, combo and bar.
    QGridLayout* makeHead(const QString& numberLabel, const QString& dateLabel, QWidget* currencyBar,
                          QWidget* besideCurrency, QWidget* partyBar);
    QWidget* makeRowsGrid(int gridId, bool clickableHeader, int toolbarNumber);
    QComboBox* rateCombo(int id, const QStringList& rates);
    QLabel* makePhoto(int id, int side);
    QHBoxLayout* makeTotals(QLabel** labels, std::initializer_list<int> ids);
    QDialogButtonBox* makeSaveButtons(int helpId);
    // The row editor with the photo beside it.
    QHBoxLayout* besidePhoto(QGridLayout* rowEditor, QLabel* photo);
    // The party code field, the party and product combos and the code and
    // barcode fields run their handlers on the user's own edits.
    void connectLookups();
    virtual void rowSelectionChanged();
    virtual void OnEnChangeCodCliFor() {}
    virtual void OnEnChangeMatricola() {}
    virtual void OnEnChangeCodBarre() {}

    // ---- opening ----
    // An editor without rows: the first party (with its handler), unit and
    // product, the VAT rate at its third entry.
    void chooseFirstEntries();
    // The end of every opening: the list buttons, the reader button, one
    // piece proposed, the tax label, Save (F2) with a keyboard wedge, the
    // code fields' hints, the currency locked when asked, keys watched.
    void finishInit(bool lockCurrency);
    void writeQuantityOne();
    // The quantity the row editor holds: the kept one until the user edits
    // the field, else the text read strictly (nothing when unreadable).
    std::optional<double> editedQuantity() const;
    // The number and date as the caller gave them.
    void showNumberAndDate();
    // A refused Save: the message, and the field to mend gets the focus.
    bool refuse(const QString& text, QWidget* field);
    // The party the saved document names, held; false (told) when it
    // cannot be.
    bool holdParty();
    // The party shown, held once the choice settles on it (the focus leaves
    // the party's fields): parties passed over with the keys or the wheel are
    // not held, so a delete of one is not kept waiting. Quietly, on the
    // server: one not held here is held by Save, which tells a failure.
    void holdShownParty();

    // ---- a lost connection ----
    // The connection to the server was lost, and with it the caller's
    // transaction and everything the editor wrote in it: nothing more can be
    // written there. Said once, and the editor closes (Cancel's way: its
    // caller aborts, and its next command opens a new connection), rather
    // than a "try again" on every later command that could never succeed.
    void closeCutOff();
    // The message of that: it names the editor's kind of document.
    virtual int cutOffText() const = 0;
    // Asked after a command failed, and at Save: true when the connection
    // went (the editor is then told and closing).
    bool closeIfCutOff();

    // ---- keys ----
    // The keys the editors share, before any control sees them: with a
    // keyboard-wedge reader Enter never presses Save and ends the code in the
    // barcode field; F2 saves; the Ctrl keys run their commands. True when
    // the key was taken.
    bool translateKey(QKeyEvent* key, QWidget* target);
    // From OnInitDialog: keys pass through eventFilter from then on.
    void watchKeys();

    // ---- the document currency ----
    struct CurrencyChoice {
        DocumentCurrency currency;
        bool refresh = false;   // the figures follow the new rate
    };
    // The currency dialog on the document's currency; nothing when cancelled.
    std::optional<CurrencyChoice> askCurrency();

    // ---- lists of records ----
    // A list model with the entries in the combo, none selected.
    CIdTextModel* useList(QComboBox* combo, std::vector<IdText> entries);
    // The party at `index` chosen through its code: the combo shows it and
    // the code field the whole code, the part not typed selected so that
    // typing goes on over it.
    void choosePartyByCode(int index, const QString& code, int typedLength);
    // The side of the parties listed.
    virtual bool customersListed() const = 0;
    // The party whose code begins with the code field's text, chosen; a
    // failed read is told (partyReadFailed).
    std::optional<docstore::PartyMatch> choosePartyByTypedCode();
    // Tells that a party could not be read: a database failure, not a party
    // missing (a lost connection closes the editor).
    void partyReadFailed(const DbError& why);
    // After a party dialog stored its party / after a product dialog closed.
    virtual void partyListed() {}
    virtual void productDialogClosed(bool saved) { Q_UNUSED(saved); }
    virtual void productRenamed(int id, const QString& description) { Q_UNUSED(id); Q_UNUSED(description); }
    // A party made or changed here goes to the end of the list, chosen, with
    // its code shown.
    void listParty(int id, const QString& name, const QString& code, bool replaceCurrent);
    // The same for a product.
    void listProduct(int id, const QString& description, bool replaceCurrent);
    // The search dialog of `kind` over a list: true when an entry was chosen;
    // one not found is told with notFound.
    bool findInList(QComboBox* combo, int kind, const QString& notFound, MsgIcon icon = MsgIcon::Information);
    // The edit and find buttons of parties and products follow their lists.
    void enableListButtons();

    // ---- the rows grid ----
    // The settings every rows grid has; fixedColumns: widths stay as the
    // user gives them, however narrow.
    void setUpGrid(QTreeWidget* grid, bool clickableHeader, bool fixedColumns = true);
    // Column widths under the List keys given (with their defaults), read
    // at opening and written back at closing (at least 20 pixels).
    void setColumnKeys(std::vector<std::pair<const char*, int>> keysAndDefaults);
    void loadColumnWidths();
    void saveColumnWidths();
    // A line's texts and row key; a line past the end is added.
    void setLine(int line, const QStringList& texts, int rowId);
    int lineRowId(int line) const;
    int lineOfRow(int rowId) const;
    int selectedRowId() const;
    // Selects the line alone and shows it.
    void selectLine(int line);
    // The row buttons: insert needs a complete row editor, delete a
    // selected line, save both.
    void enableRowButtons(bool insertable, bool selected);
    // A row inserted: its line added and selected, save and delete enabled.
    void showInsertedRow(const QStringList& texts, int rowId);
    // A row saved: its line written again.
    void showSavedRow(const QStringList& texts, int rowId);
    // A row deleted: its line gone, the first one selected (true when one is).
    bool showDeletedRow(int rowId);
    void writeTotals(QLabel* const* labels, const QStringList& texts);

    // ---- the barcode reader ----
    // Reads the reader settings and the reader mode kept under modeKey; a
    // serial reader's port is borrowed from the frame and polled.
    void startReader(const char* modeKey, bool withFlowControl);
    // Keeps the reader mode, closes the port and gives the frame its own back.
    void stopReader(const char* modeKey);
    // WM_BORROW_LETTORE_DLG: lend (true) or take back the port; 1 when done.
    LRESULT lendReader(bool lend);
    void toggleReaderMode();
    virtual void readerCode(const QString& code) { Q_UNUSED(code); }
    virtual void barcodeEnter() {}
    // The Enter typed in another field of the editor (keyboard-wedge reader).
    virtual void fieldEnter(QWidget* field) { Q_UNUSED(field); }

    DataDialogGuard m_guard;
    std::vector<int> m_ownRighe;   // when the caller gave no list
    bool m_initialised = false;
    bool m_bNotify = true;          // the change handlers act
    bool m_bReaderMode = false;     // every code read inserts a row
    bool m_bKeyboardReader = false; // the reader types like a keyboard
    bool m_inReaderCode = false;    // a code read is being handled: the poll waits
    bool m_cutOff = false;          // the connection was lost: told, and closing

    CommandIds m_ids{};

    QLabel* m_partyLabel = nullptr;
    QLineEdit* m_codCliFor = nullptr;
    QComboBox* m_cmbCliFor = nullptr;
    QComboBox* m_cmbArticolo = nullptr;
    QComboBox* m_cmbUnMis = nullptr;
    QLineEdit* m_numero = nullptr;
    QDateTimeEdit* m_data = nullptr;
    QLineEdit* m_codBarre = nullptr;
    QLineEdit* m_matricola = nullptr;
    QLineEdit* m_qt = nullptr;
    // The stored or proposed quantity behind m_qt's rounded text: every
    // quantity the editor writes there goes through it (watching m_qt).
    KeptValue<double> m_keptQt;
    QLabel* m_ivaLabel = nullptr;
    QComboBox* m_cmbIva = nullptr;
    QTreeWidget* m_lstRighe = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QString m_strNewCodBarre;       // a code read that named no product, for a new item
    MsgIcon m_partyNotFoundIcon = MsgIcon::Information;
    CIdTextModel* m_parties = nullptr;
    CIdTextModel* m_units = nullptr;
    CIdTextModel* m_products = nullptr;

private:
    void openReader();

    std::map<int, QWidget*> m_controls;
    std::map<int, CDialogToolButton*> m_buttons;
    std::map<int, std::function<void()>> m_commands;
    struct CtrlKey {
        int command;
        bool onlyWhenEnabled;
    };
    std::map<int, CtrlKey> m_ctrlKeys;
    std::vector<std::pair<const char*, int>> m_columnKeys;
    std::unique_ptr<CSerialBarcodePoller> m_reader;
    bool m_readerFlow = true;
    bool m_bBorrowedFrameReader = false;   // the frame closed its port for the editor
    bool m_watchingKeys = false;
};
