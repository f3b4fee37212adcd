#include "Shell.h"
#include "Kit.h"
