#pragma once
#include "InvoiceStore.h"
#include <QtCore/QStringList>
#include <vector>

// The invoice editor's rows and totals without its window. Rows live in the
// database from the moment they are written, on the editor's session and so
// inside the caller's transaction; the document keeps the caller's list of row
// keys up to date and the lines shown for them, in the document currency.
class InvoiceDocument {
public:
    static constexpr int kMaxRows = 250;

    // rowIds: the caller's list, read by load() and kept up to date.
    InvoiceDocument(const Session& s, int kind, std::vector<int>* rowIds);

    const Session& session() const { return m_session; }
    int kind() const { return m_kind; }
    const std::vector<int>& rowIds() const { return *m_rowIds; }

    // The stored snapshot of the invoice, before load().
    void setCurrency(const DocumentCurrency& c) { m_currency = c; }
    const DocumentCurrency& currency() const { return m_currency; }
    // The rate amounts are converted with; a stored rate of 0 or less counts as 1.
    double rate() const { return m_currency.rate(); }

    // One row as shown. Amounts are in the document currency; a row without a
    // price shows its description only.
    struct Line {
        invoice::Row row;
        bool hasPrice = false;
        invoice::Amounts shown;
    };
    // Reads what the editor shows as it opens, as one step: the parties of
    // its kind and the listed rows (a row deleted meanwhile keeps its key and
    // gets no line), how many lines. A read that failed fails it, and nothing
    // is then shown. party: the one the editor shows, held from now on (0:
    // the first listed, for a new invoice without rows).
    Fetched<int> load(int party = 0);
    const std::vector<invoice::PartyEntry>& parties() const { return m_parties; }
    const std::vector<Line>& lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }
    // The sums of the lines with a price, always of the rows as they are now.
    invoice::Amounts totals() const;

    // The row editor's texts, as typed, and the stored values behind those
    // the user has not edited (KeptValue): taken whole, never read back from
    // their rounded text, and checked as typed ones are. The price is in the
    // base currency, null for a row stored without one; a rate kept empty
    // (a row stored without one) is stored empty again.
    struct RowText {
        QString descrizione, price, iva, inps, notes;
        std::optional<Money> keptPrice;
        std::optional<std::optional<double>> keptIva, keptInps;
    };
    // Prices and rates are read as the document's formats write them: "5,5"
    // where "." is the decimal separator is refused, not read as 55.
    enum class RowError {
        None, TooMany, NoDescription, NoPrice, PriceUnreadable, PriceNotPositive, VatUnreadable,
        OtherTaxUnreadable, VatNegative, OtherTaxNegative,
        AmountTooLarge,   // the row's amounts or the invoice's totals leave the money type
        WriteFailed
    };
    static QString message(RowError e);
    // The checks of a typed row (not the row limit); `line` is the line it
    // replaces in the totals (-1: a new row).
    RowError validate(const RowText& t, int line = -1) const;
    // A new row at the end; its key joins the caller's list.
    RowError insertRow(const RowText& t);
    RowError saveRow(int line, const RowText& t);
    // Deletes the row of a line at once; its key leaves the caller's list.
    bool deleteRow(int line);
    // The texts of a line for the row editor (an empty price for a row
    // without one), and those of a new invoice.
    RowText textOf(int line) const;
    RowText newRowText() const;

    // Money and rates in the document's formats.
    QString money(const Money& amount) const;
    QString percent(double fraction) const;
    // The texts of columns 1 to 5 of a line (empty without a price).
    QStringList amountTexts(int line) const;

    // A new document currency. Without refresh the stored prices are restated
    // so that the shown figures stay and now count in the new currency, every
    // row or none: when one, a row's amount or the invoice's total would pass
    // the largest amount (Beyond) or a price cannot be written nothing
    // changes, the currency included. With refresh the stored prices stay
    // and the shown ones are converted.
    enum class CurrencyResult { Changed, BadRate, Beyond, WriteFailed };
    CurrencyResult changeCurrency(const DocumentCurrency& c, bool refresh);

    // Bills the unbilled sales of a party in a period into new rows.
    struct ImportResult {
        enum Status { Done, QueryFailed, NoSales } status = Done;
        int sales = 0;            // sales billed here
        int billedElsewhere = 0;  // found unbilled, then billed meanwhile by someone else or no longer to bill
        int rowsAdded = 0;
        int failedSales = 0;      // could not be read or billed: left unbilled, without rows
        bool busy = false;        // a failure was another program's lock
        bool stopped = false;     // a failure was a statement the server stopped (its statement timeout)
        QStringList inUse;        // sales open in another user's editor: left out, by name
        int lockWaits = 0;        // times another user's lock was waited for (at most once)
        int lockTimeouts = 0;     // of them, those that ran out
        QString stopReason;       // stopped: the server's words, read as the import ended
        DbError failure{};        // QueryFailed: what the read of the sales met
    };
    // Another user's lock is waited for `waitMs` at most (0: the usual brief wait), once.
    // QueryFailed: the sales could not be listed; the session's transaction goes on as it was.
    ImportResult importSales(int idCliFor, const invoice::Period& p, int waitMs = 0);

private:
    Line lineOf(const invoice::Row& r) const;
    bool readRow(const RowText& t, invoice::Row& r) const;

    Session m_session;
    int m_kind;
    std::vector<int>* m_rowIds;
    DocumentCurrency m_currency;
    std::vector<invoice::PartyEntry> m_parties;
    std::vector<Line> m_lines;
};
