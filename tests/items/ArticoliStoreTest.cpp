#include "ArticoliFixture.h"
#include "ArticoliStore.h"
#include "DocumentStore.h"
#include "Strings.h"
#include <cmath>
#include <limits>

using namespace artlist;

namespace {
constexpr double N = std::numeric_limits<double>::quiet_NaN();

Row rowWith(double riordino, double ordinato, bool imei, uint16_t unit = 0, double giacenza = N)
{
    Row r;
    r.imei = imei;
    r.unit = unit;
    for (double& f : r.figures)
        f = N;
    r.figures[ColGiacenza - ColCarichi] = giacenza;
    r.figures[ColRiordino - ColCarichi] = riordino;
    r.figures[ColOrdinato - ColCarichi] = ordinato;
    return r;
}
}

TEST(ArticoliRows, PictureFollowsOrdersSerialCodesAndReorder)
{
    struct Case { double riordino, ordinato; bool imei; int image; };
    const Case cases[] = {
        {N, N, false, 0}, {0, N, false, 0},  {2, N, false, 4}, {N, 3, false, 2}, {2, 3, false, 6},
        {N, N, true, 3},  {2, N, true, 7},   {N, 3, true, 2},  {2, 3, true, 6},  {-1, 0, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageOf(rowWith(c.riordino, c.ordinato, c.imei)), c.image)
            << c.riordino << " " << c.ordinato << " " << c.imei;
}

TEST(ArticoliRows, FiguresShowTheUnitAndReorderAndOrderedOnlyWhenPositive)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QHash<int, QString> categories{{4, QStringLiteral("Fruit")}};
    TextStore t;
    Row r = rowWith(0, N, false, t.unitIndex(u"kg"), -1234.5);
    EXPECT_EQ(CellText(t, r, ColGiacenza, categories), QStringLiteral("kg -1,234.50"));
    EXPECT_EQ(CellText(t, r, ColCarichi, categories), QStringLiteral("kg 0.00"));   // NULL shows as 0
    EXPECT_EQ(CellText(t, r, ColRiordino, categories), QString());
    EXPECT_EQ(CellText(t, r, ColOrdinato, categories), QString());
    EXPECT_EQ(CellText(t, r, ColCategoria, categories), QStringLiteral("Standard"));
    r.unit = 0;
    r.figures[ColRiordino - ColCarichi] = 3;
    EXPECT_EQ(CellText(t, r, ColRiordino, categories), QStringLiteral("3.00"));
    r.hasCategoria = true;
    r.idCategoria = 4;
    EXPECT_EQ(CellText(t, r, ColCategoria, categories), QStringLiteral("Fruit"));
    r.idCategoria = 5;   // a category no longer there
    EXPECT_EQ(CellText(t, r, ColCategoria, categories), QString());
    QLocale::setDefault(QLocale::c());
}

// Clicking Stock, Code, Code again, then Description twice: the second key is
// the last other column sorted, in the direction it had.
TEST(ArticoliRows, TheSecondKeyIsTheLastOtherColumnSorted)
{
    struct Step { SortKey click; std::optional<SortKey> second; const char* act; const char* art; };
    const Step steps[] = {
        {{ColGiacenza, true}, std::nullopt, "Giacenza", "Giacenza"},
        {{ColMatricola, true}, SortKey{ColGiacenza, true}, "Matricola", "Giacenza"},
        {{ColMatricola, false}, SortKey{ColGiacenza, true}, "Matricola DESC", "Giacenza"},
        {{ColDescrizione, true}, SortKey{ColMatricola, false}, "Descrizione", "Matricola DESC"},
        {{ColDescrizione, true}, SortKey{ColMatricola, false}, "Descrizione", "Matricola DESC"},
        {{ColCategoria, false}, SortKey{ColDescrizione, true}, "IDCategoria DESC", "Descrizione"},
    };
    QString act, art;
    for (const Step& s : steps) {
        const SortKeys keys = TwoKeySort(s.click, act, art);
        EXPECT_EQ(keys.primary, s.click);
        EXPECT_EQ(keys.secondary, s.second) << s.act;
        EXPECT_EQ(act, QLatin1String(s.act));
        EXPECT_EQ(art, QLatin1String(s.art));
    }
    // Clauses stored by another version keep working; unknown ones are no key.
    EXPECT_EQ(KeyOfClause(QStringLiteral(" giacenza desc ")), (SortKey{ColGiacenza, false}));
    EXPECT_FALSE(KeyOfClause(QStringLiteral("Prezzo")).has_value());
}

