#pragma once
#include "DbFixture.h"

// Every index of the description, the version row at the current version and the default units.
void ExpectIndexesVersionAndUnits(Session& s, Engine e);
// The current schema check: every table with every column of its kind
// (ExpectCurrentSchema), then the indexes, the version row and the units.
void ExpectWholeSchema(Session& s, Engine e);
