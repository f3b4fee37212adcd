/*
 * Tests upgrade::UpgradeDatabase on databases that OldDatabase creates at an old schema version
 * for each engine. The UpgradeTest fixture wires the upgrade hooks to counters and logs. It counts
 * backups and data migrations, keeps the texts the migration could not carry over, records each
 * committed step with the version stored right after it, and logs every progress position. Results
 * are checked as 0 for a current or upgraded database, 1 for a refused or failed one, and 2 for a
 * newer one. The tests show that steps commit one by one, that a failing step leaves nothing of
 * itself behind, and how step 17 backs up the file and migrates figures. BackupToFile and index
 * maintenance are tested separately.
 */
#include "DbFixture.h"
#include "Maintenance.h"
#include "Migration.h"
#include "Schema.h"
#include "Upgrade.h"
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {
// A database of one engine as it stood at an old version.
class OldDatabase {
public:
    // The database is opened, then built at the requested version. A failure is recorded and the
    // constructor returns with ok still false, so each test can ASSERT on ok before using the
    // session.
    OldDatabase(Engine e, int version) : db(e, false)
    {
        if (!db.ok() || !ds.openFromInitializationString(db.connectionString()) || !session.open(ds)) {
            ADD_FAILURE() << "cannot open the test database";
            return;
        }
        QString error;
        ok = upgrade::createDatabaseAtVersion(session, DialectOf(e), version, &error);
        EXPECT_TRUE(ok) << error.toStdString();
    }
    ~OldDatabase()
    {
        session.close();
        ds.close();
    }
    // A fatal failure in ASSERT_TRUE returns only from this helper, not from the calling test,
    // which goes on running.
    void exec(const QString& sql, const SqlParams& p = {})
    {
        Command c(session);
        ASSERT_TRUE(c.execute(sql, p)) << sql.toStdString() << ": " << c.lastError().toStdString();
    }
    // Returns an invalid QVariant when the query fails or yields no row; otherwise it returns the
    // first column of the first row.
    QVariant scalar(const QString& sql, const SqlParams& p = {})
    {
        Command c(session);
        if (!c.open(sql, p) || !c.moveFirst())
            return {};
        return c.value(1);
    }
    // WHERE 1 = 0 reads no rows, so open succeeds exactly when the table and the column both
    // exist.
    bool hasColumn(const char* table, const char* column)
    {
        Command c(session);
        return c.open(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(QLatin1String(column), QLatin1String(table)));
    }
    int version() { return upgrade::storedVersion(session); }

    // Declared before ds and session, so the test database is built first and destroyed last,
    // after the destructor has closed the connection.
    TestDatabase db;
    DataSource ds;
    Session session;
    bool ok = false;
};

// Logs every position the migration reports. setPosition records a jump and remembers it, and step
// records one past the last position. Starting at 1, a step before any setPosition logs 2.
struct ProgressLog : migration::Progress {
    std::vector<int> positions;
    int pos = 1;
    void setPosition(int p) override { positions.push_back(pos = p); }
    void step() override { positions.push_back(++pos); }
};
}

class UpgradeTest : public testing::TestWithParam<Engine> {
protected:
    // The hooks capture db by reference, so they must not outlive it; run builds them fresh for
    // each call. The backup path is fixed, so successive backups in one test target the same file.
    upgrade::Hooks hooks(OldDatabase& db)
    {
        upgrade::Hooks h;
        h.backupPath = m_dir.path() + "/BackVorna17.db";
        h.backup = [this, &db](const QString& path) {
            ++backups;
            return bool(upgrade::BackupToFile(db.session, path));
        };
        h.migrate = [this, &db] { ++migrations; kept = migration::MigrateData(db.session, &progress); };
        // The version is read right after the commit, which shows what each step left stored. For
        // example, {18, 19} means step 18 took the database from 18 to 19.
        h.committed = [this, &db](int step) { committed.push_back({step, db.version()}); };
        return h;
    }
    int run(OldDatabase& db) { return upgrade::UpgradeDatabase(db.session, DialectOf(GetParam()), hooks(db)); }