TEST(ArticoliRows, FilterSettingRoundTrips)
{
    const Filter f{.matricola = QStringLiteral("a*\"b;"), .descrizione = QStringLiteral("x"),
                   .categoria = QStringLiteral("c%_"), .giacenza = 4};
    const Filter back = Filter::fromSetting(f.toSetting());
    EXPECT_EQ(back.matricola, f.matricola);
    EXPECT_EQ(back.descrizione, f.descrizione);
    EXPECT_EQ(back.categoria, f.categoria);
    EXPECT_EQ(back.giacenza, 4);
    EXPECT_TRUE(Filter().toSetting().isEmpty());
    EXPECT_TRUE(Filter::fromSetting(QStringLiteral("Matricola LIKE 'a%'")).isEmpty());
    EXPECT_EQ(Filter::fromSetting(QStringLiteral("{\"stock\": 9}")).giacenza, 0);
}

class ArticoliStoreTest : public ArticoliTest {
protected:
    QStringList codes(const List& list)
    {
        QStringList out;
        for (const Row& r : list.rows)
            out << list.texts.code(r);
        return out;
    }
    QStringList filtered(const Filter& f)
    {
        List list = Got(LoadRows(m_session, f));
        SortRows(list, {{ColMatricola, true}, std::nullopt});
        return codes(list);
    }
};

