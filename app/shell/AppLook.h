#pragma once
#include <QtGui/QPalette>
#include <QtCore/QString>

class QWidget;

// The visual styles of the style commands 205 to 219: a palette for the
// whole program and a style sheet for the ribbon. Unknown values fall back
// to the Office 2007 look.
struct AppLook {
    QString name;
    QPalette palette;
    QString ribbonStyleSheet;
    bool windows7 = false;   // the ribbon's Windows 7 look
};

AppLook AppLookFor(int command);
