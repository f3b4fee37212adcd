/*
 * Tests the party store on each engine: the pure code-proposal rule, the proposal against stored
 * codes, the case-blind duplicate check, delete blocking, the filtered and sorted list, NULL
 * writing on insert and update, and the movements pane. Each TEST_P runs once per engine through
 * VORNA_INSTANTIATE_ENGINES on the fixture's database. The database is filled with the fixture's
 * party and movement helpers. ReadOk turns a failed read into a test failure, and the server-only
 * cases skip on SQLite.
 */
#include "CliForStore.h"
#include "Format.h"
#include "RegistryFixture.h"
#include "TableRecords.h"

// Parameterised on the engine by the instantiation at the end of the file; it adds nothing to
// RegistryTest.
class CliForStoreTest : public RegistryTest {};

TEST(CliForProposal, RuleOfTheProposal)
{
    // Each case gives the top stored code, how many codes matched, the typed text and the proposal
    // expected, or nullptr when none should come.
    struct Case { const char* top; int count; const char* typed; const char* expected; };
    // As the cases expect, count plus one overwrites the top code's tail when it is shorter than
    // the code: C003 with 3 gives 4, so C004; Z0099 with 99 gives 100, so Z0100; X9 with 10 gives
    // 11, as long as X9, so it is appended.
    const Case cases[] = {
        {"C003", 3, "C", "C004"},
        {"X9", 10, "X", "X911"},     // 11 is not shorter than X9: appended
        {"A", 1, "A", nullptr},      // top code not longer than the typed text
        {"AB", 1, "AB", nullptr},
        {"Z0099", 99, "Z", "Z0100"},
        {"", 2, "C", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const auto p = clifor::ProposalFrom(QString::fromLatin1(c.top), c.count, QString::fromLatin1(c.typed));
        if (c.expected)
            EXPECT_EQ(p.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.expected));
        else
            EXPECT_FALSE(p.has_value());
    }
}

// A list row keeps its eight texts in one string: each comes back as it was
// given, empty ones included, wherever they stand.
TEST(CliForListRow, TextsComeBackAsGiven)
{
    const QString full[8] = {QStringLiteral("Rossi & Figli"), QStringLiteral("Via Roma 1"), QStringLiteral("Città"),
                             QStringLiteral("555"), QStringLiteral("333"), QStringLiteral("a@b.it"),
                             QStringLiteral("RSSMRA"), QStringLiteral("IT0123")};
    // Empty texts at the start, middle and end check that no text shifts into a neighbour's place.
    const QString gaps[8] = {QString(), QStringLiteral("Via"), QString(), QString(), QStringLiteral("x"), QString(),
                             QString(), QStringLiteral("last")};
    // All eight default-constructed, so every text is empty.
    const QString none[8];
    for (const auto* texts : {&full, &gaps, &none}) {
        clifor::ListRow r;
        r.setTexts(*texts);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.text(i), (*texts)[i]) << i;
        // An index past the eighth text gives an empty string rather than failing.
        EXPECT_EQ(r.text(8), QString());
    }
}

TEST_P(CliForStoreTest, ProposesTheNextCodeFromTheStoredOnes)
{
    // X1 to X10 give X ten matches whose top is X9, because X10 sorts before X9 as text; that is
    // how X leads to X911.
    for (const char* c : {"C001", "C002", "C003", "X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8", "X9", "X10",
                          "CA10", "CB15", "A_1", "AB1", "0A1", "1A1", "K"})
        party(QStringLiteral("p"), 1, QString::fromLatin1(c));
    struct Case { const char* typed; const char* expected; };
    // Traces: C00 matches C001 to C003, count 3, giving C004; C*1 matches three codes, top CB15,
    // and 4 over its last character gives CB14; A_ matches only A_1, not AB1, giving A_2.
    const Case cases[] = {
        {"C00", "C004"},
        {"X", "X911"},
        {"C*1", "CB14"},      // "*" matches any run: C001, CA10 and CB15
        {"A_", "A_2"},        // "_" is a plain character, not a wildcard
        {"0", "0A2"},         // a leading 0 is completed
        {"1", nullptr},       // codes starting with 1..9 are not
        {"K", nullptr},       // the only match is the typed text itself
        {"Q", nullptr},       // no match
        {"x", "X911"},        // matched without regard to case on both engines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // ReadOk fails the test if the query itself failed, and yields an empty optional then.
        const auto p = ReadOk(clifor::ProposeCode(m_session, QString::fromLatin1(c.typed)));
        if (c.expected)
            EXPECT_EQ(p.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.expected));
        else
            EXPECT_FALSE(p.has_value()) << p->toStdString();
    }
    // "C" alone also sees CA10 and CB15: 5 matches, top CB15 -> CB16.
    EXPECT_EQ(ReadOk(clifor::ProposeCode(m_session, QStringLiteral("C"))).value_or(QString()), QStringLiteral("CB16"));
}

