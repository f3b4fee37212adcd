#include "OrdineStore.h"
#include "DocumentNumber.h"
#include "Format.h"
#include "ReadAgain.h"
#include "DocumentFlows.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtCore/QSet>
#include <algorithm>
#include <map>

namespace ordini {
namespace {
bool pg(const Session& s) { return s.dialect() == Dialect::PostgreSQL; }

SqlParam decimalsOrNull(int v) { return v >= 0 ? SqlParam(v) : SqlParam::null(schema::ColKind::SmallInt); }

// Inserts one record and gives the key the database made for it, or 0.
int insertReturningKey(const Session& s, const QString& insertSql, const char* key, const SqlParams& params)
{
    Command c(s);
    if (pg(s)) {
        if (!c.open(insertSql + QStringLiteral(" RETURNING ") + QLatin1String(key), params) || !c.moveFirst())
            return 0;
        return c.intValue(1).value_or(0);
    }
    if (!c.execute(insertSql, params))
        return 0;
    Command last(s);
    if (!last.open(QStringLiteral("SELECT last_insert_rowid()")) || !last.moveFirst())
        return 0;
    return last.intValue(1).value_or(0);
}

const QString kProductColumns =
    QStringLiteral("IDArticolo, Matricola, Descrizione, CodBarre, IDUM, Prezzo, Iva, Foto");

Product productFrom(const Command& c)
{
    Product p;
    p.id = c.intValue(1).value_or(0);
    p.matricola = c.textValue(2);
    p.descrizione = c.textValue(3).value_or(QString());
    p.codBarre = c.textValue(4);
    p.idUM = c.intValue(5);
    p.prezzo = c.moneyValue(6);
    p.iva = c.doubleValue(7);
    p.foto = c.bytesValue(8).value_or(QByteArray());
    return p;
}

Fetched<std::optional<Product>> productRead(const Session& s, const QString& sql, const SqlParams& params)
{
    Command c(s);
    return FirstRow<Product>(c, c.open(sql, params), productFrom);
}

Fetched<std::optional<Product>> firstProduct(const Session& s, const QString& where, const SqlParams& params)
{
    const QString sql = QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > 0 AND %2 ORDER BY %3, IDArticolo LIMIT 1")
                            .arg(kProductColumns, where, OrderNoCase(s, "Descrizione"));
    return productRead(s, sql, params);
}

const QString kRowColumns = QStringLiteral(
    "r.IDSottoOrdine, r.IDOrdine, r.IDArticolo, r.IDUM, r.Qt, r.Prezzo, r.Iva, r.Notes, a.IDArticolo, a.Descrizione, u.Sigla");

OrdRow rowFrom(const Command& c)
{
    return docstore::RowFrom(c, &OrdRow::idOrdine);
}


void addUnique(std::vector<int>& list, int id)
{
    if (id > 0 && std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

QString failure(int stringId, const DbError& why) { return why.text(LoadString(stringId)); }

// The orders numbered together: the customers' or the suppliers'.
docnumber::Kind numberingKind(bool customers)
{
    return {QStringLiteral("Ordini"), docstore::PartyKindCondition(customers), {}, 20 + (customers ? 1 : 0)};
}
}

// ---- lists ----

Fetched<std::optional<QString>> PartyCode(const Session& s, int idCliFor, bool hold)
{
    const Fetched<std::optional<docstore::PartyMatch>> p = docstore::ReadParty(s, idCliFor, hold);
    if (p.failed())
        return p.error();
    return *p ? std::optional<QString>((*p)->codice) : std::optional<QString>();
}

// ---- products ----

Fetched<std::optional<Product>> ReadProduct(const Session& s, int idArticolo)
{
    if (idArticolo <= 0)
        return std::optional<Product>();
    return productRead(s, QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(kProductColumns),
                       {idArticolo});
}

Fetched<std::optional<Product>> FindProductByCode(const Session& s, const QString& prefix)
{
    if (prefix.isEmpty())
        return std::optional<Product>();
    return firstProduct(s, LikeNoCase(s, "Matricola"), {LikePrefixPattern(prefix, false)});
}

Fetched<std::optional<Product>> FindProductByBarcode(const Session& s, const QString& text, bool exact)
{
    if (text.isEmpty())
        return std::optional<Product>();
    if (exact)
        return firstProduct(s, EqualsNoCase(s, "CodBarre"), {text});
    return firstProduct(s, LikeNoCase(s, "CodBarre"), {LikePrefixPattern(text, false)});
}

// ---- rows ----

Fetched<std::vector<OrdRow>> ReadRows(const Session& s, const std::vector<int>& ids)
{
    return docstore::ReadRows<OrdRow>(s, kRows, kRowColumns, ids, rowFrom);
}

Fetched<std::optional<OrdRow>> ReadRow(const Session& s, int id)
{
    return docstore::ReadRow<OrdRow>(s, kRows, kRowColumns, id, rowFrom);
}

Fetched<std::vector<int>> RowIdsOfOrder(const Session& s, int idOrdine)
{
    return docstore::RowKeysOf(s, kRows, idOrdine);
}

namespace {
// The row's item held for its write; false (itemGone set for one another
// user deleted) when it cannot be.
bool holdItem(const Session& s, int idArticolo, bool* itemGone)
{
    const Fetched<bool> held = docstore::HoldItem(s, idArticolo);
    if (itemGone)
        *itemGone = held.ok() && !*held;
    return held.ok() && *held;
}
}

int InsertRow(const Session& s, const OrdRow& row, bool* itemGone)
{
    int id = 0;
    RunStep(s, [&] {
        if (!holdItem(s, row.idArticolo, itemGone))
            return false;
        id = insertReturningKey(s, QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva, Notes) "
                                                  "VALUES (0, ?, ?, ?, ?, ?, ?)"),
                                "IDSottoOrdine",
                                {KeyOrNull(row.idArticolo), KeyOrNull(row.idUM), RealOrNull(row.qt),
                                 MoneyOrNull(row.prezzo), RealOrNull(row.iva), TextOrNull(row.notes, 100)});
        return id > 0;
    }) || (id = 0);
    return id;
}

bool UpdateRow(const Session& s, const OrdRow& row, bool* itemGone)
{
    return RunStep(s, [&] {
        if (!holdItem(s, row.idArticolo, itemGone))
            return false;
        Command c(s);
        return c.execute(QStringLiteral("UPDATE SottoOrdini SET IDArticolo = ?, IDUM = ?, Qt = ?, Prezzo = ?, Iva = ?, "
                                        "Notes = ? WHERE IDSottoOrdine = ?"),
                         {KeyOrNull(row.idArticolo), KeyOrNull(row.idUM), RealOrNull(row.qt), MoneyOrNull(row.prezzo),
                          RealOrNull(row.iva), TextOrNull(row.notes, 100), row.id})
            && c.rowsAffected() == 1;
    });
}

bool DeleteRow(const Session& s, int id)
{
    Command c(s);
    return c.execute(QStringLiteral("DELETE FROM SottoOrdini WHERE IDSottoOrdine = ?"), {id});
}

// ---- stock ----

namespace {
// The stock a movement type adds: loads and returns add, sales of both kinds
// take away, anything else leaves it.
const char* const kSignedQuantity =
    "CASE WHEN m.Tipo = 0 OR m.Tipo = 2 THEN s.Qt WHEN m.Tipo = 1 OR m.Tipo = 3 THEN -s.Qt ELSE 0 END";
}

namespace {
// The reads stop at the first that fails: the figures are then unknown, not
// 0, and the failure it met is the one told.
Fetched<StockInfo> stockInfo(const Session& s, int idArticolo)
{
    StockInfo info;
    Command item(s);
    if (!item.open(QStringLiteral("SELECT a.ScortaMin, a.GiacInit, u.Sigla FROM Articoli a "
                                  "LEFT JOIN UnMis u ON u.IDUM = a.IDUM WHERE a.IDArticolo = ?"),
                   {idArticolo}))
        return item.error();
    if (item.moveFirst()) {
        info.minimum = item.doubleValue(1).value_or(0);
        info.stock = item.doubleValue(2).value_or(0);
        info.unit = item.textValue(3).value_or(QString());
    } else if (item.failed()) {
        return item.error();
    }
    Command moved(s);
    if (!moved.open(QStringLiteral("SELECT SUM(%1) FROM SottoMovimenti s INNER JOIN Movimenti m "
                                   "ON m.IDMovimento = s.IDMovimento WHERE s.IDArticolo = ?")
                        .arg(QLatin1String(kSignedQuantity)),
                    {idArticolo}))
        return moved.error();
    if (moved.moveFirst())
        info.stock += moved.doubleValue(1).value_or(0);
    else if (moved.failed())
        return moved.error();
    Command ordered(s);
    if (!ordered.open(QStringLiteral("SELECT SUM(r.Qt) FROM SottoOrdini r INNER JOIN Ordini o "
                                     "ON o.IDOrdine = r.IDOrdine "
                                     "WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0"),
                      {idArticolo}))
        return ordered.error();
    if (ordered.moveFirst())
        info.onOrder = ordered.doubleValue(1).value_or(0);
    else if (ordered.failed())
        return ordered.error();
    // The supplier of the latest load, and of the cheapest priced load.
    Command last(s);
    if (!last.open(QStringLiteral("SELECT m.IDCliFor, m.Data, c.RagSoc FROM Movimenti m INNER JOIN SottoMovimenti s "
                                  "ON s.IDMovimento = m.IDMovimento LEFT JOIN CliFor c ON c.IDCliFor = m.IDCliFor "
                                  "WHERE s.IDArticolo = ? AND m.Tipo = 0 ORDER BY m.Data DESC, m.IDCliFor DESC LIMIT 1"),
                   {idArticolo}))
        return last.error();
    if (last.moveFirst()) {
        info.lastLoad = true;
        info.lastDate = last.dateValue(2);
        if (last.intValue(1).value_or(0) >= 1)
            info.lastSupplier = last.textValue(3).value_or(QString());
    } else if (last.failed()) {
        return last.error();
    }
    Command best(s);
    if (!best.open(QStringLiteral("SELECT m.IDCliFor, s.Prezzo, c.RagSoc FROM Movimenti m INNER JOIN SottoMovimenti s "
                                  "ON s.IDMovimento = m.IDMovimento LEFT JOIN CliFor c ON c.IDCliFor = m.IDCliFor "
                                  "WHERE s.IDArticolo = ? AND m.Tipo = 0 AND s.Prezzo IS NOT NULL "
                                  "ORDER BY s.Prezzo ASC, m.IDCliFor ASC LIMIT 1"),
                   {idArticolo}))
        return best.error();
    if (best.moveFirst()) {
        info.bestLoad = true;
        info.bestPrice = best.moneyValue(2);
        if (best.intValue(1).value_or(0) >= 1)
            info.bestSupplier = best.textValue(3).value_or(QString());
    } else if (best.failed()) {
        return best.error();
    }
    return info;
}
}

Fetched<StockInfo> ReadStockInfo(const Session& s, int idArticolo)
{
    if (idArticolo <= 0)
        return StockInfo();
    // One step for the five reads inside an editor's transaction.
    return RunReads(s, [&] { return stockInfo(s, idArticolo); });
}

Fetched<std::vector<IdText>> UnderStockProducts(const Session& s)
{
    // One statement for every product: its movements and its open orders
    // summed per product, products without either counting 0. An open order
    // to a supplier is stock on its way in, one from a customer stock on its
    // way out: counted the other way, an item already reordered would be
    // listed to be ordered again. The kind is read as the orders list reads
    // it (NULL: a supplier's), so that an order counts as what processing
    // makes of it, a load or a sale. A tolerance keeps sums of fractions that
    // should give 0 from missing the list. SQLite reads every movement row
    // once in table order rather than through the item index, which visits
    // the pages at random (1.4 s against 3.8 s for a million rows).
    const QString sql = QStringLiteral(
        "SELECT a.IDArticolo, a.Descrizione FROM Articoli a "
        "LEFT JOIN (SELECT s.IDArticolo, SUM(%1) AS Mov FROM SottoMovimenti s%3 INNER JOIN Movimenti m "
        "ON m.IDMovimento = s.IDMovimento GROUP BY s.IDArticolo) mv ON mv.IDArticolo = a.IDArticolo "
        "LEFT JOIN (SELECT r.IDArticolo, SUM(CASE WHEN o.CliFor <> 0 THEN -r.Qt ELSE r.Qt END) AS Ord "
        "FROM SottoOrdini r INNER JOIN Ordini o ON o.IDOrdine = r.IDOrdine WHERE COALESCE(o.Evaso, 0) = 0 "
        "GROUP BY r.IDArticolo) od ON od.IDArticolo = a.IDArticolo "
        "WHERE a.IDArticolo > 0 AND COALESCE(a.GiacInit, 0) + COALESCE(mv.Mov, 0) + COALESCE(od.Ord, 0) "
        "- COALESCE(a.ScortaMin, 0) < 0.000001 ORDER BY %2, a.IDArticolo")
                            .arg(QLatin1String(kSignedQuantity), OrderNoCase(s, "a.Descrizione"),
                                 pg(s) ? QString() : QStringLiteral(" NOT INDEXED"));
    return docstore::LoadList(s, sql);
}

// ---- the editor's opening ----

Fetched<EditorStart> ReadEditorStart(const Session& s, bool customers, int idCliFor, int idArticolo,
                                     const std::vector<int>& rowIds)
{
    const auto listed = [](const std::vector<IdText>& list, int id) {
        return id > 0 && std::any_of(list.begin(), list.end(), [id](const IdText& e) { return e.id == id; });
    };
    // One step for every read inside the editor's transaction; the first
    // that fails is told with what it met.
    return RunReads(s, [&]() -> Fetched<EditorStart> {
        EditorStart start;
        const auto parties = LoadParties(s, customers);
        if (parties.failed())
            return parties.error();
        start.parties = *parties;
        const auto units = LoadUnits(s);
        if (units.failed())
            return units.error();
        start.units = *units;
        const auto products = LoadProducts(s);
        if (products.failed())
            return products.error();
        start.products = *products;
        const auto rows = ReadRows(s, rowIds);
        if (rows.failed())
            return rows.error();
        start.rows = *rows;
        start.idCliFor = listed(start.parties, idCliFor) ? idCliFor
            : rowIds.empty() && !start.parties.empty()   ? start.parties.front().id
                                                         : 0;
        if (start.idCliFor > 0) {
            // The party the editor opens on: held as a party chosen is.
            const auto code = PartyCode(s, start.idCliFor, true);
            if (code.failed())
                return code.error();
            start.partyCode = code->value_or(QString());
        }
        int product = 0;
        if (!rowIds.empty()) {
            for (const OrdRow& r : start.rows) {
                if (r.shown && listed(start.products, r.idArticolo)) {
                    product = r.idArticolo;
                    break;
                }
            }
        } else if (!start.products.empty()) {
            product = listed(start.products, idArticolo) ? idArticolo : start.products.front().id;
        }
        if (product > 0) {
            const auto p = ReadProduct(s, product);
            if (p.failed())
                return p.error();
            start.product = *p;
        }
        return start;
    });
}

// ---- the head ----

docstore::RowLock LockForEditor(const Session& s, int idOrdine)
{
    return docstore::LockAtOnce(s, QStringLiteral("SELECT IDOrdine FROM Ordini WHERE IDOrdine = ?") + docstore::ForUpdate(s),
                                {idOrdine});
}

namespace {
OrderHead headFrom(const Command& c)
{
    OrderHead h;
    h.id = c.intValue(1).value_or(0);
    h.numero = c.textValue(2).value_or(QString());
    if (!c.isNull(3))
        h.data = c.dateValue(3);
    h.idCliFor = c.intValue(4).value_or(0);
    h.customer = c.intValue(5).value_or(0) != 0;
    h.evaso = c.intValue(6).value_or(0) != 0;
    DocumentCurrency& k = h.currency;
    k.simbVal = c.textValue(7).value_or(QString());
    k.decVal = c.intValue(8).value_or(-1);
    k.sepDecVal = c.textValue(9).value_or(QString());
    k.sepMigVal = c.textValue(10).value_or(QString());
    k.decNum = c.intValue(11).value_or(-1);
    k.sepDecNum = c.textValue(12).value_or(QString());
    k.sepMigNum = c.textValue(13).value_or(QString());
    k.valCambio = c.doubleValue(14).value_or(1.0);
    return h;
}
}

Fetched<std::optional<OrderHead>> ReadHead(const Session& s, int idOrdine)
{
    if (idOrdine <= 0)
        return std::optional<OrderHead>();
    Command c(s);
    const bool opened =
        c.open(QStringLiteral("SELECT IDOrdine, Numero, Data, IDCliFor, CliFor, Evaso, SimbVal, DecVal, SepDecVal, "
                              "SepMigVal, DecNum, SepDecNum, SepMigNum, ValCambio FROM Ordini WHERE IDOrdine = ?"),
               {idOrdine});
    return FirstRow<OrderHead>(c, opened, headFrom);
}

namespace {
// The head's columns as an order stores them: empty texts and decimals below
// 0 as NULL (0 decimals stay 0), a rate below 0 as NULL.
SqlParams headValues(const OrderHead& h)
{
    const DocumentCurrency& k = h.currency;
    return {h.numero.left(20), h.data, KeyOrNull(h.idCliFor), h.customer ? 1 : 0,
            TextOrNull(k.simbVal, 3), decimalsOrNull(k.decVal), TextOrNull(k.sepDecVal, 1), TextOrNull(k.sepMigVal, 1),
            decimalsOrNull(k.decNum), TextOrNull(k.sepDecNum, 1), TextOrNull(k.sepMigNum, 1),
            k.valCambio >= 0 ? SqlParam(k.valCambio) : SqlParam::null(schema::ColKind::Real)};
}
}

int InsertHead(const Session& s, const OrderHead& head)
{
    return insertReturningKey(s, QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, SimbVal, DecVal, "
                                                "SepDecVal, SepMigVal, DecNum, SepDecNum, SepMigNum, ValCambio, Evaso) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                              "IDOrdine", headValues(head));
}

bool UpdateHead(const Session& s, const OrderHead& head, bool* gone)
{
    SqlParams values = headValues(head);
    values.push_back(head.id);
    Command c(s);
    if (!c.execute(QStringLiteral("UPDATE Ordini SET Numero = ?, Data = ?, IDCliFor = ?, CliFor = ?, SimbVal = ?, "
                                  "DecVal = ?, SepDecVal = ?, SepMigVal = ?, DecNum = ?, SepDecNum = ?, SepMigNum = ?, "
                                  "ValCambio = ? WHERE IDOrdine = ?"),
                   values))
        return false;
    if (gone)
        *gone = c.rowsAffected() == 0;
    return c.rowsAffected() == 1;
}

// ---- the orders list ----

namespace {
const QString kListSelect = QStringLiteral(
    "SELECT o.IDOrdine, o.Data, o.Numero, c.RagSoc, o.CliFor, o.Evaso FROM Ordini o "
    "LEFT JOIN CliFor c ON c.IDCliFor = o.IDCliFor");

ListRow listRowFrom(const Command& c)
{
    ListRow r;
    r.id = c.intValue(1).value_or(0);
    r.data = c.dateValue(2);
    r.dateText = FormatLongDate(r.data);
    r.numero = c.textValue(3).value_or(QString());
    r.party = c.textValue(4).value_or(QString());
    r.customer = c.intValue(5).value_or(0) != 0;
    r.evaso = c.intValue(6).value_or(0) != 0;
    return r;
}
}

Fetched<std::vector<ListRow>> LoadList(const Session& s)
{
    std::vector<ListRow> rows;
    Command c(s);
    if (!c.open(kListSelect + QStringLiteral(" WHERE o.IDOrdine > 0 ORDER BY "
                                             "CASE WHEN o.Data IS NULL THEN 1 ELSE 0 END, "
                                             "o.Data DESC, o.IDOrdine DESC")))
        return c.error();
    std::map<int, size_t> index;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        rows.push_back(listRowFrom(c));
        index.emplace(rows.back().id, rows.size() - 1);
    }
    if (c.failed())
        return c.error();
    c.close();
    // The sums of every order from one pass over the rows, each row's products
    // rounded as the program rounds money. Without their rows the orders
    // would show sums of nothing.
    Command sums(s);
    if (!sums.open(QStringLiteral("SELECT IDOrdine, Prezzo, Qt, Iva FROM SottoOrdini WHERE IDOrdine > 0")))
        return sums.error();
    for (bool row = sums.moveFirst(); row; row = sums.moveNext()) {
        const auto it = index.find(sums.intValue(1).value_or(0));
        if (it != index.end())
            rows[it->second].sums.add(sums.moneyValue(2), sums.doubleValue(3), sums.doubleValue(4));
    }
    if (sums.failed())
        return sums.error();
    return rows;
}

Fetched<std::optional<ListRow>> ReadListRow(const Session& s, int idOrdine)
{
    Command c(s);
    Fetched<std::optional<ListRow>> line =
        FirstRow<ListRow>(c, c.open(kListSelect + QStringLiteral(" WHERE o.IDOrdine = ?"), {idOrdine}), listRowFrom);
    if (line.failed() || !*line)
        return line;
    c.close();
    ListRow& r = **line;
    Command sums(s);
    // Without its rows the line would show sums of nothing.
    if (!sums.open(QStringLiteral("SELECT Prezzo, Qt, Iva FROM SottoOrdini WHERE IDOrdine = ?"), {idOrdine}))
        return sums.error();
    for (bool row = sums.moveFirst(); row; row = sums.moveNext())
        r.sums.add(sums.moneyValue(1), sums.doubleValue(2), sums.doubleValue(3));
    if (sums.failed())
        return sums.error();
    return line;
}

Fetched<std::vector<PaneRow>> PaneRows(const Session& s, int idOrdine)
{
    std::vector<PaneRow> out;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT r.IDSottoOrdine, a.Descrizione, u.Sigla, r.Qt, r.Prezzo, r.Iva "
                               "FROM SottoOrdini r INNER JOIN Articoli a ON r.IDArticolo = a.IDArticolo "
                               "INNER JOIN UnMis u ON r.IDUM = u.IDUM WHERE r.IDOrdine = ? "
                               "ORDER BY r.IDSottoOrdine"),
                {idOrdine}))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        PaneRow p;
        p.id = c.intValue(1).value_or(0);
        p.descrizione = c.textValue(2).value_or(QString());
        p.sigla = c.textValue(3).value_or(QString());
        p.qt = c.doubleValue(4).value_or(0);
        const Money prezzo = c.moneyValue(5);
        p.prezzo = prezzo.isValid() ? prezzo : Money();
        p.iva = c.doubleValue(6).value_or(0);
        out.push_back(p);
    }
    // A pane keeps no half-read rows.
    if (c.failed())
        return c.error();
    return out;
}

