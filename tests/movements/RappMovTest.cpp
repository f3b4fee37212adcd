/*
 * Tests the movement report, which groups stock by category, product, party, ward or rack and
 * gives each group's quantity and value at the start and end of a period. It also tests the print
 * job's pages and the options dialog's date checks and help link. SetUp seeds a small shop through
 * the lookup, stockItem and move helpers, and compute runs the report over March with dialog-style
 * times of day. The value columns read out minus in: stock sold counts as earned and stock loaded
 * as spent, so a shop that has only loaded stock shows a negative value.
 */
#include "DialogUtil.h"
#include "Format.h"
#include "MovementsFixture.h"
#include "MovimentiPrint.h"
#include "MovimentoDoc.h"
#include "PageBoxes.h"
#include "RappMovDialog.h"
#include "WebLinks.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <array>
#include <map>

using namespace movimenti;
using page::Box;

namespace {
// Parses dot-decimal text such as "1.5" with no locale, giving the exact four-decimal money the
// expected figures need.
Money money(const char* v) { return Money::fromInvariantString(QString::fromLatin1(v)); }
}

// A small shop: category "beta" holds a pen (price without VAT) and an ink
// (VAT included, 10% discount); "Alpha" and "Gamma" hold nothing. A load
// before March, a sale at 00:00 on 1 March, a receipt and a return in March
// and a sale after it.
class RappMovTest : public MovementsTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, since m_pcs and the session come from it.
        MovementsTest::SetUp();
        m_alpha = lookup("Categorie", "Categoria", "Alpha");
        m_beta = lookup("Categorie", "Categoria", "beta");
        lookup("Categorie", "Categoria", "Gamma");
        m_ward = lookup("Reparti", "Reparto", "Front");
        lookup("Reparti", "Reparto", "Back");
        // beta must exist before these calls, because stockItem files every item under m_beta.
        m_pen = stockItem("Pen", "2", 10, 0.22, false, std::nullopt);
        m_ink = stockItem("Ink", "10", 5, 0.22, true, 0.1);
        exec(QStringLiteral("UPDATE Articoli SET IDReparto = ? WHERE IDArticolo = ?"), {m_ward, m_pen});
        m_rossi = party(QStringLiteral("Rossi"));
        m_supplier = party(QStringLiteral("Fornitore"), false);
        party(QStringLiteral("Nobody"));
        // The supplier's load on 20 February falls before the period, so it only moves the opening
        // figures: pen stock 10 + 20 = 30.
        move(Carico, "2026-02-20 09:00:00", m_supplier, m_pen, 20, "1.5", 0);
        // Exactly at midnight on the first day: the pen's opening stock of 30, not 25, shows that
        // the start bound leaves this sale inside the period.
        move(Vendita, "2026-03-01 00:00:00", m_rossi, m_pen, 5, "3", 0);
        move(Ricevuta, "2026-03-10 12:00:00", 0, m_ink, 2, "12", 0.1);
        move(Reso, "2026-03-15 12:00:00", m_rossi, m_pen, 1, "3", 0);
        move(Vendita, "2026-04-02 12:00:00", m_rossi, m_pen, 1, "3", 0);
    }
    // Returns the new row's key as the highest key in the table. Only Categorie and Reparti are
    // handled: any other table name is read with IDReparto.
    int lookup(const char* table, const char* column, const char* name)
    {
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(table), QLatin1String(column)),
             {QString::fromLatin1(name)});
        const QString key = table == QByteArray("Categorie") ? "IDCategoria" : "IDReparto";
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, QLatin1String(table))).toInt();
    }
    // The code stored in Matricola is the name in upper case, so each name used must be new.
    int stockItem(const char* name, const char* price, double giacInit, double iva, bool incIva,
                  std::optional<double> sconto)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, Sconto, GiacInit, "
                            "IDCategoria, Imei) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
             {QString::fromLatin1(name).toUpper(), QString::fromLatin1(name), m_pcs, money(price), iva, incIva ? 1 : 0,
              sconto ? SqlParam(*sconto) : SqlParam::null(schema::ColKind::Real), giacInit, m_beta});
        return lastId("Articoli", "IDArticolo");
    }
    // Every movement gets the number '1/2026' and exactly one row at 22% VAT. A cliFor of 0 leaves
    // the movement without a party.
    void move(int tipo, const char* date, int cliFor, int article, double qt, const char* price, double sconto)
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor) VALUES ('1/2026', ?, ?, ?)"),
             {DateTime::fromSqlText(QString::fromLatin1(date)), tipo, cliFor});
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                            "VALUES (?, ?, ?, ?, ?, 0.22, ?)"),
             {lastId("Movimenti", "IDMovimento"), article, m_pcs, qt, money(price), sconto});
    }
    RappMov compute(int group)
    {
        // The dialog's dates keep their time of day; the bounds take whole days.
        const std::optional<RappMov> r =
            ReadOk(ComputeRappMov(m_session, {DateTime(2026, 3, 1, 16, 20, 0), DateTime(2026, 3, 31, 16, 20, 0), group}));
        EXPECT_TRUE(r.has_value());
        return r.value_or(RappMov{});
    }
    int m_alpha = 0, m_beta = 0, m_ward = 0, m_pen = 0, m_ink = 0, m_rossi = 0, m_supplier = 0;
};

