#include "AnagraficaDialog.h"
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "CommandIds.h"
#include "ModalHelper.h"
#include "MovementEditorLink.h"
#include "MovimentiDialog.h"
#include "MovimentiPrint.h"
#include "MovimentoDraft.h"
#include "OrdRowBar.h"
#include "OrdersFixture.h"
#include "OrdiniDialog.h"
#include "OrdiniView.h"
#include "PartyOpener.h"
#include "RecordDialogs.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "UniMisDialog.h"
#include "ValutaDialog.h"
#include <QtCore/QDate>
#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

using namespace ordini;

namespace {
class OrdiniViewTest : public OrdersTest {
protected:
    void TearDown() override
    {
        view.reset();
        pane.reset();
        movementeditor::SetOpener({});
        movementeditor::SetNumberer({});
        movementeditor::SetWriter({});
        OrdersTest::TearDown();
    }
    COrdiniView* open()
    {
        pane = std::make_unique<COrdRowBar>();
        view = std::make_unique<COrdiniView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(900, 400);
        view->show();
        return view.get();
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, c).data().toString();
        return out;
    }
    QTreeWidget* paneList() const { return static_cast<QTreeWidget*>(pane->ListControl()); }
    bool enabled(int id) const
    {
        CCmdUI cmd;
        cmd.id = id;
        view->OnUpdateCommand(cmd);
        return cmd.enabled;
    }
    // Saves the editor that the next command opens, after inserting a row of
    // the product with a quantity; `meanwhile` runs while it is open.
    ModalHandler saveEditorWithRow(const QString& product, const QString& qt, std::function<void()> meanwhile = {})
    {
        return WhenModal<COrdiniDialog>([product, qt, meanwhile](COrdiniDialog* d) {
            if (meanwhile)
                meanwhile();
            const int i = d->combo(1018)->findText(product);
            d->combo(1018)->setCurrentIndex(i);
            emit d->combo(1018)->activated(i);
            d->edit(1020)->setText(qt);
            d->OnInsertRow();
            d->okButton()->click();
        });
    }
    std::unique_ptr<COrdRowBar> pane;
    std::unique_ptr<COrdiniView> view;
};
}

TEST_P(OrdiniViewTest, TheListLoadsNewestFirstAndSortsNumbersByTheirDigits)
{
    const int s = party(QStringLiteral("Supplier"));
    order(false, s, QStringLiteral("12/2015"), "2015-12-20 10:00:00");
    order(false, s, QStringLiteral("2/2016"), "2016-01-20 10:00:00");
    order(true, s, QStringLiteral("10/2016"), "2016-03-20 10:00:00");
    order(false, s, QStringLiteral("1/2016"), "2016-01-10 10:00:00");
    open();
    EXPECT_EQ(column(1), (QStringList{"10/2016", "2/2016", "1/2016", "12/2015"}));
    EXPECT_EQ(view->m_nSortColumn, -1);
    EXPECT_EQ(view->listView()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(column(3), (QStringList{"No", "No", "No", "No"}));

    view->OnColumnClick(1);
    EXPECT_EQ(column(1), (QStringList{"1/2016", "2/2016", "10/2016", "12/2015"}));
    view->OnColumnClick(0);   // the list is loaded descending: a click sorts ascending
    EXPECT_EQ(column(1), (QStringList{"12/2015", "1/2016", "2/2016", "10/2016"}));
    view->OnColumnClick(0);
    EXPECT_EQ(column(1), (QStringList{"10/2016", "2/2016", "1/2016", "12/2015"}));

    // Find: the date text, else the number; no wrap after the selected line.
    MessageRecorder rec;
    auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
        d->findChildren<QLineEdit*>()[0]->setText(QStringLiteral("january"));
        d->accept();
    });
    view->OnFind();
    EXPECT_EQ(view->selectedRows(), std::vector<int>{1});
    auto armed2 = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
        d->findChildren<QLineEdit*>()[1]->setText(QStringLiteral("12/"));
        d->accept();
    });
    view->OnFind();
    EXPECT_EQ(view->selectedRows(), std::vector<int>{3});
    auto armed3 = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
        d->findChildren<QLineEdit*>()[1]->setText(QStringLiteral("10/"));
        d->accept();
    });
    view->OnFind();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Stock movement not found!")});
}

TEST_P(OrdiniViewTest, AnUndatedOrderSortsBeforeEveryDatedOne)
{
    const int s = party(QStringLiteral("Supplier"));
    order(false, s, QStringLiteral("2/2016"), "2016-01-20 10:00:00");
    order(false, s, QStringLiteral("9/2016"), "");
    order(false, s, QStringLiteral("12/2015"), "2015-12-20 10:00:00");
    order(false, s, QStringLiteral("10/2016"), "2016-03-20 10:00:00");
    order(false, s, QStringLiteral("1/2016"), "2016-01-10 10:00:00");
    open();
    EXPECT_EQ(column(1), (QStringList{"10/2016", "2/2016", "1/2016", "12/2015", "9/2016"}));
    view->OnColumnClick(0);
    EXPECT_EQ(column(1), (QStringList{"9/2016", "12/2015", "1/2016", "2/2016", "10/2016"}));
    view->OnColumnClick(0);
    EXPECT_EQ(column(1), (QStringList{"10/2016", "2/2016", "1/2016", "12/2015", "9/2016"}));
}

