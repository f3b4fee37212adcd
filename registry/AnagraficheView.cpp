#include "AnagraficheView.h"
#include "Strings.h"

CAnagraficheView::CAnagraficheView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_REGISTRY), LIST_ANAGRAFICHE,
                    {QStringLiteral("Code"), QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("VAT number")},
                    -1, parent)
{
    m_bRefreshOnRefreshView = true;
}
