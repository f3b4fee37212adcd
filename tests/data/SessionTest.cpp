#include "BulkStatement.h"
#include "CommitCutProxy.h"
#include "DbFixture.h"
#include "ReadAgain.h"
#include "RowCursor.h"
#include "Strings.h"
#include "TableRecords.h"
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <algorithm>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <tuple>

class SessionTest : public EngineTest {
protected:
    int parties() { return scalar("SELECT COUNT(*) FROM CliFor").toInt(); }
    void addParty(const char* name) { exec("INSERT INTO CliFor (RagSoc) VALUES (?)", {name}); }
};

TEST_P(SessionTest, NestedGuardsLeaveTheDecisionToTheOuterOne)
{
    {
        TransactionGuard outer(m_session);
        ASSERT_TRUE(outer.ok());
        ASSERT_TRUE(outer.owns());
        addParty("outer");
        {
            Session copy = m_session;   // a dialog's copy sees the same transaction
            TransactionGuard inner(copy);
            EXPECT_TRUE(inner.ok());
            EXPECT_FALSE(inner.owns());
            addParty("inner");
            EXPECT_TRUE(inner.commit());   // commits nothing of its own
        }
        EXPECT_TRUE(m_session.isTransactionActive());
        outer.abort();
    }
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(parties(), 0);   // the outer abort discarded the inner writes too

    {
        TransactionGuard outer(m_session);
        addParty("kept");
        {
            TransactionGuard inner(m_session);
            addParty("kept too");
        }   // an inner guard going out of scope aborts nothing
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_EQ(parties(), 2);

    {
        TransactionGuard forgotten(m_session);
        addParty("lost");
    }   // unfinished: aborted
    EXPECT_EQ(parties(), 2);
}

TEST_P(SessionTest, NoticesWaitForTheOuterCommitAndGoWithAnAbort)
{
    QStringList heard;
    const auto notice = [&](const char* what) {
        return [&, what] { heard << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(parties()); };
    };
    m_session.afterCommit(notice("now"));   // no transaction: at once
    {
        TransactionGuard outer(m_session);
        addParty("made");
        Session copy = m_session;
        {
            TransactionGuard inner(copy);
            copy.afterCommit(notice("made"));
            EXPECT_TRUE(inner.commit());
        }
        EXPECT_EQ(heard, QStringList{"now 0"});
        EXPECT_TRUE(outer.commit());
    }
    {
        TransactionGuard cancelled(m_session);
        addParty("undone");
        m_session.afterCommit(notice("undone"));
    }
    {
        TransactionGuard later(m_session);
        EXPECT_TRUE(later.commit());
    }
    // Heard once the party was there for good; never for the undone one.
    EXPECT_EQ(heard, (QStringList{"now 0", "made 1"}));
}

TEST_P(SessionTest, AGuardOnAClosedSessionCannotStart)
{
    Session closed;
    TransactionGuard g(closed);
    EXPECT_FALSE(g.ok());
    EXPECT_FALSE(g.owns());
    Command c(closed);
    EXPECT_FALSE(c.execute("SELECT 1"));
    EXPECT_FALSE(c.lastError().isEmpty());
}

TEST_P(SessionTest, AToleratedFailureDoesNotSpoilTheTransaction)
{
    TransactionGuard g(m_session);
    addParty("before");
    EXPECT_FALSE(m_session.executeTolerant("ALTER TABLE NoSuchTable ADD COLUMN X INTEGER"));
    addParty("after");   // PostgreSQL would refuse this without the savepoint
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(parties(), 2);
}

// Inside a transaction held while the user works, a statement refused for
// any reason goes alone: what came before it stands and the transaction goes
// on. The failure told is always the last statement's: one that ran clears
// it, so a later "nothing found" is never told as an earlier refusal.
TEST_P(SessionTest, InsideATransactionAFailedStatementGoesAloneAndIsToldOnlyUntilTheNextOneRuns)
{
    TransactionGuard g(m_session, TransactionKind::Held);
    addParty("before");
    Command c(m_session);
    EXPECT_FALSE(c.execute("SELECT * FROM NoSuchTable"));
    EXPECT_EQ(LastFailure(), DbFailure::Other);
    {
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("RagSoc = 'held'")); },
                                DbFailure::Busy);
        auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        EXPECT_FALSE(c.execute("UPDATE CliFor SET Codice = 'x' WHERE RagSoc = 'held'"));
        EXPECT_EQ(LastFailure(), DbFailure::Busy);
        EXPECT_TRUE(LastFailurePasses());
    }
    // Found nothing, failed in nothing.
    ASSERT_TRUE(c.execute("UPDATE CliFor SET Codice = 'x' WHERE IDCliFor = -1"));
    EXPECT_EQ(c.rowsAffected(), 0);
    EXPECT_EQ(LastFailure(), DbFailure::None);
    EXPECT_EQ(DatabaseFailureText(QStringLiteral("Not found")), QStringLiteral("Not found"));
    addParty("after");
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(parties(), 2);
}

// A step is kept whole or undone whole. On the server a statement refused
// inside a step ends it: the statements after it fail at once with the same
// refusal, unsent, and the step cannot be kept. A savepoint (or a whole
// write) left without a word is undone; one that outlives its transaction
// sends nothing into the next.
TEST_P(SessionTest, AStepIsKeptOrUndoneWholeAndNeverOutlivesItsTransaction)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    QStringList sent;
    ObserveStatements([&](const QString& sql, const QVariantList&) { sent << sql; });
    auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
    TransactionGuard g(m_session);
    addParty("kept");
    EXPECT_TRUE(RunStep(m_session, [&] {
        addParty("step");
        return true;
    }));
    EXPECT_FALSE(RunStep(m_session, [&] {
        addParty("undone");
        return false;
    }));
    {
        Savepoint left(m_session);
        addParty("left");
    }
    {
        WholeWrite write(m_session);
        ASSERT_TRUE(write.ok());
        addParty("whole write left");
    }
    {
        Savepoint step(m_session);
        addParty("with a refusal");
        Command c(m_session);
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("NoSuchColumn")); });
        EXPECT_FALSE(c.execute("UPDATE CliFor SET NoSuchColumn = 1"));
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
        sent.clear();
        const bool ran = c.execute("SELECT 1");
        if (server) {
            EXPECT_FALSE(ran);
            EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
            EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();
            EXPECT_FALSE(step.release());
        } else {
            // A statement that SQLite refuses is undone alone, inside a step too.
            EXPECT_TRUE(ran);
            EXPECT_TRUE(step.release());
        }
    }
    std::optional<Savepoint> outlives(std::in_place, m_session);
    ASSERT_TRUE(outlives->active());
    ASSERT_TRUE(g.commit());
    TransactionGuard next(m_session);
    sent.clear();
    outlives.reset();
    EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();
    addParty("next");
    ASSERT_TRUE(next.commit());
    const QString names = QStringLiteral("SELECT RagSoc FROM CliFor ORDER BY IDCliFor");
    QStringList stored;
    Command c(m_session);
    ASSERT_TRUE(c.open(names));
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        stored << c.textValue(1).value_or(QString());
    EXPECT_EQ(stored, (server ? QStringList{"kept", "step", "next"}
                              : QStringList{"kept", "step", "with a refusal", "next"}));
}

