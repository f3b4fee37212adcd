#pragma once
#include "Database.h"
#include "DateTime.h"
#include "DialogGuard.h"
#include "DialogToolbar.h"
#include "DocCurrency.h"
#include "IdTextModel.h"
#include "MessageBox.h"
#include "Messages.h"
#include <QtWidgets/QDialog>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CSerialBarcodePoller;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTreeWidget;

// The base of the document editors (the stock movement, the order and the
// invoice): what they share of the frame and the row editor. The caller's
// fields and the document currency, the controls and command buttons by id,
// the party combo with its code field, the product and unit lists, the rows
// grid with its row buttons and totals, the keys and the serial or
// keyboard-wedge barcode reader.
//
// A subclass supplies:
// - its controls, made in its constructor with reg(), lineEdit() and
//   addToolbar(); the party label, code field and combo in m_partyLabel,
//   m_codCliFor and m_cmbCliFor, the rows grid in m_lstRighe (setUpGrid);
// - its commands by id (setCommand), which toolbar buttons and Ctrl keys
//   (addCtrlKey) run, and the ids of its row, party and product buttons
//   (m_rowCommands, m_partyCommands, m_productCommands);
// - OnInitDialog(), run once when the editor is first shown, and
//   DoDataExchange(); OnDestroy() for what it keeps when it closes;
// - with a reader: readerCode() for a code the serial reader sends and
//   barcodeEnter() for the Enter that ends a keyboard wedge's code.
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

    // Controls by resource id, command buttons by command id.
    QWidget* control(int id) const;
    CDialogToolButton* commandButton(int id) const;
    QLineEdit* edit(int id) const;
    QComboBox* combo(int id) const;
    bool readerIsKeyboard() const { return m_bKeyboardReader; }
    bool serialPortOpen() const;

protected:
    void showEvent(QShowEvent* e) override;
    virtual void OnInitDialog() = 0;

    // ---- controls and commands ----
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

    DataDialogGuard m_guard;
    std::vector<int> m_ownRighe;   // when the caller gave no list
    bool m_initialised = false;
    bool m_bNotify = true;          // the change handlers act
    bool m_bReaderMode = false;     // every code read inserts a row
    bool m_bKeyboardReader = false; // the reader types like a keyboard
    bool m_inReaderCode = false;    // a code read is being handled: the poll waits

    int m_rowCommands[3] = {};      // insert, save, delete
    int m_partyCommands[3] = {};    // new, edit, find
    int m_productCommands[3] = {};  // new, edit, find
    int m_readerCommand = 0;        // the reader-mode check button

    QLabel* m_partyLabel = nullptr;
    QLineEdit* m_codCliFor = nullptr;
    QComboBox* m_cmbCliFor = nullptr;
    QComboBox* m_cmbArticolo = nullptr;
    QComboBox* m_cmbUnMis = nullptr;
    QLineEdit* m_codBarre = nullptr;
    QTreeWidget* m_lstRighe = nullptr;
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
