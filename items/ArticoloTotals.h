#pragma once
#include <vector>

class QString;

class Session;

// Recomputes the stored stock figures of one item from its movement and
// order rows and writes them into its Articoli row: loads, unloads, returns,
// stock, reorder quantity, quantity on order, last movement date and unit
// abbreviation. Figures that are not positive are stored as NULL (stock is
// always stored). One statement computes and writes them. False when the item
// does not exist or the write fails; the reason then goes to error.
bool UpdateArticoloTotals(const Session& session, int idArticolo, QString* error = nullptr);

// The same figures for many items at once (after an import, a bulk change or
// a migration): one statement per few hundred items rather than one per item.
// Keys that name no item are passed over. False when a statement fails, whose
// own text then goes to error.
bool UpdateArticoliTotals(const Session& session, const std::vector<int>& idArticoli, QString* error = nullptr);
// The same for every item, in one statement.
bool UpdateAllArticoliTotals(const Session& session);
