/*
 * Tests the movements store. The list statement builders are checked as text for each SQL dialect.
 * Then, once per engine, each TEST_P runs the reads (list ids, list lines, finds, proposed
 * numbers) and the writes (save, delete, recompute) against a live database from the SaveTest
 * fixture, and checks the tables directly. Some tests swap in a failing item-totals updater or a
 * statement refuser, and put the normal one back with RegisterItemTotals or
 * RefuseStatementsForTest(nullptr) before going on. Save tests hold a TransactionGuard:
 * WriteMovimento needs an open transaction, and SaveMovimento leaves none active whether it
 * succeeds or fails.
 */
#include "DocumentStore.h"
#include "BilledSales.h"
#include "Format.h"
#include "SaveFixture.h"
#include <QtSql/QSqlQuery>

using namespace movimenti;

namespace {
// Keeps the statement from " FROM Movimenti" onwards, dropping the leading space and the select
// list, so the cases compare only table, filters and ordering. If the text is absent, indexOf
// gives -1 and mid(0) returns the whole statement, so a failure shows the full SQL.
QString fromMovimenti(const QString& sql)
{
    return sql.mid(sql.indexOf(QStringLiteral(" FROM Movimenti")) + 1);
}
}

// Without a period the statement carries two "Data > ?" bounds, and with one it carries BETWEEN.
// IDMovimento always closes the order and takes the primary's direction: "Data DESC" ends in
// "IDMovimento DESC", while "Numero" and an empty primary end in plain "IDMovimento". On
// PostgreSQL an ascending Numero is compared by lower() with NULLS FIRST, and a descending Data
// gets NULLS LAST.
TEST(MovimentiList, StatementByPeriodTypeAndOrderPerEngine)
{
    // One expectation: engine dialect, whether a period is asked, the type filter, the two stored
    // sort clauses, and the statement tail from FROM on.
    struct Case {
        Dialect d;
        bool period;
        int filter;
        const char* primary;
        const char* secondary;
        const char* expected;
    };
    // The last case shows that a lower-case "imposta desc" secondary is dropped as well, leaving
    // Imposta alone before the id.
    const Case cases[] = {
        {Dialect::SQLite, false, AllTypes, "Data DESC", "",
         "FROM Movimenti WHERE Data > ? AND Data > ? ORDER BY Data DESC, IDMovimento DESC"},
        {Dialect::PostgreSQL, true, LoadsOnly, "Numero", "Data DESC",
         "FROM Movimenti WHERE Data BETWEEN ? AND ? AND Tipo = 0 "
         "ORDER BY lower(Numero) NULLS FIRST, Data DESC NULLS LAST, IDMovimento"},
        {Dialect::SQLite, false, SalesOnly, "CliFor DESC", "Prezzo",
         "FROM Movimenti WHERE Data > ? AND Data > ? AND (Tipo = 1 OR Tipo = 3) ORDER BY CliFor DESC, Prezzo, IDMovimento DESC"},
        {Dialect::PostgreSQL, false, ReturnsOnly, "", "",
         "FROM Movimenti WHERE Data > ? AND Data > ? AND Tipo = 2 ORDER BY IDMovimento"},
        // A stored clause naming no list column is left out, whatever it holds.
        {Dialect::SQLite, false, AllTypes, "Totale", "Data; DELETE FROM Movimenti",
         "FROM Movimenti WHERE Data > ? AND Data > ? ORDER BY Totale, IDMovimento"},
        {Dialect::SQLite, false, AllTypes, "Imposta", "imposta desc",
         "FROM Movimenti WHERE Data > ? AND Data > ? ORDER BY Imposta, IDMovimento"},
    };
    // The streamed clauses name the failing case, since the table rows have no labels.
    for (const Case& c : cases)
        EXPECT_EQ(fromMovimenti(ListSql(c.d, c.period, c.filter, {QString::fromLatin1(c.primary),
                                                                  QString::fromLatin1(c.secondary)})),
                  QString::fromLatin1(c.expected))
            << c.primary << " / " << c.secondary;
}

// ChooseOrder takes the clause of a click or reload, plus two strings it updates across calls:
// act, the clause in force, and data, the clause the secondary key comes from. Trace: the first
// "Data DESC" gives no secondary. "Numero" then gives "Data DESC". Flipping to "Numero DESC" keeps
// "Data DESC", because the column did not change. "CliFor" then takes "Numero DESC", the last
// clause of the previous column.
TEST(MovimentiList, TheSecondKeyIsTheColumnSortedBeforeUntilTheColumnChanges)
{
    // The clause passed in, the secondary expected back, and the act and data strings expected
    // after the call.
    struct Step {
        const char* clause;   // a click or a reload
        const char* secondary;
        const char* act;
        const char* data;
    };
    const Step steps[] = {
        {"Data DESC", "", "Data DESC", "Data DESC"},           // never sorted before
        {"Numero", "Data DESC", "Numero", "Data DESC"},        // another column
        {"Numero", "Data DESC", "Numero", "Data DESC"},        // a reload keeps it
        {"Numero DESC", "Data DESC", "Numero DESC", "Data DESC"},   // the same column flipped
        {"CliFor", "Numero DESC", "CliFor", "Numero DESC"},    // two clicks in a row
        {"Data", "CliFor", "Data", "CliFor"},
    };
    // Both start empty and carry over from step to step, so each row's expectations rest on the
    // rows before it; reordering the table changes the results.
    QString act, data;
    for (const Step& s : steps) {
        // The clause passed always comes back as the primary key unchanged.
        const ListOrder o = ChooseOrder(QString::fromLatin1(s.clause), act, data);
        EXPECT_EQ(o.primary, QString::fromLatin1(s.clause));
        EXPECT_EQ(o.secondary, QString::fromLatin1(s.secondary)) << s.clause;
        EXPECT_EQ(act, QString::fromLatin1(s.act)) << s.clause;
        EXPECT_EQ(data, QString::fromLatin1(s.data)) << s.clause;
    }
    // SortClause turns a column index and an ascending flag into a clause: 2 ascending gives
    // "Numero", 6 descending gives "Totale DESC", and 7 gives an empty string.
    EXPECT_EQ(SortClause(2, true), QStringLiteral("Numero"));
    EXPECT_EQ(SortClause(6, false), QStringLiteral("Totale DESC"));
    EXPECT_EQ(SortClause(7, true), QString());
}

