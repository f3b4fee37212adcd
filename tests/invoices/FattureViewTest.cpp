#include "AnagraficaDialog.h"
#include "CommandIds.h"
#include "CommitCutProxy.h"
#include "DocumentStore.h"
#include "FattRowBar.h"
#include "DialogToolbar.h"
#include "FattureDialog.h"
#include "FattureView.h"
#include "InvoiceFixture.h"
#include "ModalHelper.h"
#include "PartyOpener.h"
#include "InvoiceStore.h"
#include "RecordDialogs.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "ValutaDialog.h"
#include <QtCore/QScopeGuard>
#include <atomic>
#include <future>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

using namespace invoice;

namespace {
// Counts the prints a save asks for, with the invoice selected then.
class PrintCountingView : public CFattureView {
public:
    void OnPrintFattura() override
    {
        ++printed;
        printedId = selectedInvoice();
    }
    int printed = 0;
    int printedId = 0;
};

// Saves a picture of a window for a look by hand, when asked to.
void shot(QWidget* w, const char* name)
{
    if (const QByteArray dir = qgetenv("VORNA_INVOICE_SHOTS"); !dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1.png").arg(QLatin1String(name)));
}

const QString kBusy = QStringLiteral("The database is in use by another user or program; try again");
const QString kSaveAgain = QStringLiteral("Another user or program is writing to the database, so the invoice is "
                                          "not saved yet. Try again? (No discards it.)");

// Adds one row in the editor the way a user types it.
void addRow(CFattureDialog* d, const char* description, const char* price, const char* iva, const char* inps)
{
    static_cast<QLineEdit*>(d->control(1056))->setText(QString::fromUtf8(description));
    static_cast<QLineEdit*>(d->control(1057))->setText(QString::fromUtf8(price));
    static_cast<QComboBox*>(d->control(1058))->setCurrentText(QString::fromUtf8(iva));
    static_cast<QComboBox*>(d->control(1062))->setCurrentText(QString::fromUtf8(inps));
    d->OnInsertRow();
}
}

class FattureViewTest : public InvoiceTest {
protected:
    void TearDown() override
    {
        view.reset();
        pane.reset();
        InvoiceTest::TearDown();
    }
    PrintCountingView* open()
    {
        pane = std::make_unique<CFattRowBar>();
        view = std::make_unique<PrintCountingView>();
        view->m_pPaneList = pane->ListControl();
        view->resize(900, 400);
        view->show();
        view->OnUpdate();
        return view.get();
    }
    QString cell(int row, int column) const { return view->model()->text(row, column); }
    QStringList numbers() const
    {
        QStringList out;
        for (int i = 0; i < view->rowCount(); ++i)
            out << cell(i, 1);
        return out;
    }
    QTreeWidget* paneList() const { return pane->list(); }
    std::unique_ptr<CFattRowBar> pane;
    std::unique_ptr<PrintCountingView> view;
};

TEST_P(FattureViewTest, ANewSaleIsCommittedAndListedWithTheEditorsTotals)
{
    const int c = party(QStringLiteral("Rossi"));
    open();
    const int year = QDate::currentDate().year();
    QString editorTotal, number;
    auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        number = static_cast<QLineEdit*>(d->control(1061))->text();
        addRow(d, "Consulting", "100", "20%", "4%");
        editorTotal = static_cast<QLabel*>(d->control(1012))->text();
        static_cast<QCheckBox*>(d->control(1132))->setChecked(true);
        shot(d, "editor");
        d->accept();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_EQ(number, QStringLiteral("1/%1").arg(year));
    EXPECT_FALSE(m_session.isTransactionActive());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
    const int id = lastId("Fatture", "IDFattura");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT IDCliFor FROM Fatture")), c);

    // The list shows what the editor showed: one rule for both.
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Rossi"));
    EXPECT_EQ(QStringList({cell(0, 3), cell(0, 4), cell(0, 5), cell(0, 6), cell(0, 7)}),
              QStringList({"€ 100.00", "€ 20.80", "€ 4.00", "€ 24.80", "€ 124.80"}));
    EXPECT_EQ(editorTotal, QStringLiteral("Total: ") + cell(0, 7));
    shot(view.get(), "list");
    view->OnUpdate();
    EXPECT_EQ(cell(0, 7), QStringLiteral("€ 124.80"));   // and so does every reload
    EXPECT_EQ(view->printed, 1);
    EXPECT_EQ(view->printedId, id);

    // The next sale counts this one.
    auto armed2 = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        number = static_cast<QLineEdit*>(d->control(1061))->text();
        d->reject();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_EQ(number, QStringLiteral("2/%1").arg(year));
}

// Another invoice took the number proposed while the editor was open: the
// invoice is stored with the next one and the user is told.
TEST_P(FattureViewTest, ANumberTakenWhileTheEditorIsOpenGivesTheNextOneAndSaysSo)
{
    const int c = party(QStringLiteral("Rossi"));
    open();
    MessageRecorder rec;
    const QString year = QString::number(QDate::currentDate().year());
    auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        invoice(Sale, DateTime::currentDateTime(), c, QStringLiteral("1/") + year);
        addRow(d, "Consulting", "100", "20%", "4%");
        d->accept();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("The number 1/%1 was given to another invoice meanwhile: this "
                                                      "invoice is saved with the number 2/%1.")
                                           .arg(year)});
    EXPECT_EQ(numbers(), QStringList{QStringLiteral("2/") + year});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture WHERE Numero = ?"), {QStringLiteral("2/") + year}), 1);
}

TEST_P(FattureViewTest, CancelLeavesNoRows)
{
    party(QStringLiteral("Rossi"));
    party(QStringLiteral("Fornitore"), 0);
    open();
    auto armed = WhenModal<CFattureDialog>([](CFattureDialog* d) {
        addRow(d, "One", "10", "20%", "0%");
        addRow(d, "Two", "20", "20%", "0%");
        d->reject();
    });
    view->OnCommand(ID_NEW_FATTFORN);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 0);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->printed, 0);

    // A save that fails is reported and undone, rows included.
    MessageRecorder messages;
    auto armed2 = WhenModal<CFattureDialog>([this](CFattureDialog* d) {
        addRow(d, "One", "10", "20%", "0%");
        static_cast<QCheckBox*>(d->control(1132))->setChecked(true);
        exec(QStringLiteral("DROP TABLE Fatture"));   // inside the editor's transaction
        d->accept();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_EQ(messages.texts(), QStringList({"Error saving invoice!"}));
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->printed, 0);
}

TEST_P(FattureViewTest, ANewInvoiceNeedsAPartyOfItsKind)
{
    party(QStringLiteral("Fornitore"), 0);
    open();
    MessageRecorder messages;
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_EQ(messages.texts(), QStringList({"There are no customers in database!"}));
    EXPECT_FALSE(m_session.isTransactionActive());
}

