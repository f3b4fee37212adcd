/*
 * Checks the stored figures of an item (loads, sales, returns, stock, reorder quantity, open
 * orders, last movement date and unit text) as recomputed by UpdateArticoloTotals for one item,
 * UpdateArticoliTotals for a list and UpdateAllArticoliTotals for every item. The fixture writes
 * raw movement and order rows through SQL; each test then recomputes and reads the Articoli
 * columns back. Expectations come from worked cases, from a per-item reference computation over a
 * generated shop, and from triggers that record or refuse writes. Every test runs on each engine,
 * with PostgreSQL and SQLite behaving differently under concurrent transactions.
 */
#include "ArticoloTotals.h"
#include "DateTime.h"
#include "DbFixture.h"
#include "ShopGenerator.h"
#include <map>
#include <optional>

// The helpers find a new row's key with MAX of its key column, so they assume keys only grow and
// that no other session inserts in between.
class ArticoloTotalsTest : public EngineTest {
protected:
    // The description is fixed; any argument may be a typed SQL NULL, which lets the cases leave
    // the initial stock, the minimum stock or the unit unset.
    int insertItem(const SqlParam& giacInit, const SqlParam& scortaMin, const SqlParam& idum)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Descrizione, GiacInit, ScortaMin, IDUM) VALUES ('x', ?, ?, ?)"),
             {giacInit, scortaMin, idum});
        return scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    }
    // Each movement row gets its own Movimenti header, so every row carries its own type and date.
    // The reference routine below counts type 0 as a load, types 1 and 3 as sales and type 2 as a
    // return.
    void movement(int item, int tipo, double qt, const char* date)
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Tipo, Data) VALUES (?, ?)"),
             {tipo, DateTime::fromSqlText(QString::fromLatin1(date))});
        const int mov = scalar(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")).toInt();
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (?, ?, ?)"), {mov, item, qt});
    }
    // Evaso 0 keeps the order open, so its quantity counts as ordered; 1 marks it processed and it
    // is left out.
    void order(int item, int evaso, double qt)
    {
        exec(QStringLiteral("INSERT INTO Ordini (Evaso, CliFor) VALUES (?, 0)"), {evaso});
        const int ord = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (?, ?, ?)"), {ord, item, qt});
    }
    // The name is pasted into the SQL text, so it must be a real column of Articoli.
    QVariant column(int item, const char* name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(name)), {item});
    }
};

// Worked figures: loads 10; sales 3 (type 1) + 2 (type 3) = 5; returns 1; stock 5 + 10 + 1 - 5 =
// 11. The other item's load of 99 must not leak in, and the latest date wins even though it was
// not the last row inserted.
TEST_P(ArticoloTotalsTest, StoredFiguresFollowTheMovementAndOrderRows)
{
    // The item names this unit, so its abbreviation is what the recompute must copy into UnMis.
    exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES ('pz', 'Pieces')"));
    const int unit = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    const int item = insertItem(5.0, 10.0, unit);
    const int other = insertItem(0.0, 0.0, unit);
    movement(item, 0, 10, "2026-01-05 00:00:00");
    movement(item, 2, 1, "2026-01-20 00:00:00");
    movement(item, 1, 3, "2026-03-01 09:30:00");
    movement(item, 3, 2, "2026-02-01 00:00:00");
    movement(other, 0, 99, "2026-06-01 00:00:00");
    order(item, 0, 4);
    order(item, 1, 7);   // processed: no longer on order

    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    EXPECT_DOUBLE_EQ(column(item, "Carichi").toDouble(), 10);
    EXPECT_DOUBLE_EQ(column(item, "Scarichi").toDouble(), 5);
    EXPECT_DOUBLE_EQ(column(item, "Resi").toDouble(), 1);
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), 11);
    EXPECT_TRUE(column(item, "Riordino").isNull());   // 10 - 11 is not positive
    EXPECT_DOUBLE_EQ(column(item, "Ordinato").toDouble(), 4);
    EXPECT_EQ(sqlvalue::toDateTime(column(item, "LastMov")).toSqlText(), QStringLiteral("2026-03-01 09:30:00"));
    EXPECT_EQ(column(item, "UnMis").toString(), QStringLiteral("pz"));
}

