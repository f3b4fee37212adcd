/*
 * Tests the record accessors of QueryRecords on each engine. A fixture inserts parties, items,
 * movements, rows and promotions with bound parameters, and reads back each new key as the MAX of
 * its key column. Each accessor takes its inputs in m_param fields and runs with OpenRowset on the
 * session. It is then walked with MoveFirst and MoveNext until they stop returning S_OK, and
 * DB_S_ENDOFROWSET marks the end. The last test checks the value statements and the every-item
 * read against an outer-join reference on a generated shop.
 */
#include "DbFixture.h"
#include "QueryRecords.h"
#include "ShopGenerator.h"
#include <map>
#include <optional>
#include <tuple>

class QueryRecordTest : public EngineTest {
protected:
    // Adds a party and returns its key. The customer argument fills the CliFor column and is 1
    // unless given.
    int party(const char* name, int customer = 1)
    {
        exec("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES (?, ?, 0)", {name, customer});
        // The new key is read back as MAX(IDCliFor), so it is the row just added only while keys
        // grow with each insert.
        return scalar("SELECT MAX(IDCliFor) FROM CliFor").toInt();
    }
    int item(const char* description, QVariant unit = 1)
    {
        // A null QVariant unit is bound as a typed NULL, so the item is stored without an IDUM.
        exec("INSERT INTO Articoli (Matricola, Descrizione, IDUM) VALUES (?, ?, ?)",
             {description, description, unit.isNull() ? SqlParam::null(schema::ColKind::Int) : SqlParam(unit.toInt())});
        return scalar("SELECT MAX(IDArticolo) FROM Articoli").toInt();
    }
    int movement(int type, const DateTime& date, int partyKey, const char* number = "1/2024")
    {
        exec("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, ?)",
             {number, date, partyKey > 0 ? SqlParam(partyKey) : SqlParam::null(schema::ColKind::Int), type});
        return scalar("SELECT MAX(IDMovimento) FROM Movimenti").toInt();
    }
    // The price defaults to 10000 Money units and VAT to 0.22; a null unit stores NULL, as in
    // item.
    int row(int mov, int itemKey, double qt, const Money& price = Money::fromUnits(10000), double iva = 0.22,
            QVariant unit = 1)
    {
        exec("INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, IDUM, Prezzo, Iva) VALUES (?, ?, ?, ?, ?, ?)",
             {mov, qt, itemKey, unit.isNull() ? SqlParam::null(schema::ColKind::Int) : SqlParam(unit.toInt()), price, iva});
        return scalar("SELECT MAX(IDSottoMovimento) FROM SottoMovimenti").toInt();
    }
    int promotion(int itemKey, int active, int always, const DateTime& from, const DateTime& to, double discount)
    {
        // TreXDue and DueXUno are always stored as 0, so promotions made here differ only in
        // dates, flags and discount.
        exec("INSERT INTO Offerte (IDArticolo, DataInit, DataEnd, Attivo, Sempre, TreXDue, DueXUno, Sconto) "
             "VALUES (?, ?, ?, ?, ?, 0, 0, ?)",
             {itemKey, from, to, active, always, discount});
        return scalar("SELECT MAX(IDOfferta) FROM Offerte").toInt();
    }
};

TEST_P(QueryRecordTest, AMovementRowIsFoundWithItsPartyButAReceiptRowIsNot)
{
    const int p = party("Rossi Mario");
    const int a = item("Penne rigate 500 g");
    // A type 1 movement with a party and a time of day. The accessor is keyed by the row key, not
    // the movement key.
    const int sale = row(movement(1, DateTime(2024, 3, 1, 10, 0, 0), p, "7/2024"), a, 3, Money::fromUnits(12500));
    // The receipt row, type 3 and without a party, is the one the accessor must not find.
    const int receipt = row(movement(3, DateTime(2024, 3, 2), 0), a, 1);

    CRigaMovAccessor r;
    r.m_paramIDSottoMovimento = sale;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
    ASSERT_EQ(r.MoveFirst(), S_OK);
    EXPECT_EQ(r.m_Numero.value, QStringLiteral("7/2024"));
    EXPECT_EQ(r.m_Data.value, DateTime(2024, 3, 1, 10, 0, 0));
    EXPECT_EQ(r.m_Tipo.value, 1);
    EXPECT_EQ(r.m_RagSoc.value, QStringLiteral("Rossi Mario"));
    EXPECT_EQ(r.m_CliFor.value, 1);
    EXPECT_DOUBLE_EQ(r.m_Qt.value, 3);
    EXPECT_EQ(r.m_Prezzo.value, Money::fromUnits(12500));
    // No discount was inserted, so Sconto reads as NULL rather than 0.
    EXPECT_TRUE(r.m_Sconto.isNull());
    // Exactly one row matches the key.
    EXPECT_EQ(r.MoveNext(), DB_S_ENDOFROWSET);

    r.m_paramIDSottoMovimento = receipt;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK);
    // The open still succeeds, but it yields no row, so MoveFirst reports the end at once.
    EXPECT_EQ(r.MoveFirst(), DB_S_ENDOFROWSET);
}

