#pragma once
#include "Database.h"
#include "DialogGuard.h"
#include "KeptValue.h"
#include "OfferteStore.h"
#include <QtWidgets/QDialog>

class CDialogToolbar;
class CFotoWnd;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace offerte { class ItemListModel; }

// The promotions of items: the list of every promotion, the one selected in
// the fields, and commands to insert, save and delete promotions and to
// create, open and find items. Every command writes at once on the session,
// inside the caller's transaction (RunPromotions keeps the changes only when
// the dialog ends with Save).
class COfferteDialog : public QDialog {
    Q_OBJECT
public:
    explicit COfferteDialog(const Session& session, QWidget* parent = nullptr);
    ~COfferteDialog() override;

    // Command ids of the two toolbars.
    enum Command {
        ID_INSERT_OFFERTA = 2224, ID_DELETE_OFFERTA = 2225, ID_SAVE_OFFERTA = 2226,
        ID_NEW_ARTICOLO = 2227, ID_OPEN_ARTICOLO = 2228, ID_FIND_ARTICOLO = 2229
    };

    void OnInsertOfferta();
    void OnSaveOfferta();
    void OnDeleteOfferta();
    void OnNewArticolo();
    void OnOpenArticolo();
    void OnFindArticolo();
    void OnHelp();

    // For tests and callers that drive the controls.
    QTreeWidget* list() const { return m_list; }
    QComboBox* itemCombo() const { return m_cbArticoli; }
    QLineEdit* codeEdit() const { return m_matricola; }
    QLineEdit* barcodeEdit() const { return m_codBarre; }
    QDateEdit* beginEdit() const { return m_begin; }
    QDateEdit* endEdit() const { return m_end; }
    QCheckBox* alwaysBox() const { return m_sempre; }
    QRadioButton* discountButton() const { return m_discount; }
    QRadioButton* treXDueButton() const { return m_treXDue; }
    QRadioButton* dueXUnoButton() const { return m_dueXUno; }
    QLineEdit* discountEdit() const { return m_sconto; }
    QCheckBox* activeBox() const { return m_attivo; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* helpButton() const { return m_help; }
    CFotoWnd* photo() const { return m_wndFoto; }
    // The toolbar button of a command.
    QAbstractButton* commandButton(int id) const;
    bool isCommandEnabled(int id) const;
    // False when the items or the promotions could not be read on opening;
    // then what tells why, with its cause.
    bool isRead() const { return m_read; }
    const QString& readFailure() const { return m_readFailure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void onCommand(int id);
    bool fillItems();
    bool fillList();
    // Fills the fields with the stored promotion (the defaults of a new one
    // for 0); false when it is gone, failed when it or its item could not be
    // read.
    Fetched<bool> ShowOfferta(int id);
    // Shows a row's promotion; one gone or unreadable is told, and no other
    // promotion's fields are left to be saved in its place.
    void showRow(QTreeWidgetItem* row);
    void showDefaults();
    void UpdateToolbar();
    void OnSelendokArticolo();
    void OnChangeCode(bool barcode);
    void OnDiscount();
    void OnMultiBuy();
    void OnSempre();
    // The promotion as the fields give it; false (with a message) when the
    // period or the discount is refused.
    bool readFields(offerte::Offerta& o);
    void setRowTexts(QTreeWidgetItem* row, const offerte::Offerta& o);
    QTreeWidgetItem* addRow(const offerte::Offerta& o);
    QTreeWidgetItem* selectedRow() const;
    void selectRow(QTreeWidgetItem* row);
    // Takes a promotion's row out of the list and shows the first one left.
    void dropRow(QTreeWidgetItem* row);
    int selectedItemId() const;
    void selectItem(int row);
    // Puts a stored item into the list (at the end) and selects it.
    void addItemEntry(int id, const QString& descrizione);
    // Shows the item's codes and photo; failed when they cannot be read.
    Fetched<bool> showItem(int id);
    // No item's codes and photo shown (none of another item stays).
    void clearItem();

    Session m_session;
    QTreeWidget* m_list;
    QComboBox* m_cbArticoli;
    offerte::ItemListModel* m_items;
    CFotoWnd* m_wndFoto;
    CDialogToolbar* m_toolbarOfferte;
    CDialogToolbar* m_toolbarArticoli;
    QLineEdit* m_matricola;
    QLineEdit* m_codBarre;
    QDateEdit* m_begin;
    QDateEdit* m_end;
    QCheckBox* m_sempre;
    QRadioButton* m_discount;
    QRadioButton* m_treXDue;
    QRadioButton* m_dueXUno;
    QLineEdit* m_sconto;
    KeptValue<double> m_keptSconto;   // the stored discount behind its rounded text
    QCheckBox* m_attivo;
    QPushButton* m_ok;
    QPushButton* m_help;
    bool m_bKeyboardReader = false;
    bool m_bReady = true;
    bool m_deleting = false;   // the key last pressed in a code edit removes text
    bool m_read = false;
    QString m_readFailure;
    int m_shown = 0;   // the promotion the fields show as read; 0 for none
    DataDialogGuard m_guard;
};

// The items view's promotions command: the dialog inside a transaction that
// starts here when none is active ("Unable to start transaction!" and no
// dialog when it cannot). Save commits what was started here, Cancel undoes
// it; a transaction that was already active is left to its owner.
// True after Save.
bool RunPromotions(QWidget* parent, const Session& session);
