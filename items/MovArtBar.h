#pragma once
#include "ArticoliStore.h"
#include "PaneBase.h"
#include <QtGui/QColor>

class QPalette;
class QTreeWidget;

// The latest movements of the item selected in the items list; the items
// view has them read off the user-interface thread and shows them here.
class CMovArtBar : public CListPane {
    Q_OBJECT
public:
    explicit CMovArtBar(QWidget* parent = nullptr);
    // Its widths live in List ArtMov1 to ArtMov4.

    // Shows an item's movements in a pane's list, newest first, reusing the
    // rows it has so that the list does not flicker. Movements that could not
    // be read show as one line saying so, never as an empty list.
    static void ShowMovements(QTreeWidget* list, const Fetched<artlist::ItemMovements>& movements);
    // The type column: "Load of pcs 5.00".
    static QString TypeText(int tipo, const QString& unit, double qt);
    // The date column is tinted like a column sorted downwards.
    static QColor CellBackground(int row, int column, const QPalette& palette);
};
