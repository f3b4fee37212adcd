#include "ArticoliStore.h"
#include "ArticoloStore.h"
#include "Got.h"
#include "ItemsFixture.h"
#include <QtCore/QScopeGuard>

using namespace articoli;

class ArticoloStoreTest : public ItemsTest {};

TEST_P(ArticoloStoreTest, CodesAndBarcodesAreComparedWithoutCase)
{
    item(QStringLiteral("ART001"), QStringLiteral("abc123"));
    EXPECT_TRUE(Got(IsCodeTaken(m_session, QStringLiteral("ART001"))));
    EXPECT_TRUE(Got(IsCodeTaken(m_session, QStringLiteral("art001"))));
    EXPECT_FALSE(Got(IsCodeTaken(m_session, QStringLiteral("ART00"))));
    EXPECT_TRUE(Got(IsBarcodeTaken(m_session, QStringLiteral("ABC123"))));
    EXPECT_FALSE(Got(IsBarcodeTaken(m_session, QString())));   // an empty barcode is stored as NULL
    EXPECT_EQ(Got(CountItems(m_session)), 1);
}

TEST_P(ArticoloStoreTest, LargeArchiveStartsAbove2500Items)
{
    manyItems(2500);
    EXPECT_EQ(Got(CountItems(m_session)), 2500);
    EXPECT_FALSE(Got(IsLargeArchive(m_session)));
    item(QStringLiteral("one more"));
    EXPECT_TRUE(Got(IsLargeArchive(m_session)));
}

TEST_P(ArticoloStoreTest, CodeProposalCountsMatchesAndSkipsTakenCodes)
{
    for (const char* c : {"ART001", "ART002", "ART003", "B-9", "0X1", "%OFF"})
        item(QString::fromLatin1(c));
    struct Case { const char* typed; const char* proposal; };   // empty: none
    const Case cases[] = {
        {"A", "ART004"}, {"a", "ART004"}, {"ART", "ART004"}, {"B-", "B-2"},
        {"1", ""}, {"0", "0X2"}, {"ART0041", ""}, {"Z", ""},
        {"%", "%OF2"},       // % typed is a character, not a wildcard
        {"A*3", "ART004"},   // one match, ART003: the count gives ART002, taken, so the next free code
    };
    for (const Case& c : cases)
        EXPECT_EQ(Got(ProposeCode(m_session, QString::fromLatin1(c.typed))).value_or(QString()),
                  QString::fromLatin1(c.proposal)) << c.typed;

    // With ART002 deleted the count proposes ART003, which is taken: the next free one.
    exec(QStringLiteral("DELETE FROM Articoli WHERE Matricola = 'ART002'"));
    EXPECT_EQ(Got(ProposeCode(m_session, QStringLiteral("A"))).value_or(QString()), QStringLiteral("ART004"));
}

TEST_P(ArticoloStoreTest, LookupNamesAreFoundInAnyCaseAndInsertedOnce)
{
    const int food = lookup("Categorie", "Categoria", QStringLiteral("Food"));
    struct Case { Lookup kind; const char* table; const char* column; };
    const Case kinds[] = {{Lookup::Categorie, "Categorie", "Categoria"}, {Lookup::Reparti, "Reparti", "Reparto"},
                          {Lookup::Scaffali, "Scaffali", "Scaffale"}, {Lookup::Gruppi, "Gruppi", "Gruppo"}};
    EXPECT_EQ(Got(LookupKeyFor(m_session, Lookup::Categorie, QStringLiteral("FOOD"))), food);
    for (const Case& k : kinds) {
        const int id = Got(LookupKeyFor(m_session, k.kind, QStringLiteral("New shelf")));
        EXPECT_GT(id, 0);
        EXPECT_EQ(Got(LookupKeyFor(m_session, k.kind, QStringLiteral("new SHELF"))), id);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(k.table))), k.kind == Lookup::Categorie ? 2 : 1);
        const std::vector<LookupEntry> list = Got(LoadLookup(m_session, k.kind));
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().name, QStringLiteral("New shelf"));
    }
    EXPECT_EQ(Got(LookupKeyFor(m_session, Lookup::Gruppi, QString())), 0);
}