TEST_P(QueryRecordTest, APartyShowsItsLatest250MovementsNewestFirst)
{
    const int p = party("Grande Cliente");
    const int other = party("Altro");
    // The 261 inserts run inside one transaction, which is committed before the read.
    TransactionGuard g(m_session);
    for (int i = 0; i < 260; ++i)
        movement(1, DateTime(2023, 1, 1).addDays(i), p, "x");
    // A later movement of another party, which must not show up in p's list.
    movement(1, DateTime(2030, 1, 1), other);
    ASSERT_TRUE(g.commit());

    CMovCliForAccessor r;
    r.m_paramIDCliFor = p;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
    int rows = 0;
    // Starts past every date, so the first row passes the strictly descending check.
    DateTime previous(2100, 1, 1);
    for (HRESULT hr = r.MoveFirst(); hr == S_OK; hr = r.MoveNext()) {
        EXPECT_TRUE(r.m_Data.value < previous);
        previous = r.m_Data.value;
        ++rows;
    }
    EXPECT_EQ(rows, 250);
    // With days 0 to 259 and only the newest 250 kept, the last row read is day 10, because days 0
    // to 9 are cut.
    EXPECT_EQ(previous, DateTime(2023, 1, 1).addDays(10));   // the oldest ten are cut
}

TEST_P(QueryRecordTest, ReturnsOfAPartyInAPeriodSumOrAreNull)
{
    const int p = party("Cliente");
    const int a = item("Vite M6");
    const DateTime from(2024, 1, 1), to(2024, 12, 31, 23, 59, 59);
    CArtQtPeriodoAccessor r;
    r.m_paramIDArticolo = a;
    r.m_paramIDCliFor = p;
    r.m_paramFrom = from;
    r.m_paramTo = to;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
    // With nothing to add up, the SUM still yields one row, and that row's Totale is NULL.
    ASSERT_EQ(r.MoveFirst(), S_OK);   // one row, NULL
    EXPECT_EQ(r.m_Totale.status, DBSTATUS_S_ISNULL);

    row(movement(2, DateTime(2024, 5, 5), p), a, 2);
    row(movement(2, DateTime(2024, 6, 5), p), a, 1.5);
    row(movement(1, DateTime(2024, 6, 5), p), a, 10);   // a sale, not a return
    row(movement(2, DateTime(2025, 1, 1), p), a, 7);    // outside the period
    ASSERT_EQ(r.OpenRowset(m_session), S_OK);
    ASSERT_EQ(r.MoveFirst(), S_OK);
    EXPECT_EQ(r.m_Totale.status, DBSTATUS_S_OK);
    // Only the two returns (type 2) inside the period count: 2 + 1.5 = 3.5.
    EXPECT_DOUBLE_EQ(r.m_Totale.value, 3.5);
}

TEST_P(QueryRecordTest, TheNewestPromotionInForceWinsAndAlwaysPromotionsHoldOnAnyDate)
{
    const int a = item("Olio extravergine 1 l");
    const int b = item("Aceto balsamico");
    const DateTime day(2024, 7, 15, 12, 0, 0);
    // A null DateTime stands for a missing start and end on the always-promotions.
    const DateTime none = DateTime::null();
    promotion(a, 1, 0, DateTime(2024, 7, 1), DateTime(2024, 7, 31, 23, 59, 59), 0.10);
    promotion(a, 1, 0, DateTime(2024, 7, 10), DateTime(2024, 7, 20, 23, 59, 59), 0.25);   // later key wins
    promotion(a, 0, 1, none, none, 0.50);                                                // not active
    promotion(a, 1, 0, DateTime(2024, 8, 1), DateTime(2024, 8, 31), 0.40);               // other period
    promotion(b, 1, 1, none, none, 0.05);

    struct Case { int item; DateTime date; bool found; double discount; };
    // Item a in mid-July falls under both July promotions, and the later key gives 0.25. Early
    // July has only the 0.10 one, and mid-August has the August one. In September none holds,
    // because the inactive always-promotion does not count. Item b's always-promotion holds on any
    // date.
    const Case cases[] = {
        {a, day, true, 0.25},
        {a, DateTime(2024, 7, 5), true, 0.10},
        {a, DateTime(2024, 8, 15), true, 0.40},
        {a, DateTime(2024, 9, 1), false, 0},
        {b, DateTime(1999, 1, 1), true, 0.05},
        {b, DateTime(2090, 12, 31), true, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toSqlText().toStdString());
        COffertaAttivaAccessor r;
        r.m_paramIDArticolo = c.item;
        // The date is bound to both date parameters of the statement.
        r.m_paramData1 = r.m_paramData2 = c.date;
        ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
        const HRESULT hr = r.MoveFirst();
        EXPECT_EQ(hr == S_OK, c.found);
        if (hr == S_OK) {
            EXPECT_DOUBLE_EQ(r.m_Sconto.value, c.discount);
            EXPECT_EQ(r.m_TreXDue.value, 0);
        }
    }
}

