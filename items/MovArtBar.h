#pragma once
#include "PaneBase.h"

// The latest movements of the item selected in the items list.
class CMovArtBar : public CListPane {
    Q_OBJECT
public:
    explicit CMovArtBar(QWidget* parent = nullptr);
};
