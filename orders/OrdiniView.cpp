#include "OrdiniView.h"
#include "Strings.h"

COrdiniView::COrdiniView(QWidget* parent)
    : CListViewBase(QStringLiteral("Orders - Vorna"), LIST_ORDINI,
                    {QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Party"), QStringLiteral("Processed"), QStringLiteral("Total")},
                    -1, parent)
{

}
