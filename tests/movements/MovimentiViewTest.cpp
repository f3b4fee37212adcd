#include "CommandIds.h"
#include "CommitCutProxy.h"
#include "DocumentStore.h"
#include "InvoiceDocument.h"
#include "InvoicePrint.h"
#include "ModalHelper.h"
#include "MovRowBar.h"
#include "MovimentiDialog.h"
#include "MovimentiView.h"
#include "SaveChildProcess.h"
#include "SaveFixture.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

using namespace movimenti;

namespace {
// Stands for the main frame: keeps every message the view sends it.
struct Sent {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
};
class FrameRecorder : public CMsgTarget {
public:
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        sent.push_back({msg, wParam, lParam});
        // The items of a save, kept while the pointer still holds.
        if (msg == WM_UPDATE_ARTICOLI)
            updates.push_back({wParam, *reinterpret_cast<const std::vector<int>*>(lParam)});
        return 1;
    }
    std::vector<Sent> of(unsigned msg) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.msg == msg)
                out.push_back(s);
        return out;
    }
    void clear()
    {
        sent.clear();
        updates.clear();
    }
    std::vector<Sent> sent;
    std::vector<std::pair<WPARAM, std::vector<int>>> updates;
};

// Counts the prints a save asks for, with the movement selected then.
class PrintCountingView : public CMovimentiView {
public:
    void OnPrintDdt() override { printed.push_back({1, selected()}); }
    void OnPrintMovFatt() override { printed.push_back({2, selected()}); }
    int selected() const
    {
        const std::vector<int> rows = selectedRows();
        return rows.size() == 1 ? GetMovimentoID(rows.front()) : 0;
    }
    std::vector<std::pair<int, int>> printed;
};

// Adds a row in the editor as the user does: the product, the quantity, Insert.
void addRow(CMovimentiDialog* d, int idArticolo, const char* qt)
{
    QComboBox* products = d->combo(1188);
    products->setCurrentIndex(products->findData(idArticolo));
    d->OnCbnSelendokArticolo();
    d->edit(1190)->setText(QString::fromLatin1(qt));
    d->OnInsertRow();
}
}

class MovimentiViewTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        App().m_pMainWnd = &frame;
        App().m_bStarting = false;
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
    }
    void TearDown() override
    {
        view.reset();
        pane.reset();
        App().m_pMainWnd = nullptr;
        App().m_bStarting = true;
        SaveTest::TearDown();
    }
    PrintCountingView* open()
    {
        pane = std::make_unique<CMovRowBar>();
        view = std::make_unique<PrintCountingView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(900, 400);
        view->show();
        return view.get();
    }
    QString cell(int row, int column) const { return view->model()->text(row, column); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < view->rowCount(); ++i)
            out << cell(i, c);
        return out;
    }
    QStringList paneTexts(int c) const
    {
        QStringList out;
        for (int i = 0; i < pane->list()->topLevelItemCount(); ++i)
            out << pane->list()->topLevelItem(i)->text(c);
        return out;
    }
    int selectedId() const { return view->selected(); }
    // The items refreshes the view asked for: the figures stored, and the items.
    std::vector<std::pair<WPARAM, std::vector<int>>> updates() const
    {
        EXPECT_TRUE(frame.of(WM_UPDATE_ARTICOLO).empty());   // never one message per item
        return frame.updates;
    }
    using Updates = std::vector<std::pair<WPARAM, std::vector<int>>>;
    int stock(int id) { return int(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {id}).toDouble()); }

    FrameRecorder frame;
    std::unique_ptr<CMovRowBar> pane;
    std::unique_ptr<PrintCountingView> view;
};

TEST_P(MovimentiViewTest, ANewSaleIsCommittedListedAndRefreshesOnlyWhatItTouched)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    open();
    ASSERT_EQ(view->rowCount(), 0);
    QString number;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        number = d->edit(1102)->text();
        addRow(d, bolt, "2");
        addRow(d, nut, "3");
        addRow(d, bolt, "1");
        qobject_cast<QCheckBox*>(d->control(1093))->click();
        d->accept();
    });
    frame.clear();
    view->OnCommand(ID_NEW_SCARICO);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(number, QStringLiteral("1/%1").arg(QDate::currentDate().year()));
    EXPECT_FALSE(m_session.isTransactionActive());
    const int id = lastId("Movimenti", "IDMovimento");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {id}), 3);

    // Listed at the end, selected, its rows in the pane.
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(selectedId(), id);
    EXPECT_EQ(QStringList({cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4), cell(0, 5)}),
              QStringList({number, "Rossi", "€ 60.00", "€ 13.20", "€ 73.20"}));
    EXPECT_EQ(paneTexts(0), QStringList({"Bolt", "Nut", "Bolt"}));

    // One refresh for the items and one for the party, after the commit; no list reloads.
    ASSERT_FALSE(frame.sent.empty());
    EXPECT_EQ(frame.sent.front(), (Sent{WM_SHOW_ARTICOLO_INFO, 1, 0}));
    EXPECT_EQ(updates(), (Updates{{1, {bolt, nut}}}));
    EXPECT_EQ(frame.of(WM_REFRESH_VIEW), (std::vector<Sent>{{WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, rossi}}));
    EXPECT_EQ(frame.of(WM_SET_LIST_COUNT).back(), (Sent{WM_SET_LIST_COUNT, LIST_MOVIMENTI, 1}));
    // The stored figures were committed with the movement.
    EXPECT_EQ(stock(bolt), 97);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
    EXPECT_EQ(view->printed, (std::vector<std::pair<int, int>>{{2, id}}));

    // The next sale counts this one.
    auto armed2 = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        number = d->edit(1102)->text();
        d->reject();
    });
    view->OnCommand(ID_NEW_SCARICO);
    EXPECT_EQ(number, QStringLiteral("2/%1").arg(QDate::currentDate().year()));
}

TEST_P(MovimentiViewTest, CancelOrAFailedSaveLeavesNothingAndAFailureIsReported)
{
    MessageRecorder rec;
    party(QStringLiteral("Fornitore"), false);
    const int bolt = stockItem(QStringLiteral("Bolt"));
    open();
    const QString before = dump("SottoMovimenti", "IDSottoMovimento") + dump("Articoli", "IDArticolo");
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        addRow(d, bolt, "5");
        d->reject();
    });
    view->OnCommand(ID_NEW_CARICO);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(dump("SottoMovimenti", "IDSottoMovimento") + dump("Articoli", "IDArticolo"), before);

    itemtotals::SetUpdater([](const Session&, const std::vector<int>&, QString*) { return false; });
    auto armed2 = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        addRow(d, bolt, "5");
        d->accept();
    });
    frame.clear();
    view->OnCommand(ID_NEW_CARICO);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Failed to save the load!")});
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(dump("SottoMovimenti", "IDSottoMovimento") + dump("Articoli", "IDArticolo"), before);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_TRUE(updates().empty());
}

