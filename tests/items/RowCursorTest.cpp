#include "ItemsFixture.h"
#include "RowCursor.h"
#include <cmath>
#include <cstring>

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
    const auto own = OpenRowCursor(m_session, sql, {0});
    const auto driver = OpenRowCursor(m_session, sql, {0}, CursorKind::QtSql);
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

TEST_P(RowCursorTest, AStatementThatFailsSaysWhy)
{
    for (const CursorKind kind : {CursorKind::Any, CursorKind::QtSql}) {
        QString error;
        EXPECT_EQ(OpenRowCursor(m_session, QStringLiteral("SELECT Nowhere FROM Articoli"), {}, kind, &error), nullptr);
        EXPECT_TRUE(error.contains(QStringLiteral("nowhere"), Qt::CaseInsensitive)) << error.toStdString();
    }
    // Inside a transaction too: the statement's own reason, not that the
    // server aborted the transaction after it.
    TransactionGuard g(m_session);
    QString error;
    EXPECT_EQ(OpenRowCursor(m_session, QStringLiteral("SELECT Nowhere FROM Articoli"), {}, CursorKind::Any, &error),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("nowhere"), Qt::CaseInsensitive)) << error.toStdString();
}

VORNA_INSTANTIATE_ENGINES(RowCursorTest);
