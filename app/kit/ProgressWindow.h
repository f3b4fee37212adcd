#pragma once
#include <QtCore/QString>
#include <memory>

class QProgressDialog;
class QWidget;

// The progress of work done on the program's own thread, with Cancel. The
// window shows only once the work has lasted showAfterMs: quick work never
// shows it. QProgressDialog shows itself from a timer that closing it leaves
// running, so a window closed before that moment came up later over whatever
// followed (a question it then blocked); finish() ends the window for good.
class CProgressWindow {
public:
    CProgressWindow(QWidget* parent, const QString& title, const QString& label, int maximum, int showAfterMs = 500);
    ~CProgressWindow();   // finishes
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;

    // The work done so far, of maximum; false once the user cancelled.
    bool setValue(int value);
    bool wasCanceled() const;
    // The work ended: the window goes and never shows again.
    void finish();
    // Null once finished.
    QProgressDialog* dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelled = false;
};
