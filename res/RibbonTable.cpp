/*
 * Holds the ribbon's layout as static tables: the category names, every command row with its
 * category index, group, id, symbol name, text, shortcut and flags, and the entries of the
 * application and style menus. Each accessor builds its vector on the first call and then returns
 * a reference to that same vector for the rest of the run, so callers may keep the reference.
 * Command rows run category by category in the order of categories(), and group by group within a
 * category. Row order also matters for SubItem rows, which depend on the row before them.
 */
#include "RibbonTable.h"
#include "CommandIds.h"

namespace ribbon {

// Expands to two initializers, the numeric id and its name as a string literal, so one token fills
// both the id and symbol fields of a row; CMD(ID_FIND) gives ID_FIND, "ID_FIND".
#define CMD(id) id, #id

// A name's position in this list is the category number that command rows use: the first name is 0
// and the sixth is 5.
const std::vector<const char*>& categories()
{
    // A function-local static is initialized once, even when the first calls race, since C++11;
    // later calls only return it.
    static const std::vector<const char*> list = {
        "Warehouse", "Movements / Invoices", "Other Invoices", "Orders", "Registry", "Diary",
    };
    return list;
}

// Each row's first field must be a valid index into categories(), 0 to 5 here, or a lookup of its
// category name would run past the list.
const std::vector<Command>& commands()
{
    // One id can appear in several categories, each time with its own text and sometimes its own
    // group: ID_FIND, ID_UPDATE, ID_FILTER and ID_HELP recur, so a search by id can find more than
    // one row. Keys such as F3, F5, Ctrl+D and Return repeat across categories, but within any one
    // category each key is used once. An '&' in a text marks the mnemonic letter, as Qt reads it,
    // and an empty shortcut means the row has no key.
    static const std::vector<Command> table = {
        // Warehouse
        {0, "Items", CMD(ID_ADD_ARTICOLO), "Insert New Item/Product", "F3", Plain},
        {0, "Items", CMD(ID_SAVE_ARTICOLO), "Open", "Return", Plain},
        {0, "Items", CMD(ID_DELETE_ARTICOLO), "Delete", "Ctrl+D", Plain},
        {0, "Items", CMD(ID_BUTTON_VARIAZIONI), "Changes", "", Plain},
        {0, "Items", CMD(ID_BUTTON_VARCATREP), "&Other Values", "", SubItem},
        {0, "Items", CMD(ID_IMPORT), "Import", "", Plain},
        {0, "Items", CMD(ID_EXPORT), "&Export", "", SubItem},
        {0, "Items", CMD(ID_BUTTON_OFFERTE), "Discounts and Promotions", "", Plain},
        {0, "Tools", CMD(ID_FIND), "Search Product", "F6", Plain},
        {0, "Tools", CMD(ID_UPDATE), "Update", "F5", Plain},
        {0, "Tools", CMD(ID_FILTER), "Filter", "", Check},
        {0, "Tools", CMD(ID_FIND_BARCODE), "Find Barcode", "", Check},
        {0, "Tools", CMD(ID_PREVIEW_LISTA), "Preview Items", "", Plain},
        {0, "Tools", CMD(ID_PREVIEW_STORICO), "Historical Products", "", SubItem},
        {0, "Tools", CMD(ID_PREVIEW_VALORI), "Value of &Goods", "", SubItem},
        {0, "Tools", CMD(ID_PREVIEW_ETICHETTA), "&Stickers", "", SubItem},
        {0, "Tools", CMD(ID_PREVIEW_PREZZI), "&Prices", "", SubItem},
        {0, "Tools", CMD(ID_PRINT_LISTA), "Print Items", "", Plain},
        {0, "Tools", CMD(ID_PRINT_STORICO), "Historical Products", "", SubItem},
        {0, "Tools", CMD(ID_PRINT_VALORI), "&Value of Goods", "", SubItem},
        {0, "Tools", CMD(ID_PRINT_ETICHETTA), "&Stickers", "", SubItem},
        {0, "Tools", CMD(ID_PRINT_PREZZI), "&Prices", "", SubItem},
        {0, "View", CMD(ID_VIEW_MOVARTBAR), "Movement bar", "", Check},
        {0, "View", CMD(ID_VIEW_UNMIS), "Units of Measurement", "", Plain},
        {0, "View", CMD(ID_HELP), "Help", "F1", Plain},

        // Movements / Invoices
        {1, "Movements", CMD(ID_NEW_CARICO), "Insert New Load/Purchase", "F2", Plain},
        {1, "Movements", CMD(ID_NEW_SCARICO), "Insert New Unload/Sale", "F3", Plain},
        {1, "Movements", CMD(ID_NEW_RESO), "Insert New Return from Customer", "F4", Plain},
        {1, "Movements", CMD(ID_OPEN_MOVIMENTO), "Open", "Return", Plain},
        {1, "Movements", CMD(ID_DEL_MOVIMENTO), "Delete", "Ctrl+D", Plain},
        {1, "Filter", CMD(ID_FILMOV_CARICHI), "Loads", "", Check},
        {1, "Filter", CMD(ID_FILMOV_SCARICHI), "Unloads", "", Check},
        {1, "Filter", CMD(ID_FILMOV_RESE), "Returns", "", Check},
        {1, "Filter", CMD(ID_FILMOV_ALL), "View All", "", Check},
        {1, "Filter", CMD(ID_FILTER), "Filter", "", Check},
        {1, "Filter", CMD(ID_UPDATE), "Update", "F5", Plain},
        {1, "Filter", CMD(ID_FIND), "Search Movement", "F6", Plain},
        {1, "Print", CMD(ID_PREVIEW_MOVFATT), "Preview Invoice", "", Plain},
        {1, "Print", CMD(ID_PRINT_MOVFATT), "Print Invoice", "", Plain},
        {1, "Print", CMD(ID_PREVIEW_DDT), "&Preview Movement", "", Plain},
        {1, "Print", CMD(ID_PRINT_DDT), "Print &Movement", "", Plain},
        {1, "Print", CMD(ID_PREVIEW_RAPPMOV), "Preview Report", "", Plain},
        {1, "Print", CMD(ID_PRINT_RAPPMOV), "Print Report", "", Plain},
        {1, "Print", CMD(ID_PREVIEW_LISTMOV), "Preview List", "", Plain},
        {1, "Print", CMD(ID_PRINT_LISTMOV), "Print List", "", Plain},
        {1, "View", CMD(ID_VIEW_MOVROWBAR), "Rows bar", "", Check},
        {1, "View", CMD(ID_HELP), "Help", "F1", Plain},

        // Other Invoices
        {2, "Invoices", CMD(ID_NEW_FATTFORN), "Insert New Purchase", "F3", Plain},
        {2, "Invoices", CMD(ID_NEW_FATTCLI), "Insert New Sale", "F4", Plain},
        {2, "Invoices", CMD(ID_OPEN_FATTURA), "Open", "Return", Plain},
        {2, "Invoices", CMD(ID_DEL_FATTURA), "Delete", "Ctrl+D", Plain},
        {2, "Filter", CMD(ID_FILFAT_VENDITE), "Sales", "", Check},
        {2, "Filter", CMD(ID_FILFAT_ACQUISTI), "Purchases", "", Check},
        {2, "Filter", CMD(ID_FILFAT_ALL), "View All", "", Check},
        {2, "Filter", CMD(ID_FILTER), "Filter", "", Check},
        {2, "Filter", CMD(ID_UPDATE), "Update", "F5", Plain},
        {2, "Filter", CMD(ID_FIND), "Find Invoice", "F6", Plain},
        {2, "Tools", CMD(ID_PREVIEW_FATTURA), "Preview Invoice", "", Plain},
        {2, "Tools", CMD(ID_PRINT_FATTURA), "Print Invoice", "", Plain},
        {2, "Tools", CMD(ID_PREVIEW_BILANCIO), "Preview Report", "", Plain},
        {2, "Tools", CMD(ID_PRINT_BILANCIO), "Print Report", "", Plain},
        {2, "View", CMD(ID_VIEW_FATTROWBAR), "Rows bar", "", Check},
        {2, "View", CMD(ID_HELP), "Help", "F1", Plain},

        // Orders
        {3, "Orders", CMD(ID_NEW_ORDINE), "Insert New Order to Supplier", "F3", Plain},
        {3, "Orders", CMD(ID_NEW_CLIORD), "Insert New Order to Customer", "F4", Plain},
        {3, "Orders", CMD(ID_OPEN_ORDINE), "Open", "Return", Plain},
        {3, "Orders", CMD(ID_DEL_ORDINE), "Delete", "Ctrl+D", Plain},
        {3, "Orders", CMD(ID_EVADI_ORDINE), "Do Processed", "F2", Plain},
        {3, "Orders", CMD(ID_UPDATE), "Update", "F5", Plain},
        {3, "Orders", CMD(ID_FIND), "Find Order", "F6", Plain},
        {3, "Tools", CMD(ID_PREVIEW_ORDINE), "Preview Order", "", Plain},
        {3, "Tools", CMD(ID_PREVIEW_ORDEX), "&Without Prices", "", SubItem},
        {3, "Tools", CMD(ID_PRINT_ORDINE), "Print Order", "", Plain},
        {3, "Tools", CMD(ID_PRINT_ORDEX), "&Without Prices", "", SubItem},
        {3, "View", CMD(ID_VIEW_ORDROWBAR), "Rows bar", "", Check},
        {3, "View", CMD(ID_HELP), "Help", "F1", Plain},

        // Registry
        {4, "Registry", CMD(ID_NEW_CLIENTE), "Insert New Customer", "F3", Plain},
        {4, "Registry", CMD(ID_NEW_FORNITORE), "Insert New Supplier", "F4", Plain},
        {4, "Registry", CMD(ID_OPEN_ANA), "Open", "Return", Plain},
        {4, "Registry", CMD(ID_DEL_ANA), "Delete", "Ctrl+D", Plain},
        {4, "Filter", CMD(ID_FILTER_CLIENTI), "Customers", "", Check},
        {4, "Filter", CMD(ID_FILTER_FORNITORI), "Suppliers", "", Check},
        {4, "Filter", CMD(ID_FILTER_ALL), "View Everybody", "", Check},
        {4, "Filter", CMD(ID_UPDATE), "Update", "F5", Plain},
        {4, "Filter", CMD(ID_FIND), "Find Data", "F6", Plain},
        {4, "Print", CMD(ID_PREVIEW_LISTANA), "Preview List", "", Plain},
        {4, "Print", CMD(ID_PRINT_LISTANA), "Print List", "", Plain},
        {4, "Print", CMD(ID_PREVIEW_RAPPANA), "Preview Report", "", Plain},
        {4, "Print", CMD(ID_PRINT_RAPPANA), "Print Report", "", Plain},
        {4, "View", CMD(ID_VIEW_ANAMOVBAR), "Movements bar", "", Check},
        {4, "View", CMD(ID_HELP), "Help", "F1", Plain},

        // Diary
        {5, "Deadlines", CMD(ID_NEW_SCADENZA), "Insert New Deadline/Appointment", "F3", Plain},
        {5, "Deadlines", CMD(ID_OPEN_SCADENZA), "Open", "Return", Plain},
        {5, "Deadlines", CMD(ID_DEL_SCADENZA), "Delete", "Ctrl+D", Plain},
        {5, "Deadlines", CMD(ID_UPDATE), "Update", "F5", Plain},
        {5, "View", CMD(ID_VIEW_SCADBAR), "Calendar bar", "", Check},
        {5, "View", CMD(ID_HELP), "Help", "F1", Plain},
    };
    // Returned by reference to the static, so the table is never copied per call.
    return table;
}

// Entries are read in order; each one with id 0 separates runs of items.
const std::vector<MenuItem>& applicationMenu()
{
    // The rows of id 0 with null symbol and text are the separators. The three of them split the
    // menu into four runs of items, and the last run ends with the exit command.
    static const std::vector<MenuItem> menu = {
        {CMD(ID_VIEW_DATAZ), "Corporation Data"},
        {CMD(ID_CONN_DATA), "Connection Data"},
        {CMD(ID_VIEW_LETTORE), "Barcode Reader"},
        {CMD(ID_BACKUP_DATI), "Backup Data"},
        {0, nullptr, nullptr},
        {CMD(ID_AGGIORNAMENTO), "Updates"},
        {CMD(ID_COMMENTI), "Comments and suggestions"},
        {CMD(ID_MANUALE), "Manual"},
        {0, nullptr, nullptr},
        {CMD(ID_VIEW_WEB), "Web Page"},
        {CMD(ID_VIEW_FACEBOOK), "Facebook Page"},
        {CMD(ID_VIEW_GOOGLE), "Google+ Page"},
        {CMD(ID_VIEW_TWITTER), "Twitter Page"},
        {CMD(ID_VIEW_FORUM), "Forum Category"},
        {0, nullptr, nullptr},
        {CMD(ID_APP_ABOUT), "About Vorna"},
        {CMD(ID_APP_EXIT), "Exit"},
    };
    // The caller must skip or special-case the null symbol and text of separator rows before using
    // them as strings.
    return menu;
}

// Built like applicationMenu, but it holds five item rows and no separator.
const std::vector<MenuItem>& styleMenu()
{
    // Each id is one of the looks offered, listed in the order the menu shows them.
    static const std::vector<MenuItem> menu = {
        {CMD(ID_VIEW_APPLOOK_OFF_2007_BLUE), "Office 2007 (Blue Style)"},
        {CMD(ID_VIEW_APPLOOK_OFF_2007_BLACK), "Office 2007 (Black Style)"},
        {CMD(ID_VIEW_APPLOOK_OFF_2007_SILVER), "Office 2007 (Silver Style)"},
        {CMD(ID_VIEW_APPLOOK_OFF_2007_AQUA), "Office 2007 (Aqua Style)"},
        {CMD(ID_VIEW_APPLOOK_WINDOWS_7), "Windows 7"},
    };
    // Same lifetime as the other tables: one vector, built on first use.
    return menu;
}

}
