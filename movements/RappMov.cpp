#include "RappMov.h"
#include "RowCursor.h"
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace movimenti {

double RappMov::qtyChange() const
{
    double q = 0;
    for (const RappRow& r : rows)
        q += r.qtyEnd - r.qtyStart;
    return q;
}

Money RappMov::valueChange() const
{
    Money v;
    for (const RappRow& r : rows)
        v += r.valueEnd - r.valueStart;
    return v;
}

DateTime RappStartBound(const DateTime& start)
{
    // Dates are stored to the second: "up to the second before" is "before".
    return DateTime::fromDate(start.date()).addDays(-1.0 / 86400.0);
}

DateTime RappEndBound(const DateTime& end)
{
    return DateTime::fromDate(end.date(), QTime(23, 59, 59));
}

namespace {
const QString kUnitless = QStringLiteral("X.");

// Quantity and balance of one group at one moment.
struct Position {
    double qty = 0;
    Money balance;
};
using Positions = std::unordered_map<int, Position>;

// Price x quantity, less the discount, plus the VAT: each step on the running value.
Money rowValue(const Money& price, double qty, const std::optional<double>& sconto, const std::optional<double>& iva)
{
    Money r = MultiplyCurrency(price, qty);
    r -= MultiplyCurrency(r, sconto.value_or(0));
    r += MultiplyCurrency(r, iva.value_or(0));
    return r;
}

// The item column of a grouping by items (none by party).
QString itemColumn(int group)
{
    switch (group) {
    case ByProduct: return QStringLiteral("IDArticolo");
    case ByWard: return QStringLiteral("IDReparto");
    case ByRack: return QStringLiteral("IDScaffale");
    case ByParty: return QString();
    default: return QStringLiteral("IDCategoria");
    }
}

// The quantities moved in (loads and returns) and out (sales) of one price,
// VAT rate and discount: [0] up to the start bound, [1] up to the end bound.
struct Moved {
    double in[2] = {0, 0};
    double out[2] = {0, 0};
};
// Adds a group's rows of one price, VAT rate and discount, summed, to its
// quantity and balance at both bounds: loads and returns add their quantity
// and take their value from the balance, sales the other way round.
void addValued(Positions (&out)[2], int g, const Money& price, const std::optional<double>& iva,
               const std::optional<double>& sconto, const Moved& m)
{
    // Most rows lie before the period: both bounds then share their values;
    // nothing moved is worth nothing.
    const auto worth = [&](double qty) { return qty == 0 ? Money::fromUnits(0) : rowValue(price, qty, sconto, iva); };
    const Money in0 = worth(m.in[0]), out0 = worth(m.out[0]);
    const Money in1 = m.in[1] == m.in[0] ? in0 : worth(m.in[1]);
    const Money out1 = m.out[1] == m.out[0] ? out0 : worth(m.out[1]);
    const Money worthIn[2] = {in0, in1}, worthOut[2] = {out0, out1};
    for (int b = 0; b < 2; ++b) {
        Position& p = out[b][g];
        p.qty += m.in[b] - m.out[b];
        p.balance += worthOut[b] - worthIn[b];
    }
}

// A group's rows of one price, VAT rate and discount, summed before they are
// valued once.
struct Combination {
    int group;
    std::int64_t price;
    bool ivaNull;
    double iva;
    bool scontoNull;
    double sconto;
    auto tie() const { return std::tie(group, price, ivaNull, iva, scontoNull, sconto); }
    bool operator<(const Combination& o) const { return tie() < o.tie(); }
};

// Every group's quantity and balance at both bounds, for the groupings by
// items. One pass over the rows up to the end, by item (in the order of the
// rows' value index, so the database sorts nothing); the groups then sum
// their items' rows here. What a statement that failed met, if one did.
using Failure = std::optional<DbError>;
Failure movementPositions(const Session& s, int group, const DateTime& startBound, const DateTime& endBound,
                       const std::unordered_map<int, int>& itemGroup, Positions (&out)[2])
{
    const QString key = QStringLiteral("SottoMovimenti.IDArticolo");
    const auto sql = [&](bool narrowIndex) {
        const QString in = QStringLiteral("(Movimenti.Tipo = 0 OR Movimenti.Tipo = 2)");
        const QString sold = QStringLiteral("(Movimenti.Tipo = 1 OR Movimenti.Tipo = 3)");
        return QStringLiteral("SELECT %1, "
                              "SUM(CASE WHEN Movimenti.Data <= ? AND %2 THEN SottoMovimenti.Qt END), "
                              "SUM(CASE WHEN Movimenti.Data <= ? AND %3 THEN SottoMovimenti.Qt END), "
                              "SUM(CASE WHEN %2 THEN SottoMovimenti.Qt END), "
                              "SUM(CASE WHEN %3 THEN SottoMovimenti.Qt END), "
                              "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto "
                              "FROM SottoMovimenti INNER JOIN Movimenti%4 ON Movimenti.IDMovimento = "
                              "SottoMovimenti.IDMovimento WHERE Movimenti.Data <= ? "
                              "GROUP BY %1, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto")
            .arg(key, in, sold,
                 narrowIndex ? QStringLiteral(" INDEXED BY IX_Movimenti_IDMovimento_Data_Tipo") : QString());
    };
    const SqlParams params{startBound, startBound, endBound};
    Command c(s);
    // SQLite reads each movement's date and type from the narrow index
    // rather than from its long row (a database without that index reads the
    // row).
    const bool narrow = s.dialect() == Dialect::SQLite;
    // The period decides how many rows the statement reads: planned for it each time.
    if (!(narrow && c.open(PlannedPerRun(sql(true)), params)) && !c.open(PlannedPerRun(sql(false)), params))
        return c.error();
    // By product each result row is one group's combination already.
    const bool sumHere = group != ByProduct;
    std::map<Combination, Moved> combinations;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        const std::optional<int> id = c.intValue(1);
        const Money price = c.moneyValue(6);
        if (!id || price.isNull())
            continue;
        const auto it = itemGroup.find(*id);
        if (it == itemGroup.end())
            continue;   // an item that no longer exists, or in no group
        const int g = it->second;
        const std::optional<double> iva = c.doubleValue(7);
        const std::optional<double> sconto = c.doubleValue(8);
        Moved read;
        read.in[0] = c.doubleValue(2).value_or(0);
        read.out[0] = c.doubleValue(3).value_or(0);
        read.in[1] = c.doubleValue(4).value_or(0);
        read.out[1] = c.doubleValue(5).value_or(0);
        if (!sumHere) {
            addValued(out, g, price, iva, sconto, read);
            continue;
        }
        Moved& m = combinations[{g, price.units(), !iva, iva.value_or(0), !sconto, sconto.value_or(0)}];
        for (int b = 0; b < 2; ++b) {
            m.in[b] += read.in[b];
            m.out[b] += read.out[b];
        }
    }
    if (c.failed())
        return c.error();
    for (const auto& [k, m] : combinations)
        addValued(out, k.group, Money::fromUnits(k.price), k.ivaNull ? std::nullopt : std::optional<double>(k.iva),
                  k.scontoNull ? std::nullopt : std::optional<double>(k.sconto), m);
    return std::nullopt;
}

// The same by party. The rows themselves come walked by party (SQLite
// through the movements' party index, the server sorts them) and each
// party's are summed here by price, VAT and discount as they arrive, then
// valued. Grouped by all four in the database they went through a sort of
// every row (SQLite) or a hash spilled to disk (the server), and the groups,
// half as many as the rows, through the driver one by one: over twice the
// work. Valued by the database in exact units per party, the server spent
// more on the arithmetic than it saved.
Failure partyPositions(const Session& s, const DateTime& startBound, const DateTime& endBound, Positions (&out)[2])
{
    const QString sql = PlannedPerRun(QStringLiteral(
        "SELECT Movimenti.IDCliFor, CASE WHEN Movimenti.Data <= ? THEN 1 ELSE 0 END, Movimenti.Tipo, "
        "SottoMovimenti.Qt, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto "
        "FROM Movimenti INNER JOIN SottoMovimenti ON SottoMovimenti.IDMovimento = Movimenti.IDMovimento "
        "WHERE Movimenti.Data <= ? AND Movimenti.IDCliFor IS NOT NULL AND SottoMovimenti.Prezzo IS NOT NULL "
        "ORDER BY Movimenti.IDCliFor"));
    const Fetched<std::unique_ptr<RowCursor>> opened = OpenRowCursor(s, sql, {startBound, endBound}, CursorKind::Stream);
    if (opened.failed())
        return opened.error();
    RowCursor* c = opened->get();
    // One party's combinations: a price as the database holds it (rows of
    // two prices are never summed together), a rate's NULL apart from 0.
    using Key = std::tuple<double, bool, double, bool, double>;
    struct Summed {
        Money price;
        Moved moved;
    };
    std::map<Key, Summed> party;
    int current = 0;
    const auto flush = [&] {
        for (const auto& [k, m] : party)
            addValued(out, current, m.price, std::get<1>(k) ? std::nullopt : std::optional<double>(std::get<2>(k)),
                      std::get<3>(k) ? std::nullopt : std::optional<double>(std::get<4>(k)), m.moved);
        party.clear();
    };
    // -0 and 0 are one value, as in a GROUP BY.
    const auto real = [&c](int column) { return c->isNull(column) ? 0.0 : c->real(column) + 0.0; };
    while (c->next()) {
        const int id = int(c->integer(0));
        if (id != current)
            flush();
        current = id;
        // Rows of no known movement type, or no quantity, add to no sum.
        if (c->isNull(2) || c->isNull(3))
            continue;
        const qint64 tipo = c->integer(2);
        const bool in = tipo == 0 || tipo == 2;
        if (!in && tipo != 1 && tipo != 3)
            continue;
        const auto [at, added] = party.try_emplace({real(4), c->isNull(5), real(5), c->isNull(6), real(6)});
        if (added)
            at->second.price = c->money(4);
        const double qt = c->real(3);
        double* sums = in ? at->second.moved.in : at->second.moved.out;
        if (c->integer(1) != 0)
            sums[0] += qt;
        sums[1] += qt;
    }
    if (c->failed())
        return c->error();
    flush();
    return std::nullopt;
}

// The initial stock of every group and its value, summed over the group's
// items, each valued as its own price less its discount, plus VAT unless the
// price includes it; and the group of every item.
Failure openingPositions(const Session& s, int group, Positions& out, std::unordered_map<int, int>& itemGroup)
{
    const QString column = itemColumn(group);
    if (column.isEmpty())
        return std::nullopt;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo, %1, GiacInit, Prezzo, Sconto, Iva, IncIva FROM Articoli").arg(column)))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        const std::optional<int> item = c.intValue(1);
        const std::optional<int> id = c.intValue(2);
        if (!item || !id)
            continue;
        itemGroup[*item] = *id;
        const double qty = c.doubleValue(3).value_or(0);
        Position& p = out[*id];
        p.qty += qty;
        const Money price = c.moneyValue(4);
        if (price.isNull())
            continue;
        // A price that already includes VAT gets none added.
        const bool incIva = c.intValue(7).value_or(0) != 0;
        p.balance -= rowValue(price, qty, c.doubleValue(5), incIva ? std::nullopt : c.doubleValue(6));
    }
    if (c.failed())
        return c.error();
    return std::nullopt;
}