// A look-up the server stops, or another program's lock refuses, is no
// name missing: nothing is inserted (the name is stored already), and the
// refusal is what the caller learns, inside a transaction or not.
TEST_P(ArticoloStoreTest, ALookupThatFailsInsertsNothing)
{
    lookup("Categorie", "Categoria", QStringLiteral("Food"));
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "alone");
        // An editor's transaction, which the refusal leaves usable.
        if (inTransaction)
            ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
        // The look-up by name, not a read of a row by its key.
        RefuseStatementsForTest([](const QString& sql) {
            return sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FROM Categorie"))
                && !sql.contains(QLatin1String("IDCategoria = ?"));
        });
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        QString error;
        const std::optional<DbError> failure =
            FailureOf(LookupKeyFor(m_session, Lookup::Categorie, QStringLiteral("food"), &error));
        EXPECT_EQ(failure ? failure->kind : DbFailure::None, DbFailure::Cancelled);
        EXPECT_TRUE(error.contains(QStringLiteral("statement timeout"))) << error.toStdString();
        RefuseStatementsForTest(nullptr);
        if (inTransaction)
            ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 1);
    }
}

TEST_P(ArticoloStoreTest, DeletingUnusedLookupsKeepsTheUsedOnes)
{
    const int used = lookup("Reparti", "Reparto", QStringLiteral("Used"));
    lookup("Reparti", "Reparto", QStringLiteral("Unused"));
    const int id = item(QStringLiteral("A1"));
    exec(QStringLiteral("UPDATE Articoli SET IDReparto = ? WHERE IDArticolo = ?"), {used, id});
    item(QStringLiteral("A2"));   // an item without a ward does not keep anything
    ASSERT_TRUE(m_session.startTransaction());
    EXPECT_TRUE(DeleteUnusedLookups(m_session, Lookup::Reparti));
    EXPECT_TRUE(m_session.commit());
    const std::vector<LookupEntry> left = Got(LoadLookup(m_session, Lookup::Reparti));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, used);
}