TEST_P(FattureViewTest, OpenSavesTheEditAndDeleteRemovesTheInvoiceWithItsRows)
{
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));   // NULL rate and title
    row(id, money(100), 0.2, 0);
    open();
    ASSERT_EQ(view->rowCount(), 1);
    double rate = 0;
    bool currencyEnabled = true;
    auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        rate = d->m_fValCambio;
        currencyEnabled = d->button(2931)->isEnabled();
        static_cast<QLineEdit*>(d->control(1061))->setText(QStringLiteral("1-BIS/2024"));
        addRow(d, "Extra", "50", "0%", "0%");
        d->accept();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_DOUBLE_EQ(rate, 1.0);
    EXPECT_FALSE(currencyEnabled);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(cell(0, 1), QStringLiteral("1-BIS/2024"));
    EXPECT_EQ(cell(0, 7), QStringLiteral("€ 170.00"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Titolo FROM Fatture")).toString(), QStringLiteral("INVOICE"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT ValCambio FROM Fatture")).toDouble(), 1.0);
    EXPECT_EQ(view->printed, 0);
    EXPECT_EQ(paneList()->topLevelItemCount(), 2);

    MessageRecorder messages;
    messages.answer(IDNO);
    view->OnCommand(ID_DEL_FATTURA);
    EXPECT_EQ(view->rowCount(), 1);
    messages.answer(IDYES);
    view->OnCommand(ID_DEL_FATTURA);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
    EXPECT_EQ(paneList()->topLevelItemCount(), 0);
}

// Another user deletes the invoice while it is open in the editor: told at
// once that this user is working on it (SQLite: busy), and Save stores the
// edit. While another user's editor holds the invoice, this user is told so
// and no editor opens. Before, the delete went through and the edit was lost,
// or the two met in a deadlock.
TEST_P(FattureViewTest, AnInvoiceOpenInTheEditorIsNeitherDeletedNorOpenedElsewhere)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    const int c = party(QStringLiteral("Rossi"));
    const int kept = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(kept, money(100), 0.2, 0);
    const int id = invoice(Sale, DateTime(2024, 3, 5, 10, 0, 0), c, QStringLiteral("2/2024"));
    row(id, money(50), 0.2, 0);
    open();
    ASSERT_EQ(numbers(), QStringList({"2/2024", "1/2024"}));
    MessageRecorder messages;
    std::pair<bool, bool> deleted{true, false};
    auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        deleted = Elsewhere(m_db->connectionString(), [id](Session& s) {
                      bool inUse = false;
                      const bool done = DeleteInvoice(s, id, &inUse);
                      return std::make_pair(done, inUse);
                  }).get();
        static_cast<QLineEdit*>(d->control(1061))->setText(QStringLiteral("2-BIS/2024"));
        addRow(d, "Extra", "30", "0%", "0%");
        d->accept();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(deleted, std::make_pair(false, server));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(numbers(), QStringList({"2-BIS/2024", "1/2024"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 2);
    if (!server)
        return;   // one writer at a time: the other user's editor keeps the file itself
    OtherUser other(m_db->connectionString());
    ASSERT_EQ(LockForEditor(other.session(), id), docstore::RowLock::Taken);
    auto editor = WhenModal<CFattureDialog>([](CFattureDialog* d) {
        ADD_FAILURE() << "an editor opened on an invoice another user's editor holds";
        d->reject();
    });
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_FAT_IN_USE)});
    EXPECT_FALSE(m_session.isTransactionActive());
}

TEST_P(FattureViewTest, FiltersSortAndFind)
{
    const int c = party(QStringLiteral("Rossi"));
    const int s = party(QStringLiteral("Fornitore"), 0);
    invoice(Sale, DateTime(2015, 3, 4, 9, 0, 0), c, QStringLiteral("9/2015"));
    invoice(Sale, DateTime(2015, 6, 1), c, QStringLiteral("10/2015"));
    invoice(Sale, DateTime(2016, 1, 5), c, QStringLiteral("1/2016"));
    invoice(Purchase, DateTime(2016, 2, 1), s, QStringLiteral("A7"));
    open();
    EXPECT_EQ(numbers(), QStringList({"A7", "1/2016", "10/2015", "9/2015"}));

    view->OnCommand(ID_FILFAT_VENDITE);
    EXPECT_EQ(numbers(), QStringList({"1/2016", "10/2015", "9/2015"}));
    view->OnCommand(ID_FILFAT_ACQUISTI);
    EXPECT_EQ(numbers(), QStringList({"A7"}));
    view->OnCommand(ID_FILFAT_ALL);
    EXPECT_EQ(view->rowCount(), 4);

    // The first number of a year sorts before the ninth and tenth of the year before.
    view->OnColumnClick(1);
    EXPECT_EQ(numbers(), QStringList({"A7", "1/2016", "9/2015", "10/2015"}));
    view->OnColumnClick(1);
    EXPECT_EQ(numbers(), QStringList({"10/2015", "9/2015", "1/2016", "A7"}));
    view->OnUpdate();
    EXPECT_EQ(view->m_nSortColumn, -1);
    view->OnColumnClick(0);   // Date after a reload: ascending first
    EXPECT_EQ(numbers(), QStringList({"9/2015", "10/2015", "1/2016", "A7"}));
    EXPECT_TRUE(view->m_bSortAscending);

    // Find by the long date's text, then by number; it does not wrap.
    MessageRecorder messages;
    const auto find = [&](const char* date, const char* number, bool fromFirst) {
        auto armed = WhenModal<CTrovaDialog>([=](CTrovaDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QString::fromUtf8(date));
            d->findChild<QLineEdit*>(QStringLiteral("SecondText"))->setText(QString::fromUtf8(number));
            d->findChild<QCheckBox*>(QStringLiteral("FromFirstRow"))->setChecked(fromFirst);
            d->accept();
        });
        view->OnCommand(ID_FIND);
    };
    find("march 04", "", true);
    EXPECT_EQ(view->selectedRows(), std::vector<int>({0}));
    find("March, 4 2015", "", true);
    EXPECT_EQ(messages.texts(), QStringList({"Invoice not found!"}));
    find("", "a7", false);
    EXPECT_EQ(view->selectedRows(), std::vector<int>({3}));
    find("", "a7", false);
    EXPECT_EQ(messages.texts().size(), 2);

    // A period is kept in one form whatever the locale, and the Filter button
    // shows it.
    auto armed = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) {
        d->m_dtBegin = DateTime(2016, 1, 1);
        d->findChild<QDateEdit*>(QStringLiteral("Begin"))->setDate(QDate(2016, 1, 1));
        d->findChild<QDateEdit*>(QStringLiteral("End"))->setDate(QDate(2016, 1, 31));
        d->accept();
    });
    view->OnCommand(ID_FILTER);
    EXPECT_EQ(Profile::getString(keys::Settings, "FattInitFilter"), QStringLiteral("2016-01-01 00:00:00"));
    EXPECT_EQ(Profile::getString(keys::Settings, "FattEndFilter"), QStringLiteral("2016-01-31 23:59:59"));
    EXPECT_EQ(numbers(), QStringList({"1/2016"}));
    CCmdUI cmd;
    cmd.id = ID_FILTER;
    view->OnUpdateCommand(cmd);
    EXPECT_TRUE(cmd.checked);
    view->OnCommand(ID_FILTER);
    EXPECT_EQ(view->rowCount(), 4);
    EXPECT_TRUE(Profile::getString(keys::Settings, "FattInitFilter").isEmpty());

    view->OnCommand(ID_FILFAT_ACQUISTI);
    view.reset();
    EXPECT_EQ(Profile::getInt(keys::Settings, "FilterFat", 0), 2);
}