// Adds a header overload that inserts a bare Movimenti row by raw SQL, bypassing the save, for the
// list, find and numbering tests. The using declaration keeps SaveTest's own header overloads
// visible; declaring one here would otherwise hide them, and the save tests call them as
// header(tipo, party) to get a Header.
class MovimentiStoreTest : public SaveTest {
protected:
    // A null date pointer stores a NULL of the DateTime kind and an empty cliFor stores a NULL of
    // the text kind, so each placeholder gets a typed value on both engines. Number and type are
    // stored exactly as given.
    int header(int tipo, const char* numero, const char* date, const QVariant& cliFor = {})
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, CliFor) VALUES (?, ?, ?, ?)"),
             {QString::fromLatin1(numero),
              date ? SqlParam(DateTime::fromSqlText(QString::fromLatin1(date))) : SqlParam::null(schema::ColKind::DateTime),
              tipo, cliFor.isNull() ? SqlParam::null(schema::ColKind::Text) : SqlParam(cliFor.toString())});
        // Returns the key the database just gave the row, which the tests compare against list and
        // find results.
        return lastId("Movimenti", "IDMovimento");
    }
    using SaveTest::header;
};

// Five headers: two sales and a receipt in March, a load in February, and an undated sale. The
// undated one never passes the "Data > ?" bounds, so it appears in none of the lists.
TEST_P(MovimentiStoreTest, TheListSortsAndFiltersAlikeOnBothEngines)
{
    const int bianchi = header(Vendita, "1/2026", "2026-03-01 10:00:00", QStringLiteral("bianchi"));
    const int receipt = header(Ricevuta, "2/2026", "2026-03-01 10:00:00");
    const int alfa = header(Vendita, "3/2026", "2026-03-02 09:00:00", QStringLiteral("Alfa"));
    const int zeta = header(Carico, "1/2026", "2026-02-01 08:00:00", QStringLiteral("Zeta"));
    header(Vendita, "4/2026", nullptr, QStringLiteral("Undated"));

    QString act, data;
    // The first call makes Data DESC the column sorted before, so the click on CliFor gets Data
    // DESC as its secondary key.
    ChooseOrder(QStringLiteral("Data DESC"), act, data);
    const ListOrder byParty = ChooseOrder(QStringLiteral("CliFor"), act, data);
    // The receipt has no party: first; names without regard to case.
    EXPECT_EQ(ReadOk(LoadIds(m_session, ListSql(dialect(), false, AllTypes, byParty), WholeListPeriod())),
              (std::vector<int>{receipt, alfa, bianchi, zeta}));
    // alfa (2 March) comes first. The receipt and bianchi share the same moment, so the descending
    // id tie-break puts the receipt, inserted later, ahead. The load is filtered out and the
    // undated sale is outside the bounds.
    EXPECT_EQ(ReadOk(LoadIds(m_session, ListSql(dialect(), false, SalesOnly, {QStringLiteral("Data DESC"), {}}),
                      WholeListPeriod())),
              (std::vector<int>{alfa, receipt, bianchi}));
    // The period runs from midnight to 23:59:59 of 1 March. Numero DESC puts "2/2026" (the
    // receipt) before "1/2026" (bianchi).
    const Period day{DateTime(2026, 3, 1), DateTime(2026, 3, 1, 23, 59, 59)};
    EXPECT_EQ(ReadOk(LoadIds(m_session, ListSql(dialect(), true, AllTypes, {QStringLiteral("Numero DESC"), {}}), day)),
              (std::vector<int>{receipt, bianchi}));

    // The lines of the keys asked for; a key of no movement gives none.
    const std::vector<ListLine> lines = ReadOk(ReadListLines(m_session, {receipt, zeta + 100, bianchi}));
    // Two lines for three keys: zeta + 100 names no movement and yields nothing.
    ASSERT_EQ(lines.size(), 2u);
    // The order of the returned lines is not assumed, so the receipt's line is picked by its id.
    const ListLine& line = lines[0].id == receipt ? lines[0] : lines[1];
    EXPECT_EQ(line.tipo, Ricevuta);
    EXPECT_EQ(line.numero, QStringLiteral("2/2026"));
    EXPECT_EQ(line.data, DateTime(2026, 3, 1, 10, 0, 0));
    // The bare insert sets no price, so the list line carries a null prezzo.
    EXPECT_TRUE(line.prezzo.isNull());
}

