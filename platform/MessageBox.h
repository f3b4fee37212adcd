#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

// Modal message boxes with the classic result codes. Tests install a handler
// that records each message and answers it. A message too tall for its
// screen (a list with no bound on its length) scrolls, in a dialog as tall as
// the screen with the box's icon and buttons; the others are the plain box.
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum MsgResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessageHandler = std::function<int(const QString& text, MsgIcon icon, MsgButtons buttons)>;

int ShowMessage(const QString& text, MsgIcon icon = MsgIcon::Information,
                MsgButtons buttons = MsgButtons::Ok, QWidget* parent = nullptr,
                const QString& caption = {});
// Replaces the handler (an empty one restores the real message box); returns the old one.
MessageHandler SetMessageHandler(MessageHandler handler);
