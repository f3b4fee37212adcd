/*
 * Checks that ProcessOrder turns an open order into a stock movement through three hooks: a number
 * proposal, an editor callback that the test plays, and the write of the edited draft. Each test
 * builds an order with the fixture, runs ProcessOrder with a lambda that inspects or changes the
 * draft, then reads Movimenti, SottoMovimenti, PrimaNota, the order's Evaso flag and the item
 * totals straight from the database. The failure tests (cancel, refused statements, triggers,
 * deletes and locks from other sessions) check that the order stays open, no row is made and no
 * transaction is left active. The server-only suite runs two sessions on separate threads against
 * one PostgreSQL database and checks that only one of them makes the movement.
 */
#include "OrdersFixture.h"
#include "MovimentoDraft.h"
#include "OrdineStore.h"
#include "Strings.h"
#include <QtCore/QDate>
#include <atomic>
#include <future>
#include <latch>

using namespace ordini;

namespace {
// What the view hands over: the movements list's numbering and saving, and
// an editor that the test plays.
ProcessHooks hooksOn(const Session& session, std::function<bool(movementeditor::Draft&)> editor)
{
    // The lambdas capture a copy of the Session, so the hooks remain callable after the caller's
    // reference has gone; the number is proposed for today, which is why the expected numbers
    // below are built from the current year.
    ProcessHooks h;
    h.proposeNumber = [session](int tipo) { return movimenti::ProposeDraftNumber(session, tipo, QDate::currentDate()); };
    h.runEditor = std::move(editor);
    // The draft and the caller's `before` list go unchanged to WriteDraft; the test relies on that
    // call's own rules for which rows and items it stores.
    h.writeMovement = [session](const movementeditor::Draft& d, const std::vector<int>& before) {
        return movimenti::WriteDraft(session, d, before);
    };
    return h;
}

class OrdineProcessTest : public OrdersTest {
protected:
    // Each test starts with one supplier, one customer (the second argument 1 marks the party as a
    // customer) and two items, so ids are known before any order is built.
    void SetUp() override
    {
        OrdersTest::SetUp();
        supplier = party(QStringLiteral("Supplies Ltd"));
        customer = party(QStringLiteral("Rossi"), 1);
        a = item(QStringLiteral("Bolt"));
        b = item(QStringLiteral("Nut"));
    }
    ProcessHooks hooks(std::function<bool(movementeditor::Draft&)> editor)
    {
        return hooksOn(m_session, std::move(editor));
    }
    // The column name is spliced into the SQL text, so only literal column names written in these
    // tests belong here.
    QVariant movementColumn(int id, const char* column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Movimenti WHERE IDMovimento = ?").arg(QLatin1String(column)), {id});
    }
    bool orderOpen(int id)
    {
        // COALESCE makes a NULL Evaso count as open, matching the test that processes an order
        // whose flag was set to NULL.
        return scalar(QStringLiteral("SELECT COALESCE(Evaso, 0) FROM Ordini WHERE IDOrdine = ?"), {id}).toInt() == 0;
    }
    // The counts are over whole tables, so this only holds in tests that have made no movement
    // before; the last check proves that a failed or cancelled run has also closed its
    // transaction.
    void expectNothingMade(int idOrdine)
    {
        EXPECT_TRUE(orderOpen(idOrdine));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);
        EXPECT_FALSE(m_session.isTransactionActive());
    }
    int supplier = 0, customer = 0, a = 0, b = 0;
};
}

