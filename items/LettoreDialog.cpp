/*
 * Lets the user choose how barcodes are read: the keyboard, or a serial port with its rate, data
 * bits, parity, stop bits and flow control. When the dialog is first shown, it borrows the main
 * frame's reader through SendToMainFrame and lists the ports. ProbePort then opens the chosen port
 * for a moment to learn which values it accepts and which it has now, so the lists offer only
 * those. Close copies the selections into the m_n fields, which RunLettoreDialog saves before
 * giving the reader back. Test opens CTestLettoreDialog on the values on screen; it shows each
 * code received as text and as a drawn barcode.
 */
#include "LettoreDialog.h"
#include "AppContext.h"
#include "BarCodeWnd.h"
#include "DialogUtil.h"
#include "Messages.h"
#include "MessageBox.h"
#include <QtGui/QKeyEvent>
#include <QtSerialPort/QSerialPort>
#include <QtSerialPort/QSerialPortInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace reader {

// Each rate stores a single-bit flag, not a rate. ProbePort turns the flag into bits per second
// with SerialRateFromFlag, and the combo boxes keep the flag as item data, so stored settings are
// flags.
const std::vector<Choice> kBaud = {
    {"75", 1}, {"110", 2}, {"134", 4}, {"150", 8}, {"300", 16}, {"600", 32}, {"1200", 64},
    {"1800", 128}, {"2400", 256}, {"4800", 512}, {"7200", 1024}, {"9600", 2048}, {"14400", 4096},
    {"19200", 8192}, {"38400", 16384}, {"56000", 32768}, {"57600", 262144}, {"115200", 131072},
    {"128000", 65536},
};
// ProbePort tries on the port only the entries whose bit count SerialDataBitsFromFlag gives as 5
// to 8; any other entry never reaches the list.
const std::vector<Choice> kData = {{"5", 1}, {"6", 2}, {"7", 4}, {"8", 8}, {"16", 16}};
// "Peer" is even parity: each label stores the flag of the parity it names.
const std::vector<Choice> kParity = {{"Peer", 1024}, {"Odd", 512}, {"Nothing", 256}, {"Mark", 2048}, {"Space", 4096}};
// The label "1,5" is one and a half stop bits. ProbePort indexes its stop array with
// SerialStopBitsFromFlag of these values.
const std::vector<Choice> kStop = {{"1", 1}, {"1,5", 2}, {"2", 4}};
// Flow control stores the FLOW_ constant itself. OnSelendokPort offers every entry, because the
// probe does not try flow control.
const std::vector<Choice> kFlow = {{"Xon / Xoff", FLOW_XONXOFF}, {"Hardware", FLOW_HARDWARE}, {"Nothing", FLOW_NONE}};

