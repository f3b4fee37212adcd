#include "ArticoliPrintData.h"
#include "Database.h"
#include "ItemPrices.h"
#include "RowCursor.h"
#include <algorithm>
#include <mutex>
#include <thread>

namespace artprint {
namespace {
// Up to this many items are read by their keys, a few hundred a statement;
// more are read by key range, as are fewer that lie close together.
constexpr int kByKeys = 2000;
constexpr int kKeysPerStatement = 500;

QString text(const Command& c, int col) { return c.textValue(col).value_or(QString()); }
std::optional<double> real(const RowCursor& c, int col)
{
    return c.isNull(col) ? std::nullopt : std::optional<double>(c.real(col));
}
std::optional<double> real(const Command& c, int col) { return c.doubleValue(col); }
std::optional<bool> flag(const Command& c, int col)
{
    const std::optional<int> v = c.intValue(col);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

// A read on a connection of its own while the caller goes on with others;
// wait() gives its result. Where no connection of its own can serve (inside
// a transaction, whose writes it could not see), or when it is not worth
// one (aside false), it reads on the session when waited for.
class ReadAside {
public:
    ReadAside(const Session& s, std::function<bool(const Session&)> read, bool aside = true)
        : m_session(s), m_read(std::move(read))
    {
        const QString connection = s.connectionString();
        if (!aside || connection.isEmpty() || s.isTransactionActive())
            return;
        m_thread = std::thread([this, connection] {
            DataSource ds;
            Session own;
            if (ds.openFromInitializationString(connection) && own.open(ds)) {
                UseReaderPageCache(own);
                m_ok = m_read(own);
                m_done = true;
                own.close();
            }
            ds.close();
        });
    }
    ~ReadAside() { wait(); }
    bool wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (!m_done) {
            m_ok = m_read(m_session);
            m_done = true;
        }
        return m_ok;
    }

private:
    Session m_session;
    std::function<bool(const Session&)> m_read;
    std::thread m_thread;
    bool m_done = false;
    bool m_ok = false;
};

// Rows that read no more of a movement than its type and date: on SQLite
// through the movements' narrow index, which its planner, without statistics,
// would pass over for each movement's long row; by the plain join where that
// index is missing (the statement then fails before any row is read).
// The statement through the movements' narrow index (SQLite names it).
QString byTypeIndex(const QString& sql)
{
    return QString(sql).replace(QStringLiteral("INNER JOIN Movimenti m ON"),
                                QStringLiteral("INNER JOIN Movimenti m INDEXED BY IX_Movimenti_IDMovimento_Data_Tipo ON"));
}
// What the try through the index met is not the gathering's failure: the
// plain join's is.
bool forEachRowByType(const JobItems& items, const Session& s, const QString& sql, const SqlParams& params,
                      const std::function<void(int, Command&)>& fn, ReadFailure* failure)
{
    const QString key = QStringLiteral("s.IDArticolo");
    if (s.dialect() == Dialect::SQLite && items.forEachRow(s, byTypeIndex(sql), key, params, fn))
        return true;
    return items.forEachRow(s, sql, key, params, fn, true, failure);
}
// The same, rows through the engine's own client library.
bool forEachCursorRowByType(const JobItems& items, const Session& s, const QString& sql,
                            const std::function<void(int, const RowCursor&)>& fn, ReadFailure* failure)
{
    const QString key = QStringLiteral("s.IDArticolo");
    if (s.dialect() == Dialect::SQLite && items.forEachCursorRow(s, byTypeIndex(sql), key, {}, fn, true))
        return true;
    return items.forEachCursorRow(s, sql, key, {}, fn, true, failure);
}

// Compacts the rows of the items that were found, in job order.
template <class T>
std::vector<T> found(std::vector<std::optional<T>>&& rows)
{
    std::vector<T> out;
    out.reserve(rows.size());
    for (auto& r : rows)
        if (r)
            out.push_back(std::move(*r));
    return out;
}

// Adds an item's movement groups up as the warehouse value counts them.
struct ValueSums {
    Money load, unload, returns, discount, tax;
    void add(const MovementGroup& g)
    {
        if (!g.qt || g.prezzo.isNull() || g.tipo < 0 || g.tipo > 3)
            return;
        const bool out = g.tipo == 1 || g.tipo == 3;
        Money v = MultiplyCurrency(g.prezzo, *g.qt);
        if (g.sconto) {
            const Money d = MultiplyCurrency(v, *g.sconto);
            discount += out ? -d : d;
            v -= d;
        }
        // A row without a tax rate carries no tax, but its goods still count.
        const Money t = MultiplyCurrency(v, g.iva.value_or(0.0));
        tax += out ? -t : t;
        v += t;
        (g.tipo == 0 ? load : out ? unload : returns) += v;
    }
    ValueFigures finish(const ValueItem& item) const
    {
        ValueFigures f{load, unload, returns, discount, tax, {}, {}};
        if (item.found && item.giacInit && !item.prezzo.isNull()) {
            Money s = MultiplyCurrency(item.prezzo, *item.giacInit);
            if (item.iva && item.incIva) {
                if (*item.incIva) {
                    const Money n = DivideCurrency(s, 1 + *item.iva);
                    f.tax += s - n;
                    s = n;
                } else {
                    f.tax += MultiplyCurrency(s, *item.iva);
                }
            }
            f.load += s;
        }
        f.balance = f.unload - (f.load + f.returns);
        if (item.found && item.giacenza && !item.prezzo.isNull()) {
            f.stock = MultiplyCurrency(item.prezzo, *item.giacenza);
            if (item.iva && item.incIva && *item.incIva)
                f.stock = DivideCurrency(f.stock, 1 + *item.iva);
        }
        return f;
    }
};

// An item's quantities in and out at one price, tax and discount, before the
// period and up to its end.
struct SummaryGroup {
    Money prezzo;
    std::optional<double> iva, sconto;
    std::optional<double> inStart, outStart, inEnd, outEnd;
};

void addToSummary(Summary& s, const SummaryGroup& g, std::optional<double> in, std::optional<double> out)
{
    for (int dir = 0; dir < 2; ++dir) {
        const std::optional<double> q = dir == 0 ? in : out;
        if (!q)
            continue;
        Money net, gross;
        Valuate(g.prezzo, *q, g.sconto, g.iva, false, &net, &gross);
        if (dir == 0) {
            s.net -= net;
            s.gross -= gross;
            s.stock += *q;
        } else {
            s.net += net;
            s.gross += gross;
            s.stock -= *q;
        }
    }
}
}

// ---- ReadFailure ----

void ReadFailure::note(const DbError& error)
{
    std::lock_guard lock(m_lock);
    if (!m_error)
        m_error = error;
}

std::optional<DbError> ReadFailure::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

DbError ReadFailure::first() const
{
    const std::optional<DbError> noted = error();
    return noted ? *noted : DbError::last();
}

// ---- JobItems ----

JobItems::JobItems(std::vector<int> ids) : m_ids(std::move(ids))
{
    if (m_ids.empty())
        return;
    const auto [lo, hi] = std::minmax_element(m_ids.begin(), m_ids.end());
    const qint64 span = qint64(*hi) - *lo + 1;
    if (span <= 4 * qint64(m_ids.size()) + 1024) {
        m_lowest = *lo;
        m_dense.assign(size_t(span), -1);
        for (int i = 0; i < int(m_ids.size()); ++i)
            if (int& at = m_dense[size_t(m_ids[size_t(i)] - m_lowest)]; at < 0)
                at = i;
        return;
    }
    m_pos.reserve(m_ids.size());
    for (int i = 0; i < int(m_ids.size()); ++i)
        m_pos.emplace(m_ids[size_t(i)], i);
}

int JobItems::position(int id) const
{
    if (!m_dense.empty()) {
        const qint64 at = qint64(id) - m_lowest;
        return at >= 0 && at < qint64(m_dense.size()) ? m_dense[size_t(at)] : -1;
    }
    const auto it = m_pos.find(id);
    return it == m_pos.end() ? -1 : it->second;
}

bool JobItems::readsByRange() const
{
    if (m_ids.empty())
        return false;
    const auto [lo, hi] = std::minmax_element(m_ids.begin(), m_ids.end());
    return size() > kByKeys || qint64(*hi) - *lo + 1 <= 4 * qint64(size());
}

bool JobItems::forEachStatement(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                                const std::function<bool(const Session&, const QString&, const SqlParams&)>& run,
                                bool inParts, ReadFailure* failure) const
{
    if (m_ids.empty())
        return true;
    // Noted on the thread that ran the statement, the only one that knows its cause.
    const auto noted = [&](const Session& on, const QString& statement, const SqlParams& p) {
        if (run(on, statement, p))
            return true;
        if (failure)
            failure->note(DbError::last());
        return false;
    };
    const auto [lo, hi] = std::minmax_element(m_ids.begin(), m_ids.end());
    if (readsByRange()) {
        // A few ranges per processor, so that busy items do not leave the others waiting.
        const int parts = inParts && size() >= kManyItems
            ? 4 * int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())))
            : 1;
        const QString ranged = PlannedPerRun(sql.arg(keyColumn + QStringLiteral(" BETWEEN ? AND ?")));
        return ReadKeyRanges(s, *lo, *hi, parts, [&](const Session& on, int, int from, int to) {
            SqlParams p = params;
            p.push_back(from);
            p.push_back(to);
            return noted(on, ranged, p);
        });
    }
    // Keys bound a full statement at a time (the last one padded with 0,
    // which names no item), so every statement has the same text.
    std::vector<int> sorted = m_ids;
    std::sort(sorted.begin(), sorted.end());
    const QString byKeys = sql.arg(QStringLiteral("%1 IN (%2)").arg(
        keyColumn, QStringLiteral("?,").repeated(kKeysPerStatement - 1) + u'?'));
    for (size_t i = 0; i < sorted.size(); i += kKeysPerStatement) {
        SqlParams p = params;
        for (size_t k = i; k < i + kKeysPerStatement; ++k)
            p.push_back(k < sorted.size() ? sorted[k] : 0);
        if (!noted(s, byKeys, p))
            return false;
    }
    return true;
}

