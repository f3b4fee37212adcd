#pragma once
#include "ListViewBase.h"

// The other purchase and sale invoices, view 2 of the main frame.
class CFattureView : public CListViewBase {
    Q_OBJECT
public:
    explicit CFattureView(QWidget* parent = nullptr);
};
