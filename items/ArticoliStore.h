#pragma once
#include "Database.h"
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;

// The items list's work on the database, kept apart from its windows: the
// list rows with their stored figures, filter and two-key sort, find and
// barcode look-ups, deleting items and the latest
// movements of one item. Every function runs on the session (or connection)
// it is given.
namespace artlist {

// The list's columns.
enum Column : int {
    ColMatricola,
    ColDescrizione,
    ColCategoria,
    ColCarichi,
    ColScarichi,
    ColResi,
    ColGiacenza,
    ColRiordino,
    ColOrdinato,
    ColumnCount
};

// The Articoli column a list column sorts by (the category by its key).
QString SortColumnName(int column);
// The list column of a sort column name (any letter case), or -1.
int ColumnOfSortName(const QString& name);

struct SortKey {
    int column = ColDescrizione;
    bool ascending = true;
    bool operator==(const SortKey&) const = default;
};
// A sort clause as the settings keep it: "Giacenza" or "Giacenza DESC".
QString ClauseOf(const SortKey& key);
// The key of a clause; nothing for an empty or unknown clause.
std::optional<SortKey> KeyOfClause(const QString& clause);

// The keys of one load: the clicked column, then the last other column the
// user sorted by, in the direction it had then.
struct SortKeys {
    SortKey primary;
    std::optional<SortKey> secondary;
    bool operator==(const SortKeys&) const = default;
};
// Works out the keys of a load sorted by `primary` from the two stored
// clauses (act: the primary key of the last load, art: the second key) and
// updates them for the next load.
SortKeys TwoKeySort(const SortKey& primary, QString& act, QString& art);

// The user's filter. Patterns are as typed: "*" and a trailing "%" stand
// for any run of characters, every other character (also any other "%" and
// "_") for itself, and a pattern matches from the start of the text, without
// regard to case.
struct Filter {
    QString matricola = {};
    QString descrizione = {};
    QString categoria = {};
    // 0 any stock, 1 stock above zero, 2 below zero, 3 zero, 4 reorder above zero.
    int giacenza = 0;

    bool isEmpty() const;
    // The filter as the setting ArtFilter keeps it; empty for no filter.
    QString toSetting() const;
    // An unreadable setting is no filter.
    static Filter fromSetting(const QString& setting);
};
// A LIKE pattern for a typed text: "*" and a trailing "%" any run, other
// "%", "_" and "!" escaped with "!", a "%" appended; lower case on the
// server, where the column is compared through lower().
QString LikePattern(const QString& typed, Dialect d);
// "<column> LIKE ? ESCAPE '!'" comparing without regard to case on both engines.
QString LikeCondition(const QString& column, Dialect d);

// The list statement: the shown columns of the items the filter lets through
// (never the photo or the notes); its parameters are appended to params.
QString ListStatement(const Filter& f, Dialect d, SqlParams& params);

// One list row: what the nine columns, the picture and the look-ups need.
// Its texts live in the list's text store.
struct Row {
    int id = 0;
    int idCategoria = 0;
    uint32_t text = 0;   // the code, then the description
    uint16_t codeLength = 0;
    uint16_t descriptionLength = 0;
    uint16_t unit = 0;   // 0: no unit text
    bool hasCategoria = false;
    bool imei = false;
    bool wide = false;   // texts kept in UTF-16 rather than one byte a character
    // Carichi, Scarichi, Resi, Giacenza, Riordino, Ordinato; NaN for NULL.
    double figures[6];

