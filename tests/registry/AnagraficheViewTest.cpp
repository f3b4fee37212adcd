#include "AnaMovBar.h"
#include "AnagraficaDialog.h"
#include "AnagraficheView.h"
#include "CommandIds.h"
#include "ModalHelper.h"
#include "PartyOpener.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "PdfText.h"
#include "PrintedPdfs.h"
#include "RegistryFixture.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "RefusalSweep.h"
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <atomic>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

class AnagraficheViewTest : public RegistryTest {
protected:
    void TearDown() override
    {
        view.reset();
        pane.reset();
        RegistryTest::TearDown();
    }
    // A view over the current rows, paired with its pane.
    CAnagraficheView* open()
    {
        pane = std::make_unique<CAnaMovBar>();
        view = std::make_unique<CAnagraficheView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(800, 400);
        view->show();
        view->OnUpdateList();
        return view.get();
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& r : view->model()->rows())
            out << r.text(0);
        return out;
    }
    void select(std::initializer_list<int> rows)
    {
        view->listView()->clearSelection();
        for (int r : rows)
            view->listView()->selectionModel()->select(view->model()->index(r, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int paneRows() const { return static_cast<QTreeWidget*>(pane->ListControl())->topLevelItemCount(); }
    std::unique_ptr<CAnaMovBar> pane;
    std::unique_ptr<CAnagraficheView> view;
};

TEST_P(AnagraficheViewTest, LoadsInNameOrderAndSortsClickedColumnsByCodeUnits)
{
    party(QStringLiteral("apple"), 1);
    party(QStringLiteral("Banana"), 0);
    party(QStringLiteral("Cherry"), 1);
    party(QStringLiteral("Worker"), 0, {}, 1);
    for (int stored : {0, 9}) {
        Profile::writeInt(keys::Settings, "FilterAna", stored);
        open();
        EXPECT_EQ(view->m_nFilter, clifor::Everybody);
        EXPECT_EQ(names(), QStringList({"apple", "Banana", "Cherry", "Worker"}));
    }
    Profile::writeInt(keys::Settings, "FilterAna", 1);
    open();
    EXPECT_EQ(names(), QStringList({"apple", "Cherry"}));
    view->OnCommand(ID_FILTER_FORNITORI);
    EXPECT_EQ(names(), QStringList({"Banana"}));
    view->OnCommand(ID_FILTER_ALL);
    EXPECT_EQ(view->model()->rowCount(), 4);

    // Sorting by a column flips on a second click; a reload brings name order back.
    view->OnColumnClick(0);
    EXPECT_EQ(view->m_nSortColumn, -1);
    EXPECT_EQ(names(), QStringList({"apple", "Worker", "Cherry", "Banana"}));
    view->OnColumnClick(2);
    EXPECT_EQ(view->m_nSortColumn, 3);
    EXPECT_TRUE(view->m_bSortAscending);
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(view->m_nSortColumn, 1);
    EXPECT_EQ(view->listView()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(view->listView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(names().front(), QStringLiteral("apple"));

    if (const QByteArray shot = qgetenv("VORNA_REGISTRY_SHOT"); !shot.isEmpty())
        view->grab().save(QString::fromLocal8Bit(shot));
    // Stripes: the sorted column is tinted differently from the others.
    EXPECT_NE(view->CellBackground(0, 0), view->CellBackground(0, 1));
    EXPECT_NE(view->CellBackground(0, 1), view->CellBackground(1, 1));

    // Widths below 20 are kept as 20; the filter is kept.
    view->listView()->setColumnWidth(3, 5);
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::List, "ColAna4", 0), 20);
    // The names' width is the room the others leave, fitted anew at each start.
    EXPECT_FALSE(Profile::contains(keys::List, "ColAna1"));
    EXPECT_EQ(Profile::getInt(keys::Settings, "FilterAna", 0), 4);
}

TEST_P(AnagraficheViewTest, ANewCustomerIsAppendedWhateverTheFilter)
{
    party(QStringLiteral("Supplier A"), 0);
    Profile::writeInt(keys::Settings, "FilterAna", 2);
    open();
    auto armed = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        EXPECT_TRUE(d->edit(1191)->isEnabled());
        QTest::keyClicks(d->edit(116), QStringLiteral("Zeta Customer"));
        QTest::keyClicks(d->edit(156), QStringLiteral("555 123"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    view->OnCommand(ID_NEW_CLIENTE);
    ASSERT_EQ(view->model()->rowCount(), 2);
    const auto& row = view->model()->row(1);
    EXPECT_EQ(row.text(0), QStringLiteral("Zeta Customer"));
    EXPECT_EQ(row.text(3), QStringLiteral("555 123"));
    EXPECT_EQ(row.image, clifor::ImageCustomer);
    EXPECT_EQ(view->selectedRows(), std::vector<int>{1});
    EXPECT_EQ(count(QStringLiteral("SELECT CliFor FROM CliFor WHERE IDCliFor = ?"), {row.id}), 1);
    view->OnUpdateList();   // the supplier filter drops it
    EXPECT_EQ(view->model()->rowCount(), 1);

    auto armed2 = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        EXPECT_FALSE(d->edit(1191)->isEnabled());
        QTest::keyClicks(d->edit(116), QStringLiteral("New Supplier"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    view->OnCommand(ID_NEW_FORNITORE);
    EXPECT_EQ(view->model()->row(1).image, clifor::ImageSupplier);
}

TEST_P(AnagraficheViewTest, OpeningAndClearingTheTelephoneEmptiesItsCell)
{
    const int id = party(QStringLiteral("Rossi"), 1, QStringLiteral("C"));
    exec(QStringLiteral("UPDATE CliFor SET Telefono = '555', Sconto = 0.123456 WHERE IDCliFor = ?"), {id});
    for (const char* c : {"C001", "C002"})
        party(QStringLiteral("x"), 0, QString::fromLatin1(c));
    open();
    select({0});
    auto armed = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        EXPECT_EQ(d->edit(158)->text(), QStringLiteral("C"));
        EXPECT_TRUE(d->edit(1191)->isEnabled());
        d->edit(156)->clear();
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    view->OnCommand(ID_OPEN_ANA);
    EXPECT_EQ(view->model()->row(0).text(3), QString());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Telefono FROM CliFor WHERE IDCliFor = ?"), {id}).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Codice FROM CliFor WHERE IDCliFor = ?"), {id}).toString(), QStringLiteral("C"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sconto FROM CliFor WHERE IDCliFor = ?"), {id}).toDouble(), 0.123456);

    // Enter opens the selected party too; nothing opens with two selected.
    select({0, 1});
    EXPECT_FALSE(view->OnCommand(ID_OPEN_ANA) && QApplication::activeModalWidget());
}

TEST_P(AnagraficheViewTest, DeleteRefusesEveryPartyWhenOneIsInUse)
{
    struct Case { const char* table; int message; };
    const Case cases[] = {
        {"Movimenti", IDS_ANA_USED_BY_MOVEMENTS},
        {"Ordini", IDS_ANA_USED_BY_ORDERS},
        {"Fatture", IDS_ANA_USED_BY_INVOICES},
        {"Articoli", IDS_ANA_USED_BY_ITEMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        exec(QStringLiteral("DELETE FROM Movimenti"));
        exec(QStringLiteral("DELETE FROM Ordini"));
        exec(QStringLiteral("DELETE FROM Fatture"));
        exec(QStringLiteral("DELETE FROM Articoli"));
        exec(QStringLiteral("DELETE FROM CliFor"));
        party(QStringLiteral("A"));
        party(QStringLiteral("B"));
        const int used = party(QStringLiteral("C"));
        const QString table = QString::fromLatin1(c.table);
        if (table == u"Movimenti")
            movement(used, 1, "2026-01-01 00:00:00");
        else if (table == u"Ordini")
            exec(QStringLiteral("INSERT INTO Ordini (IDCliFor, CliFor, Evaso) VALUES (?, 1, 0)"), {used});
        else if (table == u"Fatture")
            exec(QStringLiteral("INSERT INTO Fatture (IDCliFor, Tipo) VALUES (?, 0)"), {used});
        else
            exec(QStringLiteral("INSERT INTO Articoli (Descrizione, IDFornitore) VALUES ('x', ?)"), {used});
        open();
        select({0, 1, 2});
        MessageRecorder messages;
        view->OnCommand(ID_DEL_ANA);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, LoadString(c.message));
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 3);
        EXPECT_EQ(view->model()->rowCount(), 3);
    }
}

// Another user saves a document for one of the parties while the question
// is up: the delete checks again with the parties locked, keeps every one of
// them and names the use.
TEST_P(AnagraficheViewTest, ADocumentSavedWhileTheQuestionIsUpKeepsEveryParty)
{
    struct Case { const char* table; int message; };
    const Case cases[] = {
        {"Movimenti", IDS_ANA_USED_BY_MOVEMENTS},
        {"Ordini", IDS_ANA_USED_BY_ORDERS},
        {"Fatture", IDS_ANA_USED_BY_INVOICES},
        {"Articoli", IDS_ANA_USED_BY_ITEMS},
    };
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        for (const char* t : {"Movimenti", "Ordini", "Fatture", "Articoli", "CliFor"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        party(QStringLiteral("A"));
        const int used = party(QStringLiteral("B"));
        party(QStringLiteral("C"));
        const QString table = QString::fromLatin1(c.table);
        const QString insert = table == u"Movimenti" ? QStringLiteral("INSERT INTO Movimenti (Numero, IDCliFor, Tipo) VALUES ('1', ?, 1)")
            : table == u"Ordini"   ? QStringLiteral("INSERT INTO Ordini (IDCliFor, CliFor, Evaso) VALUES (?, 1, 0)")
            : table == u"Fatture"  ? QStringLiteral("INSERT INTO Fatture (IDCliFor, Tipo) VALUES (?, 0)")
                                   : QStringLiteral("INSERT INTO Articoli (Descrizione, IDFornitore) VALUES ('x', ?)");
        open();
        select({0, 1, 2});
        MessageRecorder messages;
        messages.answer(IDYES);
        messages.whileShown([&](const MessageRecorder::Entry& e) {
            if (e.text == LoadString(IDS_ANA_CONFIRM_DELETE))
                EXPECT_EQ(Elsewhere(cs, [&](Session& s) { return Command(s).execute(insert, {used}); }).get(), true);
        });
        view->OnCommand(ID_DEL_ANA);
        EXPECT_EQ(messages.texts(), QStringList({LoadString(IDS_ANA_CONFIRM_DELETE), LoadString(c.message)}));
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 3);
        EXPECT_EQ(view->model()->rowCount(), 3);
    }
}

TEST_P(AnagraficheViewTest, DeleteRemovesExactlyTheChosenRowsAfterYes)
{
    for (const char* n : {"A", "B", "C", "D", "E", "F"})
        party(QString::fromLatin1(n));
    open();
    select({1, 4});
    {
        MessageRecorder no;
        no.answer(IDNO);
        view->OnCommand(ID_DEL_ANA);
        EXPECT_EQ(no.texts(), QStringList{LoadString(IDS_ANA_CONFIRM_DELETE)});
        EXPECT_EQ(view->model()->rowCount(), 6);
    }
    MessageRecorder yes;
    yes.answer(IDYES);
    view->OnCommand(ID_DEL_ANA);
    EXPECT_EQ(names(), QStringList({"A", "C", "D", "F"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 4);
    EXPECT_EQ(view->selectedRows(), std::vector<int>{0});
}

// Another program holds what the save writes while the user types: Save is
// told busy once and the dialog stays on what was typed; Save again, once
// the program has let go, stores it once; Cancel stores nothing.
TEST_P(AnagraficheViewTest, ASaveAnotherProgramRefusesKeepsTheDialogToSaveAgain)
{
    const int rossi = party(QStringLiteral("Rossi"));
    struct Case { const char* name; bool edit; bool saveAgain; };
    const Case cases[] = {
        {"new customer, saved again", false, true},
        {"new customer, given up", false, false},
        {"party opened, saved again", true, true},
        {"party opened, given up", true, false},
    };
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor <> ?"), {rossi});
        exec(QStringLiteral("UPDATE CliFor SET Indirizzo = NULL WHERE IDCliFor = ?"), {rossi});
        open();
        select({0});
        HeldWrites other;
        MessageRecorder messages;
        messages.whileShown([&](const MessageRecorder::Entry&) {
            if (c.saveAgain)
                other.release();
        });
        bool stayed = false;
        auto armed = WhenModal<CAnagraficaDialog>([&](CAnagraficaDialog* d) {
            if (!c.edit)
                QTest::keyClicks(d->edit(116), QStringLiteral("Verdi"));
            QTest::keyClicks(d->edit(157), QStringLiteral("Via Roma 1"));
            EXPECT_TRUE(other.hold(m_session, cs, "clifor"));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            stayed = d->isVisible() && d->edit(157)->text() == QStringLiteral("Via Roma 1")
                     && d->edit(116)->text() == (c.edit ? QStringLiteral("Rossi") : QStringLiteral("Verdi"));
            if (stayed) {
                QPushButton* cancel = nullptr;
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Cancel"))
                        cancel = b;
                QTest::mouseClick(c.saveAgain ? d->okButton() : cancel, Qt::LeftButton);
            }
            if (d->isVisible())
                d->reject();
        });
        view->OnCommand(c.edit ? ID_OPEN_ANA : ID_NEW_CLIENTE);
        other.release();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'Verdi'")),
                  !c.edit && c.saveAgain ? 1 : 0);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE Indirizzo = 'Via Roma 1'")),
                  c.saveAgain ? 1 : 0);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), !c.edit && c.saveAgain ? 2 : 1);
        // The list shows what is stored.
        EXPECT_EQ(names(), !c.edit && c.saveAgain ? QStringList({"Rossi", "Verdi"}) : QStringList{"Rossi"});
        EXPECT_EQ(view->model()->row(c.edit ? 0 : view->model()->rowCount() - 1).text(1),
                  c.saveAgain ? QStringLiteral("Via Roma 1") : QString());
    }
}

// A party another user deleted since the list was read: opening it says so,
// no dialog opens, and its line goes.
TEST_P(AnagraficheViewTest, OpeningAPartyAnotherUserDeletedSaysSoAndDropsItsLine)
{
    const int rossi = party(QStringLiteral("Rossi"));
    party(QStringLiteral("Verdi"));
    open();
    select({0});
    ASSERT_TRUE(Elsewhere(m_db->connectionString(), [rossi](Session& s) {
                    return Command(s).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {rossi});
                }).get());
    auto armed = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        ADD_FAILURE() << "no dialog for a party that is gone";
        d->reject();
    });
    MessageRecorder messages;
    view->OnCommand(ID_OPEN_ANA);
    EXPECT_EQ(messages.texts(), QStringList{"Another user deleted this customer or supplier meanwhile."});
    EXPECT_EQ(names(), QStringList{"Verdi"});
}