// The count-plus-one candidate may already be stored; the proposal moves on until a code is free.
// For C003, C004 and C005 the count 3 gives C004, taken, then C005, taken, then C006.
TEST_P(CliForStoreTest, TheProposalSkipsCodesThatAreTaken)
{
    // What is left after deletions: the count alone would name a taken code.
    struct Case { std::vector<const char*> codes; const char* typed; const char* expected; };
    const Case cases[] = {
        {{"C002"}, "C", "C003"},                    // C001 deleted
        {{"C002", "C003"}, "C", "C004"},            // C001 deleted, 3 and then 4 tried
        {{"C003", "C004", "C005"}, "C", "C006"},    // C001 and C002 deleted
        {{"C002", "c003"}, "C", "c004"},            // c003 is taken without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts from an empty table, so only its own codes are matched.
        exec(QStringLiteral("DELETE FROM CliFor"));
        for (const char* code : c.codes)
            party(QStringLiteral("p"), 1, QString::fromLatin1(code));
        const auto p = ReadOk(clifor::ProposeCode(m_session, QString::fromLatin1(c.typed)));
        EXPECT_EQ(p.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.expected));
        // Whatever is proposed must not itself be a stored code.
        EXPECT_FALSE(ReadOk(clifor::IsCodeTaken(m_session, p.value_or(QString()))));
    }
}

TEST_P(CliForStoreTest, DuplicateCodeCheckIgnoresCase)
{
    party(QStringLiteral("a"), 1, QStringLiteral("C001"));
    // Stored with a NULL code, which the empty-code check below must not match.
    party(QStringLiteral("b"), 1);   // no code: stored NULL
    EXPECT_TRUE(ReadOk(clifor::IsCodeTaken(m_session, QStringLiteral("C001"))));
    EXPECT_TRUE(ReadOk(clifor::IsCodeTaken(m_session, QStringLiteral("c001"))));
    EXPECT_FALSE(ReadOk(clifor::IsCodeTaken(m_session, QStringLiteral("C002"))));
    // An empty code is never reported as taken, even with a NULL code stored.
    EXPECT_FALSE(ReadOk(clifor::IsCodeTaken(m_session, QString())));
    // A text shaped like SQL is compared as a plain code value and matches nothing.
    EXPECT_FALSE(ReadOk(clifor::IsCodeTaken(m_session, QStringLiteral("' OR 1=1 --"))));
}

TEST_P(CliForStoreTest, OnTheServerCodeLookupsUseTheLowerCaseIndex)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "SQLite compares codes NOCASE through the plain index";
    // Codes C000 to C009 and D010 to D029; c00 then matches ten codes, top C009, and 11 over its
    // last two characters gives C011, which is free.
    for (int i = 0; i < 30; ++i)
        party(QStringLiteral("p"), 1, QStringLiteral("%1%2").arg(QLatin1Char(i < 10 ? 'C' : 'D')).arg(i, 3, 10, QLatin1Char('0')));
    // SET LOCAL lasts only inside a transaction, and the per-transaction scan counter below counts
    // only within it, so both need the guard.
    TransactionGuard g(m_session);
    // On so few rows the planner would scan the table: forbid that, so that
    // only a usable index can serve the lookups.
    exec("SET LOCAL enable_seqscan = off");
    auto scans = [&] {
        // Index scans on the lower-case code index made so far by the current transaction.
        return scalar("SELECT pg_stat_get_xact_numscans('ix_clifor_codice_lower'::regclass)").toInt();
    };
    int before = scans();
    EXPECT_TRUE(ReadOk(clifor::IsCodeTaken(m_session, QStringLiteral("c001"))));
    EXPECT_GT(scans(), before);
    before = scans();
    EXPECT_EQ(ReadOk(clifor::ProposeCode(m_session, QStringLiteral("c00"))).value_or(QString()), QStringLiteral("C011"));
    // The count and the top code by prefix, then the check that C011 is free.
    EXPECT_GE(scans() - before, 3);
}