// On the server a statement no step covers, in a transaction held while
// the user works, costs one more round trip, its savepoint; the savepoint's
// release goes with the next savepoint statement, and a step's with the
// COMMIT, which releases it anyway.
TEST_P(SessionTest, ASavepointCostsOneRoundTripItsReleaseRidesWithTheNextSavepointOfAHeldTransaction)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "SQLite undoes a refused statement alone without a savepoint";
    QStringList sent;
    ObserveStatements([&](const QString& sql, const QVariantList&) { sent << sql; });
    auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    Command(m_session).execute("SELECT 1");
    Command(m_session).execute("SELECT 2");
    RunStep(m_session, [&] { return Command(m_session).execute("SELECT 3") && Command(m_session).execute("SELECT 4"); });
    ASSERT_TRUE(m_session.commit());
    sent.removeAll(QStringLiteral("SELECT pg_current_xact_id_if_assigned()"));
    ASSERT_EQ(sent.size(), 9);
    sent[5].replace(QRegularExpression(QStringLiteral("vorna_part\\d+$")), QStringLiteral("vorna_partN"));
    EXPECT_EQ(sent, (QStringList{"BEGIN", "SAVEPOINT vorna_statement", "SELECT 1",
                                 "RELEASE SAVEPOINT vorna_statement; SAVEPOINT vorna_statement", "SELECT 2",
                                 "RELEASE SAVEPOINT vorna_statement; SAVEPOINT vorna_partN", "SELECT 3", "SELECT 4",
                                 "COMMIT"}));
}

// A transaction stored whole or not at all takes no savepoint per
// statement: ten thousand statements send ten thousand texts and the
// transaction's own. Its first failure spoils it on the server: every later
// statement fails at once with that failure, unsent, and the commit is
// refused with it; nothing of it is stored. (SQLite undoes the failed
// statement alone; the caller abandons the transaction all the same.)
TEST_P(SessionTest, AWholeTransactionTakesNoSavepointAndItsFirstFailureSpoilsIt)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    int texts = 0, savepoints = 0;
    ObserveStatements([&](const QString& sql, const QVariantList&) {
        ++texts;
        if (sql.contains(QLatin1String("SAVEPOINT")))
            ++savepoints;
    });
    auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
    {
        TransactionGuard g(m_session);
        for (int i = 0; i < 10000; ++i)
            ASSERT_TRUE(Command(m_session).execute(QStringLiteral("INSERT INTO CliFor (RagSoc) VALUES (?)"),
                                                   {QStringLiteral("p%1").arg(i)}));
        ASSERT_TRUE(g.commit());
    }
    EXPECT_EQ(savepoints, 0);
    // BEGIN, the statements, COMMIT (and the server's question before it).
    EXPECT_EQ(texts, 10000 + 2 + (server ? 1 : 0));
    EXPECT_EQ(parties(), 10000);

    exec("DELETE FROM CliFor");
    TransactionGuard g(m_session);
    addParty("before");
    QStringList sent;
    ObserveStatements([&](const QString& sql, const QVariantList&) { sent << sql; });
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("'refused'")); });
    Command c(m_session);
    EXPECT_FALSE(c.execute("UPDATE CliFor SET Codice = 'refused'"));
    RefuseStatementsForTest(nullptr);
    EXPECT_EQ(c.error().kind, DbFailure::Cancelled);
    sent.clear();
    const bool after = c.execute("INSERT INTO CliFor (RagSoc) VALUES ('after')");
    if (server) {
        EXPECT_FALSE(after);
        EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();
        EXPECT_EQ(c.error().kind, DbFailure::Cancelled);
        EXPECT_FALSE(g.commit());
        EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(parties(), 0);
    } else {
        EXPECT_TRUE(after);
        g.abort();
    }
}

// A savepoint acts on its own savepoint only: one undone after a later one
// of the same depth took its place undoes nothing of the later one's work;
// one that cannot be taken tells why, not a failure from before.
TEST_P(SessionTest, ASavepointActsOnItsOwnAndTellsWhyItCannotBeTaken)
{
    TransactionGuard g(m_session);
    {
        Savepoint outer(m_session);
        auto inner = std::make_unique<Savepoint>(m_session);
        addParty("inner");
        ASSERT_TRUE(outer.release());   // keeps the inner one's work with it
        Savepoint again(m_session);     // the same depths as before, taken anew
        Savepoint deeper(m_session);
        addParty("deeper");
        inner.reset();                  // the inner one, gone out of order: nothing of the newer ones is undone
        EXPECT_TRUE(deeper.release());
        EXPECT_TRUE(again.release());
    }
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(parties(), 2);

    if (GetParam() != Engine::PostgreSQL)
        return;
    TransactionGuard held(m_session, TransactionKind::Held);
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("NoSuch")); }, DbFailure::Busy);
    EXPECT_FALSE(Command(m_session).execute("SELECT NoSuch FROM CliFor"));
    RefuseStatementsForTest(nullptr);
    ASSERT_EQ(LastFailure(), DbFailure::Busy);
    // The transaction fails behind the session's back: its savepoint
    // statement is refused, and that refusal is what is told.
    QSqlQuery(m_session.database()).exec("SELECT * FROM NoSuchTable");
    Savepoint refused(m_session);
    EXPECT_FALSE(refused.active());
    EXPECT_NE(LastFailure(), DbFailure::Busy);
    EXPECT_TRUE(DbError::last().reason.contains(QLatin1String("aborted"))) << DbError::last().reason.toStdString();
}

