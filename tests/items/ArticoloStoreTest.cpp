#include "ArticoliStore.h"
#include "ArticoloStore.h"
#include "ItemsFixture.h"
#include <QtCore/QScopeGuard>

using namespace articoli;

class ArticoloStoreTest : public ItemsTest {};

TEST_P(ArticoloStoreTest, CodesAndBarcodesAreComparedWithoutCase)
{
    item(QStringLiteral("ART001"), QStringLiteral("abc123"));
    EXPECT_TRUE(IsCodeTaken(m_session, QStringLiteral("ART001")));
    EXPECT_TRUE(IsCodeTaken(m_session, QStringLiteral("art001")));
    EXPECT_FALSE(IsCodeTaken(m_session, QStringLiteral("ART00")));
    EXPECT_TRUE(IsBarcodeTaken(m_session, QStringLiteral("ABC123")));
    EXPECT_FALSE(IsBarcodeTaken(m_session, QString()));   // an empty barcode is stored as NULL
    EXPECT_EQ(CountItems(m_session), 1);
}

TEST_P(ArticoloStoreTest, LargeArchiveStartsAbove2500Items)
{
    manyItems(2500);
    EXPECT_EQ(CountItems(m_session), 2500);
    EXPECT_FALSE(IsLargeArchive(m_session));
    item(QStringLiteral("one more"));
    EXPECT_TRUE(IsLargeArchive(m_session));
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
        EXPECT_EQ(ProposeCode(m_session, QString::fromLatin1(c.typed)).value_or(QString()),
                  QString::fromLatin1(c.proposal)) << c.typed;

    // With ART002 deleted the count proposes ART003, which is taken: the next free one.
    exec(QStringLiteral("DELETE FROM Articoli WHERE Matricola = 'ART002'"));
    EXPECT_EQ(ProposeCode(m_session, QStringLiteral("A")).value_or(QString()), QStringLiteral("ART004"));
}

TEST_P(ArticoloStoreTest, LookupNamesAreFoundInAnyCaseAndInsertedOnce)
{
    const int food = lookup("Categorie", "Categoria", QStringLiteral("Food"));
    struct Case { Lookup kind; const char* table; const char* column; };
    const Case kinds[] = {{Lookup::Categorie, "Categorie", "Categoria"}, {Lookup::Reparti, "Reparti", "Reparto"},
                          {Lookup::Scaffali, "Scaffali", "Scaffale"}, {Lookup::Gruppi, "Gruppi", "Gruppo"}};
    EXPECT_EQ(LookupKeyFor(m_session, Lookup::Categorie, QStringLiteral("FOOD")), food);
    for (const Case& k : kinds) {
        const int id = LookupKeyFor(m_session, k.kind, QStringLiteral("New shelf"));
        EXPECT_GT(id, 0);
        EXPECT_EQ(LookupKeyFor(m_session, k.kind, QStringLiteral("new SHELF")), id);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(k.table))), k.kind == Lookup::Categorie ? 2 : 1);
        const std::vector<LookupEntry> list = LoadLookup(m_session, k.kind);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().name, QStringLiteral("New shelf"));
    }
    EXPECT_EQ(LookupKeyFor(m_session, Lookup::Gruppi, QString()), 0);
}

// A look-up the server stops, or another program's lock refuses, is no
// name missing: nothing is inserted (the name is stored already), and the
// refusal is what the caller learns, inside a transaction or not.
TEST_P(ArticoloStoreTest, ALookupThatFailsInsertsNothing)
{
    lookup("Categorie", "Categoria", QStringLiteral("Food"));
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "alone");
        if (inTransaction)
            ASSERT_TRUE(m_session.startTransaction());
        // The look-up by name, not a read of a row by its key.
        RefuseStatementsForTest([](const QString& sql) {
            return sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FROM Categorie"))
                && !sql.contains(QLatin1String("IDCategoria = ?"));
        });
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        QString error;
        EXPECT_EQ(LookupKeyFor(m_session, Lookup::Categorie, QStringLiteral("food"), &error), 0);
        EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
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
    const std::vector<LookupEntry> left = LoadLookup(m_session, Lookup::Reparti);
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
    EXPECT_EQ(CheckUnitUse(m_session, forItem), UnitUse::Items);
    EXPECT_EQ(CheckUnitUse(m_session, forMovement), UnitUse::MovementRows);
    EXPECT_EQ(CheckUnitUse(m_session, forOrder), UnitUse::OrderRows);
    EXPECT_EQ(CheckUnitUse(m_session, free), UnitUse::None);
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
        const auto match = FindSupplierByCode(m_session, QString::fromLatin1(c.prefix));
        EXPECT_EQ(match ? match->id : 0, c.id) << c.prefix;
        if (match)
            EXPECT_EQ(match->codice.value_or(QString()), QString::fromLatin1(c.code));
    }
    const std::vector<Supplier> suppliers = LoadSuppliers(m_session);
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

    ArticoloRecord back;
    ASSERT_TRUE(Read(m_session, id, back));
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
        bool gone = false;
        const int key = Store(s, bolt, a, {}, &gone);
        return std::make_tuple(key, gone, LastFailure());
    });
    const auto [key, gone, failure] = CommitWhile(m_session, other);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(gone, dialect() == Dialect::PostgreSQL);
    EXPECT_EQ(failure, dialect() == Dialect::PostgreSQL ? DbFailure::None : DbFailure::Busy);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 0);
}

VORNA_INSTANTIATE_ENGINES(ArticoloStoreTest);