TEST_P(ArticoloStoreTest, AUnitInUseCannotGo)
{
    const int forItem = unit(QStringLiteral("IT"));
    const int forMovement = unit(QStringLiteral("MV"));
    const int forOrder = unit(QStringLiteral("OR"));
    const int free = unit(QStringLiteral("FR"));
    item(QStringLiteral("A1"), {}, forItem);
    exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt) VALUES (0, 1, ?, 1)"),
         {forMovement});
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt) VALUES (0, 1, ?, 1)"), {forOrder});
    EXPECT_EQ(Got(CheckUnitUse(m_session, forItem)), UnitUse::Items);
    EXPECT_EQ(Got(CheckUnitUse(m_session, forMovement)), UnitUse::MovementRows);
    EXPECT_EQ(Got(CheckUnitUse(m_session, forOrder)), UnitUse::OrderRows);
    EXPECT_EQ(Got(CheckUnitUse(m_session, free)), UnitUse::None);
    EXPECT_TRUE(DeleteUnit(m_session, free));
    EXPECT_FALSE(DeleteUnit(m_session, free));

    const int pz = InsertUnit(m_session, QStringLiteral("PZ"), QString());
    const int pz2 = InsertUnit(m_session, QStringLiteral("PZ"), QStringLiteral("Pieces"));
    EXPECT_GT(pz2, pz);   // abbreviations may repeat
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Descrizione FROM UnMis WHERE IDUM = ?"), {pz}).isNull());
    EXPECT_TRUE(UpdateUnit(m_session, pz, QStringLiteral("PC"), QStringLiteral("Piece")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sigla FROM UnMis WHERE IDUM = ?"), {pz}).toString(), QStringLiteral("PC"));
}

TEST_P(ArticoloStoreTest, SupplierCodeSearchFindsSuppliersOnly)
{
    party(QStringLiteral("Alpha worker"), QStringLiteral("SUP1"), 0, 1);
    party(QStringLiteral("Alpha customer"), QStringLiteral("SUP2"), 1);
    const int beta = party(QStringLiteral("Beta"), QStringLiteral("SUP3"));
    const int gamma = party(QStringLiteral("Gamma"), QStringLiteral("X_1"));
    party(QStringLiteral("Delta"));   // no code
    struct Case { const char* prefix; int id; const char* code; };
    const Case cases[] = {{"SUP", beta, "SUP3"}, {"sup", beta, "SUP3"}, {"X_", gamma, "X_1"},
                          {"X%", 0, ""}, {"", beta, "SUP3"}, {"Q", 0, ""}};
    for (const Case& c : cases) {
        const std::optional<CodeMatch> match = Got(FindSupplierByCode(m_session, QString::fromLatin1(c.prefix)));
        EXPECT_EQ(match ? match->id : 0, c.id) << c.prefix;
        if (match)
            EXPECT_EQ(match->codice.value_or(QString()), QString::fromLatin1(c.code));
    }
    const std::vector<Supplier> suppliers = Got(LoadSuppliers(m_session));
    QStringList names;
    for (const Supplier& s : suppliers)
        names << s.name;
    EXPECT_EQ(names, (QStringList{"Beta", "Delta", "Gamma"}));
}

TEST_P(ArticoloStoreTest, SaveWritesTheRecordAsCallersStoreIt)
{
    const int pcs = unit(QStringLiteral("pcs"));
    ArticoloRecord a;
    a.Matricola = QStringLiteral("ART1");
    a.Descrizione = QStringLiteral("Pen");
    a.IDUM = pcs;
    a.Prezzo = Money::fromUnits(12345);
    a.GiacInit = -2;
    a.Iva = 0.1;
    a.IncIva = true;
    a.Notes.set(QStringLiteral("two\nlines"));
    a.Foto.set(QByteArray("\xFF\xD8jpeg", 6));
    const int id = Save(m_session, 0, a);
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnMis FROM Articoli WHERE IDArticolo = ?"), {id}).toString(),
              QStringLiteral("pcs"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {id}).toDouble(), -2);
    for (const char* nullColumn : {"CodBarre", "IDCategoria", "IDFornitore", "CodForn", "ScortaMin"})
        EXPECT_TRUE(scalar(QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(nullColumn)),
                           {id}).isNull()) << nullColumn;

    const std::optional<ArticoloRecord> read = Got(Read(m_session, id));
    ASSERT_TRUE(read);
    ArticoloRecord back = *read;
    EXPECT_EQ(back.Prezzo, Money::fromUnits(12345));
    EXPECT_EQ(back.Notes.value, QStringLiteral("two\nlines"));
    EXPECT_EQ(back.Notes.length, 18);
    EXPECT_EQ(back.Foto.value.size(), 6);
    EXPECT_TRUE(back.IncIva);

    back.Prezzo = Money::fromUnits(0);   // a zero price is stored as NULL
    back.Notes = Column<QString>();
    back.GiacInit = 0;                   // so is no initial stock
    back.ScortaMin = 4;
    EXPECT_EQ(Save(m_session, id, back), id);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Prezzo FROM Articoli WHERE IDArticolo = ?"), {id}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Notes FROM Articoli WHERE IDArticolo = ?"), {id}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT GiacInit FROM Articoli WHERE IDArticolo = ?"), {id}).isNull());
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT ScortaMin FROM Articoli WHERE IDArticolo = ?"), {id}).toDouble(), 4);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {id}).toDouble(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 1);
}

// The item saved while another user's delete of it is held before its
// commit: on the server the save waits for the delete and finds the item
// gone, rather than update no row and fail on its figures as if the save
// itself had failed; on SQLite it is told busy.
TEST_P(ArticoloStoreTest, AnItemSavedBesideItsDeleteNotYetCommittedIsFoundGone)
{
    const int bolt = item(QStringLiteral("B1"));
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(artlist::DeleteItems(m_session, {bolt}), artlist::DeleteBlock::None);
    auto other = Elsewhere(m_db->connectionString(), [bolt](Session& s) {
        ArticoloRecord a;
        a.Matricola = QStringLiteral("B1");
        a.Descrizione = QStringLiteral("Big bolt");
        Gone gone = Gone::None;
        const int key = Store(s, bolt, a, {}, &gone);
        return std::make_tuple(key, gone, LastFailure());
    });
    const auto [key, gone, failure] = CommitWhile(m_session, other);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(gone, dialect() == Dialect::PostgreSQL ? Gone::Item : Gone::None);
    EXPECT_EQ(failure, dialect() == Dialect::PostgreSQL ? DbFailure::None : DbFailure::Busy);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 0);
}