// The totals follow from the two rows: 2 x 10 at 20 % gives 20 net and 4 tax, 1 x 5 with rate -1
// gives 5 net and no tax, so 25 net, 4 tax, 29 total.
TEST_P(OrdineProcessTest, ASupplierOrderBecomesAPaidLoadWithItsJournalEntry)
{
    const int o = order(false, supplier);
    // A rate of 1 with no decimals is the base currency, which is why ValCambio is expected NULL
    // in the stored movement.
    exec(QStringLiteral("UPDATE Ordini SET ValCambio = 1, DecVal = 0 WHERE IDOrdine = ?"), {o});
    orderRow(o, a, 2, QStringLiteral("10"), 0.2, QStringLiteral("urgent"));
    orderRow(o, a, 1, QStringLiteral("5"), -1);
    // The totals must be recomputed here so that ordinato reads 3 before processing and the drop
    // to 0 afterwards can be seen.
    UpdateArticoloTotals(m_session, a);
    ASSERT_EQ(ordinato(a), 3);

    // A copy of the draft as the editor received it, so the proposal can be checked after
    // ProcessOrder has returned.
    movementeditor::Draft seen;
    const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft& d) {
        seen = d;
        d.stampa = 2;   // a load prints nothing whatever is ticked
        return true;
    }));
    ASSERT_EQ(r.outcome, ProcessOutcome::Done) << r.notice.text.toStdString();
    EXPECT_EQ(seen.tipo, 0);
    EXPECT_EQ(seen.idCliFor, supplier);
    EXPECT_EQ(seen.numero, QStringLiteral("1/%1").arg(QDate::currentDate().year()));
    EXPECT_FALSE(seen.lockValuta);
    EXPECT_TRUE(seen.contabilizzato);
    EXPECT_EQ(seen.currency.decVal, 0);
    EXPECT_EQ(seen.currency.valCambio, 1.0);
    EXPECT_EQ(seen.righe.size(), 2u);
    EXPECT_EQ(seen.ddtData, QStringList(21, QString()));
    // The printed kind stays 10 even though the editor asked for 2.
    EXPECT_EQ(r.printKind, 10);

    const int m = r.idMovimento;
    EXPECT_EQ(movementColumn(m, "Tipo").toInt(), 0);
    EXPECT_EQ(movementColumn(m, "IDCliFor").toInt(), supplier);
    EXPECT_EQ(movementColumn(m, "CliFor").toString(), QStringLiteral("Supplies Ltd"));
    EXPECT_EQ(money(QStringLiteral("SELECT Prezzo FROM Movimenti")), Money::fromInvariantString(QStringLiteral("25")));
    EXPECT_EQ(money(QStringLiteral("SELECT Imposta FROM Movimenti")), Money::fromInvariantString(QStringLiteral("4")));
    EXPECT_EQ(money(QStringLiteral("SELECT Totale FROM Movimenti")), Money::fromInvariantString(QStringLiteral("29")));
    EXPECT_TRUE(movementColumn(m, "ValCambio").isNull());   // the base rate is not stored
    EXPECT_EQ(movementColumn(m, "DecVal").toInt(), 0);
    EXPECT_EQ(movementColumn(m, "Contabilizzato").toInt(), 1);
    EXPECT_TRUE(movementColumn(m, "Riga1SX").isNull());
    // Both order rows become movement rows, with no discount carried over.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ? AND Sconto IS NULL"), {m}), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Notes FROM SottoMovimenti WHERE Qt = 2")).toString(), QStringLiteral("urgent"));
    // A load is written to the journal with DarAve 1; the receipt in the next test is written with
    // 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DarAve FROM PrimaNota WHERE IDMovimento = ?"), {m}).toInt(), 1);
    EXPECT_EQ(money(QStringLiteral("SELECT Importo FROM PrimaNota")), Money::fromInvariantString(QStringLiteral("25")));
    EXPECT_EQ(money(QStringLiteral("SELECT Iva FROM PrimaNota")), Money::fromInvariantString(QStringLiteral("4")));
    EXPECT_FALSE(orderOpen(o));
    // The item: loaded 3, no longer on order, recomputed once.
    EXPECT_EQ(r.items, std::vector<int>{a});
    EXPECT_EQ(scalar(QStringLiteral("SELECT Carichi FROM Articoli WHERE IDArticolo = ?"), {a}).toDouble(), 3);
    EXPECT_EQ(ordinato(a), 0);
}

