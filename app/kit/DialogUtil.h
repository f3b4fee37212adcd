#pragma once
#include "MessageBox.h"
#include <QtCore/QString>
#include <functional>

class QLineEdit;
class QWidget;

// Reads an edit's text; a text longer than max is refused with a message, the
// edit gets the focus with its text selected, and false comes back.
// A line edit with an object name (tests and settings find it by name) and an
// optional length limit.
QLineEdit* NamedLineEdit(QWidget* parent, const char* name, int maxLength = 0);

bool GetDlgItemTextMax(QLineEdit* edit, QString& out, int max);

// Letters typed or written into the edit come out in upper case.
void SetUpperCase(QLineEdit* edit);

// A warning balloon on an edit (title and text), as record dialogs show for a
// required or refused value. Tests install a handler to see them.
using BalloonHandler = std::function<void(QWidget* control, const QString& title,
                                          const QString& text, MsgIcon icon)>;
void ShowBalloonTip(QWidget* control, const QString& title, const QString& text,
                    MsgIcon icon = MsgIcon::Warning);
BalloonHandler SetBalloonHandler(BalloonHandler handler);

// Opens a page of the online manual ("company", "formats", "search") in the
// browser; false when no manual address is configured.
bool OpenHelpPage(const QString& page);
bool HasHelpPages();
// Opens the external currency converter; false when none is configured.
bool OpenCurrencyConverter();
