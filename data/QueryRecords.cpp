/*
 * Defines the statements and bindings of record accessors that read items, movements, orders,
 * invoices, offers and lookup names for reports. Each constructor registers its parameters in the
 * order of its statement's placeholders and its result columns in select order, bound to member
 * buffers. defaultSql, or a static sql builder, makes the text, which varies by dialect where
 * sorting or flag literals differ. CArtValoreArticoliAccessor::ReadAll reads per-item value rows
 * either with one statement or split into item-key ranges read on separate connections, and falls
 * back to one statement when a range fails. GetNameById fetches one name by key through a shared
 * template.
 */
#include "QueryRecords.h"
#include <algorithm>
#include <thread>

using records::BufferType;
using schema::ColKind;

namespace {
// True only for PostgreSQL; chooses the dialect-specific text below.
inline bool pg(Dialect d) { return d == Dialect::PostgreSQL; }
}

// Parameter order must match the placeholders: party, then the date range. Description is bound as
// text of width 100.
CArtQtCliForAccessor::CArtQtCliForAccessor()
{
    addParam(BufferType::I4, &m_paramIDCliFor);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_IDArticolo);
    addColumn(ColKind::Text, 100, &m_Descrizione);
    addColumn(ColKind::Real, 0, &m_Totale);
}

// The item key as the second sort key keeps items with equal descriptions in a fixed order.
// Grouping by key as well as description keeps same-named items apart.
QString CArtQtCliForAccessor::defaultSql(Dialect d) const
{
    // PostgreSQL sorts text by case; the list is sorted as the user reads it.
    return QStringLiteral(
               "SELECT Articoli.IDArticolo, Articoli.Descrizione, SUM(SottoMovimenti.Qt) AS Totale "
               "FROM ((Articoli INNER JOIN SottoMovimenti ON Articoli.IDArticolo = SottoMovimenti.IDArticolo) "
               "INNER JOIN Movimenti ON SottoMovimenti.IDMovimento = Movimenti.IDMovimento) "
               "WHERE Movimenti.IDCliFor = ? AND (Movimenti.Data BETWEEN ? AND ?) "
               "GROUP BY Articoli.Descrizione, Articoli.IDArticolo ORDER BY ")
        + (pg(d) ? QStringLiteral("lower(Articoli.Descrizione), Articoli.IDArticolo")
                 : QStringLiteral("Articoli.Descrizione, Articoli.IDArticolo"));
}

CArtQtPeriodoAccessor::CArtQtPeriodoAccessor()
{
    addParam(BufferType::I4, &m_paramIDArticolo);
    addParam(BufferType::I4, &m_paramIDCliFor);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Real, 0, &m_Totale);
}

// With no matching rows, SUM still returns one row whose Totale is NULL.
QString CArtQtPeriodoAccessor::defaultSql(Dialect) const
{
    return QStringLiteral(
        "SELECT SUM(SottoMovimenti.Qt) AS Totale FROM Movimenti LEFT JOIN SottoMovimenti "
        "ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento WHERE Movimenti.Tipo = 2 AND IDArticolo = ? "
        "AND Movimenti.IDCliFor = ? AND (Movimenti.Data BETWEEN ? AND ?)");
}

CMovCliForAccessor::CMovCliForAccessor()
{
    addParam(BufferType::I4, &m_paramIDCliFor);
    addColumn(ColKind::Int, 0, &m_IDMovimento);
    addColumn(ColKind::Text, 20, &m_Numero);
    addColumn(ColKind::DateTime, 0, &m_Data);
    addColumn(ColKind::SmallInt, 0, &m_Tipo);
}

// DISTINCT over the selected columns. The row cap is the class constant kMaxRows.
QString CMovCliForAccessor::defaultSql(Dialect) const
{
    // The key breaks ties between movements of the same moment, so the cut at
    // 250 is the same on every run.
    return QStringLiteral("SELECT DISTINCT IDMovimento, Numero, Data, Tipo FROM Movimenti WHERE IDCliFor = ? "
                          "ORDER BY Data DESC, IDMovimento DESC LIMIT %1")
        .arg(kMaxRows);
}

