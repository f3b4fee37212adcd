#include "FattureDialog.h"
#include "FattureView.h"
#include "FieldKeys.h"
#include "ModalHelper.h"
#include "MovimentiDialog.h"
#include "MovimentiView.h"
#include "OrdiniDialog.h"
#include "OrdiniView.h"
#include "SaveFixture.h"
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <functional>

using namespace movimenti;

namespace {
// Stands for the main frame: takes every message.
class AnsweringFrame : public CMsgTarget {
public:
    LRESULT SendMessage(unsigned, WPARAM, LPARAM) override { return 1; }
};

// What the test does in an editor of each kind.
template <class Dialog>
struct EditorParts {
    std::function<QComboBox*(Dialog*)> parties;
    std::function<QWidget*(Dialog*)> otherField;
    std::function<void(Dialog*)> addRow;
};
}

// The three document editors as their lists open a new document, on a
// server, with seven customers: the first proposed as the editor opens.
class PartyHoldTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        App().m_pMainWnd = &frame;
        App().m_bStarting = false;
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        for (int i = 1; i <= 7; ++i)
            customers.push_back(party(QStringLiteral("Customer %1").arg(i)));
        bolt = stockItem(QStringLiteral("Bolt"));
    }
    void TearDown() override
    {
        App().m_pMainWnd = nullptr;
        App().m_bStarting = true;
        SaveTest::TearDown();
    }
    // Another user's delete of a party, which waits a second at most for a
    // lock this user's editor holds.
    bool deletedElsewhere(int id)
    {
        return Elsewhere(m_db->connectionString(), [id](Session& s) {
                   return Command(s).execute(QStringLiteral("SET lock_timeout = '1s'"))
                       && Command(s).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {id});
               })
            .get();
    }
    // The user steps five parties on with the Down key, another user deletes
    // the four passed on the way, the user moves on to another field (the
    // choice settles on the sixth), another user tries to delete that one,
    // and the user adds a row and saves.
    // proposalFree: the party the new document opens on, only proposed, is
    // not held either.
    template <class Dialog>
    void stepSettleAndSave(const std::function<void()>& newDocument, const EditorParts<Dialog>& parts,
                           const char* table, bool proposalFree)
    {
        bool opened = false;
        auto editor = WhenModal<Dialog>([&](Dialog* d) {
            opened = true;
            QComboBox* parties = parts.parties(d);
            ASSERT_EQ(parties->currentData().toInt(), customers[0]);
            QWidget* box = FocusOn(parties);
            for (int step = 0; step < 5; ++step)
                QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(parties->currentData().toInt(), customers[5]);
            for (int i = 1; i <= 4; ++i)
                EXPECT_TRUE(deletedElsewhere(customers[size_t(i)])) << "Customer " << i + 1 << " was passed over, not chosen";
            FocusOn(parts.otherField(d));
            EXPECT_FALSE(deletedElsewhere(customers[5])) << "the party chosen is not held";
            if (proposalFree)
                EXPECT_TRUE(deletedElsewhere(customers[0])) << "the party proposed as the editor opened is held";
            parts.addRow(d);
            d->accept();
        });
        MessageRecorder rec;
        newDocument();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'\n').toStdString();
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IDCliFor = ?").arg(QLatin1String(table)),
                        {customers[5]}),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor IN (?, ?, ?, ?)"),
                        {customers[1], customers[2], customers[3], customers[4]}),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE IDCliFor = ?"), {customers[0]}),
                  proposalFree ? 0 : 1);
    }
    AnsweringFrame frame;
    std::vector<int> customers;
    int bolt = 0;
};

// In each document editor the user steps through the party list with the
// Down key: none of the parties passed over is held, so another user deletes
// one used nowhere at once, not after the wait for its lock and a busy
// message. The party the choice settles on (the focus moves on to another
// field) is held: another user's delete of it waits and is refused, and the
// Save stores the document with it. A new movement's or invoice's first
// party, only proposed as it opens, is not held either (a new order reads
// the code and discount of the party it proposes, and holds it). Before,
// every party passed over was held until the editor closed.
TEST_P(PartyHoldTest, TheMovementEditorHoldsOnlyThePartyTheChoiceSettlesOn)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "on a SQLite file the editor's transaction keeps every other writer out: no row is held";
    CMovimentiView view;
    view.show();
    stepSettleAndSave<CMovimentiDialog>(
        [&] { view.OnNewScarico(); },
        {[](CMovimentiDialog* d) { return d->combo(1104); }, [](CMovimentiDialog* d) { return d->edit(1190); },
         [this](CMovimentiDialog* d) {
             QComboBox* products = d->combo(1188);
             products->setCurrentIndex(products->findData(bolt));
             d->OnCbnSelendokArticolo();
             d->edit(1190)->setText(QStringLiteral("2"));
             d->OnInsertRow();
         }},
        "Movimenti", true);
}

TEST_P(PartyHoldTest, TheOrderEditorHoldsOnlyThePartyTheChoiceSettlesOn)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "on a SQLite file the editor's transaction keeps every other writer out: no row is held";
    COrdiniView view;
    view.show();
    stepSettleAndSave<COrdiniDialog>(
        [&] { view.OnNewCliOrd(); },
        {[](COrdiniDialog* d) { return d->combo(1015); }, [](COrdiniDialog* d) { return d->edit(1020); },
         [this](COrdiniDialog* d) {
             QComboBox* products = d->combo(1018);
             products->setCurrentIndex(products->findData(bolt));
             d->OnCbnSelendokArticolo();
             d->edit(1020)->setText(QStringLiteral("2"));
             d->OnInsertRow();
         }},
        "Ordini", false);
}

TEST_P(PartyHoldTest, TheInvoiceEditorHoldsOnlyThePartyTheChoiceSettlesOn)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "on a SQLite file the editor's transaction keeps every other writer out: no row is held";
    CFattureView view;
    view.show();
    stepSettleAndSave<CFattureDialog>(
        [&] { view.OnNewFattCli(); },
        {[](CFattureDialog* d) { return d->partyCombo(); }, [](CFattureDialog* d) { return d->control(1056); },
         [](CFattureDialog* d) {
             static_cast<QLineEdit*>(d->control(1056))->setText(QStringLiteral("Repair"));
             static_cast<QLineEdit*>(d->control(1057))->setText(QStringLiteral("10"));
             d->OnInsertRow();
         }},
        "Fatture", true);
}

VORNA_INSTANTIATE_ENGINES(PartyHoldTest);
