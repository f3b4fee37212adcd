// Two computers on one database act on one movement at once: one session is
// held just before its commit while the other, on a connection of its own,
// acts; and three processes churn through sales at once. Afterwards no row is
// outside its movement, every total agrees with the rows, and each user was
// told what happened.
#include "SaveChildProcess.h"
#include "SaveFixture.h"
#include <QtCore/QRegularExpression>
#include <iostream>
#include <future>

using namespace movimenti;

namespace {
// An edit as the movements view saves one: the stored rows, one row added.
SaveResult EditAddingRow(Session& s, int id, int idArticolo, double qt)
{
    TransactionGuard guard(s);
    SaveResult out;
    if (!guard.ok()) {
        out.busy = LastFailureWasBusy();
        return out;
    }
    Header h = ReadHeader(s, id).value_or(Header());
    std::vector<int> righe = RowIdsOf(s, id);
    const std::vector<int> before = ItemsOf(s, id);
    MovRow r;
    r.idArticolo = idArticolo;
    r.qt = qt;
    r.prezzo = Money::fromUnits(100000);
    r.iva = 0.22;
    const int row = RowWriter(s).insert(r);
    if (row <= 0) {
        out.status = SaveResult::RowFailed;
        out.busy = LastFailureWasBusy();
        return out;
    }
    righe.push_back(row);
    return SaveMovimento(s, guard, h, righe, before);
}
}

class MovementRaceTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        rossi = party(QStringLiteral("Rossi"));
        x = stockItem(QStringLiteral("X"));
        y = stockItem(QStringLiteral("Y"));
    }
    bool server() const { return GetParam() == Engine::PostgreSQL; }
    int rowsOf(int id) { return count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {id}); }
    int rossi = 0, x = 0, y = 0;
};

// A adds a row of Y to a sale while B deletes the sale. On the server the
// second waits for the first and then works on what it committed; on SQLite
// the second is told the database is busy.
TEST_P(MovementRaceTest, AnEditAndADeleteOfOneMovementLeaveNothingOutsideIt)
{
    {
        SCOPED_TRACE("the edit held before its commit");
        const int id = saved(Vendita, rossi, {x});
        ASSERT_TRUE(m_session.startTransaction());
        Header h = *ReadHeader(m_session, id);
        std::vector<int> righe = RowIdsOf(m_session, id);
        righe.push_back(newRow(y, 7));
        ASSERT_TRUE(WriteMovimento(m_session, h, righe, ItemsOf(m_session, id)).ok());
        auto del = Elsewhere(m_db->connectionString(), [id](Session& s) { return DeleteMovimenti(s, {id}); });
        const DeleteResult d = CommitWhile(m_session, del);
        if (server()) {
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.deleted, std::vector<int>{id});
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE IDMovimento = ?"), {id}), 0);
        } else {
            EXPECT_FALSE(d.ok);
            EXPECT_TRUE(d.busy);
            EXPECT_EQ(rowsOf(id), 2);
        }
        expectWhole("edit held");
    }
    {
        SCOPED_TRACE("the delete held before its commit");
        const int id = saved(Vendita, rossi, {x});
        ASSERT_TRUE(m_session.startTransaction());
        ASSERT_TRUE(DeleteMovimenti(m_session, {id}).ok);
        auto edit = Elsewhere(m_db->connectionString(), [id, item = y](Session& s) { return EditAddingRow(s, id, item, 7); });
        const SaveResult e = CommitWhile(m_session, edit);
        EXPECT_FALSE(e.ok());
        // The server's user learns the movement is gone, SQLite's that the
        // database was busy: neither is told of a save that did not happen.
        EXPECT_EQ(e.busy, !server()) << e.error.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE IDMovimento = ?"), {id}), 0);
        expectWhole("delete held");
    }
}

// Two users add a row each to one sale; A is held before its commit. On the
// server B waits for A's header and then stores totals and a journal entry
// that count A's row too; on SQLite B is told busy.
TEST_P(MovementRaceTest, TwoEditsOfOneMovementStoreTotalsOfEveryRow)
{
    const int id = saved(Vendita, rossi, {x});
    ASSERT_TRUE(m_session.startTransaction());
    Header h = *ReadHeader(m_session, id);
    std::vector<int> righe = RowIdsOf(m_session, id);
    righe.push_back(newRow(x, 2, "12.50"));
    ASSERT_TRUE(WriteMovimento(m_session, h, righe, ItemsOf(m_session, id)).ok());
    auto edit = Elsewhere(m_db->connectionString(), [id, item = y](Session& s) { return EditAddingRow(s, id, item, 3); });
    const SaveResult e = CommitWhile(m_session, edit);
    if (server()) {
        ASSERT_TRUE(e.ok()) << e.error.toStdString();
        EXPECT_EQ(rowsOf(id), 3);
        // What the list shows of the movement is what was stored.
        EXPECT_EQ(e.totals.net.toInvariantString(),
                  ComputeTotals(ReadRows(m_session, RowIdsOf(m_session, id))).net.toInvariantString());
    } else {
        EXPECT_FALSE(e.ok());
        EXPECT_TRUE(e.busy);
        EXPECT_EQ(rowsOf(id), 2);
    }
    expectWhole("after both edits");
}

// Three users on one database create, edit and delete sales of ten items at
// once, a few hundred operations in all, each told saved, gone (deleted by
// another meanwhile) or busy; any other failure ends its process. Afterwards
// nothing is outside its movement, every header and item total agrees with
// the rows and no sale number of the year is stored twice.
TEST_P(MovementRaceTest, ThreeUsersChurningSalesLeaveEveryTotalTrue)
{
    for (int i = 3; i <= 10; ++i)
        stockItem(QStringLiteral("Item %1").arg(i));
    constexpr int kUsers = 3, kOperations = 100;
    std::vector<std::unique_ptr<Child>> users;
    for (int u = 0; u < kUsers; ++u) {
        users.push_back(std::make_unique<Child>());
        users.back()->start({m_db->connectionString(), QStringLiteral("churn"), QString::number(kOperations)});
    }
    static const QRegularExpression tally(QStringLiteral("ops (\\d+) saved (\\d+) deleted (\\d+) gone (\\d+) busy (\\d+)"));
    int figures[5] = {};
    for (auto& user : users) {
        QString out;
        ASSERT_EQ(user->finish(&out), 0) << user->errors().toStdString();
        const QRegularExpressionMatch m = tally.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        for (int f = 0; f < 5; ++f)
            figures[f] += m.captured(f + 1).toInt();
    }
    EXPECT_EQ(figures[0], kUsers * kOperations);
    EXPECT_GT(figures[1], 0);
    EXPECT_GT(figures[2], 0);
    std::cout << "churn: " << figures[0] << " operations, " << figures[1] << " saved, " << figures[2] << " deleted, "
              << figures[3] << " gone, " << figures[4] << " busy\n";
    expectWhole("after the churn");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT Numero) FROM Movimenti WHERE Tipo = 1")),
              count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Tipo = 1")));
}

VORNA_INSTANTIATE_ENGINES(MovementRaceTest);