TEST_P(FattureViewTest, ThePaneShowsTheSelectedInvoicesRows)
{
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4), c);
    row(id, money(100), 0.2, 0.04);
    row(id, Money::null(), 0.2, 0, 0, QStringLiteral("Note only"));
    invoice(Sale, DateTime(2024, 1, 4), c);
    open();
    ASSERT_EQ(paneList()->topLevelItemCount(), 2);
    const QTreeWidgetItem* first = paneList()->topLevelItem(0);
    EXPECT_EQ(first->text(2), QStringLiteral("€ 20.80"));
    EXPECT_EQ(first->text(5), QStringLiteral("€ 124.80"));
    EXPECT_EQ(paneList()->topLevelItem(1)->text(1), QString());   // no price, no amounts
    view->selectOnly(1);
    EXPECT_EQ(paneList()->topLevelItemCount(), 0);

    // Widths narrower than 20 are kept as 20, and only once the pane was shown.
    paneList()->setColumnWidth(0, 5);
    pane.reset();
    EXPECT_FALSE(Profile::contains(keys::List, "RowFatt1"));
    pane = std::make_unique<CFattRowBar>();
    pane->m_bShown = true;
    pane->list()->setColumnWidth(0, 5);
    pane.reset();
    EXPECT_EQ(Profile::getInt(keys::List, "RowFatt1", 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, "RowFatt2", 0), 150);
}

// A sale is billed while a row of a sale invoice holds it by its note or by
// its text. A note the user writes on an imported row keeps the sale billed:
// with its "Paid" cleared it is not offered to the next invoice. Deleting
// that row gives the sale back, and so does deleting an invoice imported
// before the note was written.
TEST_P(FattureViewTest, AnImportedRowHoldsItsSaleWhateverItsNoteSays)
{
    const int c = party(QStringLiteral("Rossi"));
    const int sale = movement(c, 1, DateTime(2023, 12, 31, 18, 0, 0), QStringLiteral("9/2023"));
    movementRow(sale, money(10), 3);
    const auto paid = [this](int id) {
        return count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {id});
    };
    const auto acquire = [](CFattureDialog* d) {
        static_cast<QDateEdit*>(d->control(1060))->setDate(QDate(2024, 1, 20));
        auto filter = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) { f->accept(); });
        d->button(2927)->click();
    };
    open();
    auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        acquire(d);
        ASSERT_EQ(d->rowsList()->topLevelItemCount(), 1);
        static_cast<QLineEdit*>(d->control(1065))->setText(QStringLiteral("Delivered by hand"));
        d->button(2926)->click();   // Save Row
        d->accept();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    ASSERT_EQ(view->rowCount(), 1);
    ASSERT_EQ(scalar(QStringLiteral("SELECT Notes FROM SottoFatture")).toString(), QStringLiteral("Delivered by hand"));

    exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ?"), {sale});
    {
        MessageRecorder messages;
        int offered = -1;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            acquire(d);
            offered = d->rowsList()->topLevelItemCount();
            d->reject();
        });
        view->OnCommand(ID_NEW_FATTCLI);
        EXPECT_EQ(offered, 0);
        EXPECT_EQ(messages.texts(), QStringList{CFattureDialog::NoSalesToBillText()});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    }

    // Marked billed again, as the import left it; the row deleted in the
    // editor (another one added, as an invoice needs one) gives it back.
    exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE IDMovimento = ?"), {sale});
    editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        ASSERT_EQ(d->selectedLine(), 0);
        d->button(2925)->click();   // Delete Row
        addRow(d, "Consulting", "5", "0%", "0%");
        d->accept();
    });
    view->selectOnly(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    EXPECT_EQ(paid(sale), 0);

    // An invoice imported before the note: its row holds the sale by its text alone.
    const int old = movement(c, 1, DateTime(2023, 12, 30, 9, 0, 0), QStringLiteral("8/2023"), 1);
    movementRow(old, money(4), 1);
    const int oldInvoice = invoice(Sale, DateTime(2024, 1, 5), c, QStringLiteral("OLD-1"));
    row(oldInvoice, money(4), 0.2, 0, 0, ReferenceText(true, QStringLiteral("8/2023"), DateTime(2023, 12, 30, 9, 0, 0)));
    view->OnUpdate();
    ASSERT_EQ(numbers().indexOf(QStringLiteral("OLD-1")), 1);
    view->selectOnly(1);
    MessageRecorder messages;
    messages.answer(IDYES);
    view->OnCommand(ID_DEL_FATTURA);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture WHERE IDFattura = ?"), {oldInvoice}), 0);
    EXPECT_EQ(paid(old), 0);
    const auto offered = UnbilledSales(m_session, c, PreviousMonth(QDate(2024, 1, 20)));
    ASSERT_TRUE(offered.ok());
    EXPECT_EQ(*offered, (std::vector<int>{old, sale}));
}

// Another program holds a table "Acquire" reads, against reads too (as
// VACUUM FULL, ALTER TABLE or REINDEX hold it): the import waits the
// connection's usual time once and says to try again, and the editor goes on
// as it was, with the row already typed. Once that program is done,
// "Acquire" in the same editor bills every sale, and the invoice saves with
// them. Before, a refused read of the sales left the editor's transaction
// unable to read or save anything more.
TEST_P(FattureViewTest, AnAcquireRefusedByAnotherProgramsLockLeavesTheEditorUsable)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: a file held by another program keeps the editor from opening";
    const int c = party(QStringLiteral("Rossi"));
    std::vector<int> sales;
    for (int day = 1; day <= 20; ++day) {
        sales.push_back(movement(c, 1, DateTime(2023, 12, day, 9, 0, 0), QStringLiteral("%1/2023").arg(day)));
        movementRow(sales.back(), money(day), 1);
    }
    const auto acquire = [](CFattureDialog* d) {
        static_cast<QDateEdit*>(d->control(1060))->setDate(QDate(2024, 1, 20));
        auto filter = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) { f->accept(); });
        d->button(2927)->click();
    };
    open();
    // The invoice rows table can be held only before the editor writes a
    // row of its own there; the others also once a row is typed.
    for (const char* table : {"movimenti", "sottomovimenti", "sottofatture"}) {
        SCOPED_TRACE(table);
        const bool typed = std::string_view(table) != "sottofatture";
        QStringList refused, after;
        int rowsRefused = -1, rowsAfter = -1;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            if (typed)
                addRow(d, "Consulting", "100", "20%", "0%");
            {
                DataSource ds;
                Session holder;
                ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
                ASSERT_TRUE(HoldServerTable(m_session, holder, table));
                MessageRecorder messages;
                acquire(d);
                refused = messages.texts();
                rowsRefused = d->rowsList()->topLevelItemCount();
                holder.abort();
            }
            MessageRecorder messages;
            acquire(d);
            after = messages.texts();
            rowsAfter = d->rowsList()->topLevelItemCount();
            d->accept();
        });
        MessageRecorder saving;
        view->OnCommand(ID_NEW_FATTCLI);
        EXPECT_TRUE(saving.texts().isEmpty()) << saving.texts().join(u'\n').toStdString();
        EXPECT_EQ(refused, QStringList{LoadString(IDS_DATABASE_BUSY)});
        EXPECT_EQ(rowsRefused, typed ? 1 : 0);
        EXPECT_TRUE(after.isEmpty()) << after.join(u'\n').toStdString();
        EXPECT_EQ(rowsAfter, (typed ? 1 : 0) + 20);
        EXPECT_FALSE(m_session.isTransactionActive());
        const int id = lastId("Fatture", "IDFattura");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), rowsAfter);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ? AND IDMovimento IS NOT NULL"), {id}),
                  20);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 20);
        exec(QStringLiteral("DELETE FROM SottoFatture"));
        exec(QStringLiteral("DELETE FROM Fatture"));
        exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0"));
    }
}

