/*
 * Fills, in one transaction, the columns a schema upgrade added, using data already in the
 * database. MigrateData first moves three old item text columns into their lookup tables through
 * moveLookup. It then builds per-item hashes in memory: movement sums by type and open-order sums
 * (both through sums), unit symbols and last movement dates. Each item's stored totals are written
 * from these, and then each movement's party name and amounts from its rows. Progress goes to the
 * caller's Progress or to a silent one, with positions rising from 1 to 100. A failed single write
 * leaves its figures out rather than stopping the run.
 */
#include "Migration.h"
#include <QtCore/QHash>
#include <cmath>

namespace migration {
namespace {

// Used when the caller passes no Progress, so every report call can go through one reference
// without a null check.
Progress g_silent;

// One old text column of Articoli and the lookup table its distinct values move into.
struct Lookup {
    const char* column;    // old text column of Articoli
    const char* table;     // new lookup table
    const char* key;       // its key, also the new column of Articoli
    const char* name;      // its name column
    bool skipStandard;     // "Standard" was the placeholder category
    // Bar position set once this lookup is finished: 2, 5 and 7 for the three lookups in
    // MigrateData.
    int endPosition;
};

// Moves one old text column into its lookup table; false when something could
// not be carried over (the column then stays).
bool moveLookup(Session& s, const Lookup& l)
{
    // The distinct values are gathered into a list and this command is closed before any insert or
    // update runs, so no write to Articoli happens while its read is still open on the same
    // session.
    Command texts(s);
    if (!texts.open(QStringLiteral("SELECT DISTINCT %1 FROM Articoli").arg(QLatin1String(l.column))))
        return false;
    QStringList values;
    for (bool ok = texts.moveFirst(); ok; ok = texts.moveNext()) {
        // Columns are numbered from 1. Null and empty texts, and "Standard" where skipStandard is
        // set, are not carried over, so those items keep a null key.
        const auto t = texts.textValue(1);
        if (!t || t->isEmpty() || (l.skipStandard && *t == QLatin1String("Standard")))
            continue;
        values << *t;
    }
    texts.close();

    bool all = true;
    Command insert(s), update(s);
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING %3")
                                  .arg(QLatin1String(l.table), QLatin1String(l.name), QLatin1String(l.key));
    const QString updateSql = QStringLiteral("UPDATE Articoli SET %1 = ? WHERE %2 = ?")
                                  .arg(QLatin1String(l.key), QLatin1String(l.column));
    for (const QString& v : values) {
        // RETURNING hands back the generated key of the new lookup row. A failed insert or a
        // missing returned row marks the move incomplete, but the remaining values are still
        // tried.
        if (!insert.open(insertSql, {v}) || !insert.moveFirst()) {
            all = false;
            continue;
        }
        // A null key reads as 0 and counts as a failure. Otherwise every item whose old text
        // equals v gets the key: if "Bevande" is inserted as key 4, all items with that text get
        // key 4 in the new column.
        const int key = insert.intValue(1).value_or(0);
        insert.close();
        if (key <= 0 || !update.execute(updateSql, {key, v}))
            all = false;
    }
    // True only when every insert and every update succeeded; the caller drops the old column only
    // then.
    return all;
}

// Without byType, column 1 is the item and column 2 the amount, summed into the returned hash.
// With byType, column 2 is a type and column 3 the amount, added into byType[type][item], and the
// returned hash stays empty. Rows with a null item (a movement with no rows in the LEFT JOIN) or a
// null type are skipped, a null amount counts as 0, and an open failure gives empty results.
QHash<int, double> sums(Session& s, const QString& sql, QHash<int, QHash<int, double>>* byType = nullptr)
{
    QHash<int, double> out;
    Command c(s);
    if (!c.open(sql))
        return out;
    for (bool ok = c.moveFirst(); ok; ok = c.moveNext()) {
        const auto item = c.intValue(1);
        if (!item)
            continue;
        if (byType) {
            const auto type = c.intValue(2);
            if (type)
                (*byType)[*type][*item] += c.doubleValue(3).value_or(0);
        } else {
            out[*item] += c.doubleValue(2).value_or(0);
        }
    }
    return out;
}

// Rows between two bar steps, so that about `parts` steps are taken. For 1000 rows and 63 parts it
// gives 15; for 40 rows the quotient 0 is raised to 1, so the modulo in the callers is never by
// zero.
int interval(int n, float parts)
{
    const int i = int(float(n) / parts);
    return i < 1 ? 1 : i;
}
}

QStringList MigrateData(Session& s, Progress* progress)
{
    Progress& bar = progress ? *progress : g_silent;
    bar.setPosition(1);
    QStringList kept;

    // Everything in one transaction: quick on the file engine, and a failing
    // statement there leaves the others standing.
    TransactionGuard tx(s);

    // 1-3. Lookups.
    const Lookup lookups[] = {
        {"Categoria", "Categorie", "IDCategoria", "Categoria", true, 2},
        {"Reparto", "Reparti", "IDReparto", "Reparto", false, 5},
        {"Scaffale", "Scaffali", "IDScaffale", "Scaffale", false, 7},
    };
    // The column is dropped only when moveLookup carried every value over. A failed move or a
    // failed drop leaves the column in place and lists it in the returned names.
    for (const auto& l : lookups) {
        if (moveLookup(s, l)) {
            Command drop(s);
            if (!drop.execute(QStringLiteral("ALTER TABLE Articoli DROP COLUMN %1").arg(QLatin1String(l.column))))
                kept << QLatin1String(l.column);
        } else {
            kept << QLatin1String(l.column);
        }
        bar.setPosition(l.endPosition);
    }

    // 4. Loads, unloads and returns per item.
    QHash<int, QHash<int, double>> byType;
    // The sums land only in byType, keyed by movement type and then by item: type 0 gives loads, 2
    // gives returns, and 1 and 3 together give unloads.
    sums(s, QStringLiteral("SELECT SottoMovimenti.IDArticolo, Movimenti.Tipo, SUM(SottoMovimenti.Qt) AS Totale "
                           "FROM Movimenti LEFT JOIN Sottomovimenti ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento "
                           "GROUP BY SottoMovimenti.IDArticolo, Movimenti.Tipo"),
         &byType);
    // Unloads start as the type-1 sums, and each item's type-3 sum is added to them.
    QHash<int, double> unloads = byType.value(1);
    for (auto it = byType.value(3).cbegin(); it != byType.value(3).cend(); ++it)
        unloads[it.key()] += it.value();
    const QHash<int, double> loads = byType.value(0), returns = byType.value(2);
    bar.setPosition(10);

    // 5. Quantities on order.
    const QHash<int, double> onOrder =
        sums(s, QStringLiteral("SELECT SottoOrdini.IDArticolo, SUM(SottoOrdini.Qt) AS Totale "
                               "FROM Ordini LEFT JOIN SottoOrdini ON Ordini.IDOrdine = SottoOrdini.IDOrdine "
                               "WHERE Ordini.Evaso = 0 GROUP BY SottoOrdini.IDArticolo"));
    bar.setPosition(15);

    // 6. Unit symbols.
    QHash<int, QString> units;
    {
        Command c(s);
        // Only positive keys are read. Units with a null symbol are left out, so their items later
        // get a NULL unit.
        if (c.open(QStringLiteral("SELECT IDUM, Sigla FROM UnMis WHERE IDUM > ?"), {0}))
            for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
                if (const auto sigla = c.textValue(2))
                    units.insert(c.intValue(1).value_or(0), *sigla);
    }
    bar.setPosition(17);

    // 7. Items. The newest movement date of every item comes from one query.
    QHash<int, DateTime> lastMov;
    {
        Command c(s);
        // Items that have no valid newest date stay out of lastMov and later get a NULL LastMov.
        if (c.open(QStringLiteral("SELECT SottoMovimenti.IDArticolo, MAX(Movimenti.Data) AS Data "
                                  "FROM Movimenti LEFT JOIN Sottomovimenti ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento "
                                  "GROUP BY SottoMovimenti.IDArticolo")))
            for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
                if (const auto item = c.intValue(1)) {
                    const DateTime d = c.dateValue(2);
                    if (d.isValid())
                        lastMov.insert(*item, d);
                }
    }
    {
        Command items(s), write(s);
        // The key filter keeps every key non-null, which the dereference of intValue(1) below
        // relies on. All rows are read and the cursor is closed before the updates on the same
        // table begin.
        if (items.open(QStringLiteral("SELECT IDArticolo, IDUM, GiacInit, ScortaMin FROM Articoli WHERE IDArticolo > ?"), {0})) {
            struct Row { int id; std::optional<int> um; std::optional<double> giacInit, scortaMin; };
            std::vector<Row> rows;
            for (bool ok = items.moveFirst(); ok; ok = items.moveNext())
                rows.push_back({*items.intValue(1), items.intValue(2), items.doubleValue(3), items.doubleValue(4)});
            items.close();
            // 63 steps carry the bar from position 17 to 80.
            const int every = interval(int(rows.size()), 63.0f);
            const QString sql = QStringLiteral(
                "UPDATE Articoli SET UnMis = ?, Carichi = ?, Scarichi = ?, Resi = ?, Giacenza = ?, "
                "Riordino = ?, Ordinato = ?, LastMov = ? WHERE IDArticolo = ?");
            int n = 0;
            for (const Row& r : rows) {
                const double l = loads.value(r.id), u = unloads.value(r.id), rt = returns.value(r.id);
                // Example: initial stock 10, loads 5, unloads 8 and returns 1 give stock 8. A
                // minimum of 12 then gives a reorder quantity of 4, while a minimum of 5 gives 0,
                // because the result is floored at zero.
                const double stock = rt + l - u + r.giacInit.value_or(0);
                const double reorder = std::max(0.0, r.scortaMin.value_or(0) - stock);
                // A missing unit or an unknown unit key gives an empty symbol, which is written as
                // a typed Text NULL.
                const QString sigla = r.um ? units.value(*r.um) : QString();
                write.execute(sql, {sigla.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(sigla),
                                    l, u, rt, stock, reorder, onOrder.value(r.id),
                                    lastMov.contains(r.id) ? SqlParam(lastMov.value(r.id))
                                                           : SqlParam::null(schema::ColKind::DateTime),
                                    r.id});
                if (++n % every == 0)
                    bar.step();
            }
        }
    }
    bar.setPosition(80);

    // 8. Party names.
    QHash<int, QString> names;
    {
        Command c(s);
        if (c.open(QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > ?"), {0}))
            for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
                if (const auto name = c.textValue(2))
                    names.insert(c.intValue(1).value_or(0), *name);
    }
    bar.setPosition(82);

    // 9. Movements: net, tax and total of their rows.
    struct Totals { Money net, tax; };
    QHash<int, Totals> totals;
    {
        Command c(s);
        // Rows with a null price or quantity add nothing. The discount is applied as a fraction of
        // the amount. Example: price 10.00, quantity 3 and discount 0.1 give net 27.00, and VAT
        // 0.22 then adds 5.94 of tax.
        if (c.open(QStringLiteral("SELECT IDMovimento, Prezzo, Qt, Sconto, Iva FROM SottoMovimenti "
                                  "WHERE IDMovimento > ? ORDER BY IDMovimento"), {0})) {
            for (bool ok = c.moveFirst(); ok; ok = c.moveNext()) {
                const Money price = c.moneyValue(2);
                const auto qt = c.doubleValue(3);
                if (price.isNull() || !qt)
                    continue;
                const Money amount = MultiplyCurrency(price, *qt);
                const auto discount = c.doubleValue(4);
                const Money net = amount - (discount ? MultiplyCurrency(amount, *discount) : Money());
                // Rows whose movement key is null all collect under key 0.
                Totals& t = totals[c.intValue(1).value_or(0)];
                t.net += net;
                if (const auto iva = c.doubleValue(5))
                    t.tax += MultiplyCurrency(net, *iva);
            }
        }
    }
    {
        Command movs(s), write(s);
        if (movs.open(QStringLiteral("SELECT IDMovimento, IDCliFor FROM Movimenti WHERE IDMovimento > ?"), {0})) {
            std::vector<std::pair<int, std::optional<int>>> rows;
            for (bool ok = movs.moveFirst(); ok; ok = movs.moveNext())
                rows.push_back({*movs.intValue(1), movs.intValue(2)});
            movs.close();
            // 18 steps carry the bar from position 82 to 100.
            const int every = interval(int(rows.size()), 18.0f);
            // Zero, negative or invalid amounts are stored as NULL. A movement with no usable rows
            // gets default Totals, so all three of its amounts are NULL.
            auto positive = [](const Money& m) {
                return m.isValid() && m.units() > 0 ? SqlParam(m) : SqlParam::null(schema::ColKind::Currency);
            };
            int n = 0;
            for (const auto& [id, party] : rows) {
                const QString name = party ? names.value(*party) : QString();
                const Totals t = totals.value(id);
                write.execute(QStringLiteral("UPDATE Movimenti SET CliFor = ?, Prezzo = ?, Imposta = ?, Totale = ? "
                                             "WHERE IDMovimento = ?"),
                              {name.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(name),
                               positive(t.net), positive(t.tax), positive(t.net + t.tax), id});
                if (++n % every == 0)
                    bar.step();
            }
        }
    }
    // Commit happens only after every part has run. Individual write failures above were not
    // checked, so they do not prevent it.
    tx.commit();
    bar.setPosition(100);
    return kept;
}

}
