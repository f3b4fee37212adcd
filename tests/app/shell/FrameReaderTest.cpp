/*
 * Tests the main frame's barcode-search mode, with a pseudo-terminal standing in for the serial
 * reader, and the frame messages that lend the reader, select a movement, run the units editor and
 * refresh an item's figures. SetUp writes the reader's profile settings before any frame exists,
 * so each frame built by start() reads them on creation. start() must also come before addItem(),
 * which refreshes the items view it sets. The tests poll by calling OnTimer(4) right after
 * pty.send(), so nothing waits on the real timer. VORNA_INSTANTIATE_ENGINES runs each test once
 * per database engine.
 */
#include "FrameFixture.h"
#include "ArticoliView.h"
#include "CommandIds.h"
#include "DateTime.h"
#include "MovimentiView.h"
#include "ProfileKeys.h"
#include "PtyPair.h"
#include "Strings.h"
#include <QtSql/QSqlQuery>
#include <QtGui/QAction>
#include <QtWidgets/QTreeView>

// The frame's barcode-search mode against a database with items.
class FrameReaderTest : public FrameDbTest {
protected:
    void SetUp() override
    {
        FrameDbTest::SetUp();
        // Without an open pty pair there is no reader to write to, so every later step would be
        // meaningless.
        ASSERT_TRUE(pty.ok());
        pty.setAsReader();
        Profile::writeInt(keys::Hardware, keys::LettData, 8);
        Profile::writeInt(keys::Hardware, keys::LettParity, 256);
        Profile::writeInt(keys::Hardware, keys::LettStop, 1);
    }
    void start()
    {
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        frame = host->frame;
        // View 0 is used as the items view; clickCategory(0) later returns to this same tab.
        items = static_cast<CArticoliView*>(frame->view(0));
    }
    // An item in the database, and in the items list when listed.
    int addItem(const QString& barcode, bool listed = true)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre) VALUES (?, ?, ?)"),
             {barcode, QStringLiteral("Item ") + barcode, barcode});
        // This is the new row's id only because the insert just made the largest IDArticolo.
        const int id = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
        // With listed false the item is in the database but not in the loaded list, which the
        // not-found test relies on.
        if (listed)
            items->OnUpdateList();
        return id;
    }
    void switchModeOn()
    {
        // The action's enabled state is read after UpdateCommandUI recomputes it from the current
        // profile.
        frame->UpdateCommandUI();
        QAction* mode = frame->ribbon()->actions(ID_FIND_BARCODE).front();
        ASSERT_TRUE(mode->isEnabled());
        mode->trigger();
        ASSERT_TRUE(frame->findBarcodeMode());
    }
    int selectedId() const
    {
        const auto sel = items->selectedRows();
        // Gives -1 both for no selection and for more than one selected row.
        return sel.size() == 1 ? items->GetArticoloID(sel.front()) : -1;
    }

    Pty pty;
    CMainFrame* frame = nullptr;
    CArticoliView* items = nullptr;
};

TEST_P(FrameReaderTest, ACodeInOneOrTwoReadsSelectsItsItemOnce)
{
    start();
    addItem(QStringLiteral("999"));
    const int id = addItem(QStringLiteral("12345"));
    switchModeOn();
    // Switching the mode on stores it in the profile as 1 and starts timer 4 at a 300 ms interval.
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, -1), 1);
    EXPECT_TRUE(frame->isTimerActive(4));
    EXPECT_EQ(frame->timerInterval(4), 300);

    MessageRecorder messages;
    // A whole code with its CR LF arrives in one read; the direct OnTimer(4) call is the poll that
    // consumes it.
    pty.send("12345\r\n");
    frame->OnTimer(4);
    EXPECT_EQ(selectedId(), id);
    EXPECT_EQ(theApp.m_nCurArticolo, id);

    // Both the selection and the current item are cleared, so the next match has to select the
    // item again.
    items->listView()->clearSelection();
    theApp.m_nCurArticolo = 0;
    pty.send("123");
    // "123" has no line end yet, so nothing is selected; the later "45\r\n" completes the buffered
    // code to 12345.
    frame->OnTimer(4);
    EXPECT_EQ(selectedId(), -1);
    pty.send("45\r\n");
    frame->OnTimer(4);
    EXPECT_EQ(selectedId(), id);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
}

TEST_P(FrameReaderTest, UnknownCodesGiveTheNotFoundMessageAndPollingGoesOn)
{
    start();
    const int id = addItem(QStringLiteral("555"));
    // 777 is stored but not listed, so it gets the same not-found message as 404, which is in
    // neither.
    const int unlisted = addItem(QStringLiteral("777"), false);
    ASSERT_GT(unlisted, 0);
    switchModeOn();
    MessageRecorder messages;
    // Four lines in one read: two codes not found, an empty line that gives no message, and 555,
    // which is selected.
    pty.send("404\r\n777\r\n\r\n555\r\n");   // the last code in the same read is not lost; a blank line is no code
    frame->OnTimer(4);
    EXPECT_EQ(messages.texts(), (QStringList{
                                    "The product with a bar code 404 is not present in the archive!",
                                    "The product with a bar code 777 is not present in the archive!"}));
    EXPECT_EQ(selectedId(), id);
    EXPECT_TRUE(frame->isTimerActive(4));
}

