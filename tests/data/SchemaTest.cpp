/*
 * Tests, on each engine the fixture is run for, that a database built from the schema matches its
 * definitions and stores values faithfully. The checks cover table and column counts, indexes, the
 * version and default units. For the round trip, sampleValue builds one value per column kind
 * filled to its limit, and expectSample checks what is read back. Both visit the table's non-key
 * columns in the same order, so the 1-based ordinals stay aligned with the INSERT and SELECT
 * lists. Other tests cover inclusive date ranges, four-decimal money, the built template file
 * opened with SQLite, and case-insensitive text comparison on SQLite.
 */
#include "DbFixture.h"
#include "SchemaCheck.h"
#include "Schema.h"
#include <QtCore/QRandomGenerator>
#include <map>
#include <set>

using schema::ColKind;
using schema::ColumnDef;

namespace {
// A value that fills the column to its limit.
SqlParam sampleValue(const ColumnDef& c)
{
    // Key and Int share one value because both are integer columns here; any kind no case matches
    // falls through to the 0 at the end.
    switch (c.kind) {
    case ColKind::Key:
    case ColKind::Int: return 2000000123;
    case ColKind::SmallInt: return 32000;
    case ColKind::Bit: return 1;
    case ColKind::Real: return 0.22;
    case ColKind::Currency: return Money::fromInvariantString("-98765.4321");
    case ColKind::DateTime: return DateTime(2024, 2, 29, 23, 59, 59);
    // Makes the value exactly the column's width in characters, with the last one outside ASCII;
    // for a width of 20 that is 19 'x' and one 'è'.
    case ColKind::Text: return QString(c.width - 1, u'x') + QStringLiteral("è");
    case ColKind::Memo: return QString(schema::kMemoMaxChars, u'm');
    case ColKind::Binary: {
        // Each byte is i * 7 + 3 narrowed to char, so it wraps and the pattern differs from byte
        // to byte; expectSample checks byte 100 against the same formula.
        QByteArray b(schema::kBinaryMaxBytes, Qt::Uninitialized);
        for (int i = 0; i < b.size(); ++i)
            b[i] = char(i * 7 + 3);
        return b;
    }
    }
    return 0;
}

// The ordinal is the column's 1-based position in the SELECT list, which leaves out key columns
// just as the INSERT did.
void expectSample(const Command& c, int ordinal, const ColumnDef& col)
{
    SCOPED_TRACE(col.name);
    ASSERT_FALSE(c.isNull(ordinal));
    switch (col.kind) {
    case ColKind::Key:
    case ColKind::Int: EXPECT_EQ(c.intValue(ordinal), 2000000123); break;
    case ColKind::SmallInt: EXPECT_EQ(c.intValue(ordinal), 32000); break;
    // Accepts any nonzero value; a NULL becomes 0 through value_or and fails.
    case ColKind::Bit: EXPECT_NE(c.intValue(ordinal).value_or(0), 0); break;
    case ColKind::Real: EXPECT_DOUBLE_EQ(*c.doubleValue(ordinal), 0.22); break;
    // Money units are ten-thousandths, so -98765.4321 reads back as -987654321 units.
    case ColKind::Currency: EXPECT_EQ(c.moneyValue(ordinal).units(), -987654321); break;
    case ColKind::DateTime: EXPECT_EQ(c.dateValue(ordinal).toSqlText(), QStringLiteral("2024-02-29 23:59:59")); break;
    case ColKind::Text: EXPECT_EQ(*c.textValue(ordinal), QString(col.width - 1, u'x') + QStringLiteral("è")); break;
    // Only the length is compared, because the text is the single character 'm' repeated
    // kMemoMaxChars times.
    case ColKind::Memo: EXPECT_EQ(c.textValue(ordinal)->size(), schema::kMemoMaxChars); break;
    case ColKind::Binary: {
        const QByteArray b = *c.bytesValue(ordinal);
        ASSERT_EQ(b.size(), schema::kBinaryMaxBytes);
        EXPECT_EQ(b[100], char(100 * 7 + 3));
        break;
    }
    }
}
}