TEST_P(MovimentiViewTest, ANewMovementWithoutItemsOrPartiesSaysSoAndWithoutUnitsStops)
{
    MessageRecorder rec;
    open();
    bool opened = false;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        opened = true;
        d->reject();
    });
    view->OnCommand(ID_NEW_CARICO);
    EXPECT_TRUE(opened);
    EXPECT_EQ(rec.texts(), QStringList({"In the database there are not yet any products, you can insert them with the button "
                                        "next to their list!",
                                        "In the database there are not yet suppliers, you can insert them with the button "
                                        "next to their list!"}));
    EXPECT_FALSE(m_session.isTransactionActive());

    rec.messages.clear();
    stockItem(QStringLiteral("Bolt"));
    party(QStringLiteral("Rossi"));
    exec(QStringLiteral("DELETE FROM UnMis"));
    opened = false;
    // The editor would run modally inside the command: once it returns,
    // nothing was opened.
    auto armed2 = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        opened = true;
        d->reject();
    });
    view->OnCommand(ID_NEW_RESO);
    EXPECT_FALSE(opened);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("there are no unit in archive!")});
    EXPECT_FALSE(m_session.isTransactionActive());
}

TEST_P(MovimentiViewTest, AnEditRefreshesTheItemsOfRowsDeletedInTheEditor)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    const int id = saved(Vendita, rossi, {bolt, nut}, 4);
    EXPECT_EQ(stock(nut), 96);
    open();
    ASSERT_EQ(selectedId(), id);
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        d->grid()->setCurrentItem(d->grid()->topLevelItem(1));
        d->OnDeleteRow();
        d->accept();
    });
    frame.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(updates(), (Updates{{1, {bolt, nut}}}));
    EXPECT_EQ(stock(nut), 100);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
    EXPECT_EQ(cell(0, 3), QStringLiteral("€ 40.00"));
    EXPECT_EQ(paneTexts(0), QStringList{"Bolt"});
}

// Another user deletes the movement while it is open in the editor: told
// at once that this user is working on it (SQLite: busy), and Save stores the
// edit. While another user's editor holds the movement, this user is told so
// and no editor opens. Before, the delete waited for the editor's rows and
// the editor's Save met it in a deadlock.
TEST_P(MovimentiViewTest, AMovementOpenInTheEditorIsNeitherDeletedNorOpenedElsewhere)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    MessageRecorder rec;
    const int id = saved(Vendita, party(QStringLiteral("Rossi")), {stockItem(QStringLiteral("Bolt"))}, 4);
    open();
    ASSERT_EQ(selectedId(), id);
    DeleteResult d;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* dlg) {
        d = Elsewhere(m_db->connectionString(), [id](Session& s) { return DeleteMovimenti(s, {id}); }).get();
        dlg->grid()->setCurrentItem(dlg->grid()->topLevelItem(0));
        dlg->edit(1190)->setText(QStringLiteral("6"));
        dlg->OnSaveRow();
        dlg->accept();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.inUse, server);
    EXPECT_EQ(d.busy, !server);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(stock(scalar(QStringLiteral("SELECT IDArticolo FROM SottoMovimenti WHERE IDMovimento = ?"), {id}).toInt()), 94);
    expectWhole("after the edit");
    if (!server)
        return;   // one writer at a time: the other user's editor keeps the file itself
    OtherUser other(m_db->connectionString());
    ASSERT_EQ(LockForEditor(other.session(), id), docstore::RowLock::Taken);
    auto editor = WhenModal<CMovimentiDialog>([](CMovimentiDialog* dlg) {
        ADD_FAILURE() << "an editor opened on a movement another user's editor holds";
        dlg->reject();
    });
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_MOV_IN_USE)});
    EXPECT_FALSE(m_session.isTransactionActive());
}

// The invoice import marks the sales it bills "Paid" and writes no journal
// entry: the invoice counts them. Opening such a sale and saving it, again
// and again, or clearing and ticking "Paid", still counts it once in the
// business budget, and it is never offered to the import again.
TEST_P(MovimentiViewTest, ABilledSaleSavedAgainCountsOnceInTheBudgetAndIsNotBilledTwice)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    int sale = 0;
    {
        TransactionGuard guard(m_session);
        Header h = header(Vendita, rossi);
        h.contabilizzato = false;
        std::vector<int> righe = {newRow(bolt, 10)};
        ASSERT_TRUE(SaveMovimento(m_session, guard, h, righe).ok());
        sale = h.id;
    }
    const invoice::Period year = invoice::YearOf(2026);
    const auto import = [&] {
        TransactionGuard guard(m_session);
        std::vector<int> rows;
        InvoiceDocument doc(m_session, invoice::Sale, &rows);
        const InvoiceDocument::ImportResult r = doc.importSales(rossi, year);
        invoice::Head head;
        head.numero = QStringLiteral("1/2026");
        head.idCliFor = rossi;
        EXPECT_EQ(invoice::SaveInvoice(m_session, head, rows).status, invoice::SaveResult::Saved);
        EXPECT_TRUE(guard.commit());
        return r;
    };
    const auto revenue = [&] {
        const std::optional<invoice::Budget> b = ReadOk(invoice::CollectBudget(m_session, year));
        EXPECT_TRUE(b);
        return b ? b->revenue.value : Money();
    };
    EXPECT_EQ(import().sales, 1);
    EXPECT_EQ(revenue(), Money::fromDouble(100));

    open();
    ASSERT_EQ(selectedId(), sale);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const auto openAndSave = [&](std::optional<bool> setPaid) {
        bool shownPaid = false;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            auto* paid = qobject_cast<QCheckBox*>(d->control(1094));
            shownPaid = paid->isChecked();
            if (setPaid)
                paid->setChecked(*setPaid);
            d->accept();
        });
        EXPECT_TRUE(view->PreTranslateKey(&enter));
        return shownPaid;
    };
    EXPECT_TRUE(openAndSave(std::nullopt));   // the import ticked "Paid"
    EXPECT_EQ(revenue(), Money::fromDouble(100));
    openAndSave(std::nullopt);
    EXPECT_EQ(revenue(), Money::fromDouble(100));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);
    // "Paid" cleared and ticked again: the invoice still counts it, alone.
    EXPECT_TRUE(openAndSave(false));
    EXPECT_FALSE(openAndSave(true));
    EXPECT_EQ(revenue(), Money::fromDouble(100));
    // Cleared, it is still billed: the invoice holds it.
    openAndSave(false);
    EXPECT_EQ(import().status, InvoiceDocument::ImportResult::NoSales);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    EXPECT_EQ(revenue(), Money::fromDouble(100));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

