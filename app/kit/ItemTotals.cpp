/*
 * Holds the registered recompute routine in a function-local static and forwards Update to it,
 * failing with a message while none is registered.
 */
#include "ItemTotals.h"

namespace itemtotals {
namespace {
Updater& updater()
{
    static Updater u;
    return u;
}
}

void SetUpdater(Updater u)
{
    updater() = std::move(u);
}

bool Update(const Session& session, const std::vector<int>& idArticoli, QString* error)
{
    if (updater())
        return updater()(session, idArticoli, error);
    if (error)
        *error = QStringLiteral("The items' stored totals cannot be recomputed here.");
    return false;
}
}
