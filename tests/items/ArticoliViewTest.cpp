#include "ArticoliFixture.h"
#include "ArticoliListModel.h"
#include "ArticoliExport.h"
#include "ArticoliPrint.h"
#include "FileDialog.h"
#include "ImportaDlg.h"
#include "VarArtDialog.h"
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include "ArticoliView.h"
#include "ArticoloDialog.h"
#include "DialogUtil.h"
#include "EventLoopHelpers.h"
#include "FiltroArtDialog.h"
#include "InfoListDialog.h"
#include "Messages.h"
#include "CommandIds.h"
#include "ModalHelper.h"
#include "OfferteDialog.h"
#include "MovArtBar.h"
#include "MovArtLoader.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "VarOtherDialog.h"
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <map>

class ArticoliViewTest : public ArticoliTest {
protected:
    void TearDown() override
    {
        view.reset();
        pane.reset();
        ArticoliTest::TearDown();
    }
    CArticoliView* open()
    {
        show();
        view->OnUpdateList();
        settle();
        return view.get();
    }
    // A new view shown, its first load as it happens.
    void show()
    {
        view.reset();
        pane = std::make_unique<CMovArtBar>();
        view = std::make_unique<CArticoliView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(900, 400);
        view->show();
    }
    // Lets the pane's read finish and reach the pane.
    void settle()
    {
        ProcessEventsUntil([&] { return !view->loader()->pending(); });
        QCoreApplication::processEvents();
    }
    QStringList codes() const
    {
        QStringList out;
        for (int i = 0; i < view->model()->rowCount(); ++i)
            out << view->model()->code(i);
        return out;
    }
    QTreeWidget* paneList() const { return pane->list(); }
    // The movement numbers the pane shows.
    QStringList paneNumbers() const { return TopLevelTexts(paneList()); }
    int selectedId() const
    {
        const auto rows = view->selectedRows();
        return rows.size() == 1 ? view->GetArticoloID(rows.front()) : -1;
    }
    QString cell(int row, int column) const
    {
        return view->model()->data(view->model()->index(row, column), Qt::DisplayRole).toString();
    }
    std::unique_ptr<CMovArtBar> pane;
    std::unique_ptr<CArticoliView> view;
};