// A customer order is proposed as kind 1, already carrying the default first foot line.
TEST_P(OrdineProcessTest, ACustomerOrderSwitchedToAReceiptIsStoredAsTheEditorLeftIt)
{
    const int o = order(true, customer);
    orderRow(o, a, 2, QStringLiteral("10"), 0.2);
    orderRow(o, b, 1, QStringLiteral("7"), 0.2);
    const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft& d) {
        EXPECT_EQ(d.tipo, 1);
        EXPECT_EQ(d.ddtData[kDdtRiga1SX], QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
        // The user drops the nut, adds a discounted row and makes it a receipt.
        Command c(m_session);
        // The editor changes rows in the database and in `d.righe` together; the write goes by the
        // list, so the two must agree.
        EXPECT_TRUE(c.execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {d.righe[1]}));
        d.righe.erase(d.righe.begin() + 1);
        // A new row waits with IDMovimento 0 until the movement is written; the later check that
        // no row is left at 0 proves the write attaches every listed row.
        EXPECT_TRUE(c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Iva, Sconto) "
                                             "VALUES (0, ?, 10, 2, 0.2, 0.1)"),
                              {b}));
        // The new row is added to the draft's list, or the write would not attach it.
        d.righe.push_back(lastId("SottoMovimenti", "IDSottoMovimento"));
        d.tipo = 3;
        d.stampa = 1;
        d.currency.decNum = 0;
        d.currency.valCambio = 1.25;
        return true;
    }));
    ASSERT_EQ(r.outcome, ProcessOutcome::Done) << r.notice.text.toStdString();
    const int m = r.idMovimento;
    EXPECT_EQ(r.printKind, 13);
    EXPECT_EQ(movementColumn(m, "Tipo").toInt(), 3);
    EXPECT_TRUE(movementColumn(m, "IDCliFor").isNull());
    EXPECT_TRUE(movementColumn(m, "CliFor").isNull());   // a receipt names no party
    EXPECT_EQ(movementColumn(m, "Riga1SX").toString(), QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
    EXPECT_EQ(movementColumn(m, "DecNum").toInt(), 0);
    EXPECT_NEAR(movementColumn(m, "ValCambio").toDouble(), 1.25, 1e-6);
    // 2 x 10 + (10 x 2 less 10 %) = 38 net, 20 % tax.
    EXPECT_EQ(money(QStringLiteral("SELECT Prezzo FROM Movimenti")), Money::fromInvariantString(QStringLiteral("38")));
    EXPECT_EQ(money(QStringLiteral("SELECT Imposta FROM Movimenti")), Money::fromInvariantString(QStringLiteral("7.6")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {m}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DarAve FROM PrimaNota WHERE IDMovimento = ?"), {m}).toInt(), 0);
    // Both items are recomputed: the nut left the order and is sold in the new row.
    EXPECT_EQ(r.items, (std::vector<int>{a, b}));
    // Scarichi of the nut is 10: only the row added by the editor is sold, since its order row was
    // dropped.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Scarichi FROM Articoli WHERE IDArticolo = ?"), {b}).toDouble(), 10);
}

// With RowsSaved set, the stored foot lines from the settings go into the movement; a line not
// set, here Riga1DX, stays NULL.
TEST_P(OrdineProcessTest, SavedFootLinesGoIntoTheSaleAndAnUnpaidOneHasNoJournalEntry)
{
    Profile::writeInt(keys::Settings, keys::RowsSaved, 1);
    Profile::writeString(keys::Settings, keys::Riga1SX, QStringLiteral("Paid by bank transfer"));
    Profile::writeString(keys::Settings, keys::Riga3Min, QStringLiteral("Goods stay ours until paid"));
    const int o = order(true, customer);
    orderRow(o, a, 1);
    const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft& d) {
        // Unticking contabilizzato keeps the movement but writes no journal entry, as the
        // PrimaNota count of 0 shows.
        d.contabilizzato = false;
        return true;
    }));
    ASSERT_EQ(r.outcome, ProcessOutcome::Done);
    EXPECT_EQ(r.printKind, 10);
    EXPECT_EQ(movementColumn(r.idMovimento, "Riga1SX").toString(), QStringLiteral("Paid by bank transfer"));
    EXPECT_EQ(movementColumn(r.idMovimento, "Riga3Min").toString(), QStringLiteral("Goods stay ours until paid"));
    EXPECT_TRUE(movementColumn(r.idMovimento, "Riga1DX").isNull());
    EXPECT_EQ(movementColumn(r.idMovimento, "Contabilizzato").toInt(), 0);
    EXPECT_EQ(movementColumn(r.idMovimento, "CliFor").toString(), QStringLiteral("Rossi"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);
}

