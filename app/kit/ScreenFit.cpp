#include "ScreenFit.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWizard>
#include <algorithm>
#include <vector>

namespace {
// Set on a window whose content was moved into a scroll area.
const char* const kScrolled = "screenFitScrolled";
// Set on a dialog the fit placed although the program did not: it is
// "not placed" again once shown, so that it places itself anew next time.
const char* const kPlacedByFit = "screenFitPlaced";
// Set on the platform window of a window shown while no frame was known.
const char* const kFramePending = "screenFitFramePending";

// The start of a length len within [low, high), moved as little as it takes
// (to low when it is longer).
int PlaceWithin(int start, int len, int low, int high)
{
    return len >= high - low ? low : std::clamp(start, low, high - len);
}

bool IsFittedKind(const QWidget* w)
{
    // Not menus, tooltips, tool windows or the splash: they size themselves.
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

bool HoldsDialogButtons(QLayoutItem* item)
{
    if (QWidget* w = item->widget())
        return qobject_cast<QDialogButtonBox*>(w) || qobject_cast<QPushButton*>(w);
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (HoldsDialogButtons(l->itemAt(i)))
                return true;
    return false;
}

// Moves the window's content into a scroll area that takes its place; a last
// row that holds the dialog's buttons stays below it, in sight. False when the
// window has no layout to move, or was done already. A main window's own
// layout (its menu, bars and docks) is never moved: without it the window
// would lose them. Nor is that of a message box or a wizard: they size
// themselves from their own layout, each time they show or resize, and
// would size themselves to next to nothing around the scroll area.
bool ScrollContent(QWidget* window)
{
    QLayout* layout = window->layout();
    if (!layout || qobject_cast<QMainWindow*>(window) || qobject_cast<QMessageBox*>(window)
        || qobject_cast<QWizard*>(window) || window->property(kScrolled).toBool())
        return false;
    window->setProperty(kScrolled, true);
    QLayoutItem* buttons = nullptr;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box && box->direction() == QBoxLayout::TopToBottom && box->count() > 1
        && HoldsDialogButtons(box->itemAt(box->count() - 1)))
        buttons = box->takeAt(box->count() - 1);
    // Moving a widget to another parent hides it: note which ones show.
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->isHidden())
            shown.emplace_back(w);
    const QMargins margins = layout->contentsMargins();
    auto* content = new QWidget;
    content->setLayout(layout);   // takes the layout off the window, with the widgets it holds
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("screenFitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    if (buttons) {
        auto* row = new QVBoxLayout;
        row->setContentsMargins(margins.left(), std::max(0, box->spacing()), margins.right(), margins.bottom());
        if (QLayout* l = buttons->layout()) {
            row->addLayout(l);
        } else {
            row->addWidget(buttons->widget());
            delete buttons;
        }
        outer->addLayout(row);
    }
    for (const QPointer<QWidget>& w : shown)
        if (w && w->isHidden())
            w->show();
    return true;
}

class ScreenFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Move) {
            if (watched->isWindowType() && watched->property(kFramePending).toBool())
                frameKnown(static_cast<QWindow*>(watched));
            return false;
        }
        if (type != QEvent::Show && type != QEvent::ShowToParent)
            return false;
        if (!watched->isWidgetType() || event->spontaneous())   // not when shown again from the task bar
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!IsFittedKind(window))
            return false;
        const QMargins margins = WindowFrameMargins(window);
        // Before the window shows, and again once it is shown, when what it
        // did as it opened may have grown it.
        fit(window, margins);
        if (type == QEvent::ShowToParent) {
            // Where the dialog placed itself, its right and bottom edges too
            // within the screen.
            if (qobject_cast<QDialog*>(window) && !window->testAttribute(Qt::WA_Moved))
                if (QScreen* screen = ScreenOfWindow(window)) {
                    const QRect within = FitWindowRect(window->geometry(), margins, screen->availableGeometry());
                    if (within != window->geometry()) {
                        window->setGeometry(within);
                        window->setProperty(kPlacedByFit, true);
                    }
                }
            if (window->property(kPlacedByFit).toBool()) {
                window->setProperty(kPlacedByFit, QVariant());
                window->setAttribute(Qt::WA_Moved, false);
            }
            // The first window has no frame to go by: the window manager
            // tells it once it has framed the window.
            if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint))
                if (QWindow* handle = window->windowHandle())
                    handle->setProperty(kFramePending, true);
        }
        return false;
    }