CMovTipoQtAccessor::CMovTipoQtAccessor()
{
    addParam(BufferType::I4, &m_paramIDArticolo);
    addColumn(ColKind::SmallInt, 0, &m_Tipo);
    addColumn(ColKind::Real, 0, &m_TotQt);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Iva);
    addColumn(ColKind::Real, 0, &m_Sconto);
}

// One row per type and per distinct price, VAT and discount, so a price change splits an item's
// quantity into separate sums. The WHERE on a SottoMovimenti column drops the unmatched rows of
// the LEFT JOIN.
QString CMovTipoQtAccessor::defaultSql(Dialect) const
{
    return QStringLiteral(
        "SELECT Movimenti.Tipo, SUM(SottoMovimenti.Qt) AS TotQt, SottoMovimenti.Prezzo, SottoMovimenti.Iva, "
        "SottoMovimenti.Sconto FROM Movimenti LEFT JOIN SottoMovimenti ON Movimenti.IDMovimento = "
        "SottoMovimenti.IDMovimento WHERE SottoMovimenti.IDArticolo = ? GROUP BY Movimenti.Tipo, "
        "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto");
}

CSottoMovIdAccessor::CSottoMovIdAccessor()
{
    addParam(BufferType::I2, &m_paramTipo);
    addParam(BufferType::I4, &m_paramIDArticolo);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_IDSottoMovimento);
}

namespace {
// Shared text for the two type filters, so both keep the same parameter order (type, item, from,
// to) and the same ordering by date and row key.
QString sottoMovIdSql(const char* tipoCondition)
{
    return QStringLiteral(
               "SELECT SottoMovimenti.IDSottoMovimento FROM Movimenti LEFT JOIN SottoMovimenti "
               "ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento WHERE %1 AND SottoMovimenti.IDArticolo = ? "
               "AND (Movimenti.Data BETWEEN ? AND ?) ORDER BY Movimenti.Data, SottoMovimenti.IDSottoMovimento")
        .arg(QLatin1String(tipoCondition));
}
}

QString CSottoMovIdAccessor::defaultSql(Dialect) const
{
    return sottoMovIdSql("Movimenti.Tipo = ?");
}

// With the type parameter bound to 0, every type of 0 and above matches, and the constructor's
// bindings serve this statement unchanged.
QString CSottoMovIdAccessor::allTypesSql()
{
    return sottoMovIdSql("Movimenti.Tipo >= ?");
}

CRigaMovAccessor::CRigaMovAccessor()
{
    addParam(BufferType::I4, &m_paramIDSottoMovimento);
    addColumn(ColKind::Text, 20, &m_Numero);
    addColumn(ColKind::DateTime, 0, &m_Data);
    addColumn(ColKind::Int, 0, &m_Tipo);
    addColumn(ColKind::Text, 100, &m_RagSoc);
    addColumn(ColKind::SmallInt, 0, &m_CliFor);
    addColumn(ColKind::Real, 0, &m_Qt);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Iva);
    addColumn(ColKind::Real, 0, &m_Sconto);
}

// The INNER JOIN to CliFor means a row whose movement has no matching party yields no result.
QString CRigaMovAccessor::defaultSql(Dialect) const
{
    return QStringLiteral(
        "SELECT Movimenti.Numero, Movimenti.Data, Movimenti.Tipo, CliFor.RagSoc, CliFor.CliFor, SottoMovimenti.Qt, "
        "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto FROM (Movimenti LEFT JOIN SottoMovimenti "
        "ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento) INNER JOIN CliFor ON Movimenti.IDCliFor = "
        "CliFor.IDCliFor WHERE SottoMovimenti.IDSottoMovimento = ?");
}

CArtValoreAccessor::CArtValoreAccessor()
{
    addParam(BufferType::DT, &m_paramData);
    addColumn(ColKind::Real, 0, &m_Totale);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Iva);
    addColumn(ColKind::Real, 0, &m_Sconto);
}