TEST_P(FattureViewTest, ASaveWhileAnotherProgramHoldsTheLockSaysTheDatabaseIsBusy)
{
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(id, money(100), 0.2, 0);
    // A short wait for the lock keeps the test quick.
    exec(dialect() == Dialect::SQLite ? QStringLiteral("PRAGMA busy_timeout = 200")
                                      : QStringLiteral("SET lock_timeout = '200ms'"));
    open();
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    MessageRecorder messages;
    messages.answer(IDNO);
    bool editorOpened = false;
    const auto holdTheLock = [&] {
        // SQLite: a write transaction takes the file's write lock as it
        // starts; PostgreSQL: the table of the rows the save links (the
        // invoice's head is the open editor's own).
        EXPECT_TRUE(other.startTransaction());
        EXPECT_TRUE(Command(other).execute(dialect() == Dialect::SQLite
                                               ? QStringLiteral("DELETE FROM Fatture WHERE IDFattura < 0")
                                               : QStringLiteral("LOCK TABLE sottofatture IN EXCLUSIVE MODE")));
    };
    // On a file the other program's lock is met when the editor would open,
    // before anything is typed; on a server when the edit is saved.
    if (dialect() == Dialect::SQLite)
        holdTheLock();
    auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        editorOpened = true;
        static_cast<QLineEdit*>(d->control(1061))->setText(QStringLiteral("2/2024"));
        if (dialect() != Dialect::SQLite)
            holdTheLock();
        d->accept();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    view->PreTranslateKey(&enter);
    other.abort();
    EXPECT_EQ(editorOpened, dialect() != Dialect::SQLite);
    // On the server the save is offered again; given up, nothing of it stays.
    EXPECT_EQ(messages.texts(), QStringList{dialect() == Dialect::SQLite ? kBusy : kSaveAgain});
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(cell(0, 1), QStringLiteral("1/2024"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Numero FROM Fatture")).toString(), QStringLiteral("1/2024"));
}

// Another program holds what the save writes past the wait and lets go
// while the user reads the question; an administrator's cancel of the
// waiting save alike. Yes saves the same invoice again, once and whole with
// both typed rows; No leaves nothing of it. On SQLite the open editor holds
// the file's write lock: nothing can refuse its save.
TEST_P(FattureViewTest, ASaveRefusedForAPassingReasonIsOfferedAgainWithItsRows)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: the open editor holds the file";
    const int c = party(QStringLiteral("Rossi"));
    const int stored = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    const int storedRow = row(stored, money(100), 0.2, 0);
    const QString cancelled = QStringLiteral("The database server stopped the save (canceling statement due to user "
                                             "request), so the invoice is not saved yet. Try again? (No discards it.)");
    struct Case { const char* name; bool edit; bool cancel; bool yes; };
    const Case cases[] = {
        {"new, saved again", false, false, true},
        {"new, given up", false, false, false},
        {"opened, saved again", true, false, true},
        {"new, stopped by an administrator, saved again", false, true, true},
    };
    open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exec(k.cancel ? QStringLiteral("SET lock_timeout = '60s'") : QStringLiteral("SET lock_timeout = '200ms'"));
        OtherUser other(m_db->connectionString());
        std::future<bool> cancel;
        MessageRecorder messages;
        messages.answer(k.yes ? IDYES : IDNO);
        messages.whileShown([&](const MessageRecorder::Entry&) { other.session().abort(); });
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            static_cast<QLineEdit*>(d->control(1061))->setText(QStringLiteral("7/2024"));
            addRow(d, "First", "10", "20%", "0%");
            addRow(d, "Second", "20", "20%", "0%");
            // A new invoice's head, or a stored row the edit links again.
            EXPECT_TRUE(Command(other.session())
                            .execute(k.edit ? QStringLiteral("SELECT IDSottoFattura FROM SottoFatture "
                                                             "WHERE IDSottoFattura = %1 FOR UPDATE").arg(storedRow)
                                            : QStringLiteral("LOCK TABLE fatture IN EXCLUSIVE MODE")));
            if (k.cancel)
                cancel = Elsewhere(m_db->connectionString(), [](Session& s) { return testpg::cancelLockWaiter(s); });
            d->accept();
        });
        if (k.edit) {
            view->selectOnly(0);
            view->OnCommand(ID_OPEN_FATTURA);
        } else {
            view->OnCommand(ID_NEW_FATTCLI);
        }
        if (k.cancel) {
            EXPECT_TRUE(cancel.get());
        }
        EXPECT_EQ(messages.texts(), QStringList{k.cancel ? cancelled : kSaveAgain});
        EXPECT_FALSE(m_session.isTransactionActive());
        const int id = k.edit ? stored : lastId("Fatture", "IDFattura");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture WHERE Numero = '7/2024'")), k.yes ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), k.yes && !k.edit ? 2 : 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), k.yes ? 3 : 1);
        if (k.yes) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}),
                      k.edit ? 3 : 2);
        }
        EXPECT_EQ(numbers().count(QStringLiteral("7/2024")), k.yes ? 1 : 0);
        // Back as it was for the next case.
        exec(QStringLiteral("DELETE FROM SottoFatture WHERE IDSottoFattura <> ?"), {storedRow});
        exec(QStringLiteral("DELETE FROM Fatture WHERE IDFattura <> ?"), {stored});
        exec(QStringLiteral("UPDATE Fatture SET Numero = '1/2024'"));
        view->OnUpdate();
    }
}

// A row step another session refuses inside the open editor (its table
// held, or the row being changed locked) is told once with the busy text
// and spoils nothing: done again once the lock lifts, it is saved with the
// change made before it, each row stored once.
TEST_P(FattureViewTest, ARowRefusedOnceIsDoneAgainAndSavedWithTheWorkBeforeIt)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: the open editor holds the file";
    const int c = party(QStringLiteral("Rossi"));
    open();
    {
        SCOPED_TRACE("a new invoice's first row");
        MessageRecorder messages;
        int refused = -1;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            {
                DataSource ds;
                Session holder;
                ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
                ASSERT_TRUE(HoldServerTable(m_session, holder, "sottofatture"));
                addRow(d, "First", "10", "20%", "0%");
                refused = d->rowsList()->topLevelItemCount();
                // Let go at once: a closed connection's locks go a moment later.
                holder.abort();
            }
            addRow(d, "First", "10", "20%", "0%");
            d->accept();
            // An editor that cannot save (no rows) stays open: closed here.
            if (d->isVisible())
                d->reject();
        });
        view->OnCommand(ID_NEW_FATTCLI);
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(messages.texts(), QStringList{kBusy});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ? AND Descrizione = 'First'"),
                        {lastId("Fatture", "IDFattura")}),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
    }
    {
        SCOPED_TRACE("a stored row's change after another's");
        const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("2/2024"));
        const int a = row(id, money(100), 0.2, 0, 0, QStringLiteral("A"));
        const int b = row(id, money(50), 0.2, 0, 0, QStringLiteral("B"));
        exec(QStringLiteral("SET lock_timeout = '200ms'"));
        view->OnUpdate();
        const int line = numbers().indexOf(QStringLiteral("2/2024"));
        ASSERT_GE(line, 0);
        MessageRecorder messages;
        QStringList shown;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            const auto change = [d](int i, const QString& text) {
                d->rowsList()->setCurrentItem(d->rowsList()->topLevelItem(i));
                auto* description = static_cast<QLineEdit*>(d->control(1056));
                description->clear();
                QTest::keyClicks(description, text);
                d->OnSaveRow();
            };
            change(0, QStringLiteral("A changed"));
            {
                OtherUser holder(m_db->connectionString());
                EXPECT_TRUE(Command(holder.session())
                                .execute(QStringLiteral("SELECT IDSottoFattura FROM SottoFatture WHERE IDSottoFattura = ? "
                                                        "FOR UPDATE"),
                                         {b}));
                change(1, QStringLiteral("B changed"));
                holder.session().abort();
            }
            change(1, QStringLiteral("B changed"));
            for (int i = 0; i < d->rowsList()->topLevelItemCount(); ++i)
                shown << d->rowsList()->topLevelItem(i)->text(0);
            d->accept();
            // An editor that cannot save (no rows) stays open: closed here.
            if (d->isVisible())
                d->reject();
        });
        view->selectOnly(line);
        view->OnCommand(ID_OPEN_FATTURA);
        EXPECT_EQ(messages.texts(), QStringList{kBusy});
        EXPECT_EQ(shown, QStringList({"A changed", "B changed"}));
        EXPECT_EQ(scalar(QStringLiteral("SELECT Descrizione FROM SottoFatture WHERE IDSottoFattura = ?"), {a}).toString(),
                  QStringLiteral("A changed"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT Descrizione FROM SottoFatture WHERE IDSottoFattura = ?"), {b}).toString(),
                  QStringLiteral("B changed"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 2);
    }
}

