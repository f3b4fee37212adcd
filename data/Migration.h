#pragma once
#include "Database.h"
#include <QtCore/QStringList>

namespace migration {

// Where the migration reports how far it got (a bar from 1 to 100).
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setPosition(int pos) { (void)pos; }
    virtual void step() {}
};

// Fills, once, what step 17 of the upgrade added: the category, ward and rack
// lookups from the old item texts, every item's stored totals and every
// movement's party name and amounts. A failing part leaves its figures out;
// a text column is dropped only when all its values were carried over.
// Returns the names of the columns kept because of a failure.
QStringList MigrateData(Session& s, Progress* progress = nullptr);

}