TEST_P(FrameReaderTest, ALineLongerThanTheReaderBufferIsDroppedAndToldOnce)
{
    start();
    const int id = addItem(QStringLiteral("555"));
    switchModeOn();
    MessageRecorder messages;
    // A stuck reader: a line of noise over several polls, then a good code.
    for (int i = 0; i < 3; ++i) {
        // Three polls of 200 bytes each with no line end already pass 254 characters; the whole
        // line gives one warning, and 555 after it is still read.
        pty.send(QByteArray(200, 'Z'));
        frame->OnTimer(4);
    }
    pty.send("Z\r\n555\r\n");
    frame->OnTimer(4);
    EXPECT_EQ(messages.texts(), QStringList{"The barcode reader sent a code longer than 254 characters; it was ignored."});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(selectedId(), id);
    EXPECT_TRUE(frame->isTimerActive(4));
}

TEST_P(FrameReaderTest, TheReaderClosesOutsideTheItemsViewAndComesBack)
{
    start();
    switchModeOn();
    // Leaving the items tab closes the port and stops the timer; coming back to tab 0 reopens
    // both.
    host->clickCategory(5);
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    EXPECT_FALSE(frame->isTimerActive(4));
    host->clickCategory(0);
    EXPECT_TRUE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(frame->isTimerActive(4));

    // Switched off: leaving and coming back leaves it closed.
    frame->ribbon()->actions(ID_FIND_BARCODE).front()->trigger();
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, -1), 0);
    host->clickCategory(1);
    host->clickCategory(0);
    EXPECT_FALSE(frame->serialHolder()->isOpen());
}

TEST_P(FrameReaderTest, BorrowingTheReader)
{
    start();
    // wParam 1 asks to borrow the reader and wParam 0 gives it back; the answer is 1 only when
    // there was an open reader to lend or it could be reopened.
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 0);   // closed: nothing to lend
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    switchModeOn();
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 1);
    // While lent the port is closed and polling stops, but the mode itself stays on.
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    EXPECT_FALSE(frame->isTimerActive(4));
    EXPECT_TRUE(frame->findBarcodeMode());
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 0), 1);
    EXPECT_TRUE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(frame->isTimerActive(4));

    // Once the stored port cannot be opened, giving the reader back answers 0 and the timer is not
    // restarted.
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 1);
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 0), 0);
    EXPECT_FALSE(frame->isTimerActive(4));
}

TEST_P(FrameReaderTest, TheModeIsRestoredWithTheNextFrame)
{
    // The mode is written to the profile before the frame is built, so the new frame starts in it
    // with the port open.
    Profile::writeInt(keys::Settings, keys::FindBarcode, 1);
    start();
    EXPECT_TRUE(frame->findBarcodeMode());
    EXPECT_TRUE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(frame->isTimerActive(4));
    // Destroying the frame keeps the stored mode at 1.
    host.reset();
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, -1), 1);

    // A reader that cannot be opened: the mode stays on, silently, without a port.
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    MessageRecorder messages;
    start();
    EXPECT_TRUE(frame->findBarcodeMode());
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(FrameReaderTest, FindBarcodeNeedsASerialReader)
{
    start();
    struct Case { QString port; bool enabled; };
    // An empty port and "Keyboard" in any letter case leave the command disabled; only the pty's
    // serial device enables it.
    const Case cases[] = {{QString(), false}, {QStringLiteral("Keyboard"), false},
                          {QStringLiteral("KEYBOARD"), false}, {pty.slave(), true}};
    for (const Case& c : cases) {
        Profile::writeString(keys::Hardware, keys::LettPort, c.port);
        frame->UpdateCommandUI();
        EXPECT_EQ(frame->ribbon()->actions(ID_FIND_BARCODE).front()->isEnabled(), c.enabled) << c.port.toStdString();
    }
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    MessageRecorder messages;
    // The command is called directly, since a port that cannot be opened still counts as a serial
    // port.
    frame->OnFindBarcode();
    EXPECT_EQ(messages.texts(), QStringList{"Unable to activate the barcode reader, see the device configuration in the main menu of this software."});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(frame->findBarcodeMode());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, 0), 0);
}

