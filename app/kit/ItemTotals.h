#pragma once
#include <QtCore/QString>
#include <functional>
#include <vector>

class Session;

// The stored stock figures of items (loads, unloads, returns, stock, reorder
// quantity, quantity on order, last movement), recomputed from their movement
// and order rows. The items subsystem supplies the routine and the shell
// registers it; a save of movements calls it inside its own transaction, so
// that the figures are committed together with the rows they come from.
namespace itemtotals {

// Recomputes and writes the figures of every item listed (each an existing
// item); false when a statement failed, whose own text then goes to error.
using Updater = std::function<bool(const Session& session, const std::vector<int>& idArticoli, QString* error)>;
void SetUpdater(Updater updater);
// False when no routine is registered or it failed, with the reason in error.
bool Update(const Session& session, const std::vector<int>& idArticoli, QString* error = nullptr);
}
