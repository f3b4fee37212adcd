/*
 * Reads, filters, sorts and edits the items view's list, and answers its finds, deletes and
 * movements pane. ListStatement builds one filtered SELECT, readList streams its rows through
 * readRow into compact Rows whose code and description live in a TextStore, and LoadRows
 * recomputes and reads again the rows stored without a unit. SortRows turns one or two sort keys
 * into dense ranks and sorts by those integers, with the item key breaking ties. A process-wide
 * slot holds at most one background read of the list on a connection of its own; TakeListReadAhead
 * hands it over only when the filter and connection string still match the ones it started with.
 */
#include "ArticoliStore.h"
#include "ArticoloStore.h"
#include "ArticoloTotals.h"
#include "DocumentStore.h"
#include "Format.h"
#include "ReadAgain.h"
#include "RowCursor.h"
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <algorithm>
#include <future>
#include <mutex>
#include <cmath>
#include <limits>
#include <string_view>

namespace artlist {
namespace {
// Indexed by column number: SortColumnName reads it forward, ColumnOfSortName searches it without
// regard to case, and CellText relies on Riordino and Ordinato coming after the other figures.
constexpr const char* kSortColumns[ColumnCount] = {"Matricola", "Descrizione", "IDCategoria", "Carichi", "Scarichi",
                                                   "Resi", "Giacenza", "Riordino", "Ordinato"};
// The columns a list row is read from, in this order.
constexpr char kRowColumns[] = "IDArticolo, Matricola, Descrizione, IDCategoria, Carichi, Scarichi, Resi, "
                               "Giacenza, Riordino, Ordinato, UnMis, Imei";
// A NULL figure is kept as NaN; ranksBy, ImageOf and CellText test for it.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
// Keys written into a statement a few hundred at a time.
constexpr size_t kKeysPerStatement = 500;

// Every other dialect takes the SQLite branches below.
bool pg(Dialect d) { return d == Dialect::PostgreSQL; }

// A clause's words: the column, then "DESC" or "ASC" when given.
QStringList clauseWords(const QString& clause)
{
    // Empty words are skipped, so "  Giacenza   desc" gives the two words "Giacenza" and "desc".
    return clause.split(u' ', Qt::SkipEmptyParts);
}

// The first word lowered, or empty for a blank clause; TwoKeySort compares two clauses by this, so
// "Giacenza" and "giacenza DESC" name the same column.
QString clauseColumn(const QString& clause)
{
    const QStringList words = clauseWords(clause);
    return words.isEmpty() ? QString() : words.front().toLower();
}

// Reads the current row of a list statement (kRowColumns), its texts into
// the store; unitNull tells whether UnMis was NULL.
Row readRow(const RowCursor& c, TextStore& texts, bool* unitNull)
{
    Row r;
    r.id = int(c.integer(0));
    std::vector<char16_t>& chars = texts.scratch();
    // Where this row's code and description begin in the scratch buffer; keep is handed this start
    // so that it looks only at this row's characters.
    const size_t first = chars.size();
    // Texts longer than a row keeps are cut (the columns hold 30 and 100).
    const auto text = [&](int column) {
        const size_t start = chars.size();
        // Lengths are kept in 16 bits: a text of 70000 characters keeps its first 65535 and the
        // rest is cut off by the resize.
        const size_t n = std::min<size_t>(c.appendText(column, chars), 0xFFFF);
        chars.resize(start + n);
        return uint16_t(n);
    };
    r.codeLength = text(1);
    r.descriptionLength = text(2);
    // Runs before the unit is appended, so only the code and description are placed in the narrow
    // or the wide store.
    texts.keep(r, first);
    r.hasCategoria = !c.isNull(3);
    // Read even when NULL; hasCategoria alone tells whether the row has a category.
    r.idCategoria = int(c.integer(3));
    // Columns 4 to 9 fill figures[0] to figures[5] in the column order of kRowColumns.
    for (int i = 0; i < 6; ++i)
        r.figures[i] = c.isNull(4 + i) ? kNull : c.real(4 + i);
    const bool noUnit = c.isNull(10);
    if (unitNull)
        *unitNull = noUnit;
    if (!noUnit) {
        // Read into the end of the store for a moment: most units are known.
        const size_t start = chars.size();
        const size_t n = c.appendText(10, chars);
        // The unit is kept as an index into the store's table of distinct units; 0 means none.
        r.unit = texts.unitIndex(QStringView(chars.data() + start, qsizetype(n)));
        // The unit's characters are dropped again, so the scratch buffer keeps only row texts.
        chars.resize(start);
    }
    r.imei = c.integer(11) != 0;
    return r;
}

// The texts of one column folded to one case, end to end in one buffer, so
// that sorting reads them from contiguous memory.
struct FoldedTexts {
    std::vector<char16_t> chars;
    std::vector<uint32_t> start;   // text i is chars[start[i], start[i + 1])