TEST_P(QueryRecordTest, GetNameByIdNamesEveryKind)
{
    exec("INSERT INTO Categorie (Categoria) VALUES ('Alimentari')");
    exec("INSERT INTO Reparti (Reparto) VALUES ('Cassa')");
    exec("INSERT INTO Scaffali (Scaffale) VALUES ('A3')");
    exec("INSERT INTO Gruppi (Gruppo) VALUES ('Pasta')");
    exec("INSERT INTO Gruppi (Gruppo) VALUES (NULL)");
    const int p = party("Ditta Bianchi");
    // UnMis already holds a kg row; its key is looked up rather than assumed.
    const int kg = scalar("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'").toInt();
    struct Case { int key; int kind; const char* name; };
    // Kinds 0 to 5 name a unit, a category, a department, a shelf, a party and a group. A NULL
    // name, a missing key, a key of 0 or below, or a kind outside 0 to 5 each give an empty name
    // without a failure.
    const Case cases[] = {
        {kg, 0, "kg"}, {1, 1, "Alimentari"}, {1, 2, "Cassa"}, {1, 3, "A3"}, {p, 4, "Ditta Bianchi"},
        {1, 5, "Pasta"},
        {2, 5, ""},         // NULL name
        {999, 0, ""},       // no such row
        {0, 0, ""}, {-3, 4, ""}, {1, 6, ""}, {1, -1, ""},
    };
    for (const auto& c : cases) {
        const Fetched<QString> name = GetNameById(c.key, c.kind, m_session);
        // ok() separates an answered lookup from a failed read, even when the answer is empty.
        ASSERT_TRUE(name.ok()) << c.key << "/" << c.kind;
        EXPECT_EQ(*name, QString::fromUtf8(c.name)) << c.key << "/" << c.kind;
    }
}

TEST_P(QueryRecordTest, GetNameByIdTellsARefusedReadFromAMissingName)
{
    exec("INSERT INTO Categorie (Categoria) VALUES ('Alimentari')");
    // Only statements on Categorie are refused, and they fail as Busy.
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("Categorie")); }, DbFailure::Busy);
    const Fetched<QString> name = GetNameById(1, 1, m_session);
    // The refusal is lifted before any assertion, so a failing check cannot leave it on for later
    // tests.
    RefuseStatementsForTest(nullptr);
    ASSERT_TRUE(name.failed());
    // The failure carries its kind, so a refused read is told apart from an empty name.
    EXPECT_EQ(name.error().kind, DbFailure::Busy);
}

TEST(GetNameById, OutOfRangeArgumentsNeverReachTheDatabase)
{
    // A closed session would fail any statement; these answer before one runs.
    Session closed;
    for (const auto& [key, kind] : {std::pair{0, 0}, std::pair{5, 9}}) {
        // Key 0, and kind 9, both answer empty without any statement reaching the closed session.
        const Fetched<QString> name = GetNameById(key, kind, closed);
        ASSERT_TRUE(name.ok());
        EXPECT_EQ(*name, QString());
    }
    // Key 5 with kind 4 is in range, so it does reach the closed session, and the lookup fails.
    EXPECT_TRUE(GetNameById(5, 4, closed).failed());
}