// The cancelling editor still inserts a pending row; expectNothingMade then proves that row was
// discarded with the rest.
TEST_P(OrdineProcessTest, CancelOrAnyFailureLeavesTheOrderOpenAndNoMovement)
{
    const int o = order(false, supplier);
    orderRow(o, a, 2);
    UpdateArticoloTotals(m_session, a);
    std::vector<QString> numbers;
    // The same hooks are used twice, so each call appends the number it was proposed.
    const auto cancel = hooks([&](movementeditor::Draft& d) {
        numbers.push_back(d.numero);
        Command c(m_session);
        EXPECT_TRUE(c.execute(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (0, ?, 1)"), {b}));
        return false;
    });
    ProcessResult r = ProcessOrder(m_session, o, cancel);
    EXPECT_EQ(r.outcome, ProcessOutcome::Cancelled);
    EXPECT_EQ(r.printKind, 0);
    EXPECT_TRUE(r.notice.text.isEmpty());
    expectNothingMade(o);
    // The number proposed again is the same.
    ProcessOrder(m_session, o, cancel);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0], numbers[1]);

    // A journal entry that cannot be written aborts the whole processing.
    if (GetParam() == Engine::SQLite) {
        // On SQLite a trigger can raise the error itself; PostgreSQL needs a trigger function,
        // created first.
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PrimaNota BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                            "LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PrimaNota FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    // This run has an editor that accepts, so the failure comes only from the refused journal
    // insert.
    r = ProcessOrder(m_session, o, hooks([](movementeditor::Draft&) { return true; }));
    EXPECT_EQ(r.outcome, ProcessOutcome::Failed);
    EXPECT_EQ(r.notice.text, QStringLiteral("Unable to process your order!"));
    expectNothingMade(o);
    EXPECT_TRUE(r.items.empty());
    // The item's ordered quantity is still 2, so no item total was recomputed from the aborted
    // run.
    EXPECT_EQ(ordinato(a), 2);
}

// The movement's number that cannot be read is told with its cause: no
// editor opens on a made-up number and the order stays open.
TEST_P(OrdineProcessTest, ANumberThatCannotBeReadIsToldAndMakesNothing)
{
    const int o = order(false, supplier);
    orderRow(o, a, 2);
    bool editorRan = false;
    // Every statement that starts with this text fails as Busy until the refusal is lifted.
    RefuseStatementsForTest([](const QString& sql) { return sql.startsWith(QLatin1String("SELECT Numero FROM Movimenti")); },
                            DbFailure::Busy);
    // The guard lifts the refusal even if an assertion returns early; the explicit call just below
    // lifts it before the checks, so the last ProcessOrder runs normally.
    auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft&) { return editorRan = true; }));
    RefuseStatementsForTest(nullptr);
    EXPECT_EQ(r.outcome, ProcessOutcome::Failed);
    // The notice names the cause of the failure, not just that the processing failed.
    EXPECT_EQ(r.notice.text, QStringLiteral("Unable to read the number of the new movement: the database is in use by "
                                            "another user or program"));
    EXPECT_FALSE(editorRan);
    expectNothingMade(o);
    // With the refusal gone the same order is processed, proving that nothing was left half made.
    EXPECT_EQ(ProcessOrder(m_session, o, hooks([](movementeditor::Draft&) { return true; })).outcome,
              ProcessOutcome::Done);
}

