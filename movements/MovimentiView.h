#pragma once
#include "ListViewBase.h"

// The movements list, view 1 of the main frame. Each row carries its
// IDMovimento in Qt::UserRole of column 0.
class CMovimentiView : public CListViewBase {
    Q_OBJECT
public:
    explicit CMovimentiView(QWidget* parent = nullptr);
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    // Reloads and makes the movement the only selected row; false when the
    // movement cannot be read.
    bool SelectMovimento(int idMovimento);
};