    QTemporaryDir m_dir;
    // Accumulated across every run in one test, so a later run's calls add to an earlier run's.
    int backups = 0, migrations = 0;
    QStringList kept;
    std::vector<std::pair<int, int>> committed;   // step, stored version once it committed
    ProgressLog progress;
};

TEST_P(UpgradeTest, CurrentAndNewerDatabasesAreLeftAlone)
{
    // Current gives 0, one version newer gives 2 with the stored version untouched, and no
    // Informazioni row gives 1. None of the three may reach the backup or migration hooks.
    OldDatabase db(GetParam(), schema::kCurrentVersion);
    ASSERT_TRUE(db.ok);
    EXPECT_EQ(run(db), 0);
    db.exec(QStringLiteral("UPDATE Informazioni SET Versione = %1").arg(schema::kCurrentVersion + 1));
    EXPECT_EQ(run(db), 2);
    EXPECT_EQ(db.version(), schema::kCurrentVersion + 1);
    db.exec("DELETE FROM Informazioni");
    EXPECT_EQ(run(db), 1);
    EXPECT_EQ(backups + migrations, 0);
}

// The connection to the server lost as the version is read: nothing was
// tried, and the result says so rather than a failed upgrade. The next run,
// on a new connection, finds the database current.
TEST_P(UpgradeTest, AConnectionLostAsTheVersionIsReadIsNoFailedUpgrade)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "a file has no connection to lose";
    OldDatabase db(GetParam(), schema::kCurrentVersion);
    ASSERT_TRUE(db.ok);
    // The same OldDatabase is run again after the cut, so the second call must cope with the
    // session that lost its connection.
    ASSERT_TRUE(testpg::CutConnection(db.session));
    EXPECT_EQ(run(db), upgrade::VersionLost);
    EXPECT_EQ(LastFailure(), DbFailure::ConnectionLost);
    EXPECT_EQ(run(db), upgrade::Upgraded);
}

TEST_P(UpgradeTest, TheServerUpgradesFrom18AndRefusesOlder)
{
    if (GetParam() == Engine::SQLite) {
        // The file engine from 19 runs only step 19.
        OldDatabase db(GetParam(), 19);
        ASSERT_TRUE(db.ok);
        // A file at 19 already has CondPag but not yet Banca, which sets the starting point the
        // single step must carry forward.
        EXPECT_TRUE(db.hasColumn("Fatture", "CondPag"));
        EXPECT_FALSE(db.hasColumn("Movimenti", "Banca"));
        EXPECT_EQ(run(db), 0);
        EXPECT_EQ(db.version(), schema::kCurrentVersion);
        ExpectCurrentSchema(db.session, GetParam());
        // From 19 onwards neither the backup hook nor the data migration hook is called.
        EXPECT_EQ(backups + migrations, 0);
        return;
    }
    {
        OldDatabase db(GetParam(), 18);
        ASSERT_TRUE(db.ok);
        EXPECT_EQ(run(db), 0);
        EXPECT_EQ(db.version(), schema::kCurrentVersion);
        ExpectCurrentSchema(db.session, GetParam());
    }
    {
        OldDatabase db(GetParam(), 18);
        // Relabelling the server database as 17 must be refused with 1, leaving both schema and
        // stored version as they were. IDGruppo, which step 18 adds, stays absent.
        db.exec("UPDATE Informazioni SET Versione = 17");
        EXPECT_EQ(run(db), 1);
        EXPECT_FALSE(db.hasColumn("Articoli", "IDGruppo"));
        EXPECT_EQ(db.version(), 17);
    }
}