bool JobItems::forEachRow(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                          const std::function<void(int, Command&)>& fn, bool inParts, ReadFailure* failure) const
{
    return forEachStatement(s, sql, keyColumn, params, [&](const Session& on, const QString& statement, const SqlParams& p) {
        Command c(on);
        if (!c.open(statement, p))
            return false;
        for (bool row = c.moveFirst(); row; row = c.moveNext()) {
            const int pos = position(c.intValue(1).value_or(0));
            if (pos >= 0)
                fn(pos, c);
        }
        // Rows that ended on a refused step are no whole answer.
        if (c.failed()) {
            c.error().restore();
            return false;
        }
        return true;
    }, inParts, failure);
}

bool JobItems::forEachCursorRow(const Session& s, const QString& sql, const QString& keyColumn, const SqlParams& params,
                                const std::function<void(int, const RowCursor&)>& fn, bool inParts,
                                ReadFailure* failure) const
{
    return forEachStatement(s, sql, keyColumn, params, [&](const Session& on, const QString& statement, const SqlParams& p) {
        const Fetched<std::unique_ptr<RowCursor>> opened = OpenRowCursor(on, statement, p, CursorKind::Any);
        if (opened.failed()) {
            opened.error().restore();
            return false;
        }
        RowCursor& c = **opened;
        while (c.next()) {
            const int pos = position(int(c.integer(0)));
            if (pos >= 0)
                fn(pos, c);
        }
        if (c.failed()) {
            c.error().restore();
            return false;
        }
        return true;
    }, inParts, failure);
}