// Stale values are planted first so the test shows that a recompute clears them to NULL rather
// than leaving them in place.
TEST_P(ArticoloTotalsTest, AnItemWithoutRowsGetsZeroStockAndNulls)
{
    const int item = insertItem(SqlParam::null(schema::ColKind::Real), SqlParam::null(schema::ColKind::Real),
                                SqlParam::null(schema::ColKind::Int));
    exec(QStringLiteral("UPDATE Articoli SET Carichi = 3, LastMov = ? WHERE IDArticolo = ?"),
         {DateTime::fromSqlText(QStringLiteral("2025-01-01 00:00:00")), item});
    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    for (const char* c : {"Carichi", "Scarichi", "Resi", "Riordino", "Ordinato", "LastMov", "UnMis"})
        EXPECT_TRUE(column(item, c).isNull()) << c;
    // Stock is always written, as 0 here, even when the initial stock is NULL and there are no
    // rows.
    EXPECT_FALSE(column(item, "Giacenza").isNull());
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), 0);

    movement(item, 1, 4, "2026-01-01 00:00:00");   // sold below zero: stock stays written
    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    // Stock is 0 - 4 = -4; the minimum stock is NULL and counts as 0, so the reorder quantity is 0
    // - (-4) = 4.
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), -4);
    EXPECT_DOUBLE_EQ(column(item, "Riordino").toDouble(), 4);
}

VORNA_INSTANTIATE_ENGINES(ArticoloTotalsTest);