TEST_P(OrdineProcessTest, OnlyAnOpenOrderWithRowsIsProcessed)
{
    bool editorRan = false;
    const auto editor = hooks([&](movementeditor::Draft&) { return editorRan = true; });
    // No rows: nothing to make.
    const int empty = order(false, supplier);
    ProcessResult r = ProcessOrder(m_session, empty, editor);
    EXPECT_EQ(r.outcome, ProcessOutcome::NoRows);
    EXPECT_FALSE(r.notice.text.isEmpty());
    expectNothingMade(empty);
    // Processed already (by another user a moment ago): told, nothing doubled.
    const int done = order(false, supplier, QStringLiteral("2/2026"), "2026-03-04 10:00:00", 1);
    orderRow(done, a, 1);
    r = ProcessOrder(m_session, done, editor);
    EXPECT_EQ(r.outcome, ProcessOutcome::AlreadyProcessed);
    // The editor must not open for an order already processed, as the next check confirms.
    EXPECT_EQ(r.notice.text, LoadString(IDS_ORD_ALREADY_PROCESSED));
    EXPECT_FALSE(editorRan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    // A NULL flag is an open order.
    exec(QStringLiteral("UPDATE Ordini SET Evaso = NULL WHERE IDOrdine = ?"), {done});
    EXPECT_EQ(ProcessOrder(m_session, done, editor).outcome, ProcessOutcome::Done);
    EXPECT_TRUE(editorRan);
}

// Another user deletes the order, before this user processes it or while
// the processing waits for the delete's commit (on the server): told on both
// engines that the order was deleted, never that it was already processed;
// nothing made. And an order being processed, its movement editor open, is
// not deleted under it: the delete is told at once that another user is
// working on it (SQLite: busy), and the processing goes through.
TEST_P(OrdineProcessTest, AnOrderDeletedByAnotherUserIsToldAsDeleted)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    // The delete recomputes the items of the deleted orders through itemtotals::Update on the same
    // session copy.
    const auto deleteOrder = [](Session& s, int id) {
        return DeleteOrders(s, {id}, [s](const std::vector<int>& ids) { return itemtotals::Update(s, ids); });
    };
    bool editorRan = false;
    const auto editor = [&](movementeditor::Draft&) { return editorRan = true; };
    {
        SCOPED_TRACE("deleted before");
        const int o = order(false, supplier);
        orderRow(o, a, 1);
        ASSERT_EQ(deleteOrder(m_session, o).deleted, std::vector<int>{o});
        const ProcessResult r = ProcessOrder(m_session, o, hooks(editor));
        EXPECT_EQ(r.outcome, ProcessOutcome::Gone);
        EXPECT_EQ(r.notice.text, LoadString(IDS_ORD_DELETED_ELSEWHERE));
    }
    if (server) {
        SCOPED_TRACE("deleted while the processing waited");
        const int o = order(false, supplier);
        orderRow(o, a, 1);
        // The delete is done inside an uncommitted transaction of this session, so the processing
        // on the other connection has to wait for it.
        ASSERT_TRUE(m_session.startTransaction());
        ASSERT_EQ(deleteOrder(m_session, o).deleted, std::vector<int>{o});
        // Elsewhere runs the processing on its own connection; CommitWhile commits this session
        // while that processing is waiting, then yields the pair the lambda returned.
        auto process = Elsewhere(m_db->connectionString(), [o, &editor](Session& s) {
            const ProcessResult r = ProcessOrder(s, o, hooksOn(s, editor));
            return std::make_pair(r.outcome, r.notice.text);
        });
        const auto [outcome, text] = CommitWhile(m_session, process);
        EXPECT_EQ(outcome, ProcessOutcome::Gone);
        EXPECT_EQ(text, LoadString(IDS_ORD_DELETED_ELSEWHERE));
    }
    // In neither case did the editor open, and no movement or row was made.
    EXPECT_FALSE(editorRan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
    {
        SCOPED_TRACE("deleted while being processed");
        const int o = order(false, supplier);
        orderRow(o, a, 2);
        DeleteResult d;
        const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft&) {
            // The delete runs on another connection and `.get()` waits for its result inside the
            // editor, so the test would hang if the delete waited on this processing instead of
            // refusing at once.
            d = Elsewhere(m_db->connectionString(), [&deleteOrder, o](Session& s) { return deleteOrder(s, o); }).get();
            return true;
        }));
        EXPECT_TRUE(d.deleted.empty());
        // The server reports the order in use; SQLite reports the database busy.
        EXPECT_EQ(d.notice.text, server ? LoadString(IDS_ORD_IN_USE) : LoadString(IDS_DATABASE_BUSY));
        ASSERT_EQ(r.outcome, ProcessOutcome::Done) << r.notice.text.toStdString();
        EXPECT_FALSE(orderOpen(o));
        // The movement has the order's single row, so the delete left the rows alone.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {r.idMovimento}), 1);
    }
}

