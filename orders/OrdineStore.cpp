#include "OrdineStore.h"
#include "DocumentNumber.h"
#include "Format.h"
#include "ReadAgain.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtCore/QSet>
#include <algorithm>
#include <map>

namespace ordini {
namespace {
bool pg(const Session& s) { return s.dialect() == Dialect::PostgreSQL; }

SqlParam decimalsOrNull(int v) { return v >= 0 ? SqlParam(v) : SqlParam::null(schema::ColKind::SmallInt); }

int countOf(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    Command c(s);
    *ok = c.open(sql, params) && c.moveFirst();
    return *ok ? c.intValue(1).value_or(0) : 0;
}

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

// ok false: the statement failed.
std::optional<Product> productRead(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    Command c(s);
    const bool ran = c.open(sql, params);
    if (ok)
        *ok = ran;
    if (!ran || !c.moveFirst())
        return std::nullopt;
    return productFrom(c);
}

std::optional<Product> firstProduct(const Session& s, const QString& where, const SqlParams& params, bool* ok)
{
    const QString sql = QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > 0 AND %2 ORDER BY %3, IDArticolo LIMIT 1")
                            .arg(kProductColumns, where, OrderNoCase(s, "Descrizione"));
    return productRead(s, sql, params, ok);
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

QString failure(int stringId) { return DatabaseFailureText(LoadString(stringId)); }

// The orders numbered together: the customers' or the suppliers'.
docnumber::Kind numberingKind(bool customers)
{
    return {QStringLiteral("Ordini"), docstore::PartyKindCondition(customers), {}, 20 + (customers ? 1 : 0)};
}
}

// ---- lists ----

std::optional<QString> PartyCode(const Session& s, int idCliFor, bool* ok)
{
    const std::optional<docstore::PartyMatch> p = docstore::ReadParty(s, idCliFor, ok);
    return p ? std::optional<QString>(p->codice) : std::nullopt;
}

// ---- products ----

std::optional<Product> ReadProduct(const Session& s, int idArticolo, bool* ok)
{
    if (ok)
        *ok = true;
    if (idArticolo <= 0)
        return std::nullopt;
    return productRead(s, QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(kProductColumns),
                       {idArticolo}, ok);
}

std::optional<Product> FindProductByCode(const Session& s, const QString& prefix, bool* ok)
{
    if (ok)
        *ok = true;
    if (prefix.isEmpty())
        return std::nullopt;
    return firstProduct(s, LikeNoCase(s, "Matricola"), {LikePrefixPattern(prefix, false)}, ok);
}

std::optional<Product> FindProductByBarcode(const Session& s, const QString& text, bool exact, bool* ok)
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return std::nullopt;
    if (exact)
        return firstProduct(s, EqualsNoCase(s, "CodBarre"), {text}, ok);
    return firstProduct(s, LikeNoCase(s, "CodBarre"), {LikePrefixPattern(text, false)}, ok);
}

// ---- rows ----

std::vector<OrdRow> ReadRows(const Session& s, const std::vector<int>& ids, bool* ok)
{
    return docstore::ReadRows<OrdRow>(s, kRows, kRowColumns, ids, rowFrom, ok);
}

std::optional<OrdRow> ReadRow(const Session& s, int id)
{
    return docstore::ReadRow<OrdRow>(s, kRows, kRowColumns, id, rowFrom);
}

std::vector<int> RowIdsOfOrder(const Session& s, int idOrdine, bool* ok)
{
    return docstore::RowKeysOf(s, kRows, idOrdine, ok);
}

int InsertRow(const Session& s, const OrdRow& row, bool* itemGone)
{
    int id = 0;
    RunStep(s, [&] {
        if (!docstore::HoldItem(s, row.idArticolo, itemGone))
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
        if (!docstore::HoldItem(s, row.idArticolo, itemGone))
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
StockInfo stockInfo(const Session& s, int idArticolo)
{
    StockInfo info;
    const auto failed = [&info](bool ran) {
        info.read = ran;
        return !ran;
    };
    Command item(s);
    if (failed(item.open(QStringLiteral("SELECT a.ScortaMin, a.GiacInit, u.Sigla FROM Articoli a "
                                        "LEFT JOIN UnMis u ON u.IDUM = a.IDUM WHERE a.IDArticolo = ?"),
                         {idArticolo})))
        return info;
    if (item.moveFirst()) {
        info.minimum = item.doubleValue(1).value_or(0);
        info.stock = item.doubleValue(2).value_or(0);
        info.unit = item.textValue(3).value_or(QString());
    }
    Command moved(s);
    if (failed(moved.open(QStringLiteral("SELECT SUM(%1) FROM SottoMovimenti s INNER JOIN Movimenti m "
                                         "ON m.IDMovimento = s.IDMovimento WHERE s.IDArticolo = ?")
                              .arg(QLatin1String(kSignedQuantity)),
                          {idArticolo})))
        return info;
    if (moved.moveFirst())
        info.stock += moved.doubleValue(1).value_or(0);
    Command ordered(s);
    if (failed(ordered.open(QStringLiteral("SELECT SUM(r.Qt) FROM SottoOrdini r INNER JOIN Ordini o "
                                           "ON o.IDOrdine = r.IDOrdine "
                                           "WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0"),
                            {idArticolo})))
        return info;
    if (ordered.moveFirst())
        info.onOrder = ordered.doubleValue(1).value_or(0);
    // The supplier of the latest load, and of the cheapest priced load.
    Command last(s);
    if (failed(last.open(QStringLiteral("SELECT m.IDCliFor, m.Data, c.RagSoc FROM Movimenti m INNER JOIN SottoMovimenti s "
                                        "ON s.IDMovimento = m.IDMovimento LEFT JOIN CliFor c ON c.IDCliFor = m.IDCliFor "
                                        "WHERE s.IDArticolo = ? AND m.Tipo = 0 ORDER BY m.Data DESC, m.IDCliFor DESC LIMIT 1"),
                         {idArticolo})))
        return info;
    if (last.moveFirst()) {
        info.lastLoad = true;
        info.lastDate = last.dateValue(2);
        if (last.intValue(1).value_or(0) >= 1)
            info.lastSupplier = last.textValue(3).value_or(QString());
    }
    Command best(s);
    if (failed(best.open(QStringLiteral("SELECT m.IDCliFor, s.Prezzo, c.RagSoc FROM Movimenti m INNER JOIN SottoMovimenti s "
                                        "ON s.IDMovimento = m.IDMovimento LEFT JOIN CliFor c ON c.IDCliFor = m.IDCliFor "
                                        "WHERE s.IDArticolo = ? AND m.Tipo = 0 AND s.Prezzo IS NOT NULL "
                                        "ORDER BY s.Prezzo ASC, m.IDCliFor ASC LIMIT 1"),
                         {idArticolo})))
        return info;
    if (best.moveFirst()) {
        info.bestLoad = true;
        info.bestPrice = best.moneyValue(2);
        if (best.intValue(1).value_or(0) >= 1)
            info.bestSupplier = best.textValue(3).value_or(QString());
    }
    return info;
}
}

StockInfo ReadStockInfo(const Session& s, int idArticolo)
{
    if (idArticolo <= 0)
        return {};
    return RunReads(s, [&] { return stockInfo(s, idArticolo); }, [](const StockInfo& info) { return info.read; });
}

std::vector<IdText> UnderStockProducts(const Session& s, bool* ok)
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
    return docstore::LoadList(s, sql, {}, ok);
}

// ---- the editor's opening ----

std::optional<EditorStart> ReadEditorStart(const Session& s, bool customers, int idCliFor, int idArticolo,
                                           const std::vector<int>& rowIds, QString* failure)
{
    EditorStart start;
    // Told right after the read that failed, with what it met.
    const auto failed = [&] {
        if (failure)
            *failure = ReadFailureText(LastFailure(), rowIds.empty() ? QStringLiteral("the lists of the new order")
                                                                     : QStringLiteral("the order"));
        return std::nullopt;
    };
    const auto listed = [](const std::vector<IdText>& list, int id) {
        return id > 0 && std::any_of(list.begin(), list.end(), [id](const IdText& e) { return e.id == id; });
    };
    bool ok = true;
    start.parties = LoadParties(s, customers, &ok);
    if (!ok)
        return failed();
    start.units = LoadUnits(s, &ok);
    if (!ok)
        return failed();
    start.products = LoadProducts(s, &ok);
    if (!ok)
        return failed();
    start.rows = ReadRows(s, rowIds, &ok);
    if (!ok)
        return failed();
    start.idCliFor = listed(start.parties, idCliFor) ? idCliFor
        : rowIds.empty() && !start.parties.empty()   ? start.parties.front().id
                                                     : 0;
    if (start.idCliFor > 0) {
        start.partyCode = PartyCode(s, start.idCliFor, &ok).value_or(QString());
        if (!ok)
            return failed();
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
        start.product = ReadProduct(s, product, &ok);
        if (!ok)
            return failed();
    }
    return start;
}

// ---- the head ----

docstore::RowLock LockForEditor(const Session& s, int idOrdine)
{
    return docstore::LockAtOnce(s, QStringLiteral("SELECT IDOrdine FROM Ordini WHERE IDOrdine = ?") + docstore::ForUpdate(s),
                                {idOrdine});
}

std::optional<OrderHead> ReadHead(const Session& s, int idOrdine)
{
    if (idOrdine <= 0)
        return std::nullopt;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDOrdine, Numero, Data, IDCliFor, CliFor, Evaso, SimbVal, DecVal, SepDecVal, "
                               "SepMigVal, DecNum, SepDecNum, SepMigNum, ValCambio FROM Ordini WHERE IDOrdine = ?"),
                {idOrdine})
        || !c.moveFirst())
        return std::nullopt;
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