TEST_P(ArticoliViewTest, ShowsTheStoredFiguresWithUnitPictureAndCategory)
{
    const int kg = unit(QStringLiteral("kg"));
    const int fruit = category(QStringLiteral("Fruit"));
    const int apple = item({.code = QStringLiteral("A1"), .description = QStringLiteral("Apple"), .category = fruit, .unit = kg});
    const int serial = item({.code = QStringLiteral("P1"), .description = QStringLiteral("Phone"), .imei = true});
    exec(QStringLiteral("UPDATE Articoli SET ScortaMin = 10 WHERE IDArticolo = ?"), {apple});
    movement(apple, 0, 1234.5, "2026-01-01 00:00:00");
    movement(apple, 1, 4.5, "2026-01-02 00:00:00");
    order(serial, 0, 2);
    open();
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Warning);

    // Items whose figures were never stored get them at the load.
    ASSERT_EQ(codes(), QStringList({"A1", "P1"}));
    EXPECT_EQ(cell(0, 2), QStringLiteral("Fruit"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("kg 1,234.50"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("kg 4.50"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("kg 0.00"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("kg 1,230.00"));
    EXPECT_EQ(cell(0, 7), QString());
    EXPECT_EQ(cell(1, 2), QStringLiteral("Standard"));
    EXPECT_EQ(cell(1, 8), QStringLiteral("2.00"));
    EXPECT_EQ(view->model()->data(view->model()->index(0, 0), Qt::UserRole).toInt(), apple);
    // A serial-coded item with an open order shows the clock.
    EXPECT_EQ(artlist::ImageOf(view->model()->row(1)), 2);

    // Drawing the list never writes: a movement entered elsewhere shows after a reload only.
    movement(apple, 0, 100, "2026-01-03 00:00:00");
    exec(QStringLiteral("UPDATE Articoli SET UnMis = NULL WHERE IDArticolo = ?"), {apple});
    view->grab();
    EXPECT_TRUE(column(apple, "UnMis").isNull());
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(cell(0, 6), QStringLiteral("kg 1,330.00"));

    if (const QByteArray shot = qgetenv("VORNA_ITEMS_SHOT"); !shot.isEmpty())
        view->grab().save(QString::fromLocal8Bit(shot));
    EXPECT_NE(view->CellBackground(0, 1), view->CellBackground(0, 2));   // the sorted column is tinted
    EXPECT_NE(view->CellBackground(0, 2), view->CellBackground(1, 2));   // stripes
}

TEST_P(ArticoliViewTest, SortSettingsColumnClicksAndTheSecondKey)
{
    struct Seed { const char* code; const char* description; double stock; };
    for (const Seed& s : {Seed{"C", "beta", 1}, Seed{"A", "Alpha", 5}, Seed{"B", "alpha", 1}, Seed{"D", "gamma", 5}}) {
        const int id = item(QString::fromLatin1(s.code), QString::fromLatin1(s.description));
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pz', Giacenza = ? WHERE IDArticolo = ?"), {s.stock, id});
    }
    // A stored sort of 0 is the description; a stored descending direction shows the down arrow.
    Profile::writeInt(keys::Settings, "LastArtSort", 0);
    Profile::writeInt(keys::Settings, "LastArtAsc", 1);
    open();
    EXPECT_EQ(view->m_nSort, 2);
    EXPECT_FALSE(view->m_bAsc);
    EXPECT_EQ(view->listView()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view->listView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);   // drawn as a down arrow
    EXPECT_EQ(codes(), QStringList({"D", "C", "A", "B"}));   // "Alpha" and "alpha" tie: by key

    view->OnColumnClick(6);   // Stock
    EXPECT_EQ(view->m_nSort, 7);
    EXPECT_TRUE(view->m_bAsc);
    EXPECT_EQ(codes(), QStringList({"C", "B", "D", "A"}));   // then by description descending
    view->OnColumnClick(0);   // Code, then Stock
    EXPECT_EQ(codes(), QStringList({"A", "B", "C", "D"}));
    view->OnColumnClick(2);   // Category: all Standard, so by Code
    EXPECT_EQ(codes(), QStringList({"A", "B", "C", "D"}));
    view->OnColumnClick(2);
    EXPECT_EQ(view->m_nSort, -3);
    EXPECT_FALSE(view->m_bAsc);
    EXPECT_EQ(Profile::getString(keys::Settings, "Sort2DataAct"), QStringLiteral("IDCategoria DESC"));
    EXPECT_EQ(Profile::getString(keys::Settings, "Sort2DataArt"), QStringLiteral("Matricola"));
    view->OnColumnClick(6);
    view->OnColumnClick(6);   // Stock descending, then Category descending, then key
    EXPECT_EQ(codes(), QStringList({"A", "D", "C", "B"}));

    // Kept at the end of the run: widths (never under 20), sort and the selected item.
    view->selectOnly(2);
    view->listView()->setColumnWidth(4, 5);
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::List, "ColArt4", 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, "ColArt8", 0), 100);
    EXPECT_EQ(Profile::getInt(keys::Settings, "LastArtSort", 0), -7);
    EXPECT_EQ(Profile::getInt(keys::Settings, "LastArtAsc", 0), 1);
    const int selected = Profile::getInt(keys::Settings, "LastProduct", 0);
    open();
    EXPECT_EQ(selectedId(), selected);
    EXPECT_EQ(App().m_nCurArticolo, selected);
}

// At start-up the list is read ahead on a connection of its own and sorted
// there; the view, shown before the rows are read, fills when they are, in
// the saved order with the saved item selected, and sorts and finds as
// always. Shown after the read ended, it fills as it shows.
TEST_P(ArticoliViewTest, TheListReadAheadFillsTheViewOnceReadInItsOrderWithItsItem)
{
    int b = 0;
    for (const char* code : {"C", "A", "D", "B"}) {
        const int id = item(QString::fromLatin1(code));
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pz' WHERE IDArticolo = ?"), {id});
        if (code[0] == 'B')
            b = id;
    }
    Profile::writeInt(keys::Settings, "LastArtSort", 1);   // by code, downwards
    Profile::writeInt(keys::Settings, "LastArtAsc", 1);
    Profile::writeInt(keys::Settings, "LastProduct", b);
    CArticoliView::StartReadAhead();
    show();
    ProcessEventsUntil([&] { return view->rowCount() == 4; });
    EXPECT_FALSE(view->fillPending());
    EXPECT_EQ(codes(), QStringList({"D", "C", "B", "A"}));
    EXPECT_EQ(selectedId(), b);
    EXPECT_EQ(App().m_nCurArticolo, b);
    settle();
    view->OnColumnClick(1);   // by description
    EXPECT_EQ(codes(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(view->FindArticoloIndex(b), 1);
    EXPECT_EQ(selectedId(), b);

    // Read in the order the view was left in when the read began: the
    // view, closed meanwhile in another, sorts it again.
    CArticoliView::StartReadAhead();
    ProcessEventsUntil([&] { return !artlist::ListReadAheadPending(m_session, {}); });
    show();
    EXPECT_EQ(codes(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(selectedId(), b);
    settle();
}

// While the server keeps the items from the reading connection, the view
// shows empty and answers; closed then, it keeps the item it was to select.
TEST_P(ArticoliViewTest, AViewShownWhileTheListIsReadAnswersAndClosedKeepsItsItem)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "SQLite lets every reader read";
    int b = 0;
    for (const char* code : {"A", "B"}) {
        const int id = item(QString::fromLatin1(code));
        exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pz' WHERE IDArticolo = ?"), {id});
        b = id;
    }
    Profile::writeInt(keys::Settings, "LastProduct", b);
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    ASSERT_TRUE(other.startTransaction());
    ASSERT_TRUE(Command(other).execute(QStringLiteral("LOCK TABLE articoli IN ACCESS EXCLUSIVE MODE")));
    CArticoliView::StartReadAhead();
    for (int shown = 0; shown < 2; ++shown) {
        show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->fillPending());
        EXPECT_EQ(view->rowCount(), 0);
    }
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::Settings, "LastProduct", 0), b);
    show();
    other.abort();
    ProcessEventsUntil([&] { return view->rowCount() == 2; });
    EXPECT_EQ(selectedId(), b);
    view.reset();
    other.close();
    ds.close();
}

TEST_P(ArticoliViewTest, FilterAppliesIsKeptAndTheCommandClearsIt)
{
    const int red = category(QStringLiteral("Red"));
    item({.code = QStringLiteral("A1"), .description = QStringLiteral("Apple"), .category = red});
    item({.code = QStringLiteral("B1"), .description = QStringLiteral("Banana")});
    const int cherry = item({.code = QStringLiteral("C1"), .description = QStringLiteral("Cherry"), .category = red});
    open();
    view->selectOnly(1);   // Banana
    const auto filter = [&](const QString& category) {
        auto armed = WhenModal<CFiltroArtDialog>([=](CFiltroArtDialog* d) {
            d->categoryEdit()->setText(category);
            d->accept();
        });
        view->OnCommand(ID_FILTER);
    };
    filter({});   // nothing entered: nothing changes
    EXPECT_FALSE(view->m_bFilter);
    EXPECT_EQ(view->rowCount(), 3);

    filter(QStringLiteral("r*"));
    EXPECT_TRUE(view->m_bFilter);
    EXPECT_EQ(codes(), QStringList({"A1", "C1"}));
    // The selected item is hidden now: the first row is selected and its movements shown.
    EXPECT_EQ(view->selectedRows(), std::vector<int>{0});
    EXPECT_EQ(App().m_nCurArticolo, view->GetArticoloID(0));
    CCmdUI state;
    state.id = ID_FILTER;
    view->OnUpdateCommand(state);
    EXPECT_TRUE(state.checked);

    open();   // the next start filters the same way
    EXPECT_EQ(codes(), QStringList({"A1", "C1"}));
    view->selectOnly(1);
    view->OnCommand(ID_FILTER);   // an active filter is cleared without a dialog
    EXPECT_FALSE(view->m_bFilter);
    EXPECT_EQ(view->rowCount(), 3);
    EXPECT_EQ(selectedId(), cherry);
    EXPECT_TRUE(Profile::getString(keys::Settings, "ArtFilter").isEmpty());
}

// Renaming a category reloads the list, which shows category names; renaming
// a department does not.
TEST_P(ArticoliViewTest, RenamingACategoryShowsTheNewName)
{
    const int red = category(QStringLiteral("Red"));
    exec(QStringLiteral("INSERT INTO Reparti (Reparto) VALUES ('Front')"));
    item({.code = QStringLiteral("A1"), .description = QStringLiteral("Apple"), .category = red});
    open();
    const auto rename = [&](int field, const QString& name) {
        auto armed = WhenModal<CVarOtherDialog>([=](CVarOtherDialog* d) {
            d->fieldCombo()->setCurrentIndex(field);
            d->OnField();
            d->newValueEdit()->setText(name);
            d->accept();
        });
        MessageRecorder messages;
        messages.answer(IDYES);
        view->OnCommand(ID_BUTTON_VARCATREP);
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Edit data carried out with success!"));
    };
    int reloads = view->reloadCount();
    rename(1, QStringLiteral("Back"));
    EXPECT_EQ(view->reloadCount(), reloads);
    rename(0, QStringLiteral("Crimson"));
    EXPECT_EQ(view->reloadCount(), reloads + 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Crimson"));
}

TEST_P(ArticoliViewTest, PaneShowsTheSelectedItemsMovementsAndTheLastOfQuickMoves)
{
    const int pcs = unit(QStringLiteral("pcs"));
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(item({.code = QStringLiteral("I%1").arg(i), .description = QStringLiteral("Item %1").arg(i), .unit = pcs}));
        movement(ids.back(), i % 4, i + 1, "2026-02-01 00:00:00", QStringLiteral("%1/2026").arg(i), QStringLiteral("P%1").arg(i));
    }
    movement(ids[9], 0, 7, "2026-03-01 00:00:00", QStringLiteral("new/2026"));
    open();
    EXPECT_EQ(paneNumbers(), QStringList({"0/2026"}));
    EXPECT_EQ(paneList()->topLevelItem(0)->text(2), QStringLiteral("Load of pcs 1.00"));
    EXPECT_EQ(paneList()->topLevelItem(0)->text(3), QStringLiteral("P0"));

    // Ten selections with no time to breathe: only the last one reaches the pane.
    int fills = 0;
    QObject::connect(view->loader(), &CMovArtLoader::loaded, [&](int id, const Fetched<artlist::ItemMovements>&) {
        ++fills;
        EXPECT_EQ(id, App().m_nCurArticolo);
    });
    for (int r = 0; r < 10; ++r)
        view->selectOnly(r);
    EXPECT_TRUE(paneList()->topLevelItemCount() == 0);   // never the previous item's rows
    settle();
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(App().m_nCurArticolo, ids[9]);
    EXPECT_EQ(paneNumbers(), QStringList({"new/2026", "9/2026"}));
    EXPECT_EQ(paneList()->topLevelItem(1)->text(2), QStringLiteral("Unload of pcs 10.00"));
    EXPECT_EQ(paneList()->topLevelItem(0)->text(3), QString());   // no party: empty, not the old text

    view->selectOnly(3);
    settle();
    EXPECT_EQ(paneList()->topLevelItem(0)->text(2), QStringLiteral("Unload of pcs 4.00"));   // a receipt sale
    view->selectOnly(2);
    settle();
    EXPECT_EQ(paneList()->topLevelItem(0)->text(2), QStringLiteral("Return of pcs 3.00"));

    // Several rows selected: the pane empties.
    view->listView()->selectionModel()->select(view->model()->index(5, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle();
    EXPECT_EQ(paneList()->topLevelItemCount(), 0);
}

TEST_P(ArticoliViewTest, BarcodeSelectsAListedItemAndShowsAnUnlistedItemsMovements)
{
    const int a = item({.code = QStringLiteral("A"), .description = QStringLiteral("Apple"), .barcode = QStringLiteral("8000000000017")});
    const int b = item({.code = QStringLiteral("B"), .description = QStringLiteral("Banana"), .barcode = QStringLiteral("8000000000024")});
    movement(b, 0, 3, "2026-01-01 00:00:00", QStringLiteral("7/2026"));
    open();
    view->selectOnly(0);
    settle();

    EXPECT_FALSE(Got(view->SelectArticoloByBarcode(QStringLiteral("404"))));
    EXPECT_FALSE(Got(view->SelectArticoloByBarcode(QString())));
    EXPECT_EQ(selectedId(), a);   // unknown codes change nothing

    EXPECT_TRUE(Got(view->SelectArticoloByBarcode(QStringLiteral("8000000000024"))));
    EXPECT_EQ(selectedId(), b);
    settle();
    EXPECT_EQ(paneNumbers(), QStringList({"7/2026"}));

    view->ApplyFilter({.matricola = QStringLiteral("A")});
    EXPECT_FALSE(Got(view->SelectArticoloByBarcode(QStringLiteral("8000000000024"))));   // filtered out
    EXPECT_TRUE(view->selectedRows().empty());
    EXPECT_EQ(App().m_nCurArticolo, b);
    settle();
    EXPECT_EQ(paneNumbers(), QStringList({"7/2026"}));
}

TEST_P(ArticoliViewTest, FindSelectsTheFirstListedMatchOrSaysItIsNotThere)
{
    item(QStringLiteral("AB2"), QStringLiteral("second"));
    const int first = item(QStringLiteral("AB1"), QStringLiteral("first"));
    open();
    const auto find = [&](const QString& code, const QString& description) {
        auto armed = WhenModal<CTrovaDialog>([=](CTrovaDialog* d) {
            const auto edits = d->findChildren<QLineEdit*>();
            ASSERT_GE(edits.size(), 3);
            edits[0]->setText(code);
            edits[1]->setText(description);
            d->accept();
        });
        view->OnCommand(ID_FIND);
    };
    view->OnColumnClick(0);   // by code: AB1 is the first row
    view->selectOnly(1);
    find(QStringLiteral("ab*"), {});
    EXPECT_EQ(selectedId(), first);
    EXPECT_EQ(App().m_nCurArticolo, first);

    MessageRecorder messages;
    view->selectOnly(1);
    find(QStringLiteral("AB%"), {});   // a trailing "%" as other programs know it
    EXPECT_EQ(selectedId(), first);
    find(QStringLiteral("zz"), {});
    find({}, {});
    EXPECT_EQ(messages.texts(), QStringList({"Stock item not found!", "Stock item not found!"}));
    EXPECT_EQ(selectedId(), first);
}

// A find, or a barcode read, whose look-up another program or the server
// refuses is no item not found: the failure is told with its cause (the
// barcode reader's caller learns it failed), and the selection stays.
TEST_P(ArticoliViewTest, AFindOrBarcodeWhoseReadIsRefusedTellsTheFailureNotNotFound)
{
    const int apple = item({.code = QStringLiteral("A"), .description = QStringLiteral("Apple"),
                            .barcode = QStringLiteral("8000000000017")});
    item(QStringLiteral("B"), QStringLiteral("Banana"));
    open();
    view->OnColumnClick(0);
    view->selectOnly(1);
    const int selected = selectedId();
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        SCOPED_TRACE(int(kind));
        RefuseStatementsForTest([](const QString& sql) { return sql.startsWith(QLatin1String("SELECT IDArticolo FROM Articoli")); },
                                kind);
        MessageRecorder messages;
        auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
            d->findChildren<QLineEdit*>().at(0)->setText(QStringLiteral("A"));
            d->accept();
        });
        view->OnCommand(ID_FIND);
        const Fetched<bool> read = view->SelectArticoloByBarcode(QStringLiteral("8000000000017"));
        RefuseStatementsForTest(nullptr);
        ASSERT_EQ(messages.messages.size(), 1u);
        const QString told = messages.messages[0].text;
        EXPECT_NE(told, LoadString(IDS_ART_NOT_FOUND));
        if (kind == DbFailure::Busy)
            EXPECT_EQ(told, LoadString(IDS_DATABASE_BUSY));
        else
            EXPECT_TRUE(told.contains(QStringLiteral("statement timeout"))) << told.toStdString();
        ASSERT_TRUE(read.failed());
        EXPECT_EQ(read.error().kind, kind);
        EXPECT_EQ(selectedId(), selected);
    }
    EXPECT_TRUE(Got(view->SelectArticoloByBarcode(QStringLiteral("8000000000017"))));
    EXPECT_EQ(selectedId(), apple);
}