// The find asks the database which movements match; it finds the very ones
// whose shown texts hold the search text.
TEST_P(MovimentiStoreTest, FindNamesTheMovementsWhoseShownDateOrNumberHoldTheText)
{
    // The numbers hold % and _, which SQL LIKE treats as wildcards, and !, so a pattern match and
    // a plain substring match give different answers on them.
    const char* const numbers[] = {"1/2026", "B-77", "50%_off", "a!b", "Ret-3/2025", "x_1", "10/2026", "C%1"};
    // Days around the turn of months and years, at midnight and just before it.
    const char* const dates[] = {"2024-12-31 23:59:59", "2025-01-01 00:00:00", "2025-02-28 12:00:00",
                                 "2025-03-01 00:00:00", "2025-03-10 08:30:00", "2025-12-13 23:00:00",
                                 "2026-03-13 10:00:00", "2026-06-01 00:00:01", "2026-11-30 19:00:00"};
    // The type cycles through 0 to 3, the number through all eight texts, and the date index goes
    // (i*5) mod 9. Since 5 and 9 share no factor, the 24 headers use every one of the nine dates.
    for (size_t i = 0; i < 24; ++i)
        header(i % 4, numbers[i % std::size(numbers)], dates[(i * 5) % std::size(dates)]);
    header(Vendita, "undated", nullptr);
    header(Vendita, "old", "1899-12-31 10:00:00");   // before the list's bound: never listed

    // The undated header and the 1899 one fall outside the list, leaving exactly the 24 cycled
    // headers.
    const std::vector<int> listed = ReadOk(LoadIds(m_session, ListSql(dialect(), false, AllTypes, {}), WholeListPeriod()));
    ASSERT_EQ(listed.size(), 24u);
    const std::vector<ListLine> lines = ReadOk(ReadListLines(m_session, listed));
    // Computes the expected answer on the client: the shown long date or number, lowercased,
    // containing the search text. The search text itself is not lowercased, so every text below is
    // written in lower case.
    const auto shown = [&](int field, const QString& what) {
        std::vector<int> out;
        for (const ListLine& l : lines)
            if ((field == 0 ? FormatLongDate(l.data) : l.numero).toLower().contains(what))
                out.push_back(l.id);
        std::sort(out.begin(), out.end());
        return out;
    };
    // Runs the database find for the same text. A failed read counts as an empty result and is
    // reported by the EXPECT on the optional.
    const auto found = [&](int field, const QString& what) {
        const std::optional<std::vector<int>> read =
            ReadOk(field == 0 ? FindByLongDate(m_session, what) : FindByNumber(m_session, what));
        EXPECT_TRUE(read) << field << what.toStdString();
        std::vector<int> ids = read.value_or(std::vector<int>());
        // Only listed movements count: the one of 1899 is never among them.
        std::erase_if(ids, [&](int id) { return std::find(listed.begin(), listed.end(), id) == listed.end(); });
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The texts reach into weekday, month, day and year, and across the separators between them.
    // "nothing" must match no movement on either side.
    const char* const dateTexts[] = {"march", "december 31", "13, 20", "tuesday", "2025", "february 28, 2025",
                                     "y, m", "june 01", "1", "sunday, november", "nothing", ", 2024"};
    for (const char* t : dateTexts)
        EXPECT_EQ(found(0, QString::fromLatin1(t)), shown(0, QString::fromLatin1(t))) << t;
    const char* const numberTexts[] = {"/2026", "b-7", "%", "_", "!", "a!b", "50%_", "ret", "c%1", "x", "zz"};
    for (const char* t : numberTexts)
        EXPECT_EQ(found(1, QString::fromLatin1(t)), shown(1, QString::fromLatin1(t))) << t;
    // Guards against both sides agreeing only because both came back empty.
    EXPECT_FALSE(found(1, QStringLiteral("b-7")).empty());
    EXPECT_FALSE(found(0, QStringLiteral("december 31")).empty());

    // Letters beyond ASCII are left to the caller, which compares the shown texts.
    EXPECT_FALSE(ReadOk(FindByNumber(m_session, QStringLiteral("été"))).has_value());
}

// The last day a date can hold ends where no date can be written: a run of
// matching days up to it is still read.
TEST_P(MovimentiStoreTest, FindByTheLongDateReachesTheLastDayADateHolds)
{
    // One movement on the next-to-last day a date can hold and one on the last day. "9999" must
    // return both, and each day's text only its own.
    const int eve = header(Vendita, "1/9999", "9999-12-30 10:00:00");
    const int last = header(Vendita, "2/9999", "9999-12-31 23:00:00");
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {{"december 31", {last}}, {"9999", {eve, last}}, {"december 30", {eve}}};
    // The ids are sorted because the find promises no order.
    for (const auto& c : cases) {
        const std::optional<std::vector<int>> read = ReadOk(FindByLongDate(m_session, QString::fromLatin1(c.text)));
        EXPECT_TRUE(read) << c.text;
        std::vector<int> ids = read.value_or(std::vector<int>());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.expected) << c.text;
    }
}

