#include "Kit.h"
#include "Shell.h"