TEST_P(OrdiniViewTest, ANewOrderIsSavedWithItsRowsOrLeavesNothingOnCancel)
{
    MessageRecorder rec;
    open();
    exec(QStringLiteral("DELETE FROM UnMis"));
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.sigla.clear();
    item(bolt);
    view->OnNewOrdine();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("there are no unit in archive!")});
    const int a = item(QStringLiteral("Nut"), QStringLiteral("2.50"));   // with its unit
    rec.messages.clear();
    view->OnNewCliOrd();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("There are no customers in archive!")});

    // Cancel after a row was written: nothing stays.
    auto armed = WhenModal<COrdiniDialog>([](COrdiniDialog* d) {
        d->OnInsertRow();
        d->cancelButton()->click();
    });
    view->OnNewOrdine();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 0);
    EXPECT_FALSE(m_session.isTransactionActive());

    QString proposed;
    auto armed2 = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) { proposed = d->edit(1013)->text(); });
    auto saving = saveEditorWithRow(QStringLiteral("Nut"), QStringLiteral("4"));
    view->OnNewOrdine();
    EXPECT_EQ(proposed, QStringLiteral("1/%1").arg(QDate::currentDate().year()));
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->selectedRows(), std::vector<int>{0});
    const ListRow& row = view->model()->row(0);
    EXPECT_EQ(row.party, QStringLiteral("Supplier"));
    EXPECT_EQ(view->model()->index(0, 4).data().toString(), QStringLiteral("$ 10.00"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {row.id}), 1);
    EXPECT_EQ(frame.items(), std::vector<int>{a});
    EXPECT_EQ(ordinato(a), 4);
    EXPECT_EQ(paneList()->topLevelItemCount(), 1);
    EXPECT_EQ(paneList()->topLevelItem(0)->text(1), QStringLiteral("pcs 4.00"));
}

// Another order took the number proposed while the editor was open: the
// order is stored with the next one and the user is told.
TEST_P(OrdiniViewTest, ANumberTakenWhileTheEditorIsOpenGivesTheNextOneAndSaysSo)
{
    const int s = party(QStringLiteral("Supplier"));
    item(QStringLiteral("Nut"));
    open();
    MessageRecorder rec;
    const QString year = QString::number(QDate::currentDate().year());
    auto saving = saveEditorWithRow(QStringLiteral("Nut"), QStringLiteral("4"), [&] {
        exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES (?, ?, ?, 0, 0)"),
             {QStringLiteral("1/") + year, DateTime::currentDateTime(), s});
    });
    view->OnNewOrdine();
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_ORD_RENUMBERED).arg(QStringLiteral("1/") + year,
                                                                        QStringLiteral("2/") + year)});
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->model()->row(0).numero, QStringLiteral("2/") + year);
}

// Another user deletes the order while it is open in the editor: told at
// once that this user is working on it (SQLite: busy), and Save stores the
// edit with the row typed in the editor. Before, the delete went through and
// the edit was lost, or the two met in a deadlock.
TEST_P(OrdiniViewTest, AnOrderOpenInTheEditorIsNotDeletedUnderIt)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    MessageRecorder rec;
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    item(QStringLiteral("Nut"));
    const int o = order(false, s);
    orderRow(o, bolt, 2);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    DeleteResult d;
    auto saving = saveEditorWithRow(QStringLiteral("Nut"), QStringLiteral("3"), [&] {
        d = Elsewhere(m_db->connectionString(), [o](Session& other) { return DeleteOrders(other, {o}, {}); }).get();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_TRUE(d.deleted.empty());
    EXPECT_EQ(d.notice.text, server ? LoadString(IDS_ORD_IN_USE) : LoadString(IDS_DATABASE_BUSY));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {o}), 2);
}

// Another user processes the order while it is open in the editor: told at
// once that this user is working on it, in the words a delete of it gets
// (SQLite, one writer at a time: busy, as the delete), and no movement is
// made. Before, the server's lock time was waited for and the database was
// said to be in use. Once the editor is closed the order is processed.
TEST_P(OrdiniViewTest, AnOrderOpenInTheEditorIsNotProcessedUnderItAndIsToldAsADelete)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    MessageRecorder rec;
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    item(QStringLiteral("Nut"));
    const int o = order(false, s);
    orderRow(o, bolt, 2);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    const auto processElsewhere = [this, o] {
        return Elsewhere(m_db->connectionString(), [o](Session& other) {
                   ProcessHooks h;
                   h.runEditor = [](movementeditor::Draft&) { return true; };
                   h.writeMovement = [other](const movementeditor::Draft& d, const std::vector<int>& before) {
                       return movimenti::WriteDraft(other, d, before);
                   };
                   return ProcessOrder(other, o, h);
               }).get();
    };
    ProcessResult p;
    DeleteResult d;
    auto saving = saveEditorWithRow(QStringLiteral("Nut"), QStringLiteral("3"), [&] {
        p = processElsewhere();
        d = Elsewhere(m_db->connectionString(), [o](Session& other) { return DeleteOrders(other, {o}, {}); }).get();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(p.outcome, server ? ProcessOutcome::InUse : ProcessOutcome::Failed);
    EXPECT_EQ(p.notice.text, server ? LoadString(IDS_ORD_IN_USE) : LoadString(IDS_DATABASE_BUSY));
    EXPECT_EQ(p.notice.text, d.notice.text);
    EXPECT_EQ(p.notice.icon, d.notice.icon);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {o}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(Evaso, 0) FROM Ordini WHERE IDOrdine = ?"), {o}), 0);

    const ProcessResult later = processElsewhere();
    EXPECT_EQ(later.outcome, ProcessOutcome::Done) << later.notice.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {later.idMovimento}), 2);
}