TEST_P(MovimentiViewTest, DeletingAsksThenRefreshesTheItemsOfItsRowsAndReloads)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int keep = saved(Vendita, rossi, {bolt}, 1, "2026-03-01 10:00:00");
    const int id = saved(Vendita, rossi, {bolt, bolt}, 2, "2026-03-05 10:00:00");
    open();
    ASSERT_EQ(selectedId(), id);   // newest first
    rec.answer(IDNO);
    view->OnCommand(ID_DEL_MOVIMENTO);
    EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8("Do you want to permanently delete the selected value or values\u200B\u200B?")});
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(selectedId(), id);

    rec.answer(IDYES);
    frame.clear();
    view->OnCommand(ID_DEL_MOVIMENTO);
    EXPECT_EQ(updates(), (Updates{{1, {bolt, bolt}}}));
    EXPECT_EQ(frame.of(WM_REFRESH_VIEW), (std::vector<Sent>{{WM_REFRESH_VIEW, VIEW_ANAGRAFICHE, rossi}}));
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(selectedId(), keep);
    EXPECT_EQ(stock(bolt), 99);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
}

TEST_P(MovimentiViewTest, FindSearchesTheLongDateThenTheNumber)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int february = saved(Vendita, rossi, {bolt}, 1, "2026-02-10 10:00:00");
    const int march10 = saved(Vendita, rossi, {bolt}, 1, "2026-03-10 10:00:00");
    saved(Vendita, rossi, {bolt}, 1, "2026-04-10 10:00:00");
    const int march20 = saved(Vendita, rossi, {bolt}, 1, "2026-03-20 10:00:00");
    exec(QStringLiteral("UPDATE Movimenti SET Numero = 'B-77' WHERE IDMovimento = ?"), {february});
    exec(QStringLiteral("UPDATE Movimenti SET Numero = ? WHERE IDMovimento = ?"), {QStringLiteral("Été-5"), march10});
    open();
    ASSERT_EQ(column(0), QStringList({"Friday, April 10, 2026", "Friday, March 20, 2026", "Tuesday, March 10, 2026",
                                      "Tuesday, February 10, 2026"}));
    struct Case {
        int selectRow;   // -1: as the case before left it
        const char* date;
        const char* number;
        bool fromFirst;
        int expected;    // 0: not found
    };
    const Case cases[] = {
        {0, "march", "", false, march20},    // after the selected row
        {-1, "MARCH", "", false, march10},   // after that one
        {2, "march", "", true, march20},     // from the top
        {0, "june", "b-7", false, february}, // the date matches nothing: the number
        {0, "", "ÉTÉ", false, march10},        // beyond ASCII, as the list shows it
        {0, "thursday", "", false, 0},
        {0, "", "", false, 0},
    };
    for (const Case& c : cases) {
        rec.messages.clear();
        if (c.selectRow >= 0)
            view->selectOnly(c.selectRow);
        const int before = selectedId();
        auto armed = WhenModal<CTrovaDialog>([&](CTrovaDialog* d) {
            EXPECT_EQ(d->m_nKind, 1);
            d->m_strFirst = QString::fromLatin1(c.date);
            d->m_strSecond = QString::fromUtf8(c.number);
            d->m_bFromFirstRow = c.fromFirst ? 1 : 0;
            d->QDialog::accept();
        });
        view->OnCommand(ID_FIND);
        if (c.expected) {
            EXPECT_EQ(selectedId(), c.expected) << c.date << c.number;
            EXPECT_TRUE(rec.messages.empty());
        } else {
            EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Stock movement not found!")});
            EXPECT_EQ(selectedId(), before);
        }
    }
}

// A date far from the others (typed in year 9999) leaves the find as right
// as ever: the span of days is then too long to write out day by day, and
// the shown texts are compared instead.
TEST_P(MovimentiViewTest, FindWithAMovementDatedInYear9999FindsTheRightRows)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int tuesday = saved(Vendita, rossi, {bolt}, 1, "2026-03-10 10:00:00");
    const int friday = saved(Vendita, rossi, {bolt}, 1, "2026-04-10 10:00:00");
    const int far = saved(Vendita, rossi, {bolt}, 1, "9999-12-31 10:00:00");
    open();
    ASSERT_EQ(column(0), QStringList({"Friday, December 31, 9999", "Friday, April 10, 2026", "Tuesday, March 10, 2026"}));
    struct Case {
        int selectRow;
        const char* date;
        bool fromFirst;
        int expected;   // 0: not found
    };
    const Case cases[] = {
        {2, "friday", true, far},
        {0, "friday", false, friday},
        {0, "tuesday", false, tuesday},
        {2, "9999", true, far},
        {0, "december 31", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        rec.messages.clear();
        view->selectOnly(c.selectRow);
        const int before = selectedId();
        auto armed = WhenModal<CTrovaDialog>([&](CTrovaDialog* d) {
            d->m_strFirst = QString::fromLatin1(c.date);
            d->m_strSecond.clear();
            d->m_bFromFirstRow = c.fromFirst ? 1 : 0;
            d->QDialog::accept();
        });
        view->OnCommand(ID_FIND);
        if (c.expected) {
            EXPECT_EQ(selectedId(), c.expected);
            EXPECT_TRUE(rec.messages.empty());
        } else {
            EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Stock movement not found!")});
            EXPECT_EQ(selectedId(), before);
        }
    }
}

// A find whose reads another program holds up past the wait, or the server
// stops, in a list longer than the lines read so far: told with that cause,
// never "not found", and the selection stays. Before, the refused search
// compared the texts of lines it could not read either and said the
// movement was not found. Read again, it is found.
TEST_P(MovimentiViewTest, AFindWhoseReadsAreRefusedIsToldWithItsCauseNeverNotFound)
{
    MessageRecorder rec;
    // 300 movements, newest first: the oldest, the one looked for, is in a
    // block of lines the list has not read yet.
    for (int i = 0; i < 299; ++i)
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES (?, ?, 1)"),
             {QStringLiteral("%1/2026").arg(i + 1), DateTime(2026, 6, 1, 10, 0, 0).addDays(i)});
    exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES ('B-77', ?, 1)"), {DateTime(2026, 1, 2)});
    const int wanted = lastId("Movimenti", "IDMovimento");
    open();
    ASSERT_EQ(view->rowCount(), 300);
    view->selectOnly(0);
    const int before = selectedId();
    const auto find = [&] {
        auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
            d->m_strFirst.clear();
            d->m_strSecond = QStringLiteral("b-7");
            d->m_bFromFirstRow = 1;
            d->QDialog::accept();
        });
        view->OnCommand(ID_FIND);
    };
    const QString stopped = QStringLiteral("Unable to search the movements!\n")
        + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        SCOPED_TRACE(kind == DbFailure::Busy ? "busy" : "stopped");
        rec.messages.clear();
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("FROM Movimenti WHERE")); },
                                kind);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        find();
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(rec.texts(), QStringList{kind == DbFailure::Busy ? LoadString(IDS_DATABASE_BUSY) : stopped});
        EXPECT_EQ(selectedId(), before);
    }
    rec.messages.clear();
    find();
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(selectedId(), wanted);
}