// ---- item list ----

Fetched<std::vector<ListRow>> CollectList(const Session& s, const JobItems& items)
{
    ReadFailure failure;
    std::vector<std::optional<ListRow>> rows(size_t(items.size()));
    const bool ok = items.forEachRow(s,
                     QStringLiteral("SELECT a.IDArticolo, a.Matricola, a.Descrizione, c.Categoria, a.Carichi, "
                                    "a.Scarichi, a.Resi, a.Giacenza, a.Riordino, a.UnMis FROM Articoli a "
                                    "LEFT JOIN Categorie c ON c.IDCategoria = a.IDCategoria WHERE %1"),
                     QStringLiteral("a.IDArticolo"), {}, [&](int pos, Command& c) {
                         ListRow r;
                         r.code = text(c, 2);
                         r.description = text(c, 3);
                         r.category = text(c, 4);
                         r.carichi = real(c, 5).value_or(0);
                         r.scarichi = real(c, 6).value_or(0);
                         r.resi = real(c, 7).value_or(0);
                         r.giacenza = real(c, 8).value_or(0);
                         r.riordino = real(c, 9).value_or(0);
                         r.unit = c.textValue(10);
                         rows[size_t(pos)] = std::move(r);
                     }, true, &failure);
    if (!ok)
        return failure.first();
    return found(std::move(rows));
}