// Another program holds the parties as the user saves an opened one: told
// busy once, the dialog stays. The program lets go, having deleted the
// party: the next Save says it is gone, once, and the dialog closes with
// nothing stored; the list no longer shows it. The same inside an editor's
// transaction, whose work stays whole.
TEST_P(AnagraficheViewTest, APartyDeletedWhileItsSaveWaitedIsToldGoneOnce)
{
    struct Case { const char* name; bool insideEditor; };
    std::vector<Case> cases{{"opened from the list", false}};
    if (GetParam() == Engine::PostgreSQL)   // on SQLite the editor's transaction keeps other writers out
        cases.push_back({"opened inside an editor", true});
    const QString cs = m_db->connectionString();
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM CliFor"));
        const int rossi = party(QStringLiteral("Rossi"));
        party(QStringLiteral("Verdi"));
        open();
        select({0});
        DataSource ds;
        Session other;
        ASSERT_TRUE(ds.openFromInitializationString(cs) && other.open(ds));
        MessageRecorder messages;
        messages.whileShown([&](const MessageRecorder::Entry& e) {
            if (e.text != busy)
                return;
            EXPECT_TRUE(Command(other).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {rossi}));
            EXPECT_TRUE(other.commit());
        });
        int saves = 0;
        bool closed = false;
        auto armed = WhenModal<CAnagraficaDialog>([&](CAnagraficaDialog* d) {
            QTest::keyClicks(d->edit(157), QStringLiteral("Via Roma 1"));
            // The party's row held: an editor's transaction that read it keeps
            // the table from being held whole.
            if (GetParam() == Engine::PostgreSQL) {
                exec(QStringLiteral("SET lock_timeout = '200ms'"));
                EXPECT_TRUE(other.startTransaction());
                EXPECT_TRUE(Command(other).execute(
                    QStringLiteral("SELECT IDCliFor FROM CliFor WHERE IDCliFor = ? FOR UPDATE"), {rossi}));
            } else {
                EXPECT_TRUE(Command(m_session).execute(QStringLiteral("PRAGMA busy_timeout = 300")));
                EXPECT_TRUE(other.startTransaction());
            }
            for (; saves < 4 && d->isVisible(); ++saves)
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            closed = !d->isVisible();
            if (d->isVisible())
                d->reject();
        });
        if (c.insideEditor) {
            ASSERT_TRUE(m_session.startTransaction());
            unit(QStringLiteral("ED"));   // what the editor wrote before
            EXPECT_FALSE(clifor::EditPartyFromDialog(view.get(), m_session, rossi));
            ASSERT_TRUE(m_session.commit());
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'ED'")), 1);
        } else {
            view->OnCommand(ID_OPEN_ANA);
            EXPECT_EQ(names(), QStringList{"Verdi"});
        }
        other.abort();
        EXPECT_TRUE(closed);
        EXPECT_EQ(saves, 2);
        EXPECT_EQ(messages.texts(), QStringList({busy, LoadString(IDS_ANA_GONE)}));
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE Indirizzo = 'Via Roma 1'")), 0);
    }
}

