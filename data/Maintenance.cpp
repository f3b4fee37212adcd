#include "Maintenance.h"
#include "Schema.h"
#include <set>

namespace maintenance {

QStringList MissingIndexStatements(const Session& s)
{
    const Dialect d = s.dialect();
    Command c(s);
    const bool read = d == Dialect::SQLite
        ? c.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))
        : c.open(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
    if (!read)
        return {};
    // The server folds unquoted names to lower case.
    std::set<QString> present;
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        present.insert(c.textValue(1).value_or(QString()).toLower());
    c.close();
    QStringList out;
    for (const auto& i : schema::indexes())
        if (i.appliesTo(d) && !present.count(QString::fromLatin1(i.name).toLower()))
            out << schema::createIndexSql(i, d);
    return out;
}

int EnsureIndexes(const Session& s)
{
    int made = 0;
    Session session = s;
    for (const QString& sql : MissingIndexStatements(s))
        made += session.executeTolerant(sql) ? 1 : 0;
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
