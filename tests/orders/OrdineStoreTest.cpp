/*
 * Checks the order store: the number proposal, head insert, update and read, SaveOrder with its
 * row list and item recomputation, DeleteOrders, stock information and the under-stock list, the
 * list and pane sums, OrdineEditor's row commands and currency changes, and behaviour while other
 * sessions hold or change the same records. The fixture adds `refuse`, which makes the database
 * reject a statement on a table, and `recompute`, an item updater that records each id it is given
 * before recomputing it. Most save tests open a TransactionGuard, change rows through OrdineEditor
 * or InsertRow/UpdateRow, then hand the head, the row ids and the items read before the edit to
 * SaveOrder, and read the tables directly afterwards. Tests on concurrency use Elsewhere to run a
 * store call on a second connection while this session holds its transaction.
 */
#include "ArticoliStore.h"
#include "CommitCutProxy.h"
#include "DocumentStore.h"
#include "OrdersFixture.h"
#include "OrdineEditor.h"
#include "OrdineStore.h"
#include "Strings.h"

using namespace ordini;

namespace {
class OrdineStoreTest : public OrdersTest {
protected:
    // Makes the database refuse a statement on a table, as a full disk or a
    // lost connection would: SQLite by a trigger, PostgreSQL by a trigger
    // function.
    // `when`, if given, limits the refusal to the records it holds for.
    void refuse(const char* table, const char* event, const QString& when = {})
    {
        // The trigger is named after the table, so a refusal on the same table has to be dropped
        // before it can be set again, as the currency test does at the end of each round.
        if (GetParam() == Engine::SQLite) {
            exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(QLatin1String(table), QLatin1String(event),
                          when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when));
        } else {
            // CREATE OR REPLACE lets several tables' triggers share one function; PostgreSQL wants
            // the WHEN condition in parentheses.
            exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
            exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 FOR EACH ROW %3 EXECUTE FUNCTION refuse()")
                     .arg(QLatin1String(table), QLatin1String(event),
                          when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
        }
    }
    static std::vector<int> ids(const std::vector<IdText>& list)
    {
        std::vector<int> out;
        for (const IdText& e : list)
            out.push_back(e.id);
        return out;
    }
    // The updater records ids in the order it receives them, so tests can check that each item was
    // recomputed once and in which order; it never reports a failure.
    ItemsUpdater recompute()
    {
        return [this](const std::vector<int>& ids) {
            for (int id : ids) {
                recomputed.push_back(id);
                UpdateArticoloTotals(m_session, id);
            }
            return true;
        };
    }
    std::vector<int> recomputed;
};
}

// Numbers count per year and per kind: the supplier orders of 2026 are 1 to 3 (the last on the
// year's last second), so 4/2026; the only customer order gives 2/2026; 9/2025 gives 10/2025; a
// year with none gives 1/2027.
TEST_P(OrdineStoreTest, NumbersCountTheWholeYearOfTheKindAndNeverRepeatAfterDeletes)
{
    const int s = party(QStringLiteral("Supplier")), c = party(QStringLiteral("Customer"), 1);
    order(false, s, QStringLiteral("1/2026"), "2026-01-01 00:00:00");
    const int second = order(false, s, QStringLiteral("2/2026"), "2026-06-01 10:00:00");
    order(false, s, QStringLiteral("3/2026"), "2026-12-31 23:59:59");   // the last second of the year counts
    order(false, s, QStringLiteral("9/2025"), "2025-12-31 23:59:59");
    order(false, s, QStringLiteral("5/2027"), "2027-01-01 00:00:00");
    order(true, c, QStringLiteral("1/2026"), "2026-05-05 12:00:00");
    const DateTime today(2026, 6, 1, 9, 0, 0);
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, false, today)), QStringLiteral("4/2026"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, true, today)), QStringLiteral("2/2026"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, false, DateTime(2025, 1, 1))), QStringLiteral("10/2025"));
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, true, DateTime(2027, 1, 1))), QStringLiteral("1/2027"));

    // Two orders are left of the year, but 3/2026 is still there.
    exec(QStringLiteral("DELETE FROM Ordini WHERE IDOrdine = ?"), {second});
    // A count of the year's orders plus one would give 3/2026, which exists; the proposal stays
    // 4/2026, as the highest number plus one would give.
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, false, today)), QStringLiteral("4/2026"));
}

