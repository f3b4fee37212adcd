/*
 * Turns a serial barcode reader's byte stream into whole codes. OpenSerialPort maps the stored
 * flag values to port settings through the flag functions and configure, and hands the opened port
 * to a SerialHolder. ReadSerialPort drains the port in small chunks, and BarcodeLineBuffer cuts
 * the bytes at line ends. CSerialBarcodePoller runs these steps on a timer, so nothing is read
 * until open has succeeded.
 */
#include "SerialReader.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QTimer>
#include <QtSerialPort/QSerialPort>

SerialHolder::SerialHolder() = default;
SerialHolder::~SerialHolder() { close(); }

bool SerialHolder::isOpen() const
{
    return m_port && m_port->isOpen();
}

void SerialHolder::close()
{
    if (m_port) {
        m_port->close();
        // Resetting destroys the port, so isOpen is false from here on and port() returns null.
        m_port.reset();
    }
}

int SerialRateFromFlag(int flag)
{
    switch (flag) {
    case 1: return 75;
    case 2: return 110;
    case 4: return 134;
    case 8: return 150;
    case 16: return 300;
    case 32: return 600;
    case 64: return 1200;
    case 128: return 1800;
    case 256: return 2400;
    case 512: return 4800;
    case 1024: return 7200;
    case 2048: return 9600;
    case 4096: return 14400;
    case 8192: return 19200;
    case 16384: return 38400;
    case 32768: return 56000;
    case 65536: return 128000;
    case 131072: return 115200;
    case 262144: return 57600;
    // A value that is no flag passes through, so a stored 9600 stays 9600, while flag 2048 also
    // gives 9600.
    default: return flag;
    }
}

int SerialDataBitsFromFlag(int flag)
{
    switch (flag) {
    case 1: return 5;
    case 2: return 6;
    case 4: return 7;
    case 8: return 8;
    // Flag 16 gives 16, which configure then reports as refused because only 5 to 8 bits are
    // accepted.
    case 16: return 16;
    default: return flag;
    }
}

int SerialParityFromFlag(int flag)
{
    switch (flag) {
    case 256: return 0;
    // Example: flag 1024 gives 2, which configure turns into EvenParity through its table.
    case 512: return 1;
    case 1024: return 2;
    case 2048: return 3;
    case 4096: return 4;
    default: return flag;
    }
}

int SerialStopBitsFromFlag(int flag)
{
    switch (flag) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return flag;
    }
}