namespace {
// Stored figures of an item, or what the former routine computed for it.
struct Figures {
    // Optional figures keep a stored NULL apart from a stored 0, which matters because a
    // non-positive figure is stored as NULL.
    std::optional<double> carichi, scarichi, resi, giacenza, riordino, ordinato;
    QString lastMov, unMis;
};

// Maps any non-positive value to no value: 3 stays 3, while 0 and -1 become nullopt.
std::optional<double> positive(double v)
{
    return v > 0 ? std::optional<double>(v) : std::nullopt;
}

// The figures as the routine computed them before it became one statement:
// four reads per item, the arithmetic in the program.
Figures formerRoutine(const Session& s, int id)
{
    Command item(s);
    // The LEFT JOIN keeps an item whose unit row is missing, and its abbreviation then reads as
    // empty.
    EXPECT_TRUE(item.open("SELECT a.GiacInit, a.ScortaMin, u.Sigla FROM Articoli a "
                          "LEFT JOIN UnMis u ON a.IDUM = u.IDUM WHERE a.IDArticolo = ?", {id}));
    EXPECT_TRUE(item.moveFirst());
    // A NULL initial or minimum stock counts as 0 in the arithmetic below.
    const double giacInit = item.doubleValue(1).value_or(0.0);
    const double scortaMin = item.doubleValue(2).value_or(0.0);
    const QString sigla = item.textValue(3).value_or(QString());
    double carichi = 0, scarichi = 0, resi = 0;
    Command sums(s);
    // One sum per movement type; a type outside 0 to 3 falls to the default branch and is ignored.
    EXPECT_TRUE(sums.open("SELECT m.Tipo, SUM(s.Qt) FROM SottoMovimenti s INNER JOIN Movimenti m "
                          "ON s.IDMovimento = m.IDMovimento WHERE s.IDArticolo = ? GROUP BY m.Tipo", {id}));
    for (bool row = sums.moveFirst(); row; row = sums.moveNext()) {
        const double qt = sums.doubleValue(2).value_or(0.0);
        switch (sums.intValue(1).value_or(-1)) {
        case 0: carichi += qt; break;
        case 1: case 3: scarichi += qt; break;
        case 2: resi += qt; break;
        default: break;
        }
    }
    Command last(s);
    EXPECT_TRUE(last.open("SELECT MAX(m.Data) FROM SottoMovimenti s INNER JOIN Movimenti m "
                          "ON s.IDMovimento = m.IDMovimento WHERE s.IDArticolo = ?", {id}) && last.moveFirst());
    const DateTime lastMov = last.dateValue(1);
    Command ordered(s);
    // COALESCE treats an order whose processed flag is NULL as open.
    EXPECT_TRUE(ordered.open("SELECT SUM(r.Qt) FROM SottoOrdini r INNER JOIN Ordini o ON r.IDOrdine = o.IDOrdine "
                             "WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0", {id}) && ordered.moveFirst());
    Figures f;
    f.carichi = positive(carichi);
    f.scarichi = positive(scarichi);
    f.resi = positive(resi);
    // Stock is kept even when negative or zero, unlike the other figures, which go through
    // positive().
    f.giacenza = giacInit + carichi + resi - scarichi;
    // Reorder quantity is minimum minus stock: with minimum 10 and stock 11 it is -1, so none.
    f.riordino = positive(scortaMin - *f.giacenza);
    f.ordinato = positive(ordered.doubleValue(1).value_or(0.0));
    // With no movement rows MAX gives NULL, the date is invalid, and an empty text stands for it.
    f.lastMov = lastMov.isValid() ? lastMov.toSqlText() : QString();
    f.unMis = sigla;
    return f;
}

// Reads the stored figures into the same shape; the brace initialiser fills the six numeric fields
// in declaration order, and a NULL unit text reads as empty, as in the reference.
Figures stored(const Session& s, int id)
{
    Command c(s);
    EXPECT_TRUE(c.open("SELECT Carichi, Scarichi, Resi, Giacenza, Riordino, Ordinato, LastMov, UnMis "
                       "FROM Articoli WHERE IDArticolo = ?", {id}) && c.moveFirst());
    Figures f{c.doubleValue(1), c.doubleValue(2), c.doubleValue(3), c.doubleValue(4), c.doubleValue(5),
              c.doubleValue(6)};
    const DateTime d = c.dateValue(7);
    f.lastMov = d.isValid() ? d.toSqlText() : QString();
    f.unMis = c.textValue(8).value_or(QString());
    return f;
}

// Equal figures; sums may differ in their last bits where the engine adds
// the rows in another order.
void expectSame(const Figures& a, const Figures& b, int id)
{
    auto same = [](const std::optional<double>& x, const std::optional<double>& y) {
        // Equal when both are absent, or when the difference is within a relative 1e-9 (absolute
        // below magnitude 1): 1000000 and 1000000.0005 pass, 1 and 1.001 fail.
        return x.has_value() == y.has_value() && (!x || std::abs(*x - *y) <= 1e-9 * std::max(1.0, std::abs(*x)));
    };
    EXPECT_TRUE(same(a.carichi, b.carichi)) << id;
    EXPECT_TRUE(same(a.scarichi, b.scarichi)) << id;
    EXPECT_TRUE(same(a.resi, b.resi)) << id;
    EXPECT_TRUE(same(a.giacenza, b.giacenza)) << id;
    EXPECT_TRUE(same(a.riordino, b.riordino)) << id;
    EXPECT_TRUE(same(a.ordinato, b.ordinato)) << id;
    EXPECT_EQ(a.lastMov, b.lastMov) << id;
    EXPECT_EQ(a.unMis, b.unMis) << id;
}
}