TEST_P(MovimentiViewTest, TheRowsPaneShowsTheSelectedMovementWithoutRowsOfDeletedItems)
{
    const int kg = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'")).toInt();
    const int bolt = item(QStringLiteral("Bolt"));
    const int gone = item(QStringLiteral("Gone"));
    const int mov = movement(Vendita);
    exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto) "
                        "VALUES (?, ?, ?, 2.5, 4, NULL, NULL)"),
         {mov, bolt, kg});
    row(mov, gone, 1);
    exec(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {gone});
    const int empty = movement(Carico, "2026-01-02 10:00:00");
    open();
    ASSERT_EQ(view->rowCount(), 2);
    view->selectOnly(view->FindMovimentoIndex(mov));
    EXPECT_EQ(paneTexts(0), QStringList{"Bolt"});
    EXPECT_EQ(paneTexts(1), QStringList{"2.50 kg"});
    // No discount and no tax read as 0.
    EXPECT_EQ(QStringList({paneTexts(2)[0], paneTexts(3)[0], paneTexts(4)[0], paneTexts(5)[0]}),
              QStringList({"€ 10.00", "€ 0.00", "€ 0.00", "€ 10.00"}));
    view->selectOnly(view->FindMovimentoIndex(empty));
    EXPECT_EQ(pane->list()->topLevelItemCount(), 0);
    view->listView()->clearSelection();
    EXPECT_EQ(pane->list()->topLevelItemCount(), 0);
}

TEST_P(MovimentiViewTest, FiltersSortAndSelectionFollowTheSettings)
{
    MessageRecorder rec;
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int load = saved(Carico, rossi, {bolt}, 1, "2026-01-05 10:00:00");
    const int sale = saved(Vendita, rossi, {bolt}, 1, "2026-02-05 10:00:00");
    const int receipt = saved(Ricevuta, 0, {bolt}, 1, "2026-03-05 10:00:00");
    const int ret = saved(Reso, rossi, {bolt}, 1, "2026-04-05 10:00:00");
    Profile::writeInt(keys::Settings, "LastMov", sale);
    Profile::writeInt(keys::Settings, "FilterMov", SalesOnly);
    open();
    // Unloads are sales and receipts; the movement selected last is selected again.
    EXPECT_EQ(column(2), QStringList({"- Receipt -", "Rossi"}));
    EXPECT_EQ(selectedId(), sale);
    EXPECT_EQ(frame.of(WM_SET_LIST_COUNT).back(), (Sent{WM_SET_LIST_COUNT, LIST_MOVIMENTI, 2}));

    // A movement outside the filter: recomputed, the list reloaded with its
    // selection as it was, success.
    exec(QStringLiteral("UPDATE Movimenti SET Prezzo = NULL WHERE IDMovimento = ?"), {load});
    const int reloads = view->reloadCount();
    EXPECT_EQ(view->SendMessage(WM_SELECT_MOVIMENTO, 0, load), 1);
    EXPECT_EQ(view->reloadCount(), reloads + 1);
    EXPECT_EQ(selectedId(), sale);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM Movimenti WHERE IDMovimento = ?"), {load}).toDouble(), 10.0);
    EXPECT_EQ(view->SendMessage(WM_SELECT_MOVIMENTO, 0, receipt), 1);
    EXPECT_EQ(selectedId(), receipt);
    EXPECT_EQ(view->SendMessage(WM_SELECT_MOVIMENTO, 0, ret + 100), 0);

    view->OnCommand(ID_FILMOV_CARICHI);
    EXPECT_EQ(view->rowCount(), 1);
    view->OnCommand(ID_FILMOV_ALL);
    EXPECT_EQ(view->rowCount(), 4);
    // Only one end of a period stored: every movement, the filter off.
    Profile::writeString(keys::Settings, "MovInitFilter", QStringLiteral("2026-02-01 00:00:00"));
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(view->rowCount(), 4);
    EXPECT_FALSE(view->m_bPeriod);
    auto armed = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) {
        d->m_dtBegin = DateTime(2026, 2, 1);
        d->m_dtEnd = DateTime(2026, 3, 31, 23, 59, 59);
        d->QDialog::accept();
    });
    view->OnCommand(ID_FILTER);
    EXPECT_TRUE(view->m_bPeriod);
    EXPECT_EQ(column(2), QStringList({"- Receipt -", "Rossi"}));
    view->OnCommand(ID_FILTER);   // the same button takes the period off
    EXPECT_FALSE(view->m_bPeriod);
    EXPECT_EQ(view->rowCount(), 4);

    // Number ascending, then descending, with the date before it as second key.
    exec(QStringLiteral("UPDATE Movimenti SET Numero = '5' WHERE IDMovimento IN (?, ?)"), {sale, ret});
    exec(QStringLiteral("UPDATE Movimenti SET Numero = '7' WHERE IDMovimento IN (?, ?)"), {load, receipt});
    view->OnColumnClick(1);
    EXPECT_EQ(view->m_nSort, 2);
    EXPECT_EQ(view->GetMovimentoID(0), ret);   // 5, newest first
    EXPECT_EQ(view->GetMovimentoID(1), sale);
    view->OnColumnClick(1);
    EXPECT_EQ(view->m_nSort, -2);
    EXPECT_EQ(view->GetMovimentoID(0), receipt);
    EXPECT_EQ(view->listView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);   // drawn as a down arrow

    // What the next start selects and shows.
    view->selectOnly(view->FindMovimentoIndex(load));
    view->listView()->setColumnWidth(2, 5);
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::Settings, "LastMov", 0), load);
    EXPECT_EQ(Profile::getInt(keys::Settings, "FilterMov", -1), AllTypes);
    EXPECT_EQ(Profile::getInt(keys::List, "ColMov3", 0), 20);
    EXPECT_EQ(Profile::getInt(keys::Settings, "LastMovSort", 0), -2);
}

VORNA_INSTANTIATE_ENGINES(MovimentiViewTest);

