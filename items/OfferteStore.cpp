/*
 * Reads and writes rows of the Offerte table through a COfferteAccessor record, and builds the row
 * texts and item lookups the promotions dialog needs. fromRecord and toRecord convert between that
 * record and Offerta, and toRecord keeps a single promotion kind and drops the dates of promotions
 * valid always. Insert and Update run their work inside RunStep, while Delete and the item queries
 * run plain Command statements. Only on PostgreSQL do the statements add NULLS LAST and lower()
 * ordering.
 */
#include "OfferteStore.h"
#include "ArticoloStore.h"
#include "Database.h"
#include "Format.h"
#include "TableRecords.h"

namespace offerte {
namespace {
bool pg(const Session& s)
{
    // Picks the dialect-specific pieces of SQL: NULLS LAST for date ordering and lower() for
    // case-blind description ordering.
    return s.dialect() == Dialect::PostgreSQL;
}

Offerta fromRecord(const COfferteAccessor& r)
{
    Offerta o;
    // NULL columns become 0 or false, so a row with a NULL Attivo reads as an inactive promotion.
    o.id = r.m_IDOfferta.valueOr(0);
    o.idArticolo = r.m_IDArticolo.valueOr(0);
    o.sempre = r.m_Sempre.valueOr(0) != 0;
    o.dataInit = r.m_DataInit.isNull() ? DateTime::null() : r.m_DataInit.value;
    o.dataEnd = r.m_DataEnd.isNull() ? DateTime::null() : r.m_DataEnd.value;
    o.attivo = r.m_Attivo.valueOr(0) != 0;
    o.treXDue = r.m_TreXDue.valueOr(0) != 0;
    o.dueXUno = r.m_DueXUno.valueOr(0) != 0;
    // A stored 0 still gives an engaged sconto, so Texts shows it as a discount of 0 rather than
    // "No promotion".
    if (!r.m_Sconto.isNull())
        o.sconto = r.m_Sconto.value;
    return o;
}

// A promotion is a discount, or one of the two multi-buy kinds, never both.
void toRecord(const Offerta& o, COfferteAccessor& r)
{
    // The key is not written here: Insert reads it back after the row is stored, and Update finds
    // the row through m_keyParam.
    r.m_IDArticolo.set(o.idArticolo);
    r.m_Sempre.set(o.sempre ? 1 : 0);
    // A promotion valid always stores NULL dates even when the Offerta still carries dates.
    if (o.sempre || o.dataInit.isNull())
        r.m_DataInit.setNull();
    else
        r.m_DataInit.set(o.dataInit);
    if (o.sempre || o.dataEnd.isNull())
        r.m_DataEnd.setNull();
    else
        r.m_DataEnd.set(o.dataEnd);
    r.m_Attivo.set(o.attivo ? 1 : 0);
    // The discount wins over three for two, which wins over two for one. For example, sconto 0.1
    // with treXDue set stores TreXDue 0 and DueXUno 0, and both flags without a discount store
    // TreXDue 1 and DueXUno 0.
    r.m_TreXDue.set(!o.sconto && o.treXDue ? 1 : 0);
    r.m_DueXUno.set(!o.sconto && !o.treXDue && o.dueXUno ? 1 : 0);
    if (o.sconto)
        r.m_Sconto.set(*o.sconto);
    else
        r.m_Sconto.setNull();
}

}

Fetched<std::vector<Offerta>> LoadAll(const Session& s)
{
    // The engines sort NULL dates apart; the program lists dated promotions
    // first on both. Active ones (1) come first.
    const QString nullsLast = pg(s) ? QStringLiteral(" NULLS LAST") : QString();
    // The inner join leaves out promotions whose item row no longer exists.
    const QString sql = QStringLiteral("SELECT Offerte.* FROM Offerte INNER JOIN Articoli ON Articoli.IDArticolo = "
                                       "Offerte.IDArticolo WHERE Offerte.IDOfferta > ? ORDER BY Offerte.Attivo DESC, "
                                       "Offerte.DataInit DESC%1, Offerte.DataEnd DESC%1, Offerte.IDOfferta DESC")
                            .arg(nullsLast);
    std::vector<Offerta> out;
    COfferteAccessor r;
    // With the key parameter at 0, the IDOfferta > ? condition admits every positive key.
    r.m_keyParam = 0;
    if (FAILED(r.OpenRowset(s, sql)))
        return Fetched<std::vector<Offerta>>::failedNow();
    // The loop ends at the first result other than S_OK. An end-of-rowset code is not FAILED and
    // ends normally, while a failure discards the rows already read.
    HRESULT hr = r.MoveFirst();
    for (; hr == S_OK; hr = r.MoveNext())
        out.push_back(fromRecord(r));
    if (FAILED(hr))
        return Fetched<std::vector<Offerta>>::failedNow();
    return out;
}

Fetched<std::optional<Offerta>> Read(const Session& s, int id)
{
    // A non-positive key gives the same empty result as a missing row, and no query is run.
    if (id <= 0)
        return std::optional<Offerta>();
    COfferteAccessor r;
    r.m_keyParam = id;
    if (FAILED(r.OpenRowset(s)))
        return Fetched<std::optional<Offerta>>::failedNow();
    const HRESULT hr = r.MoveFirst();
    if (hr == S_OK)
        return std::optional(fromRecord(r));
    if (FAILED(hr))
        return Fetched<std::optional<Offerta>>::failedNow();
    return std::optional<Offerta>();
}

int Insert(const Session& s, const Offerta& o)
{
    // RunStep hands back the lambda's value, so 0 reports both a refused step and a failed insert.
    return RunStep(s, [&] {
        COfferteAccessor r;
        if (FAILED(r.OpenForInsert(s)))
            return 0;
        toRecord(o, r);
        // GetData refetches the inserted row, so the key the database generated can be read.
        if (FAILED(r.Insert()) || FAILED(r.GetData(0)))
            return 0;
        return r.m_IDOfferta.valueOr(0);
    });
}

Updated Update(const Session& s, const Offerta& o)
{
    if (o.id <= 0)
        return Updated::Missing;
    Updated out = Updated::Failed;
    // The status is kept apart from RunStep's result because the step can be undone after the
    // lambda has set Done.
    const bool kept = RunStep(s, [&] {
        COfferteAccessor r;
        r.m_keyParam = o.id;
        if (FAILED(r.OpenRowset(s)))
            return false;
        // A missing row is not a failure: the step is kept and Missing is reported.
        if (r.MoveFirst() != S_OK) {
            out = Updated::Missing;
            return true;
        }
        toRecord(o, r);
        if (FAILED(r.SetData()))
            return false;
        out = Updated::Done;
        return true;
    });
    // Missing is reported even when the step was not kept. Done becomes Failed when RunStep did
    // not keep the step.
    return kept || out == Updated::Missing ? out : Updated::Failed;
}

bool Delete(const Session& s, int id)
{
    Command cmd(s);
    // A non-positive key runs no statement. The result is only whether the statement ran; rows
    // affected are not checked.
    return id > 0 && cmd.execute(QStringLiteral("DELETE FROM Offerte WHERE IDOfferta = ?"), {id});
}

std::optional<std::pair<DateTime, DateTime>> Period(const QDate& first, const QDate& last)
{
    if (last < first)
        return std::nullopt;
    // A single day gives that day's 00:00:00 to 23:59:59.
    return std::make_pair(DateTime(first.year(), first.month(), first.day(), 0, 0, 0),
                          DateTime(last.year(), last.month(), last.day(), 23, 59, 59));
}

RowTexts Texts(const Offerta& o)
{
    RowTexts t;
    // A null date shows "Always". The kinds are tested in the same order of priority that toRecord
    // stores them.
    const auto date = [](const DateTime& d) { return d.isNull() ? QStringLiteral("Always") : FormatLongDate(d); };
    t.begin = date(o.dataInit);
    t.end = date(o.dataEnd);
    if (o.sconto)
        t.promotion = QStringLiteral("Promotion of %1").arg(FormatNumber(*o.sconto, -1, {}, {}, true));
    else if (o.treXDue)
        t.promotion = QStringLiteral("Promotion 3 X 2");
    else if (o.dueXUno)
        t.promotion = QStringLiteral("Promotion 2 X 1");
    else
        t.promotion = QStringLiteral("No promotion");
    t.active = o.attivo ? QStringLiteral("Yes") : QStringLiteral("No");
    return t;
}

Fetched<std::vector<ItemEntry>> LoadItems(const Session& s)
{
    std::vector<ItemEntry> out;
    Command q(s);
    // On PostgreSQL, lower() gives a case-blind order and the raw description breaks ties.
    // Elsewhere the engine's own collation orders Descrizione, and IDArticolo settles equal
    // descriptions.
    if (!q.open(QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli WHERE IDArticolo > 0 ORDER BY %1, IDArticolo")
                    .arg(pg(s) ? QStringLiteral("lower(Descrizione), Descrizione") : QStringLiteral("Descrizione"))))
        return q.error();
    for (bool row = q.moveFirst(); row; row = q.moveNext())
        out.push_back({q.intValue(1).value_or(0), q.textValue(2).value_or(QString())});
    if (q.failed())
        return q.error();
    return out;
}

Fetched<std::optional<ItemInfo>> ReadItem(const Session& s, int id)
{
    if (id <= 0)
        return std::optional<ItemInfo>();
    Command q(s);
    if (!q.open(QStringLiteral("SELECT Matricola, CodBarre, Foto FROM Articoli WHERE IDArticolo = ?"), {id}))
        return q.error();
    // moveFirst is false both for no row and for an error, and failed() tells the two apart.
    if (!q.moveFirst())
        return q.failed() ? Fetched<std::optional<ItemInfo>>(q.error()) : std::optional<ItemInfo>();
    ItemInfo info;
    info.matricola = q.textValue(1).value_or(QString());
    info.codBarre = q.textValue(2).value_or(QString());
    // An empty photo value leaves foto unset, the same as NULL.
    if (const std::optional<QByteArray> foto = q.bytesValue(3); foto && !foto->isEmpty())
        info.foto.set(*foto);
    return std::optional(std::move(info));
}

Fetched<std::optional<ItemMatch>> FindByPrefix(const Session& s, bool barcode, const QString& typed)
{
    Command q(s);
    // Items without a Matricola are skipped even in a barcode search. The typed text reaches the
    // statement only as a bound LIKE pattern, and LIMIT 1 keeps the first match in description
    // order.
    if (!q.open(QStringLiteral("SELECT IDArticolo, Matricola, CodBarre FROM Articoli WHERE IDArticolo > 0 AND "
                               "Matricola IS NOT NULL AND %1 ORDER BY %2, IDArticolo LIMIT 1")
                    .arg(LikeNoCase(s, barcode ? "CodBarre" : "Matricola"),
                         pg(s) ? QStringLiteral("lower(Descrizione), Descrizione") : QStringLiteral("Descrizione")),
                {LikePrefixPattern(typed, false)}))
        return q.error();
    if (!q.moveFirst())
        return q.failed() ? Fetched<std::optional<ItemMatch>>(q.error()) : std::optional<ItemMatch>();
    return std::optional(ItemMatch{q.intValue(1).value_or(0), q.textValue(2), q.textValue(3)});
}
}