TEST_P(QueryRecordTest, ItemFiguresByPartyTypeAndPeriod)
{
    const int p = party("Cliente");
    const int q = party("Fornitore", 0);
    const int penne = item("penne");
    const int riso = item("Riso");
    // An item with no unit, to check rows that lack IDUM.
    const int noUnit = item("Sfuso", QVariant());
    const int m1 = movement(1, DateTime(2024, 2, 1), p, "1/2024");
    const int r1 = row(m1, riso, 2, Money::fromUnits(20000));
    const int r2 = row(m1, penne, 1, Money::fromUnits(10000));
    // A second penne row in m1. Its key is r2 + 1, which the later checks rely on.
    row(m1, penne, 4, Money::fromUnits(10000));
    const int r4 = row(m1, noUnit, 1, Money::fromUnits(5000), 0.22, QVariant());
    const int m0 = movement(0, DateTime(2024, 1, 15), q, "1/2024");
    const int r0 = row(m0, penne, 50, Money::fromUnits(6000));
    // A penne sale at 11000 in another month, outside the first period but inside the later ones.
    row(movement(1, DateTime(2024, 3, 1), p, "2/2024"), penne, 1, Money::fromUnits(11000));

    // Per party, by description without regard to case.
    CArtQtCliForAccessor qc;
    qc.m_paramIDCliFor = p;
    qc.m_paramFrom = DateTime(2024, 1, 1);
    qc.m_paramTo = DateTime(2024, 2, 28, 23, 59, 59);
    ASSERT_EQ(qc.OpenRowset(m_session), S_OK) << qc.lastError().toStdString();
    QStringList got;
    for (HRESULT hr = qc.MoveFirst(); hr == S_OK; hr = qc.MoveNext())
        got << QStringLiteral("%1=%2").arg(qc.m_Descrizione.value).arg(qc.m_Totale.value);
    // In m1 penne sums to 1 + 4 = 5. The later sale falls past the period, and the 50 loaded
    // belong to another party. The order ignores case: penne, then Riso, then Sfuso.
    EXPECT_EQ(got, QStringList({"penne=5", "Riso=2", "Sfuso=1"}));

    // By type, price, VAT and discount.
    CMovTipoQtAccessor tq;
    tq.m_paramIDArticolo = penne;
    ASSERT_EQ(tq.OpenRowset(m_session), S_OK) << tq.lastError().toStdString();
    std::map<std::pair<int, qint64>, double> byTypePrice;
    for (HRESULT hr = tq.MoveFirst(); hr == S_OK; hr = tq.MoveNext())
        byTypePrice[{tq.m_Tipo.value, tq.m_Prezzo.value.units()}] = tq.m_TotQt.value;
    // Penne groups into a load of 50 at 6000, two sales at 10000 adding up to 5, and one sale of 1
    // at 11000.
    const std::map<std::pair<int, qint64>, double> expected{{{0, 6000}, 50}, {{1, 10000}, 5}, {{1, 11000}, 1}};
    EXPECT_EQ(byTypePrice, expected);

    // Rows of an item in a period, one type or every type.
    CSottoMovIdAccessor ids;
    ids.m_paramTipo = 1;
    ids.m_paramIDArticolo = penne;
    ids.m_paramFrom = DateTime(2024, 1, 1);
    ids.m_paramTo = DateTime(2024, 2, 28);
    ASSERT_EQ(ids.OpenRowset(m_session), S_OK) << ids.lastError().toStdString();
    std::vector<int> rows;
    for (HRESULT hr = ids.MoveFirst(); hr == S_OK; hr = ids.MoveNext())
        rows.push_back(ids.m_IDSottoMovimento.value);
    // Only penne's type 1 rows inside the period remain, r2 and r2 + 1; the sale at 11000 falls
    // after the end.
    EXPECT_EQ(rows, std::vector<int>({r2, r2 + 1}));
    ids.m_paramTipo = 0;
    // The all-types statement ignores the type, so the load row r0 joins the two sales.
    ASSERT_EQ(ids.OpenRowset(m_session, CSottoMovIdAccessor::allTypesSql()), S_OK);
    rows.clear();
    for (HRESULT hr = ids.MoveFirst(); hr == S_OK; hr = ids.MoveNext())
        rows.push_back(ids.m_IDSottoMovimento.value);
    EXPECT_EQ(rows, std::vector<int>({r0, r2, r2 + 1}));   // oldest first

    // The rows pane shows a row without a unit too.
    CRigheMovimentoAccessor rm;
    rm.m_paramIDMovimento = m1;
    ASSERT_EQ(rm.OpenRowset(m_session), S_OK) << rm.lastError().toStdString();
    rows.clear();
    for (HRESULT hr = rm.MoveFirst(); hr == S_OK; hr = rm.MoveNext()) {
        rows.push_back(rm.m_IDSottoMovimento.value);
        // Only r4, stored without a unit, reads a NULL Sigla, and it is still returned.
        EXPECT_EQ(rm.m_Sigla.isNull(), rm.m_IDSottoMovimento.value == r4);
    }
    // The rows come in key order: r1, r2, r2 + 1, r4.
    EXPECT_EQ(rows, std::vector<int>({r1, r2, r2 + 1, r4}));

    // Value of goods out up to a date, for one item.
    CArtValoreAccessor v;
    v.m_paramData = DateTime(2024, 12, 31);
    // sql builds the statement from a condition and a goods-in flag. False means goods out,
    // counting types 1 and 3 as in outerJoinValueSql.
    ASSERT_EQ(v.OpenRowset(m_session, CArtValoreAccessor::sql(QStringLiteral("Articoli.IDArticolo = %1").arg(penne), false)), S_OK)
        << v.lastError().toStdString();
    double out = 0;
    for (HRESULT hr = v.MoveFirst(); hr == S_OK; hr = v.MoveNext())
        out += v.m_Totale.value;
    // Penne's goods out are 1 + 4 in m1 plus 1 later, giving 6; the load of 50 is goods in.
    EXPECT_DOUBLE_EQ(out, 6);
    EXPECT_EQ(v.OpenRowset(m_session), E_INVALIDARG);   // no statement of its own
}