// ---- new orders ----

Fetched<NewOrderCheck> CheckNewOrder(const Session& s, bool customers)
{
    // Whether a row exists is all that is asked, no count over every item,
    // and the three are asked by one statement.
    const auto any = [](const QString& from) {
        return QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM %1) THEN 1 ELSE 0 END").arg(from);
    };
    Command c(s);
    if (!c.open(QStringLiteral("SELECT %1, %2, %3")
                    .arg(any(QStringLiteral("Articoli")), any(QStringLiteral("UnMis")),
                         any(QStringLiteral("CliFor WHERE %1").arg(docstore::PartyKindCondition(customers))))))
        return c.error();
    if (!c.moveFirst())
        return c.failed() ? c.error() : DbError{DbFailure::Other, QStringLiteral("no row read")};
    if (c.intValue(1).value_or(0) == 0)
        return NewOrderCheck::NoItems;
    if (c.intValue(2).value_or(0) == 0)
        return NewOrderCheck::NoUnits;
    if (c.intValue(3).value_or(0) == 0)
        return NewOrderCheck::NoParties;
    return NewOrderCheck::Ok;
}

Fetched<QString> ProposeNumber(const Session& s, bool customers, const DateTime& today)
{
    const docnumber::Kind k = numberingKind(customers);
    return docnumber::Next(s, k.table, k.condition, k.params, today.year());
}