TEST_P(RappMovTest, EachGroupingSumsItsMovementsAtBothEndsOfThePeriod)
{
    struct Line {
        QString name, unit;
        double qtyStart;
        const char* valueStart;
        double qtyEnd;
        const char* valueEnd;
    };
    // Opening: pen 10 x 2.00 + 22% = 24.40; ink 5 x 10.00 less 10%, VAT
    // included = 45.00. Load 20 x 1.50 + 22% = 36.60. Sale at 00:00 on the
    // first day 5 x 3 + 22% = 18.30, in the period; receipt 2 x 12 less 10% +
    // 22% = 26.352; return 1 x 3 + 22% = 3.66; the April sale is after the end.
    struct Case {
        int group;
        std::vector<Line> lines;
    };
    // Every end figure is the start figure plus the period's movements. For the pen: -61 + 18.30 -
    // 3.66 = -46.36 and 30 - 5 + 1 = 26. For beta: -106 + 18.30 + 26.352 - 3.66 = -65.008.
    const Case cases[] = {
        {ByCategory,
         {{"Alpha", "X.", 0, "0", 0, "0"},
          // The opening value is the sum over the items, not an average price times the stock.
          {"beta", "X.", 35, "-106", 29, "-65.008"},
          {"Gamma", "X.", 0, "0", 0, "0"}}},
        {ByProduct,
         {{"Ink", "pcs", 5, "-45", 3, "-18.648"}, {"Pen", "pcs", 30, "-61", 26, "-46.36"}}},
        // The receipt belongs to no party; a party without movements is no group.
        {ByParty, {{"Fornitore", "X.", 20, "-36.6", 20, "-36.6"}, {"Rossi", "X.", 0, "0", -4, "14.64"}}},
        {ByWard, {{"Back", "X.", 0, "0", 0, "0"}, {"Front", "X.", 30, "-61", 26, "-46.36"}}},
        {ByRack, {}},
    };
    // Each case runs the report afresh, and the groups are expected in name order.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.group);
        const RappMov r = compute(k.group);
        ASSERT_EQ(r.rows.size(), k.lines.size());
        for (size_t i = 0; i < k.lines.size(); ++i) {
            const Line& l = k.lines[i];
            const RappRow& row = r.rows[i];
            SCOPED_TRACE(l.name.toStdString());
            EXPECT_EQ(row.name, l.name);
            EXPECT_EQ(row.unit, l.unit);
            EXPECT_DOUBLE_EQ(row.qtyStart, l.qtyStart);
            EXPECT_EQ(row.valueStart, money(l.valueStart));
            EXPECT_DOUBLE_EQ(row.qtyEnd, l.qtyEnd);
            EXPECT_EQ(row.valueEnd, money(l.valueEnd));
        }
    }
    // Category and product reports agree on the whole shop.
    EXPECT_EQ(compute(ByCategory).valueChange(), compute(ByProduct).valueChange());
    // Stock for the whole shop ends 6 lower: beta goes from 35 to 29.
    EXPECT_DOUBLE_EQ(compute(ByCategory).qtyChange(), -6);
}