// ---- warehouse value ----

ValueFigures& ValueFigures::operator+=(const ValueFigures& o)
{
    load += o.load;
    unload += o.unload;
    returns += o.returns;
    discount += o.discount;
    tax += o.tax;
    balance += o.balance;
    stock += o.stock;
    return *this;
}

ValueFigures ComputeValues(const ValueItem& item, const std::vector<MovementGroup>& groups)
{
    ValueSums sums;
    for (const MovementGroup& g : groups)
        sums.add(g);
    return sums.finish(item);
}

Fetched<ValueData> CollectValues(const Session& s, const JobItems& items)
{
    ReadFailure failure;
    const size_t n = size_t(items.size());
    std::vector<ValueItem> item(n);
    std::vector<ValueRow> rows(n);
    if (!items.forEachRow(s,
                     QStringLiteral("SELECT a.IDArticolo, a.Matricola, a.Descrizione, a.Prezzo, a.Iva, a.IncIva, "
                                    "a.GiacInit, a.Giacenza FROM Articoli a WHERE %1"),
                     QStringLiteral("a.IDArticolo"), {}, [&](int pos, Command& c) {
                         ValueRow& r = rows[size_t(pos)];
                         r.code = text(c, 2);
                         r.description = text(c, 3);
                         ValueItem& it = item[size_t(pos)];
                         it.found = true;
                         it.prezzo = c.moneyValue(4);
                         it.iva = real(c, 5);
                         it.incIva = flag(c, 6);
                         it.giacInit = real(c, 7);
                         it.giacenza = real(c, 8);
                     }, true, &failure))
        return failure.first();
    // Each price, tax and discount of an item once, with its quantity per movement type.
    std::vector<ValueSums> sums(n);
    if (!forEachRowByType(items, s,
                     QStringLiteral("SELECT s.IDArticolo, SUM(CASE WHEN m.Tipo = 0 THEN s.Qt END), "
                                    "SUM(CASE WHEN m.Tipo = 1 THEN s.Qt END), SUM(CASE WHEN m.Tipo = 2 THEN s.Qt END), "
                                    "SUM(CASE WHEN m.Tipo = 3 THEN s.Qt END), s.Prezzo, s.Iva, s.Sconto "
                                    "FROM SottoMovimenti s INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
                                    "WHERE %1 GROUP BY s.IDArticolo, s.Prezzo, s.Iva, s.Sconto"),
                     {}, [&](int pos, Command& c) {
                         MovementGroup g;
                         g.prezzo = c.moneyValue(6);
                         g.iva = real(c, 7);
                         g.sconto = real(c, 8);
                         for (int tipo = 0; tipo < 4; ++tipo) {
                             g.tipo = tipo;
                             g.qt = real(c, 2 + tipo);
                             sums[size_t(pos)].add(g);
                         }
                     }, &failure))
        return failure.first();
    ValueData out;
    for (size_t i = 0; i < n; ++i) {
        rows[i].figures = sums[i].finish(item[i]);
        out.totals += rows[i].figures;
    }
    out.rows = std::move(rows);
    return out;
}