// The cursors that read the long lists are statements like every other:
// their failure, at the start or after rows, is set as a statement's is
// (never one left from an earlier statement) and carried in what they give.
TEST_P(SessionTest, ACursorTellsItsOwnFailureOfEveryKind)
{
    exec("INSERT INTO CliFor (RagSoc) VALUES ('a')");
    for (const CursorKind kind : {CursorKind::Any, CursorKind::QtSql, CursorKind::Stream}) {
        for (const DbFailure refusal : {DbFailure::Busy, DbFailure::Cancelled}) {
            RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("FROM CliFor")); },
                                    refusal);
            const auto cursor = OpenRowCursor(m_session, QStringLiteral("SELECT RagSoc FROM CliFor"), {}, kind);
            RefuseStatementsForTest(nullptr);
            ASSERT_TRUE(cursor.failed());
            EXPECT_EQ(cursor.error().kind, refusal);
            EXPECT_EQ(LastFailure(), refusal);
        }
        // After a busy refusal, a statement that fails for its own reason
        // tells that reason.
        RefuseStatementsForTest([](const QString&) { return true; }, DbFailure::Busy);
        (void)Command(m_session).execute("SELECT 1");
        RefuseStatementsForTest(nullptr);
        const auto bad = OpenRowCursor(m_session, QStringLiteral("SELECT NoSuchColumn FROM CliFor"), {}, kind);
        ASSERT_TRUE(bad.failed());
        EXPECT_EQ(bad.error().kind, DbFailure::Other);
        EXPECT_TRUE(bad.error().reason.contains(QLatin1String("NoSuchColumn"), Qt::CaseInsensitive))
            << bad.error().reason.toStdString();
        const auto good = OpenRowCursor(m_session, QStringLiteral("SELECT RagSoc FROM CliFor"), {}, kind);
        ASSERT_TRUE(good.ok());
        ASSERT_TRUE((*good)->next());
        EXPECT_EQ((*good)->text(0), QStringLiteral("a"));
        EXPECT_FALSE((*good)->next());
        EXPECT_FALSE((*good)->failed());
    }
}


TEST_P(SessionTest, CommandsBindParametersAndReadColumnsWithTheirNullStatus)
{
    exec("INSERT INTO CliFor (RagSoc, Codice, CliFor, Sconto) VALUES (?, ?, ?, ?)",
         {"O'Brien; DROP TABLE CliFor", SqlParam::null(schema::ColKind::Text), 1, 0.05});
    Command c(m_session);
    ASSERT_TRUE(c.open("SELECT RagSoc, Codice, CliFor, Sconto FROM CliFor WHERE RagSoc = ?",
                       {"O'Brien; DROP TABLE CliFor"}));
    EXPECT_EQ(c.columnCount(), 4);
    EXPECT_EQ(c.columnName(1).toLower(), QStringLiteral("ragsoc"));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(*c.textValue(1), QStringLiteral("O'Brien; DROP TABLE CliFor"));
    EXPECT_TRUE(c.isNull(2));
    EXPECT_FALSE(c.textValue(2).has_value());
    EXPECT_EQ(c.intValue(3), 1);
    EXPECT_DOUBLE_EQ(*c.doubleValue(4), 0.05);
    EXPECT_FALSE(c.hasColumn(5));
    EXPECT_TRUE(c.isNull(5));
    EXPECT_FALSE(c.moveNext());
    // Moving first again restarts the rows.
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.intValue(3), 1);

    EXPECT_FALSE(c.open("SELECT NoSuchColumn FROM CliFor"));
    EXPECT_FALSE(c.lastError().isEmpty());
    EXPECT_FALSE(c.moveFirst());

    ASSERT_TRUE(c.execute("UPDATE CliFor SET Sconto = ? WHERE CliFor = ?", {0.1, 1}));
    EXPECT_EQ(c.rowsAffected(), 1);
}