TEST_P(ArticoliStoreTest, FilterPatternsMatchFromTheStartWithoutCaseAndOnlyStarAndATrailingPercentAreWildcards)
{
    const int red = category(QStringLiteral("Fruit red"));
    const int green = category(QStringLiteral("Fruit green"));
    const int veg = category(QStringLiteral("Veg"));
    const int a = item({.code = QStringLiteral("AB-1"), .description = QStringLiteral("Red apple"), .category = red});
    const int b = item({.code = QStringLiteral("ab_2"), .description = QStringLiteral("red pear"), .category = red});
    const int c = item({.code = QStringLiteral("AXB%3"), .description = QStringLiteral("Green apple"), .category = green});
    const int d = item({.code = QStringLiteral("B-AB"), .description = QStringLiteral("Blue plum"), .category = veg});
    const int e = item({.code = QStringLiteral("C"), .description = QStringLiteral("Nothing")});
    // Stored figures: stock 5, -1, 0, NULL; reorder only for the last two.
    exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pz'"));
    exec(QStringLiteral("UPDATE Articoli SET Giacenza = 5 WHERE IDArticolo = ?"), {a});
    exec(QStringLiteral("UPDATE Articoli SET Giacenza = -1 WHERE IDArticolo = ?"), {b});
    exec(QStringLiteral("UPDATE Articoli SET Giacenza = 0, Riordino = 2 WHERE IDArticolo = ?"), {c});
    exec(QStringLiteral("UPDATE Articoli SET Riordino = 1 WHERE IDArticolo IN (?, ?)"), {d, e});

    struct Case { Filter filter; QStringList codes; };
    const Case cases[] = {
        {{.matricola = QStringLiteral("ab")}, {"AB-1", "ab_2"}},
        {{.matricola = QStringLiteral("a*b")}, {"AB-1", "ab_2", "AXB%3"}},
        {{.matricola = QStringLiteral("ab_")}, {"ab_2"}},     // "_" is itself
        {{.matricola = QStringLiteral("AXB%")}, {"AXB%3"}},
        {{.matricola = QStringLiteral("A%")}, {"AB-1", "ab_2", "AXB%3"}},   // a trailing "%" is any run
        {{.matricola = QStringLiteral("A%B")}, {}},                         // any other "%" is itself
        {{.matricola = QStringLiteral("AXB%%")}, {"AXB%3"}},
        {{.matricola = QStringLiteral("ab_%")}, {"ab_2"}},
        {{.matricola = QStringLiteral("*-")}, {"AB-1", "B-AB"}},
        {{.descrizione = QStringLiteral("*APPLE")}, {"AB-1", "AXB%3"}},
        {{.categoria = QStringLiteral("fruit*")}, {"AB-1", "ab_2", "AXB%3"}},   // several categories
        // A category pattern that matches no category leaves the other criteria.
        {{.categoria = QStringLiteral("nothing")}, {"AB-1", "ab_2", "AXB%3", "B-AB", "C"}},
        {{.matricola = QStringLiteral("a"), .categoria = QStringLiteral("nothing"), .giacenza = 1}, {"AB-1"}},
        {{.matricola = QStringLiteral("b"), .categoria = QStringLiteral("v")}, {"B-AB"}},
        {{.giacenza = 1}, {"AB-1"}},
        {{.giacenza = 2}, {"ab_2"}},
        {{.giacenza = 3}, {"AXB%3"}},
        {{.giacenza = 4}, {"AXB%3", "B-AB", "C"}},
        {{}, {"AB-1", "ab_2", "AXB%3", "B-AB", "C"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(filtered(k.filter), k.codes) << k.filter.toSetting().toStdString();
}

TEST_P(ArticoliStoreTest, RowsSortByTwoKeysWithoutCaseNullsFirstThenByKey)
{
    const int cat = category(QStringLiteral("Z"));
    struct Seed { const char* code; const char* stock; int category; };
    for (const Seed& s : {Seed{"b", "3", cat}, Seed{"B", nullptr, 0}, Seed{"a", "3", 0}, Seed{"C", "-2", cat},
                          Seed{"c", "10", 0}}) {
        const int id = item({.code = QString::fromLatin1(s.code), .description = QStringLiteral("x"), .category = s.category});
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pz', Giacenza = ? WHERE IDArticolo = ?"),
             {s.stock ? SqlParam(QString::fromLatin1(s.stock).toDouble()) : SqlParam::null(schema::ColKind::Real), id});
    }
    List list = Got(LoadRows(m_session, {}));
    ASSERT_EQ(list.rows.size(), 5u);
    SortRows(list, {{ColGiacenza, false}, SortKey{ColMatricola, true}});
    EXPECT_EQ(codes(list), QStringList({"c", "a", "b", "C", "B"}));
    SortRows(list, {{ColMatricola, true}, SortKey{ColGiacenza, true}});
    EXPECT_EQ(codes(list), QStringList({"a", "B", "b", "C", "c"}));   // equal texts by stock, NULL first
    SortRows(list, {{ColCategoria, true}, std::nullopt});
    EXPECT_EQ(codes(list), QStringList({"B", "a", "c", "b", "C"}));   // no category first, then by key
}

TEST_P(ArticoliStoreTest, ItemsWithoutAStoredUnitAreRecomputedOncePerLoad)
{
    const int kg = unit(QStringLiteral("kg"));
    const int stored = item({.code = QStringLiteral("S"), .description = QStringLiteral("stored"), .unit = kg});
    const int fresh = item({.code = QStringLiteral("F"), .description = QStringLiteral("fresh"), .unit = kg});
    const int noUnit = item({.code = QStringLiteral("N"), .description = QStringLiteral("no unit")});
    exec(QStringLiteral("UPDATE Articoli SET UnMis = 'kg', Giacenza = 1 WHERE IDArticolo = ?"), {stored});
    for (int id : {stored, fresh, noUnit})
        movement(id, 0, 4, "2026-02-01 00:00:00");

    int recomputed = 0;
    List list = Got(LoadRows(m_session, {}, &recomputed));
    EXPECT_EQ(recomputed, 2);
    SortRows(list, {{ColMatricola, true}, std::nullopt});
    const std::vector<Row>& rows = list.rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(list.texts.code(rows[0]), QStringLiteral("F"));
    EXPECT_EQ(list.texts.description(rows[0]), QStringLiteral("fresh"));
    EXPECT_EQ(list.texts.unit(rows[0]), QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(rows[0].figure(ColGiacenza), 4);
    EXPECT_DOUBLE_EQ(rows[1].figure(ColGiacenza), 4);   // no unit: figures all the same
    EXPECT_DOUBLE_EQ(rows[2].figure(ColGiacenza), 1);   // stored figures are shown as stored
    EXPECT_EQ(column(fresh, "UnMis").toString(), QStringLiteral("kg"));

    // The next load recomputes only the item that has no unit at all.
    Got(LoadRows(m_session, {}, &recomputed));
    EXPECT_EQ(recomputed, 1);
}

// Keys spread over a wide span, units of two kinds, some never stored: the
// list holds every row with its texts, unit, figures and flags as one item's
// row read alone shows them, and the items without a stored unit are
// recomputed.
TEST_P(ArticoliStoreTest, TheListHoldsTheSameRowsAsOneByOne)
{
    const int kg = unit(QStringLiteral("kg"));
    const int pcs = unit(QStringLiteral("pcs"));
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i) {
        const int id = 1 + i * 3371;
        exec(QStringLiteral("INSERT INTO Articoli (IDArticolo, Matricola, Descrizione, IDUM, Imei, Giacenza, UnMis) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, QStringLiteral("C%1").arg(i),
              (i % 4 == 0 ? QStringLiteral("Łódź %1") : i % 4 == 1 ? QStringLiteral("ärger %1") : QStringLiteral("Item %1 è")).arg(i), i % 5 == 4 ? SqlParam::null(schema::ColKind::Int) : SqlParam(i % 2 ? kg : pcs),
              i % 7 == 0 ? 1 : 0, double(i) / 4,
              i % 3 == 0 ? SqlParam::null(schema::ColKind::Text) : SqlParam(i % 2 ? QStringLiteral("kg") : QStringLiteral("pcs"))});
        ids.push_back(id);
    }
    if (dialect() == Dialect::PostgreSQL)
        exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('Articoli', 'idarticolo'), 200000)"));
    int recomputed = 0;
    const List list = Got(LoadRows(m_session, {}, &recomputed));
    EXPECT_EQ(recomputed, 14);   // every third item had no stored unit
    ASSERT_EQ(list.rows.size(), ids.size());
    TextStore alone;
    for (const Row& r : list.rows) {
        const std::optional<Row> one = Got(ReadRow(m_session, r.id, alone));
        ASSERT_TRUE(one) << r.id;
        EXPECT_EQ(list.texts.code(r), alone.code(*one));
        EXPECT_EQ(list.texts.description(r), alone.description(*one));
        EXPECT_EQ(list.texts.unit(r), alone.unit(*one)) << r.id;
        EXPECT_EQ(r.imei, one->imei);
        for (int c = ColCarichi; c < ColumnCount; ++c)
            EXPECT_TRUE(r.figure(c) == one->figure(c) || (std::isnan(r.figure(c)) && std::isnan(one->figure(c))));
        ids.erase(std::find(ids.begin(), ids.end(), r.id));
    }
    EXPECT_TRUE(ids.empty());

    // Texts kept one byte a character and those kept in UTF-16 sort together
    // by their folded characters.
    List sorted = list;
    SortRows(sorted, {{ColDescrizione, true}, std::nullopt});
    QStringList firsts;
    for (const Row& r : sorted.rows)
        if (!firsts.contains(sorted.texts.description(r).left(2)))
            firsts << sorted.texts.description(r).left(2);
    EXPECT_EQ(firsts, QStringList({"It", "är", "Łó"}));
}

// The list read ahead at start-up is the list the view would read, in the
// order of the keys it was read for; one read for another filter, or holding
// items whose figures were never stored, is not taken, and nothing is taken
// twice.
TEST_P(ArticoliStoreTest, TheListReadAheadIsTakenOnlyWhenItIsTheListAsked)
{
    const int kg = unit(QStringLiteral("kg"));
    for (const char* code : {"A1", "B2", "A3"}) {
        const int id = item({.code = QString::fromLatin1(code), .description = QStringLiteral("d"), .unit = kg});
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'kg' WHERE IDArticolo = ?"), {id});
    }
    const auto codes = [](const List& l) {
        QStringList out;
        for (const Row& r : l.rows)
            out << l.texts.code(r) + u' ' + l.texts.unit(r);
        out.sort();
        return out;
    };
    const Filter onlyA{.matricola = QStringLiteral("A")};
    const SortKeys byCodeDown{{ColMatricola, false}, std::nullopt};
    const SortKeys byCodeUp{{ColMatricola, true}, std::nullopt};
    bool ready = false;
    StartListReadAhead(m_session, onlyA, byCodeDown, [&] { ready = true; });
    bool sorted = false;
    const std::optional<List> ahead = TakeListReadAhead(m_session, onlyA, byCodeDown, &sorted);
    ASSERT_TRUE(ahead);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(sorted);
    EXPECT_EQ(codes(*ahead), codes(Got(LoadRows(m_session, onlyA))));
    QStringList inOrder;
    for (const Row& r : ahead->rows)
        inOrder << ahead->texts.code(r);
    EXPECT_EQ(inOrder, QStringList({"A3", "A1"}));
    EXPECT_FALSE(TakeListReadAhead(m_session, onlyA, byCodeDown));

    StartListReadAhead(m_session, onlyA, byCodeDown);
    EXPECT_TRUE(TakeListReadAhead(m_session, onlyA, byCodeUp, &sorted));
    EXPECT_FALSE(sorted);
    StartListReadAhead(m_session, onlyA, byCodeDown);
    EXPECT_FALSE(TakeListReadAhead(m_session, {}, byCodeDown));
    item({.code = QStringLiteral("A4"), .description = QStringLiteral("never stored"), .unit = kg});
    StartListReadAhead(m_session, onlyA, byCodeDown);
    EXPECT_FALSE(TakeListReadAhead(m_session, onlyA, byCodeDown));
    int recomputed = 0;
    EXPECT_EQ(Got(LoadRows(m_session, onlyA, &recomputed)).rows.size(), 3u);
    EXPECT_EQ(recomputed, 1);
}

TEST_P(ArticoliStoreTest, OneItemInUseKeepsEverySelectedItemAndDeletingTakesThePromotions)
{
    const int free1 = item(QStringLiteral("F1"));
    const int free2 = item(QStringLiteral("F2"));
    const int moved = item(QStringLiteral("M"));
    const int ordered = item(QStringLiteral("O"));
    movement(moved, 1, 1, "2026-01-01 00:00:00");
    order(ordered, 1, 2);
    for (int id : {free1, free2, moved})
        exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, Attivo, Sempre) VALUES (?, 1, 1)"), {id});

    EXPECT_EQ(Got(CheckDeletable(m_session, {free1, moved})), DeleteBlock::Movements);
    EXPECT_EQ(DeleteItems(m_session, {free1, moved, free2}), DeleteBlock::Movements);
    EXPECT_EQ(DeleteItems(m_session, {free1, ordered}), DeleteBlock::Orders);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Offerte")), 3);
    EXPECT_FALSE(m_session.isTransactionActive());

    EXPECT_EQ(DeleteItems(m_session, {free1, free2}), DeleteBlock::None);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Offerte")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Offerte WHERE IDArticolo = ?"), {moved}), 1);

    // Inside someone else's transaction it commits nothing of its own.
    ASSERT_TRUE(m_session.startTransaction());
    EXPECT_EQ(DeleteItems(m_session, {ordered}), DeleteBlock::Orders);
    EXPECT_TRUE(m_session.isTransactionActive());
    m_session.abort();
}