TEST_P(ArticoloTotalsTest, TheOneStatementFormsGiveTheFormerRoutinesFiguresForEveryItemOfAShop)
{
    ShopOptions o;
    // A fixed seed makes the generated shop the same on every run, so the item count below can be
    // asserted exactly.
    o.seed = 16;
    o.items = 240;
    o.movementRows = 3000;
    ShopGenerator g(m_session, o);
    ASSERT_TRUE(g.run()) << g.lastError().toStdString();
    // Cases the generator does not make: a unit that is gone or has no
    // abbreviation, an order with no processed flag, a negative load.
    exec(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('')"));
    const int blank = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    // No unit has key 9999, so these items name a unit that is gone.
    exec(QStringLiteral("UPDATE Articoli SET IDUM = 9999 WHERE IDArticolo % 17 = 0"));
    exec(QStringLiteral("UPDATE Articoli SET IDUM = ? WHERE IDArticolo % 19 = 0"), {blank});
    exec(QStringLiteral("UPDATE Articoli SET ScortaMin = 500 WHERE IDArticolo % 7 = 0"));
    exec(QStringLiteral("UPDATE Ordini SET Evaso = NULL WHERE IDOrdine % 3 = 0"));
    // Negates every 23rd movement row's quantity, giving negative loads and sales.
    exec(QStringLiteral("UPDATE SottoMovimenti SET Qt = -Qt WHERE IDSottoMovimento % 23 = 0"));

    std::vector<int> ids;
    Command c(m_session);
    // Binding 0 as the lower bound lists every item in key order.
    ASSERT_TRUE(c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo > ? ORDER BY IDArticolo"), {0}));
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        ids.push_back(*c.intValue(1));
    c.close();
    ASSERT_EQ(ids.size(), 240u);
    std::map<int, Figures> expected;
    // The reference reads only the movement, order, item and unit rows, never the stored figures,
    // so it can run once before the scrambles.
    for (int id : ids)
        expected[id] = formerRoutine(m_session, id);

    // Puts wrong values or NULL into every figure column, so a routine that skipped a write would
    // leave a mismatch behind; 'zz' marks a row that was not recomputed.
    auto scramble = [&] {
        exec(QStringLiteral("UPDATE Articoli SET Carichi = -1, Scarichi = NULL, Resi = -1, Giacenza = NULL, "
                            "Riordino = -1, Ordinato = -1, LastMov = NULL, UnMis = 'zz'"));
    };
    scramble();
    for (int id : ids)
        ASSERT_TRUE(UpdateArticoloTotals(m_session, id)) << id;
    for (int id : ids)
        expectSame(stored(m_session, id), expected[id], id);

    scramble();
    ASSERT_TRUE(UpdateAllArticoliTotals(m_session));
    for (int id : ids)
        expectSame(stored(m_session, id), expected[id], id);

    // A list of items: only those change; a key that names no item is passed over.
    scramble();
    // 999999 names no item, and the call must still succeed and touch nothing else.
    std::vector<int> odd{999999};
    for (int id : ids)
        if (id % 2)
            odd.push_back(id);
    ASSERT_TRUE(UpdateArticoliTotals(m_session, odd));
    for (int id : ids) {
        if (id % 2)
            expectSame(stored(m_session, id), expected[id], id);
        else
            EXPECT_EQ(stored(m_session, id).unMis, QStringLiteral("zz")) << id;
    }
}

namespace {
// No case uses -999 as a real figure, so the table can use it for NULL.
constexpr double kNull = -999;   // stands for a NULL figure in the table below
}

TEST_P(ArticoloTotalsTest, StockFormulaCases)
{
    struct Mov { int tipo; double qt; const char* date; };
    struct Ord { int evaso; double qt; };
    struct Case {
        const char* what;
        double giacInit, scortaMin;   // kNull for NULL
        std::vector<Mov> movements;
        std::vector<Ord> orders;
        double carichi, scarichi, resi, giacenza, riordino, ordinato;
        const char* lastMov;          // nullptr for NULL
    };
    // Worked rows: 5 + 10 - (12 + 8) = -5 gives a reorder of 0 - (-5) = 5; with minimum 3 the
    // reorder is 3 - (-5) = 8; a minimum equal to the stock gives 0, stored as NULL; a load of -3
    // is not stored but stock is 5 - 3 = 2; 16777216 is 2^24, where single precision could not
    // hold the added 1.
    const Case cases[] = {
        {"no movements", kNull, kNull, {}, {}, kNull, kNull, kNull, 0, kNull, kNull, nullptr},
        {"sales with and without receipt", 5, kNull,
         {{0, 10, "2026-01-02 00:00:00"}, {1, 12, "2026-01-03 00:00:00"}, {3, 8, "2026-01-04 00:00:00"}}, {},
         10, 20, kNull, -5, 5, kNull, "2026-01-04 00:00:00"},
        {"minimum stock 3", 5, 3,
         {{0, 10, "2026-01-02 00:00:00"}, {1, 20, "2026-01-03 00:00:00"}}, {}, 10, 20, kNull, -5, 8, kNull,
         "2026-01-03 00:00:00"},
        {"minimum equal to stock", 10, 10, {}, {}, kNull, kNull, kNull, 10, kNull, kNull, nullptr},
        {"a back-dated movement entered last", 0, kNull,
         {{2, 1, "2026-05-01 00:00:00"}, {0, 3, "2025-01-01 00:00:00"}}, {}, 3, kNull, 1, 4, kNull, kNull,
         "2026-05-01 00:00:00"},
        {"open orders of both kinds, a closed one", 0, kNull, {}, {{0, 4}, {0, 2}, {1, 7}},
         kNull, kNull, kNull, 0, kNull, 6, nullptr},
        {"negative loads lower the stock but are not stored", 5, kNull, {{0, -3, "2026-01-01 00:00:00"}}, {},
         kNull, kNull, kNull, 2, kNull, kNull, "2026-01-01 00:00:00"},
        {"sums in double precision", 16777216, kNull, {{0, 1, "2026-01-01 00:00:00"}}, {}, 1, kNull, kNull,
         16777217, kNull, kNull, "2026-01-01 00:00:00"},
    };
    // Turns the sentinel into a typed NULL parameter and any other value into a real one.
    const auto param = [](double v) { return v == kNull ? SqlParam::null(schema::ColKind::Real) : SqlParam(v); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh item, so earlier cases' rows never reach its figures.
        const int item = insertItem(param(c.giacInit), param(c.scortaMin), SqlParam::null(schema::ColKind::Int));
        for (const Mov& m : c.movements)
            movement(item, m.tipo, m.qt, m.date);
        for (const Ord& o : c.orders)
            order(item, o.evaso, o.qt);
        ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
        const auto expect = [&](const char* name, double v) {
            const QVariant stored = column(item, name);
            // For a NULL figure the stored text is streamed too, so a failure shows what was
            // written instead.
            if (v == kNull)
                EXPECT_TRUE(stored.isNull()) << name << " " << stored.toString().toStdString();
            else
                EXPECT_DOUBLE_EQ(stored.toDouble(), v) << name;
        };
        expect("Carichi", c.carichi);
        expect("Scarichi", c.scarichi);
        expect("Resi", c.resi);
        expect("Giacenza", c.giacenza);
        expect("Riordino", c.riordino);
        expect("Ordinato", c.ordinato);
        const QVariant last = column(item, "LastMov");
        if (c.lastMov)
            EXPECT_EQ(sqlvalue::toDateTime(last).toSqlText(), QLatin1String(c.lastMov));
        else
            EXPECT_TRUE(last.isNull());
    }
}

TEST_P(ArticoloTotalsTest, AMissingUnitOrAbbreviationStoresNoUnitText)
{
    exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES ('', 'Nothing')"));
    const int blank = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    // The first key names a unit with an empty abbreviation; the second is assumed to name no
    // unit. Either way the stale 'old' text must become NULL, not an empty string.
    for (int idum : {blank, blank + 100}) {
        const int item = insertItem(1.0, 0.0, idum);
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'old' WHERE IDArticolo = ?"), {item});
        ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
        EXPECT_TRUE(column(item, "UnMis").isNull()) << idum;
    }
    // Keys 0 and 123456 name no item, and the one-item form reports that as failure.
    EXPECT_FALSE(UpdateArticoloTotals(m_session, 0));
    EXPECT_FALSE(UpdateArticoloTotals(m_session, 123456));
}

// A change of the name, code, photo or notes made meanwhile on another
// computer must survive: the routine writes the totals columns only.
TEST_P(ArticoloTotalsTest, OnlyTheTotalsColumnsAreWritten)
{
    const int item = insertItem(2.0, 0.0, SqlParam::null(schema::ColKind::Int));
    // The trigger refuses any UPDATE whose column list names a non-totals column, even one that
    // keeps its value, so the routine's statement must name only the figure columns.
    if (dialect() == Dialect::PostgreSQL) {
        exec(QStringLiteral("CREATE FUNCTION refuse_edit() RETURNS trigger AS $$ BEGIN "
                            "RAISE EXCEPTION 'item columns written'; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER keep_item BEFORE UPDATE OF Matricola, Descrizione, CodBarre, Prezzo, "
                            "Foto, Notes, IDUM, GiacInit, ScortaMin, Imei ON Articoli "
                            "FOR EACH ROW EXECUTE FUNCTION refuse_edit()"));
    } else {
        exec(QStringLiteral("CREATE TRIGGER keep_item BEFORE UPDATE OF Matricola, Descrizione, CodBarre, Prezzo, "
                            "Foto, Notes, IDUM, GiacInit, ScortaMin, Imei ON Articoli "
                            "BEGIN SELECT RAISE(ABORT, 'item columns written'); END"));
    }
    movement(item, 0, 3, "2026-01-01 00:00:00");
    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    // Initial stock 2 plus a load of 3 gives 5, and the recompute got past the trigger.
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), 5);
}