TEST_P(OrdiniViewTest, EditingAndDeletingRecomputeEveryItemConcerned)
{
    MessageRecorder rec;
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("Bolt")), b = item(QStringLiteral("Nut"));
    const int o = order(false, s);
    orderRow(o, a, 2);
    for (int id : {a, b})
        UpdateArticoloTotals(m_session, id);
    open();
    ASSERT_EQ(view->rowCount(), 1);

    // The bolt's row is pointed at the nut: both items change.
    auto armed = WhenModal<COrdiniDialog>([](COrdiniDialog* d) {
        const int i = d->combo(1018)->findText(QStringLiteral("Nut"));
        d->combo(1018)->setCurrentIndex(i);
        emit d->combo(1018)->activated(i);
        d->edit(1020)->setText(QStringLiteral("3"));
        d->OnSaveRow();
        d->okButton()->click();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));   // Enter opens the selected order
    EXPECT_EQ(ordinato(a), 0);
    EXPECT_EQ(ordinato(b), 3);
    EXPECT_EQ(column(6), QStringList{QStringLiteral("$ 30.00")});

    // Delete: No keeps it; Yes takes it with its rows and recomputes the nut.
    rec.answer(IDNO);
    view->OnDelOrdine();
    EXPECT_EQ(view->rowCount(), 1);
    frame.sent.clear();
    frame.refreshed.clear();
    view->OnDelOrdine();
    EXPECT_EQ(rec.messages[1].text, QStringLiteral("Do you want to permanently delete the selected value or values\u200B\u200B?"));
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);
    EXPECT_EQ(ordinato(b), 0);
    EXPECT_EQ(frame.items(), std::vector<int>{b});
    EXPECT_EQ(paneList()->topLevelItemCount(), 0);
}

TEST_P(OrdiniViewTest, DoProcessedRunsTheMovementEditorAndMarksTheOrder)
{
    MessageRecorder rec;
    const int c = party(QStringLiteral("Rossi"), 1);
    const int a = item(QStringLiteral("Bolt"));
    const int o = order(true, c);
    orderRow(o, a, 2);
    open();
    ASSERT_TRUE(enabled(ID_EVADI_ORDINE));
    // Without a movement editor the order stays open, and the user is told.
    view->OnEvadiOrdine();
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_ORD_NO_MOVEMENT_EDITOR)});

    bool save = false;
    movementeditor::SetNumberer(&movimenti::ProposeDraftNumber);
    movementeditor::SetWriter(&movimenti::WriteDraft);
    movementeditor::SetOpener([&](QWidget*, const Session&, movementeditor::Draft& d) {
        d.stampa = 1;
        return save;
    });
    view->OnEvadiOrdine();
    EXPECT_EQ(view->model()->row(0).evaso, false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(view->m_nPrintKind, 1);

    save = true;
    frame.selectAnswer = 0;   // the movements list could not show it
    // The sale's transport document is printed at once.
    saledoc::SetCollector(&movimenti::CollectDocument);
    int printDialogs = 0;
    auto previousDialog = printing::setPrintDialogHandler([&](QPrinter&) {
        ++printDialogs;
        return false;
    });
    rec.messages.clear();
    view->OnEvadiOrdine();
    const int m = lastId("Movimenti", "IDMovimento");
    ASSERT_GT(m, 0);
    EXPECT_EQ(column(3), QStringList{QStringLiteral("Yes")});
    EXPECT_FALSE(enabled(ID_EVADI_ORDINE));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Unable to update the list of movements!")});
    EXPECT_NE(std::find(frame.sent.begin(), frame.sent.end(), std::pair<unsigned, LPARAM>(WM_SELECT_MOVIMENTO, m)),
              frame.sent.end());
    EXPECT_EQ(view->m_nPrintKind, 11);
    EXPECT_EQ(printDialogs, 1);
    printing::setPrintDialogHandler(previousDialog);
    saledoc::SetCollector({});
    EXPECT_EQ(scalar(QStringLiteral("SELECT Scarichi FROM Articoli WHERE IDArticolo = ?"), {a}).toDouble(), 2);
}

TEST_P(OrdiniViewTest, ThePaneShowsMissingFiguresAsZeroAndKeepsItsWidths)
{
    const int s = party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("Bolt"));
    const int o = order(false, s);
    orderRow(o, a, 2, QString(), -1);
    orderRow(o, a, 3, QStringLiteral("4"), 0.25);
    exec(QStringLiteral("UPDATE SottoOrdini SET Qt = NULL WHERE Qt = 2"));
    open();
    ASSERT_EQ(paneList()->topLevelItemCount(), 2);
    const auto texts = [&](int r) {
        QStringList t;
        for (int c = 0; c < 5; ++c)
            t << paneList()->topLevelItem(r)->text(c);
        return t;
    };
    EXPECT_EQ(texts(0), (QStringList{"Bolt", "pcs 0.00", "$ 0.00", "$ 0.00", "$ 0.00"}));
    EXPECT_EQ(texts(1), (QStringList{"Bolt", "pcs 3.00", "$ 12.00", "$ 3.00", "$ 15.00"}));

    // Widths are kept only once the pane was shown with its view; at least 20.
    paneList()->setColumnWidth(0, 5);
    pane->m_bShown = true;
    pane.reset();
    EXPECT_EQ(Profile::getInt(keys::List, keys::RowOrd[0], 0), 20);
    view->m_pPaneList = nullptr;
    view->listView()->setColumnWidth(3, 7);
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColOrd[6], 0), 20);   // Processed keeps ColOrd7
}

