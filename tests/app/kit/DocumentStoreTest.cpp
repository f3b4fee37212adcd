#include "DbFixture.h"
#include "DocumentStore.h"
#include <QtCore/QThread>

using namespace docstore;

namespace {
class DocumentStoreTest : public EngineTest {
protected:
    int party(const char* name, const char* code, const QVariant& flag)
    {
        exec(QStringLiteral("INSERT INTO CliFor (RagSoc, Codice, CliFor, Sconto) VALUES (?, ?, ?, 0.1)"),
             {QString::fromLatin1(name), QString::fromLatin1(code),
              flag.isValid() ? SqlParam(flag.toInt()) : SqlParam::null(schema::ColKind::Bit)});
        return scalar(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor")).toInt();
    }
    static std::vector<int> ids(const std::vector<IdText>& list)
    {
        std::vector<int> out;
        for (const IdText& e : list)
            out.push_back(e.id);
        return out;
    }
};

struct Row {
    int id = 0;
    int idOrdine = 0;
    QString descrizione;
};
const RowTable kOrderRows{"SottoOrdini", "IDSottoOrdine", "IDOrdine"};
const QString kColumns = QStringLiteral("r.IDSottoOrdine, r.IDOrdine, a.Descrizione");
Row rowFrom(const Command& c)
{
    return {c.intValue(1).value_or(0), c.intValue(2).value_or(0), c.textValue(3).value_or(QString())};
}
}

// A database that came from elsewhere marks customers with -1 and may leave
// a supplier's flag empty: each is still listed and found on its side.
TEST_P(DocumentStoreTest, PartiesOfEachSideWhateverTheirFlagHolds)
{
    const int accessCustomer = party("Bianchi", "C-7", -1);
    const int customer = party("Azzurri", "C-1", 1);
    const int supplier = party("Verdi", "F-1", 0);
    const int unflagged = party("Rossi", "F-2", QVariant());
    const auto customers = LoadParties(m_session, true);
    const auto suppliers = LoadParties(m_session, false);
    ASSERT_TRUE(customers.ok() && suppliers.ok());
    EXPECT_EQ(ids(*customers), (std::vector<int>{customer, accessCustomer}));
    EXPECT_EQ(ids(*suppliers), (std::vector<int>{unflagged, supplier}));

    const auto found = FindPartyByCode(m_session, QStringLiteral("c-7"), true);
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->id, accessCustomer);
    EXPECT_EQ((*found)->codice, QStringLiteral("C-7"));
    EXPECT_DOUBLE_EQ((*found)->sconto, 0.1);
    const auto other = FindPartyByCode(m_session, QStringLiteral("F-2"), false);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other->has_value());
    EXPECT_EQ((*other)->id, unflagged);
    // The other side's codes, wildcards and an empty text find nothing.
    for (const QString& typed : {QStringLiteral("F"), QStringLiteral("C%"), QString()}) {
        const auto none = FindPartyByCode(m_session, typed, true);
        ASSERT_TRUE(none.ok()) << typed.toStdString();
        EXPECT_FALSE(none->has_value()) << typed.toStdString();
    }
}

TEST_P(DocumentStoreTest, RowsComeInTheOrderKeptAndLinkOnlyWhenEveryOneIsThere)
{
    exec(QStringLiteral("INSERT INTO Articoli (Descrizione) VALUES ('Bolt')"));
    const int item = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    std::vector<int> rows;
    for (int i = 0; i < 3; ++i) {
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (0, ?, 1)"), {item});
        rows.push_back(scalar(QStringLiteral("SELECT MAX(IDSottoOrdine) FROM SottoOrdini")).toInt());
    }
    const auto fetched = ReadRows<Row>(m_session, kOrderRows, kColumns, {rows[2], rows[0], 999999, rows[1]}, rowFrom);
    ASSERT_TRUE(fetched.ok());
    const std::vector<Row>& read = *fetched;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].id, rows[2]);
    EXPECT_EQ(read[1].id, rows[0]);
    EXPECT_EQ(read[2].id, rows[1]);
    EXPECT_EQ(read[0].descrizione, QStringLiteral("Bolt"));
    const auto gone = ReadRow<Row>(m_session, kOrderRows, kColumns, 999999, rowFrom);
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->has_value());

    EXPECT_EQ(LinkRows(m_session, kOrderRows, 5, {rows[0], rows[1]}), LinkResult::Linked);
    const auto linked = ReadRow<Row>(m_session, kOrderRows, kColumns, rows[1], rowFrom);
    ASSERT_TRUE(linked.ok() && linked->has_value());
    EXPECT_EQ((*linked)->idOrdine, 5);
    // A row deleted meanwhile is told apart from a failed statement.
    EXPECT_EQ(LinkRows(m_session, kOrderRows, 6, {rows[2], 999999}), LinkResult::RowGone);
    EXPECT_EQ(LinkRows(m_session, kOrderRows, 6, {}), LinkResult::Linked);
    // Past a thousand keys a statement, a key gone from the first thousand
    // still leaves every row of the next one linked.
    std::vector<int> many(1000, 999999);
    many.insert(many.end(), rows.begin(), rows.end());
    EXPECT_EQ(LinkRows(m_session, kOrderRows, 7, many), LinkResult::RowGone);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = 7")).toInt(), 3);
}

