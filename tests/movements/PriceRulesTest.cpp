#include "MovementsFixture.h"
#include "MovimentoDoc.h"
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "PriceRules.h"
#include <gtest/gtest.h>

using namespace movimenti;

namespace {
Money money(const char* text)
{
    return Money::fromInvariantString(QString::fromLatin1(text));
}

class PriceRulesTest : public MovementsTest {
protected:
    // An item with the price columns the rules read; nullptr stores NULL.
    int pricedItem(const char* prezzo, std::optional<double> ricarico = {}, std::optional<double> iva = 0.22,
                   bool incIva = false, std::optional<double> sconto = {})
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Ricarico, Iva, IncIva, Sconto, "
                            "Imei) VALUES ('P', 'Priced', ?, ?, ?, ?, ?, ?, 0)"),
             {m_pcs, prezzo ? SqlParam(money(prezzo)) : SqlParam::null(schema::ColKind::Currency),
              ricarico ? SqlParam(*ricarico) : SqlParam::null(schema::ColKind::Real),
              iva ? SqlParam(*iva) : SqlParam::null(schema::ColKind::Real), incIva ? 1 : 0,
              sconto ? SqlParam(*sconto) : SqlParam::null(schema::ColKind::Real)});
        return lastId("Articoli", "IDArticolo");
    }
    enum Kind { Percent, TreXDue, DueXUno };
    // A promotion over March 2026, or always.
    void promotion(int idArticolo, Kind kind, double sconto = 0, bool attivo = true, bool sempre = false,
                   const char* from = "2026-03-01 00:00:00", const char* to = "2026-03-31 23:59:59")
    {
        exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, DataInit, DataEnd, Attivo, Sempre, TreXDue, DueXUno, "
                            "Sconto) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {idArticolo, DateTime::fromSqlText(QString::fromLatin1(from)), DateTime::fromSqlText(QString::fromLatin1(to)),
              attivo ? 1 : 0, sempre ? 1 : 0, kind == TreXDue ? 1 : 0, kind == DueXUno ? 1 : 0,
              kind == Percent ? SqlParam(sconto) : SqlParam::null(schema::ColKind::Real)});
    }
    PriceProposal propose(int id, bool sale, double quantity, const char* date = "2026-03-15 10:00:00")
    {
        const auto item = ReadOk(ReadItem(m_session, id, false));
        EXPECT_TRUE(item);
        return ReadOk(ProposeUnitPrice(m_session, id, item ? item->pricing : ItemPricing{}, sale,
                                       DateTime::fromSqlText(QString::fromLatin1(date)), quantity));
    }
    // A row of a stored movement of the given type, with its discount.
    void pastRow(int tipo, int idArticolo, double qt, const char* price, double sconto)
    {
        const int r = row(movement(tipo), idArticolo, qt, price);
        exec(QStringLiteral("UPDATE SottoMovimenti SET Sconto = ? WHERE IDSottoMovimento = ?"), {sconto, r});
    }
};
}

TEST_P(PriceRulesTest, PromotionsSpreadThePiecesPaidForOverThePiecesTaken)
{
    const int twoForOne = pricedItem("10");
    promotion(twoForOne, DueXUno);
    const int threeForTwo = pricedItem("10");
    promotion(threeForTwo, TreXDue);
    struct Case { int item; double qt; const char* unit; };
    const Case cases[] = {
        {twoForOne, 1, "10"}, {twoForOne, 2, "5"}, {twoForOne, 3, "6.6667"}, {twoForOne, 4, "5"},
        {twoForOne, 5, "6"},
        {threeForTwo, 2, "10"}, {threeForTwo, 3, "6.6667"}, {threeForTwo, 4, "7.5"}, {threeForTwo, 5, "8"},
        {threeForTwo, 6, "6.6667"},
        {twoForOne, 2.9, "5"},    // whole pieces only
        {threeForTwo, 0, "10"},   // an empty quantity reads 0
    };
    for (const Case& k : cases)
        EXPECT_EQ(propose(k.item, true, k.qt).net, money(k.unit)) << (k.item == twoForOne ? "2x1 " : "3x2 ") << k.qt;

    // 3 x 2 at 10.00 for 30 pieces: 20 paid, and the row's amount says so,
    // also at a price where a factor of 0.666666 would show.
    MovRow r;
    r.qt = 30;
    r.iva = 0;
    r.prezzo = propose(threeForTwo, true, 30).net;
    EXPECT_EQ(GridTexts(r, DocCurrency())[3], QStringLiteral("€ 200.00"));
    r.prezzo = ApplyPromotion(money("1000"), Promotion{true, false, {}}, 30);
    EXPECT_EQ(GridTexts(r, DocCurrency())[3], QStringLiteral("€ 20,000.00"));
}