    // The buffer is reserved to the exact total first, so filling it never reallocates.
    explicit FoldedTexts(const List& list, int column)
    {
        const bool code = column == ColMatricola;
        start.reserve(list.rows.size() + 1);
        size_t total = 0;
        for (const Row& r : list.rows)
            total += code ? r.codeLength : r.descriptionLength;
        chars.reserve(total);
        for (const Row& r : list.rows) {
            start.push_back(uint32_t(chars.size()));
            list.texts.eachChar(r, code, [this](char16_t u) {
                // ASCII letters are lowered by adding 32 ('A' 65 becomes 'a' 97); every other
                // UTF-16 unit goes through Qt's case folding.
                if (u < 0x80)
                    chars.push_back(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
                else
                    chars.push_back(QChar(u).toCaseFolded().unicode());
            });
        }
        // A closing offset, so that text i always ends at start[i + 1], the last one included.
        start.push_back(uint32_t(chars.size()));
    }
    // Character d of text i, or -1 past its end.
    int at(uint32_t i, size_t d) const
    {
        const size_t p = start[i] + d;
        // Past the end reads -1, below every character: at depth 2, "ab" gives -1 against the 'c'
        // of "abc" and sorts first.
        return p < start[i + 1] ? int(chars[p]) : -1;
    }
    std::u16string_view view(uint32_t i) const { return {chars.data() + start[i], size_t(start[i + 1] - start[i])}; }
};

// Sorts text indexes character by character (three-way radix quicksort):
// texts with long common beginnings cost little more than short ones.
void radixSort(const FoldedTexts& t, uint32_t* a, size_t n, size_t depth)
{
    while (n > 1) {
        // Small parts are ordered by insertion, comparing only from depth on, since every text
        // here already shares its first depth characters.
        if (n < 12) {
            for (size_t i = 1; i < n; ++i)
                for (size_t j = i; j > 0 && t.view(a[j]).substr(std::min(depth, t.view(a[j]).size()))
                                                < t.view(a[j - 1]).substr(std::min(depth, t.view(a[j - 1]).size()));
                     --j)
                    std::swap(a[j], a[j - 1]);
            return;
        }
        // Three-way split on the character at depth: [0, lt) below the pivot, [lt, gt) equal to
        // it, [gt, n) above.
        const int pivot = t.at(a[n / 2], depth);
        size_t lt = 0, i = 0, gt = n;
        while (i < gt) {
            const int c = t.at(a[i], depth);
            if (c < pivot)
                std::swap(a[lt++], a[i++]);
            else if (c > pivot)
                std::swap(a[i], a[--gt]);
            else
                ++i;
        }
        // The lower and upper parts still differ at this depth, so they are sorted again from the
        // same depth.
        radixSort(t, a, lt, depth);
        radixSort(t, a + gt, n - gt, depth);
        if (pivot < 0)
            return;   // the middle part holds equal texts
        // The equal part goes on at the next character in the loop rather than through another
        // recursive call.
        a += lt;
        n = gt - lt;
        ++depth;
    }
}

// Dense ranks of the rows by one column: equal values share a rank; texts
// without regard to case, NULL figures and no category lowest.
std::vector<uint32_t> ranksBy(const List& list, int column)
{
    const std::vector<Row>& rows = list.rows;
    const size_t n = rows.size();
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    std::vector<uint32_t> rank(n);
    if (column == ColMatricola || column == ColDescrizione) {
        const FoldedTexts texts(list, column);
        radixSort(texts, order.data(), n, 0);
        // Ranks start at 0 (the vector starts zeroed) and rise only where folded texts differ:
        // "b", "A", "a" give ranks 1, 0, 0.
        for (size_t k = 1; k < n; ++k)
            rank[order[k]] = rank[order[k - 1]] + (texts.view(order[k]) == texts.view(order[k - 1]) ? 0 : 1);
        return rank;
    }
    // Numbers: NaN (NULL) and "no category" below every value.
    std::vector<double> value(n);
    for (size_t i = 0; i < n; ++i) {
        const Row& r = rows[i];
        // Category keys are compared as numbers, not by category name.
        if (column == ColCategoria)
            value[i] = r.hasCategoria ? double(r.idCategoria) : -std::numeric_limits<double>::infinity();
        else
            value[i] = std::isnan(r.figure(column)) ? -std::numeric_limits<double>::infinity() : r.figure(column);
    }
    // Equal values get equal ranks below, so the order std::sort leaves among ties does not
    // matter.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return value[a] < value[b]; });
    for (size_t k = 1; k < n; ++k)
        rank[order[k]] = rank[order[k - 1]] + (value[order[k]] == value[order[k - 1]] ? 0 : 1);
    return rank;
}
}

// ---- sort ----

QString SortColumnName(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kSortColumns[column]) : QString();
}

int ColumnOfSortName(const QString& name)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (name.compare(QLatin1String(kSortColumns[c]), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString ClauseOf(const SortKey& key)
{
    return SortColumnName(key.column) + (key.ascending ? QString() : QStringLiteral(" DESC"));
}

std::optional<SortKey> KeyOfClause(const QString& clause)
{
    const int column = ColumnOfSortName(clauseColumn(clause));
    if (column < 0)
        return std::nullopt;
    const QStringList words = clauseWords(clause);
    // Ascending unless the second word is DESC in any case: "Giacenza desc" is descending,
    // "Giacenza ASC" ascending.
    return SortKey{column, words.size() < 2 || words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) != 0};
}

// act is the current clause and art the one before it; both are rewritten. Example: primary
// Descrizione ascending with act "Matricola DESC" gives art "Matricola DESC", act "Descrizione"
// and a secondary key of Matricola descending. A blank act sets both to the primary with no
// secondary; the same column again keeps the earlier art as secondary when its column differs.
SortKeys TwoKeySort(const SortKey& primary, QString& act, QString& art)
{
    SortKeys keys{primary, std::nullopt};
    const QString p = ClauseOf(primary);
    const QString a = act;
    // An unknown column in a clause gives no secondary key, since KeyOfClause returns nothing for
    // it.
    if (a.trimmed().isEmpty()) {
        art = p;
        act = p;
    } else if (clauseColumn(a) != clauseColumn(p)) {
        art = a;
        act = p;
        keys.secondary = KeyOfClause(a);
    } else {
        act = p;
        if (clauseColumn(art) != clauseColumn(a))
            keys.secondary = KeyOfClause(art);
    }
    return keys;
}

void SortRows(List& list, const SortKeys& keys)
{
    std::vector<Row>& rows = list.rows;
    const size_t n = rows.size();
    // Each key becomes a rank, so that the sort itself compares integers.
    const auto directed = [n](std::vector<uint32_t> r, bool ascending) {
        // Ranks lie in 0..n-1, so n-1-v reverses them without wrapping: with 5 rows rank 0 becomes
        // 4.
        if (!ascending)
            for (uint32_t& v : r)
                v = uint32_t(n) - 1 - v;
        return r;
    };
    const std::vector<uint32_t> first = directed(ranksBy(list, keys.primary.column), keys.primary.ascending);
    // With no secondary key every row shares secondary rank 0, so only the primary and the item
    // key order them.
    const std::vector<uint32_t> second = keys.secondary
                                             ? directed(ranksBy(list, keys.secondary->column), keys.secondary->ascending)
                                             : std::vector<uint32_t>(n, 0);
    struct Key {
        uint64_t ranks;
        int id;
        uint32_t index;
    };
    std::vector<Key> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = {(uint64_t(first[i]) << 32) | second[i], rows[i].id, uint32_t(i)};
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        return a.ranks != b.ranks ? a.ranks < b.ranks : a.id < b.id;
    });
    // Rows are copied into a new vector by index rather than swapped in place.
    std::vector<Row> sorted;
    sorted.reserve(n);
    for (const Key& k : order)
        sorted.push_back(rows[k.index]);
    rows = std::move(sorted);
}