// After a save whose rows the list cannot read again (the categories, the
// item's row, the rows of a saved document's items), the list never shows
// every category blank, leaves an item out or keeps figures it could not
// read: it says, as a reload that fails does, that it cannot be read, and
// holds no row until it is read whole again.
TEST_P(ArticoliViewTest, AListThatCannotBeReadAgainAfterASaveSaysSoAndKeepsNoRow)
{
    const int fruit = category(QStringLiteral("Fruit"));
    const int apple = item({.code = QStringLiteral("A"), .description = QStringLiteral("Apple"), .category = fruit});
    open();
    ASSERT_EQ(cell(0, 2), QStringLiteral("Fruit"));
    const QString rowRead = QStringLiteral("SELECT IDArticolo, Matricola, Descrizione, IDCategoria, Carichi");
    const QString categoriesRead = QStringLiteral("FROM Categorie WHERE");
    struct Case { const char* name; int command; const char* refused; DbFailure kind; };
    const Case cases[] = {
        {"new item, categories", ID_ADD_ARTICOLO, "categories", DbFailure::Busy},
        {"new item, its row", ID_ADD_ARTICOLO, "row", DbFailure::Cancelled},
        {"edited item, categories", ID_SAVE_ARTICOLO, "categories", DbFailure::Cancelled},
        {"edited item, its row", ID_SAVE_ARTICOLO, "row", DbFailure::Busy},
        {"a document's items", 0, "row", DbFailure::Busy},
    };
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->OnCommand(ID_UPDATE);
        ASSERT_GT(view->rowCount(), 0);
        view->selectOnly(view->FindArticoloIndex(apple));
        const QString refused = QLatin1String(c.refused) == u"row" ? rowRead : categoriesRead;
        const auto refuse = [&] {
            RefuseStatementsForTest([refused](const QString& sql) { return sql.contains(refused); }, c.kind);
        };
        MessageRecorder messages;
        if (c.command) {
            const QString code = QStringLiteral("N%1").arg(++made);
            auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
                if (c.command == ID_ADD_ARTICOLO) {
                    d->edit(1000)->setText(code);
                    d->edit(1001)->setText(QStringLiteral("new"));
                }
                refuse();   // after the dialog read what it shows
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            });
            view->OnCommand(c.command);
        } else {
            refuse();
            const std::vector<int> saved{apple};
            EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&saved)), 0);
        }
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(view->rowCount(), 0);
        const QString because = c.kind == DbFailure::Busy
            ? QStringLiteral("the database is in use by another user or program")
            : QStringLiteral("the database server stopped the read (canceling statement due to statement timeout)");
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to read the list: ") + because});
        EXPECT_EQ(paneList()->topLevelItemCount(), 0);
    }
    // What was saved is all there once the list is read whole again.
    view->OnCommand(ID_UPDATE);
    view->OnColumnClick(0);
    EXPECT_EQ(codes(), QStringList({"A", "N1", "N2"}));
    EXPECT_EQ(cell(0, 2), QStringLiteral("Fruit"));
}