TEST_P(SessionTest, NestedLoopsReadBothResults)
{
    for (const char* n : {"a", "b", "c"})
        addParty(n);
    Command outer(m_session);
    ASSERT_TRUE(outer.open("SELECT IDCliFor FROM CliFor ORDER BY IDCliFor"));
    int rows = 0;
    for (bool ok = outer.moveFirst(); ok; ok = outer.moveNext()) {
        Command inner(m_session);
        ASSERT_TRUE(inner.execute("UPDATE CliFor SET Codice = 'X' WHERE IDCliFor = ?", {*outer.intValue(1)}));
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CliFor WHERE Codice = 'X'").toInt(), 3);
    // Back to the first row of a statement without parameters, on either engine.
    ASSERT_TRUE(outer.moveFirst());
    EXPECT_TRUE(outer.moveNext());
    ASSERT_TRUE(outer.moveFirst());
    EXPECT_EQ(outer.intValue(1), scalar("SELECT MIN(IDCliFor) FROM CliFor").toInt());
}

// The engines' own libraries store each value as a Command stores it, the
// statement runs again with new values, and a refusal is told with the
// engine's reason while the transaction goes on after its savepoint.
TEST_P(SessionTest, ABulkStatementStoresWhatACommandStoresAndRunsAgain)
{
    const QString insert = QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, Prezzo, Iva, Foto, IDCategoria) "
                                          "VALUES (?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?) RETURNING IDArticolo");
    const QByteArray photo("\0\x01\xff'", 4);
    const auto row = [&](const QString& code) -> SqlParams {
        return {code, QStringLiteral("Caff\u00e8 \"\u20ac\" l'ultimo"), Money::fromUnits(123456789012), 0.22, photo,
                KeyOrNull(0)};
    };
    const SqlParams empty = {"E1", SqlParam::null(schema::ColKind::Text), SqlParam::null(schema::ColKind::Currency),
                             RealOrNull(std::nullopt), SqlParam::null(schema::ColKind::Binary), KeyOrNull(0)};
    SqlParams first = row("B1");
    first.insert(first.end(), empty.begin(), empty.end());
    exec("INSERT INTO Articoli (Matricola, Descrizione, Prezzo, Iva, Foto, IDCategoria) VALUES (?, ?, ?, ?, ?, ?)",
         row("C1"));

    BulkStatement bulk(m_session, insert);
    QString error;
    ASSERT_TRUE(bulk.exec(first, &error)) << error.toStdString();
    ASSERT_EQ(bulk.rowCount(), 2);
    const qint64 firstKey = bulk.integer(0, 0);
    EXPECT_EQ(bulk.integer(1, 0), firstKey + 1);

    const auto stored = [&](const char* code) {
        Command c(m_session);
        EXPECT_TRUE(c.open("SELECT Descrizione, Prezzo, Iva, Foto, IDCategoria FROM Articoli WHERE Matricola = ?",
                           {code}) && c.moveFirst());
        return std::make_tuple(c.textValue(1), c.moneyValue(2).units(), c.moneyValue(2).isNull(), c.doubleValue(3),
                               c.bytesValue(4), c.isNull(5));
    };
    EXPECT_EQ(stored("B1"), stored("C1"));
    EXPECT_EQ(std::get<1>(stored("B1")), 123456789012);
    EXPECT_EQ(std::get<4>(stored("B1")), photo);
    const auto nothing = stored("E1");
    EXPECT_FALSE(std::get<0>(nothing).has_value());
    EXPECT_TRUE(std::get<2>(nothing));
    EXPECT_FALSE(std::get<3>(nothing).has_value());
    EXPECT_FALSE(std::get<4>(nothing).has_value());

    // Again, with new values; then a key already taken, under a savepoint.
    SqlParams second = row("B2");
    const SqlParams third = row("B3");
    second.insert(second.end(), third.begin(), third.end());
    ASSERT_TRUE(bulk.exec(second, &error)) << error.toStdString();
    ASSERT_EQ(bulk.rowCount(), 2);
    EXPECT_GT(bulk.integer(0, 0), firstKey + 1);

    TransactionGuard g(m_session);
    BulkStatement taken(m_session, QStringLiteral("INSERT INTO Articoli (IDArticolo, Matricola) VALUES (?, ?)"));
    {
        Savepoint sp(m_session);
        ASSERT_TRUE(sp.active());
        EXPECT_FALSE(taken.exec({int(firstKey), "again"}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(taken.rowCount(), 0);
        sp.rollback();
    }
    ASSERT_TRUE(taken.exec({int(firstKey) + 1000, "new"}, &error)) << error.toStdString();
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Articoli").toInt(), 6);
}

// What a bulk statement returns reads as a Command reads it: texts, amounts
// to the unit, dates, numbers and NULLs, whether prepared or run once.
TEST_P(SessionTest, ABulkStatementReadsEachValueAsACommandReadsIt)
{
    exec("INSERT INTO Movimenti (Numero, Data, IDCliFor, Prezzo, ValCambio) VALUES (?, ?, ?, ?, ?)",
         {QStringLiteral("N\u00b0 7 \"l'ultimo\" \u20ac"), DateTime(2026, 3, 5, 10, 11, 12), 42,
          Money::fromUnits(123456789012), 1.37});
    exec("INSERT INTO Movimenti (Tipo) VALUES (1)");
    const QString sql = QStringLiteral("SELECT Numero, Data, IDCliFor, Prezzo, ValCambio FROM Movimenti "
                                       "WHERE IDMovimento > ? ORDER BY IDMovimento");
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "run once" : "prepared");
        BulkStatement bulk(m_session, sql, once);
        QString error;
        ASSERT_TRUE(bulk.exec({0}, &error)) << error.toStdString();
        Command c(m_session);
        ASSERT_TRUE(c.open(sql, {0}));
        int row = 0;
        for (bool on = c.moveFirst(); on; on = c.moveNext(), ++row) {
            ASSERT_LT(row, bulk.rowCount());
            const auto orNull = [&](int column, auto value) {
                return bulk.isNull(row, column) ? std::nullopt : std::optional(value);
            };
            EXPECT_EQ(orNull(0, bulk.text(row, 0)), c.textValue(1));
            EXPECT_EQ(bulk.date(row, 1), c.dateValue(2));
            EXPECT_EQ(orNull(2, int(bulk.integer(row, 2))), c.intValue(3));
            EXPECT_EQ(bulk.money(row, 3), c.moneyValue(4));
            EXPECT_EQ(orNull(4, bulk.real(row, 4)), c.doubleValue(5));
        }
        EXPECT_EQ(row, 2);
        EXPECT_EQ(bulk.rowCount(), 2);
        EXPECT_EQ(bulk.money(0, 3), Money::fromUnits(123456789012));
        EXPECT_TRUE(bulk.isNull(1, 3));
    }
}

VORNA_INSTANTIATE_ENGINES(SessionTest);

// Statements with parameters are prepared once per connection and kept.
class StatementCacheTest : public SessionTest {
protected:
    // How many prepared statements the server holds for a text (server only).
    int preparedOnServer(const char* marker)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE '%%1%'")
                          .arg(QLatin1String(marker)))
            .toInt();
    }
    bool server() const { return GetParam() == Engine::PostgreSQL; }
};

TEST_P(StatementCacheTest, ARepeatedStatementIsPreparedOnceAndNestedUsesGetTheirOwn)
{
    for (const char* n : {"a", "b", "c"})
        addParty(n);
    const QString sql = QStringLiteral("SELECT RagSoc AS probe_name FROM CliFor WHERE IDCliFor > ? ORDER BY IDCliFor");
    for (int run = 0; run < 8; ++run) {
        Command c(m_session);
        ASSERT_TRUE(c.open(sql, {0}));
        int rows = 0;
        for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
            ++rows;
        EXPECT_EQ(rows, 3);
    }
    if (server()) {
        EXPECT_EQ(preparedOnServer("probe_name"), 1);
        // A look-up is planned once for all values after a few runs: planning
        // would cost more than running it.
        EXPECT_GT(scalar("SELECT SUM(generic_plans) FROM pg_prepared_statements WHERE statement LIKE '%probe_name%'")
                      .toInt(),
                  0);
    }
    // A range read is planned for the values of each run: on the server it is
    // prepared afresh every time and not kept; the same rows either way.
    const QString range = PlannedPerRun(
        QStringLiteral("SELECT RagSoc AS probe_range FROM CliFor WHERE IDCliFor BETWEEN ? AND ? ORDER BY IDCliFor"));
    for (int run = 0; run < 8; ++run) {
        Command c(m_session);
        ASSERT_TRUE(c.open(range, {1, 2 + run % 2}));
        QStringList names;
        for (bool ok = c.moveFirst(); ok; ok = c.moveNext())
            names << *c.textValue(1);
        EXPECT_EQ(names, run % 2 ? QStringList({"a", "b", "c"}) : QStringList({"a", "b"}));
    }
    if (server()) {
        EXPECT_EQ(preparedOnServer("probe_range"), 0);
    }

    // The same text open twice at once: each reads its own rows.
    Command outer(m_session);
    ASSERT_TRUE(outer.open(sql, {0}));
    QStringList pairs;
    for (bool ok = outer.moveFirst(); ok; ok = outer.moveNext()) {
        Command inner(m_session);
        ASSERT_TRUE(inner.open(sql, {0}));
        ASSERT_TRUE(inner.moveFirst());
        pairs << *outer.textValue(1) + *inner.textValue(1);
    }
    EXPECT_EQ(pairs, QStringList({"aa", "ba", "ca"}));
    outer.close();
    if (server()) {
        EXPECT_EQ(preparedOnServer("probe_name"), 1);   // one kept, the other released
    }

    // Records keep theirs the same way.
    for (int run = 0; run < 3; ++run) {
        CCliForAccessor r;
        r.m_keyParam = 1;
        ASSERT_TRUE(SUCCEEDED(r.OpenRowset(m_session)));
    }
    if (server()) {
        EXPECT_EQ(preparedOnServer("FROM CliFor WHERE IDCliFor = $1"), 1);
    }
    EXPECT_LE(m_session.cachedStatementCount(), Session::kMaxCachedStatements);
}

