/*
 * Reads and writes behind the movement editor: an item's stock, item records and lookups by code,
 * rows by key, and the writes of rows, prices and serial codes, each one or two statements on the
 * caller's session. RowWriter keeps one insert record open across inserts and holds the row's item
 * before each insert or update, so a write on an item deleted meanwhile fails and itemGone() says
 * so. The serial-code helpers share releaseCodes, which takes the row condition as SQL text and
 * its key as the one parameter. DeleteRow calls releaseCodes before it deletes the row.
 */
#include "MovimentoStore.h"
#include "TableRecords.h"

namespace movimenti {
namespace {
// The stock of the stored movements: the sum over linked rows, signed by
// the movement's type.
const QString kStoredStock = QStringLiteral(
    "SELECT SUM(CASE WHEN m.Tipo = 0 OR m.Tipo = 2 THEN s.Qt WHEN m.Tipo = 1 OR m.Tipo = 3 THEN -s.Qt END) "
    "FROM SottoMovimenti s INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
    "WHERE s.IDArticolo = a.IDArticolo AND s.IDSottoMovimento <> ?");

// Rows are read joined with the item (a) and the unit (u); value indices count from 1, so changing
// this order moves every index RowFrom and rowFrom read.
const QString kRowColumns = QStringLiteral(
    "r.IDSottoMovimento, r.IDMovimento, r.IDArticolo, r.IDUM, r.Qt, r.Prezzo, r.Iva, r.Sconto, r.Notes, "
    "a.IDArticolo, a.Descrizione, u.Sigla");

MovRow rowFrom(const Command& c)
{
    MovRow r = docstore::RowFrom(c, &MovRow::idMovimento, 1);
    // Sconto is the eighth column of kRowColumns, read here on top of what RowFrom gives.
    r.sconto = c.doubleValue(8);
    return r;
}
}

Fetched<std::optional<ItemStock>> ReadItemStock(const Session& s, int idArticolo, int excludeRow)
{
    // A key of 0 or below is answered as a missing item without running a query.
    if (idArticolo <= 0)
        return std::optional<ItemStock>();
    Command c(s);
    // The subquery sums only rows that join a movement. Types 0 and 2 add Qt, types 1 and 3
    // subtract it, and any other type gives NULL, which SUM skips. Its parameter comes first
    // because it appears first in the text: excludeRow, then the item.
    const QString sql = QStringLiteral("SELECT a.Descrizione, a.Imei, a.GiacInit, (%1) FROM Articoli a "
                                       "WHERE a.IDArticolo = ?").arg(kStoredStock);
    return FirstRow<ItemStock>(c, c.open(sql, {excludeRow, idArticolo}), [](const Command& c) {
        ItemStock i;
        i.descrizione = c.textValue(1).value_or(QString());
        i.imei = c.intValue(2).value_or(0) != 0;
        // GiacInit and the subquery are each NULL as 0, so an item with no stored rows has just
        // its initial stock: GiacInit 5 and no rows give 5.
        i.storedStock = c.doubleValue(3).value_or(0) + c.doubleValue(4).value_or(0);
        return i;
    });
}

namespace {
const QString kItemColumns = QStringLiteral(
    "IDArticolo, Matricola, Descrizione, CodBarre, CodForn, IDUM, Prezzo, Ricarico, Iva, Sconto, IncIva, Foto");

ItemRecord itemFrom(const Command& c)
{
    ItemRecord i;
    i.id = c.intValue(1).value_or(0);
    i.matricola = c.textValue(2).value_or(QString());
    i.descrizione = c.textValue(3).value_or(QString());
    i.codBarre = c.textValue(4).value_or(QString());
    i.codForn = c.textValue(5).value_or(QString());
    i.idUM = c.intValue(6);
    i.pricing.prezzo = c.moneyValue(7);
    i.pricing.ricarico = c.doubleValue(8);
    i.pricing.iva = c.doubleValue(9);
    i.pricing.sconto = c.doubleValue(10);
    i.pricing.incIva = c.intValue(11).value_or(0) != 0;
    i.foto = c.bytesValue(12).value_or(QByteArray());
    return i;
}
}

Fetched<std::optional<ItemRecord>> ReadItem(const Session& s, int idArticolo, bool withPhoto)
{
    if (idArticolo <= 0)
        return std::optional<ItemRecord>();
    Command c(s);
    QString columns = kItemColumns;
    // Putting NULL in place of the photo keeps twelve columns, so itemFrom's indices still match
    // and the photo reads as an empty array.
    if (!withPhoto)
        columns.replace(QStringLiteral(", Foto"), QStringLiteral(", NULL"));
    return FirstRow<ItemRecord>(
        c, c.open(QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(columns), {idArticolo}), itemFrom);
}

Fetched<std::optional<ItemRecord>> FindItemByCode(const Session& s, ItemCode column, const QString& typed, bool exact)
{
    if (typed.isEmpty())
        return std::optional<ItemRecord>();
    // The column name comes only from these fixed literals; the typed text reaches the query as a
    // parameter.
    const QLatin1String name(column == ItemCode::Matricola ? "Matricola"
                             : column == ItemCode::CodForn ? "CodForn" : "CodBarre");
    Command c(s);
    const QString condition = exact ? EqualsNoCase(s, name) : LikeNoCase(s, name);
    // The first parameter, 0, keeps out keys of 0 or below. Ties on the description go to the
    // lowest key, so the same text finds the same item each time.
    const QString sql = QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > ? AND Matricola IS NOT NULL AND %2 "
                                       "ORDER BY %3, IDArticolo LIMIT 1")
                            .arg(kItemColumns, condition, OrderNoCase(s, "Descrizione"));
    // A prefix search binds the pattern LikePrefixPattern builds from the text; an exact search
    // binds the text as typed.
    return FirstRow<ItemRecord>(c, c.open(sql, {0, exact ? typed : LikePrefixPattern(typed, false)}), itemFrom);
}

