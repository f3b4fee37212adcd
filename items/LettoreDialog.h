#pragma once
#include "DialogGuard.h"
#include "ReaderSettings.h"
#include "SerialReader.h"
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <vector>

class CBarCodeWnd;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The entries of the reader's settings lists: label and stored value. The
// rate, data bits, parity and stop bits store the classic serial capability
// flag of the setting; the flow control its position.
namespace reader {
struct Choice {
    const char* label;
    int value;
};
extern const std::vector<Choice> kBaud;
extern const std::vector<Choice> kData;
extern const std::vector<Choice> kParity;
extern const std::vector<Choice> kStop;
extern const std::vector<Choice> kFlow;

// What a port lets be set and how it is set now, read by opening it for a
// moment.
struct PortProbe {
    bool opened = false;
    std::vector<int> baud, data, parity, stop;   // settable, as stored flags
    int currentRate = 0;                         // bits per second
    int currentData = 0;                         // data bits
    int currentParity = 0;                       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int currentStop = 0;                         // 0 one, 1 one and a half, 2 two
    int currentFlow = FLOW_NONE;
};
PortProbe ProbePort(const QString& name);

// The kind of a port, by the name the system gives it.
QString PortKind(const QString& name);
// The serial ports of this computer, by their device paths.
QStringList SystemPorts();
}

// "Barcode Reader": chooses a keyboard-wedge reader or a serial port and its
// line settings, offering those the port supports. While it is open the main
// frame's reader port is lent to it.
class CLettoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLettoreDialog(QWidget* parent = nullptr);
    ~CLettoreDialog() override;

    // Set before exec(), read after it ended with Accepted.
    QString m_strPort;
    int m_nBaud = 0;
    int m_nData = 0;
    int m_nStop = 0;
    int m_nParity = 0;
    int m_nFlow = 0;
    bool m_bBorrowed = false;

    ReaderSettings settings() const;
    void setSettings(const ReaderSettings& s);
    // Gives the frame's reader port back (once); the frame then opens it
    // with the values stored at that moment.
    void GiveBackReader();

    void OnSelendokPort();
    void OnTest();
    void accept() override;

    QComboBox* portList() const { return m_port; }
    QComboBox* list(int n) const { return m_lists[n]; }   // 0 rate, 1 data, 2 parity, 3 stop, 4 flow
    QPushButton* testButton() const { return m_test; }
    QLabel* kindLabel() const { return m_kind; }

    // The ports offered after "Keyboard"; tests replace it.
    static std::function<QStringList()> s_listPorts;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void init();
    void fillPortList();
    void clearLists(bool disableTest);
    static void selectValue(QComboBox* box, int value);
    int selectedValue(int list) const;

    DataDialogGuard m_guard;
    bool m_initialised = false;
    QComboBox* m_port;
    QComboBox* m_lists[5];
    QLabel* m_kind;
    QPushButton* m_test;
};

// Runs the settings dialog on the stored settings. After Close the six
// values are stored first and the frame's port is given back after, so the
// frame opens it with the new values. True after Close.
bool RunLettoreDialog(QWidget* parent, ReaderSettings& settings);

// "Barcode Reader Test": reads codes with the chosen settings and shows each.
class CTestLettoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTestLettoreDialog(QWidget* parent = nullptr);
    ~CTestLettoreDialog() override;

    ReaderSettings m_settings;
    bool m_bKeyboardReader = false;

    // Opens the port (not for a keyboard wedge) and starts reading; done
    // when the dialog is first shown.
    void Start();
    // Reads what the port holds (the dialog's timer does it every 300 ms).
    void OnTimer();
    QLineEdit* codeField() const { return m_code; }
    bool isPortOpen() const { return m_phSerial.isOpen(); }
    CBarCodeWnd* barcode() const { return m_barcode; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnEnChangeBarcode(const QString& text);

    bool m_started = false;
    CSerialBarcodePoller m_phSerial{this};
    QLineEdit* m_code;
    CBarCodeWnd* m_barcode;
};
