#pragma once
#include "Database.h"
#include "DateTime.h"
#include "DialogGuard.h"
#include "PrintJob.h"
#include <QtWidgets/QDialog>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QDateEdit;
class QRadioButton;

// The registry's two printouts: the list of parties (kind 2) and the
// situation report of each party over a period (kind 1).
class CAnaPrintJob : public PrintJob {
public:
    enum Kind { Situazione = 1, Lista = 2 };
    static constexpr int kRowsPerPage = 38;

    explicit CAnaPrintJob(const Session& session = Session()) : m_session(session) {}
    void setSession(const Session& s) { m_session = s; }

    int m_nPrintKind = Lista;
    DateTime m_dtFrom, m_dtTo;
    // The parties to print, in list order (IDCliFor).
    std::vector<int> m_parties;
    // The situation report's pages, one IDCliFor per page.
    std::vector<int> m_arrPages;
    // Sets the main window's title while a preview is shown and after the job.
    std::function<void(const QString&)> m_setTitle;

    int preparePrinting() override;
    void beginPrinting(bool preview) override;
    void printPage(PageCanvas& canvas, int page, int pageCount) override;
    void endPrinting(bool preview) override;

    void PrintSituazioneHeader(PageCanvas& c, int page);
    void PrintSituazioneRows(PageCanvas& c, int page);
    void PrintListHeader(PageCanvas& c);
    void PrintListRows(PageCanvas& c, int page);
    void PrintPageFooter(PageCanvas& c, int page, int pageCount);

    // How many parties' rows the situation report reads with one statement.
    int m_partiesPerRead = 64;

    // The last preparation failed: a statement could not be run, and
    // failure() tells what it met. Nothing is printed.
    bool failed() const { return m_failure.has_value(); }
    const DbError& failure() const { return *m_failure; }

private:
    // One row of the situation report, as drawn.
    struct SituationRow {
        QString code, description, category, unit;
        double total = 0, returns = 0;
    };
    struct SituationParty {
        bool found = false;   // its CliFor row was read
        QString ragSoc;
        bool ragSocNull = true, operaio = false, cliFor = false;
        std::vector<SituationRow> rows;
    };
    // One party of the list, as drawn.
    struct ListRow {
        QString codice, ragSoc, indirizzo, comune, codFisc, partIva;
        bool customer = false, hasIndirizzo = false, hasComune = false;
    };
    // What the pages print, read before the first is drawn, or what a
    // statement met.
    Fetched<std::unordered_map<int, int>> itemsPerParty() const;   // IDCliFor -> items in the period
    Fetched<std::unordered_map<int, SituationParty>> readSituation() const;
    Fetched<std::unordered_map<int, SituationParty>> readSituationGroup(const std::vector<int>& ids,
                                                                        size_t first) const;
    Fetched<std::unordered_map<int, ListRow>> readList() const;
    const SituationParty* situationParty(int page) const;

    Session m_session;
    std::optional<DbError> m_failure;
    std::unordered_map<int, SituationParty> m_situation;
    std::unordered_map<int, ListRow> m_list;
};

// "Print Settings" of the situation report: the period and the rows to print.
class CStampaAnaDialog : public QDialog {
    Q_OBJECT
public:
    explicit CStampaAnaDialog(QWidget* parent = nullptr);
    DateTime m_dtFrom;    // now minus 7 days
    DateTime m_dtTo;      // now
    int m_nPrintRows = 0; // 0 all rows, 1 selected rows

    void accept() override;
    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QRadioButton* selectedButton() const { return m_selected; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    DataDialogGuard m_guard;
    bool m_initialised = false;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QRadioButton* m_all;
    QRadioButton* m_selected;
};
