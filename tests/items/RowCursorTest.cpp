#include "ItemsFixture.h"
#include "RowCursor.h"
#include <cmath>
#include <cstring>
#include <optional>

namespace {
class RowCursorTest : public ItemsTest {};

// The same double, NaN included.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
}

// The engine's own interface reads texts, amounts, numbers and keys as the
// driver's values convert: the items list and the CSV export rely on it.
TEST_P(RowCursorTest, ReadsEveryValueAsTheDriverDoes)
{
    const bool lite = GetParam() == Engine::SQLite;
    const struct {
        QString set;
        SqlParams values;
        bool sqliteOnly;
    } rows[] = {
        // An amount beyond what a double holds to the unit, as another program may store it.
        {"Descrizione = ?, Prezzo = 123456789012345.6789, Giacenza = 1.5, IDCategoria = 7",
         {QStringLiteral("Caff\u00e8 \"a\U0001F600\"")}, false},
        {"Descrizione = '', Prezzo = ?, Giacenza = -3", {Money::fromInvariantString(QStringLiteral("-0.0001"))}, false},
        {"Prezzo = 10", {}, false},   // and NULL elsewhere
        // A file written by another program: texts where numbers belong,
        // bytes that are not UTF-8.
        {"Descrizione = CAST(X'41C3' AS TEXT), Prezzo = 'abc', Giacenza = '12abc', IDCategoria = '5x'", {}, true},
        {"Prezzo = '7.25', Giacenza = 2.5, IDCategoria = 2.5", {}, true},
    };
    for (const auto& r : rows) {
        if (r.sqliteOnly && !lite)
            continue;
        SqlParams values = r.values;
        values.push_back(item(QStringLiteral("C%1").arg(&r - rows)));
        exec(QStringLiteral("UPDATE Articoli SET %1 WHERE IDArticolo = ?").arg(r.set), values);
    }
    const QString sql = QStringLiteral("SELECT Matricola, Descrizione, Prezzo, Giacenza, IDCategoria, CodForn "
                                       "FROM Articoli WHERE IDArticolo > ? ORDER BY IDArticolo");
    const std::unique_ptr<RowCursor> own = Got(OpenRowCursor(m_session, sql, {0}));
    const std::unique_ptr<RowCursor> driver = Got(OpenRowCursor(m_session, sql, {0}, CursorKind::QtSql));
    ASSERT_TRUE(own && driver);
    int read = 0;
    while (own->next()) {
        ASSERT_TRUE(driver->next());
        SCOPED_TRACE(driver->text(0).toStdString());
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(own->isNull(c), driver->isNull(c)) << c;
        for (int c : {0, 1, 5})
            EXPECT_EQ(own->text(c), driver->text(c)) << c;
        const Money a = own->money(2), b = driver->money(2);
        EXPECT_EQ(a.status(), b.status());
        EXPECT_EQ(a.units(), b.units());
        EXPECT_TRUE(same(own->real(3), driver->real(3))) << own->real(3) << " " << driver->real(3);
        EXPECT_EQ(own->integer(4), driver->integer(4));
        // The bytes it lends are the text's, where they are well-formed UTF-8.
        const char* bytes = nullptr;
        size_t size = 0;
        if (own->utf8(1, &bytes, &size) && QUtf8StringView(bytes, qsizetype(size)).isValidUtf8())
            EXPECT_EQ(QString::fromUtf8(bytes, qsizetype(size)), driver->text(1));
        ++read;
    }
    EXPECT_FALSE(driver->next());
    EXPECT_FALSE(own->failed());
    EXPECT_EQ(read, lite ? 5 : 3);
}

// Rows the server sends one at a time are the rows of the whole result; a
// statement that fails after some rows says so and why (in a transaction
// too); a cursor left before its last row leaves the connection to the next
// statement.
TEST_P(RowCursorTest, StreamedRowsAreTheRowsReadWholeAndAFailureOnTheWayIsTold)
{
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(item(QStringLiteral("S%1").arg(i)));
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = ?, Giacenza = ? WHERE IDArticolo = ?"),
             {Money::fromUnits(12345 * i - 7), i % 3 ? SqlParam(i / 7.0) : SqlParam::null(schema::ColKind::Real), ids.back()});
    }
    const QString sql = QStringLiteral("SELECT IDArticolo, Matricola, Prezzo, Giacenza FROM Articoli "
                                       "WHERE IDArticolo > ? ORDER BY IDArticolo");
    const auto rows = [&](CursorKind kind) {
        QStringList out;
        const std::unique_ptr<RowCursor> c = Got(OpenRowCursor(m_session, sql, {0}, kind));
        EXPECT_TRUE(c);
        while (c && c->next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(c->integer(0))
                       .arg(c->text(1))
                       .arg(c->money(2).toInvariantString())
                       .arg(c->isNull(3))
                       .arg(c->real(3), 0, 'g', 17);
        EXPECT_FALSE(c && c->failed());
        return out;
    };
    const QStringList whole = rows(CursorKind::Any);
    EXPECT_EQ(whole.size(), 40);
    EXPECT_EQ(rows(CursorKind::Stream), whole);

    // The 31st row fails (rows made one after the other, none sorted first).
    const QString failing = GetParam() == Engine::SQLite
        ? QStringLiteral("WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < 40) "
                         "SELECT CASE WHEN g = ? THEN json('not json') ELSE g END FROM n")
        : QStringLiteral("SELECT 1 / (g - ?) FROM generate_series(1, 40) g");
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        std::optional<TransactionGuard> g;
        if (inTransaction)
            g.emplace(m_session);
        int read = 0;
        {
            const std::unique_ptr<RowCursor> c = Got(OpenRowCursor(m_session, failing, {31}, CursorKind::Stream));
            ASSERT_TRUE(c);
            while (c->next())
                ++read;
            EXPECT_TRUE(c->failed());
            EXPECT_FALSE(c->error().reason.isEmpty());
        }
        EXPECT_EQ(read, 30);
        if (inTransaction)
            continue;   // a failed statement spoils a whole transaction
        // Left after its first row: the connection serves the next statement.
        {
            const std::unique_ptr<RowCursor> c = Got(OpenRowCursor(m_session, sql, {0}, CursorKind::Stream));
            ASSERT_TRUE(c && c->next());
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo >= ?"), {ids[0]}).toInt(), 40);
        EXPECT_EQ(rows(CursorKind::Stream), whole);
    }
}

TEST_P(RowCursorTest, AStatementThatFailsSaysWhy)
{
    const auto reason = [&](CursorKind kind) {
        const std::optional<DbError> error =
            FailureOf(OpenRowCursor(m_session, QStringLiteral("SELECT Nowhere FROM Articoli"), {}, kind));
        return error ? error->reason : QString();
    };
    for (const CursorKind kind : {CursorKind::Any, CursorKind::QtSql, CursorKind::Stream}) {
        const QString error = reason(kind);
        EXPECT_TRUE(error.contains(QStringLiteral("nowhere"), Qt::CaseInsensitive)) << error.toStdString();
    }
    // Inside a transaction too: the statement's own reason, not that the
    // server aborted the transaction after it.
    TransactionGuard g(m_session);
    const QString error = reason(CursorKind::Any);
    EXPECT_TRUE(error.contains(QStringLiteral("nowhere"), Qt::CaseInsensitive)) << error.toStdString();
}

VORNA_INSTANTIATE_ENGINES(RowCursorTest);
