#pragma once
#include <QtCore/QString>

// The barcode reader's settings (section Hardware) as the reader dialog edits them.
struct ReaderSettings {
    QString port;        // LettPort: "Keyboard", a port name, or empty
    int baud = 0;        // LettBaud
    quint16 data = 0;    // LettData
    quint16 stop = 0;    // LettStop
    quint16 parity = 0;  // LettParity
    quint16 flow = 0;    // LettFlow

    static ReaderSettings load();
    void save() const;
};