TEST_P(OrdineProcessTest, ANumberTakenMeanwhileGivesTheMovementTheNextOne)
{
    const int o = order(false, supplier);
    orderRow(o, a, 1);
    // The proposed number is taken inside the editor, after the proposal and before the write.
    const ProcessResult r = ProcessOrder(m_session, o, hooks([&](movementeditor::Draft& d) {
        // Another load takes the proposed number while the editor is open.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES (?, ?, 0)"), {d.numero, d.data});
        return true;
    }));
    ASSERT_EQ(r.outcome, ProcessOutcome::Done) << r.notice.text.toStdString();
    const int year = QDate::currentDate().year();
    // The result keeps the proposed number beside the one given, and flags the change so it can be
    // told.
    EXPECT_EQ(r.proposedNumero, QStringLiteral("1/%1").arg(year));
    EXPECT_TRUE(r.renumbered);
    EXPECT_EQ(r.numero, QStringLiteral("2/%1").arg(year));
    EXPECT_EQ(movementColumn(r.idMovimento, "Numero").toString(), r.numero);
}

// Another program holds the units while the order's rows are read, past the
// wait or until the server stops the read: the processing is told once with
// that cause, never as an order without rows, no editor opens and nothing is
// made; once the program lets go the order is processed.
TEST_P(OrdineProcessTest, ARowReadRefusedForAPassingReasonIsToldWithItsCauseAndMakesNothing)
{
    // A server only, because a read on a SQLite file never waits for another program.
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a read on a SQLite file waits for no other program";
    const int o = order(false, supplier);
    orderRow(o, a, 2);
    struct Case { const char* name; const char* timeouts; QString told; };
    // With lock_timeout 200 ms the read gives up waiting and is told busy; with lock_timeout 0 (no
    // limit) and statement_timeout 200 ms the server cancels the read, and the notice carries the
    // server's own message.
    const Case cases[] = {
        {"held past the wait", "SET lock_timeout = '200ms'", LoadString(IDS_DATABASE_BUSY)},
        {"stopped by the server", "SET lock_timeout = 0; SET statement_timeout = '200ms'",
         LoadString(IDS_ORD_UNABLE_SAVE_CHANGES) + u'\n'
             + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"))},
    };
    bool editorRan = false;
    const auto editor = hooks([&](movementeditor::Draft&) { return editorRan = true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSource otherDs;
        Session other;
        ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()) && other.open(otherDs));
        // The second session holds the units table, so the order's row read has to wait on it.
        ASSERT_TRUE(HoldServerTable(m_session, other, "unmis"));
        // Each SET is run on its own by splitting on "; ".
        for (const QString& set : QString::fromLatin1(c.timeouts).split(QStringLiteral("; ")))
            exec(set);
        const ProcessResult r = ProcessOrder(m_session, o, editor);
        // Releasing the hold and resetting statement_timeout come before the checks, so a failing
        // expectation cannot leave the next case or the final run cut short.
        other.abort();
        exec(QStringLiteral("SET statement_timeout = 0"));
        EXPECT_EQ(r.outcome, ProcessOutcome::Failed);
        EXPECT_EQ(r.notice.text, c.told);
        EXPECT_FALSE(editorRan);
        expectNothingMade(o);
    }
    // Once nothing holds the table, the same order goes through.
    EXPECT_EQ(ProcessOrder(m_session, o, editor).outcome, ProcessOutcome::Done);
    EXPECT_TRUE(editorRan);
}