// The connection to the server is lost while an order is open (its server
// process ended; the server answers again at once): whatever the editor runs
// next says once that what it held was lost, and the editor closes. Nothing
// of it is stored, the order is free again, and the next editor, of the same
// order or a new one, saves. Before, every later row and Save said "try
// again once the server answers", which could never succeed there.
TEST_P(OrdiniViewTest, AnEditorCutOffFromTheServerSaysSoOnceClosesAndTheNextOneSaves)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no connection to lose";
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    const int stored = order(false, s);
    orderRow(stored, bolt, 2);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    const auto choose = [](COrdiniDialog* d, const char* product) {
        const int i = d->combo(1018)->findText(QString::fromUtf8(product));
        d->combo(1018)->setCurrentIndex(i);
        emit d->combo(1018)->activated(i);
    };
    const auto insert = [&](COrdiniDialog* d, const char* product, const char* qt) {
        choose(d, product);
        d->edit(1020)->setText(QString::fromUtf8(qt));
        d->OnInsertRow();
    };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const QString cs = m_db->connectionString();
    // The items' and the registry's own dialogs, which store on the editor's session.
    recorddialogs::SetItemOpeners({&articoli::NewItemFromDialog, &articoli::EditItemFromDialog});
    recorddialogs::SetPartyOpeners({&clifor::NewPartyFromDialog, &clifor::EditPartyFromDialog});
    const std::shared_ptr<void> unset(nullptr, [](void*) {
        recorddialogs::SetItemOpeners({});
        recorddialogs::SetPartyOpeners({});
    });
    const auto cut = [this] { EXPECT_TRUE(testpg::CutConnection(m_session)); };
    struct Case {
        const char* name;
        bool storedOrder;   // else a new one, with a row written before the cut
        std::function<void(COrdiniDialog*)> run;
        bool cutFirst = true;   // else the case cuts the connection itself
    };
    const Case cases[] = {
        {"insert a row", false, [&](COrdiniDialog* d) { insert(d, "Bolt", "2"); }},
        {"save a row", true,
         [](COrdiniDialog* d) {
             d->edit(1020)->setText(QStringLiteral("5"));
             d->OnSaveRow();
         }},
        {"delete a row", false, [](COrdiniDialog* d) { d->OnDeleteRow(); }},
        {"choose a product", false, [&](COrdiniDialog* d) { choose(d, "Bolt"); }},
        {"list the products under stock", false, [](COrdiniDialog* d) { d->OnSottoScorta(); }},
        {"store the product from the editor", true, [](COrdiniDialog* d) { d->OnEditArticolo(); }},
        {"store a new product from the editor", false,
         [](COrdiniDialog* d) {
             auto item = WhenModal<CArticoloDialog>([](CArticoloDialog* a) {
                 a->edit(1000)->setText(QStringLiteral("WASH"));
                 a->edit(1001)->setText(QStringLiteral("Washer"));
                 a->okButton()->click();
             });
             d->OnNewArticolo();
         }},
        {"store the product, the server gone while its dialog is open", true,
         [&](COrdiniDialog* d) {
             choose(d, "Bolt");
             auto item = WhenModal<CArticoloDialog>([&](CArticoloDialog* a) {
                 cut();
                 a->edit(1000)->setText(QStringLiteral("BOLT"));
                 a->edit(1001)->setText(QStringLiteral("Big bolt"));
                 a->okButton()->click();
                 // Its store failed: closed without a word, the editor tells.
                 EXPECT_FALSE(a->isVisible());
                 if (a->isVisible())
                     a->reject();
             });
             d->OnEditArticolo();
         },
         false},
        {"store a new supplier from the product's dialog", true,
         [&](COrdiniDialog* d) {
             choose(d, "Bolt");
             auto item = WhenModal<CArticoloDialog>([&](CArticoloDialog* a) {
                 cut();
                 auto supplier = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* p) {
                     p->edit(116)->setText(QStringLiteral("Bolts Ltd"));
                     p->okButton()->click();
                 });
                 a->OnInsertFornitore();
                 // Closed with it: the editor tells.
                 EXPECT_FALSE(a->isVisible());
                 if (a->isVisible())
                     a->reject();
             });
             d->OnEditArticolo();
         },
         false},
        // Two dialogs deep: the units of measure from the product's dialog.
        {"insert a unit from the product's dialog, the server gone while it is open", true,
         [&](COrdiniDialog* d) {
             choose(d, "Bolt");
             auto item = WhenModal<CArticoloDialog>([&](CArticoloDialog* a) {
                 auto units = WhenModal<CUniMisDialog>([&](CUniMisDialog* u) {
                     cut();
                     u->edit(1201)->setText(QStringLiteral("BOX"));
                     u->edit(1202)->setText(QStringLiteral("Box"));
                     u->OnInsert();
                     EXPECT_FALSE(u->isVisible());
                     if (u->isVisible())
                         u->reject();
                 });
                 a->OnUniMis();
                 EXPECT_FALSE(a->isVisible());
                 if (a->isVisible())
                     a->reject();
             });
             d->OnEditArticolo();
         },
         false},
        {"open the units from the product's dialog, the server gone", true,
         [&](COrdiniDialog* d) {
             choose(d, "Bolt");
             auto item = WhenModal<CArticoloDialog>([&](CArticoloDialog* a) {
                 cut();
                 // Its list cannot be read: it closes of itself, as does the product's dialog.
                 auto units = WhenModal<CUniMisDialog>([](CUniMisDialog* u) { u->reject(); });
                 a->OnUniMis();
                 EXPECT_FALSE(a->isVisible());
                 if (a->isVisible())
                     a->reject();
             });
             d->OnEditArticolo();
         },
         false},
        {"change the currency", false,
         [](COrdiniDialog* d) {
             auto rate = WhenModal<CValutaDialog>([](CValutaDialog* v) {
                 v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("2"));
                 v->accept();
             });
             d->OnValuta();
         }},
        {"save a new order", false, [](COrdiniDialog* d) { d->okButton()->click(); }},
        {"save a stored order", true, [](COrdiniDialog* d) { d->okButton()->click(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MessageRecorder rec;
        bool stillOpen = true;
        auto armed = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
            if (!k.storedOrder)
                insert(d, "Nut", "4");
            if (k.cutFirst)
                cut();
            k.run(d);
            stillOpen = d->isVisible();
            // The user tries once more, then saves.
            if (stillOpen) {
                insert(d, "Nut", "1");
                d->okButton()->click();
            }
            if (d->isVisible())
                d->cancelButton()->click();
        });
        if (k.storedOrder) {
            view->selectOnly(0);
            EXPECT_TRUE(view->PreTranslateKey(&enter));
        } else {
            view->OnNewOrdine();
        }
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_ORD_EDITOR_CONNECTION_LOST)});
        EXPECT_FALSE(stillOpen);
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Ordini")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE Qt = 2")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 1);
        EXPECT_EQ(view->rowCount(), 1);
    }

    // The order is free again and takes its edit; a new order saves.
    MessageRecorder rec;
    auto armed = WhenModal<COrdiniDialog>([](COrdiniDialog* d) {
        d->edit(1020)->setText(QStringLiteral("5"));
        d->OnSaveRow();
        d->okButton()->click();
    });
    view->selectOnly(0);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(count(QStringLiteral("SELECT Qt FROM SottoOrdini WHERE IDOrdine = ?"), {stored}), 5);
    armed = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        insert(d, "Nut", "4");
        d->okButton()->click();
    });
    view->OnNewOrdine();
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine <> ?"), {stored}), 1);
    EXPECT_EQ(ordinato(bolt), 5);
    EXPECT_EQ(ordinato(nut), 4);
}

