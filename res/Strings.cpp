/*
 * Maps numeric string ids to the English texts shown to the user. The texts sit in one vector of
 * id/text pairs. LoadString turns that vector into a hash on its first call and answers every
 * later lookup from the hash. RepeatedStringIds walks the same vector to report ids that are given
 * more than once. Several texts hold %1-style placeholders, the form QString::arg fills, so
 * callers must supply as many values as the text has markers.
 */
#include "Strings.h"
#include <QtCore/QHash>
#include <vector>

namespace {
// One row of the table: an id and the text to show for it.
struct Entry {
    int id;
    QString text;
};
// Both functions below read this one vector, which is built on the first call and kept for the
// rest of the run.
const std::vector<Entry>& entries()
{
    // Row order does not change what LoadString finds for an id that occurs once. Where an id
    // occurs twice, the later row wins, because QHash::insert replaces the value already stored;
    // RepeatedStringIds is how such a clash shows up. Placeholder counts differ from text to text.
    // IDS_LOW_RESOLUTION takes two values, %1 and %2, around the 'x'. IDS_MOV_STOCK_QUESTION takes
    // five, %1 to %5. Calling arg fewer times leaves the higher markers in the shown text.
    static const std::vector<Entry> list = {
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
        {IDS_FAILED_DELETE_ROW, QStringLiteral("Failed to delete selected row!")},
        {IDS_MOV_COL_PRODUCT, QStringLiteral("Product")},
        {IDS_MOV_COL_AMOUNT, QStringLiteral("Amount")},
        {IDS_MOV_COL_UNIT_PRICE, QStringLiteral("Un.Price")},
        {IDS_MOV_COL_PRICE, QStringLiteral("Price")},
        {IDS_MOV_COL_TAX, QStringLiteral("Tax")},
        {IDS_MOV_COL_TOTAL, QStringLiteral("Total")},
        {IDS_MOV_COL_DISCOUNT, QStringLiteral("Discount")},
        {IDS_MOV_MAX_ROWS, QStringLiteral("Maximum number of rows allowed for stock movement 250!")},
        {IDS_MOV_ENTER_AMOUNT, QStringLiteral("You must enter the amount!")},
        {IDS_MOV_AMOUNT_ABOVE_ZERO, QStringLiteral("You must enter the amount up to zero!")},
        {IDS_MOV_INSERT_ROW_FAILED, QStringLiteral("Failed to insert new row!")},
        {IDS_MOV_SAVE_ROW_FAILED, QStringLiteral("Failed to save row!")},
        {IDS_MOV_SELECT_PRODUCT, QStringLiteral("You must select a product, if in the database there are not yet anything, you can insert them with the button next to their list!")},
        {IDS_MOV_ITEM_READ_FAILED, QStringLiteral("Unable to read the product from the database!")},
        {IDS_MOV_STOCK_QUESTION, QStringLiteral("In warehouse %1 only %2 %3 of goods, would you like to unload %4 %5 of product anyway?")},
        {IDS_MOV_NUMBER_REQUIRED, QStringLiteral("The number of the stock movement is required!")},
        {IDS_MOV_PARTY_REQUIRED, QStringLiteral("You must enter the customer or supplier invoice!")},
        {IDS_MOV_ROWS_REQUIRED, QStringLiteral("You must enter at least one row in the stock movement!")},
        {IDS_MOV_PRICE_INVALID, QStringLiteral("The unit price is not a valid amount!")},
        {IDS_MOV_NO_SERIAL_DIALOG, QStringLiteral("The serial codes of this product cannot be entered: the serial code dialog is not available!")},
        {IDS_MOV_DEFAULT_FOOT, QStringLiteral("THANK YOU FOR YOUR BUSINESS")},
        {IDS_MOV_COL_PARTY, QStringLiteral("Customer / Supplier")},
        {IDS_MOV_NEW_LOAD_FAILED, QStringLiteral("Unable to insert the load!")},
        {IDS_MOV_NO_UNITS, QStringLiteral("there are no unit in archive!")},
        {IDS_MOV_SAVE_LOAD_FAILED, QStringLiteral("Failed to save the load!")},
        {IDS_MOV_NEW_UNLOAD_FAILED, QStringLiteral("Unable to insert an unload!")},
        {IDS_MOV_SAVE_UNLOAD_FAILED, QStringLiteral("Failed to save the unload!")},
        {IDS_MOV_NEW_RETURN_FAILED, QStringLiteral("Unable to insert a return!")},
        {IDS_MOV_SAVE_RETURN_FAILED, QStringLiteral("Failed to save the return!")},
        {IDS_MOV_SAVE_FAILED, QStringLiteral("Failed to save stock movement!")},
        {IDS_MOV_CONFIRM_DELETE, QStringLiteral("Do you want to permanently delete the selected value or values\u200B\u200B?")},
        {IDS_MOV_NOT_FOUND, QStringLiteral("Stock movement not found!")},
        {IDS_MOV_NO_PRODUCTS, QStringLiteral("In the database there are not yet any products, you can insert them with the button next to their list!")},
        {IDS_MOV_NO_SUPPLIERS, QStringLiteral("In the database there are not yet suppliers, you can insert them with the button next to their list!")},
        {IDS_MOV_NO_CUSTOMERS, QStringLiteral("In the database there are not yet customers, you can insert them with the button next to their list!")},
        {IDS_MOV_RECEIPT, QStringLiteral("- Receipt -")},
        {IDS_MOV_RENUMBERED, QStringLiteral("The number %1 was given to another movement meanwhile: this movement is saved with the number %2.")},
        {IDS_MOV_SAVE_BUSY, QStringLiteral("Another user or program is writing to the database, so the movement is not saved yet. Try again? (No discards it.)")},
        {IDS_MOV_DELETE_FAILED, QStringLiteral("Unable to delete the selected stock movement!")},
        {IDS_MOV_READ_FAILED, QStringLiteral("The selected stock movement can no longer be read; the list is read again.")},
        {IDS_MOV_GONE, QStringLiteral("Another user deleted this stock movement while it was being edited: the changes were not saved.")},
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
        {IDS_CUE_REQUIRED, QStringLiteral("Required Value")},
        {IDS_CUE_ADDRESS, QStringLiteral("Eg. Street Av. 105, 76/A")},
        {IDS_CUE_CITY, QStringLiteral("Eg.. New York")},
        {IDS_ANA_COL_NAME, QStringLiteral("Name")},
        {IDS_ANA_COL_ADDRESS, QStringLiteral("Address")},
        {IDS_ANA_COL_CITY, QStringLiteral("City")},
        {IDS_ANA_COL_TELEPHONE, QStringLiteral("Telephone")},
        {IDS_ANA_COL_CELLULAR, QStringLiteral("Cellular Phone")},
        {IDS_ANA_COL_EMAIL, QStringLiteral("E-Mail")},
        {IDS_ANA_COL_COMPANY, QStringLiteral("Company")},
        {IDS_ANA_COL_VAT, QStringLiteral("VAT Number")},
        {IDS_ANA_DELETE_FAILED, QStringLiteral("Could not delete value or values selected!")},
        {IDS_ANA_USED_BY_MOVEMENTS, QStringLiteral("Could not delete value or values selected for use in stock movements!")},
        {IDS_ANA_USED_BY_ORDERS, QStringLiteral("Could not delete value or values selected for use in orders!")},
        {IDS_ANA_USED_BY_INVOICES, QStringLiteral("Could not delete value or values selected for use in invoices!")},
        {IDS_ANA_USED_BY_ITEMS, QStringLiteral("Could not delete value or values selected for use as supplier of items!")},
        {IDS_ANA_CONFIRM_DELETE, QStringLiteral("Do you want to permanently delete the selected value or values?")},
        {IDS_ANA_NOT_FOUND, QStringLiteral("Customer or supplier not found!")},
        {IDS_MOV_LOAD, QStringLiteral("Load")},
        {IDS_MOV_UNLOAD, QStringLiteral("Unload")},
        {IDS_MOV_RETURN, QStringLiteral("Return")},
        {IDS_NOTHING_TO_PRINT, QStringLiteral("There's nothing to print!")},
        {IDS_ANAMOV_COL_NUMBER, QStringLiteral("Number")},
        {IDS_ANAMOV_COL_DATE, QStringLiteral("Date")},
        {IDS_ANAMOV_COL_TYPE, QStringLiteral("Type of stock movement")},
        {IDS_ANA_SAVE_FAILED, QStringLiteral("Unable to save the data of the customer or supplier!")},
        {IDS_UPD_CHECK_FAILED, QStringLiteral("It was not possible to check for updates: the server did not answer.")},
        {IDS_DATABASE_BUSY, QStringLiteral("The database is in use by another user or program; try again")},
        {IDS_DATABASE_DISK_FULL, QStringLiteral("The disk that holds the database is full (%1), so nothing was saved; free some space and try again")},
        {IDS_DATABASE_CONNECTION_LOST, QStringLiteral("The connection to the database server was lost and the last action was not saved; try again once the server answers")},
        {IDS_ART_COL_CODE, QStringLiteral("Code")},
        {IDS_ART_COL_DESCRIPTION, QStringLiteral("Description")},
        {IDS_ART_COL_CATEGORY, QStringLiteral("Category")},
        {IDS_ART_COL_LOADS, QStringLiteral("Loads")},
        {IDS_ART_COL_UNLOADS, QStringLiteral("Unloads")},
        {IDS_ART_COL_RETURNS, QStringLiteral("Returns")},
        {IDS_ART_COL_STOCK, QStringLiteral("Stock")},
        {IDS_ART_COL_REORDER, QStringLiteral("Reorder")},
        {IDS_ART_COL_ORDERED, QStringLiteral("Ordered")},
        {IDS_ART_NOT_FOUND, QStringLiteral("Stock item not found!")},
        {IDS_ORD_NO_ITEMS, QStringLiteral("There are no items in archive!")},
        {IDS_ORD_NO_SUPPLIERS, QStringLiteral("There are no suppliers in archive!")},
        {IDS_ORD_NO_CUSTOMERS, QStringLiteral("There are no customers in archive!")},
        {IDS_ORD_NUMBER_REQUIRED, QStringLiteral("The order number is required!")},
        {IDS_ORD_ROWS_REQUIRED, QStringLiteral("You must enter at least one row in the order!")},
        {IDS_ORD_UNABLE_INSERT, QStringLiteral("Unable to insert the order!")},
        {IDS_ORD_FAILED_SAVE, QStringLiteral("Failed to save the order!")},
        {IDS_ORD_TITLE, QStringLiteral("Orders - Vorna")},
        {IDS_ORD_PROCESSED, QStringLiteral("Processed")},
        {IDS_ORD_COL_PARTY, QStringLiteral("Supplier / Customer")},
        {IDS_ORD_UNABLE_SAVE_CHANGES, QStringLiteral("Unable to save changes!")},
        {IDS_ORD_UNABLE_PROCESS, QStringLiteral("Unable to process your order!")},
        {IDS_ORD_UNABLE_SELECT_MOVEMENT, QStringLiteral("Unable to update the list of movements!")},
        {IDS_ORD_ALREADY_PROCESSED, QStringLiteral("This order has already been processed by another user: no movement was made of it.")},
        {IDS_ORD_NO_MOVEMENT_EDITOR, QStringLiteral("The stock movement editor is not available: the order stays open.")},
        {IDS_ORD_NO_UNDER_STOCK, QStringLiteral("There isn't product under stock!")},
        {IDS_ORD_UNDER_STOCK_READ_FAILED, QStringLiteral("Unable to read the products under stock from the database!")},
        {IDS_ORD_READER_MODE, QStringLiteral("In this mode each time you shoot a barcode a row is inserted with the article found and the indicated amount, for this reason it is necessary to change the quantity of the product to be inserted before firing the article.")},
        {IDS_ORD_UNKNOWN_BARCODE, QStringLiteral("The product with a bar code %1 is not present in the archive, would you like to add it now?")},
        {IDS_ORD_PRODUCT_NOT_LISTED, QStringLiteral("The product of this row is not in the product list: switch the under-stock filter off to save the row.")},
        {IDS_ORD_CHOOSE_PRODUCT, QStringLiteral("Choose the product and its unit of the row!")},
        {IDS_ORD_DELETE_FAILED, QStringLiteral("Could not delete the selected order!")},
        {IDS_ORD_RECEIPT, QStringLiteral("Receipt")},
        {IDS_ORD_NO_ROWS, QStringLiteral("The order has no rows: there is nothing to turn into a stock movement.")},
        {IDS_ORD_CANNOT_READ, QStringLiteral("The order could not be read: it may have been deleted by another user.")},
        {IDS_ORD_CANNOT_READ_MOVEMENT, QStringLiteral("The movement made of the order was saved, but it could not be read to print its document.")},
        {IDS_ORD_RENUMBERED, QStringLiteral("The number %1 was given to another order meanwhile: this order is saved with the number %2.")},
        {IDS_ORD_GONE, QStringLiteral("Another user deleted this order while it was being edited: the changes were not saved.")},
        {IDS_FAT_GONE, QStringLiteral("Another user deleted this invoice while it was being edited: the changes were not saved.")},
        {IDS_FAT_RENUMBERED, QStringLiteral("The number %1 was given to another invoice meanwhile: this invoice is saved with the number %2.")},
    };
    // Returned by reference, so the QStringLiteral texts are not copied by callers that only
    // iterate.
    return list;
}
}

