#include "ArticoloTotals.h"
#include "DateTime.h"
#include "DbFixture.h"

class ArticoloTotalsTest : public EngineTest {
protected:
    int insertItem(const SqlParam& giacInit, const SqlParam& scortaMin, const SqlParam& idum)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Descrizione, GiacInit, ScortaMin, IDUM) VALUES ('x', ?, ?, ?)"),
             {giacInit, scortaMin, idum});
        return scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    }
    void movement(int item, int tipo, double qt, const char* date)
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Tipo, Data) VALUES (?, ?)"),
             {tipo, DateTime::fromSqlText(QString::fromLatin1(date))});
        const int mov = scalar(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")).toInt();
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (?, ?, ?)"), {mov, item, qt});
    }
    void order(int item, int evaso, double qt)
    {
        exec(QStringLiteral("INSERT INTO Ordini (Evaso, CliFor) VALUES (?, 0)"), {evaso});
        const int ord = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (?, ?, ?)"), {ord, item, qt});
    }
    QVariant column(int item, const char* name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(name)), {item});
    }
};

TEST_P(ArticoloTotalsTest, StoredFiguresFollowTheMovementAndOrderRows)
{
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

TEST_P(ArticoloTotalsTest, AnItemWithoutRowsGetsZeroStockAndNulls)
{
    const int item = insertItem(SqlParam::null(schema::ColKind::Real), SqlParam::null(schema::ColKind::Real),
                                SqlParam::null(schema::ColKind::Int));
    exec(QStringLiteral("UPDATE Articoli SET Carichi = 3, LastMov = ? WHERE IDArticolo = ?"),
         {DateTime::fromSqlText(QStringLiteral("2025-01-01 00:00:00")), item});
    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    for (const char* c : {"Carichi", "Scarichi", "Resi", "Riordino", "Ordinato", "LastMov", "UnMis"})
        EXPECT_TRUE(column(item, c).isNull()) << c;
    EXPECT_FALSE(column(item, "Giacenza").isNull());
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), 0);

    movement(item, 1, 4, "2026-01-01 00:00:00");   // sold below zero: stock stays written
    ASSERT_TRUE(UpdateArticoloTotals(m_session, item));
    EXPECT_DOUBLE_EQ(column(item, "Giacenza").toDouble(), -4);
    EXPECT_DOUBLE_EQ(column(item, "Riordino").toDouble(), 4);
}

VORNA_INSTANTIATE_ENGINES(ArticoloTotalsTest);