// When the port cannot be opened for reading and writing, the probe comes back with opened false
// and empty lists. Otherwise the current values are read first, because the probing loops below
// change them.
PortProbe ProbePort(const QString& name)
{
    PortProbe probe;
    QSerialPort port(name);
    if (!port.open(QIODevice::ReadWrite))
        return probe;
    probe.opened = true;
    probe.currentRate = int(port.baudRate());
    probe.currentData = int(port.dataBits());
    // Parity is mapped to the 0 to 4 codes of PortProbe; no parity and any unlisted parity both
    // give 0.
    switch (port.parity()) {
    case QSerialPort::OddParity: probe.currentParity = 1; break;
    case QSerialPort::EvenParity: probe.currentParity = 2; break;
    case QSerialPort::MarkParity: probe.currentParity = 3; break;
    case QSerialPort::SpaceParity: probe.currentParity = 4; break;
    default: probe.currentParity = 0; break;
    }
    // Two stop bits give 2, one and a half give 1, and anything else gives 0.
    probe.currentStop = port.stopBits() == QSerialPort::TwoStop ? 2 : port.stopBits() == QSerialPort::OneAndHalfStop ? 1 : 0;
    probe.currentFlow = port.flowControl() == QSerialPort::HardwareControl ? FLOW_HARDWARE
                        : port.flowControl() == QSerialPort::SoftwareControl ? FLOW_XONXOFF
                                                                              : FLOW_NONE;
    // These copies put the port back as it was once every value has been tried. Flow control is
    // never changed, so it needs no copy.
    const auto rate = port.baudRate();
    const auto data = port.dataBits();
    const auto parity = port.parity();
    const auto stop = port.stopBits();

    // The port says what it takes by taking it; what it had is put back.
    for (const Choice& c : kBaud)
        if (port.setBaudRate(SerialRateFromFlag(c.value)))
            probe.baud.push_back(c.value);
    for (const Choice& c : kData) {
        const int bits = SerialDataBitsFromFlag(c.value);
        // QSerialPort has data-bit values only from 5 to 8. Any other count is skipped rather than
        // cast into a DataBits value that does not exist.
        if (bits >= 5 && bits <= 8 && port.setDataBits(QSerialPort::DataBits(bits)))
            probe.data.push_back(c.value);
    }
    // The array is indexed by what SerialParityFromFlag returns, in the order none, odd, even,
    // mark, space.
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                    QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                    QSerialPort::SpaceParity};
    for (const Choice& c : kParity)
        if (port.setParity(parities[SerialParityFromFlag(c.value)]))
            probe.parity.push_back(c.value);
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                   QSerialPort::TwoStop};
    for (const Choice& c : kStop)
        if (port.setStopBits(stops[SerialStopBitsFromFlag(c.value)]))
            probe.stop.push_back(c.value);
    // Each loop leaves the last accepted value set on the port; these four calls restore what the
    // port had before it is closed.
    port.setBaudRate(rate);
    port.setDataBits(data);
    port.setParity(parity);
    port.setStopBits(stop);
    port.close();
    return probe;
}

// Classifies by the last path segment: "/dev/ttyUSB0" gives "ttyUSB0", which starts with ttyUSB
// and so reads as RS232. A name with no slash is taken whole, and an unmatched name gets the
// not-specified text.
QString PortKind(const QString& name)
{
    const QString base = name.section(u'/', -1);
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ttyXRUSB"})
        if (base.startsWith(QLatin1String(prefix)))
            return QStringLiteral("Port is type RS232");
    if (base.startsWith(QLatin1String("rfcomm")))
        return QStringLiteral("Port is used by a Modem");
    return QStringLiteral("Port is not used or hardware not specified");
}

// Lists systemLocation rather than the short port name, so the entries are full device paths, and
// ProbePort and PortKind receive those paths.
QStringList SystemPorts()
{
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    return out;
}
}

// ---- settings dialog ----

std::function<QStringList()> CLettoreDialog::s_listPorts;

namespace {
// Always entry 0 of the port list. OnTest compares the chosen text with it to tell a keyboard
// wedge from a serial port.
const char kKeyboard[] = "Keyboard";
const char kFailedOpen[] = "Failed to open selected port!";
}

// The constructor only builds widgets and connections. The ports are listed and probed on the
// first show, so values given by setSettings after construction are the ones used.
CLettoreDialog::CLettoreDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barcode Reader"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    form->addRow(QStringLiteral("&Port:"), m_port);
    m_kind = new QLabel(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    form->addRow(QString(), m_kind);
    const char* names[] = {"baud", "data", "parity", "stop", "flow"};
    const char* labels[] = {"&Bits per second:", "&Data bits:", "P&arity:", "&Stop bits:", "&Flow control:"};
    // m_lists is filled in the order rate, data bits, parity, stop bits, flow control; every index
    // into it elsewhere relies on that order.
    for (int i = 0; i < 5; ++i) {
        m_lists[i] = new QComboBox(this);
        m_lists[i]->setObjectName(QLatin1String(names[i]));
        form->addRow(QLatin1String(labels[i]), m_lists[i]);
    }
    layout->addLayout(form);

    auto* box = new QDialogButtonBox(this);
    m_test = box->addButton(QStringLiteral("&Test"), QDialogButtonBox::ActionRole);
    m_test->setObjectName(QStringLiteral("test"));
    // Close has AcceptRole, so it ends in accept(), which copies the lists into the m_n fields.
    // Cancel leaves the fields as they were set.
    QPushButton* close = box->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    QPushButton* help = box->addButton(QDialogButtonBox::Help);
    // Says so when no browser answers.
    connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(QStringLiteral("barcode-reader.php"), this); });
    connect(m_test, &QPushButton::clicked, this, &CLettoreDialog::OnTest);
    connect(box, &QDialogButtonBox::accepted, this, &CLettoreDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires only on a user's choice, not on setCurrentIndex, so init calls
    // OnSelendokPort itself for the first port shown.
    connect(m_port, &QComboBox::activated, this, &CLettoreDialog::OnSelendokPort);
    layout->addWidget(box);
}