namespace {
// Applies each setting in turn and stops at the first one the port rejects, with the reason in
// why. A mapped value outside its table's range is reported as refused before the table is
// indexed.
bool configure(QSerialPort& port, int rate, int dataBits, int parity, int stopBits, int flow, QString* why)
{
    // Zero means "not set": the port keeps what it has.
    if (rate != 0 && !port.setBaudRate(SerialRateFromFlag(rate))) {
        *why = QStringLiteral("rate %1 refused").arg(SerialRateFromFlag(rate));
        return false;
    }
    if (dataBits != 0) {
        const int bits = SerialDataBitsFromFlag(dataBits);
        if (bits < 5 || bits > 8 || !port.setDataBits(QSerialPort::DataBits(bits))) {
            *why = QStringLiteral("%1 data bits refused").arg(bits);
            return false;
        }
    }
    if (parity != 0) {
        static const QSerialPort::Parity map[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
        const int p = SerialParityFromFlag(parity);
        if (p < 0 || p > 4 || !port.setParity(map[p])) {
            *why = QStringLiteral("parity %1 refused").arg(p);
            return false;
        }
    }
    if (stopBits != 0) {
        static const QSerialPort::StopBits map[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                     QSerialPort::TwoStop};
        const int s = SerialStopBitsFromFlag(stopBits);
        if (s < 0 || s > 2 || !port.setStopBits(map[s])) {
            *why = QStringLiteral("stop bits %1 refused").arg(s);
            return false;
        }
    }
    // Flow control is always set: 0, 3 or any other value gives no flow control.
    const QSerialPort::FlowControl control = flow == FLOW_XONXOFF    ? QSerialPort::SoftwareControl
                                             : flow == FLOW_HARDWARE ? QSerialPort::HardwareControl
                                                                     : QSerialPort::NoFlowControl;
    if (!port.setFlowControl(control)) {
        *why = QStringLiteral("flow control refused");
        return false;
    }
    return true;
}
}

bool OpenSerialPort(const ReaderSettings& settings, SerialHolder* holder)
{
    return OpenSerialPort(settings.port, holder, settings.baud, settings.data, settings.parity, settings.stop,
                          settings.flow);
}

bool OpenSerialPort(const QString& name, SerialHolder* holder, int rate, int dataBits,
                    int parity, int stopBits, int flow)
{
    if (!holder)
        return false;
    // The holder is closed and its error cleared before anything else, so any failure below leaves
    // it closed. An empty name fails with an empty lastError.
    holder->close();
    holder->lastError.clear();
    if (name.isEmpty())
        return false;
    auto port = std::make_unique<QSerialPort>(name);
    if (!port->open(QIODevice::ReadOnly)) {
        holder->lastError = port->errorString();
        return false;
    }
    QString why;
    if (!configure(*port, rate, dataBits, parity, stopBits, flow, &why)) {
        holder->lastError = why;
        qWarning("Barcode reader %s: %s", qPrintable(name), qPrintable(why));
        port->close();
        return false;
    }
    // Discards bytes the device sent before this open, so stale or partial codes are not read.
    port->clear(QSerialPort::AllDirections);
    // The holder takes the port only on success; on any earlier return the local unique_ptr
    // destroys it.
    holder->m_port = std::move(port);
    return true;
}

int ReadSerialPort(SerialHolder* holder, char* buffer)
{
    if (!holder || !holder->isOpen())
        return 0;
    QSerialPort* port = holder->port();
    if (port->bytesAvailable() == 0)
        port->waitForReadyRead(10);
    // At most 254 bytes are read so the terminator at buffer[n] still fits in a 255-byte buffer.
    const qint64 n = port->read(buffer, 254);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    return int(n);
}

QStringList BarcodeLineBuffer::feed(const QByteArray& bytes, int* tooLong)
{
    QStringList codes;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // An LF straight after a CR is the second half of one line end. Example: "AB\r\nCD"
            // gives "AB" at the CR, skips the LF, and keeps "CD" pending. A CR, another byte, then
            // an LF count as two line ends.
            const bool pairedLF = (c == '\n' && m_lastCR);
            m_lastCR = (c == '\r');
            if (pairedLF)
                continue;
            // Readers send the system's 8-bit code page; codes are plain text.
            const QString code = QString::fromLatin1(m_pending).trimmed();
            if (!code.isEmpty() && !m_skipping)
                codes << code;
            m_pending.clear();
            m_skipping = false;
        } else if (!m_skipping) {
            m_lastCR = false;
            // The 255th byte of a line finds 254 pending. The line is discarded, counted once, and
            // the rest of it is ignored until the next CR or LF.
            if (m_pending.size() == kMaxCode) {
                // No reader sends such a code: noise or a stuck device. Memory
                // stays bounded and the line is told about once.
                m_pending.clear();
                m_skipping = true;
                if (tooLong)
                    ++*tooLong;
                continue;
            }
            m_pending.append(c);
        } else {
            m_lastCR = false;
        }
    }
    return codes;
}

// The timer is a child of owner, so Qt deletes it with the owner. The timer is also the connection
// context, so the connection goes when the timer does.
CSerialBarcodePoller::CSerialBarcodePoller(QObject* owner) : m_timer(new QTimer(owner))
{
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { poll(); });
}

CSerialBarcodePoller::~CSerialBarcodePoller()
{
    close();
}

bool CSerialBarcodePoller::open(const ReaderSettings& settings)
{
    // Drops any partial code left from an earlier port, so it is not joined to the first code of
    // this one.
    m_lines.clear();
    if (!OpenSerialPort(settings, &m_port))
        return false;
    // A failed open leaves the timer stopped, so poll is never run for a closed port.
    m_timer->start(300);
    return true;
}

void CSerialBarcodePoller::close()
{
    // The timer is stopped first, so no poll runs against a port that is being closed.
    m_timer->stop();
    m_port.close();
}

void CSerialBarcodePoller::poll()
{
    // While paused, nothing is read, so the reader's bytes wait in the port until the next poll
    // that is not paused.
    if (!m_port.isOpen() || (paused && paused()))
        return;
    char buffer[256];
    const int n = ReadSerialPort(&m_port, buffer);
    if (n <= 0)
        return;
    // A code split over two reads comes out whole, once its end arrives.
    for (const QString& code : m_lines.feed(QByteArray(buffer, n)))
        if (onCode)
            onCode(code);
}
