#pragma once
#include "Database.h"

namespace itemreads {
// Several reads that give a Fetched result, after which the caller goes on
// whatever they met (a dialog that tells and stays, or does not open): inside
// a transaction on the server, under one savepoint for all of them, undone
// when one fails, so that a refusal spoils nothing of the transaction (in a
// held one each read would otherwise take a savepoint of its own); as they
// are anywhere else: SQLite undoes a refused read alone. (RunStep itself
// wants a result it can make empty, which a Fetched one is not.)
template <class F>
auto InOneStep(const Session& s, F read) -> decltype(read())
{
    using Result = decltype(read());
    if (s.dialect() != Dialect::PostgreSQL || !s.isTransactionActive())
        return read();
    Savepoint point(s);
    if (!point.active())
        return Result::failedNow();
    Result result = read();
    if (result.failed()) {
        point.rollback();
        return result;
    }
    if (!point.release())
        return Result::failedNow();
    return result;
}
}