TEST_P(UpgradeTest, EachStepCommitsWithTheVersionItReaches)
{
    OldDatabase db(GetParam(), 18);
    ASSERT_TRUE(db.ok);
    // Step 19 fails at its last statement: its column is there already.
    db.exec(GetParam() == Engine::SQLite ? "ALTER TABLE Movimenti ADD COLUMN ComuneDiv TEXT"
                                         : "ALTER TABLE Movimenti ADD ComuneDiv VARCHAR(100)");
    // The extra column makes step 19 fail at its last statement, so the run returns 1 after step
    // 18 has already committed.
    EXPECT_EQ(run(db), 1);
    EXPECT_EQ(committed, (std::vector<std::pair<int, int>>{{18, 19}}));
    EXPECT_EQ(db.version(), 19);                           // step 18 is kept and recorded
    EXPECT_TRUE(db.hasColumn("Articoli", "IDGruppo"));
    EXPECT_FALSE(db.hasColumn("Fatture", "Titolo"));       // nothing of step 19 is

    db.exec("ALTER TABLE Movimenti DROP COLUMN ComuneDiv");
    EXPECT_EQ(run(db), 0);                                 // the next try starts at step 19
    // committed keeps the first run's entry, so the second run appends steps 19 and 20, reaching
    // 20 and 21.
    EXPECT_EQ(committed, (std::vector<std::pair<int, int>>{{18, 19}, {19, 20}, {20, 21}}));
    EXPECT_EQ(db.version(), schema::kCurrentVersion);
    ExpectCurrentSchema(db.session, GetParam());
}

// Invoice rows imported before they kept the key of their sale name it in
// their note: the upgrade gives each row of a sale invoice whose note still
// names an existing sale that key, and no other row any. A step that fails
// leaves nothing of itself, and the next start does it whole.
TEST_P(UpgradeTest, InvoiceRowsTakeTheKeysOfTheSalesTheirNotesName)
{
    OldDatabase db(GetParam(), 20);
    ASSERT_TRUE(db.ok);
    // Movements 1, 3 and 4 are type 1 and movement 2 is type 0. Invoice 1 is type 0 and invoice 2
    // is type 1. The expected keys below follow from these types.
    db.exec("INSERT INTO Movimenti (IDMovimento, Tipo) VALUES (1, 1), (2, 0), (3, 1), (4, 1)");
    db.exec("INSERT INTO Fatture (IDFattura, Numero, Tipo) VALUES (1, '1/2026', 0), (2, 'A-1', 1)");
    const struct {
        int invoice;
        const char* notes;
        int key;   // 0: none
    } rows[] = {
        {1, "Imported from stock movement ID 1", 1},
        {1, "Imported from stock movement ID 3", 3},
        {1, "Imported from stock movement ID 3", 3},            // the other rate of the same sale
        {1, "Imported from stock movement ID 2", 0},            // a load
        {1, "Imported from stock movement ID 99", 0},           // no such sale
        {2, "Imported from stock movement ID 4", 0},            // a purchase invoice
        {1, "Imported from stock movement ID 4, checked", 0},   // the user's words
        {1, "imported from stock movement ID 4", 0},
        {1, "Imported from stock movement ID 04", 0},
        {1, "Imported from stock movement ID 99999999999", 0},  // beyond any key
        {1, "Delivered by hand", 0},
        {1, nullptr, 0},
    };
    // A row without a note is inserted as a typed NULL, so the stored Notes is NULL rather than an
    // empty string.
    for (const auto& r : rows)
        db.exec("INSERT INTO SottoFatture (IDFattura, Descrizione, Notes) VALUES (?, 'Reference', ?)",
                {r.invoice, r.notes ? SqlParam(QString::fromLatin1(r.notes)) : SqlParam::null(schema::ColKind::Text)});
    // Reads the rows in insertion order. Each must carry its expected key (NULL read as 0) and
    // keep its note unchanged; the row count must match the table.
    const auto expectKeys = [&] {
        Command c(db.session);
        ASSERT_TRUE(c.open("SELECT IDMovimento, Notes FROM SottoFatture ORDER BY IDSottoFattura"));
        size_t i = 0;
        for (bool on = c.moveFirst(); on; on = c.moveNext(), ++i) {
            ASSERT_LT(i, std::size(rows));
            SCOPED_TRACE(rows[i].notes ? rows[i].notes : "no note");
            EXPECT_EQ(c.intValue(1).value_or(0), rows[i].key);
            EXPECT_EQ(c.textValue(2), rows[i].notes ? std::optional(QString::fromLatin1(rows[i].notes)) : std::nullopt);
        }
        EXPECT_EQ(i, std::size(rows));
    };

    // Interrupted at the step's index, whose name is taken: nothing of it is kept.
    db.exec("CREATE TABLE IX_SottoFatture_IDMovimento (X INTEGER)");
    EXPECT_EQ(run(db), 1);
    // The stored version stays at 20 and the new column is absent, so the step's earlier
    // statements were undone with it.
    EXPECT_EQ(db.version(), 20);
    EXPECT_FALSE(db.hasColumn("SottoFatture", "IDMovimento"));
    db.exec("DROP TABLE IX_SottoFatture_IDMovimento");
    // With the name freed, the same step runs whole and gives the keys shown in rows.
    EXPECT_EQ(run(db), 0);
    EXPECT_EQ(db.version(), schema::kCurrentVersion);
    ExpectCurrentSchema(db.session, GetParam());
    expectKeys();
    EXPECT_TRUE(maintenance::MissingIndexStatements(db.session).isEmpty());
}