// Another program saving on the same SQLite file: the busy text comes before
// the editor opens, and once the other has committed a sale is composed and
// saved whole.
TEST_P(MovimentiViewTest, AnotherWriterOnTheFileIsToldAtTheStartAndASaleComposedAfterItsCommitIsSaved)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "a server's writers do not lock one another out";
    party(QStringLiteral("Rossi"));
    party(QStringLiteral("Fornitore"), false);
    const int bolt = stockItem(QStringLiteral("Bolt"));
    open();
    Child other;
    other.start(m_db->connectionString(), 1, QStringLiteral("commit"));
    ASSERT_TRUE(other.waitFor(QStringLiteral("commit"))) << other.errors().toStdString();

    bool editorOpened = false;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        editorOpened = true;
        d->reject();
    });
    {
        MessageRecorder rec;
        view->OnCommand(ID_NEW_SCARICO);
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    }
    EXPECT_FALSE(editorOpened);
    armed.disarm();
    EXPECT_FALSE(m_session.isTransactionActive());
    ASSERT_EQ(other.resume(), 0) << other.errors().toStdString();

    MessageRecorder rec;
    auto armed2 = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        addRow(d, bolt, "2");
        addRow(d, bolt, "3");
        d->accept();
    });
    view->OnCommand(ID_NEW_SCARICO);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti s INNER JOIN Movimenti m ON "
                                   "m.IDMovimento = s.IDMovimento WHERE m.Tipo = 1 AND s.IDArticolo = ?"),
                    {bolt}),
              2);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
}

// The journal held by another program past the save's wait, or the save
// stopped by the server (a statement timeout shorter than that wait, an
// administrator's cancel): the user is asked once, with the cause, whether to
// save again, and the other program lets go while the question is read. Yes
// stores the sale once with its rows and stock; No leaves nothing of it. On
// a file the editor's transaction holds the write lock from its start: the
// other writer is told before the editor opens (the test above).
TEST_P(MovimentiViewTest, ASaveRefusedForAPassingCauseIsAskedAgainAndStoredOnceOrNotAtAll)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "the editor's transaction holds the file's write lock: no other program writes meanwhile";
    enum class Cause { Lock, Timeout, Cancel };
    const struct {
        const char* name;
        Cause cause;
        int answer;
        QString reason;
    } cases[] = {
        {"another program's lock", Cause::Lock, IDYES, {}},
        {"a statement timeout", Cause::Timeout, IDYES, QStringLiteral("canceling statement due to statement timeout")},
        {"an administrator's cancel", Cause::Cancel, IDYES, QStringLiteral("canceling statement due to user request")},
        {"a statement timeout, given up", Cause::Timeout, IDNO,
         QStringLiteral("canceling statement due to statement timeout")},
    };
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    open();
    int sales = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("SET lock_timeout = '5s'"));
        DataSource ds;
        Session holder;
        ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
        MessageRecorder rec;
        rec.answer(c.answer);
        rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
        std::future<bool> cancel;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            addRow(d, bolt, "2");
            addRow(d, nut, "3");
            EXPECT_TRUE(HoldServerTable(m_session, holder, "primanota"));
            if (c.cause != Cause::Lock)
                exec(QStringLiteral("SET lock_timeout = '5s'"));
            if (c.cause == Cause::Timeout)
                exec(QStringLiteral("SET statement_timeout = '2s'"));
            if (c.cause == Cause::Cancel)
                cancel = Elsewhere(m_db->connectionString(), [](Session& s) { return testpg::cancelLockWaiter(s); });
            d->accept();
        });
        view->OnCommand(ID_NEW_SCARICO);
        armed.disarm();
        exec(QStringLiteral("SET statement_timeout = 0"));
        if (cancel.valid())
            EXPECT_TRUE(cancel.get());
        const QString question = c.reason.isEmpty()
            ? LoadString(IDS_MOV_SAVE_BUSY)
            : QStringLiteral("The database server stopped the save (%1), so the movement is not saved yet. "
                             "Try again? (No discards it.)").arg(c.reason);
        EXPECT_EQ(rec.texts(), QStringList{question});
        ASSERT_FALSE(rec.messages.empty());
        EXPECT_EQ(rec.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_FALSE(m_session.isTransactionActive());
        if (c.answer == IDYES)
            ++sales;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), sales);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 2 * sales);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), sales);
        EXPECT_EQ(stock(bolt), 100 - 2 * sales);
        EXPECT_EQ(stock(nut), 100 - 3 * sales);
        EXPECT_EQ(view->rowCount(), sales);
        expectWhole("after the save");
    }
}

// A step of a typed row whose read the database refuses (here the items
// cannot be found for a moment; on the server any failed statement would
// spoil the editor's transaction): told once, and once the cause is gone the
// row is typed again and the sale saved with the row typed before it, each
// once. Another program's lock cannot stand for it: the open editor has read
// the items already, and a server grants it the same reads again.
TEST_P(MovimentiViewTest, ARowRefusedWhileTypedIsToldOnceAndTypedAgainWithTheRowsBeforeIt)
{
    enum class Step { ChooseProduct, TypeCode, Insert };
    const struct {
        const char* name;
        Step step;
    } cases[] = {{"choosing the product", Step::ChooseProduct},
                 {"typing the product's code", Step::TypeCode},
                 {"inserting the row", Step::Insert}};
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    exec(QStringLiteral("UPDATE Articoli SET Matricola = 'NUT1' WHERE IDArticolo = ?"), {nut});
    open();
    int sales = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder rec;
        bool away = false;
        rec.whileShown([&](const MessageRecorder::Entry&) {
            if (std::exchange(away, false))
                exec(QStringLiteral("ALTER TABLE ArticoliAway RENAME TO Articoli"));
        });
        QStringList told;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            addRow(d, bolt, "2");
            QComboBox* products = d->combo(1188);
            if (c.step == Step::Insert) {
                products->setCurrentIndex(products->findData(nut));
                d->OnCbnSelendokArticolo();
                d->edit(1190)->selectAll();
                QTest::keyClicks(d->edit(1190), QStringLiteral("3"));
            }
            exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway"));
            away = true;
            if (c.step == Step::ChooseProduct) {
                products->setCurrentIndex(products->findData(nut));
                d->OnCbnSelendokArticolo();
            } else if (c.step == Step::TypeCode) {
                d->edit(1098)->selectAll();
                QTest::keyClicks(d->edit(1098), QStringLiteral("N"));
                // The product chosen before is not the one the code names:
                // Insert stores no row of it.
                EXPECT_EQ(products->currentIndex(), -1);
                EXPECT_EQ(d->edit(1098)->text(), QStringLiteral("N"));
                told = rec.texts();
                d->OnInsertRow();
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDArticolo = ? AND "
                                               "IDMovimento = 0"),
                                {bolt}),
                          1);
            } else {
                d->OnInsertRow();
            }
            if (c.step != Step::TypeCode)
                told = rec.texts();
            // Typed again once the items are back.
            if (c.step == Step::ChooseProduct) {
                addRow(d, nut, "3");
            } else if (c.step == Step::TypeCode) {
                d->edit(1098)->selectAll();
                QTest::keyClicks(d->edit(1098), QStringLiteral("N"));
                d->edit(1190)->selectAll();
                QTest::keyClicks(d->edit(1190), QStringLiteral("3"));
                d->OnInsertRow();
            } else {
                d->OnInsertRow();
            }
            d->accept();
        });
        view->OnCommand(ID_NEW_SCARICO);
        armed.disarm();
        EXPECT_EQ(told, QStringList{LoadString(IDS_MOV_ITEM_READ_FAILED)});
        if (c.step != Step::TypeCode)
            EXPECT_EQ(rec.texts(), told);
        ++sales;
        const int id = lastId("Movimenti", "IDMovimento");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), sales);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ? AND IDArticolo = ? "
                                       "AND Qt = 2"),
                        {id, bolt}),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ? AND IDArticolo = ? "
                                       "AND Qt = 3"),
                        {id, nut}),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 2 * sales);
        EXPECT_EQ(stock(nut), 100 - 3 * sales);
        expectWhole("after the save");
    }
}