// An administrator cancels a statement of "Acquire" that is not its own
// bounded wait: the read of the sales' rows while another session holds
// their table, or an insert waiting for another session's brief lock. The
// import ends there: nothing billed, told so with the server's reason, the stopped
// statement not run again; "Acquire" again in the same editor bills all 20
// sales, each once, and the invoice saves.
TEST_P(FattureViewTest, AnAcquireAnAdministratorCancelsEndsThereAndCanBeDoneAgain)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no administrator to cancel a statement";
    const int c = party(QStringLiteral("Rossi"));
    std::vector<int> sales;
    for (int day = 1; day <= 20; ++day) {
        sales.push_back(movement(c, 1, DateTime(2023, 12, day, 9, 0, 0), QStringLiteral("%1/2023").arg(day)));
        movementRow(sales.back(), money(day), 1);
    }
    // Every invoice row written takes a brief lock another session may hold.
    exec(QStringLiteral("CREATE FUNCTION brief_lock() RETURNS trigger LANGUAGE plpgsql AS "
                        "'BEGIN PERFORM pg_advisory_xact_lock_shared(7607); RETURN NEW; END'"));
    exec(QStringLiteral("CREATE TRIGGER brief_lock BEFORE INSERT ON SottoFatture FOR EACH ROW EXECUTE FUNCTION brief_lock()"));
    // However long the cancel takes to come on a busy machine.
    exec(QStringLiteral("SET lock_timeout = '60s'"));
    const auto acquire = [](CFattureDialog* d) {
        static_cast<QDateEdit*>(d->control(1060))->setDate(QDate(2024, 1, 20));
        auto filter = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) { f->accept(); });
        d->button(2927)->click();
    };
    struct Case { const char* name; const char* hold; const char* stopped; };
    const Case cases[] = {
        {"the sales' rows read", "LOCK TABLE sottomovimenti IN ACCESS EXCLUSIVE MODE", "FROM SottoMovimenti"},
        {"an insert", "SELECT pg_advisory_xact_lock(7607)", "INSERT INTO SottoFatture"},
    };
    open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QStringList refused, after;
        int rowsRefused = -1, rowsAfter = -1;
        std::atomic<int> runs = 0;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            {
                OtherUser holder(m_db->connectionString());
                ASSERT_TRUE(Command(holder.session()).execute(QString::fromLatin1(k.hold)));
                ObserveStatements([&](const QString& sql, const QVariantList&) {
                    if (sql.contains(QLatin1String(k.stopped)))
                        ++runs;
                });
                auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
                auto cancel = Elsewhere(m_db->connectionString(), [](Session& s) { return testpg::cancelLockWaiter(s); });
                MessageRecorder messages;
                acquire(d);
                EXPECT_TRUE(cancel.get());
                refused = messages.texts();
                rowsRefused = d->rowsList()->topLevelItemCount();
                holder.session().abort();
            }
            MessageRecorder messages;
            acquire(d);
            after = messages.texts();
            rowsAfter = d->rowsList()->topLevelItemCount();
            d->accept();
            // An editor that cannot save (no rows) stays open: closed here.
            if (d->isVisible())
                d->reject();
        });
        MessageRecorder saving;
        view->OnCommand(ID_NEW_FATTCLI);
        EXPECT_TRUE(saving.texts().isEmpty()) << saving.texts().join(u'\n').toStdString();
        // Nothing was billed, and the server's reason is told.
        EXPECT_EQ(refused, QStringList{QStringLiteral("No sale was billed: the sales were left unbilled, without rows "
                                                      "in the invoice.\nThe database server stopped the command "
                                                      "(canceling statement due to user request)")});
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(rowsRefused, 0);
        EXPECT_TRUE(after.isEmpty()) << after.join(u'\n').toStdString();
        EXPECT_EQ(rowsAfter, 20);
        EXPECT_FALSE(m_session.isTransactionActive());
        const int id = lastId("Fatture", "IDFattura");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ? AND IDMovimento IS NOT NULL"), {id}),
                  20);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 20);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT IDMovimento) FROM SottoFatture")), 20);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti WHERE Contabilizzato = 1")), 20);
        exec(QStringLiteral("DELETE FROM SottoFatture"));
        exec(QStringLiteral("DELETE FROM Fatture"));
        exec(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0"));
    }
}

// Another user's editor holds an invoice, or another program holds the
// invoices table whole, and the program's session has a statement timeout
// shorter than its brief wait for an editor's lock: opening the invoice is
// told in use and opens no editor, deleting it is refused as in use, and
// nothing changes.
TEST_P(FattureViewTest, AnInvoiceHeldElsewhereIsToldInUseUnderAShortStatementTimeout)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: the other user's editor keeps the file itself";
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(id, money(100), 0.2, 0);
    open();
    auto editor = WhenModal<CFattureDialog>([](CFattureDialog* d) {
        ADD_FAILURE() << "an editor opened on an invoice held elsewhere";
        d->reject();
    });
    const std::pair<const char*, std::function<void(Session&)>> holders[] = {
        {"another user's editor",
         [id](Session& s) { EXPECT_EQ(LockForEditor(s, id), docstore::RowLock::Taken); }},
        {"the table held whole",
         [](Session& s) { EXPECT_TRUE(Command(s).execute(QStringLiteral("LOCK TABLE fatture IN EXCLUSIVE MODE"))); }},
    };
    for (const auto& [name, hold] : holders) {
        SCOPED_TRACE(name);
        OtherUser other(m_db->connectionString());
        hold(other.session());
        exec(QStringLiteral("SET statement_timeout = '200ms'"));
        auto reset = qScopeGuard([this] { exec(QStringLiteral("SET statement_timeout = 0")); });
        MessageRecorder messages;
        messages.answer(IDYES);
        view->selectOnly(0);
        view->OnCommand(ID_OPEN_FATTURA);
        view->OnCommand(ID_DEL_FATTURA);
        EXPECT_EQ(messages.texts(), QStringList({LoadString(IDS_FAT_IN_USE), LoadString(IDS_ANA_CONFIRM_DELETE),
                                                 LoadString(IDS_FAT_IN_USE)}));
        EXPECT_EQ(view->rowCount(), 1);
        EXPECT_FALSE(m_session.isTransactionActive());
        other.session().abort();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 1);
    }
}