// ---- stickers ----

Fetched<std::vector<Sticker>> CollectStickers(const Session& s, const JobItems& items)
{
    ReadFailure failure;
    std::vector<std::optional<Sticker>> rows(size_t(items.size()));
    if (!items.forEachRow(s, QStringLiteral("SELECT a.IDArticolo, a.Matricola, a.Descrizione, a.CodBarre FROM Articoli a WHERE %1"),
                     QStringLiteral("a.IDArticolo"), {}, [&](int pos, Command& c) {
                         rows[size_t(pos)] = Sticker{text(c, 2), text(c, 3), text(c, 4)};
                     }, true, &failure))
        return failure.first();
    return found(std::move(rows));
}

// ---- price list ----

void ComputePrices(const PriceItem& item, Money* purchase, Money* selling)
{
    // The item dialog's figures. Without a tax rate nothing is taken out of
    // the price, whatever IncIva says.
    prices::Inputs in;
    in.price = item.prezzo;
    in.rate = item.iva.value_or(0.0);
    in.taxIncluded = item.incIva && item.iva;
    in.discount = item.sconto.value_or(0.0);
    in.markup = item.ricarico.value_or(0.0);
    const prices::Figures f = prices::Compute(in);
    *purchase = f.purchase;
    *selling = f.sale;
}

Money AveragePrice(double prezzo, double sconto, double iva)
{
    Money p = Money::fromDouble(prezzo);
    p -= MultiplyCurrency(p, sconto);
    p += MultiplyCurrency(p, iva);
    return p;
}