// Another program holds the orders table while the user saves an order
// with two rows (a new one, or a stored one with a row added), past the wait
// or until the server stops the statement, and lets go while the user reads
// the question: Yes stores the order once with both rows, No leaves it as
// it was. Before, the editor's rows were rolled back with the transaction
// and the user was told only to try again. A SQLite file has one writer at
// a time: the editor's transaction holds it from the editor's opening, so
// another program is told busy before it opens.
TEST_P(OrdiniViewTest, ASaveAnotherProgramRefusesAsksToSaveTheOrderAgain)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "the editor's transaction holds the file's only write lock from its opening";
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    const QString cs = m_db->connectionString();
    const QString ask = QStringLiteral("so the order is not saved yet. Try again? (No discards it.)");
    const QString busy = QStringLiteral("Another user or program is writing to the database, ") + ask;
    const QString stopped =
        QStringLiteral("The database server stopped the save (canceling statement due to statement timeout), ") + ask;
    struct Case { const char* name; bool stored; const char* timeouts; bool saveAgain; QString question; };
    const Case cases[] = {
        {"new, held past the wait, saved again", false, "SET lock_timeout = '200ms'", true, busy},
        {"new, held past the wait, given up", false, "SET lock_timeout = '200ms'", false, busy},
        {"new, stopped by the server, saved again", false, "SET statement_timeout = '200ms'", true, stopped},
        {"new, stopped by the server, given up", false, "SET statement_timeout = '200ms'", false, stopped},
        {"stored, held past the wait, saved again", true, "SET lock_timeout = '200ms'", true, busy},
        {"stored, stopped by the server, given up", true, "SET statement_timeout = '200ms'", false, stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SottoOrdini"));
        exec(QStringLiteral("DELETE FROM Ordini"));
        if (c.stored)
            orderRow(order(false, s), bolt, 2);
        for (int id : {bolt, nut})
            UpdateArticoloTotals(m_session, id);
        exec(QStringLiteral("SET lock_timeout = 0"));
        exec(QString::fromLatin1(c.timeouts));
        open();
        frame.sent.clear();
        frame.refreshed.clear();
        DataSource ds;
        Session holder;
        ASSERT_TRUE(ds.openFromInitializationString(cs) && holder.open(ds));
        MessageRecorder rec;
        rec.answer(c.saveAgain ? IDYES : IDNO);
        rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
        std::vector<std::pair<const char*, const char*>> typed{{"Nut", "3"}};
        if (!c.stored)
            typed.insert(typed.begin(), {"Bolt", "2"});
        auto saving = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
            for (const auto& [product, qt] : typed) {
                const int i = d->combo(1018)->findText(QString::fromLatin1(product));
                d->combo(1018)->setCurrentIndex(i);
                emit d->combo(1018)->activated(i);
                d->edit(1020)->clear();
                QTest::keyClicks(d->edit(1020), QString::fromLatin1(qt));
                d->OnInsertRow();
            }
            // What the save writes is taken while the user is still typing.
            EXPECT_TRUE(holder.startTransaction());
            EXPECT_TRUE(Command(holder).execute(QStringLiteral("LOCK TABLE ordini IN SHARE MODE")));
            d->okButton()->click();
        });
        if (c.stored) {
            view->selectOnly(0);
            view->OnOpenOrdine();
        } else {
            view->OnNewOrdine();
        }
        holder.abort();
        exec(QStringLiteral("SET statement_timeout = 0"));
        EXPECT_EQ(rec.texts(), QStringList{c.question});
        EXPECT_FALSE(m_session.isTransactionActive());
        const bool kept = c.stored || c.saveAgain;
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Ordini")), kept ? 1 : 0);
        EXPECT_EQ(view->rowCount(), kept ? 1 : 0);
        const int rows = c.saveAgain ? 2 : c.stored ? 1 : 0;
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), rows);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini r INNER JOIN Ordini o "
                                                "ON o.IDOrdine = r.IDOrdine")),
                  rows);
        EXPECT_EQ(ordinato(bolt), kept ? 2 : 0);
        EXPECT_EQ(ordinato(nut), c.saveAgain ? 3 : 0);
        EXPECT_EQ(frame.items(), c.saveAgain ? (std::vector<int>{bolt, nut}) : std::vector<int>{});
    }
}

