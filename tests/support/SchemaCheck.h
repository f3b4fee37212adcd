#pragma once
#include "DbFixture.h"

// The version-20 schema check: every table of the description with every
// column of its kind, every index, the version row and the units.
void ExpectVersion20Schema(Session& s, Engine e);
