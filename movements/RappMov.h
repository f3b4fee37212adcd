#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <optional>
#include <vector>

// The movement report ("Movements State"): for every member of one grouping
// of the warehouse, the stock quantity and the money balance at the start and
// at the end of a period. The balance at a moment is what the group's goods
// earned up to then: the value of its sales less the value of its loads,
// returns and initial stock. Every row value is price x quantity, less the
// discount, plus the VAT, each step in the money type.
namespace movimenti {

enum RappGroup : int { ByCategory = 0, ByProduct = 1, ByParty = 2, ByWard = 3, ByRack = 4 };

struct RappOptions {
    DateTime start;   // as confirmed, time of day included
    DateTime end;
    int group = ByCategory;
};

struct RappRow {
    int id = 0;          // IDCategoria, IDArticolo, IDCliFor, IDReparto or IDScaffale
    QString name;
    QString unit;        // before every quantity: the item's unit abbreviation, otherwise "X."
    double qtyStart = 0;
    Money valueStart;
    double qtyEnd = 0;
    Money valueEnd;
};

struct RappMov {
    RappOptions options;
    std::vector<RappRow> rows;
    // Of all rows: the quantity and the balance gained over the period.
    double qtyChange() const;
    Money valueChange() const;
};

// The start position counts every movement before the start day; the end
// position every movement up to the end of the end day. So a movement at
// 00:00 on the first day is one of the period.
DateTime RappStartBound(const DateTime& start);
DateTime RappEndBound(const DateTime& end);

// Computes the report on the session. Groups: every category, ward or rack
// (also those no item uses), every product with movement rows, every party
// with movements (a sale with receipt has none and belongs to no party);
// products and parties without a name are left out. Ordered by name without
// regard to case. The opening figures of a group are the sums over its items
// (initial stock, valued at the item's price less its discount, plus VAT
// unless the price includes it). A statement that fails fails the report: one
// missing some figures would print wrong ones.
Fetched<RappMov> ComputeRappMov(const Session& s, const RappOptions& options);

}