// The rows of a stored movement that cannot be read as its editor opens
// (another program holds them whole on the server) are told, and no editor
// opens without them; once the other lets go the movement opens whole.
TEST_P(MovimentiViewTest, AMovementWhoseRowsCannotBeReadDoesNotOpenWithoutThem)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "reading waits for no one on a file";
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    saved(Vendita, party(QStringLiteral("Rossi")), {bolt, nut}, 2);
    open();
    DataSource ds;
    Session holder;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
    ASSERT_TRUE(HoldServerTable(m_session, holder, "sottomovimenti"));
    std::vector<int> shownRows;
    auto editor = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        shownRows.push_back(d->grid()->topLevelItemCount());
        d->reject();
    });
    MessageRecorder rec;
    rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    ASSERT_TRUE(shownRows.empty());   // the editor watcher serves one opening
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(shownRows, std::vector<int>{2});
    EXPECT_EQ(rec.texts().size(), 1);
}

// Each read that fills the movement editor as it opens (a new movement's
// number, the parties, units and products, the party it opens on, a stored
// movement's head and rows), refused as another program's lock or a
// statement the server stops refuses it (on the server also a table another
// program holds): told with what could not be read and why, no editor opens
// and nothing of the try stays. Once the cause is gone the same command opens
// the editor whole and the movement saves.
TEST_P(MovimentiViewTest, AnEditorWhoseOpeningReadFailsTellsWhyAndOpensOnlyWhole)
{
    const auto unreadable = [](DbFailure kind, const char* what) {
        return kind == DbFailure::Busy
            ? QStringLiteral("Unable to read %1: the database is in use by another user or program").arg(what)
            : QStringLiteral("Unable to read %1: the database server stopped the read (canceling statement due to "
                             "statement timeout)").arg(what);
    };
    const QString headStopped = QStringLiteral("Unable to read the selected movement!\n")
        + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    // Only the whole head names the document texts.
    const QString head = QStringLiteral("Causale");
    const struct {
        const char* name;
        int tipo;
        bool stored;
        QString refused;        // a part of the read's statement, refused as `kind`
        DbFailure kind;
        const char* held;       // or, on the server only, the table another program holds
        QString told;
    } cases[] = {
        {"a new sale's number", Vendita, false, QStringLiteral("SELECT Numero FROM Movimenti WHERE Tipo = ?"),
         DbFailure::Busy, nullptr, unreadable(DbFailure::Busy, "the number of the new movement")},
        {"a new load's suppliers", Carico, false, QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor"),
         DbFailure::Cancelled, nullptr, unreadable(DbFailure::Cancelled, "the suppliers")},
        {"a new return's units", Reso, false, QStringLiteral("SELECT IDUM, Sigla FROM UnMis"), DbFailure::Busy,
         nullptr, unreadable(DbFailure::Busy, "the units of measure")},
        {"a new sale's products", Vendita, false, QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli"),
         DbFailure::Cancelled, nullptr, unreadable(DbFailure::Cancelled, "the products")},
        {"a stored sale's customers", Vendita, true, QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor"),
         DbFailure::Busy, nullptr, unreadable(DbFailure::Busy, "the customers")},
        {"a stored load's supplier", Carico, true, QStringLiteral("SELECT Codice, Sconto FROM CliFor WHERE IDCliFor = ?"),
         DbFailure::Cancelled, nullptr, unreadable(DbFailure::Cancelled, "the supplier")},
        {"a stored receipt's products", Ricevuta, true, QStringLiteral("SELECT IDArticolo, Descrizione FROM Articoli"),
         DbFailure::Busy, nullptr, unreadable(DbFailure::Busy, "the products")},
        {"a stored return's rows", Reso, true, QStringLiteral("FROM SottoMovimenti r LEFT JOIN"), DbFailure::Cancelled,
         nullptr, unreadable(DbFailure::Cancelled, "the rows of this movement")},
        {"a stored sale's head", Vendita, true, head, DbFailure::Cancelled, nullptr, headStopped},
        {"a stored sale beside held parties", Vendita, true, {}, DbFailure::Busy, "clifor",
         unreadable(DbFailure::Busy, "the customers")},
        {"a stored sale beside held units", Vendita, true, {}, DbFailure::Busy, "unmis",
         unreadable(DbFailure::Busy, "the units of measure")},
        {"a new sale beside held movements", Vendita, false, {}, DbFailure::Busy, "movimenti",
         unreadable(DbFailure::Busy, "the number of the new movement")},
    };
    const int rossi = party(QStringLiteral("Rossi"));
    const int supplier = party(QStringLiteral("Fornitore"), false);
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    open();
    for (const auto& c : cases) {
        if (c.held && GetParam() != Engine::PostgreSQL)
            continue;   // a file's readers wait for no one: the refused statement stands for it
        SCOPED_TRACE(c.name);
        const int partyOf = c.tipo == Ricevuta ? 0 : c.tipo == Carico ? supplier : rossi;
        const int id = c.stored ? saved(c.tipo, partyOf, {bolt, nut}, 2) : 0;
        view->OnUpdateList();
        const auto command = [&] {
            if (c.stored) {
                view->selectOnly(view->FindMovimentoIndex(id));
                view->OnOpenMovimento();
            } else {
                view->OnCommand(c.tipo == Carico ? ID_NEW_CARICO : c.tipo == Reso ? ID_NEW_RESO : ID_NEW_SCARICO);
            }
        };
        const QString before = dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento")
            + dump("PrimaNota", "IDPrimaNota") + dump("Articoli", "IDArticolo");
        {
            HeldWrites other;
            if (c.held)
                ASSERT_TRUE(other.hold(m_session, m_db->connectionString(), c.held));
            else
                RefuseStatementsForTest([&](const QString& sql) { return sql.contains(c.refused); }, c.kind);
            auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            auto editor = WhenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
                ADD_FAILURE() << "an editor opened on what it could not read";
                d->reject();
            });
            MessageRecorder rec;
            command();
            EXPECT_EQ(rec.texts(), QStringList{c.told});
        }
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento")
                      + dump("PrimaNota", "IDPrimaNota") + dump("Articoli", "IDArticolo"),
                  before);

        // The cause gone, the same command opens the editor whole.
        const int movements = count(QStringLiteral("SELECT COUNT(*) FROM Movimenti"));
        bool opened = false;
        auto editor = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            opened = true;
            EXPECT_EQ(d->combo(1188)->count(), 2);
            EXPECT_GT(d->combo(1100)->count(), 0);
            if (c.tipo != Ricevuta)
                EXPECT_EQ(d->combo(1104)->currentData().toInt(), partyOf);
            if (c.stored)
                EXPECT_EQ(d->grid()->topLevelItemCount(), 2);
            else
                addRow(d, bolt, "1");
            d->accept();
        });
        MessageRecorder rec;
        command();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
        EXPECT_FALSE(m_session.isTransactionActive());
        if (c.stored)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = ?"), {id}), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), movements + (c.stored ? 0 : 1));
        expectWhole("after the save");
    }
}