// Another program holds the parties for the whole command: the delete of
// thirty waits once (each statement that can meet the lock waits for it),
// deletes none and says the database is busy. On the server a check that
// cannot read says so too, not that the parties cannot be deleted.
TEST_P(AnagraficheViewTest, DeletingManyPartiesAnotherProgramHoldsWaitsOnceAndDeletesNone)
{
    for (int i = 0; i < 30; ++i)
        party(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
    struct Case { const char* table; bool asked; };
    std::vector<Case> cases{{"clifor", true}};
    if (GetParam() == Engine::PostgreSQL)
        cases.push_back({"movimenti", false});   // a file's lock never stops a read
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        open();
        view->listView()->selectAll();
        ASSERT_EQ(view->selectedRows().size(), 30u);
        HeldWrites other;
        ASSERT_TRUE(other.hold(m_session, cs, c.table));
        std::atomic<int> waits = 0;
        const bool sqlite = GetParam() == Engine::SQLite;
        // The statements that meet the lock: the parties' own (their lock on
        // the server, the delete) and, on SQLite, the transaction's start.
        ObserveStatements([&](const QString& sql, const QVariantList&) {
            if (sql.startsWith(QStringLiteral("DELETE")) || sql.endsWith(QStringLiteral("FOR UPDATE"))
                || (sqlite && sql == QStringLiteral("BEGIN")))
                ++waits;
        });
        auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
        MessageRecorder messages;
        messages.answer(IDYES);
        view->OnCommand(ID_DEL_ANA);
        ObserveStatements(nullptr);
        other.release();
        if (c.asked) {
            EXPECT_EQ(waits, 1);
            EXPECT_EQ(messages.texts(), QStringList({LoadString(IDS_ANA_CONFIRM_DELETE), LoadString(IDS_DATABASE_BUSY)}));
        } else {
            EXPECT_EQ(waits, 0);
            EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
        }
        EXPECT_EQ(view->model()->rowCount(), 30);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 30);
    }
    // Once the program is done, the same command deletes them all.
    MessageRecorder messages;
    messages.answer(IDYES);
    view->listView()->selectAll();
    view->OnCommand(ID_DEL_ANA);
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_ANA_CONFIRM_DELETE)});
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 0);
}

