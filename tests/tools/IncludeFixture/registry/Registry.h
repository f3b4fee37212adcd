#pragma once
#include "Kit.h"
#include "Data.h"
#include <QtCore/QString>
