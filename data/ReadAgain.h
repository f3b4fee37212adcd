#pragma once
#include "Database.h"
#include <QtCore/QString>

// A server connection cut while it was idle (the server restarted) looks
// sound until a statement runs on it: the first read after a restart fails
// although a new connection would answer. A read that met a broken
// connection is therefore made once more on a new one; a display whose read
// still fails says so in place of what it would show.

// Runs read(), which gives a Fetched result, and runs it once more when it
// failed because its session's connection broke on the way: the session
// makes it again before the next statement. Not inside a transaction, which
// went with the connection.
template <class Read>
auto ReadAgainOnLostConnection(const Session& s, Read read) -> decltype(read())
{
    auto result = read();
    if (result.failed() && !s.isTransactionActive() && s.checkConnection())
        result = read();
    return result;
}

// The line a display shows in place of what it could not read: "what" names
// it ("the movements of this item"); a lost connection, a busy database and
// a read the server stopped (with its reason) are told as such.
QString ReadFailureText(DbFailure kind, const QString& what);

// The question after a save refused for a reason that passes (why): the
// cause, that `what` ("the invoice") is not saved yet, and whether to try
// again, No discarding it.
QString SaveAgainQuestion(const DbError& why, const QString& what);
