#pragma once
#include "Kit.h"
#include "Registry.h"
#include "Online.h"