// The rows of a stored invoice that cannot be read as its editor opens
// (another program holds them whole on the server) are told, and no editor
// opens without them; once the other lets go the invoice opens whole.
TEST_P(FattureViewTest, AnInvoiceWhoseRowsCannotBeReadDoesNotOpenWithoutThem)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "reading waits for no one on a file";
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(id, money(100), 0.2, 0);
    row(id, money(50), 0.2, 0);
    open();
    DataSource ds;
    Session holder;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
    ASSERT_TRUE(HoldServerTable(m_session, holder, "sottofatture"));
    std::vector<int> shownRows;
    auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        shownRows.push_back(d->rowsList()->topLevelItemCount());
        d->reject();
    });
    MessageRecorder rec;
    rec.whileShown([&](const MessageRecorder::Entry&) { holder.abort(); });
    view->selectOnly(0);
    view->OnCommand(ID_OPEN_FATTURA);
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    ASSERT_TRUE(shownRows.empty());   // the editor watcher serves one opening
    EXPECT_FALSE(m_session.isTransactionActive());
    view->selectOnly(0);
    view->OnCommand(ID_OPEN_FATTURA);
    EXPECT_EQ(shownRows, std::vector<int>{2});
    EXPECT_EQ(rec.texts().size(), 1);
}

// The connection to the server is lost while an invoice is open (its server
// process ended; the server answers again at once): whatever the editor runs
// next says once that what it held was lost, and the editor closes. Nothing
// of it is stored, the invoice is free again, and the next editor, of the
// same invoice or a new one, saves. Before, every later row and Save said
// "try again once the server answers", which could never succeed there.
TEST_P(FattureViewTest, AnEditorCutOffFromTheServerSaysSoOnceClosesAndTheNextOneSaves)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a file has no connection to lose";
    const int c = party(QStringLiteral("Rossi"));
    const int stored = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(stored, money(100), 0.2, 0);
    const int sale = movement(c, 1, DateTime(2023, 12, 31, 18, 0, 0), QStringLiteral("9/2023"));
    movementRow(sale, money(10), 3);
    const auto acquire = [](CFattureDialog* d) {
        static_cast<QDateEdit*>(d->control(1060))->setDate(QDate(2024, 1, 20));
        auto period = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* f) { f->accept(); });
        d->button(2927)->click();
    };
    open();
    ASSERT_EQ(view->rowCount(), 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const QString cs = m_db->connectionString();
    // The registry's own party dialog, which stores on the editor's session.
    recorddialogs::SetPartyOpeners({&clifor::NewPartyFromDialog, &clifor::EditPartyFromDialog});
    const std::shared_ptr<void> unset(nullptr, [](void*) { recorddialogs::SetPartyOpeners({}); });
    const auto partySaved = [this](const char* name, bool cut) {
        return WhenModal<CAnagraficaDialog>([this, name, cut](CAnagraficaDialog* a) {
            if (cut) {
                EXPECT_TRUE(testpg::CutConnection(m_session));
            }
            a->edit(116)->setText(QString::fromUtf8(name));
            a->okButton()->click();
        });
    };
    struct Case {
        const char* name;
        bool storedInvoice;   // else a new one, with a row written before the cut
        std::function<void(CFattureDialog*)> run;
        bool cutFirst = true;   // else the case cuts the connection itself
    };
    const Case cases[] = {
        {"insert a row", false, [](CFattureDialog* d) { addRow(d, "Extra", "30", "0%", "0%"); }},
        {"save a row", true,
         [](CFattureDialog* d) {
             static_cast<QLineEdit*>(d->control(1056))->setText(QStringLiteral("Changed"));
             d->OnSaveRow();
         }},
        {"delete a row", true, [](CFattureDialog* d) { d->OnDeleteRow(); }},
        {"change the currency", false,
         [](CFattureDialog* d) {
             auto rate = WhenModal<CValutaDialog>([](CValutaDialog* v) {
                 v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("2"));
                 v->accept();
             });
             d->button(2931)->click();
         }},
        {"acquire the sales", false, acquire},
        {"store the party from the editor", true, [](CFattureDialog* d) { d->OnEditCliFor(); }},
        {"store a new party from the editor", false,
         [&](CFattureDialog* d) {
             auto party = partySaved("Bianchi", false);
             d->OnNewCliFor();
         }},
        {"store the party, the server gone while its dialog is open", true,
         [&](CFattureDialog* d) {
             auto party = partySaved("Rossi & Co", true);
             d->OnEditCliFor();
         },
         false},
        {"save a new invoice", false, [](CFattureDialog* d) { d->accept(); }},
        {"save a stored invoice", true, [](CFattureDialog* d) { d->accept(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MessageRecorder rec;
        bool stillOpen = true;
        auto armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            if (!k.storedInvoice)
                addRow(d, "One", "10", "20%", "0%");
            if (k.cutFirst) {
                EXPECT_TRUE(testpg::CutConnection(m_session));
            }
            k.run(d);
            stillOpen = d->isVisible();
            // The user tries once more, then saves.
            if (stillOpen) {
                addRow(d, "Again", "20", "0%", "0%");
                d->accept();
            }
            if (d->isVisible())
                d->reject();
        });
        if (k.storedInvoice) {
            view->selectOnly(0);
            EXPECT_TRUE(view->PreTranslateKey(&enter));
        } else {
            view->OnCommand(ID_NEW_FATTCLI);
        }
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_FAT_EDITOR_CONNECTION_LOST)});
        EXPECT_FALSE(stillOpen);
        EXPECT_FALSE(m_session.isTransactionActive());
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE Descrizione = 'Consulting'")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COALESCE(Contabilizzato, 0) FROM Movimenti")), 0);
        EXPECT_EQ(view->rowCount(), 1);
    }

    // The invoice is free again and takes its edit; a new invoice bills the sale once.
    MessageRecorder rec;
    auto armed = WhenModal<CFattureDialog>([](CFattureDialog* d) {
        addRow(d, "Extra", "30", "0%", "0%");
        d->accept();
    });
    view->selectOnly(0);
    EXPECT_TRUE(view->PreTranslateKey(&enter));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {stored}), 2);
    armed = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        acquire(d);
        d->accept();
    });
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura <> ?"), {stored}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 1);
}

// A read that fills what the editor shows fails as it opens (the server
// stops it, another program holds its table): the number of a new invoice,
// the parties, a stored invoice's rows. Told with the cause, and no editor
// opens, none without a number to save it by or with a party list that
// would store no party; nothing stays. Once the read goes through, the
// editor opens whole.
TEST_P(FattureViewTest, AnEditorWhoseReadsFailDoesNotOpenAndSaysWhy)
{
    const int c = party(QStringLiteral("Rossi"), 1, QStringLiteral("R01"), QStringLiteral("Banca R"));
    const int id = invoice(Sale, DateTime(2020, 3, 4, 10, 0, 0), c, QStringLiteral("1/2020"));
    row(id, money(100), 0.2, 0);
    row(id, money(50), 0.2, 0);
    open();
    const QString stopped = QStringLiteral("\nThe database server stopped the command (canceling statement due to "
                                           "statement timeout)");
    const QString parties = QStringLiteral("SELECT IDCliFor, RagSoc, Codice, Banca, IBAN FROM CliFor WHERE IDCliFor > 0");
    struct Case {
        const char* name;
        bool stored;
        QString refused;
        DbFailure kind;
        QString told;
    };
    const Case cases[] = {
        {"a new invoice's number", false, QStringLiteral("SELECT Numero FROM Fatture"), DbFailure::Cancelled,
         QStringLiteral("Can not insert a new invoice!") + stopped},
        {"a new invoice's parties", false, parties, DbFailure::Busy, LoadString(IDS_DATABASE_BUSY)},
        {"a stored invoice's parties", true, parties, DbFailure::Cancelled,
         QStringLiteral("Unable to read the selected invoice!") + stopped},
        {"a stored invoice's rows", true, QStringLiteral("FROM SottoFatture WHERE IDSottoFattura IN"),
         DbFailure::Cancelled, QStringLiteral("Unable to read the selected invoice!") + stopped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto openIt = [&] {
            if (k.stored) {
                view->selectOnly(0);
                view->OnCommand(ID_OPEN_FATTURA);
            } else {
                view->OnCommand(ID_NEW_FATTCLI);
            }
        };
        {
            MessageRecorder rec;
            auto editor = WhenModal<CFattureDialog>([](CFattureDialog* d) {
                ADD_FAILURE() << "an editor opened without what it shows";
                d->reject();
            });
            RefuseStatementsForTest([&k](const QString& sql) { return sql.contains(k.refused); }, k.kind);
            auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            openIt();
            EXPECT_EQ(rec.texts(), QStringList{k.told});
            EXPECT_FALSE(m_session.isTransactionActive());
        }
        QString number, bank;
        int rows = -1;
        auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
            number = static_cast<QLineEdit*>(d->control(1061))->text();
            bank = static_cast<QLineEdit*>(d->control(1066))->text();
            rows = d->rowsList()->topLevelItemCount();
            d->reject();
        });
        MessageRecorder rec;
        openIt();
        EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'\n').toStdString();
        EXPECT_EQ(number, k.stored ? QStringLiteral("1/2020") : QStringLiteral("1/%1").arg(QDate::currentDate().year()));
        EXPECT_EQ(bank, k.stored ? QString() : QStringLiteral("Banca R"));   // a stored invoice keeps its own
        EXPECT_EQ(rows, k.stored ? 2 : 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 2);
    EXPECT_EQ(view->rowCount(), 1);
}