// Another user's editor holds an order, or another program holds the orders
// table whole, while the database stops any statement after 200 ms, shorter
// than the program's brief wait for an editor's lock: opening, deleting and
// processing the order are each told that another user is working on it, no
// editor opens and nothing changes.
TEST_P(OrdiniViewTest, AnOrderAnotherEditorHoldsIsToldInUseUnderAShortStatementTimeout)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no statement timeout";
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    const int o = order(false, s);
    orderRow(o, bolt, 2);
    const QString cs = m_db->connectionString();
    movementeditor::SetNumberer(&movimenti::ProposeDraftNumber);
    movementeditor::SetWriter(&movimenti::WriteDraft);
    bool opened = false;
    movementeditor::SetOpener([&](QWidget*, const Session&, movementeditor::Draft&) {
        opened = true;
        return true;
    });
    open();
    ASSERT_EQ(view->rowCount(), 1);
    auto editor = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        opened = true;
        d->reject();
    });
    const QString inUse = LoadString(IDS_ORD_IN_USE);
    struct Holder { const char* name; std::function<void(Session&)> hold; };
    const Holder holders[] = {
        {"an editor holds the order", [o](Session& other) { EXPECT_EQ(LockForEditor(other, o), docstore::RowLock::Taken); }},
        {"the table held whole",
         [](Session& other) { EXPECT_TRUE(Command(other).execute(QStringLiteral("LOCK TABLE ordini IN EXCLUSIVE MODE"))); }},
    };
    struct Step { const char* name; std::function<void()> run; QStringList told; };
    const Step steps[] = {
        {"open", [&] { view->OnOpenOrdine(); }, {inUse}},
        {"delete", [&] { view->OnDelOrdine(); }, {LoadString(IDS_ORD_CONFIRM_DELETE), inUse}},
        {"process", [&] { view->OnEvadiOrdine(); }, {inUse}},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        OtherUser other(cs);
        holder.hold(other.session());
        exec(QStringLiteral("SET statement_timeout = '200ms'"));
        const auto resetTimeout = qScopeGuard([this] { exec(QStringLiteral("SET statement_timeout = 0")); });
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            view->selectOnly(0);
            MessageRecorder rec;
            rec.answer(IDYES);
            step.run();
            EXPECT_EQ(rec.texts(), step.told);
            EXPECT_FALSE(opened);
            EXPECT_FALSE(m_session.isTransactionActive());
            EXPECT_EQ(view->rowCount(), 1);
        }
    }
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Ordini WHERE COALESCE(Evaso, 0) = 0")), 1);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 1);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
}

// The rows of a stored order that cannot be read as its editor opens
// (another program holds them whole on the server) are told, and no editor
// opens without them; once the other lets go the order opens whole.
TEST_P(OrdiniViewTest, AnOrderWhoseRowsCannotBeReadDoesNotOpenWithoutThem)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "reading waits for no one on a file";
    const int o = order(false, party(QStringLiteral("Supplier")));
    orderRow(o, item(QStringLiteral("Bolt")), 2);
    orderRow(o, item(QStringLiteral("Nut")), 1);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    DataSource ds;
    Session holder;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
    ASSERT_TRUE(HoldServerTable(m_session, holder, "sottoordini"));
    std::vector<int> shownRows;
    auto editor = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        shownRows.push_back(d->rowList()->topLevelItemCount());
        d->reject();
    });
    MessageRecorder rec;
    rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
    view->selectOnly(0);
    view->OnOpenOrdine();
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral("Unable to read the order: the database is in use by another user or program")});
    ASSERT_TRUE(shownRows.empty());   // the editor watcher serves one opening
    EXPECT_FALSE(m_session.isTransactionActive());
    view->selectOnly(0);
    view->OnOpenOrdine();
    EXPECT_EQ(shownRows, std::vector<int>{2});
    EXPECT_EQ(rec.texts().size(), 1);
}