// ---- filter ----

bool Filter::isEmpty() const
{
    // A stock criterion of 0 means none.
    return matricola.isEmpty() && descrizione.isEmpty() && categoria.isEmpty() && giacenza == 0;
}

QString Filter::toSetting() const
{
    // An empty filter is stored as an empty string; otherwise as compact JSON with four keys.
    if (isEmpty())
        return {};
    const QJsonObject o{{QStringLiteral("code"), matricola},
                        {QStringLiteral("description"), descrizione},
                        {QStringLiteral("category"), categoria},
                        {QStringLiteral("stock"), giacenza}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

Filter Filter::fromSetting(const QString& setting)
{
    Filter f;
    const QJsonDocument doc = QJsonDocument::fromJson(setting.toUtf8());
    // A setting that is not a JSON object, including an empty one, gives the empty filter.
    if (!doc.isObject())
        return f;
    const QJsonObject o = doc.object();
    f.matricola = o.value(QStringLiteral("code")).toString();
    f.descrizione = o.value(QStringLiteral("description")).toString();
    f.categoria = o.value(QStringLiteral("category")).toString();
    const int stock = o.value(QStringLiteral("stock")).toInt();
    // Missing keys read as empty or 0, and a stock criterion outside 1 to 4 becomes 0, which
    // ListStatement ignores.
    f.giacenza = stock >= 0 && stock <= 4 ? stock : 0;
    return f;
}

QString LikePattern(const QString& typed, Dialect d)
{
    // A trailing "%" is the wildcard users know from other programs ("AB%"
    // finds AB1); the prefix pattern ends with one anyway.
    const QString pattern = LikePrefixPattern(typed.endsWith(u'%') ? typed.chopped(1) : typed);
    // PostgreSQL compares the lowered pattern against lower(column), so case does not matter on
    // either engine.
    return pg(d) ? pattern.toLower() : pattern;
}

QString LikeCondition(const QString& column, Dialect d)
{
    // SQLite's text columns compare without case already; the server uses
    // its lower() indexes.
    return pg(d) ? QStringLiteral("lower(%1) LIKE ? ESCAPE '!'").arg(column)
                 : QStringLiteral("%1 LIKE ? ESCAPE '!'").arg(column);
}

QString ListStatement(const Filter& f, Dialect d, SqlParams& params)
{
    // The condition on IDArticolo > 0 keeps only positive keys, and its marker is the first of
    // params; each later condition appends its markers in the order they appear.
    QString sql = QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > ?").arg(QLatin1String(kRowColumns));
    params.push_back(0);
    if (!f.matricola.isEmpty()) {
        sql += QStringLiteral(" AND ") + LikeCondition(QStringLiteral("Matricola"), d);
        params.push_back(LikePattern(f.matricola, d));
    }
    if (!f.descrizione.isEmpty()) {
        sql += QStringLiteral(" AND ") + LikeCondition(QStringLiteral("Descrizione"), d);
        params.push_back(LikePattern(f.descrizione, d));
    }
    if (!f.categoria.isEmpty()) {
        // Every category the pattern matches; a pattern that matches none
        // drops this criterion and the others still apply.
        const QString matching =
            QStringLiteral("SELECT IDCategoria FROM Categorie WHERE ") + LikeCondition(QStringLiteral("Categoria"), d);
        // The matching subquery appears twice, so its pattern is bound twice below.
        sql += QStringLiteral(" AND (IDCategoria IN (%1) OR NOT EXISTS (%1))").arg(matching);
        params.push_back(LikePattern(f.categoria, d));
        params.push_back(LikePattern(f.categoria, d));
    }
    // Stock criteria: 1 positive stock, 2 negative, 3 zero, 4 a reorder level above 0.
    switch (f.giacenza) {
    case 1: sql += QStringLiteral(" AND Giacenza > 0"); break;
    case 2: sql += QStringLiteral(" AND Giacenza < 0"); break;
    case 3: sql += QStringLiteral(" AND Giacenza = 0"); break;
    case 4: sql += QStringLiteral(" AND Riordino > 0"); break;
    default: break;
    }
    return sql;
}

// ---- rows ----

void TextStore::keep(Row& r, size_t start)
{
    const auto begin = m_wide.begin() + qsizetype(start);
    // A row goes to the wide store only if some character lies beyond 0xFF; "Café" fits in bytes
    // and moves to the narrow store.
    r.wide = std::any_of(begin, m_wide.end(), [](char16_t u) { return u > 0xFF; });
    if (r.wide) {
        r.text = uint32_t(start);
        return;
    }
    // Narrow rows index the byte store; their characters are then removed from the wide buffer by
    // cutting it back to start.
    r.text = uint32_t(m_narrow.size());
    for (auto it = begin; it != m_wide.end(); ++it)
        m_narrow.push_back(char(uchar(*it)));
    m_wide.resize(start);
}

void TextStore::shrink()
{
    m_narrow.shrink_to_fit();
    m_wide.shrink_to_fit();
}

uint16_t TextStore::unitIndex(QStringView unit)
{
    // Index 0 stands for no unit, so an empty unit never enters the table.
    if (unit.isEmpty())
        return 0;
    for (size_t i = 1; i < m_units.size(); ++i)
        if (m_units[i] == unit)
            return uint16_t(i);
    // The index is 16 bits: once the table is full a new unit is shown as none.
    if (m_units.size() >= 0xFFFF)
        return 0;
    m_units.push_back(unit.toString());
    return uint16_t(m_units.size() - 1);
}

int ImageOf(const Row& r)
{
    // NaN compares false, so a NULL reorder level or ordered quantity counts as not positive.
    const double riordino = r.figure(ColRiordino), ordinato = r.figure(ColOrdinato);
    const bool reorder = riordino > 0;   // false for NaN
    // The image index: 2 when ordered, 3 for an IMEI item, 0 otherwise; a positive reorder level
    // adds 4, so an IMEI item to reorder gets 7.
    if (ordinato > 0)
        return reorder ? 6 : 2;
    if (r.imei)
        return reorder ? 7 : 3;
    return reorder ? 4 : 0;
}

QString CellText(const TextStore& texts, const Row& r, int column, const QHash<int, QString>& categories)
{
    switch (column) {
    case ColMatricola: return texts.code(r);
    case ColDescrizione: return texts.description(r);
    case ColCategoria:
        return r.hasCategoria ? categories.value(r.idCategoria) : QStringLiteral("Standard");
    case ColCarichi:
    case ColScarichi:
    case ColResi:
    case ColGiacenza:
    case ColRiordino:
    case ColOrdinato: {
        double v = r.figure(column);
        // Riordino and Ordinato stay blank unless positive; the other figures show NULL as 0.
        if (column >= ColRiordino && !(v > 0))
            return {};
        if (std::isnan(v))
            v = 0;
        const QString number = FormatNumber(v);
        const QString& unit = texts.unit(r);
        // The unit comes before the number, separated by a space.
        return unit.isEmpty() ? number : unit + u' ' + number;
    }
    default: return {};
    }
}

Fetched<QHash<int, QString>> LoadCategories(const Session& s)
{
    return articoli::LookupNames(s, articoli::Lookup::Categorie);
}

namespace {
// The rows a filter lets through as stored; unitless gets the rows whose
// unit text is NULL.
Fetched<List> readList(const Session& s, const Filter& f, std::vector<size_t>& unitless)
{
    List list;
    SqlParams params;
    // The loop runs no other statement: the server may send the rows one at a time.
    const Fetched<std::unique_ptr<RowCursor>> opened =
        OpenRowCursor(s, ListStatement(f, s.dialect(), params), params, CursorKind::Stream);
    if (opened.failed())
        return opened.error();
    RowCursor& c = **opened;
    while (c.next()) {
        bool unitNull = false;
        list.rows.push_back(readRow(c, list.texts, &unitNull));
        // Rows stored without a unit are the ones LoadRows recomputes.
        if (unitNull)
            unitless.push_back(list.rows.size() - 1);
    }
    if (c.failed()) {
        // A failed read reports no rows to recompute along with its error.
        unitless.clear();
        return c.error();
    }
    list.rows.shrink_to_fit();
    list.texts.shrink();
    return list;
}

// One slot for the whole process: the pending read, and the filter setting, connection string and
// sort keys it started with, compared when it is taken.
struct ReadAhead {
    std::mutex mutex;
    std::future<std::optional<List>> list;
    QString filter;
    QString connection;
    SortKeys keys;
};
ReadAhead& readAhead()
{
    static ReadAhead r;
    return r;
}
}

void StartListReadAhead(const Session& s, const Filter& f, const SortKeys& keys, std::function<void()> ready)
{
    const QString connection = s.connectionString();
    // A read on another connection cannot see writes of the session's open transaction, so none is
    // started then.
    if (!s.isOpen() || connection.isEmpty() || s.isTransactionActive())
        return;
    ReadAhead& r = readAhead();
    std::lock_guard lock(r.mutex);
    // Only one read at a time: until TakeListReadAhead collects it, later starts do nothing.
    if (r.list.valid())
        return;
    r.filter = f.toSetting();
    r.connection = connection;
    r.keys = keys;
    // The worker copies everything it uses, since it outlives this call; ready runs on the worker
    // thread whether or not the read succeeded.
    r.list = std::async(std::launch::async, [connection, f, keys, ready = std::move(ready)]() -> std::optional<List> {
        std::optional<List> out;
        DataSource ds;
        Session own;
        if (ds.openFromInitializationString(connection) && own.open(ds)) {
            UseReaderPageCache(own, ReaderPass::Scan);
            std::vector<size_t> unitless;
            Fetched<List> list = readList(own, f, unitless);
            // Figures to recompute are written on the program's own session;
            // a list that could not be read is read there again.
            if (list.ok() && unitless.empty()) {
                SortRows(*list, keys);
                out = std::move(*list);
            }
            own.close();
        }
        ds.close();
        if (ready)
            ready();
        return out;
    });
}

bool ListReadAheadPending(const Session& s, const Filter& f)
{
    ReadAhead& r = readAhead();
    std::lock_guard lock(r.mutex);
    // Pending only while the read is not finished and matches this filter and connection.
    return r.list.valid() && r.list.wait_for(std::chrono::seconds(0)) != std::future_status::ready
        && r.filter == f.toSetting() && r.connection == s.connectionString();
}

std::optional<List> TakeListReadAhead(const Session& s, const Filter& f, const SortKeys& keys, bool* sorted)
{
    ReadAhead& r = readAhead();
    std::lock_guard lock(r.mutex);
    if (!r.list.valid())
        return std::nullopt;
    // get waits for a read still running and empties the slot even when the result is then
    // refused, so the next start can run.
    std::optional<List> list = r.list.get();
    if (r.filter != f.toSetting() || r.connection != s.connectionString() || s.isTransactionActive())
        return std::nullopt;
    // Tells whether the rows already follow keys; otherwise the caller sorts them.
    if (sorted)
        *sorted = r.keys == keys;
    return list;
}

Fetched<List> LoadRows(const Session& s, const Filter& f, int* recomputed)
{
    if (recomputed)
        *recomputed = 0;
    std::vector<size_t> unitless;
    Fetched<List> read = readList(s, f, unitless);
    // With no rows stored without a unit the list is returned as read.
    if (read.failed() || unitless.empty())
        return read;
    List& list = *read;

    // Figures never stored (a new or imported item, or one without a unit):
    // computed now, once, rather than whenever the row is drawn.
    std::vector<int> ids;
    ids.reserve(unitless.size());
    // Row index by item key, so the rows read again replace their originals in place.
    QHash<int, size_t> place;
    for (size_t i : unitless) {
        ids.push_back(list.rows[i].id);
        place.insert(list.rows[i].id, i);
    }
    // Figures that could not be written are shown as they are stored (the
    // next load tries again); rows that could not be read again fail the list.
    if (UpdateArticoliTotals(s, ids) && recomputed)
        *recomputed = int(ids.size());
    Fetched<std::vector<Row>> again = ReadRows(s, ids, list.texts);
    if (again.failed())
        return again.error();
    for (Row& r : *again) {
        const auto it = place.constFind(r.id);
        // A row the second read did not return keeps the values first read.
        if (it != place.constEnd())
            list.rows[it.value()] = std::move(r);
    }
    return read;
}

Fetched<std::optional<Row>> ReadRow(const Session& s, int id, TextStore& texts)
{
    // Keys of 0 or below are not looked up and give no row.
    if (id <= 0)
        return std::optional<Row>();
    const Fetched<std::unique_ptr<RowCursor>> c =
        OpenRowCursor(s, QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(kRowColumns)),
                      {id}, CursorKind::QtSql);
    if (c.failed())
        return c.error();
    // No row means the item does not exist, unless the cursor failed while moving.
    if (!(*c)->next())
        return (*c)->failed() ? Fetched<std::optional<Row>>((*c)->error()) : std::optional<Row>();
    return std::optional(readRow(**c, texts, nullptr));
}

Fetched<std::vector<Row>> ReadRows(const Session& s, const std::vector<int>& ids, TextStore& texts)
{
    std::vector<Row> rows;
    std::vector<int> keys;
    keys.reserve(ids.size());
    // Keys of 0 or below are dropped and the rest sorted and deduplicated, so each row is read
    // once; 1200 keys take statements of 500, 500 and 200.
    for (int id : ids)
        if (id > 0)
            keys.push_back(id);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (size_t first = 0; first < keys.size(); first += kKeysPerStatement) {
        const size_t end = std::min(keys.size(), first + kKeysPerStatement);
        const Fetched<std::unique_ptr<RowCursor>> c =
            OpenRowCursor(s, QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo IN (%2)")
                                 .arg(QLatin1String(kRowColumns), KeyList(std::span(keys).subspan(first, end - first))));
        if (c.failed())
            return c.error();
        // Rows come in the order each statement returns them, not the order of ids.
        while ((*c)->next())
            rows.push_back(readRow(**c, texts, nullptr));
        if ((*c)->failed())
            return (*c)->error();
    }
    return rows;
}

// ---- find ----

Fetched<std::vector<int>> FindItems(const Session& s, const QString& code, const QString& description,
                                    const QString& barcode)
{
    std::vector<int> ids;
    const Dialect d = s.dialect();
    QStringList conditions;
    SqlParams params;
    // Each field typed adds one AND condition and its pattern; with nothing typed no statement
    // runs.
    const auto add = [&](const char* column, const QString& typed) {
        if (typed.isEmpty())
            return;
        conditions << LikeCondition(QLatin1String(column), d);
        params.push_back(LikePattern(typed, d));
    };
    add("Matricola", code);
    add("Descrizione", description);
    add("CodBarre", barcode);
    if (conditions.isEmpty())
        return ids;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE %1 ORDER BY IDArticolo")
                    .arg(conditions.join(QStringLiteral(" AND "))),
                params))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        if (const int id = c.intValue(1).value_or(0); id > 0)
            ids.push_back(id);
    if (c.failed())
        return c.error();
    return ids;
}