// Recomputed when nothing changed, no row is written again (a list refreshed
// after a save, which wrote the figures); one figure alone gone stale, set to
// a value or to NULL, is still put right, and only its row is written. A
// text differs in letter case too, whatever the column's collation.
TEST_P(ArticoloTotalsTest, OnlyRowsWhoseFiguresChangedAreWritten)
{
    exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES ('pz', 'Pieces')"));
    const int unit = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    const int item = insertItem(5.0, 10.0, unit);
    const int bare = insertItem(SqlParam::null(schema::ColKind::Real), SqlParam::null(schema::ColKind::Real),
                                SqlParam::null(schema::ColKind::Int));
    movement(item, 0, 2, "2026-01-05 00:00:00");
    movement(item, 1, 1, "2026-02-05 00:00:00");
    movement(item, 2, 1, "2026-02-06 00:00:00");
    order(item, 0, 4);
    // The first pass writes correct figures, so the passes after it begin with nothing stale.
    ASSERT_TRUE(UpdateArticoliTotals(m_session, {item, bare}));

    // An AFTER UPDATE trigger records one row in Written for each Articoli row the routine
    // rewrites.
    exec(QStringLiteral("CREATE TABLE Written (IDArticolo INTEGER)"));
    if (dialect() == Dialect::PostgreSQL) {
        exec(QStringLiteral("CREATE FUNCTION note_written() RETURNS trigger AS $$ BEGIN "
                            "INSERT INTO Written VALUES (NEW.IDArticolo); RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER note_item AFTER UPDATE ON Articoli FOR EACH ROW EXECUTE FUNCTION note_written()"));
    } else {
        exec(QStringLiteral("CREATE TRIGGER note_item AFTER UPDATE ON Articoli "
                            "BEGIN INSERT INTO Written VALUES (NEW.IDArticolo); END"));
    }
    // Returns how many rows were rewritten since the last call and empties the log for the next
    // check.
    const auto written = [&] {
        const int n = scalar(QStringLiteral("SELECT COUNT(*) FROM Written")).toInt();
        exec(QStringLiteral("DELETE FROM Written"));
        return n;
    };
    const auto figures = [&](int id) {
        // Folds the six figures into one number, with NULL as -1 and a different weight for each,
        // so a single comparison catches a change in any of them.
        return scalar(QStringLiteral("SELECT COALESCE(Carichi, -1) + 10 * COALESCE(Scarichi, -1) + 100 * COALESCE(Resi, -1) "
                                     "+ 1000 * COALESCE(Giacenza, -1) + 10000 * COALESCE(Riordino, -1) "
                                     "+ 100000 * COALESCE(Ordinato, -1) FROM Articoli WHERE IDArticolo = ?"),
                      {id}).toDouble();
    };
    const double right = figures(item);
    const QVariant lastMov = column(item, "LastMov");
    ASSERT_TRUE(UpdateArticoliTotals(m_session, {item, bare}));
    // Nothing was stale, so neither the list form nor the all-items form may rewrite any row.
    EXPECT_EQ(written(), 0);
    ASSERT_TRUE(UpdateAllArticoliTotals(m_session));
    EXPECT_EQ(written(), 0);

    // Each entry spoils one column of the item; the recompute must restore it and rewrite that row
    // only.
    const char* stale[] = {"Carichi = 9", "Carichi = NULL", "Scarichi = NULL", "Resi = 7", "Giacenza = NULL",
                           "Giacenza = 6.5", "Riordino = NULL", "Ordinato = 1", "LastMov = NULL", "UnMis = 'kg'",
                           "UnMis = NULL",
                           // The unit's code as it read before a change of letter case alone.
                           "UnMis = 'PZ'"};
    for (const char* set : stale) {
        SCOPED_TRACE(set);
        exec(QStringLiteral("UPDATE Articoli SET %1 WHERE IDArticolo = ?").arg(QLatin1String(set)), {item});
        // Clears the entry the stale UPDATE itself just logged.
        written();
        ASSERT_TRUE(UpdateArticoliTotals(m_session, {item, bare}));
        // Exactly one row: the spoiled item, never the untouched bare item.
        EXPECT_EQ(written(), 1);
        EXPECT_DOUBLE_EQ(figures(item), right);
        EXPECT_EQ(column(item, "LastMov"), lastMov);
        // 'PZ' against 'pz' must count as a change, even where the column compares text without
        // case.
        EXPECT_EQ(column(item, "UnMis").toString(), QStringLiteral("pz"));
    }
    // The item without rows: its NULL figures set, then NULL again.
    exec(QStringLiteral("UPDATE Articoli SET Riordino = 3, LastMov = ? WHERE IDArticolo = ?"),
         {DateTime::fromSqlText(QStringLiteral("2025-01-01 00:00:00")), bare});
    written();
    ASSERT_TRUE(UpdateAllArticoliTotals(m_session));
    EXPECT_EQ(written(), 1);
    EXPECT_TRUE(column(bare, "Riordino").isNull());
    EXPECT_TRUE(column(bare, "LastMov").isNull());
}

