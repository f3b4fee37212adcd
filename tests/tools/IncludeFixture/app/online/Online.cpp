#include "Online.h"
#include "Kit.h"
#include "Data.h"