Fetched<int> FindByBarcode(const Session& s, const QString& code)
{
    if (code.isEmpty())
        return 0;
    // PostgreSQL compares lowered barcodes, SQLite as they are; of several matches the lowest key
    // wins, and none gives 0.
    const bool server = pg(s.dialect());
    Command c(s);
    if (!c.open(server ? QStringLiteral("SELECT IDArticolo FROM Articoli WHERE lower(CodBarre) = ? "
                                        "ORDER BY IDArticolo LIMIT 1")
                       : QStringLiteral("SELECT IDArticolo FROM Articoli WHERE CodBarre = ? "
                                        "ORDER BY IDArticolo LIMIT 1"),
                {server ? code.toLower() : code}))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? Fetched<int>(c.error()) : Fetched<int>(0);
    return std::max(0, c.intValue(1).value_or(0));
}

// ---- delete ----

Fetched<DeleteBlock> CheckDeletable(const Session& s, const std::vector<int>& ids)
{
    Command c(s);
    // Per chunk of 500 keys, movements are checked before orders; the first table holding any of
    // the items decides the answer.
    for (size_t first = 0; first < ids.size(); first += kKeysPerStatement) {
        const QString keys = KeyList(std::span(ids).subspan(first, std::min(ids.size(), first + kKeysPerStatement) - first));
        for (const auto& [table, block] : {std::pair{"SottoMovimenti", DeleteBlock::Movements},
                                           std::pair{"SottoOrdini", DeleteBlock::Orders}}) {
            if (!c.open(QStringLiteral("SELECT COUNT(IDArticolo) FROM %1 WHERE IDArticolo IN (%2)")
                            .arg(QLatin1String(table), keys))
                || !c.moveFirst())
                return c.error();
            if (c.intValue(1).value_or(0) > 0)
                return block;
        }
    }
    return DeleteBlock::None;
}