TEST_P(ArticoliViewTest, DeleteRefusesWhenOneSelectedItemIsInUse)
{
    const int a = item(QStringLiteral("A"));
    const int used = item(QStringLiteral("B"));
    const int c = item(QStringLiteral("C"));
    movement(used, 1, 1, "2026-01-01 00:00:00");
    open();
    view->OnColumnClick(0);
    for (int r : {0, 1, 2})
        view->listView()->selectionModel()->select(view->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        MessageRecorder messages;
        view->OnCommand(ID_DELETE_ARTICOLO);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text,
                  QStringLiteral("Could not delete value or values selected for use in stock movements!"));
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 3);

    view->listView()->selectionModel()->select(view->model()->index(1, 0),
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    {
        MessageRecorder messages;
        messages.answer(IDNO);
        view->OnCommand(ID_DELETE_ARTICOLO);
        EXPECT_EQ(messages.texts(), QStringList({"Do you want to permanently delete the selected value or values?"}));
    }
    EXPECT_EQ(view->rowCount(), 3);
    {
        MessageRecorder messages;
        messages.answer(IDYES);
        view->OnCommand(ID_DELETE_ARTICOLO);
    }
    EXPECT_EQ(codes(), QStringList({"B"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo IN (?, ?)"), {a, c}), 0);
    EXPECT_EQ(selectedId(), used);
}

// The totals messages recompute every item they name, also one tracked by
// serial codes or not in the list, and show the new figures in its row.
TEST_P(ArticoliViewTest, TotalsMessagesRecomputeAndRefreshTheRow)
{
    const int serial = item({.code = QStringLiteral("S"), .description = QStringLiteral("serial"), .imei = true});
    const int hidden = item(QStringLiteral("H"));
    open();
    view->ApplyFilter({.matricola = QStringLiteral("S")});
    ASSERT_EQ(codes(), QStringList({"S"}));
    order(serial, 0, 4);
    movement(serial, 0, 2, "2026-01-01 00:00:00");
    order(hidden, 0, 6);

    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLO_ORDINATO, 0, serial), 1);
    EXPECT_DOUBLE_EQ(column(serial, "Ordinato").toDouble(), 4);
    EXPECT_EQ(cell(0, 8), QStringLiteral("4.00"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("2.00"));
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLO_ORDINATO, 0, hidden), 1);
    EXPECT_DOUBLE_EQ(column(hidden, "Ordinato").toDouble(), 6);

    movement(serial, 1, 5, "2026-01-02 00:00:00");
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLO, 0, serial), 1);
    EXPECT_EQ(cell(0, 6), QStringLiteral("-3.00"));
    EXPECT_EQ(cell(0, 7), QStringLiteral("3.00"));
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLO, 0, 0), 0);
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLO, 0, 999999), 0);

    // The items of one save in one message: recomputed, listed or not, unless
    // already stored; then only the listed rows are read again.
    movement(serial, 2, 1, "2026-01-03 00:00:00");
    movement(hidden, 0, 9, "2026-01-03 00:00:00");
    const std::vector<int> saved{hidden, serial, 999999};
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLI, 0, reinterpret_cast<LPARAM>(&saved)), 1);
    EXPECT_EQ(cell(0, 5), QStringLiteral("1.00"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("-2.00"));
    EXPECT_DOUBLE_EQ(column(hidden, "Carichi").toDouble(), 9);
    exec(QStringLiteral("UPDATE Articoli SET Giacenza = 40 WHERE IDArticolo = ?"), {serial});
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&saved)), 1);
    EXPECT_EQ(cell(0, 6), QStringLiteral("40.00"));
    EXPECT_EQ(view->rowCount(), 1);
}