TEST_P(QueryRecordTest, DocumentCountsForTheNextNumber)
{
    const int p = party("Cliente");
    movement(1, DateTime(2024, 1, 1), p);
    movement(1, DateTime(2024, 12, 31, 23, 59, 59), p);
    movement(1, DateTime(2025, 1, 1), p);
    movement(0, DateTime(2024, 6, 1), p);
    CMovNumeroAccessor n;
    n.m_paramTipo = 1;
    n.m_paramFrom = DateTime(2024, 1, 1);
    n.m_paramTo = DateTime(2024, 12, 31, 23, 59, 59);
    ASSERT_EQ(n.OpenRowset(m_session), S_OK) << n.lastError().toStdString();
    ASSERT_EQ(n.MoveFirst(), S_OK);
    // Two type 1 movements fall within the bounds, both ends included. The one after the end and
    // the type 0 one are left out.
    EXPECT_EQ(n.m_Totale.value, 2);
    n.m_paramTipo = 2;   // COUNT over no row is 0
    ASSERT_EQ(n.OpenRowset(m_session), S_OK);
    ASSERT_EQ(n.MoveFirst(), S_OK);
    EXPECT_EQ(n.m_Totale.status, DBSTATUS_S_OK);
    EXPECT_EQ(n.m_Totale.value, 0);

    // Three orders in the period: two with CliFor 1 and one with CliFor 0.
    for (int customer : {1, 1, 0})
        exec("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('1', ?, ?, ?, 0)",
             {DateTime(2024, 4, 1), p, customer});
    for (bool fromCustomers : {true, false}) {
        COrdNumeroAccessor o;
        o.m_paramFrom = DateTime(2024, 1, 1);
        o.m_paramTo = DateTime(2024, 12, 31, 23, 59, 59);
        // The statement is built for the session's dialect and for one CliFor side, so the count
        // splits into 2 and 1.
        ASSERT_EQ(o.OpenRowset(m_session, COrdNumeroAccessor::sql(dialect(), fromCustomers)), S_OK) << o.lastError().toStdString();
        ASSERT_EQ(o.MoveFirst(), S_OK);
        EXPECT_EQ(o.m_Totale.value, fromCustomers ? 2 : 1);
    }
}

TEST_P(QueryRecordTest, TheLastMovementOfAnItemIsItsLatestDateNotItsLastRow)
{
    const int p = party("Cliente");
    const int a = item("Trapano");
    CArtLastMovAccessor r;
    r.m_paramIDArticolo = a;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
    ASSERT_EQ(r.MoveFirst(), S_OK);
    // With no movement the accessor still yields one row, and its LastMov is NULL.
    EXPECT_TRUE(r.m_LastMov.isNull());
    row(movement(1, DateTime(2024, 9, 1, 10, 0, 0), p), a, 1);
    row(movement(1, DateTime(2024, 3, 1), p), a, 1);   // entered later, dated earlier
    ASSERT_EQ(r.OpenRowset(m_session), S_OK);
    ASSERT_EQ(r.MoveFirst(), S_OK);
    // The result is the latest date, not the date of the row inserted last.
    EXPECT_EQ(r.m_LastMov.value, DateTime(2024, 9, 1, 10, 0, 0));
}

TEST_P(QueryRecordTest, ACallerStatementWithFewerColumnsFailsTheOpen)
{
    CRigheMovimentoAccessor rm;
    // The caller's statement returns one column where the accessor binds more. The open is refused
    // with DB_E_BADCOLUMNID and leaves the accessor closed.
    EXPECT_EQ(rm.OpenRowset(m_session, "SELECT IDSottoMovimento FROM SottoMovimenti WHERE IDMovimento = ?"), DB_E_BADCOLUMNID);
    EXPECT_FALSE(rm.isOpen());
}

TEST_P(QueryRecordTest, UnbilledSalesOfAPartyAreItsOwnTypeOneSalesInDateOrder)
{
    const int p = party("Cliente");
    const int other = party("Altro");
    const int late = movement(1, DateTime(2024, 2, 20), p, "2/2024");
    const int early = movement(1, DateTime(2024, 2, 3), p, "1/2024");
    movement(3, DateTime(2024, 2, 4), p);       // sale with a receipt
    movement(0, DateTime(2024, 2, 5), p);       // load
    movement(2, DateTime(2024, 2, 6), p);       // return
    movement(1, DateTime(2024, 2, 7), other);   // another customer
    movement(1, DateTime(2024, 3, 1), p);       // outside the period
    const int billed = movement(1, DateTime(2024, 2, 8), p);
    const int invoiced = movement(1, DateTime(2024, 2, 9), p);   // its paid flag cleared since
    // Every flag is cleared first, so only the billed movement carries one.
    exec("UPDATE Movimenti SET Contabilizzato = 0");
    exec("UPDATE Movimenti SET Contabilizzato = 1 WHERE IDMovimento = ?", {billed});
    // An invoice row pointing at this movement keeps it out of the result, even though its
    // Contabilizzato is 0.
    exec("INSERT INTO SottoFatture (IDFattura, Descrizione, IDMovimento) VALUES (0, 'Goods', ?)", {invoiced});

    CMovContabAccessor c;
    c.m_paramIDCliFor = p;
    c.m_paramContabilizzato = 0;
    c.m_paramFrom = DateTime(2024, 2, 1);
    c.m_paramTo = DateTime(2024, 2, 29, 23, 59, 59);
    ASSERT_EQ(c.OpenRowset(m_session), S_OK) << c.lastError().toStdString();
    std::vector<int> found;
    for (HRESULT hr = c.MoveFirst(); hr == S_OK; hr = c.MoveNext())
        found.push_back(c.m_IDMovimento.value);
    // Only the two type 1 sales of p inside the period, with neither a flag nor an invoice row,
    // remain. They come earliest first, although late was inserted before early.
    EXPECT_EQ(found, std::vector<int>({early, late}));
}