// A read of what the order editor shows refused as it opens (another
// program's lock past the wait, a statement the server stopped): the number
// proposal, the head, a list, the rows, the party or the product shown
// first. The user is told why, never that the order may have been deleted,
// and no editor opens, new or stored, rather than one without its number,
// its lists or its rows whose Save would store them emptied; nothing
// changes. Once the cause is gone the order opens whole.
TEST_P(OrdiniViewTest, AnEditorWhoseReadsAreRefusedSaysWhyAndDoesNotOpen)
{
    const int s = party(QStringLiteral("Supplier"), 0, QStringLiteral("SU-1"));
    party(QStringLiteral("Rossi"), 1);
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    const int o = order(false, s);
    orderRow(o, bolt, 2);
    orderRow(o, nut, 1);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    const QString busy = QStringLiteral("the database is in use by another user or program");
    const QString stopped =
        QStringLiteral("the database server stopped the read (canceling statement due to statement timeout)");
    enum Opening { NewToSupplier, NewFromCustomer, Stored };
    const struct {
        const char* name;
        Opening opening;
        const char* statement;
        DbFailure kind;
        QString told;
    } cases[] = {
        {"the number proposal", NewToSupplier, "SELECT Numero FROM Ordini", DbFailure::Busy,
         QStringLiteral("Unable to read the next order number: ") + busy},
        {"the suppliers", NewToSupplier, "SELECT IDCliFor, RagSoc FROM CliFor", DbFailure::Cancelled,
         QStringLiteral("Unable to read the lists of the new order: ") + stopped},
        {"the head", Stored, "SELECT IDOrdine, Numero, Data", DbFailure::Cancelled,
         QStringLiteral("Unable to read the order: ") + stopped},
        {"the keys of the rows", Stored, "SELECT IDSottoOrdine FROM SottoOrdini WHERE IDOrdine", DbFailure::Cancelled,
         QStringLiteral("Unable to read the order: ") + stopped},
        {"the units", Stored, "SELECT IDUM, Sigla FROM UnMis", DbFailure::Busy,
         QStringLiteral("Unable to read the order: ") + busy},
        {"the products", NewFromCustomer, "SELECT IDArticolo, Descrizione FROM Articoli", DbFailure::Busy,
         QStringLiteral("Unable to read the lists of the new order: ") + busy},
        {"the rows", Stored, "FROM SottoOrdini r LEFT JOIN", DbFailure::Cancelled,
         QStringLiteral("Unable to read the order: ") + stopped},
        {"the party", Stored, "SELECT Codice, Sconto FROM CliFor", DbFailure::Busy,
         QStringLiteral("Unable to read the order: ") + busy},
        {"the first product", NewFromCustomer, "Foto FROM Articoli WHERE IDArticolo = ?", DbFailure::Cancelled,
         QStringLiteral("Unable to read the lists of the new order: ") + stopped},
    };
    bool opened = false;
    const auto watchEditor = [&opened] {
        return WhenModal<COrdiniDialog>([&opened](COrdiniDialog* d) {
            opened = true;
            d->reject();
        });
    };
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = watchEditor();
        MessageRecorder rec;
        const QString statement = QString::fromLatin1(c.statement);
        RefuseStatementsForTest([statement](const QString& sql) { return sql.contains(statement); }, c.kind);
        switch (c.opening) {
        case NewToSupplier: view->OnNewOrdine(); break;
        case NewFromCustomer: view->OnNewCliOrd(); break;
        case Stored:
            view->selectOnly(0);
            view->OnOpenOrdine();
            break;
        }
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(rec.texts(), QStringList{c.told});
        EXPECT_FALSE(opened);
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(view->rowCount(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {o}), 2);
    }
    // Held by another program on the server: the units, as the issue met them.
    if (GetParam() == Engine::PostgreSQL) {
        SCOPED_TRACE("the units held whole");
        DataSource ds;
        Session holder;
        ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
        ASSERT_TRUE(HoldServerTable(m_session, holder, "unmis"));
        auto editor = watchEditor();
        MessageRecorder rec;
        view->selectOnly(0);
        view->OnOpenOrdine();
        holder.abort();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Unable to read the order: ") + busy});
        EXPECT_FALSE(opened);
        EXPECT_FALSE(m_session.isTransactionActive());
    }

    // Nothing refused: the order opens whole.
    MessageRecorder rec;
    int lines = 0, units = 0;
    QString code, price;
    auto whole = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        lines = d->rowList()->topLevelItemCount();
        units = d->combo(1019)->count();
        code = d->edit(1027)->text();
        price = d->edit(1021)->text();
        d->reject();
    });
    view->selectOnly(0);
    view->OnOpenOrdine();
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(lines, 2);
    EXPECT_GT(units, 0);
    EXPECT_EQ(code, QStringLiteral("SU-1"));
    EXPECT_EQ(price, QStringLiteral("$ 10.00"));
}

// The under-stock filter switched off while the product list cannot be read
// (another program's lock past the wait): told, the filtered list stays with
// its product, and the next row typed and the order's Save work, each row
// stored once. Before, the product list was emptied without a word and no
// row could be typed. Once the list reads again the filter goes off.
TEST_P(OrdiniViewTest, TheUnderStockFilterSwitchedOffUnreadIsToldAndSpoilsNothing)
{
    party(QStringLiteral("Supplier"));
    Item low;
    low.descrizione = QStringLiteral("Bolt");
    low.giacInit = 0;
    low.scortaMin = 5;
    const int bolt = item(low);
    Item plenty;
    plenty.descrizione = QStringLiteral("Nut");
    plenty.giacInit = 10;
    plenty.scortaMin = 1;
    const int nut = item(plenty);
    open();
    MessageRecorder rec;
    QStringList told;
    bool filterKept = false;
    QStringList listed;
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    auto saving = WhenModal<COrdiniDialog>([&](COrdiniDialog* d) {
        const auto insert = [d](const QString& product, const QString& qt) {
            const int i = d->combo(1018)->findText(product);
            d->combo(1018)->setCurrentIndex(i);
            emit d->combo(1018)->activated(i);
            d->edit(1020)->selectAll();
            QTest::keyClicks(d->edit(1020), qt);
            d->OnInsertRow();
        };
        insert(QStringLiteral("Bolt"), QStringLiteral("2"));
        d->commandButton(2034)->click();   // on: the bolt alone
        EXPECT_TRUE(d->underStockFilter());
        RefuseStatementsForTest(
            [](const QString& sql) { return sql.contains(QLatin1String("SELECT IDArticolo, Descrizione FROM Articoli")); },
            DbFailure::Busy);
        d->commandButton(2034)->click();   // off, refused
        RefuseStatementsForTest(nullptr);
        told = rec.texts();
        filterKept = d->underStockFilter() && d->commandButton(2034)->isChecked();
        for (int i = 0; i < d->combo(1018)->count(); ++i)
            listed << d->combo(1018)->itemText(i);
        insert(QStringLiteral("Bolt"), QStringLiteral("3"));
        d->commandButton(2034)->click();   // off
        insert(QStringLiteral("Nut"), QStringLiteral("4"));
        d->okButton()->click();
    });
    view->OnNewOrdine();
    EXPECT_EQ(told, QStringList{QStringLiteral("Unable to read the products: the database is in use by another user or program")});
    EXPECT_EQ(rec.texts(), told);
    EXPECT_TRUE(filterKept);
    EXPECT_EQ(listed, QStringList{QStringLiteral("Bolt")});
    ASSERT_EQ(view->rowCount(), 1);
    const int o = view->model()->row(0).id;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {o}), 3);
    EXPECT_EQ(ordinato(bolt), 5);
    EXPECT_EQ(ordinato(nut), 4);
}

