#include "AppContext.h"
#include "DbFixture.h"
#include "LettoreDialog.h"
#include "Messages.h"
#include "ModalHelper.h"
#include "PtyPair.h"
#include "BarCodeWnd.h"
#include "ZbarRead.h"
#include <QtSerialPort/QSerialPort>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {
// The main frame as the reader dialogs see it: it lends its open port and,
// given it back, opens it with the values stored at that moment.
class FakeFrame : public CMsgTarget {
public:
    FakeFrame() { App().m_pMainWnd = this; }
    ~FakeFrame() override { App().m_pMainWnd = nullptr; }
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        if (msg != WM_BORROW_LETTORE)
            return 0;
        if (wParam != 0) {
            ++lent;
            return portOpen ? 1 : 0;
        }
        reopenedWith.push_back(ReaderSettings::load());
        return 1;
    }
    bool portOpen = true;
    int lent = 0;
    std::vector<ReaderSettings> reopenedWith;
};

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class LettoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(pty.ok());
        CLettoreDialog::s_listPorts = [this] { return ports; };
        ports = {pty.slave()};
    }
    void TearDown() override
    {
        CLettoreDialog::s_listPorts = {};
        ClearProfile();
    }
    // Runs the ribbon command's dialog, choosing by label in each list.
    bool run(ReaderSettings& s, const QString& port, const QStringList& labels, bool close = true)
    {
        auto armed = WhenModal<CLettoreDialog>([=](CLettoreDialog* dlg) {
            dlg->portList()->setCurrentIndex(dlg->portList()->findText(port));
            emit dlg->portList()->activated(dlg->portList()->currentIndex());
            for (int i = 0; i < labels.size(); ++i)
                dlg->list(i)->setCurrentIndex(dlg->list(i)->findText(labels[i]));
            if (close)
                dlg->accept();
            else
                dlg->reject();
        });
        return RunLettoreDialog(nullptr, s);
    }

    Pty pty;
    QStringList ports;
};
}

// Each label stores the flag of what it names, and the port opens with it.
// (A pseudo-terminal refuses even parity, so "Peer" stops at its flag.)
TEST_F(LettoreTest, ParityAndFlowLabelsReachTheLine)
{
    EXPECT_EQ(SerialParityFromFlag(reader::kParity[0].value), 2);   // "Peer": even
    struct Case { QString parity; int flag; QSerialPort::Parity qt; bool parodd, cmspar; QString flow; int flowValue; };
    const Case cases[] = {
        {"Odd", 512, QSerialPort::OddParity, true, false, "Hardware", 2},
        {"Nothing", 256, QSerialPort::NoParity, false, false, "Xon / Xoff", 1},
        {"Mark", 2048, QSerialPort::MarkParity, true, true, "Nothing", 3},
        {"Space", 4096, QSerialPort::SpaceParity, false, true, "Hardware", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parity.toStdString());
        FakeFrame frame;
        ReaderSettings s = ReaderSettings::load();
        ASSERT_TRUE(run(s, pty.slave(), {"9600", "8", c.parity, "1", c.flow}));
        const ReaderSettings stored = ReaderSettings::load();
        EXPECT_EQ(stored.port, pty.slave());
        EXPECT_EQ(stored.parity, c.flag);
        EXPECT_EQ(stored.flow, c.flowValue);
        EXPECT_EQ(stored.baud, 2048);

        SerialHolder holder;
        ASSERT_TRUE(OpenSerialPort(stored, &holder)) << holder.lastError.toStdString();
        EXPECT_EQ(holder.port()->parity(), c.qt);
        // A pseudo-terminal drops the parity-enable bit but keeps which parity.
        const termios t = pty.slaveTermios();
        EXPECT_EQ(bool(t.c_cflag & PARODD), c.parodd);
        EXPECT_EQ(bool(t.c_cflag & CMSPAR), c.cmspar);
        EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.flowValue == 2);
        EXPECT_EQ(bool(t.c_iflag & IXON) && bool(t.c_iflag & IXOFF), c.flowValue == 1);
        EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    }
}

// The frame's port is lent for the dialog and given back only after the
// new values are stored, so the frame reopens it with them.
TEST_F(LettoreTest, TheFrameReopensItsPortWithTheNewValues)
{
    ReaderSettings old;
    old.port = pty.slave();
    old.baud = 2048;
    old.data = 0;
    old.parity = 256;
    old.stop = 1;
    old.flow = 3;
    old.save();
    for (bool close : {false, true}) {
        FakeFrame frame;
        ReaderSettings s = ReaderSettings::load();
        EXPECT_EQ(run(s, pty.slave(), {"19200", "8", "Odd", "2", "Hardware"}, close), close);
        EXPECT_EQ(frame.lent, 1);
        ASSERT_EQ(frame.reopenedWith.size(), 1u);
        const ReaderSettings& back = frame.reopenedWith.front();
        EXPECT_EQ(back.baud, close ? 8192 : 2048);
        EXPECT_EQ(back.data, close ? 8 : 0);
        EXPECT_EQ(back.parity, close ? 512 : 256);
        EXPECT_EQ(back.stop, close ? 4 : 1);
        EXPECT_EQ(back.flow, close ? 2 : 3);
    }
    // A port that was closed is not given back.
    FakeFrame frame;
    frame.portOpen = false;
    ReaderSettings s = ReaderSettings::load();
    run(s, pty.slave(), {});
    EXPECT_TRUE(frame.reopenedWith.empty());
}