// The items of a save, named in any order, listed in another: each row
// shows its own item's figures, the rows not named are left as they were.
TEST_P(ArticoliViewTest, ASavesItemsRefreshedInAnotherOrderThanListedEachShowTheirOwnFigures)
{
    std::map<QString, int> id;
    for (const char* code : {"C", "A", "E", "D", "B"})
        id[QString::fromLatin1(code)] = item(QString::fromLatin1(code));
    Profile::writeInt(keys::Settings, "LastArtSort", 1);   // by code, downwards
    Profile::writeInt(keys::Settings, "LastArtAsc", 1);
    open();
    ASSERT_EQ(codes(), QStringList({"E", "D", "C", "B", "A"}));
    double qt = 1;
    for (const char* code : {"A", "B", "C", "D"})
        movement(id[QString::fromLatin1(code)], 0, qt++, "2026-01-01 00:00:00");
    const std::vector<int> saved{id["B"], id["D"], id["A"], id["C"]};
    EXPECT_EQ(view->SendMessage(WM_UPDATE_ARTICOLI, 0, reinterpret_cast<LPARAM>(&saved)), 1);
    EXPECT_EQ(codes(), QStringList({"E", "D", "C", "B", "A"}));
    const QStringList stock{"0.00", "4.00", "3.00", "2.00", "1.00"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(cell(row, 6), stock[row]) << row;
}

TEST_P(ArticoliViewTest, AnEmptyListSelectsNothingAndEmptiesThePane)
{
    open();
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_TRUE(view->selectedRows().empty());
    EXPECT_EQ(paneList()->topLevelItemCount(), 0);
    EXPECT_FALSE(view->loader()->pending());
}

TEST_P(ArticoliViewTest, PrintsExportsImportsAndChangesItsRows)
{
    item(QStringLiteral("A1"), QStringLiteral("Anchor"));
    item(QStringLiteral("B2"), QStringLiteral("Bracket"));
    item(QStringLiteral("C3"), QStringLiteral("Clamp"));
    open();
    // The list, value, sticker and price commands need a selected row.
    const auto enabled = [&](int id) {
        CCmdUI cmd;
        cmd.id = id;
        view->OnUpdateCommand(cmd);
        return cmd.enabled;
    };
    view->listView()->clearSelection();
    EXPECT_FALSE(enabled(ID_PREVIEW_PREZZI));
    EXPECT_TRUE(enabled(ID_PRINT_STORICO));
    EXPECT_TRUE(enabled(ID_EXPORT) && enabled(ID_IMPORT) && enabled(ID_BUTTON_VARIAZIONI));
    view->selectOnly(1);
    EXPECT_TRUE(enabled(ID_PREVIEW_PREZZI));

    // The selected rows' items go to the job, and the preview shows them.
    int previews = 0;
    auto previous = printing::setPreviewHandler([&](QPrinter&, const std::function<void(QPrinter&)>&) {
        ++previews;
        return false;
    });
    auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) {
        d->findChildren<QRadioButton*>().at(1)->setChecked(true);
        d->okButton()->click();
    });
    EXPECT_TRUE(view->OnCommand(ID_PREVIEW_LISTA));
    printing::setPreviewHandler(previous);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(view->printing().m_job.items().ids(), std::vector<int>{view->GetArticoloID(1)});
    ASSERT_EQ(view->printing().m_job.listRows().size(), 1u);
    EXPECT_EQ(view->printing().m_job.listRows()[0].code, view->model()->code(1));

    // Export of all rows, then the file imported back: the list reloads with
    // the new rows. The stored unit symbol goes out, and an import needs one.
    exec(QStringLiteral("UPDATE Articoli SET UnMis = 'pcs'"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("items.csv"));
    auto previousFiles = SetFileDialogHandler([&](const FileDialogRequest&) { return csv; });
    auto armed2 = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
    {
        MessageRecorder messages;
        EXPECT_TRUE(view->OnCommand(ID_EXPORT));
        EXPECT_EQ(messages.texts().size(), 1);
    }
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 3);   // the header and the lines between the three items
    f.close();
    // Codes are unique: the stored items give theirs up before they come back.
    exec(QStringLiteral("UPDATE Articoli SET Matricola = 'old' || Matricola"));
    auto armed3 = WhenModal<CImportaDlg>([](CImportaDlg* d) {
        d->headerBox()->setChecked(true);
        d->delimiterButton(1)->setChecked(true);
        const int codes[] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 10};
        for (int k = 0; k < int(std::size(codes)); ++k)
            d->fieldCombo(k)->setCurrentIndex(codes[k]);
        d->accept();
    });
    {
        MessageRecorder messages;
        EXPECT_TRUE(view->OnCommand(ID_IMPORT));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("They have been successfully imported 3 products!")});
    }
    EXPECT_EQ(view->rowCount(), 6);
    SetFileDialogHandler(previousFiles);

    // Changes: the quick-change dialog, cancelled.
    bool asked = false;
    auto armed4 = WhenModal<CVarArtDialog>([&](CVarArtDialog* d) {
        asked = true;
        d->reject();
    });
    EXPECT_TRUE(view->OnCommand(ID_BUTTON_VARIAZIONI));
    EXPECT_TRUE(asked);
}

