#include "RappMov.h"
#include <algorithm>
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

// The column a grouping's rows are summed by, and whether the movement rows
// are joined to their items for it.
struct GroupColumn {
    QString rows;
    bool joinItems;
};
GroupColumn groupColumn(int group)
{
    switch (group) {
    case ByProduct: return {QStringLiteral("SottoMovimenti.IDArticolo"), false};
    case ByParty: return {QStringLiteral("Movimenti.IDCliFor"), false};
    case ByWard: return {QStringLiteral("Articoli.IDReparto"), true};
    case ByRack: return {QStringLiteral("Articoli.IDScaffale"), true};
    default: return {QStringLiteral("Articoli.IDCategoria"), true};
    }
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

// Every group's quantity and balance from the movements up to a moment, in
// one pass over the rows summed by group, price, VAT and discount: loads and
// returns add their quantity and take their value from the balance, sales
// the other way round.
bool movementPositions(const Session& s, int group, const DateTime& until, Positions& out)
{
    const GroupColumn g = groupColumn(group);
    const QString sql =
        QStringLiteral("SELECT %1, "
                       "SUM(CASE WHEN Movimenti.Tipo = 0 OR Movimenti.Tipo = 2 THEN SottoMovimenti.Qt END), "
                       "SUM(CASE WHEN Movimenti.Tipo = 1 OR Movimenti.Tipo = 3 THEN SottoMovimenti.Qt END), "
                       "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto "
                       "FROM %2 WHERE Movimenti.Data <= ? "
                       "GROUP BY %1, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto")
            .arg(g.rows,
                 g.joinItems ? QStringLiteral("(SottoMovimenti INNER JOIN Movimenti ON Movimenti.IDMovimento = "
                                              "SottoMovimenti.IDMovimento) INNER JOIN Articoli ON "
                                              "Articoli.IDArticolo = SottoMovimenti.IDArticolo")
                             : QStringLiteral("SottoMovimenti INNER JOIN Movimenti ON Movimenti.IDMovimento = "
                                              "SottoMovimenti.IDMovimento"));
    Command c(s);
    if (!c.open(sql, {until}))
        return false;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        const std::optional<int> id = c.intValue(1);
        const Money price = c.moneyValue(4);
        if (!id || price.isNull())
            continue;
        const std::optional<double> iva = c.doubleValue(5);
        const std::optional<double> sconto = c.doubleValue(6);
        Position& p = out[*id];
        if (const std::optional<double> in = c.doubleValue(2)) {
            p.qty += *in;
            p.balance -= rowValue(price, *in, sconto, iva);
        }
        if (const std::optional<double> sold = c.doubleValue(3)) {
            p.qty -= *sold;
            p.balance += rowValue(price, *sold, sconto, iva);
        }
    }
    return true;
}

// The initial stock of every group and its value, summed over the group's
// items, each valued as its own price less its discount, plus VAT unless the
// price includes it.
bool openingPositions(const Session& s, int group, Positions& out)
{
    const QString column = itemColumn(group);
    if (column.isEmpty())
        return true;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT %1, GiacInit, Prezzo, Sconto, Iva, IncIva FROM Articoli").arg(column)))
        return false;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        const std::optional<int> id = c.intValue(1);
        if (!id)
            continue;
        const double qty = c.doubleValue(2).value_or(0);
        Position& p = out[*id];
        p.qty += qty;
        const Money price = c.moneyValue(3);
        if (price.isNull())
            continue;
        Money v = MultiplyCurrency(price, qty);
        if (const std::optional<double> sconto = c.doubleValue(4))
            v -= MultiplyCurrency(v, *sconto);
        const std::optional<double> iva = c.doubleValue(5);
        if (iva && c.intValue(6).value_or(0) == 0)
            v += MultiplyCurrency(v, *iva);
        p.balance -= v;
    }
    return true;
}

// The members of the grouping: key, name and unit text.
bool groupList(const Session& s, int group, std::vector<RappRow>& rows)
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
        return false;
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
    std::stable_sort(rows.begin(), rows.end(), [](const RappRow& a, const RappRow& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return true;
}
}

std::optional<RappMov> ComputeRappMov(const Session& s, const RappOptions& options)
{
    RappMov report;
    report.options = options;
    Positions opening, atStart, atEnd;
    if (!groupList(s, options.group, report.rows))
        return std::nullopt;
    if (report.rows.empty())
        return report;
    if (!openingPositions(s, options.group, opening)
        || !movementPositions(s, options.group, RappStartBound(options.start), atStart)
        || !movementPositions(s, options.group, RappEndBound(options.end), atEnd))
        return std::nullopt;
    const auto find = [](const Positions& p, int id) {
        const auto it = p.find(id);
        return it == p.end() ? Position{} : it->second;
    };
    for (RappRow& r : report.rows) {
        const Position o = find(opening, r.id), a = find(atStart, r.id), b = find(atEnd, r.id);
        r.qtyStart = o.qty + a.qty;
        r.valueStart = o.balance + a.balance;
        r.qtyEnd = o.qty + b.qty;
        r.valueEnd = o.balance + b.balance;
    }
    return report;
}

}
