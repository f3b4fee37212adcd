#include "MovRowBar.h"
#include "ProfileKeys.h"

CMovRowBar::CMovRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Movement's rows"), keys::MovRowBar,
                {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Quantity"), QStringLiteral("Price"), QStringLiteral("Amount")}, true, parent)
{
}
