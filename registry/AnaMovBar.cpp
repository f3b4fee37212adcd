#include "AnaMovBar.h"
#include "ProfileKeys.h"

CAnaMovBar::CAnaMovBar(QWidget* parent)
    : CListPane(QStringLiteral("Last 250 stock movements"), keys::AnaMovBar,
                {QStringLiteral("Date"), QStringLiteral("Type"), QStringLiteral("Number"), QStringLiteral("Amount")}, true, parent)
{
}
