#pragma once
#include "ArticoliPrintData.h"
#include "Database.h"
#include "PrintJob.h"
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class QWidget;

// The items view's five printouts: the item list, the item history, the
// warehouse value, stickers with barcodes and the price list. A job is set
// with its kind and a copy of the item keys it covers; its data are gathered
// once, when it is first prepared, and every page draws only them, so the
// preview's Print button prints what the preview showed even when the list
// has been reloaded meanwhile.
class CArticoliPrintJob : public PrintJob {
public:
    enum Kind { None = 0, Lista = 1, Storico = 2, Valori = 3, Etichette = 4, Prezzi = 5 };

    explicit CArticoliPrintJob(const Session& session = Session()) : m_session(session) {}
    void setSession(const Session& s) { m_session = s; }

    // A new job: its kind and its items in list order. Nothing is read yet.
    void SetJob(int kind, std::vector<int> ids);

    int m_nPrintKind = None;
    // Item history: the first day at 00:00:00, the last at 23:59:59, and the
    // movements (0 all, 1 loads, 2 unloads, 3 returns).
    DateTime m_dtHistoryFrom, m_dtHistoryTo;
    int m_nHistoryTipo = 0;
    // Sets the main window's title: "Print Preview - Vorna" while a preview
    // is shown, then m_strViewTitle.
    std::function<void(const QString&)> m_setTitle;
    QString m_strViewTitle;

    int preparePrinting() override;
    void beginPrinting(bool preview) override;
    void printPage(PageCanvas& canvas, int page, int pageCount) override;
    void endPrinting(bool preview) override;

    // Pages of the current kind.
    void PrintListHeader(PageCanvas& c, bool valueTitle);
    void PrintListRows(PageCanvas& c, int page);
    void PrintPageFooter(PageCanvas& c, int page, int pageCount);
    void PrintValoriRows(PageCanvas& c, int page);
    void PrintEtichettePage(PageCanvas& c, int page);
    void PrintEanBarcode(PageCanvas& c, const QString& code, const page::Box& box);
    void PrintCode39Barcode(PageCanvas& c, const QString& code, const page::Box& box);
    void PrintStoricoHeader(PageCanvas& c, int page);
    void PrintStoricoRows(PageCanvas& c, int page);
    void PrintStoricoFooter(PageCanvas& c, int page, int pageCount);
    void PrintPrezziRows(PageCanvas& c, int page);

    // What was gathered.
    bool gathered() const { return m_bGathered; }
    // The last gathering failed: a statement could not be run. Nothing is printed.
    bool failed() const { return m_bFailed; }
    // What the first statement of the last gathering that failed met, on
    // whichever connection it ran.
    const std::optional<DbError>& failure() const { return m_failure; }
    const artprint::JobItems& items() const { return m_items; }
    const std::vector<artprint::ListRow>& listRows() const { return m_list; }
    const artprint::ValueData& values() const { return m_values; }
    const std::vector<artprint::Sticker>& stickers() const { return m_stickers; }
    const std::vector<artprint::PriceRow>& prices() const { return m_prices; }
    const artprint::HistoryData& history() const { return m_history; }
    // Sticker barcodes that Code 39 cannot draw, one "code: characters" each;
    // their stickers carry no bars.
    QStringList m_unencodable;

private:
    void gather();
    // A list quantity with its unit; each figure formatted once a print (a
    // shop's stocks repeat, and the formats cannot change while it prints).
    QString listQuantity(double q, const std::optional<QString>& unit);
    QHash<quint64, QString> m_numbers;
    Session m_session;
    artprint::JobItems m_items;
    bool m_bGathered = false;
    bool m_bFailed = false;
    std::optional<DbError> m_failure;
    DateTime m_dtPrinted;   // the date the list headers print
    QString m_strTaxWord;
    std::vector<artprint::ListRow> m_list;
    artprint::ValueData m_values;
    std::vector<artprint::Sticker> m_stickers;
    std::vector<artprint::PriceRow> m_prices;
    artprint::HistoryData m_history;
};

// The print and preview commands of the items view, for the ten command
// identifiers of its five kinds and the preview's Print button (ID_FILE_PRINT).
class CArticoliPrintCommands {
public:
    // The view gives its window, the item keys of all its rows and of its
    // selected rows, both in list order, and its title.
    QWidget* m_pParent = nullptr;
    std::function<std::vector<int>()> m_allItems;
    std::function<std::vector<int>()> m_selectedItems;

    // True for a command handled here.
    bool OnCommand(int id);
    // Whether a command is enabled: the list, value, sticker and price
    // commands need a selected row; the history and the Print button do not.
    static bool IsEnabled(int id, bool rowSelected);
    static bool IsPrintCommand(int id);

    CArticoliPrintJob m_job;
    // The last outcome, for tests.
    printing::Outcome m_lastOutcome;

private:
    void OnPreview(int kind, bool preview);
    void OnStorico(bool preview);
    void Run(bool preview);
    bool m_bAskOptions = true;
    bool m_bAllRows = true;
};