namespace {
// The supplier's delete as the registry makes it (registry/CliForStore's
// DeleteAll): one write; on the server the party's row locked first, as a
// delete of parties locks them, then its uses counted (an item naming it as
// its supplier among them), then the delete.
enum class SupplierDelete { Deleted, InUse, Failed };
SupplierDelete DeleteSupplier(const Session& s, int id)
{
    WholeWrite write(s);
    if (!write.ok())
        return SupplierDelete::Failed;
    Command c(s);
    if (s.dialect() == Dialect::PostgreSQL
        && !c.execute(QStringLiteral("SELECT IDCliFor FROM CliFor WHERE IDCliFor = ? FOR UPDATE"), {id}))
        return SupplierDelete::Failed;
    if (!c.open(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDFornitore = ?"), {id}) || !c.moveFirst())
        return SupplierDelete::Failed;
    const bool used = c.intValue(1).value_or(0) > 0;
    c.close();
    if (used)
        return SupplierDelete::InUse;
    if (!c.execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {id}))
        return SupplierDelete::Failed;
    return write.commit() ? SupplierDelete::Deleted : SupplierDelete::Failed;
}

ArticoloRecord naming(const QString& code, int supplier)
{
    ArticoloRecord a;
    a.Matricola = code;
    a.Descrizione = code;
    a.IDFornitore = supplier;
    return a;
}
}

// An item names only a supplier that exists. Its save holds the supplier's
// row as a document's save holds its party: the supplier's delete, which
// counts an item's supplier as a use, waits for the save and is refused as
// in use, or is waited for and the save is told the supplier is gone; never
// are both stored. On a SQLite file the one writer at a time keeps them
// apart: the second is told busy, and tried again meets the first's outcome.
TEST_P(ArticoloStoreTest, AnItemNamesOnlyASupplierThatExists)
{
    const QString cs = m_db->connectionString();
    const bool server = dialect() == Dialect::PostgreSQL;
    const auto stored = [&](const char* code, int supplier) {
        return count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE Matricola = ? AND IDFornitore = ?"),
                     {QString::fromLatin1(code), supplier});
    };
    const auto exists = [&](int supplier) {
        return count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor = ?"), {supplier}) == 1;
    };
    // The item's save held before its commit (an import's, a whole write),
    // and inside an editor's open transaction, while the supplier's delete is made.
    for (const TransactionKind kind : {TransactionKind::Whole, TransactionKind::Held}) {
        SCOPED_TRACE(kind == TransactionKind::Held ? "inside an editor" : "a whole write");
        const int supplier = party(QStringLiteral("S%1").arg(int(kind)));
        const char* code = kind == TransactionKind::Held ? "IH" : "IW";
        ASSERT_TRUE(m_session.startTransaction(kind));
        ArticoloRecord a = naming(QString::fromLatin1(code), supplier);
        ASSERT_GT(Store(m_session, 0, a), 0);
        auto deleting = Elsewhere(cs, [supplier](Session& s) { return DeleteSupplier(s, supplier); });
        EXPECT_EQ(CommitWhile(m_session, deleting), server ? SupplierDelete::InUse : SupplierDelete::Failed);
        EXPECT_EQ(stored(code, supplier), 1);
        EXPECT_TRUE(exists(supplier));
        EXPECT_EQ(DeleteSupplier(m_session, supplier), SupplierDelete::InUse);
    }

    // The supplier's delete held before its commit while an item is saved naming it.
    const int gone = party(QStringLiteral("Gone"));
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(DeleteSupplier(m_session, gone), SupplierDelete::Deleted);
    auto saving = Elsewhere(cs, [gone](Session& s) {
        ArticoloRecord a = naming(QStringLiteral("IG"), gone);
        Gone what = Gone::None;
        const int key = Store(s, 0, a, {}, &what);
        return std::make_tuple(key, what, LastFailure());
    });
    const auto [key, what, failure] = CommitWhile(m_session, saving);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(what, server ? Gone::Supplier : Gone::None);
    if (!server)
        EXPECT_EQ(failure, DbFailure::Busy);
    EXPECT_FALSE(exists(gone));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE Matricola = 'IG'")), 0);
    // Saved again, the supplier is gone on both engines.
    ArticoloRecord again = naming(QStringLiteral("IG"), gone);
    Gone whatAgain = Gone::None;
    EXPECT_EQ(Store(m_session, 0, again, {}, &whatAgain), 0);
    EXPECT_EQ(whatAgain, Gone::Supplier);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE Matricola = 'IG'")), 0);
}

VORNA_INSTANTIATE_ENGINES(ArticoloStoreTest);