// A 24-character number is cut to the column's 20 characters; an unset field such as DecNum or
// SimbVal is stored as NULL, while a DecVal of 0 is kept as 0.
TEST_P(OrdineStoreTest, HeadStoresEmptyValuesAsNullKeepsZeroDecimalsAndTheStoredProcessedFlag)
{
    OrderHead h;
    h.numero = QStringLiteral("123456789012345678901234");   // longer than the column
    h.data = DateTime(2026, 3, 4, 10, 30, 0);
    h.customer = true;
    h.currency.decVal = 0;
    h.currency.sepDecVal = QStringLiteral(",");
    h.currency.valCambio = 1.0;
    h.id = InsertHead(m_session, h);
    ASSERT_GT(h.id, 0);
    const auto col = [&](const char* name) {
        return scalar(QStringLiteral("SELECT %1 FROM Ordini WHERE IDOrdine = ?").arg(QLatin1String(name)), {h.id});
    };
    EXPECT_EQ(col("Numero").toString(), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(col("DecVal").toInt(), 0);
    EXPECT_FALSE(col("DecVal").isNull());
    EXPECT_TRUE(col("DecNum").isNull());
    EXPECT_TRUE(col("SimbVal").isNull());
    EXPECT_TRUE(col("IDCliFor").isNull());
    EXPECT_EQ(col("ValCambio").toDouble(), 1.0);
    EXPECT_EQ(col("SepDecVal").toString(), QStringLiteral(","));
    // A new head is stored unprocessed, and CliFor holds 1 for a customer order.
    EXPECT_EQ(col("Evaso").toInt(), 0);
    EXPECT_EQ(col("CliFor").toInt(), 1);

    // The flag is set outside UpdateHead; the read back shows UpdateHead leaves the stored value
    // alone.
    exec(QStringLiteral("UPDATE Ordini SET Evaso = 1 WHERE IDOrdine = ?"), {h.id});
    h.numero = QStringLiteral("7/2026");
    h.currency.decVal = -1;
    ASSERT_TRUE(UpdateHead(m_session, h));
    const std::optional<OrderHead> back = ReadOk(ReadHead(m_session, h.id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->numero, QStringLiteral("7/2026"));
    EXPECT_TRUE(back->evaso);
    EXPECT_EQ(back->currency.decVal, -1);
    EXPECT_EQ(back->data, h.data);
    // An id that exists nowhere makes UpdateHead fail and set `gone`, letting the caller tell a
    // deleted order apart from a failed write.
    h.id = 9999;
    bool gone = false;
    EXPECT_FALSE(UpdateHead(m_session, h, &gone));
    EXPECT_TRUE(gone);
}

// After the edit the rows are C 2 x 10 and A 5 x 10, both at 20 %: 70 net and 14 tax; ordinato
// becomes A 5, B 0, C 2.
TEST_P(OrdineStoreTest, SavingRecomputesTheItemsOfRowsAddedDeletedAndRepointed)
{
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A")), b = item(QStringLiteral("B")), c = item(QStringLiteral("C"));
    const int o = order(false, s);
    const int rowA = orderRow(o, a, 2);
    const int rowB = orderRow(o, b, 3);
    for (int id : {a, b, c})
        UpdateArticoloTotals(m_session, id);
    ASSERT_EQ(ordinato(a), 2);
    ASSERT_EQ(ordinato(b), 3);

    // The edit: B's row deleted, A's row pointed at C, a new row of A.
    TransactionGuard tx(m_session);
    ASSERT_TRUE(tx.ok());
    std::vector<int> righe = ReadOk(RowIdsOfOrder(m_session, o));
    // The items must be read before the edit, so that B, whose only row is deleted, is still
    // recomputed.
    const std::vector<int> before = ReadOk(ItemsOfOrder(m_session, o));
    OrdineEditor editor(m_session, {});
    // Any message shown by the editor fails the test.
    editor.showMessage = [](const QString&, MsgIcon) { ADD_FAILURE(); };
    ASSERT_TRUE(editor.loadRows(righe).ok());
    ASSERT_EQ(editor.deleteRow(rowB, &righe).outcome, RowOutcome::Done);
    RowInput in;
    in.idArticolo = c;
    in.idUM = unit(QStringLiteral("pcs"));
    in.qt = 2;
    in.prezzo = Money::fromInvariantString(QStringLiteral("10"));
    in.iva = 0.2;
    ASSERT_EQ(editor.saveRow(rowA, in).outcome, RowOutcome::Done);
    in.idArticolo = a;
    in.qt = 5;
    ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);

    OrderHead head = *ReadOk(ReadHead(m_session, o));
    // SaveOrder ends the transaction itself, as the next check shows.
    const SaveResult saved = SaveOrder(tx, m_session, head, righe, before, recompute());
    ASSERT_TRUE(saved.saved) << saved.notice.text.toStdString();
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(saved.sums.price, Money::fromInvariantString(QStringLiteral("70")));
    EXPECT_EQ(saved.sums.tax, Money::fromInvariantString(QStringLiteral("14")));
    EXPECT_EQ(ordinato(a), 5);
    EXPECT_EQ(ordinato(b), 0);
    EXPECT_EQ(ordinato(c), 2);
    std::sort(recomputed.begin(), recomputed.end());
    // The recomputed items are the union of those before and after the save, each called once.
    EXPECT_EQ(recomputed, (std::vector<int>{a, b, c}));   // each once
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = 0")), 0);
}

TEST_P(OrdineStoreTest, AFailedSaveAbortsAndSaysSo)
{
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A"));
    TransactionGuard tx(m_session);
    std::vector<int> righe;
    OrdineEditor editor(m_session, {});
    RowInput in;
    in.idArticolo = a;
    in.idUM = unit(QStringLiteral("pcs"));
    in.qt = 1;
    ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);
    // Only the head insert is refused; the editor's row is already stored with IDOrdine 0.
    refuse("Ordini", "INSERT");
    OrderHead head;
    head.idCliFor = s;
    head.numero = QStringLiteral("1/2026");
    const SaveResult saved = SaveOrder(tx, m_session, head, righe, {}, recompute());
    EXPECT_FALSE(saved.saved);
    EXPECT_EQ(saved.notice.text, LoadString(IDS_ORD_FAILED_SAVE));
    EXPECT_FALSE(m_session.isTransactionActive());
    // The pending row is gone too and the updater was never called, so a failed save changes no
    // item totals.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);
    EXPECT_TRUE(recomputed.empty());
}

