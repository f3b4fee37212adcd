// A party another user deletes while a document naming it is being saved,
// two connections at once: one is held just before its commit while the
// other acts. Either the delete is refused, the party being in use, or the
// save is refused, its party being gone; nothing is left naming a party that
// does not exist.
#include "CliForStore.h"
#include "FattureDialog.h"
#include "FieldKeys.h"
#include "InvoiceStore.h"
#include "MovimentiStore.h"
#include "OrdineStore.h"
#include "RegistryFixture.h"
#include "Strings.h"
#include "TableRecords.h"
#include "Typing.h"
#include <QtCore/QScopeGuard>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeWidget>
#include <atomic>

namespace {
enum class Doc { Movement, Order, Invoice };
const Doc kDocs[] = {Doc::Movement, Doc::Order, Doc::Invoice};

const char* nameOf(Doc d)
{
    return d == Doc::Movement ? "movement" : d == Doc::Order ? "order" : "invoice";
}

struct Saved {
    bool ok = false;
    bool partyGone = false;
};

// A new sale, order from a customer or sale invoice for the party, as its
// editor's Save writes it inside the session's transaction (left open).
Saved write(Doc d, const Session& s, int party)
{
    switch (d) {
    case Doc::Movement: {
        movimenti::Header h;
        h.numero = h.proposedNumero = QStringLiteral("S1");
        h.tipo = movimenti::Vendita;
        h.idCliFor = party;
        const movimenti::SaveResult r = movimenti::WriteMovimento(s, h, {});
        return {r.ok(), r.partyGone};
    }
    case Doc::Order: {
        ordini::OrderHead h;
        h.numero = h.proposedNumero = QStringLiteral("O1");
        h.idCliFor = party;
        h.customer = true;
        Session session = s;
        TransactionGuard tx(session);   // the caller's: committed by the caller
        const ordini::SaveResult r = ordini::SaveOrder(tx, s, h, {}, {}, {});
        return {r.saved, r.partyGone};
    }
    case Doc::Invoice: {
        invoice::Head h;
        h.numero = h.proposedNumero = QStringLiteral("F1");
        h.idCliFor = party;
        const invoice::SaveResult r = invoice::SaveInvoice(s, h, {});
        return {r.status == invoice::SaveResult::Saved, r.partyGone};
    }
    }
    return {};
}

clifor::DeleteBlock useOf(Doc d)
{
    return d == Doc::Movement ? clifor::DeleteBlock::Movements
           : d == Doc::Order  ? clifor::DeleteBlock::Orders
                              : clifor::DeleteBlock::Invoices;
}
}

class PartyInUseTest : public RegistryTest {
protected:
    bool server() const { return GetParam() == Engine::PostgreSQL; }
    void clear()
    {
        for (const char* t : {"Movimenti", "PrimaNota", "Ordini", "Fatture", "CliFor"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }
    int documents() { return count(QStringLiteral("SELECT (SELECT COUNT(*) FROM Movimenti) + (SELECT COUNT(*) FROM "
                                                  "Ordini) + (SELECT COUNT(*) FROM Fatture)")); }
    void expectNoDocumentOfAMissingParty()
    {
        for (const char* table : {"Movimenti", "Ordini", "Fatture"})
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 d WHERE d.IDCliFor IS NOT NULL AND NOT EXISTS "
                                           "(SELECT 1 FROM CliFor c WHERE c.IDCliFor = d.IDCliFor)")
                                .arg(QLatin1String(table))),
                      0)
                << table;
    }
};

// A document's save held before its commit while another user deletes
// thirty parties, one of them the document's: on the server the delete
// waits once, for that save, then finds the document and keeps all thirty;
// on SQLite it is told busy. Nothing of the delete is written either way.
TEST_P(PartyInUseTest, ADeleteBesideASaveNotYetCommittedKeepsEveryParty)
{
    const QString cs = m_db->connectionString();
    for (Doc d : kDocs) {
        SCOPED_TRACE(nameOf(d));
        clear();
        std::vector<int> ids;
        for (int i = 0; i < 30; ++i)
            ids.push_back(party(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(m_session.startTransaction());
        ASSERT_TRUE(write(d, m_session, ids[16]).ok);
        std::atomic<int> locks = 0, deletes = 0;
        ObserveStatements([&](const QString& sql, const QVariantList&) {
            if (sql.contains(QStringLiteral("FROM CliFor")) && sql.endsWith(QStringLiteral("FOR UPDATE")))
                ++locks;
            if (sql.startsWith(QStringLiteral("DELETE FROM CliFor")))
                ++deletes;
        });
        auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
        auto other = Elsewhere(cs, [ids](Session& s) { return clifor::DeleteAll(s, ids); });
        const Fetched<clifor::DeleteBlock> block = CommitWhile(m_session, other);
        ObserveStatements(nullptr);
        // On SQLite the save's transaction holds the file: the delete is refused busy.
        ASSERT_EQ(block.ok(), server());
        if (server())
            EXPECT_EQ(*block, useOf(d));
        else
            EXPECT_EQ(block.error().kind, DbFailure::Busy);
        EXPECT_EQ(locks, server() ? 1 : 0);
        EXPECT_EQ(deletes, 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 30);
        EXPECT_EQ(documents(), 1);
        expectNoDocumentOfAMissingParty();
    }
}

// Another user's delete of the party held before its commit while a
// document for it is saved: on the server the save waits for the delete and
// finds its party gone; on SQLite it is told busy. The document is not saved.
TEST_P(PartyInUseTest, ASaveBesideADeleteNotYetCommittedIsRefused)
{
    const QString cs = m_db->connectionString();
    for (Doc d : kDocs) {
        SCOPED_TRACE(nameOf(d));
        clear();
        const int rossi = party(QStringLiteral("Rossi"));
        ASSERT_TRUE(m_session.startTransaction());
        ASSERT_EQ(ReadOk(clifor::DeleteAll(m_session, {rossi})), clifor::DeleteBlock::None);
        auto other = Elsewhere(cs, [d, rossi](Session& s) {
            TransactionGuard tx(s);
            if (!tx.ok())
                return Saved{};
            Saved saved = write(d, s, rossi);
            saved.ok = saved.ok && tx.commit();
            return saved;
        });
        const Saved saved = CommitWhile(m_session, other);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.partyGone, server());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 0);
        EXPECT_EQ(documents(), 0);
        expectNoDocumentOfAMissingParty();
    }
}