TEST_P(AnagraficheViewTest, FindLooksBelowTheSelectionUnlessToldToStartAtTheTop)
{
    party(QStringLiteral("Alpha rossi"));
    party(QStringLiteral("Beta"));
    const int c = party(QStringLiteral("Gamma"));
    exec(QStringLiteral("UPDATE CliFor SET CodFisc = 'GMMXYZ' WHERE IDCliFor = ?"), {c});
    open();
    select({1});
    const auto find = [&](const QString& first, const QString& second, bool fromTop) {
        auto armed = WhenModal<CTrovaDialog>([=](CTrovaDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(first);
            d->findChild<QLineEdit*>(QStringLiteral("SecondText"))->setText(second);
            d->findChild<QCheckBox*>(QStringLiteral("FromFirstRow"))->setChecked(fromTop);
            d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        MessageRecorder messages;
        view->OnCommand(ID_FIND);
        return messages.texts();
    };
    EXPECT_EQ(find(QStringLiteral("ROSSI"), {}, false), QStringList{LoadString(IDS_ANA_NOT_FOUND)});
    EXPECT_EQ(view->selectedRows(), std::vector<int>{1});
    EXPECT_TRUE(find(QStringLiteral("ROSSI"), {}, true).isEmpty());
    EXPECT_EQ(view->selectedRows(), std::vector<int>{0});
    // Not found by name: the company code is tried next.
    EXPECT_TRUE(find(QStringLiteral("nobody"), QStringLiteral("xyz"), false).isEmpty());
    EXPECT_EQ(view->selectedRows(), std::vector<int>{2});
}

TEST_P(AnagraficheViewTest, PaneFollowsTheOneSelectedParty)
{
    const int a = party(QStringLiteral("A"));
    party(QStringLiteral("B"));
    movement(a, 0, "2026-01-01 00:00:00", QStringLiteral("1/2026"));
    movement(a, 3, "2026-02-01 00:00:00", QStringLiteral("2/2026"));
    open();
    // The reload selected row 0, which filled the pane.
    ASSERT_EQ(paneRows(), 2);
    auto* list = static_cast<QTreeWidget*>(pane->ListControl());
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("2/2026"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Unload"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Type of stock movement"));
    select({0, 1});
    EXPECT_EQ(paneRows(), 0);
    select({1});
    EXPECT_EQ(paneRows(), 0);
    select({0});
    EXPECT_EQ(paneRows(), 2);
}

TEST_P(AnagraficheViewTest, ARefreshOfOnePartyReadsOnlyThatParty)
{
    const int a = party(QStringLiteral("A"));
    const int b = party(QStringLiteral("B"));
    Profile::writeInt(keys::Settings, "FilterAna", clifor::Customers);
    open();
    const int reloads = view->reloadCount();
    select({0});
    ASSERT_EQ(paneRows(), 0);
    // A movement of the selected party saved elsewhere, its name changed meanwhile.
    movement(a, 1, "2026-01-01 00:00:00");
    exec(QStringLiteral("UPDATE CliFor SET RagSoc = 'A2', Telefono = '555' WHERE IDCliFor = ?"), {a});
    exec(QStringLiteral("UPDATE CliFor SET RagSoc = 'B2' WHERE IDCliFor = ?"), {b});
    EXPECT_EQ(view->SendMessage(WM_REFRESH_VIEW, 0, a), 1);
    EXPECT_EQ(names(), QStringList({"A2", "B"}));
    EXPECT_EQ(view->model()->row(0).text(3), QStringLiteral("555"));
    EXPECT_EQ(paneRows(), 1);
    // A new party the filter shows joins the list; one it hides does not.
    const int c = party(QStringLiteral("C"));
    const int supplier = party(QStringLiteral("S"), 0);
    view->SendMessage(WM_REFRESH_VIEW, 0, c);
    view->SendMessage(WM_REFRESH_VIEW, 0, supplier);
    EXPECT_EQ(names(), QStringList({"A2", "B", "C"}));
    EXPECT_EQ(view->reloadCount(), reloads);
    view->SendMessage(WM_REFRESH_VIEW, 0, 0);
    EXPECT_EQ(view->reloadCount(), reloads + 1);
}

TEST_P(AnagraficheViewTest, CommandsFollowTheSelection)
{
    party(QStringLiteral("A"));
    party(QStringLiteral("B"));
    open();
    const auto enabled = [&](int id) {
        CCmdUI cmd;
        cmd.id = id;
        view->OnUpdateCommand(cmd);
        return cmd.handled && cmd.enabled;
    };
    select({0, 1});
    EXPECT_FALSE(enabled(ID_OPEN_ANA));
    EXPECT_TRUE(enabled(ID_DEL_ANA));
    EXPECT_TRUE(enabled(ID_PRINT_LISTANA));
    select({});
    EXPECT_FALSE(enabled(ID_DEL_ANA));
    EXPECT_FALSE(enabled(ID_PREVIEW_LISTANA));
    EXPECT_TRUE(enabled(ID_PRINT_RAPPANA));
    CCmdUI filter;
    filter.id = ID_FILTER_ALL;
    view->OnUpdateCommand(filter);
    EXPECT_TRUE(filter.checked);
}

namespace {
// The registry list's own read.
bool isListRead(const QString& sql)
{
    return sql.contains(QStringLiteral("FROM CliFor WHERE IDCliFor > ?"));
}
// How a refusal is told in a line that stands for what could not be read.
QString unreadCause(DbFailure kind)
{
    return kind == DbFailure::Busy
        ? QStringLiteral("the database is in use by another user or program")
        : QStringLiteral("the database server stopped the read (canceling statement due to statement timeout)");
}
}

// The list's read refused (busy, or stopped by the server), by a reload or
// a filter: told with why, the list holds none of the rows, and Find and
// the printouts say that the list could not be read, never "not found" or
// "nothing to print". Read again once it can be, everything is back.
TEST_P(AnagraficheViewTest, AListThatCannotBeReadIsNeverTakenForAnEmptyOne)
{
    party(QStringLiteral("Rossi"));
    party(QStringLiteral("Verdi"));
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        for (const int command : {ID_UPDATE, ID_FILTER_CLIENTI}) {
            SCOPED_TRACE(testing::Message() << (kind == DbFailure::Busy ? "busy " : "stopped ") << command);
            open();
            ASSERT_EQ(view->rowCount(), 2);
            const QString unread = QStringLiteral("Unable to read the list: ") + unreadCause(kind);
            RefuseStatementsForTest(isListRead, kind);
            auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            {
                MessageRecorder messages;
                view->OnCommand(command);
                EXPECT_EQ(messages.texts(), QStringList{unread});
                EXPECT_EQ(view->rowCount(), 0);
            }
            RefuseStatementsForTest(nullptr);
            // Nothing of it is read again by these: what they would act on is unknown.
            auto noFind = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
                ADD_FAILURE() << "no search in a list that could not be read";
                d->reject();
            });
            auto noChoice = WhenModal<QDialog>([](QDialog* d) {
                ADD_FAILURE() << "no print choices for a list that could not be read";
                d->reject();
            });
            for (const int unreadCommand : {ID_FIND, ID_PREVIEW_LISTANA, ID_PRINT_RAPPANA, ID_FILE_PRINT}) {
                MessageRecorder messages;
                view->OnCommand(unreadCommand);
                EXPECT_EQ(messages.texts(), QStringList{unread}) << unreadCommand;
            }
            MessageRecorder messages;
            view->OnCommand(ID_FILTER_ALL);
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(names(), QStringList({"Rossi", "Verdi"}));
        }
    }
}