TEST_P(StatementCacheTest, AChangedTableIsReadWithItsNewColumns)
{
    // "*" follows the table's columns, however it changes.
    exec("CREATE TABLE Probe (ID INTEGER, A INTEGER)");
    exec("INSERT INTO Probe (ID, A) VALUES (1, 2)");
    const QString sql = QStringLiteral("SELECT * FROM Probe WHERE ID > ?");
    auto columns = [&] {
        Command c(m_session);
        return c.open(sql, {0}) && c.moveFirst() ? c.columnCount() : -1;
    };
    EXPECT_EQ(columns(), 2);
    {
        // Inside a transaction a failed statement cannot be tried again: the
        // program's own change of the schema drops the kept statements.
        TransactionGuard g(m_session);
        exec("ALTER TABLE Probe ADD COLUMN B INTEGER");
        EXPECT_EQ(columns(), 3);
        EXPECT_TRUE(g.commit());
    }
    // A change made behind the program's back: the kept statement is made again.
    QSqlQuery raw(m_session.database());
    ASSERT_TRUE(raw.exec("ALTER TABLE Probe ADD COLUMN C INTEGER"));
    EXPECT_EQ(columns(), 4);
}

TEST_P(StatementCacheTest, ClosingTheSourceReleasesTheKeptStatements)
{
    QStringList warnings;
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink)
            sink->append(m);
    });
    {
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && s.open(ds));
        Command c(s);
        ASSERT_TRUE(c.open("SELECT IDCliFor FROM CliFor WHERE IDCliFor > ?", {0}));
        c.close();
        EXPECT_EQ(s.cachedStatementCount(), 1);
        ds.close();
        EXPECT_EQ(s.cachedStatementCount(), 0);
        EXPECT_FALSE(c.open("SELECT IDCliFor FROM CliFor WHERE IDCliFor > ?", {0}));
    }
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

VORNA_INSTANTIATE_ENGINES(StatementCacheTest);

// Two programs on one SQLite file, each through its own connection.
TEST(SqliteWriters, AWriteTransactionTakesTheWriteLockWhenItStarts)
{
    TestDatabase db(Engine::SQLite);
    ASSERT_TRUE(db.ok());
    DataSource ds1, ds2;
    Session first, second;
    ASSERT_TRUE(ds1.openFromInitializationString(db.connectionString()) && first.open(ds1));
    ASSERT_TRUE(ds2.openFromInitializationString(db.connectionString()) && second.open(ds2));
    const auto parties = [&](Session& s) {
        Command c(s);
        return c.open("SELECT COUNT(*) FROM CliFor") && c.moveFirst() ? c.intValue(1).value_or(-1) : -1;
    };

    // The first has written nothing yet: a deferred start would let the
    // second begin, read, and fail at its first write once the first commits.
    TransactionGuard holder(first);
    ASSERT_TRUE(holder.owns());
    {
        TransactionGuard refused(second);
        EXPECT_FALSE(refused.ok());
        EXPECT_TRUE(LastFailureWasBusy());
        EXPECT_EQ(DatabaseFailureText("usual"), LoadString(IDS_DATABASE_BUSY));
    }
    EXPECT_EQ(parties(second), 0);   // reading is never held up
    ASSERT_TRUE(Command(first).execute("INSERT INTO CliFor (RagSoc) VALUES ('first')"));
    ASSERT_TRUE(holder.commit());

    // Begun after that commit, the second reads the first's work and writes.
    TransactionGuard later(second);
    ASSERT_TRUE(later.owns());
    EXPECT_EQ(parties(second), 1);
    ASSERT_TRUE(Command(second).execute("INSERT INTO CliFor (RagSoc) VALUES ('second')"));
    EXPECT_TRUE(later.commit());
    EXPECT_EQ(parties(first), 2);
}

// What a failed statement ran into, by the engine's code: SQLite's result
// codes (extended ones included) and the server's SQLSTATEs, some of which
// are all digits and must not be read as SQLite's.
TEST(DatabaseFailures, AreToldByTheEnginesCode)
{
    const struct {
        const char* code;
        DbFailure kind;
    } cases[] = {
        {"5", DbFailure::Busy},           {"517", DbFailure::Busy},   // SQLITE_BUSY, its snapshot form
        {"6", DbFailure::Busy},           {"13", DbFailure::DiskFull},
        {"19", DbFailure::Other},         {"2067", DbFailure::Other},  // constraints
        {"55P03", DbFailure::Busy},       {"40P01", DbFailure::Busy},   {"57014", DbFailure::Cancelled},
        {"53100", DbFailure::DiskFull},   {"57P01", DbFailure::ConnectionLost},
        {"08006", DbFailure::ConnectionLost}, {"57P02", DbFailure::ConnectionLost},
        {"42501", DbFailure::Other},      {"22021", DbFailure::Other},  // low byte 5 as numbers
        {"23505", DbFailure::Other},      {"", DbFailure::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QSqlError e(QStringLiteral("driver"), QStringLiteral("reason"), QSqlError::StatementError,
                          QString::fromLatin1(c.code));
        EXPECT_EQ(FailureKindOf(e), c.kind);
        EXPECT_EQ(DatabaseErrorText(e), QStringLiteral("reason"));
        EXPECT_EQ(LastFailure(), c.kind);
        const QString told = DatabaseFailureText(QStringLiteral("usual"));
        switch (c.kind) {
        case DbFailure::Busy: EXPECT_EQ(told, LoadString(IDS_DATABASE_BUSY)); break;
        case DbFailure::DiskFull: EXPECT_EQ(told, LoadString(IDS_DATABASE_DISK_FULL).arg("reason")); break;
        case DbFailure::ConnectionLost: EXPECT_EQ(told, LoadString(IDS_DATABASE_CONNECTION_LOST)); break;
        case DbFailure::Cancelled:
            EXPECT_EQ(told, QStringLiteral("usual\n") + LoadString(IDS_DATABASE_CANCELLED).arg("reason"));
            EXPECT_EQ(ReadFailureText(c.kind, QStringLiteral("the list")),
                      QStringLiteral("Unable to read the list: the database server stopped the read (reason)"));
            break;
        default: EXPECT_EQ(told, QStringLiteral("usual"));
        }
    }
}

TEST(SqliteDiskFull, AWriteWithNoRoomLeftSaysTheDiskIsFullKeepsTheTransactionWholeAndTheFileToo)
{
    TestDatabase db(Engine::SQLite);
    ASSERT_TRUE(db.ok());
    {
        DataSource ds;
        Session s;
        ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
        Command c(s);
        // No page may be added: as on a disk with no room left.
        ASSERT_TRUE(c.open("PRAGMA page_count") && c.moveFirst());
        const int pages = c.intValue(1).value_or(0);
        ASSERT_TRUE(c.open(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)) && c.moveFirst());
        TransactionGuard g(s);
        ASSERT_TRUE(g.owns());
        ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"before"}));
        EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc, Notes) VALUES (?, ?)", {"Rossi", QString(20000, u'x')}));
        EXPECT_EQ(LastFailure(), DbFailure::DiskFull);
        const QString reason = c.lastError();
        EXPECT_EQ(DatabaseFailureText(QStringLiteral("Failed to save!")), LoadString(IDS_DATABASE_DISK_FULL).arg(reason));
        EXPECT_TRUE(reason.contains("full")) << reason.toStdString();
        // SQLite undoes the statement, or the whole transaction: then what
        // follows fails too, never written on its own without what came before.
        const bool after = c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"after"});
        if (!after) {
            EXPECT_EQ(DatabaseFailureText(QStringLiteral("Failed to save!")), LoadString(IDS_DATABASE_DISK_FULL).arg(reason));
        }
        EXPECT_EQ(g.commit(), after);
        Command count(s);
        ASSERT_TRUE(count.open("SELECT COUNT(*) FROM CliFor") && count.moveFirst());
        EXPECT_EQ(count.intValue(1), after ? 2 : 0);
    }
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(db.connectionString()) && s.open(ds));
    Command c(s);
    ASSERT_TRUE(c.open("PRAGMA integrity_check") && c.moveFirst());
    EXPECT_EQ(c.textValue(1), QStringLiteral("ok"));
    ASSERT_TRUE(c.open("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'Rossi'") && c.moveFirst());
    EXPECT_EQ(c.intValue(1), 0);
}