TEST_P(PriceRulesTest, MarkupAndTheNewestActivePromotionApplyToSalesOnly)
{
    const int marked = pricedItem("10", 0.5);
    promotion(marked, Percent, 0.10, false);   // newest of all, but not active
    // Sale 15 with markup, load the stored 10.
    EXPECT_EQ(propose(marked, true, 1).net, money("15"));
    EXPECT_EQ(propose(marked, false, 1).net, money("10"));

    // The newest active one wins even when an older one gives less.
    const int two = pricedItem("10");
    promotion(two, Percent, 0.50);
    promotion(two, TreXDue);
    EXPECT_EQ(propose(two, true, 1).net, money("10"));
    EXPECT_EQ(propose(two, true, 3).net, money("6.6667"));
    // A percentage ignores the quantity; outside its dates nothing applies,
    // unless it is marked to apply always.
    const int percent = pricedItem("10");
    promotion(percent, Percent, 0.25);
    EXPECT_EQ(propose(percent, true, 7).net, money("7.5"));
    EXPECT_EQ(propose(percent, true, 1, "2026-04-01 00:00:00").net, money("10"));
    promotion(percent, Percent, 0.40, true, true, "2020-01-01 00:00:00", "2020-01-31 23:59:59");
    EXPECT_EQ(propose(percent, true, 1, "2026-04-01 00:00:00").net, money("6"));
    // The last day of a promotion counts until its end.
    EXPECT_EQ(propose(two, true, 1, "2026-03-31 18:30:00").net, money("10"));
    EXPECT_EQ(propose(two, true, 3, "2026-03-31 18:30:00").net, money("6.6667"));
}

TEST_P(PriceRulesTest, VatOfTheProposal)
{
    struct Case { const char* prezzo; std::optional<double> iva; bool incIva; const char* net; const char* gross; double vat; };
    const Case cases[] = {
        {"122", 0.22, true, "100", "122", 0.22},
        {"100", std::nullopt, false, "100", "122", 0.22},   // no VAT: the default
        {"100", 0.0, false, "100", "100", 0.0},             // 0 % stays 0 %
        {"10", 0.22, true, "8.1967", "10", 0.22},           // four decimals, not the three shown
        {nullptr, 0.22, false, "0", "0", 0.22},
    };
    for (const Case& k : cases) {
        const int id = pricedItem(k.prezzo, 0.5, k.iva, k.incIva);
        promotion(id, DueXUno);
        const PriceProposal p = propose(id, false, 2);
        EXPECT_EQ(p.net, money(k.net)) << k.prezzo;
        EXPECT_EQ(p.gross, money(k.gross)) << k.prezzo;
        EXPECT_DOUBLE_EQ(p.vat, k.vat) << k.prezzo;
    }
    const int unpriced = pricedItem(nullptr, 0.5);
    promotion(unpriced, Percent, 0.5);
    // Without price no markup; a promotion leaves zero.
    EXPECT_EQ(propose(unpriced, true, 2).net, Money());
    // Shown in a document currency at 1.3: 100 reads 130.
    DocCurrency c;
    c.valCambio = 1.3;
    RowPrices shown;
    shown.proposeBase(money("100"), 0.22, c);
    EXPECT_EQ(shown.netText(), QStringLiteral("€ 130.000"));
    EXPECT_EQ(shown.baseForRow(shown.netText(), c), money("100"));
}

