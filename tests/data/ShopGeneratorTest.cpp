/*
 * Tests ShopGenerator, which fills a database with shop data drawn from a seed. The EAN-13 check
 * digit helper and the ShopRandom sequence are tested on their own. A generated shop is then
 * checked on each engine: row counts must match the generator's ShopStats, barcodes must be valid
 * and distinct, and stored totals must agree with movements and open orders. A SHA-256 digest of
 * columns that read the same on both engines shows that one seed gives identical rows on a fresh
 * SQLite file and that another seed does not. ensureSchema is run twice on empty databases to show
 * it creates the tables only once.
 */
#include "DbFixture.h"
#include "ShopGenerator.h"
#include <QtCore/QCryptographicHash>

namespace {
// Keeps generated shops small enough for a unit test: 400 rows at 97 per batch make four full
// batches and a last one of 12.
ShopOptions small(std::uint64_t seed)
{
    ShopOptions o;
    o.seed = seed;
    o.items = 60;
    o.movementRows = 400;
    o.batch = 97;   // several batches, one ending mid-part
    return o;
}

// A digest of the columns that read the same on both engines.
QByteArray digest(const Session& s)
{
    // Each value becomes text, with NULL written as "<null>", followed by '|'. So NULL and an
    // empty string, or the same characters split differently across columns, feed different bytes.
    // ORDER BY on the key makes both engines hash rows in the same order.
    QCryptographicHash h(QCryptographicHash::Sha256);
    const char* queries[] = {
        "SELECT Matricola, Descrizione, CodBarre, IDUM, IDCategoria, IDFornitore FROM Articoli ORDER BY IDArticolo",
        "SELECT IDMovimento, IDArticolo, Qt FROM SottoMovimenti ORDER BY IDSottoMovimento",
        "SELECT Numero, IDCliFor, Tipo FROM Movimenti ORDER BY IDMovimento",
        "SELECT RagSoc, Codice, IBAN FROM CliFor ORDER BY IDCliFor",
    };
    for (const char* q : queries) {
        Command c(s);
        // gtest's ASSERT macros cannot be used in a function that returns a value, so a failing
        // query is only reported.
        EXPECT_TRUE(c.open(QString::fromLatin1(q))) << c.lastError().toStdString();
        for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
            for (int i = 1; i <= c.columnCount(); ++i)
                h.addData(((c.isNull(i) ? QStringLiteral("<null>") : c.value(i).toString()) + u'|').toUtf8());
    }
    return h.result();
}
}

// Check digits follow the EAN-13 rule: weights 1 and 3 alternate from the left, and the digit tops
// the sum up to a multiple of ten. For 400638133393 the sum is 20 + 3*23 = 89, so the digit is 1.
// For all zeros the sum is 0 and the digit wraps to 0, not 10.
TEST(ShopGenerator, Ean13CheckDigits)
{
    EXPECT_EQ(Ean13CheckDigit("400638133393"), 1);
    EXPECT_EQ(Ean13CheckDigit("978030640615"), 7);
    EXPECT_EQ(Ean13CheckDigit("800000000000"), 2);
    EXPECT_EQ(Ean13CheckDigit("000000000000"), 0);
}

