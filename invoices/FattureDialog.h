#pragma once
#include "DialogGuard.h"
#include "InvoiceDocument.h"
#include <QtWidgets/QDialog>
#include <memory>

class CDialogToolbar;
class CDialogToolButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

// "Invoice Management": the editor of one sale or purchase invoice. The caller
// fills the public fields, starts or joins a transaction, runs exec() and on
// Accepted writes the head itself and links the rows listed in m_pRighe. The
// editor writes its rows (and any party it creates or changes) at once on
// m_session, inside that transaction, so the caller's abort undoes them.
class CFattureDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFattureDialog(QWidget* parent = nullptr);
    ~CFattureDialog() override;

    Session m_session;
    QString m_strNumero;
    DateTime m_dtData = DateTime::currentDateTime();
    int m_nIDCliFor = 0;                  // in: party to preselect; out: the party chosen
    int m_nTipo = invoice::Sale;          // never changed by the editor
    int m_bStampa = 0;                    // 1: "Print Invoice" was ticked at Save
    QString m_strBanca, m_strIBAN, m_strCondPag;
    QString m_strTitolo = QStringLiteral("INVOICE");
    QString m_strSimbVal;
    int m_nDecVal = -1;
    QString m_strSepDecVal, m_strSepMigVal;
    int m_nDecNum = -1;
    QString m_strSepDecNum, m_strSepMigNum;
    double m_fValCambio = 1.0;
    bool m_bValutaBloccata = true;        // callers of a new invoice set it false
    std::vector<int>* m_pRighe = nullptr; // the caller's row keys, in display order

    // Commands (toolbars and keys).
    void OnInsertRow();
    void OnSaveRow();
    void OnDeleteRow();
    void OnImportaMovimenti();
    void OnNewCliFor();
    void OnEditCliFor();
    void OnFindCliFor();
    void OnValuta();

    bool DoDataExchange(bool save);
    void accept() override;

    InvoiceDocument* document() const { return m_doc.get(); }
    QTreeWidget* rowsList() const { return m_lcRighe; }
    QComboBox* partyCombo() const { return m_cbCliFor; }
    // A toolbar button by its command (the import exists for a sale only).
    CDialogToolButton* button(int commandId) const;
    QWidget* control(int controlId) const;
    int selectedLine() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnCbnSelendokCliFor();
    void OnCodeEdited(const QString& text);
    void UpdateRowButtons();
    void RefreshRowEditor();
    void UpdateTotals();
    void FillRows(int select);
    void AppendLine(int line);
    void SetLineTexts(int line);
    void SelectLine(int line);
    void ShowParty(const invoice::PartyEntry& p, bool withCode);
    void CreateToolbars();
    void RunCommand(int id);
    void EnableButton(int id, bool on);
    int selectedPartyId() const;
    InvoiceDocument::RowText editorText() const;
    void ShowRowError(InvoiceDocument::RowError e);
    DocumentCurrency currencyFields() const;

    DataDialogGuard m_guard;
    std::unique_ptr<InvoiceDocument> m_doc;
    std::vector<int> m_noRows;
    std::vector<invoice::PartyEntry> m_parties;   // in the combo's order
    bool m_initialised = false;
    bool m_bNotify = true;
    bool m_bDeleting = false;

    QLineEdit* m_numero;
    QDateEdit* m_data;
    QLabel* m_partyLabel;
    QLineEdit* m_codCliFor;
    QComboBox* m_cbCliFor;
    QLineEdit* m_banca;
    QLineEdit* m_iban;
    QComboBox* m_condPag;
    QLineEdit* m_titolo;
    QTreeWidget* m_lcRighe;
    QLineEdit* m_descrizione;
    QLineEdit* m_prezzo;
    QLabel* m_taxWord;
    QComboBox* m_iva;
    QComboBox* m_inps;
    QLineEdit* m_notes;
    QLabel* m_taxable;
    QLabel* m_tax;
    QLabel* m_total;
    QCheckBox* m_stampa;
    QPushButton* m_save;
    QPushButton* m_help;
    QHBoxLayout* m_rowBarPlace;
    QHBoxLayout* m_partyBarPlace;
    QHBoxLayout* m_valutaBarPlace;
    CDialogToolbar* m_hToolRighe = nullptr;
    CDialogToolbar* m_hToolCliFor = nullptr;
    CDialogToolbar* m_hToolValuta = nullptr;
};