// ---- saving ----

Fetched<std::vector<int>> ItemsOfOrder(const Session& s, int idOrdine)
{
    std::vector<int> items;
    if (idOrdine <= 0)
        return items;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo FROM SottoOrdini WHERE IDOrdine = ? ORDER BY IDSottoOrdine"), {idOrdine}))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        addUnique(items, c.intValue(1).value_or(0));
    if (c.failed())
        return c.error();
    return items;
}

SaveResult SaveOrder(TransactionGuard& tx, const Session& s, OrderHead& head, const std::vector<int>& righe,
                     const std::vector<int>& itemsBefore, const ItemsUpdater& updateItems)
{
    SaveResult result;
    const OrderHead given = head;
    // The save's writes can be undone alone: a refusal that passes leaves the
    // editor's transaction with its rows, to be saved again.
    Savepoint sp(s);
    // why: what the statement that failed met; none when no statement
    // failed (a row found gone), so that a failure recorded before says
    // nothing of this one.
    const auto fail = [&](int text, MsgIcon icon, const std::optional<DbError>& why = DbError::last()) {
        // Before its commit the save cannot have been stored: everything the
        // editor wrote went with the connection. Its own connection is asked,
        // while its transaction is still open: a failure another connection
        // met says nothing of it.
        const bool lost = docstore::LostWithConnection(s);
        if (why && !lost && sp.active() && why->passes()) {
            sp.rollback();
            head = given;
            result = SaveResult();
            result.passing = true;
            result.failure = *why;
            return result;
        }
        if (lost)
            result.notice = {LoadString(IDS_ORD_EDITOR_CONNECTION_LOST), MsgIcon::Warning};
        else
            result.notice = {why ? failure(text, *why) : LoadString(text), icon};
        sp.rollback();
        tx.abort();
        return result;
    };
    // The party's row is held before anything is written: a delete of the
    // party under way is waited for, and one that went through refuses the save.
    if (const Fetched<bool> held = docstore::HoldParty(s, head.idCliFor); held.failed() || !*held) {
        if (held.failed())
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning, held.error());
        sp.rollback();
        tx.abort();
        result.partyGone = true;
        result.notice = {LoadString(IDS_DOC_PARTY_GONE), MsgIcon::Warning};
        return result;
    }
    if (head.id <= 0) {
        const Fetched<docnumber::Claimed> claimed =
            docnumber::Claim(s, numberingKind(head.customer), head.numero, head.proposedNumero);
        if (claimed.failed())
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning, claimed.error());
        head.numero = claimed->numero;
        result.renumbered = claimed->renumbered;
        head.id = InsertHead(s, head);
        if (head.id <= 0)
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning);
    } else if (bool gone = false; !UpdateHead(s, head, &gone)) {
        if (!gone)
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning);
        // Deleted by another user while it was being edited: no database
        // failure to tell, only that the edit is lost.
        sp.rollback();
        tx.abort();
        result.gone = true;
        result.notice = {LoadString(IDS_ORD_GONE), MsgIcon::Information};
        return result;
    }
    result.id = head.id;
    // Link the rows and sum them; a listed row that is gone is passed over.
    const Fetched<std::vector<OrdRow>> read = ReadRows(s, righe);
    if (read.failed())
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error, read.error());
    const std::vector<OrdRow>& rows = *read;
    std::vector<int> linked;
    for (const OrdRow& r : rows) {
        result.sums.add(r.prezzo, r.qt, r.iva);
        addUnique(linked, r.id);
        addUnique(result.items, r.idArticolo);
    }
    if (const docstore::LinkResult link = docstore::LinkRows(s, kRows, head.id, linked);
        link != docstore::LinkResult::Linked)
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error,
                    link == docstore::LinkResult::Failed ? std::optional<DbError>(DbError::last()) : std::nullopt);
    // Items whose rows left the order or changed product count too.
    for (int id : itemsBefore)
        addUnique(result.items, id);
    if (updateItems && !result.items.empty() && !updateItems(result.items))
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error);
    if (!sp.release())
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error);
    if (!tx.commit()) {
        result.notice = {failure(IDS_FAILED_SAVE_TRANSACTION, DbError::last()), MsgIcon::Information};
        return result;
    }
    result.saved = true;
    return result;
}

