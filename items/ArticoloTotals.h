#pragma once

class Session;

// Recomputes the stored stock figures of one item from its movement and
// order rows and writes them into its Articoli row: loads, unloads, returns,
// stock, reorder quantity, quantity on order, last movement date and unit
// abbreviation. Figures that are not positive are stored as NULL (stock is
// always stored). False when the item cannot be read or written.
bool UpdateArticoloTotals(const Session& session, int idArticolo);
