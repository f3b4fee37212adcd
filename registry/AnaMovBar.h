#pragma once
#include "PaneBase.h"
#include <QtGui/QColor>

class QPalette;

// "Last 250 stock movements": the latest movements of the one party selected
// in the registry; the registry view fills its list (FillMovimentiBar).
class CAnaMovBar : public CListPane {
    Q_OBJECT
public:
    explicit CAnaMovBar(QWidget* parent = nullptr);
    // Its widths live in List AnaMov1 to AnaMov3.

    // Every other row is tinted, the first one included.
    static QColor RowBackground(int row, const QPalette& palette);
};
