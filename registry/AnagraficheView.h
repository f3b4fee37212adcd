#pragma once
#include "ListViewBase.h"

// The customer and supplier registry, view 4 of the main frame.
class CAnagraficheView : public CListViewBase {
    Q_OBJECT
public:
    explicit CAnagraficheView(QWidget* parent = nullptr);
};
