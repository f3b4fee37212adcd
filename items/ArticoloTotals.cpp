#include "ArticoloTotals.h"
#include "Database.h"
#include <algorithm>

namespace {
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Any figure of the item's row unlike the one summed (t), NULLs alike. The
// unit's code compares exactly: on SQLite the column compares NOCASE, and a
// code changed in letter case alone would never reach the item.
QString changed(Dialect dialect)
{
    const bool server = dialect == Dialect::PostgreSQL;
    const QString differs = server ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
    QStringList out;
    for (const char* column : {"Carichi", "Scarichi", "Resi", "Giacenza", "Ordinato", "LastMov"})
        out << QStringLiteral("Articoli.%1%2t.%1").arg(QLatin1String(column), differs);
    out << QStringLiteral("Articoli.UnMis%1t.UnMis%2")
               .arg(differs, server ? QString() : QStringLiteral(" COLLATE BINARY"));
    out << QStringLiteral("Articoli.Riordino%1CASE WHEN COALESCE(Articoli.ScortaMin, 0) - t.Giacenza > 0 "
                          "THEN COALESCE(Articoli.ScortaMin, 0) - t.Giacenza END").arg(differs);
    return out.join(QStringLiteral(" OR "));
}

// The figures of the items whose key meets `key` (a condition such as "= ?"
// or "IN (1, 2)", empty for every item), summed by the database in one pass
// over their rows and written in the same statement. Movement types: 0 load,
// 1 sale, 2 return, 3 sale with receipt. Stock is initial stock plus loads
// plus returns minus sales, summed in that order. A row whose figures are
// already those summed is left as it is: after a save, which wrote them, the
// list's refresh rewrote every row for nothing (on the server a new version
// of each, with an entry in each of the table's indexes).
QString totalsSql(Dialect dialect, const QString& key)
{
    const QString onItem = key.isEmpty() ? QString() : QStringLiteral(" WHERE s.IDArticolo ") + key;
    const QString onOrderItem = key.isEmpty() ? QString() : QStringLiteral(" AND r.IDArticolo ") + key;
    const QString onArticolo = key.isEmpty() ? QString() : QStringLiteral(" WHERE a.IDArticolo ") + key;
    return QStringLiteral(
               "UPDATE Articoli SET Carichi = t.Carichi, Scarichi = t.Scarichi, Resi = t.Resi, "
               "Giacenza = t.Giacenza, "
               "Riordino = CASE WHEN COALESCE(Articoli.ScortaMin, 0) - t.Giacenza > 0 "
               "THEN COALESCE(Articoli.ScortaMin, 0) - t.Giacenza END, "
               "Ordinato = t.Ordinato, LastMov = t.LastMov, UnMis = t.UnMis "
               "FROM (SELECT a.IDArticolo AS ID, "
               "CASE WHEN m.C > 0 THEN m.C END AS Carichi, "
               "CASE WHEN m.S > 0 THEN m.S END AS Scarichi, "
               "CASE WHEN m.R > 0 THEN m.R END AS Resi, "
               "COALESCE(a.GiacInit, 0) + COALESCE(m.C, 0) + COALESCE(m.R, 0) - COALESCE(m.S, 0) AS Giacenza, "
               "CASE WHEN o.Q > 0 THEN o.Q END AS Ordinato, "
               "m.D AS LastMov, "
               "CASE WHEN u.Sigla <> '' THEN u.Sigla END AS UnMis "
               "FROM Articoli a "
               "LEFT JOIN (SELECT s.IDArticolo, "
               "SUM(CASE WHEN v.Tipo = 0 THEN s.Qt END) AS C, "
               "SUM(CASE WHEN v.Tipo = 1 OR v.Tipo = 3 THEN s.Qt END) AS S, "
               "SUM(CASE WHEN v.Tipo = 2 THEN s.Qt END) AS R, "
               "MAX(v.Data) AS D "
               "FROM SottoMovimenti s INNER JOIN Movimenti v ON s.IDMovimento = v.IDMovimento%1 "
               "GROUP BY s.IDArticolo) m ON m.IDArticolo = a.IDArticolo "
               // An open order is one not yet processed, to suppliers and from customers alike.
               "LEFT JOIN (SELECT r.IDArticolo, SUM(r.Qt) AS Q "
               "FROM SottoOrdini r INNER JOIN Ordini o2 ON r.IDOrdine = o2.IDOrdine "
               "WHERE COALESCE(o2.Evaso, 0) = 0%2 GROUP BY r.IDArticolo) o ON o.IDArticolo = a.IDArticolo "
               "LEFT JOIN UnMis u ON u.IDUM = a.IDUM%3) t "
               "WHERE Articoli.IDArticolo = t.ID AND (%4)")
        .arg(onItem, onOrderItem, onArticolo, changed(dialect));
}

// The same figures for one item, as one row's subqueries rather than joins:
// the server plans it for each run (its statements are planned for their
// values), and this form plans in a fraction of the time of the joined one.
// The stock is written out twice because an update's expressions see the row
// as it was.
QString oneItemSql()
{
    const QString giacenza = QStringLiteral("(COALESCE(a.GiacInit, 0) + COALESCE(C, 0) + COALESCE(R, 0) - COALESCE(S, 0))");
    return QStringLiteral(
               "UPDATE Articoli AS a SET (Carichi, Scarichi, Resi, Giacenza, Riordino, LastMov) = "
               "(SELECT CASE WHEN C > 0 THEN C END, CASE WHEN S > 0 THEN S END, CASE WHEN R > 0 THEN R END, %1, "
               "CASE WHEN COALESCE(a.ScortaMin, 0) - %1 > 0 THEN COALESCE(a.ScortaMin, 0) - %1 END, D "
               "FROM (SELECT SUM(CASE WHEN v.Tipo = 0 THEN s.Qt END) AS C, "
               "SUM(CASE WHEN v.Tipo = 1 OR v.Tipo = 3 THEN s.Qt END) AS S, "
               "SUM(CASE WHEN v.Tipo = 2 THEN s.Qt END) AS R, MAX(v.Data) AS D "
               "FROM SottoMovimenti s INNER JOIN Movimenti v ON s.IDMovimento = v.IDMovimento "
               "WHERE s.IDArticolo = ?) m), "
               "Ordinato = (SELECT CASE WHEN SUM(r.Qt) > 0 THEN SUM(r.Qt) END "
               "FROM SottoOrdini r INNER JOIN Ordini o ON r.IDOrdine = o.IDOrdine "
               "WHERE COALESCE(o.Evaso, 0) = 0 AND r.IDArticolo = ?), "
               "UnMis = (SELECT CASE WHEN u.Sigla <> '' THEN u.Sigla END FROM UnMis u WHERE u.IDUM = a.IDUM) "
               "WHERE a.IDArticolo = ?")
        .arg(giacenza);
}

// On the server the items' rows are locked first, in key order: a save of
// one of them under way elsewhere is waited for, and the figures, summed by
// the next statement, count what it committed. (Summed in the update itself,
// they would be those from before the wait.) The lock leaves the key alone:
// rows not yet saved that name an item (docstore::HoldItem) do not stand in
// its way. SQLite lets one writer at a time.
bool lockItems(const Session& session, const QString& key, const SqlParams& params, QString* error)
{
    if (session.dialect() != Dialect::PostgreSQL)
        return true;
    Command lock(session);
    if (lock.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo %1 ORDER BY IDArticolo FOR NO KEY UPDATE")
                      .arg(key),
                  params))
        return true;
    return fail(error, lock.lastError());
}
}

