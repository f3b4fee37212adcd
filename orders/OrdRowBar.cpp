#include "OrdRowBar.h"
#include "ProfileKeys.h"

COrdRowBar::COrdRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Order's rows"), keys::OrdRowBar,
                {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Quantity"), QStringLiteral("Price")}, true, parent)
{
}