Fetched<std::vector<MovRow>> ReadRows(const Session& s, const std::vector<int>& ids)
{
    return docstore::ReadRows<MovRow>(s, kRows, kRowColumns, ids, rowFrom);
}

Fetched<std::optional<MovRow>> ReadRow(const Session& s, int id)
{
    return docstore::ReadRow<MovRow>(s, kRows, kRowColumns, id, rowFrom);
}

// ---- row writer --------------------------------------------------------------------

struct RowWriter::Impl {
    CSottoMovimentiAccessor insert;
    bool open = false;
};

RowWriter::RowWriter(const Session& s) : m_session(s), m_impl(std::make_unique<Impl>()) {}

RowWriter::~RowWriter() = default;

bool RowWriter::holdItem(int idArticolo)
{
    // Cleared on each call, so itemGone() speaks only of the last write.
    m_itemGone = false;
    const Fetched<bool> held = docstore::HoldItem(m_session, idArticolo);
    if (held.ok() && *held)
        return true;
    // Gone only when the check ran and the item was not there; a read that failed leaves
    // m_itemGone false and keeps the read's own reason.
    m_itemGone = held.ok();
    m_error = m_itemGone ? QStringLiteral("The item no longer exists.") : held.error().reason;
    return false;
}

int RowWriter::insert(const MovRow& row)
{
    if (!holdItem(row.idArticolo))
        return 0;
    // One record kept open for every insert of the editor: its statement is
    // prepared once.
    CSottoMovimentiAccessor& r = m_impl->insert;
    if (!m_impl->open) {
        if (FAILED(r.OpenForInsert(m_session))) {
            m_error = r.lastError();
            return 0;
        }
        m_impl->open = true;
    }
    // IDMovimento 0 marks the row as not yet linked to a header, so the stored-stock query does
    // not count it.
    r.m_IDMovimento.set(0);
    // A key of 0 or below, an empty optional or an empty text is stored as NULL.
    row.idArticolo > 0 ? r.m_IDArticolo.set(row.idArticolo) : r.m_IDArticolo.setNull();
    row.idUM > 0 ? r.m_IDUM.set(row.idUM) : r.m_IDUM.setNull();
    row.qt ? r.m_Qt.set(*row.qt) : r.m_Qt.setNull();
    r.m_Prezzo.set(row.prezzo);
    row.iva ? r.m_Iva.set(*row.iva) : r.m_Iva.setNull();
    row.sconto ? r.m_Sconto.set(*row.sconto) : r.m_Sconto.setNull();
    row.notes.isEmpty() ? r.m_Notes.setNull() : r.m_Notes.set(row.notes);
    // GetData reads the record back so that m_IDSottoMovimento holds the key the insert produced;
    // if it holds none, 0 is returned, the same as a failure.
    if (FAILED(r.Insert()) || FAILED(r.GetData(0))) {
        m_error = r.lastError();
        // A failed statement may leave the record unusable: open it afresh next time.
        r.Close();
        m_impl->open = false;
        return 0;
    }
    return r.m_IDSottoMovimento.valueOr(0);
}

