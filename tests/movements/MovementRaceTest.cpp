// Two computers on one database act on one movement at once: one session is
// held just before its commit while the other, on a connection of its own,
// acts; and three processes churn through sales at once. Afterwards no row is
// outside its movement, every total agrees with the rows, and each user was
// told what happened.
#include "ArticoliStore.h"
#include "DocumentStore.h"
#include "MovimentoEditor.h"
#include "SaveChildProcess.h"
#include "SaveFixture.h"
#include "Strings.h"
#include <QtCore/QRegularExpression>
#include <iostream>
#include <future>

using namespace movimenti;
using docstore::RowLock;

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
    Header h = ReadOk(ReadHeader(s, id)).value_or(Header());
    std::vector<int> righe = ReadOk(RowIdsOf(s, id));
    const std::vector<int> before = ReadOk(ItemsOf(s, id));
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
    // The movement editor on the test's session, its messages recorded.
    std::unique_ptr<MovimentoEditor> editor(int tipo = Vendita)
    {
        auto e = std::make_unique<MovimentoEditor>(m_session, tipo);
        e->showMessage = [this](const QString& text, MsgIcon) { messages << text; };
        e->askYesNo = [](const QString&) { return true; };
        return e;
    }
    RowInput input(int idArticolo, const char* qt)
    {
        RowInput in;
        in.idArticolo = idArticolo;
        in.idUM = m_pcs;
        in.unitText = QStringLiteral("pcs");
        in.qtText = QString::fromLatin1(qt);
        in.prezzo = Money::fromUnits(120000);
        in.ivaText = QStringLiteral("22%");
        in.scontoText = QStringLiteral("0%");
        return in;
    }
    // A stored movement as the view opens it for its editor: the transaction
    // begun and the header locked; the editor on its rows.
    struct Open {
        std::unique_ptr<MovimentoEditor> editor;
        std::vector<int> righe, before;
    };
    Open openStored(int id)
    {
        Open o;
        EXPECT_TRUE(m_session.startTransaction());
        EXPECT_EQ(LockForEditor(m_session, id), RowLock::Taken);
        o.before = ReadOk(ItemsOf(m_session, id));
        o.righe = ReadOk(RowIdsOf(m_session, id));
        o.editor = editor();
        EXPECT_TRUE(o.editor->loadRows(o.righe).ok());
        return o;
    }
    // Its Save, and the commit.
    void saveAndCommit(int id, const Open& o)
    {
        Header h = *ReadOk(ReadHeader(m_session, id));
        const SaveResult r = WriteMovimento(m_session, h, o.righe, o.before);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_TRUE(m_session.commit());
    }
    // What another user's delete of items tells.
    artlist::DeleteBlock deleteElsewhere(int item)
    {
        return Elsewhere(m_db->connectionString(), [item](Session& s) { return artlist::DeleteItems(s, {item}); }).get();
    }
    // No row of a movement or of an order names an item that does not exist.
    void expectNoRowOfAMissingItem()
    {
        for (const char* table : {"SottoMovimenti", "SottoOrdini"})
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 r WHERE r.IDArticolo IS NOT NULL AND NOT EXISTS "
                                           "(SELECT 1 FROM Articoli a WHERE a.IDArticolo = r.IDArticolo)")
                                .arg(QLatin1String(table))),
                      0)
                << table;
    }
    int rossi = 0, x = 0, y = 0;
    QStringList messages;
};