// A party's row read again after a movement of it was saved elsewhere: when
// that read is refused, the list is read whole again rather than left on
// what the party was; refused too, the list says so and keeps no row.
TEST_P(AnagraficheViewTest, ARefreshOfOnePartyThatCannotBeReadReadsTheListAgain)
{
    const int a = party(QStringLiteral("A"));
    party(QStringLiteral("B"));
    open();
    exec(QStringLiteral("UPDATE CliFor SET RagSoc = 'A2' WHERE IDCliFor = ?"), {a});
    const auto partyRead = [](const QString& sql) { return sql.contains(QStringLiteral("FROM CliFor WHERE IDCliFor = ?")); };
    RefuseStatementsForTest(partyRead, DbFailure::Busy);
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    const int reloads = view->reloadCount();
    {
        MessageRecorder messages;
        view->SendMessage(WM_REFRESH_VIEW, 0, a);
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_EQ(names(), QStringList({"A2", "B"}));
        EXPECT_EQ(view->reloadCount(), reloads + 1);
    }
    exec(QStringLiteral("UPDATE CliFor SET RagSoc = 'A3' WHERE IDCliFor = ?"), {a});
    RefuseStatementsForTest([&](const QString& sql) { return partyRead(sql) || isListRead(sql); },
                            DbFailure::Cancelled);
    MessageRecorder messages;
    view->SendMessage(WM_REFRESH_VIEW, 0, a);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to read the list: ") + unreadCause(DbFailure::Cancelled)});
    EXPECT_EQ(view->rowCount(), 0);
}