std::vector<ListRow> LoadList(const Session& s, bool* ok)
{
    std::vector<ListRow> rows;
    Command c(s);
    const bool opened = c.open(kListSelect + QStringLiteral(" WHERE o.IDOrdine > 0 ORDER BY "
                                                            "CASE WHEN o.Data IS NULL THEN 1 ELSE 0 END, "
                                                            "o.Data DESC, o.IDOrdine DESC"));
    if (ok)
        *ok = opened;
    if (!opened)
        return rows;
    std::map<int, size_t> index;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        rows.push_back(listRowFrom(c));
        index.emplace(rows.back().id, rows.size() - 1);
    }
    c.close();
    // The sums of every order from one pass over the rows, each row's products
    // rounded as the program rounds money.
    Command sums(s);
    if (!sums.open(QStringLiteral("SELECT IDOrdine, Prezzo, Qt, Iva FROM SottoOrdini WHERE IDOrdine > 0"))) {
        // Without their rows the orders would show sums of nothing.
        if (ok)
            *ok = false;
        return {};
    }
    for (bool row = sums.moveFirst(); row; row = sums.moveNext()) {
        const auto it = index.find(sums.intValue(1).value_or(0));
        if (it != index.end())
            rows[it->second].sums.add(sums.moneyValue(2), sums.doubleValue(3), sums.doubleValue(4));
    }
    return rows;
}

