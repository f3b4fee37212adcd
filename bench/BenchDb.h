#pragma once
// Small reads the benchmarks make on a shop: a count or a key, a column of keys.
#include "Database.h"
#include <vector>

namespace bench {

// The first column of the first row as a whole number; -1 when the statement fails.
inline int scalarInt(const Session& s, const QString& sql, const SqlParams& p = {})
{
    Command c(s);
    return c.open(sql, p) && c.moveFirst() ? c.intValue(1).value_or(0) : -1;
}

// The first column of every row.
inline std::vector<int> keys(const Session& s, const QString& sql)
{
    std::vector<int> out;
    Command c(s);
    if (c.open(sql))
        for (bool more = c.moveFirst(); more; more = c.moveNext())
            out.push_back(c.intValue(1).value_or(0));
    return out;
}
}
