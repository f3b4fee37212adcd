#include "Strings.h"
#include <QtCore/QHash>

QString LoadString(int id)
{
    static const QHash<int, QString> table = {
        {IDS_OLE_INIT_FAILED, QStringLiteral("OLE initialization failed. Make sure that the version of the OLE libraries is correct.")},
        {IDS_TITLE_STOCK, QStringLiteral("Stock - Vorna")},
        {IDS_LOW_RESOLUTION, QStringLiteral("Current resolution of the video is %1x%2 pixels. The minimum resolution of the program to run is 800x600 pixels!")},
        {IDS_LOW_COLORS, QStringLiteral("Video card is set to %1 colors per pixel. It is recommended to set it to at least 65,536 colors!")},
        {IDS_FAILED_OPEN_ARCHIVE, QStringLiteral("Failed to open archive!")},
        {IDS_TITLE_MOVEMENTS, QStringLiteral("Stock Movement - Vorna")},
        {IDS_UNABLE_START_TRANSACTION, QStringLiteral("Unable to start transaction!")},
        {IDS_FAILED_SAVE_TRANSACTION, QStringLiteral("Failed to save transaction!")},
        {IDS_TITLE_REGISTRY, QStringLiteral("Registry - Vorna")},
        {IDS_FAILED_OPEN_UNITS, QStringLiteral("Failed to open archive of the units!")},
        {IDS_HELP_ONLINE, QStringLiteral("To view help online press F1")},
        {IDS_STATUS_VORNA, QStringLiteral("Vorna")},
    };
    return table.value(id);
}
