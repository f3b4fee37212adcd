/*
 * Tests the serial barcode reader from flag conversion up to the main frame. Plain tests check
 * that stored capability flags turn into port settings, that the line buffer cuts reader bytes
 * into codes, and that a port opens and reads. A pseudo-terminal from Pty plays the reader.
 * FrameReaderTest then points the stored reader settings at the pty's slave and builds a frame. It
 * turns the barcode-search mode on with the ribbon action, calls OnTimer(4) itself for each poll,
 * and sends the frame messages that lend the reader or select a movement.
 */
#include "FrameFixture.h"
#include "ArticoliView.h"
#include "CommandIds.h"
#include "MovimentiView.h"
#include "ProfileKeys.h"
#include "SerialReader.h"
#include <QtGui/QAction>
#include <QtSerialPort/QSerialPort>
#include <QtWidgets/QTreeWidget>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the program opens the slave as its serial port and
// the test plays the reader on the master.
class Pty {
public:
    // Opens a master that is not made the controlling terminal, then grants and unlocks it so that
    // the slave path from ptsname can be opened. If any step fails, m_slave stays empty and ok()
    // reports false.
    Pty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QString::fromLatin1(ptsname(m_master));
    }
    // Only the master is closed here; whatever opens the slave owns that descriptor.
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ok() const { return !m_slave.isEmpty(); }
    QString slave() const { return m_slave; }
    // Writes every byte to the master, then waits 20 ms so that a read on the slave right after
    // this call finds the bytes.
    void send(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
        QThread::msleep(20);   // let the line discipline pass it on
    }
    // The speed the slave is set to now.
    speed_t slaveSpeed() const
    {
        // Opens the slave on a descriptor of its own, non-blocking, and reads its termios, so the
        // speed reported is the kernel's setting rather than QSerialPort's own value.
        const int fd = ::open(QFile::encodeName(m_slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(fd, &t);
        ::close(fd);
        return cfgetispeed(&t);
    }

private:
    // Stays -1 when posix_openpt fails, so the destructor closes nothing.
    int m_master = -1;
    QString m_slave;
};

TEST(SerialFlags, CapabilityFlagsStandForTheirValues)
{
    // Each pair is a stored flag and the rate it must give; the last pair expects 4800 to come
    // back unchanged.
    const std::pair<int, int> rates[] = {{1, 75}, {2, 110}, {16, 300}, {2048, 9600}, {8192, 19200},
                                         {16384, 38400}, {131072, 115200}, {262144, 57600}, {4800, 4800}};
    for (auto [flag, value] : rates)
        EXPECT_EQ(SerialRateFromFlag(flag), value) << flag;
    // The data-bit, parity and stop-bit conversions are checked on a few values each. A value of
    // 16 data bits comes back as 16 here, and OpenSerialPort later refuses it.
    EXPECT_EQ(SerialDataBitsFromFlag(8), 8);
    EXPECT_EQ(SerialDataBitsFromFlag(4), 7);
    EXPECT_EQ(SerialDataBitsFromFlag(16), 16);
    EXPECT_EQ(SerialParityFromFlag(256), 0);
    EXPECT_EQ(SerialParityFromFlag(1024), 2);
    EXPECT_EQ(SerialParityFromFlag(4096), 4);
    EXPECT_EQ(SerialStopBitsFromFlag(1), 0);
    EXPECT_EQ(SerialStopBitsFromFlag(4), 2);
}

TEST(BarcodeLineBuffer, CodesEndAtCarriageReturnOrLineFeed)
{
    // Exactly kMaxCode bytes: the longest line that is still taken as a code.
    const QByteArray longest(BarcodeLineBuffer::kMaxCode, '7');
    struct Case { std::vector<QByteArray> reads; QStringList codes; int tooLong; };
    // A code may span reads and may end at CR, LF or CRLF, and spaces around it are trimmed. Bytes
    // with no line end give nothing yet. A line one byte over kMaxCode is dropped and counted
    // once, even when it runs across five reads and 10000 more bytes. Reading resumes after that
    // line's end. Two overlong lines count 2.
    const Case cases[] = {
        {{"12345\r\n"}, {"12345"}, 0},
        {{"123", "45\r\n"}, {"12345"}, 0},
        {{"123\r", "\n456\n"}, {"123", "456"}, 0},
        {{"11\r\n22\r\n"}, {"11", "22"}, 0},
        {{" 77 \n"}, {"77"}, 0},
        {{"no end yet"}, {}, 0},
        // Blank lines are no codes.
        {{"\r\n", "\n\n", "  \t \r\n"}, {}, 0},
        {{"\r\n88\r\n\r\n"}, {"88"}, 0},
        // The reader's buffer holds 254 bytes: a longer line is dropped, told
        // once however many reads it spans, and the next line is read again.
        {{longest + "\r\n"}, {QString::fromLatin1(longest)}, 0},
        {{longest + "8\r\n99\r\n"}, {"99"}, 1},
        {{longest, "8", QByteArray(10000, 'x'), "x\r", "\n55\n"}, {"55"}, 1},
        {{longest + "8\n", longest + "8\n"}, {}, 2},
    };
    for (const Case& c : cases) {
        BarcodeLineBuffer buffer;
        QStringList got;
        int tooLong = 0;
        // One buffer per case keeps what is left over between feeds. tooLong adds up over all of a
        // case's feeds.
        for (const QByteArray& r : c.reads)
            got << buffer.feed(r, &tooLong);
        // The first 20 bytes of the first read name the failing case in the message.
        EXPECT_EQ(got, c.codes) << c.reads.front().left(20).toStdString();
        EXPECT_EQ(tooLong, c.tooLong) << c.reads.front().left(20).toStdString();
    }
    // Endless noise without a line end is not piled up.
    BarcodeLineBuffer noise;
    // The counter argument of feed is optional. 100000 bytes with no line end must leave nothing
    // pending afterwards.
    noise.feed(QByteArray(100000, 'x'));
    EXPECT_FALSE(noise.hasPending());
}

TEST(SerialPortFunctions, OpensAtTheStoredRateAndReadsWhatArrives)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialHolder holder;
    // With the holder closed the read returns 0 before touching the buffer, so nullptr is accepted
    // here.
    EXPECT_EQ(ReadSerialPort(&holder, nullptr), 0);   // closed: nothing read
    // The flags follow the port name and the holder in the order rate, data bits, parity, stop
    // bits. Flag 2048 must give 9600 baud, both on the QSerialPort and in the slave's termios.
    ASSERT_TRUE(OpenSerialPort(pty.slave(), &holder, 2048, 8, 256, 1)) << holder.lastError.toStdString();
    EXPECT_TRUE(holder.isOpen());
    EXPECT_EQ(holder.port()->baudRate(), 9600);
    EXPECT_EQ(pty.slaveSpeed(), speed_t(B9600));
    EXPECT_EQ(holder.port()->flowControl(), QSerialPort::NoFlowControl);

    char buffer[256];
    // The read does not wait for data: with nothing sent it returns 0 straight away.
    EXPECT_EQ(ReadSerialPort(&holder, buffer), 0);   // nothing waiting: returns at once
    pty.send("ABC");
    ASSERT_EQ(ReadSerialPort(&holder, buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("ABC"));

    // Opening again closes the first handle.
    ASSERT_TRUE(OpenSerialPort(pty.slave(), &holder, 8192, 0, 0, 0));
    EXPECT_EQ(pty.slaveSpeed(), speed_t(B19200));
}

TEST(SerialPortFunctions, RefusedSettingsAndMissingPortsAreReported)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialHolder holder;
    // The port refuses 16 data bits: the open fails, the holder is left closed and lastError is
    // filled in.
    EXPECT_FALSE(OpenSerialPort(pty.slave(), &holder, 2048, 16, 256, 1));   // 16 data bits
    EXPECT_FALSE(holder.isOpen());
    EXPECT_FALSE(holder.lastError.isEmpty());
    EXPECT_FALSE(OpenSerialPort(QStringLiteral("/dev/no-such-reader"), &holder, 2048, 8, 256, 1));
    EXPECT_FALSE(holder.isOpen());
    // "Keyboard" is refused as a port name, here with all-zero flags.
    EXPECT_FALSE(OpenSerialPort(QStringLiteral("Keyboard"), &holder, 0, 0, 0, 0));
}