// ---- deleting ----

DeleteResult DeleteOrders(const Session& s, const std::vector<int>& ids, const ItemsUpdater& updateItems)
{
    DeleteResult result;
    Session session = s;
    TransactionGuard tx(session);
    if (!tx.ok()) {
        result.notice = {failure(IDS_UNABLE_START_TRANSACTION, DbError::last()), MsgIcon::Information};
        return result;
    }
    const auto fail = [&](const DbError& why) {
        tx.abort();
        result.items.clear();
        result.notice = {failure(IDS_ORD_DELETE_FAILED, why), MsgIcon::Warning};
        return result;
    };
    std::vector<int> deleted;
    for (int id : ids) {
        if (id <= 0)
            continue;
        // The head first, locked on the server as its editor locks it: a save
        // under way elsewhere is waited for a moment, and every row it linked
        // is then deleted, not only those there before; an order another
        // user is editing or processing is not deleted.
        const docstore::RowLock lock = LockForEditor(s, id);
        if (lock == docstore::RowLock::Held) {
            DeleteResult refused = fail(DbError::last());
            refused.notice = {LoadString(IDS_ORD_IN_USE), MsgIcon::Information};
            return refused;
        }
        if (lock == docstore::RowLock::Failed)
            return fail(DbError::last());
        // Without its items their stored totals would keep the order's rows.
        const Fetched<std::vector<int>> items = ItemsOfOrder(s, id);
        if (items.failed())
            return fail(items.error());
        for (int item : *items)
            addUnique(result.items, item);
        Command rows(s);
        Command order(s);
        if (!rows.execute(QStringLiteral("DELETE FROM SottoOrdini WHERE IDOrdine = ?"), {id})
            || !order.execute(QStringLiteral("DELETE FROM Ordini WHERE IDOrdine = ?"), {id}))
            return fail(DbError::last());
        deleted.push_back(id);
    }
    if (updateItems && !result.items.empty() && !updateItems(result.items))
        return fail(DbError::last());
    if (!tx.commit()) {
        result.items.clear();
        result.notice = {failure(IDS_ORD_DELETE_FAILED, DbError::last()), MsgIcon::Warning};
        return result;
    }
    result.deleted = std::move(deleted);
    return result;
}