TEST_P(CliForStoreTest, EachKindOfReferenceBlocksTheDelete)
{
    // A customer with nothing referring to it, the one case expected deletable.
    const int free = party(QStringLiteral("free"));
    const int byMovement = party(QStringLiteral("m"));
    movement(byMovement, 1, "2026-01-01 10:00:00");
    const int byOrder = party(QStringLiteral("o"));
    exec(QStringLiteral("INSERT INTO Ordini (IDCliFor, CliFor, Evaso) VALUES (?, 1, 0)"), {byOrder});
    const int byInvoice = party(QStringLiteral("f"));
    exec(QStringLiteral("INSERT INTO Fatture (IDCliFor, Tipo) VALUES (?, 0)"), {byInvoice});
    // A supplier, since items refer to their supplier through IDFornitore.
    const int bySupply = party(QStringLiteral("s"), 0);
    exec(QStringLiteral("INSERT INTO Articoli (Descrizione, IDFornitore) VALUES ('x', ?)"), {bySupply});

    EXPECT_EQ(ReadOk(clifor::CheckDeletable(m_session, free)), clifor::DeleteBlock::None);
    EXPECT_EQ(ReadOk(clifor::CheckDeletable(m_session, byMovement)), clifor::DeleteBlock::Movements);
    EXPECT_EQ(ReadOk(clifor::CheckDeletable(m_session, byOrder)), clifor::DeleteBlock::Orders);
    EXPECT_EQ(ReadOk(clifor::CheckDeletable(m_session, byInvoice)), clifor::DeleteBlock::Invoices);
    EXPECT_EQ(ReadOk(clifor::CheckDeletable(m_session, bySupply)), clifor::DeleteBlock::Items);
    // Only the free party is deleted; the blocked ones stay for the checks above.
    EXPECT_TRUE(clifor::Delete(m_session, free));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor = ?"), {free}), 0);
}

TEST_P(CliForStoreTest, ListFiltersKindsAndSortsByNameWithoutCase)
{
    party(QStringLiteral("banana"), 1);
    party(QStringLiteral("Apple"), 0);
    // A supplier row marked as a worker, expected under Workers only and shown with the worker
    // image.
    party(QStringLiteral("Cherry"), 0, {}, 1);
    // Stored with CliFor -1 rather than 1; the Customers filter is still expected to list it.
    exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Date', -1, 0)"));   // from Access
    party(QStringLiteral("BANANA"), 1);   // the same name: the older party first
    const auto names = [&](int filter) {
        QStringList out;
        for (const auto& r : ReadOk(clifor::LoadList(m_session, filter)))
            out << r.text(0);
        return out.join(u',');
    };
    // Sorted by name without regard to case, equal names in insertion order: banana before BANANA.
    EXPECT_EQ(names(clifor::Everybody), QStringLiteral("Apple,banana,BANANA,Cherry,Date"));
    EXPECT_EQ(names(clifor::Customers), QStringLiteral("banana,BANANA,Date"));
    EXPECT_EQ(names(clifor::Suppliers), QStringLiteral("Apple"));
    EXPECT_EQ(names(clifor::Workers), QStringLiteral("Cherry"));
    // A zero filter lists the same as Everybody, and an out-of-range value such as 9 normalizes to
    // Everybody.
    EXPECT_EQ(names(0), names(clifor::Everybody));
    EXPECT_EQ(clifor::NormalizeFilter(9), clifor::Everybody);
    const auto rows = ReadOk(clifor::LoadList(m_session, clifor::Everybody));
    ASSERT_EQ(rows.size(), 5u);
    // Rows 0, 1 and 3 are Apple, banana and Cherry in the sorted order; Cherry gets the worker
    // image even though it is stored as a supplier.
    EXPECT_EQ(rows[0].image, clifor::ImageSupplier);
    EXPECT_EQ(rows[1].image, clifor::ImageCustomer);
    EXPECT_EQ(rows[3].image, clifor::ImageWorker);
}

