#include "DocumentStore.h"
#include "RowLimits.h"

namespace docstore {

namespace {
// Every record a statement gives, each made by `from`.
template <class T, class From>
std::vector<T> readAll(const Session& s, const QString& sql, const SqlParams& params, bool* ok, From from)
{
    std::vector<T> out;
    Command c(s);
    const bool opened = c.open(sql, params);
    if (ok)
        *ok = opened;
    if (!opened)
        return out;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        out.push_back(from(c));
    return out;
}
}

std::vector<IdText> LoadList(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    return readAll<IdText>(s, sql, params, ok, [](const Command& c) {
        return IdText{c.intValue(1).value_or(0), c.textValue(2).value_or(QString())};
    });
}

std::vector<int> LoadKeys(const Session& s, const QString& sql, const SqlParams& params, bool* ok)
{
    return readAll<int>(s, sql, params, ok, [](const Command& c) { return c.intValue(1).value_or(0); });
}

std::vector<int> RowKeysOf(const Session& s, const RowTable& t, int documentId, bool* ok)
{
    return LoadKeys(s, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                           .arg(QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.document)),
                    {documentId}, ok);
}

QString PartyKindCondition(bool customers)
{
    return customers ? QStringLiteral("CliFor <> 0") : QStringLiteral("COALESCE(CliFor, 0) = 0");
}

std::vector<IdText> LoadParties(const Session& s, bool customers)
{
    return LoadList(s, QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > 0 AND %1 ORDER BY %2, IDCliFor")
                           .arg(PartyKindCondition(customers), OrderNoCase(s, "RagSoc")));
}

std::vector<IdText> LoadUnits(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDUM, Sigla FROM UnMis WHERE IDUM > 0 ORDER BY %1, IDUM")
                           .arg(OrderNoCase(s, "Sigla")));
}

std::vector<IdText> LoadProducts(const Session& s)
{
    return LoadList(s, QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli WHERE IDArticolo > 0 "
                                      "ORDER BY %1, IDArticolo").arg(OrderNoCase(s, "Descrizione")));
}

namespace {
// Opens the read; false only when the statement failed.
bool openRead(Command& c, const QString& sql, const SqlParams& params, bool* ok)
{
    const bool opened = c.open(sql, params);
    if (ok)
        *ok = opened;
    return opened;
}
}

std::optional<PartyMatch> FindPartyByCode(const Session& s, const QString& typed, bool customers, bool* ok)
{
    if (ok)
        *ok = true;
    if (typed.isEmpty())
        return std::nullopt;
    Command c(s);
    const QString sql = QStringLiteral("SELECT IDCliFor, Codice, Sconto FROM CliFor WHERE IDCliFor > 0 AND %1 AND %2 "
                                       "ORDER BY %3, IDCliFor LIMIT 1")
                            .arg(PartyKindCondition(customers), LikeNoCase(s, "Codice"), OrderNoCase(s, "RagSoc"));
    if (!openRead(c, sql, {LikePrefixPattern(typed, false)}, ok) || !c.moveFirst())
        return std::nullopt;
    return PartyMatch{c.intValue(1).value_or(0), c.textValue(2).value_or(QString()), c.doubleValue(3).value_or(0)};
}

std::optional<PartyMatch> ReadParty(const Session& s, int idCliFor, bool* ok)
{
    if (ok)
        *ok = true;
    if (idCliFor <= 0)
        return std::nullopt;
    Command c(s);
    if (!openRead(c, QStringLiteral("SELECT Codice, Sconto FROM CliFor WHERE IDCliFor = ?"), {idCliFor}, ok)
        || !c.moveFirst())
        return std::nullopt;
    return PartyMatch{idCliFor, c.textValue(1).value_or(QString()), c.doubleValue(2).value_or(0)};
}

QString RestateRefusal(Restate r, const DocumentCurrency& next)
{
    if (r == Restate::Beyond)
        return QStringLiteral("In the new currency a price would pass the largest amount the program can store, %1: "
                              "the currency was not changed.")
            .arg(next.money(rowlimits::LargestAmount()));
    return DatabaseFailureText(QStringLiteral("The prices of the rows could not be stored in the new currency: "
                                              "the currency was not changed."));
}

QString RowsSelect(const RowTable& t, const QString& columns, const QString& condition)
{
    return QStringLiteral("SELECT %1 FROM %2 r LEFT JOIN Articoli a ON a.IDArticolo = r.IDArticolo "
                          "LEFT JOIN UnMis u ON u.IDUM = r.IDUM WHERE r.%3 %4")
        .arg(columns, QLatin1String(t.table), QLatin1String(t.key), condition);
}

LinkResult LinkRows(const Session& s, const RowTable& t, int documentId, const std::vector<int>& rowIds, QString* error)
{
    if (rowIds.empty())
        return LinkResult::Linked;
    Command link(s);
    if (!link.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 IN (%4)")
                          .arg(QLatin1String(t.table), QLatin1String(t.document), QLatin1String(t.key), KeyList(rowIds)),
                      {documentId})) {
        if (error)
            *error = link.lastError();
        return LinkResult::Failed;
    }
    return link.rowsAffected() == int(rowIds.size()) ? LinkResult::Linked : LinkResult::RowGone;
}

}