// articoliCondition is inserted as raw SQL text and may refer to Articoli; the only parameter is
// the date limit. goodsIn selects types 0 and 2, otherwise types 1 and 3.
QString CArtValoreAccessor::sql(const QString& articoliCondition, bool goodsIn)
{
    // The condition holds only where an item exists, so the outer joins of the
    // old form meet only inner rows: joined inner, the item's rows come from
    // the indexes instead of every movement being walked.
    return QStringLiteral(
               "SELECT Sum(SottoMovimenti.Qt) AS Totale, SottoMovimenti.Prezzo, SottoMovimenti.Iva, "
               "SottoMovimenti.Sconto FROM (SottoMovimenti INNER JOIN Movimenti ON "
               "Movimenti.IDMovimento = SottoMovimenti.IDMovimento) INNER JOIN Articoli ON "
               "Articoli.IDArticolo = SottoMovimenti.IDArticolo "
               "WHERE Movimenti.Data <= ? AND %1 AND %2 GROUP BY SottoMovimenti.Prezzo, SottoMovimenti.Iva, "
               "SottoMovimenti.Sconto")
        .arg(articoliCondition,
             goodsIn ? QStringLiteral("(Movimenti.Tipo = 0 OR Movimenti.Tipo = 2)")
                     : QStringLiteral("(Movimenti.Tipo = 1 OR Movimenti.Tipo = 3)"));
}

CArtValoreArticoliAccessor::CArtValoreArticoliAccessor()
{
    addParam(BufferType::DT, &m_paramData);
    addColumn(ColKind::Int, 0, &m_IDArticolo);
    addColumn(ColKind::Real, 0, &m_TotaleIn);
    addColumn(ColKind::Real, 0, &m_TotaleOut);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Iva);
    addColumn(ColKind::Real, 0, &m_Sconto);
}

namespace {
// %1 is the movements source (possibly with an index hint); %2 and %3 add the Articoli join and
// its condition only when a condition is given; %4 appends rowsCondition. A CASE without ELSE
// yields NULL, so a group with only outgoing rows has a NULL TotaleIn rather than 0.
QString valoreArticoliSql(const QString& articoliCondition, const QString& movimenti,
                          const QString& rowsCondition = QString())
{
    // One pass over the rows for both directions.
    const bool all = articoliCondition.isEmpty();
    return QStringLiteral(
               "SELECT SottoMovimenti.IDArticolo, "
               "Sum(CASE WHEN Movimenti.Tipo = 0 OR Movimenti.Tipo = 2 THEN SottoMovimenti.Qt END) AS TotaleIn, "
               "Sum(CASE WHEN Movimenti.Tipo = 1 OR Movimenti.Tipo = 3 THEN SottoMovimenti.Qt END) AS TotaleOut, "
               "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto "
               "FROM SottoMovimenti INNER JOIN %1 ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento%2 "
               "WHERE Movimenti.Data <= ?%3%4 "
               "GROUP BY SottoMovimenti.IDArticolo, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto")
        .arg(movimenti,
             all ? QString() : QStringLiteral(" INNER JOIN Articoli ON Articoli.IDArticolo = SottoMovimenti.IDArticolo"),
             all ? QString() : QStringLiteral(" AND ") + articoliCondition,
             rowsCondition.isEmpty() ? QString() : QStringLiteral(" AND ") + rowsCondition);
}
}

// The index hint is used only on SQLite and only when no item condition is given; PostgreSQL has
// no INDEXED BY.
QString CArtValoreArticoliAccessor::sql(const QString& articoliCondition, Dialect d)
{
    // Every row of the shop: SQLite reads them in the order of the item index
    // (no sorting) and each movement's date and type from the narrow index,
    // not from the movement's long row; its planner would take the row.
    const bool narrow = articoliCondition.isEmpty() && !pg(d);
    return valoreArticoliSql(articoliCondition,
                             narrow ? QStringLiteral("Movimenti INDEXED BY IX_Movimenti_IDMovimento_Data_Tipo")
                                    : QStringLiteral("Movimenti"));
}

// When the first open fails on a non-PostgreSQL engine, such as when an INDEXED BY names an index
// that is not there, it retries once over plain Movimenti with no index named.
HRESULT CArtValoreArticoliAccessor::OpenAll(const Session& session)
{
    const HRESULT hr = OpenRowset(session);
    if (SUCCEEDED(hr) || session.dialect() == Dialect::PostgreSQL)
        return hr;
    return OpenRowset(session, valoreArticoliSql(QString(), QStringLiteral("Movimenti")));
}

