/*
 * Tests LoadArticoloInfo and the item info popup on each database engine the suite is instantiated
 * for. Fixture helpers insert an item, movements with their rows, orders and units, each returning
 * its new key as the table's largest ID. The popup is loaded from a session and an item ID, and
 * its drawn texts are read back by their exact position. The profile holds US-style company
 * formats, cleared around each test.
 */
#include "ArticoloInfo.h"
#include "DateTime.h"
#include "DbFixture.h"
#include "Got.h"
#include "InfoListDialog.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ZbarRead.h"
#include <QtCore/QBuffer>
#include <QtCore/QScopeGuard>

class InfoListTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The engine fixture is set up first and torn down last, the reverse of the profile.
        ClearProfile();
        // Company formats: two decimals, point and comma.
        Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
        Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
        Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("$"));
        Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
        Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
        Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    }
    void TearDown() override
    {
        ClearProfile();
        EngineTest::TearDown();
    }
    // Markup 0.3, discount 0.05 and the barcode are fixed; the rate is a parameter so a NULL can
    // be stored.
    int item(const SqlParam& iva)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, Iva, Ricarico, Sconto, CodBarre) "
                            "VALUES ('A', 'Item', ?, 0.3, 0.05, '4006381333931')"),
             {iva});
        // The newest row's key is taken as the largest one, which holds while IDs grow with each
        // insert.
        return scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    }
    int movement(int tipo, const char* date)
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Tipo, Data) VALUES (?, ?)"),
             {tipo, DateTime::fromSqlText(QString::fromLatin1(date))});
        return scalar(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")).toInt();
    }
    void row(int mov, int art, double price)
    {
        // Each row has quantity 1, so an average of prices is an average per piece.
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo) VALUES (?, ?, 1, ?)"),
             {mov, art, Money::fromDouble(price)});
    }
    void order(int art, int evaso, const char* date, int unit, double qt)
    {
        // Evaso is the processed flag; an open order has 0.
        exec(QStringLiteral("INSERT INTO Ordini (Evaso, CliFor, Data) VALUES (?, 0, ?)"),
             {evaso, DateTime::fromSqlText(QString::fromLatin1(date))});
        const int ord = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt) VALUES (?, ?, ?, ?)"),
             {ord, art, unit, qt});
    }
    int unit(const char* sigla)
    {
        exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES (?, 'x')"), {sigla});
        return scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    }
    QString shown(CInfoListDialog& popup, QPoint at)
    {
        for (const CInfoListDialog::Text& t : popup.texts())
            if (t.at == at)
                return t.text;
        return QStringLiteral("<none>");
    }
};

// The newest sale is the one of the highest movement, whatever the order in
// which the engine keeps the rows.
TEST_P(InfoListTest, PricesComeFromTheItemsMovementsAndTheLastSaleIsTheNewest)
{
    // Type 0 rows are loads, 1 and 3 sales and 2 a return, as the expected values show.
    const int art = item(0.22);
    const int other = item(0.1);
    const int load1 = movement(0, "2026-01-02 00:00:00");
    const int load2 = movement(0, "2026-01-03 00:00:00");
    const int sale1 = movement(1, "2026-02-01 00:00:00");
    const int sale2 = movement(3, "2026-01-15 00:00:00");   // a later movement dated earlier
    const int ret = movement(2, "2026-03-01 00:00:00");
    // Rows written newest movement first.
    row(sale2, art, 20);
    row(sale1, art, 30);
    row(sale1, other, 99);
    row(load2, art, 8);
    row(load1, art, 6);
    row(ret, art, 50);   // a return is no sale

    const ArticoloInfo info = Got(LoadArticoloInfo(m_session, art));
    // 20 comes from sale2, the highest movement, although sale1 is dated later.
    EXPECT_EQ(info.lastSale, Money::fromDouble(20));
    // Average of the two sales, 30 and 20; the other item's 99 and the return's 50 are left out.
    EXPECT_EQ(info.avgSale, Money::fromDouble(25));
    // Average of the loads, 8 and 6.
    EXPECT_EQ(info.avgPurchase, Money::fromDouble(7));
    EXPECT_EQ(info.codBarre, QStringLiteral("4006381333931"));
    EXPECT_DOUBLE_EQ(info.iva, 0.22);

    // An item with no rows has null prices, not zero.
    const ArticoloInfo never = Got(LoadArticoloInfo(m_session, item(0.1)));
    EXPECT_TRUE(never.lastSale.isNull());
    EXPECT_TRUE(never.avgPurchase.isNull());
}