// The frame's barcode-search mode against a database with items.
class FrameReaderTest : public EngineTest {
protected:
    // The application's session must be set before start() builds the frame. The five profile
    // values are the flags used in OpensAtTheStoredRateAndReadsWhatArrives, so the frame opens the
    // slave at 9600 baud.
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        theApp.m_session = m_session;
        ASSERT_TRUE(pty.ok());
        Profile::writeString(keys::Hardware, keys::LettPort, pty.slave());
        Profile::writeInt(keys::Hardware, keys::LettBaud, 2048);
        Profile::writeInt(keys::Hardware, keys::LettData, 8);
        Profile::writeInt(keys::Hardware, keys::LettParity, 256);
        Profile::writeInt(keys::Hardware, keys::LettStop, 1);
    }
    void TearDown() override
    {
        // The frame is destroyed first, while the session is still set, then the global session is
        // replaced by an empty Session and the profile cleared so that no test inherits them.
        host.reset();
        theApp.m_session = Session();
        ClearProfile();
        EngineTest::TearDown();
    }
    void start()
    {
        // The frame is built here rather than in SetUp, so that a test can change the profile
        // first.
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        frame = host->frame;
        // View 0 belongs to the first category and is cast to the items view that barcode search
        // selects in.
        items = static_cast<CArticoliView*>(frame->view(0));
    }
    // An item in the database and in the items list.
    int addItem(const QString& barcode, bool listed = true)
    {
        // Uses the barcode as both Matricola and CodBarre and reads the new id back as the highest
        // IDArticolo. When listed is true, it also adds a list row that carries the id in
        // Qt::UserRole, the role selectedId reads. listed=false leaves an item that is in the
        // database but not in the list.
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre) VALUES (?, ?, ?)"),
             {barcode, QStringLiteral("Item ") + barcode, barcode});
        const int id = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
        if (listed)
            (new QTreeWidgetItem(items->list(), {barcode}))->setData(0, Qt::UserRole, id);
        return id;
    }
    void switchModeOn()
    {
        // Recomputes the action's enabled state from the stored port; without it the action could
        // still be disabled when it is triggered.
        frame->UpdateCommandUI();
        QAction* mode = frame->ribbon()->actions(ID_FIND_BARCODE).front();
        ASSERT_TRUE(mode->isEnabled());
        mode->trigger();
        ASSERT_TRUE(frame->findBarcodeMode());
    }
    int selectedId() const
    {
        const auto sel = items->list()->selectedItems();
        // -1 when no row or several rows are selected.
        return sel.size() == 1 ? sel.front()->data(0, Qt::UserRole).toInt() : -1;
    }

    Pty pty;
    std::unique_ptr<FrameHost> host;
    CMainFrame* frame = nullptr;
    CArticoliView* items = nullptr;
};