class SchemaTest : public EngineTest {};

// These counts are fixed by hand, so adding a table or column to the schema means updating them
// here.
TEST_P(SchemaTest, EveryTableHasEveryColumnWithItsKind)
{
    ExpectCurrentSchema(m_session, GetParam());
    EXPECT_EQ(schema::tables().size(), 22u);
    EXPECT_EQ(schema::table("Articoli")->columns.size(), 29u);
    EXPECT_EQ(schema::table("CliFor")->columns.size(), 17u);
    EXPECT_EQ(schema::table("Movimenti")->columns.size(), 39u);
    EXPECT_EQ(schema::table("Fatture")->columns.size(), 17u);
    EXPECT_EQ(schema::table("Ordini")->columns.size(), 14u);
}

TEST_P(SchemaTest, IndexesVersionAndDefaultUnits)
{
    ExpectIndexesVersionAndUnits(m_session, GetParam());
}

TEST_P(SchemaTest, NullAndFullValuesOfEveryColumnRoundTrip)
{
    for (const auto& t : schema::tables()) {
        SCOPED_TRACE(t.name);
        QStringList names, marks;
        SqlParams nulls, samples;
        for (const auto& col : t.columns) {
            // Key columns are left out, so the engine assigns them and both the INSERT and the
            // SELECT list only the remaining columns.
            if (col.kind == ColKind::Key)
                continue;
            names << QLatin1String(col.name);
            marks << "?";
            nulls.push_back(SqlParam::null(col.kind));
            samples.push_back(sampleValue(col));
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(t.name), names.join(", "), marks.join(", "));
        // Emptying the table first leaves only the row about to be inserted, so the SELECT needs
        // no WHERE and moveFirst reads that row.
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t.name)));
        exec(insert, nulls);
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT %1 FROM %2").arg(names.join(", "), QLatin1String(t.name))));
        ASSERT_TRUE(c.moveFirst());
        // Ordinals start at 1 while the names list starts at 0, hence names[i - 1].
        for (int i = 1; i <= names.size(); ++i)
            EXPECT_TRUE(c.isNull(i)) << names[i - 1].toStdString();
        c.close();

        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t.name)));
        // The same column list and placeholders are reused, now bound to the full-size samples
        // instead of NULLs.
        exec(insert, samples);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT %1 FROM %2").arg(names.join(", "), QLatin1String(t.name))));
        ASSERT_TRUE(c.moveFirst());
        int ordinal = 1;
        for (const auto& col : t.columns)
            if (col.kind != ColKind::Key)
                expectSample(c, ordinal++, col);
    }
}

