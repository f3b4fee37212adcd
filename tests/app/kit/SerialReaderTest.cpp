#include "PtyPair.h"
#include "SerialReader.h"
#include <QtSerialPort/QSerialPort>

TEST(BarcodeLineBuffer, CodesEndAtCarriageReturnOrLineFeed)
{
    const QByteArray longest(BarcodeLineBuffer::kMaxCode, '7');
    struct Case { std::vector<QByteArray> reads; QStringList codes; int tooLong; };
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
        for (const QByteArray& r : c.reads)
            got << buffer.feed(r, &tooLong);
        EXPECT_EQ(got, c.codes) << c.reads.front().left(20).toStdString();
        EXPECT_EQ(tooLong, c.tooLong) << c.reads.front().left(20).toStdString();
    }
    // Endless noise without a line end is not piled up.
    BarcodeLineBuffer noise;
    noise.feed(QByteArray(100000, 'x'));
    EXPECT_FALSE(noise.hasPending());
}

TEST(SerialPortFunctions, OpensAtTheStoredRateAndReadsWhatArrives)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialHolder holder;
    EXPECT_EQ(ReadSerialPort(&holder, nullptr), 0);   // closed: nothing read
    ASSERT_TRUE(OpenSerialPort(pty.slave(), &holder, 2048, 8, 256, 1)) << holder.lastError.toStdString();
    EXPECT_TRUE(holder.isOpen());
    EXPECT_EQ(holder.port()->baudRate(), 9600);
    EXPECT_EQ(pty.slaveSpeed(), speed_t(B9600));
    EXPECT_EQ(holder.port()->flowControl(), QSerialPort::NoFlowControl);

    char buffer[256];
    EXPECT_EQ(ReadSerialPort(&holder, buffer), 0);   // nothing waiting: returns at once
    pty.send("ABC");
    ASSERT_EQ(ReadSerialPort(&holder, buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("ABC"));

    // Opening again closes the first handle.
    ASSERT_TRUE(OpenSerialPort(pty.slave(), &holder, 8192, 0, 0, 0));
    EXPECT_EQ(pty.slaveSpeed(), speed_t(B19200));
}

// The stored settings hold the classic capability flags; the line the reader
// sits on must get the rate and stop bits they stand for. (A pseudo-terminal
// does not keep every data-bit and parity setting it is told, so those are
// left to a real port.)
TEST(SerialPortFunctions, StoredFlagsReachTheLine)
{
    struct Case { int rate, stop; speed_t speed; bool twoStops; };
    const Case cases[] = {
        {2048, 1, B9600, false},
        {8192, 4, B19200, true},
        {131072, 1, B115200, false},
        {262144, 4, B57600, true},   // the flag above 115200's
        {16384, 1, B38400, false},
        {16, 1, B300, false},
        {1, 1, B75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        SerialHolder holder;
        ASSERT_TRUE(OpenSerialPort(pty.slave(), &holder, c.rate, 8, 256, c.stop)) << holder.lastError.toStdString();
        const termios t = pty.slaveTermios();
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(t.c_cflag & PARENB);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.twoStops);
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
    }
}

TEST(SerialPortFunctions, RefusedSettingsAndMissingPortsAreReported)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialHolder holder;
    EXPECT_FALSE(OpenSerialPort(pty.slave(), &holder, 2048, 16, 256, 1));   // 16 data bits
    EXPECT_FALSE(holder.isOpen());
    EXPECT_FALSE(holder.lastError.isEmpty());
    EXPECT_FALSE(OpenSerialPort(QStringLiteral("/dev/no-such-reader"), &holder, 2048, 8, 256, 1));
    EXPECT_FALSE(holder.isOpen());
    EXPECT_FALSE(OpenSerialPort(QStringLiteral("Keyboard"), &holder, 0, 0, 0, 0));
}