VORNA_INSTANTIATE_ENGINES(ArticoliViewTest);

// A new item stands last, selected, with its reorder quantity by the stock
// formula also when it has no initial stock.
TEST_P(ArticoliViewTest, AddedItemsStandLastWithTheirReorderQuantity)
{
    item(QStringLiteral("M1"), QStringLiteral("middle"));
    open();
    struct Case { const char *code, *scortaMin, *giacInit, *riordino; };
    const Case cases[] = {{"A1", "5", "", "5.00"}, {"A2", "5", "2", "3.00"}, {"A3", "", "4", ""}};
    for (const Case& c : cases) {
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            d->edit(1000)->setText(QString::fromLatin1(c.code));
            d->edit(1001)->setText(QStringLiteral("aaa first by name"));
            d->edit(1005)->setText(QString::fromLatin1(c.scortaMin));
            d->edit(1158)->setText(QString::fromLatin1(c.giacInit));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        view->OnCommand(ID_ADD_ARTICOLO);
        const int last = view->rowCount() - 1;
        EXPECT_EQ(view->model()->code(last), QLatin1String(c.code));
        EXPECT_EQ(view->selectedRows(), std::vector<int>{last});
        // The dialog proposes a unit for a new item.
        const QString unit = view->model()->texts().unit(view->model()->row(last)) + u' ';
        EXPECT_EQ(cell(last, 7), *c.riordino ? unit + QLatin1String(c.riordino) : QString()) << c.code;
        EXPECT_EQ(cell(last, 6), unit + QLatin1String(*c.giacInit ? c.giacInit : "0") + QStringLiteral(".00"));
    }
    EXPECT_DOUBLE_EQ(column(view->GetArticoloID(1), "Riordino").toDouble(), 5);
    // A field left empty is stored as nothing, so the export writes an empty field.
    EXPECT_TRUE(column(view->GetArticoloID(1), "GiacInit").isNull());
    EXPECT_TRUE(column(view->GetArticoloID(3), "ScortaMin").isNull());
    view->OnCommand(ID_UPDATE);   // the next reload puts them in place
    EXPECT_EQ(codes(), QStringList({"A1", "A2", "A3", "M1"}));
}