// The members of the grouping: key, name and unit text.
Failure groupList(const Session& s, int group, std::vector<RappRow>& rows)
{
    QString sql;
    bool named = false;   // products and parties without a name are left out
    switch (group) {
    case ByProduct:
        sql = QStringLiteral("SELECT Articoli.IDArticolo, Articoli.Descrizione, UnMis.Sigla FROM Articoli "
                             "LEFT JOIN UnMis ON UnMis.IDUM = Articoli.IDUM WHERE EXISTS (SELECT 1 FROM "
                             "SottoMovimenti WHERE SottoMovimenti.IDArticolo = Articoli.IDArticolo)");
        named = true;
        break;
    case ByParty:
        sql = QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE EXISTS (SELECT 1 FROM Movimenti "
                             "WHERE Movimenti.IDCliFor = CliFor.IDCliFor)");
        named = true;
        break;
    case ByWard: sql = QStringLiteral("SELECT IDReparto, Reparto FROM Reparti WHERE IDReparto > 0"); break;
    case ByRack: sql = QStringLiteral("SELECT IDScaffale, Scaffale FROM Scaffali WHERE IDScaffale > 0"); break;
    default: sql = QStringLiteral("SELECT IDCategoria, Categoria FROM Categorie WHERE IDCategoria > 0"); break;
    }
    Command c(s);
    if (!c.open(sql))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        RappRow r;
        r.id = c.intValue(1).value_or(0);
        r.name = c.textValue(2).value_or(QString());
        if (named && r.name.isEmpty())
            continue;
        r.unit = kUnitless;
        if (group == ByProduct) {
            const QString sigla = c.textValue(3).value_or(QString());
            if (!sigla.isEmpty())
                r.unit = sigla;
        }
        rows.push_back(std::move(r));
    }
    if (c.failed())
        return c.error();
    std::stable_sort(rows.begin(), rows.end(), [](const RappRow& a, const RappRow& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return std::nullopt;
}
}

Fetched<RappMov> ComputeRappMov(const Session& s, const RappOptions& options)
{
    RappMov report;
    report.options = options;
    if (const Failure failed = groupList(s, options.group, report.rows))
        return *failed;
    if (report.rows.empty())
        return report;
    Positions opening, moved[2];
    std::unordered_map<int, int> itemGroup;
    const DateTime startBound = RappStartBound(options.start), endBound = RappEndBound(options.end);
    if (const Failure failed = openingPositions(s, options.group, opening, itemGroup))
        return *failed;
    if (const Failure failed = options.group == ByParty
            ? partyPositions(s, startBound, endBound, moved)
            : movementPositions(s, options.group, startBound, endBound, itemGroup, moved))
        return *failed;
    const auto find = [](const Positions& p, int id) {
        const auto it = p.find(id);
        return it == p.end() ? Position{} : it->second;
    };
    for (RappRow& r : report.rows) {
        const Position o = find(opening, r.id), a = find(moved[0], r.id), b = find(moved[1], r.id);
        r.qtyStart = o.qty + a.qty;
        r.valueStart = o.balance + a.balance;
        r.qtyEnd = o.qty + b.qty;
        r.valueEnd = o.balance + b.balance;
    }
    return report;
}

}
