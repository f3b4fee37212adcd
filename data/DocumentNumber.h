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
// proposed twice, also after deletes. Nothing when the documents cannot be read.
std::optional<QString> Next(const Session& s, const QString& table, const QString& condition, SqlParams params,
                            int year);

}
