#include "Maintenance.h"
#include "Schema.h"
#include <optional>
#include <map>
#include <vector>

namespace maintenance {

namespace {
// The indexes the database has, by name in lower case (the server folds
// unquoted names), each with whether it serves; nothing when the catalog
// cannot be read. On the server an index whose build was broken off is kept
// up on writes but serves no read: it is built again.
std::optional<std::map<QString, bool>> presentIndexes(const Session& s)
{
    Command c(s);
    const bool read = s.dialect() == Dialect::SQLite
        ? c.open(QStringLiteral("SELECT name, 1 FROM sqlite_master WHERE type = 'index'"))
        : c.open(QStringLiteral("SELECT c.relname, CASE WHEN i.indisvalid THEN 1 ELSE 0 END FROM pg_index i "
                                "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = current_schema()"));
    if (!read)
        return std::nullopt;
    std::map<QString, bool> present;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        present[c.textValue(1).value_or(QString()).toLower()] = c.intValue(2).value_or(0) != 0;
    return present;
}
}

namespace {
std::vector<const schema::IndexDef*> missingIndexes(const Session& s, const std::map<QString, bool>& present)
{
    std::vector<const schema::IndexDef*> out;
    for (const auto& i : schema::indexes()) {
        const auto it = present.find(QString::fromLatin1(i.name).toLower());
        if (i.appliesTo(s.dialect()) && (it == present.end() || !it->second))
            out.push_back(&i);
    }
    return out;
}
}

QStringList MissingIndexStatements(const Session& s)
{
    const auto present = presentIndexes(s);
    if (!present)
        return {};
    QStringList out;
    for (const schema::IndexDef* i : missingIndexes(s, *present))
        out << schema::createIndexSql(*i, s.dialect());
    return out;
}

int EnsureIndexes(const Session& s)
{
    const auto present = presentIndexes(s);
    if (!present)
        return 0;
    int made = 0;
    Session session = s;
    const bool server = s.dialect() == Dialect::PostgreSQL;
    for (const schema::IndexDef* i : missingIndexes(s, *present)) {
        QString sql = schema::createIndexSql(*i, s.dialect());
        if (server) {
            // Built without stopping the other computers' writes meanwhile; a
            // broken-off build left behind goes first.
            if (present->count(QString::fromLatin1(i->name).toLower()))
                session.executeTolerant(QStringLiteral("DROP INDEX %1").arg(QLatin1String(i->name)));
            sql.replace(QStringLiteral("INDEX %1 ").arg(QLatin1String(i->name)),
                        QStringLiteral("INDEX CONCURRENTLY %1 ").arg(QLatin1String(i->name)));
        }
        made += session.executeTolerant(sql) ? 1 : 0;
    }
    // An index a wider one covers only slows every write: it goes.
    for (const QString& name : schema::retiredIndexes())
        if (present->count(name.toLower()))
            session.executeTolerant(QStringLiteral("DROP INDEX %1").arg(name));
    return made;
}

bool HasStatistics(const Session& s)
{
    if (s.dialect() != Dialect::SQLite)
        return true;
    // ANALYZE has run once (it leaves no rows for empty tables); from then on
    // PRAGMA optimize at each close refreshes the tables that have grown.
    Command c(s);
    return c.open(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"))
        && c.moveFirst() && c.intValue(1).value_or(0) > 0;
}

bool RefreshStatistics(const Session& s)
{
    Command c(s);
    return c.execute(QStringLiteral("ANALYZE"));
}

void AfterUpgrade(const Session& s, bool stepsRan)
{
    if (s.isTransactionActive())
        return;
    const int made = EnsureIndexes(s);
    // An index over an expression has no statistics of its own until ANALYZE.
    if (stepsRan || made > 0 || !HasStatistics(s))
        RefreshStatistics(s);
}

}