private:
    static void fit(QWidget* window, const QMargins& margins)
    {
        if (QScreen* screen = ScreenOfWindow(window))
            FitWindowToArea(window, screen->availableGeometry(), margins);
    }
    // A window shown before its frame was known, now on the screen: fitted
    // again with its frame, once that is known, after the event.
    static void frameKnown(QWindow* handle)
    {
        const QMargins margins = handle->frameMargins();
        if (margins.isNull())
            return;
        handle->setProperty(kFramePending, QVariant());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle) {
                QTimer::singleShot(0, w, [w, margins] { fit(w, margins); });
                return;
            }
    }
};

ScreenFitter* g_fitter = nullptr;
}

QRect FitWindowRect(const QRect& client, const QMargins& margins, const QRect& area)
{
    const QSize room = area.marginsRemoved(margins).size();
    QSize size = client.size();
    // The thin side borders may overhang a window as wide as the screen; the
    // title bar and the bottom edge may not.
    if (size.width() > area.width() || size.height() > room.height())
        size = size.boundedTo(room);
    const int frameWidth = size.width() + margins.left() + margins.right();
    const int x = frameWidth <= area.width()
        ? PlaceWithin(client.left() - margins.left(), frameWidth, area.left(), area.right() + 1) + margins.left()
        : PlaceWithin(client.left(), size.width(), area.left(), area.right() + 1);
    const int y = PlaceWithin(client.top() - margins.top(), size.height() + margins.top() + margins.bottom(),
                              area.top(), area.bottom() + 1)
        + margins.top();
    return QRect(QPoint(x, y), size);
}

void FitWindowToArea(QWidget* window, const QRect& area, const QMargins& margins)
{
    if (!window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    if (area.marginsRemoved(margins).isEmpty())
        return;
    if (QLayout* l = window->layout())
        l->activate();   // the least size the layout asks for now
    const QRect now = window->geometry();
    const bool placed = window->testAttribute(Qt::WA_Moved);
    auto* dialog = qobject_cast<QDialog*>(window);
    QRect fitted = FitWindowRect(now, margins, area);
    if (fitted.size() == now.size() && !placed)
        return;   // it fits: the dialog or the window manager places it
    const QSize least = window->minimumSize();
    if ((fitted.width() < least.width() || fitted.height() < least.height()) && ScrollContent(window))
        window->layout()->activate();
    fitted.setSize(fitted.size().expandedTo(window->minimumSize()));
    if (dialog && !placed) {
        // Made smaller: centred over its parent, as the dialog would place
        // itself, with its right and bottom edges inside the area too.
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        fitted.moveCenter(parent && parent->isVisible() ? parent->geometry().center() : area.center());
        fitted = FitWindowRect(fitted, margins, area);
    }
    if (fitted == now)
        return;
    window->setGeometry(fitted);
    if (dialog && !placed)
        window->setProperty(kPlacedByFit, true);
}

QScreen* ScreenOfWindow(const QWidget* window)
{
    // Where the program placed it (a stored placement, say), else where it opens.
    if (window->testAttribute(Qt::WA_Moved))
        if (QScreen* s = QGuiApplication::screenAt(window->geometry().center()))
            return s;
    if (QScreen* s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

QMargins WindowFrameMargins(const QWidget* window)
{
    const auto known = [](const QWidget* w) {
        const QWindow* handle = w->windowHandle();
        return handle && w->testAttribute(Qt::WA_WState_Created) ? handle->frameMargins() : QMargins();
    };
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    QMargins m = known(window);
    if (!m.isNull())
        return m;
    // Not shown yet: the window manager frames it as it frames the others.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && IsFittedKind(w) && !(w->windowFlags() & Qt::FramelessWindowHint)) {
            m = known(w);
            if (!m.isNull())
                return m;
        }
    return {};
}

void InstallScreenFit(bool on)
{
    if (!qApp || on == (g_fitter != nullptr))
        return;
    if (on) {
        g_fitter = new ScreenFitter(qApp);
        qApp->installEventFilter(g_fitter);
    } else {
        delete g_fitter;   // removes itself from the application's filters
        g_fitter = nullptr;
    }
}