TEST_P(SchemaTest, DatesCompareWithBetweenAcrossMidnightAndYearEnds)
{
    // Each stamp is stored twice, as the Numero text and as the Data value, one second either side
    // of midnights and year ends.
    const char* stamps[] = {"2023-12-31 23:59:59", "2024-01-01 00:00:00", "2024-01-01 23:59:59",
                            "2024-01-02 00:00:00", "2024-12-31 23:59:59", "2025-01-01 00:00:00"};
    for (const char* s : stamps)
        exec("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES (?, ?, 1)",
             {QString::fromLatin1(s), DateTime::fromSqlText(QString::fromLatin1(s))});
    struct Case { DateTime from, to; int count; };
    // For example, the whole day 2024-01-01 00:00:00 to 23:59:59 takes the two stamps of that day
    // and neither neighbour. The last case stops one second short of 2024-12-31 23:59:59, so it
    // counts none.
    const Case cases[] = {
        {DateTime(2024, 1, 1), DateTime(2024, 1, 1, 23, 59, 59), 2},     // one whole day
        {DateTime(2024, 1, 1), DateTime(2024, 12, 31, 23, 59, 59), 4},   // one whole year
        {DateTime(2023, 12, 31, 23, 59, 59), DateTime(2024, 1, 1), 2},   // across midnight
        {DateTime(2024, 12, 31), DateTime(2025, 1, 1), 2},               // both bounds are inclusive to the second
        {DateTime(2024, 12, 31), DateTime(2024, 12, 31, 23, 59, 58), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Movimenti WHERE Data BETWEEN ? AND ?", {c.from, c.to}).toInt(), c.count)
            << c.from.toSqlText().toStdString() << " .. " << c.to.toSqlText().toStdString();
    // The stored text is exactly what was written: no "T", no milliseconds, no zone shift.
    Command c(m_session);
    // Ordering by Data puts the earliest stamp first, so that row shows how the stored text is
    // read back.
    ASSERT_TRUE(c.open("SELECT Data FROM Movimenti ORDER BY Data"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.dateValue(1).toSqlText(), QStringLiteral("2023-12-31 23:59:59"));
}

TEST_P(SchemaTest, MoneyKeepsFourDecimals)
{
    const char* amounts[] = {"0.1000", "0.2000", "1234.5678", "-0.0001", "99999999.9999"};
    for (const char* a : amounts)
        exec("INSERT INTO PrimaNota (Importo) VALUES (?)", {Money::fromInvariantString(QString::fromLatin1(a))});
    Command c(m_session);
    ASSERT_TRUE(c.open("SELECT Importo FROM PrimaNota ORDER BY IDPrimaNota"));
    for (const char* a : amounts) {
        ASSERT_TRUE(c.moveNext());
        EXPECT_EQ(c.moneyValue(1).toInvariantString(), QString::fromLatin1(a));
    }
    // Only 0.1000, 0.2000 and -0.0001 are below 1, and their sum must stay exactly 0.2999 with no
    // floating-point drift.
    ASSERT_TRUE(c.open("SELECT SUM(Importo) FROM PrimaNota WHERE Importo < 1"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.moneyValue(1).toInvariantString(), QStringLiteral("0.2999"));
    ASSERT_TRUE(c.open("SELECT SUM(Importo) FROM PrimaNota WHERE Importo > 1000000000"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_TRUE(c.moneyValue(1).isNull());   // a sum over no row is NULL
}

VORNA_INSTANTIATE_ENGINES(SchemaTest);

TEST(Template, BuiltTemplateIsACurrentDatabaseWithEveryTable)
{
    // A copy: opening switches a database to WAL, and other tests copy the template meanwhile.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Vorna.db");
    // VORNA_BUILD_DIR is pasted as a string literal in front of the path, so the template is read
    // from the build tree.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORNA_BUILD_DIR "/Database/Vorna.db"), file));
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(ConnectionString::sqlite(file)));
    ASSERT_TRUE(s.open(ds));
    // The template must hold exactly as many tables as the schema defines.
    const auto catalog = ReadCatalog(s, Engine::SQLite);
    EXPECT_EQ(catalog.size(), schema::tables().size());
    Command c(s);
    ASSERT_TRUE(c.open("SELECT Versione FROM Informazioni"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(1), schema::kCurrentVersion);
    // The default unit with the lowest IDUM must be the first one seeded.
    ASSERT_TRUE(c.open("SELECT Sigla, Descrizione FROM UnMis ORDER BY IDUM"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(*c.textValue(1), QStringLiteral("pcs"));
    EXPECT_EQ(*c.textValue(2), QStringLiteral("Pieces"));
}

TEST(SchemaSQLite, TextComparisonIgnoresCase)
{
    // SQLite only: it checks both '=' and LIKE against text written in a different case.
    TestDatabase db(Engine::SQLite);
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
    Command c(s);
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES ('Rossi Mario')"));
    for (const char* sql : {"SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'ROSSI MARIO'",
                            "SELECT COUNT(*) FROM CliFor WHERE RagSoc LIKE 'rossi%'"}) {
        ASSERT_TRUE(c.open(sql));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.intValue(1), 1) << sql;
    }
}