std::optional<ListRow> ReadListRow(const Session& s, int idOrdine, bool* ok)
{
    Command c(s);
    const bool opened = c.open(kListSelect + QStringLiteral(" WHERE o.IDOrdine = ?"), {idOrdine});
    if (ok)
        *ok = opened;
    if (!opened || !c.moveFirst())
        return std::nullopt;
    ListRow r = listRowFrom(c);
    c.close();
    Command sums(s);
    // Without its rows the line would show sums of nothing.
    if (!sums.open(QStringLiteral("SELECT Prezzo, Qt, Iva FROM SottoOrdini WHERE IDOrdine = ?"), {idOrdine})) {
        if (ok)
            *ok = false;
        return std::nullopt;
    }
    for (bool row = sums.moveFirst(); row; row = sums.moveNext())
        r.sums.add(sums.moneyValue(1), sums.doubleValue(2), sums.doubleValue(3));
    return r;
}

std::vector<PaneRow> PaneRows(const Session& s, int idOrdine, bool* ok)
{
    std::vector<PaneRow> out;
    Command c(s);
    const bool opened = c.open(QStringLiteral("SELECT r.IDSottoOrdine, a.Descrizione, u.Sigla, r.Qt, r.Prezzo, r.Iva "
                                              "FROM SottoOrdini r INNER JOIN Articoli a ON r.IDArticolo = a.IDArticolo "
                                              "INNER JOIN UnMis u ON r.IDUM = u.IDUM WHERE r.IDOrdine = ? "
                                              "ORDER BY r.IDSottoOrdine"),
                               {idOrdine});
    if (ok)
        *ok = opened;
    if (!opened)
        return out;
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
    return out;
}