TEST_P(OrdineStoreTest, ARowTheLinkDoesNotReachFailsTheSave)
{
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A"));
    TransactionGuard tx(m_session);
    std::vector<int> righe;
    OrdineEditor editor(m_session, {});
    RowInput in;
    in.idArticolo = a;
    in.idUM = unit(QStringLiteral("pcs"));
    in.qt = 1;
    ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);
    ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);
    // The database passes over the second row's update without an error.
    if (GetParam() == Engine::SQLite) {
        exec(QStringLiteral("CREATE TRIGGER skip_row BEFORE UPDATE ON SottoOrdini WHEN OLD.IDSottoOrdine = %1 "
                            "BEGIN SELECT RAISE(IGNORE); END").arg(righe[1]));
    } else {
        exec(QStringLiteral("CREATE OR REPLACE FUNCTION skip_row() RETURNS trigger AS $$ BEGIN RETURN NULL; END $$ "
                            "LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER skip_row BEFORE UPDATE ON SottoOrdini FOR EACH ROW "
                            "WHEN (OLD.IDSottoOrdine = %1) EXECUTE FUNCTION skip_row()").arg(righe[1]));
    }
    OrderHead head;
    head.idCliFor = s;
    head.numero = QStringLiteral("1/2026");
    const SaveResult saved = SaveOrder(tx, m_session, head, righe, {}, recompute());
    EXPECT_FALSE(saved.saved);
    EXPECT_EQ(saved.notice.text, LoadString(IDS_ORD_FAILED_SAVE));
    EXPECT_FALSE(m_session.isTransactionActive());
    // The head inserted earlier in the same save was undone as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 0);
}

TEST_P(OrdineStoreTest, DeletingOrdersIsOneTransactionThatRecomputesTheirItems)
{
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const int o1 = order(false, s), o2 = order(false, s, QStringLiteral("2/2026"));
    // Order 1 has 2 + 1 of A and order 2 has 4 of B, so ordinato(a) is 3 until both are deleted.
    orderRow(o1, a, 2);
    orderRow(o1, a, 1);
    orderRow(o2, b, 4);
    for (int id : {a, b})
        UpdateArticoloTotals(m_session, id);

    // A refusal on the second order keeps the first one too.
    if (GetParam() == Engine::SQLite)
        exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Ordini WHEN OLD.IDOrdine = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(o2));
    else {
        exec(QStringLiteral("CREATE FUNCTION keep() RETURNS trigger AS $$ BEGIN IF OLD.IDOrdine = %1 THEN "
                            "RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql").arg(o2));
        exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Ordini FOR EACH ROW EXECUTE FUNCTION keep()"));
    }
    DeleteResult r = DeleteOrders(m_session, {o1, o2}, recompute());
    EXPECT_TRUE(r.deleted.empty());
    EXPECT_EQ(r.notice.text, LoadString(IDS_ORD_DELETE_FAILED));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 3);
    EXPECT_EQ(ordinato(a), 3);
    EXPECT_FALSE(m_session.isTransactionActive());

    // PostgreSQL names the table in DROP TRIGGER, SQLite does not.
    exec(GetParam() == Engine::SQLite ? QStringLiteral("DROP TRIGGER keep") : QStringLiteral("DROP TRIGGER keep ON Ordini"));
    // Their items unread (another program's lock past the wait): nothing is
    // deleted, rather than orders gone with their items' totals left behind.
    RefuseStatementsForTest(
        [](const QString& sql) { return sql.startsWith(QLatin1String("SELECT IDArticolo FROM SottoOrdini WHERE IDOrdine")); },
        DbFailure::Busy);
    // The item read fails before anything is deleted, so no order is removed with its item totals
    // left stale.
    r = DeleteOrders(m_session, {o1, o2}, recompute());
    RefuseStatementsForTest(nullptr);
    EXPECT_TRUE(r.deleted.empty());
    EXPECT_EQ(r.notice.text, LoadString(IDS_DATABASE_BUSY));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 2);
    EXPECT_EQ(ordinato(a), 3);
    EXPECT_FALSE(m_session.isTransactionActive());

    recomputed.clear();
    r = DeleteOrders(m_session, {o1, o2}, recompute());
    EXPECT_EQ(r.deleted, (std::vector<int>{o1, o2}));
    // Both items are recomputed, once each and in the order of their orders.
    EXPECT_EQ(recomputed, (std::vector<int>{a, b}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);
    EXPECT_EQ(ordinato(a), 0);
    EXPECT_EQ(ordinato(b), 0);
}

