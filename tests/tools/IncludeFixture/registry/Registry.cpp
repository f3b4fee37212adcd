#include "Registry.h"
#include "Diary.h"
#include "../app/shell/Shell.h"
#include "moc_Registry.cpp"
