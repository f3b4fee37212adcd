#pragma once
#include "Database.h"
#include <QtCore/QString>

// Whether a text the user is shown tells the cause of a refused statement:
// for another program's lock the busy text, the save-again question, or the
// program's own words for a record whose lock another user holds; for a
// statement the server stopped, the server's reason.
inline bool TellsCause(const QString& text, DbFailure kind)
{
    if (kind == DbFailure::Busy)
        return text.contains(QLatin1String("in use by another user"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Another user or program is writing"))
            || text.contains(QLatin1String("another program holds it"))
            || text.contains(QLatin1String("another user is working on"), Qt::CaseInsensitive);
    return text.contains(QLatin1String("canceling statement due to"));
}