bool UpdateArticoloTotals(const Session& session, int idArticolo, QString* error)
{
    if (!session.isOpen())
        return fail(error, QStringLiteral("The database is not open."));
    if (idArticolo <= 0)
        return fail(error, QStringLiteral("The item no longer exists."));
    if (!lockItems(session, QStringLiteral("= ?"), {idArticolo}, error))
        return false;
    static const QString sql = oneItemSql();
    Command write(session);
    if (!write.execute(sql, {idArticolo, idArticolo, idArticolo}))
        return fail(error, write.lastError());
    return write.rowsAffected() == 1 || fail(error, QStringLiteral("The item no longer exists."));
}

bool UpdateArticoliTotals(const Session& session, const std::vector<int>& idArticoli, QString* error)
{
    if (!session.isOpen())
        return fail(error, QStringLiteral("The database is not open."));
    // Keys are the program's own numbers, written into the text; a few hundred
    // at a time keep the statement short on both engines.
    constexpr size_t kChunk = 500;
    // In key order across the chunks too: two saves of many shared items then
    // lock them in one order, and one waits for the other instead of each
    // holding what the other waits for.
    std::vector<int> ids = idArticoli;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Command write(session);
    for (size_t first = 0; first < ids.size(); first += kChunk) {
        QStringList keys;
        for (size_t i = first; i < std::min(ids.size(), first + kChunk); ++i)
            if (ids[i] > 0)
                keys << QString::number(ids[i]);
        if (keys.isEmpty())
            continue;
        const QString in = QStringLiteral("IN (%1)").arg(keys.join(QStringLiteral(", ")));
        if (!lockItems(session, in, {}, error))
            return false;
        if (!write.execute(totalsSql(session.dialect(), in)))
            return fail(error, write.lastError());
    }
    return true;
}

bool UpdateAllArticoliTotals(const Session& session)
{
    if (!session.isOpen())
        return false;
    Command write(session);
    return write.execute(totalsSql(session.dialect(), QString()));
}