VORNA_INSTANTIATE_ENGINES(UpgradeTest);

// Steps 1 to 17 exist only for the file engine.
class FileUpgradeTest : public UpgradeTest {};

TEST_P(FileUpgradeTest, TheOldestDatabaseReachesTheCurrentSchema)
{
    // Version 1 takes every file step, including 17, so the backup and the migration each run
    // exactly once. The old item, which has no movements, ends with a stored stock of 0.
    OldDatabase db(GetParam(), 1);
    ASSERT_TRUE(db.ok);
    db.exec("INSERT INTO Articoli (Matricola, Descrizione) VALUES ('A1', 'Old item')");
    EXPECT_EQ(run(db), 0);
    EXPECT_EQ(db.version(), schema::kCurrentVersion);
    ExpectCurrentSchema(db.session, GetParam());
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(migrations, 1);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(db.scalar("SELECT Giacenza FROM Articoli").toDouble(), 0.0);
}

TEST_P(FileUpgradeTest, AFailingStepLeavesNothingOfItselfBehind)
{
    // Step 14 half applied by an earlier run: its first statement works, a later one fails.
    OldDatabase db(GetParam(), 14);
    ASSERT_TRUE(db.ok);
    // With Riga2 already present, a later statement of step 14 fails.
    db.exec("ALTER TABLE Movimenti ADD COLUMN Riga2 TEXT");
    EXPECT_EQ(run(db), 1);
    EXPECT_EQ(db.version(), 14);
    EXPECT_FALSE(db.hasColumn("Articoli", "GiacInit"));    // the step's own first statement was undone
    EXPECT_FALSE(db.hasColumn("PrimaNota", "IDPrimaNota")); // and no later step ran

    // Fully applied but not recorded: the first statement already fails.
    OldDatabase again(GetParam(), 15);
    again.exec("UPDATE Informazioni SET Versione = 14");
    EXPECT_EQ(run(again), 1);
    EXPECT_EQ(again.version(), 14);
}