// A adds a row of Y to a sale while B deletes the sale, each held in turn
// before its commit. A's editor holds the sale from its opening: B is told
// at once that another user is working on it. B's delete held: on the server
// A's save waits for it and learns the sale is gone. On SQLite the second is
// told the database is busy.
TEST_P(MovementRaceTest, AnEditAndADeleteOfOneMovementLeaveNothingOutsideIt)
{
    {
        SCOPED_TRACE("the edit held before its commit");
        const int id = saved(Vendita, rossi, {x});
        ASSERT_TRUE(m_session.startTransaction());
        // As its editor opened: the header is the editor's from then on.
        ASSERT_EQ(LockForEditor(m_session, id), RowLock::Taken);
        Header h = *ReadOk(ReadHeader(m_session, id));
        std::vector<int> righe = ReadOk(RowIdsOf(m_session, id));
        righe.push_back(newRow(y, 7));
        ASSERT_TRUE(WriteMovimento(m_session, h, righe, ReadOk(ItemsOf(m_session, id))).ok());
        // The server's user is told at once that another user is working on
        // it, SQLite's that the database is busy; the edit is then stored.
        const DeleteResult d =
            Elsewhere(m_db->connectionString(), [id](Session& s) { return DeleteMovimenti(s, {id}); }).get();
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.inUse, server());
        EXPECT_EQ(d.busy, !server());
        ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(rowsOf(id), 2);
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
    Header h = *ReadOk(ReadHeader(m_session, id));
    std::vector<int> righe = ReadOk(RowIdsOf(m_session, id));
    righe.push_back(newRow(x, 2, "12.50"));
    ASSERT_TRUE(WriteMovimento(m_session, h, righe, ReadOk(ItemsOf(m_session, id))).ok());
    auto edit = Elsewhere(m_db->connectionString(), [id, item = y](Session& s) { return EditAddingRow(s, id, item, 3); });
    const SaveResult e = CommitWhile(m_session, edit);
    if (server()) {
        ASSERT_TRUE(e.ok()) << e.error.toStdString();
        EXPECT_EQ(rowsOf(id), 3);
        // What the list shows of the movement is what was stored.
        EXPECT_EQ(e.totals.net.toInvariantString(),
                  ComputeTotals(ReadOk(ReadRows(m_session, ReadOk(RowIdsOf(m_session, id))))).net.toInvariantString());
    } else {
        EXPECT_FALSE(e.ok());
        EXPECT_TRUE(e.busy);
        EXPECT_EQ(rowsOf(id), 2);
    }
    expectWhole("after both edits");
}

// A's editor has rewritten a stored row of a sale and added one when B
// deletes the sale and C opens it: both are told at once that another user
// is working on it (on SQLite, one writer at a time: busy), and A's save
// then goes through. Before, B's delete took the header and waited for A's
// row, A's save waited for the header: a deadlock the server ended by
// cancelling A, every time.
TEST_P(MovementRaceTest, AnOpenEditorKeepsItsMovementFromADeleteAndASecondEditor)
{
    const int id = saved(Vendita, rossi, {x, y});
    Open a = openStored(id);
    // The brief wait was for the header alone: the connection waits as long
    // as before for every later lock.
    if (server())
        EXPECT_EQ(scalar(QStringLiteral("SELECT current_setting('lock_timeout')")).toString(), QStringLiteral("5s"));
    ASSERT_EQ(a.editor->saveRow(a.righe.front(), input(x, "3")).outcome, RowOutcome::Done);
    ASSERT_EQ(a.editor->insertRow(input(y, "2"), false, &a.righe).outcome, RowOutcome::Done);

    const DeleteResult d = Elsewhere(m_db->connectionString(), [id](Session& s) { return DeleteMovimenti(s, {id}); }).get();
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.inUse, server());
    EXPECT_EQ(d.busy, !server());
    const RowLock second = Elsewhere(m_db->connectionString(), [id](Session& s) {
                               TransactionGuard guard(s);
                               return guard.ok() ? LockForEditor(s, id) : RowLock::Failed;
                           }).get();
    EXPECT_EQ(second, server() ? RowLock::Held : RowLock::Failed);

    saveAndCommit(id, a);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(rowsOf(id), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ? AND Qt = 3"), {id}), 1);
    expectWhole("after the edit");
    // Once the editor has closed, the other user's delete goes through.
    const DeleteResult later = Elsewhere(m_db->connectionString(), [id](Session& s) { return DeleteMovimenti(s, {id}); }).get();
    EXPECT_TRUE(later.ok);
    expectWhole("after the delete");
}