TEST_P(InfoListTest, ThePopupsTexts)
{
    const LocaleProvider::Pinned locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    // The rate is stored NULL to check how the popup shows it.
    const int art = item(SqlParam::null(schema::ColKind::Real));
    CInfoListDialog popup;
    popup.m_session = m_session;
    popup.m_nIDArticolo = art;
    // The default mode is one that draws the texts checked here; mode 0 below draws none.
    popup.LoadFromData();
    EXPECT_EQ(shown(popup, {150, 95}), QStringLiteral("-"));       // on no open order
    EXPECT_EQ(shown(popup, {70, 108}), QStringLiteral("0.00%"));   // a NULL rate shows 0
    EXPECT_EQ(shown(popup, {70, 120}), QStringLiteral("30.00%"));
    EXPECT_EQ(shown(popup, {320, 132}), QString());                // never sold: no price
    EXPECT_FALSE(popup.hasPhoto());

    const int pcs = unit("pz");
    const int box = unit("box");
    // Two open orders in different units and one processed.
    order(art, 0, "2026-03-10 00:00:00", box, 3);
    order(art, 0, "2026-03-01 00:00:00", pcs, 5);
    order(art, 1, "2026-01-01 00:00:00", box, 100);   // processed
    popup.LoadFromData();
    // The date is expected in the pinned locale's short format.
    const QString march1 = QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(2026, 3, 1), QLocale::ShortFormat);
    // The earliest open order's date, the first open order's unit and 8.00, the sum 3 + 5 of both
    // open quantities whatever their unit; the processed 100 is left out.
    EXPECT_EQ(shown(popup, {150, 95}), QStringLiteral("In date %1 with pz 8.00").arg(march1));

    struct Case { const char* country; const char* label; };
    const Case cases[] = {
        {"", "V.A.T."}, {"Italy", "V.A.T."}, {"CANADA", "H.S.T."}, {"australia", "G.S.T."},
        {"New Zealand", "G.S.T."}, {"United States", "Sales Tax"},
    };
    // The tax label follows the company country whatever its case; an empty or other country gives
    // "V.A.T.". The popup is not reloaded between cases.
    for (const Case& c : cases) {
        Profile::writeString(keys::Azienda, keys::Paese, QString::fromLatin1(c.country));
        EXPECT_EQ(shown(popup, {2, 108}), QString::fromLatin1(c.label)) << c.country;
    }

    // Any other mode leaves an empty box.
    popup.m_nMode = 0;
    popup.LoadFromData();
    EXPECT_TRUE(popup.texts().empty());
}

TEST_P(InfoListTest, ThePhotoAndBarcodeAreDrawnAndThePlaceholderStandsForNoPhoto)
{
    const int art = item(0.2);
    // A solid red 60 by 40 image saved as JPEG bytes into the item's photo column.
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    exec(QStringLiteral("UPDATE Articoli SET Foto = ? WHERE IDArticolo = ?"), {jpeg, art});

    CInfoListDialog popup;
    popup.m_session = m_session;
    popup.m_nIDArticolo = art;
    popup.LoadFromData();
    ASSERT_TRUE(popup.hasPhoto());
    const QImage drawn = popup.grab().toImage();
    // The popup always draws at 400 by 150.
    EXPECT_EQ(drawn.size(), QSize(400, 150));
    // Inside the drawn photo the colour is only near pure red, since JPEG alters it.
    const QColor inPhoto = drawn.pixelColor(60, 40);
    EXPECT_GT(inPhoto.red(), 200);
    EXPECT_LT(inPhoto.green(), 60);
    // The barcode drawn beside the photo must decode to the item's code.
    EXPECT_EQ(ZbarRead(drawn), QStringList{"4006381333931"});   // the barcode beside it

    popup.m_nIDArticolo = item(0.2);   // no photo: the placeholder
    popup.LoadFromData();
    EXPECT_FALSE(popup.hasPhoto());
    // The placeholder fills with the palette's button colour.
    EXPECT_EQ(popup.grab().toImage().pixelColor(10, 10), popup.palette().color(QPalette::Button));
}
// A ward or shelf that cannot be read is told with what the read met, not
// as a read that failed for no reason: the shelf is not read after the ward.
TEST_P(InfoListTest, ANameThatCannotBeReadIsToldWithItsCause)
{
    const int art = item(0.2);
    exec(QStringLiteral("INSERT INTO Reparti (Reparto) VALUES ('Hardware')"));
    exec(QStringLiteral("INSERT INTO Scaffali (Scaffale) VALUES ('Top')"));
    exec(QStringLiteral("UPDATE Articoli SET IDReparto = (SELECT MAX(IDReparto) FROM Reparti), "
                        "IDScaffale = (SELECT MAX(IDScaffale) FROM Scaffali) WHERE IDArticolo = ?"),
         {art});
    // A refused read of wards, then of shelves, each with the failure kind the engine would
    // report.
    struct Case { const char* table; DbFailure kind; const char* told; };
    const Case cases[] = {
        {"Reparti", DbFailure::Busy,
         "Unable to read the information of this item: the database is in use by another user or program"},
        {"Reparti", DbFailure::Cancelled,
         "Unable to read the information of this item: the database server stopped the read (canceling statement "
         "due to statement timeout)"},
        {"Scaffali", DbFailure::Busy,
         "Unable to read the information of this item: the database is in use by another user or program"},
    };
    // Turns refusal off even when an ASSERT inside the loop ends the test early.
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    CInfoListDialog popup;
    popup.m_session = m_session;
    popup.m_nIDArticolo = art;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString from = QStringLiteral("FROM %1").arg(QLatin1String(c.table));
        // Every statement whose SQL reads from the case's table fails with the case's kind.
        RefuseStatementsForTest([from](const QString& sql) { return sql.contains(from); }, c.kind);
        popup.LoadFromData();
        // Turned off right after the load so the checks and the next case run unrefused.
        RefuseStatementsForTest(nullptr);
        // Only the error text is drawn, so no name read before the failure is shown beside it.
        ASSERT_EQ(popup.texts().size(), 1u);
        EXPECT_EQ(shown(popup, {4, 4}), QString::fromLatin1(c.told));
    }
    // With no refusal left, both names are read and drawn.
    popup.LoadFromData();
    EXPECT_EQ(shown(popup, {70, 84}), QStringLiteral("Hardware"));
    EXPECT_EQ(shown(popup, {270, 84}), QStringLiteral("Top"));
}
VORNA_INSTANTIATE_ENGINES(InfoListTest);
