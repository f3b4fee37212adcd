/*
 * Hands the shared period dialog this report's title, date labels, button text and wrong-order
 * message.
 */
#include "SBDialog.h"

CSBDialog::CSBDialog(QWidget* parent)
    : CFiltroMovDialog({QStringLiteral("Print Report"), QStringLiteral("&Begin date"), QStringLiteral("&End date"),
                        QStringLiteral("Print"), QStringLiteral("The start date must be prior to the final!")},
                       parent)
{
}
