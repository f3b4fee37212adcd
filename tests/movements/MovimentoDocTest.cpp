#include "MovementsFixture.h"
#include "MovimentoDoc.h"
#include <gtest/gtest.h>

using namespace movimenti;

namespace {
class MovimentoDocTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        SetCompanyFormats();
    }
    void TearDown() override { ClearProfile(); }
    static Money money(const char* text) { return Money::fromInvariantString(QString::fromLatin1(text)); }
    static MovRow row(const char* price, std::optional<double> qt, std::optional<double> iva,
                      std::optional<double> sconto)
    {
        MovRow r;
        r.prezzo = price ? money(price) : Money::null();
        r.qt = qt;
        r.iva = iva;
        r.sconto = sconto;
        return r;
    }
};
}

TEST_F(MovimentoDocTest, NetAndGrossFollowEachOtherWithTheVat)
{
    const DocCurrency c;
    RowPrices p;
    struct Case { const char* typed; bool gross; const char* other; };
    const Case cases[] = {
        {"100.00", false, "€ 122.00"},
        {"122.00", true, "€ 100.000"},
        {"abc", false, "-"},   // letters in the net price
        {"-", true, "-"},
        {"", false, "€ 0.00"},   // an empty price is 0
    };
    for (const Case& k : cases) {
        const QString typed = QString::fromLatin1(k.typed);
        const QString shown = k.gross ? p.grossTyped(typed, 0.22, c) : p.netTyped(typed, 0.22, c);
        EXPECT_EQ(shown, QString::fromUtf8(k.other)) << k.typed;
    }
    // Whatever shows "-" cannot be stored.
    p.grossTyped(QStringLiteral("-"), 0.22, c);
    EXPECT_FALSE(p.baseForRow(p.netText(), c).isValid());
    EXPECT_FALSE(p.baseForRow(QStringLiteral("€"), c).isValid());
    // A VAT change recomputes the gross price from the net one.
    p.netTyped(QStringLiteral("100"), 0.22, c);
    EXPECT_EQ(p.vatChanged(QStringLiteral("100"), 0.10, c), QStringLiteral("€ 110.00"));
}

TEST_F(MovimentoDocTest, ANetPriceFromAGrossPriceKeepsFourDecimalsAndTotalsAsShown)
{
    DocCurrency c;
    RowPrices p;
    EXPECT_EQ(p.grossTyped(QStringLiteral("10.00"), 0.22, c), QStringLiteral("€ 8.197"));
    // The edit shows three decimals; the row stores all four.
    EXPECT_EQ(p.baseForRow(p.netText(), c), money("8.1967"));
    // Typed by the user, even as the text shown, the text is what counts.
    p.netTyped(p.netText(), 0.22, c);
    EXPECT_EQ(p.baseForRow(p.netText(), c), money("8.197"));
    // A VAT change keeps the net price kept behind its text.
    p.grossTyped(QStringLiteral("10.00"), 0.22, c);
    EXPECT_EQ(p.vatChanged(p.netText(), 0.10, c), QStringLiteral("€ 9.02"));
    EXPECT_EQ(p.baseForRow(p.netText(), c), money("8.1967"));

    MovRow r = row("8.1967", 3, 0.22, 0);
    const MovTotals t = ComputeTotals({r});
    EXPECT_EQ(t.total, money("29.9999"));
    const auto texts = TotalsTexts(t, c, QString());
    EXPECT_EQ(texts[3], QStringLiteral("Total: € 30.00"));
    EXPECT_EQ(GridTexts(r, c)[6], QStringLiteral("€ 30.00"));

    // A stored row loaded again and saved untouched keeps its exact price,
    // also through a document rate.
    c.valCambio = 1.3;
    p.load(money("8.1967"), 0.22, c);
    EXPECT_EQ(p.baseForRow(p.netText(), c), money("8.1967"));
}