// Two computers recompute one item, the first held before its commit with a
// load of 10: on the server the second waits for it and then counts that
// load too, beside its own sale of 3; on SQLite the second is told busy.
// Both forms of the routine, one item and many.
TEST_P(ArticoloTotalsTest, ARecomputationWaitingForAnotherCountsItsRows)
{
    const bool server = dialect() == Dialect::PostgreSQL;
    for (bool many : {false, true}) {
        SCOPED_TRACE(many ? "many items" : "one item");
        const int item = insertItem(0.0, 0.0, SqlParam::null(schema::ColKind::Int));
        // This session's load of 10 and its recompute stay uncommitted while the other session
        // works.
        ASSERT_TRUE(m_session.startTransaction());
        movement(item, 0, 10, "2026-01-05 00:00:00");
        ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
        // The other session adds a sale of 3 and recomputes in its own transaction, reporting
        // whether all of it, commit included, succeeded.
        auto other = Elsewhere(m_db->connectionString(), [item, many](Session& s) {
            TransactionGuard guard(s);
            Command c(s);
            const bool ok = guard.ok()
                && c.execute(QStringLiteral("INSERT INTO Movimenti (Tipo, Data) VALUES (1, ?)"), {DateTime(2026, 2, 1)})
                && c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) "
                                            "SELECT MAX(IDMovimento), ?, 3 FROM Movimenti"),
                             {item})
                && (many ? UpdateArticoliTotals(s, {item}) : UpdateArticoloTotals(s, item)) && guard.commit();
            return ok;
        });
        // The second session succeeds only on the server; on SQLite it is refused.
        EXPECT_EQ(CommitWhile(m_session, other), server);
        // On the server the waiting recompute sees both rows, 10 - 3 = 7; on SQLite the sale was
        // never committed and the stock stays 10.
        EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), server ? 7 : 10);
    }
}