// The party itself saved from its dialog while another user's delete of it
// is held before its commit: on the server the save waits for the delete
// and finds the party gone, rather than write no row and call it saved; on
// SQLite it is told busy.
TEST_P(PartyInUseTest, APartySavedBesideItsDeleteNotYetCommittedIsFoundGone)
{
    const int rossi = party(QStringLiteral("Rossi"));
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_EQ(ReadOk(clifor::DeleteAll(m_session, {rossi})), clifor::DeleteBlock::None);
    auto other = Elsewhere(m_db->connectionString(), [rossi](Session& s) {
        clifor::Party p;
        p.ragSoc = QStringLiteral("Rossi & Co");
        CCliForAccessor saved;
        bool gone = false;
        const int key = clifor::Store(s, rossi, p, true, saved, &gone);
        return std::make_pair(key, gone);
    });
    const auto [key, gone] = CommitWhile(m_session, other);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(gone, server());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 0);
}

// The party an editor's choice settles on (the focus moves on from the
// party's fields) is held from then: another user's delete of it is refused
// while the editor is open. One chosen without settling (a code typed
// matches the list the editor holds, and Save pressed) is held at Save: a delete of it under way makes Save say the database is busy,
// and once committed, that the party is gone. Either way the editor stays
// with its rows for another party to be chosen; with that one it closes as
// saved. (On SQLite the editor's transaction keeps every other writer out.)
TEST_P(PartyInUseTest, AnEditorWhosePartyWasDeletedStaysOpenWithItsRows)
{
    if (!server())
        GTEST_SKIP() << "the editor's transaction holds the file's write lock: no other user deletes meanwhile";
    const int rossi = party(QStringLiteral("Rossi"), 1, QStringLiteral("R01"));
    const int verdi = party(QStringLiteral("Verdi"), 1, QStringLiteral("V01"));
    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    auto abort = qScopeGuard([this] { m_session.abort(); });
    exec(QStringLiteral("SET lock_timeout = '200ms'"));
    std::vector<int> rows;
    CFattureDialog dlg;
    dlg.m_session = m_session;
    dlg.m_pRighe = &rows;
    dlg.m_nTipo = invoice::Sale;
    dlg.m_strNumero = QStringLiteral("1/2024");
    dlg.show();
    ASSERT_EQ(dlg.partyCombo()->currentData().toInt(), rossi);
    FocusOn(dlg.partyCombo());
    FocusOn(dlg.control(1056));
    TypeOver(static_cast<QLineEdit*>(dlg.control(1056)), QStringLiteral("Consulting"));
    TypeOver(static_cast<QLineEdit*>(dlg.control(1057)), QStringLiteral("100"));
    dlg.OnInsertRow();
    ASSERT_EQ(rows.size(), 1u);
    const auto keptWhole = [&] {
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_EQ(dlg.rowsList()->topLevelItemCount(), 1);
    };

    {
        OtherUser shown(m_db->connectionString());
        Command(shown.session()).execute(QStringLiteral("SET lock_timeout = '200ms'"));
        // Held by the editor that shows it: in use, or refused busy, never deleted.
        const Fetched<clifor::DeleteBlock> block = clifor::DeleteAll(shown.session(), {rossi});
        EXPECT_TRUE(block.failed() || *block != clifor::DeleteBlock::None);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor = ?"), {rossi}), 1);

    TypeOver(static_cast<QLineEdit*>(dlg.control(1064)), QStringLiteral("V"));
    ASSERT_EQ(dlg.partyCombo()->currentData().toInt(), verdi);
    OtherUser other(m_db->connectionString());
    ASSERT_EQ(ReadOk(clifor::DeleteAll(other.session(), {verdi})), clifor::DeleteBlock::None);
    MessageRecorder messages;
    dlg.accept();
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    keptWhole();

    ASSERT_TRUE(other.session().commit());
    dlg.accept();
    EXPECT_EQ(messages.texts(), QStringList({LoadString(IDS_DATABASE_BUSY), LoadString(IDS_DOC_PARTY_GONE)}));
    keptWhole();

    TypeOver(static_cast<QLineEdit*>(dlg.control(1064)), QStringLiteral("R"));
    ASSERT_EQ(dlg.partyCombo()->currentData().toInt(), rossi);
    dlg.accept();
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nIDCliFor, rossi);
    EXPECT_EQ(rows.size(), 1u);
}

VORNA_INSTANTIATE_ENGINES(PartyInUseTest);