// Gets its result from a hash built once from entries(). An id with no row gives a
// default-constructed, empty QString, which is QHash::value's fallback, so callers get no error
// for an unknown id. Callers can only notice it by checking isEmpty().
QString LoadString(int id)
{
    // The lambda runs once, at the first call, and its result initializes the static; C++
    // guarantees that this happens once even if the first calls come from several threads. Later
    // calls do one hash lookup.
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        // Inserted in vector order, so for a repeated id the value left in the hash is the text of
        // its last row.
        for (const Entry& e : entries())
            t.insert(e.id, e.text);
        return t;
    }();
    // value() copies the stored QString, which is implicitly shared, so the caller gets its own
    // handle without a deep copy.
    return table.value(id);
}

// Lists each id that occurs more than once in the table, one time per id, in the order in which it
// reaches its second occurrence. An empty result means every id is unique. For example, rows with
// ids A, B, A, A, B give [A, B]. A reaches a count of 2 at the third row and is pushed. Its fourth
// row raises the count to 3, which does not equal 2, so A is not pushed again. B reaches 2 at the
// fifth row.
std::vector<int> RepeatedStringIds()
{
    std::vector<int> repeated;
    // Occurrences seen so far per id. operator[] inserts 0 for an id met for the first time, so
    // the first ++ gives 1.
    QHash<int, int> seen;
    for (const Entry& e : entries())
        if (++seen[e.id] == 2)
            repeated.push_back(e.id);
    // Returned by value and rebuilt on every call, unlike LoadString's hash, so it always reflects
    // entries() as it is.
    return repeated;
}