TEST_P(FileUpgradeTest, From17TheBackupIsMadeAndTheFiguresAreMigrated)
{
    OldDatabase db(GetParam(), 17);
    ASSERT_TRUE(db.ok);
    // Unit 2 and party 2 have NULL names, which lets the test show NULL names carried over as
    // NULL.
    db.exec("INSERT INTO UnMis (IDUM, Sigla) VALUES (1, 'pcs'), (2, NULL)");
    db.exec("INSERT INTO CliFor (IDCliFor, RagSoc, CliFor) VALUES (1, 'Supplier Srl', 0), (2, NULL, 1)");
    // id, unit, category, ward, rack, initial stock, minimum stock
    db.exec("INSERT INTO Articoli (IDArticolo, Matricola, IDUM, Categoria, Reparto, Scaffale, GiacInit, ScortaMin) VALUES "
            "(1, 'A', 1, 'Food', 'Standard', 'R1', NULL, NULL),"
            "(2, 'B', 1, 'Standard', NULL, 'R1', 4, 12),"
            "(3, 'C', NULL, '', '', NULL, NULL, NULL),"
            "(4, 'D', 2, NULL, 'Shop', NULL, 2, NULL),"
            "(5, 'E', 1, 'O''Neil''s', NULL, NULL, NULL, NULL)");
    // id, number, date, party, type
    db.exec("INSERT INTO Movimenti (IDMovimento, Numero, Data, IDCliFor, Tipo) VALUES "
            "(1, '1/2015', '2015-01-10 00:00:00', 1, 0),"
            "(2, '1/2015', '2015-02-10 10:00:00', 2, 1),"
            "(3, '2/2015', '2015-03-01 00:00:00', NULL, 3),"
            "(4, '3/2015', '2015-04-01 00:00:00', 2, 1),"
            "(6, '4/2015', '2015-01-05 00:00:00', 1, 1),"
            "(7, '5/2015', '2015-01-06 00:00:00', 1, 1)");
    // movement, item, quantity, price, discount, tax
    db.exec("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Sconto, Iva) VALUES "
            "(1, 1, 10, 10, 0.1, 0.2), (1, 2, 10, NULL, NULL, NULL),"
            "(2, 1, 3, NULL, NULL, NULL), (2, 2, 3, NULL, NULL, NULL),"
            "(3, 1, 2, NULL, NULL, NULL), (3, 2, 2, NULL, NULL, NULL),"
            "(4, 3, 7, NULL, NULL, NULL),"
            "(6, 5, 3, 10, 0.1, 0.2)");
    // Only order 1 is open (Evaso = 0), so item 1's on-order figure counts its 4 and ignores the
    // 100 of order 2.
    db.exec("INSERT INTO Ordini (IDOrdine, Evaso) VALUES (1, 0), (2, 1)");
    db.exec("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (1, 1, 4), (2, 1, 100)");
    {
        // A stale file at the backup path must be replaced by the real copy.
        QFile old(m_dir.path() + "/BackVorna17.db");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old backup");
    }

    EXPECT_EQ(run(db), 0);
    EXPECT_EQ(db.version(), schema::kCurrentVersion);
    ExpectCurrentSchema(db.session, GetParam());
    EXPECT_TRUE(kept.isEmpty());

    // The backup replaced the old file and holds the database as it was.
    {
        DataSource bds;
        Session bs;
        ASSERT_TRUE(bds.openFromInitializationString(ConnectionString::sqlite(m_dir.path() + "/BackVorna17.db")));
        ASSERT_TRUE(bs.open(bds));
        // The copy is the database before step 17, with its quoted text intact.
        EXPECT_EQ(upgrade::storedVersion(bs), 17);
        Command c(bs);
        ASSERT_TRUE(c.open("SELECT Categoria FROM Articoli WHERE IDArticolo = 5"));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(*c.textValue(1), QStringLiteral("O'Neil's"));
    }

    struct Item { int id; const char* unit; double loads, unloads, returns, stock, reorder, onOrder; const char* lastMov; };
    // Item 1 loads 10 in movement 1. It unloads 3 in movement 2 and 2 in movement 3, so its stock
    // is 10 - 5 = 5. Item 2 starts at 4, giving 4 + 10 - 5 = 9, and its minimum of 12 gives a
    // reorder of 12 - 9 = 3. Item 3 reaches -7 with no minimum, so its reorder is 7. Item 4 keeps
    // its initial 2, has a reorder of 0 and no LastMov. LastMov is the latest date among each
    // item's movements.
    const Item items[] = {
        {1, "pcs", 10, 5, 0, 5, 0, 4, "2015-03-01 00:00:00"},
        {2, "pcs", 10, 5, 0, 9, 3, 0, "2015-03-01 00:00:00"},
        {3, nullptr, 0, 7, 0, -7, 7, 0, "2015-04-01 00:00:00"},
        {4, nullptr, 0, 0, 0, 2, 0, 0, nullptr},
    };
    for (const auto& it : items) {
        SCOPED_TRACE(it.id);
        Command c(db.session);
        ASSERT_TRUE(c.open("SELECT UnMis, Carichi, Scarichi, Resi, Giacenza, Riordino, Ordinato, LastMov "
                           "FROM Articoli WHERE IDArticolo = ?", {it.id}));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.textValue(1), it.unit ? std::optional<QString>(QString::fromLatin1(it.unit)) : std::nullopt);
        EXPECT_EQ(c.doubleValue(2), it.loads);   // zeros are stored, never NULL
        EXPECT_EQ(c.doubleValue(3), it.unloads);
        EXPECT_EQ(c.doubleValue(4), it.returns);
        EXPECT_EQ(c.doubleValue(5), it.stock);
        EXPECT_EQ(c.doubleValue(6), it.reorder);
        EXPECT_EQ(c.doubleValue(7), it.onOrder);
        EXPECT_EQ(c.dateValue(8).toSqlText(), it.lastMov ? QString::fromLatin1(it.lastMov) : QString());
    }

    // Lookups: "Standard" and empty categories get none; a "Standard" ward does.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Categorie").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT Categoria FROM Categorie, Articoli WHERE Categorie.IDCategoria = Articoli.IDCategoria "
                        "AND IDArticolo = 5").toString(), QStringLiteral("O'Neil's"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Articoli WHERE IDCategoria IS NULL").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT Reparto FROM Reparti, Articoli WHERE Reparti.IDReparto = Articoli.IDReparto "
                        "AND IDArticolo = 1").toString(), QStringLiteral("Standard"));
    // Items 1 and 2 share rack R1, so both point at one Scaffali row. Two NULLs would have counted
    // 0.
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT IDScaffale) FROM Articoli WHERE IDArticolo IN (1, 2)").toInt(), 1);

    struct Movement { int id; const char* party; const char* net; const char* tax; const char* total; };
    // Movement 1 has 10 × 10 less 10 percent, giving 90 net, 18 tax and 108 total. Its priceless
    // row adds nothing. Movement 6 has 3 × 10 × 0.9 = 27 net and 5.4 tax.
    const Movement movements[] = {
        {1, "Supplier Srl", "90.0000", "18.0000", "108.0000"},
        {2, nullptr, nullptr, nullptr, nullptr},   // party without a name, rows without prices
        {3, nullptr, nullptr, nullptr, nullptr},   // no party at all
        {6, "Supplier Srl", "27.0000", "5.4000", "32.4000"},
        {7, "Supplier Srl", nullptr, nullptr, nullptr},   // no rows
    };
    for (const auto& m : movements) {
        SCOPED_TRACE(m.id);
        Command c(db.session);
        ASSERT_TRUE(c.open("SELECT CliFor, Prezzo, Imposta, Totale FROM Movimenti WHERE IDMovimento = ?", {m.id}));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.textValue(1), m.party ? std::optional<QString>(QString::fromLatin1(m.party)) : std::nullopt);
        EXPECT_EQ(c.moneyValue(2).toInvariantString(), QString::fromLatin1(m.net));
        EXPECT_EQ(c.moneyValue(3).toInvariantString(), QString::fromLatin1(m.tax));
        EXPECT_EQ(c.moneyValue(4).toInvariantString(), QString::fromLatin1(m.total));
    }
}

