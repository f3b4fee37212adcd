#pragma once
#include "Online.h"