TEST_P(QueryRecordTest, BudgetRowsAndPeriodRecordsOfInvoicesAndJournal)
{
    const int p = party("Cliente");
    exec("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('1/2024', ?, ?, 0)", {DateTime(2024, 5, 2), p});
    const int withRows = scalar("SELECT MAX(IDFattura) FROM Fatture").toInt();
    exec("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('1/2024', ?, ?, 1)", {DateTime(2024, 5, 3), p});
    exec("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('9/2023', ?, ?, 0)", {DateTime(2023, 5, 3), p});
    // Only the first invoice gets a row; the Tipo 1 invoice has none.
    exec("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc) VALUES (?, 'a', ?, 0.2, 0.04, 0)",
         {withRows, Money::fromUnits(1000000)});

    CBilancioAccessor b;
    b.m_paramFrom = DateTime(2024, 1, 1);
    b.m_paramTo = DateTime(2024, 12, 31, 23, 59, 59);
    ASSERT_EQ(b.OpenRowset(m_session), S_OK) << b.lastError().toStdString();
    int lines = 0, nullLines = 0;
    for (HRESULT hr = b.MoveFirst(); hr == S_OK; hr = b.MoveNext()) {
        ++lines;
        if (b.m_Tipo.value == 1) {
            ++nullLines;   // the purchase without rows
            EXPECT_TRUE(b.m_Prezzo.isNull() && b.m_Iva.isNull() && b.m_Inps.isNull() && b.m_RitAcc.isNull());
        } else {
            EXPECT_EQ(b.m_Prezzo.value, Money::fromUnits(1000000));
            EXPECT_DOUBLE_EQ(b.m_Inps.value, 0.04);
            EXPECT_EQ(b.m_RitAcc.value, 0);
        }
    }
    // The invoice dated outside the period is left out, so two lines remain, and the one without
    // rows has every value NULL.
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(nullLines, 1);

    CFattureRangeAccessor f;
    f.m_dataFrom = DateTime(2024, 1, 1);
    f.m_dataTo = DateTime(2024, 12, 31, 23, 59, 59);
    ASSERT_EQ(f.OpenRowset(m_session), S_OK) << f.lastError().toStdString();
    ASSERT_EQ(f.MoveFirst(), S_OK);
    EXPECT_EQ(f.m_Tipo.value, 1);   // newest first
    // Insert is refused on the range accessor, which only reads.
    EXPECT_EQ(f.Insert(), DB_E_NOTSUPPORTED);
    ASSERT_EQ(f.MoveNext(), S_OK);
    EXPECT_EQ(f.m_IDFattura.value, withRows);
    EXPECT_EQ(f.MoveNext(), DB_S_ENDOFROWSET);

    exec("INSERT INTO PrimaNota (Data, IDMovimento, Importo, Iva, DarAve) VALUES (?, 0, ?, ?, 1)",
         {DateTime(2024, 7, 1), Money::fromUnits(50000), Money::fromUnits(11000)});
    // A second journal entry past the period end, which must not appear.
    exec("INSERT INTO PrimaNota (Data, IDMovimento, Importo, Iva, DarAve) VALUES (?, 0, 1, 0, 0)", {DateTime(2025, 1, 1)});
    CPrimaNotaRangeAccessor j;
    j.m_dataFrom = f.m_dataFrom;
    j.m_dataTo = f.m_dataTo;
    ASSERT_EQ(j.OpenRowset(m_session), S_OK) << j.lastError().toStdString();
    ASSERT_EQ(j.MoveFirst(), S_OK);
    EXPECT_EQ(j.m_Iva.value, Money::fromUnits(11000));
    EXPECT_EQ(j.m_DarAve.value, 1);
    EXPECT_EQ(j.MoveNext(), DB_S_ENDOFROWSET);
}

