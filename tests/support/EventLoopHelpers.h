#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QStringList>
#include <QtGui/QWindow>
#include <QtWidgets/QTreeWidget>
#include <functional>

// Runs the event loop until done() holds; boundMs only stops a wait for
// something that never comes (it is no timing: a busy machine just waits
// longer). Whether done() held.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int boundMs = 120000)
{
    const QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Activates a shown window and waits until the platform says it is active
// (keyboard focus follows activation, which comes late on a busy machine).
// QTest's own wait gives up after five seconds; this one only stops a wait
// for an activation that never comes.
inline bool ActivateAndWait(QWidget* window)
{
    window->activateWindow();
    return ProcessEventsUntil([window] { return window->isActiveWindow(); });
}

// The same for a window being put on the screen.
inline bool WaitUntilExposed(QWidget* window)
{
    return ProcessEventsUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
}

// The texts of one column of a tree's top-level rows, in order.
inline QStringList TopLevelTexts(const QTreeWidget* tree, int column = 0)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(column);
    return out;
}
