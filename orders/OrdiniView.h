#pragma once
#include "ListViewBase.h"

// The orders list, view 3 of the main frame.
class COrdiniView : public CListViewBase {
    Q_OBJECT
public:
    explicit COrdiniView(QWidget* parent = nullptr);
};