TEST_P(RappMovTest, AGroupsRowsOfOnePriceRateAndDiscountAreValuedOnceTogether)
{
    // One pen and two inks at 0.0001: the category values 3 x 0.0001 + 22%
    // once (0.0004); each product on its own rounds its VAT away (0.0001, 0.0002).
    move(Vendita, "2026-03-20 10:00:00", m_rossi, m_pen, 1, "0.0001", 0);
    // Both sale rows share a price, a rate and no discount, so within beta they fall into one
    // group.
    move(Vendita, "2026-03-21 10:00:00", m_rossi, m_ink, 2, "0.0001", 0);
    // -65.008 + 0.0004: three pieces at 0.0001 make 0.0003, and their VAT of 0.000066 rounds to
    // 0.0001.
    EXPECT_EQ(compute(ByCategory).rows[1].valueEnd, money("-65.0076"));
    const RappMov byProduct = compute(ByProduct);
    // Two inks make 0.0002 and their VAT of 0.000044 rounds to nothing: -18.648 + 0.0002. The
    // single pen gives -46.36 + 0.0001.
    EXPECT_EQ(byProduct.rows[0].valueEnd, money("-18.6478"));
    EXPECT_EQ(byProduct.rows[1].valueEnd, money("-46.3599"));
}

// By party the rows are summed per price, VAT and discount by the program,
// not by the database: the figures are those of the grouped statement, each
// group valued once, to the unit of the fourth decimal. Rows of one price
// whose values round differently alone and together; a NULL rate apart from
// 0; halves and tenths; a rate of three decimals; rows of no type or no
// quantity, a negative one, one without a price; one at the first second of
// the period; many groups of one party.
TEST_P(RappMovTest, ByPartyTheFiguresAreThoseOfEveryGroupValuedOnce)
{
    // A second customer, so that the report has three parties with movements.
    const int bianchi = party(QStringLiteral("Bianchi"));
    const auto row = [&](int tipo, const char* date, int cliFor, int item, const SqlParam& qt, const char* price,
                         const SqlParam& iva, const SqlParam& sconto) {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor) VALUES ('2/2026', ?, ?, ?)"),
             {DateTime::fromSqlText(QString::fromLatin1(date)), tipo, cliFor});
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {lastId("Movimenti", "IDMovimento"), item, m_pcs, qt,
              price ? SqlParam(money(price)) : SqlParam::null(schema::ColKind::Currency), iva, sconto});
    };
    // A NULL real value. In GROUP BY it forms a group apart from 0.
    const SqlParam none = SqlParam::null(schema::ColKind::Real);
    // Three copies of each row. Their quantities add up inside one group, so rounding happens on
    // the sum.
    for (int i = 0; i < 3; ++i) {
        row(Vendita, "2026-02-10 10:00:00", m_rossi, m_pen, 1.0, "0.0001", 0.22, none);
        row(Vendita, "2026-03-05 10:00:00", m_rossi, m_pen, 1.0, "0.0001", 0.22, 0.0);
        row(Vendita, "2026-03-06 10:00:00", bianchi, m_ink, 0.5, "3.3333", 0.1, 0.15);
        row(Reso, "2026-03-07 10:00:00", bianchi, m_ink, 0.25, "3.3333", 0.1, 0.15);
        row(Carico, "2026-01-07 10:00:00", m_supplier, m_ink, 1000.0, "12.3456", 0.04, 0.05);
    }
    // Two tenths-quantity rows of the same price, NULL rate and 12.5% discount, which round
    // differently apart and together.
    row(Vendita, "2026-03-08 10:00:00", bianchi, m_pen, 0.1, "7.77", none, 0.125);
    row(Vendita, "2026-03-08 11:00:00", bianchi, m_pen, 0.3, "7.77", none, 0.125);
    // The first second of the period and the last second before it, each at a three-decimal VAT
    // rate.
    row(Vendita, "2026-03-01 00:00:00", bianchi, m_pen, 3.0, "1.1115", 0.045, none);
    row(Vendita, "2026-02-28 23:59:59", bianchi, m_pen, 3.0, "1.1115", 0.045, none);
    row(Vendita, "2026-03-09 10:00:00", bianchi, m_pen, -2.0, "2.5", 0.22, 0.1);
    // A type outside 0 to 3. No CASE branch counts it, so it adds nothing to any sum.
    row(7, "2026-03-09 10:00:00", bianchi, m_pen, 9.0, "2.5", 0.22, 0.1);
    // A NULL quantity makes its group's sums NULL, and both the report and the reference read that
    // as 0.
    row(Vendita, "2026-03-09 10:00:00", bianchi, m_pen, SqlParam::null(schema::ColKind::Real), "2.5", 0.22, 0.1);
    row(Vendita, "2026-03-09 10:00:00", bianchi, m_pen, 4.0, nullptr, 0.22, 0.1);
    // Forty loads at forty prices and three discounts, giving forty separate supplier groups.
    for (int i = 0; i < 40; ++i)
        row(Carico, "2026-03-11 10:00:00", m_supplier, m_pen, 1.0 + i, QByteArray::number(1 + i * 0.0037, 'f', 4).constData(),
            0.22, i % 3 ? SqlParam(0.05 * (i % 3)) : none);

    // The grouped statement, each group valued as the report values it.
    const DateTime from = RappStartBound(DateTime(2026, 3, 1, 16, 20, 0)), to = RappEndBound(DateTime(2026, 3, 31, 16, 20, 0));
    // Per party: index 0 is the start of the period and index 1 the end.
    std::map<int, std::array<Money, 2>> balance;
    std::map<int, std::array<double, 2>> qty;
    Command c(m_session);
    // Columns 2 and 3 sum types 0/2 and 1/3 up to the start bound, and columns 4 and 5 do the same
    // up to the end bound. Columns 6 to 8 hold the price, rate and discount being grouped.
    ASSERT_TRUE(c.open(QStringLiteral(
        "SELECT Movimenti.IDCliFor, "
        "SUM(CASE WHEN Movimenti.Data <= ? AND (Movimenti.Tipo = 0 OR Movimenti.Tipo = 2) THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN Movimenti.Data <= ? AND (Movimenti.Tipo = 1 OR Movimenti.Tipo = 3) THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN Movimenti.Tipo = 0 OR Movimenti.Tipo = 2 THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN Movimenti.Tipo = 1 OR Movimenti.Tipo = 3 THEN SottoMovimenti.Qt END), "
        "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto FROM SottoMovimenti "
        "INNER JOIN Movimenti ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento WHERE Movimenti.Data <= ? "
        "GROUP BY Movimenti.IDCliFor, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto"),
        {from, from, to}));
    int groups = 0;
    for (bool r = c.moveFirst(); r; r = c.moveNext()) {
        const Money price = c.moneyValue(6);
        // A group without a party (ID 0 or NULL) or without a price is left out, as the report
        // does.
        if (!c.intValue(1) || price.isNull())
            continue;
        ++groups;
        // Values a summed quantity once: price times quantity, less the discount, plus VAT on what
        // remains. A missing quantity, discount or rate reads as 0.
        const auto worth = [&](int col) {
            Money v = MultiplyCurrency(price, c.doubleValue(col).value_or(0));
            v -= MultiplyCurrency(v, c.doubleValue(8).value_or(0));
            return v + MultiplyCurrency(v, c.doubleValue(7).value_or(0));
        };
        const int id = *c.intValue(1);
        for (int b = 0; b < 2; ++b) {
            // Value is worth out minus worth in, and quantity is in minus out, matching the
            // report's signs.
            balance[id][size_t(b)] += worth(3 + 2 * b) - worth(2 + 2 * b);
            qty[id][size_t(b)] += c.doubleValue(2 + 2 * b).value_or(0) - c.doubleValue(3 + 2 * b).value_or(0);
        }
    }
    // More than 45 groups means the forty price groups really stayed apart.
    EXPECT_GT(groups, 45);

    const RappMov r = compute(ByParty);
    // Bianchi, Fornitore and Rossi. Nobody has no movements and so is no row.
    ASSERT_EQ(r.rows.size(), 3u);
    Money total;
    for (const RappRow& p : r.rows) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.valueStart, balance[p.id][0]);
        EXPECT_EQ(p.valueEnd, balance[p.id][1]);
        EXPECT_DOUBLE_EQ(p.qtyStart, qty[p.id][0]);
        EXPECT_DOUBLE_EQ(p.qtyEnd, qty[p.id][1]);
        total += p.valueEnd;
    }
    // Valued a row at a time, the VAT of 0.0001 would round away.
    EXPECT_EQ(r.rows[2].name, QStringLiteral("Rossi"));
    // Rossi's two groups of three 0.0001 sales differ only by a NULL or a 0 discount. Each is
    // worth 0.0003 + 0.0001 VAT, so 0.0008 in all, where valuing each row alone would give 0.0006.
    EXPECT_EQ(r.rows[2].valueEnd - money("14.64"), money("0.0008"));
    EXPECT_EQ(total, balance[bianchi][1] + balance[m_rossi][1] + balance[m_supplier][1]);
}