namespace {
// Null buffers become nullopt or a null Money; a null item key becomes 0.
CArtValoreArticoliAccessor::Row valoreRow(const CArtValoreArticoliAccessor& r)
{
    auto opt = [](const records::R8& c) { return c.isNull() ? std::nullopt : std::optional<double>(c.value); };
    return {r.m_IDArticolo.valueOr(0), opt(r.m_TotaleIn), opt(r.m_TotaleOut),
            r.m_Prezzo.isNull() ? Money::null() : r.m_Prezzo.value, opt(r.m_Iva), opt(r.m_Sconto)};
}

// An empty sql uses OpenAll and its fallback; otherwise the given text is opened with `extra`
// passed after the bound date. Rows are appended, not replaced. False only when the open fails; a
// failure partway through the rows simply ends the loop.
bool readValoreRows(CArtValoreArticoliAccessor& r, const Session& s, const QString& sql, const SqlParams& extra,
                    std::vector<CArtValoreArticoliAccessor::Row>* rows)
{
    if (FAILED(sql.isEmpty() ? r.OpenAll(s) : r.OpenRowset(s, sql, extra)))
        return false;
    for (HRESULT hr = r.MoveFirst(); hr == S_OK; hr = r.MoveNext())
        rows->push_back(valoreRow(r));
    r.Close();
    return true;
}
}

// rows is emptied first, and every return path below refills it from nothing.
bool CArtValoreArticoliAccessor::ReadAll(const Session& session, const DateTime& until, std::vector<Row>* rows)
{
    rows->clear();
    CArtValoreArticoliAccessor whole;
    whole.m_paramData = until;
    // The server reads every movement and hashes it for any range of items
    // (each of 32 ranges cost as much as the whole): one statement, which its
    // own workers share. Planned for its date each time: the plan the server
    // keeps for any date after a few runs leaves its workers out.
    if (session.dialect() == Dialect::PostgreSQL)
        return readValoreRows(whole, session, PlannedPerRun(sql(QString(), Dialect::PostgreSQL)), {}, rows);
    // hardware_concurrency may report 0, which is raised to 1. Parts: 6 cores give 24, 16 cores
    // are capped at 8 and give 32, and a single core gives 1, meaning no split.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A few ranges per processor, so that busy items do not leave the others waiting.
    const int parts = cores > 1 ? 4 * int(std::min(8u, cores)) : 1;
    // lo and hi stay 0 when the range query fails, which makes the span test below choose the
    // single statement.
    int lo = 0, hi = 0;
    if (parts > 1) {
        Command range(session);
        if (range.open(QStringLiteral("SELECT MIN(IDArticolo), MAX(IDArticolo) FROM SottoMovimenti")) && range.moveFirst()) {
            lo = range.intValue(1).value_or(0);
            hi = range.intValue(2).value_or(0);
        }
    }
    // Other connections would not see what a transaction of this one has not committed.
    if (parts <= 1 || hi - lo < 4 * parts || session.connectionString().isEmpty() || session.isTransactionActive())
        return readValoreRows(whole, session, QString(), {}, rows);

    // Key ranges of about the same size, each read on its own connection.
    const bool sqlite = session.dialect() == Dialect::SQLite;
    // Placeholders here are the date, then the BETWEEN bounds of each range, matching the {from,
    // to} passed for each part.
    const QString sql = PlannedPerRun(valoreArticoliSql(QString(),
                                          sqlite ? QStringLiteral("Movimenti INDEXED BY IX_Movimenti_IDMovimento_Data_Tipo")
                                                 : QStringLiteral("Movimenti"),
                                          QStringLiteral("SottoMovimenti.IDArticolo BETWEEN ? AND ?")));
    // Each part writes only its own vector, indexed by its part number, so no two parts share a
    // vector.
    std::vector<std::vector<Row>> partRows(static_cast<size_t>(parts));
    const bool read = ReadKeyRanges(session, lo, hi, parts, [&](const Session& own, int p, int from, int to) {
        CArtValoreArticoliAccessor r;
        r.m_paramData = until;
        return readValoreRows(r, own, sql, {from, to}, &partRows[size_t(p)]);
    });
    // The partial results in partRows are discarded; rows is still empty, so the single read
    // starts clean.
    if (!read) {
        // A part could not be read (the index missing, a connection refused): all in one.
        return readValoreRows(whole, session, QString(), {}, rows);
    }
    // Parts are joined in part order, so rows keep the order of the key ranges.
    for (auto& part : partRows)
        rows->insert(rows->end(), part.begin(), part.end());
    return true;
}