TEST_F(MovimentoDocTest, PricesAreTypedInTheDocumentCurrencyAndStoredInTheBase)
{
    DocCurrency c;
    c.valCambio = 2.0;
    RowPrices p;
    p.netTyped(QStringLiteral("10.00"), 0.22, c);
    EXPECT_EQ(p.baseForRow(QStringLiteral("10.00"), c), money("5"));
    p.load(money("5"), 0.22, c);
    EXPECT_EQ(p.netText(), QStringLiteral("€ 10.000"));
    EXPECT_EQ(GridTexts(row("5", 1, 0.22, 0), c)[2], QStringLiteral("€ 10.00"));
    // A stored rate of 0 (older data) counts as 1, as the printouts take it.
    c.valCambio = 0;
    p.netTyped(QStringLiteral("7"), 0.22, c);
    EXPECT_EQ(p.baseForRow(QStringLiteral("7"), c), money("7"));
    EXPECT_EQ(GridTexts(row("5", 2, 0.22, 0), c)[6], QStringLiteral("€ 12.20"));
    p.load(money("5"), 0.22, c);
    EXPECT_EQ(p.netText(), QStringLiteral("€ 5.000"));
}

TEST_F(MovimentoDocTest, TotalsUseTheSaveArithmetic)
{
    // amount 2 x 10 = 20, discount 10 % = 2, net 18, tax 22 % = 3.96
    const MovTotals t = ComputeTotals({
        row("10", 2, 0.22, 0.10),
        row("5", 1, std::nullopt, std::nullopt),   // no VAT, no discount
        row("7", std::nullopt, 0.22, 0),           // no quantity: nothing
        row(nullptr, 3, 0.22, 0),                  // no price: nothing
        row("0.333", 1, 0, 0), row("0.333", 1, 0, 0), row("0.333", 1, 0, 0),
    });
    EXPECT_EQ(t.amount, money("25.999"));
    EXPECT_EQ(t.discount, money("2"));
    EXPECT_EQ(t.net, money("23.999"));
    EXPECT_EQ(t.tax, money("3.96"));
    EXPECT_EQ(t.total, money("27.959"));
    // Shown as stored: the three rows of 0.333 make 1.00 with the rest.
    const auto texts = TotalsTexts(t, DocCurrency(), QStringLiteral("Canada"));
    EXPECT_EQ(texts[0], QStringLiteral("Taxable: € 24.00"));
    EXPECT_EQ(texts[1], QStringLiteral("Discount: € 2.00"));
    EXPECT_EQ(texts[2], QStringLiteral("HST: € 3.96"));
    EXPECT_EQ(texts[3], QStringLiteral("Total: € 27.96"));
    // An empty movement shows zero amounts.
    EXPECT_EQ(TotalsTexts(ComputeTotals({}), DocCurrency(), QString())[3], QStringLiteral("Total: € 0.00"));
}

TEST_F(MovimentoDocTest, TaxWordFollowsTheCountry)
{
    struct Case { const char* country; const char* word; const char* label; };
    const Case cases[] = {{"Australia", "GST", "&GST"}, {"new zealand", "GST", "&GST"}, {"CANADA", "HST", "&HST"},
                          {"United States", "Sales Tax", "&Sal.Tax"}, {"United Kingdom", "VAT", "&VAT"},
                          {"", "VAT", "&VAT"}};
    for (const Case& k : cases) {
        EXPECT_EQ(TaxWord(QString::fromLatin1(k.country)), QString::fromLatin1(k.word)) << k.country;
        EXPECT_EQ(TaxLabel(QString::fromLatin1(k.country)), QString::fromLatin1(k.label)) << k.country;
    }
}

TEST_F(MovimentoDocTest, StockQuestionAndItsThreshold)
{
    const DocCurrency c;
    EXPECT_EQ(StockQuestion(1, 0, QStringLiteral("pcs"), c),
              QStringLiteral("In warehouse there is only pcs 0.00 of goods, would you like to unload pcs 1.00 of product anyway?"));
    EXPECT_TRUE(StockQuestion(2, 1, QStringLiteral("kg"), c).startsWith(QStringLiteral("In warehouse there are only kg 1.00")));
    EXPECT_FALSE(ExceedsStock(5, 5));
    EXPECT_TRUE(ExceedsStock(6, 5));
    EXPECT_FALSE(ExceedsStock(0.3, 0.1 + 0.2));   // sums of real quantities
    EXPECT_TRUE(ExceedsStock(0.31, 0.1 + 0.2));
}

