/*
 * Begins a new document's held transaction and fetches its proposed number, giving up with a
 * message when either fails; and asks whether a refused save should be tried again, with any wait
 * cursor lifted while the user answers.
 */
#include "DocumentFlows.h"
#include "MessageBox.h"
#include "ReadAgain.h"
#include "Strings.h"
#include <QtGui/QGuiApplication>

NewDocument::NewDocument(QWidget* parent, Session& s, const std::function<Fetched<QString>()>& propose,
                         const std::function<QString(const DbError&)>& numberUnread)
    : m_guard(s, TransactionKind::Held)
{
    if (!m_guard.ok()) {
        ShowMessage(DatabaseFailureText(LoadString(IDS_UNABLE_START_TRANSACTION)), MsgIcon::Information,
                    MsgButtons::Ok, parent);
        return;
    }
    const Fetched<QString> numbered = propose();
    if (numbered.failed()) {
        // Aborted before the message, so a number that cannot be read leaves nothing begun and
        // ok() false.
        m_guard.abort();
        ShowMessage(numberUnread(numbered.error()), MsgIcon::Warning, MsgButtons::Ok, parent);
        return;
    }
    m_number = *numbered;
    m_ok = true;
}

namespace saveagain {

bool Ask(QWidget* parent, const DbError& why, const QString& what)
{
    // A save shows the wait cursor; the question is the user's to answer.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    // Lifted only when one was set, and put back as a wait cursor after the answer so the save
    // goes on showing it.
    if (waiting)
        QGuiApplication::restoreOverrideCursor();
    const bool again = ShowMessage(SaveAgainQuestion(why, what), MsgIcon::Question, MsgButtons::YesNo, parent) == IDYES;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return again;
}

}
