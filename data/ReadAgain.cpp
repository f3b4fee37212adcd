/*
 * Turns a failure kind, or a refused save, into the one line a user is shown, naming what was not
 * read or not saved.
 */
#include "ReadAgain.h"

QString ReadFailureText(DbFailure kind, const QString& what)
{
    // The stored reason is attached only when the last recorded failure has this same kind;
    // otherwise none is given.
    return DbError{kind, kind == LastFailure() ? DbError::last().reason : QString()}.readText(what);
}

QString SaveAgainQuestion(const DbError& why, const QString& what)
{
    const QString ask = QStringLiteral("so %1 is not saved yet. Try again? (No discards it.)").arg(what);
    if (why.kind == DbFailure::Cancelled) {
        const QString reason = why.reasonLine();
        return QStringLiteral("The database server stopped the save (%1), ")
                   .arg(reason.isEmpty() ? QStringLiteral("canceling statement") : reason)
            + ask;
    }
    return QStringLiteral("Another user or program is writing to the database, ") + ask;
}
