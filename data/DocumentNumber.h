#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <optional>

// Document numbers written "n/year", as the program proposes them.
namespace docnumber {

// "n/year" read as its two numbers (spaces around either allowed); false for
// any other text.
bool Read(const QString& numero, int& n, int& year);

// The number proposed for the next document of `table` that `condition` picks
// (a fixed statement part, its values in `params`): "n/year", n one more than
// the greater of the count of those documents dated in the whole year (1
// January 00:00:00 to 31 December 23:59:59) and the highest n among their
// numbers written "n/year" of that year. So a number of the year is never
// proposed twice, also after deletes.
Fetched<QString> Next(const Session& s, const QString& table, const QString& condition, SqlParams params, int year);

// The documents of one kind: their table, the condition that picks them
// (with its values) and a small number of the kind's own (below 100) that
// keys the numbering lock.
struct Kind {
    QString table;
    QString condition;
    SqlParams params;
    int lockKey = 0;
};

// The number a new document is stored with, inside the session's open
// transaction. A number still as proposed ("n/year") that another document
// of its kind took meanwhile gives way to the next free one of that year
// (renumbered); any other number is kept as typed. On the server the check
// holds the lock of the kind and year to the end of the transaction, so of
// two saves of one number the second waits for the first and finds it taken
// (SQLite lets one writer at a time anyway).
struct Claimed {
    QString numero;
    bool renumbered = false;
};
Fetched<Claimed> Claim(const Session& s, const Kind& kind, const QString& numero, const QString& proposed);

}
