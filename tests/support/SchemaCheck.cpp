#include "SchemaCheck.h"
#include "Schema.h"
#include <map>
#include <set>

using schema::ColKind;
using schema::ColumnDef;

namespace {
QString catalogType(const ColumnDef& c, Engine e)
{
    if (e == Engine::SQLite) {
        switch (c.kind) {
        case ColKind::Key: case ColKind::Int: case ColKind::SmallInt: case ColKind::Bit: return "INTEGER";
        case ColKind::Real: case ColKind::Currency: return "REAL";
        case ColKind::DateTime: case ColKind::Text: case ColKind::Memo: return "TEXT";
        case ColKind::Binary: return "BLOB";
        }
    }
    switch (c.kind) {
    case ColKind::Key: return "integer identity";
    case ColKind::Int: return "integer";
    case ColKind::SmallInt: case ColKind::Bit: return "smallint";
    case ColKind::Real: return "double precision";
    case ColKind::Currency: return "numeric(19,4)";
    case ColKind::DateTime: return "timestamp(0) without time zone";
    case ColKind::Text: return QStringLiteral("character varying(%1)").arg(c.width);
    case ColKind::Memo: return "text";
    case ColKind::Binary: return "bytea";
    }
    return {};
}

std::map<QString, std::vector<std::pair<QString, QString>>> readCatalog(Session& s, Engine e)
{
    std::map<QString, std::vector<std::pair<QString, QString>>> out;
    Command t(s);
    if (e == Engine::SQLite) {
        EXPECT_TRUE(t.open("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (bool ok = t.moveFirst(); ok; ok = t.moveNext()) {
            const QString table = *t.textValue(1);
            Command c(s);
            EXPECT_TRUE(c.open(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
            for (bool r = c.moveFirst(); r; r = c.moveNext())
                out[table.toLower()].push_back({c.textValue(2)->toLower(), c.textValue(3)->toUpper()});
        }
        return out;
    }
    EXPECT_TRUE(t.open("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"));
    for (bool ok = t.moveFirst(); ok; ok = t.moveNext()) {
        const QString table = *t.textValue(1);
        Command c(s);
        EXPECT_TRUE(c.open("SELECT column_name, data_type, character_maximum_length, numeric_precision, "
                           "numeric_scale, datetime_precision, is_identity FROM information_schema.columns "
                           "WHERE table_schema = 'public' AND table_name = ? ORDER BY ordinal_position",
                           {table}));
        for (bool r = c.moveFirst(); r; r = c.moveNext()) {
            QString type = *c.textValue(2);
            if (type == "character varying")
                type += QStringLiteral("(%1)").arg(*c.intValue(3));
            else if (type == "numeric")
                type += QStringLiteral("(%1,%2)").arg(*c.intValue(4)).arg(*c.intValue(5));
            else if (type.startsWith("timestamp"))
                type.replace("timestamp", QStringLiteral("timestamp(%1)").arg(*c.intValue(6)));
            if (c.textValue(7) == QStringLiteral("YES"))
                type += " identity";
            out[table.toLower()].push_back({c.textValue(1)->toLower(), type});
        }
    }
    return out;
}
}

void ExpectVersion20Schema(Session& s, Engine e)
{
    const auto catalog = readCatalog(s, e);
    std::set<QString> expectedTables, actualTables;
    for (const auto& t : schema::tables()) {
        SCOPED_TRACE(t.name);
        const QString name = QString::fromLatin1(t.name).toLower();
        expectedTables.insert(name);
        ASSERT_TRUE(catalog.count(name));
        const auto& cols = catalog.at(name);
        ASSERT_EQ(cols.size(), t.columns.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].first, QString::fromLatin1(t.columns[i].name).toLower());
            EXPECT_EQ(cols[i].second, catalogType(t.columns[i], e)) << t.columns[i].name;
        }
    }
    for (const auto& [name, cols] : catalog)
        actualTables.insert(name);
    EXPECT_EQ(actualTables, expectedTables);

    Command c(s);
    ASSERT_TRUE(c.open(e == Engine::SQLite
                           ? "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_%'"
                           : "SELECT indexname FROM pg_indexes WHERE schemaname = 'public' AND indexname LIKE 'ix_%'"));
    std::set<QString> found;
    for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
        found.insert(c.textValue(1)->toLower());
    for (const auto& i : schema::indexes())
        EXPECT_TRUE(found.count(QString::fromLatin1(i.name).toLower())) << i.name;

    ASSERT_TRUE(c.open("SELECT Versione FROM Informazioni"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), schema::kCurrentVersion);
    ASSERT_TRUE(c.open("SELECT COUNT(*) FROM UnMis WHERE Sigla IS NOT NULL AND Sigla <> ''"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), int(schema::defaultUnits().size()));
}
