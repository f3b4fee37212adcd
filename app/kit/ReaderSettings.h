#pragma once
#include <QtCore/QString>

// The barcode reader's settings (section Hardware): the port ("Keyboard", a
// port name, or empty) and the serial capability flags of rate, data bits,
// stop bits, parity and flow control; 0 means not set.
struct ReaderSettings {
    QString port;      // LettPort
    int baud = 0;      // LettBaud
    int data = 0;      // LettData
    int stop = 0;      // LettStop
    int parity = 0;    // LettParity
    int flow = 0;      // LettFlow

    static ReaderSettings load();
    void save() const;
    // "Keyboard" in any letter case, or empty: no serial port to open.
    bool isKeyboard() const;
};
