#include "FattureView.h"
#include "Strings.h"

CFattureView::CFattureView(QWidget* parent)
    : CListViewBase(QStringLiteral("Invoices - Vorna"), LIST_FATTURE,
                    {QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Kind"), QStringLiteral("Party"), QStringLiteral("Total")},
                    -1, parent)
{

}
