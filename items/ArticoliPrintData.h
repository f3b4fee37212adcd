#pragma once
#include "DateTime.h"
#include "Fetched.h"
#include "Money.h"
#include <QtCore/QString>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class Command;
enum class DbFailure;
class RowCursor;
class Session;
class SqlParam;
using SqlParams = std::vector<SqlParam>;

// What the items view's printouts print, gathered before the first page by a
// few grouped statements over the job's items (never one statement per
// item). The pages then draw only these structs, so the preview and the
// print that follows it show the same figures whatever changes meanwhile.
namespace artprint {

inline constexpr int kListRows = 38;       // item list and price list rows a page
inline constexpr int kValueRows = 36;      // warehouse value rows a page
inline constexpr int kHistoryLines = 36;   // item history lines a page
// From this many items on, a job's rows are read in key ranges on several
// connections at once.
inline constexpr int kManyItems = 10000;

// What the first read of a gathering that failed met, whichever thread ran
// it: a read on a connection of its own leaves its cause on its own thread,
// and reads after it on the caller's would replace the caller's.
class ReadFailure {
public:
    // Kept when it is the first.
    void note(const DbError& error);
    std::optional<DbError> error() const;   // nothing while nothing failed
    // What a gathering gives when a read failed: the first failure noted,
    // else the calling thread's last one.
    DbError first() const;

private:
    mutable std::mutex m_lock;
    std::optional<DbError> m_error;
};

// The items of a job, in list order, and how their rows are read.
class JobItems {
public:
    JobItems() = default;
    explicit JobItems(std::vector<int> ids);
    const std::vector<int>& ids() const { return m_ids; }
    int size() const { return int(m_ids.size()); }
    bool empty() const { return m_ids.empty(); }
    // The item's place in the job, or -1.
    int position(int id) const;

    // Runs sql over the job's items and hands every row to fn with the
    // item's place in the job. sql's first column is the item key, and "%1"
    // stands where a condition on keyColumn goes; params are the markers
    // before it (none may follow it). Few items are read by their keys,
    // many by key range, a great many in ranges read at once on connections
    // of their own: fn may then run on several threads at once, though all
    // the rows of one item come on one thread. Rows of other items never
    // reach fn. False when a statement fails (noted in failure when given).
    // inParts false keeps a range read to one statement (for a statement
    // that walks other rows than the items').
    bool forEachRow(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                    const std::function<void(int pos, Command& row)>& fn, bool inParts = true,
                    ReadFailure* failure = nullptr) const;
    // forEachRow through the engine's own client library, rows handed over
    // without a value or a string each (columns from 0); inParts as for
    // forEachRow, false by default: one statement at a time on the session.
    // False when a statement fails (noted in failure when given).
    bool forEachCursorRow(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                          const std::function<void(int pos, const RowCursor& row)>& fn, bool inParts = false,
                          ReadFailure* failure = nullptr) const;
    // Whether forEachRow reads by key range rather than by the keys themselves.
    bool readsByRange() const;

private:
    // Runs each statement forEachRow runs: run(session, statement, values).
    bool forEachStatement(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                          const std::function<bool(const Session&, const QString&, const SqlParams&)>& run,
                          bool inParts, ReadFailure* failure) const;
    std::vector<int> m_ids;
    // Places by key: a table from the lowest key where the keys lie close
    // together (a shop's items), else a hash. Asked for every row read.
    int m_lowest = 0;
    std::vector<int> m_dense;
    std::unordered_map<int, int> m_pos;
};

// ---- item list ----
struct ListRow {
    QString code, description, category;
    // The stored totals; NULL reads as 0.
    double carichi = 0, scarichi = 0, resi = 0, giacenza = 0, riordino = 0;
    std::optional<QString> unit;   // the stored unit symbol
};
// The rows of the items that still exist, in job order. Every Collect
// function fails, with what the first statement that failed met (on
// whichever connection it ran), when a statement fails: a part of the
// figures must never print as the whole.
Fetched<std::vector<ListRow>> CollectList(const Session& s, const JobItems& items);

// ---- warehouse value ----
// Load, unload, return, discount and tax values, balance and stock value.
struct ValueFigures {
    Money load, unload, returns, discount, tax, balance, stock;
    ValueFigures& operator+=(const ValueFigures& o);
};
// One group of an item's movement rows: type, quantity, price, tax, discount.
struct MovementGroup {
    int tipo = 0;
    std::optional<double> qt;
    Money prezzo = Money::null();
    std::optional<double> iva, sconto;
};
// The item's own columns the values read.
struct ValueItem {
    bool found = false;
    Money prezzo = Money::null();
    std::optional<double> iva, giacInit, giacenza;
    std::optional<bool> incIva;
};
// The values of one item. A group without a tax rate counts with no tax.
ValueFigures ComputeValues(const ValueItem& item, const std::vector<MovementGroup>& groups);

struct ValueRow {
    QString code, description;   // empty when the item no longer exists
    ValueFigures figures;
};
struct ValueData {
    std::vector<ValueRow> rows;   // one per job item
    ValueFigures totals;          // over every job item
};
Fetched<ValueData> CollectValues(const Session& s, const JobItems& items);

// ---- stickers ----
struct Sticker {
    QString code, description, barcode;
};
Fetched<std::vector<Sticker>> CollectStickers(const Session& s, const JobItems& items);

// ---- price list ----
struct PriceRow {
    QString code, description;
    Money purchase, selling, avgPurchase, avgSelling;
    QString regularSupplier, bestSupplier;
};
struct PriceItem {
    Money prezzo = Money::null();
    std::optional<double> iva, ricarico, sconto;
    bool incIva = false;
};
// The purchase price (without tax when the stored price includes it, with
// tax otherwise) and the selling price (markup, then discount, then tax).
void ComputePrices(const PriceItem& item, Money* purchase, Money* selling);
// An average price with its average discount and tax applied.
Money AveragePrice(double prezzo, double sconto, double iva);
Fetched<std::vector<PriceRow>> CollectPrices(const Session& s, const JobItems& items);

// ---- item history ----
struct HistoryOptions {
    DateTime from, to;   // the first day at 00:00:00, the last at 23:59:59
    int tipo = 0;        // 0 every movement, 1 loads, 2 unloads (sales and receipts), 3 returns
};
struct HistoryRow {
    DateTime data = DateTime::null();
    std::optional<QString> party;   // none for a sale with receipt
    std::optional<bool> customer;
    int tipo = 0;
    std::optional<double> qt;
    Money prezzo = Money::null();
    std::optional<double> iva, sconto;
};
// An item's stock and money up to a date: Gross is the money of its sales
// less what its loads, returns and initial stock cost; Net the same without tax.
struct Summary {
    double stock = 0;
    Money net, gross;
};
struct HistoryItem {
    std::optional<QString> description;   // none when the item or its description is missing
    QString unit;
    Summary start, end;
};
struct HistoryPage {
    int item = 0;          // into HistoryData::items
    int tab = 1, tabs = 1; // the page's place among its item's pages
    std::vector<HistoryRow> rows;
};
struct HistoryData {
    std::vector<HistoryItem> items;
    std::vector<HistoryPage> pages;
};
// An item gets a page per 36 rows in the period; one without rows gets one
// page for its summary when its initial stock is not 0, else none.
Fetched<HistoryData> CollectHistory(const Session& s, const JobItems& items, const HistoryOptions& options);

// A quantity q valued at price p with discount s and tax v: net and gross.
// A price that includes tax gives the tax back out of it instead.
void Valuate(const Money& p, double q, std::optional<double> s, std::optional<double> v, bool priceIncludesTax,
             Money* net, Money* gross);
}
