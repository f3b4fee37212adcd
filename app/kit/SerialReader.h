#pragma once
#include "ReaderSettings.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

class QSerialPort;

// The holder of a barcode reader's serial port: closed until OpenSerialPort
// succeeds. Every window that reads a reader keeps one.
class SerialHolder {
public:
    SerialHolder();
    ~SerialHolder();
    SerialHolder(const SerialHolder&) = delete;
    SerialHolder& operator=(const SerialHolder&) = delete;

    bool isOpen() const;
    void close();
    QSerialPort* port() const { return m_port.get(); }

    // Why the last OpenSerialPort failed (for the log and the reader test).
    QString lastError;

private:
    friend bool OpenSerialPort(const QString&, SerialHolder*, int, int, int, int, int);
    std::unique_ptr<QSerialPort> m_port;
};

// The stored reader settings (section Hardware) hold the classic serial
// capability flags; these give the values they stand for. A value that is no
// flag is taken as it is.
int SerialRateFromFlag(int flag);
int SerialDataBitsFromFlag(int flag);
int SerialParityFromFlag(int flag);   // 0 none, 1 odd, 2 even, 3 mark, 4 space
int SerialStopBitsFromFlag(int flag); // 0 one, 1 one and a half, 2 two
// The stored flow control (LettFlow): 1 XON/XOFF, 2 hardware, 3 or 0 none.
enum ReaderFlow : int { FLOW_XONXOFF = 1, FLOW_HARDWARE = 2, FLOW_NONE = 3 };

// Opens the port read-only with the given settings (as stored in section
// Hardware) and the stored flow control (none when not set), discarding
// anything already waiting. A port whose settings the device refuses is
// closed again and reported false.
bool OpenSerialPort(const QString& name, SerialHolder* holder, int rate, int dataBits,
                    int parity, int stopBits, int flow = 0);
// The same with every stored value.
bool OpenSerialPort(const ReaderSettings& settings, SerialHolder* holder);

// Reads at most 254 waiting bytes into buffer (room for 255), waiting at most
// about 10 ms; 0 when the port is closed or nothing came.
int ReadSerialPort(SerialHolder* holder, char* buffer);

// Joins the bytes of successive reads into codes: a code ends at CR or LF
// (CR LF counts once), so a code split over two reads comes out whole and
// several codes in one read all come out. A blank line is no code. A line
// longer than the reader's buffer (kMaxCode bytes) is dropped: it is counted
// once in tooLong when it crosses the limit and its rest is skipped.
class BarcodeLineBuffer {
public:
    static constexpr int kMaxCode = 254;
    QStringList feed(const QByteArray& bytes, int* tooLong = nullptr);
    void clear() { m_pending.clear(); m_lastCR = false; m_skipping = false; }
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
    bool m_lastCR = false;
    bool m_skipping = false;   // inside a line already dropped
};


class QObject;
class QTimer;

// A barcode reader on a serial port, polled every 300 ms while its port is
// open: each poll reads what waits (ReadSerialPort) and joins it into whole
// codes (BarcodeLineBuffer), each handed to onCode. While paused() says so (a
// code being handled, a window modal over the owner) what the reader sends
// waits in the port. The editors and the reader test all read their reader
// through one.
class CSerialBarcodePoller {
public:
    explicit CSerialBarcodePoller(QObject* owner);
    ~CSerialBarcodePoller();
    CSerialBarcodePoller(const CSerialBarcodePoller&) = delete;
    CSerialBarcodePoller& operator=(const CSerialBarcodePoller&) = delete;

    // Opens the port with the settings given and starts polling; a port that
    // does not open leaves it closed, silently (false).
    bool open(const ReaderSettings& settings);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    // One poll, as the timer runs it.
    void poll();

    std::function<bool()> paused;
    std::function<void(const QString& code)> onCode;

private:
    SerialHolder m_port;
    BarcodeLineBuffer m_lines;
    QTimer* m_timer;
};