// An edited item may keep its own code and barcode but never take another's;
// a category it leaves without items goes.
TEST_P(ArticoliViewTest, OpenChecksCodesAgainstOtherItemsAndDropsAnEmptiedCategory)
{
    const int fruit = category(QStringLiteral("Fruit"));
    const int veg = category(QStringLiteral("Veg"));
    item({.code = QStringLiteral("A"), .description = QStringLiteral("Apple"), .barcode = QStringLiteral("111"),
          .category = fruit});
    const int b = item({.code = QStringLiteral("B"), .description = QStringLiteral("Bean"),
                        .barcode = QStringLiteral("222"), .category = veg});
    open();
    view->selectOnly(1);
    QStringList refusals;
    const BalloonHandler previous = SetBalloonHandler(
        [&](QWidget*, const QString& title, const QString&, MsgIcon) { refusals << title; });
    auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
        d->edit(1000)->setText(QStringLiteral("a"));   // another item's code, in other letters
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        d->edit(1000)->setText(QStringLiteral("B"));
        d->edit(1004)->setText(QStringLiteral("111"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->edit(1004)->setText(QStringLiteral("222"));
        d->edit(1001)->setText(QStringLiteral("Bean, green"));
        d->combo(1164)->setCurrentIndex(d->combo(1164)->findText(QStringLiteral("Fruit")));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    view->OnCommand(ID_SAVE_ARTICOLO);
    SetBalloonHandler(previous);
    EXPECT_EQ(refusals, QStringList({"Code error", "Barcode error"}));
    EXPECT_EQ(column(b, "Descrizione").toString(), QStringLiteral("Bean, green"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Bean, green"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Fruit"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE IDCategoria = ?"), {veg}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE IDCategoria = ?"), {fruit}), 1);
}

// Clearing an item's category keeps the category, even when no item uses it
// any more: only moving the item to another category drops the old one.
TEST_P(ArticoliViewTest, ClearingTheCategoryKeepsIt)
{
    const int veg = category(QStringLiteral("Veg"));
    const int bean = item({.code = QStringLiteral("B"), .description = QStringLiteral("Bean"), .category = veg});
    open();
    view->selectOnly(0);
    const auto edit = [&](const QString& categoria) {
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            d->combo(1164)->lineEdit()->setText(categoria);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        view->OnCommand(ID_SAVE_ARTICOLO);
    };
    edit({});
    EXPECT_TRUE(column(bean, "IDCategoria").isNull());
    EXPECT_EQ(cell(0, 2), QStringLiteral("Standard"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE IDCategoria = ?"), {veg}), 1);
    edit(QStringLiteral("Veg"));   // and the item can go back to it
    EXPECT_EQ(column(bean, "IDCategoria").toInt(), veg);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Veg"));
}

// A save or a delete that meets another program's write lock says so, and
// goes through once the lock is gone.
TEST_P(ArticoliViewTest, SavesAndDeletesWhileAnotherProgramHoldsTheLockSayTheDatabaseIsBusy)
{
    const int a = item(QStringLiteral("A"), QStringLiteral("Anchor"));
    open();
    view->selectOnly(0);
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    ASSERT_TRUE(other.startTransaction());
    // SQLite: a write takes the database's write lock; PostgreSQL: the table.
    ASSERT_TRUE(Command(other).execute(GetParam() == Engine::SQLite
                                           ? QStringLiteral("DELETE FROM Articoli WHERE IDArticolo < 0")
                                           : QStringLiteral("LOCK TABLE articoli IN EXCLUSIVE MODE")));
    const QString busy = QStringLiteral("The database is in use by another user or program; try again");
    const auto rename = [](CArticoloDialog* d) {
        d->edit(1001)->setText(QStringLiteral("Wall anchor"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    };
    {
        MessageRecorder messages;
        // Refused, the dialog stays open with what was typed; the user gives up.
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            rename(d);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->edit(1001)->text(), QStringLiteral("Wall anchor"));
            d->reject();
        });
        view->OnCommand(ID_SAVE_ARTICOLO);
        EXPECT_EQ(messages.texts(), QStringList{busy});
        messages.answer(IDYES);
        view->OnCommand(ID_DELETE_ARTICOLO);
        ASSERT_EQ(messages.messages.size(), 3u);
        EXPECT_EQ(messages.messages[2].text, busy);
    }
    EXPECT_EQ(column(a, "Descrizione").toString(), QStringLiteral("Anchor"));
    EXPECT_EQ(codes(), QStringList{"A"});

    other.abort();
    MessageRecorder messages;
    auto armed = WhenModal<CArticoloDialog>(rename);
    view->OnCommand(ID_SAVE_ARTICOLO);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(cell(0, 1), QStringLiteral("Wall anchor"));
}

TEST_P(ArticoliViewTest, ItemsMadeOrRenamedInThePromotionsShowInTheList)
{
    item(QStringLiteral("B1"), QStringLiteral("Bolt"));
    open();
    auto armed = WhenModal<COfferteDialog>([](COfferteDialog* d) {
        auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* i) {
            i->edit(1000)->setText(QStringLiteral("N1"));
            i->edit(1001)->setText(QStringLiteral("Nut"));
            QTest::mouseClick(i->okButton(), Qt::LeftButton);
        });
        d->commandButton(COfferteDialog::ID_NEW_ARTICOLO)->click();
        d->okButton()->click();
    });
    view->OnCommand(ID_BUTTON_OFFERTE);
    EXPECT_EQ(codes(), (QStringList{"B1", "N1"}));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Nut"));
}