// A document another user's editor holds is told held whatever stops the
// brief wait for it: a statement timeout of the database shorter than the
// wait, or an administrator's cancel. Asked again at once, never waited for
// again; the transaction stays usable, and the lock is taken once free.
// Inside an editor's transaction only the party chosen is held: the ones its
// code field finds as the code is typed stay free to be deleted by others.
TEST_P(DocumentStoreTest, OnlyThePartyChosenIsHeldNotThoseFoundWhileTyping)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer holds a SQLite file whole";
    const int typedPast = party("Azzurri", "C-1", 1);
    const int chosen = party("Bianchi", "C-2", 1);
    ASSERT_TRUE(m_session.startTransaction());
    const auto typed = FindPartyByCode(m_session, QStringLiteral("C-1"), true);
    ASSERT_TRUE(typed.ok() && typed->has_value());
    ASSERT_EQ((*typed)->id, typedPast);
    const auto read = ReadParty(m_session, chosen, true);
    ASSERT_TRUE(read.ok() && read->has_value());
    OtherUser other(m_db->connectionString());
    ASSERT_TRUE(Command(other.session()).execute(QStringLiteral("SET lock_timeout = '200ms'")));
    EXPECT_TRUE(Command(other.session()).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {typedPast}));
    EXPECT_FALSE(Command(other.session()).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {chosen}));
    m_session.abort();
}

TEST_P(DocumentStoreTest, AHeldDocumentIsHeldWhateverStopsTheWait)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer holds a SQLite file whole";
    exec(QStringLiteral("INSERT INTO Ordini (Numero) VALUES ('7')"));
    const int id = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
    const QString lock = QStringLiteral("SELECT IDOrdine FROM Ordini WHERE IDOrdine = ? FOR UPDATE");
    for (const bool timeout : {true, false}) {
        SCOPED_TRACE(timeout ? "statement timeout" : "administrator's cancel");
        OtherUser editor(m_db->connectionString());
        Command(editor.session()).open(lock, {id});
        ASSERT_TRUE(m_session.startTransaction());
        exec(timeout ? QStringLiteral("SET statement_timeout = '200ms'") : QStringLiteral("SET statement_timeout = 0"));
        std::future<bool> cancel;
        if (!timeout)
            cancel = Elsewhere(m_db->connectionString(), [](Session& s) { return testpg::cancelLockWaiter(s); });
        int statements = 0;
        QThread* const own = QThread::currentThread();
        ObserveStatements([&](const QString&, const QVariantList&) { statements += QThread::currentThread() == own; });
        EXPECT_EQ(LockAtOnce(m_session, lock, {id}), RowLock::Held);
        ObserveStatements(nullptr);
        if (cancel.valid())
            EXPECT_TRUE(cancel.get());
        // The wait, its undoing, and one question at once.
        EXPECT_LE(statements, 12);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Ordini")).toInt(), 1);
        editor.session().abort();
        EXPECT_EQ(LockAtOnce(m_session, lock, {id}), RowLock::Taken);
        EXPECT_TRUE(m_session.commit());
        exec(QStringLiteral("RESET statement_timeout"));
    }
}

VORNA_INSTANTIATE_ENGINES(DocumentStoreTest);