TEST_P(RappMovTest, AnEmptyGroupingGivesAnEmptyReport)
{
    exec(QStringLiteral("DELETE FROM Categorie"));
    const std::optional<RappMov> r = ReadOk(ComputeRappMov(m_session, {DateTime(2026, 3, 1), DateTime(2026, 3, 31), ByCategory}));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->rows.empty());
}

TEST_P(RappMovTest, ReportPagesHoldThirtyEightGroupsAndEveryFooterTotalsThemAll)
{
    // Adds Cat 00 to Cat 36, making 40 categories with Alpha, beta and Gamma.
    for (int i = 0; i < 37; ++i)
        lookup("Categorie", "Categoria", QStringLiteral("Cat %1").arg(i, 2, 10, QChar(u'0')).toLatin1().constData());
    CRappMovPrintJob job;
    job.setReport(compute(ByCategory));   // 40 groups
    ASSERT_EQ(job.report().rows.size(), 40u);
    auto pages = printing::record(job);
    // Rows are 50 units tall from -600 on each page, so the first page takes 38 rows and the
    // second the other two.
    ASSERT_EQ(pages.size(), 2u);
    // Alpha, beta, the 37 "Cat"s, Gamma: the last two on page 2.
    EXPECT_EQ(InBox(pages[0], {60, -650, 490, -700}), QStringList{"beta"});
    // The unit's abbreviation is followed at once by the quantity.
    EXPECT_EQ(InBox(pages[0], {510, -650, 740, -700}), QStringList{"X.35.00"});
    EXPECT_EQ(InBox(pages[0], {1510, -650, 1740, -700}), QStringList{"X.-6.00"});
    // The earned change is beta's -65.008 minus its -106.
    EXPECT_EQ(InBox(pages[0], {1760, -650, 1970, -700}), QStringList{FormatCurrency(money("40.992"))});
    EXPECT_EQ(InBox(pages[0], {60, -2450, 490, -2500}), QStringList{"Cat 35"});
    EXPECT_EQ(InBox(pages[1], {60, -600, 490, -650}), QStringList{"Cat 36"});
    EXPECT_EQ(InBox(pages[1], {60, -650, 490, -700}), QStringList{"Gamma"});
    // The name order puts beta before Cat, so the sort ignores case.
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(InBox(pages[p], {50, -2750, 1980, -2800}), QStringList{QStringLiteral("Page %1 of 2").arg(p + 1)});
        // Both footers total all 40 groups, not just the rows printed on that page.
        EXPECT_EQ(InBox(pages[p], {50, -2670, 1000, -2740}), QStringList{"Total Loaded: X.-6.00"});
        EXPECT_EQ(InBox(pages[p], {1050, -2670, 1980, -2740}),
                  QStringList{"Total Earned: " + FormatCurrency(money("40.992"))});
        EXPECT_TRUE(pages[p].contains("From day Sunday, March 01, 2026"));
        EXPECT_EQ(InBox(pages[p], {60, -505, 490, -595}), QStringList{"Category"});
    }
    // By product every quantity follows the unit abbreviation.
    job.setReport(compute(ByProduct));
    pages = printing::record(job);
    EXPECT_EQ(InBox(pages[0], {1510, -650, 1740, -700}), QStringList{"pcs-4.00"});
    EXPECT_EQ(InBox(pages[0], {60, -505, 490, -595}), QStringList{"Product"});
}