// Gives the reader back when RunLettoreDialog has not already done so, as after Cancel. The
// borrowed flag keeps this to one message.
CLettoreDialog::~CLettoreDialog()
{
    GiveBackReader();
}

ReaderSettings CLettoreDialog::settings() const
{
    ReaderSettings s;
    s.port = m_strPort;
    s.baud = m_nBaud;
    s.data = m_nData;
    s.stop = m_nStop;
    s.parity = m_nParity;
    s.flow = m_nFlow;
    return s;
}

void CLettoreDialog::setSettings(const ReaderSettings& s)
{
    m_strPort = s.port;
    m_nBaud = s.baud;
    m_nData = s.data;
    m_nStop = s.stop;
    m_nParity = s.parity;
    m_nFlow = s.flow;
}

void CLettoreDialog::showEvent(QShowEvent* e)
{
    // init runs on the first show only, so hiding and showing the dialog again neither borrows the
    // reader twice nor probes the port again.
    if (!m_initialised)
        init();
    QDialog::showEvent(e);
}

void CLettoreDialog::init()
{
    m_initialised = true;
    // The reader is borrowed before the ports are listed and probed. Only a nonzero reply marks it
    // as borrowed, and only then does GiveBackReader send the matching message.
    m_bBorrowed = SendToMainFrame(WM_BORROW_LETTORE, 1) != 0;
    fillPortList();
    int at = -1;
    // The stored port is matched without regard to case: a stored "/dev/ttyusb0" selects the
    // listed "/dev/ttyUSB0".
    if (!m_strPort.isEmpty()) {
        for (int i = 0; i < m_port->count() && at < 0; ++i)
            if (m_port->itemText(i).compare(m_strPort, Qt::CaseInsensitive) == 0)
                at = i;
        // A reader not plugged in now keeps its setting rather than
        // falling back to the keyboard unseen.
        if (at < 0) {
            m_port->addItem(m_strPort);
            at = m_port->count() - 1;
        }
    }
    // With no stored port, at stays -1, so index 0 (Keyboard) is chosen.
    m_port->setCurrentIndex(std::max(at, 0));
    OnSelendokPort();
}

void CLettoreDialog::fillPortList()
{
    // Keyboard always comes first, so index 0 means the keyboard wedge and index 1 onward a port
    // path; OnSelendokPort relies on this.
    m_port->clear();
    m_port->addItem(QString::fromLatin1(kKeyboard));
    // When s_listPorts is set, its list replaces the system enumeration.
    m_port->addItems(s_listPorts ? s_listPorts() : reader::SystemPorts());
}

void CLettoreDialog::GiveBackReader()
{
    if (!m_bBorrowed)
        return;
    // The flag is cleared before the message is sent, so a later call (the destructor after
    // RunLettoreDialog) sends nothing.
    m_bBorrowed = false;
    SendToMainFrame(WM_BORROW_LETTORE, 0);
}

// Empties and disables all five lists. With disableTest false the Test button keeps its state, so
// the keyboard wedge can still be tested.
void CLettoreDialog::clearLists(bool disableTest)
{
    for (QComboBox* box : m_lists) {
        box->clear();
        box->setEnabled(false);
    }
    m_kind->clear();
    if (disableTest)
        m_test->setEnabled(false);
}

void CLettoreDialog::selectValue(QComboBox* box, int value)
{
    // findData gives -1 for a value the list does not hold, and index -1 selects nothing, so a
    // stored flag the port no longer accepts shows as a blank list.
    box->setCurrentIndex(box->findData(value));
}

