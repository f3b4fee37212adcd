#pragma once
#include "DocumentEditor.h"
#include "InvoiceDocument.h"
#include "KeptValue.h"
#include <memory>
#include <set>

class QCheckBox;
class QHBoxLayout;
class QPushButton;

// "Invoice Management": the editor of one sale or purchase invoice. The caller
// fills the public fields, starts or joins a transaction, runs exec() and on
// Accepted writes the head itself and links the rows listed in m_pRighe. The
// editor writes its rows (and any party it creates or changes) at once on
// m_session, inside that transaction, so the caller's abort undoes them.
class CFattureDialog : public CDocumentEditor {
    Q_OBJECT
public:
    explicit CFattureDialog(QWidget* parent = nullptr);
    ~CFattureDialog() override;

    int m_nTipo = invoice::Sale;          // never changed by the editor
    int m_bStampa = 0;                    // 1: "Print Invoice" was ticked at Save
    QString m_strBanca, m_strIBAN, m_strCondPag;
    QString m_strTitolo = QStringLiteral("INVOICE");
    bool m_bValutaBloccata = true;        // callers of a new invoice set it false

    // Commands (toolbars and keys; the party search is the base's).
    void OnInsertRow() override;
    void OnSaveRow() override;
    void OnDeleteRow() override;
    void OnImportaMovimenti();
    // What the import says when the period holds no sale to bill.
    static QString NoSalesToBillText();
    // What it says of the sales it could not bill: none or some, and why.
    static QString ImportFailureText(const InvoiceDocument::ImportResult& r);
    // What it says of the sales it left out because another user holds them.
    static QString SalesInUseText(const QStringList& names);
    void OnNewCliFor() override;
    void OnEditCliFor() override;
    void OnValuta() override;

    bool DoDataExchange(bool save) override;
    void accept() override;

    // Reads what the editor shows (the parties of its kind, the listed rows),
    // its fields set, before it opens, and how many lines: a read that failed
    // fails it, and nothing is shown; its caller tells why and does not open
    // it. The first showing reads them when the caller did not.
    Fetched<int> Load();

    InvoiceDocument* document() const { return m_doc.get(); }
    QTreeWidget* rowsList() const { return m_lstRighe; }
    QComboBox* partyCombo() const { return m_cmbCliFor; }
    // A toolbar button by its command (the import exists for a sale only).
    CDialogToolButton* button(int commandId) const { return commandButton(commandId); }
    int selectedLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnInitDialog() override;
    bool customersListed() const override { return m_nTipo == invoice::Sale; }
    int cutOffText() const override;

private:
    void OnCbnSelendokCliFor() override;
    void OnCodeEdited(const QString& text);
    void UpdateRowButtons();
    void RefreshRowEditor() override;
    // A line's stored texts in the row editor, the values behind them kept.
    void showLineValues(int line);
    void UpdateTotals();
    void FillRows(int select);
    void AppendLine(int line);
    void SetLineTexts(int line);
    void ShowParty(const invoice::PartyEntry& p, bool withCode);
    // The chosen party's bank and IBAN read afresh; a read that fails, or a
    // party gone, is told and the party shown before is chosen again, never
    // one shown with another's bank.
    void ShowChosenParty(bool withCode);
    void ChooseShownPartyAgain();
    // A party another user deleted leaves the list, and the user is told.
    void PartyGone(int id);
    // A party at the end of the list (chosen when `choose`); one whose record
    // could not be read is listed by what its dialog stored, and read when
    // chosen.
    void ListParty(const invoice::PartyEntry& p, bool read, bool choose);
    void CreateToolbars();
    int selectedPartyId() const;
    InvoiceDocument::RowText editorText() const;
    void ShowRowError(InvoiceDocument::RowError e);

    std::unique_ptr<InvoiceDocument> m_doc;
    std::vector<int> m_noRows;
    std::vector<invoice::PartyEntry> m_partyEntries;   // in the combo's order
    std::set<int> m_partiesUnread;   // listed without their bank and IBAN
    int m_partyShown = 0;            // the party the code, bank and IBAN were shown for
    bool m_loaded = false;
    // The stored values behind the row editor's price and rates.
    KeptValue<Money> m_keptPrice;
    KeptValue<std::optional<double>> m_keptIva, m_keptInps;
    bool m_bDeleting = false;

    QLineEdit* m_banca;
    QLineEdit* m_iban;
    QComboBox* m_condPag;
    QLineEdit* m_titolo;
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
};