TEST_F(LettoreTest, TheListsOfferWhatThePortTakesAndProposeItsCurrentSettings)
{
    {   // the line as a reader left it: 9600 8N1, no flow control
        SerialHolder h;
        ASSERT_TRUE(OpenSerialPort(pty.slave(), &h, 2048, 8, 256, 1));
    }
    CLettoreDialog dlg;
    dlg.m_strPort = pty.slave();
    dlg.show();
    EXPECT_EQ(dlg.portList()->currentText(), pty.slave());
    EXPECT_EQ(dlg.kindLabel()->text(), QStringLiteral("Port is not used or hardware not specified"));
    EXPECT_TRUE(items(dlg.list(0)).contains(QStringLiteral("9600")));
    // What this port takes: a pseudo-terminal refuses even parity and 7
    // data bits; no port here takes 16 data bits.
    EXPECT_TRUE(items(dlg.list(1)).contains(QStringLiteral("8")));
    EXPECT_FALSE(items(dlg.list(1)).contains(QStringLiteral("7")));
    EXPECT_FALSE(items(dlg.list(1)).contains(QStringLiteral("16")));
    EXPECT_EQ(items(dlg.list(2)), (QStringList{"Odd", "Nothing", "Mark", "Space"}));
    EXPECT_EQ(items(dlg.list(4)), (QStringList{"Xon / Xoff", "Hardware", "Nothing"}));
    QStringList proposed;
    for (int i = 0; i < 5; ++i)
        proposed << dlg.list(i)->currentText();
    EXPECT_EQ(proposed, (QStringList{"9600", "8", "Nothing", "1", "Nothing"}));

    // Stored values select their entries; one the port does not offer
    // selects nothing, and Close stores 0 for it.
    CLettoreDialog stored;
    stored.m_strPort = pty.slave();
    stored.m_nBaud = 8192;
    stored.m_nData = 16;
    stored.m_nParity = 512;
    stored.m_nStop = 4;
    stored.m_nFlow = 1;
    stored.show();
    EXPECT_EQ(stored.list(0)->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(stored.list(1)->currentIndex(), -1);
    EXPECT_EQ(stored.list(2)->currentText(), QStringLiteral("Odd"));
    EXPECT_EQ(stored.list(3)->currentText(), QStringLiteral("2"));
    EXPECT_EQ(stored.list(4)->currentText(), QStringLiteral("Xon / Xoff"));
    stored.accept();
    EXPECT_EQ(stored.m_nData, 0);
    EXPECT_EQ(stored.m_nBaud, 8192);
}

TEST_F(LettoreTest, KeyboardOnlyAndPortsThatWillNotOpen)
{
    ports = {};
    CLettoreDialog keyboard;
    keyboard.show();
    EXPECT_EQ(items(keyboard.portList()), QStringList{"Keyboard"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(keyboard.list(i)->isEnabled());
        EXPECT_EQ(keyboard.list(i)->count(), 0);
    }
    keyboard.accept();
    EXPECT_EQ(keyboard.m_strPort, QStringLiteral("Keyboard"));
    EXPECT_EQ(std::vector<int>({keyboard.m_nBaud, keyboard.m_nData, keyboard.m_nParity, keyboard.m_nStop,
                                keyboard.m_nFlow}),
              std::vector<int>(5, 0));

    ports = {QStringLiteral("/dev/no-such-reader")};
    CLettoreDialog dlg;
    dlg.show();
    MessageRecorder messages;
    dlg.portList()->setCurrentIndex(1);
    emit dlg.portList()->activated(1);
    EXPECT_EQ(messages.texts(), QStringList{"Failed to open selected port!"});
    EXPECT_FALSE(dlg.testButton()->isEnabled());
    EXPECT_FALSE(dlg.list(0)->isEnabled());
    dlg.portList()->setCurrentIndex(0);
    emit dlg.portList()->activated(0);
    EXPECT_FALSE(dlg.testButton()->isEnabled());   // until a port opens
}

TEST_F(LettoreTest, TheTestShowsEachCodeWholeAndEnterNeverClosesIt)
{
    CTestLettoreDialog serial;
    serial.m_settings.port = pty.slave();
    serial.m_settings.baud = 2048;
    serial.show();
    ASSERT_TRUE(serial.isPortOpen());
    pty.send("123");
    serial.OnTimer();
    EXPECT_TRUE(serial.codeField()->text().isEmpty());
    pty.send("45\r\n");
    serial.OnTimer();
    EXPECT_EQ(serial.codeField()->text(), QStringLiteral("12345"));
    EXPECT_EQ(serial.barcode()->code(), QStringLiteral("12345"));
    EXPECT_EQ(serial.codeField()->selectedText(), QStringLiteral("12345"));   // the next code replaces it

    CTestLettoreDialog keyboard;
    keyboard.m_bKeyboardReader = true;
    keyboard.show();
    EXPECT_FALSE(keyboard.isPortOpen());
    keyboard.codeField()->setFocus();
    QTest::keyClicks(keyboard.codeField(), QStringLiteral("4006381333931"));
    QTest::keyClick(keyboard.codeField(), Qt::Key_Return);
    EXPECT_TRUE(keyboard.isVisible());
    EXPECT_EQ(keyboard.codeField()->text(), QStringLiteral("4006381333931"));
    EXPECT_EQ(ZbarRead(keyboard.barcode()->grab().toImage()), QStringList{"4006381333931"});
    keyboard.codeField()->clear();
    EXPECT_EQ(keyboard.barcode()->code(), QStringLiteral("4006381333931"));   // an emptied field keeps the drawing
}
