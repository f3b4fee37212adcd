/*
 * Drives the order editor end to end while a second database user holds the units table against
 * writes, to check that a refused write inside the editor's transaction can be retried and the
 * order still saves. The fixture builds a live orders view with its row bar. Each dialog's script
 * is armed with WhenModal before the call that opens that dialog, so the scripts nest: order
 * dialog, then product dialog, then units dialog. The test then checks the committed rows from a
 * separate connection.
 */
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "ModalHelper.h"
#include "OrdRowBar.h"
#include "OrdersFixture.h"
#include "OrdiniDialog.h"
#include "OrdiniView.h"
#include "RecordDialogs.h"
#include "Strings.h"
#include "UniMisDialog.h"
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

// The product's dialogs opened from the order editor write inside the
// editor's transaction: a step of theirs that another user refuses must
// leave the order as composed.
class OrderProductDialogsTest : public OrdersTest {
protected:
    // The item openers must be registered before the view opens any dialog; otherwise the order
    // dialog has no way to reach the product dialog. The view's pane list points at the row bar's
    // control, so the bar is created first.
    void SetUp() override
    {
        OrdersTest::SetUp();
        recorddialogs::SetItemOpeners({&articoli::NewItemFromDialog, &articoli::EditItemFromDialog});
        pane = std::make_unique<COrdRowBar>();
        view = std::make_unique<COrdiniView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(900, 400);
        view->show();
    }
    void TearDown() override
    {
        // The view is destroyed before the pane because its m_pPaneList points into the pane's
        // list control; the reverse order would leave it dangling for the view's destructor.
        view.reset();
        pane.reset();
        recorddialogs::SetItemOpeners({});
        OrdersTest::TearDown();
    }
    static void choose(COrdiniDialog* d, const QString& product)
    {
        // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to
        // run the dialog's reaction to a user's choice. An absent product gives index -1.
        const int i = d->combo(1018)->findText(product);
        d->combo(1018)->setCurrentIndex(i);
        emit d->combo(1018)->activated(i);
    }
    std::unique_ptr<COrdRowBar> pane;
    std::unique_ptr<COrdiniView> view;
};

// A unit added from the product's dialog while another user holds the units
// against writes is refused once with the busy text and added when tried
// again; the order then saves with its row, the product with the unit, each
// stored once.
TEST_P(OrderProductDialogsTest, AUnitRefusedInsideAnOrderIsAddedWhenTriedAgainAndTheOrderSaves)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the editor's transaction holds the file's write lock: no other program writes meanwhile";
    party(QStringLiteral("Supplier"));
    const int bolt = item({.descrizione = QStringLiteral("Bolt"), .matricola = QStringLiteral("B1"),
                           .prezzo = QStringLiteral("10")});
    const QString cs = m_db->connectionString();
    // With a 200 ms lock timeout the editor's write against the other user's SHARE lock fails
    // quickly with the busy error, instead of waiting indefinitely.
    exec(QStringLiteral("SET lock_timeout = '200ms'"));
    OtherUser other(cs);
    MessageRecorder messages;
    // When the busy message appears, the other user's transaction is aborted. This drops its SHARE
    // lock, so the next attempt at the write can succeed.
    messages.whileShown([&](const MessageRecorder::Entry&) { other.session().abort(); });
    bool unitAdded = false;
    auto armed = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        choose(d, QStringLiteral("Bolt"));
        d->edit(1020)->selectAll();
        QTest::keyClicks(d->edit(1020), QStringLiteral("2"));
        d->OnInsertRow();
        // This is armed before OnEditArticolo below opens the product dialog, and `units` is armed
        // before OnUniMis, because WhenModal must be waiting when the dialog becomes modal.
        auto product = WhenModal<CArticoloDialog>([&](CArticoloDialog* a) {
            auto units = WhenModal<CUniMisDialog>([&](CUniMisDialog* u) {
                // The editor has read the units: a hold against writes only.
                EXPECT_TRUE(Command(other.session()).execute(QStringLiteral("LOCK TABLE UnMis IN SHARE MODE")));
                u->edit(1201)->clear();
                QTest::keyClicks(u->edit(1201), QStringLiteral("BOX"));
                // The first Ctrl+Insert is refused while the lock is held and shows the busy
                // message, which releases the lock. The second one adds BOX. The dialog must still
                // be open between the two presses.
                QTest::keyClick(u->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
                QTest::keyClick(u->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
                EXPECT_TRUE(u->isVisible());
                u->accept();
                if (u->isVisible())
                    u->reject();
            });
            a->OnUniMis();
            unitAdded = a->combo(1002)->currentText() == QStringLiteral("BOX");
            a->okButton()->click();
            EXPECT_FALSE(a->isVisible());
            if (a->isVisible())
                a->reject();
        });
        choose(d, QStringLiteral("Bolt"));
        d->OnEditArticolo();
        d->okButton()->click();
        EXPECT_FALSE(d->isVisible());
        if (d->isVisible())
            d->cancelButton()->click();
    });
    view->OnNewOrdine();
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    EXPECT_TRUE(unitAdded);
    // No transaction may be left open after the order's save. CountApart reads over a separate
    // connection, so it sees only committed rows, and each expected row must appear exactly once.
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Ordini")), 1);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE Qt = 2")), 1);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'BOX'")), 1);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Articoli a JOIN UnMis u ON u.IDUM = a.IDUM "
                                            "WHERE a.IDArticolo = %1 AND u.Sigla = 'BOX'")
                                 .arg(bolt)),
              1);
}

VORNA_INSTANTIATE_ENGINES(OrderProductDialogsTest);
