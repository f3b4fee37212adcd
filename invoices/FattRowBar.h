#pragma once
#include "PaneBase.h"

// "Lines of the invoice": the rows of the one invoice selected in the invoices
// list, which the view fills (FillRowsPane). The pane keeps its column widths
// in List RowFatt1 to RowFatt6, once its view was shown in this run.
class CFattRowBar : public CListPane {
    Q_OBJECT
public:
    explicit CFattRowBar(QWidget* parent = nullptr);
};