bool RowWriter::update(const MovRow& row)
{
    if (!holdItem(row.idArticolo))
        return false;
    Command c(m_session);
    const bool ok = c.execute(QStringLiteral("UPDATE SottoMovimenti SET IDArticolo = ?, IDUM = ?, Qt = ?, Prezzo = ?, "
                                             "Iva = ?, Sconto = ?, Notes = ? WHERE IDSottoMovimento = ?"),
                              {KeyOrNull(row.idArticolo), KeyOrNull(row.idUM), RealOrNull(row.qt),
                               MoneyOrNull(row.prezzo), RealOrNull(row.iva), RealOrNull(row.sconto),
                               TextOrNull(row.notes), row.id});
    if (!ok) {
        m_error = c.lastError();
        return false;
    }
    // An UPDATE on a key that no longer exists runs without error and touches no row, so it is
    // counted as a failure with its own message.
    if (c.rowsAffected() == 0) {
        m_error = QStringLiteral("The row no longer exists.");
        return false;
    }
    return true;
}

bool UpdateRowPrice(const Session& s, int idSottoMovimento, const Money& prezzo)
{
    Command c(s);
    // Only exactly one row written is success; a missing key returns false even though the
    // statement ran.
    return c.execute(QStringLiteral("UPDATE SottoMovimenti SET Prezzo = ? WHERE IDSottoMovimento = ?"),
                     {MoneyOrNull(prezzo), idSottoMovimento})
        && c.rowsAffected() == 1;
}

// ---- serial codes --------------------------------------------------------------------

Fetched<std::vector<SerialCode>> CodesOfRow(const Session& s, int idSottoMovimento)
{
    std::vector<SerialCode> out;
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDImei, CodImei FROM Imei WHERE IDSottoMovimento = ? ORDER BY IDImei"),
                {idSottoMovimento}))
        return c.error();
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        // A record with a NULL code is skipped. Both the end of the rows and a read error stop
        // moveNext, so failed() tells them apart after the loop.
        if (!c.isNull(2))
            out.push_back({c.intValue(1).value_or(0), c.textValue(2).value_or(QString())});
    }
    if (c.failed())
        return c.error();
    return out;
}

bool LinkCodes(const Session& s, int idSottoMovimento, const std::vector<int>& imeiIds)
{
    // Each link is its own statement. The first link that fails or matches no record stops the
    // loop, and links already written stay. An empty list returns true.
    for (int idImei : imeiIds) {
        Command c(s);
        if (!c.execute(QStringLiteral("UPDATE Imei SET IDSottoMovimento = ? WHERE IDImei = ?"), {idSottoMovimento, idImei})
            || c.rowsAffected() != 1)
            return false;
    }
    return true;
}

namespace {
// The serial codes of the rows `rows` picks (a condition on IDSottoMovimento
// with one parameter) go back as ReleaseRowCodes says.
bool releaseCodes(const Session& s, const QString& rows, int key, int tipo)
{
    // `rows` is pasted into the SQL text, so only the fixed conditions of the two callers below
    // pass through here; `key` is the one parameter.
    Command c(s);
    // For a sale the delete must run before the UPDATE: once the marks were cleared, the sale's
    // extra records would no longer match Scaricato <> 0 and would stay as second unmarked records
    // of a unit. Example: a code with a load record (Scaricato 0) and this sale's marked record
    // loses the sale's record; a code with only the marked record keeps it, with the mark cleared.
    if (!IsSale(tipo))
        return c.execute(QStringLiteral("DELETE FROM Imei WHERE %1").arg(rows), {key});
    // The sale's own records go where the unit still has a record that brought
    // it in; the unit is then in stock again.
    if (!c.execute(QStringLiteral("DELETE FROM Imei WHERE %1 AND Scaricato <> 0 AND EXISTS "
                                  "(SELECT 1 FROM Imei o WHERE lower(o.CodImei) = lower(Imei.CodImei) "
                                  "AND o.IDImei <> Imei.IDImei AND o.Scaricato = 0)")
                       .arg(rows),
                   {key}))
        return false;
    // A unit whose only record the sale marked is given back by clearing the mark.
    return c.execute(QStringLiteral("UPDATE Imei SET Scaricato = 0 WHERE %1 AND Scaricato <> 0").arg(rows), {key});
}
}

bool ReleaseRowCodes(const Session& s, int idSottoMovimento, int tipo)
{
    return releaseCodes(s, QStringLiteral("IDSottoMovimento = ?"), idSottoMovimento, tipo);
}

bool ReleaseMovementCodes(const Session& s, int idMovimento, int tipo)
{
    // The same rule is applied to all of the movement's rows in two statements instead of row by
    // row.
    return releaseCodes(s, QStringLiteral("IDSottoMovimento IN (SELECT IDSottoMovimento FROM SottoMovimenti "
                                          "WHERE IDMovimento = ?)"),
                        idMovimento, tipo);
}

bool DeleteRow(const Session& s, int idSottoMovimento, int tipo)
{
    return RunStep(s, [&] {
        Command c(s);
        // The codes go first, and && stops there when their release fails, so the row is never
        // deleted with its codes left behind.
        return ReleaseRowCodes(s, idSottoMovimento, tipo)
            && c.execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {idSottoMovimento});
    });
}

}