int CLettoreDialog::selectedValue(int list) const
{
    const QComboBox* box = m_lists[list];
    // An empty selection gives 0, the value that means unset; on the next open OnSelendokPort then
    // proposes the port's own value.
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

void CLettoreDialog::OnSelendokPort()
{
    // Index 0 is Keyboard and -1 is nothing selected; neither has a port to probe, so the lists
    // are only emptied.
    if (m_port->currentIndex() <= 0) {
        clearLists(false);
        return;
    }
    // Opening a port and trying every value can take a while, so the wait cursor is shown around
    // the probe.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const reader::PortProbe probe = reader::ProbePort(m_port->currentText());
    QApplication::restoreOverrideCursor();
    // A port that will not open also disables Test, since a test could not read from it.
    if (!probe.opened) {
        clearLists(true);
        ShowMessage(QString::fromLatin1(kFailedOpen), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    m_test->setEnabled(true);
    m_kind->setText(reader::PortKind(m_port->currentText()));

    const std::vector<reader::Choice>* tables[] = {&reader::kBaud, &reader::kData, &reader::kParity,
                                                   &reader::kStop, &reader::kFlow};
    // A nullptr for flow control means every entry is offered. For the others an entry appears
    // only if the probe found its flag settable; a port taking only 9600 and 19200 gets a rate
    // list of just those two.
    const std::vector<int>* settable[] = {&probe.baud, &probe.data, &probe.parity, &probe.stop, nullptr};
    for (int i = 0; i < 5; ++i) {
        QComboBox* box = m_lists[i];
        box->clear();
        for (const reader::Choice& c : *tables[i])
            if (!settable[i] || std::find(settable[i]->begin(), settable[i]->end(), c.value) != settable[i]->end())
                box->addItem(QLatin1String(c.label), c.value);
        // Each list is left with no selection here; the code below picks either a stored value or
        // the port's current one.
        box->setEnabled(box->count() > 0);
        box->setCurrentIndex(-1);
    }

    // The stored values where there are some, else what the port has now.
    auto labelOf = [](const std::vector<reader::Choice>& table, int value) {
        // Returns the label whose flag equals value, or an empty string. findText then finds no
        // match and the list stays blank.
        for (const reader::Choice& c : table)
            if (c.value == value)
                return QString::fromLatin1(c.label);
        return QString();
    };
    // A stored 0 means unset; only then is the port's current value used.
    if (m_nBaud != 0) {
        selectValue(m_lists[0], m_nBaud);
    } else {
        // The current rate is proposed only when it is one of these common rates: 9600 selects the
        // entry "9600", while 75 leaves the list blank. A rate the probe found unsettable is not
        // in the list either, so findText gives -1.
        static const int proposed[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000,
                                       57600, 115200, 128000};
        if (std::find(std::begin(proposed), std::end(proposed), probe.currentRate) != std::end(proposed))
            m_lists[0]->setCurrentIndex(m_lists[0]->findText(QString::number(probe.currentRate)));
    }
    if (m_nData != 0) {
        selectValue(m_lists[1], m_nData);
    } else {
        // With no stored value, 8 data bits is proposed, then the first entry, then nothing if the
        // list is empty. The port's currentData is not used here.
        const int eight = m_lists[1]->findText(QStringLiteral("8"));
        m_lists[1]->setCurrentIndex(eight >= 0 ? eight : (m_lists[1]->count() > 0 ? 0 : -1));
    }
    if (m_nParity != 0) {
        selectValue(m_lists[2], m_nParity);
    } else {
        // probe.currentParity, 0 to 4, indexes this array. Even parity (2) gives 1024, whose label
        // "Peer" is then looked up in the list.
        static const int flagOf[] = {256, 512, 1024, 2048, 4096};   // none, odd, even, mark, space
        m_lists[2]->setCurrentIndex(m_lists[2]->findText(labelOf(reader::kParity, flagOf[probe.currentParity])));
    }
    if (m_nStop != 0) {
        selectValue(m_lists[3], m_nStop);
    } else {
        // Stop code 1 (one and a half) gives flag 2 and the label "1,5".
        static const int flagOf[] = {1, 2, 4};
        m_lists[3]->setCurrentIndex(m_lists[3]->findText(labelOf(reader::kStop, flagOf[probe.currentStop])));
    }
    // A stored flow value outside 1 to 3 counts as unset and gives way to the port's current flow
    // control.
    selectValue(m_lists[4], m_nFlow >= 1 && m_nFlow <= 3 ? m_nFlow : probe.currentFlow);
}

void CLettoreDialog::accept()
{
    // Keyboard is stored by its text, so the next init matches it the same way it matches a port.
    m_strPort = m_port->currentIndex() < 0 ? QString() : m_port->currentText();
    m_nBaud = selectedValue(0);
    m_nData = selectedValue(1);
    m_nParity = selectedValue(2);
    m_nStop = selectedValue(3);
    m_nFlow = selectedValue(4);
    QDialog::accept();
}

void CLettoreDialog::OnTest()
{
    CTestLettoreDialog test(this);
    // The test uses what is selected on screen, not the stored fields, so values can be tried
    // before Close.
    const QString port = m_port->currentIndex() < 0 ? QString() : m_port->currentText();
    test.m_settings.port = port;
    test.m_settings.baud = selectedValue(0);
    test.m_settings.data = selectedValue(1);
    test.m_settings.parity = selectedValue(2);
    test.m_settings.stop = selectedValue(3);
    test.m_settings.flow = selectedValue(4);
    // Set before exec, because Start reads it on the first show to decide whether to open a port.
    test.m_bKeyboardReader = port == QLatin1String(kKeyboard);
    test.exec();
}

// On Cancel it returns false with settings untouched, and the reader is given back by dlg's
// destructor.
bool RunLettoreDialog(QWidget* parent, ReaderSettings& settings)
{
    CLettoreDialog dlg(parent);
    dlg.setSettings(settings);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    settings = dlg.settings();
    settings.save();
    dlg.GiveBackReader();
    return true;
}

// ---- test dialog ----

CTestLettoreDialog::CTestLettoreDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barcode Reader Test"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Read a barcode with the reader:"), this));
    m_code = NamedLineEdit(this, "code", 30);
    layout->addWidget(m_code);
    m_barcode = new CBarCodeWnd(this);
    m_barcode->setMinimumSize(300, 110);
    layout->addWidget(m_barcode);
    auto* box = new QDialogButtonBox(this);
    QPushButton* close = box->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    // Close is not auto-default, so an Enter left over from a scanned code cannot press it.
    close->setAutoDefault(false);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // A code from the serial poller is written into the field, so it reaches OnEnChangeBarcode by
    // the same textChanged path as typed text.
    m_phSerial.onCode = [this](const QString& code) { m_code->setText(code); };
    connect(m_code, &QLineEdit::textChanged, this, &CTestLettoreDialog::OnEnChangeBarcode);
}