COffertaAttivaAccessor::COffertaAttivaAccessor()
{
    addParam(BufferType::I4, &m_paramIDArticolo);
    addParam(BufferType::DT, &m_paramData1);
    addParam(BufferType::DT, &m_paramData2);
    addColumn(ColKind::SmallInt, 0, &m_TreXDue);
    addColumn(ColKind::SmallInt, 0, &m_DueXUno);
    addColumn(ColKind::Real, 0, &m_Sconto);
}

// Newest offer first. An offer flagged Sempre matches whatever the dates. The flags are compared
// with 1 on PostgreSQL and with TRUE on the other dialects.
QString COffertaAttivaAccessor::defaultSql(Dialect d) const
{
    if (pg(d))
        return QStringLiteral("SELECT TreXDue, DueXUno, Sconto FROM Offerte WHERE IDArticolo = ? "
                              "AND Attivo = 1 AND ((DataInit <= ? AND DataEnd >= ?) OR Sempre = 1) "
                              "ORDER BY IDOfferta DESC");
    return QStringLiteral("SELECT TreXDue, DueXUno, Sconto FROM Offerte WHERE IDArticolo = ? AND Attivo = TRUE "
                          "AND ((DataInit <= ? AND DataEnd >= ?) OR Sempre = TRUE) ORDER BY IDOfferta DESC");
}

CMovNumeroAccessor::CMovNumeroAccessor()
{
    addParam(BufferType::I2, &m_paramTipo);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_Totale);
}

QString CMovNumeroAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT COUNT(IDMovimento) AS Totale FROM Movimenti WHERE Tipo = ? AND Data BETWEEN ? AND ?");
}

CRigheMovimentoAccessor::CRigheMovimentoAccessor()
{
    addParam(BufferType::I4, &m_paramIDMovimento);
    addColumn(ColKind::Int, 0, &m_IDSottoMovimento);
    addColumn(ColKind::Text, 100, &m_Descrizione);
    addColumn(ColKind::Text, 5, &m_Sigla);
    addColumn(ColKind::Real, 0, &m_Qt);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Sconto);
    addColumn(ColKind::Real, 0, &m_Iva);
}

QString CRigheMovimentoAccessor::defaultSql(Dialect) const
{
    // A row without a unit is still a row of the movement: the unit is joined
    // outer, its abbreviation then NULL.
    return QStringLiteral(
        "SELECT SottoMovimenti.IDSottoMovimento, Articoli.Descrizione, UnMis.Sigla, SottoMovimenti.Qt, "
        "SottoMovimenti.Prezzo, SottoMovimenti.Sconto, SottoMovimenti.Iva FROM (SottoMovimenti INNER JOIN Articoli "
        "ON SottoMovimenti.IDArticolo = Articoli.IDArticolo) LEFT JOIN UnMis ON SottoMovimenti.IDUM = UnMis.IDUM "
        "WHERE SottoMovimenti.IDMovimento = ? ORDER BY SottoMovimenti.IDSottoMovimento");
}

COrdNumeroAccessor::COrdNumeroAccessor()
{
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_Totale);
}

// Static, with only the date range as parameters. The CliFor flag is a literal: 1 or 0 on
// PostgreSQL, TRUE or FALSE elsewhere.
QString COrdNumeroAccessor::sql(Dialect d, bool fromCustomers)
{
    const char* value = pg(d) ? (fromCustomers ? "1" : "0") : (fromCustomers ? "TRUE" : "FALSE");
    return QStringLiteral("SELECT COUNT(IDOrdine) AS Totale FROM Ordini WHERE CliFor = %1 AND Data BETWEEN ? AND ?")
        .arg(QLatin1String(value));
}

CFattNumeroAccessor::CFattNumeroAccessor()
{
    addParam(BufferType::I2, &m_paramTipo);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_Totale);
}

