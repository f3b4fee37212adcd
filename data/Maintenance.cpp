#include "Maintenance.h"
#include "Schema.h"
#include <optional>
#include <set>

namespace maintenance {

namespace {
// The names of the indexes the database has, in lower case (the server folds
// unquoted names); nothing when the catalog cannot be read.
std::optional<std::set<QString>> presentIndexes(const Session& s)
{
    Command c(s);
    const bool read = s.dialect() == Dialect::SQLite
        ? c.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))
        : c.open(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
    if (!read)
        return std::nullopt;
    std::set<QString> present;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        present.insert(c.textValue(1).value_or(QString()).toLower());
    return present;
}
}

QStringList MissingIndexStatements(const Session& s)
{
    const auto present = presentIndexes(s);
    if (!present)
        return {};
    QStringList out;
    for (const auto& i : schema::indexes())
        if (i.appliesTo(s.dialect()) && !present->count(QString::fromLatin1(i.name).toLower()))
            out << schema::createIndexSql(i, s.dialect());
    return out;
}

int EnsureIndexes(const Session& s)
{
    int made = 0;
    Session session = s;
    for (const QString& sql : MissingIndexStatements(s))
        made += session.executeTolerant(sql) ? 1 : 0;
    // An index a wider one covers only slows every write: it goes.
    if (const auto present = presentIndexes(s))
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