// Another user's editor holds a movement, or another program holds the
// movements table whole (a LOCK TABLE in its open transaction), and the
// server stops every statement of this user's after 200 ms, before the brief
// wait for the lock ends: opening the movement and deleting it, alone or
// after another, are told as another's work, never as a movement that cannot
// be read; no editor opens and nothing changes.
TEST_P(MovimentiViewTest, AMovementAnotherEditorHoldsIsToldInUseUnderAShortStatementTimeout)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: the other user's editor keeps the file itself";
    const int rossi = party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    // Listed after the other: deleting both meets it once the other is deleted.
    const int held = saved(Vendita, rossi, {bolt}, 1, "2026-03-01 10:00:00");
    const int free = saved(Vendita, rossi, {bolt}, 2, "2026-03-05 10:00:00");
    open();
    for (const bool wholeTable : {false, true}) {
        SCOPED_TRACE(wholeTable ? "the table held by another program" : "the movement held by another editor");
        view->selectOnly(view->FindMovimentoIndex(held));
        ASSERT_EQ(selectedId(), held);
        OtherUser other(m_db->connectionString());
        if (wholeTable)
            ASSERT_TRUE(Command(other.session()).execute(QStringLiteral("LOCK TABLE Movimenti IN EXCLUSIVE MODE")));
        else
            ASSERT_EQ(LockForEditor(other.session(), held), docstore::RowLock::Taken);
        const QString before = dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento")
            + dump("Articoli", "IDArticolo");
        exec(QStringLiteral("SET statement_timeout = '200ms'"));
        auto editor = WhenModal<CMovimentiDialog>([](CMovimentiDialog* dlg) {
            ADD_FAILURE() << "an editor opened on a movement another holds";
            dlg->reject();
        });
        {
            MessageRecorder rec;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            EXPECT_TRUE(view->PreTranslateKey(&enter));
            EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_MOV_IN_USE)});
        }
        {
            MessageRecorder rec;
            rec.answer(IDYES);
            view->OnCommand(ID_DEL_MOVIMENTO);
            ASSERT_EQ(rec.texts().size(), 2);
            EXPECT_EQ(rec.texts()[1], LoadString(IDS_MOV_IN_USE));
            EXPECT_EQ(view->rowCount(), 2);
        }
        // The list selects one at a time; the store deletes several at once.
        const DeleteResult both = DeleteMovimenti(m_session, {free, held});
        EXPECT_FALSE(both.ok);
        EXPECT_TRUE(both.inUse);
        exec(QStringLiteral("SET statement_timeout = 0"));
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(dump("Movimenti", "IDMovimento") + dump("SottoMovimenti", "IDSottoMovimento")
                      + dump("Articoli", "IDArticolo"),
                  before);
    }
}

// No room left to write (a file that may not grow stands for a full disk):
// the save says the disk is full, with the engine's reason, nothing of the
// movement is kept, and the file stays whole. The room runs out at the
// header, or while the sale is composed, when SQLite ends the whole
// transaction: then nothing may be written outside it either.
TEST_P(MovimentiViewTest, ASaveOnAFullDiskSaysSoKeepsNothingOfItAndLeavesTheFileWhole)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "a server's disk cannot be filled from here";
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    open();
    // The pages there are now are all the file may have, and the movements'
    // last ones are filled to the brim.
    const auto fillTheDisk = [&] {
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("PRAGMA page_count")) && c.moveFirst());
        const int pages = c.intValue(1).value_or(0);
        EXPECT_TRUE(c.open(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)) && c.moveFirst());
        for (int i = 0; i < 100000 && c.execute(QStringLiteral("INSERT INTO Movimenti (Numero, Tipo) VALUES ('f', 9)")); ++i) {
        }
        return c.lastError();
    };
    for (const bool whileComposing : {false, true}) {
        SCOPED_TRACE(whileComposing ? "while composing" : "at the header");
        QString reason = whileComposing ? QString() : fillTheDisk();
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Movimenti"));
        MessageRecorder rec;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            addRow(d, bolt, "2");
            if (whileComposing)
                reason = fillTheDisk();
            d->accept();
        });
        view->OnCommand(ID_NEW_SCARICO);
        armed.disarm();
        ASSERT_TRUE(reason.contains(QStringLiteral("full"))) << reason.toStdString();
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_DATABASE_DISK_FULL).arg(reason)});
        EXPECT_FALSE(m_session.isTransactionActive());

        DataSource ds;
        Session other;
        ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
        Command c(other);
        ASSERT_TRUE(c.open(QStringLiteral("PRAGMA integrity_check")) && c.moveFirst());
        EXPECT_EQ(c.textValue(1), QStringLiteral("ok"));
        ASSERT_TRUE(c.open(QStringLiteral("SELECT COUNT(*) FROM Movimenti")) && c.moveFirst());
        EXPECT_EQ(c.intValue(1), before);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Tipo <> 9")) && c.moveFirst());
        EXPECT_EQ(c.intValue(1), 0);
        ASSERT_TRUE(c.open(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")) && c.moveFirst());
        EXPECT_EQ(c.intValue(1), 0);
        EXPECT_EQ(TotalsMismatches(other), QString());
    }
}

// The server stops at once (as a crash or a power cut stops it) while the
// program works, and starts again: the running program is told, nothing is
// half-written, and its next command works on a new connection.
class MovimentiServerRestartTest : public OnPrivateServer<MovimentiViewTest> {
protected:
    // Counted on a connection of the test's own: the program's is left as the stop left it.
    int countApart(const QString& sql) { return CountApart(m_db->connectionString(), sql); }
};