// A server connection lost meanwhile (a restart) is made again for the list,
// as for any statement: neither the load that finds it lost nor the next fails.
TEST_P(CliForStoreTest, TheListIsReadAfterTheServerConnectionWasLost)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no connection to lose";
    party(QStringLiteral("Apple"), 0);
    // The server process of the test's own session, the one to be terminated.
    const int pid = scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    QString error;
    // Terminated through a separate admin connection, waiting up to 60000 ms for it to end.
    ASSERT_TRUE(testpg::adminExec(QStringLiteral("SELECT pg_terminate_backend(%1, 60000)").arg(pid), &error))
        << error.toStdString();
    // Two loads: the first meets the lost connection, the second checks that the remade one stays
    // usable.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        const auto rows = ReadOk(clifor::LoadList(m_session, clifor::Everybody));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].text(0), QStringLiteral("Apple"));
    }
}

TEST_P(CliForStoreTest, InsertAndUpdateWriteEmptyTextsAndNoDiscountAsNull)
{
    clifor::Party p;
    p.ragSoc = QStringLiteral("Rossi");
    p.telefono = QStringLiteral("555");
    // The discount is set for both inserts, but the supplier's is expected to be stored as NULL.
    p.sconto = 0.05;
    p.notes = QStringLiteral("note");
    p.notesNull = false;
    // The third argument chooses customer (true) or supplier (false).
    const int supplier = clifor::Insert(m_session, p, false);
    const int customer = clifor::Insert(m_session, p, true);
    ASSERT_GT(supplier, 0);
    ASSERT_GT(customer, supplier);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Sconto FROM CliFor WHERE IDCliFor = ?"), {supplier}).isNull());
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Sconto FROM CliFor WHERE IDCliFor = ?"), {customer}).toDouble(), 0.05);
    // count returns the query's first value, so this reads the CliFor column itself: 1 for a
    // customer.
    EXPECT_EQ(count(QStringLiteral("SELECT CliFor FROM CliFor WHERE IDCliFor = ?"), {customer}), 1);
    // Indirizzo was never set, so its empty text is stored as NULL.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Indirizzo FROM CliFor WHERE IDCliFor = ?"), {customer}).isNull());

    p.telefono.clear();
    // A negative discount is also stored as NULL, as is an empty telephone.
    p.sconto = -0.1;
    // notesNull wins over the note text still held in notes.
    p.notesNull = true;
    ASSERT_TRUE(clifor::Update(m_session, customer, p));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Telefono FROM CliFor WHERE IDCliFor = ?"), {customer}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Sconto FROM CliFor WHERE IDCliFor = ?"), {customer}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Notes FROM CliFor WHERE IDCliFor = ?"), {customer}).isNull());
    // Update keeps the customer flag written by Insert.
    EXPECT_EQ(count(QStringLiteral("SELECT CliFor FROM CliFor WHERE IDCliFor = ?"), {customer}), 1);
}

TEST_P(CliForStoreTest, MovementsPaneShowsThe250NewestOfTheParty)
{
    const int p = party(QStringLiteral("busy"));
    const int other = party(QStringLiteral("other"));
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    // 260 movements one day apart with types cycling 0 to 3 and numbers 1/2025 to 260/2025.
    for (int i = 0; i < 260; ++i)
        movement(p, i % 4, start.addDays(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1().constData(),
                 QStringLiteral("%1/2025").arg(i + 1));
    // Newer than all of them but for another party, so it must not appear.
    movement(other, 0, "2027-01-01 00:00:00");
    const auto read = clifor::LastMovements(m_session, p);
    ASSERT_TRUE(read.ok());
    const auto& rows = *read;
    // Capped at 250, newest first: 260/2025 down to 11/2025.
    ASSERT_EQ(rows.size(), 250u);
    EXPECT_EQ(rows.front().numero, QStringLiteral("260/2025"));
    EXPECT_EQ(rows.back().numero, QStringLiteral("11/2025"));
    // 260th movement: i = 259, type 3 (sale with receipt) shows as a sale.
    EXPECT_EQ(rows[0].type, QStringLiteral("Unload"));
    // i = 258 has type 2, shown as a return; rows[3] is i = 256, type 0, shown as a load.
    EXPECT_EQ(rows[1].type, QStringLiteral("Return"));
    EXPECT_EQ(rows[3].type, QStringLiteral("Load"));
    // The long date format follows the en_US default locale set by the fixture.
    EXPECT_EQ(rows[0].date, FormatLongDate(DateTime::fromQDateTime(start.addDays(259))));
}

VORNA_INSTANTIATE_ENGINES(CliForStoreTest);