// The read of the invoice's party after the user chose one, stored a new
// one or changed one is refused (the server stops it): told once, with its
// cause, each time; the party shown stays one with its own code and bank
// (the one chosen before, or the party just changed), and a new one is
// listed to be chosen once it can be read. The invoice's rows, a later row
// change and its Save all work, and it is stored once, with its rows and
// the party chosen at last.
TEST_P(FattureViewTest, ARefusedReadOfThePartyIsToldAndTheInvoiceStillSaves)
{
    const int rossi = party(QStringLiteral("Rossi"), 1, QStringLiteral("R01"), QStringLiteral("Banca R"));
    party(QStringLiteral("Verdi"), 1, QStringLiteral("V01"), QStringLiteral("Banca V"));
    recorddialogs::SetPartyOpeners(
        {[](QWidget*, const Session& s, bool customer) -> std::optional<recorddialogs::PartySaved> {
             Command c(s);
             if (!c.open(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice, Banca) "
                                        "VALUES ('Nuovo', ?, 0, 'N01', 'Banca N') RETURNING IDCliFor"),
                         {customer ? 1 : 0})
                 || !c.moveFirst())
                 return std::nullopt;
             return recorddialogs::PartySaved{c.intValue(1).value_or(0), QStringLiteral("Nuovo"), QStringLiteral("N01")};
         },
         [](QWidget*, const Session& s, int id) -> std::optional<recorddialogs::PartySaved> {
             if (!Command(s).execute(QStringLiteral("UPDATE CliFor SET RagSoc = 'Rossi & Co', Banca = 'Banca RC' "
                                                    "WHERE IDCliFor = ?"),
                                     {id}))
                 return std::nullopt;
             return recorddialogs::PartySaved{id, QStringLiteral("Rossi & Co"), QStringLiteral("R01")};
         }});
    const std::shared_ptr<void> unset(nullptr, [](void*) { recorddialogs::SetPartyOpeners({}); });
    const QString told = QStringLiteral("Unable to read the customer or supplier from the database!\nThe database "
                                        "server stopped the command (canceling statement due to statement timeout)");
    open();
    struct Shown {
        QString party, code, bank;
        int listed = 0;
    };
    const auto shown = [](CFattureDialog* d) {
        return Shown{d->partyCombo()->currentText(), static_cast<QLineEdit*>(d->control(1064))->text(),
                     static_cast<QLineEdit*>(d->control(1066))->text(), d->partyCombo()->count()};
    };
    std::vector<std::pair<Shown, QStringList>> refused;
    Shown chosen;
    QStringList after;
    auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        addRow(d, "First", "10", "20%", "0%");
        addRow(d, "Second", "20", "20%", "0%");
        const std::function<void()> steps[] = {
            // Verdi chosen in the list (Rossi, the first, is chosen as it opens).
            [d] { QTest::keyClick(d->partyCombo(), Qt::Key_Down); },
            [d] { d->OnNewCliFor(); },
            [d] { d->OnEditCliFor(); },
        };
        for (const auto& step : steps) {
            MessageRecorder rec;
            RefuseStatementsForTest(
                [](const QString& sql) { return sql.contains(QLatin1String("FROM CliFor WHERE IDCliFor = ?")); });
            auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            step();
            refused.emplace_back(shown(d), rec.texts());
        }
        MessageRecorder rec;
        // The new party (before the changed one, now last), chosen now that
        // it can be read, and a row changed.
        QTest::keyClick(d->partyCombo(), Qt::Key_Up);
        chosen = shown(d);
        d->rowsList()->setCurrentItem(d->rowsList()->topLevelItem(0));
        auto* description = static_cast<QLineEdit*>(d->control(1056));
        description->clear();
        QTest::keyClicks(description, QStringLiteral("First changed"));
        d->OnSaveRow();
        d->accept();
        after = rec.texts();
    });
    MessageRecorder saving;
    view->OnCommand(ID_NEW_FATTCLI);
    EXPECT_TRUE(saving.texts().isEmpty()) << saving.texts().join(u'\n').toStdString();
    ASSERT_EQ(refused.size(), 3u);
    for (const auto& [state, texts] : refused)
        EXPECT_EQ(texts, QStringList{told});
    const auto expectShown = [](const Shown& s, const char* party, const char* code, const char* bank, int listed) {
        EXPECT_EQ(s.party, QString::fromUtf8(party));
        EXPECT_EQ(s.code, QString::fromUtf8(code));
        EXPECT_EQ(s.bank, QString::fromUtf8(bank));
        EXPECT_EQ(s.listed, listed);
    };
    expectShown(refused[0].first, "Rossi", "R01", "Banca R", 2);
    expectShown(refused[1].first, "Rossi", "R01", "Banca R", 3);
    expectShown(refused[2].first, "Rossi & Co", "R01", "Banca R", 3);
    expectShown(chosen, "Nuovo", "N01", "Banca N", 3);
    EXPECT_TRUE(after.isEmpty()) << after.join(u'\n').toStdString();
    EXPECT_FALSE(m_session.isTransactionActive());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Fatture")), 1);
    const int id = lastId("Fatture", "IDFattura");
    const int nuovo = count(QStringLiteral("SELECT IDCliFor FROM CliFor WHERE RagSoc = 'Nuovo'"));
    EXPECT_EQ(count(QStringLiteral("SELECT IDCliFor FROM Fatture")), nuovo);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Banca FROM Fatture")).toString(), QStringLiteral("Banca N"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = ?"), {id}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE Descrizione = 'First changed'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT RagSoc FROM CliFor WHERE IDCliFor = ?"), {rossi}).toString(),
              QStringLiteral("Rossi & Co"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("Nuovo"));
}