TEST_P(FrameReaderTest, SelectMovimentoAnswersWhetherTheMovementExists)
{
    start();
    exec(QStringLiteral("INSERT INTO Movimenti (Tipo) VALUES (1)"));
    const int id = scalar(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")).toInt();
    auto* movements = static_cast<CMovimentiView*>(frame->view(1));
    const int reloads = movements->reloadCount();
    // The movement id goes in lParam; an existing one answers 1 and reloads the movements view
    // exactly once, and an unknown id answers 0.
    EXPECT_EQ(SendToMainFrame(WM_SELECT_MOVIMENTO, 0, id), 1);
    EXPECT_EQ(movements->reloadCount(), reloads + 1);
    EXPECT_EQ(SendToMainFrame(WM_SELECT_MOVIMENTO, 0, id + 100), 0);
}

TEST_P(FrameReaderTest, UnitsCommandRunsInItsOwnTransactionOnly)
{
    start();
    bool answer = false;
    int runs = 0;
    // The hook stands in for the units dialog: its answer decides whether the frame commits its
    // transaction (true) or rolls it back (false).
    theApp.m_runUnitsDialog = [&](Session& s) {
        ++runs;
        EXPECT_TRUE(s.isTransactionActive());
        Command(s).execute(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('zz')"));
        return answer;
    };
    const QString count = QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'zz'");
    frame->OnViewUnmis();   // cancelled: rolled back
    EXPECT_EQ(scalar(count).toInt(), 0);
    EXPECT_FALSE(m_session.isTransactionActive());
    answer = true;
    frame->OnViewUnmis();   // OK: kept
    EXPECT_EQ(scalar(count).toInt(), 1);
    EXPECT_FALSE(m_session.isTransactionActive());

    // With a transaction already open the frame neither commits nor aborts it, yet still runs the
    // dialog, hence three runs.
    ASSERT_TRUE(m_session.startTransaction());   // someone else's transaction is left alone
    frame->OnViewUnmis();
    EXPECT_TRUE(m_session.isTransactionActive());
    m_session.abort();
    EXPECT_EQ(runs, 3);

    // Saved, but the server refuses the commit (a statement run past the
    // data layer failed in the transaction): the user is told nothing was
    // stored.
    if (GetParam() == Engine::PostgreSQL) {
        // On PostgreSQL a failed statement leaves the open transaction unable to commit, so this
        // run's 'zz' is not stored and the count stays at 1.
        theApp.m_runUnitsDialog = [](Session& s) {
            Command(s).execute(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('zz')"));
            QSqlQuery(s.database()).exec(QStringLiteral("SELECT * FROM NoSuchTable"));
            return true;
        };
        MessageRecorder messages;
        frame->OnViewUnmis();
        EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_FAILED_SAVE_TRANSACTION)});
        EXPECT_EQ(scalar(count).toInt(), 1);
        EXPECT_FALSE(m_session.isTransactionActive());
    }
    // The hook is cleared so that no later test sees this test's lambda.
    theApp.m_runUnitsDialog = nullptr;
}

TEST_P(FrameReaderTest, TheFrameRelaysTheItemsViewsTotalsAnswer)
{
    start();
    const int item = addItem(QStringLiteral("555"));
    // Opening stock 2 plus a movement of type 0 with quantity 3 should be recomputed to a stock of
    // 5 by WM_UPDATE_ARTICOLO with wParam 0.
    exec(QStringLiteral("UPDATE Articoli SET GiacInit = 2 WHERE IDArticolo = ?"), {item});
    exec(QStringLiteral("INSERT INTO Movimenti (Tipo, Data) VALUES (0, ?)"),
         {DateTime::fromSqlText(QStringLiteral("2026-01-01 00:00:00"))});
    const int mov = scalar(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti")).toInt();
    exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (?, ?, 3)"), {mov, item});
    const QString stock = QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?");
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO, 0, item), 1);
    EXPECT_DOUBLE_EQ(scalar(stock, {item}).toDouble(), 5);
    // Id 0 and an id with no item both answer 0.
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO, 0, 0), 0);
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO, 0, item + 1000), 0);
    // A save that stored the figures itself asks only for the row again.
    exec(QStringLiteral("UPDATE Articoli SET Giacenza = 7 WHERE IDArticolo = ?"), {item});
    // With wParam 1 the stored value 7 is not recomputed, which shows only the row was read again.
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO, 1, item), 1);
    EXPECT_DOUBLE_EQ(scalar(stock, {item}).toDouble(), 7);
    exec(QStringLiteral("INSERT INTO Ordini (Evaso, CliFor) VALUES (0, 0)"));
    const int ord = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (?, ?, 6)"), {ord, item});
    // The open order's quantity of 6 becomes the item's Ordinato figure.
    EXPECT_EQ(SendToMainFrame(WM_UPDATE_ARTICOLO_ORDINATO, 0, item), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Ordinato FROM Articoli WHERE IDArticolo = ?"), {item}).toDouble(), 6);
}

VORNA_INSTANTIATE_ENGINES(FrameReaderTest);
