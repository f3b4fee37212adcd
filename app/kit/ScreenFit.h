#pragma once
#include <QtCore/QMargins>
#include <QtCore/QRect>

class QScreen;
class QWidget;

// Keeps the program's windows on the screen they open on, down to 800x600:
// a window or dialog opens no larger than the screen's available area (the
// screen less its panels), frame included, and inside it; a placement stored
// on a larger screen comes back within it too. Where a window's layout cannot
// shrink that far, its content scrolls, with the dialog's buttons kept in
// sight below it. A window that fits is left as it is.

// Where a window whose client area is client, framed by margins (the frame
// the window manager draws), goes in area: one whose frame is taller than the
// area, or that is wider than the area, is made no larger than the area less
// its frame; then it is moved, as little as it takes, so that its frame lies
// within the area (for a window as wide as the area, its client area). A
// window that lies within the area already stays where it is, as it is.
QRect FitWindowRect(const QRect& client, const QMargins& margins, const QRect& area);

// Fits a top-level window that is about to show (or shows) into area. One
// that fits and that the program has not placed is left for the dialog or the
// window manager to place; a dialog made smaller is centred over its parent
// (or the area) within the area. Where the layout cannot shrink that far, the
// content goes into a scroll area. Maximised and full-screen windows are the
// window manager's.
void FitWindowToArea(QWidget* window, const QRect& area, const QMargins& margins);

// The screen a window is on: for one the program placed, the screen under
// its middle; else its own.
QScreen* ScreenOfWindow(const QWidget* window);

// The frame the window manager draws around a window: its own once it has
// been shown, else that of another window on screen; none before any is known.
QMargins WindowFrameMargins(const QWidget* window);

// Fits every window and dialog of the program as it shows, on the available
// area of its screen; installed once at start (false removes it again).
void InstallScreenFit(bool on = true);