TEST_P(FileUpgradeTest, AFailedBackupStopsBeforeStep17)
{
    OldDatabase db(GetParam(), 17);
    auto h = hooks(db);
    // A backup that fails must stop the run with 1 before step 17 adds Giacenza, and before the
    // migration starts.
    h.backup = [](const QString&) { return false; };
    EXPECT_EQ(upgrade::UpgradeDatabase(db.session, Dialect::SQLite, h), 1);
    EXPECT_FALSE(db.hasColumn("Articoli", "Giacenza"));
    EXPECT_EQ(migrations, 0);
}

TEST_P(FileUpgradeTest, ATextThatCannotBeCarriedOverKeepsItsColumn)
{
    OldDatabase db(GetParam(), 17);
    db.exec("INSERT INTO Articoli (Matricola, Categoria, Reparto) VALUES ('A', 'Good', 'W'), ('B', 'Bad', 'W')");
    // Step 17 makes the table; the trigger refuses one text as it is carried over.
    auto h = hooks(db);
    h.migrate = [&] {
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON Categorie WHEN NEW.Categoria = 'Bad' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        kept = migration::MigrateData(db.session, &progress);
    };
    // The run still succeeds. Only the category text stays in its old column; the ward stage
    // completes and drops Reparto.
    EXPECT_EQ(upgrade::UpgradeDatabase(db.session, Dialect::SQLite, h), 0);
    EXPECT_EQ(kept, QStringList{"Categoria"});
    EXPECT_TRUE(db.hasColumn("Articoli", "Categoria"));
    EXPECT_FALSE(db.hasColumn("Articoli", "Reparto"));   // the other stages went on
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Articoli WHERE IDReparto IS NOT NULL").toInt(), 2);
    // Only 'Good' reaches Categorie; the refused row's category key stays NULL.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Articoli WHERE IDCategoria IS NOT NULL").toInt(), 1);
    EXPECT_EQ(db.version(), schema::kCurrentVersion);
}