VORNA_INSTANTIATE_ENGINES(OrdineProcessTest);

// Two computers on one server database process the same order at the same
// moment: one makes the movement, the other is told, nothing is doubled.
class OrdineProcessServerTest : public OrdersTest {};

// Two rows of 2 and 3 units, so the single load expected at the end carries 5.
TEST_P(OrdineProcessServerTest, TwoSessionsProcessingOneOrderMakeOneMovement)
{
    const int s = party(QStringLiteral("Supplies Ltd"));
    const int x = item(QStringLiteral("Bolt"));
    const int o = order(false, s);
    orderRow(o, x, 2);
    orderRow(o, x, 3);
    const QString connection = m_db->connectionString();
    // Both threads wait here so that they call ProcessOrder at the same moment.
    std::latch start(2);
    std::atomic<int> editorsOpened{0};
    const auto process = [&]() {
        DataSource ds;
        Session session;
        // Each thread opens its own DataSource and Session, so the two processings compete as
        // separate connections.
        EXPECT_TRUE(ds.openFromInitializationString(connection) && session.open(ds));
        ProcessHooks h = hooksOn(session, [&](movementeditor::Draft&) {
            ++editorsOpened;
            // The user looks at the movement until the other has come to the order.
            EXPECT_TRUE(testpg::waitForLockWaiter(session));
            return true;
        });
        start.arrive_and_wait();
        const ProcessResult r = ProcessOrder(session, o, h);
        session.close();
        ds.close();
        return r.outcome;
    };
    auto first = std::async(std::launch::async, process);
    auto second = std::async(std::launch::async, process);
    // The threads can finish in either order, so the outcomes are sorted before comparing; the
    // expected list needs Done to sort before AlreadyProcessed.
    std::vector<ProcessOutcome> outcomes = {first.get(), second.get()};
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<ProcessOutcome>{ProcessOutcome::Done, ProcessOutcome::AlreadyProcessed}));
    // Only the winning session opened its editor; the other was told without one.
    EXPECT_EQ(editorsOpened.load(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Carichi FROM Articoli WHERE IDArticolo = ?"), {x}).toDouble(), 5);
}

TEST_P(OrdineProcessServerTest, AnOrderBeingProcessedElsewhereIsToldInUse)
{
    const int s = party(QStringLiteral("Supplies Ltd"));
    const int o = order(false, s);
    orderRow(o, item(QStringLiteral("Bolt")), 2);
    const QString connection = m_db->connectionString();
    std::promise<void> editorOpen, othersDone;
    std::shared_future<void> release = othersDone.get_future().share();
    // The holder keeps its editor open until this thread releases it, so the processing below must
    // answer without waiting, or the test would deadlock.
    auto holder = std::async(std::launch::async, [&] {
        DataSource ds;
        Session session;
        EXPECT_TRUE(ds.openFromInitializationString(connection) && session.open(ds));
        ProcessHooks h = hooksOn(session, [&](movementeditor::Draft&) {
            editorOpen.set_value();
            release.wait();
            return true;
        });
        const ProcessOutcome out = ProcessOrder(session, o, h).outcome;
        session.close();
        ds.close();
        return out;
    });
    // The second attempt starts only once the holder's editor is open.
    editorOpen.get_future().wait();
    // The other user is told at once that the order is being worked on.
    const ProcessResult r = ProcessOrder(m_session, o, hooksOn(m_session, [](movementeditor::Draft&) {
        ADD_FAILURE() << "the editor opened on an order another user holds";
        return false;
    }));
    // The holder is released only after the second attempt has returned.
    othersDone.set_value();
    EXPECT_EQ(r.outcome, ProcessOutcome::InUse);
    EXPECT_EQ(r.notice.text, LoadString(IDS_ORD_IN_USE));
    // The holder's processing then completes and makes the only movement.
    EXPECT_EQ(holder.get(), ProcessOutcome::Done);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 1);
}

INSTANTIATE_TEST_SUITE_P(Server, OrdineProcessServerTest, testing::Values(Engine::PostgreSQL), EngineName);