TEST_F(MovimentoDocTest, QuantitiesAndPercentagesAsTyped)
{
    const DocCurrency c;
    EXPECT_EQ(c.readQuantity(QStringLiteral("-3")), 3.0);
    EXPECT_EQ(c.readQuantity(QString()), 0.0);
    EXPECT_DOUBLE_EQ(*c.readQuantity(QStringLiteral("1,234.5")), 1234.5);
    // What the format in use cannot read is refused, never read as another number.
    for (const char* bad : {"abc", "5,5", "1.2.3"})
        EXPECT_FALSE(c.readQuantity(QString::fromLatin1(bad))) << bad;
    EXPECT_DOUBLE_EQ(*c.readPercent(QStringLiteral("22%")), 0.22);
    EXPECT_DOUBLE_EQ(*c.readPercent(QStringLiteral("22.00%")), 0.22);
    EXPECT_EQ(c.readPercent(QString()), 0.0);
    EXPECT_FALSE(c.readPercent(QStringLiteral("5,5%")));
    // The price: null when empty, invalid when it holds no amount.
    EXPECT_TRUE(c.parseMoney(QString()).isNull());
    EXPECT_EQ(c.parseMoney(QStringLiteral("€ 1,234.50")), money("1234.5"));
    EXPECT_EQ(c.parseMoney(QStringLiteral("-")).status(), Money::Status::Invalid);
    EXPECT_EQ(c.percent(0.22), QStringLiteral("22.00%"));
    EXPECT_EQ(c.unitPriceDecimals(), 3);
    DocCurrency noDecimals;
    noDecimals.decVal = 0;
    EXPECT_EQ(noDecimals.unitPriceDecimals(), 0);
}

TEST_F(MovimentoDocTest, DocumentTextsOfANewMovement)
{
    const QStringList load = NewDdtData(Carico);
    ASSERT_EQ(load.size(), 21);
    EXPECT_TRUE(std::all_of(load.begin(), load.end(), [](const QString& t) { return t.isEmpty(); }));
    EXPECT_EQ(NewDdtData(Reso), load);
    QStringList sale = NewDdtData(Vendita);
    ASSERT_EQ(sale.size(), 21);
    EXPECT_EQ(sale[DdtRiga1SX], QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
    EXPECT_EQ(sale.join(QString()), QStringLiteral("THANK YOU FOR YOUR BUSINESS"));

    sale[DdtRiga1SX] = QStringLiteral("Thanks");
    sale[DdtRiga2] = QStringLiteral("Goods remain ours until paid");
    sale[DdtRiga2Min] = QStringLiteral("small print");
    sale[DdtCausale] = QStringLiteral("Sale");   // not a foot line: not kept
    SaveInvoiceFootLines(sale);
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::RowsSaved, 0), 1);
    const QStringList next = NewDdtData(Vendita);
    EXPECT_EQ(next[DdtRiga1SX], QStringLiteral("Thanks"));
    EXPECT_EQ(next[DdtRiga2], QStringLiteral("Goods remain ours until paid"));
    EXPECT_EQ(next[DdtRiga2Min], QStringLiteral("small print"));
    EXPECT_TRUE(next[DdtCausale].isEmpty());
    EXPECT_TRUE(NewDdtData(Carico).join(QString()).isEmpty());
    // The header columns in order, with the widths the dialog accepts.
    EXPECT_STREQ(DdtColumn(0), "Causale");
    EXPECT_STREQ(DdtColumn(20), "ComuneDiv");
    EXPECT_EQ(DdtMaxLength(DdtColli), 10);
    EXPECT_EQ(DdtMaxLength(DdtRiga1Min), 0);
}