// "Process order" opens the movement editor on the order's rows and the user
// adds one; its Save meets another program holding the journal past the
// wait, or a statement the server stops: the user is asked, with the cause,
// whether to save again, as the movements list asks, and the program lets go
// while the question is read. Yes stores the movement once with both rows
// and the order processed once; No leaves the order open with no movement
// and no row left behind. Before, the user was told once and the movement,
// its added row and every edit were gone.
TEST_P(OrdiniViewTest, AMovementMadeFromAnOrderRefusedForAPassingCauseIsAskedAgain)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "the processing's transaction holds the file's write lock: no other program writes meanwhile";
    const int s = party(QStringLiteral("Supplies Ltd"));
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    movementeditor::SetOpener(&movimenti::RunDraftEditor);
    movementeditor::SetNumberer(&movimenti::ProposeDraftNumber);
    movementeditor::SetWriter(&movimenti::WriteDraft);
    const QString ask = QStringLiteral("so the movement is not saved yet. Try again? (No discards it.)");
    const struct {
        const char* name;
        bool timeout;
        int answer;
        QString question;
    } cases[] = {
        {"held past the wait, saved again", false, IDYES,
         QStringLiteral("Another user or program is writing to the database, ") + ask},
        {"held past the wait, given up", false, IDNO,
         QStringLiteral("Another user or program is writing to the database, ") + ask},
        {"stopped by the server, saved again", true, IDYES,
         QStringLiteral("The database server stopped the save (canceling statement due to statement timeout), ") + ask},
        {"stopped by the server, given up", true, IDNO,
         QStringLiteral("The database server stopped the save (canceling statement due to statement timeout), ") + ask},
    };
    open();
    int movements = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int o = order(false, s, QStringLiteral("%1/2026").arg(movements + 10));
        orderRow(o, bolt, 2);
        view->OnUpdate();
        view->selectOnly(view->rowOfOrder(o));
        exec(QStringLiteral("SET lock_timeout = 0"));
        DataSource ds;
        Session holder;
        ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
        MessageRecorder rec;
        rec.answer(c.answer);
        rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
        auto editing = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            QComboBox* products = d->combo(1188);
            products->setCurrentIndex(products->findData(nut));
            d->OnCbnSelendokArticolo();
            d->edit(1190)->selectAll();
            QTest::keyClicks(d->edit(1190), QStringLiteral("3"));
            d->OnInsertRow();
            EXPECT_TRUE(HoldServerTable(m_session, holder, "primanota"));
            if (c.timeout) {
                exec(QStringLiteral("SET lock_timeout = '5s'"));
                exec(QStringLiteral("SET statement_timeout = '2s'"));
            }
            d->accept();
        });
        view->OnEvadiOrdine();
        editing.disarm();
        exec(QStringLiteral("SET statement_timeout = 0"));
        exec(QStringLiteral("SET lock_timeout = 0"));
        EXPECT_EQ(rec.texts(), QStringList{c.question});
        ASSERT_FALSE(rec.messages.empty());
        EXPECT_EQ(rec.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_FALSE(m_session.isTransactionActive());
        const bool saved = c.answer == IDYES;
        movements += saved ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(Evaso, 0) FROM Ordini WHERE IDOrdine = ?"), {o}), saved ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), movements);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), movements);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 2 * movements);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti s INNER JOIN Movimenti m "
                                       "ON m.IDMovimento = s.IDMovimento")),
                  2 * movements);
        if (saved)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ? AND "
                                           "IDArticolo = ? AND Qt = 3"),
                            {lastId("Movimenti", "IDMovimento"), nut}),
                      1);
        EXPECT_EQ(view->model()->row(view->rowOfOrder(o)).evaso, saved);
    }
}

VORNA_INSTANTIATE_ENGINES(OrdiniViewTest);

// The server stops at once (as a crash or a power cut stops it) and starts
// again or stays down: the program's connection, idle meanwhile, is found
// broken only by its next read, which is made once more on a new one.
class OrdiniServerRestartTest : public OnPrivateServer<OrdiniViewTest> {
protected:
    QStringList paneTexts() const
    {
        QStringList out;
        for (int i = 0; i < paneList()->topLevelItemCount(); ++i)
            out << paneList()->topLevelItem(i)->text(0);
        return out;
    }
};

TEST_P(OrdiniServerRestartTest, TheListIsReadAgainAfterARestartAndSaysSoWhileTheServerIsDown)
{
    orderRow(order(false, party(QStringLiteral("Supplier"))), item(QStringLiteral("Bolt")), 2);
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    {
        MessageRecorder rec;
        open();
        ASSERT_EQ(view->rowCount(), 1);
        EXPECT_EQ(paneTexts(), QStringList{"Bolt"});
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    }
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    {
        MessageRecorder rec;
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(view->rowCount(), 0);
        EXPECT_EQ(rec.texts(),
                  QStringList{"Unable to read the list: the connection to the database server was lost"});
    }
    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    view->OnCommand(ID_UPDATE);
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(paneTexts(), QStringList{"Bolt"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}
VORNA_INSTANTIATE_ENGINES(OrdiniServerRestartTest);