// ---- new orders ----

NewOrderCheck CheckNewOrder(const Session& s, bool customers)
{
    bool ok = false;
    if (countOf(s, QStringLiteral("SELECT COUNT(IDArticolo) FROM Articoli"), {}, &ok) == 0)
        return ok ? NewOrderCheck::NoItems : NewOrderCheck::Failed;
    if (countOf(s, QStringLiteral("SELECT COUNT(IDUM) FROM UnMis"), {}, &ok) == 0)
        return ok ? NewOrderCheck::NoUnits : NewOrderCheck::Failed;
    if (countOf(s, QStringLiteral("SELECT COUNT(IDCliFor) FROM CliFor WHERE %1").arg(docstore::PartyKindCondition(customers)), {}, &ok) == 0)
        return ok ? NewOrderCheck::NoParties : NewOrderCheck::Failed;
    return NewOrderCheck::Ok;
}

QString ProposeNumber(const Session& s, bool customers, const DateTime& today, bool* ok)
{
    const docnumber::Kind k = numberingKind(customers);
    const std::optional<QString> next = docnumber::Next(s, k.table, k.condition, k.params, today.year());
    if (ok)
        *ok = next.has_value();
    return next.value_or(QString());
}

// ---- saving ----

std::vector<int> ItemsOfOrder(const Session& s, int idOrdine, bool* ok)
{
    if (ok)
        *ok = true;
    std::vector<int> items;
    if (idOrdine <= 0)
        return items;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDArticolo FROM SottoOrdini WHERE IDOrdine = ? ORDER BY IDSottoOrdine"), {idOrdine})) {
        if (ok)
            *ok = false;
        return items;
    }
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        addUnique(items, c.intValue(1).value_or(0));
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
    // mayPass false: no statement failed (a row found gone), so a failure
    // recorded before says nothing of this one.
    const auto fail = [&](int text, MsgIcon icon, bool mayPass = true) {
        // Before its commit the save cannot have been stored: everything the
        // editor wrote went with the connection. Its own connection is asked,
        // while its transaction is still open: a failure another connection
        // met says nothing of it.
        const bool lost = docstore::LostWithConnection(s);
        if (mayPass && !lost && sp.active() && LastFailurePasses()) {
            sp.rollback();
            head = given;
            result = SaveResult();
            result.passing = true;
            return result;
        }
        if (lost)
            result.notice = {LoadString(IDS_ORD_EDITOR_CONNECTION_LOST), MsgIcon::Warning};
        else
            result.notice = {failure(text), icon};
        sp.rollback();
        tx.abort();
        return result;
    };
    // The party's row is held before anything is written: a delete of the
    // party under way is waited for, and one that went through refuses the save.
    if (bool partyGone = false; !docstore::HoldParty(s, head.idCliFor, &partyGone)) {
        if (!partyGone)
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning);
        sp.rollback();
        tx.abort();
        result.partyGone = true;
        result.notice = {LoadString(IDS_DOC_PARTY_GONE), MsgIcon::Warning};
        return result;
    }
    if (head.id <= 0) {
        const std::optional<docnumber::Claimed> claimed =
            docnumber::Claim(s, numberingKind(head.customer), head.numero, head.proposedNumero);
        if (!claimed)
            return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Warning);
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
    bool ok = true;
    const std::vector<OrdRow> rows = ReadRows(s, righe, &ok);
    if (!ok)
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error);
    std::vector<int> linked;
    for (const OrdRow& r : rows) {
        result.sums.add(r.prezzo, r.qt, r.iva);
        addUnique(linked, r.id);
        addUnique(result.items, r.idArticolo);
    }
    if (const docstore::LinkResult link = docstore::LinkRows(s, kRows, head.id, linked);
        link != docstore::LinkResult::Linked)
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error, link == docstore::LinkResult::Failed);
    // Items whose rows left the order or changed product count too.
    for (int id : itemsBefore)
        addUnique(result.items, id);
    if (updateItems && !result.items.empty() && !updateItems(result.items))
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error);
    if (!sp.release())
        return fail(IDS_ORD_FAILED_SAVE, MsgIcon::Error);
    if (!tx.commit()) {
        result.notice = {failure(IDS_FAILED_SAVE_TRANSACTION), MsgIcon::Information};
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
        result.notice = {failure(IDS_UNABLE_START_TRANSACTION), MsgIcon::Information};
        return result;
    }
    const auto fail = [&] {
        tx.abort();
        result.items.clear();
        result.notice = {failure(IDS_ORD_DELETE_FAILED), MsgIcon::Warning};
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
            DeleteResult refused = fail();
            refused.notice = {LoadString(IDS_ORD_IN_USE), MsgIcon::Information};
            return refused;
        }
        if (lock == docstore::RowLock::Failed)
            return fail();
        // Without its items their stored totals would keep the order's rows.
        bool read = true;
        for (int item : ItemsOfOrder(s, id, &read))
            addUnique(result.items, item);
        if (!read)
            return fail();
        Command rows(s);
        Command order(s);
        if (!rows.execute(QStringLiteral("DELETE FROM SottoOrdini WHERE IDOrdine = ?"), {id})
            || !order.execute(QStringLiteral("DELETE FROM Ordini WHERE IDOrdine = ?"), {id}))
            return fail();
        deleted.push_back(id);
    }
    if (updateItems && !result.items.empty() && !updateItems(result.items))
        return fail();
    if (!tx.commit()) {
        result.items.clear();
        result.notice = {failure(IDS_ORD_DELETE_FAILED), MsgIcon::Warning};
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
        return end(ProcessOutcome::Failed, failure(IDS_UNABLE_START_TRANSACTION), MsgIcon::Information);
    // The head first, locked as its editor and a delete lock it: an order
    // another user has open in the editor, or is processing, is said to be in
    // use at once, as a delete says it, not after the server's lock time.
    switch (LockForEditor(s, idOrdine)) {
    case docstore::RowLock::Taken: break;
    case docstore::RowLock::Held: return end(ProcessOutcome::InUse, LoadString(IDS_ORD_IN_USE), MsgIcon::Information);
    case docstore::RowLock::Missing:
        return end(ProcessOutcome::Gone, LoadString(IDS_ORD_DELETED_ELSEWHERE), MsgIcon::Information);
    case docstore::RowLock::Failed:
        return end(ProcessOutcome::Failed, ReadFailureText(LastFailure(), QStringLiteral("the order")));
    }
    // An order deleted by another user, also while this waited for it, is
    // said to be so.
    const auto deleted = [&] {
        Command c(s);
        return c.open(QStringLiteral("SELECT 1 FROM Ordini WHERE IDOrdine = ?"), {idOrdine}) && !c.moveFirst();
    };
    const std::optional<OrderHead> order = ReadHead(s, idOrdine);
    if (!order) {
        // A read that ran and found nothing: deleted; else told with what it met.
        const DbFailure kind = LastFailure();
        if (kind == DbFailure::None)
            return end(ProcessOutcome::Gone, LoadString(IDS_ORD_DELETED_ELSEWHERE), MsgIcon::Information);
        return end(ProcessOutcome::Failed, ReadFailureText(kind, QStringLiteral("the order")));
    }

    // Only an order still open becomes a movement: the one update that finds it
    // open wins; the row stays locked until this transaction ends.
    Command mark(s);
    if (!mark.execute(QStringLiteral("UPDATE Ordini SET Evaso = 1 WHERE IDOrdine = ? AND COALESCE(Evaso, 0) = 0"),
                      {idOrdine}))
        return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_SAVE_CHANGES));
    if (mark.rowsAffected() != 1) {
        if (deleted())
            return end(ProcessOutcome::Gone, LoadString(IDS_ORD_DELETED_ELSEWHERE), MsgIcon::Information);
        return end(ProcessOutcome::AlreadyProcessed, LoadString(IDS_ORD_ALREADY_PROCESSED));
    }

    // Rows that cannot be read are a failure, not an order without rows.
    bool ok = false;
    const std::vector<int> rowIds = RowIdsOfOrder(s, idOrdine, &ok);
    const std::vector<OrdRow> rows = ok ? ReadRows(s, rowIds, &ok) : std::vector<OrdRow>();
    if (!ok)
        return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_SAVE_CHANGES));
    if (rows.empty())
        return end(ProcessOutcome::NoRows, LoadString(IDS_ORD_NO_ROWS), MsgIcon::Information);
    std::vector<int> orderItems;
    for (const OrdRow& r : rows)
        addUnique(orderItems, r.idArticolo);

    // The movement as the editor opens it: the order's party, currency and
    // rows, the number the movements list proposes, paid.
    const int tipo = order->customer ? 1 : 0;
    movementeditor::Draft draft;
    draft.numero = hooks.proposeNumber ? hooks.proposeNumber(tipo) : QStringLiteral("1");
    // A load or a sale always has a number to propose: none means it could
    // not be read, and the movement would be stored under a made-up one.
    if (draft.numero.isEmpty())
        return end(ProcessOutcome::Failed, ReadFailureText(LastFailure(), QStringLiteral("the number of the new movement")));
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
            return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_SAVE_CHANGES));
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
    movementeditor::WriteResult written = hooks.writeMovement(stored, orderItems);
    // Refused for a reason that passes, the store left the movement whole
    // in the transaction (its rows, the order marked): stored again once the
    // cause is gone, or given up whole.
    while (!written.ok && written.passes() && hooks.saveAgain && !docstore::LostWithConnection(s)) {
        if (!hooks.saveAgain(SaveAgainQuestion(QStringLiteral("the movement"))))
            return end(ProcessOutcome::Cancelled);
        written = hooks.writeMovement(stored, orderItems);
    }
    if (!written.ok) {
        const int text = written.rowFailed ? (draft.tipo == 0 ? IDS_ORD_FAILED_SAVE_LOAD : IDS_ORD_FAILED_SAVE_UNLOAD)
                                           : IDS_ORD_UNABLE_PROCESS;
        return end(ProcessOutcome::Failed, written.busy ? LoadString(IDS_DATABASE_BUSY) : failure(text),
                   written.rowFailed ? MsgIcon::Error : MsgIcon::Warning);
    }
    if (!tx.commit())
        return end(ProcessOutcome::Failed, failure(IDS_ORD_UNABLE_PROCESS));
    result.outcome = ProcessOutcome::Done;
    result.idMovimento = written.id;
    result.numero = written.numero;
    result.renumbered = written.renumbered;
    result.items = written.items;
    return result;
}

}
