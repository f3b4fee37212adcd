#pragma once
#include "PaneBase.h"

// The rows of the movement selected in the movements list.
class CMovRowBar : public CListPane {
    Q_OBJECT
public:
    explicit CMovRowBar(QWidget* parent = nullptr);
};
