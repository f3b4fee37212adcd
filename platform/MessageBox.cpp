#include "MessageBox.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace {
MessageHandler g_handler;
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

int ShowMessage(const QString& text, MsgIcon icon, MsgButtons buttons, QWidget* parent,
                const QString& caption)
{
    if (g_handler)
        return g_handler(text, icon, buttons);

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Vorna") : caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // A message asked for during a long read wants the usual pointer.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}