TEST_P(FileUpgradeTest, TheProgressBarMovesOncePerItemForFewItems)
{
    OldDatabase db(GetParam(), 17);
    for (int i = 0; i < 62; ++i)
        db.exec("INSERT INTO Articoli (Matricola) VALUES (?)", {QStringLiteral("M%1").arg(i)});
    // With 62 items, the per-item steps run from 17 to 17 + 62 = 79, then the position jumps to 80
    // and ends at 100.
    EXPECT_EQ(run(db), 0);
    const auto& p = progress.positions;
    const auto at80 = std::find(p.begin(), p.end(), 80);
    ASSERT_NE(at80, p.end());
    EXPECT_EQ(*(at80 - 1), 79);   // 17 plus one step per item
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 7), (std::vector<int>{1, 2, 5, 7, 10, 15, 17}));
    EXPECT_EQ(p.back(), 100);
}

// Steps 1 to 17 exist only for files, so this suite runs only on SQLite.
INSTANTIATE_TEST_SUITE_P(File, FileUpgradeTest, testing::Values(Engine::SQLite), EngineName);

TEST(Backup, AFileDatabaseIsCopiedWholeAndTheServerLeavesNoFile)
{
    QTemporaryDir dir;
    {
        TestDatabase db(Engine::SQLite);
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
        Command c(s);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {QStringLiteral("P%1").arg(i)}));
        // A path with spaces and an apostrophe shows that the file name is not broken by quoting.
        const QString path = dir.path() + "/it's a backup.db";
        ASSERT_TRUE(upgrade::BackupToFile(s, path));
        DataSource bds;
        Session bs;
        ASSERT_TRUE(bds.openFromInitializationString(ConnectionString::sqlite(path)) && bs.open(bds));
        // The copy must hold every table, the 100 inserted parties and the default units.
        EXPECT_EQ(ReadCatalog(bs, Engine::SQLite).size(), schema::tables().size());
        Command b(bs);
        ASSERT_TRUE(b.open("SELECT COUNT(*) FROM CliFor"));
        ASSERT_TRUE(b.moveFirst());
        EXPECT_EQ(b.intValue(1), 100);
        ASSERT_TRUE(b.open("SELECT COUNT(*) FROM UnMis"));
        ASSERT_TRUE(b.moveFirst());
        EXPECT_EQ(b.intValue(1), int(schema::defaultUnits().size()));
        // A folder that is not there: no copy, and the file's own reason for it.
        const upgrade::BackupResult missing = upgrade::BackupToFile(s, dir.path() + "/no such folder/b.db");
        EXPECT_FALSE(missing);
        EXPECT_FALSE(missing.database);
        EXPECT_FALSE(missing.fileReason.isEmpty());
    }
    TestDatabase server(Engine::PostgreSQL);
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(server.connectionString()) && s.open(ds));
    // The server cannot be copied to a file, and no file may be created at the target path.
    EXPECT_FALSE(upgrade::BackupToFile(s, dir.path() + "/server.db"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/server.db"));
    // A file the user chose to replace is left alone when no copy can be made.
    QFile old(dir.path() + "/last-month.db");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last month");
    old.close();
    EXPECT_FALSE(upgrade::BackupToFile(s, old.fileName()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last month"));
    // No hidden .vorna-backup-* files may remain in the folder after the failed attempts.
    EXPECT_TRUE(QDir(dir.path()).entryList({".vorna-backup-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(UpgradeTest, AnUpgradedDatabaseGetsTheMissingIndexesAndStatistics)
{
    // Databases made at these versions have no indexes, so there is something to add on each
    // engine.
    OldDatabase db(GetParam(), GetParam() == Engine::SQLite ? 19 : 18);   // made without any index
    ASSERT_TRUE(db.ok);
    ASSERT_FALSE(maintenance::MissingIndexStatements(db.session).isEmpty());
    // On the server this always passes; on SQLite it requires that no statistics exist yet.
    EXPECT_FALSE(maintenance::HasStatistics(db.session) && GetParam() == Engine::SQLite);
    EXPECT_EQ(run(db), 0);
    EXPECT_TRUE(maintenance::MissingIndexStatements(db.session).isEmpty());
    EXPECT_TRUE(maintenance::HasStatistics(db.session));

    // A current database gets back an index it lost and loses one a wider
    // index covers; one that cannot be made (its name taken) stops nothing and
    // is tried again at the next start.
    db.exec("CREATE INDEX IX_SottoMovimenti_IDArticolo ON SottoMovimenti (IDArticolo)");
    db.exec("DROP INDEX IX_CliFor_Codice");
    db.exec("DROP INDEX IX_Articoli_Matricola");
    db.exec("CREATE TABLE IX_Articoli_Matricola (X INTEGER)");
    EXPECT_EQ(run(db), 0);
    const auto blocked = std::find_if(schema::indexes().begin(), schema::indexes().end(), [](const auto& i) {
        return QLatin1String(i.name) == QLatin1String("IX_Articoli_Matricola");
    });
    // Only the blocked index remains missing, so the dropped CliFor index was rebuilt.
    EXPECT_EQ(maintenance::MissingIndexStatements(db.session),
              QStringList{schema::createIndexSql(*blocked, DialectOf(GetParam()))});
    // PostgreSQL stores unquoted names in lower case, so the server query looks for the lower-case
    // name.
    EXPECT_EQ(db.scalar(GetParam() == Engine::SQLite
                            ? "SELECT COUNT(*) FROM sqlite_master WHERE name = 'IX_SottoMovimenti_IDArticolo'"
                            : "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'ix_sottomovimenti_idarticolo'")
                  .toInt(),
              0);

    // On the server an index whose build was broken off (left invalid) is
    // built again, without blocking other computers' writes.
    if (GetParam() == Engine::PostgreSQL) {
        // The test skips if the flag could not be changed. Otherwise the run must leave the index
        // valid again.
        db.exec("UPDATE pg_index SET indisvalid = false WHERE indexrelid = 'ix_clifor_codice'::regclass");
        if (db.scalar("SELECT indisvalid FROM pg_index WHERE indexrelid = 'ix_clifor_codice'::regclass").toBool())
            GTEST_SKIP() << "the test role cannot mark an index invalid";
        EXPECT_EQ(run(db), 0);
        EXPECT_TRUE(db.scalar("SELECT indisvalid FROM pg_index WHERE indexrelid = 'ix_clifor_codice'::regclass").toBool());
    }
}