// Another user's transaction, not yet committed, stands in the way of an
// item delete. A write of the item itself (its save, or its figures written
// by a document's save), or another program's lock on it, is told busy: it
// ends soon, and the delete may be tried again. A row of a document another
// user has not saved, which holds the item, is told as that document (on
// the server: on SQLite the one writer holds the whole file, busy, as
// MovementRaceTest shows).
TEST_P(ArticoliStoreTest, AnItemDeleteHeldUpByAWriteOfTheItemIsToldBusy)
{
    const bool server = dialect() == Dialect::PostgreSQL;
    const int a = item(QStringLiteral("A"));
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    const auto run = [&](const char* sql) { return Command(other).execute(QString::fromLatin1(sql), {a}); };
    const auto saveItem = [&] { return run("UPDATE Articoli SET Descrizione = 'Renamed' WHERE IDArticolo = ?"); };
    const auto documentRow = [&] {
        const Fetched<bool> held = docstore::HoldItem(other, a);
        return held.ok() && *held;
    };
    // On SQLite each of them but the first is the same hold of the whole file.
    const struct {
        const char* how;
        bool serverOnly;
        std::function<bool()> hold;
        DeleteBlock told;
    } cases[] = {
        {"another user's save of the item", false, saveItem, DeleteBlock::WriteFailed},
        {"its figures written by another user's save of a document", true,
         [&] { return run("UPDATE Articoli SET Giacenza = 1 WHERE IDArticolo = ?"); }, DeleteBlock::WriteFailed},
        {"another program's lock on it", true,
         [&] { return run("SELECT IDArticolo FROM Articoli WHERE IDArticolo = ? FOR UPDATE"); },
         DeleteBlock::WriteFailed},
        {"a document row not yet saved", true, documentRow, DeleteBlock::InUseElsewhere},
        {"a document row and a save of the item", true, [&] { return documentRow() && saveItem(); },
         DeleteBlock::WriteFailed},
    };
    for (const auto& c : cases) {
        if (c.serverOnly && !server)
            continue;
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(other.startTransaction());
        ASSERT_TRUE(c.hold());
        EXPECT_EQ(DeleteItems(m_session, {a}), c.told);
        if (c.told == DeleteBlock::WriteFailed) {
            EXPECT_EQ(DatabaseFailureText(LoadString(IDS_ART_DELETE_FAILED)), LoadString(IDS_DATABASE_BUSY));
        }
        EXPECT_FALSE(m_session.isTransactionActive());
        other.abort();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo = ?"), {a}), 1);
    }
    // Once the other transaction has ended, the item goes.
    EXPECT_EQ(DeleteItems(m_session, {a}), DeleteBlock::None);
}

