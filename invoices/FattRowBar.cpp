#include "FattRowBar.h"
#include "ProfileKeys.h"

CFattRowBar::CFattRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Lines of the invoice"), keys::FattRowBar,
                {QStringLiteral("Description"), QStringLiteral("Quantity"), QStringLiteral("Price"), QStringLiteral("Amount")}, true, parent)
{
}
