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
    ~CAnaMovBar() override;
    // Its widths live in List AnaMov1 to AnaMov3.
    QString columnKey(int i) const override;

    // Every other row is tinted, the first one included.
    static QColor RowBackground(int row, const QPalette& palette);
};
