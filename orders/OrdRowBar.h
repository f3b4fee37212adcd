#pragma once
#include "PaneBase.h"

// "Order's rows": the rows of the order selected in the orders list. The
// orders view fills its list; the pane keeps its column widths (List RowOrd1
// to RowOrd5, written only once its view has been shown in this run).
class COrdRowBar : public CListPane {
    Q_OBJECT
public:
    explicit COrdRowBar(QWidget* parent = nullptr);
};
