#pragma once
#include "ListViewBase.h"

// The items list, view 0 of the main frame. Each row carries its IDArticolo
// in Qt::UserRole of column 0.
class CArticoliView : public CListViewBase {
    Q_OBJECT
public:
    explicit CArticoliView(QWidget* parent = nullptr);

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    // Selects the row of the item whose barcode is code; false for an empty
    // code, no such item, or an item not in the list.
    bool SelectArticoloByBarcode(const QString& code);
    // Row's label rectangle in the list's viewport coordinates (empty when no such row).
    QRect RowLabelRect(int row) const;
    int rowOfArticolo(int idArticolo) const;

signals:
    // The selected item changed (its movements pane follows it).
    void articoloSelected(int idArticolo);
};