// The server ends the session's connection (as a restart does); the test's
// own statements run on connections of their own.
class ServerConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(Engine::PostgreSQL);
        ASSERT_TRUE(m_db->ok());
        ASSERT_TRUE(m_ds.openFromInitializationString(m_db->connectionString()) && m_session.open(m_ds));
    }
    void TearDown() override
    {
        m_session.close();
        m_ds.close();
        m_db.reset();
    }
    int parties() { return CountApart(m_db->connectionString(), QStringLiteral("SELECT COUNT(*) FROM CliFor")); }
    std::unique_ptr<TestDatabase> m_db;
    DataSource m_ds;
    Session m_session;
};

// A statement the server stops by a statement timeout the database sets for
// every connection (an administrator's setting) is told as stopped, with the
// server's reason, not as another user's lock; a kept statement so stopped
// is not run a second time (it has had its time), and the connection goes on.
TEST_F(ServerConnectionTest, AStatementTheServerStopsIsToldWithItsReasonAndRunOnce)
{
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '1s'").arg(m_db->name())));
    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && s.open(ds));
    Command c(s);
    ASSERT_TRUE(c.execute(QStringLiteral("CREATE SEQUENCE runs")));
    const QString run = QStringLiteral("SELECT nextval('runs'), pg_sleep(?)");
    ASSERT_TRUE(c.open(run, {0.0}) && c.moveFirst());   // prepared and kept
    c.close();
    EXPECT_FALSE(c.open(run, {5.0}));
    EXPECT_EQ(LastFailure(), DbFailure::Cancelled);
    const QString told = DatabaseFailureText(QStringLiteral("Unable to read the report!"));
    EXPECT_EQ(told, QStringLiteral("Unable to read the report!\nThe database server stopped the command "
                                   "(canceling statement due to statement timeout)"));
    EXPECT_TRUE(ReadFailureText(LastFailure(), QStringLiteral("the list")).contains(QStringLiteral("statement timeout")));
    ASSERT_TRUE(c.open(QStringLiteral("SELECT last_value FROM runs")) && c.moveFirst());
    EXPECT_EQ(c.intValue(1), 2);
    c.close();
    s.close();
    ds.close();
}

TEST_F(ServerConnectionTest, AStatementOnALostConnectionIsToldSoAndTheNextOneRunsOnANewConnection)
{
    const QString read = QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor > ?");
    {
        Command c(m_session);   // kept prepared on the first connection
        ASSERT_TRUE(c.open(read, {0}));
    }
    ASSERT_TRUE(testpg::CutConnection(m_session));
    Command c(m_session);
    EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"lost"}));
    EXPECT_EQ(LastFailure(), DbFailure::ConnectionLost);
    EXPECT_EQ(DatabaseFailureText(QStringLiteral("Unable to save!")), LoadString(IDS_DATABASE_CONNECTION_LOST));
    EXPECT_TRUE(m_session.isOpen());

    // Not tried again by itself: the user is told, and the next command works.
    EXPECT_EQ(parties(), 0);
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"next"})) << c.lastError().toStdString();
    ASSERT_TRUE(c.open(read, {0}) && c.moveFirst()) << c.lastError().toStdString();
    EXPECT_EQ(c.intValue(1), 1);
    c.close();
    TransactionGuard g(m_session);
    ASSERT_TRUE(g.owns());
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"in a transaction"}));
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(parties(), 2);
}

TEST_F(ServerConnectionTest, ATransactionWhoseConnectionIsLostWritesNothingAndTheNextOneWorks)
{
    {
        TransactionGuard g(m_session);
        ASSERT_TRUE(g.owns());
        Command c(m_session);
        ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"first"}));
        ASSERT_TRUE(testpg::CutConnection(m_session));
        EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"second"}));
        EXPECT_EQ(LastFailure(), DbFailure::ConnectionLost);
        const QString why = c.lastError();
        ASSERT_FALSE(why.isEmpty());
        // Never on a new connection while the transaction lasts: a later
        // statement would be written without the ones before it. It says what
        // ended the transaction.
        EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"third"}));
        EXPECT_TRUE(c.lastError().endsWith(why)) << c.lastError().toStdString();
        EXPECT_FALSE(g.commit());
        EXPECT_EQ(DatabaseFailureText(LoadString(IDS_FAILED_SAVE_TRANSACTION)), LoadString(IDS_DATABASE_CONNECTION_LOST));
    }
    EXPECT_EQ(parties(), 0);

    // A connection broken while nobody used it: the next transaction starts on a new one.
    ASSERT_TRUE(testpg::CutConnection(m_session));
    TransactionGuard g(m_session);
    ASSERT_TRUE(g.owns()) << m_session.lastError().toStdString();
    Command c(m_session);
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"after"}));
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(parties(), 1);
}