// The list by customer/supplier, then date, is read in the order of an
// index of each engine's own, with no sort of the whole table.
TEST_P(MovimentiStoreTest, TheListByPartyReadsItsEnginesIndex)
{
    // Fifty movements spread over three types and seven parties, all at one moment, so the
    // ordering rests on the party index.
    for (int i = 0; i < 50; ++i)
        header(i % 3, "1/2026", "2026-03-01 10:00:00", QStringLiteral("P%1").arg(i % 7));
    // Refreshes the planner's statistics, so the plan reflects the rows just inserted.
    exec(QStringLiteral("ANALYZE"));
    QString act, data;
    ChooseOrder(QStringLiteral("Data DESC"), act, data);
    const ListOrder byParty = ChooseOrder(QStringLiteral("CliFor"), act, data);
    const QString sql = ListSql(dialect(), false, AllTypes, byParty);
    // EXPLAIN QUERY PLAN puts its detail text in the fourth column (index 3). The two bound dates
    // fill the two "Data > ?" placeholders.
    if (dialect() == Dialect::SQLite) {
        QStringList plan;
        QSqlQuery q(m_session.database());
        ASSERT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        q.addBindValue(DateTime(1900, 1, 1).toSqlText());
        q.addBindValue(DateTime(1900, 1, 1).toSqlText());
        ASSERT_TRUE(q.exec());
        while (q.next())
            plan << q.value(3).toString();
        EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("IX_Movimenti_CliFor_Data"))) << plan.join(u'\n').toStdString();
        // A temporary B-tree for ORDER BY would mean the whole result is sorted instead of read in
        // index order.
        EXPECT_FALSE(plan.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY"))) << plan.join(u'\n').toStdString();
    } else {
        // The SQLite index name must not exist on PostgreSQL, whose own index is checked in the
        // plan below.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = 'ix_movimenti_clifor_data'")).toInt(), 0);
        // A small table is sorted rather than read by index: the plan is
        // asked without sorting, as on a large shop.
        exec(QStringLiteral("SET enable_sort = off"));
        QSqlQuery q(m_session.database());
        // The statement is explained without binding, so each ? is replaced by a literal date.
        ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN ") + QString(sql).replace(QStringLiteral("?"), QStringLiteral("'1900-01-01'"))));
        QStringList plan;
        while (q.next())
            plan << q.value(0).toString();
        // enable_sort is reset before the expectations, so later statements on this session are
        // planned normally.
        exec(QStringLiteral("RESET enable_sort"));
        EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("ix_movimenti_clifor_lower_data"), Qt::CaseInsensitive))
            << plan.join(u'\n').toStdString();
        // Any Sort node in the plan would mean the index order was not used.
        EXPECT_FALSE(plan.join(u'\n').contains(QStringLiteral("Sort "))) << plan.join(u'\n').toStdString();
    }
}

// Trace: sales of 2026 hold 1/2026 and 2/2026, the latter late on 31 December, so the next sale is
// 3/2026. The receipt numbered 3/2026 does not raise it. The load 1/2026 makes the next load
// 2/2026. The sale 9/2025 at the last second of 2025 gives 10/2025, and a year with no sales
// starts at 1/2027.
TEST_P(MovimentiStoreTest, NumbersCountTheWholeYearAndNeverRepeatAfterDeletes)
{
    const int first = header(Vendita, "1/2026", "2026-01-01 00:00:00");
    header(Vendita, "2/2026", "2026-12-31 10:00:00");    // late on the last day still counts
    header(Vendita, "9/2025", "2025-12-31 23:59:59");
    header(Ricevuta, "3/2026", "2026-05-05 12:00:00");   // receipts are not counted among sales
    header(Carico, "1/2026", "2026-04-01 12:00:00");
    header(Reso, "R-12", "2026-04-01 12:00:00");         // a number of the user's own
    // A movement type, the day the number is proposed for, and the number expected.
    struct Case {
        int tipo;
        QDate today;
        const char* expected;
    };
    const Case before[] = {{Vendita, QDate(2026, 6, 1), "3/2026"},
                           {Carico, QDate(2026, 6, 1), "2/2026"},
                           {Reso, QDate(2026, 6, 1), "2/2026"},
                           {Vendita, QDate(2025, 6, 1), "10/2025"},
                           {Vendita, QDate(2027, 1, 1), "1/2027"}};
    // Each case streams its type and year, so a failure names which one broke.
    for (const Case& c : before)
        EXPECT_EQ(ReadOk(ProposeNumber(m_session, c.tipo, c.today)), QString::fromLatin1(c.expected)) << c.tipo << c.today.year();

    // 1/2026 deleted: one sale is left, but 2/2026 is still there.
    exec(QStringLiteral("DELETE FROM Movimenti WHERE IDMovimento = ?"), {first});
    // With one sale row left, a row count would propose 2/2026; the answer stays 3/2026, so the
    // proposal does not come from the number of rows.
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Vendita, QDate(2026, 6, 1))), QStringLiteral("3/2026"));
    // Spaces around the number and the slash are still read: " 17 / 2026 " makes the next one
    // 18/2026.
    header(Vendita, " 17 / 2026 ", "2026-07-01 12:00:00");
    EXPECT_EQ(ReadOk(ProposeNumber(m_session, Vendita, QDate(2026, 8, 1))), QStringLiteral("18/2026"));
}

// The save holds its party's row and reads its name with it: a hold the
// database refuses fails the save as a refusal that passes, with nothing
// written (never a movement without its party's name), and the same save
// done again stores it.
TEST_P(MovimentiStoreTest, ASaveWhosePartyCannotBeReadWritesNothingAndMayBeDoneAgain)
{
    // The refuser makes the read of the party's RagSoc fail. The scope guard clears it even if an
    // ASSERT returns early, and the explicit reset on the next line clears it before the retry.
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    TransactionGuard guard(m_session);
    const std::vector<int> righe = {newRow(a, 2)};
    Header h = header(Vendita, rossi);
    RefuseStatementsForTest([](const QString& sql) { return sql.startsWith(QLatin1String("SELECT RagSoc FROM CliFor")); });
    auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    // WriteMovimento runs inside the guard's transaction and leaves it open, so the same
    // transaction carries the retry below.
    const SaveResult refused = WriteMovimento(m_session, h, righe);
    RefuseStatementsForTest(nullptr);
    EXPECT_FALSE(refused.ok());
    // The result is not ok, yet passes() is true and partyGone is false: the party still exists,
    // only the read was refused.
    EXPECT_TRUE(refused.passes());
    EXPECT_FALSE(refused.partyGone);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Movimenti")).toInt(), 0);
    // The same header and rows, saved again, store the party under its current name.
    const SaveResult r = SaveMovimento(m_session, guard, h, righe);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CliFor FROM Movimenti WHERE IDMovimento = ?"), {r.id}).toString(),
              QStringLiteral("Rossi"));
}

