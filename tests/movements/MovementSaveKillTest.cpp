// A save is all or nothing: the real save runs in a child process that is
// killed at each of its stages and at random moments; and two saves on the
// server at the same moment get two numbers.
#include "SaveChildProcess.h"
#include "SaveFixture.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <future>
#include <thread>

using namespace movimenti;

class MovementSaveKillTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        party(QStringLiteral("Rossi"));
        party(QStringLiteral("Fornitore"), false);
        for (int i = 0; i < 12; ++i)
            stockItem(QStringLiteral("Item %1").arg(i), 50);
    }
    int movements() { return count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")); }
};

TEST_P(MovementSaveKillTest, AKilledSaveLeavesTheWholeMovementOrNothing)
{
    // Killed at each stage, a new movement and then an edit (the third save).
    const char* stages[] = {"header", "rows", "journal", "totals", "commit", "committed"};
    for (int save = 1; save <= 3; save += 2) {
        for (const char* stage : stages) {
            const int before = movements();
            Child child;
            child.start(m_db->connectionString(), save, QString::fromLatin1(stage));
            // The saves before the one killed (two new movements) run through.
            for (int n = 1; n < save; ++n)
                ASSERT_TRUE(child.waitFor(QStringLiteral("committed"))) << child.errors().toStdString();
            const int atKill = movements();
            ASSERT_TRUE(child.waitFor(QString::fromLatin1(stage))) << child.errors().toStdString();
            child.kill();
            const bool committed = qstrcmp(stage, "committed") == 0;
            // A new movement is there once committed; an edit adds none.
            EXPECT_EQ(movements(), save == 1 ? before + (committed ? 1 : 0) : atKill) << stage;
            expectWhole(stage);
        }
    }
    // And at moments nobody chose, again and again.
    for (int round = 0; round < 12; ++round) {
        Child child;
        child.start(m_db->connectionString(), 1000);
        ASSERT_TRUE(child.waitFor(QStringLiteral("committed"))) << child.errors().toStdString();
        QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
        child.kill();
        expectWhole("at random");
    }
}

// Two users save sales proposed the same number: the second, once the first
// has committed, gets the next one; a user whose wait runs out is told to try
// again with the movement still whole, and nothing is lost.
TEST_P(MovementSaveKillTest, TwoSessionsSavingAtOnceGetTwoNumbers)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time on SQLite";
    const int rossi = scalar(QStringLiteral("SELECT MIN(IDCliFor) FROM CliFor")).toInt();
    const int item = scalar(QStringLiteral("SELECT MIN(IDArticolo) FROM Articoli")).toInt();
    const QDate today = QDate::currentDate();
    const QString year = QString::number(today.year());

    // The other user, on a connection of its own in a thread of its own.
    struct Outcome {
        SaveResult first, retried;
    };
    std::promise<void> otherWaits, otherRefused, firstCommitted;
    std::shared_future<void> committed = firstCommitted.get_future().share();
    const QString cs = m_db->connectionString();
    const auto other = [&, cs](bool shortWait) {
        DataSource ds;
        Session s;
        Outcome out;
        if (!ds.openFromInitializationString(cs) || !s.open(ds))
            return out;
        if (shortWait)
            Command(s).execute(QStringLiteral("SET lock_timeout = '200ms'"));
        TransactionGuard guard(s);
        MovRow row;
        row.idArticolo = item;
        row.qt = 2;
        row.prezzo = Money::fromUnits(50000);
        const std::vector<int> righe = {RowWriter(s).insert(row)};
        Header h;
        h.tipo = Vendita;
        h.idCliFor = rossi;
        h.ddt = NewDdtData(Vendita);
        h.proposedNumero = h.numero = ReadOk(ProposeNumber(s, Vendita, today));
        otherWaits.set_value();
        out.first = SaveMovimento(s, guard, h, righe);
        if (!out.first.ok() && out.first.busy) {
            otherRefused.set_value();
            committed.wait();
            out.retried = SaveMovimento(s, guard, h, righe);
        }
        s.close();
        return out;
    };

    for (bool shortWait : {false, true}) {
        SCOPED_TRACE(shortWait ? "the wait runs out" : "the second waits");
        otherWaits = {};
        otherRefused = {};
        firstCommitted = {};
        committed = firstCommitted.get_future().share();
        // This user is in the middle of saving: its locks are held.
        ASSERT_TRUE(m_session.startTransaction());
        Header mine = header(Vendita, rossi);
        mine.data = DateTime::currentDateTime();
        const std::vector<int> righe = {newRow(item, 1)};
        mine.proposedNumero = mine.numero = ReadOk(ProposeNumber(m_session, Vendita, today));
        ASSERT_TRUE(WriteMovimento(m_session, mine, righe).ok());
        auto result = std::async(std::launch::async, other, shortWait);
        otherWaits.get_future().wait();
        // Held until the other is seen waiting, or has given up waiting.
        if (shortWait)
            ASSERT_EQ(otherRefused.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
        else
            EXPECT_TRUE(testpg::waitForLockWaiter(m_session));
        ASSERT_TRUE(m_session.commit());
        firstCommitted.set_value();
        const Outcome o = result.get();
        const SaveResult& theirs = shortWait ? o.retried : o.first;
        if (shortWait) {
            EXPECT_FALSE(o.first.ok());
            EXPECT_TRUE(o.first.busy);
        }
        ASSERT_TRUE(theirs.ok()) << theirs.error.toStdString();
        EXPECT_TRUE(theirs.renumbered);
        EXPECT_NE(theirs.numero, mine.numero);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Numero = ?"), {mine.numero}), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Numero = ?"), {theirs.numero}), 1);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 4);
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Vendita, today)), QStringLiteral("5/") + year);
    // Both saves' rows are in the item's stored figures.
    expectWhole("after both");
}

VORNA_INSTANTIATE_ENGINES(MovementSaveKillTest);
