/*
 * Turns a style command into a look. A colour set picked by command number becomes a palette for
 * the whole program and a style sheet for the ribbon. Text colours are not taken as given: textOn
 * swaps in white or black where text would have the same darkness as its background, and greyedOn
 * supplies the disabled and placeholder text. The ribbon sheet fills its placeholders from the
 * same colour set, with square tab corners for one command only.
 */
#include "AppLook.h"

namespace {
// The tables below fill these fields by position, so a new field must be added to every table in
// the same place. The name is only copied into AppLook.
struct Colours {
    const char* name;
    QColor window, base, alternate, text, button, highlight, highlightText;
    QColor ribbonTop, ribbonBottom, tabText, groupBorder, captionText, fileButton, fileText;
};

bool isDark(const QColor& c)
{
    // Lightness runs from 0 to 255; anything below 128 counts as dark.
    return c.lightness() < 128;
}
// Text that reads on a background; greyed text that still reads on it.
QColor textOn(const QColor& background, const QColor& text)
{
    // Worked: on a window of (83, 83, 83), lightness 83, black text is dark as well, so white is
    // used. On a white base, black text is kept.
    return isDark(background) == isDark(text) ? (isDark(background) ? Qt::white : Qt::black) : text;
}
QColor greyedOn(const QColor& background)
{
    // Lighter grey goes on dark backgrounds and darker grey on light ones, so greyed text stays
    // readable on either.
    return isDark(background) ? QColor(165, 165, 165) : QColor(120, 120, 120);
}

QPalette paletteOf(const Colours& c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    // Pane titles, labels and the status bar stand on the window colour.
    p.setColor(QPalette::WindowText, textOn(c.window, c.text));
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternate);
    p.setColor(QPalette::Text, textOn(c.base, c.text));
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, textOn(c.button, c.text));
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightText);
    // Tooltips keep fixed colours whatever the style.
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, greyedOn(c.base));
    // A disabled field looks disabled: a greyed background and greyed text.
    p.setColor(QPalette::Disabled, QPalette::Base, isDark(c.base) ? c.base.lighter(130) : c.base.darker(112));
    p.setColor(QPalette::Disabled, QPalette::Text, greyedOn(c.base));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, greyedOn(c.button));
    p.setColor(QPalette::Disabled, QPalette::WindowText, greyedOn(c.window));
    return p;
}

QString sheetOf(const Colours& c, bool squareTabs)
{
    // The radius is 0px for the square-tab look and 4px otherwise, and it fills %8 at every
    // rounded corner. The first arg call fills %1 to %9, where %9 is the disabled button grey
    // chosen by the tab text's lightness. The second call then fills the remaining %10 and %11
    // with the highlight colours.
    const QString radius = squareTabs ? QStringLiteral("0px") : QStringLiteral("4px");
    // The ribbon keeps its narrow face (see CRibbonBar) through every style.
    return QStringLiteral(
               "#Ribbon, #Ribbon * { font-family: \"Liberation Sans\"; }"
               "#Ribbon { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }"
               "#RibbonTabs::tab { color: %3; padding: 4px 12px; margin-top: 2px;"
               "  border-top-left-radius: %8; border-top-right-radius: %8; }"
               "#RibbonTabs::tab:selected { background: %2; border: 1px solid %4; border-bottom: none; }"
               "#RibbonGroup { border: 1px solid %4; border-radius: %8; margin: 1px; }"
               "#RibbonGroupCaption { color: %5; }"
               "#Ribbon QToolButton { color: %3; border: 1px solid transparent; border-radius: 3px; }"
               "#Ribbon QToolButton:hover { border-color: %4; background: %1; }"
               "#Ribbon QToolButton:checked { border-color: %4; background: %10; color: %11; }"
               "#Ribbon QToolButton:disabled { color: %9; }"
               "#Ribbon QToolButton[popupMode=\"1\"] { padding-right: 12px; }"
               "#Ribbon QToolButton::menu-button { border: none; width: 12px; }"
               "#Ribbon #RibbonFileButton { background: %6; color: %7; font-weight: bold; padding: 4px 14px;"
               "  border-radius: %8; }")
        .arg(c.ribbonTop.name(), c.ribbonBottom.name(), c.tabText.name(), c.groupBorder.name(),
             c.captionText.name(), c.fileButton.name(), c.fileText.name(), radius,
             c.tabText.lightness() > 128 ? QStringLiteral("#7a7a7a") : QStringLiteral("#9a9a9a"))
        .arg(c.highlight.name(), c.highlightText.name());
}

// Each table lists, in order: name, window, base, alternate, text, button, highlight, highlighted
// text, ribbon top and bottom, tab text, group border, caption text, file button and file text.
const Colours kBase{"Windows 2000", QColor(212, 208, 200), Qt::white, QColor(240, 240, 240), Qt::black,
                    QColor(212, 208, 200), QColor(10, 36, 106), Qt::white,
                    QColor(212, 208, 200), QColor(212, 208, 200), Qt::black, QColor(128, 128, 128),
                    Qt::black, QColor(10, 36, 106), Qt::white};