// The selected party's movements refused: the pane says so with why, in
// place of the rows, never an empty pane.
TEST_P(AnagraficheViewTest, MovementsThatCannotBeReadAreSaidInThePane)
{
    const int a = party(QStringLiteral("A"));
    party(QStringLiteral("B"));
    movement(a, 0, "2026-01-01 00:00:00", QStringLiteral("1/2026"));
    open();
    select({1});
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("FROM Movimenti WHERE IDCliFor = ?")); },
                                kind);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        MessageRecorder messages;
        select({0});
        auto* list = static_cast<QTreeWidget*>(pane->ListControl());
        ASSERT_EQ(paneRows(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0),
                  QStringLiteral("Unable to read the movements of this customer or supplier: ") + unreadCause(kind));
        EXPECT_TRUE(messages.texts().isEmpty());
        RefuseStatementsForTest(nullptr);
        select({1});
    }
    select({0});
    EXPECT_EQ(static_cast<QTreeWidget*>(pane->ListControl())->topLevelItem(0)->text(0), QStringLiteral("1/2026"));
}

// The check of the parties' uses refused, before the question or with the
// delete after Yes: told with why, and no party is deleted.
TEST_P(AnagraficheViewTest, AUseCheckThatCannotBeReadIsToldAndDeletesNothing)
{
    for (const char* n : {"A", "B", "C"})
        party(QString::fromLatin1(n));
    const QString cs = m_db->connectionString();
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    const QString stopped = LoadString(IDS_ANA_DELETE_FAILED) + u'\n'
        + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    const QString question = LoadString(IDS_ANA_CONFIRM_DELETE);
    struct Case { const char* name; DbFailure kind; int nth; };
    const Case cases[] = {
        {"before the question, busy", DbFailure::Busy, 1},
        {"before the question, stopped", DbFailure::Cancelled, 1},
        {"with the delete, busy", DbFailure::Busy, 2},
        {"with the delete, stopped", DbFailure::Cancelled, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        select({0, 2});
        RefuseStatementsForTest(
            [nth = c.nth, seen = 0](const QString& sql) mutable {
                return sql.contains(QStringLiteral("UNION SELECT 3, IDFornitore FROM Articoli")) && ++seen == nth;
            },
            c.kind);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        MessageRecorder messages;
        messages.answer(IDYES);
        view->OnCommand(ID_DEL_ANA);
        const QString told = c.kind == DbFailure::Busy ? busy : stopped;
        EXPECT_EQ(messages.texts(), c.nth == 1 ? QStringList{told} : QStringList({question, told}));
        EXPECT_EQ(view->rowCount(), 3);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 3);
    }
}