// The current stock is 13, i.e. 10 at the start plus 5 and 2 loaded, less 3 sold and 2 on a
// receipt, plus 1 for the kind-2 movement.
TEST_P(OrdineStoreTest, StockInformationIsComputedAfreshFromMovementsAndOpenOrders)
{
    const int s1 = party(QStringLiteral("First Supplies")), s2 = party(QStringLiteral("Second Supplies"));
    const int c = party(QStringLiteral("Customer"), 1);
    Item it;
    it.descrizione = QStringLiteral("Bolt");
    it.giacInit = 10;
    it.scortaMin = 4;
    const int a = item(it);
    movement(0, a, 5, QStringLiteral("4"), s1, "2026-01-10 09:00:00");
    movement(0, a, 2, QStringLiteral("3"), s2, "2026-02-01 09:00:00");
    movement(1, a, 3, QStringLiteral("9"), c);
    movement(3, a, 2, QStringLiteral("9"));
    movement(2, a, 1, QStringLiteral("9"), c);
    orderRow(order(true, c), a, 4);                                       // open orders of both kinds count
    orderRow(order(false, s1, QStringLiteral("2/2026")), a, 6);
    orderRow(order(false, s1, QStringLiteral("3/2026"), "2026-03-04 10:00:00", 1), a, 100);   // processed
    // Processed rows (100) and rows being composed (7) are left out, so the quantity in order is 4
    // + 6 = 10.
    orderRow(0, a, 7);                                                    // being composed

    DocumentCurrency doc;
    doc.valCambio = 2;
    // The best price is the stored 3 shown at the document rate of 2, hence 6.00; the last
    // supplier is the one with the latest load date.
    const QStringList lines = StockInfoLines(ReadOk(ReadStockInfo(m_session, a)), doc);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Current stock: pcs 13.00"),
                                  QStringLiteral("Minimum quantity in stock: pcs 4.00"),
                                  QStringLiteral("Quantity in order: pcs 10.00"),
                                  QStringLiteral("Last Supplier: Second Supplies date Sunday, February 01, 2026"),
                                  QStringLiteral("Best Supplier: Second Supplies with price $ 6.00")}));

    // Never loaded: no supplier and nothing after the dash.
    const int b = item(QStringLiteral("Nut"));
    // An item with no loads has no supplier to name, so both lines end with a dash.
    const QStringList none = StockInfoLines(ReadOk(ReadStockInfo(m_session, b)), {});
    EXPECT_EQ(none[3], QStringLiteral("Last Supplier: -"));
    EXPECT_EQ(none[4], QStringLiteral("Best Supplier: -"));

    // Movements that cannot be read: the figures are unknown, never 0.
    exec(QStringLiteral("ALTER TABLE SottoMovimenti RENAME TO SottoMovimentiAway"));
    EXPECT_TRUE(ReadStockInfo(m_session, a).failed());
}

// Open orders to suppliers are stock coming in, open orders from customers
// stock going out. Before, every open order was taken from the stock: an item
// already reordered from a supplier was listed to be ordered again.
TEST_P(OrdineStoreTest, UnderStockCountsSupplierOrdersAsComingInAndCustomerOrdersAsGoingOut)
{
    // The cases follow stock = start + loads - sales - receipts + supplier orders - customer
    // orders, listed when at or below the minimum, or at or below zero when there is none: P05
    // gives 5 + 8 - 3 = 10, listed; P06 gives 11, not.
    const int s = party(QStringLiteral("Supplier")), c = party(QStringLiteral("Customer"), 1);
    const int fromSupplier = order(false, s), fromCustomer = order(true, c);
    const int supplierDone = order(false, s, QStringLiteral("2/2026"), "2026-03-04 10:00:00", 1);
    const int customerDone = order(true, c, QStringLiteral("2/2026"), "2026-03-04 10:00:00", 1);
    struct Case {
        const char* name;
        double giacInit, scortaMin;
        double loads, sales, receipts;
        double supplierOrders, customerOrders, supplierProcessed, customerProcessed, composing;
        bool listed;
    };
    const Case cases[] = {
        {"P01 at its minimum", 10, 10, 5, 3, 2, 0, 0, 0, 0, 0, true},
        {"P02 one above", 10, 9, 5, 3, 2, 0, 0, 0, 0, 0, false},
        {"P03 5 of 10, 20 ordered from a supplier", 5, 10, 0, 0, 0, 20, 0, 0, 0, 0, false},
        {"P04 5 of 10, 20 ordered by a customer", 5, 10, 0, 0, 0, 0, 20, 0, 0, 0, true},
        {"P05 5 of 10, 8 coming and 3 going", 5, 10, 0, 0, 0, 8, 3, 0, 0, 0, true},
        {"P06 5 of 10, 9 coming and 3 going", 5, 10, 0, 0, 0, 9, 3, 0, 0, 0, false},
        {"P07 no minimum, all ordered by customers", 5, -1, 0, 0, 0, 0, 5, 0, 0, 0, true},
        {"P08 no minimum, one left", 5, -1, 0, 0, 0, 0, 4, 0, 0, 0, false},
        {"P09 nothing at all", -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, true},
        {"P10 processed and composed rows bring nothing in", 5, 10, 0, 0, 0, 0, 0, 20, 0, 20, true},
        {"P11 processed and composed rows take nothing out", 3, -1, 0, 0, 0, 0, 0, 0, 3, 3, false},
        {"P12 fractions that give zero", 0.3, -1, 0.1, 0.2, 0.2, 0, 0, 0, 0, 0, true},
    };
    std::vector<int> expected;
    for (const Case& k : cases) {
        Item i;
        i.descrizione = QString::fromUtf8(k.name);
        i.giacInit = k.giacInit;
        i.scortaMin = k.scortaMin;
        const int id = item(i);
        // A case's quantity of 0 makes no movement or order row, so items with nothing of a kind
        // have no record of it.
        if (k.loads > 0)
            movement(0, id, k.loads, QStringLiteral("1"), s);
        if (k.sales > 0)
            movement(1, id, k.sales);
        if (k.receipts > 0)
            movement(3, id, k.receipts);
        // IDOrdine 0 stands for rows still being composed.
        for (const auto& [idOrdine, qt] : {std::pair{fromSupplier, k.supplierOrders}, {fromCustomer, k.customerOrders},
                                           {supplierDone, k.supplierProcessed}, {customerDone, k.customerProcessed},
                                           {0, k.composing}})
            if (qt > 0)
                orderRow(idOrdine, id, qt);
        if (k.listed)
            expected.push_back(id);
    }
    // The comparison also requires the listed items to come back in the order they were created.
    EXPECT_EQ(ids(ReadOk(UnderStockProducts(m_session))), expected);
}