// The party chosen in the editor is held from then on, but the hold keeps
// its row, not its name: one another user renamed meanwhile is stored as it
// is named now.
TEST_P(MovimentiStoreTest, APartyRenamedAfterItWasChosenIsStoredByItsNameNow)
{
    // Only PostgreSQL lets a second connection write while the editor's transaction is open.
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "on a SQLite file the editor's transaction keeps other writers out";
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    TransactionGuard guard(m_session);
    const std::vector<int> righe = {newRow(a, 2)};
    // The true argument holds the party's row from this point on, before anything is saved.
    ASSERT_TRUE(ReadOk(docstore::ReadParty(m_session, rossi, true)));   // chosen in the editor: held
    DataSource ds;
    // A second session on the same database renames the party while it is held; the update must
    // succeed.
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    ASSERT_TRUE(Command(other).execute(QStringLiteral("UPDATE CliFor SET RagSoc = 'Rossi Srl' WHERE IDCliFor = ?"), {rossi}));
    Header h = header(Vendita, rossi);
    const SaveResult r = SaveMovimento(m_session, guard, h, righe);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CliFor FROM Movimenti WHERE IDMovimento = ?"), {r.id}).toString(),
              QStringLiteral("Rossi Srl"));
}

TEST_P(MovimentiStoreTest, ASaleIsWrittenWholeWithTotalsJournalAndItemFigures)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    const int b = stockItem(QStringLiteral("Nut"));
    TransactionGuard guard(m_session);
    // Trace: 2 x 10 = 20, less 10% = 18 net and 3.96 tax at 22%; 5 with no tax; the quantity-less
    // row adds nothing; 3 x 2.5 = 7.50 net and 0.75 tax. Net 30.5, tax 4.71, total 35.21.
    const std::vector<int> righe = {
        newRow(a, 2, "10", 0.22, 0.1),                // 20 - 2 = 18 net, 3.96 tax
        newRow(a, 1, "5", std::nullopt, std::nullopt),   // no discount, no tax
        newRow(b, std::nullopt, "7"),                 // no quantity: linked, adds nothing
        newRow(b, 3, "2.5", 0.1, 0.0),                // 7.50 net, 0.75 tax
    };
    Header h = header(Vendita, rossi);
    h.contabilizzato = true;
    h.currency.simbVal = QStringLiteral("$");
    h.currency.decVal = 0;   // a currency without decimals keeps its 0
    h.currency.valCambio = 2.0;
    const SaveResult r = SaveMovimento(m_session, guard, h, righe);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_FALSE(m_session.isTransactionActive());
    // Each item appears once, in the order its rows first appear, even though item a has two rows.
    EXPECT_EQ(r.items, (std::vector<int>{a, b}));
    EXPECT_EQ(r.id, h.id);

    Command c(m_session);
    ASSERT_TRUE(c.open(QStringLiteral("SELECT Numero, Tipo, IDCliFor, CliFor, Prezzo, Imposta, Totale, SimbVal, DecVal, "
                                      "DecNum, ValCambio, Contabilizzato, Riga1SX FROM Movimenti WHERE IDMovimento = ?"),
                       {r.id}));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.textValue(1), QStringLiteral("1/2026"));
    EXPECT_EQ(c.intValue(2), Vendita);
    EXPECT_EQ(c.intValue(3), rossi);
    EXPECT_EQ(c.textValue(4), QStringLiteral("Rossi"));
    EXPECT_EQ(c.moneyValue(5), Money::fromInvariantString(QStringLiteral("30.5")));
    EXPECT_EQ(c.moneyValue(6), Money::fromInvariantString(QStringLiteral("4.71")));
    EXPECT_EQ(c.moneyValue(7), Money::fromInvariantString(QStringLiteral("35.21")));
    EXPECT_EQ(c.textValue(8), QStringLiteral("$"));
    EXPECT_EQ(c.intValue(9), 0);
    // DecNum was not set on the header, and it is stored as NULL.
    EXPECT_TRUE(c.isNull(10));
    EXPECT_EQ(c.doubleValue(11), 2.0);
    EXPECT_EQ(c.intValue(12), 1);
    EXPECT_EQ(c.textValue(13), QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
    c.close();

    // All four rows, including the quantity-less one, now belong to the movement, and none is left
    // under IDMovimento 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {r.id}), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), 0);
    // A paid sale gets exactly one journal entry, dated like the header, carrying the net amount
    // and the tax, with DarAve 0.
    ASSERT_TRUE(c.open(QStringLiteral("SELECT Importo, Iva, DarAve, Data FROM PrimaNota WHERE IDMovimento = ?"), {r.id}));
    ASSERT_TRUE(c.moveFirst());
    EXPECT_EQ(c.moneyValue(1), Money::fromInvariantString(QStringLiteral("30.5")));
    EXPECT_EQ(c.moneyValue(2), Money::fromInvariantString(QStringLiteral("4.71")));
    EXPECT_EQ(c.intValue(3), 0);
    EXPECT_EQ(c.dateValue(4), h.data);
    EXPECT_FALSE(c.moveNext());
    c.close();
    EXPECT_EQ(TotalsMismatches(m_session), QString());
    // Three units of item a were sold (2 + 1), taking it from 100 to 97.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {a}).toDouble(), 97.0);
}