const Colours kOfficeXp{"Office XP", QColor(246, 245, 244), Qt::white, QColor(246, 246, 246), Qt::black,
                        QColor(219, 216, 209), QColor(182, 189, 210), Qt::black,
                        QColor(250, 250, 249), QColor(219, 216, 209), Qt::black, QColor(166, 166, 166),
                        QColor(80, 80, 80), QColor(10, 36, 106), Qt::white};
const Colours kWindowsXp{"Windows XP", QColor(236, 233, 216), Qt::white, QColor(245, 244, 236), Qt::black,
                         QColor(236, 233, 216), QColor(49, 106, 197), Qt::white,
                         QColor(246, 245, 240), QColor(226, 222, 205), Qt::black, QColor(172, 168, 153),
                         QColor(60, 60, 60), QColor(36, 94, 219), Qt::white};
const Colours kOffice2003{"Office 2003", QColor(196, 218, 250), Qt::white, QColor(234, 242, 252), Qt::black,
                          QColor(158, 190, 245), QColor(255, 238, 194), Qt::black,
                          QColor(221, 236, 254), QColor(129, 169, 226), Qt::black, QColor(59, 97, 156),
                          QColor(21, 66, 139), QColor(0, 45, 150), Qt::white};
const Colours kVs2005{"Visual Studio 2005", QColor(238, 237, 229), Qt::white, QColor(247, 246, 240), Qt::black,
                      QColor(229, 229, 215), QColor(193, 210, 238), Qt::black,
                      QColor(251, 250, 246), QColor(229, 229, 215), Qt::black, QColor(172, 168, 153),
                      QColor(80, 80, 80), QColor(113, 111, 100), Qt::white};
const Colours kVs2008{"Visual Studio 2008", QColor(233, 236, 250), Qt::white, QColor(244, 246, 252), Qt::black,
                      QColor(207, 214, 229), QColor(193, 210, 238), Qt::black,
                      QColor(240, 242, 250), QColor(188, 199, 216), Qt::black, QColor(140, 151, 170),
                      QColor(60, 70, 90), QColor(70, 89, 125), Qt::white};
const Colours kBlue{"Office 2007 (Blue Style)", QColor(191, 219, 255), Qt::white, QColor(231, 241, 255), Qt::black,
                    QColor(208, 226, 250), QColor(255, 213, 118), Qt::black,
                    QColor(219, 234, 254), QColor(173, 205, 247), QColor(21, 66, 139), QColor(132, 165, 212),
                    QColor(62, 106, 170), QColor(30, 86, 170), Qt::white};
// This is the only set with a dark window and ribbon. Its white tab text, lightness 255, makes
// sheetOf pick the grey #7a7a7a for disabled ribbon buttons.
const Colours kBlack{"Office 2007 (Black Style)", QColor(83, 83, 83), QColor(245, 245, 245), QColor(228, 228, 228), Qt::black,
                     QColor(110, 110, 110), QColor(255, 213, 118), Qt::black,
                     QColor(70, 70, 70), QColor(38, 38, 38), Qt::white, QColor(110, 110, 110),
                     QColor(220, 220, 220), QColor(200, 120, 30), Qt::white};
const Colours kSilver{"Office 2007 (Silver Style)", QColor(208, 212, 221), Qt::white, QColor(238, 240, 244), Qt::black,
                      QColor(221, 224, 231), QColor(255, 213, 118), Qt::black,
                      QColor(241, 242, 245), QColor(205, 209, 218), QColor(76, 83, 92), QColor(160, 165, 177),
                      QColor(76, 83, 92), QColor(100, 106, 118), Qt::white};
const Colours kAqua{"Office 2007 (Aqua Style)", QColor(196, 225, 229), Qt::white, QColor(230, 244, 246), Qt::black,
                    QColor(206, 232, 236), QColor(255, 213, 118), Qt::black,
                    QColor(222, 241, 243), QColor(160, 210, 216), QColor(20, 90, 100), QColor(110, 170, 180),
                    QColor(20, 90, 100), QColor(0, 128, 140), Qt::white};
const Colours kWin7{"Windows 7", QColor(240, 240, 240), Qt::white, QColor(245, 248, 252), Qt::black,
                    QColor(235, 240, 246), QColor(51, 153, 255), Qt::white,
                    QColor(255, 255, 255), QColor(223, 233, 245), QColor(30, 57, 91), QColor(182, 186, 191),
                    QColor(80, 96, 120), QColor(25, 121, 202), Qt::white};
}

AppLook AppLookFor(int command)
{
    // The pointer selects one of the constant sets. Nothing is built until paletteOf and sheetOf
    // read it.
    const Colours* c = &kBlue;
    switch (command) {
    case 205: c = &kBase; break;
    case 206: c = &kOfficeXp; break;
    case 207: c = &kWindowsXp; break;
    case 208: c = &kOffice2003; break;
    case 209: c = &kVs2005; break;
    case 210: c = &kVs2008; break;
    case 216: c = &kBlack; break;
    case 217: c = &kSilver; break;
    case 218: c = &kAqua; break;
    case 219: c = &kWin7; break;
    default: break;   // 215 and any other value: Office 2007 blue
    }
    AppLook look;
    look.name = QString::fromLatin1(c->name);
    look.palette = paletteOf(*c);
    // Only command 219 sets the windows7 flag, and with it the square tab corners in the sheet.
    look.windows7 = (command == 219);
    look.ribbonStyleSheet = sheetOf(*c, look.windows7);
    return look;
}