CTestLettoreDialog::~CTestLettoreDialog() = default;

void CTestLettoreDialog::showEvent(QShowEvent* e)
{
    // Start runs once, on the first show, after the caller has set m_settings and
    // m_bKeyboardReader.
    if (!m_started)
        Start();
    QDialog::showEvent(e);
}

void CTestLettoreDialog::Start()
{
    m_started = true;
    // A keyboard wedge needs no port: its codes arrive as key presses.
    if (m_bKeyboardReader)
        return;
    // A port that will not open gives no message: the test then reads nothing.
    m_phSerial.open(m_settings);
}

void CTestLettoreDialog::OnTimer()
{
    m_phSerial.poll();
}

void CTestLettoreDialog::OnEnChangeBarcode(const QString& text)
{
    if (!m_bKeyboardReader)
        m_code->selectAll();   // the next code replaces this one
    // Trimmed so that spacing around a code does not reach the drawing; a code of whitespace alone
    // draws nothing.
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;   // the last drawing stays
    SetBarcodeText(m_barcode, code);
    m_barcode->update();
}

void CTestLettoreDialog::keyPressEvent(QKeyEvent* e)
{
    // A keyboard-wedge reader ends each code with Enter: it must not close the test.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The event is marked as handled and not passed to QDialog, whose own handling of Enter
        // could press a button.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
