#pragma once
#include "PaneBase.h"

// The lines of the invoice selected in the invoices list.
class CFattRowBar : public CListPane {
    Q_OBJECT
public:
    explicit CFattRowBar(QWidget* parent = nullptr);
};