TEST_P(OrdineStoreTest, TheListSumsRowsAsStoredAndThePaneShowsNullsAsZero)
{
    const int s = party(QStringLiteral("Supplier"));
    const int gone = party(QStringLiteral("Gone"), 1);
    const int a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const int older = order(false, s, QStringLiteral("1/2026"), "2026-01-02 10:00:00");
    // The older order's sums are 2 x 10 with no tax, nothing for the row with no price, nothing
    // for the row whose Qt is set to NULL, and 2.50 with 0.25 tax: 22.5 net, 0.25 tax, 22.75
    // total.
    orderRow(older, a, 2, QStringLiteral("10"), -1);   // no rate: no tax
    orderRow(older, a, 5, QString(), 0.2);             // no price: nothing
    orderRow(older, a, 0, QStringLiteral("5"), 0.2);
    exec(QStringLiteral("UPDATE SottoOrdini SET Qt = NULL WHERE Qt = 0"));
    orderRow(older, b, 1, QStringLiteral("2.50"), 0.1);
    // The newer order has no rows, a NULL Evaso and a deleted party; it is read as open, with an
    // empty party and zero sums.
    const int newer = order(true, gone, QStringLiteral("1/2026"), "2026-05-02 10:00:00");
    exec(QStringLiteral("UPDATE Ordini SET Evaso = NULL WHERE IDOrdine = ?"), {newer});
    exec(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {gone});

    const std::vector<ListRow> rows = ReadOk(LoadList(m_session));
    ASSERT_EQ(rows.size(), 2u);
    // The later order comes first in the list.
    EXPECT_EQ(rows[0].id, newer);
    EXPECT_EQ(rows[0].party, QString());
    EXPECT_FALSE(rows[0].evaso);
    EXPECT_TRUE(rows[0].customer);
    EXPECT_EQ(rows[0].dateText, QStringLiteral("Saturday, May 02, 2026"));
    EXPECT_EQ(rows[0].sums.total(), Money());
    EXPECT_EQ(rows[1].party, QStringLiteral("Supplier"));
    EXPECT_EQ(rows[1].sums.price, Money::fromInvariantString(QStringLiteral("22.5")));
    EXPECT_EQ(rows[1].sums.tax, Money::fromInvariantString(QStringLiteral("0.25")));
    EXPECT_EQ(rows[1].sums.total(), Money::fromInvariantString(QStringLiteral("22.75")));
    EXPECT_EQ(ReadOk(ReadListRow(m_session, older))->sums.total(), rows[1].sums.total());
    // A line whose rows cannot be read is unread, never one of sums of nothing.
    RefuseStatementsForTest([](const QString& sql) { return sql.startsWith(QLatin1String("SELECT Prezzo, Qt, Iva")); },
                            DbFailure::Busy);
    const Fetched<std::optional<ListRow>> unread = ReadListRow(m_session, older);
    RefuseStatementsForTest(nullptr);
    EXPECT_TRUE(unread.failed());

    // The pane: NULL quantities and prices as 0; rows of a deleted item left out.
    exec(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {b});
    const std::vector<PaneRow> pane = ReadOk(PaneRows(m_session, older));
    // The B row is gone with its item, leaving the three A rows; the row without a price shows
    // zero, the NULL quantity shows 0, and the row with rate -1 shows an iva of 0.
    ASSERT_EQ(pane.size(), 3u);
    EXPECT_EQ(pane[1].prezzo, Money());
    EXPECT_EQ(pane[1].qt, 5);
    EXPECT_EQ(pane[2].qt, 0);
    EXPECT_EQ(pane[0].iva, 0);
}