// The items list with its pane and its quick-info popup, clicked as a user
// clicks them: the frame loads the popup for the clicked item.
class ArticoliClickTest : public ArticoliViewTest {
protected:
    class PopupFrame : public CMsgTarget {
    public:
        PopupFrame() { App().m_pMainWnd = this; }
        ~PopupFrame() override { App().m_pMainWnd = nullptr; }
        LRESULT SendMessage(unsigned msg, WPARAM, LPARAM lParam) override
        {
            if (msg != WM_SHOW_ARTICOLO_INFO || lParam == 0)
                return 0;
            popup.m_nMode = 1;
            popup.m_nIDArticolo = int(lParam);
            popup.LoadFromData();
            return 1;
        }
        CInfoListDialog popup;
    };
    // A click on a row's description: it selects the row and opens the popup.
    void click(int row)
    {
        const QRect cell = view->listView()->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
    }
    QString popupText(QPoint at) const
    {
        for (const CInfoListDialog::Text& t : frame.popup.texts())
            if (t.at == at)
                return t.text;
        return QStringLiteral("<none>");
    }
    QStringList popupTexts() const
    {
        QStringList out;
        for (const CInfoListDialog::Text& t : frame.popup.texts())
            out << t.text;
        return out;
    }
    // Anchor (row 0, one load) and Bolt (row 1: two movements, a ward, a
    // shelf and its rates), listed and Anchor selected.
    void stock()
    {
        exec(QStringLiteral("INSERT INTO Reparti (Reparto) VALUES ('Hardware')"));
        exec(QStringLiteral("INSERT INTO Scaffali (Scaffale) VALUES ('R1')"));
        anchor = item(QStringLiteral("A1"), QStringLiteral("Anchor"));
        bolt = item(QStringLiteral("B1"), QStringLiteral("Bolt"));
        exec(QStringLiteral("UPDATE Articoli SET IDReparto = ?, IDScaffale = ?, Iva = 0.22, Ricarico = 0.3 "
                            "WHERE IDArticolo = ?"),
             {lastId("Reparti", "IDReparto"), lastId("Scaffali", "IDScaffale"), bolt});
        exec(QStringLiteral("UPDATE Articoli SET Iva = 0.1 WHERE IDArticolo = ?"), {anchor});
        movement(anchor, 0, 4, "2026-01-05 00:00:00", QStringLiteral("9/2026"));
        movement(bolt, 0, 5, "2026-01-10 00:00:00", QStringLiteral("1/2026"));
        movement(bolt, 1, 2, "2026-02-10 00:00:00", QStringLiteral("2/2026"));
        open();
        ASSERT_EQ(codes(), QStringList({"A1", "B1"}));
        ASSERT_EQ(paneNumbers(), QStringList{"9/2026"});
    }
    // What the user sees of Bolt when it was read.
    void expectBoltShown()
    {
        EXPECT_EQ(selectedId(), bolt);
        EXPECT_EQ(paneNumbers(), QStringList({"2/2026", "1/2026"}));
        EXPECT_EQ(popupText({70, 84}), QStringLiteral("Hardware"));
        EXPECT_EQ(popupText({270, 84}), QStringLiteral("R1"));
        EXPECT_EQ(popupText({70, 108}), QStringLiteral("22.00%"));
        EXPECT_EQ(popupText({70, 120}), QStringLiteral("30.00%"));
    }
    PopupFrame frame;
    int anchor = 0, bolt = 0;
};

// Any statement that fails (here, a table that cannot be found): the pane
// and the popup say so rather than show an empty list or 0.00% for figures
// never read, and show the truth once the read works again.
TEST_P(ArticoliClickTest, AReadThatFailsIsSaidInThePaneAndThePopupWithNoFigure)
{
    stock();
    exec(QStringLiteral("ALTER TABLE SottoMovimenti RENAME TO SottoMovimentiAway"));
    MessageRecorder rec;
    click(1);
    EXPECT_EQ(selectedId(), bolt);
    EXPECT_EQ(paneNumbers(), QStringList{"Unable to read the movements of this item from the database!"});
    EXPECT_EQ(popupTexts(), QStringList{"Unable to read the information of this item from the database!"});
    EXPECT_FALSE(frame.popup.hasPhoto());
    // Passive displays: no message box on a selection.
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();

    exec(QStringLiteral("ALTER TABLE SottoMovimentiAway RENAME TO SottoMovimenti"));
    click(0);
    EXPECT_EQ(paneNumbers(), QStringList{"9/2026"});
    EXPECT_EQ(popupText({70, 108}), QStringLiteral("10.00%"));
    click(1);
    expectBoltShown();
    EXPECT_EQ(paneList()->topLevelItem(0)->text(2), QStringLiteral("Unload of 2.00"));
}
VORNA_INSTANTIATE_ENGINES(ArticoliClickTest);

// The server stops at once (as a crash or a power cut stops it) while the
// items view is open, and starts again or stays down. The pane reads on a
// connection of its own, the popup on the program's: each connection is
// found broken only by its first statement after the stop.
class ArticoliServerRestartTest : public OnPrivateServer<ArticoliClickTest> {};

TEST_P(ArticoliServerRestartTest, TheFirstSelectionAfterARestartShowsTheItemsMovementsAndInformation)
{
    stock();
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    click(1);
    expectBoltShown();
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

TEST_P(ArticoliServerRestartTest, WhileTheServerIsDownThePaneAndThePopupSaySoAndShowNoFigure)
{
    stock();
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    MessageRecorder rec;
    click(1);
    EXPECT_EQ(selectedId(), bolt);
    EXPECT_EQ(paneNumbers(),
              QStringList{"Unable to read the movements of this item: the connection to the database server was lost"});
    EXPECT_EQ(popupTexts(),
              QStringList{"Unable to read the information of this item: the connection to the database server was lost"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();

    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    click(0);
    EXPECT_EQ(paneNumbers(), QStringList{"9/2026"});
    EXPECT_EQ(popupText({70, 108}), QStringLiteral("10.00%"));
}

// The transaction went with the connection: what it wrote cannot be read on
// a new one, so the popup says it cannot read rather than read again. The
// pane reads on its own connection, outside the transaction.
TEST_P(ArticoliServerRestartTest, InsideATransactionThePopupSaysItCannotReadUntilTheTransactionEnds)
{
    stock();
    ASSERT_TRUE(m_session.startTransaction());
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    click(1);
    EXPECT_EQ(paneNumbers(), QStringList({"2/2026", "1/2026"}));
    EXPECT_EQ(popupTexts(),
              QStringList{"Unable to read the information of this item: the connection to the database server was lost"});
    EXPECT_TRUE(m_session.isTransactionActive());

    m_session.abort();
    click(0);
    click(1);
    expectBoltShown();
}
// The list's own read: its first statement after the restart meets the
// connection cut while idle and is made once more; with the server down it
// says it cannot read, never that something was not saved.
TEST_P(ArticoliServerRestartTest, TheListIsReadAgainAfterARestartAndSaysSoWhileTheServerIsDown)
{
    stock();
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    {
        MessageRecorder rec;
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(codes(), QStringList({"A1", "B1"}));
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    }
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    {
        MessageRecorder rec;
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(codes(), QStringList());
        EXPECT_EQ(rec.texts(),
                  QStringList{"Unable to read the list: the connection to the database server was lost"});
    }
    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(codes(), QStringList({"A1", "B1"}));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}
VORNA_INSTANTIATE_ENGINES(ArticoliServerRestartTest);