TEST_P(MovimentiServerRestartTest, AServerStoppedInTheMiddleOfASaveIsToldLeavesNothingAndTheNextSaveWorks)
{
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    open();
    // The items' figures are the save's last stage before its commit.
    itemtotals::SetUpdater([&](const Session& s, const std::vector<int>& items, QString* error) {
        EXPECT_TRUE(s_server->halt());
        return UpdateArticoliTotals(s, items, error);
    });
    {
        MessageRecorder rec;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            addRow(d, bolt, "2");
            d->accept();
        });
        view->OnCommand(ID_NEW_SCARICO);
        // Stopped before its commit, the save stored nothing: said so.
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_MOV_EDITOR_CONNECTION_LOST)});
    }
    EXPECT_FALSE(m_session.isTransactionActive());
    RegisterItemTotals();
    ASSERT_TRUE(s_server->resume());
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 0);
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")), 0);

    MessageRecorder rec;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        addRow(d, bolt, "3");
        d->accept();
    });
    view->OnCommand(ID_NEW_SCARICO);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), 1);
    EXPECT_EQ(stock(bolt), 97);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
    ASSERT_EQ(view->rowCount(), 1);
}

// Before, every later row and Save said "try again once the server
// answers", which could never succeed in that editor.
TEST_P(MovimentiServerRestartTest, RowsEnteredWhileTheServerIsAwayAreToldOnceAndTheEditorCloses)
{
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    const int nut = stockItem(QStringLiteral("Nut"));
    open();
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    {
        MessageRecorder rec;
        bool stillOpen = true;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            addRow(d, bolt, "2");
            EXPECT_TRUE(s_server->halt());
            addRow(d, nut, "1");
            d->OnInsertRow();
            stillOpen = d->isVisible();
            if (stillOpen)
                d->reject();   // the user gives up
        });
        view->OnCommand(ID_NEW_SCARICO);
        // Said once, for what it is (never "choose a product"): nothing
        // typed in the editor was saved, and the editor closed.
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_MOV_EDITOR_CONNECTION_LOST)});
        EXPECT_FALSE(stillOpen);
        EXPECT_FALSE(m_session.isTransactionActive());
    }
    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);

    MessageRecorder rec;
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        addRow(d, nut, "1");
        d->accept();
    });
    view->OnCommand(ID_NEW_SCARICO);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);
    EXPECT_EQ(TotalsMismatches(m_session), QString());
}

// The program's connection, idle through the restart, is found broken only
// by the next read: the list, its lines and the rows pane each read once more
// on a new connection, and nothing is said.
TEST_P(MovimentiServerRestartTest, TheFirstReadsAfterARestartShowTheListAndTheRows)
{
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    row(movement(Vendita), bolt, 2);
    row(movement(Carico, "2026-01-02 10:00:00"), nut, 1);
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    // The first switch to the tab.
    open();
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(column(0), QStringList({"Monday, March 02, 2026", "Friday, January 02, 2026"}));
    view->selectOnly(0);
    EXPECT_EQ(paneTexts(0), QStringList{"Bolt"});

    // The rows pane is the first to read.
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    view->selectOnly(1);
    EXPECT_EQ(paneTexts(0), QStringList{"Nut"});

    // Update.
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(column(0), QStringList({"Monday, March 02, 2026", "Friday, January 02, 2026"}));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

// With the server down a read says it could not read: never that something
// was not saved. The list and the pane read again once it answers.
TEST_P(MovimentiServerRestartTest, WhileTheServerIsDownTheListAndThePaneSayTheyCannotRead)
{
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    row(movement(Vendita), bolt, 2);
    row(movement(Carico, "2026-01-02 10:00:00"), nut, 1);
    open();
    ASSERT_EQ(view->rowCount(), 2);
    view->selectOnly(0);
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    {
        MessageRecorder rec;
        view->selectOnly(1);
        EXPECT_EQ(paneTexts(0), QStringList{"Unable to read the rows of this movement: the connection to the "
                                            "database server was lost"});
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(view->rowCount(), 0);
        EXPECT_EQ(rec.texts(),
                  QStringList{"Unable to read the list: the connection to the database server was lost"});
    }
    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    view->OnCommand(ID_UPDATE);
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(column(0), QStringList({"Monday, March 02, 2026", "Friday, January 02, 2026"}));
    view->selectOnly(1);
    EXPECT_EQ(paneTexts(0), QStringList{"Nut"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, MovimentiServerRestartTest, testing::Values(Engine::PostgreSQL), EngineName);

// The program reaches the server through a relay that cuts the connection at
// a save's COMMIT: the user is told what the server did with the sale, read
// on a new connection, and the stock counts it once.
class MovimentiCommitCutTest : public MovimentiViewTest {
protected:
    void SetUp() override
    {
        MovimentiViewTest::SetUp();
        ASSERT_TRUE(m_proxy.ok());
        ASSERT_TRUE(m_proxy.reopen(m_ds, m_session, m_db->connectionString())) << m_ds.lastError().toStdString();
        App().m_session = m_session;
    }
    int countApart(const QString& sql) { return CountApart(m_db->connectionString(), sql); }
    CommitCutProxy m_proxy{testpg::port()};
};

TEST_P(MovimentiCommitCutTest, ASaleWhoseCommitLosesTheConnectionIsToldAsTheServerDecidedIt)
{
    party(QStringLiteral("Rossi"));
    const int bolt = stockItem(QStringLiteral("Bolt"));
    open();
    int sales = 0;
    for (const CommitCutProxy::Case& k : CommitCutProxy::cases()) {
        SCOPED_TRACE(k.name);
        const int cuts = m_proxy.cuts();
        {
            MessageRecorder rec;
            auto editor = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
                addRow(d, bolt, "2");
                m_proxy.arm(k);
                d->accept();
            });
            view->OnCommand(ID_NEW_SCARICO);
            m_proxy.refuseNew(false);
            EXPECT_EQ(rec.texts(), k.told == DbFailure::None ? QStringList() : QStringList{k.toldText()});
        }
        EXPECT_EQ(m_proxy.cuts(), cuts + 1);
        EXPECT_FALSE(m_session.isTransactionActive());
        sales += k.stored ? 1 : 0;
        EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM Movimenti")), sales);
        EXPECT_EQ(countApart(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), sales);
        EXPECT_EQ(stock(bolt), 100 - 2 * sales);
        EXPECT_EQ(TotalsMismatches(m_session), QString());
        // Told as saved: shown in the list as any saved sale.
        if (k.told == DbFailure::None) {
            EXPECT_EQ(view->rowCount(), sales);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Server, MovimentiCommitCutTest, testing::Values(Engine::PostgreSQL), EngineName);