VORNA_INSTANTIATE_ENGINES(AnagraficheViewTest);

// The server stops at once (as a crash or a power cut stops it) while the
// registry is open, and starts again or stays down: the program's
// connection is found broken only by its first statement after the stop.
class AnagraficheServerRestartTest : public OnPrivateServer<AnagraficheViewTest> {
protected:
    // Two parties with a movement each, listed, the first one selected.
    void parties()
    {
        movement(party(QStringLiteral("A")), 0, "2026-01-01 00:00:00", QStringLiteral("1/2026"));
        movement(party(QStringLiteral("B")), 1, "2026-02-01 00:00:00", QStringLiteral("2/2026"));
        open();
        ASSERT_EQ(names(), QStringList({"A", "B"}));
        ASSERT_EQ(paneTexts(), QStringList{"1/2026"});
    }
    void click(int row)
    {
        const QRect cell = view->listView()->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QStringList paneTexts() const
    {
        QStringList out;
        auto* list = static_cast<QTreeWidget*>(pane->ListControl());
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
};

TEST_P(AnagraficheServerRestartTest, TheFirstSelectionAfterARestartShowsThePartysMovements)
{
    parties();
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    click(1);
    EXPECT_EQ(paneTexts(), QStringList{"2/2026"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

TEST_P(AnagraficheServerRestartTest, WhileTheServerIsDownThePaneSaysItCannotReadTheMovements)
{
    parties();
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    MessageRecorder rec;
    click(1);
    EXPECT_EQ(paneTexts(), QStringList{"Unable to read the movements of this customer or supplier: the connection "
                                       "to the database server was lost"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();

    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    click(0);
    EXPECT_EQ(paneTexts(), QStringList{"1/2026"});
}
VORNA_INSTANTIATE_ENGINES(AnagraficheServerRestartTest);

// Every registry command with each of its statements refused in turn,
// busy and stopped by the server: it ends as it does without the refusal
// (same parties stored, same list and pane, same messages, same pages), or
// it tells the refusal with its cause, once (a message, or a line in place
// of what could not be read), stores or deletes nothing the user did not
// see stored, prints nothing, and never says "not found" or "nothing to
// print" where it did not before.
class RegistrySweepTest : public AnagraficheViewTest {
protected:
    struct Outcome {
        QStringList stored, shown, messages, printed;
        bool operator==(const Outcome&) const = default;
    };
    struct UserCommand {
        const char* name;
        std::function<void()> run;
    };
    // The parties: two with a movement of today, one free to delete.
    void shop()
    {
        for (const char* t : {"SottoMovimenti", "Movimenti", "Articoli", "CliFor"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const int tea = item(QStringLiteral("Tea"), QStringLiteral("T1"));
        const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:01")).toLatin1();
        rossi = party(QStringLiteral("Rossi"), 1, QStringLiteral("C001"));
        verdi = party(QStringLiteral("Verdi"), 0, QStringLiteral("C002"));
        party(QStringLiteral("Bianchi"), 1);
        movementRow(movement(rossi, 1, today.constData(), QStringLiteral("1/2026")), tea, 2);
        movementRow(movement(verdi, 0, today.constData(), QStringLiteral("2/2026")), tea, 5);
    }
    QStringList stored()
    {
        QStringList out;
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT RagSoc, Codice, Indirizzo FROM CliFor ORDER BY IDCliFor")));
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            out << QStringLiteral("%1|%2|%3").arg(c.textValue(1).value_or(QString()), c.textValue(2).value_or(QString()),
                                                  c.textValue(3).value_or(QString()));
        return out;
    }
    QStringList shown() const
    {
        QStringList out = names();
        auto* list = static_cast<QTreeWidget*>(pane->ListControl());
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << QStringLiteral("pane: ") + list->topLevelItem(i)->text(0);
        return out;
    }
    std::vector<UserCommand> commands()
    {
        // The dialogs answer as a user does; a dialog still up after Save
        // (a refusal to save again) is given up.
        const auto cancelIfUp = [](QDialog* d) {
            if (d->isVisible())
                d->reject();
        };
        return {
            {"reload", [this] { view->OnCommand(ID_UPDATE); }},
            {"filter", [this] { view->OnCommand(ID_FILTER_CLIENTI); }},
            {"select", [this] { select({2}); }},
            {"refresh one party", [this] { view->SendMessage(WM_REFRESH_VIEW, 0, rossi); }},
            {"find",
             [this] {
                 auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
                     QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("FirstText")), QStringLiteral("verdi"));
                     d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
                 });
                 view->OnCommand(ID_FIND);
             }},
            {"open and save",
             [this, cancelIfUp] {
                 select({1});
                 auto armed = WhenModal<CAnagraficaDialog>([cancelIfUp](CAnagraficaDialog* d) {
                     QTest::keyClicks(d->edit(157), QStringLiteral("Via Roma 1"));
                     QTest::mouseClick(d->okButton(), Qt::LeftButton);
                     cancelIfUp(d);
                 });
                 view->OnCommand(ID_OPEN_ANA);
             }},
            {"new customer", [this, cancelIfUp] { newCustomer(QStringLiteral("C003"), cancelIfUp); }},
            {"new customer, code taken", [this, cancelIfUp] { newCustomer(QStringLiteral("C001"), cancelIfUp); }},
            {"delete",
             [this] {
                 select({0});   // Bianchi, in use nowhere
                 view->OnCommand(ID_DEL_ANA);
             }},
            {"print the list",
             [this] {
                 auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
                 view->OnCommand(ID_PRINT_LISTANA);
             }},
            {"print the report",
             [this] {
                 auto armed = WhenModal<CStampaAnaDialog>([](CStampaAnaDialog* d) {
                     for (QPushButton* b : d->findChildren<QPushButton*>())
                         if (b->text() == u"Print")
                             b->click();
                 });
                 view->OnCommand(ID_PRINT_RAPPANA);
             }},
        };
    }
    void newCustomer(const QString& code, const std::function<void(QDialog*)>& cancelIfUp)
    {
        auto armed = WhenModal<CAnagraficaDialog>([&](CAnagraficaDialog* d) {
            QTest::keyClicks(d->edit(158), code);
            QTest::keyClicks(d->edit(116), QStringLiteral("Neri"));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            cancelIfUp(d);
        });
        view->OnCommand(ID_NEW_CLIENTE);
    }
    // One command on a fresh shop and list; `refuse` picks what is refused.
    Outcome run(const UserCommand& command, const std::function<bool(const QString&)>& refuse, DbFailure kind)
    {
        shop();
        Profile::writeInt(keys::Settings, "FilterAna", clifor::Everybody);
        open();
        Outcome out;
        {
            PrintedPdfs pdfs;
            MessageRecorder messages;
            messages.answer(IDYES);
            RefuseStatementsForTest(refuse, kind);
            command.run();
            RefuseStatementsForTest(nullptr);
            out.messages = messages.texts();
            for (const QString& f : pdfs.files)
                if (QFile::exists(f))
                    out.printed << PdfText(f);
        }
        out.stored = stored();
        out.shown = shown();
        return out;
    }
    int rossi = 0, verdi = 0;
};

TEST_P(RegistrySweepTest, EachRefusedStatementEndsAsWithoutItOrIsToldWithItsCause)
{
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    shop();
    const QStringList before = stored();
    for (const UserCommand& command : commands())
        SweepRefusals<Outcome>(
            command.name,
            [&](const std::function<bool(const QString&)>& refuse, DbFailure kind) { return run(command, refuse, kind); },
            [&](const Outcome& plain, const Outcome& o) {
                EXPECT_TRUE(o.stored == before || o.stored == plain.stored) << o.stored.join(u'\n').toStdString();
                EXPECT_TRUE(o.printed.isEmpty() || o.printed == plain.printed);
            });
}

VORNA_INSTANTIATE_ENGINES(RegistrySweepTest);