// Another user deleted the invoice before this one opened it, or while this
// one's lock waited for that user's delete (on the server): told that it is
// gone, and its line leaves the list; no editor opens.
TEST_P(FattureViewTest, AnInvoiceDeletedByAnotherUserIsToldGoneAndLeavesTheList)
{
    const bool server = GetParam() == Engine::PostgreSQL;
    const int c = party(QStringLiteral("Rossi"));
    const QString cs = m_db->connectionString();
    open();
    auto editor = WhenModal<CFattureDialog>([](CFattureDialog* d) {
        ADD_FAILURE() << "an editor opened on an invoice another user deleted";
        d->reject();
    });
    for (const bool waited : {false, true}) {
        if (waited && !server)
            break;   // one writer at a time: nothing to wait for
        SCOPED_TRACE(waited ? "deleted while this one waited" : "deleted before");
        const int kept = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
        row(kept, money(10), 0.2, 0);
        const int id = invoice(Sale, DateTime(2024, 3, 5, 10, 0, 0), c, QStringLiteral("2/2024"));
        row(id, money(100), 0.2, 0);
        view->OnUpdate();
        ASSERT_EQ(numbers(), QStringList({"2/2024", "1/2024"}));
        std::promise<void> deleting;
        auto other = Elsewhere(cs, [id, waited, &deleting](Session& s) {
            if (!waited) {
                const bool done = DeleteInvoice(s, id);
                deleting.set_value();
                return done;
            }
            // Deleted, and committed once this user's lock waits for it.
            EXPECT_TRUE(s.startTransaction());
            const bool done = DeleteInvoice(s, id);
            deleting.set_value();
            EXPECT_TRUE(testpg::waitForLockWaiter(s));
            return s.commit() && done;
        });
        deleting.get_future().wait();
        MessageRecorder rec;
        view->selectOnly(0);
        view->OnCommand(ID_OPEN_FATTURA);
        EXPECT_TRUE(other.get());
        EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_FAT_DELETED_ELSEWHERE)});
        EXPECT_EQ(numbers(), QStringList{"1/2024"});
        EXPECT_EQ(view->selectedInvoice(), kept);
        EXPECT_FALSE(m_session.isTransactionActive());
        exec(QStringLiteral("DELETE FROM SottoFatture"));
        exec(QStringLiteral("DELETE FROM Fatture"));
    }
}

// A save refused for a reason that does not pass (a table the save writes
// is gone) is told and undone, and after its ROLLBACK nothing is sent: no
// savepoint outlives the transaction.
TEST_P(FattureViewTest, ASaveRefusedForGoodSendsNothingAfterItsRollback)
{
    const int c = party(QStringLiteral("Rossi"));
    const int id = invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024"));
    row(id, money(100), 0.2, 0);
    open();
    QStringList sent;
    auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
        addRow(d, "Extra", "50", "0%", "0%");
        static_cast<QLineEdit*>(d->control(1061))->setText(QStringLiteral("1-BIS/2024"));
        exec(QStringLiteral("ALTER TABLE SottoFatture RENAME TO SottoFattureAway"));
        ObserveStatements([&sent](const QString& sql, const QVariantList&) { sent << sql; });
        d->accept();
    });
    auto unobserve = qScopeGuard([] { ObserveStatements(nullptr); });
    MessageRecorder rec;
    view->selectOnly(0);
    view->OnCommand(ID_OPEN_FATTURA);
    ObserveStatements(nullptr);
    EXPECT_EQ(rec.texts(), QStringList{"Error saving invoice!"});
    ASSERT_TRUE(sent.contains(QStringLiteral("ROLLBACK")));
    EXPECT_EQ(sent.back(), QStringLiteral("ROLLBACK")) << sent.join(u'\n').toStdString();
    EXPECT_EQ(sent.count(QStringLiteral("ROLLBACK")), 1);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Numero FROM Fatture")).toString(), QStringLiteral("1/2024"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
}

VORNA_INSTANTIATE_ENGINES(FattureViewTest);

// The server stops at once (as a crash or a power cut stops it) and starts
// again or stays down: the program's connection, idle meanwhile, is found
// broken only by its next read.
class FattureServerRestartTest : public OnPrivateServer<FattureViewTest> {
protected:
    // Two invoices with a row each, the newest first.
    void invoices()
    {
        const int c = party(QStringLiteral("Rossi"));
        row(invoice(Sale, DateTime(2024, 3, 4, 10, 0, 0), c, QStringLiteral("1/2024")), money(100), 0.2, 0);
        row(invoice(Sale, DateTime(2024, 2, 4, 10, 0, 0), c, QStringLiteral("2/2024")), money(50), 0.2, 0);
    }
    QStringList paneTexts() const
    {
        QStringList out;
        for (int i = 0; i < paneList()->topLevelItemCount(); ++i)
            out << paneList()->topLevelItem(i)->text(0);
        return out;
    }
};

TEST_P(FattureServerRestartTest, TheFirstReadsAfterARestartShowTheListAndTheRows)
{
    invoices();
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    open();
    EXPECT_EQ(numbers(), QStringList({"1/2024", "2/2024"}));
    EXPECT_EQ(paneTexts(), QStringList{"Consulting"});

    // The rows pane is the first to read.
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    view->selectOnly(1);
    EXPECT_EQ(paneTexts(), QStringList{"Consulting"});

    // Update, twice in a row.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s_server->halt());
        ASSERT_TRUE(s_server->resume());
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(numbers(), QStringList({"1/2024", "2/2024"}));
    }
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}

TEST_P(FattureServerRestartTest, WhileTheServerIsDownTheListAndThePaneSayTheyCannotRead)
{
    invoices();
    open();
    ASSERT_EQ(view->rowCount(), 2);
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    {
        MessageRecorder rec;
        view->selectOnly(1);
        EXPECT_EQ(paneTexts(), QStringList{"Unable to read the rows of this invoice: the connection to the "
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
    EXPECT_EQ(numbers(), QStringList({"1/2024", "2/2024"}));
    EXPECT_EQ(paneTexts(), QStringList{"Consulting"});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}
VORNA_INSTANTIATE_ENGINES(FattureServerRestartTest);

// The program reaches the server through a relay that cuts the connection at
// the invoice's COMMIT: the user is told what the server did with it, read on
// a new connection.
class FattureCommitCutTest : public FattureViewTest {
protected:
    void SetUp() override
    {
        FattureViewTest::SetUp();
        ASSERT_TRUE(m_proxy.ok());
        ASSERT_TRUE(m_proxy.reopen(m_ds, m_session, m_db->connectionString())) << m_ds.lastError().toStdString();
        App().m_session = m_session;
    }
    CommitCutProxy m_proxy{testpg::port()};
};

TEST_P(FattureCommitCutTest, AnInvoiceWhoseCommitLosesTheConnectionIsToldAsTheServerDecidedIt)
{
    party(QStringLiteral("Rossi"));
    open();
    int invoices = 0;
    for (const CommitCutProxy::Case& k : CommitCutProxy::cases()) {
        SCOPED_TRACE(k.name);
        {
            MessageRecorder rec;
            auto editor = WhenModal<CFattureDialog>([&](CFattureDialog* d) {
                addRow(d, "Consulting", "100", "20%", "4%");
                m_proxy.arm(k);
                d->accept();
            });
            view->OnCommand(ID_NEW_FATTCLI);
            m_proxy.refuseNew(false);
            EXPECT_EQ(rec.texts(), k.told == DbFailure::None ? QStringList() : QStringList{k.toldText()});
        }
        invoices += k.stored ? 1 : 0;
        const QString cs = m_db->connectionString();
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Fatture")), invoices);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), invoices);
        if (k.told == DbFailure::None) {
            EXPECT_EQ(view->rowCount(), invoices);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Server, FattureCommitCutTest, testing::Values(Engine::PostgreSQL), EngineName);