TEST_P(FrameReaderTest, ACodeInOneOrTwoReadsSelectsItsItemOnce)
{
    start();
    addItem(QStringLiteral("999"));
    const int id = addItem(QStringLiteral("12345"));
    switchModeOn();
    // Turning the mode on stores 1 under FindBarcode, and the frame polls with timer 4 every 300
    // ms.
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::FindBarcode, -1), 1);
    EXPECT_TRUE(frame->isTimerActive(4));
    EXPECT_EQ(frame->timerInterval(4), 300);

    MessageRecorder messages;
    pty.send("12345\r\n");
    // The poll is run directly instead of waiting for the timer, so the test does not depend on
    // timing.
    frame->OnTimer(4);
    EXPECT_EQ(selectedId(), id);
    EXPECT_EQ(theApp.m_nCurArticolo, id);

    items->list()->clearSelection();
    theApp.m_nCurArticolo = 0;
    pty.send("123");
    // Half a code selects nothing; the frame's buffer keeps "123" until "45" and the line end
    // arrive.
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
    const int unlisted = addItem(QStringLiteral("777"), false);
    ASSERT_GT(unlisted, 0);
    switchModeOn();
    MessageRecorder messages;
    // Four lines in one read, each handled in the same poll.
    pty.send("404\r\n777\r\n\r\n555\r\n");   // the last code in the same read is not lost; a blank line is no code
    frame->OnTimer(4);
    // 777 exists in Articoli but not in the list, yet it gets the same message as 404, so a code
    // only counts when its item is in the list.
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
        // 200 bytes per poll with no line end, 600 in all, which is past the 254-byte limit.
        pty.send(QByteArray(200, 'Z'));
        frame->OnTimer(4);
    }
    // The extra Z is still part of the overlong line. Only its line end closes it, so the warning
    // comes once even though the line ran across four polls.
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
    // Category 5 has no barcode search, so leaving category 0 closes the port and stops polling.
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
    // The second argument asks to lend the reader. With no port open there is nothing to lend, so
    // the answer is 0.
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 0);   // closed: nothing to lend
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    switchModeOn();
    // Lending closes the port and stops polling, but the mode stays on so that the reader can come
    // back.
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 1);
    EXPECT_FALSE(frame->serialHolder()->isOpen());
    EXPECT_FALSE(frame->isTimerActive(4));
    EXPECT_TRUE(frame->findBarcodeMode());
    // Argument 0 gives the reader back, which reopens the port and restarts the timer.
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 0), 1);
    EXPECT_TRUE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(frame->isTimerActive(4));

    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    // Lending still answers 1 because the port is open. Giving it back then tries the missing
    // path, answers 0 and leaves polling off.
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 1), 1);
    EXPECT_EQ(SendToMainFrame(WM_BORROW_LETTORE, 0), 0);
    EXPECT_FALSE(frame->isTimerActive(4));
}