// B deletes an item while A's editor holds a row of it not yet saved: a new
// row, or a stored row moved to the item. B's check cannot see A's row; the
// row holds the item, so B is told at once that another user's document uses
// it (on SQLite the delete is told busy), and A's save stores a row of an
// item that exists. Before, the item went and A stored a row of no item. The
// same for a row of an order (OrdineStoreTest).
TEST_P(MovementRaceTest, AnItemIsNotDeletedUnderAnEditorsUnsavedRow)
{
    const artlist::DeleteBlock refused = server() ? artlist::DeleteBlock::InUseElsewhere : artlist::DeleteBlock::WriteFailed;
    {
        SCOPED_TRACE("a new row of the item");
        const int z = stockItem(QStringLiteral("Z"));
        ASSERT_TRUE(m_session.startTransaction());
        auto e = editor();
        std::vector<int> righe;
        ASSERT_EQ(e->insertRow(input(z, "2"), false, &righe).outcome, RowOutcome::Done);
        EXPECT_EQ(deleteElsewhere(z), refused);
        Header h = header(Vendita, rossi);
        ASSERT_TRUE(WriteMovimento(m_session, h, righe).ok());
        ASSERT_TRUE(m_session.commit());
        expectNoRowOfAMissingItem();
        expectWhole("new row");
        // Stored, the row keeps the item as any stored row does.
        EXPECT_EQ(deleteElsewhere(z), artlist::DeleteBlock::Movements);
    }
    {
        SCOPED_TRACE("a stored row moved to the item");
        const int z = stockItem(QStringLiteral("Z2"));
        const int id = saved(Vendita, rossi, {x});
        Open a = openStored(id);
        ASSERT_EQ(a.editor->saveRow(a.righe.front(), input(z, "1")).outcome, RowOutcome::Done);
        EXPECT_EQ(deleteElsewhere(z), refused);
        saveAndCommit(id, a);
        expectNoRowOfAMissingItem();
        expectWhole("moved row");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The other way round, on the server: B's delete of the item is held before
// its commit while A's editor writes a row of it. A's row waits for the
// delete and is then refused, saying the product was deleted meanwhile.
TEST_P(MovementRaceTest, ARowOfAnItemDeletedMeanwhileIsRefused)
{
    if (!server())
        GTEST_SKIP() << "one writer at a time: the editor cannot write while the delete is open";
    const int z = stockItem(QStringLiteral("Z"));
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(artlist::DeleteItems(m_session, {z}), artlist::DeleteBlock::None);
    auto row = Elsewhere(m_db->connectionString(), [this, z](Session& s) {
        MovimentoEditor e(s, Vendita);
        QStringList told;
        e.showMessage = [&told](const QString& text, MsgIcon) { told << text; };
        e.askYesNo = [](const QString&) { return true; };
        std::vector<int> righe;
        TransactionGuard guard(s);
        RowInput in = input(z, "1");
        const RowResult r = e.insertRow(in, false, &righe);
        return std::make_tuple(r.outcome, r.field, told);
    });
    const auto [outcome, field, told] = CommitWhile(m_session, row);
    EXPECT_EQ(outcome, RowOutcome::Refused);
    EXPECT_EQ(field, RowField::Product);
    EXPECT_EQ(told, QStringList{LoadString(IDS_ITEM_GONE)});
    expectNoRowOfAMissingItem();
}

// Three users on one database create, edit and delete sales of ten items at
// once, and make and delete items, a few hundred operations in all; an edit
// opens the sale as its editor does and rewrites stored rows. Each is told
// saved, gone (deleted by another meanwhile) or busy, and tries a busy one
// again; any other failure ends its process. Afterwards nothing is outside
// its movement, no row names an item that does not exist, every header and
// item total agrees with the rows and no sale number of the year is stored
// twice.
TEST_P(MovementRaceTest, ThreeUsersChurningSalesLeaveEveryTotalTrue)
{
    for (int i = 3; i <= 10; ++i)
        stockItem(QStringLiteral("Item %1").arg(i));
    constexpr int kUsers = 3, kOperations = 150;
    std::vector<std::unique_ptr<Child>> users;
    for (int u = 0; u < kUsers; ++u) {
        users.push_back(std::make_unique<Child>());
        users.back()->start({m_db->connectionString(), QStringLiteral("churn"), QString::number(kOperations)});
    }
    static const QRegularExpression tally(QStringLiteral(
        "ops (\\d+) saved (\\d+) deleted (\\d+) gone (\\d+) busy (\\d+) items (\\d+) itemsdeleted (\\d+) retried (\\d+)"));
    int figures[8] = {};
    for (auto& user : users) {
        QString out;
        ASSERT_EQ(user->finish(&out), 0) << user->errors().toStdString();
        const QRegularExpressionMatch m = tally.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        for (int f = 0; f < 8; ++f)
            figures[f] += m.captured(f + 1).toInt();
    }
    EXPECT_EQ(figures[0], kUsers * kOperations);
    EXPECT_GT(figures[1], 0);
    EXPECT_GT(figures[2], 0);
    EXPECT_GT(figures[5], 0);
    std::cout << "churn: " << figures[0] << " operations, " << figures[1] << " saved, " << figures[2] << " deleted, "
              << figures[3] << " gone, " << figures[4] << " busy, " << figures[5] << " items made, " << figures[6]
              << " items deleted, " << figures[7] << " tries again\n";
    expectWhole("after the churn");
    expectNoRowOfAMissingItem();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT Numero) FROM Movimenti WHERE Tipo = 1")),
              count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Tipo = 1")));
}

VORNA_INSTANTIATE_ENGINES(MovementRaceTest);
