#pragma once
#include "DbFixture.h"

// Every index of the description, the version row at 20 and the default units.
void ExpectIndexesVersionAndUnits(Session& s, Engine e);
// The version-20 schema check: every table with every column of its kind
// (ExpectCurrentSchema), then the indexes, the version row and the units.
void ExpectVersion20Schema(Session& s, Engine e);
