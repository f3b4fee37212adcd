#pragma once
#include "PaneBase.h"

// The latest stock movements of the party selected in the registry.
class CAnaMovBar : public CListPane {
    Q_OBJECT
public:
    explicit CAnaMovBar(QWidget* parent = nullptr);
};