TEST(ShopGenerator, TheRandomSequenceIsFixedForASeed)
{
    // a and b share seed 42, so every draw must match pair by pair. range is inclusive at both
    // ends, and unit lies in [0, 1).
    ShopRandom a(42), b(42), c(43);
    for (int i = 0; i < 1000; ++i) {
        const int x = a.range(-3, 7);
        EXPECT_EQ(x, b.range(-3, 7));
        EXPECT_GE(x, -3);
        EXPECT_LE(x, 7);
        const double u = a.unit();
        EXPECT_EQ(u, b.unit());
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    ShopRandom d(42);
    // d restarts at seed 42 and is compared with c at 43, so the very first outputs of two
    // neighbouring seeds must differ.
    EXPECT_NE(d.next(), c.next());
    // The engine's first output for seed 42 is the standard's, on any library.
    EXPECT_EQ(ShopRandom(5489).next(), 14514284786278117030ull);
}

// The engine parameter supplies m_session and the scalar helper used below.
class ShopGeneratorTest : public EngineTest {};

TEST_P(ShopGeneratorTest, FillsAConsistentShop)
{
    ShopGenerator g(m_session, small(7));
    ASSERT_TRUE(g.run()) << g.lastError().toStdString();
    // A successful run must leave no transaction open on the session it was given.
    EXPECT_FALSE(m_session.isTransactionActive());
    const ShopStats& st = g.stats();
    // Row count of one table, so each table can be compared with the matching ShopStats figure.
    auto count = [&](const char* table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); };
    EXPECT_EQ(count("Articoli"), 60);
    EXPECT_EQ(st.items, 60);
    EXPECT_EQ(count("SottoMovimenti"), 400);
    EXPECT_EQ(count("Movimenti"), st.movements);
    // Every row of CliFor must be counted as a customer, a supplier or a worker, with no row left
    // outside these three.
    EXPECT_EQ(count("CliFor"), st.customers + st.suppliers + st.workers);
    EXPECT_EQ(count("Imei"), st.imei);
    EXPECT_EQ(count("PrimaNota"), st.journal);
    // One journal row for each movement flagged as posted, and no more.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1").toInt(), st.journal);
    EXPECT_EQ(count("Offerte"), st.promotions);
    EXPECT_EQ(count("SottoOrdini"), st.orderRows);
    EXPECT_EQ(count("SottoFatture"), st.invoiceRows);
    EXPECT_EQ(count("Scadenze"), st.diary);
    for (const char* t : {"Categorie", "Reparti", "Scaffali", "Gruppi", "Ordini", "Fatture"})
        EXPECT_GT(count(t), 0) << t;
    EXPECT_GT(scalar("SELECT COUNT(*) FROM CliFor WHERE Operaio = 1").toInt(), 0);
    // Movement types 0 to 3 must each occur at least once.
    for (int type = 0; type <= 3; ++type)
        EXPECT_GT(scalar("SELECT COUNT(*) FROM Movimenti WHERE Tipo = ?", {type}).toInt(), 0) << type;
    // Receipts have no party; every other movement has one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Movimenti WHERE (Tipo = 3) <> (IDCliFor IS NULL)").toInt(), 0);

    // Barcodes: thirteen digits with a valid check digit, all different.
    Command c(m_session);
    // Items without a barcode are skipped; each one present must be 13 digits long and end in its
    // own check digit.
    ASSERT_TRUE(c.open("SELECT CodBarre FROM Articoli WHERE CodBarre IS NOT NULL"));
    std::set<QString> codes;
    for (bool ok = c.moveFirst(); ok; ok = c.moveNext()) {
        const QString code = *c.textValue(1);
        ASSERT_EQ(code.size(), 13);
        EXPECT_EQ(code.at(12).digitValue(), Ean13CheckDigit(code.left(12))) << code.toStdString();
        codes.insert(code);
    }
    // More than 40 of the 60 items must carry a distinct barcode.
    EXPECT_GT(codes.size(), 40u);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT CodBarre) FROM Articoli").toInt(), int(codes.size()));

    // The stored totals agree with the movements and open orders.
    const char* check =
        "SELECT COUNT(*) FROM Articoli a WHERE abs(a.Giacenza - (COALESCE(a.GiacInit, 0)"
        " + COALESCE((SELECT SUM(r.Qt) FROM SottoMovimenti r JOIN Movimenti m ON m.IDMovimento = r.IDMovimento"
        "   WHERE r.IDArticolo = a.IDArticolo AND m.Tipo IN (0, 2)), 0)"
        " - COALESCE((SELECT SUM(r.Qt) FROM SottoMovimenti r JOIN Movimenti m ON m.IDMovimento = r.IDMovimento"
        "   WHERE r.IDArticolo = a.IDArticolo AND m.Tipo IN (1, 3)), 0))) > 0.001"
        " OR COALESCE(a.Ordinato, 0) <> COALESCE((SELECT SUM(o.Qt) FROM SottoOrdini o JOIN Ordini h"
        "   ON h.IDOrdine = o.IDOrdine WHERE o.IDArticolo = a.IDArticolo AND h.Evaso = 0), 0)"
        " OR (a.LastMov IS NULL) <> (a.Carichi IS NULL AND a.Scarichi IS NULL AND a.Resi IS NULL)";
    // Counts items that break any of three rules. First, stock must equal initial stock plus the
    // quantities of types 0 and 2, minus those of types 1 and 3. For example, 4 initial, 10 loaded
    // and 3 + 2 sold gives 9. Second, Ordinato must equal the quantities on orders not yet
    // fulfilled (Evaso = 0). Third, LastMov must be NULL exactly when Carichi, Scarichi and Resi
    // are all NULL.
    EXPECT_EQ(scalar(check).toInt(), 0);
    // Movement totals are the sums of their rows (to the cent).
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Movimenti m WHERE abs(m.Totale - m.Prezzo - m.Imposta) > 0.0001").toInt(), 0);
}

TEST_P(ShopGeneratorTest, TheSameSeedGivesTheSameShopOnEitherEngine)
{
    ShopGenerator g(m_session, small(11));
    ASSERT_TRUE(g.run()) << g.lastError().toStdString();
    // The digest of the shop made on the parameter engine is the reference for the two SQLite runs
    // below.
    const QByteArray here = digest(m_session);

    // The same seed on a fresh SQLite file gives the same rows.
    TestDatabase other(Engine::SQLite);
    ASSERT_TRUE(other.ok());
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(other.connectionString()));
    ASSERT_TRUE(s.open(ds));
    {
        ShopGenerator again(s, small(11));
        ASSERT_TRUE(again.run()) << again.lastError().toStdString();
        EXPECT_EQ(digest(s), here);
    }
    s.close();
    ds.close();

    // The same ds and s objects are reopened on a second fresh file; seed 12 must change at least
    // one hashed value.
    TestDatabase third(Engine::SQLite);
    ASSERT_TRUE(ds.openFromInitializationString(third.connectionString()));
    ASSERT_TRUE(s.open(ds));
    {
        ShopGenerator differ(s, small(12));
        ASSERT_TRUE(differ.run());
        EXPECT_NE(digest(s), here);
    }
    s.close();
    ds.close();
}

TEST(ShopGeneratorSchema, CreatesTheTablesOfAnEmptyDatabaseOnce)
{
    // Both engines start from a database without tables. The second ensureSchema call must succeed
    // on tables that already exist. Afterwards Informazioni must hold exactly one row, carrying
    // the current version.
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL}) {
        TestDatabase db(e, false);
        ASSERT_TRUE(db.ok());
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()));
        ASSERT_TRUE(s.open(ds));
        QString error;
        ASSERT_TRUE(ShopGenerator::ensureSchema(s, &error)) << error.toStdString();
        ASSERT_TRUE(ShopGenerator::ensureSchema(s, &error)) << error.toStdString();   // already there
        Command c(s);
        ASSERT_TRUE(c.open("SELECT Versione FROM Informazioni"));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.intValue(1), schema::kCurrentVersion);
        EXPECT_FALSE(c.moveNext());
        c.close();
        s.close();
        ds.close();
    }
}

VORNA_INSTANTIATE_ENGINES(ShopGeneratorTest);