TEST_F(ServerConnectionTest, ABulkStatementOnALostConnectionIsToldSoAndTheNextRunPreparesItOnTheNewOne)
{
    BulkStatement bulk(m_session, QStringLiteral("INSERT INTO CliFor (RagSoc) VALUES (?), (?) RETURNING IDCliFor"));
    QString error;
    ASSERT_TRUE(bulk.exec({"a", "b"}, &error)) << error.toStdString();
    ASSERT_TRUE(testpg::CutConnection(m_session));
    EXPECT_FALSE(bulk.exec({"lost", "lost"}, &error));
    EXPECT_EQ(LastFailure(), DbFailure::ConnectionLost);
    ASSERT_TRUE(bulk.exec({"c", "d"}, &error)) << error.toStdString();
    EXPECT_EQ(bulk.rowCount(), 2);
    EXPECT_EQ(parties(), 4);
}

TEST_F(ServerConnectionTest, AStatementOfTheLostConnectionLetGoInsideALaterTransactionDoesNotSpoilIt)
{
    auto held = std::make_unique<Command>(m_session);   // a statement borrowed across the loss
    ASSERT_TRUE(held->open("SELECT COUNT(*) FROM CliFor WHERE IDCliFor > ?", {0}));
    ASSERT_TRUE(testpg::CutConnection(m_session));
    Command c(m_session);
    EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"lost"}));
    TransactionGuard g(m_session);
    ASSERT_TRUE(g.owns()) << m_session.lastError().toStdString();
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"first"}));
    held.reset();
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"second"})) << c.lastError().toStdString();
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(parties(), 2);
}

// The connection breaks while the COMMIT is on its way, cut by a relay
// between the session and the server: whether the server stored the
// transaction is read on a new connection and told as it is.
TEST_F(ServerConnectionTest, ACommitWhoseConnectionBreaksIsToldAsTheServerDecidedIt)
{
    CommitCutProxy proxy(testpg::port());
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(proxy.reopen(m_ds, m_session, m_db->connectionString())) << m_ds.lastError().toStdString();
    {
        Command c(m_session);
        ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc, Notes) VALUES ('shared', '')"));
    }
    int stored = 0;
    for (const CommitCutProxy::Case& k : CommitCutProxy::cases()) {
        SCOPED_TRACE(k.name);
        TransactionGuard g(m_session);
        ASSERT_TRUE(g.owns()) << m_session.lastError().toStdString();
        Command c(m_session);
        // A new row, and a change of a row others may want next.
        ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {k.name}));
        ASSERT_TRUE(c.execute("UPDATE CliFor SET Notes = Notes || 'x' WHERE RagSoc = 'shared'"));
        bool noticed = false;
        m_session.afterCommit([&noticed] { noticed = true; });
        const int cuts = proxy.cuts();
        proxy.arm(k);
        EXPECT_EQ(g.commit(), k.told == DbFailure::None);
        EXPECT_EQ(proxy.cuts(), cuts + 1);
        EXPECT_EQ(LastFailure(), k.told);
        EXPECT_EQ(noticed, k.told == DbFailure::None);
        if (k.told != DbFailure::None) {
            EXPECT_EQ(DatabaseFailureText(LoadString(IDS_FAILED_SAVE_TRANSACTION)), k.toldText());
        }
        proxy.refuseNew(false);
        stored += k.stored ? 1 : 0;
        EXPECT_EQ(parties(), 1 + stored);
        EXPECT_EQ(CountApart(m_db->connectionString(),
                             QStringLiteral("SELECT length(Notes) FROM CliFor WHERE RagSoc = 'shared'")),
                  stored);
        // No server process is left holding the transaction's locks, and the
        // next command runs on a new connection.
        const int changed = Elsewhere(m_db->connectionString(), [](Session& other) {
                                Command u(other);
                                return u.execute("UPDATE CliFor SET RagSoc = 'shared' WHERE RagSoc = 'shared'")
                                           ? u.rowsAffected()
                                           : -1;
                            }).get();
        EXPECT_EQ(changed, 1);
        ASSERT_TRUE(c.open("SELECT COUNT(*) FROM CliFor") && c.moveFirst()) << c.lastError().toStdString();
        EXPECT_EQ(c.intValue(1), 1 + stored);
    }
}

namespace {
// What one connection does about a silent peer, at both ends, in seconds:
// probes after `idle` seconds of silence, every `interval`, `count` of them;
// unacknowledged data given up after `unacknowledged`.
struct SilentPeer {
    int idle = 0, interval = 0, count = 0;
    double unacknowledged = 0;
    bool keepalive = false;
};

// The client's socket as the system holds it.
SilentPeer ClientSide(const QSqlDatabase& db)
{
    SilentPeer out;
    const int fd = PQsocket(ServerHandleOf(db));
    int v = 0;
    socklen_t len = sizeof v;
    if (fd < 0)
        return out;
    out.keepalive = getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &v, &len) == 0 && v != 0;
    if (getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &v, &len) == 0)
        out.idle = v;
    if (getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &v, &len) == 0)
        out.interval = v;
    if (getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &v, &len) == 0)
        out.count = v;
    unsigned int ms = 0;
    len = sizeof ms;
    if (getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, &len) == 0)
        out.unacknowledged = ms / 1000.0;
    return out;
}

// The server's end of the connection, as the server reports it (over TCP it
// reads the socket; 0 would be a Unix socket).
SilentPeer ServerSide(const QSqlDatabase& db)
{
    SilentPeer out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name, setting FROM pg_settings WHERE name IN ('tcp_keepalives_idle', "
                               "'tcp_keepalives_interval', 'tcp_keepalives_count', 'tcp_user_timeout')")))
        return out;
    while (q.next()) {
        const QString name = q.value(0).toString();
        const int v = q.value(1).toInt();
        if (name == QLatin1String("tcp_keepalives_idle"))
            out.idle = v;
        else if (name == QLatin1String("tcp_keepalives_interval"))
            out.interval = v;
        else if (name == QLatin1String("tcp_keepalives_count"))
            out.count = v;
        else
            out.unacknowledged = v / 1000.0;
    }
    out.keepalive = true;   // the server always asks for keepalives on TCP
    return out;
}