Fetched<std::vector<PriceRow>> CollectPrices(const Session& s, const JobItems& items)
{
    ReadFailure failure;
    const size_t n = size_t(items.size());
    std::vector<std::optional<PriceRow>> rows(n);
    std::vector<char> ownSupplier(n, 0);   // written by readers at once: no packed bits
    // A great many items: the suppliers are read aside while the items' own
    // rows and the averages are read here, each into data of its own.
    const bool many = items.size() >= kManyItems;
    const QString itemsSql = QStringLiteral("SELECT a.IDArticolo, a.Matricola, a.Descrizione, a.Prezzo, a.IncIva, "
                                            "a.Iva, a.Ricarico, a.Sconto, a.IDFornitore, f.RagSoc FROM Articoli a "
                                            "LEFT JOIN CliFor f ON f.IDCliFor = a.IDFornitore WHERE %1");
    // Rows through the engine's own client library (columns from 0): no
    // value or string made for each of the many values.
    const auto itemRow = [&](int pos, const RowCursor& c) {
        PriceRow r;
        r.code = c.text(1);
        r.description = c.text(2);
        PriceItem p;
        p.prezzo = c.money(3);
        p.incIva = !c.isNull(4) && c.integer(4) != 0;
        p.iva = real(c, 5);
        p.ricarico = real(c, 6);
        p.sconto = real(c, 7);
        ComputePrices(p, &r.purchase, &r.selling);
        // The item's own supplier, when it names one, is its regular supplier.
        if (c.integer(8) > 0) {
            ownSupplier[size_t(pos)] = 1;
            r.regularSupplier = c.text(9);
        }
        rows[size_t(pos)] = std::move(r);
    };
    // Read on the session once the others are under way: two connections at
    // most read at once (the suppliers' and the averages' second one).
    ReadAside own(
        s,
        [&](const Session& on) {
            return items.forEachCursorRow(on, itemsSql, QStringLiteral("a.IDArticolo"), {}, itemRow, true, &failure);
        },
        false);

    // The averages of the loads and of the sales, from sums and counts, one
    // row per item: the movements' type comes from their narrow index.
    struct Sums {
        double prezzo = 0, iva = 0, sconto = 0;
        qint64 nPrezzo = 0, nIva = 0, nSconto = 0;
        void add(const RowCursor& c, int first)   // NULL reads as 0
        {
            prezzo += c.real(first);
            nPrezzo += c.integer(first + 1);
            iva += c.real(first + 2);
            nIva += c.integer(first + 3);
            sconto += c.real(first + 4);
            nSconto += c.integer(first + 5);
        }
        Money average() const
        {
            if (nPrezzo == 0)
                return Money();
            return AveragePrice(prezzo / double(nPrezzo), nSconto ? sconto / double(nSconto) : 0.0,
                                nIva ? iva / double(nIva) : 0.0);
        }
    };
    struct Loads {
        Sums purchase, sale;
        qint64 regularCount = -1;
        QString regular;
        Money bestPrice = Money::null();
        QString best;
    };
    std::vector<Loads> loads(n);
    // The loads per item and party name: how many, and the cheapest price
    // (loads without a price never count). A great many items are read from
    // the loads alone, fewer from their own rows.
    const bool fromLoads = many;
    // Read from the loads alone, the movements are walked first (SQLite keeps
    // the order of a CROSS JOIN; the server plans its own).
    const QString from = fromLoads ? QStringLiteral("Movimenti m CROSS JOIN SottoMovimenti s "
                                                    "WHERE s.IDMovimento = m.IDMovimento AND")
                                   : QStringLiteral("SottoMovimenti s INNER JOIN Movimenti m "
                                                    "ON m.IDMovimento = s.IDMovimento WHERE");
    const QString suppliersSql = QStringLiteral("SELECT s.IDArticolo, m.CliFor, COUNT(m.IDCliFor), MIN(s.Prezzo) "
                                                "FROM %1 m.Tipo = 0 AND %2 GROUP BY s.IDArticolo, m.CliFor")
                                     .arg(from, QStringLiteral("%1"));
    const auto supplierRow = [&](int pos, const RowCursor& c) {
        Loads& l = loads[size_t(pos)];
        const qint64 count = c.integer(2);
        const Money cheapest = c.money(3);
        const bool cheaper = !cheapest.isNull() && (l.bestPrice.isNull() || cheapest < l.bestPrice);
        // Most rows change neither: their party's name is not even made.
        if (count < l.regularCount && !cheaper)
            return;
        const QString party = c.text(1);
        // The party met most often on the loads; among equals the first by name.
        if (count > l.regularCount || (count == l.regularCount && party < l.regular)) {
            l.regularCount = count;
            l.regular = party;
        }
        if (cheaper) {
            l.bestPrice = cheapest;
            l.best = party;
        }
    };
    ReadAside suppliers(
        s,
        [&](const Session& on) {
            return items.forEachCursorRow(on, suppliersSql, QStringLiteral("s.IDArticolo"), {}, supplierRow, !fromLoads,
                                          &failure);
        },
        fromLoads);
    // Meanwhile the averages, in ranges read at once; the suppliers' read
    // writes only the supplier fields of each item's Loads.
    QString sums;
    for (const char* kind : {"m.Tipo = 0", "m.Tipo <> 0"})
        for (const char* column : {"s.Prezzo", "s.Iva", "s.Sconto"})
            sums += QStringLiteral(", SUM(CASE WHEN %1 THEN %2 END), COUNT(CASE WHEN %1 THEN %2 END)")
                        .arg(QLatin1String(kind), QLatin1String(column));
    const bool averaged = forEachCursorRowByType(items, s,
                     QStringLiteral("SELECT s.IDArticolo%1 FROM SottoMovimenti s "
                                    "INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
                                    "WHERE (m.Tipo = 0 OR m.Tipo = 1 OR m.Tipo = 3) AND %2 GROUP BY s.IDArticolo")
                         .arg(sums, QStringLiteral("%1")),
                     [&](int pos, const RowCursor& c) {
                         loads[size_t(pos)].purchase.add(c, 1);
                         loads[size_t(pos)].sale.add(c, 7);
                     }, &failure);
    // Every read is waited for before any fails the whole: they write into data of this frame.
    const bool supplied = suppliers.wait();
    const bool read = own.wait();
    if (!averaged || !supplied || !read)
        return failure.first();
    for (size_t i = 0; i < n; ++i) {
        if (!rows[i])
            continue;
        PriceRow& r = *rows[i];
        r.avgPurchase = loads[i].purchase.average();
        r.avgSelling = loads[i].sale.average();
        if (!ownSupplier[i])
            r.regularSupplier = loads[i].regular;
        r.bestSupplier = loads[i].best;
    }
    return found(std::move(rows));
}

