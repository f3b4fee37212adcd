#include "MovArtBar.h"
#include "ProfileKeys.h"

CMovArtBar::CMovArtBar(QWidget* parent)
    : CListPane(QStringLiteral("Stock movements"), keys::MovArtBar,
                {QStringLiteral("Date"), QStringLiteral("Type"), QStringLiteral("Quantity"), QStringLiteral("Party")}, false, parent)
{
}