// A missing or zero quantity is refused with a message unless the reader flag is set, in which
// case 1 is stored and flagged; a quantity of -3 is stored as 3.
TEST_P(OrdineStoreTest, RowCommandsRefuseMissingQuantitiesAndKeepTheCallersList)
{
    const int a = item(QStringLiteral("A"));
    std::vector<QString> said;
    std::vector<int> righe;
    OrdineEditor editor(m_session, {});
    editor.showMessage = [&](const QString& t, MsgIcon) { said.push_back(t); };
    RowInput in;
    in.idArticolo = a;
    in.idUM = unit(QStringLiteral("pcs"));
    struct Case {
        std::optional<double> qt;
        bool reader;
        RowOutcome outcome;
        double stored;
        const char* message;
    };
    const Case cases[] = {
        {std::nullopt, false, RowOutcome::Refused, 0, "You must enter the amount!"},
        {0.0, false, RowOutcome::Refused, 0, "You must enter the amount up to zero!"},
        {std::nullopt, true, RowOutcome::Done, 1, nullptr},
        {0.0, true, RowOutcome::Done, 1, nullptr},
        {-3.0, false, RowOutcome::Done, 3, nullptr},
    };
    for (const Case& k : cases) {
        said.clear();
        in.qt = k.qt;
        const RowResult r = editor.insertRow(in, k.reader, &righe);
        EXPECT_EQ(r.outcome, k.outcome);
        if (k.message) {
            EXPECT_EQ(said, std::vector<QString>{QString::fromUtf8(k.message)});
        }
        if (r.outcome == RowOutcome::Done) {
            EXPECT_EQ(righe.back(), r.id);
            // Each accepted row is appended to the caller's list and stored with the expected
            // quantity.
            EXPECT_EQ(scalar(QStringLiteral("SELECT Qt FROM SottoOrdini WHERE IDSottoOrdine = ?"), {r.id}).toDouble(),
                      k.stored);
            EXPECT_EQ(r.quantityTakenAsOne, k.reader);
        }
    }
    EXPECT_EQ(righe.size(), 3u);
    // Empty notes and a missing price are stored as NULL; the row waits with IDOrdine 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE Notes IS NULL AND Prezzo IS NULL "
                                   "AND IDOrdine = 0")), 3);

    // The 250th row goes in, the 251st is refused.
    in.qt = 1;
    // The list holds 3 rows here, so 247 more bring it to the limit of 250.
    while (righe.size() < 250)
        ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);
    said.clear();
    EXPECT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Refused);
    EXPECT_EQ(said, std::vector<QString>{QStringLiteral("Maximum number of rows allowed for stock movement 250!")});
    EXPECT_EQ(righe.size(), 250u);

    // A delete takes the key's first occurrence out of the list.
    const int first = righe.front();
    ASSERT_EQ(editor.deleteRow(first, &righe).outcome, RowOutcome::Done);
    EXPECT_EQ(righe.size(), 249u);
    EXPECT_EQ(editor.row(first), nullptr);
}

// A row of 3 at 10 is stored at rate 1, so the prices below show how each change treats the stored
// value.
TEST_P(OrdineStoreTest, ACurrencyChangeKeepsTheShownPricesOrFollowsTheNewRate)
{
    const int a = item(QStringLiteral("A"));
    std::vector<int> righe;
    OrdineEditor editor(m_session, {});
    RowInput in;
    in.idArticolo = a;
    in.idUM = unit(QStringLiteral("pcs"));
    in.qt = 3;
    in.prezzo = Money::fromInvariantString(QStringLiteral("10"));
    const int id = editor.insertRow(in, false, &righe).id;
    const auto stored = [&] {
        return money(QStringLiteral("SELECT Prezzo FROM SottoOrdini WHERE IDSottoOrdine = ?"), {id});
    };

    DocumentCurrency two;
    two.valCambio = 2;
    // Keeping the shown prices at rate 2 stores 10 / 2 = 5, which still shows as 10.00.
    EXPECT_EQ(editor.changeCurrency(two, false), docstore::Restate::Done);
    EXPECT_EQ(stored(), Money::fromInvariantString(QStringLiteral("5")));
    EXPECT_EQ(GridTexts(*editor.row(id), editor.currency())[2], QStringLiteral("$ 10.00"));   // shown as before

    DocumentCurrency four = two;
    four.valCambio = 4;
    // Following the new rate keeps 5 stored, so the price shows 5 x 4 = 20 and the row's amount is
    // 3 x 20 = 60.
    EXPECT_EQ(editor.changeCurrency(four, true), docstore::Restate::Done);
    EXPECT_EQ(stored(), Money::fromInvariantString(QStringLiteral("5")));
    EXPECT_EQ(GridTexts(*editor.row(id), editor.currency())[3], QStringLiteral("$ 60.00"));
    EXPECT_EQ(editor.totals().total, Money::fromInvariantString(QStringLiteral("60")));
}

TEST_P(OrdineStoreTest, ACurrencyChangeRestatesEveryPriceOrNone)
{
    const int a = item(QStringLiteral("A"));
    // A row the database refuses to rewrite, after one it rewrites; within
    // the editor's transaction and without one.
    for (const bool inTransaction : {true, false}) {
        // Both rows are pending (IDOrdine 0), priced 10 and 20; only the second is refused when it
        // is rewritten.
        std::vector<int> righe = {orderRow(0, a, 1, QStringLiteral("10")), orderRow(0, a, 1, QStringLiteral("20"))};
        refuse("SottoOrdini", "UPDATE", QStringLiteral("NEW.IDSottoOrdine = %1").arg(righe[1]));
        if (inTransaction) {
            ASSERT_TRUE(m_session.startTransaction());
        }
        OrdineEditor editor(m_session, {});
        ASSERT_TRUE(editor.loadRows(righe).ok());
        DocumentCurrency two;
        two.valCambio = 2;
        // A refusal on one row undoes the change of every row: the editor keeps rate 1, the first
        // row keeps 10 in memory and in the database.
        EXPECT_EQ(editor.changeCurrency(two, false), docstore::Restate::Failed) << inTransaction;
        EXPECT_DOUBLE_EQ(editor.currency().valCambio, 1.0);
        EXPECT_EQ(editor.row(righe[0])->prezzo, Money::fromInvariantString(QStringLiteral("10")));
        // Nothing stored at the new rate, and the transaction still works.
        EXPECT_EQ(money(QStringLiteral("SELECT Prezzo FROM SottoOrdini WHERE IDSottoOrdine = ?"), {righe[0]}),
                  Money::fromInvariantString(QStringLiteral("10"))) << inTransaction;
        if (inTransaction) {
            // Inside a transaction the failed restatement must not spoil it, so the commit has to
            // succeed.
            EXPECT_TRUE(m_session.commit());
        }
        exec(QStringLiteral("DROP TRIGGER refuse_SottoOrdini") +
             (GetParam() == Engine::SQLite ? QString() : QStringLiteral(" ON SottoOrdini")));
    }
}