// ---- processing ----

ProcessResult ProcessOrder(const Session& s, int idOrdine, const ProcessHooks& hooks)
{
    ProcessResult result;
    Session session = s;
    // The movement editor runs in it while the user works.
    TransactionGuard tx(session, TransactionKind::Held);
    const auto end = [&](ProcessOutcome outcome, const QString& text = {}, MsgIcon icon = MsgIcon::Warning) {
        tx.abort();
        result.outcome = outcome;
        result.printKind = 0;
        result.items.clear();
        result.notice = {text, icon};
        return result;
    };
    if (!hooks.runEditor || !hooks.writeMovement)
        return end(ProcessOutcome::Failed, LoadString(IDS_ORD_NO_MOVEMENT_EDITOR));
    if (!tx.ok())
        return end(ProcessOutcome::Failed, failure(IDS_UNABLE_START_TRANSACTION, DbError::last()), MsgIcon::Information);
    // The head first, locked as its editor and a delete lock it: an order
    // another user has open in the editor, or is processing, is said to be in
    // use at once, as a delete says it, not after the server's lock time.
    switch (LockForEditor(s, idOrdine)) {
    case docstore::RowLock::Taken: break;
    case docstore::RowLock::Held: return end(ProcessOutcome::InUse, LoadString(IDS_ORD_IN_USE), MsgIcon::Information);
    case docstore::RowLock::Missing:
        return end(ProcessOutcome::Gone, LoadString(IDS_ORD_DELETED_ELSEWHERE), MsgIcon::Information);
    case docstore::RowLock::Failed:
        return end(ProcessOutcome::Failed, DbError::last().readText(QStringLiteral("the order")));
    }
    // The head and the order's rows, read as one step.
    std::optional<OrderHead> order;
    std::vector<OrdRow> rows;
    std::optional<DbError> unread;
    bool rowsUnread = false;
    const auto met = [&unread](const DbError& why) {
        unread = why;
        return false;
    };
    const bool read = RunReads(s, [&] {
        const Fetched<std::optional<OrderHead>> head = ReadHead(s, idOrdine);
        if (head.failed())
            return met(head.error());
        rowsUnread = true;
        order = *head;
        if (!order)
            return true;
        // Rows that cannot be read are a failure, not an order without rows.
        const Fetched<std::vector<int>> rowIds = RowIdsOfOrder(s, idOrdine);
        if (rowIds.failed())
            return met(rowIds.error());
        const Fetched<std::vector<OrdRow>> stored = ReadRows(s, *rowIds);
        if (stored.failed())
            return met(stored.error());
        rows = *stored;
        return true;
    }, [](bool ok) { return ok; });
    if (!read) {
        const DbError why = unread ? *unread : DbError::last();
        return end(ProcessOutcome::Failed, rowsUnread && order ? failure(IDS_ORD_UNABLE_SAVE_CHANGES, why)
                                                               : why.readText(QStringLiteral("the order")));
    }
    // The lock held it: found gone now, it was deleted by the user it waited for.
    if (!order)
        return end(ProcessOutcome::Gone, LoadString(IDS_ORD_DELETED_ELSEWHERE), MsgIcon::Information);

    // Only an order still open becomes a movement: the one update that finds it
    // open wins; the row stays locked until this transaction ends.
    Command mark(s);
    if (!mark.execute(QStringLiteral("UPDATE Ordini SET Evaso = 1 WHERE IDOrdine = ? AND COALESCE(Evaso, 0) = 0"),
                      {idOrdine}))
        return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_SAVE_CHANGES, DbError::last()));
    // The head read under the lock: an order not marked now was processed
    // by another user before this one took the lock.
    if (mark.rowsAffected() != 1)
        return end(ProcessOutcome::AlreadyProcessed, LoadString(IDS_ORD_ALREADY_PROCESSED));
    if (rows.empty())
        return end(ProcessOutcome::NoRows, LoadString(IDS_ORD_NO_ROWS), MsgIcon::Information);
    std::vector<int> orderItems;
    for (const OrdRow& r : rows)
        addUnique(orderItems, r.idArticolo);

    // The movement as the editor opens it: the order's party, currency and
    // rows, the number the movements list proposes, paid.
    const int tipo = order->customer ? 1 : 0;
    movementeditor::Draft draft;
    const Fetched<QString> proposed = hooks.proposeNumber ? hooks.proposeNumber(tipo) : Fetched<QString>(QStringLiteral("1"));
    // Without a number the movement would be stored under a made-up one.
    if (proposed.failed())
        return end(ProcessOutcome::Failed, proposed.error().readText(QStringLiteral("the number of the new movement")));
    draft.numero = *proposed;
    draft.proposedNumero = draft.numero;
    draft.data = DateTime::currentDateTime();
    draft.tipo = tipo;
    draft.idCliFor = order->idCliFor;
    draft.currency = order->currency;
    draft.stampa = 0;
    draft.lockValuta = false;
    draft.contabilizzato = true;
    draft.ddtData = ProcessingDdtData(order->customer);
    // The order's rows become rows of the movement being composed, with
    // their NULLs and no discount; they join the movement when it is stored.
    for (const OrdRow& r : rows) {
        const int id = insertReturningKey(
            s,
            QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, IDUM, Prezzo, Iva, Notes) "
                           "SELECT 0, Qt, IDArticolo, IDUM, Prezzo, Iva, Notes FROM SottoOrdini WHERE IDSottoOrdine = ?"),
            "IDSottoMovimento", {r.id});
        if (id <= 0)
            return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_SAVE_CHANGES, DbError::last()));
        draft.righe.push_back(id);
    }
    result.proposedNumero = draft.numero;

    if (!hooks.runEditor(draft))
        return end(ProcessOutcome::Cancelled);
    result.tipo = draft.tipo;
    // A receipt prints its receipt; a load prints nothing, whatever was ticked.
    result.printKind = draft.tipo == 3 ? 13 : draft.tipo == 0 ? 10 : 10 + draft.stampa;

    // Stored as a new movement of the list; the base currency's rate of 1 is
    // not stored. The order's items are recomputed with the movement's: they
    // are no longer on order.
    movementeditor::Draft stored = draft;
    if (stored.currency.valCambio == 1.0)
        stored.currency.valCambio = -1;
    // Refused for a reason that passes, the store left the movement whole
    // in the transaction (its rows, the order marked): stored again once the
    // cause is gone, or given up whole.
    auto saved = saveagain::Run(
        [&] { return hooks.writeMovement(stored, orderItems); },
        [&](const movementeditor::WriteResult& w) {
            return !w.ok && w.passes() && hooks.saveAgain && !docstore::LostWithConnection(s) ? std::optional(w.failure)
                                                                                               : std::nullopt;
        },
        hooks.saveAgain);
    if (saved.givenUp)
        return end(ProcessOutcome::Cancelled);
    const movementeditor::WriteResult& written = saved.result;
    if (!written.ok) {
        const int text = written.rowFailed ? (draft.tipo == 0 ? IDS_ORD_FAILED_SAVE_LOAD : IDS_ORD_FAILED_SAVE_UNLOAD)
                                           : IDS_ORD_UNABLE_PROCESS;
        // Told right after the store, whose failure is the thread's last.
        return end(ProcessOutcome::Failed, written.busy ? LoadString(IDS_DATABASE_BUSY) : failure(text, DbError::last()),
                   written.rowFailed ? MsgIcon::Error : MsgIcon::Warning);
    }
    if (!tx.commit())
        return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_PROCESS, DbError::last()));
    result.outcome = ProcessOutcome::Done;
    result.idMovimento = written.id;
    result.numero = written.numero;
    result.renumbered = written.renumbered;
    result.items = written.items;
    return result;
}

}