// Peso keeps ddt[5] for every type. Banca, Riga1SX and ComuneDiv keep ddt[6], ddt[10] and ddt[20]
// only when allTexts is set, which is the receipt's case here. The receipt also stores no party
// even though one was given.
TEST_P(MovimentiStoreTest, AReceiptHasNoPartyAndANewLoadKeepsOnlyItsTransportTexts)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    QStringList texts;
    for (int i = 0; i < DdtCount; ++i)
        texts << QStringLiteral("text %1").arg(i);
    struct Case {
        int tipo;
        bool allTexts;
        int darAve;
    };
    // darAve is the value the journal check below expects: 0 for the receipt and 1 for the load
    // and the return.
    for (const Case& k : {Case{Ricevuta, true, 0}, Case{Carico, false, 1}, Case{Reso, false, 1}}) {
        TransactionGuard guard(m_session);
        Header h = header(k.tipo, rossi);
        h.ddt = texts;
        h.allTexts = k.allTexts;
        const SaveResult r = SaveMovimento(m_session, guard, h, {newRow(a, 1)});
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        Command c(m_session);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT IDCliFor, CliFor, Tipo, Peso, Banca, Riga1SX, ComuneDiv FROM Movimenti "
                                          "WHERE IDMovimento = ?"),
                           {r.id}));
        ASSERT_TRUE(c.moveFirst());
        EXPECT_EQ(c.isNull(1), k.tipo == Ricevuta) << k.tipo;
        EXPECT_EQ(c.isNull(2), k.tipo == Ricevuta) << k.tipo;
        EXPECT_EQ(c.intValue(3), k.tipo);
        EXPECT_EQ(c.textValue(4), QStringLiteral("text 5"));
        EXPECT_EQ(c.textValue(5), k.allTexts ? std::optional<QString>(QStringLiteral("text 6")) : std::nullopt);
        EXPECT_EQ(c.textValue(6), k.allTexts ? std::optional<QString>(QStringLiteral("text 10")) : std::nullopt);
        EXPECT_EQ(c.textValue(7), k.allTexts ? std::optional<QString>(QStringLiteral("text 20")) : std::nullopt);
        c.close();
        // The same SELECT DarAve check used for the paid load in the next test.
        EXPECT_EQ(count(QStringLiteral("SELECT DarAve FROM PrimaNota WHERE IDMovimento = ?"), {r.id}), k.darAve);
    }
    EXPECT_EQ(TotalsMismatches(m_session), QString());
}

// One save lambda opens and closes its own transaction per save, so each step's journal is
// committed before it is counted.
TEST_P(MovimentiStoreTest, TheJournalFollowsThePaidFlagThroughEdits)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    const auto save = [&](Header& h, const std::vector<int>& righe) {
        TransactionGuard guard(m_session);
        const SaveResult r = SaveMovimento(m_session, guard, h, righe);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.id;
    };
    const QString entries = QStringLiteral("SELECT COUNT(*) FROM PrimaNota WHERE IDMovimento = ?");
    // An unpaid load gets no journal entry.
    Header h = header(Carico, rossi);
    const std::vector<int> righe = {newRow(a, 4)};
    h.contabilizzato = false;
    const int id = save(h, righe);
    EXPECT_EQ(count(entries, {id}), 0);

    // Edited to paid: one entry, an outgoing payment.
    std::optional<Header> edit = ReadOk(ReadHeader(m_session, id));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->contabilizzato);
    edit->contabilizzato = true;
    // RowIdsOf supplies the rows already attached, so the edit keeps them.
    save(*edit, ReadOk(RowIdsOf(m_session, id)));
    EXPECT_EQ(count(entries, {id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT DarAve FROM PrimaNota WHERE IDMovimento = ?"), {id}), 1);
    // Paid again with a new date: the first entry follows, a second one stays.
    exec(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, DarAve) VALUES ('2020-01-01 00:00:00', ?, 1, 1)"),
         {id});
    // The save with a new date must move the save's own entry to that date. The MIN check shows
    // that the entry inserted by hand in 2020 is left alone.
    edit->data = DateTime(2026, 4, 9, 9, 0, 0);
    save(*edit, ReadOk(RowIdsOf(m_session, id)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT MIN(Data) FROM PrimaNota WHERE IDMovimento = ?"), {id}).toString().left(10),
              QStringLiteral("2020-01-01"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota WHERE IDMovimento = ? AND Data = ?"),
                    {id, DateTime(2026, 4, 9, 9, 0, 0)}),
              1);
    // Unpaid: every entry goes.
    edit->contabilizzato = false;
    // Clearing the flag removes every entry of the movement, the one inserted by hand included.
    save(*edit, ReadOk(RowIdsOf(m_session, id)));
    EXPECT_EQ(count(entries, {id}), 0);
}

// A sale held by an invoice row imported before the note was written (known
// by its reference text and party) gets no journal entry when "Paid" is
// ticked in the same save that changes its number, date or party: the
// invoice counts it, and the text matched what was stored before the save.
TEST_P(MovimentiStoreTest, TickingPaidOnASaleBilledByItsTextWritesNoEntryWhateverTheSaveChanges)
{
    // Each case saves an unpaid sale, then imports an invoice row whose description is the
    // reference text of the stored number and date. The edit then changes number, date or party
    // and ticks paid in the same save, and no journal entry may appear.
    const int rossi = party(QStringLiteral("Rossi"));
    const int bianchi = party(QStringLiteral("Bianchi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    struct Case {
        const char* what;
        void (*change)(Header&, int other);
    };
    const Case cases[] = {
        {"number", [](Header& h, int) { h.numero = QStringLiteral("9/2026"); }},
        {"date", [](Header& h, int) { h.data = DateTime(2026, 3, 5, 10, 0, 0); }},
        {"party", [](Header& h, int other) { h.idCliFor = other; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Header h = header(Vendita, rossi);
        h.contabilizzato = false;
        {
            TransactionGuard guard(m_session);
            ASSERT_TRUE(SaveMovimento(m_session, guard, h, {newRow(a, 1)}).ok());
        }
        exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('1/2026', ?, ?, 0)"),
             {DateTime(2026, 3, 10), rossi});
        exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione) VALUES (?, ?)"),
             {lastId("Fatture", "IDFattura"), billedsales::ReferenceText(true, h.numero, h.data)});
        // Confirms that the invoice row holds the sale before the edit; otherwise the missing
        // entry would prove nothing.
        ASSERT_EQ(ReadOk(billedsales::Held(m_session, h.id)), true);

        std::optional<Header> edit = ReadOk(ReadHeader(m_session, h.id));
        ASSERT_TRUE(edit);
        k.change(*edit, bianchi);
        edit->contabilizzato = true;
        TransactionGuard guard(m_session);
        const SaveResult r = SaveMovimento(m_session, guard, *edit, ReadOk(RowIdsOf(m_session, h.id)));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota WHERE IDMovimento = ?"), {h.id}), 0);
        // The paid flag is still stored as 1, even though no entry was written.
        EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {h.id}), 1);
    }
}