TEST_P(ArticoliStoreTest, FindMatchesPrefixesOfEveryTextGivenAndBarcodesExactly)
{
    const int a = item({.code = QStringLiteral("AB1"), .description = QStringLiteral("Red apple"), .barcode = QStringLiteral("8001234567890")});
    const int b = item({.code = QStringLiteral("AB2"), .description = QStringLiteral("red pear"), .barcode = QStringLiteral("CODE39x")});
    const int c = item({.code = QStringLiteral("X_1"), .description = QStringLiteral("Green apple"), .barcode = QStringLiteral("8001234567891")});
    const int d = item({.code = QStringLiteral("OL1"), .description = QStringLiteral("Òlio d'oliva")});
    struct Case { const char *code, *description, *barcode; std::vector<int> ids; };
    const Case cases[] = {
        {"ab", "", "", {a, b}},
        {"ab", "red p", "", {b}},
        {"", "*apple", "", {a, c}},
        {"", "", "800123456789", {a, c}},
        {"x_", "", "", {c}},
        {"x%", "", "", {c}},   // a trailing "%" is any run
        {"%", "red%", "", {a, b}},
        {"a%1", "", "", {}},   // any other "%" is itself
        {"", "", "", {}},
        {"", "Òlio", "", {d}},   // typed as stored: found on both engines
    };
    for (const Case& k : cases)
        EXPECT_EQ(Got(FindItems(m_session, QString::fromUtf8(k.code), QString::fromUtf8(k.description),
                                QString::fromUtf8(k.barcode))),
                  k.ids)
            << k.code << "|" << k.description << "|" << k.barcode;

    EXPECT_EQ(Got(FindByBarcode(m_session, QStringLiteral("8001234567890"))), a);
    EXPECT_EQ(Got(FindByBarcode(m_session, QStringLiteral("code39X"))), b);   // letters without regard to case
    EXPECT_EQ(Got(FindByBarcode(m_session, QStringLiteral("800123456789"))), 0);   // no prefix match
    EXPECT_EQ(Got(FindByBarcode(m_session, QString())), 0);
}

