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
        {IDS_URL_FACEBOOK, QStringLiteral("https://www.facebook.com/DorvaneVorna")},
        {IDS_URL_GOOGLE, QStringLiteral("https://www.dorvane.com/social")},
        {IDS_URL_WEB, QStringLiteral("https://www.dorvane.com/")},
        {IDS_TITLE_MOVEMENTS, QStringLiteral("Stock Movement - Vorna")},
        {IDS_UNABLE_START_TRANSACTION, QStringLiteral("Unable to start transaction!")},
        {IDS_FAILED_SAVE_TRANSACTION, QStringLiteral("Failed to save transaction!")},
        {IDS_UPGRADE_FAILED, QStringLiteral("Error updating the database to the current version of the program, it can not continue!")},
        {IDS_DATABASE_NEWER, QStringLiteral("The data archive is a newer version so you must update the program, would you like to continue?")},
        {IDS_NEWS_FOOTER, QStringLiteral("News from the makers of Vorna")},
        {IDS_UPD_NEED_INTERNET, QStringLiteral("It should be connected to the Internet to check for updates!")},
        {IDS_UPD_LATEST, QStringLiteral("You are using the latest version of the program!")},
        {IDS_UPD_AVAILABLE, QStringLiteral("Available upgrade to version %1 of the program. Do you want to install it?")},
        {IDS_UPD_NOT_CONFIGURED, QStringLiteral("The update check is not configured for this installation.")},
        {IDS_DOWNLOAD_CAPTION, QStringLiteral("Download setup file")},
        {IDS_DOWNLOAD_WAIT, QStringLiteral("Wait while downloading the setup file of the new version")},
        {IDS_DOWNLOAD_ABORT, QStringLiteral("Downloading setup file, abort it?")},
        {IDS_DOWNLOAD_NOT_CONFIGURED, QStringLiteral("The setup download is not configured for this installation.")},
        {IDS_DOWNLOAD_FAILED, QStringLiteral("The setup file of the new version could not be downloaded.")},
        {IDS_SETUP_BAD_SIGNATURE, QStringLiteral("The downloaded setup file does not carry a valid signature of the program's maker and has been deleted.")},
        {IDS_SETUP_OPEN_FAILED, QStringLiteral("The downloaded setup file could not be opened.")},
        {IDS_SUGG_SELECT_ANSWER, QStringLiteral("Select an answer!")},
        {IDS_SUGG_WRITE_TIP, QStringLiteral("Write a tip!")},
        {IDS_SUGG_THANKS, QStringLiteral("Thanks for sending us your comments or suggestions about the program!")},
        {IDS_SUGG_NOT_CONFIGURED, QStringLiteral("Sending comments is not configured for this installation.")},
        {IDS_FIELD_TOO_LONG, QStringLiteral("Field can not be longer than %1 characters!")},
        {IDS_TITLE_REGISTRY, QStringLiteral("Registry - Vorna")},
        {IDS_FAILED_OPEN_UNITS, QStringLiteral("Failed to open archive of the units!")},
        {IDS_HELP_ONLINE, QStringLiteral("To view help online press F1")},
        {IDS_STATUS_VORNA, QStringLiteral("Vorna")},
    };
    return table.value(id);
}