DeleteBlock DeleteItems(Session& s, const std::vector<int>& ids)
{
    if (ids.empty())
        return DeleteBlock::None;
    // Every change below runs in this one transaction and counts only once commit succeeds.
    TransactionGuard transaction(s);
    if (!transaction.ok())
        return DeleteBlock::WriteFailed;
    const auto chunk = [&ids](size_t first) {
        return KeyList(std::span(ids).subspan(first, std::min(ids.size(), first + kKeysPerStatement) - first));
    };
    // On PostgreSQL the items' rows are locked first, each chunk in key order, before the checks
    // and deletes.
    if (pg(s.dialect())) {
        const auto lock = [&s](const QString& keys, const char* mode) {
            return docstore::LockAtOnce(
                s, QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo IN (%1) ORDER BY IDArticolo FOR %2")
                       .arg(keys, QLatin1String(mode)),
                {});
        };
        for (size_t first = 0; first < ids.size(); first += kKeysPerStatement) {
            const docstore::RowLock taken = lock(chunk(first), "UPDATE");
            if (taken == docstore::RowLock::Failed)
                return DeleteBlock::WriteFailed;
            // Held by the rows of documents not yet saved, which only share
            // the items' keys: a share of the rows, which this can take
            // too, tells them from a write of an item under way (its save,
            // its figures after a document's save) or another program's
            // lock, which a share waits for; those are told as busy, and a
            // failure of the share as what it met.
            if (taken == docstore::RowLock::Held) {
                const docstore::RowLock shared = lock(chunk(first), "SHARE NOWAIT");
                return shared == docstore::RowLock::Held || shared == docstore::RowLock::Failed
                    ? DeleteBlock::WriteFailed
                    : DeleteBlock::InUseElsewhere;
            }
        }
    }
    // Movements and orders are checked after the locks and inside the same transaction as the
    // deletes.
    const Fetched<DeleteBlock> block = CheckDeletable(s, ids);
    if (block.failed())
        return DeleteBlock::QueryFailed;
    if (*block != DeleteBlock::None)
        return *block;
    Command c(s);
    for (size_t first = 0; first < ids.size(); first += kKeysPerStatement) {
        const QString keys = chunk(first);
        // An item's offers are deleted before the item itself.
        if (!c.execute(QStringLiteral("DELETE FROM Offerte WHERE IDArticolo IN (%1)").arg(keys))
            || !c.execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo IN (%1)").arg(keys)))
            return DeleteBlock::WriteFailed;
    }
    // None tells the caller the items are gone.
    return transaction.commit() ? DeleteBlock::None : DeleteBlock::WriteFailed;
}

bool DeleteCategoryIfUnused(const Session& s, int idCategoria)
{
    if (idCategoria <= 0)
        return false;
    Command c(s);
    // The category is deleted only when the count is exactly 0; a failed count or a NULL read as
    // -1 keeps it.
    if (!c.open(QStringLiteral("SELECT COUNT(IDArticolo) FROM Articoli WHERE IDCategoria = ?"), {idCategoria})
        || !c.moveFirst() || c.intValue(1).value_or(-1) != 0)
        return false;
    // The count's cursor is closed before the same command runs the delete.
    c.close();
    return c.execute(QStringLiteral("DELETE FROM Categorie WHERE IDCategoria = ?"), {idCategoria});
}

// ---- movements pane ----

std::optional<Fetched<ItemMovements>> LastMovements(const Session& s, int idArticolo,
                                                    const std::function<bool()>& cancelled)
{
    // Only a callback that is given and returns true stops the read; a stop gives no answer at
    // all, not a failure.
    const auto stop = [&] { return cancelled && cancelled(); };
    // Never a partial answer: an empty pane would read as "no movements".
    ItemMovements out;
    if (stop())
        return std::nullopt;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT COALESCE(a.UnMis, u.Sigla) FROM Articoli a "
                               "LEFT JOIN UnMis u ON u.IDUM = a.IDUM WHERE a.IDArticolo = ?"),
                {idArticolo}))
        return Fetched<ItemMovements>(c.error());
    if (c.moveFirst()) {
        out.itemFound = true;
        // COALESCE takes the item's own unit text, else the symbol of its unit record.
        out.unit = c.textValue(1).value_or(QString());   // a unit not set reads as none
    } else if (c.failed()) {
        return Fetched<ItemMovements>(c.error());
    }
    c.close();
    // A missing item comes back with itemFound false and no movement rows.
    if (!out.itemFound)
        return Fetched<ItemMovements>(out);
    if (stop())
        return std::nullopt;
    // One row per movement, its rows of the item summed; the rows of a
    // movement still being edited (no header yet) are left out.
    if (!c.open(QStringLiteral("SELECT m.IDMovimento, m.Numero, m.Data, m.Tipo, m.CliFor, SUM(s.Qt) "
                               "FROM SottoMovimenti s INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
                               "WHERE s.IDArticolo = ? "
                               "GROUP BY m.IDMovimento, m.Numero, m.Data, m.Tipo, m.CliFor "
                               "ORDER BY m.Data DESC, m.IDMovimento DESC LIMIT %1")
                    .arg(kPaneMovements),
                {idArticolo}))
        return Fetched<ItemMovements>(c.error());
    // At most kPaneMovements movements, newest date first, the higher movement key first on the
    // same date.
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        MovementRow r;
        r.id = c.intValue(1).value_or(0);
        r.numero = c.textValue(2).value_or(QString());
        r.data = c.dateValue(3);
        r.tipo = c.intValue(4).value_or(0);
        r.cliFor = c.textValue(5).value_or(QString());
        r.qt = c.doubleValue(6).value_or(0);
        out.rows.push_back(std::move(r));
    }
    // The server's rows stream in: a connection that breaks midway ends them
    // early, with a failure.
    if (c.failed())
        return Fetched<ItemMovements>(c.error());
    if (stop())
        return std::nullopt;
    return Fetched<ItemMovements>(std::move(out));
}

}