TEST_P(PriceRulesTest, RowDiscountCombinesTheItemsAndThePartys)
{
    struct Case { std::optional<double> item; double party; double discount; };
    const Case cases[] = {
        {0.10, 0.20, 0.28}, {std::nullopt, 0.20, 0.20}, {0.10, 0, 0.10}, {0, 0, 0}, {std::nullopt, 0, 0},
        {0.10, 0.05, 0.145},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(ProposeRowDiscount(k.item, k.party), k.discount, 1e-12) << k.item.value_or(-1) << ' ' << k.party;
}

TEST_P(PriceRulesTest, PriceSourcesOfPastRows)
{
    const int id = pricedItem("122", {}, 0.22, true);
    EXPECT_EQ(PurchasePrice(ReadOk(ReadItem(m_session, id))->pricing), money("100"));
    EXPECT_EQ(PurchasePrice(ReadOk(ReadItem(m_session, pricedItem("122", {}, std::nullopt, true)))->pricing), money("122"));
    // Never loaded nor sold: zero.
    for (PriceStat stat : {PriceStat::Average, PriceStat::WeightedAverage, PriceStat::Last})
        EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, false, stat)), Money());

    // Loads at 10 and 20 with 0 and 10 % discount: 15 less 5 %.
    pastRow(Carico, id, 1, "10", 0);
    pastRow(Carico, id, 1, "20", 0.10);
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, false, PriceStat::Average)), money("14.25"));
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, false, PriceStat::Last)), money("18"));
    // Sales and receipts: 2 at 10 and 1 at 40 weigh (20 + 40) / 3.
    pastRow(Vendita, id, 2, "10", 0);
    pastRow(Ricevuta, id, 1, "40", 0);
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, true, PriceStat::WeightedAverage)), money("20"));
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, true, PriceStat::Average)), money("25"));
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, true, PriceStat::Last)), money("40"));   // the receipt is the newest
    // A row not yet linked to a movement, and a return, never count.
    row(0, id, 5, "1000");
    pastRow(Reso, id, 5, "1000", 0);
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, true, PriceStat::Last)), money("40"));
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, id, false, PriceStat::Average)), money("14.25"));

    // The weighted average keeps the money's four decimals.
    const int fine = pricedItem("10");
    pastRow(Carico, fine, 1, "10.005", 0);
    pastRow(Carico, fine, 1, "10", 0);
    EXPECT_EQ(ReadOk(ReadPriceStat(m_session, fine, false, PriceStat::WeightedAverage)), money("10.0025"));
    EXPECT_EQ(WeightedAverage(money("10"), 0), Money());
}

TEST_P(PriceRulesTest, ACurrencyChangeRestatesStoredPricesAllOrNone)
{
    struct Case { const char* stored; double from; double to; const char* restated; };
    const Case cases[] = {{"100", 1, 1.25, "80"}, {"100", 1.25, 2, "62.5"}, {"80", 1.25, 1, "100"}};
    for (const Case& k : cases)
        EXPECT_EQ(RestatePrice(money(k.stored), k.from, k.to), money(k.restated)) << k.stored << ' ' << k.to;
    EXPECT_TRUE(RestatePrice(money("100"), 1, 0).isNull());
    EXPECT_TRUE(RestatePrice(money("100"), 1, -2).isNull());

    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    const int id = item(QStringLiteral("Bolt"));
    std::vector<int> righe = {row(0, id, 2, "100"), row(0, id, 1, "50")};
    exec(QStringLiteral("UPDATE SottoMovimenti SET Prezzo = NULL WHERE IDSottoMovimento = ?"), {righe[1]});
    righe.push_back(row(0, id, 1, "10"));
    MovimentoEditor editor(m_session, Carico);
    ASSERT_TRUE(editor.loadRows(righe).ok());
    EXPECT_EQ(editor.restatePrices(1, 0), docstore::Restate::Failed);
    EXPECT_EQ(editor.restatePrices(1, 1.25), docstore::Restate::Done);
    EXPECT_EQ(editor.row(righe[0])->prezzo, money("80"));
    EXPECT_TRUE(editor.row(righe[1])->prezzo.isNull());   // a row without price keeps none
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {righe[2]}).toDouble(), 8.0);
    // A row gone from the table: nothing is re-stated, not even the others.
    exec(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {righe[2]});
    EXPECT_EQ(editor.restatePrices(1.25, 2), docstore::Restate::Failed);
    EXPECT_EQ(editor.row(righe[0])->prezzo, money("80"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {righe[0]}).toDouble(), 80.0);
}

VORNA_INSTANTIATE_ENGINES(PriceRulesTest);