// Both ends of the connection give up on a silent peer within about two
// minutes, three at most: else a computer that vanished keeps its documents
// locked for the two hours and more of the system's defaults.
void ExpectGivesUpOnASilentPeer(const QSqlDatabase& db, const std::string& which)
{
    ASSERT_TRUE(db.isOpen()) << which;
    for (const auto& [end, p] : {std::pair{"client", ClientSide(db)}, std::pair{"server", ServerSide(db)}}) {
        SCOPED_TRACE(which + ", " + end);
        EXPECT_TRUE(p.keepalive);
        EXPECT_GT(p.idle, 0);
        EXPECT_LE(p.idle, 120);
        EXPECT_GT(p.interval, 0);
        EXPECT_GT(p.count, 0);
        EXPECT_LE(p.idle + p.interval * p.count, 180);
        EXPECT_GT(p.unacknowledged, 0);
        EXPECT_LE(p.unacknowledged, 180);
    }
}
}

TEST_F(ServerConnectionTest, EveryConnectionTheProgramMakesGivesUpOnASilentPeerWithinMinutes)
{
    ExpectGivesUpOnASilentPeer(m_session.database(), "opened");

    // Made again after the server ended it.
    ASSERT_TRUE(testpg::CutConnection(m_session));
    Command c(m_session);
    EXPECT_FALSE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"lost"}));
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES (?)", {"next"})) << c.lastError().toStdString();
    ExpectGivesUpOnASilentPeer(m_session.database(), "made again");

    // A reader's connections of its own: the session's part waits until another one has read.
    std::mutex mutex;
    std::condition_variable readElsewhere;
    std::set<QString> readers;
    const QString own = m_session.database().connectionName();
    ASSERT_TRUE(ReadKeyRanges(m_session, 1, 1000, 16, [&](const Session& on, int, int, int) {
        const QString name = on.database().connectionName();
        if (name != own) {
            ExpectGivesUpOnASilentPeer(on.database(), "reader");
            std::lock_guard lock(mutex);
            readers.insert(name);
            readElsewhere.notify_all();
            return true;
        }
        std::unique_lock lock(mutex);
        return readElsewhere.wait_for(lock, std::chrono::minutes(1), [&] { return !readers.empty(); });
    }));
    EXPECT_FALSE(readers.empty());

    // A thread's copy of the user interface's connection.
    const QString copy = QStringLiteral("vorna_test_copy");
    ASSERT_TRUE(OpenConnectionLike(m_session.database().connectionName(), copy));
    ExpectGivesUpOnASilentPeer(QSqlDatabase::database(copy, false), "copied");
    QSqlDatabase::database(copy, false).close();
    QSqlDatabase::removeDatabase(copy);
}

// Stored times read back as written whatever the computer's time zone, also
// times a change of summer time skips or repeats there.
TEST_P(SessionTest, TimesReadBackAsStoredInAZoneWithSummerTime)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Rome");
    tzset();
    // Put back however the test ends: the tests after it run in the computer's own zone.
    const auto restoreTz = qScopeGuard([&oldTz] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    const DateTime times[] = {
        DateTime(2026, 3, 5, 10, 0, 0),    // winter
        DateTime(2026, 7, 1, 23, 59, 59),  // summer, the day's last second
        DateTime(2026, 3, 29, 2, 30, 0),   // skipped by the clocks
        DateTime(2026, 10, 25, 2, 30, 0),  // repeated by the clocks
        DateTime(2024, 2, 29, 0, 0, 0),
    };
    for (const DateTime& t : times) {
        exec("DELETE FROM Movimenti");
        exec("INSERT INTO Movimenti (Data, Tipo) VALUES (?, 1)", {t});
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT Data FROM Movimenti")));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.dateValue(1).toSqlText(), t.toSqlText());
        CMovimentiAccessor r;   // the record classes' own way in
        ASSERT_TRUE(SUCCEEDED(r.OpenRowset(m_session, QStringLiteral("SELECT %1 FROM Movimenti").arg(r.selectList()))));
        ASSERT_EQ(r.MoveFirst(), S_OK);
        EXPECT_EQ(r.m_Data.value.toSqlText(), t.toSqlText());
    }
    exec("UPDATE Movimenti SET Data = NULL");
    Command c(m_session);
    ASSERT_TRUE(c.open(QStringLiteral("SELECT Data FROM Movimenti")));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_TRUE(c.dateValue(1).isNull());
}

// Key ranges read at once: every key of lo..hi in exactly one part, on the
// session and a few connections of its own (one more on SQLite, up to three
// more on a server); inside a transaction all on the session, which alone
// sees its uncommitted rows.
TEST_P(SessionTest, KeyRangesCoverEveryKeyOnceOnTheSessionAndAFewOtherConnections)
{
    for (const char* n : {"a", "b", "c", "d", "e"})
        addParty(n);
    struct Case {
        int lo, hi, parts;
        bool inTransaction;
    } cases[] = {{1, 1000, 32, false}, {5, 77, 8, false}, {1, 10, 8, false}, {1, 1000, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1..%2 in %3, transaction %4").arg(c.lo).arg(c.hi).arg(c.parts).arg(c.inTransaction).toStdString());
        TransactionGuard g(m_session);
        if (c.inTransaction)
            addParty("unsaved");
        else
            g.abort();
        std::mutex mutex;
        std::vector<std::pair<int, int>> ranges;
        std::set<QString> connections;
        int sawUnsaved = 0;
        const bool ok = ReadKeyRanges(m_session, c.lo, c.hi, c.parts, [&](const Session& on, int, int from, int to) {
            Command q(on);
            const bool read = q.open(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'unsaved'")) && q.moveFirst();
            std::lock_guard lock(mutex);
            ranges.emplace_back(from, to);
            connections.insert(on.database().connectionName());
            sawUnsaved += q.intValue(1).value_or(0);
            return read;
        });
        EXPECT_TRUE(ok);
        std::sort(ranges.begin(), ranges.end());
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.front().first, c.lo);
        EXPECT_EQ(ranges.back().second, c.hi);
        for (size_t i = 1; i < ranges.size(); ++i)
            EXPECT_EQ(ranges[i].first, ranges[i - 1].second + 1);
        // SQLite's connections each fill a cache of their own: one more at most.
        EXPECT_LE(connections.size(), dialect() == Dialect::SQLite ? 2u : 4u);
        EXPECT_TRUE(connections.count(m_session.database().connectionName()) || connections.size() == 1);
        if (c.inTransaction) {
            EXPECT_EQ(ranges.size(), 1u);
            EXPECT_EQ(sawUnsaved, 1);
        }
    }
    // A part that fails fails the whole.
    EXPECT_FALSE(ReadKeyRanges(m_session, 1, 1000, 16, [](const Session&, int index, int, int) { return index != 7; }));
}