TEST_P(MovimentiStoreTest, AnEditRecomputesTheItemsOfRowsDeletedOrMovedToAnotherItem)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    const int b = stockItem(QStringLiteral("Nut"));
    const int c = stockItem(QStringLiteral("Screw"));
    const int d = stockItem(QStringLiteral("Washer"));
    // A sale with one row for each of a and b; a drops to 95, so each row sold 5.
    const int id = saved(Vendita, rossi, {a, b}, 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {a}).toDouble(), 95.0);

    // The editor, inside the view's transaction: a row deleted, a row moved
    // to another item, a row added.
    TransactionGuard guard(m_session);
    // The items are read before the rows change. With them the save can also recompute items that
    // no row references any more.
    const std::vector<int> itemsBefore = ReadOk(ItemsOf(m_session, id));
    std::vector<int> righe = ReadOk(RowIdsOf(m_session, id));
    ASSERT_EQ(righe.size(), 2u);
    // Item a loses its row and b's row moves to c. Item d is added with a new row.
    ASSERT_TRUE(DeleteRow(m_session, righe[0], Vendita));
    righe.erase(righe.begin());
    std::optional<MovRow> moved = ReadOk(ReadRow(m_session, righe[0]));
    ASSERT_TRUE(moved);
    moved->idArticolo = c;
    RowWriter w(m_session);
    ASSERT_TRUE(w.update(*moved));
    righe.push_back(newRow(d, 2));
    Header h = *ReadOk(ReadHeader(m_session, id));
    const SaveResult r = SaveMovimento(m_session, guard, h, righe, itemsBefore);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The items of the current rows come first (c, d), followed by those from before (a, b).
    EXPECT_EQ(r.items, (std::vector<int>{c, d, a, b}));
    EXPECT_EQ(TotalsMismatches(m_session), QString());
    // Item a is back to 100 now that its row is gone, and c is down to 95 from the moved row of 5.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {a}).toDouble(), 100.0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {c}).toDouble(), 95.0);
}

TEST_P(MovimentiStoreTest, AFailedSaveLeavesNothingOfItAndTheTransactionGoesOn)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    Header h = header(Vendita, rossi);
    // Without an open transaction WriteMovimento gives NoTransaction.
    EXPECT_EQ(WriteMovimento(m_session, h, {}).status, SaveResult::NoTransaction);

    m_session.startTransaction();
    const std::vector<int> righe = {newRow(a, 2)};
    // The last stage fails: what the stages before wrote goes too.
    itemtotals::SetUpdater([](const Session&, const std::vector<int>&, QString*) { return false; });
    SaveResult r = WriteMovimento(m_session, h, righe);
    EXPECT_EQ(r.status, SaveResult::TotalsFailed);
    EXPECT_FALSE(r.busy);
    // The header's id is put back to 0, so the same header can be saved again as new.
    EXPECT_EQ(h.id, 0);
    EXPECT_TRUE(m_session.isTransactionActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);
    // The row made by newRow stays at IDMovimento 0 and is not deleted, so the retry can attach
    // it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), 1);

    // The same transaction saves once the routine works again.
    RegisterItemTotals();
    r = WriteMovimento(m_session, h, righe);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // WriteMovimento leaves the caller's transaction open, so the test commits it.
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 1);
    EXPECT_EQ(TotalsMismatches(m_session), QString());

    // Through SaveMovimento a failure aborts the transaction it owns.
    {
        TransactionGuard guard(m_session);
        Header again = header(Vendita, rossi);
        const std::vector<int> more = {newRow(a, 1)};
        // An empty updater also makes the totals stage fail.
        itemtotals::SetUpdater({});
        EXPECT_EQ(SaveMovimento(m_session, guard, again, more).status, SaveResult::TotalsFailed);
        EXPECT_FALSE(m_session.isTransactionActive());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 1);
    // Only the first movement and its row remain: the row created inside the aborted transaction
    // went with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);
}

// The reason a save gives is the failing statement's own, here the database
// refusing the items' totals.
TEST_P(MovimentiStoreTest, AFailedTotalsStatementIsReportedWithItsOwnReason)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = stockItem(QStringLiteral("Bolt"));
    // A trigger on any update of Articoli raises 'refused', on SQLite with RAISE and on PostgreSQL
    // through a plpgsql function.
    if (GetParam() == Engine::SQLite) {
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Articoli BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                            "LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Articoli FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    ASSERT_TRUE(m_session.startTransaction());
    Header h = header(Vendita, rossi);
    const SaveResult r = WriteMovimento(m_session, h, {newRow(a, 2)});
    EXPECT_EQ(r.status, SaveResult::TotalsFailed);
    // The error text carries the trigger's own message. busy stays false because the failure is
    // not a lock wait.
    EXPECT_TRUE(r.error.contains(QStringLiteral("refused"))) << r.error.toStdString();
    EXPECT_FALSE(r.busy);
}

