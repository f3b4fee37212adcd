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

bool HasUpdater()
{
    return bool(updater());
}

bool Update(const Session& session, const std::vector<int>& idArticoli)
{
    return updater() ? updater()(session, idArticoli) : false;
}
}
