#pragma once
#include <QtGui/QPixmap>

// The program's picture (splash and about box): a stack of stock boxes.
QPixmap ProgramPicture(int size = 256);