// A's editor of an order has added a row of item B and its save is held
// before its commit when another user deletes the order: the head is the
// editor's since it opened, so the delete is told at once that another user
// is working on the order (SQLite: busy), and A's save is then stored whole.
// Before, the delete took the head and deadlocked with, or waited for, the
// editor.
TEST_P(OrdineStoreTest, ADeleteOfAnOrderOpenInAnEditorIsRefusedAtOnce)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const int o = order(false, s);
    orderRow(o, a, 2);
    UpdateArticoloTotals(m_session, a);

    // The transaction is started here, so SaveOrder below does not commit; this test commits it at
    // the end.
    ASSERT_TRUE(m_session.startTransaction());
    TransactionGuard tx(m_session);   // the held session's own transaction: not committed here
    // The editor's lock on the head makes the delete on another connection fail at once instead of
    // waiting.
    ASSERT_EQ(LockForEditor(m_session, o), docstore::RowLock::Taken);
    std::vector<int> righe = ReadOk(RowIdsOfOrder(m_session, o));
    OrdRow added;
    added.idArticolo = b;
    added.idUM = unit(QStringLiteral("pcs"));
    added.qt = 4;
    righe.push_back(InsertRow(m_session, added));
    // A row rewritten too: its lock is taken before the save's.
    OrdRow first = *ReadOk(ReadRow(m_session, righe.front()));
    first.qt = 5;
    ASSERT_TRUE(UpdateRow(m_session, first));
    OrderHead head = *ReadOk(ReadHead(m_session, o));
    // The save is stored but not committed, and the head and rows stay held by this session.
    ASSERT_TRUE(SaveOrder(tx, m_session, head, righe, ReadOk(ItemsOfOrder(m_session, o)), recompute()).saved);
    const auto del = [this, o] {
        return Elsewhere(m_db->connectionString(), [o](Session& other) {
                   return DeleteOrders(other, {o}, [other](const std::vector<int>& ids) { return itemtotals::Update(other, ids); });
               }).get();
    };
    const DeleteResult d = del();
    EXPECT_TRUE(d.deleted.empty());
    // The delete reports the order in use on the server and the database busy on SQLite, and
    // deletes nothing.
    EXPECT_EQ(d.notice.text, server ? LoadString(IDS_ORD_IN_USE) : LoadString(IDS_DATABASE_BUSY));
    ASSERT_TRUE(m_session.commit());
    // After the commit, A has the rewritten 5 and B the added 4.
    EXPECT_EQ(ordinato(a), 5);
    EXPECT_EQ(ordinato(b), 4);
    // Once the editor has closed, the delete takes every row and recomputes both items.
    const DeleteResult later = del();
    EXPECT_EQ(later.deleted, std::vector<int>{o});
    // The later delete reaches both items, including B from the row added by the editor.
    EXPECT_EQ(later.items, (std::vector<int>{a, b}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini r WHERE NOT EXISTS "
                                   "(SELECT 1 FROM Ordini o WHERE o.IDOrdine = r.IDOrdine)")),
              0);
    EXPECT_EQ(ordinato(a), 0);
    EXPECT_EQ(ordinato(b), 0);
}

// Another user deletes an item while an order editor holds a row of it not
// yet saved: the row holds the item, so the delete is told at once that
// another user's document uses it (SQLite: busy), and the saved order names
// an item that exists. Before, the item went under the row.
TEST_P(OrdineStoreTest, AnItemIsNotDeletedUnderAnOrderEditorsUnsavedRow)
{
    // Each round holds a row that points at a new item Z, either by moving the stored row or by
    // inserting a new one, and tries to delete Z from another connection.
    const bool server = GetParam() == Engine::PostgreSQL;
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const int o = order(false, s);
    const int stored = orderRow(o, a, 2);
    const auto deleteElsewhere = [this](int item) {
        return Elsewhere(m_db->connectionString(), [item](Session& other) { return artlist::DeleteItems(other, {item}); }).get();
    };
    // The server refuses with the item in use elsewhere; SQLite only fails the write.
    const artlist::DeleteBlock refused = server ? artlist::DeleteBlock::InUseElsewhere : artlist::DeleteBlock::WriteFailed;
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "a stored row moved to the item" : "a new row of the item");
        const int z = item(moved ? QStringLiteral("Z2") : QStringLiteral("Z"));
        ASSERT_TRUE(m_session.startTransaction());
        TransactionGuard tx(m_session);
        ASSERT_EQ(LockForEditor(m_session, o), docstore::RowLock::Taken);
        std::vector<int> righe = ReadOk(RowIdsOfOrder(m_session, o));
        OrdRow r = *ReadOk(ReadRow(m_session, stored));
        r.idArticolo = z;
        if (moved) {
            ASSERT_TRUE(UpdateRow(m_session, r));
        } else {
            // Clearing the id makes InsertRow store a copy of the row as a new one.
            r.id = 0;
            righe.push_back(InsertRow(m_session, r));
            ASSERT_GT(righe.back(), 0);
        }
        EXPECT_EQ(deleteElsewhere(z), refused);
        OrderHead head = *ReadOk(ReadHead(m_session, o));
        ASSERT_TRUE(SaveOrder(tx, m_session, head, righe, ReadOk(ItemsOfOrder(m_session, o)), recompute()).saved);
        ASSERT_TRUE(m_session.commit());
        // The saved order names only items that exist, and Z is on order for the row's 2 units.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini r WHERE NOT EXISTS "
                                       "(SELECT 1 FROM Articoli a WHERE a.IDArticolo = r.IDArticolo)")),
                  0);
        EXPECT_EQ(ordinato(z), 2);
    }
    // A row not yet saved that is given up leaves the item free.
    ASSERT_TRUE(m_session.startTransaction());
    OrdRow r;
    r.idArticolo = b;
    r.qt = 1;
    ASSERT_GT(InsertRow(m_session, r), 0);
    EXPECT_EQ(deleteElsewhere(b), refused);
    m_session.abort();
    EXPECT_EQ(deleteElsewhere(b), artlist::DeleteBlock::None);
}