VORNA_INSTANTIATE_ENGINES(RappMovTest);

// ---- the options dialog ----

TEST(RappMovDialog, RefusesAnEndLessThanADayAfterTheStartAndKeepsTheTimeOfDay)
{
    ClearProfile();
    MessageRecorder messages;
    CRappMovDialog dlg;
    // The end date and time picked when the dialog is made, used later to check that the time of
    // day is kept.
    const DateTime madeAt = dlg.m_dtEnd;
    // By default the period spans seven days, counted in days.
    EXPECT_NEAR(madeAt.value() - dlg.m_dtStart.value(), 7.0, 1e-9);
    dlg.show();
    EXPECT_TRUE(dlg.groupButton(ByCategory)->isChecked());
    const QDate start = dlg.startEdit()->date();
    // An end equal to the start, and one three days before it, are each refused: the dialog stays
    // open and shows one message.
    for (const QDate& end : {start, start.addDays(-3)}) {
        dlg.endEdit()->setDate(end);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_EQ(messages.texts(), QStringList(2, "The end date must be greater than the start date!"));
    dlg.endEdit()->setDate(start.addDays(1));
    dlg.groupButton(ByParty)->click();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nGroup, ByParty);
    // Only the date comes from the picker, so the start keeps the time of day it was made with.
    EXPECT_EQ(dlg.m_dtStart.time(), madeAt.time());
    EXPECT_EQ(dlg.m_dtEnd, DateTime::fromDate(start.addDays(1), madeAt.time()));

    // Spans the pickers cannot give: rounded to the second, a day or more passes.
    const DateTime t(2026, 3, 1, 10, 0, 0);
    // One second as a fraction of a day.
    const double second = 1.0 / 86400.0;
    EXPECT_EQ(ReportPeriodRefusal(t, t.addDays(0.5)),
              "The end date must be greater than at least one day of the start date!");
    // The span is rounded to the nearest second. 1 - 0.6 s rounds to 23:59:59 and is refused,
    // while 1 - 0.4 s rounds to a full day and passes.
    EXPECT_FALSE(ReportPeriodRefusal(t, t.addDays(1 - 0.6 * second)).isEmpty());
    EXPECT_TRUE(ReportPeriodRefusal(t, t.addDays(1 - 0.4 * second)).isEmpty());
    EXPECT_FALSE(ReportPeriodRefusal(t, t.addDays(0.4 * second)).isEmpty());
}

TEST(RappMovDialog, HelpOpensTheReportsManualPage)
{
    ClearProfile();
    Profile::writeString(keys::Settings, keys::HelpUrl, QStringLiteral("https://manual.example/vorna"));
    QStringList opened;
    // Swaps in a recorder for opening web addresses, so that clicking Help only logs the address.
    const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
    CRappMovDialog dlg;
    for (auto* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "&Help")
            b->click();
    // Puts the previous opener back, so that later tests open addresses as before.
    SetWebOpener(previous);
    EXPECT_EQ(opened, QStringList{"https://manual.example/vorna/movements-state.php"});
    // Clears the help address again, so that it does not reach other tests.
    ClearProfile();
}