VORNA_INSTANTIATE_ENGINES(QueryRecordTest);

namespace {
// A group of the value statements: price, VAT and discount (NULL as empty).
using ValueKey = std::tuple<std::optional<qint64>, std::optional<double>, std::optional<double>>;
using ValueRows = std::map<ValueKey, double>;

// NULL columns become empty optionals, so NULL groups compare equal to each other and sort before
// any value.
ValueKey keyOf(const records::CY& price, const records::R8& iva, const records::R8& sconto)
{
    auto opt = [](const records::R8& c) { return c.isNull() ? std::nullopt : std::optional<double>(c.value); };
    return {price.isNull() ? std::nullopt : std::optional<qint64>(price.value.units()), opt(iva), opt(sconto)};
}

// The value statement as it was first written, with outer joins: slow on a
// large shop, but the reference for the figures.
QString outerJoinValueSql(const QString& condition, bool goodsIn)
{
    // Tipo 0 or 2 counts as goods in and 1 or 3 as goods out. A movement with a NULL Tipo matches
    // neither.
    return QStringLiteral(
               "SELECT Sum(SottoMovimenti.Qt) AS Totale, SottoMovimenti.Prezzo, SottoMovimenti.Iva, "
               "SottoMovimenti.Sconto FROM Articoli RIGHT JOIN (Movimenti LEFT JOIN SottoMovimenti ON "
               "Movimenti.IDMovimento = SottoMovimenti.IDMovimento) ON Articoli.IDArticolo = SottoMovimenti.IDArticolo "
               "WHERE Movimenti.Data <= ? AND %1 AND %2 GROUP BY SottoMovimenti.Prezzo, SottoMovimenti.Iva, "
               "SottoMovimenti.Sconto")
        .arg(condition, goodsIn ? QStringLiteral("(Movimenti.Tipo = 0 OR Movimenti.Tipo = 2)")
                                : QStringLiteral("(Movimenti.Tipo = 1 OR Movimenti.Tipo = 3)"));
}

// The groups with a quantity (callers leave out a NULL one).
ValueRows valueRows(const Session& s, const QString& sql, const DateTime& until)
{
    CArtValoreAccessor v;
    v.m_paramData = until;
    ValueRows out;
    EXPECT_EQ(v.OpenRowset(s, sql), S_OK) << v.lastError().toStdString();
    // Each group key must appear only once; a duplicate fails the emplace check.
    for (HRESULT hr = v.MoveFirst(); hr == S_OK; hr = v.MoveNext())
        if (!v.m_Totale.isNull())
            EXPECT_TRUE(out.emplace(keyOf(v.m_Prezzo, v.m_Iva, v.m_Sconto), v.m_Totale.value).second);
    return out;
}

void expectSameRows(const ValueRows& a, const ValueRows& b, const QString& what)
{
    // Both maps are ordered by key, so once the sizes match, walking them side by side pairs equal
    // keys.
    ASSERT_EQ(a.size(), b.size()) << what.toStdString();
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        EXPECT_TRUE(x->first == y->first) << what.toStdString();
        // The tolerance is 1e-9 of the value, with a floor of 1e-9 for values smaller than 1.
        EXPECT_NEAR(x->second, y->second, 1e-9 * std::max(1.0, std::abs(x->second))) << what.toStdString();
    }
}
}