QString CFattNumeroAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT COUNT(IDFattura) AS Totale FROM Fatture WHERE Tipo = ? AND Data BETWEEN ? AND ?");
}

CBilancioAccessor::CBilancioAccessor()
{
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_Tipo);
    addColumn(ColKind::Currency, 0, &m_Prezzo);
    addColumn(ColKind::Real, 0, &m_Iva);
    addColumn(ColKind::Real, 0, &m_Inps);
    addColumn(ColKind::Real, 0, &m_RitAcc);
}

QString CBilancioAccessor::defaultSql(Dialect) const
{
    return QStringLiteral(
        "SELECT Fatture.Tipo, SottoFatture.Prezzo, SottoFatture.Iva, SottoFatture.Inps, SottoFatture.RitAcc "
        "FROM Fatture LEFT JOIN SottoFatture ON Fatture.IDFattura = SottoFatture.IDFattura "
        "WHERE Fatture.Data BETWEEN ? AND ?");
}

CMovContabAccessor::CMovContabAccessor()
{
    addParam(BufferType::I4, &m_paramIDCliFor);
    addParam(BufferType::I2, &m_paramContabilizzato);
    addParam(BufferType::DT, &m_paramFrom);
    addParam(BufferType::DT, &m_paramTo);
    addColumn(ColKind::Int, 0, &m_IDMovimento);
}

QString CMovContabAccessor::defaultSql(Dialect) const
{
    // Sales of the same moment keep the order in which they were saved. A
    // sale an invoice row bills (it keeps the sale's key) is no longer to
    // bill, whatever its paid flag says now.
    return QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE Tipo = 1 AND IDCliFor = ? "
                          "AND Contabilizzato = ? AND (Data BETWEEN ? AND ?) AND NOT EXISTS (SELECT 1 FROM SottoFatture "
                          "WHERE SottoFatture.IDMovimento = Movimenti.IDMovimento) ORDER BY Data, IDMovimento");
}

CArtLastMovAccessor::CArtLastMovAccessor()
{
    addParam(BufferType::I4, &m_paramIDArticolo);
    addColumn(ColKind::DateTime, 0, &m_LastMov);
}

// MAX over no rows still gives one row, with a NULL LastMov.
QString CArtLastMovAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT MAX(Movimenti.Data) AS LastMov FROM SottoMovimenti INNER JOIN Movimenti "
                          "ON SottoMovimenti.IDMovimento = Movimenti.IDMovimento WHERE SottoMovimenti.IDArticolo = ?");
}

namespace {
// Opens the record with its key parameter set and reads the first row. An open or move failure
// returns the record's failure. A found non-null name returns its text. Any other result, such as
// no row, returns an empty string. The record is closed only on the non-failure path.
template <class Rec, class Col>
Fetched<QString> nameOf(int key, const Session& session, Col Rec::*name)
{
    auto rec = std::make_unique<Rec>();
    rec->m_keyParam = key;
    HRESULT hr = rec->OpenRowset(session);
    if (SUCCEEDED(hr))
        hr = rec->MoveFirst();
    if (FAILED(hr))
        return rec->failure();
    QString result;
    if (hr == S_OK && !((*rec).*name).isNull())
        result = ((*rec).*name).value;
    rec->Close();
    return result;
}
}

// A non-positive key returns an empty name without querying. Kinds 0 to 5 choose the unit symbol,
// category, ward, rack, party name or group; any other kind also returns empty.
Fetched<QString> GetNameById(int key, int kind, const Session& session)
{
    if (key <= 0)
        return QString();
    switch (kind) {
    case 0: return nameOf(key, session, &CUnMisAccessor::m_Sigla);
    case 1: return nameOf(key, session, &CCategorieAccessor::m_Categoria);
    case 2: return nameOf(key, session, &CRepartiAccessor::m_Reparto);
    case 3: return nameOf(key, session, &CScaffaliAccessor::m_Scaffale);
    case 4: return nameOf(key, session, &CCliForAccessor::m_RagSoc);
    case 5: return nameOf(key, session, &CGruppiAccessor::m_Gruppo);
    default: return QString();
    }
}
