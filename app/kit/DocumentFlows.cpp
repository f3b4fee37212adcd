#include "DocumentFlows.h"
#include "MessageBox.h"
#include "ReadAgain.h"
#include <QtGui/QGuiApplication>

namespace saveagain {

bool Ask(QWidget* parent, const DbError& why, const QString& what)
{
    // A save shows the wait cursor; the question is the user's to answer.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting)
        QGuiApplication::restoreOverrideCursor();
    const bool again = ShowMessage(SaveAgainQuestion(why, what), MsgIcon::Question, MsgButtons::YesNo, parent) == IDYES;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return again;
}

}