TEST_P(QueryRecordTest, ValuesByInnerJoinAndForEveryItemAtOnceMatchTheOuterJoinForm)
{
    ShopOptions o;
    // A fixed seed gives the same generated shop on every run.
    o.seed = 122;
    o.items = 60;
    o.movementRows = 900;
    ShopGenerator g(m_session, o);
    ASSERT_TRUE(g.run()) << g.lastError().toStdString();
    // Rows of an item that was deleted, of a movement without a type, and
    // with no price or discount.
    exec("UPDATE SottoMovimenti SET IDArticolo = 99999 WHERE IDSottoMovimento % 29 = 0");
    // Every 31st row loses its price and every 3rd its discount, so NULL groups appear in both
    // columns.
    exec("UPDATE SottoMovimenti SET Prezzo = NULL WHERE IDSottoMovimento % 31 = 0");
    exec("UPDATE SottoMovimenti SET Sconto = NULL WHERE IDSottoMovimento % 3 = 0");
    // Every 37th movement loses its type, so its rows fall under neither goods in nor goods out.
    exec("UPDATE Movimenti SET Tipo = NULL WHERE IDMovimento % 37 = 0");

    auto keys = [&](const char* sql) {
        std::vector<int> out;
        Command c(m_session);
        // The bound 0 makes each key query return every positive key.
        EXPECT_TRUE(c.open(QString::fromLatin1(sql), {0}));
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            out.push_back(*c.intValue(1));
        return out;
    };
    const std::vector<int> items = keys("SELECT IDArticolo FROM Articoli WHERE IDArticolo > ?");
    // Every third item (the outer joins walk every movement each time).
    std::vector<QString> conditions;
    for (size_t i = 0; i < items.size(); i += 3)
        conditions.push_back(QStringLiteral("Articoli.IDArticolo = %1").arg(items[i]));
    for (int id : keys("SELECT IDCategoria FROM Categorie WHERE IDCategoria > ?"))
        conditions.push_back(QStringLiteral("Articoli.IDCategoria = %1").arg(id));
    for (int id : keys("SELECT IDReparto FROM Reparti WHERE IDReparto > ?"))
        conditions.push_back(QStringLiteral("Articoli.IDReparto = %1").arg(id));
    for (int id : keys("SELECT IDScaffale FROM Scaffali WHERE IDScaffale > ?"))
        conditions.push_back(QStringLiteral("Articoli.IDScaffale = %1").arg(id));

    // Two cut-off dates, so rows dated between them count only in the second pass.
    for (const DateTime& until : {DateTime(2026, 1, 31, 23, 59, 59), DateTime(2026, 12, 31, 23, 59, 59)}) {
        // Every item at once, both ways.
        std::map<int, std::pair<ValueRows, ValueRows>> byItem;
        CArtValoreArticoliAccessor all;
        all.m_paramData = until;
        ASSERT_EQ(all.OpenAll(m_session), S_OK) << all.lastError().toStdString();
        for (HRESULT hr = all.MoveFirst(); hr == S_OK; hr = all.MoveNext()) {
            // One statement gives each item both totals; they are split into goods in and goods
            // out, keyed like the reference.
            auto& [in, out] = byItem[all.m_IDArticolo.value];
            const ValueKey key = keyOf(all.m_Prezzo, all.m_Iva, all.m_Sconto);
            if (!all.m_TotaleIn.isNull())
                in[key] = all.m_TotaleIn.value;
            if (!all.m_TotaleOut.isNull())
                out[key] = all.m_TotaleOut.value;
        }
        for (bool goodsIn : {true, false}) {
            for (const QString& condition : conditions) {
                const QString what = condition + (goodsIn ? " in " : " out ") + until.toSqlText();
                // The outer-join form is the reference. The single-condition accessor must match
                // it, and so must the every-item read for item conditions.
                const ValueRows reference = valueRows(m_session, outerJoinValueSql(condition, goodsIn), until);
                expectSameRows(valueRows(m_session, CArtValoreAccessor::sql(condition, goodsIn), until), reference, what);
                if (condition.startsWith(QLatin1String("Articoli.IDArticolo"))) {
                    // The item key is the last word of the condition text.
                    const auto& both = byItem[condition.section(u' ', -1).toInt()];
                    expectSameRows(goodsIn ? both.first : both.second, reference, what + " (every item)");
                }
            }
        }
    }

    // Read in parts at once, or in one statement inside a transaction, the rows are the same.
    auto flat = [](std::vector<CArtValoreArticoliAccessor::Row> rows) {
        // Rows are flattened with -1 in place of NULL and then sorted, so the two reads compare
        // whatever their order.
        std::vector<std::tuple<int, double, double, qint64, double, double>> out;
        for (const auto& r : rows)
            out.emplace_back(r.idArticolo, r.totaleIn.value_or(-1), r.totaleOut.value_or(-1),
                             r.prezzo.isNull() ? -1 : r.prezzo.units(), r.iva.value_or(-1), r.sconto.value_or(-1));
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<CArtValoreArticoliAccessor::Row> parts, whole;
    ASSERT_TRUE(CArtValoreArticoliAccessor::ReadAll(m_session, DateTime(2026, 12, 31), &parts));
    {
        // Nothing is committed here; the guard only keeps the second read inside a transaction.
        TransactionGuard g(m_session);
        ASSERT_TRUE(CArtValoreArticoliAccessor::ReadAll(m_session, DateTime(2026, 12, 31), &whole));
    }
    EXPECT_FALSE(parts.empty());
    EXPECT_EQ(flat(parts), flat(whole));

    // Without the index the statement reads movements through, the same rows come.
    auto rows = [&] {
        CArtValoreArticoliAccessor all;
        all.m_paramData = DateTime(2026, 12, 31);
        EXPECT_EQ(all.OpenAll(m_session), S_OK) << all.lastError().toStdString();
        double sum = 0;
        for (HRESULT hr = all.MoveFirst(); hr == S_OK; hr = all.MoveNext())
            sum += all.m_TotaleIn.valueOr(0) * 3 + all.m_TotaleOut.valueOr(0);
        return sum;
    };
    const double with = rows();
    // Dropping the index changes only how the statement reads movements, so the weighted sum must
    // agree within 1e-6 relative.
    exec("DROP INDEX IX_Movimenti_IDMovimento_Data_Tipo");
    EXPECT_NEAR(rows(), with, 1e-6 * std::max(1.0, std::abs(with)));
}
