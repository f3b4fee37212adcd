#pragma once
#include "PaneBase.h"
#include <QtCore/QString>
#include <vector>

class QTreeWidget;

// "Movement's rows": the rows of the movement selected in the movements list.
// The movements view fills its list (FillList); the pane draws it, keeps its
// column widths and records when the user closes it.
class CMovRowBar : public CListPane {
    Q_OBJECT
public:
    explicit CMovRowBar(QWidget* parent = nullptr);
    // Its widths live in List RowMov1 to RowMov6 (discount is RowMov6).

    // One row as the pane shows it: product, quantity with its unit, amount,
    // discount, tax, total; the row's IDSottoMovimento as item data.
    struct Row {
        int id = 0;
        QString texts[6];
    };
    // Replaces the rows of the pane's list (the view's m_pPaneList).
    static void FillList(QWidget* paneList, const std::vector<Row>& rows);
};