TEST_P(FrameReaderTest, TheModeIsRestoredWithTheNextFrame)
{
    // Stored before the frame exists, so the new frame starts with the mode on and the port open.
    Profile::writeInt(keys::Settings, keys::FindBarcode, 1);
    start();
    EXPECT_TRUE(frame->findBarcodeMode());
    EXPECT_TRUE(frame->serialHolder()->isOpen());
    EXPECT_TRUE(frame->isTimerActive(4));
    // Destroying the frame leaves the stored mode as it was.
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
    // The action is enabled only for a stored port that is neither empty nor "Keyboard", in any
    // letter case.
    const Case cases[] = {{QString(), false}, {QStringLiteral("Keyboard"), false},
                          {QStringLiteral("KEYBOARD"), false}, {pty.slave(), true}};
    for (const Case& c : cases) {
        Profile::writeString(keys::Hardware, keys::LettPort, c.port);
        frame->UpdateCommandUI();
        EXPECT_EQ(frame->ribbon()->actions(ID_FIND_BARCODE).front()->isEnabled(), c.enabled) << c.port.toStdString();
    }
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    MessageRecorder messages;
    // The path is enabled but cannot be opened, so the command warns, leaves the mode off and does
    // not store 1.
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
    // The last argument is the movement id. An existing movement answers 1 and reloads the
    // movements view once.
    EXPECT_EQ(SendToMainFrame(WM_SELECT_MOVIMENTO, 0, id), 1);
    EXPECT_EQ(movements->reloadCount(), reloads + 1);
    // No movement has id+100, so the answer is 0.
    EXPECT_EQ(SendToMainFrame(WM_SELECT_MOVIMENTO, 0, id + 100), 0);
}

TEST_P(FrameReaderTest, UnitsCommandRunsInItsOwnTransactionOnly)
{
    start();
    bool answer = false;
    int runs = 0;
    // Replaces the units dialog: each run checks that a transaction is open, inserts a row inside
    // it and returns answer.
    theApp.m_runUnitsDialog = [&](Session& s) {
        ++runs;
        EXPECT_TRUE(s.isTransactionActive());
        Command(s).execute(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('zz')"));
        return answer;
    };
    const QString count = QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'zz'");
    // answer is false: the insert is rolled back and no transaction is left open.
    frame->OnViewUnmis();   // cancelled: rolled back
    EXPECT_EQ(scalar(count).toInt(), 0);
    EXPECT_FALSE(m_session.isTransactionActive());
    answer = true;
    frame->OnViewUnmis();   // OK: kept
    EXPECT_EQ(scalar(count).toInt(), 1);
    EXPECT_FALSE(m_session.isTransactionActive());

    // When a transaction is already open, OnViewUnmis neither commits nor aborts it, and the
    // dialog still runs, which makes runs reach 3.
    ASSERT_TRUE(m_session.startTransaction());   // someone else's transaction is left alone
    frame->OnViewUnmis();
    EXPECT_TRUE(m_session.isTransactionActive());
    m_session.abort();
    EXPECT_EQ(runs, 3);
    // The hook is cleared so that it does not carry over into later tests.
    theApp.m_runUnitsDialog = nullptr;
}

// Instantiates the TEST_P cases of FrameReaderTest for each parameter this macro supplies.
VORNA_INSTANTIATE_ENGINES(FrameReaderTest);