TEST_P(ArticoliStoreTest, PaneListsEachMovementOnceNewestFirstWithItsRowsSummed)
{
    const int kg = unit(QStringLiteral("kg"));
    const int it = item({.code = QStringLiteral("A"), .description = QStringLiteral("a"), .unit = kg});
    const int other = item(QStringLiteral("B"));
    // Two movements of the same day, one of them with two rows of the item.
    const int m1 = movement(it, 0, 2, "2026-03-01 00:00:00", QStringLiteral("1/2026"), QStringLiteral("Supplier"));
    movementRow(m1, other, 9);
    movementRow(m1, it, 3);
    const int m2 = movement(it, 3, 1.5, "2026-03-01 00:00:00", QStringLiteral("2/2026"));
    const int older = movement(it, 2, 1, "2025-12-31 23:00:00", QStringLiteral("3/2026"));
    movementRow(0, it, 7);   // a row of a movement still being written

    auto read = LastMovements(m_session, it);
    ASSERT_TRUE(read);
    std::optional<ItemMovements> got = Got(*read);
    EXPECT_TRUE(got->itemFound);
    EXPECT_EQ(got->unit, QStringLiteral("kg"));   // from the unit while UnMis is not stored yet
    ASSERT_EQ(got->rows.size(), 3u);
    EXPECT_EQ(got->rows[0].id, m2);
    EXPECT_EQ(got->rows[0].tipo, 3);
    EXPECT_EQ(got->rows[1].id, m1);
    EXPECT_DOUBLE_EQ(got->rows[1].qt, 5);
    EXPECT_EQ(got->rows[1].cliFor, QStringLiteral("Supplier"));
    EXPECT_EQ(got->rows[2].id, older);
    EXPECT_EQ(got->rows[2].data.toSqlText(), QStringLiteral("2025-12-31 23:00:00"));

    // Sixty more movements: the fifty newest are shown.
    for (int i = 0; i < 60; ++i)
        movement(it, 0, 1, qPrintable(QStringLiteral("2027-01-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))));
    read = LastMovements(m_session, it);
    ASSERT_TRUE(read);
    got = Got(*read);
    ASSERT_EQ(got->rows.size(), size_t(kPaneMovements));
    EXPECT_EQ(got->rows.front().data.toSqlText(), QStringLiteral("2027-01-28 10:00:00"));
    for (size_t i = 1; i < got->rows.size(); ++i)
        EXPECT_GE(got->rows[i - 1].data.toSqlText(), got->rows[i].data.toSqlText());

    EXPECT_FALSE(Got(*LastMovements(m_session, 99999)).itemFound);
    EXPECT_FALSE(LastMovements(m_session, it, [] { return true; }).has_value());
}

VORNA_INSTANTIATE_ENGINES(ArticoliStoreTest);

// The list is read on the session's own connection through the client
// library: a server connection lost meanwhile (a restart) is made again for
// it, as for any statement.
TEST_P(ArticoliStoreTest, TheListIsReadAfterTheServerConnectionWasLost)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no connection to lose";
    item({.code = QStringLiteral("a"), .description = QStringLiteral("x")});
    ASSERT_TRUE(testpg::CutConnection(m_session));
    for (int load = 0; load < 2; ++load) {   // the first finds it lost; neither may fail
        SCOPED_TRACE(load);
        const List list = Got(LoadRows(m_session, {}));
        EXPECT_EQ(codes(list), QStringList{"a"});
    }
}