TEST_P(MovimentiStoreTest, DeletingTakesRowsJournalAndCodesAndGivesSoldUnitsBack)
{
    const int rossi = party(QStringLiteral("Rossi"));
    // An item with codes. The load's row records IMEI-1 as not unloaded, and the sale's row
    // records it again as unloaded.
    const int phone = item(QStringLiteral("Phone"), "100", 0, true);
    const int load = movement(Carico);
    const int loadRow = row(load, phone, 1);
    const int loaded = code(loadRow, QStringLiteral("IMEI-1"), false);
    const int sale = movement(Vendita);
    exec(QStringLiteral("UPDATE Movimenti SET IDCliFor = ? WHERE IDMovimento = ?"), {rossi, sale});
    const int saleRow = row(sale, phone, 1);
    code(saleRow, QStringLiteral("IMEI-1"), true);
    // A second sale row for the same item, so the deletion reports the item once per row.
    row(sale, phone, 1);   // two rows of one item
    exec(QStringLiteral("INSERT INTO PrimaNota (Data, IDMovimento, Importo, DarAve) VALUES ('2026-03-02 10:00:00', ?, 10, 0)"),
         {sale});
    ASSERT_TRUE(UpdateArticoloTotals(m_session, phone));
    // A snapshot of the four tables that a failed delete must leave exactly as they are.
    const QString before = dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento")
                           + dump("PrimaNota", "IDPrimaNota") + dump("Imei", "IDImei");

    // A failure at the end leaves every movement whole.
    itemtotals::SetUpdater([](const Session&, const std::vector<int>&, QString*) { return false; });
    // With the updater failing, the delete reports failure and leaves no transaction active.
    EXPECT_FALSE(DeleteMovimenti(m_session, {sale}).ok);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento") + dump("PrimaNota", "IDPrimaNota")
                  + dump("Imei", "IDImei"),
              before);

    RegisterItemTotals();
    const DeleteResult r = DeleteMovimenti(m_session, {sale});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.deleted, std::vector<int>{sale});
    // Items are listed per row, duplicates included. Parties list the sale's party.
    EXPECT_EQ(r.items, (std::vector<int>{phone, phone}));
    EXPECT_EQ(r.parties, std::vector<int>{rossi});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE IDMovimento = ?"), {sale}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {sale}), 0);
    // Only the sale had a journal entry, so none is left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);
    // The unit is in stock again: only the load's record of the code is left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei")), 1);
    // The load's record of IMEI-1 remains with Scaricato 0.
    EXPECT_EQ(count(QStringLiteral("SELECT Scaricato FROM Imei WHERE IDImei = ?"), {loaded}), 0);
    EXPECT_EQ(TotalsMismatches(m_session), QString());

    // A deleted load takes its codes with it.
    ASSERT_TRUE(DeleteMovimenti(m_session, {load}).ok);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei")), 0);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
}

TEST_P(MovimentiStoreTest, RecomputingAHeaderStoresNullForTotalsNotAboveZero)
{
    const int rossi = party(QStringLiteral("Rossi"));
    const int a = item(QStringLiteral("Bolt"));
    const int positive = movement(Vendita);
    exec(QStringLiteral("UPDATE Movimenti SET IDCliFor = ? WHERE IDMovimento = ?"), {rossi, positive});
    // 2 x 10 = 20 net and 4.40 tax, 24.4 in all. The party name is filled in from IDCliFor.
    row(positive, a, 2, "10");   // 20 net, 4.40 tax
    const int negative = movement(Reso);
    row(negative, a, -1, "10");
    const int empty = movement(Carico);
    struct Case {
        int id;
        const char* cliFor;
        const char* prezzo;
        const char* totale;
    };
    // A return with a net of -10, and a load with no rows, both end up with null party name, price
    // and total.
    for (const Case& c : {Case{positive, "Rossi", "20", "24.4"}, Case{negative, nullptr, nullptr, nullptr},
                          Case{empty, nullptr, nullptr, nullptr}}) {
        ASSERT_TRUE(ReadOk(RicalcolaMovimento(m_session, c.id)));
        Command q(m_session);
        ASSERT_TRUE(q.open(QStringLiteral("SELECT CliFor, Prezzo, Totale FROM Movimenti WHERE IDMovimento = ?"), {c.id}));
        ASSERT_TRUE(q.moveFirst());
        EXPECT_EQ(q.textValue(1), c.cliFor ? std::optional<QString>(QString::fromLatin1(c.cliFor)) : std::nullopt);
        EXPECT_EQ(q.moneyValue(2), c.prezzo ? Money::fromInvariantString(QString::fromLatin1(c.prezzo)) : Money::null());
        EXPECT_EQ(q.moneyValue(3), c.totale ? Money::fromInvariantString(QString::fromLatin1(c.totale)) : Money::null());
    }
    // A key of no movement, and key 0, both give a read of false.
    EXPECT_FALSE(ReadOk(RicalcolaMovimento(m_session, empty + 100)));
    EXPECT_FALSE(ReadOk(RicalcolaMovimento(m_session, 0)));
}

// Runs every TEST_P of the fixture once per engine; GetParam gives the engine.
VORNA_INSTANTIATE_ENGINES(MovimentiStoreTest);