    double figure(int column) const { return figures[column - ColCarichi]; }
};

// The texts of a list's rows end to end, and the unit texts they name: a
// hundred thousand rows make two blocks of memory, not a few hundred
// thousand strings.
class TextStore {
public:
    QString code(const Row& r) const { return text(r, r.text, r.codeLength); }
    QString description(const Row& r) const { return text(r, r.text + r.codeLength, r.descriptionLength); }
    // Calls f(char16_t) for each character of the code (else the description).
    template <class F>
    void eachChar(const Row& r, bool code, F f) const
    {
        const uint32_t start = code ? r.text : r.text + r.codeLength;
        const uint16_t length = code ? r.codeLength : r.descriptionLength;
        if (r.wide)
            for (uint32_t i = start; i < start + length; ++i)
                f(m_wide[i]);
        else
            for (uint32_t i = start; i < start + length; ++i)
                f(char16_t(uchar(m_narrow[i])));
    }
    const QString& unit(const Row& r) const { return m_units[r.unit < m_units.size() ? r.unit : 0]; }
    // The index of a unit text, added when new.
    uint16_t unitIndex(QStringView unit);
    size_t unitCount() const { return m_units.size(); }
    const QString& unitText(size_t index) const { return m_units[index]; }
    // Where a row's texts are read to, in UTF-16: keep() then stores them.
    std::vector<char16_t>& scratch() { return m_wide; }
    // Takes the texts read since `start` of the scratch for the row: as one
    // byte a character when every one fits (most shops' texts), else as read.
    void keep(Row& r, size_t start);
    void shrink();

private:
    QString text(const Row& r, uint32_t start, uint16_t length) const
    {
        return r.wide ? QStringView(m_wide.data() + start, length).toString()
                      : QString::fromLatin1(m_narrow.data() + start, length);
    }
    std::vector<char> m_narrow;
    std::vector<char16_t> m_wide;
    std::vector<QString> m_units{QString()};
};

// The rows of one load with the texts they point into.
struct List {
    std::vector<Row> rows;
    TextStore texts;
};

// Picture of a row: 0 plain item, 2 open orders, 3 serial codes, and 4, 6, 7
// those with the reorder badge.
int ImageOf(const Row& r);
// The text of a cell; the category names by key.
QString CellText(const TextStore& texts, const Row& r, int column, const QHash<int, QString>& categories);

// The category names by key.
Fetched<QHash<int, QString>> LoadCategories(const Session& s);

// The rows a filter lets through, in no particular order. Items whose unit
// text is still missing have their stored totals recomputed first, once per
// load, and are read again. Never part of them: a statement that fails
// fails the whole.
Fetched<List> LoadRows(const Session& s, const Filter& f, int* recomputed = nullptr);
// The list read ahead on a connection of its own while the program builds
// its window, once the database is open, and sorted by the keys the first
// load will have: the items view's first load takes it (waiting for it when
// it is not done). `ready` runs on the reading thread once it is done.
// Nothing is taken when none was started, when it was read for another
// filter or database, could not be read or holds items whose figures were
// never stored (the view then reads the list itself); sorted tells whether
// it is in the order of these keys.
void StartListReadAhead(const Session& s, const Filter& f, const SortKeys& keys, std::function<void()> ready = {});
// A read ahead started for this filter and database and still reading.
bool ListReadAheadPending(const Session& s, const Filter& f);
std::optional<List> TakeListReadAhead(const Session& s, const Filter& f, const SortKeys& keys, bool* sorted = nullptr);
// Sorts by the keys, equal rows by key; texts without regard to case, NULL
// figures and no category first.
void SortRows(List& list, const SortKeys& keys);
// One item's row as the list shows it, its texts added to the store;
// nothing when no item has that key.
Fetched<std::optional<Row>> ReadRow(const Session& s, int id, TextStore& texts);
// The rows of many items at once, in no particular order, a few hundred
// keys per statement; keys that name no item are left out.
Fetched<std::vector<Row>> ReadRows(const Session& s, const std::vector<int>& ids, TextStore& texts);

// Items whose code, description and barcode begin with the texts given ("*"
// for any run; empty texts are left out), by key; empty when all three are
// empty.
Fetched<std::vector<int>> FindItems(const Session& s, const QString& code, const QString& description,
                                    const QString& barcode);
// The item that carries a barcode (the lowest key when several do); 0 when
// none does or the code is empty.
Fetched<int> FindByBarcode(const Session& s, const QString& code);

// What keeps items from being deleted. InUseElsewhere: a document another
// user has not saved yet names one of them.
enum class DeleteBlock { None, QueryFailed, Movements, Orders, WriteFailed, InUseElsewhere };
// The first use found among the items, or None.
Fetched<DeleteBlock> CheckDeletable(const Session& s, const std::vector<int>& ids);
// Deletes the items and their promotions in one transaction, checking their
// use again inside it: either every item goes or none does. On the server
// the items are locked before the check: the rows other users' editors have
// written of them and not yet saved, which the check cannot see, hold them
// (docstore::HoldItem), and the delete is then refused at once
// (InUseElsewhere); a write of one of them under way (another user's save
// of it) or another program's lock on them is WriteFailed, busy.
DeleteBlock DeleteItems(Session& s, const std::vector<int>& ids);
// Deletes a category that no item uses any more; false when it is in use,
// the count cannot be read or the delete fails.
bool DeleteCategoryIfUnused(const Session& s, int idCategoria);

// The movements pane: the latest movements of one item, newest first, each
// once with the item's quantity summed over its rows.
inline constexpr int kPaneMovements = 50;
struct MovementRow {
    int id = 0;
    QString numero;
    DateTime data;
    int tipo = 0;
    QString cliFor;
    double qt = 0;
};
struct ItemMovements {
    bool itemFound = false;
    QString unit;
    std::vector<MovementRow> rows;
};
// Runs on any session of the calling thread (the pane's worker has its
// own). Failed with what a statement met (a lost connection when the
// connection broke): never a part of the rows. cancelled is asked between
// the statements: true stops with nothing.
std::optional<Fetched<ItemMovements>> LastMovements(const Session& s, int idArticolo,
                                                    const std::function<bool()>& cancelled = {});

}