// ---- item history ----

void Valuate(const Money& p, double q, std::optional<double> s, std::optional<double> v, bool priceIncludesTax,
             Money* net, Money* gross)
{
    const Money amount = MultiplyCurrency(p, q);
    const Money discounted = amount - MultiplyCurrency(amount, s.value_or(0.0));
    if (priceIncludesTax && v) {
        *gross = discounted;
        *net = DivideCurrency(discounted, 1 + *v);
    } else {
        *net = discounted;
        *gross = discounted + MultiplyCurrency(discounted, v.value_or(0.0));
    }
}

Fetched<HistoryData> CollectHistory(const Session& s, const JobItems& items, const HistoryOptions& options)
{
    ReadFailure failure;
    const size_t n = size_t(items.size());
    struct Item {
        bool found = false;
        HistoryItem out;
        std::optional<double> giacInit;
        Money prezzo = Money::null();
        std::optional<double> iva, sconto;
        bool incIva = false;
    };
    std::vector<Item> item(n);
    if (!items.forEachRow(s,
                     QStringLiteral("SELECT a.IDArticolo, a.Descrizione, u.Sigla, a.GiacInit, a.Prezzo, a.Iva, "
                                    "a.Sconto, a.IncIva FROM Articoli a LEFT JOIN UnMis u ON u.IDUM = a.IDUM WHERE %1"),
                     QStringLiteral("a.IDArticolo"), {}, [&](int pos, Command& c) {
                         Item& it = item[size_t(pos)];
                         it.found = true;
                         it.out.description = c.textValue(2);
                         it.out.unit = text(c, 3);
                         it.giacInit = real(c, 4);
                         it.prezzo = c.moneyValue(5);
                         it.iva = real(c, 6);
                         it.sconto = real(c, 7);
                         it.incIva = flag(c, 8).value_or(false);
                     }, true, &failure))
        return failure.first();

    // Sales with a receipt have no party: the party is joined outer, so they are listed too.
    QString tipo;
    switch (options.tipo) {
    case 1: tipo = QStringLiteral("m.Tipo = 0"); break;
    case 2: tipo = QStringLiteral("(m.Tipo = 1 OR m.Tipo = 3)"); break;
    case 3: tipo = QStringLiteral("m.Tipo = 2"); break;
    default: tipo = QStringLiteral("m.Tipo >= 0"); break;
    }
    std::vector<std::vector<HistoryRow>> lines(n);
    if (!items.forEachRow(s,
                     QStringLiteral("SELECT s.IDArticolo, m.Data, m.Tipo, c.RagSoc, c.CliFor, s.Qt, s.Prezzo, s.Iva, "
                                    "s.Sconto FROM (Movimenti m INNER JOIN SottoMovimenti s ON "
                                    "s.IDMovimento = m.IDMovimento) LEFT JOIN CliFor c ON c.IDCliFor = m.IDCliFor "
                                    "WHERE m.Data BETWEEN ? AND ? AND %2 AND %1 "
                                    "ORDER BY s.IDArticolo, m.Data, s.IDSottoMovimento").arg(QStringLiteral("%1"), tipo),
                     QStringLiteral("s.IDArticolo"), {options.from, options.to}, [&](int pos, Command& c) {
                         HistoryRow r;
                         r.data = c.dateValue(2);
                         r.tipo = c.intValue(3).value_or(0);
                         r.party = c.textValue(4);
                         r.customer = flag(c, 5);
                         r.qt = real(c, 6);
                         r.prezzo = c.moneyValue(7);
                         r.iva = real(c, 8);
                         r.sconto = real(c, 9);
                         lines[size_t(pos)].push_back(std::move(r));
                     }, true, &failure))
        return failure.first();

    // Opening figures count what moved before the period's first instant, so
    // a movement of its first day is counted once: in the period.
    std::vector<Summary> start(n), end(n);
    if (!forEachRowByType(items, s,
                     QStringLiteral("SELECT s.IDArticolo, s.Prezzo, s.Iva, s.Sconto, "
                                    "SUM(CASE WHEN m.Data < ? AND (m.Tipo = 0 OR m.Tipo = 2) THEN s.Qt END), "
                                    "SUM(CASE WHEN m.Data < ? AND (m.Tipo = 1 OR m.Tipo = 3) THEN s.Qt END), "
                                    "SUM(CASE WHEN m.Tipo = 0 OR m.Tipo = 2 THEN s.Qt END), "
                                    "SUM(CASE WHEN m.Tipo = 1 OR m.Tipo = 3 THEN s.Qt END) "
                                    "FROM SottoMovimenti s INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
                                    "WHERE m.Data <= ? AND %1 GROUP BY s.IDArticolo, s.Prezzo, s.Iva, s.Sconto"),
                     {options.from, options.from, options.to},
                     [&](int pos, Command& c) {
                         SummaryGroup g;
                         g.prezzo = c.moneyValue(2);
                         if (g.prezzo.isNull())
                             return;   // a row without a price counts in no figure
                         g.iva = real(c, 3);
                         g.sconto = real(c, 4);
                         addToSummary(start[size_t(pos)], g, real(c, 5), real(c, 6));
                         addToSummary(end[size_t(pos)], g, real(c, 7), real(c, 8));
                     }, &failure))
        return failure.first();

    HistoryData out;
    for (size_t i = 0; i < n; ++i) {
        Item& it = item[i];
        const std::vector<HistoryRow>& rows = lines[i];
        // An item without rows shows its summary on one page when it has an initial stock.
        const bool summaryOnly = rows.empty() && it.found && it.giacInit && *it.giacInit != 0;
        if (rows.empty() && !summaryOnly)
            continue;
        Summary opening;
        if (it.giacInit) {
            opening.stock = *it.giacInit;
            if (!it.prezzo.isNull()) {
                Money net, gross;
                Valuate(it.prezzo, *it.giacInit, it.sconto, it.iva, it.incIva, &net, &gross);
                opening.net -= net;
                opening.gross -= gross;
            }
        }
        it.out.start = opening;
        it.out.start.stock += start[i].stock;
        it.out.start.net += start[i].net;
        it.out.start.gross += start[i].gross;
        it.out.end = opening;
        it.out.end.stock += end[i].stock;
        it.out.end.net += end[i].net;
        it.out.end.gross += end[i].gross;
        const int index = int(out.items.size());
        out.items.push_back(std::move(it.out));
        const int tabs = std::max<int>(1, int((rows.size() + kHistoryLines - 1) / kHistoryLines));
        for (int t = 0; t < tabs; ++t) {
            HistoryPage page;
            page.item = index;
            page.tab = t + 1;
            page.tabs = tabs;
            const size_t first = size_t(t) * kHistoryLines;
            page.rows.assign(rows.begin() + std::ptrdiff_t(std::min(first, rows.size())),
                             rows.begin() + std::ptrdiff_t(std::min(first + kHistoryLines, rows.size())));
            out.pages.push_back(std::move(page));
        }
    }
    return out;
}
}
