#pragma once
#include "Database.h"
#include <QtCore/QStringList>

// Keeping a database quick as it grows: the indexes of the schema description
// and the statistics the engines plan their statements with.
namespace maintenance {

// CREATE INDEX for every index of the description (for the session's engine)
// that the database does not have, by name. Empty when none is missing or the
// catalog cannot be read.
QStringList MissingIndexStatements(const Session& s);
// Makes the missing indexes and returns how many were made. One that cannot be
// made (a user without that right on a shared server) is left for the next
// start and stops nothing. Indexes a wider one now covers are dropped.
int EnsureIndexes(const Session& s);

// True when the engine has gathered statistics (SQLite: ANALYZE has run; the
// connection's close then keeps them current). The server gathers its own in
// the background.
bool HasStatistics(const Session& s);
// Gathers fresh statistics. SQLite reads every index whole (half a second on
// a shop of a million rows): a sample of the first rows misleads the planner
// wherever a few items hold most of the rows.
bool RefreshStatistics(const Session& s);

// Run once the schema is at the current version: the missing indexes, then
// statistics when upgrade steps ran, indexes were made or there are none yet.
// Outside any transaction; failures stop nothing.
void AfterUpgrade(const Session& s, bool stepsRan);

}