// Two users save new supplier orders proposed the same number, A held before
// its commit: on the server B waits for A and is given the next number; on
// SQLite B is told busy.
TEST_P(OrdineStoreTest, ANumberTakenMeanwhileGivesTheNewOrderTheNextOne)
{
    const int supplier = party(QStringLiteral("Supplier"));
    const QString year = QString::number(QDate::currentDate().year());
    // Each user proposes the next supplier number of today and saves an order without rows.
    const auto saveNew = [supplier](Session& s) {
        TransactionGuard tx(s);   // owned by the other user, not by the held one
        OrderHead head;
        head.idCliFor = supplier;
        head.proposedNumero = head.numero = ReadOk(ProposeNumber(s, false, DateTime::currentDateTime()));
        const SaveResult r = SaveOrder(tx, s, head, {}, {}, {});
        return std::make_tuple(r.saved, r.renumbered, head.numero, r.notice.text);
    };
    // This session's transaction stays open after its save, so the other user's save meets the
    // number it has taken.
    ASSERT_TRUE(m_session.startTransaction());
    EXPECT_EQ(saveNew(m_session), std::make_tuple(true, false, QStringLiteral("1/") + year, QString()));
    auto other = Elsewhere(m_db->connectionString(), saveNew);
    // CommitWhile commits this session while the other save waits, then yields that save's result.
    const auto theirs = CommitWhile(m_session, other);
    if (GetParam() == Engine::PostgreSQL)
        EXPECT_EQ(theirs, std::make_tuple(true, true, QStringLiteral("2/") + year, QString()));
    else
        EXPECT_EQ(std::get<3>(theirs), LoadString(IDS_DATABASE_BUSY));
    // However the second save ended, 1/year is stored only once.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini WHERE Numero = ?"), {QStringLiteral("1/") + year}), 1);
}

VORNA_INSTANTIATE_ENGINES(OrdineStoreTest);

// A new order whose COMMIT loses the connection, cut by a relay between the
// program and the server: the notice says what the server did with it, read
// on a new connection.
class OrdineCommitCutTest : public OrdineStoreTest {};

TEST_P(OrdineCommitCutTest, AnOrderWhoseCommitLosesTheConnectionIsToldAsTheServerDecidedIt)
{
    // The proxy relays to the test server's port; the session is reopened through it, so the proxy
    // can cut the connection at the COMMIT.
    CommitCutProxy proxy(testpg::port());
    ASSERT_TRUE(proxy.ok());
    DataSource ds;
    Session s;
    ASSERT_TRUE(proxy.reopen(ds, s, m_db->connectionString())) << ds.lastError().toStdString();
    const int supplier = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("A"));
    int orders = 0;
    // Each case arms the proxy with one way of cutting the connection, and checks the notice and
    // what the server stored.
    for (const CommitCutProxy::Case& k : CommitCutProxy::cases()) {
        SCOPED_TRACE(k.name);
        TransactionGuard tx(s);
        std::vector<int> righe;
        OrdineEditor editor(s, {});
        RowInput in;
        in.idArticolo = a;
        in.idUM = unit(QStringLiteral("pcs"));
        in.qt = 1;
        ASSERT_EQ(editor.insertRow(in, false, &righe).outcome, RowOutcome::Done);
        OrderHead head;
        head.idCliFor = supplier;
        head.proposedNumero = head.numero = ReadOk(ProposeNumber(s, false, DateTime::currentDateTime()));
        proxy.arm(k);
        const SaveResult saved = SaveOrder(tx, s, head, righe, {}, {});
        proxy.refuseNew(false);
        // Only a commit the server confirms counts as saved; the notice text is the one the case
        // expects.
        EXPECT_EQ(saved.saved, k.told == DbFailure::None);
        EXPECT_EQ(saved.notice.text, k.toldText());
        // A running count of stored orders: each case adds at most one order and its linked row.
        orders += k.stored ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), orders);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine <> 0")), orders);
    }
}
INSTANTIATE_TEST_SUITE_P(Server, OrdineCommitCutTest, testing::Values(Engine::PostgreSQL), EngineName);
