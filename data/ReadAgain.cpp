#include "ReadAgain.h"

QString ReadFailureText(DbFailure kind, const QString& what)
{
    switch (kind) {
    case DbFailure::ConnectionLost:
        return QStringLiteral("Unable to read %1: the connection to the database server was lost").arg(what);
    case DbFailure::Busy:
        return QStringLiteral("Unable to read %1: the database is in use by another user or program").arg(what);
    case DbFailure::Cancelled: {
        const QString reason = FailureReason(kind);
        return QStringLiteral("Unable to read %1: the database server stopped the read (%2)")
            .arg(what, reason.isEmpty() ? QStringLiteral("canceling statement") : reason);
    }
    default: return QStringLiteral("Unable to read %1 from the database!").arg(what);
    }
}

QString SaveAgainQuestion(const QString& what)
{
    const QString ask = QStringLiteral("so %1 is not saved yet. Try again? (No discards it.)").arg(what);
    if (LastFailure() == DbFailure::Cancelled) {
        const QString reason = FailureReason(DbFailure::Cancelled);
        return QStringLiteral("The database server stopped the save (%1), ")
                   .arg(reason.isEmpty() ? QStringLiteral("canceling statement") : reason)
            + ask;
    }
    return QStringLiteral("Another user or program is writing to the database, ") + ask;
}
