#pragma once
#include "PaneBase.h"

// The rows of the order selected in the orders list.
class COrdRowBar : public CListPane {
    Q_OBJECT
public:
    explicit COrdRowBar(QWidget* parent = nullptr);
};
