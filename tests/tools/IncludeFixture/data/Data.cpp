#include "Data.h"
#include "Kit.h"
