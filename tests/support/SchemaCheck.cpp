/*
 * Checks a database against the schema description: every index the description gives for the
 * engine's dialect, the stored version, and the number of default units. ExpectWholeSchema runs
 * the table and column check first.
 */
#include "SchemaCheck.h"
#include "Schema.h"
#include <set>

void ExpectIndexesVersionAndUnits(Session& s, Engine e)
{
    Command c(s);
    ASSERT_TRUE(c.open(e == Engine::SQLite
                           ? "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_%'"
                           : "SELECT indexname FROM pg_indexes WHERE schemaname = 'public' AND indexname LIKE 'ix_%'"));
    std::set<QString> found;
    // Names are lowercased on both sides, because the SQLite query matches IX_ and the PostgreSQL
    // one matches ix_.
    for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
        found.insert(c.textValue(1)->toLower());
    for (const auto& i : schema::indexes())
        if (i.appliesTo(DialectOf(e)))
            EXPECT_TRUE(found.count(QString::fromLatin1(i.name).toLower())) << i.name;

    ASSERT_TRUE(c.open("SELECT Versione FROM Informazioni"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), schema::kCurrentVersion);
    // Only units with a non-empty Sigla count toward the total, which must equal the size of the
    // default list.
    ASSERT_TRUE(c.open("SELECT COUNT(*) FROM UnMis WHERE Sigla IS NOT NULL AND Sigla <> ''"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), int(schema::defaultUnits().size()));
}

void ExpectWholeSchema(Session& s, Engine e)
{
    ExpectCurrentSchema(s, e);
    ExpectIndexesVersionAndUnits(s, e);
}
